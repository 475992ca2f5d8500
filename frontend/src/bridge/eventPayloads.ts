import type { SessionData } from '../models/session';
import type { EventName } from './eventNames';

// What the backend's events carry. Their names come from the backend's table
// (./eventNames); each is declared here, and an event of the table that is
// missing here does not compile.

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

/** A declaration for every event of the backend's table. */
type EveryEvent<T extends Record<EventName, unknown>> = T;

/** What each event carries: its first data value (undefined when it has none). */
export type EventPayloads = EveryEvent<{
  updateStateSession: SessionData;
  updateStateProject: undefined;
  updateStateResources: undefined;
  updateStateProjectSetting: undefined;
  updateStateAppSettings: undefined;
  updateStateTimeline: undefined;
  openApplicationSettingTab: undefined;
  openProjectSettingTab: undefined;
  updateStateTimelineHistory: undefined;
  updateStateProjects: undefined;
  /** The name of the command. */
  menuCommand: string;
  renderProgress: RenderProgress;
  playbackProgress: RenderProgress;
  aiProgress: AIProgress;
}>;

/** What a listener of an event receives; unknown for a name the backend does not send. */
export type PayloadOf<N extends string> = N extends EventName ? EventPayloads[N] : unknown;
