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
#include "backend/render/mix_graph.h"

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
  if (fade.in > 0) text += ",afade=t=in:st=" + Seconds(fade.from) + ":d=" + Seconds(fade.in);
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
                            int64_t delay, const std::string& fades, PlayedSound played) {
    const bool speech = played.kind == SoundSource::Speech;
    graph.chains.push_back(Chain(input, clip + volume, delay, duration, fades, graph.count));
    graph.played.push_back(std::move(played));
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
    const int64_t until = HeardUntil(event, *recordOf.at(event.resourceId), trackEnd);
    const std::string fades =
        FadeFilters({start, until, Milliseconds(event.fadeIn), Milliseconds(event.fadeOut)});
    const PlayedSound played{speech ? SoundSource::Speech : SoundSource::Audio, event.resourceId,
                             index, start, until};
    addChain(input, clip, volume, start, fades, played);
    if (event.loop && window > 0) {
      // Repeats start every window from the clip's start until the track ends.
      for (int64_t delay = start + window; delay < trackEnd; delay += window) {
        addChain(input, clip, volume, delay, fades, played);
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
          volume, sound.start + played, fades,
          {SoundSource::Clip, sound.resourceId, 0, sound.start, sound.start + sound.length});
      if (!sound.loop) break;
      played += piece;
      from = sound.loopFrom;
    }
  }
  return graph;
}

namespace {

// The speech mixed as [speech], and everything else mixed and ducked under
// it as [`rest`].
std::string SpeechAndDucked(const std::string& speechLabels, size_t speechCount,
                            const std::string& otherLabels, size_t otherCount,
                            const std::string& rest) {
  return Mix(speechLabels, speechCount) + ",asplit=2[speech][key]; " +
         Mix(otherLabels, otherCount) + "[unducked]; [unducked][key]" + kDucking + "[" + rest + "]";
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

std::shared_ptr<AudioMaker> NewAudioMaker(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<AudioMaker>(std::move(sessionDirProvider),
                                      std::move(appSettingsRepository));
}

}  // namespace zelk::render
