#include "backend/render/transition_effects.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "backend/base/json_writer.h"
#include "backend/domain/models/easing.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

using models::DrawEffect;

// Slides and zooms move softly, starting and stopping slowly; fades and wipes
// run at a steady pace, so the middle of a fade is half-way.
constexpr std::string_view kMotionEasing = "ease-in-out";
constexpr double kZoomSmallest = 0.8;

// A side of the frame, as the unit step towards it.
struct Side {
  double x = 0;
  double y = 0;
};

std::optional<Side> SideNamed(std::string_view name) {
  if (name == "left") return Side{-1, 0};
  if (name == "right") return Side{1, 0};
  if (name == "up") return Side{0, -1};
  if (name == "down") return Side{0, 1};
  return std::nullopt;
}

// "slide-left" → the left side, when the type has that prefix.
std::optional<Side> SideOf(std::string_view type, std::string_view prefix) {
  if (!type.starts_with(prefix)) return std::nullopt;
  return SideNamed(type.substr(prefix.size()));
}

// The part of an element revealed from `side` when q of it shows.
models::ClipBox Revealed(Side side, double q) {
  models::ClipBox clip;
  if (side.x < 0) clip.right = q;
  if (side.x > 0) clip.left = 1 - q;
  if (side.y < 0) clip.bottom = q;
  if (side.y > 0) clip.top = 1 - q;
  return clip;
}

}  // namespace

DrawEffect StepEffect(const std::string& type, double q) {
  DrawEffect effect;
  if (type == "fade") {
    effect.opacity = q;
  } else if (type == "zoom") {
    effect.opacity = q;
    effect.scale = kZoomSmallest + (1 - kZoomSmallest) * models::Ease(kMotionEasing, q);
  } else if (auto side = SideOf(type, "slide-")) {
    // From one whole frame away on that side, which is outside the frame for
    // anything inside it.
    const double away = 1 - models::Ease(kMotionEasing, q);
    effect.offset = {side->x * away, side->y * away};
  } else if (auto side = SideOf(type, "wipe-")) {
    effect.clip = Revealed(*side, q);
  }
  return effect;
}

EntryChangeEffects EntryChangeEffect(const std::string& type, double q) {
  EntryChangeEffects effects;
  if (type == "crossfade") {
    effects.outgoing.opacity = 1 - q;
    effects.incoming.opacity = q;
    effects.incoming.dissolvesFromPrevious = true;
  } else if (auto side = SideOf(type, "slide-")) {
    // The incoming picture pushes the outgoing one out at the opposite side;
    // the two move together.
    effects.incoming = StepEffect(type, q);
    const double done = models::Ease(kMotionEasing, q);
    effects.outgoing.offset = {-side->x * done, -side->y * done};
  } else if (type.starts_with("wipe-")) {
    effects.incoming = StepEffect(type, q);
  }
  return effects;
}

DrawEffect CombineEffects(const DrawEffect& a, const DrawEffect& b) {
  DrawEffect combined;
  combined.opacity = a.opacity * b.opacity;
  combined.offset = {a.offset.x + b.offset.x, a.offset.y + b.offset.y};
  combined.clip = {std::max(a.clip.left, b.clip.left), std::max(a.clip.top, b.clip.top),
                   std::min(a.clip.right, b.clip.right), std::min(a.clip.bottom, b.clip.bottom)};
  combined.scale = a.scale * b.scale;
  combined.dissolvesFromPrevious = a.dissolvesFromPrevious || b.dissolvesFromPrevious;
  return combined;
}

bool IsEventTransitionType(const std::string& type) {
  return type == "fade" || type == "zoom" || SideOf(type, "slide-") || SideOf(type, "wipe-");
}

bool IsEntryTransitionType(const std::string& type) {
  return type == "crossfade" || SideOf(type, "slide-") || SideOf(type, "wipe-");
}

std::string SecondsText(double seconds) {
  std::string text;
  AppendJsonNumber(text, std::round(seconds * 1000) / 1000);
  return text + " s";
}

InOutLengths FittedInOut(const std::optional<models::EventTransition>& transition, double start,
                         double end, const std::string& event, std::vector<std::string>& warnings) {
  if (!transition) return {};
  const auto lengthOf = [&](const std::optional<models::Transition>& step, const char* name) {
    if (!step) return 0.0;
    if (!IsEventTransitionType(step->type)) {
      warnings.push_back(event + ": the " + name + " transition \"" + step->type +
                         "\" is not known and is drawn as a cut");
      return 0.0;
    }
    return step->duration.ToSeconds();
  };
  double in = lengthOf(transition->in, "in");
  double out = lengthOf(transition->out, "out");
  const double length = std::max(0.0, end - start);
  if (in + out > length) {
    const double fit = length / (in + out);
    std::string said = transition->in && in > 0 ? "in " + SecondsText(in) : "";
    if (transition->out && out > 0)
      said += (said.empty() ? "out " : " and out ") + SecondsText(out);
    const double shortIn = in * fit, shortOut = out * fit;
    std::string drawn = in > 0 ? SecondsText(shortIn) : "";
    if (out > 0) drawn += (drawn.empty() ? "" : " and ") + SecondsText(shortOut);
    warnings.push_back(event + ": the transitions (" + said + ") last longer than the event (" +
                       SecondsText(length) + ") and are shortened to " + drawn);
    in = shortIn;
    out = shortOut;
  }
  return {in, out};
}

DrawEffect EventTransitionEffect(const std::optional<models::EventTransition>& transition,
                                 double start, double end, double t, const std::string& event,
                                 std::vector<std::string>& warnings) {
  if (!transition) return {};
  const auto [in, out] = FittedInOut(transition, start, end, event, warnings);
  DrawEffect effect;
  // Strictly inside a step only: at its end the element is drawn as it is.
  if (in > 0 && t < start + in)
    effect = CombineEffects(effect, StepEffect(transition->in->type, (t - start) / in));
  if (out > 0 && t > end - out)
    effect = CombineEffects(effect, StepEffect(transition->out->type, (end - t) / out));
  return effect;
}

}  // namespace zelk::render
