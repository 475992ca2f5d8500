#include <nlohmann/json.hpp>

#include <cmath>

#include "backend/base/json_writer.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {

class EventEmitter final : public domain::system::IEventEmitter {
 public:
  explicit EventEmitter(std::shared_ptr<domain::system::IEventSink> sink) : sink_(std::move(sink)) {}

  Status EmitUpdateStateSession(const domain::models::SessionData& session) override {
    auto payload = ZELK_TRY(domain::models::EncodeJson(session, JsonLayout::Compact));
    return emit("updateStateSession", "[" + payload + "]");
  }
  Status EmitUpdateStateProject() override { return emit("updateStateProject", "[]"); }
  Status EmitUpdateStateResources() override { return emit("updateStateResources", "[]"); }
  Status EmitUpdateStateProjectSetting() override { return emit("updateStateProjectSetting", "[]"); }
  Status EmitUpdateStateAppSettings() override { return emit("updateStateAppSettings", "[]"); }
  Status EmitUpdateStateTimeline() override { return emit("updateStateTimeline", "[]"); }
  Status EmitOpenApplicationSettingTab() override { return emit("openApplicationSettingTab", "[]"); }
  Status EmitOpenProjectSettingTab() override { return emit("openProjectSettingTab", "[]"); }
  Status EmitUpdateStateTimelineHistory() override { return emit("updateStateTimelineHistory", "[]"); }
  Status EmitUpdateStateProjects() override { return emit("updateStateProjects", "[]"); }
  Status EmitMenuCommand(const std::string& command) override {
    std::string payload = "[";
    AppendJsonString(payload, command);
    return emit("menuCommand", payload + "]");
  }

  void EmitRenderProgress(const domain::system::RenderProgress& progress) override {
    nlohmann::ordered_json payload = {{"stage", progress.stage},
                                      {"done", progress.done},
                                      {"total", progress.total},
                                      {"elapsed", std::round(progress.elapsed * 10) / 10},
                                      {"remaining", std::round(progress.remaining * 10) / 10}};
    const char* name =
        progress.purpose == domain::system::ProgressPurpose::Playback ? "playbackProgress" : "renderProgress";
    (void)emit(name, "[" + WriteJson(payload, JsonLayout::Compact).value_or("{}") + "]");
  }

  void EmitAiProgress(const domain::system::AiProgress& progress) override {
    nlohmann::ordered_json payload = {
        {"stage", progress.stage}, {"attempt", progress.attempt}, {"done", progress.done}, {"total", progress.total}};
    (void)emit("aiProgress", "[" + WriteJson(payload, JsonLayout::Compact).value_or("{}") + "]");
  }

 private:
  Status emit(const char* name, const std::string& data) {
    if (sink_) sink_->Deliver(name, data);
    return Ok();
  }

  std::shared_ptr<domain::system::IEventSink> sink_;
};

}  // namespace

std::shared_ptr<domain::system::IEventEmitter> NewEventEmitter(std::shared_ptr<domain::system::IEventSink> sink) {
  return std::make_shared<EventEmitter>(std::move(sink));
}

}  // namespace zelk::infrastructure::system
