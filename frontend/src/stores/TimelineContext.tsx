import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { GetTimeline } from '../bridge/backend';
import { UPDATE_STATE_TIMELINE } from '../bridge/eventNames';
import { TimelineData } from '../models/timeline';
import type { Event } from '../models/timeline';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';
import { translate } from '../i18n/i18n';

export interface TimelineState extends LoadState {
  timeline: TimelineData | null;
  /** The playhead in milliseconds; may carry a fraction. */
  currentTime: number;
}

export interface TimelineContextValue {
  state: TimelineState;
  initializeTimeline: (timeline: TimelineData) => void;
  updateTimeline: (timeline: TimelineData) => void;
  addEvent: (event: Event) => void;
  removeEvent: (index: number) => void;
  updateEvent: (index: number, event: Event) => void;
  setCurrentTime: (milliseconds: number) => void;
  clearTimeline: () => void;
  clearError: () => void;
}

const initialState: TimelineState = {
  timeline: null,
  currentTime: 0,
  isLoading: false,
  error: null,
};
const TimelineContext = createContext<TimelineContextValue | null>(null);

function withEvents(events: Event[]): TimelineData {
  const copy = new TimelineData({});
  copy.timeline = events;
  return copy;
}

export function TimelineContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<TimelineState>(initialState);
  const reload = useCallback(() => {
    void reloadInto(
      setState,
      async () => ({ timeline: await GetTimeline() }),
      translate('load_errors.timeline'),
    );
  }, []);
  useEventListener(UPDATE_STATE_TIMELINE, reload);

  const value = useMemo<TimelineContextValue>(() => {
    const changeEvents = (change: (events: Event[]) => Event[]) =>
      setState((s) =>
        s.timeline === null ? s : { ...s, timeline: withEvents(change(s.timeline.timeline ?? [])) },
      );
    return {
      state,
      initializeTimeline: (timeline) =>
        setState((s) => ({ ...s, timeline, isLoading: false, error: null })),
      updateTimeline: (timeline) => setState((s) => ({ ...s, timeline })),
      addEvent: (event) => changeEvents((events) => [...events, event]),
      removeEvent: (index) => changeEvents((events) => events.filter((_, i) => i !== index)),
      updateEvent: (index, event) =>
        changeEvents((events) => events.map((item, i) => (i === index ? event : item))),
      setCurrentTime: (currentTime) => setState((s) => ({ ...s, currentTime })),
      clearTimeline: () => setState(initialState),
      clearError: () => setState((s) => ({ ...s, error: null })),
    };
  }, [state]);
  return <TimelineContext.Provider value={value}>{children}</TimelineContext.Provider>;
}

export function useTimelineContext(): TimelineContextValue {
  return requireContext(
    useContext(TimelineContext),
    'useTimelineContext must be used within a TimelineContextProvider',
  );
}
