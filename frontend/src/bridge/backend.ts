import { callMethod, uploadFiles, fetchRuntimeMode, requestMaximise } from './transport';
import type { RuntimeMode } from './transport';
import {
  AppSettingsData,
  ImageAnimationData,
  ProjectData,
  ProjectSettingData,
  ResourcesData,
} from '../models/session';
import { TimelineData } from '../models/timeline';

// The typed bridge: one function per bound method the interface uses. Each
// forwards its arguments unchanged and resolves with the method's result; a
// failure rejects with the backend's error text as a plain string.

export type { RuntimeMode };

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

/** Creates the demo project (generated pictures, captions and music) and opens it. */
export async function OpenDemoProject(): Promise<void> {
  await callMethod('OpenDemoProject', []);
}

/** One operation of an RFC 6902 JSON Patch. */
export interface PatchOperation {
  op: string;
  path: string;
  from?: string;
  value?: unknown;
}

/** What an edit changed: the timeline it started from and the model's patch. */
export interface EditTrace {
  before: unknown;
  patch: PatchOperation[];
}

export async function EditTimeline(instruction: string): Promise<EditTrace> {
  const result = (await callMethod('EditTimeline', [instruction])) as Partial<EditTrace> | null;
  return {
    before: result?.before ?? null,
    patch: Array.isArray(result?.patch) ? result.patch : [],
  };
}

export async function GenerateTimeline(description: string): Promise<void> {
  await callMethod('GenerateTimeline', [description]);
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

export async function CancelRendering(): Promise<void> {
  await callMethod('CancelRendering', []);
}

export async function RenderVideo(outputPath: string): Promise<void> {
  await callMethod('RenderVideo', [outputPath]);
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

export async function UpdateAppSettings(settings: AppSettingsData): Promise<void> {
  await callMethod('UpdateAppSettings', [settings]);
}

export async function UpdateTimeline(timeline: TimelineData): Promise<void> {
  await callMethod('UpdateTimeline', [timeline]);
}

/** How many changes of the timeline can be undone and redone. */
export interface TimelineHistoryState {
  undo: number;
  redo: number;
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
export async function SetWindowMenus(menus: unknown): Promise<void> {
  await callMethod('SetWindowMenus', [menus]);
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
