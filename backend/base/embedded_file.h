#pragma once

namespace zelk {

// A file compiled into the program (see cmake/embed.cmake).
struct EmbeddedFile {
  const char* name;  // path relative to the embedded folder, "/"-separated
  const unsigned char* data;
  unsigned long size;
};

}  // namespace zelk
