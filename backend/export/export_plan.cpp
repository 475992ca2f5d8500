/*
 * Turns a timeline into an export plan. The plan holds the media files to copy under unique names,
 * tracks of frame-measured pieces with keyframed placements, dissolves and fades, and subtitle
 * cues. It also holds sentences on what of the timeline changes, each flagged for whether MLT and
 * OpenTimelineIO keep it. PlanExport hands each event in order to Planner, which samples image and
 * text events frame by frame through the frame calculator and maps sounds from milliseconds to
 * frames. Each event's pieces go to a TrackAssigner as one group; Finish writes video tracks
 * before audio ones, and subtitle cues are added only after that.
 */
#include "backend/export/export_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_probe.h"
#include "backend/render/element_drawing.h"
#include "backend/render/frame_maker.h"
#include "backend/render/speech_captions.h"
#include "backend/render/transition_effects.h"

namespace zelk::exporting {

namespace {

// The frame nearest to an instant, for sound, which zelk mixes to the
// millisecond rather than by frames.
int64_t NearestFrame(int64_t milliseconds, int64_t fps) {
  // Rounds half up, and the 128-bit product keeps long times from overflowing: at 30 fps, 1500 ms
  // gives (45000 + 500) / 1000 = 45 and 1016 ms gives 30.
  if (milliseconds <= 0 || fps <= 0) return 0;
  return static_cast<int64_t>((static_cast<__int128>(milliseconds) * fps + 500) / 1000);
}

// Wraps a name in curly double quotes for the change sentences.
std::string Quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

// What one frame shows of an entry.
struct Sample {
  bool shown = false;
  std::string resourceId;
  std::optional<double> clipTime;
  Placement box;
};

// The picture element of a frame, as drawn: its box moved and scaled by its
// effect, as the frame maker draws it.
Sample SampleOf(const models::Frame& frame, double width, double height) {
  Sample sample;
  for (const models::DrawElement& element : frame.elements) {
    const auto placed = render::PlacePicture(element, width, height);
    if (!placed) continue;
    const models::DrawEffect& effect = element.effect;
    const render::ElementBox& box = placed->box;
    // The box is scaled by s about its own centre and shifted by the offset, a fraction of the
    // frame size; a 100 by 50 box at (0, 0) with s = 2 becomes 200 by 100 at (-50, -25).
    const double s = effect.scale;
    // Shown also while wholly transparent (the start of a fade): the
    // editor's clip runs on, its opacity keyed to 0.
    sample.shown = true;
    sample.resourceId = element.resource.id;
    sample.clipTime = element.clipTime;
    // The frame number is left at 0 here, and the caller sets it relative to its piece.
    sample.box = {0,
                  box.x + box.width / 2 - s * box.width / 2 + effect.offset.x * width,
                  box.y + box.height / 2 - s * box.height / 2 + effect.offset.y * height,
                  s * box.width,
                  s * box.height,
                  std::clamp(effect.opacity, 0.0, 1.0)};
    // Only the first element that PlacePicture accepts is sampled; a frame with none gives a
    // sample that is not shown.
    return sample;
  }
  return sample;
}

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

// True when `middle` lies on the straight way from `a` to `b` (within a tenth
// of a pixel and a thousandth of opacity).
bool OnTheWay(const Placement& a, const Placement& b, const Placement& middle) {
  // f is how far middle lies between a and b by frame number; when a and b share a frame, middle
  // is compared with a itself.
  const double f = b.frame == a.frame ? 0
                                      : static_cast<double>(middle.frame - a.frame) /
                                            static_cast<double>(b.frame - a.frame);
  return std::abs(Lerp(a.x, b.x, f) - middle.x) < 0.1 &&
         std::abs(Lerp(a.y, b.y, f) - middle.y) < 0.1 &&
         std::abs(Lerp(a.width, b.width, f) - middle.width) < 0.1 &&
         std::abs(Lerp(a.height, b.height, f) - middle.height) < 0.1 &&
         std::abs(Lerp(a.opacity, b.opacity, f) - middle.opacity) < 0.001;
}

// The fewest keyframes whose straight interpolation gives every frame's
// placement; none when the piece fills the frame all along.
std::vector<Placement> Keyframes(const std::vector<Placement>& frames, double width,
                                 double height) {
  // all_of is true for an empty list, so no frames also yields no keyframes.
  const bool fills = std::all_of(frames.begin(), frames.end(), [&](const Placement& p) {
    const Placement full{p.frame, 0, 0, width, height, 1};
    return OnTheWay(full, full, p);
  });
  if (fills || frames.empty()) return {};
  // Works greedily: the segment from `from` is stretched to each `end` while every frame strictly
  // between lies on the line; when one does not, the frame before `end` becomes a key and the next
  // segment starts there. Frames moving steadily from 0 to 9 give only the first and last as keys.
  std::vector<Placement> keys = {frames.front()};
  size_t from = 0;
  for (size_t end = 2; end < frames.size(); ++end) {
    bool straight = true;
    for (size_t k = from + 1; k < end && straight; ++k)
      straight = OnTheWay(frames[from], frames[end], frames[k]);
    if (!straight) {
      from = end - 1;
      keys.push_back(frames[from]);
    }
  }
  // The last frame closes the list unless it is also the first.
  if (frames.size() > 1) keys.push_back(frames.back());
  return keys;
}

// Places groups of pieces on tracks: each group (the pieces of one event)
// goes on the first track of its layer where it overlaps nothing.
class TrackAssigner {
 public:
  void Add(int64_t layer, std::vector<Piece> pieces) {
    if (pieces.empty()) return;
    // The group's span runs from its first piece's start to its last piece's end, so the pieces
    // are taken to be in time order.
    const int64_t from = pieces.front().start;
    const int64_t to = pieces.back().start + pieces.back().length;
    auto& tracks = layers_[layer];
    // Spans are half-open, so a group ending at frame 30 and one starting at 30 share a lane.
    auto free = std::find_if(tracks.begin(), tracks.end(), [&](const Lane& lane) {
      return std::none_of(lane.spans.begin(), lane.spans.end(),
                          [&](const auto& span) { return span.first < to && from < span.second; });
    });
    // With no free lane, a new one is opened above the others of this layer.
    if (free == tracks.end()) free = tracks.insert(tracks.end(), Lane{});
    free->spans.emplace_back(from, to);
    free->pieces.insert(free->pieces.end(), pieces.begin(), pieces.end());
  }

  // The tracks, lowest layer first, named with `prefix`.
  void AppendTo(std::vector<Track>& tracks, Track::Kind kind, const char* prefix) {
    // Numbers continue across layers, so two lanes on layer 0 and one on layer 1 are named V1, V2
    // and V3.
    int number = 0;
    for (auto& [layer, lanes] : layers_) {
      for (Lane& lane : lanes) {
        std::stable_sort(lane.pieces.begin(), lane.pieces.end(),
                         [](const Piece& a, const Piece& b) { return a.start < b.start; });
        // Pieces are moved out of the lanes, so AppendTo gives them only once.
        tracks.push_back({kind, prefix + std::to_string(++number), std::move(lane.pieces)});
      }
    }
  }

 private:
  struct Lane {
    std::vector<std::pair<int64_t, int64_t>> spans;
    std::vector<Piece> pieces;
  };
  std::map<int64_t, std::vector<Lane>> layers_;
};

class Planner {
 public:
  // Only references are held, so the calculator, resources, folder and plan must outlive the
  // planner.
  Planner(render::IFrameCalculator& calculator, const models::ResourcesData& resources,
          const std::string& folder, ExportPlan& plan)
      : calculator_(calculator), resources_(resources), folder_(folder), plan_(plan) {}

  Status Image(const models::ImageEvent& event);
  Status Text(const models::TextEvent& event);
  Status Sound(const models::AudioEvent& event, bool speech);

  void Finish() {
    videoTracks_.AppendTo(plan_.tracks, Track::Kind::Video, "V");
    audioTracks_.AppendTo(plan_.tracks, Track::Kind::Audio, "A");
  }

 private:
  int64_t fps() const { return plan_.video.fps; }
  double seconds(int64_t frame) const {
    return static_cast<double>(frame) / static_cast<double>(fps());
  }
  // Converts frames to milliseconds, rounded down; the floor of 1 keeps a zero rate from dividing.
  int64_t milliseconds(int64_t frame) const { return frame * 1000 / std::max<int64_t>(1, fps()); }
  const models::Resource* find(const std::string& id) const {
    for (const models::Resource& resource : resources_.resources)
      if (resource.id == id) return &resource;
    return nullptr;
  }
  std::string nameOf(const std::string& id) const {
    const models::Resource* found = find(id);
    return Quoted(found && !found->name.empty() ? found->name : id);
  }
  // The media entry of a resource, added at its first use.
  Result<size_t> media(const models::Resource& resource, ExportMedia::Kind kind);
  Status addMedia(const models::Resource& resource, ExportMedia::Kind kind);
  Status clipSounds(const models::ImageEvent& event);
  // The sentences of an event's "in" and "out" transitions.
  void steps(const std::optional<models::EventTransition>& transition, const std::string& name,
             const std::string& at);
  void change(std::string text, bool inMlt, bool inOtio) {
    plan_.changes.push_back({std::move(text), inMlt, inOtio});
  }

  render::IFrameCalculator& calculator_;
  const models::ResourcesData& resources_;
  const std::string& folder_;
  ExportPlan& plan_;
  // Media index by key: the resource id, with "#sound" added for a sound entry, so a clip and its
  // sound are separate entries.
  std::map<std::string, size_t> mediaOf_;
  // File names already used in the export folder.
  std::set<std::string> files_;
  TrackAssigner videoTracks_;
  TrackAssigner audioTracks_;
};

Result<size_t> Planner::media(const models::Resource& resource, ExportMedia::Kind kind) {
  const std::string key = resource.id + (kind == ExportMedia::Kind::Sound ? "#sound" : "");
  if (auto it = mediaOf_.find(key); it != mediaOf_.end()) return it->second;
  ZELK_TRY(addMedia(resource, kind));
  ExportMedia& added = plan_.media.back();
  if (kind == ExportMedia::Kind::Sound) {
    // Only sound entries are probed for their channel count, and the probe is told whether the
    // resource has video.
    added.channels =
        ZELK_TRY(domain::services::ProbeSoundChannels(added.source, resource.video.has_value()));
  }
  // The new entry is the last one added, so its index is size minus one.
  mediaOf_.emplace(key, plan_.media.size() - 1);
  return plan_.media.size() - 1;
}

Status Planner::addMedia(const models::Resource& resource, ExportMedia::Kind kind) {
  // A clip's sound is read from the clip's own file.
  for (const auto& [other, index] : mediaOf_) {
    if (other.substr(0, other.find('#')) == resource.id) {
      ExportMedia copy = plan_.media[index];
      copy.kind = kind;
      plan_.media.push_back(copy);
      return Ok();
    }
  }
  const std::string* stored = models::StoredFileOf(resource);
  if (stored == nullptr) return Fail("resource " + resource.id + " has no file");
  auto source = ZELK_TRY(ResolveMediaInside(folder_, *stored));
  // Files are named after their resources (the session's own names are ids),
  // made unique in the folder.
  const std::string extension = FileExtension(BaseName(*stored));
  std::string stem;
  // Path separators and control characters below a space become '_'.
  for (char c : resource.name) stem += c == '/' || c == '\\' || (c >= 0 && c < ' ') ? '_' : c;
  // A name that already ends in the file's extension ("….wav") keeps one.
  if (!extension.empty() && stem.size() > extension.size() &&
      ToLower(stem.substr(stem.size() - extension.size())) == ToLower(extension)) {
    // The ending is compared without case: a resource named "Intro.WAV" whose file ends in ".wav"
    // gets the stem "Intro".
    stem.resize(stem.size() - extension.size());
  }
  // An empty stem, or one starting with '.', falls back to the stored file's own name without its
  // extension.
  if (stem.empty() || stem.front() == '.')
    stem = std::string(BaseName(*stored)).substr(0, BaseName(*stored).size() - extension.size());
  std::string file = stem + extension;
  // Clashes get a number: "Intro", then "Intro-2", then "Intro-3", each followed by the extension.
  for (int n = 2; files_.contains(file); ++n) file = stem + "-" + std::to_string(n) + extension;
  files_.insert(file);
  ExportMedia entry{kind, resource.id, resource.name, source, file, 0};
  // Length in frames is rounded down from milliseconds, and an audio duration replaces a video
  // one.
  if (resource.video && resource.video->meta)
    entry.frames = resource.video->meta->duration * fps() / 1000;
  if (resource.audio) entry.frames = resource.audio->meta.duration * fps() / 1000;
  plan_.media.push_back(std::move(entry));
  return Ok();
}

Status Planner::Image(const models::ImageEvent& event) {
  const int64_t eventStart = event.startTime.ToMilliseconds();
  const int64_t eventEnd = event.endTime.ToMilliseconds();
  const double width = static_cast<double>(plan_.video.width);
  const double height = static_cast<double>(plan_.video.height);
  // The entries in the order they show; of entries starting together only
  // the first listed shows.
  std::vector<const models::ImageResource*> shown;
  for (const models::ImageResource& entry : event.resources) shown.push_back(&entry);
  // stable_sort keeps the listed order among equal starts, and unique keeps the first of each run.
  std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) {
    return a->startTime.ToMilliseconds() < b->startTime.ToMilliseconds();
  });
  shown.erase(std::unique(shown.begin(), shown.end(),
                          [](auto* a, auto* b) {
                            return a->startTime.ToMilliseconds() == b->startTime.ToMilliseconds();
                          }),
              shown.end());
  std::vector<Piece> pieces;
  const std::string at = " at " + ClockText(eventStart);
  const std::string firstName = shown.empty() ? std::string() : nameOf(shown.front()->resourceId);
  for (size_t k = 0; k < shown.size(); ++k) {
    const int64_t entryStart = shown[k]->startTime.ToMilliseconds();
    const int64_t nextStart =
        k + 1 < shown.size() ? shown[k + 1]->startTime.ToMilliseconds() : eventEnd;
    // The entry's frames run from the first frame at or after its start (never before the event)
    // to the first frame at or after the next entry's start or the event's end, capped at the
    // video's length; an empty range makes no piece.
    const int64_t from = FirstFrameFrom(std::max(entryStart, eventStart), fps());
    const int64_t to = std::min(FirstFrameFrom(std::min(nextStart, eventEnd), fps()), plan_.frames);
    // The entry alone in its event: the change from the entry before is
    // carried by the piece's dissolve, not by its placement.
    models::ImageEvent alone = event;
    alone.resources = {*shown[k]};
    alone.resources.front().transition.reset();
    // Each frame is drawn from a timeline holding only this event with only this entry.
    const models::TimelineData single{.timeline = {models::Event{.type = "image", .image = alone}}};
    std::vector<Placement> placements;
    std::optional<Piece> piece;
    std::optional<double> lastClipTime;
    bool held = false;
    const size_t firstPiece = pieces.size();
    const auto close = [&] {
      if (!piece) return;
      piece->placement = Keyframes(placements, width, height);
      pieces.push_back(std::move(*piece));
      piece.reset();
      placements.clear();
    };
    for (int64_t f = from; f < to; ++f) {
      auto frame = ZELK_TRY(calculator_.CalculateFrame(f, resources_, single, plan_.video));
      Sample sample = SampleOf(frame, width, height);
      // A clip time that goes back means the clip looped and starts a new piece; one that stays
      // put marks a held last frame.
      const bool restarts =
          piece && sample.clipTime && lastClipTime && *sample.clipTime < *lastClipTime;
      if (piece && sample.clipTime && lastClipTime && *sample.clipTime == *lastClipTime)
        held = true;
      // A piece also ends when the frame shows a resource other than its media's.
      if (!sample.shown || restarts ||
          (piece && sample.resourceId != plan_.media[*piece->media].resourceId))
        close();
      lastClipTime = sample.clipTime;
      if (!sample.shown) continue;
      if (!piece) {
        const models::Resource* record = find(sample.resourceId);
        // A resource missing from the list skips this frame.
        if (record == nullptr) continue;
        const auto kind = sample.clipTime ? ExportMedia::Kind::Clip : ExportMedia::Kind::Picture;
        piece = Piece{.media = ZELK_TRY(media(*record, kind)), .start = f};
        // Clip time is in seconds, so 0.5 s at 30 fps gives in = 15; the small epsilon keeps a
        // product that falls a hair short of a whole frame from dropping to the frame before.
        if (sample.clipTime)
          // The clip's frame on show is the last one at or before its time.
          piece->in = static_cast<int64_t>(
              std::floor(*sample.clipTime * static_cast<double>(fps()) + 1e-6));
      }
      // Placements are numbered from the piece's own first frame.
      sample.box.frame = f - piece->start;
      placements.push_back(sample.box);
      ++piece->length;
    }
    close();
    const std::string entryName = nameOf(shown[k]->resourceId);
    if (held) {
      change("the last frame of " + entryName + " held at the end of its clip" + at, false, false);
    }
    // The first entry, and any entry without a positive transition, has nothing to blend from.
    if (k == 0 || !shown[k]->transition || shown[k]->transition->duration.ToMilliseconds() <= 0)
      continue;
    const models::Transition& transition = *shown[k]->transition;
    const std::string into =
        "the " + transition.type + " into " + entryName + " at " + ClockText(entryStart);
    if (transition.type != "crossfade") {
      change(into + " (a cut there)", false, false);
      continue;
    }
    // As the frames fit it: at most half of the time either entry shows.
    const int64_t before =
        entryStart - std::max(shown[k - 1]->startTime.ToMilliseconds(), eventStart);
    const int64_t after = std::min(nextStart, eventEnd) - entryStart;
    const int64_t half = std::max<int64_t>(
        0, std::min({transition.duration.ToMilliseconds() / 2, before / 2, after / 2}));
    const int64_t frames = std::min<int64_t>(NearestFrame(2 * half, fps()), 2 * (to - from));
    // A dissolve needs a piece, before this entry's first one, that ends exactly where it starts;
    // otherwise the crossfade is reported as a cut.
    if (firstPiece < pieces.size() && frames > 0 && firstPiece > 0 &&
        pieces[firstPiece - 1].start + pieces[firstPiece - 1].length == pieces[firstPiece].start) {
      pieces[firstPiece].dissolve = frames;
      change(into + ", as a dissolve of " + render::SecondsText(seconds(frames)), true, true);
    } else {
      change(into + " (a cut there)", false, false);
    }
  }
  steps(event.transition, firstName, at);
  // More than one keyed value of position or size means the event moves.
  if (event.position.values.size() > 1 ||
      (event.size.keepAspectByFrameWidth && event.size.keepAspectByFrameWidth->values.size() > 1)) {
    change("the motion of " + firstName + at, true, false);
  }
  const bool placed = std::any_of(pieces.begin(), pieces.end(),
                                  [](const Piece& p) { return !p.placement.empty(); });
  if (placed) change("the size and place of " + firstName + at, true, false);
  // All pieces of the event go as one group on the layer of its zIndex.
  videoTracks_.Add(event.zIndex, std::move(pieces));
  return clipSounds(event);
}

Status Planner::clipSounds(const models::ImageEvent& event) {
  // The calculator lists the sounds of the event's clips from a timeline holding only this event.
  const models::TimelineData single{.timeline = {models::Event{.type = "image", .image = event}}};
  auto sounds = ZELK_TRY(calculator_.ClipSounds(resources_, single));
  for (const models::ClipSound& sound : sounds) {
    // Each sound a group of its own: the sounds of two clips overlap while
    // one changes into the other.
    std::vector<Piece> pieces;
    const models::Resource* record = find(sound.resourceId);
    if (record == nullptr) continue;
    const size_t index = ZELK_TRY(media(*record, ExportMedia::Kind::Sound));
    // A looped clip's sound: from its offset to its loop's end, then the loop
    // again and again, one entry each.
    int64_t at = sound.start, offset = sound.offset;
    // Sound may run one millisecond past the last frame's time.
    const int64_t end = std::min(sound.start + sound.length, milliseconds(plan_.frames) + 1);
    while (at < end) {
      // With offset 2000, loopFrom 1000, loopTo 4000 and a 10000 ms span from 0, pieces of 2000,
      // 3000, 3000 and 2000 ms start at 0, 2000, 5000 and 8000. The first is read from 2000 and
      // the rest from 1000.
      const int64_t piece = sound.loop ? std::min(end - at, sound.loopTo - offset) : end - at;
      // A loop end at or before the offset leaves nothing to play and stops the loop.
      if (piece <= 0) break;
      const int64_t start = NearestFrame(at, fps());
      const int64_t length = std::min(NearestFrame(at + piece, fps()), plan_.frames) - start;
      if (length > 0) {
        pieces.push_back({.media = index,
                          .start = start,
                          .length = length,
                          .in = NearestFrame(offset, fps()),
                          .volume = sound.volume});
      }
      at += piece;
      offset = sound.loopFrom;
      if (!sound.loop) break;
    }
    if (!pieces.empty() && sound.fadeIn > 0)
      pieces.front().fadeIn = NearestFrame(sound.fadeIn, fps());
    if (!pieces.empty() && sound.fadeOut > 0)
      pieces.back().fadeOut = NearestFrame(sound.fadeOut, fps());
    // Clip sounds sit on audio layer 2, above speech (1) and other sound (0).
    audioTracks_.Add(2, std::move(pieces));
  }
  return Ok();
}

Status Planner::Text(const models::TextEvent& event) {
  const int64_t from = FirstFrameFrom(event.startTime.ToMilliseconds(), fps());
  const int64_t to = std::min(FirstFrameFrom(event.endTime.ToMilliseconds(), fps()), plan_.frames);
  // An event with no frame inside the video adds nothing.
  if (to <= from) return Ok();
  const models::TimelineData single{.timeline = {models::Event{.type = "text", .text = event}}};
  // Laid out where it stands once any "in" has run.
  auto frame = ZELK_TRY(calculator_.CalculateFrame(from, resources_, single, plan_.video));
  Title title;
  title.style = event.style;
  for (const models::DrawElement& element : frame.elements) {
    if (!element.textStyle) continue;
    auto block = ZELK_TRY(render::LayoutTextElement(element, static_cast<double>(plan_.video.width),
                                                    static_cast<double>(plan_.video.height)));
    // The box spans all laid-out lines, from the leftmost line start to the furthest line end,
    // with both ends starting at the block's left edge.
    double left = block.left, right = block.left;
    for (const render::TextLine& line : block.lines) {
      left = std::min(left, line.x);
      right = std::max(right, line.x + static_cast<double>(line.width));
      // Lines are joined with newlines; with more than one text element the lines accumulate, but
      // the box and font size are those of the last.
      title.text += (title.text.empty() ? "" : "\n") + EncodeUtf8(line.text);
    }
    title.x = left;
    title.y = block.top;
    title.width = right - left;
    title.height = block.height;
    title.style.fontSize = block.fontSize;
  }
  if (title.text.empty()) return Ok();
  // Its fades, zooms, slides and motion as keyframes of the whole frame the
  // title is drawn on, scaled about the title's centre and moved as zelk
  // moves it.
  const double width = static_cast<double>(plan_.video.width);
  const double height = static_cast<double>(plan_.video.height);
  // Each keyframe is the whole frame scaled by s about the title's centre; with the centre at
  // (960, 540) and s = 0.5, the frame's corner moves to (480, 270) and it is half as wide and
  // high.
  const double centreX = title.x + title.width / 2, centreY = title.y + title.height / 2;
  std::optional<models::DrawPosition> first;
  std::vector<Placement> placements;
  for (int64_t f = from; f < to; ++f) {
    auto shown = ZELK_TRY(calculator_.CalculateFrame(f, resources_, single, plan_.video));
    for (const models::DrawElement& element : shown.elements) {
      if (!element.textStyle) continue;
      // Movement is measured from the draw position in the first sampled frame, as fractions of
      // the frame.
      if (!first) first = element.drawPosition;
      const models::DrawEffect& effect = element.effect;
      const double s = effect.scale;
      const double moveX = (element.drawPosition.x - first->x + effect.offset.x) * width;
      const double moveY = (element.drawPosition.y - first->y + effect.offset.y) * height;
      placements.push_back({f - from, centreX - s * centreX + moveX, centreY - s * centreY + moveY,
                            s * width, s * height, std::clamp(effect.opacity, 0.0, 1.0)});
    }
  }
  // The caption is named by its first line.
  const std::string name = "the caption " + Quoted(title.text.substr(0, title.text.find('\n')));
  const std::string at = " at " + ClockText(event.startTime.ToMilliseconds());
  steps(event.transition, name, at);
  if (event.position.values.size() > 1) change("the motion of " + name + at, true, false);
  // A text event makes a single piece, which is never split.
  videoTracks_.Add(event.zIndex, {Piece{.title = title,
                                        .start = from,
                                        .length = to - from,
                                        .placement = Keyframes(placements, width, height)}});
  return Ok();
}

void Planner::steps(const std::optional<models::EventTransition>& transition,
                    const std::string& name, const std::string& at) {
  if (!transition) return;
  for (const auto& [step, side] :
       {std::pair{&transition->in, "in"}, std::pair{&transition->out, "out"}}) {
    // A missing step, or one of no positive length, is left out.
    if (!*step || (*step)->duration.ToMilliseconds() <= 0) continue;
    // What the keyframes carry in MLT; OpenTimelineIO has no place for them.
    const std::string& type = (*step)->type;
    const bool keyed = type == "fade" || type == "zoom" || type.starts_with("slide-");
    // Only fade, zoom and slide steps are marked as kept in MLT, and none are marked as kept in
    // OpenTimelineIO.
    change("the " + type + " " + side + " of " + name + at, keyed, false);
  }
}

Status Planner::Sound(const models::AudioEvent& event, bool speech) {
  const models::Resource* record = find(event.resourceId);
  // A missing resource, or one without audio, adds no sound and gives no error.
  if (record == nullptr || !record->audio) return Ok();
  const size_t index = ZELK_TRY(media(*record, ExportMedia::Kind::Sound));
  const int64_t start = event.startTime.ToMilliseconds();
  const int64_t window = event.endTime.ToMilliseconds() - start;
  const int64_t recording = record->audio->meta.duration;
  // A positive window sets the length, otherwise the whole recording does, and a known recording
  // length caps it.
  int64_t length = window > 0 ? window : recording;
  if (recording > 0) length = std::min(length, recording);
  // As zelk mixes it: a looped sound starts again every window until the
  // video ends, each repeat lasting the window (or the recording, if shorter).
  const int64_t end = milliseconds(plan_.frames);
  std::vector<Piece> pieces;
  // Start 0, window 5000, recording 3000, looped, with the video ending at 12000 ms: pieces start
  // at 0, 5000 and 10000, each 3000 ms, and the last is cut at the video's end. Without loop, or
  // without a positive window, only the first piece is made.
  for (int64_t at = start; at < end; at += window) {
    const int64_t first = NearestFrame(at, fps());
    const int64_t last = std::min(NearestFrame(at + length, fps()), plan_.frames);
    if (last > first)
      pieces.push_back(
          {.media = index, .start = first, .length = last - first, .volume = event.volume});
    if (!event.loop || window <= 0) break;
  }
  if (pieces.empty()) return Ok();
  // The fade in goes on the first repeat and the fade out on the last.
  if (event.fadeIn) pieces.front().fadeIn = NearestFrame(event.fadeIn->ToMilliseconds(), fps());
  if (event.fadeOut) pieces.back().fadeOut = NearestFrame(event.fadeOut->ToMilliseconds(), fps());
  if (event.fadeIn || event.fadeOut) {
    change("the fades of " + nameOf(event.resourceId) + " at " + ClockText(start), true, false);
  }
  // Speech goes on layer 1 and other sound on layer 0.
  audioTracks_.Add(speech ? 1 : 0, std::move(pieces));
  return Ok();
}

}  // namespace

// Rounds up: at 30 fps, 1000 ms gives frame 30 and 1001 ms gives 31, since (30030 + 999) / 1000 =
// 31. Zero or negative times and a zero rate give 0.
int64_t FirstFrameFrom(int64_t milliseconds, int64_t fps) {
  if (milliseconds <= 0 || fps <= 0) return 0;
  return static_cast<int64_t>((static_cast<__int128>(milliseconds) * fps + 999) / 1000);
}

std::string ClockText(int64_t milliseconds) {
  // Minutes are not wrapped into hours, so 3725000 ms reads "62:05"; negative times read "00:00".
  const int64_t seconds = std::max<int64_t>(0, milliseconds) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

Result<ExportPlan> PlanExport(render::IFrameCalculator& calculator,
                              const models::ResourcesData& resources,
                              const models::TimelineData& timeline,
                              const models::ProjectSettingData& settings,
                              const std::string& resourcesFolder) {
  ExportPlan plan;
  plan.video = settings.video;
  // A zero rate or size leaves no frame count to work from, so the plan is refused.
  if (plan.video.fps <= 0 || plan.video.width <= 0 || plan.video.height <= 0)
    return Fail("the project's video settings have no size or frame rate");
  // The frame count follows the timeline's end and caps every piece.
  plan.frames = render::FrameCalculator::FrameCount(
      render::FrameCalculator::VideoEndMilliseconds(timeline), plan.video.fps);
  Planner planner(calculator, resources, resourcesFolder, plan);
  // Events are handled in timeline order, which decides track placement and media numbering;
  // unknown types, or events lacking their data, are skipped.
  for (const models::Event& event : timeline.timeline) {
    if (event.type == "image" && event.image) {
      ZELK_TRY(planner.Image(*event.image));
    } else if (event.type == "text" && event.text) {
      ZELK_TRY(planner.Text(*event.text));
    } else if (event.type == "audio" && event.audio) {
      ZELK_TRY(planner.Sound(*event.audio, false));
    } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
      ZELK_TRY(planner.Sound(*event.text2speech->audio, true));
    }
  }
  // Must come after the last event, since tracks are written only here.
  planner.Finish();
  plan.cues = ZELK_TRY_WRAP(render::SubtitleCues(calculator, resources, timeline, settings),
                            "failed to make the subtitles");
  // Speech captions exist only in the subtitle file, so the plan notes them when any line is
  // voiced.
  if (settings.captions && settings.captions->speech &&
      !render::VoicedLines(timeline, resources).empty()) {
    plan.changes.push_back(
        {"the captions of the voiced speech (they are in the .srt file)", false, false});
  }
  return plan;
}

}  // namespace zelk::exporting
