import { useSyncExternalStore } from 'react';
import { GetRuntime } from '../bridge/backend';
import type { RuntimeMode } from '../bridge/backend';

// Whether the page runs in the desktop window or in a plain browser, asked
// once per page. The desktop window is assumed until the answer arrives, and
// when the question fails.

let mode: RuntimeMode = 'desktop';
let asked = false;
const listeners = new Set<() => void>();

function ask(): void {
  if (asked) {
    return;
  }
  asked = true;
  GetRuntime().then(
    (answer) => {
      mode = answer;
      listeners.forEach((listener) => listener());
    },
    (error: unknown) => console.warn('Runtime mode unavailable, assuming desktop:', error),
  );
}

function subscribe(listener: () => void): () => void {
  ask();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useRuntimeMode(): RuntimeMode {
  return useSyncExternalStore(subscribe, () => mode);
}

/** Sets the mode directly; for tests. */
export function setRuntimeModeForTests(value: RuntimeMode): void {
  asked = true;
  mode = value;
  listeners.forEach((listener) => listener());
}
