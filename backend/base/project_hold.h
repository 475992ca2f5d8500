#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk {

// How a process holds a project folder against other processes: a job of
// the window or the server holds it shared (several windows may work on one
// project, as they always could), a command line job exclusively, so that two
// command line jobs, or one and a window's job, never work on one project at
// once.
enum class HoldKind { Shared, Exclusive };

// A project folder held by this process for as long as the object lives.
// Holds taken again by the same process share the first one: one process's
// own jobs never refuse each other here (the application object has its own
// rules for them).
class ProjectHold {
 public:
  ~ProjectHold();
  ProjectHold(const ProjectHold&) = delete;
  ProjectHold& operator=(const ProjectHold&) = delete;

 private:
  friend Result<std::unique_ptr<ProjectHold>> HoldProject(const std::string&, HoldKind,
                                                          std::string_view);
  explicit ProjectHold(std::string lockPath) : lockPath_(std::move(lockPath)) {}
  std::string lockPath_;
};

// Holds the project folder `folder` (a lock on its file ".zelk-busy", which
// goes with the process). Fails with project.busy, naming `activity` ("ai" or
// "rendering", what this process was about to do), when another process holds
// it in a way that excludes this hold. A folder whose lock file cannot be made
// is not held, and the job goes on: it fails later, saying why, if the folder
// cannot be written.
[[nodiscard]] Result<std::unique_ptr<ProjectHold>> HoldProject(const std::string& folder,
                                                               HoldKind kind,
                                                               std::string_view activity);

}  // namespace zelk
