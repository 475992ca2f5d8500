// The one module that speaks HTTP to the backend. Everything else reaches the
// backend through the typed bridge (bridge/backend.ts) or the shell module.

import type { BridgeMethods, BridgeResults, MethodName } from './methods';
import type { FailureValues } from './results';
import { translate } from '../i18n/i18n';

/**
 * A failed call: the backend's whole text as the message, and the stable code
 * of the fault with its named values when the backend knows it (empty code
 * otherwise). It reads as its text wherever it is turned into one.
 */
export class BackendError extends Error {
  readonly code: string;
  readonly values: FailureValues;
  constructor(message: string, code = '', values: FailureValues = {}) {
    super(message);
    this.name = 'BackendError';
    this.code = code;
    this.values = values;
  }
  override toString(): string {
    return this.message;
  }
}

function failureOf(body: unknown, status: number): BackendError {
  if (body !== null && typeof body === 'object' && 'error' in body) {
    const { error, code, values } = body as { error: unknown; code?: unknown; values?: unknown };
    const text = typeof error === 'string' ? error : JSON.stringify(error);
    const named =
      values !== null && typeof values === 'object' && !Array.isArray(values)
        ? (values as FailureValues)
        : {};
    return new BackendError(text, typeof code === 'string' ? code : '', named);
  }
  return new BackendError(`HTTP ${status}`);
}

async function readJson(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === '') {
    return null;
  }
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

async function post(path: string, init: RequestInit): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(path, { method: 'POST', credentials: 'same-origin', ...init });
  } catch (error) {
    // Nobody answers: the program behind the page has stopped (a browser's
    // page outlives it). Every message that shows the failure's text says so
    // in the user's language; the browser's own words stay in the values.
    throw new BackendError(translate('causes.program_stopped'), 'bridge.unreachable', {
      message: error instanceof Error ? error.message : String(error),
    });
  }
  const body = await readJson(response);
  if (!response.ok) {
    throw failureOf(body, response.status);
  }
  if (body !== null && typeof body === 'object' && 'error' in body) {
    throw failureOf(body, response.status);
  }
  if (body !== null && typeof body === 'object' && 'result' in body) {
    return (body as { result: unknown }).result;
  }
  return null;
}

/**
 * Calls a bound method of the backend with its arguments in order (their
 * types are the backend's, from ./methods). Resolves with the method's
 * result; rejects with a BackendError (its text, code and values).
 */
export async function callMethod<M extends MethodName>(
  method: M,
  args: BridgeMethods[M],
): Promise<BridgeResults[M]> {
  return (await post(`/api/call/${encodeURIComponent(method)}`, {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })) as BridgeResults[M];
}

/** Sends files to the backend's staging folder; resolves with their absolute paths. */
export async function uploadFiles(files: readonly File[]): Promise<string[]> {
  const form = new FormData();
  for (const file of files) {
    form.append('file', file, file.name);
  }
  const result = await post('/api/upload', { body: form });
  return Array.isArray(result) ? (result as string[]) : [];
}

export type RuntimeMode = 'desktop' | 'browser';

/** Asks whether the page runs in the desktop window or in a plain browser. */
export async function fetchRuntimeMode(): Promise<RuntimeMode> {
  const response = await fetch('/api/runtime', { credentials: 'same-origin' });
  const body = (await readJson(response)) as { mode?: unknown } | null;
  if (!response.ok || body === null || typeof body !== 'object') {
    throw new BackendError(`HTTP ${response.status}`);
  }
  return body.mode === 'browser' ? 'browser' : 'desktop';
}

/** Asks the desktop window to maximise itself (a no-op in the browser). */
export async function requestMaximise(): Promise<void> {
  await post('/api/runtime/maximise', {});
}

/** Opens the backend's event stream; throws when the page has no EventSource. */
export function openEventStream(): EventSource {
  if (typeof EventSource === 'undefined') {
    throw new Error('EventSource is not available');
  }
  return new EventSource('/api/events', { withCredentials: true });
}
