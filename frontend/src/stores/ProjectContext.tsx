import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { GetProject } from '../bridge/backend';
import { UPDATE_STATE_PROJECT } from '../bridge/eventNames';
import type { ProjectData } from '../models/session';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';
import { translate } from '../i18n/i18n';

export interface ProjectState extends LoadState {
  project: ProjectData | null;
}

export interface ProjectContextValue {
  state: ProjectState;
  initializeProject: (project: ProjectData) => void;
  updateProject: (project: ProjectData) => void;
  clearProject: () => void;
  clearError: () => void;
}

const initialState: ProjectState = { project: null, isLoading: false, error: null };
const ProjectContext = createContext<ProjectContextValue | null>(null);

export function ProjectContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<ProjectState>(initialState);
  const reload = useCallback(() => {
    void reloadInto(
      setState,
      async () => ({ project: await GetProject() }),
      translate('load_errors.project'),
    );
  }, []);
  useEventListener(UPDATE_STATE_PROJECT, reload);

  const value = useMemo<ProjectContextValue>(
    () => ({
      state,
      initializeProject: (project) => setState({ project, isLoading: false, error: null }),
      updateProject: (project) => setState((s) => ({ ...s, project })),
      clearProject: () => setState(initialState),
      clearError: () => setState((s) => ({ ...s, error: null })),
    }),
    [state],
  );
  return <ProjectContext.Provider value={value}>{children}</ProjectContext.Provider>;
}

export function useProjectContext(): ProjectContextValue {
  return requireContext(
    useContext(ProjectContext),
    'useProjectContext must be used within a ProjectContextProvider',
  );
}
