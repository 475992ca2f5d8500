import { useEffect } from 'react';
import { ResourcesData } from '../models/session';
import { useResourcesContext } from '../stores/ResourcesContext';
import { TimelineData } from '../models/timeline';
import { useTimelineContext } from '../stores/TimelineContext';

/** Puts the given resources into the resources store once. */
export function SeedResources({ resources }: { resources: unknown[] }) {
  const { initializeResources } = useResourcesContext();
  useEffect(() => {
    initializeResources(ResourcesData.createFrom({ resources }));
    // Seeding happens once per test.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}

/** Puts the given events into the timeline store once. */
export function SeedTimeline({ events }: { events: unknown[] }) {
  const { initializeTimeline } = useTimelineContext();
  useEffect(() => {
    initializeTimeline(TimelineData.createFrom({ timeline: events }));
    // Seeding happens once per test.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}

export function image(id: string, width?: number, height?: number): unknown {
  return {
    id,
    name: `${id}.png`,
    type: 'image',
    image:
      width === undefined ? undefined : { filePath: `images/${id}.png`, meta: { width, height } },
  };
}
