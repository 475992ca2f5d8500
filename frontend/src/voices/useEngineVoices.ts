import { useCallback, useEffect, useRef, useState } from 'react';
import { GetVoices } from '../bridge/backend';
import type { EngineVoice } from '../bridge/backend';
import { UPDATE_STATE_APP_SETTINGS } from '../bridge/eventNames';
import { useEventListener } from '../stores/documentState';

export interface EngineVoices {
  /** The engine's voices in its own order; empty until they arrive or when it failed. */
  voices: EngineVoice[];
  /** Why they could not be listed (the engine off, unreachable, not an engine), or null. */
  error: unknown;
  loading: boolean;
}

/** The speech engine's voices, asked for again whenever the application settings change. */
export function useEngineVoices(): EngineVoices {
  const [state, setState] = useState<EngineVoices>({ voices: [], error: null, loading: true });
  const asked = useRef(0);
  const load = useCallback(() => {
    // The voices shown stay until the new answer arrives.
    const number = ++asked.current;
    GetVoices()
      .then((voices) => {
        if (number === asked.current) setState({ voices, error: null, loading: false });
      })
      .catch((error: unknown) => {
        if (number === asked.current) setState({ voices: [], error, loading: false });
      });
  }, []);
  useEffect(load, [load]);
  useEventListener(UPDATE_STATE_APP_SETTINGS, load);
  return state;
}
