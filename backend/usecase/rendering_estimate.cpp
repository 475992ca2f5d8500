/*
 * Estimates what rendering the session's video costs, either from the documents alone or with a
 * sample of its encoded size. Estimate and Sample each take a new ticket from latest_. sample
 * returns a kept result whose content key still matches; otherwise it waits on sampling_, so that
 * one sample encodes at a time, and gives up if a newer ticket arrived meanwhile. makeSample plans
 * the video's frames, encodes only the chosen windows to a temporary MP4 with per-frame
 * statistics, and scales their sizes to the whole plan. Under mutex_, running_ and runningStream_
 * expose the sample under way, so that a request for other content can raise its stop flag and
 * abort its encoder.
 */
#include "backend/usecase/rendering_estimate.h"

#include "backend/base/file.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/render/frame_pipeline.h"
#include "backend/render/frame_writing.h"
#include "backend/render/render_files.h"
#include "backend/render/size_sample.h"
#include "backend/render/sound_track.h"
#include "backend/usecase/video_documents.h"
#include "backend/usecase/video_rendering.h"

namespace zelk::usecase {
namespace {

namespace models = domain::models;

// Bumped whenever the drawing, the encoding or the sampling changes, so that
// a sample kept from before is made again.
constexpr const char* kSampleFormat = "zelk size sample 1";

// An MP4's own bytes beside its streams: the headers, and an index entry for
// every frame.
constexpr double kContainerBytes = 1'000;
constexpr double kIndexBytesPerFrame = 10;

}  // namespace

RenderingEstimate::RenderingEstimate(std::shared_ptr<render::IFrameCalculator> frameCalculator,
                                     std::shared_ptr<render::FrameMaker> frameMaker,
                                     std::shared_ptr<render::VideoMaker> videoMaker,
                                     domain::repository::SessionDocumentsRepositories documents)
    : frameCalculator_(std::move(frameCalculator)),
      frameMaker_(std::move(frameMaker)),
      videoMaker_(std::move(videoMaker)),
      documents_(std::move(documents)) {}

// The ticket is taken before anything loads, so a later call makes this one's waiting sample give
// up. A timeline without frames, a missing document, or a project whose last rendering was
// measured skips sampling altogether.
Result<std::vector<render::RenderingCost>> RenderingEstimate::Estimate() {
  const uint64_t ticket = ++latest_;
  auto project = ZELK_TRY_WRAP(documents_.project->Load(), "failed to load project data");
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*documents_.resources, *documents_.timeline, *documents_.settings));
  // False when either document is absent or the video ends at 0 ms, so an empty timeline is never
  // sampled.
  const bool hasFrames = documents.timeline && documents.settings &&
                         render::FrameCalculator::VideoEndMilliseconds(*documents.timeline) > 0;
  if (!hasFrames || (project && render::IsMeasured(project->lastRendering))) {
    return EstimateRendering(documents.settings, documents.timeline, project);
  }
  // The ticket taken at the start is passed, not a fresh one, so a newer call made while the
  // documents loaded still cancels this sample.
  auto sampled = sample(ticket);
  if (!sampled) {
    // Cancellation reaches the caller instead of being replaced by rough figures, so a superseded
    // request stays distinguishable from a failed one.
    if (Is(sampled.error(), render::RenderingCancelled())) return std::unexpected(sampled.error());
    Log(LogLevel::Warning, "No sample of the video's size: " + sampled.error().Text());
    return EstimateRendering(documents.settings, documents.timeline, project);
  }
  return EstimateRendering(documents.settings, documents.timeline, project, *sampled);
}

// Takes its own ticket from the same counter as Estimate, so either kind of call supersedes the
// other's waiting sample.
Result<render::SampledSize> RenderingEstimate::Sample() { return sample(++latest_); }

// A kept sample with a matching key is returned without waiting on sampling_; only a miss queues
// behind the sample under way.
Result<render::SampledSize> RenderingEstimate::sample(uint64_t ticket) {
  const std::string key = ZELK_TRY(VideoContentKey(documents_, kSampleFormat));
  {
    std::lock_guard lock(mutex_);
    if (kept_ && keptKey_ == key) return *kept_;
    // A sample of other documents is no longer wanted.
    if (running_ && runningKey_ != key) stopRunning();
  }
  // A caller for the same key waits here and then usually finds the sample that the one before it
  // kept.
  std::lock_guard one(sampling_);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    // Checked again after waiting, since the sample that held sampling_ may have kept exactly this
    // key.
    if (kept_ && keptKey_ == key) return *kept_;
    // A newer request came while this one waited: it samples for both.
    if (ticket != latest_) return std::unexpected(render::RenderingCancelled());
    // Published before encoding starts, so that a request for other content can stop this one
    // through stopRunning.
    running_ = stop;
    runningKey_ = key;
  }
  // Runs without mutex_, so that other requests can look at or stop it meanwhile.
  auto made = makeSample(*stop);
  std::lock_guard lock(mutex_);
  running_.reset();
  // A sample stopped while it ran is never kept and is reported as cancelled, even when its
  // encoding succeeded.
  if (made && !*stop) {
    keptKey_ = key;
    kept_ = *made;
  }
  if (*stop) return std::unexpected(render::RenderingCancelled());
  return made;
}

// Precondition: running_ is set, which the caller checks. Once the encoder exists it is aborted;
// before that, open aborts the new stream itself when it sees the flag.
void RenderingEstimate::stopRunning() {
  *running_ = true;
  if (runningStream_) runningStream_->Abort();
}

// The documents are loaded again here, so the sample measures their state at the moment sampling
// starts.
Result<render::SampledSize> RenderingEstimate::makeSample(const std::atomic<bool>& stop) {
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*documents_.resources, *documents_.timeline, *documents_.settings));
  if (!documents.resources || !documents.timeline || !documents.settings) {
    return Fail("the project's documents are missing");
  }
  const models::ResourcesData& resources = *documents.resources;
  const models::TimelineData& timeline = *documents.timeline;
  const models::ProjectSettingData& settings = *documents.settings;
  // A missing render section and an unparsable quality name both give Standard.
  const render::Quality quality =
      render::ParseQuality(settings.render.value_or(models::RenderSettings{}).quality)
          .value_or(render::Quality::Standard);

  const render::FrameExtras extras = render::ExtrasOf(settings);
  auto plan = ZELK_TRY_WRAP(
      render::PlanFrames(*frameCalculator_, resources, timeline, settings.video, extras),
      "failed to calculate frames");
  const render::SampleWindows windows = render::ChooseSampleWindows(plan, settings.video.fps);
  // With no window chosen nothing is encoded, and the sample reports zero picture bytes and zero
  // other bytes.
  if (windows.windows.empty()) return render::SampledSize{quality, 0, 0};
  const std::vector<int64_t> selection = windows.Frames();
  const render::FramePlan samplePlan = render::SamplePlan(plan, windows);

  auto folder = ZELK_TRY_WRAP(render::NewRenderingFolder(), "failed to create temporary directory");
  const std::string statsPath = JoinPath(folder->path(), "sample.vstats");
  render::EncodeOptions encode = render::EncodeOptionsFor(quality);
  // Frame statistics go to sample.vstats in the temporary folder; ParseSampleStats reads them back
  // after Finish.
  encode.keyFrames = windows.KeyFrames();
  encode.frameStatsPath = statsPath;
  // Clamped to at least 1 so that the stream length never divides by zero; for example, 30
  // selected frames at 30 fps open a 1 s stream.
  const double fps = static_cast<double>(std::max<int64_t>(1, settings.video.fps));
  std::unique_ptr<render::VideoStream> stream;
  // Called by StreamFrames. Registering runningStream_ and then checking stop under mutex_ covers
  // a stopRunning that ran before the stream existed.
  const auto open = [&]() -> Result<render::VideoStream*> {
    stream = ZELK_TRY(videoMaker_->StartVideoStream(
        "", settings.video, static_cast<double>(selection.size()) / fps,
        JoinPath(folder->path(), "sample.mp4"), encode));
    // Known to a newer request, which stops it when it wants another sample.
    std::lock_guard lock(mutex_);
    runningStream_ = stream.get();
    if (stop) stream->Abort();
    return stream.get();
  };
  // runningStream_ points into stream, which this function owns, so it is cleared on every return
  // path after the encoder opens.
  const auto forget = [&] {
    std::lock_guard lock(mutex_);
    runningStream_ = nullptr;
  };
  const render::FrameSource frames{*frameCalculator_, *frameMaker_, samplePlan, resources,
                                   timeline,          settings,     extras,     &selection};
  // The progress callback does nothing, so sampling reports no progress.
  Status streamed = render::StreamFrames(frames, settings.video, open, stop, [](int64_t) {});
  if (!streamed) {
    if (stream) stream->Abort();
    forget();
    // Once the stop flag is raised, any streaming failure counts as cancellation, because aborting
    // the encoder makes that failure expected.
    return std::unexpected(stop ? render::RenderingCancelled() : streamed.error());
  }
  // Finish runs while the stream is still registered, so a stop that arrives during it can still
  // abort the encoder.
  Status finished = stream->Finish();
  forget();
  // Stop is checked before Finish's result, so a cancelled finish reports cancellation rather than
  // the encoder's error.
  if (stop) return std::unexpected(render::RenderingCancelled());
  ZELK_TRY(finished);
  auto stats = ZELK_TRY(ReadWholeFile(statsPath));
  auto sizes = ZELK_TRY(render::ParseSampleStats(stats, windows));

  const double pixels =
      static_cast<double>(settings.video.width) * static_cast<double>(settings.video.height);
  const double duration =
      static_cast<double>(render::FrameCalculator::VideoEndMilliseconds(timeline)) / 1000.0;
  auto clipSounds = ZELK_TRY_WRAP(frameCalculator_->ClipSounds(resources, timeline),
                                  "failed to calculate frames");
  const bool withSound = !render::SoundOf(timeline).empty() || !clipSounds.empty();
  // Sound is counted over the whole video whenever the timeline or any clip has sound; for
  // example, 60 s gives 60 × kSoundBitsPerSecond / 8 bytes.
  const double soundBytes = withSound ? duration * render::kSoundBitsPerSecond / 8 : 0;
  // The other bytes follow the full plan, not the sample: 1,800 planned frames add 1,000 + 18,000
  // bytes to the sound.
  const render::SampledSize size{
      quality, render::EstimatePictureBytes(plan, windows, sizes, pixels),
      soundBytes + kContainerBytes + kIndexBytesPerFrame * static_cast<double>(plan.frameCount)};
  Log(LogLevel::Info,
      "Sampled the video's size: " + std::to_string(selection.size()) + " frames foretell " +
          std::to_string(static_cast<int64_t>(size.pictureBytes + size.otherBytes)) + " bytes");
  return size;
}

std::shared_ptr<RenderingEstimate> NewRenderingEstimate(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::FrameMaker> frameMaker, std::shared_ptr<render::VideoMaker> videoMaker,
    domain::repository::SessionDocumentsRepositories documents) {
  return std::make_shared<RenderingEstimate>(std::move(frameCalculator), std::move(frameMaker),
                                             std::move(videoMaker), std::move(documents));
}

}  // namespace zelk::usecase
