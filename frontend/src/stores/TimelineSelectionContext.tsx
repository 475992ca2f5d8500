import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import type { Event } from '../models/timeline';
import { UPDATE_STATE_SESSION } from '../bridge/eventNames';
import { useTimelineContext } from './TimelineContext';
import { requireContext, useEventListener } from './documentState';

// Which event of the timeline is selected: the timeline editor selects one by
// a click on its block, and any panel may read it (and the event it names).
// A selection that no longer names an event (the timeline got shorter, or the
// project was left) reads as none.

export interface TimelineSelectionValue {
  /** The position of the selected event in the timeline, or null. */
  selectedIndex: number | null;
  /** The selected event as the timeline store holds it now, or null. */
  selectedEvent: Event | null;
  select: (index: number | null) => void;
}

const TimelineSelectionContext = createContext<TimelineSelectionValue | null>(null);

export function TimelineSelectionProvider({ children }: { children: ReactNode }) {
  const { state } = useTimelineContext();
  const [chosen, setChosen] = useState<number | null>(null);
  const events = state.timeline?.timeline ?? null;
  const selectedIndex =
    chosen !== null && events !== null && chosen < events.length ? chosen : null;
  const selectedEvent = selectedIndex !== null && events !== null ? events[selectedIndex] : null;
  const select = useCallback((index: number | null) => setChosen(index), []);
  // Another project opens with nothing selected.
  const forget = useCallback(() => setChosen(null), []);
  useEventListener(UPDATE_STATE_SESSION, forget);

  const value = useMemo<TimelineSelectionValue>(
    () => ({ selectedIndex, selectedEvent, select }),
    [selectedIndex, selectedEvent, select],
  );
  return (
    <TimelineSelectionContext.Provider value={value}>{children}</TimelineSelectionContext.Provider>
  );
}

export function useTimelineSelection(): TimelineSelectionValue {
  return requireContext(
    useContext(TimelineSelectionContext),
    'useTimelineSelection must be used within a TimelineSelectionProvider',
  );
}
