/*
 * Serves the voice picker and re-voices speech lines whose voice has changed. VoiceCatalog lists
 * each engine's voices and speaks a short sample through the speech server, the built-in voice or
 * the VOICEVOX client, chosen by the voice's engine, and returns it as a base64 WAV data address.
 * StaleSpeechLines finds the voiced lines whose recording was spoken in another voice than their
 * label's current one. SpeechRevoicing strips those lines' audio under the session lock, lets the
 * completion service voice and re-time them, then drops the old recordings nothing refers to any
 * more and announces the changed resources and timeline.
 */
#include "backend/usecase/voices.h"

#include <algorithm>

#include "backend/base/base64.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/project_settings_rules.h"
#include "backend/domain/services/text2speech_service.h"

namespace zelk::usecase {

using namespace domain::models;

// Passes the VOICEVOX client's list, or its error, through unchanged.
Result<std::vector<domain::external::Voice>> VoiceCatalog::GetVoices() { return client_->Speakers(); }

Result<std::vector<std::string>> VoiceCatalog::GetSpeechServerVoices() {
  // A missing server and one that reports itself unconfigured give the same speech.not_configured
  // error.
  if (!speechServer_ || !speechServer_->Configured()) {
    return Fail(codes::SpeechNotConfigured, "no speech server is set");
  }
  return speechServer_->Voices();
}

Result<std::vector<domain::external::BuiltinVoiceInfo>> VoiceCatalog::GetBuiltinVoices() {
  // A missing built-in voice is not an error here: the list is simply empty.
  if (!builtinVoice_) return std::vector<domain::external::BuiltinVoiceInfo>{};
  return builtinVoice_->Voices();
}

Result<std::string> VoiceCatalog::PreviewVoice(const VoiceSettings& voice, const std::string& text) {
  // The voice is checked under the label "sample" before anything is spoken, so an invalid voice
  // fails without reaching any engine.
  ZELK_TRY(domain::services::CheckVoices({{"sample", voice}}));
  // Surrounding spaces are trimmed first and the text is then cut to at most kMaxSampleCharacters;
  // a text of spaces alone becomes empty and is refused on the next line.
  const std::string sample = Utf8Prefix(TrimSpace(text), kMaxSampleCharacters);
  if (sample.empty()) return Fail("a sample needs a text to speak");
  const std::string_view engine = EngineOf(voice);
  // A voice without its own speed takes kSpeedScale's fallback; only the speech server's call
  // takes it directly, while the built-in voice gets BuiltinScales and VOICEVOX gets WithScales.
  const double speed = voice.speedScale.value_or(kSpeedScale.fallback);
  // Any engine other than the speech server and the built-in voice falls through to the VOICEVOX
  // client at the end.
  if (engine == kEngineSpeechServer) {
    if (!speechServer_) return Fail(codes::SpeechNotConfigured, "no speech server is set");
    auto wav = ZELK_TRY(speechServer_->Speech(sample, voice.voice, speed));
    return "data:audio/wav;base64," + Base64Encode(wav);
  }
  if (engine == kEngineBuiltin) {
    if (!builtinVoice_) return Fail(codes::SpeechNotConfigured, "the built-in voice is not available");
    auto spoken = ZELK_TRY(builtinVoice_->Speak(sample, voice.voice, domain::services::BuiltinScales(voice)));
    return "data:audio/wav;base64," + Base64Encode(spoken.wav);
  }
  // VOICEVOX speaks in two calls: an audio query for the text in this style, then synthesis of
  // that query once WithScales has applied the voice's scales to it.
  const int style = static_cast<int>(voice.styleId);
  auto query = ZELK_TRY(client_->AudioQuery(sample, style));
  auto wav = ZELK_TRY(client_->Synthesis(domain::services::WithScales(query, voice), style));
  return "data:audio/wav;base64," + Base64Encode(wav);
}

std::shared_ptr<VoiceCatalog> NewVoiceCatalog(std::shared_ptr<domain::external::VoiceVoxClient> client,
                                              std::shared_ptr<domain::external::SpeechServerClient> speechServer,
                                              std::shared_ptr<domain::external::BuiltinVoice> builtinVoice) {
  return std::make_shared<VoiceCatalog>(std::move(client), std::move(speechServer), std::move(builtinVoice));
}

std::vector<size_t> StaleSpeechLines(const TimelineData& timeline, const ResourcesData& resources,
                                     const ProjectSettingData& settings) {
  std::vector<size_t> stale;
  for (size_t i = 0; i < timeline.timeline.size(); ++i) {
    const Event& event = timeline.timeline[i];
    if (event.type != "text2speech" || !event.text2speech || !event.text2speech->audio) continue;
    auto voice = settings.voices.find(event.text2speech->speaker);
    if (voice == settings.voices.end()) continue;
    auto recording = std::find_if(resources.resources.begin(), resources.resources.end(), [&](const Resource& r) {
      return r.id == event.text2speech->audio->resourceId;
    });
    const bool spokenInIt = recording != resources.resources.end() && recording->audio && recording->audio->voice &&
                            SameVoice(*recording->audio->voice, voice->second);
    if (!spokenInIt) stale.push_back(i);
  }
  return stale;
}

// Three phases: under the session lock it loads the documents, takes the audio off every stale
// line and saves the timeline; outside the lock the completion service voices the lines now
// lacking audio; last, the replaced recordings are removed when unused and the page is told to
// reload resources and timeline.
Result<domain::services::CompletionReport> SpeechRevoicing::RevoiceSpeech() {
  // Taking the old voices away, voicing and re-timing: one step to undo.
  auto group = history_->BeginGroup();
  // Ids of the recordings taken off the lines, kept beyond the locked block for forgetUnused.
  std::vector<std::string> replaced;
  {
    std::lock_guard lock(lock_->mutex);
    auto timeline = ZELK_TRY(timelineRepository_->Load());
    auto resources = ZELK_TRY(resourcesRepository_->Load());
    auto settings = ZELK_TRY(projectSettingsRepository_->Load());
    // A missing document, or no stale line, ends with an empty report and changes nothing.
    if (!timeline || !resources || !settings) return domain::services::CompletionReport{};
    const auto stale = StaleSpeechLines(*timeline, *resources, *settings);
    if (stale.empty()) return domain::services::CompletionReport{};
    for (size_t index : stale) {
      auto& line = *timeline->timeline[index].text2speech;
      // Taken before the reset, which drops the line's only reference to the old recording.
      replaced.push_back(line.audio->resourceId);
      line.audio.reset();
    }
    Log(LogLevel::Info, std::to_string(stale.size()) +
                            " speech lines are voiced again in their labels' new voices");
    // Saved inside the block, so the completion service then finds these lines without audio, and
    // the lock is already released when forgetUnused takes it again.
    ZELK_TRY(timelineRepository_->Save(*timeline));
  }
  auto report = ZELK_TRY(completion_->ExecuteCompletion(domain::services::SpeechTiming::EndWithTheVoice));
  // Failing to drop the old recordings is logged as a warning and does not fail the call: the new
  // voicing is already saved.
  if (auto forgotten = forgetUnused(replaced); !forgotten) {
    Log(LogLevel::Warning,
        "the earlier recordings of the voiced lines were kept: " + forgotten.error().Text());
  }
  // Either emit failing returns its error, even though the documents have already changed.
  ZELK_TRY(eventEmitter_->EmitUpdateStateResources());
  ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  return report;
}

Result<domain::services::CompletionReport> SpeechRevoicing::VoiceTimeline() {
  // The group is held for the whole method, around the completion and both emits.
  auto group = history_->BeginGroup();
  auto report = ZELK_TRY(completion_->ExecuteCompletion(domain::services::SpeechTiming::EndWithTheVoice));
  ZELK_TRY(eventEmitter_->EmitUpdateStateResources());
  ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  return report;
}

// A resource is removed only when it is among `ids`, its id appears nowhere in the timeline's
// plain text, and no version in the history holds it. The search runs over raw text, so an id
// occurring in any field of the timeline keeps its recording.
Status SpeechRevoicing::forgetUnused(const std::vector<std::string>& ids) {
  std::lock_guard lock(lock_->mutex);
  auto timeline = ZELK_TRY(timelineRepository_->LoadPlain());
  auto resources = ZELK_TRY(resourcesRepository_->Load());
  // No resources document: nothing to remove.
  if (!resources) return Ok();
  std::vector<Resource> kept;
  std::vector<Resource> gone;
  for (const auto& resource : resources->resources) {
    const bool candidate = std::find(ids.begin(), ids.end(), resource.id) != ids.end();
    // Undo may bring back a timeline that plays it: then it stays.
    const bool used = !candidate || timeline.find(resource.id) != std::string::npos ||
                      ZELK_TRY(history_->AnyVersionHolds(resource.id));
    (used ? kept : gone).push_back(resource);
  }
  // Nothing to drop leaves the document unwritten.
  if (gone.empty()) return Ok();
  resources->resources = List<Resource>(std::move(kept));
  // The document is saved before any file is deleted, so a failed save leaves every file in place;
  // a failed delete after it is only logged.
  ZELK_TRY(resourcesRepository_->Save(*resources));
  for (const auto& resource : gone) {
    // Only audio resources have a file to delete here.
    if (!resource.audio) continue;
    // Only the file's base name is passed, looked up in the repository's "audio" folder.
    const std::string name(BaseName(resource.audio->filePath));
    if (auto removed = resourcesRepository_->DeleteResourceRawFile("audio", name); !removed) {
      Log(LogLevel::Warning, "failed to remove an earlier recording: " + removed.error().Text());
    }
  }
  return Ok();
}

std::shared_ptr<SpeechRevoicing> NewSpeechRevoicing(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::services::TimelineCompletionService> completion,
    std::shared_ptr<domain::services::TimelineHistory> history,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<SpeechRevoicing>(std::move(timelineRepository), std::move(resourcesRepository),
                                           std::move(projectSettingsRepository), std::move(completion),
                                           std::move(history), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
