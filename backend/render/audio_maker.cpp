#include "backend/render/audio_maker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_limits.h"
#include "backend/render/ffmpeg_path.h"

namespace zelk::render {

namespace models = domain::models;
namespace services = domain::services;
namespace repository = domain::repository;
namespace {

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Seconds(int64_t milliseconds) {
  return FormatFixed(static_cast<double>(milliseconds) / 1000.0, 3);
}

// How a sound rises from silence over [from, from + in) and falls to silence
// over [to - out, to), in milliseconds of the track. A rise and fall longer
// than the sound together are shortened in proportion, as an event's "in"
// and "out" are, so that both still meet.
struct Fade {
  int64_t from = 0;
  int64_t to = 0;
  int64_t in = 0;
  int64_t out = 0;
};

Fade Fitted(Fade fade) {
  fade.in = std::max<int64_t>(fade.in, 0);
  fade.out = std::max<int64_t>(fade.out, 0);
  const int64_t length = std::max<int64_t>(fade.to - fade.from, 0);
  if (fade.in + fade.out > length) {
    const double fit = static_cast<double>(length) / static_cast<double>(fade.in + fade.out);
    fade.in = static_cast<int64_t>(std::floor(static_cast<double>(fade.in) * fit));
    fade.out = std::min(length - fade.in,
                        static_cast<int64_t>(std::floor(static_cast<double>(fade.out) * fit)));
  }
  return fade;
}

// FFmpeg's fades of a chain in the track's own time (linear in amplitude,
// as a picture's opacity is); empty when the sound neither rises nor falls.
// Every chain of a looped sound gets the same fades: the repeats in between
// are untouched.
std::string FadeFilters(const Fade& wanted) {
  const Fade fade = Fitted(wanted);
  std::string text;
  if (fade.in > 0)
    text += ",afade=t=in:st=" + Seconds(fade.from) + ":d=" + Seconds(fade.in);
  if (fade.out > 0)
    text += ",afade=t=out:st=" + Seconds(fade.to - fade.out) + ":d=" + Seconds(fade.out);
  return text;
}

std::string Chain(size_t input, const std::string& volume, int64_t delay,
                  const std::string& duration, const std::string& fades, size_t label) {
  return "[" + std::to_string(input) + ":a]" + volume + "adelay=" + std::to_string(delay) + "|" +
         std::to_string(delay) + ",apad,atrim=0:" + duration + ",asetpts=PTS-STARTPTS" + fades +
         "[a" + std::to_string(label) + "]";
}

int64_t Milliseconds(const std::optional<domain::TimeFormat>& time) {
  return time ? time->ToMilliseconds() : 0;
}

// Where an audio event's sound ends in the track: a looped one plays to the
// track's end; another at its end time, or its recording's end if that comes
// first (or when the end time is not after the start).
int64_t HeardUntil(const models::AudioEvent& event, const models::Resource& record,
                   int64_t trackEnd) {
  const int64_t start = event.startTime.ToMilliseconds();
  const int64_t window = event.endTime.ToMilliseconds() - start;
  const int64_t recording = record.audio ? record.audio->meta.duration : 0;
  if (event.loop && window > 0) return trackEnd;
  int64_t length = window > 0 ? window : recording;
  if (recording > 0) length = std::min(length, recording);
  return length > 0 ? std::min(start + length, trackEnd) : trackEnd;
}

}  // namespace

Result<std::string> AudioMaker::buildFullPath(const models::Resource& resource, bool clip) {
  const std::string* stored = clip ? (resource.video ? &resource.video->filePath : nullptr)
                                   : (resource.audio ? &resource.audio->filePath : nullptr);
  if (stored == nullptr) {
    return Fail("resource " + resource.id +
                (clip ? " is not a video resource" : " is not an audio resource"));
  }
  auto dir =
      ZELK_TRY_WRAP(sessionDirProvider_->GetResourcesDir(), "failed to get resources directory");
  auto path = ZELK_TRY(ResolveMediaInside(dir, *stored));
  if (!StatOk(path)) return Fail("file not found: " + path);
  return path;
}

// A mix as FFmpeg's filter graph: its inputs and one chain per clip, each
// labelled [aN], the speech chains and the others listed apart.
struct AudioMaker::Graph {
  std::vector<std::string> inputs;  // the -vn/-i arguments
  std::vector<std::string> chains;
  std::string speechLabels;
  std::string otherLabels;
  size_t speechCount = 0;
  size_t otherCount = 0;
  std::string allLabels;
  size_t count = 0;
};

Result<AudioMaker::Graph> AudioMaker::buildGraph(const std::vector<models::AudioEvent>& events,
                                                 const std::vector<models::Resource>& resources,
                                                 double totalDuration,
                                                 const std::vector<models::ClipSound>& clipSounds,
                                                 const MixOptions& options) {
  // One input per distinct resource, numbered in order of first use; a video
  // clip's file gives its sound only (its pictures are not read).
  std::unordered_map<std::string, size_t> inputOf;
  std::unordered_map<std::string, const models::Resource*> recordOf;
  Graph graph;
  size_t inputs = 0;
  const auto addInput = [&](const std::string& id, bool clip) -> Status {
    if (inputOf.contains(id)) return Ok();
    const auto found =
        std::find_if(resources.begin(), resources.end(),
                     [&](const models::Resource& candidate) { return candidate.id == id; });
    const std::string kind = clip ? "video" : "audio";
    if (found == resources.end())
      return Fail(kind + " resource not found in resources list: " + id);
    auto path = ZELK_TRY_WRAP(buildFullPath(*found, clip),
                              kind + " resource file not found: " + found->id + ", error");
    inputOf.emplace(id, inputs++);
    recordOf.emplace(id, &*found);
    if (clip) graph.inputs.push_back("-vn");
    // The user's file is read as one file of its kind, never followed elsewhere.
    const std::vector<std::string> input =
        services::UserFileInput(path, clip ? services::kClipFormats : services::kSoundFormats);
    graph.inputs.insert(graph.inputs.end(), input.begin(), input.end());
    return Ok();
  };
  for (const models::AudioEvent& event : events) ZELK_TRY(addInput(event.resourceId, false));
  for (const models::ClipSound& sound : clipSounds) ZELK_TRY(addInput(sound.resourceId, true));

  // The track is cut to the video's length to the millisecond.
  const std::string duration = FormatFixed(totalDuration, 3);
  const auto trackEnd = static_cast<int64_t>(std::llround(totalDuration * 1000.0));
  const auto addChain = [&](size_t input, const std::string& clip, const std::string& volume,
                            int64_t delay, const std::string& fades, bool speech) {
    graph.chains.push_back(Chain(input, clip + volume, delay, duration, fades, graph.count));
    const std::string label = "[a" + std::to_string(graph.count) + "]";
    graph.allLabels += label;
    (speech ? graph.speechLabels : graph.otherLabels) += label;
    ++(speech ? graph.speechCount : graph.otherCount);
    ++graph.count;
  };
  for (size_t index = 0; index < events.size(); ++index) {
    const models::AudioEvent& event = events[index];
    const bool speech = index < options.speech.size() && options.speech[index];
    const size_t input = inputOf.at(event.resourceId);
    const int64_t start = event.startTime.ToMilliseconds();
    const int64_t end = event.endTime.ToMilliseconds();
    const int64_t window = end - start;
    const std::string volume =
        event.volume == 1.0 ? std::string() : "volume=" + FormatFixed(event.volume, 2) + ",";
    // A clip plays until its end time, as the timeline shows it (or to its
    // own end if that comes first); each repeat of a looped clip lasts one
    // window at most, so repeats never overlap.
    const std::string clip =
        window > 0 ? "atrim=0:" + FormatFixed(static_cast<double>(window) / 1000.0, 3) + "," : "";
    const std::string fades = FadeFilters({start,
                                           HeardUntil(event, *recordOf.at(event.resourceId),
                                                      trackEnd),
                                           Milliseconds(event.fadeIn),
                                           Milliseconds(event.fadeOut)});
    addChain(input, clip, volume, start, fades, speech);
    if (event.loop && window > 0) {
      // Repeats start every window from the clip's start until the track ends.
      for (int64_t delay = start + window; delay < trackEnd; delay += window) {
        addChain(input, clip, volume, delay, fades, speech);
      }
    }
  }
  // A clip is heard from its offset for as long as it shows; a looped one
  // plays from its offset to its end, then from its loop start again.
  for (const models::ClipSound& sound : clipSounds) {
    const size_t input = inputOf.at(sound.resourceId);
    const std::string volume =
        sound.volume == 1.0 ? std::string() : "volume=" + FormatFixed(sound.volume, 2) + ",";
    const std::string fades =
        FadeFilters({sound.start, sound.start + sound.length, sound.fadeIn, sound.fadeOut});
    int64_t played = 0;
    int64_t from = sound.offset;
    // A loop of a few frames over a long video would make thousands of
    // chains; past this many it stays silent.
    constexpr int kMostRepeats = 2000;
    for (int repeat = 0; played < sound.length && repeat < kMostRepeats; ++repeat) {
      int64_t piece = sound.length - played;
      if (sound.loop) piece = std::min(piece, sound.loopTo - from);
      if (piece <= 0) break;
      addChain(
          input,
          "atrim=start=" + Seconds(from) + ":duration=" + Seconds(piece) + ",asetpts=PTS-STARTPTS,",
          volume, sound.start + played, fades, false);
      if (!sound.loop) break;
      played += piece;
      from = sound.loopFrom;
    }
  }
  return graph;
}

namespace {

// Every chain is padded to the full length, so a mix must not divide the
// inputs by their number: each clip keeps the volume its event sets.
std::string Mix(const std::string& labels, size_t count) {
  return labels + "amix=inputs=" + std::to_string(count) +
         ":duration=longest:dropout_transition=0:normalize=0";
}

// What is not speech is pressed down while the speech is loud: about 15 dB
// under ordinary speech, back within a third of a second of its end.
constexpr const char* kDucking = "sidechaincompress=threshold=0.01:ratio=10:attack=10:release=350";

// The speech mixed as [speech], and everything else mixed and ducked under
// it as [`rest`].
std::string SpeechAndDucked(const std::string& speechLabels, size_t speechCount,
                            const std::string& otherLabels, size_t otherCount,
                            const std::string& rest) {
  return Mix(speechLabels, speechCount) + ",asplit=2[speech][key]; " +
         Mix(otherLabels, otherCount) + "[unducked]; [unducked][key]" + kDucking + "[" + rest + "]";
}

// The chains of a graph followed by `tail`, one filter graph text.
std::string GraphText(const std::vector<std::string>& chains, const std::string& tail) {
  std::string text;
  for (const std::string& chain : chains) text += chain + "; ";
  return text + tail;
}

// A limiter keeps overlapping loud clips from clipping (1 dB of headroom for
// the AAC encoding that follows).
constexpr const char* kLimiter =
    "alimiter=limit=0.891:attack=5:release=50:level=disabled:latency=enabled";

}  // namespace

Result<std::string> AudioMaker::runFFmpeg(const std::vector<std::string>& arguments,
                                          const std::atomic<bool>* cancelled, bool printed,
                                          std::function<void(std::string_view)> onStandardOutput) {
  std::string listed = "[";
  for (size_t i = 0; i < arguments.size(); ++i) listed += (i ? " " : "") + arguments[i];
  listed += "]";
  if (printed) Print("DEBUG: ffmpeg command: " + listed + "\n");

  auto executable =
      ZELK_TRY_WRAP(GetFFmpegPath(*appSettingsRepository_), "failed to get ffmpeg path");
  auto output = ZELK_TRY(RunFFmpeg(executable, arguments, cancelled, std::move(onStandardOutput)));
  if (printed) Print("DEBUG: ffmpeg output: " + output + "\n");
  return output;
}

Status AudioMaker::GenerateAudio(const std::vector<models::AudioEvent>& events,
                                 const std::vector<models::Resource>& resources,
                                 double totalDuration, const std::string& outputPath,
                                 const std::atomic<bool>* cancelled,
                                 const std::vector<models::ClipSound>& clipSounds,
                                 const MixOptions& options) {
  if (events.empty() && clipSounds.empty()) return Ok();
  ZELK_TRY_WRAP(MakeFolders(ParentFolder(outputPath)), "failed to create output directory");
  auto graph = ZELK_TRY(buildGraph(events, resources, totalDuration, clipSounds, options));

  std::string tail;
  if (options.duckUnderSpeech && graph.speechCount > 0 && graph.otherCount > 0) {
    // The speech keys a compressor on everything else, then both are mixed.
    tail = SpeechAndDucked(graph.speechLabels, graph.speechCount, graph.otherLabels,
                           graph.otherCount, "ducked") +
           "; " + Mix("[speech][ducked]", 2) + "," + kLimiter + "[a]";
  } else {
    tail = Mix(graph.allLabels, graph.count) + "," + kLimiter + "[a]";
  }
  std::vector<std::string> arguments = graph.inputs;
  // A lossless track: the sound is compressed once, by the video's encoding.
  arguments.insert(arguments.end(),
                   {"-filter_complex", GraphText(graph.chains, tail), "-map", "[a]", "-t",
                    FormatFixed(totalDuration, 3), "-c:a", "flac", "-y", FileArgument(outputPath)});
  ZELK_TRY(runFFmpeg(arguments, cancelled));
  return Ok();
}

namespace {

// The rate the levels are measured at: eight samples a millisecond.
constexpr int64_t kMeasureRate = 8000;
constexpr int64_t kSamplesPerMs = kMeasureRate / 1000;
// Spans closer than this are cut as one piece, so that a dialogue of many
// short lines does not become as many filters.
constexpr int64_t kMeasureMarginMs = 500;

// The stretches of the track cut out for measuring: the spans (within the
// track) widened by the margin, overlapping ones merged, in order.
std::vector<MixSpan> PiecesOf(const std::vector<MixSpan>& spans, int64_t trackMs) {
  std::vector<MixSpan> widened;
  for (const MixSpan& span : spans) {
    const int64_t from = std::clamp<int64_t>(span.from - kMeasureMarginMs, 0, trackMs);
    const int64_t to = std::clamp<int64_t>(span.to + kMeasureMarginMs, 0, trackMs);
    if (to > from) widened.push_back({from, to});
  }
  std::ranges::sort(widened, {}, &MixSpan::from);
  std::vector<MixSpan> pieces;
  for (const MixSpan& span : widened) {
    if (!pieces.empty() && span.from <= pieces.back().to) {
      pieces.back().to = std::max(pieces.back().to, span.to);
    } else {
      pieces.push_back(span);
    }
  }
  return pieces;
}

// `label` at the measuring rate in mono, cut into the pieces as [<prefix>N].
std::string CutPieces(const std::string& label, const std::string& prefix,
                      const std::vector<MixSpan>& pieces) {
  std::string text = label +
                     "aformat=sample_fmts=s16:sample_rates=" + std::to_string(kMeasureRate) +
                     ":channel_layouts=mono,asplit=" + std::to_string(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) text += "[" + prefix + "in" + std::to_string(i) + "]";
  for (size_t i = 0; i < pieces.size(); ++i) {
    text += "; [" + prefix + "in" + std::to_string(i) +
            "]atrim=start_sample=" + std::to_string(pieces[i].from * kSamplesPerMs) +
            ":end_sample=" + std::to_string(pieces[i].to * kSamplesPerMs) +
            ",asetpts=PTS-STARTPTS[" + prefix + std::to_string(i) + "]";
  }
  return text;
}

// Sums the squares of the speech (left) and the rest (right) of the pieces'
// stream over each span as the stream arrives, 16-bit little-endian stereo.
class LevelMeter {
 public:
  LevelMeter(const std::vector<MixSpan>& spans, const std::vector<MixSpan>& pieces)
      : sums_(spans.size()) {
    // Where each span lies in the stream: the pieces follow one another.
    for (size_t i = 0; i < spans.size(); ++i) {
      int64_t offset = 0;
      for (const MixSpan& piece : pieces) {
        if (spans[i].from >= piece.from && spans[i].from < piece.to) {
          const int64_t to = std::min(spans[i].to, piece.to);
          order_.push_back({offset + (spans[i].from - piece.from) * kSamplesPerMs,
                            offset + (to - piece.from) * kSamplesPerMs, i});
          break;
        }
        offset += (piece.to - piece.from) * kSamplesPerMs;
      }
    }
    std::ranges::sort(order_, {}, &Place::start);
  }

  void Take(std::string_view bytes) {
    carry_.append(bytes);
    const int64_t frames = static_cast<int64_t>(carry_.size() / 4);
    const int64_t first = position_, last = position_ + frames;
    while (next_ < order_.size() && order_[next_].start < last) active_.push_back(order_[next_++]);
    for (const Place& place : active_) {
      Sums& sums = sums_[place.span];
      for (int64_t at = std::max(first, place.start); at < std::min(last, place.end); ++at) {
        const size_t byte = static_cast<size_t>(at - first) * 4;
        const double speech = SampleAt(byte), other = SampleAt(byte + 2);
        sums.speech += speech * speech;
        sums.other += other * other;
        ++sums.count;
      }
    }
    std::erase_if(active_, [&](const Place& place) { return place.end <= last; });
    carry_.erase(0, static_cast<size_t>(frames) * 4);
    position_ = last;
  }

  [[nodiscard]] std::vector<MixLevel> Levels() const {
    const auto decibels = [](double sum, int64_t count) {
      if (count == 0) return -120.0;
      const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
      return rms > 1e-6 ? 20 * std::log10(rms) : -120.0;
    };
    std::vector<MixLevel> levels;
    for (const Sums& sums : sums_)
      levels.push_back({decibels(sums.speech, sums.count), decibels(sums.other, sums.count)});
    return levels;
  }

 private:
  struct Place {
    int64_t start = 0;  // in stream frames
    int64_t end = 0;
    size_t span = 0;
  };
  struct Sums {
    double speech = 0;
    double other = 0;
    int64_t count = 0;
  };
  [[nodiscard]] double SampleAt(size_t byte) const {
    const auto low = static_cast<uint8_t>(carry_[byte]);
    const auto high = static_cast<uint8_t>(carry_[byte + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }

  std::vector<Place> order_;
  size_t next_ = 0;
  std::vector<Place> active_;
  std::vector<Sums> sums_;
  std::string carry_;
  int64_t position_ = 0;
};

}  // namespace

Result<std::vector<MixLevel>> AudioMaker::MeasureLevels(
    const std::vector<models::AudioEvent>& events, const std::vector<models::Resource>& resources,
    double totalDuration, const std::vector<models::ClipSound>& clipSounds,
    const MixOptions& options, const std::vector<MixSpan>& spans) {
  auto graph = ZELK_TRY(buildGraph(events, resources, totalDuration, clipSounds, options));
  if (graph.speechCount == 0 || graph.otherCount == 0 || spans.empty())
    return std::vector<MixLevel>{};
  const auto trackMs = static_cast<int64_t>(std::llround(totalDuration * 1000.0));
  const std::vector<MixSpan> pieces = PiecesOf(spans, trackMs);
  if (pieces.empty()) return std::vector<MixLevel>(spans.size());
  std::string tail;
  if (options.duckUnderSpeech) {
    tail = SpeechAndDucked(graph.speechLabels, graph.speechCount, graph.otherLabels,
                           graph.otherCount, "other");
  } else {
    tail = Mix(graph.speechLabels, graph.speechCount) + "[speech]; " +
           Mix(graph.otherLabels, graph.otherCount) + "[other]";
  }
  // The pieces of both joined one after another, speech on the left and the
  // rest on the right.
  tail +=
      "; " + CutPieces("[speech]", "s", pieces) + "; " + CutPieces("[other]", "o", pieces) + "; ";
  for (size_t i = 0; i < pieces.size(); ++i)
    tail += "[s" + std::to_string(i) + "][o" + std::to_string(i) + "]";
  tail += "concat=n=" + std::to_string(pieces.size()) + ":v=0:a=2[speechPieces][otherPieces]; " +
          "[speechPieces][otherPieces]amerge=inputs=2[measured]";
  std::vector<std::string> arguments = graph.inputs;
  arguments.insert(arguments.end(), {"-filter_complex", GraphText(graph.chains, tail), "-map",
                                     "[measured]", "-c:a", "pcm_s16le", "-f", "s16le", "pipe:1"});
  LevelMeter meter(spans, pieces);
  // A measurement for the checks: FFmpeg's words stay off the standard
  // output, which `zelk --check` gives to its list of problems.
  ZELK_TRY(runFFmpeg(arguments, nullptr, /*printed=*/false,
                     [&meter](std::string_view bytes) { meter.Take(bytes); }));
  return meter.Levels();
}

std::shared_ptr<AudioMaker> NewAudioMaker(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<AudioMaker>(std::move(sessionDirProvider),
                                      std::move(appSettingsRepository));
}

}  // namespace zelk::render
