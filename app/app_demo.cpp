// The demo project: a newcomer sees what zelk does without an API key or a
// speech engine. It is built through the same operations as a user's project.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/demo_media.h"
#include "backend/base/log.h"
#include "backend/base/temp_folder.h"
#include "backend/domain/models/json_codec.h"

namespace zelk {

using nlohmann::json;

namespace {

json Position(const std::string& frame, const std::string& object, json values) {
  return {{"anchor", {{"frame", frame}, {"object", object}}}, {"values", std::move(values)}};
}

json WidthSize(double width) {
  return {{"type", "keepAspectByFrameWidth"}, {"keepAspectByFrameWidth", {{"values", json::array({{{"width", width}}})}}}};
}

json Caption(const std::string& content, const std::string& start, const std::string& end, int size) {
  return {{"type", "text"},
          {"text",
           {{"content", content},
            {"startTime", start},
            {"endTime", end},
            {"zIndex", 2},
            {"position", Position("top-left", "top-left", json::array({{{"x", 0.5}, {"y", 0.86}}}))},
            {"style",
             {{"fontSize", size},
              {"fontColor", "FFFFFF"},
              {"maxWidth", 0.8},
              {"lineSpacing", 1.2},
              {"align", "center"},
              {"anchor", {{"x", 0.5}, {"y", 1.0}}}}}}}};
}

}  // namespace

Status App::OpenDemoProject() {
  auto folder = TempFolder::Create("", "zelk-demo-");
  if (!folder) return FailWrap("failed to create a folder for the demo media", folder.error());
  auto media = MakeDemoMedia((*folder)->path(), 12);
  if (!media) return FailWrap("failed to make the demo media", media.error());

  ZELK_TRY(CreateNewProject());
  std::vector<std::string> files = media->pictures;
  files.insert(files.end(), media->animation.begin(), media->animation.end());
  files.push_back(media->music);
  auto added = AddResources(files);
  if (!added) return Fail(added.error());
  const auto& resources = added->resources;
  if (resources.size() != 6) return Fail("the demo media could not all be added");
  const std::string morning = resources[0].id, noon = resources[1].id, evening = resources[2].id;
  const std::string ball1 = resources[3].id, ball2 = resources[4].id, music = resources[5].id;

  domain::models::ImageAnimationData bounce{.type = "linear",
                                            .linear = domain::models::LinearAnimationData{{ball1, ball2}}};
  ZELK_TRY(CreateImageAnimationResource("Bouncing ball", bounce));
  auto withAnimation = GetResources();
  if (!withAnimation || !withAnimation->has_value()) return Fail("the demo animation is missing");
  const std::string animation = (*withAnimation)->resources.back().id;

  json timeline = json::array();
  timeline.push_back(
      {{"type", "image"},
       {"image",
        {{"startTime", "00:00:00.0"},
         {"endTime", "00:00:12.0"},
         {"zIndex", 0},
         {"position", Position("top-left", "center", json::array({{{"x", 0.5}, {"y", 0.5}}}))},
         {"size", WidthSize(1.0)},
         {"resources", json::array({{{"type", "image"}, {"startTime", "00:00:00.0"}, {"resourceId", morning}, {"image", json::object()}},
                                    {{"type", "image"}, {"startTime", "00:00:04.0"}, {"resourceId", noon}, {"image", json::object()}},
                                    {{"type", "image"}, {"startTime", "00:00:08.0"}, {"resourceId", evening}, {"image", json::object()}}})}}}});
  timeline.push_back(
      {{"type", "image"},
       {"image",
        {{"startTime", "00:00:01.0"},
         {"endTime", "00:00:11.0"},
         {"zIndex", 1},
         {"position", Position("top-left", "top-right", json::array({{{"x", 0.97}, {"y", 0.05}}, {{"x", 0.6}, {"y", 0.05}}}))},
         {"size", WidthSize(0.2)},
         {"resources", json::array({{{"type", "imageAnimation"},
                                     {"startTime", "00:00:01.0"},
                                     {"resourceId", animation},
                                     {"imageAnimation", {{"type", "durationPerLoop"}, {"durationPerLoop", {{"duration", 1000}}}}}}})}}}});
  timeline.push_back(Caption("ようこそ zelk へ — Welcome to zelk", "00:00:00.0", "00:00:04.0", 48));
  timeline.push_back(Caption("言葉を書くと、動画になります。\nWrite a few words, get a video.", "00:00:04.0", "00:00:08.0", 40));
  timeline.push_back(Caption("画像・音楽・字幕をAIが並べます\nAI arranges pictures, music and captions", "00:00:08.0", "00:00:12.0", 40));
  timeline.push_back({{"type", "audio"},
                      {"audio",
                       {{"resourceId", music},
                        {"startTime", "00:00:00.0"},
                        {"endTime", "00:00:12.0"},
                        {"volume", 0.6},
                        {"loop", false}}}});
  auto document = domain::models::DecodeJson<domain::models::TimelineData>(json{{"timeline", timeline}}.dump());
  if (!document) return FailWrap("failed to build the demo timeline", document.error());
  ZELK_TRY(UpdateTimeline(*document));
  Log("Demo project created");
  return Ok();
}

}  // namespace zelk
