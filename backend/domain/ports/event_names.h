/*
 * Lists each event the backend sends the page once, in the ZELK_EVENTS macro, and expands that
 * list twice: into one constexpr EventName per event and into kAllEvents in the same order. Adding
 * a line to the macro adds both the constant and its place in the list, so the two cannot drift
 * apart.
 */
#pragma once

#include <string_view>

namespace zelk::domain::system {

// The name of an event the backend sends the page ("updateStateSession") and
// what it tells. The page declares what each carries
// (frontend/src/bridge/eventPayloads.ts).
struct EventName {
  std::string_view name;
  std::string_view about;
};

// Every event. One list, so that the page's names of events are generated
// from it.
#define ZELK_EVENTS(X)                                                                        \
  X(UpdateStateSession, "updateStateSession", "Another session is open; its SessionData.")    \
  X(UpdateStateProject, "updateStateProject", "The open project's document changed.")         \
  X(UpdateStateResources, "updateStateResources", "The open project's resources changed.")    \
  X(UpdateStateProjectSetting, "updateStateProjectSetting",                                   \
    "The open project's settings changed.")                                                   \
  X(UpdateStateAppSettings, "updateStateAppSettings", "The application settings changed.")    \
  X(UpdateStateTimeline, "updateStateTimeline", "The open project's timeline changed.")       \
  X(OpenApplicationSettingTab, "openApplicationSettingTab", "Show the application settings.") \
  X(OpenProjectSettingTab, "openProjectSettingTab", "Show the project settings.")             \
  X(UpdateStateTimelineHistory, "updateStateTimelineHistory",                                 \
    "The timeline's undo or redo history changed.")                                           \
  X(UpdateStateProjects, "updateStateProjects",                                               \
    "The list of projects (or of deleted ones) changed.")                                     \
  X(MenuCommand, "menuCommand", "A command chosen in the window's menu; its name.")           \
  X(RenderProgress, "renderProgress", "Progress of the rendering of the video.")              \
  X(PlaybackProgress, "playbackProgress",                                                     \
    "Progress of the preview panel's playback copy (the same payload as renderProgress).")    \
  X(AiProgress, "aiProgress", "Progress of a model request.")

namespace events {
// Each entry becomes a constant named by its first argument, for example events::MenuCommand
// holding "menuCommand". The nested namespace keeps events::RenderProgress and events::AiProgress
// apart from the progress structs of the same names in zelk::domain::system.
#define ZELK_DECLARE_EVENT(name, text, about) inline constexpr EventName name{text, about};
ZELK_EVENTS(ZELK_DECLARE_EVENT)
#undef ZELK_DECLARE_EVENT
}  // namespace events

// Holds all 14 events in macro order, and its length follows the macro, so no count is kept by
// hand.
inline constexpr EventName kAllEvents[] = {
#define ZELK_LIST_EVENT(name, text, about) events::name,
    ZELK_EVENTS(ZELK_LIST_EVENT)
#undef ZELK_LIST_EVENT
};

}  // namespace zelk::domain::system
