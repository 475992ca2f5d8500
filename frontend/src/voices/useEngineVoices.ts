import { useCallback, useEffect, useRef, useState } from 'react';
import { GetBuiltinVoices, GetSpeechServerVoices, GetVoices } from '../bridge/backend';
import type { BuiltinVoice, EngineVoice } from '../bridge/backend';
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

export interface ServerVoices {
  /** A speech server is set in the application settings. */
  configured: boolean;
  /** The voices it lists; empty when it lists none (a name is typed). */
  voices: string[];
  /** Why they could not be listed (unreachable, the key refused), or null. */
  error: unknown;
}

function isNotConfigured(error: unknown): boolean {
  return (
    error !== null &&
    typeof error === 'object' &&
    'code' in error &&
    (error as { code: unknown }).code === 'speech.not_configured'
  );
}

/** The speech server's voices, asked for again whenever the application settings change. */
export function useServerVoices(): ServerVoices {
  const [state, setState] = useState<ServerVoices>({ configured: false, voices: [], error: null });
  const asked = useRef(0);
  const load = useCallback(() => {
    const number = ++asked.current;
    GetSpeechServerVoices()
      .then((voices) => {
        if (number === asked.current) setState({ configured: true, voices, error: null });
      })
      .catch((error: unknown) => {
        if (number !== asked.current) return;
        setState(
          isNotConfigured(error)
            ? { configured: false, voices: [], error: null }
            : { configured: true, voices: [], error },
        );
      });
  }, []);
  useEffect(load, [load]);
  useEventListener(UPDATE_STATE_APP_SETTINGS, load);
  return state;
}

/** The voices built into zelk; they never change while it runs. */
export function useBuiltinVoices(): BuiltinVoice[] {
  const [voices, setVoices] = useState<BuiltinVoice[]>([]);
  useEffect(() => {
    let current = true;
    GetBuiltinVoices()
      .then((list) => {
        if (current) setVoices(list);
      })
      .catch((error: unknown) => console.warn('Failed to list the built-in voices:', error));
    return () => {
      current = false;
    };
  }, []);
  return voices;
}
