#include "app/app_bindings.h"

#include <set>

#include "app/bind.h"
#include "backend/base/json_writer.h"

namespace zelk {
namespace binding {

// The results that are not stored records, as the page reads them.

nlohmann::ordered_json ValuesJson(const ErrorValues& values) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& value : values) {
    if (const auto* text = std::get_if<std::string>(&value.value)) {
      object[value.name] = *text;
    } else {
      object[value.name] = std::get<int64_t>(value.value);
    }
  }
  return object;
}

nlohmann::ordered_json ReportJson(const domain::services::CompletionReport& report) {
  return {{"speechLines", report.speechLines},
          {"voiced", report.voiced},
          {"voicingDisabled", report.voicingDisabled},
          {"voicingError", report.voicingError},
          {"adjustmentError", report.adjustmentError},
          {"voicingErrorCode", report.voicingErrorCode},
          {"voicingErrorValues", ValuesJson(report.voicingErrorValues)},
          {"adjustmentErrorCode", report.adjustmentErrorCode},
          {"adjustmentErrorValues", ValuesJson(report.adjustmentErrorValues)},
          {"usage", {{"input", report.used.input}, {"output", report.used.output}}},
          {"usageTotal", {{"input", report.total.input}, {"output", report.total.output}}}};
}

// What an AI request could not complete, for the page's warning.
template <>
struct Reply<domain::services::CompletionReport> {
  static Result<std::string> Write(const domain::services::CompletionReport& report) {
    return WriteJson(ReportJson(report), JsonLayout::Compact);
  }
};

// What an edit did: the completion's report, and what the model changed:
// "before" (the timeline it started from) and "patch" (its operations).
template <>
struct Reply<usecase::EditOutcome> {
  static Result<std::string> Write(const usecase::EditOutcome& outcome) {
    nlohmann::ordered_json value = ReportJson(outcome.report);
    const auto parsed = [](const std::string& text) {
      return nlohmann::ordered_json::parse(text, nullptr, false, true);
    };
    auto before = parsed(outcome.trace.timelineBefore);
    auto patch = parsed(outcome.trace.patch);
    value["before"] = before.is_discarded() ? nlohmann::ordered_json() : before;
    value["patch"] = patch.is_discarded() ? nlohmann::ordered_json::array() : patch;
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
};

// The speech engine's voices, for the voice picker.
template <>
struct Reply<std::vector<domain::external::Voice>> {
  static Result<std::string> Write(const std::vector<domain::external::Voice>& voices) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& voice : voices) {
      nlohmann::ordered_json styles = nlohmann::ordered_json::array();
      for (const auto& style : voice.styles) styles.push_back({{"name", style.name}, {"id", style.id}});
      list.push_back({{"name", voice.name}, {"speakerUuid", voice.speakerUuid}, {"styles", std::move(styles)}});
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
};

template <>
struct Reply<domain::services::TimelineHistoryState> {
  static Result<std::string> Write(const domain::services::TimelineHistoryState& state) {
    return nlohmann::ordered_json{{"undo", state.undo}, {"redo", state.redo}}.dump();
  }
};

// The projects of a list as the start screen reads them.
template <>
struct Reply<std::vector<usecase::ProjectSummary>> {
  static Result<std::string> Write(const std::vector<usecase::ProjectSummary>& projects) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& project : projects) {
      nlohmann::ordered_json item = {{"id", project.id},         {"name", project.name},
                                     {"createdAt", project.createdAt}, {"changedAt", project.changedAt},
                                     {"width", project.width},   {"height", project.height},
                                     {"fps", project.fps},       {"durationMs", project.durationMs},
                                     {"events", project.events}, {"problem", project.problem}};
      if (!project.deletedAt.empty()) item["deletedAt"] = project.deletedAt;
      if (project.demo) item["demo"] = true;
      item["open"] = project.open;
      list.push_back(std::move(item));
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
};

// Each caption that runs off the frame: its place in the timeline and the
// first instant (milliseconds) it does.
template <>
struct Reply<std::vector<domain::rendering::CaptionOverflow>> {
  static Result<std::string> Write(const std::vector<domain::rendering::CaptionOverflow>& overflows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& overflow : overflows) {
      list.push_back({{"index", overflow.index}, {"atMs", static_cast<int64_t>(overflow.at * 1000 + 0.5)}});
    }
    return list.dump();
  }
};

template <>
struct Reply<bool> {
  static Result<std::string> Write(bool value) { return std::string(value ? "true" : "false"); }
};

template <>
struct Reply<App::Activity> {
  static Result<std::string> Write(const App::Activity& activity) {
    return nlohmann::ordered_json{{"rendering", activity.rendering > 0}, {"ai", activity.ai > 0}}.dump();
  }
};

// Where the page fetches the playback copy, and whether it was made now.
template <>
struct Reply<usecase::PlaybackCopy> {
  static Result<std::string> Write(const usecase::PlaybackCopy& copy) {
    std::string out = "{\"url\":";
    AppendJsonString(out, "/api/playback/" + copy.name);
    return out + ",\"made\":" + (copy.made ? "true" : "false") + "}";
  }
};

}  // namespace binding

shell::MethodTable BuildMethodTable(App& app) {
  using binding::Bind;
  return {
      {"InitializeApplication", Bind(app, &App::InitializeApplication)},
      {"GetAppSettings", Bind(app, &App::GetAppSettings)},
      {"UpdateAppSettings", Bind(app, &App::UpdateAppSettings)},
      {"TestModelConnection", Bind(app, &App::TestModelConnection)},
      {"ListModels", Bind(app, &App::ListModels)},
      {"CreateNewProject", Bind(app, &App::CreateNewProject)},
      {"GetProject", Bind(app, &App::GetProject)},
      {"GetProjectSetting", Bind(app, &App::GetProjectSetting)},
      {"GetResources", Bind(app, &App::GetResources)},
      {"GetTimeline", Bind(app, &App::GetTimeline)},
      {"UpdateProjectSetting", Bind(app, &App::UpdateProjectSetting)},
      {"UpdateProject", Bind(app, &App::UpdateProject)},
      {"UpdateResources", Bind(app, &App::UpdateResources)},
      {"UpdateTimeline", Bind(app, &App::UpdateTimeline)},
      {"SelectResourceFiles", Bind(app, &App::SelectResourceFiles)},
      {"SelectOutputPath", Bind(app, &App::SelectOutputPath)},
      {"SelectFFmpegExecutable", Bind(app, &App::SelectFFmpegExecutable)},
      {"HandleApplicationSettings", Bind(app, &App::HandleApplicationSettings)},
      {"HandleProjectSettings", Bind(app, &App::HandleProjectSettings)},
      {"Greet", Bind(app, &App::Greet)},
      {"BindingTypeGenerator", Bind(app, &App::BindingTypeGenerator)},
      {"AddResources", Bind(app, &App::AddResources)},
      {"RemoveResource", Bind(app, &App::RemoveResource)},
      {"CreateImageAnimationResource", Bind(app, &App::CreateImageAnimationResource)},
      {"GenerateTimeline", Bind(app, &App::GenerateTimeline)},
      {"EditTimeline", Bind(app, &App::EditTimeline)},
      {"ListProjects", Bind(app, &App::ListProjects)},
      {"ListTrash", Bind(app, &App::ListTrash)},
      {"CreateProject", Bind(app, &App::CreateProject)},
      {"OpenProject", Bind(app, &App::OpenProject)},
      {"CloseProject", Bind(app, &App::CloseProject)},
      {"RenameProject", Bind(app, &App::RenameProject)},
      {"DuplicateProject", Bind(app, &App::DuplicateProject)},
      {"DeleteProject", Bind(app, &App::DeleteProject)},
      {"RestoreProject", Bind(app, &App::RestoreProject)},
      {"EmptyTrash", Bind(app, &App::EmptyTrash)},
      {"GetProjectThumbnail", Bind(app, &App::GetProjectThumbnail)},
      {"GetResourceThumbnail", Bind(app, &App::GetResourceThumbnail)},
      {"GetWorkspaceLayout", Bind(app, &App::GetWorkspaceLayout)},
      {"SaveWorkspaceLayout", Bind(app, &App::SaveWorkspaceLayout)},
      {"GetActivity", Bind(app, &App::GetActivity)},
      {"SetWindowMenus", Bind([&app](const binding::PageJson& menus) { return app.SetWindowMenus(menus.text); })},
      {"UndoTimeline", Bind(app, &App::UndoTimeline)},
      {"RedoTimeline", Bind(app, &App::RedoTimeline)},
      {"GetTimelineHistory", Bind(app, &App::GetTimelineHistory)},
      {"GetVoices", Bind(app, &App::GetVoices)},
      {"PreviewVoice", Bind(app, &App::PreviewVoice)},
      {"RevoiceSpeech", Bind(app, &App::RevoiceSpeech)},
      {"OpenDemoProject", Bind(app, &App::OpenDemoProject)},
      {"CreateDemoProject", Bind(app, &App::CreateDemoProject)},
      {"RenderFrame", Bind(app, &App::RenderFrame)},
      {"CheckCaptions", Bind(app, &App::CheckCaptions)},
      {"DefaultOutputPath", Bind(app, &App::DefaultOutputPath)},
      {"OutputFileExists", Bind(app, &App::OutputFileExists)},
      {"OpenOutputFolder", Bind(app, &App::OpenOutputFolder)},
      {"RenderVideo", Bind(app, &App::RenderVideo)},
      {"CancelRendering", Bind(app, &App::CancelRendering)},
      {"PreparePlayback", Bind(app, &App::PreparePlayback)},
      {"CancelPlayback", Bind(app, &App::CancelPlayback)},
  };
}

namespace {

// "head a, b tail" on one line when it fits the page's 100 columns, otherwise
// one item a line, as the page's formatter writes it.
std::string WrappedList(const std::string& indent, const std::string& head, const std::vector<std::string>& items,
                        const std::string& tail, const std::string& innerOpen = "", const std::string& innerClose = "") {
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
  for (const auto& [name, method] : table) {
    for (const auto& parameter : method.parameters) {
      if (!parameter.pageModule.empty()) imports[parameter.pageModule].insert(parameter.pageType);
    }
  }
  std::string out =
      "// The backend's bound methods and the arguments each takes, in order: the\n"
      "// page's calls are compiled against it. Written by `make bridge-methods` from\n"
      "// the backend's method table (a backend test fails when the two differ); do\n"
      "// not edit it by hand.\n";
  for (const auto& [module, types] : imports) {
    out += WrappedList("", "import type {", {types.begin(), types.end()}, "} from '" + module + "';", " ", " ");
  }
  out += "\nexport interface BridgeMethods {\n";
  for (const auto& [name, method] : table) {
    std::vector<std::string> types;
    for (const auto& parameter : method.parameters) types.push_back(parameter.pageType);
    out += WrappedList("  ", name + ": [", types, "];");
  }
  out += "}\n\nexport type MethodName = keyof BridgeMethods;\n";
  return out;
}

}  // namespace zelk
