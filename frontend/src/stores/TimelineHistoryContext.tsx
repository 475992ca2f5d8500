import { createContext, useCallback, useContext, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { GetTimelineHistory, RedoTimeline, UndoTimeline } from '../bridge/backend';
import type { TimelineHistoryState } from '../bridge/backend';
import { UPDATE_STATE_SESSION, UPDATE_STATE_TIMELINE_HISTORY } from '../bridge/eventNames';
import { requireContext, useEventListener } from './documentState';

// How far the timeline's changes can be undone and redone, kept by the
// backend per project. The store reloads whenever the backend says the
// history changed, and when another project opens.

export interface TimelineHistoryContextValue {
  state: TimelineHistoryState;
  canUndo: boolean;
  canRedo: boolean;
  /** Undoes one change; rejects with the backend's error text. */
  undo: () => Promise<void>;
  redo: () => Promise<void>;
}

const TimelineHistoryContext = createContext<TimelineHistoryContextValue | null>(null);

export function TimelineHistoryContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<TimelineHistoryState>({ undo: 0, redo: 0 });
  const latest = useRef(0);
  // One step at a time: a second Ctrl+Z waits for the first.
  const running = useRef<Promise<void>>(Promise.resolve());

  const apply = useCallback(async (load: () => Promise<TimelineHistoryState>) => {
    const request = ++latest.current;
    const next = await load();
    if (request === latest.current) {
      setState(next);
    }
  }, []);

  const reload = useCallback(() => {
    apply(GetTimelineHistory).catch((error: unknown) =>
      console.warn('Failed to get the timeline history:', error),
    );
  }, [apply]);
  useEventListener(UPDATE_STATE_TIMELINE_HISTORY, reload);
  useEventListener(UPDATE_STATE_SESSION, reload);

  const step = useCallback(
    (call: () => Promise<TimelineHistoryState>) => {
      const next = running.current.catch(() => undefined).then(() => apply(call));
      running.current = next;
      return next;
    },
    [apply],
  );

  const value = useMemo<TimelineHistoryContextValue>(
    () => ({
      state,
      canUndo: state.undo > 0,
      canRedo: state.redo > 0,
      undo: () => step(UndoTimeline),
      redo: () => step(RedoTimeline),
    }),
    [state, step],
  );
  return (
    <TimelineHistoryContext.Provider value={value}>{children}</TimelineHistoryContext.Provider>
  );
}

export function useTimelineHistory(): TimelineHistoryContextValue {
  return requireContext(
    useContext(TimelineHistoryContext),
    'useTimelineHistory must be used within a TimelineHistoryContextProvider',
  );
}
