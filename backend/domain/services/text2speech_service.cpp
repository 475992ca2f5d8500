/*
 * Voices a speech line and records the result as an audio resource of the session. GenerateAudio
 * recalls or chooses the speaker label's voice through VoiceFor, then speak synthesises with
 * VOICEVOX, a speech server or the built-in voice. It then saves the WAV, probes and bounds its
 * duration, fills in phrase timings and appends the resource. The shared session document lock
 * guards the project settings in VoiceFor and the resources document in addAudioResource, and it
 * is released while an engine is asked. A saved file is deleted again if any step fails before its
 * resource record is written.
 */
#include "backend/domain/services/text2speech_service.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "backend/base/log.h"
#include "backend/base/scope_exit.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_probe.h"
#include "backend/domain/services/spoken_phrases.h"

namespace zelk::domain::services {

using namespace models;

// Walks voices, then their styles, in order and returns the first style id that is not in taken.
// When every style is taken it reuses the very first style rather than failing, and it returns
// nullopt only when no voice has a style. Example: styles 2 and 3 with taken {2} give 3, and with
// taken {2, 3} give 2.
std::optional<int64_t> FreeStyle(const std::vector<external::Voice>& voices, const std::vector<int64_t>& taken) {
  std::optional<int64_t> first;
  for (const auto& voice : voices) {
    for (const auto& style : voice.styles) {
      if (!first) first = style.id;
      if (std::find(taken.begin(), taken.end(), style.id) == taken.end()) return style.id;
    }
  }
  return first;
}

// The longest recording one line can have: a header claiming more lies.
constexpr int64_t kLongestVoiceMs = 10 * 60 * 1000;

// Overwrites only the scales this voice sets, each under its VoiceScale name, so the other values
// stay as the engine proposed them. Text that is not a JSON object is returned unchanged, so
// synthesis still receives the original query.
std::string WithScales(const std::string& audioQuery, const VoiceSettings& voice) {
  auto query = nlohmann::json::parse(audioQuery, nullptr, false);
  if (query.is_discarded() || !query.is_object()) return audioQuery;
  const auto set = [&](const VoiceScale& scale, const std::optional<double>& value) {
    if (value) query[scale.name] = *value;
  };
  set(kSpeedScale, voice.speedScale);
  set(kPitchScale, voice.pitchScale);
  set(kIntonationScale, voice.intonationScale);
  set(kVolumeScale, voice.volumeScale);
  return query.dump();
}

// Each unset scale takes its VoiceScale fallback. Intonation is not passed to the built-in voice.
external::BuiltinVoiceScales BuiltinScales(const VoiceSettings& voice) {
  return {.speed = voice.speedScale.value_or(kSpeedScale.fallback),
          .pitch = voice.pitchScale.value_or(kPitchScale.fallback),
          .volume = voice.volumeScale.value_or(kVolumeScale.fallback)};
}

// Looks first for the usual voice by exact name, so "en" asks for "en-us". Failing that, it takes
// any voice named after the language or starting with the language and "-", so "pt" can match
// "pt-pt" when "pt-br" is absent. It returns "en-us" when nothing matches, even if that voice is
// not listed.
std::string BuiltinVoiceForLanguage(const std::string& language,
                                    const std::vector<external::BuiltinVoiceInfo>& voices) {
  // The usual voice of a language where it has several.
  static const std::map<std::string, std::string> kUsual = {{"en", "en-us"}, {"zh", "cmn"}, {"pt", "pt-br"}};
  const auto wanted = kUsual.contains(language) ? kUsual.at(language) : language;
  for (const auto& voice : voices) {
    if (voice.name == wanted) return voice.name;
  }
  for (const auto& voice : voices) {
    if (voice.name == language || voice.name.starts_with(language + "-")) return voice.name;
  }
  return "en-us";
}

// Engines are tried in a fixed order: VOICEVOX for Japanese text, then a configured speech server,
// then the built-in voice. With VOICEVOX, only a SpeechNotConfigured error moves on to the next
// engine. The server's first untaken voice is chosen; if all are taken, its first voice is used,
// or the default voice when it offers none.
Result<VoiceSettings> Text2SpeechServiceImpl::chooseVoice(const std::string& text,
                                                          const std::vector<int64_t>& takenStyles,
                                                          const std::vector<std::string>& takenVoices) {
  const std::string language = ScriptLanguage(text);
  if (language == "ja") {
    auto voices = voiceVoxClient_->Speakers();
    if (voices) {
      auto style = FreeStyle(*voices, takenStyles);
      if (!style) return Fail(codes::SpeechNoVoices, "the speech engine offers no voice");
      return VoiceSettings{.styleId = *style};
    }
    // A VOICEVOX engine that is set but does not answer is told, not passed
    // over for a far poorer voice.
    if (voices.error().Code() != codes::SpeechNotConfigured.name) return std::unexpected(voices.error());
  }
  if (speechServer_ && speechServer_->Configured()) {
    auto offered = ZELK_TRY(speechServer_->Voices());
    std::string name(offered.empty() ? external::kDefaultServerVoice : offered.front());
    for (const auto& voice : offered) {
      if (std::find(takenVoices.begin(), takenVoices.end(), voice) == takenVoices.end()) {
        name = voice;
        break;
      }
    }
    return VoiceSettings{.engine = std::string(kEngineSpeechServer), .voice = name};
  }
  if (!builtinVoice_) return Fail(codes::SpeechNotConfigured, "no speech engine is set");
  // Labels of one language are told apart by their timbre.
  const std::string base = BuiltinVoiceForLanguage(language, builtinVoice_->Voices());
  std::string name = base;
  // The base name is tried first, then base+variant for each variant in turn until a name is
  // untaken. Once all variants are used up, the last one is kept even though it is taken.
  for (size_t i = 0; i < external::kBuiltinVariants.size() &&
                     std::find(takenVoices.begin(), takenVoices.end(), name) != takenVoices.end();
       ++i) {
    name = base + "+" + std::string(external::kBuiltinVariants[i]);
  }
  return VoiceSettings{.engine = std::string(kEngineBuiltin), .voice = name};
}

// Returns the label's stored voice if there is one. Otherwise it notes the taken voices under the
// lock, chooses a voice with the lock released, then locks again and rereads the settings. The
// choice is stored only if no other call stored a voice for the label meanwhile, so two lines of
// one label always share a voice. A failed save returns an error, and the event is emitted only
// after a successful save.
Result<VoiceSettings> Text2SpeechServiceImpl::VoiceFor(const std::string& label, const std::string& text) {
  const auto stored = [&]() -> Result<ProjectSettingData> {
    auto loaded = ZELK_TRY_WRAP(projectSettingsRepository_->Load(), codes::SpeechSettingsUnreadable,
                                "failed to load project settings");
    return loaded.value_or(ProjectSettingData{});
  };
  std::vector<int64_t> takenStyles;
  std::vector<std::string> takenVoices;
  {
    std::lock_guard lock(lock_->mutex);
    auto settings = ZELK_TRY(stored());
    if (auto found = settings.voices.find(label); found != settings.voices.end()) return found->second;
    for (const auto& [other, voice] : settings.voices) {
      // Voices from the speech server and the built-in voice share one list of names, while
      // VOICEVOX voices are counted by style id.
      if (EngineOf(voice) == kEngineVoicevox) takenStyles.push_back(voice.styleId);
      else takenVoices.push_back(voice.voice);
    }
  }
  // Asked outside the lock: an engine may take its time.
  auto chosen = ZELK_TRY(chooseVoice(text, takenStyles, takenVoices));
  std::lock_guard lock(lock_->mutex);
  auto settings = ZELK_TRY(stored());
  // Another line of the same label may have been given a voice meanwhile.
  if (auto found = settings.voices.find(label); found != settings.voices.end()) return found->second;
  settings.voices.emplace(label, chosen);
  ZELK_TRY_WRAP(projectSettingsRepository_->Save(settings), codes::SpeechNotSaved,
                "failed to save project settings");
  Log(LogLevel::Info, "Speaker " + label + " is given the " + std::string(EngineOf(chosen)) + " voice " +
                          (EngineOf(chosen) == kEngineVoicevox ? "style " + std::to_string(chosen.styleId)
                                                               : chosen.voice));
  // The emit result is ignored because the voice is already saved.
  if (eventEmitter_) (void)eventEmitter_->EmitUpdateStateProjectSetting();
  return chosen;
}

// Builds the audio query, applies the voice's scales and synthesises from the scaled query.
// Phrases are timed from that same scaled query, so its speedScale divides the phrase times just
// as it sets the speed of the sound.
Result<Text2SpeechServiceImpl::Recording> Text2SpeechServiceImpl::speakWithVoicevox(const Text2SpeechEvent& event,
                                                                                   const VoiceSettings& voice) {
  const int speaker = static_cast<int>(voice.styleId);
  Log(LogLevel::Info, "speakerID " + std::to_string(speaker) + " を使用します");
  Log(LogLevel::Info, "VoiceVoxで音声クエリを生成します");
  auto query = voiceVoxClient_->AudioQuery(event.text, speaker);
  if (!query) {
    // The engine refuses a style it does not have with 422.
    const auto& values = query.error().Values();
    // A style the engine does not have is recognised as SpeechFailed carrying a "status" value of
    // 422. It is reported as SpeechUnknownStyle with the label and style id, so the caller can
    // name whose style is missing.
    const bool unknownStyle = query.error().Code() == codes::SpeechFailed.name &&
                              std::any_of(values.begin(), values.end(), [](const ErrorValue& value) {
                                return value.name == "status" &&
                                       value.value == std::variant<std::string, int64_t>(int64_t{422});
                              });
    if (unknownStyle) {
      const Error missing = Wrap("the engine has no voice style " + std::to_string(speaker) +
                                     " for speaker " + event.speaker,
                                 query.error());
      return std::unexpected(WrapCoded(codes::SpeechUnknownStyle, "音声クエリ生成に失敗しました",
                                       missing,
                                       {{"label", event.speaker}, {"styleId", int64_t{speaker}}}));
    }
    return FailWrap("音声クエリ生成に失敗しました", query.error());
  }
  Log(LogLevel::Info, "VoiceVoxで音声合成を実行します");
  const std::string scaled = WithScales(*query, voice);
  auto wav = ZELK_TRY_WRAP(voiceVoxClient_->Synthesis(scaled, speaker), "音声合成に失敗しました");
  // What its captions need: when each phrase is spoken.
  return Recording{.wav = std::move(wav), .phrases = SpokenPhrases(event.text, scaled), .timed = true};
}

// Dispatches on the voice's engine. VOICEVOX and the built-in voice return phrases already timed.
// A speech server recording carries only the WAV, and GenerateAudio later derives its phrases from
// the recording's pauses.
Result<Text2SpeechServiceImpl::Recording> Text2SpeechServiceImpl::speak(const Text2SpeechEvent& event,
                                                                       const VoiceSettings& voice) {
  const std::string_view engine = EngineOf(voice);
  if (engine == kEngineVoicevox) return speakWithVoicevox(event, voice);
  const double speed = voice.speedScale.value_or(kSpeedScale.fallback);
  if (engine == kEngineSpeechServer) {
    if (!speechServer_) return Fail(codes::SpeechNotConfigured, "no speech server is set");
    Log(LogLevel::Info, "The speech server voices the line in " + voice.voice);
    auto wav = speechServer_->Speech(event.text, voice.voice, speed);
    if (!wav && wav.error().Code() == codes::SpeechUnknownVoice.name) {
      // The label is named, so the user knows whose voice to choose again.
      ErrorValues values = wav.error().Values();
      // The "label" value is replaced in place, and the server error's other values are kept.
      for (auto& value : values) {
        if (value.name == "label") value.value = event.speaker;
      }
      return std::unexpected(WrapCoded(codes::SpeechUnknownVoice, "the voice of " + event.speaker + " is not offered",
                                       wav.error(), values));
    }
    if (!wav) return FailWrap("音声合成に失敗しました", wav.error());
    return Recording{.wav = std::move(*wav)};
  }
  // Any engine other than VOICEVOX and the speech server, including an unrecognised one, is voiced
  // by the built-in voice.
  if (!builtinVoice_) return Fail(codes::SpeechNotConfigured, "the built-in voice is not available");
  Log(LogLevel::Info, "The built-in voice " + voice.voice + " voices the line");
  auto spoken = ZELK_TRY_WRAP(builtinVoice_->Speak(event.text, voice.voice, BuiltinScales(voice)),
                              "音声合成に失敗しました");
  std::vector<WordStart> words;
  for (const auto& word : spoken.words) words.push_back({.textOffset = word.textOffset, .start = word.start});
  return Recording{.wav = std::move(spoken.wav),
                   .phrases = PhrasesFromWords(event.text, words, spoken.duration),
                   .timed = true};
}

// Steps run in order: voice, synthesis, id, file, duration, phrases, resource record, then the
// event. The event is changed only after the resource is recorded, so a failure leaves it
// untouched. With EndWithTheVoice the event ends when the voice ends; otherwise it keeps its own
// end time.
Status Text2SpeechServiceImpl::GenerateAudio(Text2SpeechEvent& event, SpeechTiming timing) {
  Log(LogLevel::Info, "音声生成処理を開始します（speaker: " + event.speaker +
                          ", text: " + Utf8Prefix(event.text, 50) + "...）");
  auto voice = ZELK_TRY_WRAP(VoiceFor(event.speaker, event.text),
                             "failed to choose the voice of speaker " + event.speaker);
  auto recording = ZELK_TRY(speak(event, voice));
  const std::string& wav = recording.wav;
  Log(LogLevel::Info,
      "音声合成が完了しました（データサイズ: " + std::to_string(wav.size()) + " bytes）");
  // The id also names the file "<id>.wav", which the cleanup below deletes by the same name.
  auto id = ZELK_TRY_WRAP(uuidGenerator_->Generate(), codes::SpeechNotSaved,
                          "リソースIDの生成に失敗しました");
  Log(LogLevel::Info, "音声ファイルを保存します（resourceID: " + id + "）");
  auto saved = ZELK_TRY_WRAP(saveAudioFile(id, wav), codes::SpeechNotSaved,
                             "音声ファイル保存に失敗しました");
  Log(LogLevel::Info, "音声ファイルを保存しました（パス: " + saved.relativePath + "）");
  // The file goes again unless its record is written: no recording is left
  // that no resource lists.
  bool recorded = false;
  // Runs on every return below, including failures of the probe, the length check and
  // addAudioResource. The file is kept only once recorded is set, and a failed delete is ignored.
  ScopeExit forget([&] {
    if (!recorded) (void)resourcesRepository_->DeleteResourceRawFile("audio", id + ".wav");
  });
  Log(LogLevel::Info, "音声の再生時間を取得します");
  auto duration = ProbeAudioDurationMs(saved.absolutePath);
  // An empty error code marks a file that ffprobe refused, as opposed to one it could not probe.
  // The refusal's text is passed on as the "message" value.
  if (!duration && duration.error().Code().empty()) {
    // ffprobe ran and refused what the engine sent (a rate of 1 Hz, no sound).
    return std::unexpected(WrapCoded(codes::SpeechInvalidAudio, "the speech engine's recording cannot be used",
                                     duration.error(), {{"message", duration.error().Text()}}));
  }
  if (!duration) return FailWrap("音声の再生時間取得に失敗しました", duration.error());
  Log(LogLevel::Info, "音声の再生時間を取得しました（" + std::to_string(*duration) + " ms）");
  // A header that lies (a rate of 1 Hz makes a short line last for days) is
  // refused before its length reaches the timeline.
  if (*duration > kLongestVoiceMs) {
    // Example: 900000 ms exceeds 600000, so the message says the line lasts 900 s against 600 s at
    // most, with the seconds value 900.
    return Fail(codes::SpeechInvalidAudio,
                "the speech engine's recording of one line lasts " + std::to_string(*duration / 1000) +
                    " s, longer than any line is spoken (" + std::to_string(kLongestVoiceMs / 1000) + " s at most)",
                {{"seconds", *duration / 1000}});
  }
  if (!recording.timed) {
    // The server tells no times: the words share the time between pauses.
    std::vector<Pause> pauses;
    // If silences cannot be found, pauses stays empty and the whole recording counts as voiced.
    // The line's pieces then share the full duration evenly by their read characters.
    if (auto silences = FindSilences(saved.absolutePath); silences) {
      for (const auto& [start, end] : *silences) pauses.push_back({start, end});
    } else {
      Log(LogLevel::Warning, "the pauses of the line were not found: " + silences.error().Text());
    }
    recording.phrases = PhrasesBetweenPauses(event.text, pauses, *duration);
  }
  Log(LogLevel::Info, "リソースデータに追加します");
  Resource resource{.id = id,
                    .name = id + ".wav",
                    .type = "audio",
                    .audio = AudioData{.filePath = saved.relativePath,
                                       .meta = AudioMeta{.duration = *duration},
                                       .voice = voice,
                                       .phrases = std::move(recording.phrases)}};
  // addAudioResource takes the document lock itself, because nothing holds it here.
  ZELK_TRY_WRAP(addAudioResource(resource), codes::SpeechNotSaved, "リソース追加に失敗しました");
  recorded = true;
  // The audio event copies the event's times before any end-time change, and the lines below keep
  // both end times equal.
  event.audio = AudioEvent{.resourceId = id,
                           .startTime = event.startTime,
                           .endTime = event.endTime,
                           .volume = 1.0,
                           .loop = false};
  if (timing == SpeechTiming::EndWithTheVoice) {
    // Example: an event starting at 5000 ms with a 2300 ms recording ends at 7300 ms.
    event.endTime = TimeFormat::FromMilliseconds(event.startTime.ToMilliseconds() + *duration);
    event.audio->endTime = event.endTime;
  }
  Log(LogLevel::Info, "音声生成処理が完了しました（resourceID: " + id + "）");
  return Ok();
}

// Saves the WAV as raw binary under the "audio" group. It returns the absolute path, which is used
// for probing, and "audio/<id>.wav", which is stored in the resource and is built here rather than
// asked of the repository.
Result<Text2SpeechServiceImpl::SavedFile> Text2SpeechServiceImpl::saveAudioFile(const std::string& id,
                                                                               const std::string& wav) {
  std::string fileName = id + ".wav";
  std::string relative = "audio/" + fileName;
  ZELK_TRY_WRAP(resourcesRepository_->SaveResourceRawFile("audio", fileName,
                                                          {.type = "binary", .binary = wav}),
                "音声ファイルの保存に失敗しました");
  auto path = ZELK_TRY_WRAP(resourcesRepository_->ResourceRawFilePath("audio", fileName),
                            "保存された音声ファイルの読み込みに失敗しました");
  return SavedFile{path, relative};
}

// The read-modify-write happens under the session lock, so concurrent lines cannot drop each
// other's resource. A missing document starts as an empty list.
Status Text2SpeechServiceImpl::addAudioResource(const Resource& resource) {
  std::lock_guard lock(lock_->mutex);
  auto loaded =
      ZELK_TRY_WRAP(resourcesRepository_->Load(), "リソースデータの読み込みに失敗しました");
  ResourcesData document = loaded.value_or(ResourcesData{.resources = List<Resource>::Empty()});
  document.resources.push_back(resource);
  ZELK_TRY_WRAP(resourcesRepository_->Save(document), "リソースデータの保存に失敗しました");
  Log(LogLevel::Info, "リソースデータを保存しました（総リソース数: " +
                          std::to_string(document.resources.size()) + "）");
  return Ok();
}

// Moves each dependency into the implementation. The speech server, built-in voice and event
// emitter may be null, since the code checks each one before use.
std::shared_ptr<Text2SpeechService> NewText2SpeechService(
    std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<SessionDirProvider> sessionDirProvider, std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<system::IUuidGenerator> uuidGenerator, std::shared_ptr<SessionDocumentLock> lock,
    std::shared_ptr<external::SpeechServerClient> speechServer, std::shared_ptr<external::BuiltinVoice> builtinVoice) {
  return std::make_shared<Text2SpeechServiceImpl>(std::move(voiceVoxClient), std::move(resourcesRepository),
                                                  std::move(projectSettingsRepository), std::move(sessionDirProvider),
                                                  std::move(eventEmitter), std::move(uuidGenerator), std::move(lock),
                                                  std::move(speechServer), std::move(builtinVoice));
}

}  // namespace zelk::domain::services
