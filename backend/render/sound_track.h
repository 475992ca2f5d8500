#pragma once

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/audio_maker.h"

namespace zelk::render {

namespace models = domain::models;

// The sound of a timeline in its order: the plain audio events and the voiced
// speech (speech not voiced yet is silent).
[[nodiscard]] std::vector<models::AudioEvent> SoundOf(const models::TimelineData& timeline);

// Where each sound of SoundOf comes from: its event's place in the timeline.
[[nodiscard]] std::vector<size_t> SoundPlaces(const models::TimelineData& timeline);

// How the sound of a timeline (SoundOf's events, in that order) is mixed for
// a project with `settings`.
[[nodiscard]] MixOptions MixOptionsOf(const models::TimelineData& timeline,
                                      const models::ProjectSettingData& settings);

// A rendering's sound track, mixed on a thread of its own while the first
// frames are drawn. The mix writes into the rendering's folder, so it is
// always waited for before that folder can go: by Finish, else on
// destruction. With no sound nothing is started and nothing is written.
class SoundTrackMix {
 public:
  // Starts mixing `sound` and the sound of the clips shown into `path`;
  // stops early once `cancelled` is set. The resources must outlive the mix.
  SoundTrackMix(AudioMaker& maker, std::vector<models::AudioEvent> sound,
                std::vector<models::ClipSound> clipSounds,
                const std::vector<models::Resource>& resources, double duration, std::string path,
                const std::atomic<bool>& cancelled, MixOptions options = {});
  ~SoundTrackMix();
  SoundTrackMix(const SoundTrackMix&) = delete;
  SoundTrackMix& operator=(const SoundTrackMix&) = delete;

  // The mixed file; empty when the video has no sound.
  [[nodiscard]] const std::string& path() const { return path_; }
  // True until Finish has answered for a started mix.
  [[nodiscard]] bool Pending() const { return mix_.valid(); }
  // Waits for the mix and answers how it went.
  [[nodiscard]] Status Finish();

 private:
  std::vector<models::AudioEvent> sound_;
  std::vector<models::ClipSound> clipSounds_;
  MixOptions options_;
  std::string path_;
  std::future<Status> mix_;
};

}  // namespace zelk::render
