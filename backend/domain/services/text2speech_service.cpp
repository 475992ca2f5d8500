#include "backend/domain/services/text2speech_service.h"

#include "backend/base/log.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_probe.h"

namespace zelk::domain::services {

using namespace models;

int Text2SpeechServiceImpl::getSpeakerId(const std::string& label) {
  std::lock_guard lock(speakersMutex_);
  auto found = speakerIdMap_.find(label);
  if (found != speakerIdMap_.end()) return found->second;
  int id = nextSpeakerId_++;
  speakerIdMap_[label] = id;
  return id;
}

Status Text2SpeechServiceImpl::GenerateAudio(Text2SpeechEvent& event) {
  Log("INFO: 音声生成処理を開始します（speaker: " + event.Speaker + ", text: " + Utf8Prefix(event.Text, 50) + "...）");
  int speaker = getSpeakerId(event.Speaker);
  Log("INFO: speakerID " + std::to_string(speaker) + " を使用します");
  Log("INFO: VoiceVoxで音声クエリを生成します");
  auto query = voiceVoxClient_->AudioQuery(event.Text, speaker);
  if (!query) return FailWrap("音声クエリ生成に失敗しました", query.error());
  Log("INFO: VoiceVoxで音声合成を実行します");
  auto wav = voiceVoxClient_->Synthesis(*query, speaker);
  if (!wav) return FailWrap("音声合成に失敗しました", wav.error());
  Log("INFO: 音声合成が完了しました（データサイズ: " + std::to_string(wav->size()) + " bytes）");
  auto id = uuidGenerator_->Generate();
  if (!id) return FailWrap("リソースIDの生成に失敗しました", id.error());
  Log("INFO: 音声ファイルを保存します（resourceID: " + *id + "）");
  auto saved = saveAudioFile(*id, *wav);
  if (!saved) return FailWrap("音声ファイル保存に失敗しました", saved.error());
  Log("INFO: 音声ファイルを保存しました（パス: " + saved->relativePath + "）");
  Log("INFO: 音声の再生時間を取得します");
  auto duration = ProbeAudioDurationMs(saved->absolutePath);
  if (!duration) return FailWrap("音声の再生時間取得に失敗しました", duration.error());
  Log("INFO: 音声の再生時間を取得しました（" + std::to_string(*duration) + " ms）");
  Log("INFO: リソースデータに追加します");
  Resource resource{.id = *id,
                    .name = *id + ".wav",
                    .type = "audio",
                    .audio = AudioData{.filePath = saved->relativePath, .meta = AudioMeta{.duration = *duration}}};
  if (auto added = addAudioResource(resource); !added) return FailWrap("リソース追加に失敗しました", added.error());
  event.Audio = AudioEvent{.ResourceID = *id,
                           .StartTime = event.StartTime,
                           .EndTime = event.EndTime,
                           .Volume = 1.0,
                           .Loop = false};
  Log("INFO: 音声生成処理が完了しました（resourceID: " + *id + "）");
  return Ok();
}

Result<Text2SpeechServiceImpl::SavedFile> Text2SpeechServiceImpl::saveAudioFile(const std::string& id,
                                                                               const std::string& wav) {
  std::string fileName = id + ".wav";
  std::string relative = "audio/" + fileName;
  if (auto saved = resourcesRepository_->SaveResourceRawFile("audio", fileName, {.type = "binary", .binary = wav});
      !saved) {
    return FailWrap("音声ファイルの保存に失敗しました", saved.error());
  }
  auto path = resourcesRepository_->ResourceRawFilePath("audio", fileName);
  if (!path) return FailWrap("保存された音声ファイルの読み込みに失敗しました", path.error());
  return SavedFile{*path, relative};
}

Status Text2SpeechServiceImpl::addAudioResource(const Resource& resource) {
  std::lock_guard lock(lock_->mutex);
  auto loaded = resourcesRepository_->Load();
  if (!loaded) return FailWrap("リソースデータの読み込みに失敗しました", loaded.error());
  ResourcesData document = loaded->value_or(ResourcesData{.resources = List<Resource>::Empty()});
  document.resources.push_back(resource);
  if (auto saved = resourcesRepository_->Save(document); !saved) {
    return FailWrap("リソースデータの保存に失敗しました", saved.error());
  }
  Log("INFO: リソースデータを保存しました（総リソース数: " + std::to_string(document.resources.size()) + "）");
  return Ok();
}

std::shared_ptr<Text2SpeechService> NewText2SpeechService(
    std::shared_ptr<external::VoiceVoxClient> voiceVoxClient,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<SessionDirProvider> sessionDirProvider, std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<system::IUuidGenerator> uuidGenerator, std::shared_ptr<SessionDocumentLock> lock) {
  return std::make_shared<Text2SpeechServiceImpl>(std::move(voiceVoxClient), std::move(resourcesRepository),
                                                  std::move(sessionDirProvider), std::move(eventEmitter),
                                                  std::move(uuidGenerator), std::move(lock));
}

}  // namespace zelk::domain::services
