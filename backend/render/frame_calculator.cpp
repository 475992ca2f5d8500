#include "backend/render/frame_calculator.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>

#include "backend/domain/models/anchor_fraction.h"
#include "backend/domain/models/easing.h"
#include "backend/domain/models/segments.h"
#include "backend/render/safe_area.h"
#include "backend/render/speech_captions.h"
#include "backend/render/transition_effects.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

using models::Anchor;
using models::DrawElement;
using models::DrawPosition;
using models::Event;
using models::Frame;
using models::ImageResource;
using models::Position;
using models::Resource;
using models::ResourcesData;
using models::TimelineData;

using Offset = models::AnchorFraction;

// The point of the frame a position is measured from.
Offset FrameAnchorOffset(const std::string& name) { return models::AnchorNameFraction(name); }

DrawPosition calculateFinalPosition(double x, double y, const Anchor& anchor, double width,
                                    double height) {
  const Offset offset = FrameAnchorOffset(anchor.frame);
  return {(x * width + offset.x * width) / width, (y * height + offset.y * height) / height};
}

DrawPosition interpolatePosition(const Position& position, double width, double height,
                                 double progress) {
  const auto& values = position.values;
  const size_t n = values.size();
  if (n == 0) return {0, 0};
  const auto anchorOf = [&](size_t index) -> const Anchor& {
    return values[index].anchor ? *values[index].anchor : position.anchor;
  };
  if (n == 1) return calculateFinalPosition(values[0].x, values[0].y, anchorOf(0), width, height);
  const models::SegmentPoint at = models::SegmentAt(n, progress);
  if (at.index >= n - 1) {
    return calculateFinalPosition(values[n - 1].x, values[n - 1].y, anchorOf(n - 1), width, height);
  }
  const size_t i = at.index;
  const double f = models::Ease(position.easing, at.fraction);
  const double x = values[i].x + (values[i + 1].x - values[i].x) * f;
  const double y = values[i].y + (values[i + 1].y - values[i].y) * f;
  return calculateFinalPosition(x, y, anchorOf(i), width, height);
}

// The lookups of one calculation: records by id, and the size of every
// picture shown, read once from its header. Pictures themselves are decoded
// only when a frame is drawn, at the size it is drawn at.
class Context {
 public:
  Context(IResourceManager& resourceManager, const ResourcesData& resources)
      : resourceManager_(resourceManager), resources_(resources) {
    for (size_t i = 0; i < resources.resources.size(); ++i)
      byId_.try_emplace(resources.resources[i].id, i);
  }

  const Resource* Find(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &resources_.resources[it->second];
  }

  // A clip's size, length and sound: as measured at import, or read from its
  // file for a record that was not measured.
  Result<VideoClipInfo> Clip(const Resource& record) {
    const models::VideoData& video = *record.video;
    if (video.meta && video.meta->width > 0 && video.meta->height > 0 &&
        video.meta->width <= INT32_MAX && video.meta->height <= INT32_MAX) {
      return VideoClipInfo{static_cast<int>(video.meta->width),
                           static_cast<int>(video.meta->height),
                           std::max<int64_t>(video.meta->duration, 0), video.meta->hasAudio};
    }
    if (auto it = clips_.find(video.filePath); it != clips_.end()) return it->second;
    auto info = resourceManager_.ClipInfo(video.filePath);
    clips_.emplace(video.filePath, info);
    return info;
  }

  Result<models::PictureSize> PictureSize(const std::string& filePath) {
    if (auto it = sizes_.find(filePath); it != sizes_.end()) return it->second;
    auto size = resourceManager_.PictureSize(filePath);
    sizes_.emplace(filePath, size);
    return size;
  }

  IResourceManager& resourceManager() { return resourceManager_; }
  const ResourcesData& resources() const { return resources_; }

 private:
  IResourceManager& resourceManager_;
  const ResourcesData& resources_;
  std::unordered_map<std::string, size_t> byId_;
  std::unordered_map<std::string, Result<models::PictureSize>> sizes_;
  std::unordered_map<std::string, Result<VideoClipInfo>> clips_;
};

// The video clip a record names, if it is one that can be shown.
bool IsClip(const Resource& record) {
  return record.type == "video" && record.video && !record.video->filePath.empty();
}

// Where in a clip an entry is at instant `at` (seconds into the clip): from
// its trimStart at the entry's start on, at the clip's own speed; past the
// clip's end its last frame stays, or, looping, it starts again at trimStart.
double ClipTimeAt(const std::optional<models::VideoEventData>& video, double entryStart, double at,
                  int64_t durationMs) {
  const double trim =
      video && video->trimStart ? std::max(0.0, video->trimStart->ToSeconds()) : 0.0;
  const double duration = static_cast<double>(durationMs) / 1000.0;
  double into = std::max(0.0, at - entryStart);
  const double period = duration - trim;
  if (video && video->loop.value_or(false) && period > 0) into = std::fmod(into, period);
  const double time = trim + into;
  return duration > 0 ? std::min(time, duration) : time;
}

// Frame count of a linear animation over a span of `span` seconds, forced to 1
// when the real value is not a usable positive count.
Result<int64_t> LinearFrameCount(const models::ImageAnimationEventData& event, double idCount,
                                 double span) {
  double count = 0;
  if (event.type == "loop") {
    if (!event.loop) return Fail("loop data is nil");
    count = idCount * static_cast<double>(event.loop->count);
  } else if (event.type == "durationPerLoop") {
    if (!event.durationPerLoop) return Fail("durationPerLoop data is nil");
    count = (span / (static_cast<double>(event.durationPerLoop->duration) / 1000.0)) * idCount;
  } else {
    return Fail("unsupported animation event type: " + event.type);
  }
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(count) || count >= kLimit || count < -kLimit) return 1;
  const auto whole = static_cast<int64_t>(count);
  return whole <= 0 ? 1 : whole;
}

Result<const Resource*> calculateLinearAnimationFrame(Context& context, const Resource& record,
                                                      const ImageResource& entry, double start,
                                                      double end, double t) {
  const auto& linear = record.imageAnimation->linear;
  if (!linear || linear->resourceIds.empty()) return Fail("linear animation data is empty");
  if (!entry.imageAnimation) return Fail("image animation event data is nil");
  const auto& ids = linear->resourceIds;
  const double span = end - start;
  const int64_t count =
      ZELK_TRY(LinearFrameCount(*entry.imageAnimation, static_cast<double>(ids.size()), span));
  const double countReal = static_cast<double>(count);
  const auto startOf = [&](int64_t k) {
    return (static_cast<double>(k) * span) / countReal + start;
  };

  // Estimate k from t, then settle it against the start times themselves so
  // that the choice equals the one from the listed schedule, boundaries
  // included: the latest frame whose start is not after t.
  double estimate = std::floor((t - start) * countReal / span);
  int64_t k = 0;
  if (t >= end) {
    // Past its span, while the next entry changes in, it keeps playing.
    constexpr double kLimit = 9223372036854775807.0;
    k = std::isfinite(estimate) && estimate >= 0 && estimate < kLimit
            ? static_cast<int64_t>(estimate)
            : count - 1;
  } else if (std::isfinite(estimate)) {
    if (estimate >= countReal - 1) {
      k = count - 1;
    } else if (estimate > 0) {
      k = static_cast<int64_t>(estimate);
    }
  }
  if (t < end) {
    while (k + 1 < count && startOf(k + 1) <= t) ++k;
    while (k >= 0 && startOf(k) > t) --k;
  }
  if (k < 0) return std::unexpected(NoAnimationFrame());
  const std::string& id = ids[static_cast<size_t>(k % static_cast<int64_t>(ids.size()))];
  if (id.empty()) return std::unexpected(NoAnimationFrame());
  const Resource* shown = context.Find(id);
  if (shown == nullptr) return Fail("resource not found: " + id);
  return shown;
}

Result<const Resource*> calculateAnimationFrame(Context& context, const Resource& record,
                                                const ImageResource& entry, double start,
                                                double end, double t) {
  if (!record.imageAnimation) return Fail("image animation data is nil");
  const std::string& type = record.imageAnimation->type;
  if (type == "linear") return calculateLinearAnimationFrame(context, record, entry, start, end, t);
  if (type == "timeline") return Fail("timeline animation is not supported yet");
  return Fail("unsupported animation type: " + type);
}

const Resource& EmptyResource() {
  static const Resource empty;
  return empty;
}

// An entry of an image event with its start in seconds.
struct ShownEntry {
  const ImageResource* entry;
  double start;
};

// The entries of an image event in the order they are shown: by start time,
// and of entries starting together only the first listed (the others never
// show).
std::vector<ShownEntry> ShownEntries(const List<ImageResource>& entries) {
  std::vector<ShownEntry> shown;
  shown.reserve(entries.size());
  for (const ImageResource& entry : entries) shown.push_back({&entry, entry.startTime.ToSeconds()});
  std::stable_sort(shown.begin(), shown.end(),
                   [](const ShownEntry& a, const ShownEntry& b) { return a.start < b.start; });
  shown.erase(
      std::unique(shown.begin(), shown.end(),
                  [](const ShownEntry& a, const ShownEntry& b) { return a.start == b.start; }),
      shown.end());
  return shown;
}

// How an event is named in a warning.
std::string EventName(const char* kind, const domain::TimeFormat& start) {
  return std::string("the ") + kind + " event at " + start.String();
}

// Half the length of entry k's change from the entry before it (0 for a
// cut). A change is centred on the entry's start and takes at most half of
// the time either entry shows, so two changes never overlap; a change cut
// short, one with nothing before it and an unknown type are warned of.
double ChangeHalf(const std::vector<ShownEntry>& shown, size_t k, double eventStart,
                  double eventEnd, const std::string& event, std::vector<std::string>& warnings) {
  if (k >= shown.size() || !shown[k].entry->transition) return 0;
  const models::Transition& transition = *shown[k].entry->transition;
  const std::string entry = event + ", picture " + std::to_string(k + 1);
  if (!IsEntryTransitionType(transition.type)) {
    warnings.push_back(entry + ": the transition \"" + transition.type +
                       "\" is not known and is drawn as a cut");
    return 0;
  }
  const double wanted = transition.duration.ToSeconds() / 2;
  if (k == 0) {
    if (wanted > 0) {
      warnings.push_back(entry + ": the " + transition.type +
                         " has no picture before it to change from and is left out");
    }
    return 0;
  }
  const double before = shown[k].start - std::max(shown[k - 1].start, eventStart);
  const double after =
      (k + 1 < shown.size() ? std::min(shown[k + 1].start, eventEnd) : eventEnd) - shown[k].start;
  const double half = std::max(0.0, std::min({wanted, before / 2, after / 2}));
  if (half < wanted) {
    warnings.push_back(entry + ": the " + transition.type + " of " + SecondsText(2 * wanted) +
                       " does not fit between the pictures and is shortened to " +
                       SecondsText(2 * half));
  }
  return half;
}

// The picture record an entry shows at instant t of its span [start, end).
Result<const Resource*> resolveDisplayResource(Context& context, const ImageResource& entry,
                                               double start, double end, double t) {
  const Resource* found = context.Find(entry.resourceId);
  const Resource& record = found ? *found : EmptyResource();
  if (entry.type == "image" || entry.type == "video") return &record;
  if (entry.type == "imageAnimation")
    return calculateAnimationFrame(context, record, entry, start, end, t);
  return Fail("unsupported image resource type: " + entry.type);
}

// Adds the elements of an image event at instant t: the entry it shows, or
// the two entries it changes between.
Status AddImageElement(Context& context, const models::ImageEvent& event, double t, double width,
                       double height, std::vector<DrawElement>& elements) {
  const double start = event.startTime.ToSeconds();
  const double end = event.endTime.ToSeconds();
  if (!(start <= t && t < end)) return Ok();
  const double progress = (t - start) / (end - start);
  const DrawPosition position = interpolatePosition(event.position, width, height, progress);

  const std::vector<ShownEntry> shown = ShownEntries(event.resources);
  size_t current = shown.size();
  for (size_t k = 0; k < shown.size() && shown[k].start <= t; ++k) current = k;
  if (current == shown.size()) return Ok();
  const std::string name = EventName("image", event.startTime);
  std::vector<std::string> warnings;
  const models::DrawEffect eventEffect =
      EventTransitionEffect(event.transition, start, end, t, name, warnings);
  // The changes that can be under way: into the entry shown and into the next.
  const double halfIn = ChangeHalf(shown, current, start, end, name, warnings);
  const double halfNext = ChangeHalf(shown, current + 1, start, end, name, warnings);
  const auto startOf = [&](size_t k) { return shown[k].start; };
  // The display span of an entry ends where the next shown one starts, or
  // with the event.
  const auto endOf = [&](size_t k) {
    return k + 1 < shown.size() && startOf(k + 1) < end ? startOf(k + 1) : end;
  };

  // What to draw: one entry, or the two of a change (the incoming one is
  // shown from its start on, so before it starts it holds its first picture).
  struct Part {
    size_t entry;
    double at;
    models::DrawEffect effect;
  };
  std::vector<Part> parts;
  const auto change = [&](size_t incoming, double half) {
    const double q = (t - (startOf(incoming) - half)) / (2 * half);
    const EntryChangeEffects effects =
        EntryChangeEffect(shown[incoming].entry->transition->type, q);
    parts.push_back({incoming - 1, t, effects.outgoing});
    parts.push_back({incoming, std::max(t, startOf(incoming)), effects.incoming});
  };
  if (halfNext > 0 && t >= startOf(current + 1) - halfNext) {
    change(current + 1, halfNext);
  } else if (halfIn > 0 && t < startOf(current) + halfIn) {
    change(current, halfIn);
  } else {
    parts.push_back({current, t, {}});
  }

  bool previousDrawn = false;
  for (const Part& part : parts) {
    const ImageResource& entry = *shown[part.entry].entry;
    auto resolved =
        resolveDisplayResource(context, entry, startOf(part.entry), endOf(part.entry), part.at);
    if (!resolved) {
      previousDrawn = false;
      if (Is(resolved.error(), NoAnimationFrame())) continue;
      return std::unexpected(resolved.error());
    }
    const Resource& record = **resolved;
    DrawElement element;
    if (entry.type == "video") {
      // A clip keeps playing while it changes into the next entry; before its
      // own start (changing in) it shows its first frame.
      if (IsClip(record)) {
        auto clip = ZELK_TRY_WRAP(context.Clip(record), "failed to load resource " + record.id);
        element.picturePath = record.video->filePath;
        element.width = clip.width;
        element.height = clip.height;
        element.clipTime = ClipTimeAt(entry.video, startOf(part.entry), part.at, clip.durationMs);
      }
    } else if (record.type == "image" && record.image &&
               !context.resourceManager().IsAudioResource(record.image->filePath)) {
      auto size = ZELK_TRY_WRAP(context.PictureSize(record.image->filePath),
                                "failed to load resource " + record.id);
      element.picturePath = record.image->filePath;
      element.width = size.width;
      element.height = size.height;
    }
    element.resource = record;
    element.drawPosition = position;
    element.progress = progress;
    element.zIndex = event.zIndex;
    element.size = event.size;
    element.anchor = event.position.anchor;
    element.effect = CombineEffects(part.effect, eventEffect);
    // With nothing to dissolve from, the incoming picture simply fades in.
    if (!previousDrawn) element.effect.dissolvesFromPrevious = false;
    element.warnings = warnings;
    elements.push_back(std::move(element));
    previousDrawn = true;
  }
  return Ok();
}

// The sound of each clip an image event shows: heard while the clip is
// drawn playing, that is from its entry's start (or the event's, if later)
// until the next entry's start or the event's end, and on through a change
// into the next entry, since the clip keeps playing during it. The sound
// follows the picture: it falls over the whole of a change out of the clip,
// rises over the half of a change into it that the clip plays (before its
// start it holds its first frame), and rises and falls with the event's own
// "in" and "out".
Status AddClipSounds(Context& context, const models::ImageEvent& event,
                     std::vector<models::ClipSound>& sounds) {
  const double start = event.startTime.ToSeconds();
  const double end = event.endTime.ToSeconds();
  const std::vector<ShownEntry> shown = ShownEntries(event.resources);
  std::vector<std::string> warnings;  // said by the frames themselves
  const std::string name = EventName("image", event.startTime);
  const InOutLengths inOut = FittedInOut(event.transition, start, end, name, warnings);
  for (size_t k = 0; k < shown.size(); ++k) {
    const ImageResource& entry = *shown[k].entry;
    if (entry.type != "video") continue;
    const Resource* record = context.Find(entry.resourceId);
    if (record == nullptr || !IsClip(*record)) continue;
    auto clip = ZELK_TRY_WRAP(context.Clip(*record), "failed to load resource " + record->id);
    if (!clip.hasAudio) continue;
    const double entryStart = shown[k].start;
    const double shownEnd =
        k + 1 < shown.size() && shown[k + 1].start < end ? shown[k + 1].start : end;
    const double from = std::max(entryStart, start);
    const double halfIn = ChangeHalf(shown, k, start, end, name, warnings);
    const double halfOut = ChangeHalf(shown, k + 1, start, end, name, warnings);
    const double until = std::min(end, shownEnd + halfOut);
    const auto ms = [](double seconds) {
      return static_cast<int64_t>(std::llround(seconds * 1000.0));
    };
    if (ms(until) <= ms(from)) continue;
    models::ClipSound sound;
    sound.resourceId = record->id;
    sound.start = ms(from);
    sound.length = ms(until) - ms(from);
    sound.fadeIn = halfIn > 0 ? ms(halfIn) : (ms(from) == ms(start) ? ms(inOut.in) : 0);
    sound.fadeOut = halfOut > 0 ? ms(2 * halfOut) : (ms(until) == ms(end) ? ms(inOut.out) : 0);
    sound.offset = ms(ClipTimeAt(entry.video, entryStart, from, clip.durationMs));
    sound.volume =
        entry.video && entry.video->volume ? std::clamp(*entry.video->volume, 0.0, 1.0) : 1.0;
    const int64_t trim = entry.video && entry.video->trimStart
                             ? std::max<int64_t>(0, entry.video->trimStart->ToMilliseconds())
                             : 0;
    sound.loop = entry.video && entry.video->loop.value_or(false) && clip.durationMs > trim;
    if (sound.loop) {
      sound.loopFrom = trim;
      sound.loopTo = clip.durationMs;
    }
    sounds.push_back(std::move(sound));
  }
  return Ok();
}

void AddTextElement(const models::TextEvent& event, double t, double width, double height,
                    std::vector<DrawElement>& elements) {
  const double start = event.startTime.ToSeconds();
  const double end = event.endTime.ToSeconds();
  if (!(start <= t && t < end)) return;
  const double progress = (t - start) / (end - start);
  DrawElement element;
  element.drawPosition = interpolatePosition(event.position, width, height, progress);
  element.effect = EventTransitionEffect(event.transition, start, end, t,
                                         EventName("text", event.startTime), element.warnings);
  element.progress = progress;
  element.zIndex = event.zIndex;
  element.anchor = event.position.anchor;
  element.textContent = event.content;
  element.textStyle = event.style;
  elements.push_back(std::move(element));
}

// Adds the captions of the voiced speech lines heard at instant t: the page
// of phrases being spoken, drawn as far as the voice has come.
Status AddSpeechCaptions(Context& context, const TimelineData& timeline, double t,
                         const models::CaptionSettings& captions, const models::VideoConfig& video,
                         std::vector<DrawElement>& elements) {
  const std::vector<VoicedLine> lines = VoicedLines(timeline, context.resources());
  if (lines.empty()) return Ok();
  const CaptionPlacement placement = PlaceCaptions(captions.style, video);
  for (const VoicedLine& line : lines) {
    const double at = (t - line.start) * 1000;  // milliseconds into the recording
    if (at < 0) continue;
    auto pages = ZELK_TRY_WRAP(
        SpeechCaptionPages(line.event->text, line.audio->phrases, line.audio->meta.duration,
                           placement.style, static_cast<double>(video.width)),
        "failed to lay out the caption of a speech line");
    if (pages.empty() || at < static_cast<double>(pages.front().start) ||
        at >= static_cast<double>(pages.back().end)) {
      continue;
    }
    auto page = std::prev(std::upper_bound(
        pages.begin(), pages.end(), at,
        [](double time, const CaptionPage& p) { return time < static_cast<double>(p.start); }));
    auto phrase = std::prev(std::upper_bound(page->phrases.begin(), page->phrases.end(), at,
                                             [](double time, const CaptionPage::Phrase& p) {
                                               return time < static_cast<double>(p.start);
                                             }));
    DrawElement element;
    element.drawPosition = placement.position;
    // Over everything the timeline draws.
    element.zIndex = std::numeric_limits<int64_t>::max();
    element.textContent = page->text;
    element.textStyle = placement.style;
    element.marks = models::SpokenMarks{phrase->endMark, phrase->firstMark, phrase->endMark,
                                        captions.highlight};
    elements.push_back(std::move(element));
  }
  return Ok();
}

Result<Frame> calculateSingleFrame(Context& context, int64_t number, const TimelineData& timeline,
                                   double t, const models::VideoConfig& video,
                                   const FrameExtras& extras) {
  Frame frame;
  frame.number = number;
  frame.time = t;
  const double width = static_cast<double>(video.width);
  const double height = static_cast<double>(video.height);
  for (const Event& event : timeline.timeline) {
    if (event.type == "image" && event.image) {
      ZELK_TRY(AddImageElement(context, *event.image, t, width, height, frame.elements));
    } else if (event.type == "text" && event.text) {
      AddTextElement(*event.text, t, width, height, frame.elements);
    }
  }
  if (extras.captions && extras.captions->speech) {
    ZELK_TRY(AddSpeechCaptions(context, timeline, t, *extras.captions, video, frame.elements));
  }
  if (extras.safeArea) frame.overlay = SafeAreaOf(video);
  return frame;
}

}  // namespace

FrameExtras ExtrasOf(const models::ProjectSettingData& settings) {
  return {.captions = settings.captions};
}

const Error& NoAnimationFrame() {
  static const Error sentinel("animation frame not found");
  return sentinel;
}

int64_t FrameCalculator::VideoEndMilliseconds(const TimelineData& timeline) {
  int64_t end = 0;
  for (const Event& event : timeline.timeline) {
    int64_t eventEnd = 0;
    if (event.type == "image" && event.image) {
      eventEnd = event.image->endTime.ToMilliseconds();
    } else if (event.type == "audio" && event.audio) {
      eventEnd = event.audio->endTime.ToMilliseconds();
    } else if (event.type == "text" && event.text) {
      eventEnd = event.text->endTime.ToMilliseconds();
    } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
      // A voiced line is heard to its end even after the last picture.
      eventEnd = event.text2speech->audio->endTime.ToMilliseconds();
    }
    end = std::max(end, eventEnd);
  }
  return end;
}

int64_t FrameCalculator::FrameCount(int64_t endMilliseconds, int64_t fps) {
  if (endMilliseconds <= 0 || fps <= 0) return 0;
  // Both factors are bounded (a time text has at most 99 hours), so the
  // product is computed in 128 bits and never rounds.
  const __int128 count = static_cast<__int128>(endMilliseconds) * fps / 1000;
  return count > INT64_MAX ? INT64_MAX : static_cast<int64_t>(count);
}

Result<std::vector<models::ClipSound>> FrameCalculator::ClipSounds(const ResourcesData& resources,
                                                                   const TimelineData& timeline) {
  Context context(*resourceManager_, resources);
  std::vector<models::ClipSound> sounds;
  for (const Event& event : timeline.timeline) {
    if (event.type == "image" && event.image)
      ZELK_TRY(AddClipSounds(context, *event.image, sounds));
  }
  return sounds;
}

Result<Frame> FrameCalculator::CalculateFrameAtTime(double t, const ResourcesData& resources,
                                                    const TimelineData& timeline,
                                                    const models::VideoConfig& settings,
                                                    const FrameExtras& extras) {
  Context context(*resourceManager_, resources);
  const auto number = static_cast<int64_t>(static_cast<double>(settings.fps) * t);
  return calculateSingleFrame(context, number, timeline, t, settings, extras);
}

Result<Frame> FrameCalculator::CalculateFrame(int64_t number, const ResourcesData& resources,
                                              const TimelineData& timeline,
                                              const models::VideoConfig& settings,
                                              const FrameExtras& extras) {
  Context context(*resourceManager_, resources);
  const double fps = static_cast<double>(settings.fps);
  return calculateSingleFrame(context, number, timeline, static_cast<double>(number) / fps,
                              settings, extras);
}

Result<std::vector<Frame>> FrameCalculator::CalculateFrames(const ResourcesData& resources,
                                                            const TimelineData& timeline,
                                                            const models::VideoConfig& settings,
                                                            const FrameExtras& extras) {
  Context context(*resourceManager_, resources);
  const double fps = static_cast<double>(settings.fps);
  const int64_t count = FrameCount(VideoEndMilliseconds(timeline), settings.fps);
  std::vector<Frame> frames;
  if (count > 0) frames.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    auto frame = ZELK_TRY(
        calculateSingleFrame(context, i, timeline, static_cast<double>(i) / fps, settings, extras));
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::shared_ptr<IFrameCalculator> NewFrameCalculator(
    std::shared_ptr<IResourceManager> resourceManager) {
  return std::make_shared<FrameCalculator>(std::move(resourceManager));
}

}  // namespace zelk::render
