// The demo project: a newcomer sees what zelk does without an API key or a
// speech engine. It is built through the same operations as a user's project.
#include "app/app.h"
#include "app/demo_media.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/base/temp_folder.h"
#include "backend/base/text.h"
#include "backend/domain/models/timeline_builder.h"

namespace zelk {

namespace {

using namespace domain::models::build;

// A white caption at the bottom centre, over the pictures.
domain::models::Event Caption(const std::string& content, const char* start, const char* end,
                              int64_t size) {
  return TextEvent(start, end, content, Style(size, "FFFFFF", 0.8, 1.2, "center", {0.5, 1.0}),
                   {{0.5, 0.86, std::nullopt}}, 2);
}

}  // namespace

// Reopens the newest stored demo when there is one, so asking for the demo again does not pile up
// copies; the name is used only when a new demo has to be made.
Status App::OpenDemoProject(const std::string& name) {
  // The demo made before, the newest one when there are several.
  if (auto projects = ListProjects(); projects) {
    const usecase::ProjectSummary* newest = nullptr;
    for (const auto& project : *projects) {
      // A demo whose summary records a problem is passed over; with equal creation times the first
      // one listed is kept, since the comparison is strict.
      if (project.demo && project.problem.empty() &&
          (!newest || project.createdAt > newest->createdAt)) {
        newest = &project;
      }
    }
    // The pointer aims into the listed projects, which stay alive until this if statement ends, so
    // the id is read before leaving it.
    if (newest) return OpenProject(newest->id);
  }
  // Reached both when no demo is usable and when listing the projects failed.
  return CreateDemoProject(name);
}

Status App::CreateDemoProject(const std::string& name) {
  auto folder = ZELK_TRY_WRAP(TempFolder::Create("", "zelk-demo-"),
                              "failed to create a folder for the demo media");
  auto media = ZELK_TRY_WRAP(MakeDemoMedia(folder->path(), 12), "failed to make the demo media");

  const std::string trimmed(TrimSpace(name));
  // A blank or all-space name becomes Demo.
  ZELK_TRY(CreateProject(trimmed.empty() ? "Demo" : trimmed));
  // The project just created is read back so that its stored data can be marked as a demo.
  auto project = CallPassThrough(*this, kGetProject);
  // A failed call and an empty answer both end the demo here.
  if (!project || !project->has_value()) return Fail("the demo project could not be read back");
  (*project)->demo = true;
  // This flag is what OpenDemoProject looks for, so it has to be stored for the demo to be found
  // again.
  ZELK_TRY(CallPassThrough(*this, kUpdateProject, **project));
  // Order matters: pictures, then the animation frames, then the music, because the ids below are
  // picked by position among the added resources.
  std::vector<std::string> files = media.pictures;
  files.insert(files.end(), media.animation.begin(), media.animation.end());
  files.push_back(media.music);
  auto added = ZELK_TRY(AddResources(files));
  const auto& resources = added.resources;
  // Since the ids are taken by index, any other count is refused rather than letting a picture
  // stand in for the ball or the music.
  if (resources.size() != 6) return Fail("the demo media could not all be added");
  const std::string morning = resources[0].id, noon = resources[1].id, evening = resources[2].id;
  const std::string ball1 = resources[3].id, ball2 = resources[4].id, music = resources[5].id;

  domain::models::ImageAnimationData bounce{
      .type = "linear", .linear = domain::models::LinearAnimationData{{ball1, ball2}}};
  ZELK_TRY(CreateImageAnimationResource("Bouncing ball", bounce));
  // The new animation's id is taken as the last resource in the list read right after creating it.
  auto withAnimation = CallPassThrough(*this, kGetResources);
  if (!withAnimation || !withAnimation->has_value()) return Fail("the demo animation is missing");
  const std::string animation = (*withAnimation)->resources.back().id;

  // The pictures change at 0, 4 and 8 seconds and each caption runs over one of those four-second
  // spans, while the ball is sized at 0.2 of the frame width against 1.0 for the pictures.
  const auto timeline = Timeline({
      SizedByFrameWidth(
          ImageEvent("00:00:00.0", "00:00:12.0",
                     {ImageEntry(morning, "00:00:00.0"), ImageEntry(noon, "00:00:04.0"),
                      ImageEntry(evening, "00:00:08.0")},
                     {{0.5, 0.5, std::nullopt}}, {"top-left", "center"}),
          1.0),
      // The ball bounces along the top, from the right towards the middle.
      SizedByFrameWidth(ImageEvent("00:00:01.0", "00:00:11.0",
                                   {DurationPerLoopEntry(animation, 1000, "00:00:01.0")},
                                   {{0.97, 0.05, std::nullopt}, {0.6, 0.05, std::nullopt}},
                                   {"top-left", "top-right"}, 1),
                        0.2),
      Caption("ようこそ zelk へ — Welcome to zelk", "00:00:00.0", "00:00:04.0", 48),
      Caption("言葉を書くと、動画になります。\nWrite a few words, get a video.", "00:00:04.0",
              "00:00:08.0", 40),
      Caption("画像・音楽・字幕をAIが並べます\nAI arranges pictures, music and captions",
              "00:00:08.0", "00:00:12.0", 40),
      AudioEvent(music, "00:00:00.0", "00:00:12.0", 0.6),
  });
  // The whole timeline is stored in one call, once every resource id it names is known.
  ZELK_TRY(CallPassThrough(*this, kUpdateTimeline, timeline));
  // The demo opens as it was made: building it is nothing to undo.
  if (auto current = CurrentSession(); current.sessionScope)
    forgetTimelineHistory(current.sessionScope);
  Log(LogLevel::Info, "Demo project created");
  return Ok();
}

}  // namespace zelk
