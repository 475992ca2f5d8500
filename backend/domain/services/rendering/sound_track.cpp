/*
 * Gathers a timeline's sound and mixes it into one audio file on a background thread while the
 * caller renders. SoundOf collects audio events and the audio of text-to-speech events in timeline
 * order. SoundTrackMix starts AudioMaker::GenerateAudio with std::async, and Finish returns the
 * mix's status. The maker, resources and cancellation flag are held only by reference, so they
 * must outlive the mix.
 */
#include "backend/domain/services/rendering/sound_track.h"

namespace zelk::domain::rendering {

std::vector<models::AudioEvent> SoundOf(const models::TimelineData& timeline) {
  std::vector<models::AudioEvent> sound;
  for (const auto& event : timeline.Timeline) {
    if (event.Type == "audio" && event.Audio) {
      sound.push_back(*event.Audio);
    } else if (event.Type == "text2speech" && event.Text2Speech && event.Text2Speech->Audio) {
      sound.push_back(*event.Text2Speech->Audio);
    }
  }
  return sound;
}

SoundTrackMix::SoundTrackMix(AudioMaker& maker, std::vector<models::AudioEvent> sound,
                             std::vector<models::ClipSound> clipSounds, const std::vector<models::Resource>& resources,
                             double duration, std::string path, const std::atomic<bool>& cancelled)
    : sound_(std::move(sound)), clipSounds_(std::move(clipSounds)) {
  // With nothing to mix, no task starts, `path_` stays empty and Finish returns Ok.
  if (sound_.empty() && clipSounds_.empty()) return;
  path_ = std::move(path);
  mix_ = std::async(std::launch::async, [this, &maker, &resources, duration, &cancelled] {
    return maker.GenerateAudio(sound_, resources, duration, path_, &cancelled, clipSounds_);
  });
}

SoundTrackMix::~SoundTrackMix() {
  // Waiting here keeps the task from reading `sound_`, `clipSounds_` or `path_` after they are
  // destroyed.
  if (mix_.valid()) mix_.wait();
}

Status SoundTrackMix::Finish() {
  if (!mix_.valid()) return Ok();
  return mix_.get();
}

}  // namespace zelk::domain::rendering
