// The page address names the open project as #/project/<id>, so that a reload
// returns to it and the browser's Back leaves it for the project list (#/).

const PROJECT = /^#\/project\/([^/?#]+)$/;

/** The project a page address names, or null for the list. */
export function projectInAddress(hash: string): string | null {
  const match = PROJECT.exec(hash);
  if (match === null) {
    return null;
  }
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return null;
  }
}

/** The address of a project. */
export function projectAddress(id: string): string {
  return `#/project/${encodeURIComponent(id)}`;
}

/** The address of the project list. */
export const LIST_ADDRESS = '#/';
