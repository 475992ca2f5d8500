// The backend's bound methods: the arguments each takes, in order, and
// what it answers. The page's calls are compiled against it. Written by
// `make bridge-methods` from the backend's method table (a backend test
// fails when the two differ); do not edit it by hand.
import type {
  AppSettingsData,
  ImageAnimationData,
  ProjectData,
  ProjectSettingData,
  ResourcesData,
  VoiceSettings,
} from '../models/session';
import type { TimelineData } from '../models/timeline';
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
  TimelineRepair,
  Voice,
} from './results';

export interface BridgeMethods {
  AddResources: [string[]];
  CancelPlayback: [];
  CancelRendering: [];
  CheckCaptions: [];
  CheckTimeline: [];
  CloseProject: [];
  CreateDemoProject: [string];
  CreateImageAnimationResource: [string, ImageAnimationData];
  CreateNewProject: [];
  CreateProject: [string];
  DefaultExportPath: [string];
  DefaultOutputPath: [];
  DeleteProject: [string];
  DuplicateProject: [string, string];
  EditTimeline: [string];
  EmptyTrash: [];
  EstimateRendering: [];
  ExportTimeline: [string, string, string];
  FitTimelineToFormat: [];
  FixTimelineProblems: [string[]];
  GenerateTimeline: [string];
  GetActivity: [];
  GetAppSettings: [];
  GetBuiltinVoices: [];
  GetProject: [];
  GetProjectSetting: [];
  GetProjectThumbnail: [string];
  GetResourceThumbnail: [string];
  GetResources: [];
  GetSpeechServerVoices: [];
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
  ModelAddressFromEnvironment: [];
  OpenDemoProject: [string];
  OpenOutputFolder: [string];
  OpenProject: [string];
  OutputFileExists: [string];
  PreparePlayback: [];
  PreviewVoice: [VoiceSettings, string];
  QuickFixProblem: [Record<string, unknown>];
  RedoTimeline: [];
  RemoveResource: [string];
  RenameProject: [string, string];
  RenderFrame: [string];
  RenderFrameWithSafeArea: [string];
  RenderVideo: [string];
  RestoreProject: [string];
  RevoiceSpeech: [];
  SaveFrameAsPng: [string];
  SaveWorkspaceLayout: [string];
  SelectExportPath: [string];
  SelectFFmpegExecutable: [];
  SelectOutputPath: [];
  SelectResourceFiles: [];
  SetDialogTexts: [Record<string, unknown>];
  SetWindowMenus: [Record<string, unknown>];
  TestModelConnection: [AppSettingsData];
  TestSpeechConnection: [AppSettingsData];
  TestSpeechServer: [AppSettingsData];
  UndoTimeline: [];
  UpdateAppSettings: [AppSettingsData];
  UpdateProject: [ProjectData];
  UpdateProjectSetting: [ProjectSettingData];
  UpdateResources: [ResourcesData];
  UpdateTimeline: [TimelineData];
  VoiceTimeline: [];
}

/** What each method answers (records as plain JSON of their mirror's shape). */
export interface BridgeResults {
  AddResources: ResourcesData;
  CancelPlayback: null;
  CancelRendering: null;
  CheckCaptions: CaptionOverflow[];
  CheckTimeline: TimelineCheck;
  CloseProject: null;
  CreateDemoProject: null;
  CreateImageAnimationResource: null;
  CreateNewProject: null;
  CreateProject: null;
  DefaultExportPath: string;
  DefaultOutputPath: string;
  DeleteProject: null;
  DuplicateProject: string;
  EditTimeline: EditOutcome;
  EmptyTrash: null;
  EstimateRendering: RenderingCost[];
  ExportTimeline: ExportReport;
  FitTimelineToFormat: TimelineCheck;
  FixTimelineProblems: TimelineRepair;
  GenerateTimeline: GenerationOutcome;
  GetActivity: Activity;
  GetAppSettings: AppSettingsData;
  GetBuiltinVoices: BuiltinVoiceInfo[];
  GetProject: ProjectData | null;
  GetProjectSetting: ProjectSettingData | null;
  GetProjectThumbnail: string;
  GetResourceThumbnail: string;
  GetResources: ResourcesData | null;
  GetSpeechServerVoices: string[];
  GetTimeline: TimelineData | null;
  GetTimelineHistory: TimelineHistoryState;
  GetVoices: Voice[];
  GetWorkspaceLayout: string;
  Greet: string;
  HandleApplicationSettings: null;
  HandleProjectSettings: null;
  InitializeApplication: null;
  ListModels: string[];
  ListProjects: ProjectSummary[];
  ListTrash: ProjectSummary[];
  ModelAddressFromEnvironment: string;
  OpenDemoProject: null;
  OpenOutputFolder: null;
  OpenProject: null;
  OutputFileExists: boolean;
  PreparePlayback: PlaybackCopy;
  PreviewVoice: string;
  QuickFixProblem: TimelineCheck;
  RedoTimeline: TimelineHistoryState;
  RemoveResource: ResourcesData;
  RenameProject: null;
  RenderFrame: string;
  RenderFrameWithSafeArea: string;
  RenderVideo: null;
  RestoreProject: null;
  RevoiceSpeech: CompletionReport;
  SaveFrameAsPng: string;
  SaveWorkspaceLayout: null;
  SelectExportPath: string;
  SelectFFmpegExecutable: string;
  SelectOutputPath: string;
  SelectResourceFiles: string[];
  SetDialogTexts: null;
  SetWindowMenus: null;
  TestModelConnection: string;
  TestSpeechConnection: Voice[];
  TestSpeechServer: string[];
  UndoTimeline: TimelineHistoryState;
  UpdateAppSettings: null;
  UpdateProject: null;
  UpdateProjectSetting: null;
  UpdateResources: null;
  UpdateTimeline: null;
  VoiceTimeline: CompletionReport;
}

export type MethodName = keyof BridgeMethods;
