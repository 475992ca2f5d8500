/*
 * Tests the JSON codec for the stored model documents. Golden files are decoded into their typed
 * structs and encoded again, and the output must match the file byte for byte. Other cases check
 * which fields are left out when absent or at their default, how decode errors name the path of
 * the failing value, that integer fields refuse any number that is not a plain integer, that
 * unknown keys are dropped, and how timestamps and frame elements are written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models {
namespace {

// Reads a golden file from the source tree named by ZELK_SOURCE_DIR. A missing file yields an
// empty string, which ExpectRoundTrip turns into a failure rather than a pass.
std::string Golden(const std::string& name) {
  std::ifstream file(std::string(ZELK_SOURCE_DIR) + "/tests/domain/models/golden/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Reads a golden document and writes it back: the bytes must be identical.
template <class T>
void ExpectRoundTrip(const std::string& name) {
  std::string text = Golden(name);
  ASSERT_FALSE(text.empty()) << name;
  auto document = DecodeJson<T>(text);
  ASSERT_TRUE(document) << name << ": " << document.error().Text();
  auto written = EncodeJson(*document);
  ASSERT_TRUE(written);
  // Byte equality means the encoder must reproduce the golden files' key order, indentation and
  // number formatting, not just the same values.
  EXPECT_EQ(*written, text) << name;
}

TEST(ModelsJsonTest, StoredDocumentsRoundTripByteForByte) {
  ExpectRoundTrip<ResourcesData>("resources.json");
  ExpectRoundTrip<ResourcesData>("resources_null.json");
  ExpectRoundTrip<ProjectData>("project.json");
  ExpectRoundTrip<ProjectData>("project_demo.json");
  ExpectRoundTrip<ProjectSettingData>("project-settings.json");
  ExpectRoundTrip<ProjectSettingData>("project-settings_voices.json");
  ExpectRoundTrip<ProjectSettingData>("project-settings_publishing.json");
  ExpectRoundTrip<ResourcesData>("resources_phrases.json");
  ExpectRoundTrip<ProjectData>("project_rendered.json");
  ExpectRoundTrip<AppSettingsData>("app-settings.json");
  ExpectRoundTrip<TimelineData>("timeline.json");
  ExpectRoundTrip<TimelineData>("timeline_transitions.json");
  ExpectRoundTrip<ResourcesData>("resources_video.json");
  ExpectRoundTrip<TimelineData>("timeline_video.json");
  ExpectRoundTrip<TimelineData>("timeline_fades.json");
}

TEST(ModelsJsonTest, VideoClipsAreReadWithTheirMeasuresAndEntriesWithTheirDefaultsLeftOut) {
  auto resources = DecodeJson<ResourcesData>(Golden("resources_video.json"));
  ASSERT_TRUE(resources) << resources.error().Text();
  // The first clip carries its measures: width 1080, height 1920, duration 12480 and an audio
  // flag. The second clip has no meta at all.
  EXPECT_EQ(resources->resources[0].video->meta,
            (VideoMeta{.width = 1080, .height = 1920, .duration = 12480, .hasAudio = true}));
  EXPECT_FALSE(resources->resources[1].video->meta);

  auto timeline = DecodeJson<TimelineData>(Golden("timeline_video.json"));
  ASSERT_TRUE(timeline) << timeline.error().Text();
  const auto& entries = timeline->timeline[0].image->resources;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].video->trimStart->ToMilliseconds(), 1500);
  EXPECT_EQ(entries[0].video->volume, 0.4);
  EXPECT_EQ(entries[0].video->loop, true);
  // An entry whose video object holds only defaults decodes to a present, default VideoEventData.
  // The third entry, with no video key, decodes to an absent one.
  EXPECT_EQ(entries[1].video, VideoEventData{});
  EXPECT_FALSE(entries[2].video);
  EXPECT_EQ(entries[1].transition->type, "crossfade");
}

TEST(ModelsJsonTest, VoicesAreReadByLabelAndLeftOutWhileEmpty) {
  auto settings = DecodeJson<ProjectSettingData>(Golden("project-settings_voices.json"));
  ASSERT_TRUE(settings) << settings.error().Text();
  ASSERT_EQ(settings->voices.size(), 2u);
  // Voices are keyed by label. Fields left out in the file, such as the narrator's scales, take
  // the struct defaults.
  EXPECT_EQ(settings->voices.at("guide"), (VoiceSettings{.styleId = 3, .speedScale = 1.25, .pitchScale = -0.05}));
  EXPECT_EQ(settings->voices.at("narrator"), (VoiceSettings{.styleId = 2}));
  // Once the map is emptied, no voices key is written, and the default layout indents by two
  // spaces.
  settings->voices.clear();
  EXPECT_EQ(*EncodeJson(*settings), R"({
  "video": {
    "width": 1080,
    "height": 1920,
    "fps": 30
  }
})");
  // A voice that is not an object names where it is.
  auto wrong = DecodeJson<ProjectSettingData>(R"({"video":{},"voices":{"narrator":3}})");
  ASSERT_FALSE(wrong);
  // The error text carries the path to the failing value, with the map key in brackets.
  EXPECT_NE(wrong.error().Text().find("voices[narrator]"), std::string::npos) << wrong.error().Text();
}

TEST(ModelsJsonTest, PublishingSettingsAreReadAndEachIsLeftOutAtItsDefault) {
  auto settings = DecodeJson<ProjectSettingData>(Golden("project-settings_publishing.json"));
  ASSERT_TRUE(settings) << settings.error().Text();
  EXPECT_EQ(settings->render->quality, "high");
  EXPECT_EQ(settings->render->subtitles, (SubtitleChoice{.srt = true, .vtt = false, .track = true}));
  EXPECT_TRUE(settings->captions->speech);
  EXPECT_EQ(settings->captions->style->outlineWidth, 0);  // present: no outline, not the automatic one
  EXPECT_EQ(settings->captions->style->fontColor, "");
  // Defaults are not written: a style with nothing but defaults, and
  // settings without render and captions, are as before.
  settings->captions->style = CaptionStyle{};
  settings->render.reset();
  // The compact layout writes no whitespace, so the whole text can be compared exactly.
  EXPECT_EQ(*EncodeJson(*settings, JsonLayout::Compact),
            R"({"video":{"width":1080,"height":1920,"fps":30},"captions":{"speech":true,"highlight":"FFD400","style":{}}})");
  settings->captions.reset();
  // With both optional blocks removed, only the video block remains.
  EXPECT_EQ(*EncodeJson(*settings, JsonLayout::Compact), R"({"video":{"width":1080,"height":1920,"fps":30}})");
}

TEST(ModelsJsonTest, TransitionsAndEasingsAreReadAndLeftOutWhileAbsent) {
  auto document = DecodeJson<TimelineData>(Golden("timeline_transitions.json"));
  ASSERT_TRUE(document) << document.error().Text();
  const ImageEvent& image = *document->timeline[0].image;
  EXPECT_EQ(image.position.easing, "ease-in-out");
  EXPECT_EQ(image.size.easing, "ease-out");
  ASSERT_TRUE(image.transition && image.transition->in);
  EXPECT_EQ(image.transition->in->type, "fade");
  // The duration is a time text turned into seconds as a double, hence the double comparison.
  EXPECT_DOUBLE_EQ(image.transition->in->duration.ToSeconds(), 0.8);
  EXPECT_FALSE(image.transition->out);
  EXPECT_FALSE(image.resources[0].transition);
  ASSERT_TRUE(image.resources[1].transition);
  EXPECT_EQ(image.resources[1].transition->type, "crossfade");
  EXPECT_EQ(document->timeline[1].text->transition->out->type, "zoom");

  // Taken away again, nothing of them is written.
  TimelineData plain = *document;
  plain.timeline[0].image->transition.reset();
  plain.timeline[0].image->position.easing.clear();
  plain.timeline[0].image->size.easing.clear();
  plain.timeline[0].image->resources[1].transition.reset();
  plain.timeline[1].text->transition.reset();
  auto written = EncodeJson(plain);
  ASSERT_TRUE(written);
  // Searching the whole text for the key names shows that neither an empty transition object nor
  // an empty easing string is written.
  EXPECT_EQ(written->find("transition"), std::string::npos);
  EXPECT_EQ(written->find("easing"), std::string::npos);
}

// An audio event's fades are kept as written (a fade of 0 that was written
// included) and, taken away, leave the event as it was before they existed.
TEST(ModelsJsonTest, AudioFadesAreReadAndLeftOutWhileAbsent) {
  auto document = DecodeJson<TimelineData>(Golden("timeline_fades.json"));
  ASSERT_TRUE(document) << document.error().Text();
  const AudioEvent& music = *document->timeline[0].audio;
  EXPECT_EQ(music.fadeIn->ToMilliseconds(), 1500);
  EXPECT_EQ(music.fadeOut->ToMilliseconds(), 3000);
  EXPECT_FALSE(document->timeline[1].audio->fadeIn);
  // A fadeOut written as zero decodes to a present value of 0 ms, not to an absent fade.
  EXPECT_EQ(document->timeline[1].audio->fadeOut->ToMilliseconds(), 0);

  document->timeline[0].audio->fadeIn.reset();
  document->timeline[0].audio->fadeOut.reset();
  document->timeline[1].audio->fadeOut.reset();
  // The encoded audio event keeps its fields in their written order and has no fade keys once its
  // fade is reset.
  EXPECT_EQ(*EncodeJson(document->timeline[1], JsonLayout::Compact),
            R"({"type":"audio","audio":{"resourceId":"a1b2c3d4-1b2c-11ef-9c3a-0242ac120002","startTime":"00:00:02.000","endTime":"00:00:04.000","volume":1,"loop":false}})");
  // No fade key remains anywhere in the document once all three fades are reset.
  EXPECT_EQ(EncodeJson(*document)->find("fade"), std::string::npos);
}

TEST(ModelsJsonTest, ResourceWithoutDataObjectsHasOnlyThreeKeys) {
  Resource resource{.id = "a", .name = "n&m", .type = "video"};
  auto text = EncodeJson(resource, JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"id":"a","name":"n\u0026m","type":"video"})");
  auto back = DecodeJson<Resource>(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "n&m");
}

TEST(ModelsJsonTest, IntegerFieldsRefuseFractionsExponentsAndStrings) {
  // The three bad inputs are a fraction, an exponent form and a quoted number. Each must fail, and
  // its error must name video.fps.
  for (const char* bad : {R"({"video":{"fps":29.97}})", R"({"video":{"fps":1e2}})", R"({"video":{"fps":"30"}})"}) {
    auto settings = DecodeJson<ProjectSettingData>(bad);
    ASSERT_FALSE(settings) << bad;
    EXPECT_NE(settings.error().Text().find("video.fps"), std::string::npos) << settings.error().Text();
  }
  // A plain integer passes, so the failures above come from the value's form alone.
  EXPECT_TRUE(DecodeJson<ProjectSettingData>(R"({"video":{"fps":30}})"));
}

TEST(ModelsJsonTest, UnknownKeysAreDroppedAndMissingKeysLeftEmpty) {
  auto timeline = DecodeJson<TimelineData>(
      R"({"timeline":[{"type":"audio","extra":1,"audio":{"resourceId":"r","startTime":"00:00:00.0","endTime":"00:00:01.0","volume":1,"loop":false,"more":true}}]})");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  auto text = EncodeJson(*timeline, JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("extra"), std::string::npos);
  EXPECT_EQ(text->find("more"), std::string::npos);
  auto empty = DecodeJson<TimelineData>("{}");
  ASSERT_TRUE(empty);
  // An empty object decodes and leaves timeline in its null state.
  EXPECT_TRUE(empty->timeline.IsNull());
  // A null timeline is written as an explicit null, not left out.
  EXPECT_EQ(*EncodeJson(*empty, JsonLayout::Compact), R"({"timeline":null})");
}

TEST(ModelsJsonTest, TimelineAnimationWithoutItemsIsAnEmptyObject) {
  Resource resource{.id = "a", .name = "anim", .type = "imageAnimation"};
  resource.imageAnimation = ImageAnimationData{.type = "timeline", .timeline = TimelineAnimationData{}};
  auto text = EncodeJson(resource, JsonLayout::Compact);
  ASSERT_TRUE(text);
  // A timeline animation without items encodes as an empty object.
  EXPECT_EQ(*text, R"({"id":"a","name":"anim","type":"imageAnimation","imageAnimation":{"type":"timeline","timeline":{}}})");
}

TEST(ModelsJsonTest, TimestampsKeepTheirOffsetAndDropZeroFractions) {
  struct Case {
    const char* text;
  };
  // Each text keeps its own offset and fraction digits through Parse and Format, with up to nine
  // fraction digits and a leap day.
  for (const char* text : {"2024-05-01T10:20:30+09:00", "2024-05-01T10:20:30.5Z", "1999-12-31T23:59:59.123456789-05:30",
                           "2024-02-29T00:00:00.1Z"}) {
    auto stamp = Timestamp::Parse(text);
    ASSERT_TRUE(stamp) << text;
    EXPECT_EQ(stamp->Format(), text);
  }
  auto trailing = Timestamp::Parse("2024-05-01T10:20:30.500000Z");
  ASSERT_TRUE(trailing);
  // Trailing zeros of the fraction are dropped, so .500000 is written as .5.
  EXPECT_EQ(trailing->Format(), "2024-05-01T10:20:30.5Z");
  auto a = Timestamp::Parse("2024-05-01T10:00:00+09:00");
  auto b = Timestamp::Parse("2024-05-01T01:00:00Z");
  // Ten o'clock at +09:00 and one o'clock UTC are the same instant, so their unixSeconds match
  // although their offsets differ.
  EXPECT_EQ(a->unixSeconds, b->unixSeconds);
  // A space in place of the T separator is refused.
  EXPECT_FALSE(Timestamp::Parse("2024-05-01 10:00:00Z"));
}

TEST(ModelsJsonTest, FrameElementsLeaveOutImageAndEmptyText) {
  Frame frame{.number = 3, .time = 0.6};
  DrawElement picture;
  picture.resource = Resource{.id = "r", .name = "p", .type = "image"};
  picture.width = 10;
  picture.picturePath = "images/p.png";
  DrawElement text;
  text.textContent = "hello";
  text.textStyle = TextStyle{.fontSize = 24, .fontColor = "FFFFFF"};
  // The frame holds one picture element, with a resource, a width and a picture path, and one text
  // element with content and a style.
  frame.elements = {picture, text};
  auto json = EncodeJson(frame, JsonLayout::Compact);
  ASSERT_TRUE(json);
  // Neither an image key nor the picture path appears in the encoded frame.
  EXPECT_EQ(json->find("\"image\":"), std::string::npos);
  EXPECT_EQ(json->find("images/p.png"), std::string::npos);
  // Finds where the second element starts, so the next check looks only at the first element's
  // text.
  size_t second = json->find("},{\"resource\"");
  ASSERT_NE(second, std::string::npos);
  // The picture element has no text, so no textContent key is written for it.
  EXPECT_EQ(json->substr(0, second).find("textContent"), std::string::npos);
  // The text element has no resource, yet it still gets a resource object with three empty
  // strings.
  EXPECT_NE(json->find(R"("resource":{"id":"","name":"","type":""})"), std::string::npos);
  EXPECT_NE(json->find(R"("textContent":"hello")"), std::string::npos);
}

}  // namespace
}  // namespace zelk::domain::models
