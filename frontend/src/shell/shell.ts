import { openEventStream, requestMaximise } from '../bridge/transport';

// Services of the host that the page runs in: the backend's named events, the
// window's maximise request, and native file drops delivered by the desktop
// shell through window.zelkShell.fileDrop.

type EventCallback = (...data: unknown[]) => void;

let stream: EventSource | null = null;
let connected: Promise<void> | null = null;

function ensureStream(): EventSource {
  if (stream === null) {
    stream = openEventStream();
    const current = stream;
    connected = new Promise<void>((resolve) => {
      current.addEventListener('open', () => resolve(), { once: true });
      current.addEventListener('error', () => resolve(), { once: true });
    });
  }
  return stream;
}

function parseData(raw: string): unknown[] {
  try {
    const value = JSON.parse(raw) as unknown;
    return Array.isArray(value) ? value : [value];
  } catch {
    return [];
  }
}

/**
 * Subscribes to a backend event, with no limit on deliveries. Returns the
 * function that ends the subscription. Throws when the page has no way to
 * receive backend events.
 */
export function eventsOn(name: string, callback: EventCallback): () => void {
  const source = ensureStream();
  const handler = (message: MessageEvent<string>) => callback(...parseData(message.data));
  source.addEventListener(name, handler as EventListener);
  return () => source.removeEventListener(name, handler as EventListener);
}

/**
 * Resolves once the event stream is connected (or has failed, or the wait
 * timed out), so that a backend call whose events must not be missed can wait
 * for it.
 */
export function eventsConnected(timeoutMs = 3000): Promise<void> {
  try {
    ensureStream();
  } catch {
    return Promise.resolve();
  }
  return Promise.race([
    connected ?? Promise.resolve(),
    new Promise<void>((resolve) => setTimeout(resolve, timeoutMs)),
  ]);
}

/** Asks the window to maximise. */
export function windowMaximise(): Promise<void> {
  return requestMaximise();
}

export type FileDropHandler = (paths: string[]) => void;

const dropTargets = new Map<Element, FileDropHandler>();

/** Registers the handler for native file drops that land on the element. */
export function onFileDrop(element: Element, handler: FileDropHandler): () => void {
  dropTargets.set(element, handler);
  return () => {
    if (dropTargets.get(element) === handler) {
      dropTargets.delete(element);
    }
  };
}

/** Dispatches a native drop at (x, y) to the innermost registered element there. */
export function dispatchFileDrop(x: number, y: number, paths: string[]): boolean {
  let element: Element | null = document.elementFromPoint(x, y);
  while (element !== null) {
    const handler = dropTargets.get(element);
    if (handler !== undefined) {
      handler(paths);
      return true;
    }
    element = element.parentElement;
  }
  return false;
}

declare global {
  interface Window {
    zelkShell?: { fileDrop: (x: number, y: number, paths: string[]) => void };
  }
}

/** Installs the entry point that the desktop shell calls for native drops. */
export function installShellHooks(): void {
  window.zelkShell = {
    fileDrop: (x, y, paths) => {
      dispatchFileDrop(x, y, paths);
    },
  };
  // Without this the web view would navigate to a file dropped anywhere.
  const prevent = (event: DragEvent) => event.preventDefault();
  window.addEventListener('dragover', prevent);
  window.addEventListener('drop', prevent);
}
