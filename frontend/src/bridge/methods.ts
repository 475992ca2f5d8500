// The backend's bound methods and the arguments each takes, in order: the
// page's calls are compiled against it. Written by `make bridge-methods` from
// the backend's method table (a backend test fails when the two differ); do
// not edit it by hand.
import type {
  AppSettingsData,
  ImageAnimationData,
  ProjectData,
  ProjectSettingData,
  Resource,
  ResourcesData,
  SessionData,
  VoiceSettings,
} from '../models/session';
import type { Event, TimelineData } from '../models/timeline';

export interface BridgeMethods {
  AddResources: [string[]];
  BindingTypeGenerator: [
    SessionData,
    ProjectData,
    ResourcesData,
    ProjectSettingData,
    AppSettingsData,
    TimelineData,
    Event,
    Resource,
  ];
  CancelPlayback: [];
  CancelRendering: [];
  CheckCaptions: [];
  CloseProject: [];
  CreateDemoProject: [string];
  CreateImageAnimationResource: [string, ImageAnimationData];
  CreateNewProject: [];
  CreateProject: [string];
  DefaultOutputPath: [];
  DeleteProject: [string];
  DuplicateProject: [string, string];
  EditTimeline: [string];
  EmptyTrash: [];
  GenerateTimeline: [string];
  GetActivity: [];
  GetAppSettings: [];
  GetProject: [];
  GetProjectSetting: [];
  GetProjectThumbnail: [string];
  GetResourceThumbnail: [string];
  GetResources: [];
  GetTimeline: [];
  GetTimelineHistory: [];
  GetVoices: [];
  GetWorkspaceLayout: [];
  Greet: [string];
  HandleApplicationSettings: [];
  HandleProjectSettings: [];
  InitializeApplication: [];
  ListModels: [AppSettingsData];
  ListProjects: [];
  ListTrash: [];
  OpenDemoProject: [string];
  OpenOutputFolder: [string];
  OpenProject: [string];
  OutputFileExists: [string];
  PreparePlayback: [];
  PreviewVoice: [VoiceSettings, string];
  RedoTimeline: [];
  RemoveResource: [string];
  RenameProject: [string, string];
  RenderFrame: [string];
  RenderVideo: [string];
  RestoreProject: [string];
  RevoiceSpeech: [];
  SaveWorkspaceLayout: [string];
  SelectFFmpegExecutable: [];
  SelectOutputPath: [];
  SelectResourceFiles: [];
  SetWindowMenus: [Record<string, unknown>];
  TestModelConnection: [AppSettingsData];
  UndoTimeline: [];
  UpdateAppSettings: [AppSettingsData];
  UpdateProject: [ProjectData];
  UpdateProjectSetting: [ProjectSettingData];
  UpdateResources: [ResourcesData];
  UpdateTimeline: [TimelineData];
}

export type MethodName = keyof BridgeMethods;
