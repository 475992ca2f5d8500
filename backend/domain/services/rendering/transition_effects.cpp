#include "backend/domain/services/rendering/transition_effects.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "backend/base/json_writer.h"
#include "backend/domain/models/easing.h"

namespace zelk::domain::rendering {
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
  if (side.x < 0) clip.Right = q;
  if (side.x > 0) clip.Left = 1 - q;
  if (side.y < 0) clip.Bottom = q;
  if (side.y > 0) clip.Top = 1 - q;
  return clip;
}

}  // namespace

DrawEffect StepEffect(const std::string& type, double q) {
  DrawEffect effect;
  if (type == "fade") {
    effect.Opacity = q;
  } else if (type == "zoom") {
    effect.Opacity = q;
    effect.Scale = kZoomSmallest + (1 - kZoomSmallest) * models::Ease(kMotionEasing, q);
  } else if (auto side = SideOf(type, "slide-")) {
    // From one whole frame away on that side, which is outside the frame for
    // anything inside it.
    const double away = 1 - models::Ease(kMotionEasing, q);
    effect.Offset = {side->x * away, side->y * away};
  } else if (auto side = SideOf(type, "wipe-")) {
    effect.Clip = Revealed(*side, q);
  }
  return effect;
}

EntryChangeEffects EntryChangeEffect(const std::string& type, double q) {
  EntryChangeEffects effects;
  if (type == "crossfade") {
    effects.outgoing.Opacity = 1 - q;
    effects.incoming.Opacity = q;
    effects.incoming.DissolvesFromPrevious = true;
  } else if (auto side = SideOf(type, "slide-")) {
    // The incoming picture pushes the outgoing one out at the opposite side;
    // the two move together.
    effects.incoming = StepEffect(type, q);
    const double done = models::Ease(kMotionEasing, q);
    effects.outgoing.Offset = {-side->x * done, -side->y * done};
  } else if (type.starts_with("wipe-")) {
    effects.incoming = StepEffect(type, q);
  }
  return effects;
}

DrawEffect CombineEffects(const DrawEffect& a, const DrawEffect& b) {
  DrawEffect combined;
  combined.Opacity = a.Opacity * b.Opacity;
  combined.Offset = {a.Offset.X + b.Offset.X, a.Offset.Y + b.Offset.Y};
  combined.Clip = {std::max(a.Clip.Left, b.Clip.Left), std::max(a.Clip.Top, b.Clip.Top),
                   std::min(a.Clip.Right, b.Clip.Right), std::min(a.Clip.Bottom, b.Clip.Bottom)};
  combined.Scale = a.Scale * b.Scale;
  combined.DissolvesFromPrevious = a.DissolvesFromPrevious || b.DissolvesFromPrevious;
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

DrawEffect EventTransitionEffect(const std::optional<models::EventTransition>& transition, double start, double end,
                                 double t, const std::string& event, std::vector<std::string>& warnings) {
  if (!transition) return {};
  const auto lengthOf = [&](const std::optional<models::Transition>& step, const char* name) {
    if (!step) return 0.0;
    if (!IsEventTransitionType(step->Type)) {
      warnings.push_back(event + ": the " + name + " transition \"" + step->Type + "\" is not known and is drawn as a cut");
      return 0.0;
    }
    return step->Duration.ToSeconds();
  };
  double in = lengthOf(transition->In, "in");
  double out = lengthOf(transition->Out, "out");
  const double length = std::max(0.0, end - start);
  if (in + out > length) {
    const double fit = length / (in + out);
    std::string said = transition->In && in > 0 ? "in " + SecondsText(in) : "";
    if (transition->Out && out > 0) said += (said.empty() ? "out " : " and out ") + SecondsText(out);
    const double shortIn = in * fit, shortOut = out * fit;
    std::string drawn = in > 0 ? SecondsText(shortIn) : "";
    if (out > 0) drawn += (drawn.empty() ? "" : " and ") + SecondsText(shortOut);
    warnings.push_back(event + ": the transitions (" + said + ") last longer than the event (" +
                       SecondsText(length) + ") and are shortened to " + drawn);
    in = shortIn;
    out = shortOut;
  }
  DrawEffect effect;
  // Strictly inside a step only: at its end the element is drawn as it is.
  if (in > 0 && t < start + in) effect = CombineEffects(effect, StepEffect(transition->In->Type, (t - start) / in));
  if (out > 0 && t > end - out) effect = CombineEffects(effect, StepEffect(transition->Out->Type, (end - t) / out));
  return effect;
}

}  // namespace zelk::domain::rendering
