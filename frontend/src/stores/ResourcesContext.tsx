import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { GetResources } from '../bridge/backend';
import { UPDATE_STATE_RESOURCES } from '../bridge/eventNames';
import type { Resource, ResourcesData } from '../models/session';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';
import { translate } from '../i18n/i18n';

export interface ResourceLoadingState {
  isLoading: boolean;
  progress: number;
}

export interface ResourcesState extends LoadState {
  resources: Resource[];
  resourceLoadingStates: Record<string, ResourceLoadingState>;
}

export interface ResourcesContextValue {
  state: ResourcesState;
  initializeResources: (data: ResourcesData) => void;
  addResource: (resource: Resource) => void;
  removeResource: (id: string) => void;
  updateResourceLoadingState: (id: string, isLoading: boolean, progress?: number) => void;
  clearResources: () => void;
  clearError: () => void;
}

const initialState: ResourcesState = {
  resources: [],
  resourceLoadingStates: {},
  isLoading: false,
  error: null,
};
const ResourcesContext = createContext<ResourcesContextValue | null>(null);

export function ResourcesContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<ResourcesState>(initialState);
  const reload = useCallback(() => {
    void reloadInto(
      setState,
      async () => ({ resources: (await GetResources())?.resources ?? [] }),
      translate('load_errors.resources'),
    );
  }, []);
  useEventListener(UPDATE_STATE_RESOURCES, reload);

  const value = useMemo<ResourcesContextValue>(
    () => ({
      state,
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
      clearError: () => setState((s) => ({ ...s, error: null })),
    }),
    [state],
  );
  return <ResourcesContext.Provider value={value}>{children}</ResourcesContext.Provider>;
}

export function useResourcesContext(): ResourcesContextValue {
  return requireContext(
    useContext(ResourcesContext),
    'useResourcesContext must be used within a ResourcesContextProvider',
  );
}
