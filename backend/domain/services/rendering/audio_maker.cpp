#include "backend/domain/services/rendering/audio_maker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "backend/base/folders.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/rendering/ffmpeg_path.h"

namespace zelk::domain::rendering {
namespace {

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Chain(size_t input, const std::string& volume, int64_t delay, const std::string& duration, size_t label) {
  return "[" + std::to_string(input) + ":a]" + volume + "adelay=" + std::to_string(delay) + "|" +
         std::to_string(delay) + ",apad,atrim=0:" + duration + ",asetpts=PTS-STARTPTS[a" + std::to_string(label) + "]";
}

}  // namespace

Result<std::string> AudioMaker::buildFullPath(const models::Resource& resource, bool clip) {
  const std::string* stored = clip ? (resource.video ? &resource.video->filePath : nullptr)
                                   : (resource.audio ? &resource.audio->filePath : nullptr);
  if (stored == nullptr) {
    return Fail("resource " + resource.id + (clip ? " is not a video resource" : " is not an audio resource"));
  }
  auto dir = sessionDirProvider_->GetResourcesDir();
  if (!dir) return FailWrap("failed to get resources directory", dir.error());
  auto path = ResolveMediaInside(*dir, *stored);
  if (!path) return std::unexpected(path.error());
  if (!StatOk(*path)) return Fail("file not found: " + *path);
  return *path;
}

Status AudioMaker::GenerateAudio(const std::vector<models::AudioEvent>& events,
                                 const std::vector<models::Resource>& resources, double totalDuration,
                                 const std::string& outputPath, const std::atomic<bool>* cancelled,
                                 const std::vector<models::ClipSound>& clipSounds) {
  if (events.empty() && clipSounds.empty()) return Ok();
  if (auto made = MakeFolders(ParentFolder(outputPath)); !made) {
    return FailWrap("failed to create output directory", made.error());
  }

  // One input per distinct resource, numbered in order of first use; a video
  // clip's file gives its sound only (its pictures are not read).
  std::unordered_map<std::string, size_t> inputOf;
  std::vector<std::string> inputPaths;
  std::vector<bool> soundOnly;
  const auto addInput = [&](const std::string& id, bool clip) -> Status {
    if (inputOf.contains(id)) return Ok();
    const auto found = std::find_if(resources.begin(), resources.end(),
                                    [&](const models::Resource& candidate) { return candidate.id == id; });
    const std::string kind = clip ? "video" : "audio";
    if (found == resources.end()) return Fail(kind + " resource not found in resources list: " + id);
    auto path = buildFullPath(*found, clip);
    if (!path) return FailWrap(kind + " resource file not found: " + found->id + ", error", path.error());
    inputOf.emplace(id, inputPaths.size());
    inputPaths.push_back(*path);
    soundOnly.push_back(clip);
    return Ok();
  };
  for (const models::AudioEvent& event : events) ZELK_TRY(addInput(event.ResourceID, false));
  for (const models::ClipSound& sound : clipSounds) ZELK_TRY(addInput(sound.resourceId, true));

  // The track is cut to the video's length to the millisecond.
  const std::string duration = FormatFixed(totalDuration, 3);
  std::vector<std::string> chains;
  std::string labels;
  size_t label = 0;
  const auto addChain = [&](size_t input, const std::string& clip, const std::string& volume, int64_t delay) {
    chains.push_back(Chain(input, clip + volume, delay, duration, label));
    labels += "[a" + std::to_string(label) + "]";
    ++label;
  };
  for (const models::AudioEvent& event : events) {
    const size_t input = inputOf.at(event.ResourceID);
    const int64_t start = event.StartTime.ToMilliseconds();
    const int64_t end = event.EndTime.ToMilliseconds();
    const int64_t window = end - start;
    const std::string volume = event.Volume == 1.0 ? std::string() : "volume=" + FormatFixed(event.Volume, 2) + ",";
    // A clip plays until its end time, as the timeline shows it (or to its
    // own end if that comes first); each repeat of a looped clip lasts one
    // window at most, so repeats never overlap.
    const std::string clip = window > 0 ? "atrim=0:" + FormatFixed(static_cast<double>(window) / 1000.0, 3) + "," : "";
    addChain(input, clip, volume, start);
    if (event.Loop && window > 0) {
      // Repeats start every window from the clip's start until the track ends.
      const auto trackEnd = static_cast<int64_t>(std::llround(totalDuration * 1000.0));
      for (int64_t delay = start + window; delay < trackEnd; delay += window) addChain(input, clip, volume, delay);
    }
  }
  // A clip is heard from its offset for as long as it shows; a looped one
  // plays from its offset to its end, then from its loop start again.
  const auto seconds = [](int64_t ms) { return FormatFixed(static_cast<double>(ms) / 1000.0, 3); };
  for (const models::ClipSound& sound : clipSounds) {
    const size_t input = inputOf.at(sound.resourceId);
    const std::string volume = sound.volume == 1.0 ? std::string() : "volume=" + FormatFixed(sound.volume, 2) + ",";
    int64_t played = 0;
    int64_t from = sound.offset;
    // A loop of a few frames over a long video would make thousands of
    // chains; past this many it stays silent.
    constexpr int kMostRepeats = 2000;
    for (int repeat = 0; played < sound.length && repeat < kMostRepeats; ++repeat) {
      int64_t piece = sound.length - played;
      if (sound.loop) piece = std::min(piece, sound.loopTo - from);
      if (piece <= 0) break;
      addChain(input, "atrim=start=" + seconds(from) + ":duration=" + seconds(piece) + ",asetpts=PTS-STARTPTS,",
               volume, sound.start + played);
      if (!sound.loop) break;
      played += piece;
      from = sound.loopFrom;
    }
  }
  std::string graph;
  for (const std::string& chain : chains) graph += chain + "; ";
  // Every chain is padded to the full length, so the mix must not divide the
  // inputs by their number: each clip keeps the volume its event sets, and a
  // limiter keeps overlapping loud clips from clipping (1 dB of headroom for
  // the AAC encoding that follows).
  graph += labels + "amix=inputs=" + std::to_string(label) +
           ":duration=longest:dropout_transition=0:normalize=0,"
           "alimiter=limit=0.891:attack=5:release=50:level=disabled:latency=enabled[a]";

  std::vector<std::string> arguments;
  for (size_t i = 0; i < inputPaths.size(); ++i) {
    if (soundOnly[i]) arguments.push_back("-vn");
    arguments.push_back("-i");
    arguments.push_back(inputPaths[i]);
  }
  // A lossless track: the sound is compressed once, by the video's encoding.
  arguments.insert(arguments.end(),
                   {"-filter_complex", graph, "-map", "[a]", "-t", duration, "-c:a", "flac", "-y", FileArgument(outputPath)});

  std::string listed = "[";
  for (size_t i = 0; i < arguments.size(); ++i) listed += (i ? " " : "") + arguments[i];
  listed += "]";
  Print("DEBUG: ffmpeg command: " + listed + "\n");

  auto executable = GetFFmpegPath(*appSettingsRepository_);
  if (!executable) return FailWrap("failed to get ffmpeg path", executable.error());
  auto output = RunFFmpeg(*executable, arguments, cancelled);
  if (!output) return std::unexpected(output.error());
  Print("DEBUG: ffmpeg output: " + *output + "\n");
  return Ok();
}

std::shared_ptr<AudioMaker> NewAudioMaker(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                                          std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<AudioMaker>(std::move(sessionDirProvider), std::move(appSettingsRepository));
}

}  // namespace zelk::domain::rendering
