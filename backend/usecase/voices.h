#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/speech_engines.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/ports/voicevox_client.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/domain/services/timeline_history.h"

namespace zelk::usecase {

// The engines' voices for the voice picker, and a sample of one.
class VoiceCatalog {
 public:
  explicit VoiceCatalog(std::shared_ptr<domain::external::VoiceVoxClient> client,
                        std::shared_ptr<domain::external::SpeechServerClient> speechServer = nullptr,
                        std::shared_ptr<domain::external::BuiltinVoice> builtinVoice = nullptr)
      : client_(std::move(client)), speechServer_(std::move(speechServer)), builtinVoice_(std::move(builtinVoice)) {}
  // The VOICEVOX engine's voices (name, styles and their ids) in its own order.
  [[nodiscard]] Result<std::vector<domain::external::Voice>> GetVoices();
  // The speech server's voices; empty when it lists none (the user types a
  // name). Fails with speech.not_configured when no server is set.
  [[nodiscard]] Result<std::vector<std::string>> GetSpeechServerVoices();
  // The built-in voices by name ("en-us"), with their languages.
  [[nodiscard]] Result<std::vector<domain::external::BuiltinVoiceInfo>> GetBuiltinVoices();
  // `text` spoken in `voice` as a WAV in a data: address the page plays;
  // nothing is stored.
  [[nodiscard]] Result<std::string> PreviewVoice(const domain::models::VoiceSettings& voice,
                                                 const std::string& text);

  // The longest sample text, in characters.
  static constexpr size_t kMaxSampleCharacters = 200;

 private:
  std::shared_ptr<domain::external::VoiceVoxClient> client_;
  std::shared_ptr<domain::external::SpeechServerClient> speechServer_;
  std::shared_ptr<domain::external::BuiltinVoice> builtinVoice_;
};

std::shared_ptr<VoiceCatalog> NewVoiceCatalog(
    std::shared_ptr<domain::external::VoiceVoxClient> client,
    std::shared_ptr<domain::external::SpeechServerClient> speechServer,
    std::shared_ptr<domain::external::BuiltinVoice> builtinVoice);

// The positions in the timeline of the voiced speech lines whose label now
// has another voice than the one they were spoken in. A line spoken before
// voices were recorded counts once its label has a voice of its own.
std::vector<size_t> StaleSpeechLines(const domain::models::TimelineData& timeline,
                                     const domain::models::ResourcesData& resources,
                                     const domain::models::ProjectSettingData& settings);

// Voices again every stale speech line: each keeps its start and ends where
// its new voice ends, the model then re-times the rest as after a generation,
// and all of it is one undo step. The old recordings go once neither the
// timeline nor its history uses them.
class SpeechRevoicing {
 public:
  SpeechRevoicing(
      std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
      std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
      std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
      std::shared_ptr<domain::services::TimelineCompletionService> completion,
      std::shared_ptr<domain::services::TimelineHistory> history,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
      std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : timelineRepository_(std::move(timelineRepository)),
        resourcesRepository_(std::move(resourcesRepository)),
        projectSettingsRepository_(std::move(projectSettingsRepository)),
        completion_(std::move(completion)),
        history_(std::move(history)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}

  [[nodiscard]] Result<domain::services::CompletionReport> RevoiceSpeech();
  // Voices the speech lines that have no voice yet (after the speech engine
  // could not be reached, say): one undo step, like any change.
  [[nodiscard]] Result<domain::services::CompletionReport> VoiceTimeline();

 private:
  // Removes the recordings of `ids` that nothing uses any more.
  Status forgetUnused(const std::vector<std::string>& ids);

  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<domain::services::TimelineCompletionService> completion_;
  std::shared_ptr<domain::services::TimelineHistory> history_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<SpeechRevoicing> NewSpeechRevoicing(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::services::TimelineCompletionService> completion,
    std::shared_ptr<domain::services::TimelineHistory> history,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
