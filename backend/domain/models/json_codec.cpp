/*
 * Turns stored documents and settings into JSON and back, using one member table per record
 * (Describe) for three walks over the same types. Read fills a C++ value from parsed JSON, Write
 * builds ordered JSON in table order, and Shape reports a type's layout as a JSON description. All
 * three pick their overload by the member's C++ type and recurse through optionals, lists, maps
 * and nested records. The public DecodeJson, DecodeJsonValue, EncodeJson and ShapeOf are templates
 * defined here and exist only for the types instantiated at the end; Frame gets EncodeJson alone.
 */
#include "backend/domain/models/json_codec.h"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>
#include <vector>

#include "backend/base/json_parse.h"
#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// ---------------------------------------------------------------- records
//
// Each record is described once, by a table of its members in their stored
// order: the JSON name, the C++ member, and whether the member is left out of
// the written form while it holds nothing. How a member is read and written
// follows from its C++ type (text, whole number, real number, truth value,
// time, time point, another record, an optional record or value, a list).
// Reading ignores unknown names and leaves a missing member as it is; writing
// puts the members in table order. Members a record has beyond its table
// (drawing aids of a frame element) are not stored.

enum class Omit {
  Never,      // always written; an absent optional member as null
  WhenEmpty,  // left out while empty: "", an empty or never-set list, an absent optional
  // Write drops a member only for WhenEmpty; Never and NullWhileUnset both write it, and the null
  // of a never-set list comes from Write(List) itself. The difference shows in Shape, which marks
  // only NullWhileUnset members as nullable.
  NullWhileUnset,  // always written, a never-set list as null: readers must expect null
};

// One table entry. The member pointer lets Read and Write reach that member on any instance
// through out.*member, and the member's type picks which Read, Write and Shape overload handles
// it.
template <class Record, class Member>
struct Field {
  const char* name;
  Member Record::*member;
  Omit omit = Omit::Never;
};

// Spelled out for compilers without deduction for aggregates.
template <class Record, class Member>
Field(const char*, Member Record::*) -> Field<Record, Member>;
template <class Record, class Member>
Field(const char*, Member Record::*, Omit) -> Field<Record, Member>;

// The entries sit in a tuple because each Field has its own member type; std::apply expands them
// at compile time, in table order.
template <class... Fields>
struct Description {
  const char* name;  // the record's name in error texts
  std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr Description<Fields...> Describe(const char* name, Fields... fields) {
  return {name, {fields...}};
}

// A tag for choosing a record's Describe overload without building the record; Describe(Of<T>{})
// is evaluated as a constant in Read, Write and Shape.
template <class T>
using Of = std::type_identity<T>;
constexpr Omit kOmitEmpty = Omit::WhenEmpty;
constexpr Omit kMayBeNull = Omit::NullWhileUnset;

constexpr auto Describe(Of<SessionData>) {
  return Describe("SessionData",
                  Field{"uuid", &SessionData::uuid});
}

constexpr auto Describe(Of<TokenUsage>) {
  return Describe("TokenUsage",
                  Field{"input", &TokenUsage::input},
                  Field{"output", &TokenUsage::output});
}

// quality is left out while Empty holds for it; the numeric members are written even at 0.
constexpr auto Describe(Of<RenderingMeasure>) {
  return Describe("RenderingMeasure",
                  Field{"quality", &RenderingMeasure::quality, kOmitEmpty},
                  Field{"width", &RenderingMeasure::width},
                  Field{"height", &RenderingMeasure::height},
                  Field{"fps", &RenderingMeasure::fps},
                  Field{"framesPerSecond", &RenderingMeasure::framesPerSecond},
                  Field{"bytesPerSecond", &RenderingMeasure::bytesPerSecond});
}

// id, version and both timestamps are written in every case; the rest disappear while Empty holds
// for them, which for a nested record that is not an optional is never true.
constexpr auto Describe(Of<ProjectData>) {
  return Describe("ProjectData",
                  Field{"id", &ProjectData::id},
                  Field{"version", &ProjectData::version},
                  Field{"createdAt", &ProjectData::createdAt},
                  Field{"updatedAt", &ProjectData::updatedAt},
                  Field{"name", &ProjectData::name, kOmitEmpty},
                  Field{"outputPath", &ProjectData::outputPath, kOmitEmpty},
                  Field{"demo", &ProjectData::demo, kOmitEmpty},
                  Field{"tokens", &ProjectData::tokens, kOmitEmpty},
                  Field{"lastRendering", &ProjectData::lastRendering, kOmitEmpty});
}

constexpr auto Describe(Of<VideoConfig>) {
  return Describe("VideoConfig",
                  Field{"width", &VideoConfig::width},
                  Field{"height", &VideoConfig::height},
                  Field{"fps", &VideoConfig::fps});
}

// Only styleId is written in every case. A member dropped while empty reads back as the member's
// default initializer, which need not be the zero or empty value that was dropped.
constexpr auto Describe(Of<VoiceSettings>) {
  return Describe("VoiceSettings",
                  Field{"styleId", &VoiceSettings::styleId},
                  Field{"engine", &VoiceSettings::engine, kOmitEmpty},
                  Field{"voice", &VoiceSettings::voice, kOmitEmpty},
                  Field{"speedScale", &VoiceSettings::speedScale, kOmitEmpty},
                  Field{"pitchScale", &VoiceSettings::pitchScale, kOmitEmpty},
                  Field{"intonationScale", &VoiceSettings::intonationScale, kOmitEmpty},
                  Field{"volumeScale", &VoiceSettings::volumeScale, kOmitEmpty});
}

constexpr auto Describe(Of<SubtitleChoice>) {
  return Describe("SubtitleChoice",
                  Field{"srt", &SubtitleChoice::srt, kOmitEmpty},
                  Field{"vtt", &SubtitleChoice::vtt, kOmitEmpty},
                  Field{"track", &SubtitleChoice::track, kOmitEmpty});
}

constexpr auto Describe(Of<RenderSettings>) {
  return Describe("RenderSettings",
                  Field{"quality", &RenderSettings::quality, kOmitEmpty},
                  Field{"subtitles", &RenderSettings::subtitles, kOmitEmpty});
}

constexpr auto Describe(Of<CaptionStyle>) {
  return Describe("CaptionStyle",
                  Field{"fontSize", &CaptionStyle::fontSize, kOmitEmpty},
                  Field{"fontColor", &CaptionStyle::fontColor, kOmitEmpty},
                  Field{"outlineColor", &CaptionStyle::outlineColor, kOmitEmpty},
                  Field{"outlineWidth", &CaptionStyle::outlineWidth, kOmitEmpty},
                  Field{"backgroundColor", &CaptionStyle::backgroundColor, kOmitEmpty},
                  Field{"position", &CaptionStyle::position, kOmitEmpty});
}

constexpr auto Describe(Of<CaptionSettings>) {
  return Describe("CaptionSettings",
                  Field{"speech", &CaptionSettings::speech, kOmitEmpty},
                  Field{"highlight", &CaptionSettings::highlight, kOmitEmpty},
                  Field{"style", &CaptionSettings::style, kOmitEmpty});
}

// MixSettings stores one member, so while that member is empty the record is written as {}.
constexpr auto Describe(Of<MixSettings>) {
  return Describe("MixSettings", Field{"duckUnderSpeech", &MixSettings::duckUnderSpeech, kOmitEmpty});
}

// video has no omit flag, so a settings file holds the frame size and rate even when every other
// member is left out.
constexpr auto Describe(Of<ProjectSettingData>) {
  return Describe("ProjectSettingData",
                  Field{"video", &ProjectSettingData::video},
                  Field{"voices", &ProjectSettingData::voices, kOmitEmpty},
                  Field{"render", &ProjectSettingData::render, kOmitEmpty},
                  Field{"captions", &ProjectSettingData::captions, kOmitEmpty},
                  Field{"mix", &ProjectSettingData::mix, kOmitEmpty});
}

constexpr auto Describe(Of<ImageMeta>) {
  return Describe("ImageMeta",
                  Field{"width", &ImageMeta::width},
                  Field{"height", &ImageMeta::height});
}

constexpr auto Describe(Of<ImageData>) {
  return Describe("ImageData",
                  Field{"filePath", &ImageData::filePath},
                  Field{"meta", &ImageData::meta});
}

constexpr auto Describe(Of<AudioMeta>) {
  return Describe("AudioMeta",
                  Field{"duration", &AudioMeta::duration});
}

constexpr auto Describe(Of<SpokenPhrase>) {
  return Describe("SpokenPhrase",
                  Field{"text", &SpokenPhrase::text},
                  Field{"start", &SpokenPhrase::start},
                  Field{"end", &SpokenPhrase::end});
}

// voice and phrases fall away while empty, so audio without speech data is stored with filePath
// and meta alone.
constexpr auto Describe(Of<AudioData>) {
  return Describe("AudioData",
                  Field{"filePath", &AudioData::filePath},
                  Field{"meta", &AudioData::meta},
                  Field{"voice", &AudioData::voice, kOmitEmpty},
                  Field{"phrases", &AudioData::phrases, kOmitEmpty});
}

constexpr auto Describe(Of<VideoMeta>) {
  return Describe("VideoMeta",
                  Field{"width", &VideoMeta::width},
                  Field{"height", &VideoMeta::height},
                  Field{"duration", &VideoMeta::duration},
                  Field{"hasAudio", &VideoMeta::hasAudio},
                  Field{"fps", &VideoMeta::fps, kOmitEmpty});
}

constexpr auto Describe(Of<VideoData>) {
  return Describe("VideoData",
                  Field{"filePath", &VideoData::filePath},
                  Field{"meta", &VideoData::meta, kOmitEmpty});
}

constexpr auto Describe(Of<LinearAnimationData>) {
  return Describe("LinearAnimationData",
                  Field{"resourceIds", &LinearAnimationData::resourceIds});
}

constexpr auto Describe(Of<TimelineAnimationItem>) {
  return Describe("TimelineAnimationItem",
                  Field{"time", &TimelineAnimationItem::time},
                  Field{"resourceId", &TimelineAnimationItem::resourceId});
}

// An empty items list is left out; reading a record without items leaves the list as T{} built it.
constexpr auto Describe(Of<TimelineAnimationData>) {
  return Describe("TimelineAnimationData",
                  Field{"items", &TimelineAnimationData::items, kOmitEmpty});
}

// type is written in every case; linear and timeline appear only while they hold something.
constexpr auto Describe(Of<ImageAnimationData>) {
  return Describe("ImageAnimationData",
                  Field{"type", &ImageAnimationData::type},
                  Field{"linear", &ImageAnimationData::linear, kOmitEmpty},
                  Field{"timeline", &ImageAnimationData::timeline, kOmitEmpty});
}

constexpr auto Describe(Of<Resource>) {
  return Describe("Resource",
                  Field{"id", &Resource::id},
                  Field{"name", &Resource::name},
                  Field{"type", &Resource::type},
                  Field{"image", &Resource::image, kOmitEmpty},
                  Field{"audio", &Resource::audio, kOmitEmpty},
                  Field{"video", &Resource::video, kOmitEmpty},
                  Field{"imageAnimation", &Resource::imageAnimation, kOmitEmpty});
}

// kMayBeNull: a resources list that was never set is written as null rather than left out, and a
// null read back goes to MarkNull, so both forms survive a load and a save.
constexpr auto Describe(Of<ResourcesData>) {
  return Describe("ResourcesData",
                  Field{"resources", &ResourcesData::resources, kMayBeNull});
}

// The model settings beyond the key stay out of the file while they hold
// their defaults, so older files stay as they were.
constexpr auto Describe(Of<ModelConfig>) {
  // apiKey has no omit flag, so it is written even when empty.
  return Describe("ModelConfig",
                  Field{"apiKey", &ModelConfig::apiKey},
                  Field{"provider", &ModelConfig::provider, kOmitEmpty},
                  Field{"model", &ModelConfig::model, kOmitEmpty},
                  Field{"baseUrl", &ModelConfig::baseUrl, kOmitEmpty});
}

// frameFiles is an optional truth value: Empty tests has_value first, so a stored false stays in
// the file and only an unset value is left out.
constexpr auto Describe(Of<FFmpegConfig>) {
  return Describe("FFmpegConfig",
                  Field{"executablePath", &FFmpegConfig::executablePath},
                  Field{"frameFiles", &FFmpegConfig::frameFiles, kOmitEmpty});
}

constexpr auto Describe(Of<SpeechServerConfig>) {
  return Describe("SpeechServerConfig",
                  Field{"baseUrl", &SpeechServerConfig::baseUrl},
                  Field{"apiKey", &SpeechServerConfig::apiKey, kOmitEmpty},
                  Field{"model", &SpeechServerConfig::model, kOmitEmpty});
}

constexpr auto Describe(Of<VoiceVoxConfig>) {
  return Describe("VoiceVoxConfig",
                  Field{"host", &VoiceVoxConfig::host},
                  Field{"port", &VoiceVoxConfig::port});
}

// language and theme are written even as empty text, so an empty language survives a save as "";
// the three optional members are dropped only while absent.
constexpr auto Describe(Of<AppSettingsData>) {
  return Describe("AppSettingsData",
                  Field{"language", &AppSettingsData::language},
                  Field{"theme", &AppSettingsData::theme},
                  Field{"claude", &AppSettingsData::claude},
                  Field{"ffmpeg", &AppSettingsData::ffmpeg},
                  Field{"voicevox", &AppSettingsData::voicevox},
                  Field{"speechServer", &AppSettingsData::speechServer, kOmitEmpty},
                  Field{"reviewAfterGenerating", &AppSettingsData::reviewAfterGenerating, kOmitEmpty},
                  Field{"generationTimeLimit", &AppSettingsData::generationTimeLimit, kOmitEmpty});
}

constexpr auto Describe(Of<Anchor>) {
  return Describe("Anchor",
                  Field{"frame", &Anchor::frame},
                  Field{"object", &Anchor::object});
}

constexpr auto Describe(Of<PositionValue>) {
  return Describe("PositionValue",
                  Field{"x", &PositionValue::x},
                  Field{"y", &PositionValue::y},
                  Field{"anchor", &PositionValue::anchor, kOmitEmpty});
}

constexpr auto Describe(Of<Position>) {
  return Describe("Position",
                  Field{"anchor", &Position::anchor},
                  Field{"values", &Position::values},
                  Field{"easing", &Position::easing, kOmitEmpty});
}

constexpr auto Describe(Of<SizeValue>) {
  return Describe("SizeValue",
                  Field{"width", &SizeValue::width});
}

constexpr auto Describe(Of<KeepAspectByFrameWidthConfig>) {
  return Describe("KeepAspectByFrameWidthConfig",
                  Field{"values", &KeepAspectByFrameWidthConfig::values});
}

constexpr auto Describe(Of<Size>) {
  return Describe("Size",
                  Field{"type", &Size::type},
                  Field{"keepAspectByFrameWidth", &Size::keepAspectByFrameWidth, kOmitEmpty},
                  Field{"easing", &Size::easing, kOmitEmpty});
}

constexpr auto Describe(Of<Transition>) {
  return Describe("Transition",
                  Field{"type", &Transition::type},
                  Field{"duration", &Transition::duration});
}

constexpr auto Describe(Of<EventTransition>) {
  return Describe("EventTransition",
                  Field{"in", &EventTransition::in, kOmitEmpty},
                  Field{"out", &EventTransition::out, kOmitEmpty});
}

// A plain picture needs nothing more: it is stored as {}.
constexpr auto Describe(Of<ImageResourceData>) { return Describe("ImageResourceData"); }

constexpr auto Describe(Of<LoopAnimationEventData>) {
  return Describe("LoopAnimationEventData",
                  Field{"count", &LoopAnimationEventData::count});
}

constexpr auto Describe(Of<DurationPerLoopEventData>) {
  return Describe("DurationPerLoopEventData",
                  Field{"duration", &DurationPerLoopEventData::duration});
}

constexpr auto Describe(Of<ImageAnimationEventData>) {
  return Describe("ImageAnimationEventData",
                  Field{"type", &ImageAnimationEventData::type},
                  Field{"loop", &ImageAnimationEventData::loop, kOmitEmpty},
                  Field{"durationPerLoop", &ImageAnimationEventData::durationPerLoop, kOmitEmpty});
}

constexpr auto Describe(Of<VideoEventData>) {
  return Describe("VideoEventData",
                  Field{"trimStart", &VideoEventData::trimStart, kOmitEmpty},
                  Field{"volume", &VideoEventData::volume, kOmitEmpty},
                  Field{"loop", &VideoEventData::loop, kOmitEmpty});
}

// type, startTime and resourceId are written in every case; the members for each kind of entry
// appear only while present.
constexpr auto Describe(Of<ImageResource>) {
  return Describe("ImageResource",
                  Field{"type", &ImageResource::type},
                  Field{"startTime", &ImageResource::startTime},
                  Field{"resourceId", &ImageResource::resourceId},
                  Field{"image", &ImageResource::image, kOmitEmpty},
                  Field{"imageAnimation", &ImageResource::imageAnimation, kOmitEmpty},
                  Field{"video", &ImageResource::video, kOmitEmpty},
                  Field{"transition", &ImageResource::transition, kOmitEmpty});
}

constexpr auto Describe(Of<ImageEvent>) {
  return Describe("ImageEvent",
                  Field{"startTime", &ImageEvent::startTime},
                  Field{"endTime", &ImageEvent::endTime},
                  Field{"zIndex", &ImageEvent::zIndex},
                  Field{"position", &ImageEvent::position},
                  Field{"size", &ImageEvent::size},
                  Field{"resources", &ImageEvent::resources},
                  Field{"transition", &ImageEvent::transition, kOmitEmpty});
}

// volume and loop are written even at 0 or false; only the fades are dropped while empty.
constexpr auto Describe(Of<AudioEvent>) {
  return Describe("AudioEvent",
                  Field{"resourceId", &AudioEvent::resourceId},
                  Field{"startTime", &AudioEvent::startTime},
                  Field{"endTime", &AudioEvent::endTime},
                  Field{"volume", &AudioEvent::volume},
                  Field{"loop", &AudioEvent::loop},
                  Field{"fadeIn", &AudioEvent::fadeIn, kOmitEmpty},
                  Field{"fadeOut", &AudioEvent::fadeOut, kOmitEmpty});
}

constexpr auto Describe(Of<TextAnchor>) {
  return Describe("TextAnchor",
                  Field{"x", &TextAnchor::x},
                  Field{"y", &TextAnchor::y});
}

// fontSize through anchor are written in every case; the background and border members only while
// Empty does not hold for them.
constexpr auto Describe(Of<TextStyle>) {
  return Describe("TextStyle",
                  Field{"fontSize", &TextStyle::fontSize},
                  Field{"fontColor", &TextStyle::fontColor},
                  Field{"maxWidth", &TextStyle::maxWidth},
                  Field{"lineSpacing", &TextStyle::lineSpacing},
                  Field{"align", &TextStyle::align},
                  Field{"anchor", &TextStyle::anchor},
                  Field{"backgroundColor", &TextStyle::backgroundColor, kOmitEmpty},
                  Field{"borderWidth", &TextStyle::borderWidth, kOmitEmpty},
                  Field{"borderColor", &TextStyle::borderColor, kOmitEmpty});
}

constexpr auto Describe(Of<TextEvent>) {
  return Describe("TextEvent",
                  Field{"content", &TextEvent::content},
                  Field{"startTime", &TextEvent::startTime},
                  Field{"endTime", &TextEvent::endTime},
                  Field{"zIndex", &TextEvent::zIndex},
                  Field{"position", &TextEvent::position},
                  Field{"style", &TextEvent::style},
                  Field{"transition", &TextEvent::transition, kOmitEmpty});
}

constexpr auto Describe(Of<Text2SpeechEvent>) {
  return Describe("Text2SpeechEvent",
                  Field{"text", &Text2SpeechEvent::text},
                  Field{"speaker", &Text2SpeechEvent::speaker},
                  Field{"startTime", &Text2SpeechEvent::startTime},
                  Field{"endTime", &Text2SpeechEvent::endTime},
                  Field{"audio", &Text2SpeechEvent::audio, kOmitEmpty});
}

// type is written in every case, each of the four payloads only when present; ResourceIdsOf
// likewise reads the type text together with its matching payload.
constexpr auto Describe(Of<Event>) {
  return Describe("Event",
                  Field{"type", &Event::type},
                  Field{"image", &Event::image, kOmitEmpty},
                  Field{"audio", &Event::audio, kOmitEmpty},
                  Field{"text", &Event::text, kOmitEmpty},
                  Field{"text2speech", &Event::text2speech, kOmitEmpty});
}

// As with ResourcesData: a never-set timeline is written as null and read back into the same null
// form.
constexpr auto Describe(Of<TimelineData>) {
  return Describe("TimelineData",
                  Field{"timeline", &TimelineData::timeline, kMayBeNull});
}

// Frames are written only (for inspection); they are never read back.
constexpr auto Describe(Of<DrawPosition>) {
  return Describe("DrawPosition",
                  Field{"x", &DrawPosition::x},
                  Field{"y", &DrawPosition::y});
}

// Members missing from this table (picturePath, progress, effect, marks) are not written, so an
// inspected frame shows placement but no transition state.
constexpr auto Describe(Of<DrawElement>) {
  return Describe("DrawElement",
                  Field{"resource", &DrawElement::resource},
                  Field{"drawPosition", &DrawElement::drawPosition},
                  Field{"width", &DrawElement::width},
                  Field{"height", &DrawElement::height},
                  Field{"zIndex", &DrawElement::zIndex},
                  Field{"size", &DrawElement::size},
                  Field{"anchor", &DrawElement::anchor},
                  Field{"clipTime", &DrawElement::clipTime, kOmitEmpty},
                  Field{"textContent", &DrawElement::textContent, kOmitEmpty},
                  Field{"textStyle", &DrawElement::textStyle, kOmitEmpty},
                  Field{"warnings", &DrawElement::warnings, kOmitEmpty});
}

// overlay is not in the table and is not written.
constexpr auto Describe(Of<Frame>) {
  return Describe("Frame",
                  Field{"number", &Frame::number},
                  Field{"time", &Frame::time},
                  Field{"elements", &Frame::elements});
}

// True for each type that has a Describe overload; it routes records to the generic Read, Write
// and Shape, apart from the plain values and containers.
template <class T>
concept Described = requires { Describe(Of<T>{}); };

// ---------------------------------------------------------------- reading

std::string KindOf(const json& value) {
  // The three number kinds, and any value type not listed, report as number; TypeError then
  // appends the number itself.
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "bool";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "number";
  }
}

// Real numbers go through AppendJsonNumber and whole numbers through dump, so a mistyped 42 shows
// as number 42.
std::string NumberText(const json& value) {
  if (value.is_number_float()) {
    std::string text;
    AppendJsonNumber(text, value.get<double>());
    return text;
  }
  return value.dump();
}

// Example: the string "30" at path video.fps read as int64 gives: json: cannot unmarshal string
// into field video.fps of type int64.
std::unexpected<Error> TypeError(const json& value, const std::string& path, const char* type) {
  std::string kind = KindOf(value);
  if (kind == "number") kind += " " + NumberText(value);
  return Fail("json: cannot unmarshal " + kind + " into field " + path + " of type " + type);
}

// Builds dotted paths from the top: Child("", "video") is "video" and Child("video", "fps") is
// "video.fps". List elements reuse their list's path.
std::string Child(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}

// Null leaves out untouched, so a member written as null keeps its default; anything else that is
// not a string fails.
Status Read(const json& value, std::string& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_string()) return TypeError(value, path, "string");
  out = value.get<std::string>();
  return Ok();
}

// A whole number held as unsigned is checked against the int64 maximum: 9223372036854775807 passes
// and 9223372036854775808 fails. A real number such as 3.0 fails, since only integer kinds are
// accepted.
Status Read(const json& value, int64_t& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return TypeError(value, path, "int64");
    }
    out = static_cast<int64_t>(number);
    return Ok();
  }
  if (!value.is_number_integer()) return TypeError(value, path, "int64");
  out = value.get<int64_t>();
  return Ok();
}

// Whole numbers are accepted too, so 5 reads as 5.0.
Status Read(const json& value, double& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_number()) return TypeError(value, path, "float64");
  out = value.get<double>();
  return Ok();
}

Status Read(const json& value, bool& out, const std::string& path) {
  if (value.is_null()) return Ok();
  // There is no conversion from numbers or text: 1 or "true" fails.
  if (!value.is_boolean()) return TypeError(value, path, "bool");
  out = value.get<bool>();
  return Ok();
}

Status Read(const json& value, TimeFormat& out, const std::string& path) {
  // A time value reads null as the empty text, which then fails validation.
  // An empty string is how the empty time (a member that was missing) is
  // written, so it reads back as the empty time, worth 0 seconds: a document
  // that was saved must load again.
  std::string text;
  // Anything but null or a string fails before any parsing.
  if (!value.is_null() && !value.is_string()) return TypeError(value, path, "string");
  if (value.is_string()) text = value.get<std::string>();
  if (value.is_string() && text.empty()) {
    out = TimeFormat();
    return Ok();
  }
  // Any other text, including the empty text that null leaves, goes through NewStoredTimeFormat,
  // and its error is returned without the field's path.
  auto parsed = ZELK_TRY(TimeFormat::NewStoredTimeFormat(text));
  out = parsed;
  return Ok();
}

Status Read(const json& value, Timestamp& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_string()) return TypeError(value, path, "Time");
  // Errors from Timestamp::Parse also come back without the field path.
  auto parsed = ZELK_TRY(Timestamp::Parse(value.get<std::string>()));
  out = parsed;
  return Ok();
}

// Declared before any body so that each template body can call the others, however containers
// nest, such as an optional record holding a list of records.
template <class T>
Status Read(const json& value, std::optional<T>& out, const std::string& path);
template <class T>
Status Read(const json& value, List<T>& out, const std::string& path);
template <class T>
Status Read(const json& value, std::map<std::string, T>& out, const std::string& path);
template <Described T>
Status Read(const json& value, T& out, const std::string& path);

template <class T>
Status Read(const json& value, std::optional<T>& out, const std::string& path) {
  // Null empties the optional instead of leaving it as it was, unlike the plain values.
  if (value.is_null()) {
    out.reset();
    return Ok();
  }
  // The value is read into a fresh T{}, so members missing from the JSON take T's defaults, not
  // what out held; out changes only after a successful read.
  T item{};
  ZELK_TRY(Read(value, item, path));
  out = std::move(item);
  return Ok();
}

template <class T>
Status Read(const json& value, List<T>& out, const std::string& path) {
  // Null is kept apart from an empty array through MarkNull; Write(List) reproduces it through
  // IsNull.
  if (value.is_null()) {
    out.MarkNull();
    return Ok();
  }
  if (!value.is_array()) return TypeError(value, path, "array");
  // Elements collect in a separate list that replaces out only once all of them have been read, so
  // a failing element leaves out as it was.
  List<T> items = List<T>::Empty();
  items.reserve(value.size());
  for (const auto& element : value) {
    T item{};
    ZELK_TRY(Read(element, item, path));
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return Ok();
}

// An object whose members are named by the user (a speaker label): read
// into a map, so it is written back with its names in sorted order.
template <class T>
Status Read(const json& value, std::map<std::string, T>& out, const std::string& path) {
  // Cleared first, so null gives an empty map, and a failing entry leaves the entries read before
  // it in out.
  out.clear();
  if (value.is_null()) return Ok();
  if (!value.is_object()) return TypeError(value, path, "object");
  for (const auto& [name, element] : value.items()) {
    T item{};
    // Entry paths add the name in brackets: entry n of a map at path p gives p[n].
    ZELK_TRY(Read(element, item, path + "[" + name + "]"));
    out.emplace(name, std::move(item));
  }
  return Ok();
}

template <Described T>
Status Read(const json& value, T& out, const std::string& path) {
  constexpr auto description = Describe(Of<T>{});
  // Null leaves the record as it was. For a non-object at the top, where the path is empty, the
  // error names the record: an array given for TimelineData reads cannot unmarshal array into
  // field TimelineData of type TimelineData.
  if (value.is_null()) return Ok();
  if (!value.is_object()) {
    return TypeError(value, path.empty() ? std::string(description.name) : path, description.name);
  }
  Status read = Ok();
  // Members in table order; the first failure ends the reading.
  const auto member = [&](const auto& field) -> bool {
    auto found = value.find(field.name);
    if (found != value.end()) read = Read(*found, out.*field.member, Child(path, field.name));
    return read.has_value();
  };
  // The && fold stops at the first member whose read fails; members read before it stay in out,
  // and that failure is returned.
  std::apply([&](const auto&... fields) { static_cast<void>((member(fields) && ...)); }, description.fields);
  return read;
}

// ---------------------------------------------------------------- writing

ojson Write(const std::string& value) { return value; }
ojson Write(int64_t value) { return value; }
ojson Write(double value) { return value; }
ojson Write(bool value) { return value; }
// An empty time writes "", which Read(TimeFormat) turns back into the empty time instead of
// failing.
ojson Write(const TimeFormat& value) { return value.String(); }
// The text from Format is what Read(Timestamp) hands to Timestamp::Parse.
ojson Write(const Timestamp& value) { return value.Format(); }

template <class T>
ojson Write(const std::optional<T>& value);
template <class T>
ojson Write(const List<T>& list);
template <class T>
ojson Write(const std::vector<T>& items);
template <class T>
ojson Write(const std::map<std::string, T>& items);
template <Described T>
ojson Write(const T& value);

template <class T>
ojson Write(const std::optional<T>& value) {
  // An absent optional becomes null, and it reaches the file only for members without kOmitEmpty,
  // since Write(T) drops absent ones first.
  if (!value) return nullptr;
  return Write(*value);
}

// A never-set list is written as null, any other as an array.
template <class T>
ojson Write(const List<T>& list) {
  // A never-set list gives null, kept apart from an empty list, which becomes [].
  if (list.IsNull()) return nullptr;
  ojson array = ojson::array();
  for (const auto& item : list) array.push_back(Write(item));
  return array;
}

template <class T>
ojson Write(const std::vector<T>& items) {
  // A vector has no null form: an empty one is written as [].
  ojson array = ojson::array();
  for (const auto& item : items) array.push_back(Write(item));
  return array;
}

template <class T>
ojson Write(const std::map<std::string, T>& items) {
  // std::map visits names in sorted order and ordered_json keeps insertion order, so the object
  // comes out sorted by name.
  ojson object = ojson::object();
  for (const auto& [name, item] : items) object[name] = Write(item);
  return object;
}

// What "empty" means for a member that is left out while empty; a record or a
// time is never empty.
template <class T>
bool Empty(const T& value) {
  // has_value is tested first, so a present optional holding false or 0 counts as not empty and
  // stays in the file.
  if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (std::is_arithmetic_v<T>) {
    // Zero, 0.0 and false are empty, so such a member marked kOmitEmpty disappears from the file
    // and reads back as its default initializer.
    return value == T{};
  } else if constexpr (requires { value.empty(); }) {
    // Texts, vectors, maps and lists go by their empty(); per the Omit note, a never-set list
    // counts as empty too.
    return value.empty();
  } else {
    // Records and times land here and are written whatever they hold.
    return false;
  }
}

template <Described T>
ojson Write(const T& value) {
  constexpr auto description = Describe(Of<T>{});
  // ordered_json keeps members in insertion order, which is table order.
  ojson object = ojson::object();
  const auto member = [&](const auto& field) {
    const auto& held = value.*field.member;
    // Only WhenEmpty consults Empty; with the other two flags the member is written in every case.
    if (field.omit == Omit::WhenEmpty && Empty(held)) return;
    object[field.name] = Write(held);
  };
  // The comma fold visits every field in table order; writing has no failure to stop on.
  std::apply([&](const auto&... fields) { (member(fields), ...); }, description.fields);
  return object;
}

// ---------------------------------------------------------------- shapes

template <class T>
ojson ShapeOfContainer(std::type_identity<std::optional<T>>);
template <class T>
ojson ShapeOfContainer(std::type_identity<List<T>>);
template <class T>
ojson ShapeOfContainer(std::type_identity<std::vector<T>>);
template <class T>
ojson ShapeOfContainer(std::type_identity<std::map<std::string, T>>);

template <class T>
ojson Shape(std::type_identity<T>) {
  // bool is tested before the integral check, because bool counts as integral and would otherwise
  // be reported as integer.
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<T>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, TimeFormat>) {
    return "time";
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    return "timestamp";
  } else if constexpr (Described<T>) {
    constexpr auto description = Describe(Of<T>{});
    ojson fields = ojson::array();
    const auto member = [&](const auto& field) {
      using Member = std::remove_cvref_t<decltype(std::declval<T>().*field.member)>;
      // A field counts as optional when it is left out while empty or is itself an optional type,
      // even if it is written as null.
      constexpr bool absent = requires(const Member& held) { held.has_value(); };
      fields.push_back({{"name", field.name},
                        {"optional", field.omit == Omit::WhenEmpty || absent},
                        {"nullable", field.omit == Omit::NullWhileUnset},
                        {"type", Shape(std::type_identity<Member>{})}});
    };
    std::apply([&](const auto&... all) { (member(all), ...); }, description.fields);
    // Example: MixSettings yields
    // {"record":"MixSettings","fields":[{"name":"duckUnderSpeech","optional":true,"nullable":false,"type":…}]}.
    return {{"record", description.name}, {"fields", std::move(fields)}};
  } else {
    // Anything else must be a container; a type with no matching ShapeOfContainer overload fails
    // to compile.
    return ShapeOfContainer(std::type_identity<T>{});
  }
}

template <class T>
ojson ShapeOfContainer(std::type_identity<std::optional<T>>) {
  // An optional shows as its inner shape, since the optional flag already sits on the field.
  return Shape(std::type_identity<T>{});
}
template <class T>
ojson ShapeOfContainer(std::type_identity<List<T>>) {
  // List and vector look the same in the shape, though only List can be written as null.
  return {{"list", Shape(std::type_identity<T>{})}};
}
template <class T>
ojson ShapeOfContainer(std::type_identity<std::vector<T>>) {
  return {{"list", Shape(std::type_identity<T>{})}};
}
template <class T>
ojson ShapeOfContainer(std::type_identity<std::map<std::string, T>>) {
  return {{"map", Shape(std::type_identity<T>{})}};
}

}  // namespace

template <class T>
std::string ShapeOf() {
  // Dumped compactly, with members in the order the shape built them.
  return Shape(std::type_identity<T>{}).dump();
}

template <class T>
Result<T> DecodeJsonValue(const json& value) {
  // Starts from T{}, so anything the JSON leaves out keeps T's defaults; the empty path makes a
  // top-level type error name the record.
  T out{};
  ZELK_TRY(Read(value, out, ""));
  return out;
}

template <class T>
Result<T> DecodeJson(std::string_view text) {
  // Parse errors come back from ParseJson unchanged, before any member is read.
  auto value = ZELK_TRY(ParseJson(text));
  return DecodeJsonValue<T>(value);
}

template <class T>
Result<std::string> EncodeJson(const T& value, JsonLayout layout) {
  // Write itself cannot fail; any error comes from WriteJson, which receives layout as it is.
  return WriteJson(Write(value), layout);
}

// The templates are defined in this file, so a type can be decoded, encoded or shaped from
// elsewhere only if it is instantiated here.
#define ZELK_INSTANTIATE(Type)                                 \
  template Result<Type> DecodeJson<Type>(std::string_view); \
  template Result<Type> DecodeJsonValue<Type>(const json&);  \
  template Result<std::string> EncodeJson<Type>(const Type&, JsonLayout); \
  template std::string ShapeOf<Type>();

// Each type listed gets all four entry points; the records nested inside them are reached through
// the generic Read and Write without entries of their own.
ZELK_INSTANTIATE(SessionData)
ZELK_INSTANTIATE(ProjectData)
ZELK_INSTANTIATE(TokenUsage)
ZELK_INSTANTIATE(ProjectSettingData)
ZELK_INSTANTIATE(VoiceSettings)
ZELK_INSTANTIATE(VideoConfig)
ZELK_INSTANTIATE(CaptionSettings)
ZELK_INSTANTIATE(RenderSettings)
ZELK_INSTANTIATE(ResourcesData)
ZELK_INSTANTIATE(Resource)
ZELK_INSTANTIATE(ImageAnimationData)
ZELK_INSTANTIATE(AppSettingsData)
ZELK_INSTANTIATE(TimelineData)
ZELK_INSTANTIATE(Event)
ZELK_INSTANTIATE(AudioEvent)
ZELK_INSTANTIATE(Text2SpeechEvent)
#undef ZELK_INSTANTIATE

template Result<std::string> EncodeJson<Frame>(const Frame&, JsonLayout);

}  // namespace zelk::domain::models
