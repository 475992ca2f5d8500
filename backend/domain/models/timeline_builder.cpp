#include "backend/domain/models/timeline_builder.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zelk::domain::models::build {
namespace {

TimeFormat Parse(std::string_view text) {
  auto time = TimeFormat::NewTimeFormat(text);
  if (!time) throw std::invalid_argument("not a time of the timeline: " + std::string(text));
  return *time;
}

std::string Clock(double seconds) {
  const auto ms = static_cast<long long>(std::llround(seconds * 1000));
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

ImageResource Entry(const std::string& type, const std::string& resourceId, const At& start) {
  ImageResource entry;
  entry.Type = type;
  entry.StartTime = start.time();
  entry.ResourceID = resourceId;
  return entry;
}

}  // namespace

At::At(const char* text) : time_(Parse(text)) {}
At::At(const std::string& text) : time_(Parse(text)) {}
At::At(double seconds) : time_(Parse(Clock(seconds))) {}

ImageResource ImageEntry(const std::string& resourceId, At start) {
  ImageResource entry = Entry("image", resourceId, start);
  entry.Image = ImageResourceData{};
  return entry;
}

ImageResource VideoEntry(const std::string& resourceId, At start, double trimStart, double volume, bool loop) {
  ImageResource entry = Entry("video", resourceId, start);
  VideoEventData video;
  if (trimStart != 0) video.TrimStart = At(trimStart).time();
  if (volume != 1) video.Volume = volume;
  if (loop) video.Loop = true;
  entry.Video = video;
  return entry;
}

ImageResource LoopEntry(const std::string& resourceId, int64_t count, At start) {
  ImageResource entry = Entry("imageAnimation", resourceId, start);
  entry.ImageAnimation = ImageAnimationEventData{"loop", LoopAnimationEventData{count}, std::nullopt};
  return entry;
}

ImageResource DurationPerLoopEntry(const std::string& resourceId, int64_t milliseconds, At start) {
  ImageResource entry = Entry("imageAnimation", resourceId, start);
  entry.ImageAnimation =
      ImageAnimationEventData{"durationPerLoop", std::nullopt, DurationPerLoopEventData{milliseconds}};
  return entry;
}

Event ImageEvent(At start, At end, std::vector<ImageResource> entries, std::vector<PositionValue> values,
                 Anchor anchor, int64_t zIndex) {
  models::ImageEvent image;
  image.StartTime = start.time();
  image.EndTime = end.time();
  image.ZIndex = zIndex;
  image.Position.Anchor = std::move(anchor);
  image.Position.Values = List<PositionValue>(std::move(values));
  image.Resources = List<ImageResource>(std::move(entries));
  Event event;
  event.Type = "image";
  event.Image = std::move(image);
  return event;
}

Event SizedByFrameWidth(Event event, double width) {
  if (event.Image) {
    event.Image->Size.Type = "keepAspectByFrameWidth";
    event.Image->Size.KeepAspectByFrameWidth = KeepAspectByFrameWidthConfig{List<SizeValue>{SizeValue{width}}};
  }
  return event;
}

TextStyle Style(int64_t fontSize, const std::string& color, double maxWidth, double lineSpacing,
                const std::string& align, TextAnchor anchor) {
  TextStyle style;
  style.FontSize = fontSize;
  style.FontColor = color;
  style.MaxWidth = maxWidth;
  style.LineSpacing = lineSpacing;
  style.Align = align;
  style.Anchor = anchor;
  return style;
}

Event TextEvent(At start, At end, const std::string& content, TextStyle style, std::vector<PositionValue> values,
                int64_t zIndex) {
  models::TextEvent text;
  text.Content = content;
  text.StartTime = start.time();
  text.EndTime = end.time();
  text.ZIndex = zIndex;
  text.Position.Anchor = {"top-left", "top-left"};
  text.Position.Values = List<PositionValue>(std::move(values));
  text.Style = std::move(style);
  Event event;
  event.Type = "text";
  event.Text = std::move(text);
  return event;
}

Event AudioEvent(const std::string& resourceId, At start, At end, double volume, bool loop) {
  Event event;
  event.Type = "audio";
  event.Audio = models::AudioEvent{resourceId, start.time(), end.time(), volume, loop};
  return event;
}

Event SpeechEvent(const std::string& text, const std::string& speaker, At start, At end) {
  Event event;
  event.Type = "text2speech";
  event.Text2Speech = Text2SpeechEvent{text, speaker, start.time(), end.time(), std::nullopt};
  return event;
}

Event Voiced(Event speech, const std::string& resourceId) {
  Text2SpeechEvent& line = *speech.Text2Speech;
  line.Audio = models::AudioEvent{resourceId, line.StartTime, line.EndTime, 1.0, false};
  return speech;
}

Transition Change(const std::string& type, double seconds) { return Transition{type, At(seconds).time()}; }

Event WithTransitions(Event event, std::optional<Transition> in, std::optional<Transition> out) {
  const EventTransition transition{std::move(in), std::move(out)};
  if (event.Image) event.Image->Transition = transition;
  if (event.Text) event.Text->Transition = transition;
  return event;
}

ImageResource WithTransition(ImageResource entry, Transition transition) {
  entry.Transition = std::move(transition);
  return entry;
}

Event WithEasing(Event event, const std::string& easing) {
  if (event.Image) {
    event.Image->Position.Easing = easing;
    event.Image->Size.Easing = easing;
  }
  if (event.Text) event.Text->Position.Easing = easing;
  return event;
}

TimelineData Timeline(std::vector<Event> events) {
  TimelineData timeline;
  timeline.Timeline = List<Event>(std::move(events));
  return timeline;
}

}  // namespace zelk::domain::models::build
