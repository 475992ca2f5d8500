// Where the journeys find the built programs and put their artefacts.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The build folder: ZELK_BUILD_DIR when set (scripts/test-e2e.sh sets it), else build/. */
export const buildDir = path.resolve(repoRoot, process.env.ZELK_BUILD_DIR ?? 'build');

export const artifactsDir = path.join(repoRoot, 'e2e', 'artifacts');
export const docsDir = path.join(repoRoot, 'docs');

const created: string[] = [];
// Data folders, fixtures and rendered videos go when the journey's process
// ends (every server has been stopped by then); ZELK_E2E_KEEP=1 keeps them.
process.on('exit', () => {
  if (process.env.ZELK_E2E_KEEP) return;
  for (const folder of created) rmSync(folder, { recursive: true, force: true });
});

/** A fresh folder under the system's temporary folder, removed at exit. */
export function tempFolder(prefix: string): string {
  const folder = mkdtempSync(path.join(tmpdir(), `zelk-e2e-${prefix}-`));
  created.push(folder);
  return folder;
}

/** The artefact folder of one journey, created on first use. */
export function artifactFolder(journey: string): string {
  const folder = path.join(artifactsDir, journey);
  mkdirSync(folder, { recursive: true });
  return folder;
}

/** Resolves once `file` exists; fails after `timeoutMs`. */
export async function waitForFile(file: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!existsSync(file)) {
    if (Date.now() > deadline) throw new Error(`${file} did not appear within ${timeoutMs} ms`);
    await delay(20);
  }
}
