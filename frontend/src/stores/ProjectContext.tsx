import { GetProject } from '../bridge/backend';
import { UPDATE_STATE_PROJECT } from '../bridge/eventNames';
import type { ProjectData } from '../models/session';
import { createDocumentStore } from './createDocumentStore';
import type { DocumentStoreValue } from './createDocumentStore';
import type { LoadState } from './documentState';

export interface ProjectState extends LoadState {
  project: ProjectData | null;
}

export interface ProjectActions {
  initializeProject: (project: ProjectData) => void;
  updateProject: (project: ProjectData) => void;
  clearProject: () => void;
}

export type ProjectContextValue = DocumentStoreValue<ProjectState, ProjectActions>;

const initialState: ProjectState = { project: null, isLoading: false, error: null };

const store = createDocumentStore<ProjectState, ProjectActions>({
  name: 'Project',
  initialState,
  changeEvent: UPDATE_STATE_PROJECT,
  load: async () => ({ project: await GetProject() }),
  loadError: 'load_errors.project',
  actions: (setState) => ({
    initializeProject: (project) => setState({ project, isLoading: false, error: null }),
    updateProject: (project) => setState((s) => ({ ...s, project })),
    clearProject: () => setState(initialState),
  }),
});

export const ProjectContextProvider = store.Provider;
export const useProjectContext = store.useStore;
