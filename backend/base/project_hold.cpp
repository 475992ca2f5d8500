/*
 * Keeps one advisory flock per project lock file for the whole process, shared by a hold count.
 * HoldProject and the destructor both work under one mutex on a map from lock path to open file.
 * The first hold opens and locks the file, later holds only add to the count, and the last
 * destructor closes the file.
 */
#include "backend/base/project_hold.h"

#include <fcntl.h>
#include <sys/file.h>

#include <map>
#include <mutex>

#include "backend/base/fd_guard.h"
#include "backend/base/paths.h"

namespace zelk {
namespace {

// The lock files this process holds, and how many holds share each.
struct Held {
  FdGuard file;
  int holds = 0;
};

std::mutex& HeldMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Held>& HeldFiles() {
  static std::map<std::string, Held> held;
  return held;
}

}  // namespace

ProjectHold::~ProjectHold() {
  std::lock_guard lock(HeldMutex());
  auto found = HeldFiles().find(lockPath_);
  // The last hold closes the file, which releases the lock.
  if (found != HeldFiles().end() && --found->second.holds == 0) HeldFiles().erase(found);
}

Result<std::unique_ptr<ProjectHold>> HoldProject(const std::string& folder, HoldKind kind,
                                                 std::string_view activity) {
  const std::string lockPath = JoinPath(folder, ".zelk-busy");
  std::lock_guard lock(HeldMutex());
  auto& held = HeldFiles();
  if (auto found = held.find(lockPath); found != held.end()) {
    ++found->second.holds;
    return std::unique_ptr<ProjectHold>(new ProjectHold(lockPath));
  }
  // O_NOFOLLOW makes open fail when the lock path is a symbolic link; any failed open gives an
  // empty pointer rather than an error, so the job goes on unheld.
  FdGuard file(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.Get() < 0) return std::unique_ptr<ProjectHold>();
  if (::flock(file.Get(), (kind == HoldKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return Fail(codes::ProjectBusy, "another zelk is working on this project",
                {{"activity", std::string(activity)}});
  }
  auto& entry = held[lockPath];
  entry.file.Reset(file.Release());
  entry.holds = 1;
  return std::unique_ptr<ProjectHold>(new ProjectHold(lockPath));
}

}  // namespace zelk
