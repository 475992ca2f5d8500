import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { UPDATE_STATE_SESSION } from '../bridge/eventNames';
import { requireContext, useEventListener } from './documentState';

export type ScreenState = 'project-selection' | 'video-editing';
export type MessageType = 'info' | 'success' | 'error';

export interface PanelLayout {
  sidebarWidth: number;
  timelineHeight: number;
  /** At least this while the problems list stands beside the timeline. */
  timelineWithProblemsHeight: number;
  /** The rendering panel's, under the AI panel in the right column. */
  renderingHeight: number;
}

export interface UIState {
  screenState: ScreenState;
  panelLayout: PanelLayout;
  progressState: { isVisible: boolean; message: string; percentage: number };
  displayMessage: { isVisible: boolean; message: string; type: MessageType };
}

export interface UIContextValue {
  state: UIState;
  setScreenState: (screen: ScreenState) => void;
  updatePanelLayout: (layout: Partial<PanelLayout>) => void;
  showProgress: (message: string, percentage?: number) => void;
  hideProgress: () => void;
  showMessage: (message: string, type?: MessageType) => void;
  hideMessage: () => void;
}

/**
 * Side column width and the heights of the timeline and the rendering panel
 * for a window of the given inner size. Side columns keep room for a line of
 * what an edit changed, and the AI panel gets a little more than half of the
 * right column, so that what an edit changed shows as a list (the rendering
 * panel keeps its start button in view at any height). With the problems
 * list beside it, the timeline keeps room for several tracks under the
 * selected block's forms, even in a short window.
 */
export function computePanelLayout(innerWidth: number, innerHeight: number): PanelLayout {
  return {
    sidebarWidth: Math.min(Math.max(innerWidth * 0.17, 280), 350, innerWidth * 0.25),
    timelineHeight: Math.min(innerHeight * 0.36, 390),
    timelineWithProblemsHeight: Math.min(340, innerHeight * 0.5),
    renderingHeight: Math.max(240, innerHeight * 0.38),
  };
}

const UIContext = createContext<UIContextValue | null>(null);

export function UIContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<UIState>(() => ({
    screenState: 'project-selection',
    panelLayout: computePanelLayout(window.innerWidth, window.innerHeight),
    progressState: { isVisible: false, message: '', percentage: 0 },
    displayMessage: { isVisible: false, message: '', type: 'info' },
  }));

  const setScreenState = useCallback(
    (screenState: ScreenState) => setState((s) => ({ ...s, screenState })),
    [],
  );
  const onSession = useCallback(() => setScreenState('video-editing'), [setScreenState]);
  useEventListener(UPDATE_STATE_SESSION, onSession);

  const value = useMemo<UIContextValue>(
    () => ({
      state,
      setScreenState,
      updatePanelLayout: (layout) =>
        setState((s) => ({ ...s, panelLayout: { ...s.panelLayout, ...layout } })),
      showProgress: (message, percentage = 0) =>
        setState((s) => ({ ...s, progressState: { isVisible: true, message, percentage } })),
      hideProgress: () =>
        setState((s) => ({
          ...s,
          progressState: { isVisible: false, message: '', percentage: 0 },
        })),
      showMessage: (message, type = 'info') =>
        setState((s) => ({ ...s, displayMessage: { isVisible: true, message, type } })),
      hideMessage: () =>
        setState((s) => ({
          ...s,
          displayMessage: { isVisible: false, message: '', type: 'info' },
        })),
    }),
    [state, setScreenState],
  );
  return <UIContext.Provider value={value}>{children}</UIContext.Provider>;
}

export function useUIContext(): UIContextValue {
  return requireContext(
    useContext(UIContext),
    'useUIContext must be used within a UIContextProvider',
  );
}
