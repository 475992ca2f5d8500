#pragma once

#include <string_view>

namespace zelk {

// Writes one line to standard error, prefixed with the local date and time
// ("YYYY/MM/DD HH:MM:SS "). Safe to call from any thread.
void Log(std::string_view message);

// Writes one line (or text ending in its own line feed) to standard output,
// for progress lines meant for the terminal rather than the log.
void Print(std::string_view text);

}  // namespace zelk
