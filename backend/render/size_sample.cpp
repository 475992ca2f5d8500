#include "backend/render/size_sample.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace zelk::render {
namespace {

constexpr int64_t kMostWindows = 6;
// x264's default key frame interval, which the videos keep.
constexpr int64_t kKeyFrameInterval = 250;

// True when frame `number` draws another picture than the frame before it.
bool IsChange(const FramePlan& plan, int64_t number) {
  return number > 0 && std::binary_search(plan.runStarts.begin(), plan.runStarts.end(), number);
}

// The first frame in [from, to) that changes the picture.
std::optional<int64_t> FirstChange(const FramePlan& plan, int64_t from, int64_t to) {
  auto found =
      std::lower_bound(plan.runStarts.begin(), plan.runStarts.end(), std::max<int64_t>(from, 1));
  if (found == plan.runStarts.end() || *found >= to) return std::nullopt;
  return *found;
}

// The changes in [from, to).
int64_t ChangesIn(const FramePlan& plan, int64_t from, int64_t to) {
  auto first =
      std::lower_bound(plan.runStarts.begin(), plan.runStarts.end(), std::max<int64_t>(from, 1));
  auto last = std::lower_bound(plan.runStarts.begin(), plan.runStarts.end(), to);
  return last > first ? last - first : 0;
}

// Part `k` of `count` equal parts of the video: [from, to).
struct Part {
  int64_t from;
  int64_t to;
};
Part PartOf(int64_t frames, size_t k, size_t count) {
  const auto n = static_cast<int64_t>(count);
  const auto i = static_cast<int64_t>(k);
  return {frames * i / n, frames * (i + 1) / n};
}

// The number after "name=" in a statistics line (FFmpeg pads it with spaces).
std::optional<double> FieldOf(std::string_view line, std::string_view name) {
  const size_t at = line.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + name.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<int64_t> SampleWindows::Frames() const {
  std::vector<int64_t> frames;
  for (const SampleWindow& window : windows) {
    for (int64_t i = 0; i < window.length; ++i) frames.push_back(window.start + i);
  }
  return frames;
}

std::vector<int64_t> SampleWindows::KeyFrames() const {
  std::vector<int64_t> keys;
  int64_t at = 0;
  for (const SampleWindow& window : windows) {
    keys.push_back(at);
    at += window.length;
  }
  return keys;
}

SampleWindows ChooseSampleWindows(const FramePlan& plan, int64_t fps) {
  SampleWindows sample;
  const int64_t frames = plan.frameCount;
  if (frames <= 0) return sample;
  // At least four frames a window, so that each holds frames besides its key frame.
  const int64_t perSecond = std::max<int64_t>(1, fps);
  const int64_t length =
      std::min(frames, std::clamp<int64_t>((perSecond + kMostWindows - 1) / kMostWindows, 4, 12));
  const int64_t staying = perSecond;
  const auto count = static_cast<size_t>(std::clamp<int64_t>(frames / length, 1, kMostWindows));
  for (size_t k = 0; k < count; ++k) {
    // Every part is at least a window long, since there are at most
    // frames / length of them.
    const auto [from, to] = PartOf(frames, k, count);
    const int64_t middle = from + (to - from) / 2;
    std::optional<int64_t> change = FirstChange(plan, middle, to);
    if (!change) change = FirstChange(plan, from, middle);
    // A change at the part's very start is still sampled from the frame
    // before it (the previous window permitting), and a window without a
    // change leaves the last frame of its part to the next one for that.
    const int64_t earliest =
        sample.windows.empty() ? 0 : sample.windows.back().start + sample.windows.back().length;
    const int64_t latest = !change && to - from > length ? to - length - 1 : to - length;
    const int64_t start =
        std::max(earliest, std::clamp(change ? *change - 1 : middle, from - 1, latest));
    sample.windows.push_back({start, length});
  }
  // The last picture of a window stays on until the next change, short of
  // the next window.
  for (size_t k = 0; k < count; ++k) {
    SampleWindow& window = sample.windows[k];
    const int64_t limit = k + 1 < count ? sample.windows[k + 1].start : frames;
    const int64_t end = window.start + window.length;
    const int64_t next = FirstChange(plan, end, limit).value_or(limit);
    window.length = std::min(next, end + staying) - window.start;
  }
  return sample;
}

FramePlan SamplePlan(const FramePlan& plan, const SampleWindows& sample) {
  FramePlan sampled;
  sampled.clipsOnScreen = plan.clipsOnScreen;
  for (const SampleWindow& window : sample.windows) {
    for (int64_t i = 0; i < window.length; ++i) {
      if (i == 0 || IsChange(plan, window.start + i))
        sampled.runStarts.push_back(sampled.frameCount);
      ++sampled.frameCount;
    }
  }
  return sampled;
}

Result<std::vector<WindowBytes>> ParseSampleStats(std::string_view stats,
                                                  const SampleWindows& sample) {
  std::vector<WindowBytes> sizes;
  size_t window = 0;
  int64_t left = 0;  // frames of the window still to come
  while (!stats.empty()) {
    const size_t end = stats.find('\n');
    const std::string_view line = stats.substr(0, end);
    stats.remove_prefix(end == std::string_view::npos ? stats.size() : end + 1);
    const std::optional<double> bytes = FieldOf(line, "f_size=");
    const size_t type = line.find("type=");
    if (!bytes || type == std::string_view::npos) continue;
    if (left == 0) {
      if (window == sample.windows.size())
        return Fail("the sample has more frames than it was sent");
      if (line.substr(type + 5).find('I') == std::string_view::npos) {
        return Fail("window " + std::to_string(window) +
                    " of the sample starts without a key frame");
      }
      sizes.push_back({*bytes, 0});
      left = sample.windows[window++].length - 1;
    } else {
      sizes.back().others += *bytes;
      --left;
    }
  }
  if (window != sample.windows.size() || left != 0) {
    return Fail("the sample has fewer frames than it was sent");
  }
  return sizes;
}

double EstimatePictureBytes(const FramePlan& plan, const SampleWindows& sample,
                            const std::vector<WindowBytes>& sizes, double pixels) {
  const size_t count = std::min(sample.windows.size(), sizes.size());
  const int64_t frames = plan.frameCount;
  if (count == 0 || frames <= 0) return 0;

  // What the sample's frames were: changes of the picture or repeats.
  struct Counted {
    int64_t changes = 0;
    int64_t repeats = 0;
  };
  std::vector<Counted> counted(count);
  for (size_t k = 0; k < count; ++k) {
    const SampleWindow& window = sample.windows[k];
    for (int64_t i = 1; i < window.length; ++i) {
      (IsChange(plan, window.start + i) ? counted[k].changes : counted[k].repeats) += 1;
    }
  }
  // A repeated frame is all skipped blocks: a few bytes, more for larger
  // frames; measured where a window holds nothing else.
  double repeatBytes = 10 + pixels / 36'000;
  double staticBytes = 0;
  int64_t staticFrames = 0;
  for (size_t k = 0; k < count; ++k) {
    if (counted[k].changes == 0 && counted[k].repeats > 0) {
      staticBytes += sizes[k].others;
      staticFrames += counted[k].repeats;
    }
  }
  if (staticFrames > 0) repeatBytes = staticBytes / static_cast<double>(staticFrames);

  // What a change costs in each window, and over the whole sample.
  const auto changeBytesOf = [&](size_t k) {
    return std::max(0.0, sizes[k].others - static_cast<double>(counted[k].repeats) * repeatBytes);
  };
  double allChangeBytes = 0;
  int64_t allChanges = 0;
  for (size_t k = 0; k < count; ++k) {
    allChangeBytes += changeBytesOf(k);
    allChanges += counted[k].changes;
  }
  // A part whose changes the sample missed: priced as the sample's changes,
  // or, when it has none, as a key frame (a change costs at most about that).
  const auto missedChangeBytes = [&](size_t k) {
    return allChanges > 0 ? allChangeBytes / static_cast<double>(allChanges) : sizes[k].keyFrame;
  };

  double total = 0;
  for (size_t k = 0; k < count; ++k) {
    const auto [from, to] = PartOf(frames, k, count);
    const int64_t changes = ChangesIn(plan, from, to);
    const double changeBytes = counted[k].changes > 0
                                   ? changeBytesOf(k) / static_cast<double>(counted[k].changes)
                                   : missedChangeBytes(k);
    total += static_cast<double>(changes) * changeBytes +
             static_cast<double>(to - from - changes) * repeatBytes;
  }
  // Each key frame costs what the key frame of its part's window cost.
  for (int64_t key = 0; key < frames; key += kKeyFrameInterval) {
    total += sizes[static_cast<size_t>(key * static_cast<int64_t>(count) / frames)].keyFrame;
  }
  return total;
}

}  // namespace zelk::render
