/*
 * Walks a timeline through EachSound, so SoundOf, SoundPlaces and MixOptionsOf list the same
 * events in the same order and line up index by index. SoundTrackMix hands that sound to
 * AudioMaker::GenerateAudio on a std::async thread started in its constructor. Finish takes the
 * result; otherwise the destructor waits, since the task reads the object's members.
 */
#include "backend/render/sound_track.h"

namespace zelk::render {

namespace models = domain::models;

namespace {

// Calls `heard` with each audio event the timeline plays, its event's place
// and whether it is voiced speech, in the timeline's order.
template <class Heard>
void EachSound(const models::TimelineData& timeline, Heard heard) {
  for (size_t place = 0; place < timeline.timeline.size(); ++place) {
    const auto& event = timeline.timeline[place];
    // An event counts only when its type and its data agree, so speech not voiced yet is skipped.
    if (event.type == "audio" && event.audio) {
      heard(*event.audio, place, false);
    } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
      heard(*event.text2speech->audio, place, true);
    }
  }
}

}  // namespace

std::vector<models::AudioEvent> SoundOf(const models::TimelineData& timeline) {
  std::vector<models::AudioEvent> sound;
  EachSound(timeline,
            [&](const models::AudioEvent& audio, size_t, bool) { sound.push_back(audio); });
  return sound;
}

std::vector<size_t> SoundPlaces(const models::TimelineData& timeline) {
  std::vector<size_t> places;
  EachSound(timeline,
            [&](const models::AudioEvent&, size_t place, bool) { places.push_back(place); });
  return places;
}

MixOptions MixOptionsOf(const models::TimelineData& timeline,
                        const models::ProjectSettingData& settings) {
  MixOptions options;
  // One flag per sound, so each flag lines up with the sound at the same index.
  EachSound(timeline, [&](const models::AudioEvent&, size_t, bool speech) {
    options.speech.push_back(speech);
  });
  // Ducking is off when the project has no mix settings.
  options.duckUnderSpeech = settings.mix && settings.mix->duckUnderSpeech;
  return options;
}

SoundTrackMix::SoundTrackMix(AudioMaker& maker, std::vector<models::AudioEvent> sound,
                             std::vector<models::ClipSound> clipSounds,
                             const std::vector<models::Resource>& resources, double duration,
                             std::string path, const std::atomic<bool>& cancelled,
                             MixOptions options)
    : sound_(std::move(sound)), clipSounds_(std::move(clipSounds)), options_(std::move(options)) {
  // With no sound, path_ stays empty and mix_ invalid, so path() reports no track and Finish
  // answers Ok.
  if (sound_.empty() && clipSounds_.empty()) return;
  path_ = std::move(path);
  // The task reads the members by reference, and maker, resources and cancelled likewise, so all
  // must outlive it.
  mix_ = std::async(std::launch::async, [this, &maker, &resources, duration, &cancelled] {
    return maker.GenerateAudio(sound_, resources, duration, path_, &cancelled, clipSounds_,
                               options_);
  });
}

SoundTrackMix::~SoundTrackMix() {
  // Blocks until a mix that Finish never collected is done.
  if (mix_.valid()) mix_.wait();
}

Status SoundTrackMix::Finish() {
  if (!mix_.valid()) return Ok();
  // get leaves the future invalid, so Pending turns false and a second Finish returns Ok without
  // waiting.
  return mix_.get();
}

}  // namespace zelk::render
