import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { UPDATE_STATE_SESSION } from '../bridge/eventNames';
import { SessionData } from '../models/session';
import type { LoadState } from './documentState';
import { requireContext, useEventListener } from './documentState';

export interface SessionState extends LoadState {
  session: SessionData | null;
}

export interface SessionContextValue {
  state: SessionState;
  initializeSession: (session: SessionData) => void;
  clearSession: () => void;
  getSessionUUID: () => string | null;
  clearError: () => void;
}

const initialState: SessionState = { session: null, isLoading: false, error: null };
const SessionContext = createContext<SessionContextValue | null>(null);

export function SessionContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<SessionState>(initialState);
  const initializeSession = useCallback(
    (session: SessionData) => setState({ session, isLoading: false, error: null }),
    [],
  );
  const onSession = useCallback(
    (data?: unknown) => initializeSession(SessionData.createFrom(data)),
    [initializeSession],
  );
  useEventListener(UPDATE_STATE_SESSION, onSession);

  const value = useMemo<SessionContextValue>(
    () => ({
      state,
      initializeSession,
      clearSession: () => setState(initialState),
      getSessionUUID: () => state.session?.uuid ?? null,
      clearError: () => setState((s) => ({ ...s, error: null })),
    }),
    [state, initializeSession],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSessionContext(): SessionContextValue {
  return requireContext(
    useContext(SessionContext),
    'useSessionContext must be used within a SessionContextProvider',
  );
}
