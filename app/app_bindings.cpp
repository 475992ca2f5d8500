#include "app/app_bindings.h"

#include "backend/domain/models/json_codec.h"
#include "backend/base/json_writer.h"

#include <nlohmann/json.hpp>

namespace zelk {
namespace {

using namespace domain::models;
using shell::ArgKind;
using shell::BoundMethod;

template <class T>
Result<T> Argument(const std::string& text) {
  auto value = DecodeJson<T>(text);
  if (!value) return Fail("invalid argument: " + value.error().Text());
  return value;
}

Result<std::string> StringArgument(const std::string& text) {
  try {
    return nlohmann::json::parse(text).get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return Fail(std::string("invalid argument: ") + error.what());
  }
}

Result<std::vector<std::string>> StringListArgument(const std::string& text) {
  try {
    return nlohmann::json::parse(text).get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& error) {
    return Fail(std::string("invalid argument: ") + error.what());
  }
}

template <class T>
Result<std::string> Encode(const T& value) {
  return EncodeJson(value, JsonLayout::Compact);
}

template <class T>
Result<std::string> EncodeOptional(const Result<std::optional<T>>& value) {
  if (!value) return Fail(value.error());
  if (!value->has_value()) return std::string("null");
  return Encode(**value);
}

template <class T>
Result<std::string> EncodeResult(const Result<T>& value) {
  if (!value) return Fail(value.error());
  return Encode(*value);
}

Result<std::string> EncodeStatus(const Status& status) {
  if (!status) return Fail(status.error());
  return std::string("null");
}

Result<std::string> EncodeText(const Result<std::string>& value) {
  if (!value) return Fail(value.error());
  std::string out;
  AppendJsonString(out, *value);
  return out;
}

Result<std::string> EncodeTexts(const Result<std::vector<std::string>>& value) {
  if (!value) return Fail(value.error());
  std::string out = "[";
  for (size_t i = 0; i < value->size(); ++i) {
    if (i > 0) out += ",";
    AppendJsonString(out, (*value)[i]);
  }
  return out + "]";
}

Result<std::string> EncodeHistory(const Result<domain::services::TimelineHistoryState>& state) {
  if (!state) return Fail(state.error());
  nlohmann::ordered_json value = {{"undo", state->undo}, {"redo", state->redo}};
  return value.dump();
}

nlohmann::ordered_json ReportJson(const domain::services::CompletionReport& report) {
  return {{"speechLines", report.speechLines},
          {"voiced", report.voiced},
          {"voicingDisabled", report.voicingDisabled},
          {"voicingError", report.voicingError},
          {"adjustmentError", report.adjustmentError}};
}

// What an AI request could not complete, for the page's warning.
Result<std::string> EncodeReport(const Result<domain::services::CompletionReport>& report) {
  if (!report) return Fail(report.error());
  return WriteJson(ReportJson(*report), JsonLayout::Compact);
}

// What an edit did: the completion's report, and what the model changed:
// "before" (the timeline it started from) and "patch" (its operations).
Result<std::string> EncodeEditOutcome(const Result<usecase::EditOutcome>& outcome) {
  if (!outcome) return Fail(outcome.error());
  nlohmann::ordered_json value = ReportJson(outcome->report);
  const auto parsed = [](const std::string& text) {
    return nlohmann::ordered_json::parse(text, nullptr, false, true);
  };
  auto before = parsed(outcome->trace.timelineBefore);
  auto patch = parsed(outcome->trace.patch);
  value["before"] = before.is_discarded() ? nlohmann::ordered_json() : before;
  value["patch"] = patch.is_discarded() ? nlohmann::ordered_json::array() : patch;
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A project of the list as the start screen reads it.
nlohmann::ordered_json ProjectJson(const usecase::ProjectSummary& project) {
  nlohmann::ordered_json value = {{"id", project.id},         {"name", project.name},
                                  {"createdAt", project.createdAt}, {"changedAt", project.changedAt},
                                  {"width", project.width},   {"height", project.height},
                                  {"fps", project.fps},       {"durationMs", project.durationMs},
                                  {"events", project.events}, {"problem", project.problem}};
  if (!project.deletedAt.empty()) value["deletedAt"] = project.deletedAt;
  return value;
}

Result<std::string> EncodeProjects(const Result<std::vector<usecase::ProjectSummary>>& projects,
                                   const std::optional<std::string>& openId) {
  if (!projects) return Fail(projects.error());
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& project : *projects) {
    auto item = ProjectJson(project);
    item["open"] = openId && *openId == project.id;
    list.push_back(std::move(item));
  }
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

#define ZELK_ARG(variable, expression)                \
  auto variable##_arg = (expression);                 \
  if (!variable##_arg) return Fail(variable##_arg.error()); \
  auto& variable = *variable##_arg;

}  // namespace

shell::MethodTable BuildMethodTable(App& app) {
  shell::MethodTable table;
  table["InitializeApplication"] = {{}, [&app](const auto&) { return EncodeStatus(app.InitializeApplication()); }};
  table["GetAppSettings"] = {{}, [&app](const auto&) { return EncodeResult(app.GetAppSettings()); }};
  table["UpdateAppSettings"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                                  ZELK_ARG(settings, Argument<AppSettingsData>(args[0]));
                                  return EncodeStatus(app.UpdateAppSettings(settings));
                                }};
  table["TestModelConnection"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                                    ZELK_ARG(settings, Argument<AppSettingsData>(args[0]));
                                    return EncodeText(app.TestModelConnection(settings));
                                  }};
  table["CreateNewProject"] = {{}, [&app](const auto&) { return EncodeStatus(app.CreateNewProject()); }};
  table["GetProject"] = {{}, [&app](const auto&) { return EncodeOptional(app.GetProject()); }};
  table["GetProjectSetting"] = {{}, [&app](const auto&) { return EncodeOptional(app.GetProjectSetting()); }};
  table["GetResources"] = {{}, [&app](const auto&) { return EncodeOptional(app.GetResources()); }};
  table["GetTimeline"] = {{}, [&app](const auto&) { return EncodeOptional(app.GetTimeline()); }};
  table["UpdateProjectSetting"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                                     ZELK_ARG(settings, Argument<ProjectSettingData>(args[0]));
                                     return EncodeStatus(app.UpdateProjectSetting(settings));
                                   }};
  table["UpdateProject"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                              ZELK_ARG(project, Argument<ProjectData>(args[0]));
                              return EncodeStatus(app.UpdateProject(project));
                            }};
  table["UpdateResources"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                                ZELK_ARG(resources, Argument<ResourcesData>(args[0]));
                                return EncodeStatus(app.UpdateResources(resources));
                              }};
  table["UpdateTimeline"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                               ZELK_ARG(timeline, Argument<TimelineData>(args[0]));
                               return EncodeStatus(app.UpdateTimeline(timeline));
                             }};
  table["SelectResourceFiles"] = {{}, [&app](const auto&) { return EncodeTexts(app.SelectResourceFiles()); }};
  table["SelectOutputPath"] = {{}, [&app](const auto&) { return EncodeText(app.SelectOutputPath()); }};
  table["SelectFFmpegExecutable"] = {{}, [&app](const auto&) { return EncodeText(app.SelectFFmpegExecutable()); }};
  table["HandleApplicationSettings"] = {{}, [&app](const auto&) { return EncodeStatus(app.HandleApplicationSettings()); }};
  table["HandleProjectSettings"] = {{}, [&app](const auto&) { return EncodeStatus(app.HandleProjectSettings()); }};
  table["Greet"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                      ZELK_ARG(name, StringArgument(args[0]));
                      return EncodeText(app.Greet(name));
                    }};
  table["BindingTypeGenerator"] = {
      {ArgKind::Object, ArgKind::Object, ArgKind::Object, ArgKind::Object, ArgKind::Object, ArgKind::Object,
       ArgKind::Object, ArgKind::Object},
      [&app](const auto& args) -> Result<std::string> {
        ZELK_ARG(session, Argument<SessionData>(args[0]));
        ZELK_ARG(project, Argument<ProjectData>(args[1]));
        ZELK_ARG(resources, Argument<ResourcesData>(args[2]));
        ZELK_ARG(settings, Argument<ProjectSettingData>(args[3]));
        ZELK_ARG(appSettings, Argument<AppSettingsData>(args[4]));
        ZELK_ARG(timeline, Argument<TimelineData>(args[5]));
        ZELK_ARG(event, Argument<Event>(args[6]));
        ZELK_ARG(resource, Argument<Resource>(args[7]));
        (void)session, (void)project, (void)resources, (void)settings, (void)appSettings, (void)timeline,
            (void)event, (void)resource;
        return EncodeStatus(app.BindingTypeGenerator());
      }};
  table["AddResources"] = {{ArgKind::StringList}, [&app](const auto& args) -> Result<std::string> {
                             ZELK_ARG(paths, StringListArgument(args[0]));
                             return EncodeResult(app.AddResources(paths));
                           }};
  table["RemoveResource"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                               ZELK_ARG(id, StringArgument(args[0]));
                               return EncodeResult(app.RemoveResource(id));
                             }};
  table["CreateImageAnimationResource"] = {
      {ArgKind::String, ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
        ZELK_ARG(name, StringArgument(args[0]));
        ZELK_ARG(data, Argument<ImageAnimationData>(args[1]));
        return EncodeStatus(app.CreateImageAnimationResource(name, data));
      }};
  table["GenerateTimeline"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                 ZELK_ARG(prompt, StringArgument(args[0]));
                                 return EncodeReport(app.GenerateTimeline(prompt));
                               }};
  table["EditTimeline"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                             ZELK_ARG(prompt, StringArgument(args[0]));
                             return EncodeEditOutcome(app.EditTimeline(prompt));
                           }};
  const auto openId = [&app]() -> std::optional<std::string> {
    auto current = app.CurrentSession();
    if (!current.sessionData) return std::nullopt;
    return current.sessionData->uuid;
  };
  table["ListProjects"] = {{}, [&app, openId](const auto&) { return EncodeProjects(app.ListProjects(), openId()); }};
  table["ListTrash"] = {{}, [&app](const auto&) { return EncodeProjects(app.ListTrash(), std::nullopt); }};
  table["CreateProject"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                              ZELK_ARG(name, StringArgument(args[0]));
                              return EncodeStatus(app.CreateProject(name));
                            }};
  table["OpenProject"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                            ZELK_ARG(id, StringArgument(args[0]));
                            return EncodeStatus(app.OpenProject(id));
                          }};
  table["CloseProject"] = {{}, [&app](const auto&) { return EncodeStatus(app.CloseProject()); }};
  table["RenameProject"] = {{ArgKind::String, ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                              ZELK_ARG(id, StringArgument(args[0]));
                              ZELK_ARG(name, StringArgument(args[1]));
                              return EncodeStatus(app.RenameProject(id, name));
                            }};
  table["DuplicateProject"] = {{ArgKind::String, ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                 ZELK_ARG(id, StringArgument(args[0]));
                                 ZELK_ARG(name, StringArgument(args[1]));
                                 return EncodeText(app.DuplicateProject(id, name));
                               }};
  table["DeleteProject"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                              ZELK_ARG(id, StringArgument(args[0]));
                              return EncodeStatus(app.DeleteProject(id));
                            }};
  table["RestoreProject"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                               ZELK_ARG(id, StringArgument(args[0]));
                               return EncodeStatus(app.RestoreProject(id));
                             }};
  table["EmptyTrash"] = {{}, [&app](const auto&) { return EncodeStatus(app.EmptyTrash()); }};
  table["GetProjectThumbnail"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                    ZELK_ARG(id, StringArgument(args[0]));
                                    return EncodeText(app.GetProjectThumbnail(id));
                                  }};
  table["GetResourceThumbnail"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                     ZELK_ARG(id, StringArgument(args[0]));
                                     return EncodeText(app.GetResourceThumbnail(id));
                                   }};
  table["GetWorkspaceLayout"] = {{}, [&app](const auto&) { return EncodeText(app.GetWorkspaceLayout()); }};
  table["SaveWorkspaceLayout"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                    ZELK_ARG(layout, StringArgument(args[0]));
                                    return EncodeStatus(app.SaveWorkspaceLayout(layout));
                                  }};
  table["GetActivity"] = {{}, [&app](const auto&) -> Result<std::string> {
                            auto activity = app.GetActivity();
                            return nlohmann::ordered_json{{"rendering", activity.rendering > 0},
                                                          {"ai", activity.ai > 0}}
                                .dump();
                          }};
  table["SetWindowMenus"] = {{ArgKind::Object}, [&app](const auto& args) -> Result<std::string> {
                               return EncodeStatus(app.SetWindowMenus(args[0]));
                             }};
  table["UndoTimeline"] = {{}, [&app](const auto&) { return EncodeHistory(app.UndoTimeline()); }};
  table["RedoTimeline"] = {{}, [&app](const auto&) { return EncodeHistory(app.RedoTimeline()); }};
  table["GetTimelineHistory"] = {{}, [&app](const auto&) { return EncodeHistory(app.GetTimelineHistory()); }};
  table["OpenDemoProject"] = {{}, [&app](const auto&) { return EncodeStatus(app.OpenDemoProject()); }};
  table["RenderFrame"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                            ZELK_ARG(time, StringArgument(args[0]));
                            return EncodeText(app.RenderFrame(time));
                          }};
  table["DefaultOutputPath"] = {{}, [&app](const auto&) { return EncodeText(app.DefaultOutputPath()); }};
  table["OpenOutputFolder"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                                 ZELK_ARG(path, StringArgument(args[0]));
                                 return EncodeStatus(app.OpenOutputFolder(path));
                               }};
  table["RenderVideo"] = {{ArgKind::String}, [&app](const auto& args) -> Result<std::string> {
                            ZELK_ARG(path, StringArgument(args[0]));
                            return EncodeStatus(app.RenderVideo(path));
                          }};
  table["CancelRendering"] = {{}, [&app](const auto&) { return EncodeStatus(app.CancelRendering()); }};
  table["PreparePlayback"] = {{}, [&app](const auto&) -> Result<std::string> {
                                auto copy = app.PreparePlayback();
                                if (!copy) return Fail(copy.error());
                                std::string out = "{\"url\":";
                                AppendJsonString(out, "/api/playback/" + copy->name);
                                return out + ",\"made\":" + (copy->made ? "true" : "false") + "}";
                              }};
  table["CancelPlayback"] = {{}, [&app](const auto&) { return EncodeStatus(app.CancelPlayback()); }};
  return table;
}

}  // namespace zelk
