#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/speech_engines.h"
#include "backend/domain/ports/uuid_generator.h"
#include "backend/domain/ports/voicevox_client.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::domain::services {

// How a line's times follow its new voice.
enum class SpeechTiming {
  // The audio keeps the line's provisional times; the model re-times them.
  Provisional,
  // The line keeps its start and ends where its voice ends (voicing again).
  EndWithTheVoice,
};

// Voices one text-to-speech event.
class Text2SpeechService {
 public:
  virtual ~Text2SpeechService() = default;
  // On success the event's `audio` is set and resources.json holds the new
  // audio resource.
  [[nodiscard]] virtual Status GenerateAudio(models::Text2SpeechEvent& event,
                                             SpeechTiming timing = SpeechTiming::Provisional) = 0;
};

// Each speaker label speaks in the voice stored for it in the project's
// settings, with the engine that voice names. A label without one is given
// one by the language of its line, and that choice is stored, so the label
// keeps its voice across restarts: a Japanese line gets the first VOICEVOX
// style no other label uses (else the engine's first) when an engine is set;
// other lines get the speech server when one is set, else the built-in
// voice of the line's language.
class Text2SpeechServiceImpl final : public Text2SpeechService {
 public:
  Text2SpeechServiceImpl(
      std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
      std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
      std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
      std::shared_ptr<SessionDirProvider> sessionDirProvider,
      std::shared_ptr<system::IEventEmitter> eventEmitter,
      std::shared_ptr<system::IUuidGenerator> uuidGenerator,
      std::shared_ptr<SessionDocumentLock> lock,
      std::shared_ptr<external::SpeechServerClient> speechServer = nullptr,
      std::shared_ptr<external::BuiltinVoice> builtinVoice = nullptr)
      : voiceVoxClient_(std::move(voiceVoxClient)),
        speechServer_(std::move(speechServer)),
        builtinVoice_(std::move(builtinVoice)),
        resourcesRepository_(std::move(resourcesRepository)),
        projectSettingsRepository_(std::move(projectSettingsRepository)),
        sessionDirProvider_(std::move(sessionDirProvider)),
        eventEmitter_(std::move(eventEmitter)),
        uuidGenerator_(std::move(uuidGenerator)),
        lock_(std::move(lock)) {}

  Status GenerateAudio(models::Text2SpeechEvent& event,
                       SpeechTiming timing = SpeechTiming::Provisional) override;
  // The voice of a label: the stored one, or a new one chosen for a line
  // like `text` and stored.
  Result<models::VoiceSettings> VoiceFor(const std::string& label, const std::string& text = "");

 private:
  struct SavedFile {
    std::string absolutePath;
    std::string relativePath;
  };
  Result<SavedFile> saveAudioFile(const std::string& id, const std::string& wav);
  Status addAudioResource(const models::Resource& resource);
  // A voice for a new label whose line reads `text`.
  Result<models::VoiceSettings> chooseVoice(const std::string& text, const std::vector<int64_t>& takenStyles,
                                            const std::vector<std::string>& takenVoices);
  struct Recording {
    std::string wav;
    // Empty when the engine tells no times: they are then found from the
    // pauses of the saved recording.
    List<models::SpokenPhrase> phrases;
    bool timed = false;
  };
  Result<Recording> speak(const models::Text2SpeechEvent& event, const models::VoiceSettings& voice);
  Result<Recording> speakWithVoicevox(const models::Text2SpeechEvent& event, const models::VoiceSettings& voice);

  std::shared_ptr<external::VoiceVoxClient> voiceVoxClient_;
  std::shared_ptr<external::SpeechServerClient> speechServer_;
  std::shared_ptr<external::BuiltinVoice> builtinVoice_;
  std::shared_ptr<repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<system::IEventEmitter> eventEmitter_;
  std::shared_ptr<system::IUuidGenerator> uuidGenerator_;
  std::shared_ptr<SessionDocumentLock> lock_;
};

std::shared_ptr<Text2SpeechService> NewText2SpeechService(
    std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<SessionDirProvider> sessionDirProvider,
    std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<SessionDocumentLock> lock, std::shared_ptr<external::SpeechServerClient> speechServer,
    std::shared_ptr<external::BuiltinVoice> builtinVoice);

// The scales of a built-in voice from a label's voice (a scale left out is
// the default).
external::BuiltinVoiceScales BuiltinScales(const models::VoiceSettings& voice);

// The built-in voice for a line's language ("en" → "en-us"): a voice of
// `voices` whose language is that language, else English.
std::string BuiltinVoiceForLanguage(const std::string& language,
                                    const std::vector<external::BuiltinVoiceInfo>& voices);

// A first style of the engine's voices that none of `taken` uses, else the
// engine's very first; nothing when the engine has no style at all.
std::optional<int64_t> FreeStyle(const std::vector<external::Voice>& voices,
                                 const std::vector<int64_t>& taken);

// The engine's audio query with the scales of `voice` set (a scale the voice
// leaves out keeps the engine's value); a query that is not a JSON object is
// passed on unchanged.
std::string WithScales(const std::string& audioQuery, const models::VoiceSettings& voice);

}  // namespace zelk::domain::services
