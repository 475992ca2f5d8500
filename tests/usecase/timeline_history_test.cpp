/*
 * Tests the timeline undo and redo history against a real session folder, comparing the raw bytes
 * of timeline.json before and after each step. HistoryFixture builds a TimelineHistory over the
 * folder's history repository and wraps the stored timeline repository in a
 * RecordingTimelineRepository, so every save through it is recorded. TimelineUpdate saves new
 * timelines and TimelineHistoryStep undoes and redoes them; both share the fixture's emitter and
 * lock. Calling rebuild makes new instances over the same folder, so a test can check what the
 * history keeps across a restart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/di/setup.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/usecase/document_update.h"
#include "backend/usecase/resource_addition.h"
#include "backend/usecase/timeline_history_use_cases.h"
#include "tests/support/session_fixture.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk::usecase {
namespace {

using domain::models::TimelineData;
using domain::services::RecordingTimelineRepository;
using domain::services::TimelineHistory;
using nlohmann::json;
using namespace zelk::testing;

// Decodes a JSON array of events, wrapped by TimelineJson, into TimelineData with the models' JSON
// codec, so each test can state a timeline in a line.
TimelineData Timeline(const json& events) { return *domain::models::DecodeJson<TimelineData>(TimelineJson(events)); }

// The session's timeline as its users receive it: the stored one, recorded in
// the history in the session folder.
struct HistoryFixture {
  HistoryFixture() { rebuild(); }
  // New instances over the same folder, as after a restart.
  void rebuild() {
    // The history is built first because the recording repository and the step both take it; the
    // recording repository wraps f.timeline, so a save made through `timeline` becomes a history
    // step.
    history = std::make_shared<TimelineHistory>(
        infrastructure::repository::NewTimelineHistoryRepository(f.provider), f.emitter,
        f.resources);
    timeline = std::make_shared<RecordingTimelineRepository>(f.timeline, history);
    update = std::make_shared<TimelineUpdate>(timeline, f.emitter, f.lock);
    step = std::make_shared<TimelineHistoryStep>(timeline, history, f.emitter, f.lock);
  }
  // The stored file's exact bytes, so a restored version is checked byte for byte and not after
  // decoding.
  std::string stored() { return ReadFile(f.folder + "/timeline.json"); }

  // Holds the session folder, provider, emitter, lock and resources; rebuild keeps it, so the
  // folder and the emitter's record outlast a rebuild.
  SessionFixture f;
  std::shared_ptr<TimelineHistory> history;
  std::shared_ptr<RecordingTimelineRepository> timeline;
  std::shared_ptr<TimelineUpdate> update;
  std::shared_ptr<TimelineHistoryStep> step;
};

TEST(TimelineHistoryTest, UndoRestoresTheEarlierBytesAndRedoTheLaterOnes) {
  HistoryFixture h;
  // Written by hand, in a form our writer would not produce.
  const std::string handWritten = "{ \"timeline\": [ ],\n \"note\": \"kept byte for byte\" }\n";
  // This hand-written file is the state before the first update, so two undos must give these
  // exact bytes back, spacing and the extra "note" key included.
  WriteFile(h.f.folder + "/timeline.json", handWritten);
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("one")}))));
  const std::string one = h.stored();
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("two")}))));
  const std::string two = h.stored();

  auto state = h.step->Undo();
  ASSERT_TRUE(state) << state.error().Text();
  EXPECT_EQ(h.stored(), one);
  // One undo leaves one step back (to the hand-written file) and one step forward (to "two").
  EXPECT_EQ(state->undo, 1);
  EXPECT_EQ(state->redo, 1);
  ASSERT_TRUE(h.step->Undo());
  EXPECT_EQ(h.stored(), handWritten);
  // Nothing more to undo: nothing changes.
  state = h.step->Undo();
  // An undo with nothing left still succeeds, and the counts show both steps are now on the redo
  // side.
  ASSERT_TRUE(state);
  EXPECT_EQ(h.stored(), handWritten);
  EXPECT_EQ(state->undo, 0);
  EXPECT_EQ(state->redo, 2);

  ASSERT_TRUE(h.step->Redo());
  ASSERT_TRUE(h.step->Redo());
  EXPECT_EQ(h.stored(), two);
  // Each step announces the restored timeline and the changed history.
  auto names = h.f.emitter->Names();
  // Two updates and four real steps (two undos, two redos) each announce once; the undo that had
  // nothing to undo adds nothing, so the count is 6 and not 7.
  EXPECT_EQ(std::count(names.begin(), names.end(), "updateStateTimeline"), 2 + 4);
  EXPECT_EQ(std::count(names.begin(), names.end(), "updateStateTimelineHistory"), 2 + 4);
}

TEST(TimelineHistoryTest, ANewChangeForgetsWhatCouldBeRedoneAndAnUnchangedSaveIsNoStep) {
  HistoryFixture h;
  ASSERT_TRUE(h.update->Update(Timeline(json::array())));
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("one")}))));
  ASSERT_TRUE(h.step->Undo());
  ASSERT_EQ(h.step->GetTimelineHistory()->redo, 1);
  // A new change after an undo drops the redo step; saving the same timeline again adds no step.
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("other")}))));
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("other")}))));
  auto state = h.step->GetTimelineHistory();
  // The one undo step left leads from "other" back to the empty timeline of the first update.
  EXPECT_EQ(state->undo, 1);
  EXPECT_EQ(state->redo, 0);
}

TEST(TimelineHistoryTest, KeepsTheLastFiftyVersionsAcrossARestart) {
  HistoryFixture h;
  ASSERT_TRUE(h.update->Update(Timeline(json::array())));
  std::vector<std::string> versions{h.stored()};
  // 60 updates give 61 stored versions counting the first, more than the 50 the history keeps.
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("v" + std::to_string(i))}))));
    versions.push_back(h.stored());
  }
  // New instances read the history back from the session folder.
  h.rebuild();
  EXPECT_EQ(h.step->GetTimelineHistory()->undo, 50);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(h.step->Undo());
  // Fifty undos from the newest of 61 versions reach versions[10], the timeline saved as "v9";
  // anything older was dropped.
  EXPECT_EQ(h.stored(), versions[versions.size() - 51]);
  EXPECT_EQ(h.step->GetTimelineHistory()->undo, 0);
}

TEST(TimelineHistoryTest, AllSavesOfAGroupAreOneStep) {
  HistoryFixture h;
  ASSERT_TRUE(h.update->Update(Timeline(json::array())));
  const std::string before = h.stored();
  {
    // The group ends when this object is destroyed at the closing brace; the three saves go
    // straight through the recording repository.
    auto group = h.history->BeginGroup();
    ASSERT_TRUE(h.timeline->Save(Timeline(json::array({SpeechEventJson("a", "s")}))));
    ASSERT_TRUE(h.timeline->Save(Timeline(json::array({SpeechEventJson("a", "s", "00:00:01.0")}))));
    ASSERT_TRUE(h.timeline->Save(Timeline(json::array({SpeechEventJson("a", "s", "00:00:02.0")}))));
  }
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("after")}))));
  // The group is one step and the "after" update is the other, so two undos lead back to `before`.
  EXPECT_EQ(h.step->GetTimelineHistory()->undo, 2);
  ASSERT_TRUE(h.step->Undo());
  ASSERT_TRUE(h.step->Undo());
  EXPECT_EQ(h.stored(), before);
}

TEST(TimelineHistoryTest, AResetForgetsBothWaysAndSaysSoOnlyWhenThereWasAnything) {
  HistoryFixture h;
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("one")}))));
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("two")}))));
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("three")}))));
  ASSERT_TRUE(h.step->Undo());
  const std::string kept = h.stored();
  // Counts the history announcements made so far, to see whether Reset sends one.
  const auto announced = [&] {
    auto names = h.f.emitter->Names();
    return std::count(names.begin(), names.end(), "updateStateTimelineHistory");
  };
  const auto before = announced();
  // A history holding steps both ways announces its reset once.
  ASSERT_TRUE(h.history->Reset());
  EXPECT_EQ(announced(), before + 1);
  auto state = h.step->GetTimelineHistory();
  EXPECT_EQ(state->undo, 0);
  EXPECT_EQ(state->redo, 0);
  // The timeline itself stays as it is, and stays so after a restart.
  EXPECT_EQ(h.stored(), kept);
  h.rebuild();
  EXPECT_EQ(h.step->GetTimelineHistory()->undo, 0);
  // After a restart the history is still empty; an undo succeeds and changes nothing.
  ASSERT_TRUE(h.step->Undo());
  EXPECT_EQ(h.stored(), kept);
  // An empty history is reset without a word.
  ASSERT_TRUE(h.history->Reset());
  // The second reset finds an empty history and sends no announcement.
  EXPECT_EQ(announced(), before + 1);
}

TEST(TimelineHistoryTest, AFirstTimelineHasNothingToGoBackTo) {
  HistoryFixture h;
  // With no stored timeline, the first save has no earlier version to record, so no undo step
  // appears.
  std::filesystem::remove(h.f.folder + "/timeline.json");
  ASSERT_TRUE(h.update->Update(Timeline(json::array())));
  EXPECT_EQ(h.step->GetTimelineHistory()->undo, 0);
}

TEST(TimelineHistoryTest, EverySaveOfTheSessionScopePassesThroughTheHistory) {
  // Builds the app and session scopes as the program does, with no base dependency and a session
  // named "some-session", and checks that the resolved timeline repository is the recording one.
  auto app = di::SetupAppScope(di::SetupBaseContainer(nullptr));
  auto session = di::SetupSessionScope(app, {"some-session"});
  auto timeline = session->Resolve<domain::repository::TimelineRepository>();
  ASSERT_TRUE(timeline);
  EXPECT_NE(dynamic_cast<RecordingTimelineRepository*>(timeline->get()), nullptr);
}

// Removing a resource the timeline shows is a step: undo brings back its
// record byte for byte and its file, which stays while any kept step lists it.
TEST(TimelineHistoryTest, ARemovedResourceComesBackWithUndoAndItsFileGoesWhenForgotten) {
  HistoryFixture h;
  const std::string picture = h.f.folder + "/resources/images/pic.png";
  WriteFile(picture, PngHeader(8, 8));
  // Hand-written, in a form our writer would not produce.
  const std::string listed =
      "{\"resources\": [ {\"id\": \"pic\", \"name\": \"Beach\", \"type\": \"image\",\n"
      "  \"image\": {\"filePath\": \"images/pic.png\", \"meta\": {\"width\": 8, \"height\": 8}}} ]}\n";
  WriteFile(h.f.folder + "/resources.json", listed);
  ASSERT_TRUE(h.update->Update(Timeline(json::array({ImageEventJson("pic")}))));
  const std::string timeline = h.stored();
  // The deletion gets the recording timeline and the history, so removing a resource is recorded
  // as a step beside timeline saves.
  ResourceDeletion deletion(h.f.session, h.f.provider, h.f.emitter, h.f.resources, h.f.lock,
                            h.timeline, h.history);

  ASSERT_TRUE(deletion.RemoveResource("pic"));
  EXPECT_EQ(ReadFile(h.f.folder + "/resources.json").find("pic"), std::string::npos);
  // The picture file stays on disk while a kept step lists the removed record.
  EXPECT_TRUE(std::filesystem::exists(picture));
  EXPECT_EQ(h.history->State()->undo, 1);

  auto undone = h.step->Undo();
  ASSERT_TRUE(undone) << undone.error().Text();
  EXPECT_EQ(ReadFile(h.f.folder + "/resources.json"), listed);
  EXPECT_EQ(h.stored(), timeline);
  EXPECT_TRUE(std::filesystem::exists(picture));
  auto names = h.f.emitter->Names();
  EXPECT_EQ(names.back(), "updateStateTimeline");
  // The last announcement is the timeline, and the resources are announced among the last three.
  EXPECT_NE(std::find(names.end() - 3, names.end(), "updateStateResources"), names.end());

  // Redone, then the history forgotten (as when the project is opened again).
  ASSERT_TRUE(h.step->Redo());
  EXPECT_EQ(ReadFile(h.f.folder + "/resources.json").find("pic"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(picture));
  // Once the history is forgotten no step lists the record, so the picture is deleted.
  ASSERT_TRUE(h.history->Reset());
  EXPECT_FALSE(std::filesystem::exists(picture));
}

TEST(TimelineHistoryTest, AnUndoneRemovalKeepsItsFileWhenTheRedoIsForgotten) {
  HistoryFixture h;
  const std::string picture = h.f.folder + "/resources/images/pic.png";
  WriteFile(picture, PngHeader(8, 8));
  WriteFile(h.f.folder + "/resources.json",
            R"({"resources":[{"id":"pic","name":"Beach","type":"image",)"
            R"("image":{"filePath":"images/pic.png","meta":{"width":8,"height":8}}}]})");
  ResourceDeletion deletion(h.f.session, h.f.provider, h.f.emitter, h.f.resources, h.f.lock,
                            h.timeline, h.history);
  // No timeline yet: the removal is still a step.
  ASSERT_TRUE(deletion.RemoveResource("pic"));
  ASSERT_TRUE(h.step->Undo());
  EXPECT_NE(ReadFile(h.f.folder + "/resources.json").find("pic"), std::string::npos);
  // After the undo, this new change drops the redone removal, and resources.json lists "pic"
  // again.
  ASSERT_TRUE(h.update->Update(Timeline(json::array({ImageEventJson("pic")}))));
  ASSERT_TRUE(h.update->Update(Timeline(json::array({TextEventJson("new")}))));
  // The reset keeps the picture, since the project lists the resource again.
  ASSERT_TRUE(h.history->Reset());
  EXPECT_TRUE(std::filesystem::exists(picture));
}

}  // namespace
}  // namespace zelk::usecase
