// Where the journeys find the built programs and put their artefacts.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The build folder: ZELK_BUILD_DIR when set (scripts/test-e2e.sh sets it), else build/. */
export const buildDir = path.resolve(repoRoot, process.env.ZELK_BUILD_DIR ?? 'build');

export const artifactsDir = path.join(repoRoot, 'e2e', 'artifacts');
export const docsDir = path.join(repoRoot, 'docs');

/** A fresh folder under the system's temporary folder. */
export function tempFolder(prefix: string): string {
  return mkdtempSync(path.join(tmpdir(), `zelk-e2e-${prefix}-`));
}

/** The artefact folder of one journey, created on first use. */
export function artifactFolder(journey: string): string {
  const folder = path.join(artifactsDir, journey);
  mkdirSync(folder, { recursive: true });
  return folder;
}
