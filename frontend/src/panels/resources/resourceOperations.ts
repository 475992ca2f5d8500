import { AddResources, RemoveResource, SelectResourceFiles, Upload } from '../../bridge/backend';
import { errorCode, errorText } from '../../errors/describeError';
import type { TranslationKey } from '../../i18n/i18n';
import type { ResourcesData } from '../../models/session';

// The user operations of the resources panel. Each hands the backend's new
// document to `apply` (the store's initializeResources). Files are imported
// one by one, so that the good ones are kept and each bad one is named with
// its reason.

type Apply = (data: ResourcesData) => void;

/** A file that was not imported, and why. */
export interface ImportFailure {
  name: string;
  reason: TranslationKey;
  detail?: string;
}

export interface ImportOutcome {
  imported: number;
  failures: ImportFailure[];
}

export type ImportProgress = (done: number, total: number) => void;

const PICTURES = ['.png', '.jpg', '.jpeg'];
const VIDEOS = ['.mp4', '.mov', '.m4v', '.webm', '.mkv'];
const SUPPORTED = [...PICTURES, '.mp3', '.wav', '.ogg', '.m4a', '.aac', ...VIDEOS];

/** The extensions the import accepts, for a file input's `accept`. */
export const ACCEPTED_EXTENSIONS = SUPPORTED.join(',');

function baseName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

function supported(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && SUPPORTED.includes(name.slice(dot).toLowerCase());
}

/** Why the backend refused a file, in the user's terms. */
export function importReason(error: unknown): ImportFailure['reason'] {
  const { code, values } = errorCode(error);
  if (code === 'ffprobe.missing') {
    return 'causes.ffprobe_missing';
  }
  if (code === 'clip.no_video_stream') {
    return 'import.no_video_stream';
  }
  if (code === 'resource.too_large') {
    return 'import.too_large';
  }
  if (code === 'resource.unsupported') {
    const extension = String(values.extension ?? '');
    if (PICTURES.includes(extension)) {
      return 'import.not_picture';
    }
    return VIDEOS.includes(extension) ? 'import.not_video' : 'import.not_audio';
  }
  return 'import.other';
}

/** One file to import: its path on the backend's disk, or why there is none. */
interface Item {
  name: string;
  path: string | null;
  failure?: ImportFailure;
}

async function importItems(
  items: Item[],
  known: number,
  apply: Apply,
  progress?: ImportProgress,
): Promise<ImportOutcome> {
  const outcome: ImportOutcome = { imported: 0, failures: [] };
  let count = known;
  for (const [index, item] of items.entries()) {
    progress?.(index, items.length);
    if (item.path === null) {
      outcome.failures.push(item.failure ?? { name: item.name, reason: 'import.other' });
      continue;
    }
    try {
      const data = await AddResources([item.path]);
      apply(data);
      const now = data.resources?.length ?? 0;
      // The backend skips a file that has gone missing without failing.
      if (now > count) {
        outcome.imported += 1;
      } else {
        outcome.failures.push({ name: item.name, reason: 'import.not_found' });
      }
      count = now;
    } catch (error) {
      console.error('Failed to add resources:', error);
      outcome.failures.push({
        name: item.name,
        reason: importReason(error),
        detail: errorText(error),
      });
    }
  }
  progress?.(items.length, items.length);
  return outcome;
}

function fromPath(path: string): Item {
  const name = baseName(path);
  return supported(name)
    ? { name, path }
    : { name, path: null, failure: { name, reason: 'import.unsupported' } };
}

/** The desktop's file dialog, then each chosen file. Null when nothing was chosen. */
export async function addFilesWithDialog(
  known: number,
  apply: Apply,
  progress?: ImportProgress,
): Promise<ImportOutcome | null> {
  let paths: string[];
  try {
    paths = await SelectResourceFiles();
  } catch (error) {
    console.error('Failed to select files:', error);
    return null;
  }
  return paths.length > 0 ? addPaths(paths, known, apply, progress) : null;
}

/** Files already on the backend's disk (a native drop). */
export function addPaths(
  paths: string[],
  known: number,
  apply: Apply,
  progress?: ImportProgress,
): Promise<ImportOutcome> {
  return importItems(paths.map(fromPath), known, apply, progress);
}

/** Files picked or dropped in a browser: each uploaded, then imported. */
export async function addUploadedFiles(
  files: File[],
  known: number,
  apply: Apply,
  progress?: ImportProgress,
): Promise<ImportOutcome> {
  const items: Item[] = [];
  for (const file of files) {
    if (!supported(file.name)) {
      items.push(fromPath(file.name));
      continue;
    }
    try {
      const [path] = await Upload([file]);
      items.push({ name: file.name, path: path ?? null });
    } catch (error) {
      console.error('Failed to add resources:', error);
      items.push({
        name: file.name,
        path: null,
        failure: { name: file.name, reason: 'import.upload_failed', detail: errorText(error) },
      });
    }
  }
  return importItems(items, known, apply, progress);
}

/** Removes a resource at once, without asking; answers the failure, if any. */
export async function removeResource(id: string, apply: Apply): Promise<unknown> {
  try {
    apply(await RemoveResource(id));
    return null;
  } catch (error) {
    console.error('Failed to remove resource:', error);
    return error ?? new Error('failed');
  }
}
