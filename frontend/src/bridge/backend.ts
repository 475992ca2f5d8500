import { callMethod, uploadFiles, fetchRuntimeMode, requestMaximise } from './transport';
import type { RuntimeMode } from './transport';
import type {
  Activity,
  BuiltinVoiceInfo,
  CaptionOverflow,
  CompletionReport,
  EditOutcome,
  ExportReport,
  GenerationOutcome,
  PlaybackCopy,
  ProjectSummary,
  RenderingCost,
  TimelineCheck,
  TimelineHistoryState,
  TimelineProblem,
  TimelineRepair,
  Voice,
  VoiceStyle,
} from './results';
import {
  AppSettingsData,
  ImageAnimationData,
  ProjectData,
  ProjectSettingData,
  ResourcesData,
} from '../models/session';
import type { VoiceSettings } from '../models/session';
import { TimelineData } from '../models/timeline';

// The typed bridge: one function per bound method the interface uses. Each
// forwards its arguments unchanged and resolves with the method's result; a
// failure rejects with a BackendError (its text, and its code and values when
// the backend gave them).

export type { RuntimeMode };
/** The forms another editor reads: MLT XML and OpenTimelineIO. */
export type ExportFormat = 'mlt' | 'otio';
export type { TokenUsage } from '../models/session';
export type {
  Activity,
  CaptionOverflow,
  ExportReport,
  PatchOperation,
  PlaybackCopy,
  ProjectSummary,
  RenderingCost,
  TimelineCheck,
  TimelineHistoryState,
  TimelineProblem,
  TimelineRepair,
} from './results';

function nullable<T>(value: unknown, make: (value: unknown) => T): T | null {
  return value === null || value === undefined ? null : make(value);
}

export async function AddResources(paths: string[]): Promise<ResourcesData> {
  return ResourcesData.createFrom(await callMethod('AddResources', [paths]));
}

export async function CreateImageAnimationResource(
  name: string,
  data: ImageAnimationData,
): Promise<void> {
  await callMethod('CreateImageAnimationResource', [name, data]);
}

export async function CreateNewProject(): Promise<void> {
  await callMethod('CreateNewProject', []);
}

/**
 * Opens the demo project (generated pictures, captions and music), making it
 * under `name` when there is none yet.
 */
export async function OpenDemoProject(name: string): Promise<void> {
  await callMethod('OpenDemoProject', [name]);
}

/** Makes a fresh copy of the demo project under `name` and opens it. */
export async function CreateDemoProject(name: string): Promise<void> {
  await callMethod('CreateDemoProject', [name]);
}

/** What an edit changed: the timeline it started from and the model's patch. */
export type EditTrace = Pick<EditOutcome, 'before' | 'patch'>;

/** What an AI request could not complete and what it used of the model. */
export type AIRequestReport = CompletionReport;

function asReport(value: unknown): AIRequestReport {
  const report = (value ?? {}) as Partial<AIRequestReport>;
  return {
    usage: report.usage ?? { input: 0, output: 0 },
    usageTotal: report.usageTotal ?? { input: 0, output: 0 },
    speechLines: report.speechLines ?? 0,
    voiced: report.voiced ?? 0,
    voicingDisabled: report.voicingDisabled ?? false,
    voicingError: report.voicingError ?? '',
    adjustmentError: report.adjustmentError ?? '',
    voicingErrorCode: report.voicingErrorCode ?? '',
    voicingErrorValues: report.voicingErrorValues ?? {},
    adjustmentErrorCode: report.adjustmentErrorCode ?? '',
    adjustmentErrorValues: report.adjustmentErrorValues ?? {},
  };
}

/** An edit answers what the completion could not do and what the model changed. */
export async function EditTimeline(instruction: string): Promise<AIRequestReport & EditTrace> {
  const result = await callMethod('EditTimeline', [instruction]);
  const trace = (result ?? {}) as Partial<EditTrace>;
  return {
    ...asReport(result),
    before: trace.before ?? null,
    patch: Array.isArray(trace.patch) ? trace.patch : [],
  };
}

export type EngineVoiceStyle = VoiceStyle;
export type EngineVoice = Voice;

/** The speech engine's voices in its own order. */
export async function GetVoices(): Promise<EngineVoice[]> {
  const voices = await callMethod('GetVoices', []);
  return Array.isArray(voices) ? (voices as EngineVoice[]) : [];
}

/** The speech server's voices; empty when it lists none (a name is typed then). */
export async function GetSpeechServerVoices(): Promise<string[]> {
  const voices = await callMethod('GetSpeechServerVoices', []);
  return Array.isArray(voices) ? (voices as string[]) : [];
}

export type BuiltinVoice = BuiltinVoiceInfo;

/** The voices of the synthesiser built into zelk, by name ("en-us"). */
export async function GetBuiltinVoices(): Promise<BuiltinVoice[]> {
  const voices = await callMethod('GetBuiltinVoices', []);
  return Array.isArray(voices) ? (voices as BuiltinVoice[]) : [];
}

/** A sample of `text` in a voice, as a data: address an audio element plays. */
export async function PreviewVoice(voice: VoiceSettings, text: string): Promise<string> {
  return (await callMethod('PreviewVoice', [voice, text])) as string;
}

/** Voices again the lines whose label has a new voice; answers as a generation does. */
export async function RevoiceSpeech(): Promise<AIRequestReport> {
  return asReport(await callMethod('RevoiceSpeech', []));
}

/** Voices the speech lines that have none yet, as one undo step. */
export async function VoiceTimeline(): Promise<AIRequestReport> {
  return asReport(await callMethod('VoiceTimeline', []));
}

/** A generation's report, and the review that had the model fix the new timeline's errors. */
export type GenerationReport = AIRequestReport &
  Pick<GenerationOutcome, 'review' | 'reviewedErrors' | 'reviewError'>;

export async function GenerateTimeline(description: string): Promise<GenerationReport> {
  const result = await callMethod('GenerateTimeline', [description]);
  const outcome = (result ?? {}) as Partial<GenerationOutcome>;
  return {
    ...asReport(result),
    review: outcome.review ?? null,
    reviewedErrors: outcome.reviewedErrors ?? 0,
    reviewError: outcome.reviewError ?? '',
  };
}

export async function GetAppSettings(): Promise<AppSettingsData | null> {
  return nullable(await callMethod('GetAppSettings', []), AppSettingsData.createFrom);
}

export async function GetProject(): Promise<ProjectData | null> {
  return nullable(await callMethod('GetProject', []), ProjectData.createFrom);
}

export async function GetProjectSetting(): Promise<ProjectSettingData | null> {
  return nullable(await callMethod('GetProjectSetting', []), ProjectSettingData.createFrom);
}

export async function GetResources(): Promise<ResourcesData | null> {
  return nullable(await callMethod('GetResources', []), ResourcesData.createFrom);
}

export async function GetTimeline(): Promise<TimelineData | null> {
  return nullable(await callMethod('GetTimeline', []), TimelineData.createFrom);
}

export async function InitializeApplication(): Promise<void> {
  await callMethod('InitializeApplication', []);
}

export async function RemoveResource(id: string): Promise<ResourcesData> {
  return ResourcesData.createFrom(await callMethod('RemoveResource', [id]));
}

export async function RenderFrame(time: string): Promise<string> {
  return (await callMethod('RenderFrame', [time])) as string;
}

/** The frame at `time` with the safe area of the platforms drawn over it. */
export async function RenderFrameWithSafeArea(time: string): Promise<string> {
  return (await callMethod('RenderFrameWithSafeArea', [time])) as string;
}

/**
 * Writes the frame at `time` at the project's full size as a PNG and resolves
 * with where it went (empty when the user cancelled the save dialog).
 */
export async function SaveFrameAsPng(time: string): Promise<string> {
  return ((await callMethod('SaveFrameAsPng', [time])) as string | null) ?? '';
}

/**
 * Writes the timeline for another editor ("mlt" or "otio") at `path`, its
 * media copied or linked beside it, and resolves with what was written and
 * what could not be carried over.
 */
export async function ExportTimeline(
  format: ExportFormat,
  path: string,
  media: 'copy' | 'link',
): Promise<ExportReport> {
  return (await callMethod('ExportTimeline', [format, path, media])) as ExportReport;
}

/** Where an export goes unless the user picks another place. */
export async function DefaultExportPath(format: ExportFormat): Promise<string> {
  return ((await callMethod('DefaultExportPath', [format])) as string | null) ?? '';
}

/** The save dialog for an export; empty when the user cancels. */
export async function SelectExportPath(format: ExportFormat): Promise<string> {
  return ((await callMethod('SelectExportPath', [format])) as string | null) ?? '';
}

export async function EstimateRendering(): Promise<RenderingCost[]> {
  const result = await callMethod('EstimateRendering', []);
  return Array.isArray(result) ? (result as RenderingCost[]) : [];
}

export async function CancelRendering(): Promise<void> {
  await callMethod('CancelRendering', []);
}

export async function PreparePlayback(): Promise<PlaybackCopy> {
  const result = (await callMethod('PreparePlayback', [])) as Partial<PlaybackCopy> | null;
  return { url: result?.url ?? '', made: result?.made ?? false };
}

export async function CancelPlayback(): Promise<void> {
  await callMethod('CancelPlayback', []);
}

export async function RenderVideo(outputPath: string): Promise<void> {
  await callMethod('RenderVideo', [outputPath]);
}

/** A writable place for the video, offered before the user picks one. */
export async function DefaultOutputPath(): Promise<string> {
  return ((await callMethod('DefaultOutputPath', [])) as string | null) ?? '';
}

export async function CheckCaptions(): Promise<CaptionOverflow[]> {
  const result = await callMethod('CheckCaptions', []);
  return Array.isArray(result) ? (result as CaptionOverflow[]) : [];
}

/** What a viewer would notice about the current timeline, by code, time and event. */
export async function CheckTimeline(): Promise<TimelineCheck> {
  return callMethod('CheckTimeline', []);
}

/** Mends one problem of CheckTimeline's answer (one undo step) and answers the problems left. */
export async function QuickFixProblem(problem: TimelineProblem): Promise<TimelineCheck> {
  return callMethod('QuickFixProblem', [problem as unknown as Record<string, unknown>]);
}

/** Has the model mend the problems of these codes (all when empty), shown their frames. */
export async function FixTimelineProblems(codes: string[]): Promise<TimelineRepair> {
  return callMethod('FixTimelineProblems', [codes]);
}

/** Whether a file is already at `path` (a rendering would replace it). */
export async function OutputFileExists(path: string): Promise<boolean> {
  return (await callMethod('OutputFileExists', [path])) === true;
}

/** Shows the folder of a rendered video in the file manager (window only). */
export async function OpenOutputFolder(videoPath: string): Promise<void> {
  await callMethod('OpenOutputFolder', [videoPath]);
}

export async function SelectFFmpegExecutable(): Promise<string> {
  return ((await callMethod('SelectFFmpegExecutable', [])) as string | null) ?? '';
}

export async function SelectOutputPath(): Promise<string> {
  return ((await callMethod('SelectOutputPath', [])) as string | null) ?? '';
}

export async function SelectResourceFiles(): Promise<string[]> {
  return ((await callMethod('SelectResourceFiles', [])) as string[] | null) ?? [];
}

/** Tries the model settings of the form with one tiny request: "connected: MODEL". */
/** The models the server of these (unsaved) settings offers. */
export async function ListModels(settings: AppSettingsData): Promise<string[]> {
  const result = await callMethod('ListModels', [settings]);
  return Array.isArray(result) ? (result as string[]) : [];
}

export async function TestModelConnection(settings: AppSettingsData): Promise<string> {
  return ((await callMethod('TestModelConnection', [settings])) as string | null) ?? '';
}

/** Fits the timeline to the project's format, as one undo step. */
export async function FitTimelineToFormat(): Promise<void> {
  await callMethod('FitTimelineToFormat', []);
}

/** The model's address ANTHROPIC_BASE_URL sets for this run, or "" when it is not set. */
export async function ModelAddressFromEnvironment(): Promise<string> {
  return ((await callMethod('ModelAddressFromEnvironment', [])) as string | null) ?? '';
}

/** The speech engine's voices at the form's address, after it voiced a short sentence. */
export async function TestSpeechConnection(settings: AppSettingsData): Promise<EngineVoice[]> {
  const voices = await callMethod('TestSpeechConnection', [settings]);
  return Array.isArray(voices) ? (voices as EngineVoice[]) : [];
}

/** The speech server of the form has voiced a short sentence; answers the voices it lists. */
export async function TestSpeechServer(settings: AppSettingsData): Promise<string[]> {
  const voices = await callMethod('TestSpeechServer', [settings]);
  return Array.isArray(voices) ? (voices as string[]) : [];
}

export async function UpdateAppSettings(settings: AppSettingsData): Promise<void> {
  await callMethod('UpdateAppSettings', [settings]);
}

export async function UpdateTimeline(timeline: TimelineData): Promise<void> {
  await callMethod('UpdateTimeline', [timeline]);
}

function historyState(value: unknown): TimelineHistoryState {
  const state = (value ?? {}) as Partial<TimelineHistoryState>;
  return { undo: Number(state.undo ?? 0), redo: Number(state.redo ?? 0) };
}

export async function GetTimelineHistory(): Promise<TimelineHistoryState> {
  return historyState(await callMethod('GetTimelineHistory', []));
}

export async function UndoTimeline(): Promise<TimelineHistoryState> {
  return historyState(await callMethod('UndoTimeline', []));
}

export async function RedoTimeline(): Promise<TimelineHistoryState> {
  return historyState(await callMethod('RedoTimeline', []));
}

/** The window's copy of the page's menus (labels, check marks, what can be chosen). */
export async function SetWindowMenus(menus: Record<string, unknown>): Promise<void> {
  await callMethod('SetWindowMenus', [menus]);
}

/** The texts of the window's file dialogs, in the interface language. */
export async function SetDialogTexts(texts: Record<string, string>): Promise<void> {
  await callMethod('SetDialogTexts', [texts]);
}

export async function UpdateProjectSetting(setting: ProjectSettingData): Promise<void> {
  await callMethod('UpdateProjectSetting', [setting]);
}

export async function HandleApplicationSettings(): Promise<void> {
  await callMethod('HandleApplicationSettings', []);
}

export async function HandleProjectSettings(): Promise<void> {
  await callMethod('HandleProjectSettings', []);
}

export function GetRuntime(): Promise<RuntimeMode> {
  return fetchRuntimeMode();
}

export function Maximise(): Promise<void> {
  return requestMaximise();
}

export function Upload(files: readonly File[]): Promise<string[]> {
  return uploadFiles(files);
}

function projectList(value: unknown): ProjectSummary[] {
  return Array.isArray(value) ? (value as ProjectSummary[]) : [];
}

export async function ListProjects(): Promise<ProjectSummary[]> {
  return projectList(await callMethod('ListProjects', []));
}

export async function ListTrash(): Promise<ProjectSummary[]> {
  return projectList(await callMethod('ListTrash', []));
}

/** Creates a project with that name (none when empty) and opens it. */
export async function CreateProject(name: string): Promise<void> {
  await callMethod('CreateProject', [name]);
}

export async function OpenProject(id: string): Promise<void> {
  await callMethod('OpenProject', [id]);
}

export async function CloseProject(): Promise<void> {
  await callMethod('CloseProject', []);
}

export async function RenameProject(id: string, name: string): Promise<void> {
  await callMethod('RenameProject', [id, name]);
}

/** Resolves with the copy's id. */
export async function DuplicateProject(id: string, name: string): Promise<string> {
  return ((await callMethod('DuplicateProject', [id, name])) as string | null) ?? '';
}

export async function DeleteProject(id: string): Promise<void> {
  await callMethod('DeleteProject', [id]);
}

export async function RestoreProject(id: string): Promise<void> {
  await callMethod('RestoreProject', [id]);
}

export async function EmptyTrash(): Promise<void> {
  await callMethod('EmptyTrash', []);
}

/** A PNG in base64; empty when there is nothing to show. */
export async function GetProjectThumbnail(id: string): Promise<string> {
  return ((await callMethod('GetProjectThumbnail', [id])) as string | null) ?? '';
}

/** A PNG in base64; empty for a resource that has no picture. */
export async function GetResourceThumbnail(id: string): Promise<string> {
  return ((await callMethod('GetResourceThumbnail', [id])) as string | null) ?? '';
}

/** The open project's arrangement of panels; empty when none is stored. */
export async function GetWorkspaceLayout(): Promise<string> {
  return ((await callMethod('GetWorkspaceLayout', [])) as string | null) ?? '';
}

export async function SaveWorkspaceLayout(layout: string): Promise<void> {
  await callMethod('SaveWorkspaceLayout', [layout]);
}

export async function GetActivity(): Promise<Activity> {
  const activity = (await callMethod('GetActivity', [])) as Partial<Activity> | null;
  return { rendering: activity?.rendering === true, ai: activity?.ai === true };
}
