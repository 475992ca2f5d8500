#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/external/voicevox_client.h"
#include "backend/domain/infrastructure/repository/resources_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/infrastructure/system/uuid_generator.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::domain::services {

// Voices one text-to-speech event.
class Text2SpeechService {
 public:
  virtual ~Text2SpeechService() = default;
  // On success the event's `audio` is set and resources.json holds the new
  // audio resource.
  [[nodiscard]] virtual Status GenerateAudio(models::Text2SpeechEvent& event) = 0;
};

// The VOICEVOX voice of each speaker label is assigned in order of first use
// within the session, starting at 1.
class Text2SpeechServiceImpl final : public Text2SpeechService {
 public:
  Text2SpeechServiceImpl(std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
                         std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
                         std::shared_ptr<SessionDirProvider> sessionDirProvider,
                         std::shared_ptr<system::IEventEmitter> eventEmitter,
                         std::shared_ptr<system::IUuidGenerator> uuidGenerator,
                         std::shared_ptr<SessionDocumentLock> lock)
      : voiceVoxClient_(std::move(voiceVoxClient)),
        resourcesRepository_(std::move(resourcesRepository)),
        sessionDirProvider_(std::move(sessionDirProvider)),
        eventEmitter_(std::move(eventEmitter)),
        uuidGenerator_(std::move(uuidGenerator)),
        lock_(std::move(lock)) {}

  Status GenerateAudio(models::Text2SpeechEvent& event) override;
  int getSpeakerId(const std::string& label);

 private:
  struct SavedFile {
    std::string absolutePath;
    std::string relativePath;
  };
  Result<SavedFile> saveAudioFile(const std::string& id, const std::string& wav);
  Status addAudioResource(const models::Resource& resource);

  std::shared_ptr<external::VoiceVoxClient> voiceVoxClient_;
  std::shared_ptr<repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<system::IEventEmitter> eventEmitter_;
  std::shared_ptr<system::IUuidGenerator> uuidGenerator_;
  std::shared_ptr<SessionDocumentLock> lock_;
  std::mutex speakersMutex_;
  std::map<std::string, int> speakerIdMap_;
  int nextSpeakerId_ = 1;
};

std::shared_ptr<Text2SpeechService> NewText2SpeechService(
    std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<SessionDirProvider> sessionDirProvider, std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<system::IUuidGenerator> uuidGenerator, std::shared_ptr<SessionDocumentLock> lock);

}  // namespace zelk::domain::services
