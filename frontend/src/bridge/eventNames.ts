// Names of the backend's events.

export const UPDATE_STATE_SESSION = 'updateStateSession';
export const UPDATE_STATE_PROJECT = 'updateStateProject';
export const UPDATE_STATE_RESOURCES = 'updateStateResources';
export const UPDATE_STATE_PROJECT_SETTING = 'updateStateProjectSetting';
export const UPDATE_STATE_APP_SETTINGS = 'updateStateAppSettings';
export const UPDATE_STATE_TIMELINE = 'updateStateTimeline';
export const OPEN_APPLICATION_SETTING_TAB = 'openApplicationSettingTab';
export const OPEN_PROJECT_SETTING_TAB = 'openProjectSettingTab';
// The timeline's undo and redo history changed.
export const UPDATE_STATE_TIMELINE_HISTORY = 'updateStateTimelineHistory';
// The list of projects (or of deleted ones) changed.
export const UPDATE_STATE_PROJECTS = 'updateStateProjects';
// A command chosen in the window's menu; its data is the command's name.
export const MENU_COMMAND = 'menuCommand';

// Progress of the two long jobs.
export const RENDER_PROGRESS = 'renderProgress';
// Making the preview panel's playback copy (the same payload as renderProgress).
export const PLAYBACK_PROGRESS = 'playbackProgress';
export const AI_PROGRESS = 'aiProgress';

export interface RenderProgress {
  stage: 'validating' | 'audio' | 'frames' | 'encoding' | 'cancelled' | string;
  done: number;
  total: number;
  /** Seconds since the rendering started. */
  elapsed?: number;
  /** Estimated seconds left; 0 while unknown. */
  remaining?: number;
}

export interface AIProgress {
  stage: 'generating' | 'editing' | 'voicing' | 'adjusting' | string;
  attempt: number;
  done: number;
  total: number;
}
