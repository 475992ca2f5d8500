/*
 * Turns domain notifications into named events handed to an event sink, each with a JSON array as
 * its data. Most events carry an empty array, a session update carries the compactly encoded
 * session, a menu command carries its command, and a progress report carries one object. Every
 * path ends in the private emit, which delivers to the sink directly when one is set and otherwise
 * drops the event.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "backend/base/json_writer.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/ports/event_names.h"
#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {

namespace events = domain::system::events;

class EventEmitter final : public domain::system::IEventEmitter {
 public:
  explicit EventEmitter(std::shared_ptr<domain::system::IEventSink> sink)
      : sink_(std::move(sink)) {}

  Status EmitUpdateStateSession(const domain::models::SessionData& session) override {
    // An encoding failure ends the method through ZELK_TRY before anything is delivered.
    auto payload = ZELK_TRY(domain::models::EncodeJson(session, JsonLayout::Compact));
    return emit(events::UpdateStateSession, "[" + payload + "]");
  }
  Status EmitUpdateStateProject() override { return emit(events::UpdateStateProject, "[]"); }
  Status EmitUpdateStateResources() override { return emit(events::UpdateStateResources, "[]"); }
  Status EmitUpdateStateProjectSetting() override {
    return emit(events::UpdateStateProjectSetting, "[]");
  }
  Status EmitUpdateStateAppSettings() override {
    return emit(events::UpdateStateAppSettings, "[]");
  }
  Status EmitUpdateStateTimeline() override { return emit(events::UpdateStateTimeline, "[]"); }
  Status EmitOpenApplicationSettingTab() override {
    return emit(events::OpenApplicationSettingTab, "[]");
  }
  Status EmitOpenProjectSettingTab() override { return emit(events::OpenProjectSettingTab, "[]"); }
  Status EmitUpdateStateTimelineHistory() override {
    return emit(events::UpdateStateTimelineHistory, "[]");
  }
  Status EmitUpdateStateProjects() override { return emit(events::UpdateStateProjects, "[]"); }
  Status EmitMenuCommand(const std::string& command) override {
    std::string payload = "[";
    // The command is appended through AppendJsonString rather than concatenated raw, so the data
    // stays a one-element JSON array.
    AppendJsonString(payload, command);
    return emit(events::MenuCommand, payload + "]");
  }

  // Returns nothing, so a failed JSON write falls back to an empty object "{}" rather than
  // dropping the report.
  void EmitRenderProgress(const domain::system::RenderProgress& progress) override {
    // Elapsed and remaining are rounded to one decimal, e.g. 12.347 gives round(123.47) / 10 =
    // 12.3. ordered_json keeps the keys in this order in the output.
    nlohmann::ordered_json payload = {{"stage", progress.stage},
                                      {"done", progress.done},
                                      {"total", progress.total},
                                      {"elapsed", std::round(progress.elapsed * 10) / 10},
                                      {"remaining", std::round(progress.remaining * 10) / 10}};
    // Playback and render progress share one payload shape and differ only in the event name.
    const auto& event = progress.purpose == domain::system::ProgressPurpose::Playback
                            ? events::PlaybackProgress
                            : events::RenderProgress;
    (void)emit(event, "[" + WriteJson(payload, JsonLayout::Compact).value_or("{}") + "]");
  }

  void EmitAiProgress(const domain::system::AiProgress& progress) override {
    nlohmann::ordered_json payload = {{"stage", progress.stage},
                                      {"attempt", progress.attempt},
                                      {"done", progress.done},
                                      {"total", progress.total}};
    (void)emit(events::AiProgress,
               "[" + WriteJson(payload, JsonLayout::Compact).value_or("{}") + "]");
  }

 private:
  // Always returns Ok: a missing sink is not an error, and nothing Deliver reports is inspected.
  Status emit(const domain::system::EventName& event, const std::string& data) {
    if (sink_) sink_->Deliver(std::string(event.name), data);
    return Ok();
  }

  // May be null, in which case emit discards every event.
  std::shared_ptr<domain::system::IEventSink> sink_;
};

}  // namespace

std::shared_ptr<domain::system::IEventEmitter> NewEventEmitter(
    std::shared_ptr<domain::system::IEventSink> sink) {
  return std::make_shared<EventEmitter>(std::move(sink));
}

}  // namespace zelk::infrastructure::system
