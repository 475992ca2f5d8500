import { GetResources } from '../bridge/backend';
import { UPDATE_STATE_RESOURCES } from '../bridge/eventNames';
import type { Resource, ResourcesData } from '../models/session';
import { createDocumentStore } from './createDocumentStore';
import type { DocumentStoreValue } from './createDocumentStore';
import type { LoadState } from './documentState';

export interface ResourceLoadingState {
  isLoading: boolean;
  progress: number;
}

export interface ResourcesState extends LoadState {
  resources: Resource[];
  resourceLoadingStates: Record<string, ResourceLoadingState>;
}

export interface ResourcesActions {
  initializeResources: (data: ResourcesData) => void;
  addResource: (resource: Resource) => void;
  removeResource: (id: string) => void;
  updateResourceLoadingState: (id: string, isLoading: boolean, progress?: number) => void;
  clearResources: () => void;
}

export type ResourcesContextValue = DocumentStoreValue<ResourcesState, ResourcesActions>;

const initialState: ResourcesState = {
  resources: [],
  resourceLoadingStates: {},
  isLoading: false,
  error: null,
};

const store = createDocumentStore<ResourcesState, ResourcesActions>({
  name: 'Resources',
  initialState,
  changeEvent: UPDATE_STATE_RESOURCES,
  load: async () => ({ resources: (await GetResources())?.resources ?? [] }),
  loadError: 'load_errors.resources',
  actions: (setState) => ({
    initializeResources: (data) =>
      setState((s) => ({ ...s, resources: data.resources ?? [], isLoading: false, error: null })),
    addResource: (resource) => setState((s) => ({ ...s, resources: [...s.resources, resource] })),
    removeResource: (id) =>
      setState((s) => {
        const loading = { ...s.resourceLoadingStates };
        delete loading[id];
        return {
          ...s,
          resources: s.resources.filter((r) => r.id !== id),
          resourceLoadingStates: loading,
        };
      }),
    updateResourceLoadingState: (id, isLoading, progress = 0) =>
      setState((s) => ({
        ...s,
        resourceLoadingStates: { ...s.resourceLoadingStates, [id]: { isLoading, progress } },
      })),
    clearResources: () => setState(initialState),
  }),
});

export const ResourcesContextProvider = store.Provider;
export const useResourcesContext = store.useStore;
