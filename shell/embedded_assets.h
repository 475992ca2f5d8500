#pragma once

#include <optional>
#include <string>

#include "backend/base/embedded_file.h"

namespace zelk::shell {

// The built UI file with this name ("index.html", "assets/index.js"), or null.
const EmbeddedFile* FindEmbeddedUiFile(const std::string& name);

// One stored form of a UI file, as a browser receives it. The text files are
// compressed once, at build time (Brotli and gzip copies beside each one), so
// that no request waits for a compressor.
struct UiAsset {
  const EmbeddedFile* file = nullptr;
  // The Content-Encoding of the bytes: "br", "gzip", or empty for the file as built.
  std::string encoding;
  // Names these bytes: the content's hash and the encoding, quoted.
  std::string etag;
};

// The file `name` in the smallest stored form that `acceptEncoding` (the
// request's Accept-Encoding header) allows; nothing when there is no such file.
std::optional<UiAsset> SelectUiAsset(const std::string& name, const std::string& acceptEncoding);

// True when the header allows that content coding (a q of 0 refuses it; "*"
// stands for codings not named).
bool AcceptsEncoding(const std::string& acceptEncoding, const std::string& coding);

}  // namespace zelk::shell
