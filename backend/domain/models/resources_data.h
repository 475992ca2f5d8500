#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/base/list.h"
#include "backend/domain/models/voice_settings.h"

namespace zelk::domain::models {

struct ImageMeta {
  int64_t width = 0;
  int64_t height = 0;
  friend bool operator==(const ImageMeta&, const ImageMeta&) = default;
};

struct ImageData {
  std::string filePath;  // relative to the session's resources folder
  ImageMeta meta;
  friend bool operator==(const ImageData&, const ImageData&) = default;
};

struct AudioMeta {
  int64_t duration = 0;  // milliseconds
  friend bool operator==(const AudioMeta&, const AudioMeta&) = default;
};

// A phrase of a voiced speech line: its words as written and when the voice
// speaks them, in milliseconds from the start of the recording.
struct SpokenPhrase {
  std::string text;
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const SpokenPhrase&, const SpokenPhrase&) = default;
};

struct AudioData {
  std::string filePath;
  AudioMeta meta;
  // For a voiced speech line: the voice it was spoken in, so that a line
  // whose label has since changed its voice can be voiced again.
  std::optional<VoiceSettings> voice;
  // For a voiced speech line: its phrases and their times, as the speech
  // engine's query gave them, so that captions can follow the voice without
  // asking the engine again. Left out while empty.
  List<SpokenPhrase> phrases;
  friend bool operator==(const AudioData&, const AudioData&) = default;
};

// What a video clip is, measured at import: the size it is shown at (with
// its rotation applied), its length and whether it carries sound.
struct VideoMeta {
  int64_t width = 0;
  int64_t height = 0;
  int64_t duration = 0;  // milliseconds
  bool hasAudio = false;
  // Frames a second, as measured at import; left out for clips measured
  // before, and when the file does not say.
  std::optional<double> fps;
  friend bool operator==(const VideoMeta&, const VideoMeta&) = default;
};

struct VideoData {
  std::string filePath;
  // Left out for records written before clips were measured.
  std::optional<VideoMeta> meta;
  friend bool operator==(const VideoData&, const VideoData&) = default;
};

struct LinearAnimationData {
  List<std::string> resourceIds;
  friend bool operator==(const LinearAnimationData&, const LinearAnimationData&) = default;
};

struct TimelineAnimationItem {
  double time = 0;
  std::string resourceId;
  friend bool operator==(const TimelineAnimationItem&, const TimelineAnimationItem&) = default;
};

struct TimelineAnimationData {
  List<TimelineAnimationItem> items;  // left out of the JSON when empty
  friend bool operator==(const TimelineAnimationData&, const TimelineAnimationData&) = default;
};

struct ImageAnimationData {
  std::string type;  // "linear" or "timeline"
  std::optional<LinearAnimationData> linear;
  std::optional<TimelineAnimationData> timeline;
  friend bool operator==(const ImageAnimationData&, const ImageAnimationData&) = default;
};

struct Resource {
  std::string id;
  std::string name;
  std::string type;  // "image", "audio", "video" or "imageAnimation"
  std::optional<ImageData> image;
  std::optional<AudioData> audio;
  std::optional<VideoData> video;
  std::optional<ImageAnimationData> imageAnimation;
  friend bool operator==(const Resource&, const Resource&) = default;
};

// The media file a resource stores, relative to the resources folder; null
// for an animation, which stores none of its own.
inline const std::string* StoredFileOf(const Resource& resource) {
  if (resource.image) return &resource.image->filePath;
  if (resource.audio) return &resource.audio->filePath;
  if (resource.video) return &resource.video->filePath;
  return nullptr;
}

// resources.json
struct ResourcesData {
  List<Resource> resources;
  friend bool operator==(const ResourcesData&, const ResourcesData&) = default;
};

}  // namespace zelk::domain::models
