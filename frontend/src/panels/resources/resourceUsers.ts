import type { Event, TimelineData } from '../../models/timeline';
import type { Resource } from '../../models/session';
import type { Translate } from '../../i18n/i18n';
import { blockLabel, readEventTimes } from '../timeline/timelineMath';
import { clock } from '../../utils/time';

// Which events of the timeline show or play a resource: what removing it
// would leave without its picture or sound.

/** The resources an event shows or plays. */
export function resourceIdsOf(event: Event): string[] {
  switch (event.type) {
    case 'image':
      return (event.image?.resources ?? []).map((entry) => entry.resourceId);
    case 'audio':
      return event.audio?.resourceId ? [event.audio.resourceId] : [];
    case 'text2speech':
      return event.text2speech?.audio?.resourceId ? [event.text2speech.audio.resourceId] : [];
    default:
      return [];
  }
}

/** The events that use `id`, in timeline order. */
export function eventsUsing(id: string, timeline: TimelineData | null): Event[] {
  return (timeline?.timeline ?? []).filter((event) => resourceIdsOf(event).includes(id));
}

const LISTED = 5;

/** "Image: Beach at 0:04.0, Video: Waves at 0:10.0 and 2 more", for a question. */
export function describeUsers(users: Event[], resources: Resource[], t: Translate): string {
  const names = new Map(resources.map((resource) => [resource.id, resource.name]));
  const nameOf = (id: string) => names.get(id);
  const listed = users.slice(0, LISTED).map((event) => {
    let times = null;
    try {
      times = readEventTimes(event);
    } catch {
      // A time the page cannot read: the event is named without it.
    }
    const label = blockLabel(event, nameOf, t);
    return times === null
      ? label
      : t('resources.used_at', { event: label, time: clock(times.start) });
  });
  const more = users.length - listed.length;
  const text = listed.join(t('resources.list_separator'));
  return more > 0 ? t('resources.and_more', { list: text, count: more }) : text;
}
