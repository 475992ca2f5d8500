#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/client.h"
#include "backend/domain/ports/debug_log_repository.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/ports/voicevox_client.h"

namespace zelk::domain::services {

struct SendResult {
  std::string content;
  std::string finishReason;
};

// What an edit did: the timeline text it started from and the JSON Patch
// that was applied to it.
struct EditTrace {
  std::string timelineBefore;
  std::string patch;
};

// The chat service as its users receive it.
class Chat {
 public:
  virtual ~Chat() = default;
  [[nodiscard]] virtual Result<SendResult> Send(const std::string& prompt,
                                                const std::string& model) = 0;
};

// The conversation with the language model for one session: timeline
// generation and editing (each with its own local conversation and up to
// three attempts) and a general running conversation.
class TimelineChat final : public Chat {
 public:
  static constexpr const char* kModel = "claude-sonnet-4-20250514";
  static constexpr int kMaxAttempts = 3;

  TimelineChat(std::shared_ptr<external::Client> client,
               std::shared_ptr<repository::TimelineRepository> timelineRepository,
               std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
               std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
               std::shared_ptr<repository::DebugLogRepository> debugLogRepository,
               std::shared_ptr<system::IEventEmitter> progress = nullptr,
               std::shared_ptr<external::VoiceVoxClient> voices = nullptr)
      : client_(std::move(client)),
        timelineRepository_(std::move(timelineRepository)),
        resourcesRepository_(std::move(resourcesRepository)),
        projectSettingsRepository_(std::move(projectSettingsRepository)),
        debugLogRepository_(std::move(debugLogRepository)),
        progress_(std::move(progress)),
        voices_(std::move(voices)) {}

  [[nodiscard]] Result<models::TimelineData> GenerateTimeline(const std::string& description);
  // `progressStage` names the attempts in the progress events: "editing" for
  // a user's request, "adjusting" for the re-timing after speech. `trace`,
  // when given, receives what a successful edit did.
  // `images` go with the request (frames of the video the request speaks
  // of); a server that refuses pictures is asked again with the text alone,
  // and `imagesSent` (when given) says whether they went.
  [[nodiscard]] Result<models::TimelineData> EditTimeline(
      const std::string& request, const char* progressStage = "editing", EditTrace* trace = nullptr,
      std::vector<external::ImagePart> images = {}, bool* imagesSent = nullptr);
  [[nodiscard]] Result<SendResult> Send(const std::string& prompt,
                                        const std::string& model) override;
  std::vector<external::Message> GetHistory();

 private:
  void recordRequest(const std::string& text, const char* warning);
  void recordResponse(const std::string& text);
  void reportAttempt(const char* stage, int attempt);
  // The raw resources and project settings texts the prompts carry.
  Result<std::pair<std::string, std::string>> loadResourcesAndSettings(const std::string& prefix);
  // "- label: voice (style)" for every label with a voice, the engine's names
  // when it answers; empty when no label has one.
  std::string castList();

  std::shared_ptr<external::Client> client_;
  std::vector<external::Message> history_;
  std::mutex historyMutex_;
  std::shared_ptr<repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<repository::DebugLogRepository> debugLogRepository_;
  std::shared_ptr<system::IEventEmitter> progress_;
  std::shared_ptr<external::VoiceVoxClient> voices_;
};

std::shared_ptr<Chat> NewTimelineChat(
    std::shared_ptr<external::Client> client,
    std::shared_ptr<repository::TimelineRepository> timelineRepository,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<repository::DebugLogRepository> debugLogRepository,
    std::shared_ptr<system::IEventEmitter> progress = nullptr,
    std::shared_ptr<external::VoiceVoxClient> voices = nullptr);

}  // namespace zelk::domain::services
