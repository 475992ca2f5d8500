#include "app/app_bindings.h"

#include <functional>
#include <set>

#include "app/bind.h"
#include "app/pass_through.h"
#include "backend/base/json_writer.h"

namespace zelk {
namespace binding {

// The results that are not stored records, as the page reads them: each is
// described by one table of members (name, TypeScript type, how it is
// written) that both writes it and declares it in frontend/src/bridge/results.ts.

using ojson = nlohmann::ordered_json;

template <class T>
struct ResultField {
  const char* name;
  const char* pageType;
  std::function<ojson(const T&)> write;
  bool optional = false;  // left out while written as null
};

template <class T>
struct ResultTable;

template <class T>
concept Tabled = requires {
  ResultTable<T>::kName;
};

// A result that adds members to another names it as its `Base` and reaches it
// through `AsBase`; its own table lists only what it adds.
template <class T>
concept Extending = requires(const T& value) {
  ResultTable<T>::AsBase(value);
};

template <Tabled T>
ojson WriteFields(const T& value) {
  ojson object = ojson::object();
  if constexpr (Extending<T>) object = WriteFields(ResultTable<T>::AsBase(value));
  for (const auto& field : ResultTable<T>::Fields()) {
    ojson member = field.write(value);
    if (field.optional && member.is_null()) continue;
    object[field.name] = std::move(member);
  }
  return object;
}

std::string Dump(const ojson& value) {
  return value.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

constexpr const char* kResultsModule = "./results";

template <Tabled T>
struct Reply<T> {
  static shell::Parameter Page() { return PageResult(ResultTable<T>::kName, kResultsModule); }
  static Result<std::string> Write(const T& value) { return Dump(WriteFields(value)); }
};

template <Tabled T>
struct Reply<std::vector<T>> {
  static shell::Parameter Page() {
    return PageResult(std::string(ResultTable<T>::kName) + "[]", kResultsModule);
  }
  static Result<std::string> Write(const std::vector<T>& values) {
    ojson list = ojson::array();
    for (const auto& value : values) list.push_back(WriteFields(value));
    return Dump(list);
  }
};

ojson ValuesJson(const ErrorValues& values) {
  ojson object = ojson::object();
  for (const auto& value : values) {
    if (const auto* text = std::get_if<std::string>(&value.value)) {
      object[value.name] = *text;
    } else {
      object[value.name] = std::get<int64_t>(value.value);
    }
  }
  return object;
}

ojson UsageJson(const domain::models::TokenUsage& usage) {
  return {{"input", usage.input}, {"output", usage.output}};
}

// What an AI request could not complete, for the page's warning, and what it
// used of the model.
template <>
struct ResultTable<domain::services::CompletionReport> {
  using R = domain::services::CompletionReport;
  static constexpr const char* kName = "CompletionReport";
  static std::vector<ResultField<R>> Fields() {
    return {
        {"speechLines", "number", [](const R& r) -> ojson { return r.speechLines; }},
        {"voiced", "number", [](const R& r) -> ojson { return r.voiced; }},
        {"voicingDisabled", "boolean", [](const R& r) -> ojson { return r.voicingDisabled; }},
        {"voicingError", "string", [](const R& r) -> ojson { return r.voicingError; }},
        {"adjustmentError", "string", [](const R& r) -> ojson { return r.adjustmentError; }},
        {"voicingErrorCode", "string", [](const R& r) -> ojson { return r.voicingErrorCode; }},
        {"voicingErrorValues", "FailureValues",
         [](const R& r) { return ValuesJson(r.voicingErrorValues); }},
        {"adjustmentErrorCode", "string",
         [](const R& r) -> ojson { return r.adjustmentErrorCode; }},
        {"adjustmentErrorValues", "FailureValues",
         [](const R& r) { return ValuesJson(r.adjustmentErrorValues); }},
        {"usage", "TokenUsage", [](const R& r) { return UsageJson(r.used); }},
        {"usageTotal", "TokenUsage", [](const R& r) { return UsageJson(r.total); }},
    };
  }
};

// What an edit did: the completion's report, and what the model changed:
// "before" (the timeline it started from) and "patch" (its operations).
template <>
struct ResultTable<usecase::EditOutcome> {
  using R = usecase::EditOutcome;
  static constexpr const char* kName = "EditOutcome";
  static const domain::services::CompletionReport& AsBase(const R& r) { return r.report; }
  static std::vector<ResultField<R>> Fields() {
    const auto parsed = [](const std::string& text) {
      return ojson::parse(text, nullptr, false, true);
    };
    return {{"before", "unknown",
             [parsed](const R& r) {
               auto before = parsed(r.trace.timelineBefore);
               return before.is_discarded() ? ojson() : before;
             }},
            {"patch", "PatchOperation[]", [parsed](const R& r) {
               auto patch = parsed(r.trace.patch);
               return patch.is_discarded() ? ojson::array() : patch;
             }}};
  }
};

// A repair by the model: the edit, whether it saw the frames, what is left.
template <>
struct ResultTable<usecase::TimelineRepair> {
  using R = usecase::TimelineRepair;
  static constexpr const char* kName = "TimelineRepair";
  static const usecase::EditOutcome& AsBase(const R& r) { return r.outcome; }
  static std::vector<ResultField<R>> Fields();
};

// The speech engine's voices, for the voice picker.
template <>
struct ResultTable<domain::external::VoiceStyle> {
  using R = domain::external::VoiceStyle;
  static constexpr const char* kName = "VoiceStyle";
  static std::vector<ResultField<R>> Fields() {
    return {{"name", "string", [](const R& r) -> ojson { return r.name; }},
            {"id", "number", [](const R& r) -> ojson { return r.id; }}};
  }
};

template <>
struct ResultTable<domain::external::Voice> {
  using R = domain::external::Voice;
  static constexpr const char* kName = "Voice";
  static std::vector<ResultField<R>> Fields() {
    return {{"name", "string", [](const R& r) -> ojson { return r.name; }},
            {"speakerUuid", "string", [](const R& r) -> ojson { return r.speakerUuid; }},
            {"styles", "VoiceStyle[]", [](const R& r) {
               ojson styles = ojson::array();
               for (const auto& style : r.styles) styles.push_back(WriteFields(style));
               return styles;
             }}};
  }
};

// The built-in voices, for the voice picker.
template <>
struct ResultTable<domain::external::BuiltinVoiceInfo> {
  using R = domain::external::BuiltinVoiceInfo;
  static constexpr const char* kName = "BuiltinVoiceInfo";
  static std::vector<ResultField<R>> Fields() {
    return {{"name", "string", [](const R& r) -> ojson { return r.name; }},
            {"language", "string", [](const R& r) -> ojson { return r.language; }},
            {"title", "string", [](const R& r) -> ojson { return r.title; }}};
  }
};

// The cost of each quality preset, for the rendering panel.
template <>
struct ResultTable<render::RenderingCost> {
  using R = render::RenderingCost;
  static constexpr const char* kName = "RenderingCost";
  static std::vector<ResultField<R>> Fields() {
    return {{"quality", "'draft' | 'standard' | 'high'",
             [](const R& r) -> ojson { return std::string(render::QualityName(r.quality)); }},
            {"seconds", "number", [](const R& r) -> ojson { return r.seconds; }},
            {"bytes", "number", [](const R& r) -> ojson { return r.bytes; }},
            {"measured", "boolean", [](const R& r) -> ojson { return r.measured; }},
            {"sampled", "boolean", [](const R& r) -> ojson { return r.sampled; }}};
  }
};

template <>
struct ResultTable<domain::services::TimelineHistoryState> {
  using R = domain::services::TimelineHistoryState;
  static constexpr const char* kName = "TimelineHistoryState";
  static std::vector<ResultField<R>> Fields() {
    return {{"undo", "number", [](const R& r) -> ojson { return r.undo; }},
            {"redo", "number", [](const R& r) -> ojson { return r.redo; }}};
  }
};

// A project of a list as the start screen reads it.
template <>
struct ResultTable<usecase::ProjectSummary> {
  using R = usecase::ProjectSummary;
  static constexpr const char* kName = "ProjectSummary";
  static std::vector<ResultField<R>> Fields() {
    return {
        {"id", "string", [](const R& r) -> ojson { return r.id; }},
        {"name", "string", [](const R& r) -> ojson { return r.name; }},
        {"createdAt", "string", [](const R& r) -> ojson { return r.createdAt; }},
        {"changedAt", "string", [](const R& r) -> ojson { return r.changedAt; }},
        {"width", "number", [](const R& r) -> ojson { return r.width; }},
        {"height", "number", [](const R& r) -> ojson { return r.height; }},
        {"fps", "number", [](const R& r) -> ojson { return r.fps; }},
        {"durationMs", "number", [](const R& r) -> ojson { return r.durationMs; }},
        {"events", "number", [](const R& r) -> ojson { return r.events; }},
        {"problem", "string", [](const R& r) -> ojson { return r.problem; }},
        {"deletedAt", "string",
         [](const R& r) -> ojson { return r.deletedAt.empty() ? ojson() : ojson(r.deletedAt); },
         true},
        {"demo", "boolean", [](const R& r) -> ojson { return r.demo ? ojson(true) : ojson(); },
         true},
        {"open", "boolean", [](const R& r) -> ojson { return r.open; }},
    };
  }
};

// A caption that runs off the frame: its place in the timeline and the first
// instant (milliseconds) it does.
template <>
struct ResultTable<render::CaptionOverflow> {
  using R = render::CaptionOverflow;
  static constexpr const char* kName = "CaptionOverflow";
  static std::vector<ResultField<R>> Fields() {
    return {{"index", "number", [](const R& r) -> ojson { return r.index; }},
            {"atMs", "number",
             [](const R& r) -> ojson { return static_cast<int64_t>(r.at * 1000 + 0.5); }}};
  }
};

// One problem of the timeline: its code and weight, its time (as the
// timeline writes times), its event and the values of its explanation.
template <>
struct ResultTable<checks::TimelineProblem> {
  using R = checks::TimelineProblem;
  static constexpr const char* kName = "TimelineProblem";
  static std::vector<ResultField<R>> Fields() {
    const auto time = [](int64_t ms) -> ojson {
      return domain::TimeFormat::FromMilliseconds(ms).String();
    };
    return {{"code", "ProblemCode", [](const R& r) -> ojson { return r.code; }},
            {"severity", "'error' | 'warning' | 'hint'",
             [](const R& r) -> ojson { return r.severity; }},
            {"startTime", "string", [time](const R& r) { return time(r.startMs); }},
            {"endTime", "string", [time](const R& r) { return time(r.endMs); }},
            {"event", "number", [](const R& r) -> ojson { return r.event; }},
            {"values", "FailureValues", [](const R& r) { return ValuesJson(r.values); }}};
  }
};

ojson ProblemsJson(const std::vector<checks::TimelineProblem>& problems) {
  ojson list = ojson::array();
  for (const auto& problem : problems) list.push_back(WriteFields(problem));
  return list;
}

template <>
struct ResultTable<usecase::TimelineCheck> {
  using R = usecase::TimelineCheck;
  static constexpr const char* kName = "TimelineCheck";
  static std::vector<ResultField<R>> Fields() {
    return {{"problems", "TimelineProblem[]", [](const R& r) { return ProblemsJson(r.problems); }}};
  }
};

std::vector<ResultField<usecase::TimelineRepair>> ResultTable<usecase::TimelineRepair>::Fields() {
  using R = usecase::TimelineRepair;
  return {{"imagesSent", "boolean", [](const R& r) -> ojson { return r.imagesSent; }},
          {"problems", "TimelineProblem[]", [](const R& r) { return ProblemsJson(r.problems); }}};
}

// A generation and the review after it.
template <>
struct ResultTable<usecase::GenerationOutcome> {
  using R = usecase::GenerationOutcome;
  static constexpr const char* kName = "GenerationOutcome";
  static const domain::services::CompletionReport& AsBase(const R& r) { return r.report; }
  static std::vector<ResultField<R>> Fields() {
    return {{"reviewedErrors", "number", [](const R& r) -> ojson { return r.reviewedErrors; }},
            {"review", "TimelineRepair | null",
             [](const R& r) -> ojson { return r.review ? WriteFields(*r.review) : ojson(); }},
            {"reviewError", "string", [](const R& r) -> ojson { return r.reviewError; }}};
  }
};

// The long jobs under way.
template <>
struct ResultTable<App::Activity> {
  using R = App::Activity;
  static constexpr const char* kName = "Activity";
  static std::vector<ResultField<R>> Fields() {
    return {{"rendering", "boolean", [](const R& r) -> ojson { return r.rendering > 0; }},
            {"ai", "boolean", [](const R& r) -> ojson { return r.ai > 0; }}};
  }
};

// Where the page fetches the playback copy, and whether it was made now.
template <>
struct ResultTable<usecase::PlaybackCopy> {
  using R = usecase::PlaybackCopy;
  static constexpr const char* kName = "PlaybackCopy";
  static std::vector<ResultField<R>> Fields() {
    return {{"url", "string", [](const R& r) -> ojson { return "/api/playback/" + r.name; }},
            {"made", "boolean", [](const R& r) -> ojson { return r.made; }}};
  }
};

// What an export for another editor wrote, and the timeline's motions and
// changes it carried and left out, in sentences.
template <>
struct ResultTable<usecase::ExportReport> {
  using R = usecase::ExportReport;
  static constexpr const char* kName = "ExportReport";
  static std::vector<ResultField<R>> Fields() {
    return {{"path", "string", [](const R& r) -> ojson { return r.path; }},
            {"mediaFolder", "string", [](const R& r) -> ojson { return r.mediaFolder; }},
            {"subtitles", "string", [](const R& r) -> ojson { return r.subtitles; }},
            {"carried", "string[]", [](const R& r) -> ojson { return r.carried; }},
            {"notCarried", "string[]", [](const R& r) -> ojson { return r.notCarried; }}};
  }
};

template <>
struct Reply<bool> {
  static shell::Parameter Page() { return PageResult("boolean"); }
  static Result<std::string> Write(bool value) { return std::string(value ? "true" : "false"); }
};

// The TypeScript declaration of a result.
template <Tabled T>
std::string PageInterface(const std::string& about) {
  std::string out =
      "\n/** " + about + " */\nexport interface " + std::string(ResultTable<T>::kName);
  if constexpr (Extending<T>) {
    using Base = std::remove_cvref_t<decltype(ResultTable<T>::AsBase(std::declval<const T&>()))>;
    out += std::string(" extends ") + ResultTable<Base>::kName;
  }
  out += " {\n";
  for (const auto& field : ResultTable<T>::Fields()) {
    out +=
        "  " + std::string(field.name) + (field.optional ? "?: " : ": ") + field.pageType + ";\n";
  }
  return out + "}\n";
}

}  // namespace binding

shell::MethodTable BuildMethodTable(App& app) {
  using binding::Bind;
  return {
      {"InitializeApplication", Bind(app, &App::InitializeApplication)},
      {"GetAppSettings", BindPassThrough(app, kGetAppSettings)},
      {"UpdateAppSettings", BindPassThrough(app, kUpdateAppSettings)},
      {"TestModelConnection", Bind(app, &App::TestModelConnection)},
      {"ListModels", Bind(app, &App::ListModels)},
      {"TestSpeechConnection", Bind(app, &App::TestSpeechConnection)},
      {"TestSpeechServer", Bind(app, &App::TestSpeechServer)},
      {"ModelAddressFromEnvironment", Bind(app, &App::ModelAddressFromEnvironment)},
      {"CreateNewProject", Bind(app, &App::CreateNewProject)},
      {"GetProject", BindPassThrough(app, kGetProject)},
      {"GetProjectSetting", BindPassThrough(app, kGetProjectSetting)},
      {"GetResources", BindPassThrough(app, kGetResources)},
      {"GetTimeline", BindPassThrough(app, kGetTimeline)},
      {"UpdateProjectSetting", BindPassThrough(app, kUpdateProjectSetting)},
      {"UpdateProject", BindPassThrough(app, kUpdateProject)},
      {"UpdateResources", BindPassThrough(app, kUpdateResources)},
      {"UpdateTimeline", BindPassThrough(app, kUpdateTimeline)},
      {"SelectResourceFiles", Bind(app, &App::SelectResourceFiles)},
      {"SelectOutputPath", Bind(app, &App::SelectOutputPath)},
      {"SelectFFmpegExecutable", Bind(app, &App::SelectFFmpegExecutable)},
      {"HandleApplicationSettings", Bind(app, &App::HandleApplicationSettings)},
      {"HandleProjectSettings", Bind(app, &App::HandleProjectSettings)},
      {"Greet", Bind(app, &App::Greet)},
      {"AddResources", Bind(app, &App::AddResources)},
      {"RemoveResource", Bind(app, &App::RemoveResource)},
      {"CreateImageAnimationResource", Bind(app, &App::CreateImageAnimationResource)},
      {"GenerateTimeline", Bind(app, &App::GenerateTimeline)},
      {"EditTimeline", Bind(app, &App::EditTimeline)},
      {"ListProjects", Bind(app, &App::ListProjects)},
      {"ListTrash", BindPassThrough(app, kListTrash)},
      {"CreateProject", Bind(app, &App::CreateProject)},
      {"OpenProject", Bind(app, &App::OpenProject)},
      {"CloseProject", Bind(app, &App::CloseProject)},
      {"RenameProject", Bind(app, &App::RenameProject)},
      {"DuplicateProject", BindPassThrough(app, kDuplicateProject)},
      {"DeleteProject", Bind(app, &App::DeleteProject)},
      {"RestoreProject", BindPassThrough(app, kRestoreProject)},
      {"EmptyTrash", BindPassThrough(app, kEmptyTrash)},
      {"GetProjectThumbnail", Bind(app, &App::GetProjectThumbnail)},
      {"GetResourceThumbnail", BindPassThrough(app, kGetResourceThumbnail)},
      {"GetWorkspaceLayout", BindPassThrough(app, kGetWorkspaceLayout)},
      {"SaveWorkspaceLayout", BindPassThrough(app, kSaveWorkspaceLayout)},
      {"GetActivity", Bind(app, &App::GetActivity)},
      {"SetWindowMenus",
       Bind([&app](const binding::PageJson& menus) { return app.SetWindowMenus(menus.text); })},
      {"SetDialogTexts",
       Bind([&app](const binding::PageJson& texts) { return app.SetDialogTexts(texts.text); })},
      {"UndoTimeline", BindPassThrough(app, kUndoTimeline)},
      {"RedoTimeline", BindPassThrough(app, kRedoTimeline)},
      {"GetTimelineHistory", BindPassThrough(app, kGetTimelineHistory)},
      {"GetVoices", BindPassThrough(app, kGetVoices)},
      {"PreviewVoice", BindPassThrough(app, kPreviewVoice)},
      {"GetSpeechServerVoices", BindPassThrough(app, kGetSpeechServerVoices)},
      {"GetBuiltinVoices", BindPassThrough(app, kGetBuiltinVoices)},
      {"RevoiceSpeech", Bind(app, &App::RevoiceSpeech)},
      {"VoiceTimeline", Bind(app, &App::VoiceTimeline)},
      {"OpenDemoProject", Bind(app, &App::OpenDemoProject)},
      {"CreateDemoProject", Bind(app, &App::CreateDemoProject)},
      {"RenderFrame", Bind(app, &App::RenderFrame)},
      {"RenderFrameWithSafeArea", Bind([&app](const std::string& time) {
         return CallPassThrough(app, kRenderFrameWithSafeArea, time,
                                usecase::FramePreview::Overlay::SafeArea);
       })},
      {"SaveFrameAsPng", Bind(app, &App::SaveFrameAsPng)},
      {"EstimateRendering", Bind(app, &App::EstimateRendering)},
      {"CheckCaptions", BindPassThrough(app, kCheckCaptions)},
      {"CheckTimeline", Bind(app, &App::CheckTimeline)},
      {"FitTimelineToFormat", Bind(app, &App::FitTimelineToFormat)},
      {"FixTimelineProblems", Bind(app, &App::FixTimelineProblems)},
      {"QuickFixProblem", Bind([&app](const binding::PageJson& problem) {
         return app.QuickFixProblem(problem.text);
       })},
      {"DefaultOutputPath", Bind(app, &App::DefaultOutputPath)},
      {"OutputFileExists", Bind(app, &App::OutputFileExists)},
      {"OpenOutputFolder", Bind(app, &App::OpenOutputFolder)},
      {"RenderVideo", Bind(app, &App::RenderVideo)},
      {"ExportTimeline", Bind(app, &App::ExportTimeline)},
      {"DefaultExportPath", Bind(app, &App::DefaultExportPath)},
      {"SelectExportPath", Bind(app, &App::SelectExportPath)},
      {"CancelRendering", Bind(app, &App::CancelRendering)},
      {"PreparePlayback", Bind(app, &App::PreparePlayback)},
      {"CancelPlayback", Bind(app, &App::CancelPlayback)},
  };
}

namespace {

// "head a, b tail" on one line when it fits the page's 100 columns, otherwise
// one item a line, as the page's formatter writes it.
std::string WrappedList(const std::string& indent, const std::string& head,
                        const std::vector<std::string>& items, const std::string& tail,
                        const std::string& innerOpen = "", const std::string& innerClose = "") {
  std::string line = indent + head + innerOpen;
  for (size_t i = 0; i < items.size(); ++i) line += (i > 0 ? ", " : "") + items[i];
  line += innerClose + tail;
  if (line.size() <= 100 || items.empty()) return line + "\n";
  std::string out = indent + head + "\n";
  for (const auto& item : items) out += indent + "  " + item + ",\n";
  return out + indent + tail + "\n";
}

}  // namespace

std::string PageMethodTable(const shell::MethodTable& table) {
  std::map<std::string, std::set<std::string>> imports;  // module → types
  const auto use = [&imports](const shell::Parameter& type) {
    if (type.pageModule.empty()) return;
    std::string name = type.pageType.substr(0, type.pageType.find_first_of("[ "));
    imports[type.pageModule].insert(name);
  };
  for (const auto& [name, method] : table) {
    for (const auto& parameter : method.parameters) use(parameter);
    use(method.result);
  }
  std::string out =
      "// The backend's bound methods: the arguments each takes, in order, and\n"
      "// what it answers. The page's calls are compiled against it. Written by\n"
      "// `make bridge-methods` from the backend's method table (a backend test\n"
      "// fails when the two differ); do not edit it by hand.\n";
  for (const auto& [module, types] : imports) {
    out += WrappedList("", "import type {", {types.begin(), types.end()},
                       "} from '" + module + "';", " ", " ");
  }
  out += "\nexport interface BridgeMethods {\n";
  for (const auto& [name, method] : table) {
    std::vector<std::string> types;
    for (const auto& parameter : method.parameters) types.push_back(parameter.pageType);
    out += WrappedList("  ", name + ": [", types, "];");
  }
  out += "}\n\n/** What each method answers (records as plain JSON of their mirror's shape). */\n";
  out += "export interface BridgeResults {\n";
  for (const auto& [name, method] : table)
    out += "  " + name + ": " + method.result.pageType + ";\n";
  out += "}\n\nexport type MethodName = keyof BridgeMethods;\n";
  return out;
}

std::string PageResultTypes() {
  using binding::PageInterface;
  return "// The results of the backend's methods that are not stored records. Written\n"
         "// by `make bridge-methods` from the backend's result tables (a backend test\n"
         "// fails when they differ); do not edit it by hand.\n"
         "import type { TokenUsage } from '../models/session';\n"
         "import type { ProblemCode } from './codes';\n"
         "\n/** A failure's or a problem's named values (a host, a port, a path, a status). */\n"
         "export type FailureValues = Record<string, string | number>;\n"
         "\n/** One operation of an RFC 6902 JSON Patch, as the model wrote it. */\n"
         "export interface PatchOperation {\n  op: string;\n  path: string;\n  from?: string;\n  "
         "value?: unknown;\n}\n" +
         PageInterface<domain::services::CompletionReport>(
             "What an AI request could not complete (unvoiced lines, a failed re-timing) and what "
             "it used.") +
         PageInterface<usecase::EditOutcome>(
             "An edit's report, the timeline it started from and the model's patch.") +
         PageInterface<domain::external::VoiceStyle>(
             "One style of a voice of the speech engine, by the id synthesis takes.") +
         PageInterface<domain::external::Voice>("One voice of the speech engine with its styles.") +
         PageInterface<domain::external::BuiltinVoiceInfo>(
             "One voice of the built-in synthesiser: its name, language and title.") +
         PageInterface<domain::services::TimelineHistoryState>(
             "How many changes of the timeline can be undone and redone.") +
         PageInterface<usecase::ProjectSummary>(
             "A project of the data folder as the start screen lists it.") +
         PageInterface<render::CaptionOverflow>(
             "A caption whose lines run off the frame: its place in the timeline, and when it "
             "first does.") +
         PageInterface<checks::TimelineProblem>(
             "Something a viewer would notice about the timeline: its code, weight, time, event "
             "and values.") +
         PageInterface<usecase::TimelineCheck>("What the timeline's checks found.") +
         PageInterface<usecase::TimelineRepair>(
             "A repair by the model: its edit, whether it was shown the frames, and the problems "
             "left.") +
         PageInterface<usecase::GenerationOutcome>(
             "A generation's report, and the review that had the model fix the errors of the new "
             "timeline.") +
         PageInterface<App::Activity>("The long jobs under way.") +
         PageInterface<usecase::ExportReport>(
             "What an export for another editor wrote, and what it carried and left out.") +
         PageInterface<usecase::PlaybackCopy>(
             "A playback copy of the video, ready to play from its address.") +
         PageInterface<render::RenderingCost>(
             "What a quality preset costs: waiting time and size, measured, sized from a sample "
             "of the video, or from the benchmark scene.");
}

}  // namespace zelk
