import { AddResources, RemoveResource, SelectResourceFiles, Upload } from '../../bridge/backend';
import type { ResourcesData } from '../../models/session';

// The user operations of the resources panel. Each hands the backend's new
// document to `apply` (the store's initializeResources); failures are only
// written to the console.

type Apply = (data: ResourcesData) => void;

/** The desktop's file dialog, then one AddResources call. */
export async function addFilesWithDialog(apply: Apply): Promise<void> {
  let paths: string[];
  try {
    paths = await SelectResourceFiles();
  } catch (error) {
    console.error('Failed to select files:', error);
    return;
  }
  if (paths.length > 0) {
    await addPaths(paths, apply);
  }
}

/** Files already on the backend's disk (a native drop or an upload). */
export async function addPaths(paths: string[], apply: Apply): Promise<void> {
  try {
    apply(await AddResources(paths));
  } catch (error) {
    console.error('Failed to add resources:', error);
  }
}

/** Files picked or dropped in a browser: uploaded first, then added in one call. */
export async function addUploadedFiles(files: File[], apply: Apply): Promise<void> {
  if (files.length === 0) {
    return;
  }
  let paths: string[];
  try {
    paths = await Upload(files);
  } catch (error) {
    console.error('Failed to add resources:', error);
    return;
  }
  if (paths.length > 0) {
    await addPaths(paths, apply);
  }
}

/** Removes a resource at once, without asking. */
export async function removeResource(id: string, apply: Apply): Promise<void> {
  try {
    apply(await RemoveResource(id));
  } catch (error) {
    console.error('Failed to remove resource:', error);
  }
}
