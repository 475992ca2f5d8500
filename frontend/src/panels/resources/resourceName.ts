import type { Resource } from '../../models/session';
import type { TimelineData } from '../../models/timeline';
import type { Translate } from '../../i18n/i18n';

// The name a user recognises a resource by. Voiced speech is stored under
// its file name (an id); it is named after the start of the line it speaks.

const SPOKEN_LENGTH = 30;

function spokenLine(resourceId: string, timeline: TimelineData | null): string | null {
  for (const event of timeline?.timeline ?? []) {
    const speech = event.type === 'text2speech' ? event.text2speech : undefined;
    if (speech?.audio?.resourceId === resourceId) {
      const line = (speech.text ?? '').trim().split('\n')[0] ?? '';
      return line.length > SPOKEN_LENGTH ? `${line.slice(0, SPOKEN_LENGTH)}…` : line;
    }
  }
  return null;
}

export function resourceDisplayName(
  resource: Resource,
  timeline: TimelineData | null,
  t: Translate,
): string {
  if (resource.type === 'audio') {
    const line = spokenLine(resource.id, timeline);
    if (line !== null) {
      return t('editor.speech_resource', { text: line });
    }
  }
  return resource.name;
}

// The names of every resource listed since the page opened, kept after a
// resource is removed so that what still refers to it can say which it was.
const namesSeen = new Map<string, string>();

/** Notes the names of the resources listed now. */
export function rememberNames(resources: Resource[]): void {
  for (const resource of resources) {
    namesSeen.set(resource.id, resource.name);
  }
}

/** The name a resource had when it was last listed, if it ever was. */
export function formerName(id: string): string | undefined {
  return namesSeen.get(id);
}
