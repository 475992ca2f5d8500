// The names of the backend's events. Written by `make bridge-methods` from
// the backend's table (a backend test fails when they differ); do not edit it
// by hand. What each carries is declared in ./eventPayloads.

/** Another session is open; its SessionData. */
export const UPDATE_STATE_SESSION = 'updateStateSession';

/** The open project's document changed. */
export const UPDATE_STATE_PROJECT = 'updateStateProject';

/** The open project's resources changed. */
export const UPDATE_STATE_RESOURCES = 'updateStateResources';

/** The open project's settings changed. */
export const UPDATE_STATE_PROJECT_SETTING = 'updateStateProjectSetting';

/** The application settings changed. */
export const UPDATE_STATE_APP_SETTINGS = 'updateStateAppSettings';

/** The open project's timeline changed. */
export const UPDATE_STATE_TIMELINE = 'updateStateTimeline';

/** Show the application settings. */
export const OPEN_APPLICATION_SETTING_TAB = 'openApplicationSettingTab';

/** Show the project settings. */
export const OPEN_PROJECT_SETTING_TAB = 'openProjectSettingTab';

/** The timeline's undo or redo history changed. */
export const UPDATE_STATE_TIMELINE_HISTORY = 'updateStateTimelineHistory';

/** The list of projects (or of deleted ones) changed. */
export const UPDATE_STATE_PROJECTS = 'updateStateProjects';

/** A command chosen in the window's menu; its name. */
export const MENU_COMMAND = 'menuCommand';

/** Progress of the rendering of the video. */
export const RENDER_PROGRESS = 'renderProgress';

/** Progress of the preview panel's playback copy (the same payload as renderProgress). */
export const PLAYBACK_PROGRESS = 'playbackProgress';

/** Progress of a model request. */
export const AI_PROGRESS = 'aiProgress';

/** Every event's name. */
export type EventName =
  | 'updateStateSession'
  | 'updateStateProject'
  | 'updateStateResources'
  | 'updateStateProjectSetting'
  | 'updateStateAppSettings'
  | 'updateStateTimeline'
  | 'openApplicationSettingTab'
  | 'openProjectSettingTab'
  | 'updateStateTimelineHistory'
  | 'updateStateProjects'
  | 'menuCommand'
  | 'renderProgress'
  | 'playbackProgress'
  | 'aiProgress';
