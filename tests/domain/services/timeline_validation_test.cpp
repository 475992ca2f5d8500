/*
 * Tests that validateTimelineJSON checks a timeline document against the YAML schema text, decodes
 * it into TimelineData, and reports failures with the failed step, the JSON pointer, the keyword
 * and the reason. Helpers build small valid events (text, image, speech) as JSON. Each test
 * changes one member, then checks either the decoded values or fragments of the error text.
 * Validate wraps the events under a "timeline" key, so every error pointer begins with /timeline.
 * The SchemaAgainstTable class walks the schema, converted by YamlToJsonText, alongside the shape
 * text from ShapeOf to check that both name the same members with matching kinds.
 */
#include "backend/domain/services/timeline_validation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <functional>
#include <set>

#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_schema.h"

namespace zelk::domain::services {
namespace {

using nlohmann::json;

json TextEvent(const std::string& content) {
  // Parses a text event that carries every member the schema requires and then swaps in only the
  // content, so callers can vary the content while the rest of the event stays valid.
  json event = json::parse(R"({"type":"text","text":{"content":"","startTime":"00:00:00.0","endTime":"00:00:01.0","zIndex":0,
    "position":{"anchor":{"frame":"top-left","object":"top-left"},"values":[{"x":0.5,"y":0.5}]},
    "style":{"fontSize":24,"fontColor":"FFFFFF","maxWidth":0.8,"lineSpacing":1.2,"align":"center","anchor":{"x":0.5,"y":0.5}}}})");
  event["text"]["content"] = content;
  return event;
}

json ImageEvent() {
  // One resource entry of type image with an empty image object; later tests copy and reshape this
  // entry. Its resourceId is not a UUID, which ValidDocumentsPassAndDecode relies on.
  return json::parse(R"({"type":"image","image":{"startTime":"00:00:00.0","endTime":"00:00:05.0","zIndex":0,
    "position":{"anchor":{"frame":"top-left","object":"center"},"values":[{"x":0.5,"y":0.5}]},
    "size":{"type":"keepAspectByFrameWidth","keepAspectByFrameWidth":{"values":[{"width":0.5}]}},
    "resources":[{"type":"image","startTime":"00:00:00.0","resourceId":"not-a-uuid","image":{}}]}})");
}

json Speech(const std::string& text) {
  // A speech event whose text member is the one whose length limit is tested; speaker and times
  // are fixed.
  return json{{"type", "text2speech"},
              {"text2speech", {{"text", text}, {"speaker", "s1"}, {"startTime", "00:00:00.0"}, {"endTime", "00:00:01.0"}}}};
}

Result<models::TimelineData> Validate(const json& timeline) {
  // Wrapping the array as the "timeline" member makes the first event's pointer /timeline/0; every
  // call uses the real schema text, not a copy.
  return validateTimelineJSON(json{{"timeline", timeline}}.dump(), models::TimelineSchema());
}

std::string Repeat(const std::string& unit, int times) {
  // For times of zero or less the loop never runs and the result is empty.
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(TimelineValidationTest, SchemaTextStartsWithItsRootType) {
  // "type: object\n" is 13 characters, so the schema text must begin with exactly that root line.
  EXPECT_EQ(models::TimelineSchema().substr(0, 13), "type: object\n");
  auto json_text = YamlToJsonText(models::TimelineSchema());
  ASSERT_TRUE(json_text) << json_text.error().Text();
  json schema = json::parse(*json_text);
  // Quoted scalars stay strings even when they look like numbers.
  auto border = schema["properties"]["timeline"]["items"]["properties"]["text"]["properties"]["style"]["properties"]["borderColor"];
  EXPECT_EQ(border["default"], "000000");
  // The audio definition lists exactly five required members; adding or dropping one changes this
  // count.
  EXPECT_EQ(schema["definitions"]["AudioEvent"]["required"].size(), 5u);
  EXPECT_EQ(schema["properties"]["timeline"]["items"]["properties"]["type"]["enum"],
            json::array({"audio", "image", "text", "text2speech"}));
}

TEST(TimelineValidationTest, ValidDocumentsPassAndDecode) {
  // One event of each of three kinds, decoded in order, so index 0 is the image event.
  auto result = Validate(json::array({ImageEvent(), TextEvent("hello"), Speech("こんにちは")}));
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(result->timeline.size(), 3u);
  EXPECT_EQ(result->timeline[0].image->resources[0].resourceId, "not-a-uuid");  // formats are not asserted
}

TEST(TimelineValidationTest, ImageEventWithoutImageMemberPasses) {
  // The image member is optional: an event with only its type passes the schema and decodes with
  // image empty.
  auto result = Validate(json::array({json{{"type", "image"}}}));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_FALSE(result->timeline[0].image.has_value());
}

TEST(TimelineValidationTest, LengthsCountCharactersNotBytes) {
  // 1000 "あ" take 3000 bytes in UTF-8, so passing at 1000 and failing at 1001 shows maxLength
  // counts characters; the error must give both the pointer and the keyword.
  EXPECT_TRUE(Validate(json::array({Speech(Repeat("あ", 1000))})));
  auto too_long = Validate(json::array({Speech(Repeat("あ", 1001))}));
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().Text().find("/timeline/0/text2speech/text"), std::string::npos) << too_long.error().Text();
  EXPECT_NE(too_long.error().Text().find("maxLength"), std::string::npos);
}

TEST(TimelineValidationTest, ErrorsNameLocationKeywordAndReason) {
  struct Case {
    std::function<void(json&)> change;
    std::vector<std::string> fragments;
  };
  const Case cases[] = {
      {[](json& e) { e["image"]["startTime"] = "00:00:01.0000"; },
       {"JSON schema validation failed: at /timeline/0/image/startTime: keyword pattern:", "\"00:00:01.0000\"",
        "^([0-9]{2})"}},
      {[](json& e) { e["image"]["startTime"] = "00:60:01.0"; }, {"/timeline/0/image/startTime", "pattern"}},
      {[](json& e) { e["image"].erase("zIndex"); }, {"at /timeline/0/image: keyword required", "zIndex"}},
      {[](json& e) { e["type"] = "video"; }, {"at /timeline/0/type: keyword enum", "\"video\""}},
      {[](json& e) { e["image"]["zIndex"] = -1; }, {"/timeline/0/image/zIndex: keyword minimum"}},
      {[](json& e) { e["image"]["size"]["keepAspectByFrameWidth"]["values"][0]["width"] = 1.5; }, {"keyword maximum"}},
      {[](json& e) { e["image"]["zIndex"] = "1"; }, {"/timeline/0/image/zIndex: keyword type", "integer"}},
  };
  for (const auto& c : cases) {
    // A fresh event for each case, so one case's change never leaks into the next.
    json event = ImageEvent();
    c.change(event);
    auto result = Validate(json::array({event}));
    ASSERT_FALSE(result) << event.dump();
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(result.error().Text().find(fragment), std::string::npos) << result.error().Text() << "\nwanted: " << fragment;
    }
  }
}

TEST(TimelineValidationTest, VideoClipEntriesPassWithTheirMembersCheckedAndDecode) {
  // Turns the only resource entry into a video entry: the type changes, the image object goes and
  // a video object with all three members takes its place.
  json event = ImageEvent();
  json& entry = event["image"]["resources"][0];
  entry["type"] = "video";
  entry.erase("image");
  entry["video"] = {{"trimStart", "00:00:01.500"}, {"volume", 0.4}, {"loop", true}};
  // Copied after the reshaping, so this second entry also has type video.
  json bare = event["image"]["resources"][0];
  bare["startTime"] = "00:00:02.000";
  bare.erase("video");  // every member has a default
  event["image"]["resources"].push_back(bare);
  auto result = Validate(json::array({event}));
  ASSERT_TRUE(result) << result.error().Text();
  const auto& entries = result->timeline[0].image->resources;
  ASSERT_TRUE(entries[0].video);
  // "00:00:01.500" decodes to 1500 ms, so the fraction here is read as milliseconds.
  EXPECT_EQ(entries[0].video->trimStart->ToMilliseconds(), 1500);
  EXPECT_EQ(entries[0].video->volume, 0.4);
  EXPECT_EQ(entries[0].video->loop, true);
  // The second entry had no video member, so its decoded video is empty rather than filled with
  // defaults.
  EXPECT_FALSE(entries[1].video);

  // Volume is bounded on both sides (1.5 breaks maximum, -0.1 breaks minimum), trimStart must
  // match the time pattern, and loop must be a boolean, not a word.
  const std::pair<json, std::string> refused[] = {
      {{{"volume", 1.5}}, "/timeline/0/image/resources/0/video/volume: keyword maximum"},
      {{{"volume", -0.1}}, "/timeline/0/image/resources/0/video/volume: keyword minimum"},
      {{{"trimStart", "1.5"}}, "/timeline/0/image/resources/0/video/trimStart: keyword pattern"},
      {{{"loop", "yes"}}, "/timeline/0/image/resources/0/video/loop: keyword type"},
  };
  for (const auto& [video, fragment] : refused) {
    // Each refusal replaces the first entry's video object on a copy, so the second entry stays
    // valid and only one error is expected.
    json wrong = event;
    wrong["image"]["resources"][0]["video"] = video;
    auto failed = Validate(json::array({wrong}));
    ASSERT_FALSE(failed) << video.dump();
    EXPECT_NE(failed.error().Text().find(fragment), std::string::npos) << failed.error().Text();
  }
}

// Music that fades in and out, and speech whose voice fades out: each fade is
// a length of time, and may be left out.
TEST(TimelineValidationTest, AudioFadesPassWithTheirLengthsCheckedAndDecode) {
  json music = {{"type", "audio"},
                {"audio",
                 {{"resourceId", "7a2d3b4f-1b2c-11ef-9c3a-0242ac120002"},
                  {"startTime", "00:00:00.000"},
                  {"endTime", "00:00:10.000"},
                  {"volume", 0.5},
                  {"loop", true},
                  {"fadeIn", "00:00:01.000"},
                  {"fadeOut", "00:00:02.500"}}}};
  // The same audio with both fades removed, to show each fade may be left out and decodes as
  // empty.
  json plain = music;
  plain["audio"].erase("fadeIn");
  plain["audio"].erase("fadeOut");
  json speech = Speech("Hello");
  // Speech carries its own audio object; here only fadeOut is set, written with one fraction
  // digit, which decodes to 200 ms.
  speech["text2speech"]["audio"] = plain["audio"];
  speech["text2speech"]["audio"]["fadeOut"] = "00:00:00.2";
  auto result = Validate(json::array({music, plain, speech}));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->timeline[0].audio->fadeIn->ToMilliseconds(), 1000);
  EXPECT_EQ(result->timeline[0].audio->fadeOut->ToMilliseconds(), 2500);
  EXPECT_FALSE(result->timeline[1].audio->fadeIn);
  EXPECT_FALSE(result->timeline[1].audio->fadeOut);
  EXPECT_EQ(result->timeline[2].text2speech->audio->fadeOut->ToMilliseconds(), 200);

  // A minus sign and bare seconds fail the pattern, numbers of any sign fail the type check
  // because a fade must be a time string, and second 75 is out of the pattern's range.
  const std::pair<json, std::string> refused[] = {
      {"-00:00:01.000", "/timeline/0/audio/fadeIn: keyword pattern"},
      {1.5, "/timeline/0/audio/fadeIn: keyword type"},
      {-1, "/timeline/0/audio/fadeIn: keyword type"},
      {"1.5", "/timeline/0/audio/fadeIn: keyword pattern"},
      {"00:00:75.000", "/timeline/0/audio/fadeIn: keyword pattern"},
  };
  for (const auto& [fade, fragment] : refused) {
    // Each refusal starts again from the valid music event, so the error always points at
    // /timeline/0/audio/fadeIn.
    json wrong = music;
    wrong["audio"]["fadeIn"] = fade;
    auto failed = Validate(json::array({wrong}));
    ASSERT_FALSE(failed) << fade.dump();
    EXPECT_NE(failed.error().Text().find(fragment), std::string::npos) << failed.error().Text();
  }
}

// An image event that fades in, crossfades to a second picture and eases its
// motion, and a caption that slides up and zooms out.
json EventsWithTransitions() {
  json image = ImageEvent();
  // The event-level transition and the easings sit on the image member, its position and its size.
  image["image"]["transition"] = {{"in", {{"type", "fade"}, {"duration", "00:00:00.500"}}}};
  image["image"]["position"]["easing"] = "ease-in-out";
  image["image"]["size"]["easing"] = "ease-out";
  // Copies the first resource entry before it gets any transition, then gives the copy a crossfade
  // starting at 2.5 s.
  json second = image["image"]["resources"][0];
  second["startTime"] = "00:00:02.500";
  second["transition"] = {{"type", "crossfade"}, {"duration", "00:00:00.800"}};
  image["image"]["resources"].push_back(second);
  json text = TextEvent("Noon");
  text["text"]["transition"] = {{"in", {{"type", "slide-up"}, {"duration", "00:00:00.300"}}},
                                {"out", {{"type", "zoom"}, {"duration", "00:00:01.0"}}}};
  return json::array({image, text});
}

TEST(TimelineValidationTest, TransitionsAndEasingsPassAndDecode) {
  // Decoding keeps transition types and easings as their strings and turns "00:00:00.800" into 0.8
  // seconds.
  auto result = Validate(EventsWithTransitions());
  ASSERT_TRUE(result) << result.error().Text();
  const auto& image = *result->timeline[0].image;
  EXPECT_EQ(image.transition->in->type, "fade");
  EXPECT_EQ(image.resources[1].transition->type, "crossfade");
  EXPECT_DOUBLE_EQ(image.resources[1].transition->duration.ToSeconds(), 0.8);
  EXPECT_EQ(image.position.easing, "ease-in-out");
  EXPECT_EQ(result->timeline[1].text->transition->out->type, "zoom");
}

TEST(TimelineValidationTest, UnknownTransitionsAndEasingsAreRefusedWithTheAllowedList) {
  struct Case {
    std::function<void(json&)> change;
    std::vector<std::string> fragments;
  };
  // Event-level transitions allow fade and zoom but not crossfade; entry-level transitions allow
  // crossfade but neither fade nor zoom. Each enum error lists the allowed values in schema order.
  const Case cases[] = {
      {[](json& t) { t[0]["image"]["transition"]["in"]["type"] = "spin"; },
       {"at /timeline/0/image/transition/in/type: keyword enum: \"spin\" is not one of",
        R"(["fade","slide-left","slide-right","slide-up","slide-down","wipe-left","wipe-right","wipe-up","wipe-down","zoom"])"}},
      // A crossfade needs a picture before it: it belongs to an entry, not to an event.
      {[](json& t) { t[1]["text"]["transition"]["out"]["type"] = "crossfade"; },
       {"at /timeline/1/text/transition/out/type: keyword enum", "\"crossfade\" is not one of [\"fade\""}},
      {[](json& t) { t[0]["image"]["resources"][1]["transition"]["type"] = "fade"; },
       {"at /timeline/0/image/resources/1/transition/type: keyword enum",
        R"(["crossfade","slide-left","slide-right","slide-up","slide-down","wipe-left","wipe-right","wipe-up","wipe-down"])"}},
      {[](json& t) { t[0]["image"]["position"]["easing"] = "bounce"; },
       {"at /timeline/0/image/position/easing: keyword enum", R"(["linear","ease-in","ease-out","ease-in-out"])"}},
      {[](json& t) { t[0]["image"]["resources"][1]["transition"]["duration"] = "0.5"; },
       {"at /timeline/0/image/resources/1/transition/duration: keyword pattern"}},
      {[](json& t) { t[1]["text"]["transition"]["in"].erase("duration"); },
       {"at /timeline/1/text/transition/in: keyword required", "duration"}},
  };
  for (const auto& c : cases) {
    // A fresh copy of both events for each case, so only one change is ever present.
    json timeline = EventsWithTransitions();
    c.change(timeline);
    auto result = Validate(timeline);
    ASSERT_FALSE(result) << timeline.dump();
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(result.error().Text().find(fragment), std::string::npos) << result.error().Text() << "\nwanted: " << fragment;
    }
  }
}

// A model can send lists of any length; each list the model writes has a
// bound well above any video it is asked for, and the error names the list.
TEST(TimelineValidationTest, ListsAreBoundedAndTheErrorNamesTheList) {
  // pointer names the list under test, limit is its maxItems, and timelineOf builds a whole
  // timeline whose list at pointer has the given count of items.
  struct Case {
    std::string pointer;
    size_t limit;
    std::function<json(size_t)> timelineOf;
  };
  // Lifts a function that grows one list inside the image member into a builder of a one-event
  // timeline.
  const auto imageWith = [](auto grow) {
    return [grow](size_t count) {
      json event = ImageEvent();
      grow(event["image"], count);
      return json::array({event});
    };
  };
  // Replaces the list with count copies of its first item; at(0) throws on an empty list, and
  // every list used here starts with one item.
  const auto repeatFirst = [](json& list, size_t count) {
    const json first = list.at(0);
    list = json::array();
    for (size_t i = 0; i < count; ++i) list.push_back(first);
  };
  // 10000 events in the timeline, and 500 for each inner list.
  const Case cases[] = {
      {"/timeline", 10000, [](size_t count) { return json(std::vector<json>(count, TextEvent("a"))); }},
      {"/timeline/0/image/resources", 500,
       imageWith([=](json& image, size_t count) { repeatFirst(image["resources"], count); })},
      {"/timeline/0/image/position/values", 500,
       imageWith([=](json& image, size_t count) { repeatFirst(image["position"]["values"], count); })},
      {"/timeline/0/image/size/keepAspectByFrameWidth/values", 500,
       imageWith([=](json& image, size_t count) { repeatFirst(image["size"]["keepAspectByFrameWidth"]["values"], count); })},
      {"/timeline/0/text/position/values", 500,
       [=](size_t count) {
         json event = TextEvent("a");
         repeatFirst(event["text"]["position"]["values"], count);
         return json::array({event});
       }},
  };
  for (const auto& c : cases) {
    // The limit itself must pass and limit + 1 must fail, e.g. 501 resources give "at
    // /timeline/0/image/resources: keyword maxItems: the list has 501 items; at most 500".
    EXPECT_TRUE(Validate(c.timelineOf(c.limit))) << c.pointer << " at its limit";
    auto over = Validate(c.timelineOf(c.limit + 1));
    ASSERT_FALSE(over) << c.pointer << " past its limit";
    EXPECT_NE(over.error().Text().find("at " + c.pointer + ": keyword maxItems: the list has " +
                                       std::to_string(c.limit + 1) + " items; at most " + std::to_string(c.limit)),
              std::string::npos)
        << over.error().Text();
  }
}

TEST(TimelineValidationTest, ColoursNeedSixHexDigitsWithoutHash) {
  // Lower-case hex digits pass; a leading '#' makes the value fail.
  json lower = TextEvent("x");
  lower["text"]["style"]["fontColor"] = "ff00aa";
  EXPECT_TRUE(Validate(json::array({lower})));
  json hashed = TextEvent("x");
  hashed["text"]["style"]["fontColor"] = "#FF00AA";
  EXPECT_FALSE(Validate(json::array({hashed})));
}

TEST(TimelineValidationTest, ImageEndTimeIsCheckedWhenDecoding) {
  json event = ImageEvent();
  // The schema lets this short time through, so the failure comes from decoding, and the whole
  // error text is fixed, including its unmarshal prefix.
  event["image"]["endTime"] = "00:05.0";
  auto result = Validate(json::array({event}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "failed to unmarshal to TimelineData: invalid time format: 00:05.0 (expected HH:MM:SS.m)");
}

TEST(TimelineValidationTest, NonJsonFailsBeforeTheSchema) {
  // Text that is not JSON fails at parsing, before the schema is used; an empty string fails the
  // same way.
  auto result = validateTimelineJSON("not json", models::TimelineSchema());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().rfind("failed to parse JSON: ", 0), 0u) << result.error().Text();
  auto empty = validateTimelineJSON("", models::TimelineSchema());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text().rfind("failed to parse JSON: ", 0), 0u);
}

TEST(TimelineValidationTest, UndeclaredKeysPassAndAreDroppedOnWrite) {
  json event = ImageEvent();
  // opacity is not declared, yet the event passes; TimelineData has no member for it, so
  // EncodeJson writes it out nowhere.
  event["image"]["opacity"] = 0.5;
  auto result = Validate(json::array({event}));
  ASSERT_TRUE(result) << result.error().Text();
  auto text = models::EncodeJson(*result);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("opacity"), std::string::npos);
}

TEST(TimelineValidationTest, BrokenSchemaTextsFailWithTheirStep) {
  // Unclosed YAML fails at the YAML step; "type: 5" is valid YAML, but the schema compiler refuses
  // it, so each failure carries its own prefix.
  auto yaml = validateTimelineJSON("{}", "a: [unclosed");
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error().Text().rfind("failed to unmarshal YAML schema: ", 0), 0u);
  auto compile = validateTimelineJSON("{}", "type: 5");
  ASSERT_FALSE(compile);
  EXPECT_EQ(compile.error().Text().rfind("failed to compile schema: ", 0), 0u) << compile.error().Text();
}

// The schema the model writes against and the table the timeline is read by
// describe the same document: walked together, every object of the schema
// has exactly the members of the record it is read into, each of a matching
// kind. (Reading is the more lenient side: the schema may require what the
// table can do without.)
class SchemaAgainstTable {
 public:
  // Keeps the root definitions so Resolve can follow "$ref" nodes while walking.
  explicit SchemaAgainstTable(json definitions) : definitions_(std::move(definitions)) {}

  // The shape is either a string naming a scalar kind, an object with "list" or "map", or a record
  // object with a "record" name and "fields" of name and type. A problem is recorded and the walk
  // goes on, so one run gathers every difference. Paths grow as, for example, "timeline
  // document.timeline[].image".
  void Compare(const json& schemaNode, const json& shape, const std::string& path) {
    const json& schema = Resolve(schemaNode);
    if (shape.is_string()) {
      const std::string kind = shape.get<std::string>();
      // The table's time and timestamp kinds are written as strings in JSON, so the schema must
      // give them type string.
      const std::string expected = kind == "time" || kind == "timestamp" ? "string" : kind;
      if (schema.value("type", "") != expected) Problem(path, "is " + kind + " in the table, " + schema.value("type", "?") + " in the schema");
      return;
    }
    if (shape.contains("list")) {
      // A list must be an array in the schema; its items are compared with the list's element
      // shape, and "[]" is added to the path.
      if (schema.value("type", "") != "array") return Problem(path, "is a list in the table only");
      return Compare(schema.at("items"), shape["list"], path + "[]");
    }
    if (shape.contains("map")) {
      // A map must have additionalProperties, which describes its values.
      if (!schema.contains("additionalProperties")) return Problem(path, "is a map in the table only");
      return Compare(schema["additionalProperties"], shape["map"], path + "{}");
    }
    // A record must be an object schema; a schema with no properties counts as having none.
    if (schema.value("type", "") != "object") return Problem(path, "is the record " + shape["record"].get<std::string>() + " in the table only");
    const json properties = schema.value("properties", json::object());
    std::set<std::string> inTable;
    // First pass, in table order: members the schema lacks are recorded, and shared members are
    // compared recursively.
    for (const auto& field : shape["fields"]) {
      const std::string name = field["name"];
      inTable.insert(name);
      if (!properties.contains(name)) {
        Problem(path + "." + name, "is in the table only");
        continue;
      }
      Compare(properties[name], field["type"], path + "." + name);
    }
    // Second pass: schema members the table has no field for.
    for (const auto& [name, property] : properties.items()) {
      if (!inTable.contains(name)) Problem(path + "." + name, "is in the schema only");
    }
  }

  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  const json& Resolve(const json& node) const {
    // Only local "#/definitions/" references are expected; another prefix fails the test, and a
    // missing definition name makes at() throw.
    if (!node.contains("$ref")) return node;
    const std::string ref = node["$ref"];
    const std::string prefix = "#/definitions/";
    EXPECT_EQ(ref.rfind(prefix, 0), 0u) << ref;
    return definitions_.at(ref.substr(prefix.size()));
  }
  void Problem(const std::string& path, const std::string& what) { problems_.push_back(path + " " + what); }

  json definitions_;
  std::vector<std::string> problems_;
};

TEST(TimelineSchemaTest, DescribesTheMembersTheTimelineIsReadBy) {
  // Compares the whole converted schema with the shape of TimelineData, starting at the schema
  // root, and prints each problem on its own line.
  auto schemaText = YamlToJsonText(models::TimelineSchema());
  ASSERT_TRUE(schemaText) << schemaText.error().Text();
  const json schema = json::parse(*schemaText);
  SchemaAgainstTable walk(schema.value("definitions", json::object()));
  walk.Compare(schema, json::parse(models::ShapeOf<models::TimelineData>()), "timeline document");
  EXPECT_TRUE(walk.Problems().empty()) << [&] {
    std::string all;
    for (const auto& problem : walk.Problems()) all += problem + "\n";
    return all;
  }();
}

// The walk itself sees a member the schema lacks and a kind that differs.
TEST(TimelineSchemaTest, TheComparisonFindsADifference) {
  // A hand-written audio schema with three differences: volume has the wrong kind, loop is missing
  // and pan is extra.
  const json shape = json::parse(models::ShapeOf<models::AudioEvent>());
  json schema = {{"type", "object"},
                 {"properties",
                  {{"resourceId", {{"type", "string"}}},
                   {"startTime", {{"type", "string"}}},
                   {"endTime", {{"type", "string"}}},
                   {"volume", {{"type", "string"}}},
                   {"fadeIn", {{"type", "string"}}},
                   {"fadeOut", {{"type", "string"}}},
                   {"pan", {{"type", "number"}}}}}};
  // The schema has no "$ref" nodes, so no definitions are needed.
  SchemaAgainstTable walk(json::object());
  walk.Compare(schema, shape, "audio");
  // Table-order problems come first (volume, then loop), and the schema-only pan comes last,
  // matching the two passes of Compare.
  EXPECT_EQ(walk.Problems(), (std::vector<std::string>{"audio.volume is number in the table, string in the schema",
                                                       "audio.loop is in the table only",
                                                       "audio.pan is in the schema only"}));
}

}  // namespace
}  // namespace zelk::domain::services
