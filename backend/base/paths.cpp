/*
 * Holds plain string helpers for paths, resolvers that keep paths read from documents inside their
 * folder, and two stat probes. CleanPath is the core: JoinPath, and so ResolveInside's result, go
 * through it. ResolveInside refuses absolute, drive-like, NUL-holding and ".."-holding paths
 * before joining. ResolveMediaInside then follows links with realpath and checks that the real
 * target still lies under the folder's real path.
 */
#include "backend/base/paths.h"

#include <cstdlib>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace zelk {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  size_t start = 0;
  // The loop runs while start is at most the size, so the last element is read too; start then
  // moves past each slash. For example, "a//b/../c" splits into "a", "", "b", "..", "c" and gives
  // "a/c".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == ".") {
      // skip
    } else if (element == "..") {
      // ".." cancels the previous real element. At the root it is dropped ("/../x" gives "/x"); in
      // a relative path it is kept ("../x" stays "../x").
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
    } else {
      elements.push_back(element);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(elements[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::string_view base, std::string_view element) {
  // An empty base gives the cleaned element, or "" rather than "." when both parts are empty.
  if (base.empty()) return element.empty() ? std::string() : CleanPath(element);
  if (element.empty()) return CleanPath(base);
  std::string joined(base);
  joined.push_back('/');
  joined.append(element);
  return CleanPath(joined);
}

std::string_view BaseName(std::string_view path) {
  size_t position = path.find_last_of("/\\");
  return position == std::string_view::npos ? path : path.substr(position + 1);
}

std::string FileExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  size_t separator = name.find_last_of("/\\");
  // A dot inside a folder name is no extension: "dir.d/file" gives empty.
  if (separator != std::string_view::npos && separator > dot) return "";
  return std::string(name.substr(dot));
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<std::string> ResolveInside(std::string_view folder, std::string_view stored) {
  const auto refuse = [&](std::string_view why) {
    return Fail("unsafe resource path " + std::string(stored) + ": " + std::string(why));
  };
  if (stored.empty()) return refuse("path is empty");
  if (stored.front() == '/' || stored.front() == '\\') return refuse("path is absolute");
  // A ':' as the second character is read as a drive letter, as in "C:x", and refused.
  if (stored.size() >= 2 && stored[1] == ':') return refuse("path is absolute");
  if (stored.find('\0') != std::string_view::npos) return refuse("path contains a NUL byte");
  std::string relative;
  size_t start = 0;
  while (start <= stored.size()) {
    size_t end = stored.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view element = stored.substr(start, end - start);
    // Both separators split, so "a\\..\\b" is refused just as "a/../b" is.
    if (element == "..") return refuse("path leaves its folder");
    if (!element.empty() && element != ".") {
      if (!relative.empty()) relative.push_back('/');
      relative.append(element);
    }
    start = end + 1;
  }
  if (relative.empty()) return refuse("path names no file");
  return JoinPath(folder, relative);
}

Result<std::string> ResolveMediaInside(std::string_view folder, std::string_view stored) {
  auto path = ResolveInside(folder, stored);
  if (!path) return path;
  // A link inside the folder may point anywhere; what it reaches must still
  // lie inside. A file that does not exist is left to its user to report.
  char* real = ::realpath(path->c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target(real);
  std::free(real);
  char* base = ::realpath(std::string(folder).c_str(), nullptr);
  std::string root = base ? std::string(base) : CleanPath(folder);
  std::free(base);
  // The trailing slash keeps "/p/abc" from matching the root "/p/ab"; a target equal to the root
  // itself does not match either.
  if (target.rfind(root + "/", 0) != 0) {
    return Fail("unsafe resource path " + std::string(stored) + ": it leads outside the project folder");
  }
  return path;
}

bool IsNotExist(const std::string& path) {
  struct stat info {};
  // Only ENOENT or ENOTDIR count as absence; a permission error or any other failure does not.
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool StatOk(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace zelk
