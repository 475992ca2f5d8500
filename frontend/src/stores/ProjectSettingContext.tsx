import { GetProjectSetting } from '../bridge/backend';
import { UPDATE_STATE_PROJECT_SETTING } from '../bridge/eventNames';
import { ProjectSettingData } from '../models/session';
import { createDocumentStore } from './createDocumentStore';
import type { DocumentStoreValue } from './createDocumentStore';
import type { LoadState } from './documentState';

export interface ProjectSettingState extends LoadState {
  projectSetting: ProjectSettingData | null;
}

export interface ProjectSettingActions {
  initializeProjectSetting: (setting: ProjectSettingData) => void;
  updateProjectSetting: (setting: ProjectSettingData) => void;
  updateWidth: (width: number) => void;
  updateHeight: (height: number) => void;
  updateFPS: (fps: number) => void;
  clearProjectSetting: () => void;
}

export type ProjectSettingContextValue = DocumentStoreValue<
  ProjectSettingState,
  ProjectSettingActions
>;

type VideoMember = 'width' | 'height' | 'fps';

const initialState: ProjectSettingState = { projectSetting: null, isLoading: false, error: null };

function withVideo(setting: ProjectSettingData, member: VideoMember, value: number) {
  return ProjectSettingData.createFrom({
    ...setting,
    video: { ...setting.video, [member]: value },
  });
}

const store = createDocumentStore<ProjectSettingState, ProjectSettingActions>({
  name: 'ProjectSetting',
  initialState,
  changeEvent: UPDATE_STATE_PROJECT_SETTING,
  load: async () => ({ projectSetting: await GetProjectSetting() }),
  loadError: 'load_errors.project_setting',
  actions: (setState) => {
    const updateMember = (member: VideoMember, n: number) =>
      setState((s) =>
        s.projectSetting === null
          ? s
          : { ...s, projectSetting: withVideo(s.projectSetting, member, n) },
      );
    return {
      initializeProjectSetting: (projectSetting) =>
        setState({ projectSetting, isLoading: false, error: null }),
      updateProjectSetting: (projectSetting) => setState((s) => ({ ...s, projectSetting })),
      updateWidth: (n) => updateMember('width', n),
      updateHeight: (n) => updateMember('height', n),
      updateFPS: (n) => updateMember('fps', n),
      clearProjectSetting: () => setState(initialState),
    };
  },
});

export const ProjectSettingContextProvider = store.Provider;
export const useProjectSettingContext = store.useStore;
