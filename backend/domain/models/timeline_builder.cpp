/*
 * Short constructors for timeline documents, so scenes can be written in code. Every time goes
 * through At, which turns clock text or seconds into a TimeFormat and throws std::invalid_argument
 * when the result is not a valid time. Entry constructors fill an ImageResource's shared fields
 * and then the one payload that matches its type, and the event constructors do the same for
 * Event. The With functions take an event or entry by value and return it changed, so they nest
 * around the constructors.
 */
#include "backend/domain/models/timeline_builder.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zelk::domain::models::build {
namespace {

TimeFormat Parse(std::string_view text) {
  auto time = TimeFormat::NewTimeFormat(text);
  // Uses the strict check, so a time with more than two hour digits also throws here.
  if (!time) throw std::invalid_argument("not a time of the timeline: " + std::string(text));
  return *time;
}

std::string Clock(double seconds) {
  // Rounds to the nearest millisecond, so 2.5 seconds gives 2500 and "00:00:02.500". At 100 hours
  // or more the hours print with three digits, and a negative count prints a minus sign; Parse
  // rejects either text, so At throws.
  const auto ms = static_cast<long long>(std::llround(seconds * 1000));
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// Fills what every entry shares. The caller then sets the payload that matches `type` and leaves
// the others empty.
ImageResource Entry(const std::string& type, const std::string& resourceId, const At& start) {
  ImageResource entry;
  entry.type = type;
  entry.startTime = start.time();
  entry.resourceId = resourceId;
  return entry;
}

}  // namespace

At::At(const char* text) : time_(Parse(text)) {}
At::At(const std::string& text) : time_(Parse(text)) {}
At::At(double seconds) : time_(Parse(Clock(seconds))) {}

ImageResource ImageEntry(const std::string& resourceId, At start) {
  ImageResource entry = Entry("image", resourceId, start);
  // An image entry carries an empty payload, so a payload is present alongside the type.
  entry.image = ImageResourceData{};
  return entry;
}

ImageResource VideoEntry(const std::string& resourceId, At start, double trimStart, double volume, bool loop) {
  ImageResource entry = Entry("video", resourceId, start);
  VideoEventData video;
  // Stores only the values that differ from their defaults. trimStart goes through At, so 1.25
  // becomes "00:00:01.250".
  if (trimStart != 0) video.trimStart = At(trimStart).time();
  if (volume != 1) video.volume = volume;
  if (loop) video.loop = true;
  entry.video = video;
  return entry;
}

ImageResource LoopEntry(const std::string& resourceId, int64_t count, At start) {
  ImageResource entry = Entry("imageAnimation", resourceId, start);
  // Sets the loop payload and leaves durationPerLoop empty, so only the payload named by the type
  // is present; DurationPerLoopEntry does the opposite.
  entry.imageAnimation = ImageAnimationEventData{"loop", LoopAnimationEventData{count}, std::nullopt};
  return entry;
}

ImageResource DurationPerLoopEntry(const std::string& resourceId, int64_t milliseconds, At start) {
  ImageResource entry = Entry("imageAnimation", resourceId, start);
  entry.imageAnimation =
      ImageAnimationEventData{"durationPerLoop", std::nullopt, DurationPerLoopEventData{milliseconds}};
  return entry;
}

Event ImageEvent(At start, At end, std::vector<ImageResource> entries, std::vector<PositionValue> values,
                 Anchor anchor, int64_t zIndex) {
  models::ImageEvent image;
  image.startTime = start.time();
  image.endTime = end.time();
  image.zIndex = zIndex;
  image.position.anchor = std::move(anchor);
  image.position.values = List<PositionValue>(std::move(values));
  image.resources = List<ImageResource>(std::move(entries));
  Event event;
  event.type = "image";
  event.image = std::move(image);
  return event;
}

Event SizedByFrameWidth(Event event, double width) {
  // Only image events get a size, and any other event comes back unchanged. The size holds a
  // single value, so it stays constant over the event.
  if (event.image) {
    event.image->size.type = "keepAspectByFrameWidth";
    event.image->size.keepAspectByFrameWidth = KeepAspectByFrameWidthConfig{List<SizeValue>{SizeValue{width}}};
  }
  return event;
}

TextStyle Style(int64_t fontSize, const std::string& color, double maxWidth, double lineSpacing,
                const std::string& align, TextAnchor anchor) {
  TextStyle style;
  style.fontSize = fontSize;
  style.fontColor = color;
  style.maxWidth = maxWidth;
  style.lineSpacing = lineSpacing;
  style.align = align;
  style.anchor = anchor;
  return style;
}

Event TextEvent(At start, At end, const std::string& content, TextStyle style, std::vector<PositionValue> values,
                int64_t zIndex) {
  models::TextEvent text;
  text.content = content;
  text.startTime = start.time();
  text.endTime = end.time();
  text.zIndex = zIndex;
  // The position anchor is fixed at the top-left corner. Where the text sits around that point is
  // set by the style's own anchor.
  text.position.anchor = {"top-left", "top-left"};
  text.position.values = List<PositionValue>(std::move(values));
  text.style = std::move(style);
  Event event;
  event.type = "text";
  event.text = std::move(text);
  return event;
}

Event AudioEvent(const std::string& resourceId, At start, At end, double volume, bool loop) {
  Event event;
  event.type = "audio";
  event.audio = models::AudioEvent{resourceId, start.time(), end.time(), volume, loop};
  return event;
}

Event SpeechEvent(const std::string& text, const std::string& speaker, At start, At end) {
  Event event;
  event.type = "text2speech";
  event.text2speech = Text2SpeechEvent{text, speaker, start.time(), end.time(), std::nullopt};
  return event;
}

Event Voiced(Event speech, const std::string& resourceId) {
  // Expects an event made by SpeechEvent, whose text2speech is set. The recording spans the line's
  // own start and end at full volume, without looping.
  Text2SpeechEvent& line = *speech.text2speech;
  line.audio = models::AudioEvent{resourceId, line.startTime, line.endTime, 1.0, false};
  return speech;
}

// The duration is written through At, so 0.5 seconds becomes "00:00:00.500".
Transition Change(const std::string& type, double seconds) { return Transition{type, At(seconds).time()}; }

Event WithTransitions(Event event, std::optional<Transition> in, std::optional<Transition> out) {
  // Image and text events get the same pair of transitions; audio and speech events come back
  // unchanged.
  const EventTransition transition{std::move(in), std::move(out)};
  if (event.image) event.image->transition = transition;
  if (event.text) event.text->transition = transition;
  return event;
}

ImageResource WithTransition(ImageResource entry, Transition transition) {
  entry.transition = std::move(transition);
  return entry;
}

Event WithEasing(Event event, const std::string& easing) {
  if (event.image) {
    event.image->position.easing = easing;
    event.image->size.easing = easing;
  }
  // A text event has no size of its own, so only its position takes the easing.
  if (event.text) event.text->position.easing = easing;
  return event;
}

TimelineData Timeline(std::vector<Event> events) {
  TimelineData timeline;
  timeline.timeline = List<Event>(std::move(events));
  return timeline;
}

}  // namespace zelk::domain::models::build
