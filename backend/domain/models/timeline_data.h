#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/base/list.h"
#include "backend/domain/valueObject/time_format.h"

namespace zelk::domain::models {

struct Anchor {
  std::string Frame;   // point of the frame the position is measured from
  std::string Object;  // point of the object placed at the position
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct PositionValue {
  double X = 0;
  double Y = 0;
  std::optional<models::Anchor> Anchor;
  friend bool operator==(const PositionValue&, const PositionValue&) = default;
};

struct Position {
  models::Anchor Anchor;
  List<PositionValue> Values;
  // How the motion runs between two values: "linear" (also when empty),
  // "ease-in", "ease-out" or "ease-in-out".
  std::string Easing;
  friend bool operator==(const Position&, const Position&) = default;
};

struct SizeValue {
  double Width = 0;
  friend bool operator==(const SizeValue&, const SizeValue&) = default;
};

struct KeepAspectByFrameWidthConfig {
  List<SizeValue> Values;
  friend bool operator==(const KeepAspectByFrameWidthConfig&, const KeepAspectByFrameWidthConfig&) = default;
};

struct Size {
  std::string Type;
  std::optional<KeepAspectByFrameWidthConfig> KeepAspectByFrameWidth;
  // How the size changes between two values, as for positions.
  std::string Easing;
  friend bool operator==(const Size&, const Size&) = default;
};

// A change drawn over a stretch of time: its kind ("fade", "crossfade",
// "slide-left", "wipe-up", "zoom", ...) and how long it lasts.
struct Transition {
  std::string Type;
  TimeFormat Duration;
  friend bool operator==(const Transition&, const Transition&) = default;
};

// How an event appears ("in", from its start) and disappears ("out", up to
// its end); either may be left out.
struct EventTransition {
  std::optional<Transition> In;
  std::optional<Transition> Out;
  friend bool operator==(const EventTransition&, const EventTransition&) = default;
};

struct ImageResourceData {
  friend bool operator==(const ImageResourceData&, const ImageResourceData&) = default;
};

struct LoopAnimationEventData {
  int64_t Count = 0;
  friend bool operator==(const LoopAnimationEventData&, const LoopAnimationEventData&) = default;
};

struct DurationPerLoopEventData {
  int64_t Duration = 0;  // milliseconds
  friend bool operator==(const DurationPerLoopEventData&, const DurationPerLoopEventData&) = default;
};

struct ImageAnimationEventData {
  std::string Type;  // "loop" or "durationPerLoop"
  std::optional<LoopAnimationEventData> Loop;
  std::optional<DurationPerLoopEventData> DurationPerLoop;
  friend bool operator==(const ImageAnimationEventData&, const ImageAnimationEventData&) = default;
};

// How a video clip entry plays: from how far into the clip, how loud, and
// whether it starts again at its end (otherwise its last frame stays).
struct VideoEventData {
  std::optional<TimeFormat> TrimStart;  // 0 when absent
  std::optional<double> Volume;         // 0 … 1; 1 when absent
  std::optional<bool> Loop;
  friend bool operator==(const VideoEventData&, const VideoEventData&) = default;
};

struct ImageResource {
  std::string Type;  // "image", "imageAnimation" or "video"
  TimeFormat StartTime;
  std::string ResourceID;
  std::optional<ImageResourceData> Image;
  std::optional<ImageAnimationEventData> ImageAnimation;
  std::optional<VideoEventData> Video;
  // The change from the entry shown before this one, centred on StartTime.
  std::optional<models::Transition> Transition;
  friend bool operator==(const ImageResource&, const ImageResource&) = default;
};

struct ImageEvent {
  TimeFormat StartTime;
  TimeFormat EndTime;
  int64_t ZIndex = 0;
  models::Position Position;
  models::Size Size;
  List<ImageResource> Resources;
  std::optional<EventTransition> Transition;
  friend bool operator==(const ImageEvent&, const ImageEvent&) = default;
};

struct AudioEvent {
  std::string ResourceID;
  TimeFormat StartTime;
  TimeFormat EndTime;
  double Volume = 0;
  bool Loop = false;
  friend bool operator==(const AudioEvent&, const AudioEvent&) = default;
};

struct TextAnchor {
  double X = 0;
  double Y = 0;
  friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

struct TextStyle {
  int64_t FontSize = 0;
  std::string FontColor;
  double MaxWidth = 0;
  double LineSpacing = 0;
  std::string Align;
  TextAnchor Anchor;
  std::optional<std::string> BackgroundColor;
  std::optional<int64_t> BorderWidth;
  std::optional<std::string> BorderColor;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextEvent {
  std::string Content;
  TimeFormat StartTime;
  TimeFormat EndTime;
  int64_t ZIndex = 0;
  models::Position Position;
  TextStyle Style;
  std::optional<EventTransition> Transition;
  friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

struct Text2SpeechEvent {
  std::string Text;
  std::string Speaker;
  TimeFormat StartTime;
  TimeFormat EndTime;
  std::optional<AudioEvent> Audio;
  friend bool operator==(const Text2SpeechEvent&, const Text2SpeechEvent&) = default;
};

struct Event {
  std::string Type;  // "audio", "image", "text" or "text2speech"
  std::optional<ImageEvent> Image;
  std::optional<AudioEvent> Audio;
  std::optional<TextEvent> Text;
  std::optional<Text2SpeechEvent> Text2Speech;
  friend bool operator==(const Event&, const Event&) = default;
};

// timeline.json
struct TimelineData {
  List<Event> Timeline;
  friend bool operator==(const TimelineData&, const TimelineData&) = default;
};

}  // namespace zelk::domain::models
