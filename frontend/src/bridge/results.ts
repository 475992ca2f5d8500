// The results of the backend's methods that are not stored records. Written
// by `make bridge-methods` from the backend's result tables (a backend test
// fails when they differ); do not edit it by hand.
import type { TokenUsage } from '../models/session';
import type { ProblemCode } from './codes';

/** A failure's or a problem's named values (a host, a port, a path, a status). */
export type FailureValues = Record<string, string | number>;

/** One operation of an RFC 6902 JSON Patch, as the model wrote it. */
export interface PatchOperation {
  op: string;
  path: string;
  from?: string;
  value?: unknown;
}

/** What an AI request could not complete (unvoiced lines, a failed re-timing) and what it used. */
export interface CompletionReport {
  speechLines: number;
  voiced: number;
  voicingDisabled: boolean;
  voicingError: string;
  adjustmentError: string;
  voicingErrorCode: string;
  voicingErrorValues: FailureValues;
  adjustmentErrorCode: string;
  adjustmentErrorValues: FailureValues;
  usage: TokenUsage;
  usageTotal: TokenUsage;
}

/** An edit's report, the timeline it started from and the model's patch. */
export interface EditOutcome extends CompletionReport {
  before: unknown;
  patch: PatchOperation[];
}

/** One style of a voice of the speech engine, by the id synthesis takes. */
export interface VoiceStyle {
  name: string;
  id: number;
}

/** One voice of the speech engine with its styles. */
export interface Voice {
  name: string;
  speakerUuid: string;
  styles: VoiceStyle[];
}

/** One voice of the built-in synthesiser: its name, language and title. */
export interface BuiltinVoiceInfo {
  name: string;
  language: string;
  title: string;
}

/** How many changes of the timeline can be undone and redone. */
export interface TimelineHistoryState {
  undo: number;
  redo: number;
}

/** A project of the data folder as the start screen lists it. */
export interface ProjectSummary {
  id: string;
  name: string;
  createdAt: string;
  changedAt: string;
  width: number;
  height: number;
  fps: number;
  durationMs: number;
  events: number;
  problem: string;
  deletedAt?: string;
  demo?: boolean;
  open: boolean;
}

/** A caption whose lines run off the frame: its place in the timeline, and when it first does. */
export interface CaptionOverflow {
  index: number;
  atMs: number;
}

/** Something a viewer would notice about the timeline: its code, weight, time, event and values. */
export interface TimelineProblem {
  code: ProblemCode;
  severity: 'error' | 'warning' | 'hint';
  startTime: string;
  endTime: string;
  event: number;
  values: FailureValues;
}

/** What the timeline's checks found. */
export interface TimelineCheck {
  problems: TimelineProblem[];
}

/** A repair by the model: its edit, whether it was shown the frames, and the problems left. */
export interface TimelineRepair extends EditOutcome {
  imagesSent: boolean;
  problems: TimelineProblem[];
}

/** A generation's report, and the review that had the model fix the errors of the new timeline. */
export interface GenerationOutcome extends CompletionReport {
  reviewedErrors: number;
  review: TimelineRepair | null;
  reviewError: string;
}

/** The long jobs under way. */
export interface Activity {
  rendering: boolean;
  ai: boolean;
}

/** What an export for another editor wrote, and what it carried and left out. */
export interface ExportReport {
  path: string;
  mediaFolder: string;
  subtitles: string;
  carried: string[];
  notCarried: string[];
}

/** A playback copy of the video, ready to play from its address. */
export interface PlaybackCopy {
  url: string;
  made: boolean;
}

/** What a quality preset costs: waiting time and size, measured, sized from a sample of the video, or from the benchmark scene. */
export interface RenderingCost {
  quality: 'draft' | 'standard' | 'high';
  seconds: number;
  bytes: number;
  measured: boolean;
  sampled: boolean;
}
