// The stand-in Messages API and VOICEVOX engine (build/zelk_fake_services).
import path from 'node:path';
import { buildDir } from './paths.ts';
import { startAnnounced } from './process.ts';

/** One scripted answer: a text streamed as the model's answer, or an HTTP failure. */
export type ScriptedAnswer =
  | string
  | { text: string; stopReason?: string; delayMs?: number }
  | { status: number; body?: string; delayMs?: number };

export interface RecordedModelRequest {
  body: {
    model?: string;
    system?: unknown;
    messages?: { role: string; content: unknown }[];
    [key: string]: unknown;
  };
  apiKey: string;
  version: string;
}

export interface FakeServices {
  messagesUrl: string;
  voicevoxPort: number;
  /** Appends answers to the model's script. */
  script: (answers: ScriptedAnswer[]) => Promise<void>;
  /** Forgets the script and the recorded requests. */
  reset: () => Promise<void>;
  /** The stand-in OpenAI-compatible speech server ("…/v1"): voices alloy and nova. */
  speechServerUrl: string;
  modelRequests: () => Promise<{ requests: RecordedModelRequest[]; pendingAnswers: number }>;
  speechRequests: () => Promise<{ path: string; text: string; speaker: number }[]>;
  /** Makes every answer of the speech engine wait this long. */
  slowSpeech: (ms: number) => Promise<void>;
  stop: () => Promise<number | null>;
}

const ANNOUNCED = /^fakes: messages=(\d+) voicevox=(\d+) speech=(\d+)$/;

export async function startFakes(): Promise<FakeServices> {
  const started = await startAnnounced(path.join(buildDir, 'zelk_fake_services'), [], {}, ANNOUNCED);
  const match = ANNOUNCED.exec(started.line.trim());
  if (match === null) throw new Error(`unexpected line: ${started.line}`);
  const messagesUrl = `http://127.0.0.1:${match[1]}`;
  const voicevoxUrl = `http://127.0.0.1:${match[2]}`;

  const control = async (url: string, init?: RequestInit): Promise<unknown> => {
    const response = await fetch(url, init);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${await response.text()}`);
    return response.json() as Promise<unknown>;
  };

  return {
    messagesUrl,
    voicevoxPort: Number(match[2]),
    speechServerUrl: `http://127.0.0.1:${match[3]}/v1`,
    script: async (answers) => {
      await control(`${messagesUrl}/__control/answers`, { method: 'POST', body: JSON.stringify(answers) });
    },
    reset: async () => {
      await control(`${messagesUrl}/__control/reset`, { method: 'POST' });
    },
    modelRequests: async () =>
      (await control(`${messagesUrl}/__control/requests`)) as {
        requests: RecordedModelRequest[];
        pendingAnswers: number;
      },
    speechRequests: async () =>
      ((await control(`${voicevoxUrl}/__control/requests`)) as {
        requests: { path: string; text: string; speaker: number }[];
      }).requests,
    slowSpeech: async (ms) => {
      await control(`${voicevoxUrl}/__control/delay?ms=${ms}`, { method: 'POST' });
    },
    stop: started.stop,
  };
}

/** The text of the last user message the model received in a request. */
export function lastUserText(request: RecordedModelRequest): string {
  const messages = request.body.messages ?? [];
  const last = [...messages].reverse().find((message) => message.role === 'user');
  if (last === undefined) return '';
  if (typeof last.content === 'string') return last.content;
  if (Array.isArray(last.content)) {
    return last.content
      .map((part: unknown) =>
        part !== null && typeof part === 'object' && 'text' in part ? String((part as { text: unknown }).text) : '',
      )
      .join('');
  }
  return '';
}
