#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/base/list.h"
#include "backend/domain/models/time_format.h"

namespace zelk::domain::models {

struct Anchor {
  std::string frame;   // point of the frame the position is measured from
  std::string object;  // point of the object placed at the position
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct PositionValue {
  double x = 0;
  double y = 0;
  std::optional<models::Anchor> anchor;
  friend bool operator==(const PositionValue&, const PositionValue&) = default;
};

struct Position {
  models::Anchor anchor;
  List<PositionValue> values;
  // How the motion runs between two values: "linear" (also when empty),
  // "ease-in", "ease-out" or "ease-in-out".
  std::string easing;
  friend bool operator==(const Position&, const Position&) = default;
};

struct SizeValue {
  double width = 0;
  friend bool operator==(const SizeValue&, const SizeValue&) = default;
};

struct KeepAspectByFrameWidthConfig {
  List<SizeValue> values;
  friend bool operator==(const KeepAspectByFrameWidthConfig&,
                         const KeepAspectByFrameWidthConfig&) = default;
};

struct Size {
  std::string type;
  std::optional<KeepAspectByFrameWidthConfig> keepAspectByFrameWidth;
  // How the size changes between two values, as for positions.
  std::string easing;
  friend bool operator==(const Size&, const Size&) = default;
};

// A change drawn over a stretch of time: its kind ("fade", "crossfade",
// "slide-left", "wipe-up", "zoom", ...) and how long it lasts.
struct Transition {
  std::string type;
  TimeFormat duration;
  friend bool operator==(const Transition&, const Transition&) = default;
};

// How an event appears ("in", from its start) and disappears ("out", up to
// its end); either may be left out.
struct EventTransition {
  std::optional<Transition> in;
  std::optional<Transition> out;
  friend bool operator==(const EventTransition&, const EventTransition&) = default;
};

struct ImageResourceData {
  friend bool operator==(const ImageResourceData&, const ImageResourceData&) = default;
};

struct LoopAnimationEventData {
  int64_t count = 0;
  friend bool operator==(const LoopAnimationEventData&, const LoopAnimationEventData&) = default;
};

struct DurationPerLoopEventData {
  int64_t duration = 0;  // milliseconds
  friend bool operator==(const DurationPerLoopEventData&,
                         const DurationPerLoopEventData&) = default;
};

struct ImageAnimationEventData {
  std::string type;  // "loop" or "durationPerLoop"
  std::optional<LoopAnimationEventData> loop;
  std::optional<DurationPerLoopEventData> durationPerLoop;
  friend bool operator==(const ImageAnimationEventData&, const ImageAnimationEventData&) = default;
};

// How a video clip entry plays: from how far into the clip, how loud, and
// whether it starts again at its end (otherwise its last frame stays).
struct VideoEventData {
  std::optional<TimeFormat> trimStart;  // 0 when absent
  std::optional<double> volume;         // 0 … 1; 1 when absent
  std::optional<bool> loop;
  friend bool operator==(const VideoEventData&, const VideoEventData&) = default;
};

struct ImageResource {
  std::string type;  // "image", "imageAnimation" or "video"
  TimeFormat startTime;
  std::string resourceId;
  std::optional<ImageResourceData> image;
  std::optional<ImageAnimationEventData> imageAnimation;
  std::optional<VideoEventData> video;
  // The change from the entry shown before this one, centred on startTime.
  std::optional<models::Transition> transition;
  friend bool operator==(const ImageResource&, const ImageResource&) = default;
};

struct ImageEvent {
  TimeFormat startTime;
  TimeFormat endTime;
  int64_t zIndex = 0;
  models::Position position;
  models::Size size;
  List<ImageResource> resources;
  std::optional<EventTransition> transition;
  friend bool operator==(const ImageEvent&, const ImageEvent&) = default;
};

struct AudioEvent {
  std::string resourceId;
  TimeFormat startTime;
  TimeFormat endTime;
  double volume = 0;
  bool loop = false;
  // How long the sound takes to rise from silence at its start and to fall
  // to silence at its end; absent (or 0) for none.
  std::optional<TimeFormat> fadeIn;
  std::optional<TimeFormat> fadeOut;
  friend bool operator==(const AudioEvent&, const AudioEvent&) = default;
};

struct TextAnchor {
  double x = 0;
  double y = 0;
  friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

struct TextStyle {
  int64_t fontSize = 0;
  std::string fontColor;
  double maxWidth = 0;
  double lineSpacing = 0;
  std::string align;
  TextAnchor anchor;
  std::optional<std::string> backgroundColor;
  std::optional<int64_t> borderWidth;
  std::optional<std::string> borderColor;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextEvent {
  std::string content;
  TimeFormat startTime;
  TimeFormat endTime;
  int64_t zIndex = 0;
  models::Position position;
  TextStyle style;
  std::optional<EventTransition> transition;
  friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

struct Text2SpeechEvent {
  std::string text;
  std::string speaker;
  TimeFormat startTime;
  TimeFormat endTime;
  std::optional<AudioEvent> audio;
  friend bool operator==(const Text2SpeechEvent&, const Text2SpeechEvent&) = default;
};

struct Event {
  std::string type;  // "audio", "image", "text" or "text2speech"
  std::optional<ImageEvent> image;
  std::optional<AudioEvent> audio;
  std::optional<TextEvent> text;
  std::optional<Text2SpeechEvent> text2speech;
  friend bool operator==(const Event&, const Event&) = default;
};

// timeline.json
struct TimelineData {
  List<Event> timeline;
  friend bool operator==(const TimelineData&, const TimelineData&) = default;
};

}  // namespace zelk::domain::models
