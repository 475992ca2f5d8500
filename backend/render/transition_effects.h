#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/domain/models/frame.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::render {

namespace models = domain::models;

// What transitions do to an element at one instant. Each kind of transition
// is one effect (opacity, offset, clip, scale) of its presence q: 0 where the
// element is not yet (or no longer) there, 1 where it is fully there. An "out"
// transition is its "in" played backwards.

// The effect of an "in" or "out" step of `type` at presence q (0 ≤ q < 1).
// Unknown types change nothing.
[[nodiscard]] models::DrawEffect StepEffect(const std::string& type, double q);

// The two sides of a change between entries of an image event at presence q
// of the incoming entry.
struct EntryChangeEffects {
  models::DrawEffect outgoing;
  models::DrawEffect incoming;
};
[[nodiscard]] EntryChangeEffects EntryChangeEffect(const std::string& type, double q);

// Both effects at once: opacities and scales multiply, offsets add, the clips
// intersect.
[[nodiscard]] models::DrawEffect CombineEffects(const models::DrawEffect& a,
                                                const models::DrawEffect& b);

// Whether a type names a transition this system draws: for an event's "in" or
// "out", or for the change to an entry.
[[nodiscard]] bool IsEventTransitionType(const std::string& type);
[[nodiscard]] bool IsEntryTransitionType(const std::string& type);

// How long an event's "in" and "out" last in the event [start, end): steps
// that together last longer than the event are shortened in proportion to
// fit it; that, and an unknown type (a cut, lasting 0), is said in
// `warnings`, named by `event` ("the text event at 00:00:04.000").
struct InOutLengths {
  double in = 0;  // seconds
  double out = 0;
};
[[nodiscard]] InOutLengths FittedInOut(const std::optional<models::EventTransition>& transition,
                                       double start, double end, const std::string& event,
                                       std::vector<std::string>& warnings);

// The effect of an event's "in" and "out" at instant t of the event [start,
// end), fitted as FittedInOut fits them. Steps that together last longer than the event are
// shortened in proportion to fit it; that, and an unknown type (drawn as a cut), is said in
// `warnings`, named by `event` ("the text event at 00:00:04.000").
[[nodiscard]] models::DrawEffect EventTransitionEffect(
    const std::optional<models::EventTransition>& transition, double start, double end, double t,
    const std::string& event, std::vector<std::string>& warnings);

// The duration of a number of seconds in words: "1.5 s".
[[nodiscard]] std::string SecondsText(double seconds);

}  // namespace zelk::render
