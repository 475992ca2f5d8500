#include "backend/render/sound_track.h"

namespace zelk::render {

namespace models = domain::models;

std::vector<models::AudioEvent> SoundOf(const models::TimelineData& timeline) {
  std::vector<models::AudioEvent> sound;
  for (const auto& event : timeline.timeline) {
    if (event.type == "audio" && event.audio) {
      sound.push_back(*event.audio);
    } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
      sound.push_back(*event.text2speech->audio);
    }
  }
  return sound;
}

MixOptions MixOptionsOf(const models::TimelineData& timeline,
                        const models::ProjectSettingData& settings) {
  MixOptions options;
  for (const auto& event : timeline.timeline) {
    if (event.type == "audio" && event.audio) {
      options.speech.push_back(false);
    } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
      options.speech.push_back(true);
    }
  }
  options.duckUnderSpeech = settings.mix && settings.mix->duckUnderSpeech;
  return options;
}

SoundTrackMix::SoundTrackMix(AudioMaker& maker, std::vector<models::AudioEvent> sound,
                             std::vector<models::ClipSound> clipSounds,
                             const std::vector<models::Resource>& resources, double duration,
                             std::string path, const std::atomic<bool>& cancelled,
                             MixOptions options)
    : sound_(std::move(sound)), clipSounds_(std::move(clipSounds)), options_(std::move(options)) {
  if (sound_.empty() && clipSounds_.empty()) return;
  path_ = std::move(path);
  mix_ = std::async(std::launch::async, [this, &maker, &resources, duration, &cancelled] {
    return maker.GenerateAudio(sound_, resources, duration, path_, &cancelled, clipSounds_,
                               options_);
  });
}

SoundTrackMix::~SoundTrackMix() {
  if (mix_.valid()) mix_.wait();
}

Status SoundTrackMix::Finish() {
  if (!mix_.valid()) return Ok();
  return mix_.get();
}

}  // namespace zelk::render
