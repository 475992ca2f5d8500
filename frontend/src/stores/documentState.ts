import { useEffect } from 'react';
import type { Dispatch, SetStateAction } from 'react';
import { eventBus } from '../shell/eventBus';
import type { PayloadOf } from '../bridge/eventPayloads';
import { messageOr } from '../utils/errors';

// Shared steps of the stores that mirror one backend document.

export interface LoadState {
  isLoading: boolean;
  error: string | null;
}

// The number of the latest reload of each store.
const latestReload = new WeakMap<object, number>();

/**
 * Reloads a store's document: loading → loaded (members replaced) or
 * loading → failed (document kept, error set to the error's message or the
 * store's fixed text). When reloads overlap, only the latest one's answer is
 * taken: an older answer may hold an older document.
 */
export async function reloadInto<S extends LoadState>(
  setState: Dispatch<SetStateAction<S>>,
  load: () => Promise<Partial<S>>,
  fixedText: string,
): Promise<void> {
  const reload = (latestReload.get(setState) ?? 0) + 1;
  latestReload.set(setState, reload);
  const isLatest = () => latestReload.get(setState) === reload;
  setState((state) => ({ ...state, isLoading: true, error: null }));
  try {
    const members = await load();
    if (isLatest()) {
      setState((state) => ({ ...state, ...members, isLoading: false, error: null }));
    }
  } catch (error) {
    if (isLatest()) {
      setState((state) => ({ ...state, isLoading: false, error: messageOr(error, fixedText) }));
    }
  }
}

/** Listens to a backend event for as long as the calling component exists. */
export function useEventListener<N extends string>(
  name: N,
  listener: (data: PayloadOf<N>) => void,
): void {
  useEffect(() => eventBus.on(name, listener), [name, listener]);
}

/** Throws the accessor's error when a store is used outside its provider. */
export function requireContext<T>(value: T | null, message: string): T {
  if (value === null) {
    throw new Error(message);
  }
  return value;
}
