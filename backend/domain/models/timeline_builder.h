#pragma once

// Builds timelines in code: the demo project, the tests and the benchmarks
// all write their scenes with these few words.
//
//   Timeline({SizedByFrameWidth(ImageEvent(0.0, 4.0, {ImageEntry(photo)}), 1.0),
//             TextEvent("00:00:00.000", "00:00:04.000", "こんにちは"),
//             AudioEvent(music, 0.0, 4.0, 0.6)});

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/domain/models/time_format.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models::build {

// A moment of the timeline, given as "HH:MM:SS.mmm" text or in seconds.
// Text that is not a time is a mistake of the calling code: it throws.
class At {
 public:
  At(const char* text);         // NOLINT(google-explicit-constructor): written as a literal
  At(const std::string& text);  // NOLINT(google-explicit-constructor)
  At(double seconds);           // NOLINT(google-explicit-constructor)
  [[nodiscard]] const TimeFormat& time() const { return time_; }

 private:
  TimeFormat time_;
};

// What an image event shows from a moment on: a picture, or an animation
// looped `count` times or once every `milliseconds`.
ImageResource ImageEntry(const std::string& resourceId, At start = "00:00:00.000");
ImageResource LoopEntry(const std::string& resourceId, int64_t count, At start = "00:00:00.000");
ImageResource DurationPerLoopEntry(const std::string& resourceId, int64_t milliseconds,
                                   At start = "00:00:00.000");
// A video clip from `start` on, played from `trimStart` seconds into it (its
// sound at `volume`), holding its last frame at its end or, with `loop`,
// starting again. Members at their defaults are left out.
ImageResource VideoEntry(const std::string& resourceId, At start = "00:00:00.000",
                         double trimStart = 0, double volume = 1, bool loop = false);

// An image event at the positions `values` (from the first to the last over
// the event), with no size of its own (the picture's size).
Event ImageEvent(At start, At end, std::vector<ImageResource> entries,
                 std::vector<PositionValue> values = {{0, 0, std::nullopt}},
                 Anchor anchor = {"top-left", "top-left"}, int64_t zIndex = 0);
// The same event, its width a fraction of the frame's (the aspect kept).
Event SizedByFrameWidth(Event event, double width);

TextStyle Style(int64_t fontSize = 40, const std::string& color = "FFFFFF", double maxWidth = 0.8,
                double lineSpacing = 1.0, const std::string& align = "center",
                TextAnchor anchor = {0.5, 0.5});
Event TextEvent(At start, At end, const std::string& content, TextStyle style = Style(),
                std::vector<PositionValue> values = {{0.5, 0.5, std::nullopt}}, int64_t zIndex = 0);

Event AudioEvent(const std::string& resourceId, At start, At end, double volume = 1.0,
                 bool loop = false);
// A line to be voiced (no audio yet).
Event SpeechEvent(const std::string& text, const std::string& speaker, At start, At end);
// The speech event voiced: its recording (an audio resource) plays from its start.
Event Voiced(Event speech, const std::string& resourceId);

// A transition of a kind ("fade", "crossfade", "slide-left", ...) lasting
// `seconds`.
Transition Change(const std::string& type, double seconds);
// The image or text event appearing and disappearing by these transitions
// (either may be left out).
Event WithTransitions(Event event, std::optional<Transition> in,
                      std::optional<Transition> out = std::nullopt);
// The entry changing in from the entry before it.
ImageResource WithTransition(ImageResource entry, Transition transition);
// The event moving (and an image event resizing) with an easing.
Event WithEasing(Event event, const std::string& easing);

TimelineData Timeline(std::vector<Event> events);

}  // namespace zelk::domain::models::build
