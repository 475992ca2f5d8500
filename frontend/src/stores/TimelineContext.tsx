import { GetTimeline } from '../bridge/backend';
import { UPDATE_STATE_TIMELINE } from '../bridge/eventNames';
import { TimelineData } from '../models/timeline';
import type { Event } from '../models/timeline';
import { createDocumentStore } from './createDocumentStore';
import type { DocumentStoreValue } from './createDocumentStore';
import type { LoadState } from './documentState';

export interface TimelineState extends LoadState {
  timeline: TimelineData | null;
  /** The playhead in milliseconds; may carry a fraction. */
  currentTime: number;
}

export interface TimelineActions {
  initializeTimeline: (timeline: TimelineData) => void;
  updateTimeline: (timeline: TimelineData) => void;
  addEvent: (event: Event) => void;
  removeEvent: (index: number) => void;
  updateEvent: (index: number, event: Event) => void;
  setCurrentTime: (milliseconds: number) => void;
  clearTimeline: () => void;
}

export type TimelineContextValue = DocumentStoreValue<TimelineState, TimelineActions>;

const initialState: TimelineState = {
  timeline: null,
  currentTime: 0,
  isLoading: false,
  error: null,
};

function withEvents(events: Event[]): TimelineData {
  const copy = new TimelineData({});
  copy.timeline = events;
  return copy;
}

const store = createDocumentStore<TimelineState, TimelineActions>({
  name: 'Timeline',
  initialState,
  changeEvent: UPDATE_STATE_TIMELINE,
  load: async () => ({ timeline: await GetTimeline() }),
  loadError: 'load_errors.timeline',
  actions: (setState) => {
    const changeEvents = (change: (events: Event[]) => Event[]) =>
      setState((s) =>
        s.timeline === null ? s : { ...s, timeline: withEvents(change(s.timeline.timeline ?? [])) },
      );
    return {
      initializeTimeline: (timeline) =>
        setState((s) => ({ ...s, timeline, isLoading: false, error: null })),
      updateTimeline: (timeline) => setState((s) => ({ ...s, timeline })),
      addEvent: (event) => changeEvents((events) => [...events, event]),
      removeEvent: (index) => changeEvents((events) => events.filter((_, i) => i !== index)),
      updateEvent: (index, event) =>
        changeEvents((events) => events.map((item, i) => (i === index ? event : item))),
      setCurrentTime: (currentTime) => setState((s) => ({ ...s, currentTime })),
      clearTimeline: () => setState(initialState),
    };
  },
});

export const TimelineContextProvider = store.Provider;
export const useTimelineContext = store.useStore;
