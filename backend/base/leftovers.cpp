#include "backend/base/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "backend/base/fd_guard.h"
#include "backend/base/paths.h"
#include "backend/base/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSuffix = 6;  // mkstemp's and mkdtemp's random part

bool IsSuffix(std::string_view text) {
  if (text.size() != kSuffix) return false;
  for (char c : text) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alphanumeric) return false;
  }
  return true;
}

// Hidden, beside the frames a rendering may write into the same folder.
constexpr std::string_view kOutputNote = ".output";

// The partial files of the rendering tagged `tag` to `output`.
bool IsPartialOf(const fs::path& output, std::string_view name, std::string_view tag) {
  const std::string lead = "." + output.stem().string() + ".partial-";
  if (name.size() < lead.size() + kSuffix || name.substr(0, lead.size()) != lead) return false;
  const std::string_view found = name.substr(lead.size(), kSuffix);
  const std::string_view extension = name.substr(lead.size() + kSuffix);
  return IsSuffix(found) && (tag.empty() || found == tag) &&
         (extension == output.extension().string() || extension == ".srt" || extension == ".vtt");
}

// Removes the partial files beside `output` of renderings that are over (of
// the one tagged `tag` only, when it is given).
int RemovePartials(const fs::path& output, std::string_view tag) {
  if (output.empty() || !output.has_parent_path()) return 0;
  const std::string parent = TemporaryFolderOr(RenderingFolderParent());
  const size_t lead = output.stem().string().size() + std::string_view("..partial-").size();
  int removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(output.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!IsPartialOf(output, name, tag)) continue;
    std::error_code ignored;
    if (entry.is_symlink(ignored) || !entry.is_regular_file(ignored)) continue;
    if (tag.empty() && FolderHeld(JoinPath(parent, std::string(kRenderingFolderPrefix) + name.substr(lead, kSuffix)))) {
      continue;
    }
    if (fs::remove(entry.path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace

bool FolderHeld(const std::string& path) {
  FdGuard folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.Get() < 0) return false;
  if (::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0) return false;  // released when closed
  return errno == EWOULDBLOCK;
}

int SweepTempFolders(const std::string& parent, const std::vector<std::string_view>& prefixes) {
  const std::string base = TemporaryFolderOr(parent);
  const std::time_t oldest = std::time(nullptr) - 60;
  int removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    bool ours = false;
    for (std::string_view prefix : prefixes) {
      ours = ours || (name.size() == prefix.size() + kSuffix && name.compare(0, prefix.size(), prefix) == 0 &&
                      IsSuffix(std::string_view(name).substr(prefix.size())));
    }
    if (!ours) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_mtime > oldest) {
      continue;
    }
    // Held while it is looked at, so that it cannot be taken meanwhile.
    FdGuard folder(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0 || ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    // A rendering's partial files beside its output go with it.
    if (std::ifstream note(entry.path() / kOutputNote); note) {
      std::string output;
      std::getline(note, output);
      RemovePartials(output, name.substr(name.size() - kSuffix));
    }
    std::error_code ignored;
    if (fs::remove_all(entry.path(), ignored) > 0) ++removed;
  }
  return removed;
}

void NoteOutput(const std::string& folder, const std::string& outputPath) {
  std::ofstream(JoinPath(folder, std::string(kOutputNote))) << outputPath << "\n";
}

std::string RenderingFolderParent() {
  const char* configured = std::getenv("MORVANE_TEMP_DIR");
  return configured ? configured : "";
}

int SweepPartialOutputs(const std::string& outputPath) { return RemovePartials(outputPath, ""); }

bool IsTemporaryFileName(std::string_view name) {
  const size_t marker = name.rfind(".tmp-");
  return name.size() > 1 && name[0] == '.' && marker != std::string_view::npos && marker > 1 &&
         IsSuffix(name.substr(marker + 5));
}

int SweepTemporaryFiles(const std::string& root, int depth) {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    std::error_code ignored;
    if (entry.is_symlink(ignored)) continue;
    if (entry.is_directory(ignored)) {
      if (depth > 0) removed += SweepTemporaryFiles(entry.path().string(), depth - 1);
      continue;
    }
    if (entry.is_regular_file(ignored) && IsTemporaryFileName(entry.path().filename().string()) &&
        fs::remove(entry.path(), ignored)) {
      ++removed;
    }
  }
  return removed;
}

bool HoldDataFolder(const std::string& folder, const std::function<void()>& whileAlone) {
  // Kept open, and so locked, until the process ends: every running zelk
  // holds the lock shared, the first one alone holds it whole for a moment.
  // Once a process: a later call (the page starts again) never sweeps a
  // folder whose files this run may be writing.
  static int held = -1;
  static std::string heldFolder;
  if (held >= 0 && heldFolder == folder) return false;
  if (held >= 0) ::close(held);
  heldFolder = folder;
  held = ::open(JoinPath(folder, ".zelk.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held < 0) return false;
  if (::flock(held, LOCK_EX | LOCK_NB) == 0) {
    whileAlone();
    (void)::flock(held, LOCK_SH);
    return true;
  }
  // Another zelk holds it: it is shared as soon as that one has swept.
  (void)::flock(held, LOCK_SH);
  return false;
}

}  // namespace zelk
