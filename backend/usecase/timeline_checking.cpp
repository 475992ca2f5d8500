/*
 * Runs the timeline checks of a session and applies their quick fixes and fitting. Each check
 * loads the resources and project settings and hands checks::CheckTimeline a context whose
 * callbacks answer file presence, former resource names and mix levels from this session. Fixes
 * take the session's document lock to load, mend and save, release it, announce the change, then
 * check the saved timeline again. Mix levels are kept between checks under their own mutex, keyed
 * by a text of everything the mix is built from.
 */
#include "backend/usecase/timeline_checking.h"

#include <algorithm>

#include "backend/base/file.h"
#include "backend/base/paths.h"
#include "backend/render/sound_track.h"

namespace zelk::usecase {

Result<std::vector<checks::TimelineProblem>> TimelineChecking::CheckTimeline() {
  auto timeline = ZELK_TRY_WRAP(d_.timelineRepository->Load(), "failed to read the timeline");
  // Having no timeline is not an error: the answer is an empty list.
  if (!timeline) return std::vector<checks::TimelineProblem>{};
  return CheckTimeline(*timeline);
}

Result<std::vector<checks::TimelineProblem>> TimelineChecking::CheckTimeline(
    const domain::models::TimelineData& timeline) {
  auto resources = ZELK_TRY_WRAP(d_.resourcesRepository->Load(), "failed to read the resources");
  auto settings =
      ZELK_TRY_WRAP(d_.projectSettingsRepository->Load(), "failed to read the project settings");
  if (!settings) return Fail("project settings data not found");
  // A missing resources document is checked as an empty list of resources, whereas missing
  // settings fail above.
  const domain::models::ResourcesData listed = resources.value_or(domain::models::ResourcesData{});
  auto folder =
      ZELK_TRY_WRAP(d_.sessionDirProvider->GetResourcesDir(), "failed to get resources directory");

  // The callbacks below capture this call's locals by reference, so the context must not be kept
  // past the call to checks::CheckTimeline.
  checks::CheckContext context{.calculator = *d_.frameCalculator,
                               .frameMaker = d_.frameMaker.get()};
  context.present = [&](const domain::models::Resource& resource) {
    const std::string* stored = domain::models::StoredFileOf(resource);
    // A resource without a stored file counts as present only when it is an image animation.
    if (stored == nullptr) return resource.type == "imageAnimation";
    // A path that does not resolve within the resources folder counts as missing, as does one that
    // cannot be stat'ed.
    auto path = ResolveMediaInside(folder, *stored);
    return path && StatOk(*path);
  };
  std::optional<std::map<std::string, std::string>> formerNames;
  context.formerName = [&](const std::string& id) -> std::optional<std::string> {
    if (!d_.history) return std::nullopt;
    // The history's names are fetched at most once per check, on the first question; without a
    // history every answer is none.
    if (!formerNames) formerNames = d_.history->KeptResourceNames();
    auto found = formerNames->find(id);
    if (found == formerNames->end()) return std::nullopt;
    return found->second;
  };
  const domain::models::ProjectSettingData& project = *settings;
  context.measureMix =
      [&](const domain::models::TimelineData& heard,
          const std::vector<render::MixSpan>& spans) -> Result<std::vector<render::MixLevel>> {
    auto clipSounds = ZELK_TRY(d_.frameCalculator->ClipSounds(listed, heard));
    // The end in milliseconds becomes seconds, e.g. 12500 ms gives 12.5.
    const double duration =
        static_cast<double>(render::FrameCalculator::VideoEndMilliseconds(heard)) / 1000.0;
    const auto sound = render::SoundOf(heard);
    const auto options = render::MixOptionsOf(heard, project);
    // What the mix is made of and where it is measured, as text: the same
    // text, the same levels.
    std::string key = std::to_string(duration) + (options.duckUnderSpeech ? " duck" : "");
    // Each sound event adds its resource, times, volume, loop, speech mark and fades, so a change
    // to any of them changes the key.
    for (size_t i = 0; i < sound.size(); ++i) {
      const auto& event = sound[i];
      key += "\n" + event.resourceId + " " + event.startTime.String() + " " +
             event.endTime.String() + " " + std::to_string(event.volume) +
             (event.loop ? " loop" : "") + (options.speech[i] ? " speech" : "") + " fade " +
             (event.fadeIn ? event.fadeIn->String() : "") + " " +
             (event.fadeOut ? event.fadeOut->String() : "");
    }
    // Sounds taken from video clips enter with their placement, offset, volume, loop and fades.
    for (const auto& clip : clipSounds) {
      key += "\nclip " + clip.resourceId + " " + std::to_string(clip.start) + " " +
             std::to_string(clip.length) + " " + std::to_string(clip.offset) + " " +
             std::to_string(clip.volume) + (clip.loop ? " loop" : "") + " fade " +
             std::to_string(clip.fadeIn) + " " + std::to_string(clip.fadeOut);
    }
    // File paths enter too, so replacing a resource's file measures again.
    for (const auto& resource : listed.resources) {
      if (resource.audio) key += "\n" + resource.id + "=" + resource.audio->filePath;
      if (resource.video) key += "\n" + resource.id + "=" + resource.video->filePath;
    }
    // The spans are where levels are measured, so another set of spans measures again.
    for (const auto& span : spans)
      key += "\nspan " + std::to_string(span.from) + " " + std::to_string(span.to) + " " +
             std::to_string(span.line);
    std::lock_guard lock(mixMutex_);
    // The key is compared under mixMutex_; a match returns the kept levels without measuring.
    if (key == mixKey_) return mixLevels_;
    auto levels =
        d_.audioMaker->MeasureLevels(sound, listed.resources, duration, clipSounds, options, spans);
    // A failed measurement is returned without replacing the kept levels.
    if (!levels) return levels;
    mixKey_ = std::move(key);
    mixLevels_ = *levels;
    return levels;
  };
  return checks::CheckTimeline(context, listed, timeline, project);
}

Result<std::vector<checks::TimelineProblem>> TimelineChecking::QuickFix(
    const checks::TimelineProblem& problem) {
  // Without an emitter and a lock, as for the command line's check, nothing is mended.
  if (!d_.eventEmitter || !d_.lock) return Fail("quick fixes need a session");
  // Read, mended and written at once, so that no other change of the
  // documents (a voicing finishing) is lost in between.
  std::unique_lock lock(d_.lock->mutex);
  auto settings = ZELK_TRY(d_.projectSettingsRepository->Load());
  if (!settings) return Fail("project settings data not found");
  if (problem.code == checks::problems::SpeechMasked.name) {
    // Ducking lowers what is not speech: a line drowned by another line is
    // the model's or the user's to move.
    const bool byALine = std::ranges::any_of(problem.values, [](const ErrorValue& value) {
      const auto* text = std::get_if<std::string>(&value.value);
      return value.name == "source" && text != nullptr && *text == "speech";
    });
    if (byALine) return Fail("there is no quick fix for " + problem.code + " here");
    // Speech over music: everything else is ducked under it from now on.
    domain::models::ProjectSettingData changed = *settings;
    // The whole mix setting is replaced by one with only duckUnderSpeech set; its other fields
    // take their defaults.
    changed.mix = domain::models::MixSettings{.duckUnderSpeech = true};
    ZELK_TRY(d_.projectSettingsRepository->Save(changed));
    // The lock is released before announcing and checking; CheckTimeline loads the documents again
    // without it.
    lock.unlock();
    ZELK_TRY(d_.eventEmitter->EmitUpdateStateProjectSetting());
    return CheckTimeline();
  }
  // Every other problem goes to checks::QuickFix, which answers a mended timeline or none.
  auto timeline = ZELK_TRY(d_.timelineRepository->Load());
  if (!timeline) return Fail("timeline data not found");
  auto resources = ZELK_TRY(d_.resourcesRepository->Load());
  auto fixed = ZELK_TRY(checks::QuickFix(*d_.frameCalculator,
                                         resources.value_or(domain::models::ResourcesData{}),
                                         *timeline, *settings, problem));
  if (!fixed) {
    return Fail("there is no quick fix for " + problem.code + " here");
  }
  ZELK_TRY(d_.timelineRepository->Save(*fixed));
  lock.unlock();
  ZELK_TRY(d_.eventEmitter->EmitUpdateStateTimeline());
  // The mended timeline is checked as saved, without reading it back.
  return CheckTimeline(*fixed);
}

Result<std::vector<checks::TimelineProblem>> TimelineChecking::FitToFormat() {
  if (!d_.eventEmitter || !d_.lock) return Fail("fitting the timeline needs a session");
  // Same order as QuickFix: load and save under the lock, then announce and check after releasing
  // it.
  std::unique_lock lock(d_.lock->mutex);
  auto settings = ZELK_TRY(d_.projectSettingsRepository->Load());
  if (!settings) return Fail("project settings data not found");
  auto timeline = ZELK_TRY(d_.timelineRepository->Load());
  if (!timeline) return Fail("timeline data not found");
  auto resources = ZELK_TRY(d_.resourcesRepository->Load());
  auto fitted = ZELK_TRY(checks::FitToFormat(*d_.frameCalculator,
                                             resources.value_or(domain::models::ResourcesData{}),
                                             *timeline, *settings));
  // The fitted timeline is saved even when fitting moved nothing.
  ZELK_TRY(d_.timelineRepository->Save(fitted));
  lock.unlock();
  ZELK_TRY(d_.eventEmitter->EmitUpdateStateTimeline());
  return CheckTimeline(fitted);
}

std::shared_ptr<TimelineChecking> NewTimelineChecking(TimelineCheckingDependencies dependencies) {
  return std::make_shared<TimelineChecking>(std::move(dependencies));
}

}  // namespace zelk::usecase
