// Child processes that announce themselves with one line on standard output.
import { spawn } from 'node:child_process';
import type { ChildProcess, SpawnOptions } from 'node:child_process';

export interface Announced {
  child: ChildProcess;
  line: string;
  /** Everything the process wrote to standard error so far. */
  stderr: () => string;
  /** Sends SIGTERM and resolves with the exit code (null when killed by a signal). */
  stop: () => Promise<number | null>;
}

/**
 * Starts a program and waits for the first line on its standard output that
 * matches `pattern`. Fails with the collected standard error when the program
 * exits first or the line does not come within `timeoutMs`.
 */
export function startAnnounced(
  program: string,
  args: string[],
  options: SpawnOptions,
  pattern: RegExp,
  timeoutMs = 20_000,
): Promise<Announced> {
  const child = spawn(program, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr?.setEncoding('utf8');
  child.stderr?.on('data', (chunk: string) => {
    errors += chunk;
    if (process.env.ZELK_E2E_VERBOSE) process.stderr.write(chunk);
  });
  let exitCode: number | null | undefined;
  const exited = new Promise<number | null>((resolve) => {
    child.on('exit', (code) => {
      exitCode = code;
      resolve(code);
    });
  });

  const stop = async (): Promise<number | null> => {
    if (exitCode === undefined) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      const code = await exited;
      clearTimeout(timer);
      return code;
    }
    return exitCode;
  };

  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => {
      void stop();
      reject(new Error(`${program} did not announce itself within ${timeoutMs} ms:\n${errors}`));
    }, timeoutMs);
    child.stdout?.setEncoding('utf8');
    child.stdout?.on('data', (chunk: string) => {
      buffer += chunk;
      for (const line of buffer.split('\n')) {
        if (pattern.test(line)) {
          clearTimeout(timer);
          child.stdout?.removeAllListeners('data');
          // Keep reading so a chatty child never blocks on a full pipe.
          child.stdout?.resume();
          resolve({ child, line, stderr: () => errors, stop });
          return;
        }
      }
    });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code} before announcing itself:\n${errors}`));
    });
  });
}
