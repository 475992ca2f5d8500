/*
 * App's voicing and resource commands resolve their use cases from the open session. Both voicing
 * jobs take a shared "ai" hold on the project folder and mark themselves in `aiJobs_` while they
 * run, which is what makes `DeleteProject` refuse the project meanwhile. `AddResources` hands the
 * paths to the import and afterwards deletes the uploaded copies kept under the staging folder,
 * whether or not the import succeeded.
 */
#include "app/app.h"

#include <filesystem>

#include "app/app_support.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/usecase/resource_addition.h"
#include "backend/usecase/voices.h"

namespace zelk {

using namespace domain::models;

// ------------------------------------------------------------ voices

Result<domain::services::CompletionReport> App::RevoiceSpeech() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::SpeechRevoicing>(SessionCheck::SessionAndScope));
  auto held = ZELK_TRY(holdProject("ai"));
  Running running(aiJobs_);
  return Logged(useCase->RevoiceSpeech(), "Failed to voice the speech lines again");
}

Result<domain::services::CompletionReport> App::VoiceTimeline() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::SpeechRevoicing>(SessionCheck::SessionAndScope));
  auto held = ZELK_TRY(holdProject("ai"));
  Running running(aiJobs_);
  return Logged(useCase->VoiceTimeline(), "Failed to voice the speech lines");
}

// ------------------------------------------------------------ resources

Result<ResourcesData> App::AddResources(const std::vector<std::string>& paths) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ResourceAddition>(SessionCheck::SessionAndScope));
  auto added = useCase->AddResources(paths);
  // The staged copies are removed before the outcome is checked, so a failed import also loses its
  // uploads.
  forgetUploads(paths);
  if (!added) {
    Log(LogLevel::Error, "Failed to add resources: " + added.error().Text());
    return added;
  }
  Log(LogLevel::Info,
      "Successfully added " + std::to_string(added->resources.size()) + " resources");
  return added;
}

void App::forgetUploads(const std::vector<std::string>& paths) {
  std::string staging;
  {
    std::lock_guard lock(contextMutex_);
    // The folder is copied under `contextMutex_`, so the file removals below run without holding
    // the lock.
    staging = stagingFolder_;
  }
  // With no staging folder, no path is touched.
  if (staging.empty()) return;
  // An uploaded file is a copy for this one import: once the project holds
  // its own copy (or the import refused it), it goes.
  for (const std::string& path : paths) {
    const std::string clean = CleanPath(path);
    // The trailing '/' keeps a sibling folder whose name only starts with the staging name from
    // matching. For example, with staging "/s", "/s2/a.png" is skipped and "/s/u1/a.png" is
    // removed.
    if (clean.rfind(staging + "/", 0) != 0) continue;
    std::error_code ignored;
    std::filesystem::remove(clean, ignored);
    const std::string folder = clean.substr(0, clean.rfind('/'));
    // Only the file's own folder is tried, not the folders above it, and the staging folder itself
    // is kept.
    if (folder != staging) std::filesystem::remove(folder, ignored);  // only when empty
  }
}

Result<ResourcesData> App::RemoveResource(const std::string& id) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ResourceDeletion>(SessionCheck::SessionAndScope));
  auto removed = useCase->RemoveResource(id);
  if (!removed) {
    Log(LogLevel::Error, "Failed to remove resource " + id + ": " + removed.error().Text());
    return removed;
  }
  Log(LogLevel::Info, "Successfully removed resource " + id);
  return removed;
}

Status App::CreateImageAnimationResource(const std::string& name, const ImageAnimationData& data) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::ImageAnimationCreation>(SessionCheck::SessionAndScope));
  auto created = useCase->CreateImageAnimationResource(name, data);
  if (!created) {
    Log(LogLevel::Error, "Failed to create image animation resource: " + created.error().Text());
    return created;
  }
  Log(LogLevel::Info, "Successfully created image animation resource: " + name);
  return Ok();
}

}  // namespace zelk
