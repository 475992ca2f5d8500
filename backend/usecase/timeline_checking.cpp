#include "backend/usecase/timeline_checking.h"

#include "backend/base/file.h"
#include "backend/base/paths.h"
#include "backend/base/temp_folder.h"
#include "backend/domain/services/rendering/sound_track.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

namespace rendering = domain::rendering;

Result<std::vector<rendering::TimelineProblem>> TimelineChecking::CheckTimeline() {
  auto timeline = d_.timelineRepository->Load();
  if (!timeline) return FailWrap("failed to read the timeline", timeline.error());
  if (!*timeline) return std::vector<rendering::TimelineProblem>{};
  return CheckTimeline(**timeline);
}

Result<std::vector<rendering::TimelineProblem>> TimelineChecking::CheckTimeline(
    const domain::models::TimelineData& timeline) {
  auto resources = d_.resourcesRepository->Load();
  if (!resources) return FailWrap("failed to read the resources", resources.error());
  auto settings = d_.projectSettingsRepository->Load();
  if (!settings) return FailWrap("failed to read the project settings", settings.error());
  if (!*settings) return Fail("project settings data not found");
  const domain::models::ResourcesData listed = resources->value_or(domain::models::ResourcesData{});
  auto folder = d_.sessionDirProvider->GetResourcesDir();
  if (!folder) return FailWrap("failed to get resources directory", folder.error());

  rendering::CheckContext context{.calculator = *d_.frameCalculator, .frameMaker = d_.frameMaker.get()};
  context.present = [&](const domain::models::Resource& resource) {
    const std::string* stored = resource.image   ? &resource.image->filePath
                                : resource.audio ? &resource.audio->filePath
                                : resource.video ? &resource.video->filePath
                                                 : nullptr;
    if (stored == nullptr) return resource.type == "imageAnimation";
    auto path = ResolveMediaInside(*folder, *stored);
    return path && StatOk(*path);
  };
  const domain::models::ProjectSettingData& project = **settings;
  context.measureMix = [&](const domain::models::TimelineData& heard) -> Result<rendering::MixStems> {
    auto clipSounds = d_.frameCalculator->ClipSounds(listed, heard);
    if (!clipSounds) return std::unexpected(clipSounds.error());
    const double duration =
        static_cast<double>(rendering::FrameCalculator::VideoEndMilliseconds(heard)) / 1000.0;
    auto scratch = TempFolder::Create("", "zelk-check-");
    if (!scratch) return std::unexpected(scratch.error());
    return d_.audioMaker->MeasureStems(rendering::SoundOf(heard), listed.resources, duration, *clipSounds,
                                       rendering::MixOptionsOf(heard, project), (*scratch)->path());
  };
  return rendering::CheckTimeline(context, listed, timeline, project);
}

Result<std::vector<rendering::TimelineProblem>> TimelineChecking::QuickFix(const rendering::TimelineProblem& problem) {
  if (!d_.eventEmitter || !d_.lock) return Fail("quick fixes need a session");
  auto settings = ZELK_TRY(d_.projectSettingsRepository->Load());
  if (!settings) return Fail("project settings data not found");
  if (problem.code == "speech.masked") {
    // Speech over music: everything else is ducked under it from now on.
    domain::models::ProjectSettingData changed = *settings;
    changed.mix = domain::models::MixSettings{.duckUnderSpeech = true};
    {
      std::lock_guard lock(d_.lock->mutex);
      ZELK_TRY(d_.projectSettingsRepository->Save(changed));
    }
    ZELK_TRY(d_.eventEmitter->EmitUpdateStateProjectSetting());
    return CheckTimeline();
  }
  auto timeline = ZELK_TRY(d_.timelineRepository->Load());
  if (!timeline) return Fail("timeline data not found");
  auto resources = ZELK_TRY(d_.resourcesRepository->Load());
  auto fixed = ZELK_TRY(rendering::QuickFix(*d_.frameCalculator, resources.value_or(domain::models::ResourcesData{}),
                                            *timeline, *settings, problem));
  if (!fixed) {
    return Fail("there is no quick fix for " + problem.code + " here");
  }
  {
    std::lock_guard lock(d_.lock->mutex);
    ZELK_TRY(d_.timelineRepository->Save(*fixed));
  }
  ZELK_TRY(d_.eventEmitter->EmitUpdateStateTimeline());
  return CheckTimeline(*fixed);
}

std::shared_ptr<TimelineChecking> NewTimelineChecking(TimelineCheckingDependencies dependencies) {
  return std::make_shared<TimelineChecking>(std::move(dependencies));
}

}  // namespace zelk::usecase
