import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { Dispatch, ReactNode, SetStateAction } from 'react';
import { translate } from '../i18n/i18n';
import type { TranslationKey } from '../i18n/i18n';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';

// One store per backend document: the interface's copy of the document, loaded
// again whenever the backend announces a change, with the load's state and
// error beside it. A store states what differs; the factory does the rest.

export type SetState<S> = Dispatch<SetStateAction<S>>;

export interface DocumentStoreOptions<S extends LoadState, A> {
  /** `Project` gives `ProjectContextProvider` and `useProjectContext`. */
  name: string;
  initialState: S;
  /** The backend event after which the document is loaded again. */
  changeEvent: string;
  /** Reads the document; answers the members of the state that it replaces. */
  load: () => Promise<Partial<S>>;
  /** The text of a failed load whose error carries no message of its own. */
  loadError: TranslationKey;
  /** The store's own operations, made anew for every state. */
  actions: (setState: SetState<S>, state: S) => A;
  /** A hook the provider runs besides, e.g. a load at start-up. */
  useStart?: (setState: SetState<S>) => void;
}

export type DocumentStoreValue<S, A> = A & {
  state: S;
  clearError: () => void;
};

export interface DocumentStore<S, A> {
  Provider: (props: { children: ReactNode }) => ReactNode;
  useStore: () => DocumentStoreValue<S, A>;
}

function noStart(): void {}

export function createDocumentStore<S extends LoadState, A extends object>(
  options: DocumentStoreOptions<S, A>,
): DocumentStore<S, A> {
  const { name, initialState, changeEvent, load, loadError, actions } = options;
  const useStart = options.useStart ?? noStart;
  const StoreContext = createContext<DocumentStoreValue<S, A> | null>(null);

  function Provider({ children }: { children: ReactNode }) {
    const [state, setState] = useState<S>(initialState);
    const reload = useCallback(() => {
      void reloadInto(setState, load, translate(loadError));
    }, []);
    useEventListener(changeEvent, reload);
    useStart(setState);

    const value = useMemo<DocumentStoreValue<S, A>>(
      () => ({
        ...actions(setState, state),
        state,
        clearError: () => setState((s) => ({ ...s, error: null })),
      }),
      [state],
    );
    return <StoreContext.Provider value={value}>{children}</StoreContext.Provider>;
  }

  Provider.displayName = `${name}ContextProvider`;

  function useStore(): DocumentStoreValue<S, A> {
    return requireContext(
      useContext(StoreContext),
      `use${name}Context must be used within a ${name}ContextProvider`,
    );
  }

  return { Provider, useStore };
}
