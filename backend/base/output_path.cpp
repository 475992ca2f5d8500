/*
 * Checks a chosen video output path and finds a default folder for videos. CheckOutputPath first
 * tests the path's text: empty, address-like, not absolute, or ending in a slash. Only then does
 * it ask the file system whether the path is a folder, whether its parent folder exists and
 * whether that folder may be written to, and it returns the first failure it finds.
 * DefaultVideosFolder finds the home folder and reads the videos entry of user-dirs.dirs. It then
 * falls back to ~/Videos and then to the home folder itself.
 */
#include "backend/base/output_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "backend/base/paths.h"

namespace zelk {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// HOME wins when it is set and not empty; otherwise the password entry of the real user is used,
// and "/" when neither gives a folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// XDG_VIDEOS_DIR of user-dirs.dirs ("$HOME/Videos" style), or empty.
std::string XdgVideosFolder(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_VIDEOS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    // One pair of surrounding quotes is stripped, so "\"$HOME/Videos\"" becomes "$HOME/Videos",
    // whose five-character "$HOME" is then replaced by the home folder, giving "/home/u/Videos".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // Only the first XDG_VIDEOS_DIR line counts; a value that is not absolute after expansion
    // gives empty, so the caller falls back.
    return value.empty() || value.front() != '/' ? std::string() : CleanPath(value);
  }
  return "";
}

}  // namespace

Status CheckOutputPath(const std::string& path) {
  if (path.empty()) return Fail("no output file was chosen");
  // "http://host/x.mkv", "pipe:1", "file:x": FFmpeg would read these as
  // places to send the video rather than as a file.
  const size_t colon = path.find(':');
  // A colon before any slash, as in "pipe:1", marks an address; "a/b:c" has its slash first and
  // gets the plain relative-path error below instead.
  if (path.front() != '/' && colon != std::string::npos && path.find('/') > colon) {
    return Fail(codes::RenderOutputNotAbsolute,
                "the output path must be a full path starting with /, not an address: " + path, {{"path", path}});
  }
  if (path.front() != '/') {
    return Fail(codes::RenderOutputNotAbsolute, "the output path must be a full path starting with /: " + path,
                {{"path", path}});
  }
  if (path.back() == '/' || IsFolder(path)) {
    return Fail(codes::RenderOutputIsFolder, "the output path is a folder, not a file: " + path, {{"path", path}});
  }
  std::string clean = CleanPath(path);
  // The folder is everything before the last slash of the cleaned path; "/x.mkv" leaves an empty
  // string, which stands for the root.
  std::string folder = clean.substr(0, clean.rfind('/'));
  if (folder.empty()) folder = "/";
  if (!IsFolder(folder)) {
    return Fail(codes::RenderOutputFolderMissing, "the output folder does not exist: " + folder,
                {{"folder", folder}});
  }
  // access checks the real user's rights on the folder, not on the file, which may not exist yet.
  if (::access(folder.c_str(), W_OK) != 0) {
    return Fail(codes::RenderOutputFolderReadonly, "the output folder is not writable: " + folder,
                {{"folder", folder}});
  }
  return Ok();
}

std::string DefaultVideosFolder() {
  std::string home = HomeFolder();
  if (std::string xdg = XdgVideosFolder(home); !xdg.empty() && IsFolder(xdg)) return xdg;
  if (std::string videos = home + "/Videos"; IsFolder(videos)) return videos;
  return home;
}

}  // namespace zelk
