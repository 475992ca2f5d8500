import { createContext, useContext, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { CheckCaptions } from '../bridge/backend';
import type { CaptionOverflow } from '../bridge/backend';
import { useProjectSettingContext } from './ProjectSettingContext';
import { useTimelineContext } from './TimelineContext';
import { requireContext } from './documentState';

// The captions whose drawn lines leave the frame, as the backend lays them
// out: checked again whenever the timeline or the video's size changes, so
// that the timeline editor and the preview can warn about them.

export interface CaptionCheck {
  /** For each caption that runs off the frame (by its place in the timeline): when it first does, in ms. */
  overflowing: ReadonlyMap<number, number>;
}

const CaptionCheckContext = createContext<CaptionCheck | null>(null);

export function CaptionCheckProvider({ children }: { children: ReactNode }) {
  const { state: timeline } = useTimelineContext();
  const { state: setting } = useProjectSettingContext();
  const [found, setFound] = useState<{ of: unknown; list: CaptionOverflow[] }>({
    of: null,
    list: [],
  });
  const document = timeline.timeline;
  const hasText = (document?.timeline ?? []).some((event) => event.type === 'text');

  useEffect(() => {
    if (document === null || !hasText) {
      return;
    }
    let current = true;
    CheckCaptions().then(
      (list) => current && setFound({ of: document, list }),
      (error: unknown) => console.warn('Failed to check the captions:', error),
    );
    return () => {
      current = false;
    };
  }, [document, hasText, setting.projectSetting]);

  // Only what was found for the timeline on show counts: a moved or removed
  // event must not keep an old warning.
  const list = found.of === document && hasText ? found.list : null;
  const value = useMemo<CaptionCheck>(
    () => ({ overflowing: new Map((list ?? []).map((item) => [item.index, item.atMs])) }),
    [list],
  );
  return <CaptionCheckContext.Provider value={value}>{children}</CaptionCheckContext.Provider>;
}

export function useCaptionCheck(): CaptionCheck {
  return requireContext(
    useContext(CaptionCheckContext),
    'useCaptionCheck must be used within a CaptionCheckProvider',
  );
}
