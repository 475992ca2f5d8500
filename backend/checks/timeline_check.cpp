#include "backend/checks/timeline_check.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>

#include "backend/base/text.h"
#include "backend/checks/check_support.h"
#include "backend/domain/models/event_resources.h"
#include "backend/render/caption_bounds.h"
#include "backend/render/element_drawing.h"
#include "backend/render/sound_track.h"
#include "backend/render/text_layout.h"

namespace zelk::checks {

// The checks look at what the rendering draws, in its own terms.
using namespace render;  // NOLINT(google-build-using-namespace)

namespace models = domain::models;

namespace {

using models::DrawElement;
using models::Event;
using models::Frame;
using models::TimelineData;

// Frames are looked at this often when searching for empty stretches.
constexpr int64_t kEmptyStep = 100;
// An element this faint counts as not drawn.
constexpr double kInvisible = 0.02;
// Captions a caption is drawn over that its overlap names beyond the first
// ("others", a list of event numbers); the rest are counted ("more").
constexpr size_t kOthersNamed = 3;
// Problems of one kind listed; the last one listed counts the rest
// ("omitted").
constexpr size_t kMostProblemsPerCode = 50;
// Drawings of what is behind the captions kept for the captions after.
constexpr size_t kBehindKept = 4;

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A voiced speech line: its place in the timeline and when its voice is heard.
struct Heard {
  size_t index;
  Span span;
};

// The voiced lines of a timeline in the order they are heard.
std::vector<Heard> HeardLines(const TimelineData& timeline) {
  std::vector<Heard> heard;
  for (size_t i = 0; i < timeline.timeline.size(); ++i) {
    const Event& event = timeline.timeline[i];
    if (event.type != "text2speech" || !event.text2speech || !event.text2speech->audio) continue;
    const models::AudioEvent& audio = *event.text2speech->audio;
    heard.push_back({i, {audio.startTime.ToMilliseconds(), audio.endTime.ToMilliseconds()}});
  }
  std::ranges::stable_sort(
      heard, [](const Heard& a, const Heard& b) { return a.span.start < b.span.start; });
  return heard;
}

const models::Resource* FindResource(const models::ResourcesData& resources,
                                     const std::string& id) {
  for (const auto& resource : resources.resources) {
    if (resource.id == id) return &resource;
  }
  return nullptr;
}

// The checks of one timeline; events whose resources are missing are left out
// of everything that draws or mixes, and `original` maps back to the
// timeline's own indices.
class Checker {
 public:
  Checker(const CheckContext& context, const models::ResourcesData& resources,
          const TimelineData& timeline, const models::ProjectSettingData& settings)
      : c_(context), resources_(resources), timeline_(timeline), settings_(settings) {}

  Result<std::vector<TimelineProblem>> Run() {
    checkResources();
    checkSpans();
    width_ = static_cast<double>(settings_.video.width);
    height_ = static_cast<double>(settings_.video.height);
    if (width_ > 0 && height_ > 0) {
      ZELK_TRY(checkCaptions());
      ZELK_TRY(checkPictures());
      ZELK_TRY(checkUnfilled());
      ZELK_TRY(checkEmptyStretches());
    }
    checkSpeech();
    ZELK_TRY(checkMix());
    std::ranges::stable_sort(problems_, [](const TimelineProblem& a, const TimelineProblem& b) {
      if (a.startMs != b.startMs) return a.startMs < b.startMs;
      return a.event < b.event;
    });
    // The first problems of each kind, the last one kept counting the rest:
    // a list of thousands helps no one, and the page checks after every
    // change.
    struct Kept {
      size_t count = 0;
      size_t last = 0;  // in shown
      int64_t omitted = 0;
    };
    std::unordered_map<std::string, Kept> kept;
    std::vector<TimelineProblem> shown;
    for (TimelineProblem& problem : problems_) {
      Kept& kind = kept[problem.code];
      if (kind.count == kMostProblemsPerCode) {
        ++kind.omitted;
        continue;
      }
      ++kind.count;
      kind.last = shown.size();
      shown.push_back(std::move(problem));
    }
    for (const auto& [code, kind] : kept) {
      if (kind.omitted > 0) shown[kind.last].values.push_back({"omitted", kind.omitted});
    }
    return shown;
  }

 private:
  // A problem of that kind, with its usual weight unless `severity` says
  // another.
  void add(const ProblemCode& code, Span span, int64_t event, ErrorValues values = {},
           std::string_view severity = {}) {
    problems_.push_back({std::string(code.name),
                         std::string(severity.empty() ? code.severity : severity), span.start,
                         std::max(span.start, span.end), event, std::move(values)});
  }

  // resource.missing: listed nowhere, or its file is gone.
  void checkResources() {
    for (size_t index = 0; index < timeline_.timeline.size(); ++index) {
      const Event& event = timeline_.timeline[index];
      bool whole = true;
      for (const std::string& id : models::ResourceIdsOf(event)) {
        const models::Resource* resource = FindResource(resources_, id);
        if (resource != nullptr && (!c_.present || c_.present(*resource))) continue;
        whole = false;
        ErrorValues values{{"resource", id}};
        if (resource != nullptr) {
          values.push_back({"name", resource->name});
        } else if (auto former = c_.formerName ? c_.formerName(id) : std::nullopt) {
          values.push_back({"name", *former});
        }
        add(problems::ResourceMissing, SpanOf(event).value_or(Span{}), static_cast<int64_t>(index),
            std::move(values));
      }
      // A time past the range is reported by checkSpans and not drawn: it
      // would stretch every sampling of the video to that length.
      const auto span = SpanOf(event);
      const bool inRange =
          !span || std::max(span->start, span->end) <= domain::TimeFormat::kMaxMilliseconds;
      if (!inRange) continue;
      if (whole) {
        drawable_.timeline.push_back(event);
        original_.push_back(index);
      } else if (event.type == "image" && event.image) {
        // The video draws nothing for a missing entry and the others as
        // usual: so do the checks that look at the frames.
        Event shown = event;
        for (auto& entry : shown.image->resources) {
          const models::Resource* resource = FindResource(resources_, entry.resourceId);
          if (resource == nullptr || (c_.present && !c_.present(*resource))) entry.resourceId.clear();
        }
        drawable_.timeline.push_back(std::move(shown));
        original_.push_back(index);
      }
    }
  }

  // event.beyond_end: an event that ends before it starts, a picture entry
  // that starts after its event ends, a clip entry trimmed past its end.
  void checkSpans() {
    for (size_t index = 0; index < timeline_.timeline.size(); ++index) {
      const Event& event = timeline_.timeline[index];
      const auto span = SpanOf(event);
      if (!span) continue;
      const auto at = static_cast<int64_t>(index);
      // A stored time past what the format can write: the document opened,
      // and this says which event to mend.
      if (std::max(span->start, span->end) > domain::TimeFormat::kMaxMilliseconds) {
        add(problems::EventBeyondEnd, *span, at, {{"what", "range"}}, "error");
        continue;
      }
      if (span->end <= span->start) {
        add(problems::EventBeyondEnd, *span, at, {{"what", "event"}});
        continue;
      }
      if (event.type != "image" || !event.image) continue;
      for (size_t entry = 0; entry < event.image->resources.size(); ++entry) {
        const auto& item = event.image->resources[entry];
        const int64_t start = item.startTime.ToMilliseconds();
        if (start >= span->end) {
          add(problems::EventBeyondEnd, {start, start}, at,
              {{"what", "entry"}, {"entry", static_cast<int64_t>(entry)}});
          continue;
        }
        if (item.type != "video" || !item.video || !item.video->trimStart) continue;
        const models::Resource* clip = FindResource(resources_, item.resourceId);
        if (clip == nullptr || !clip->video || !clip->video->meta) continue;
        const int64_t trim = item.video->trimStart->ToMilliseconds();
        if (trim >= clip->video->meta->duration && !item.video->loop.value_or(false)) {
          add(problems::EventBeyondEnd, {start, span->end}, at,
              {{"what", "trim"},
               {"entry", static_cast<int64_t>(entry)},
               {"trimStart", trim},
               {"duration", clip->video->meta->duration}});
        }
      }
    }
  }

  Result<Frame> frameOf(const TimelineData& timeline, int64_t ms, const FrameExtras& extras = {}) {
    return FrameAt(c_.calculator, resources_, timeline, settings_.video, ms, extras);
  }
  Result<std::vector<std::pair<DrawElement, TextBlock>>> textBlocks(const TimelineData& timeline,
                                                                    int64_t ms) {
    return TextBlocksAt(c_.calculator, resources_, timeline, settings_.video, ms);
  }
  Result<std::vector<ElementBox>> textBoxes(const TimelineData& timeline, int64_t ms,
                                            const FrameExtras& extras = {}) {
    return TextBoxesAt(c_.calculator, resources_, timeline, settings_.video, ms, extras);
  }

  struct Caption {
    size_t drawn = 0;  // index in drawable_
    Span span;
    // A caption that neither moves nor comes in or goes out by a transition
    // is drawn in the same boxes all the time it shows: laid out once.
    bool still = false;
    std::vector<ElementBox> boxes;  // when still
  };

  Result<void> checkCaptions() {
    std::vector<Caption> captions;
    for (size_t i = 0; i < drawable_.timeline.size(); ++i) {
      const Event& event = drawable_.timeline[i];
      if (event.type != "text" || !event.text) continue;
      const Span span = *SpanOf(event);
      if (span.end <= span.start) continue;
      Caption& caption = captions.emplace_back(
          Caption{.drawn = i,
                  .span = span,
                  .still = event.text->position.values.size() <= 1 && !event.text->transition});
      const auto at = static_cast<int64_t>(original_[i]);
      checkReadingTime(*event.text, span, at);
      const TimelineData alone{.timeline = {event}};
      double outside = 0;
      int fontSize = 0;
      for (int64_t t : SampleInstants(span.start, span.end, event.text->position.values.size())) {
        const auto blocks = ZELK_TRY(textBlocks(alone, t));
        if (caption.still && t == span.start) caption.boxes = BoxesOf(blocks);
        for (const auto& [element, block] : blocks) {
          outside = std::max(outside, PixelsOutsideFrame(block, width_, height_));
          fontSize = std::max(fontSize, block.fontSize);
        }
      }
      if (outside > 0) {
        add(problems::TextOutsideFrame, span, at,
            {{"pixels", static_cast<int64_t>(std::ceil(outside))}});
      }
      if (fontSize > 0 && fontSize < kMinimumGlyphHeight * height_) {
        add(problems::TextTooSmall, span, at,
            {{"pixels", static_cast<int64_t>(fontSize)},
             {"minimum", static_cast<int64_t>(std::ceil(kMinimumGlyphHeight * height_))}});
      }
      if (c_.frameMaker != nullptr) ZELK_TRY(checkContrast(i, span));
    }
    ZELK_TRY(checkOverlaps(captions));
    return {};
  }

  // text.too_fast: shown for less time than it takes to read.
  void checkReadingTime(const models::TextEvent& text, const Span& span, int64_t at) {
    const std::u32string characters = render::DecodeUtf8(text.content);
    int64_t count = 0, cjk = 0;
    for (char32_t character : characters) {
      if (IsWhiteSpace(character)) continue;
      ++count;
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(static_cast<UChar32>(character), &status);
      if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) ++cjk;
    }
    if (count == 0) return;
    const double rate = cjk * 2 >= count ? kReadingRateCjk : kReadingRate;
    const double shown = static_cast<double>(span.end - span.start) / 1000.0;
    const double needed = static_cast<double>(count) / rate;
    if (shown + 1e-9 < needed) {
      add(problems::TextTooFast, span, at,
          {{"characters", count},
           {"seconds", OneDecimal(shown)},
           {"needed", OneDecimal(needed)},
           {"rate", static_cast<int64_t>(rate)}});
    }
  }

  // text.overlap: two captions at once whose drawn boxes meet, or a caption
  // over the project's speech captions. Each caption is reported once, against
  // the first caption it covers, with the next few named and the rest counted.
  Result<void> checkOverlaps(std::vector<Caption>& captions) {
    const auto meet = [](const std::vector<ElementBox>& first,
                         const std::vector<ElementBox>& second) {
      return std::ranges::any_of(first, [&](const ElementBox& a) {
        return std::ranges::any_of(second, [&](const ElementBox& b) { return BoxesMeet(a, b); });
      });
    };
    // Whether two captions on show together over `both` are drawn over each
    // other: still ones by their boxes, moving ones at a few instants.
    const auto covers = [&](const Caption& a, const Caption& b, const Span& both) -> Result<bool> {
      if (a.still && b.still) return meet(a.boxes, b.boxes);
      const TimelineData first{.timeline = {drawable_.timeline[a.drawn]}};
      const TimelineData second{.timeline = {drawable_.timeline[b.drawn]}};
      for (int64_t t : SampleInstants(both.start, both.end, 3)) {
        const auto boxesOf = [&](const Caption& caption,
                                 const TimelineData& alone) -> Result<std::vector<ElementBox>> {
          if (caption.still) return caption.boxes;
          return textBoxes(alone, t);
        };
        if (meet(ZELK_TRY(boxesOf(a, first)), ZELK_TRY(boxesOf(b, second)))) return true;
      }
      return false;
    };
    // Swept in order of appearance: a caption is compared with those still on
    // show when it appears. Still captions drawn in the same boxes cover the
    // same captions, so those on show are kept in groups by their boxes and a
    // still caption is compared with each group once.
    std::ranges::stable_sort(
        captions, [](const Caption& a, const Caption& b) { return a.span.start < b.span.start; });
    struct Group {
      const std::vector<ElementBox>* boxes = nullptr;
      std::set<size_t> showing;  // in order of appearance
    };
    std::vector<Group> groups;
    std::vector<size_t> groupOf(captions.size(), 0);
    std::map<std::vector<std::array<double, 4>>, size_t> groupByBoxes;
    for (size_t i = 0; i < captions.size(); ++i) {
      if (!captions[i].still) continue;
      std::vector<std::array<double, 4>> key;
      for (const ElementBox& box : captions[i].boxes)
        key.push_back({box.x, box.y, box.width, box.height});
      const auto [found, added] = groupByBoxes.try_emplace(std::move(key), groups.size());
      if (added) groups.push_back({.boxes = &captions[i].boxes});
      groupOf[i] = found->second;
    }
    std::set<size_t> liveGroups;
    // The still captions on show by when they end, the soonest first.
    std::priority_queue<std::pair<int64_t, size_t>, std::vector<std::pair<int64_t, size_t>>,
                        std::greater<>>
        ending;
    std::vector<size_t> moving;  // the other captions on show
    for (size_t b = 0; b < captions.size(); ++b) {
      const Span& span = captions[b].span;
      while (!ending.empty() && ending.top().first <= span.start) {
        const size_t a = ending.top().second;
        ending.pop();
        groups[groupOf[a]].showing.erase(a);
        if (groups[groupOf[a]].showing.empty()) liveGroups.erase(groupOf[a]);
      }
      std::erase_if(moving, [&](size_t a) { return captions[a].span.end <= span.start; });
      const auto both = [&](size_t a) {
        return Span{span.start, std::min(captions[a].span.end, span.end)};
      };
      // The captions it covers: all of them counted, the first few kept.
      std::vector<size_t> covered;
      int64_t count = 0;
      const auto compare = [&](size_t a) -> Result<void> {
        if (ZELK_TRY(covers(captions[a], captions[b], both(a)))) {
          covered.push_back(a);
          ++count;
        }
        return {};
      };
      for (size_t a : moving) ZELK_TRY(compare(a));
      for (size_t g : liveGroups) {
        const std::set<size_t>& members = groups[g].showing;
        if (!captions[b].still) {
          for (size_t a : members) ZELK_TRY(compare(a));
          continue;
        }
        if (!meet(*groups[g].boxes, captions[b].boxes)) continue;
        count += static_cast<int64_t>(members.size());
        size_t kept = 0;
        for (auto a = members.begin(); a != members.end() && kept++ <= kOthersNamed; ++a)
          covered.push_back(*a);
      }
      if (captions[b].still) {
        groups[groupOf[b]].showing.insert(b);
        liveGroups.insert(groupOf[b]);
        ending.emplace(span.end, b);
      } else {
        moving.push_back(b);
      }
      if (covered.empty()) continue;
      std::ranges::sort(covered);
      const auto nameOf = [&](size_t a) {
        return static_cast<int64_t>(original_[captions[a].drawn]);
      };
      ErrorValues values{{"other", nameOf(covered[0])}};
      std::string others;
      for (size_t k = 1; k < covered.size() && k <= kOthersNamed; ++k) {
        others += (k == 1 ? "" : ", ") + std::to_string(nameOf(covered[k]));
      }
      if (!others.empty()) values.push_back({"others", others});
      const int64_t more = count - static_cast<int64_t>(std::min(covered.size(), kOthersNamed + 1));
      if (more > 0) values.push_back({"more", more});
      add(problems::TextOverlap, both(covered[0]), nameOf(b), std::move(values));
    }
    // The captions drawn for voiced speech come from the project's settings.
    const FrameExtras extras = ExtrasOf(settings_);
    if (!extras.captions || !extras.captions->speech) return {};
    const std::vector<Heard> heard = HeardLines(drawable_);
    // The longest line bounds how far back a line heard with a caption can
    // start.
    int64_t longest = 0;
    for (const Heard& line : heard) longest = std::max(longest, line.span.end - line.span.start);
    for (const Caption& caption : captions) {
      const TimelineData alone{.timeline = {drawable_.timeline[caption.drawn]}};
      auto line = std::ranges::lower_bound(heard, caption.span.start - longest, {},
                                           [](const Heard& h) { return h.span.start; });
      for (; line != heard.end() && line->span.start < caption.span.end; ++line) {
        const Span both{std::max(caption.span.start, line->span.start),
                        std::min(caption.span.end, line->span.end)};
        if (both.end <= both.start) continue;
        const TimelineData speech{.timeline = {drawable_.timeline[line->index]}};
        const int64_t middle = (both.start + both.end) / 2;
        const auto own = caption.still ? caption.boxes : ZELK_TRY(textBoxes(alone, middle));
        if (!meet(own, ZELK_TRY(textBoxes(speech, middle, extras)))) continue;
        add(problems::TextOverlap, both, static_cast<int64_t>(original_[caption.drawn]),
            {{"other", static_cast<int64_t>(original_[line->index])}, {"speechCaption", "true"}});
        break;
      }
    }
    return {};
  }

  // text.low_contrast: the caption's colour against what is drawn behind its
  // glyphs, in the middle of its time.
  Result<void> checkContrast(size_t drawn, const Span& span) {
    const Event& event = drawable_.timeline[drawn];
    const models::TextStyle& style = event.text->style;
    auto color = ParseTextColor(style.fontColor);
    if (!color) return {};  // the frame itself reports a bad colour
    const double text = RelativeLuminance(*color);
    const int64_t middle = (span.start + span.end) / 2;
    double ratio = 0;
    if (style.backgroundColor) {
      auto box = ParseTextColor(*style.backgroundColor);
      if (!box) return {};
      ratio = ContrastRatio(text, RelativeLuminance(*box));
    } else {
      const models::VideoConfig canvas = FrameMaker::CreatePreviewProjectSettings(settings_.video);
      const Canvas& behind = *ZELK_TRY(behindCaptions(middle, canvas));
      // The glyphs: the caption alone, white on black, without box or outline.
      auto glyphFrame = ZELK_TRY(frameOf(TimelineData{.timeline = {event}}, middle));
      const std::vector<ElementBox> boxes =
          BoxesOf(ZELK_TRY(TextBlocksOf(glyphFrame, settings_.video)));
      for (DrawElement& element : glyphFrame.elements) {
        if (!element.textStyle) continue;
        element.textStyle->fontColor = "FFFFFF";
        element.textStyle->borderWidth.reset();
        element.textStyle->backgroundColor.reset();
        element.effect = {};
        element.marks.reset();
      }
      // The luminance behind the glyphs, each pixel weighted by its coverage,
      // looked for only around the caption's boxes (a few pixels more for an
      // outline or a shadow), where alone the glyphs are drawn.
      const double scaleX = static_cast<double>(behind.width()) / width_;
      const double scaleY = static_cast<double>(behind.height()) / height_;
      double left = width_, top = height_, right = 0, bottom = 0;
      for (const ElementBox& box : boxes) {
        left = std::min(left, box.x);
        top = std::min(top, box.y);
        right = std::max(right, box.x + box.width);
        bottom = std::max(bottom, box.y + box.height);
      }
      constexpr int kAround = 8;
      const int fromX = std::max(0, static_cast<int>(std::floor(left * scaleX)) - kAround);
      const int toX = std::min({behind.width(), static_cast<int>(canvas.width),
                                static_cast<int>(std::ceil(right * scaleX)) + kAround});
      const int fromY = std::max(0, static_cast<int>(std::floor(top * scaleY)) - kAround);
      const int toY = std::min({behind.height(), static_cast<int>(canvas.height),
                                static_cast<int>(std::ceil(bottom * scaleY)) + kAround});
      if (toX <= fromX || toY <= fromY) return {};
      auto glyphs = c_.frameMaker->DrawFrameRegion(
          glyphFrame, settings_.video.width, settings_.video.height, canvas.width, canvas.height,
          {fromX, fromY, toX - fromX, toY - fromY});
      if (!glyphs) return FailWrap("failed to draw a frame", glyphs.error());
      double weight = 0, luminance = 0;
      for (int y = fromY; y < toY; ++y) {
        const auto* back = reinterpret_cast<const uint32_t*>(
            behind.data() + static_cast<ptrdiff_t>(y) * behind.stride());
        const auto* mask = reinterpret_cast<const uint32_t*>(
            glyphs->data() + static_cast<ptrdiff_t>(y - fromY) * glyphs->stride());
        for (int x = fromX; x < toX; ++x) {
          const uint32_t covered = (mask[x - fromX] >> 8) & 0xFF;
          if (covered == 0) continue;
          const double coverage = static_cast<double>(covered) / 255.0;
          const Rgb pixel{static_cast<int>((back[x] >> 16) & 0xFF),
                          static_cast<int>((back[x] >> 8) & 0xFF),
                          static_cast<int>(back[x] & 0xFF)};
          weight += coverage;
          luminance += coverage * RelativeLuminance(pixel);
        }
      }
      if (weight <= 0) return {};
      ratio = ContrastRatio(text, luminance / weight);
      // An outline sets the glyphs apart by itself.
      if (style.borderWidth.value_or(0) > 0) {
        if (auto border = ParseTextColor(style.borderColor.value_or("000000"))) {
          ratio = std::max(ratio, ContrastRatio(text, RelativeLuminance(*border)));
        }
      }
    }
    if (ratio < kMinimumContrast) {
      add(problems::TextLowContrast, span, static_cast<int64_t>(original_[drawn]),
          {{"ratio", OneDecimal(ratio)}, {"minimum", OneDecimal(kMinimumContrast)}});
    }
    return {};
  }

  // Behind the captions at an instant: the frame without them, on the preview
  // canvas. Another caption whose box meets this one is reported as an
  // overlap already; one that does not is not behind these glyphs. Captions
  // over the same picture share one drawing: the last few are kept, by what
  // they draw.
  Result<const Canvas*> behindCaptions(int64_t ms, const models::VideoConfig& canvas) {
    if (!uncaptioned_) {
      uncaptioned_ = drawable_;
      std::erase_if(uncaptioned_->timeline,
                    [](const Event& other) { return other.type == "text"; });
    }
    Frame frame = ZELK_TRY(frameOf(*uncaptioned_, ms, ExtrasOf(settings_)));
    for (const DrawnBehind& drawn : behind_) {
      if (drawn.elements == frame.elements && drawn.overlay == frame.overlay) return &drawn.canvas;
    }
    auto drawn = c_.frameMaker->DrawFrame(frame, settings_.video.width, settings_.video.height,
                                          canvas.width, canvas.height);
    if (!drawn) return FailWrap("failed to draw a frame", drawn.error());
    if (behind_.size() == kBehindKept) behind_.pop_front();
    return &behind_
                .emplace_back(std::move(frame.elements), std::move(frame.overlay),
                              std::move(*drawn))
                .canvas;
  }

  // picture.upscaled: a picture or clip drawn larger than its own pixels allow.
  Result<void> checkPictures() {
    for (size_t i = 0; i < drawable_.timeline.size(); ++i) {
      const Event& event = drawable_.timeline[i];
      if (event.type != "image" || !event.image) continue;
      const Span span = *SpanOf(event);
      if (span.end <= span.start) continue;
      const TimelineData alone{.timeline = {event}};
      double largest = 0;
      std::string name;
      for (int64_t t : SampleInstants(span.start, span.end,
                                      event.image->size.keepAspectByFrameWidth
                                          ? event.image->size.keepAspectByFrameWidth->values.size()
                                          : 0)) {
        for (const DrawElement& element : ZELK_TRY(frameOf(alone, t)).elements) {
          if (element.picturePath.empty() || element.width <= 0) continue;
          const auto fraction = DrawnWidthFraction(element);
          if (!fraction) continue;  // drawn at its own pixel size
          const double scale = *fraction * width_ / static_cast<double>(element.width);
          if (scale > largest) {
            largest = scale;
            name = element.resource.name.empty() ? element.resource.id : element.resource.name;
          }
        }
      }
      if (largest > kLargestUpscale) {
        add(problems::PictureUpscaled, span, static_cast<int64_t>(original_[i]),
            {{"scale", OneDecimal(largest)}, {"name", name}});
      }
    }
    return {};
  }

  // frame.unfilled: a picture or clip that leaves more than a quarter of the
  // frame without any picture for as long as it shows (a landscape photo in a
  // portrait video). Looked at where it starts, in its middle and before it
  // ends, with every picture on show then; a frame counts as covered where a
  // picture's box lies, whatever its transparency.
  Result<void> checkUnfilled() {
    std::vector<size_t> pictures;
    for (size_t i = 0; i < drawable_.timeline.size(); ++i) {
      const Event& event = drawable_.timeline[i];
      if (event.type == "image" && event.image && SpanOf(event)) pictures.push_back(i);
    }
    if (pictures.empty() || width_ <= 0 || height_ <= 0) return {};
    constexpr int kColumns = 64;
    constexpr int kRows = 64;
    for (size_t i : pictures) {
      const Event& event = drawable_.timeline[i];
      const Span span = *SpanOf(event);
      if (span.end <= span.start) continue;
      double leastEmpty = 1.0;
      std::string name;
      for (int64_t t : {span.start, span.start + (span.end - span.start) / 2,
                        std::max(span.start, span.end - 1)}) {
        TimelineData shown;
        for (size_t j : pictures) {
          const auto other = SpanOf(drawable_.timeline[j]);
          if (other->start <= t && t < other->end) shown.timeline.push_back(drawable_.timeline[j]);
        }
        std::vector<bool> covered(kColumns * kRows, false);
        for (const DrawElement& element : ZELK_TRY(frameOf(shown, t)).elements) {
          if (element.picturePath.empty()) continue;
          const auto placed = render::PlacePicture(element, width_, height_);
          if (!placed) continue;
          const ElementBoxOnGrid box{placed->box, width_, height_, kColumns, kRows};
          for (int row = box.top; row < box.bottom; ++row)
            for (int column = box.left; column < box.right; ++column)
              covered[static_cast<size_t>(row * kColumns + column)] = true;
        }
        const auto empty = std::count(covered.begin(), covered.end(), false);
        leastEmpty = std::min(leastEmpty, static_cast<double>(empty) / (kColumns * kRows));
      }
      if (leastEmpty > 0.25) {
        const TimelineData alone{.timeline = {event}};
        for (const DrawElement& element :
             ZELK_TRY(frameOf(alone, span.start + (span.end - span.start) / 2)).elements) {
          if (element.picturePath.empty()) continue;
          name = element.resource.name.empty() ? element.resource.id : element.resource.name;
          break;
        }
        add(problems::FrameUnfilled, span, static_cast<int64_t>(original_[i]),
            {{"percent", static_cast<int64_t>(std::lround(leastEmpty * 100))},
             {"name", name.empty() ? std::string("?") : name}});
      }
    }
    return {};
  }

  // The grid cells a box covers whole or in part, clipped to the frame.
  struct ElementBoxOnGrid {
    ElementBoxOnGrid(const render::ElementBox& box, double width, double height, int columns,
                     int rows) {
      const auto cell = [](double at, double size, int cells) {
        return static_cast<int>(std::clamp(at / size * cells, 0.0, static_cast<double>(cells)));
      };
      // A cell counts once the box covers most of it.
      left = cell(box.x + width / columns / 2, width, columns);
      right = cell(box.x + box.width + width / columns / 2, width, columns);
      top = cell(box.y + height / rows / 2, height, rows);
      bottom = cell(box.y + box.height + height / rows / 2, height, rows);
    }
    int left = 0, right = 0, top = 0, bottom = 0;
  };

  // frame.empty: half a second or more inside the video with nothing drawn.
  // Each picture and caption draws on its own, so an instant is looked at one
  // event at a time among those on show, stopping at the first that draws:
  // many captions on show at once cost no more than one. Speech captions
  // are drawn from the voiced lines together, and only asked for where
  // nothing else draws.
  Result<void> checkEmptyStretches() {
    const int64_t end = FrameCalculator::VideoEndMilliseconds(drawable_);
    const FrameExtras extras = ExtrasOf(settings_);
    struct Shown {
      Span span;
      TimelineData alone;
    };
    std::vector<Shown> shown;
    TimelineData spoken;
    for (const Event& event : drawable_.timeline) {
      if (event.type == "text2speech") {
        spoken.timeline.push_back(event);
        continue;
      }
      if (event.type != "image" && event.type != "text") continue;
      const std::optional<Span> span = SpanOf(event);
      if (span && span->end > span->start)
        shown.push_back({*span, TimelineData{.timeline = {event}}});
    }
    std::ranges::sort(shown, {}, [](const Shown& s) { return s.span.start; });
    const bool speechCaptions =
        extras.captions && extras.captions->speech && !spoken.timeline.empty();
    const auto draws = [](const Frame& frame) {
      return std::ranges::any_of(frame.elements, [](const DrawElement& element) {
        if (!(element.effect.opacity > kInvisible)) return false;
        if (element.textStyle) return !element.textContent.empty();
        return !element.picturePath.empty();
      });
    };
    std::optional<int64_t> emptySince;
    const auto close = [&](int64_t at) {
      if (emptySince && at - *emptySince >= kLongestEmptyStretchMs) {
        add(problems::FrameEmpty, {*emptySince, at}, -1,
            {{"seconds", OneDecimal(static_cast<double>(at - *emptySince) / 1000.0)}});
      }
      emptySince.reset();
    };
    std::vector<const Shown*> onShow;
    size_t next = 0;
    for (int64_t t = 0; t < end; t += kEmptyStep) {
      while (next < shown.size() && shown[next].span.start <= t) onShow.push_back(&shown[next++]);
      std::erase_if(onShow, [t](const Shown* s) { return s->span.end < t; });
      bool drawn = false;
      for (const Shown* s : onShow) {
        if (draws(ZELK_TRY(frameOf(s->alone, t)))) {
          drawn = true;
          break;
        }
      }
      if (!drawn && speechCaptions) drawn = draws(ZELK_TRY(frameOf(spoken, t, extras)));
      if (drawn) {
        close(t);
      } else if (!emptySince) {
        emptySince = t;
      }
    }
    close(end);
    return {};
  }

  void checkSpeech() {
    for (size_t i = 0; i < timeline_.timeline.size(); ++i) {
      const Event& event = timeline_.timeline[i];
      if (event.type != "text2speech" || !event.text2speech || event.text2speech->audio) continue;
      add(problems::SpeechUnvoiced, *SpanOf(event), static_cast<int64_t>(i),
          {{"speaker", event.text2speech->speaker}});
    }
    // Lines heard at once: each later line is reported against the one it
    // runs into.
    const std::vector<Heard> voiced = HeardLines(timeline_);
    for (size_t a = 0; a < voiced.size(); ++a) {
      for (size_t b = a + 1; b < voiced.size() && voiced[b].span.start < voiced[a].span.end; ++b) {
        const Span both{voiced[b].span.start, std::min(voiced[a].span.end, voiced[b].span.end)};
        if (both.end - both.start < 10) continue;
        add(problems::SpeechOverlap, both, static_cast<int64_t>(voiced[b].index),
            {{"other", static_cast<int64_t>(voiced[a].index)},
             {"milliseconds", both.end - both.start}});
      }
    }
  }

  // speech.masked: the rest of the mix less than 10 dB under a voiced line,
  // the loudest of it named with how far to lower it.
  Result<void> checkMix() {
    if (!c_.measureMix) return {};
    // Each voiced line is measured while its voice is heard, against the
    // other sounds of the mix.
    const std::vector<size_t> places = render::SoundPlaces(drawable_);
    std::vector<size_t> voiced;
    std::vector<MixSpan> spans;
    for (size_t line = 0; line < places.size(); ++line) {
      const Event& event = drawable_.timeline[places[line]];
      if (event.type != "text2speech") continue;
      voiced.push_back(places[line]);
      spans.push_back({event.text2speech->audio->startTime.ToMilliseconds(),
                       event.text2speech->audio->endTime.ToMilliseconds(), line});
    }
    if (spans.empty()) return {};
    const auto levels = ZELK_TRY_WRAP(c_.measureMix(drawable_, spans), "failed to measure the mix");
    for (size_t i = 0; i < voiced.size() && i < levels.size(); ++i) {
      const MixLevel& level = levels[i];
      if (level.otherDb <= level.speechDb - kSpeechHeadroomDb) continue;
      const size_t index = original_[voiced[i]];
      const Event& event = timeline_.timeline[index];
      ErrorValues values{{"speechDb", static_cast<int64_t>(std::lround(level.speechDb))},
                         {"otherDb", static_cast<int64_t>(std::lround(level.otherDb))},
                         {"headroom", static_cast<int64_t>(kSpeechHeadroomDb)}};
      if (const auto masking = MaskingOf(level, kSpeechHeadroomDb)) {
        const render::HeardSound& loudest = level.sounds[masking->sound];
        if (loudest.kind == render::SoundSource::Speech) {
          const size_t other = original_[places[loudest.event]];
          values.push_back({"source", "speech"});
          values.push_back({"name", LineName(timeline_.timeline[other])});
          values.push_back({"other", static_cast<int64_t>(other)});
        } else {
          values.push_back(
              {"source", loudest.kind == render::SoundSource::Clip ? "clip" : "audio"});
          if (!loudest.resourceId.empty()) {
            const models::Resource* resource = FindResource(resources_, loudest.resourceId);
            values.push_back({"name", resource == nullptr || resource->name.empty()
                                          ? loudest.resourceId
                                          : resource->name});
          }
        }
        values.push_back({"lowerDb", masking->lowerDb});
        if (masking->together > 0) values.push_back({"together", masking->together});
      }
      const auto& audio = *event.text2speech->audio;
      add(problems::SpeechMasked,
          {audio.startTime.ToMilliseconds(), audio.endTime.ToMilliseconds()},
          static_cast<int64_t>(index), std::move(values));
    }
    return {};
  }

  // A speech line as a problem names it: its first words.
  static std::string LineName(const Event& event) {
    constexpr size_t kLongest = 24;
    const std::string& text = event.text2speech->text;
    const std::string shown = zelk::Utf8Prefix(text, kLongest);
    return shown.size() < text.size() ? shown + "…" : shown;
  }

  const CheckContext& c_;
  const models::ResourcesData& resources_;
  const TimelineData& timeline_;
  const models::ProjectSettingData& settings_;
  TimelineData drawable_;
  std::optional<TimelineData> uncaptioned_;  // drawable_ without its text events
  struct DrawnBehind {
    std::vector<DrawElement> elements;
    std::optional<models::SafeAreaOverlay> overlay;
    Canvas canvas;
  };
  std::deque<DrawnBehind> behind_;
  std::vector<size_t> original_;
  double width_ = 0;
  double height_ = 0;
  std::vector<TimelineProblem> problems_;
};

}  // namespace

double RelativeLuminance(const Rgb& color) {
  // Each 8-bit channel made linear, worked out once: the contrast check asks
  // for every pixel behind a caption.
  static const std::array<double, 256> kLinear = [] {
    std::array<double, 256> linear{};
    for (size_t value = 0; value < linear.size(); ++value) {
      const double c = static_cast<double>(value) / 255.0;
      linear[value] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return linear;
  }();
  const auto channel = [](int value) {
    return kLinear[static_cast<size_t>(std::clamp(value, 0, 255))];
  };
  return 0.2126 * channel(color.red) + 0.7152 * channel(color.green) + 0.0722 * channel(color.blue);
}

std::optional<Masking> MaskingOf(const MixLevel& level, double headroom) {
  if (level.sounds.empty() || level.otherDb <= level.speechDb - headroom) return std::nullopt;
  const auto power = [](double db) { return std::pow(10.0, db / 10); };
  // The loudest sound lowered alone, while the others stay as they are,
  // must bring the sum down to `wanted`.
  const double wanted = level.speechDb - headroom;
  double rest = 0;
  for (size_t i = 1; i < level.sounds.size(); ++i) rest += power(level.sounds[i].db);
  const double room = power(wanted) - rest;
  Masking masking;
  double lower = 0;
  if (room > 0) {
    lower = level.sounds[0].db - 10 * std::log10(room);
  } else {
    // Not enough alone: everything under the voice comes down together.
    lower = level.otherDb - wanted;
    masking.together = static_cast<int64_t>(level.sounds.size() - 1);
  }
  // Whole decibels, rounded up (a hair's breadth aside), so that lowering by
  // that much is enough.
  masking.lowerDb = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(lower - 0.05)));
  return masking;
}

double ContrastRatio(double first, double second) {
  const double lighter = std::max(first, second), darker = std::min(first, second);
  return (lighter + 0.05) / (darker + 0.05);
}

Result<std::vector<TimelineProblem>> CheckTimeline(const CheckContext& context,
                                                   const models::ResourcesData& resources,
                                                   const models::TimelineData& timeline,
                                                   const models::ProjectSettingData& settings) {
  return Checker(context, resources, timeline, settings).Run();
}

}  // namespace zelk::checks
