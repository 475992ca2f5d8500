#pragma once

#include <optional>
#include <string>

namespace zelk::shell {

// The path the page is given for a file dropped on the window, from its
// file:// address: the file's own path when it is valid UTF-8; otherwise (a
// name in another encoding, which no page can hold) the name as it reads,
// with the unreadable bytes replaced, so that the import names the file and
// says it cannot find it. Nothing for an address that is not a local file.
std::optional<std::string> DroppedPathForPage(const std::string& uri, bool* readable = nullptr);

}  // namespace zelk::shell
