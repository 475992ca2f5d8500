#pragma once

#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::system {

// Progress of a rendering: stage is "validating", "audio", "frames" or "encoding".
// What a rendering is for: the user's video ("renderProgress") or the preview
// panel's playback copy ("playbackProgress").
enum class ProgressPurpose { Render, Playback };

struct RenderProgress {
  std::string stage;
  int64_t done = 0;
  int64_t total = 0;
  double elapsed = 0;    // seconds since the rendering started
  double remaining = 0;  // estimated seconds left (0 while unknown)
  ProgressPurpose purpose = ProgressPurpose::Render;
};

// Progress of a model request: stage is "generating", "editing", "voicing" or
// "adjusting"; members that do not apply to a stage are 0.
struct AiProgress {
  std::string stage;
  int64_t attempt = 0;
  int64_t done = 0;
  int64_t total = 0;
};

// Announces changes of stored state (and the two settings-tab requests) to the
// page. Emission never waits for a listener.
class IEventEmitter {
 public:
  virtual ~IEventEmitter() = default;
  [[nodiscard]] virtual Status EmitUpdateStateSession(const models::SessionData& session) = 0;
  [[nodiscard]] virtual Status EmitUpdateStateProject() = 0;
  [[nodiscard]] virtual Status EmitUpdateStateResources() = 0;
  [[nodiscard]] virtual Status EmitUpdateStateProjectSetting() = 0;
  [[nodiscard]] virtual Status EmitUpdateStateAppSettings() = 0;
  [[nodiscard]] virtual Status EmitUpdateStateTimeline() = 0;
  [[nodiscard]] virtual Status EmitOpenApplicationSettingTab() = 0;
  [[nodiscard]] virtual Status EmitOpenProjectSettingTab() = 0;
  // The timeline's undo or redo history changed ("updateStateTimelineHistory").
  [[nodiscard]] virtual Status EmitUpdateStateTimelineHistory() = 0;
  // The list of projects (or of deleted ones) changed ("updateStateProjects").
  [[nodiscard]] virtual Status EmitUpdateStateProjects() = 0;
  // A command chosen in the window's menu that the page carries out
  // ("menuCommand" with the command's name).
  [[nodiscard]] virtual Status EmitMenuCommand(const std::string& command) = 0;
  // Progress events of our own; failures are of no interest to callers.
  virtual void EmitRenderProgress(const RenderProgress& progress) = 0;
  virtual void EmitAiProgress(const AiProgress& progress) = 0;
};

// A listener that follows only the progress events (the command line's
// progress bar, test recorders): every state event is accepted and ignored.
class ProgressListener : public IEventEmitter {
 public:
  Status EmitUpdateStateSession(const models::SessionData&) override { return Ok(); }
  Status EmitUpdateStateProject() override { return Ok(); }
  Status EmitUpdateStateResources() override { return Ok(); }
  Status EmitUpdateStateProjectSetting() override { return Ok(); }
  Status EmitUpdateStateAppSettings() override { return Ok(); }
  Status EmitUpdateStateTimeline() override { return Ok(); }
  Status EmitOpenApplicationSettingTab() override { return Ok(); }
  Status EmitOpenProjectSettingTab() override { return Ok(); }
  Status EmitUpdateStateTimelineHistory() override { return Ok(); }
  Status EmitUpdateStateProjects() override { return Ok(); }
  Status EmitMenuCommand(const std::string&) override { return Ok(); }
};

}  // namespace zelk::domain::system
