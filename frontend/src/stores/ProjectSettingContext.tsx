import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { GetProjectSetting } from '../bridge/backend';
import { UPDATE_STATE_PROJECT_SETTING } from '../bridge/eventNames';
import { ProjectSettingData } from '../models/session';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';
import { translate } from '../i18n/i18n';

export interface ProjectSettingState extends LoadState {
  projectSetting: ProjectSettingData | null;
}

export interface ProjectSettingContextValue {
  state: ProjectSettingState;
  initializeProjectSetting: (setting: ProjectSettingData) => void;
  updateProjectSetting: (setting: ProjectSettingData) => void;
  updateWidth: (width: number) => void;
  updateHeight: (height: number) => void;
  updateFPS: (fps: number) => void;
  clearProjectSetting: () => void;
  clearError: () => void;
}

const initialState: ProjectSettingState = { projectSetting: null, isLoading: false, error: null };
const ProjectSettingContext = createContext<ProjectSettingContextValue | null>(null);

function withVideo(
  setting: ProjectSettingData | null,
  member: 'width' | 'height' | 'fps',
  value: number,
): ProjectSettingData | null {
  if (setting === null) {
    return null;
  }
  return ProjectSettingData.createFrom({ video: { ...setting.video, [member]: value } });
}

export function ProjectSettingContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<ProjectSettingState>(initialState);
  const reload = useCallback(() => {
    void reloadInto(
      setState,
      async () => ({ projectSetting: await GetProjectSetting() }),
      translate('load_errors.project_setting'),
    );
  }, []);
  useEventListener(UPDATE_STATE_PROJECT_SETTING, reload);

  const value = useMemo<ProjectSettingContextValue>(() => {
    const updateMember = (member: 'width' | 'height' | 'fps', n: number) =>
      setState((s) =>
        s.projectSetting === null
          ? s
          : { ...s, projectSetting: withVideo(s.projectSetting, member, n) },
      );
    return {
      state,
      initializeProjectSetting: (projectSetting) =>
        setState({ projectSetting, isLoading: false, error: null }),
      updateProjectSetting: (projectSetting) => setState((s) => ({ ...s, projectSetting })),
      updateWidth: (n) => updateMember('width', n),
      updateHeight: (n) => updateMember('height', n),
      updateFPS: (n) => updateMember('fps', n),
      clearProjectSetting: () => setState(initialState),
      clearError: () => setState((s) => ({ ...s, error: null })),
    };
  }, [state]);
  return <ProjectSettingContext.Provider value={value}>{children}</ProjectSettingContext.Provider>;
}

export function useProjectSettingContext(): ProjectSettingContextValue {
  return requireContext(
    useContext(ProjectSettingContext),
    'useProjectSettingContext must be used within a ProjectSettingContextProvider',
  );
}
