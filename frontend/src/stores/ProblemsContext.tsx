import { createContext, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { CheckTimeline } from '../bridge/backend';
import type { TimelineProblem } from '../bridge/backend';
import { errorText } from '../errors/describeError';
import { useProjectSettingContext } from './ProjectSettingContext';
import { useResourcesContext } from './ResourcesContext';
import { useTimelineContext } from './TimelineContext';
import { requireContext } from './documentState';

// The problems of the timeline on show, as the backend's checks find them:
// checked again a moment after every change of the timeline, the resources or
// the project's settings, so that the problems panel, the timeline's badge
// and its blocks agree with what is stored.

/** How long the page waits after a change before it checks (changes come in bursts). */
const CHECK_AFTER_MS = 350;

export interface Problems {
  /** What the last check of the timeline on show found (empty before the first). */
  problems: TimelineProblem[];
  /** True from a change until its check has answered. */
  checking: boolean;
  /**
   * What the last check found, for the timeline on show or the one before a
   * change: what a count shows, dimmed, while a new check runs.
   */
  lastProblems: TimelineProblem[];
  /** Why the last check failed, in words; null when it did not. */
  failure: string | null;
  /** The problems of each event, by its place in the timeline. */
  byEvent: ReadonlyMap<number, TimelineProblem[]>;
  /** Takes a check's answer that came another way (a quick fix, the AI). */
  accept: (problems: TimelineProblem[]) => void;
  /** Counts requests to show the problems panel; the workspace opens it on each. */
  openRequests: number;
  requestOpen: () => void;
}

const ProblemsContext = createContext<Problems | null>(null);

export function ProblemsProvider({ children }: { children: ReactNode }) {
  const { state: timeline } = useTimelineContext();
  const { state: setting } = useProjectSettingContext();
  const { state: resources } = useResourcesContext();
  const document = timeline.timeline;
  const [found, setFound] = useState<{
    of: unknown;
    list: TimelineProblem[];
    failure: string | null;
  }>({ of: null, list: [], failure: null });
  const [openRequests, setOpenRequests] = useState(0);

  useEffect(() => {
    if (document === null) {
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      // A failure of any kind (even before the call) lands in the panel.
      Promise.resolve()
        .then(() => CheckTimeline())
        .then(
          (answer) => current && setFound({ of: document, list: answer.problems, failure: null }),
          (error: unknown) => {
            console.warn('Failed to check the timeline:', error);
            if (current) {
              setFound({ of: document, list: [], failure: errorText(error) });
            }
          },
        );
    }, CHECK_AFTER_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [document, setting.projectSetting, resources.resources]);

  const accept = useCallback(
    (list: TimelineProblem[]) => setFound({ of: document, list, failure: null }),
    [document],
  );
  const requestOpen = useCallback(() => setOpenRequests((count) => count + 1), []);
  // Only what was found for the timeline on show counts: a moved or removed
  // event must not keep an old mark.
  const fresh = found.of === document;
  const list = useMemo(() => (fresh ? found.list : []), [fresh, found.list]);
  const value = useMemo<Problems>(() => {
    const byEvent = new Map<number, TimelineProblem[]>();
    for (const problem of list) {
      if (problem.event >= 0) {
        byEvent.set(problem.event, [...(byEvent.get(problem.event) ?? []), problem]);
      }
    }
    return {
      problems: list,
      checking: document !== null && !fresh,
      lastProblems: found.list,
      failure: fresh ? found.failure : null,
      byEvent,
      accept,
      openRequests,
      requestOpen,
    };
  }, [list, document, fresh, found.list, found.failure, accept, openRequests, requestOpen]);
  return <ProblemsContext.Provider value={value}>{children}</ProblemsContext.Provider>;
}

export function useProblems(): Problems {
  return requireContext(
    useContext(ProblemsContext),
    'useProblems must be used within a ProblemsProvider',
  );
}
