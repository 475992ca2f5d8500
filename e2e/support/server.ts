// A real `zelk --serve` with its own data folder and environment.
import { mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { buildDir, tempFolder } from './paths.ts';
import { startAnnounced } from './process.ts';
import type { Announced } from './process.ts';

export interface ZelkOptions {
  /** The XDG_DATA_HOME to use; a fresh folder when absent (reuse it to restart). */
  dataHome?: string;
  sessionId?: string;
  anthropicBaseUrl?: string;
  /** Further variables; an empty value removes the variable. */
  env?: Record<string, string>;
}

export interface ZelkServer {
  /** The address with the token, as printed. */
  loginUrl: string;
  /** http://127.0.0.1:PORT */
  origin: string;
  port: number;
  token: string;
  dataHome: string;
  /** The data folder of the application: XDG_DATA_HOME/zelk. */
  appFolder: string;
  /** Everything written to standard error so far (the log). */
  log: () => string;
  /** Ends the server with SIGTERM; resolves with its exit code. */
  stop: () => Promise<number | null>;
  /** A bound call over HTTP with the bearer token, outside any page. */
  call: (method: string, args?: unknown[]) => Promise<{ status: number; body: unknown }>;
}

/** The folder of the one project a journey works on. */
export function onlySessionFolder(server: ZelkServer): string {
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  if (sessions.length !== 1) throw new Error(`expected one project, found ${sessions.length}`);
  return path.join(server.appFolder, 'sessions', sessions[0]);
}

const SERVING = /^zelk: serving on (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{64}))$/;

export async function startZelk(options: ZelkOptions = {}): Promise<ZelkServer> {
  const dataHome = options.dataHome ?? tempFolder('data');
  // A working folder of its own, so that no stray .env is read.
  const workFolder = tempFolder('cwd');
  const renderTemp = path.join(workFolder, 'render-tmp');
  mkdirSync(renderTemp, { recursive: true });
  const env: Record<string, string | undefined> = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    MORVANE_TEMP_DIR: renderTemp,
    SESSION_ID: options.sessionId,
    ANTHROPIC_BASE_URL: options.anthropicBaseUrl,
    DEBUG_LOG_PROMPTS: undefined,
  };
  for (const [name, value] of Object.entries(options.env ?? {})) {
    env[name] = value === '' ? undefined : value;
  }
  for (const name of Object.keys(env)) {
    if (env[name] === undefined) delete env[name];
  }

  const started: Announced = await startAnnounced(
    path.join(buildDir, 'zelk'),
    ['--serve'],
    { cwd: workFolder, env: env as NodeJS.ProcessEnv },
    SERVING,
  );
  const match = SERVING.exec(started.line.trim());
  if (match === null) throw new Error(`unexpected serving line: ${started.line}`);
  const [, loginUrl, port, token] = match;
  const origin = `http://127.0.0.1:${port}`;

  return {
    loginUrl,
    origin,
    port: Number(port),
    token,
    dataHome,
    appFolder: path.join(dataHome, 'zelk'),
    log: started.stderr,
    stop: started.stop,
    call: async (method, args = []) => {
      const response = await fetch(`${origin}/api/call/${method}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      return { status: response.status, body: text === '' ? null : (JSON.parse(text) as unknown) };
    },
  };
}
