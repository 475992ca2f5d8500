#include "backend/domain/models/json_codec.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Every overload is declared up front so that the templates below find them.
Status Read(const json& value, SessionData& out, const std::string& path);
Status Read(const json& value, ProjectData& out, const std::string& path);
Status Read(const json& value, VideoConfig& out, const std::string& path);
Status Read(const json& value, ProjectSettingData& out, const std::string& path);
Status Read(const json& value, ImageMeta& out, const std::string& path);
Status Read(const json& value, ImageData& out, const std::string& path);
Status Read(const json& value, AudioMeta& out, const std::string& path);
Status Read(const json& value, AudioData& out, const std::string& path);
Status Read(const json& value, VideoData& out, const std::string& path);
Status Read(const json& value, LinearAnimationData& out, const std::string& path);
Status Read(const json& value, TimelineAnimationItem& out, const std::string& path);
Status Read(const json& value, TimelineAnimationData& out, const std::string& path);
Status Read(const json& value, ImageAnimationData& out, const std::string& path);
Status Read(const json& value, Resource& out, const std::string& path);
Status Read(const json& value, ResourcesData& out, const std::string& path);
Status Read(const json& value, ClaudeConfig& out, const std::string& path);
Status Read(const json& value, FFmpegConfig& out, const std::string& path);
Status Read(const json& value, VoiceVoxConfig& out, const std::string& path);
Status Read(const json& value, AppSettingsData& out, const std::string& path);
Status Read(const json& value, Anchor& out, const std::string& path);
Status Read(const json& value, PositionValue& out, const std::string& path);
Status Read(const json& value, Position& out, const std::string& path);
Status Read(const json& value, SizeValue& out, const std::string& path);
Status Read(const json& value, KeepAspectByFrameWidthConfig& out, const std::string& path);
Status Read(const json& value, Size& out, const std::string& path);
Status Read(const json& value, ImageResourceData& out, const std::string& path);
Status Read(const json& value, LoopAnimationEventData& out, const std::string& path);
Status Read(const json& value, DurationPerLoopEventData& out, const std::string& path);
Status Read(const json& value, ImageAnimationEventData& out, const std::string& path);
Status Read(const json& value, ImageResource& out, const std::string& path);
Status Read(const json& value, ImageEvent& out, const std::string& path);
Status Read(const json& value, AudioEvent& out, const std::string& path);
Status Read(const json& value, TextAnchor& out, const std::string& path);
Status Read(const json& value, TextStyle& out, const std::string& path);
Status Read(const json& value, TextEvent& out, const std::string& path);
Status Read(const json& value, Text2SpeechEvent& out, const std::string& path);
Status Read(const json& value, Event& out, const std::string& path);
Status Read(const json& value, TimelineData& out, const std::string& path);
Status Read(const json& value, DrawPosition& out, const std::string& path);
Status Read(const json& value, DrawElement& out, const std::string& path);
Status Read(const json& value, Frame& out, const std::string& path);
ojson Write(const SessionData& v);
ojson Write(const ProjectData& v);
ojson Write(const VideoConfig& v);
ojson Write(const ProjectSettingData& v);
ojson Write(const ImageMeta& v);
ojson Write(const ImageData& v);
ojson Write(const AudioMeta& v);
ojson Write(const AudioData& v);
ojson Write(const VideoData& v);
ojson Write(const LinearAnimationData& v);
ojson Write(const TimelineAnimationItem& v);
ojson Write(const TimelineAnimationData& v);
ojson Write(const ImageAnimationData& v);
ojson Write(const Resource& v);
ojson Write(const ResourcesData& v);
ojson Write(const ClaudeConfig& v);
ojson Write(const FFmpegConfig& v);
ojson Write(const VoiceVoxConfig& v);
ojson Write(const AppSettingsData& v);
ojson Write(const Anchor& v);
ojson Write(const PositionValue& v);
ojson Write(const Position& v);
ojson Write(const SizeValue& v);
ojson Write(const KeepAspectByFrameWidthConfig& v);
ojson Write(const Size& v);
ojson Write(const ImageResourceData& v);
ojson Write(const LoopAnimationEventData& v);
ojson Write(const DurationPerLoopEventData& v);
ojson Write(const ImageAnimationEventData& v);
ojson Write(const ImageResource& v);
ojson Write(const ImageEvent& v);
ojson Write(const AudioEvent& v);
ojson Write(const TextAnchor& v);
ojson Write(const TextStyle& v);
ojson Write(const TextEvent& v);
ojson Write(const Text2SpeechEvent& v);
ojson Write(const Event& v);
ojson Write(const TimelineData& v);
ojson Write(const DrawPosition& v);
ojson Write(const DrawElement& v);
ojson Write(const Frame& v);

// ---------------------------------------------------------------- reading

std::string KindOf(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "bool";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "number";
  }
}

std::string NumberText(const json& value) {
  if (value.is_number_float()) {
    std::string text;
    AppendJsonNumber(text, value.get<double>());
    return text;
  }
  return value.dump();
}

std::unexpected<Error> TypeError(const json& value, const std::string& path, const char* type) {
  std::string kind = KindOf(value);
  if (kind == "number") kind += " " + NumberText(value);
  return Fail("json: cannot unmarshal " + kind + " into field " + path + " of type " + type);
}

std::string Child(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}

Status Read(const json& value, std::string& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_string()) return TypeError(value, path, "string");
  out = value.get<std::string>();
  return Ok();
}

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

Status Read(const json& value, double& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_number()) return TypeError(value, path, "float64");
  out = value.get<double>();
  return Ok();
}

Status Read(const json& value, bool& out, const std::string& path) {
  if (value.is_null()) return Ok();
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
  if (!value.is_null() && !value.is_string()) return TypeError(value, path, "string");
  if (value.is_string()) text = value.get<std::string>();
  if (value.is_string() && text.empty()) {
    out = TimeFormat();
    return Ok();
  }
  auto parsed = TimeFormat::NewTimeFormat(text);
  if (!parsed) return Fail(parsed.error());
  out = *parsed;
  return Ok();
}

Status Read(const json& value, Timestamp& out, const std::string& path) {
  if (value.is_null()) return Ok();
  if (!value.is_string()) return TypeError(value, path, "Time");
  auto parsed = Timestamp::Parse(value.get<std::string>());
  if (!parsed) return Fail(parsed.error());
  out = *parsed;
  return Ok();
}

template <class T>
Status Read(const json& value, std::optional<T>& out, const std::string& path);
template <class T>
Status Read(const json& value, List<T>& out, const std::string& path);

// Reads the member `key` of an object when it is present.
template <class T>
Status Member(const json& object, const char* key, T& out, const std::string& path) {
  auto found = object.find(key);
  if (found == object.end()) return Ok();
  return Read(*found, out, Child(path, key));
}

Status ExpectObject(const json& value, const std::string& path, const char* type) {
  if (!value.is_object()) return TypeError(value, path.empty() ? std::string(type) : path, type);
  return Ok();
}

#define ZELK_OBJECT(Type)                                    \
  Status Read(const json& value, Type& out, const std::string& path) { \
    if (value.is_null()) return Ok();                        \
    ZELK_TRY(ExpectObject(value, path, #Type));
#define ZELK_MEMBER(key, field) ZELK_TRY(Member(value, key, out.field, path));
#define ZELK_END \
  return Ok();   \
  }

ZELK_OBJECT(SessionData)
ZELK_MEMBER("uuid", uuid)
ZELK_END

ZELK_OBJECT(ProjectData)
ZELK_MEMBER("id", id)
ZELK_MEMBER("version", version)
ZELK_MEMBER("createdAt", createdAt)
ZELK_MEMBER("updatedAt", updatedAt)
ZELK_MEMBER("name", name)
ZELK_END

ZELK_OBJECT(VideoConfig)
ZELK_MEMBER("width", width)
ZELK_MEMBER("height", height)
ZELK_MEMBER("fps", fps)
ZELK_END

ZELK_OBJECT(ProjectSettingData)
ZELK_MEMBER("video", video)
ZELK_END

ZELK_OBJECT(ImageMeta)
ZELK_MEMBER("width", width)
ZELK_MEMBER("height", height)
ZELK_END

ZELK_OBJECT(ImageData)
ZELK_MEMBER("filePath", filePath)
ZELK_MEMBER("meta", meta)
ZELK_END

ZELK_OBJECT(AudioMeta)
ZELK_MEMBER("duration", duration)
ZELK_END

ZELK_OBJECT(AudioData)
ZELK_MEMBER("filePath", filePath)
ZELK_MEMBER("meta", meta)
ZELK_END

ZELK_OBJECT(VideoData)
ZELK_MEMBER("filePath", filePath)
ZELK_END

ZELK_OBJECT(LinearAnimationData)
ZELK_MEMBER("resourceIds", resourceIds)
ZELK_END

ZELK_OBJECT(TimelineAnimationItem)
ZELK_MEMBER("time", time)
ZELK_MEMBER("resourceId", resourceId)
ZELK_END

ZELK_OBJECT(TimelineAnimationData)
ZELK_MEMBER("items", items)
ZELK_END

ZELK_OBJECT(ImageAnimationData)
ZELK_MEMBER("type", type)
ZELK_MEMBER("linear", linear)
ZELK_MEMBER("timeline", timeline)
ZELK_END

ZELK_OBJECT(Resource)
ZELK_MEMBER("id", id)
ZELK_MEMBER("name", name)
ZELK_MEMBER("type", type)
ZELK_MEMBER("image", image)
ZELK_MEMBER("audio", audio)
ZELK_MEMBER("video", video)
ZELK_MEMBER("imageAnimation", imageAnimation)
ZELK_END

ZELK_OBJECT(ResourcesData)
ZELK_MEMBER("resources", resources)
ZELK_END

ZELK_OBJECT(ClaudeConfig)
ZELK_MEMBER("apiKey", apiKey)
ZELK_MEMBER("provider", provider)
ZELK_MEMBER("model", model)
ZELK_MEMBER("baseUrl", baseUrl)
ZELK_END

ZELK_OBJECT(FFmpegConfig)
ZELK_MEMBER("executablePath", executablePath)
ZELK_MEMBER("frameFiles", frameFiles)
ZELK_END

ZELK_OBJECT(VoiceVoxConfig)
ZELK_MEMBER("host", host)
ZELK_MEMBER("port", port)
ZELK_END

ZELK_OBJECT(AppSettingsData)
ZELK_MEMBER("language", language)
ZELK_MEMBER("theme", theme)
ZELK_MEMBER("claude", claude)
ZELK_MEMBER("ffmpeg", ffmpeg)
ZELK_MEMBER("voicevox", voicevox)
ZELK_END

ZELK_OBJECT(Anchor)
ZELK_MEMBER("frame", Frame)
ZELK_MEMBER("object", Object)
ZELK_END

ZELK_OBJECT(PositionValue)
ZELK_MEMBER("x", X)
ZELK_MEMBER("y", Y)
ZELK_MEMBER("anchor", Anchor)
ZELK_END

ZELK_OBJECT(Position)
ZELK_MEMBER("anchor", Anchor)
ZELK_MEMBER("values", Values)
ZELK_END

ZELK_OBJECT(SizeValue)
ZELK_MEMBER("width", Width)
ZELK_END

ZELK_OBJECT(KeepAspectByFrameWidthConfig)
ZELK_MEMBER("values", Values)
ZELK_END

ZELK_OBJECT(Size)
ZELK_MEMBER("type", Type)
ZELK_MEMBER("keepAspectByFrameWidth", KeepAspectByFrameWidth)
ZELK_END

Status Read(const json& value, ImageResourceData&, const std::string& path) {
  if (value.is_null()) return Ok();
  return ExpectObject(value, path, "ImageResourceData");
}

ZELK_OBJECT(LoopAnimationEventData)
ZELK_MEMBER("count", Count)
ZELK_END

ZELK_OBJECT(DurationPerLoopEventData)
ZELK_MEMBER("duration", Duration)
ZELK_END

ZELK_OBJECT(ImageAnimationEventData)
ZELK_MEMBER("type", Type)
ZELK_MEMBER("loop", Loop)
ZELK_MEMBER("durationPerLoop", DurationPerLoop)
ZELK_END

ZELK_OBJECT(ImageResource)
ZELK_MEMBER("type", Type)
ZELK_MEMBER("startTime", StartTime)
ZELK_MEMBER("resourceId", ResourceID)
ZELK_MEMBER("image", Image)
ZELK_MEMBER("imageAnimation", ImageAnimation)
ZELK_END

ZELK_OBJECT(ImageEvent)
ZELK_MEMBER("startTime", StartTime)
ZELK_MEMBER("endTime", EndTime)
ZELK_MEMBER("zIndex", ZIndex)
ZELK_MEMBER("position", Position)
ZELK_MEMBER("size", Size)
ZELK_MEMBER("resources", Resources)
ZELK_END

ZELK_OBJECT(AudioEvent)
ZELK_MEMBER("resourceId", ResourceID)
ZELK_MEMBER("startTime", StartTime)
ZELK_MEMBER("endTime", EndTime)
ZELK_MEMBER("volume", Volume)
ZELK_MEMBER("loop", Loop)
ZELK_END

ZELK_OBJECT(TextAnchor)
ZELK_MEMBER("x", X)
ZELK_MEMBER("y", Y)
ZELK_END

ZELK_OBJECT(TextStyle)
ZELK_MEMBER("fontSize", FontSize)
ZELK_MEMBER("fontColor", FontColor)
ZELK_MEMBER("maxWidth", MaxWidth)
ZELK_MEMBER("lineSpacing", LineSpacing)
ZELK_MEMBER("align", Align)
ZELK_MEMBER("anchor", Anchor)
ZELK_MEMBER("backgroundColor", BackgroundColor)
ZELK_MEMBER("borderWidth", BorderWidth)
ZELK_MEMBER("borderColor", BorderColor)
ZELK_END

ZELK_OBJECT(TextEvent)
ZELK_MEMBER("content", Content)
ZELK_MEMBER("startTime", StartTime)
ZELK_MEMBER("endTime", EndTime)
ZELK_MEMBER("zIndex", ZIndex)
ZELK_MEMBER("position", Position)
ZELK_MEMBER("style", Style)
ZELK_END

ZELK_OBJECT(Text2SpeechEvent)
ZELK_MEMBER("text", Text)
ZELK_MEMBER("speaker", Speaker)
ZELK_MEMBER("startTime", StartTime)
ZELK_MEMBER("endTime", EndTime)
ZELK_MEMBER("audio", Audio)
ZELK_END

ZELK_OBJECT(Event)
ZELK_MEMBER("type", Type)
ZELK_MEMBER("image", Image)
ZELK_MEMBER("audio", Audio)
ZELK_MEMBER("text", Text)
ZELK_MEMBER("text2speech", Text2Speech)
ZELK_END

ZELK_OBJECT(TimelineData)
ZELK_MEMBER("timeline", Timeline)
ZELK_END

#undef ZELK_OBJECT
#undef ZELK_MEMBER
#undef ZELK_END

template <class T>
Status Read(const json& value, std::optional<T>& out, const std::string& path) {
  if (value.is_null()) {
    out.reset();
    return Ok();
  }
  T item{};
  ZELK_TRY(Read(value, item, path));
  out = std::move(item);
  return Ok();
}

template <class T>
Status Read(const json& value, List<T>& out, const std::string& path) {
  if (value.is_null()) {
    out.MarkNull();
    return Ok();
  }
  if (!value.is_array()) return TypeError(value, path, "array");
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

// ---------------------------------------------------------------- writing

ojson Write(const std::string& value) { return value; }
ojson Write(int64_t value) { return value; }
ojson Write(double value) { return value; }
ojson Write(bool value) { return value; }
ojson Write(const TimeFormat& value) { return value.String(); }
ojson Write(const Timestamp& value) { return value.Format(); }

template <class T>
ojson Write(const List<T>& list);

template <class T>
void Optional(ojson& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = Write(*value);
}

ojson Write(const SessionData& v) {
  ojson o = ojson::object();
  o["uuid"] = v.uuid;
  return o;
}

ojson Write(const ProjectData& v) {
  ojson o = ojson::object();
  o["id"] = v.id;
  o["version"] = v.version;
  o["createdAt"] = Write(v.createdAt);
  o["updatedAt"] = Write(v.updatedAt);
  if (!v.name.empty()) o["name"] = v.name;
  return o;
}

ojson Write(const VideoConfig& v) {
  ojson o = ojson::object();
  o["width"] = v.width;
  o["height"] = v.height;
  o["fps"] = v.fps;
  return o;
}

ojson Write(const ProjectSettingData& v) {
  ojson o = ojson::object();
  o["video"] = Write(v.video);
  return o;
}

ojson Write(const ImageMeta& v) {
  ojson o = ojson::object();
  o["width"] = v.width;
  o["height"] = v.height;
  return o;
}

ojson Write(const ImageData& v) {
  ojson o = ojson::object();
  o["filePath"] = v.filePath;
  o["meta"] = Write(v.meta);
  return o;
}

ojson Write(const AudioMeta& v) {
  ojson o = ojson::object();
  o["duration"] = v.duration;
  return o;
}

ojson Write(const AudioData& v) {
  ojson o = ojson::object();
  o["filePath"] = v.filePath;
  o["meta"] = Write(v.meta);
  return o;
}

ojson Write(const VideoData& v) {
  ojson o = ojson::object();
  o["filePath"] = v.filePath;
  return o;
}

ojson Write(const LinearAnimationData& v) {
  ojson o = ojson::object();
  o["resourceIds"] = Write(v.resourceIds);
  return o;
}

ojson Write(const TimelineAnimationItem& v) {
  ojson o = ojson::object();
  o["time"] = v.time;
  o["resourceId"] = v.resourceId;
  return o;
}

ojson Write(const TimelineAnimationData& v) {
  ojson o = ojson::object();
  if (!v.items.empty()) o["items"] = Write(v.items);
  return o;
}

ojson Write(const ImageAnimationData& v) {
  ojson o = ojson::object();
  o["type"] = v.type;
  Optional(o, "linear", v.linear);
  Optional(o, "timeline", v.timeline);
  return o;
}

ojson Write(const Resource& v) {
  ojson o = ojson::object();
  o["id"] = v.id;
  o["name"] = v.name;
  o["type"] = v.type;
  Optional(o, "image", v.image);
  Optional(o, "audio", v.audio);
  Optional(o, "video", v.video);
  Optional(o, "imageAnimation", v.imageAnimation);
  return o;
}

ojson Write(const ResourcesData& v) {
  ojson o = ojson::object();
  o["resources"] = Write(v.resources);
  return o;
}

ojson Write(const AppSettingsData& v) {
  ojson o = ojson::object();
  o["language"] = v.language;
  o["theme"] = v.theme;
  ojson claude = ojson::object({{"apiKey", v.claude.apiKey}});
  // Left out while they hold their defaults, so older files stay as they were.
  if (!v.claude.provider.empty()) claude["provider"] = v.claude.provider;
  if (!v.claude.model.empty()) claude["model"] = v.claude.model;
  if (!v.claude.baseUrl.empty()) claude["baseUrl"] = v.claude.baseUrl;
  o["claude"] = std::move(claude);
  ojson ffmpeg = ojson::object({{"executablePath", v.ffmpeg.executablePath}});
  Optional(ffmpeg, "frameFiles", v.ffmpeg.frameFiles);
  o["ffmpeg"] = std::move(ffmpeg);
  ojson voicevox = ojson::object();
  voicevox["host"] = v.voicevox.host;
  voicevox["port"] = v.voicevox.port;
  o["voicevox"] = std::move(voicevox);
  return o;
}

ojson Write(const Anchor& v) {
  ojson o = ojson::object();
  o["frame"] = v.Frame;
  o["object"] = v.Object;
  return o;
}

ojson Write(const PositionValue& v) {
  ojson o = ojson::object();
  o["x"] = v.X;
  o["y"] = v.Y;
  Optional(o, "anchor", v.Anchor);
  return o;
}

ojson Write(const Position& v) {
  ojson o = ojson::object();
  o["anchor"] = Write(v.Anchor);
  o["values"] = Write(v.Values);
  return o;
}

ojson Write(const SizeValue& v) { return ojson::object({{"width", v.Width}}); }

ojson Write(const KeepAspectByFrameWidthConfig& v) {
  ojson o = ojson::object();
  o["values"] = Write(v.Values);
  return o;
}

ojson Write(const Size& v) {
  ojson o = ojson::object();
  o["type"] = v.Type;
  Optional(o, "keepAspectByFrameWidth", v.KeepAspectByFrameWidth);
  return o;
}

ojson Write(const ImageResourceData&) { return ojson::object(); }

ojson Write(const LoopAnimationEventData& v) { return ojson::object({{"count", v.Count}}); }

ojson Write(const DurationPerLoopEventData& v) { return ojson::object({{"duration", v.Duration}}); }

ojson Write(const ImageAnimationEventData& v) {
  ojson o = ojson::object();
  o["type"] = v.Type;
  Optional(o, "loop", v.Loop);
  Optional(o, "durationPerLoop", v.DurationPerLoop);
  return o;
}

ojson Write(const ImageResource& v) {
  ojson o = ojson::object();
  o["type"] = v.Type;
  o["startTime"] = Write(v.StartTime);
  o["resourceId"] = v.ResourceID;
  Optional(o, "image", v.Image);
  Optional(o, "imageAnimation", v.ImageAnimation);
  return o;
}

ojson Write(const ImageEvent& v) {
  ojson o = ojson::object();
  o["startTime"] = Write(v.StartTime);
  o["endTime"] = Write(v.EndTime);
  o["zIndex"] = v.ZIndex;
  o["position"] = Write(v.Position);
  o["size"] = Write(v.Size);
  o["resources"] = Write(v.Resources);
  return o;
}

ojson Write(const AudioEvent& v) {
  ojson o = ojson::object();
  o["resourceId"] = v.ResourceID;
  o["startTime"] = Write(v.StartTime);
  o["endTime"] = Write(v.EndTime);
  o["volume"] = v.Volume;
  o["loop"] = v.Loop;
  return o;
}

ojson Write(const TextAnchor& v) {
  ojson o = ojson::object();
  o["x"] = v.X;
  o["y"] = v.Y;
  return o;
}

ojson Write(const TextStyle& v) {
  ojson o = ojson::object();
  o["fontSize"] = v.FontSize;
  o["fontColor"] = v.FontColor;
  o["maxWidth"] = v.MaxWidth;
  o["lineSpacing"] = v.LineSpacing;
  o["align"] = v.Align;
  o["anchor"] = Write(v.Anchor);
  Optional(o, "backgroundColor", v.BackgroundColor);
  Optional(o, "borderWidth", v.BorderWidth);
  Optional(o, "borderColor", v.BorderColor);
  return o;
}

ojson Write(const TextEvent& v) {
  ojson o = ojson::object();
  o["content"] = v.Content;
  o["startTime"] = Write(v.StartTime);
  o["endTime"] = Write(v.EndTime);
  o["zIndex"] = v.ZIndex;
  o["position"] = Write(v.Position);
  o["style"] = Write(v.Style);
  return o;
}

ojson Write(const Text2SpeechEvent& v) {
  ojson o = ojson::object();
  o["text"] = v.Text;
  o["speaker"] = v.Speaker;
  o["startTime"] = Write(v.StartTime);
  o["endTime"] = Write(v.EndTime);
  Optional(o, "audio", v.Audio);
  return o;
}

ojson Write(const Event& v) {
  ojson o = ojson::object();
  o["type"] = v.Type;
  Optional(o, "image", v.Image);
  Optional(o, "audio", v.Audio);
  Optional(o, "text", v.Text);
  Optional(o, "text2speech", v.Text2Speech);
  return o;
}

ojson Write(const TimelineData& v) {
  ojson o = ojson::object();
  o["timeline"] = Write(v.Timeline);
  return o;
}

ojson Write(const DrawPosition& v) {
  ojson o = ojson::object();
  o["x"] = v.X;
  o["y"] = v.Y;
  return o;
}

ojson Write(const DrawElement& v) {
  ojson o = ojson::object();
  o["resource"] = Write(v.Resource);
  o["drawPosition"] = Write(v.DrawPosition);
  o["width"] = v.Width;
  o["height"] = v.Height;
  o["zIndex"] = v.ZIndex;
  o["size"] = Write(v.Size);
  o["anchor"] = Write(v.Anchor);
  if (!v.TextContent.empty()) o["textContent"] = v.TextContent;
  Optional(o, "textStyle", v.TextStyle);
  return o;
}

ojson Write(const Frame& v) {
  ojson o = ojson::object();
  o["number"] = v.Number;
  o["time"] = v.Time;
  ojson elements = ojson::array();
  for (const auto& element : v.Elements) elements.push_back(Write(element));
  o["elements"] = std::move(elements);
  return o;
}

template <class T>
ojson Write(const List<T>& list) {
  if (list.IsNull()) return nullptr;
  ojson array = ojson::array();
  for (const auto& item : list) array.push_back(Write(item));
  return array;
}

}  // namespace

std::string JsonParseErrorText(const char* what) {
  std::string text(what);
  // "[json.exception.parse_error.101] parse error at ..." loses its bracket.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

template <class T>
Result<T> DecodeJson(std::string_view text) {
  json value;
  try {
    value = json::parse(text.begin(), text.end());
  } catch (const json::exception& error) {
    return Fail(JsonParseErrorText(error.what()));
  }
  T out{};
  ZELK_TRY(Read(value, out, ""));
  return out;
}

template <class T>
Result<std::string> EncodeJson(const T& value, JsonLayout layout) {
  return WriteJson(Write(value), layout);
}

#define ZELK_INSTANTIATE(Type)                                 \
  template Result<Type> DecodeJson<Type>(std::string_view); \
  template Result<std::string> EncodeJson<Type>(const Type&, JsonLayout);

ZELK_INSTANTIATE(SessionData)
ZELK_INSTANTIATE(ProjectData)
ZELK_INSTANTIATE(ProjectSettingData)
ZELK_INSTANTIATE(VideoConfig)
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
