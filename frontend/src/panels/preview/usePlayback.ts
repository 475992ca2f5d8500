import { useCallback, useEffect, useRef, useState } from 'react';
import { CancelPlayback, PreparePlayback } from '../../bridge/backend';
import { PLAYBACK_PROGRESS } from '../../bridge/eventNames';
import { messageOr } from '../../utils/errors';
import { errorCode } from '../../errors/describeError';
import { renderPercentage } from '../progressText';
import { useProgressEvent } from '../useProgressEvent';

// Playback of the whole video in the preview panel: the backend makes a
// small copy through the real rendering path (or finds an up-to-date one),
// and the panel plays it in a <video> element. The copy goes stale as soon as
// anything it was made from changes; playing then stops and the next Play
// makes it again.

export type PlaybackState = 'idle' | 'preparing' | 'playing' | 'paused';

export interface Playback {
  state: PlaybackState;
  /** The copy's address once one is ready (and not stale). */
  url: string | null;
  /** How far making the copy is, 0–100, while preparing. */
  percent: number;
  error: string | null;
  /** Starts (or resumes) playing; makes the copy first when needed. */
  play: () => void;
  pause: () => void;
  toggle: () => void;
  /** Stops making the copy. */
  cancel: () => void;
  /** The video ended or could not play. */
  stopped: (error?: string) => void;
}

export function usePlayback(sources: readonly unknown[]): Playback {
  const [state, setState] = useState<PlaybackState>('idle');
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const progress = useProgressEvent(PLAYBACK_PROGRESS, state === 'preparing');
  // A request made before the documents changed must not start playing.
  const generation = useRef(0);
  const stateRef = useRef(state);
  useEffect(() => {
    stateRef.current = state;
  }, [state]);

  const play = useCallback(() => {
    setError(null);
    if (url !== null) {
      setState('playing');
      return;
    }
    if (stateRef.current === 'preparing') {
      return;
    }
    const number = ++generation.current;
    setState('preparing');
    PreparePlayback()
      .then((copy) => {
        if (number !== generation.current) {
          return;
        }
        setUrl(copy.url);
        setState('playing');
      })
      .catch((failure: unknown) => {
        if (number !== generation.current) {
          return;
        }
        const text = messageOr(failure, String(failure));
        // A cancelled copy is what the user asked for.
        setError(errorCode(failure).code === 'render.cancelled' ? null : text);
        setState('idle');
      });
  }, [url]);

  const pause = useCallback(() => {
    setState((current) => (current === 'playing' ? 'paused' : current));
  }, []);

  const toggle = useCallback(() => {
    if (stateRef.current === 'playing') {
      pause();
    } else {
      play();
    }
  }, [pause, play]);

  const cancel = useCallback(() => {
    CancelPlayback().catch((failure: unknown) =>
      console.error('Failed to cancel playback:', failure),
    );
  }, []);

  const stopped = useCallback((failure?: string) => {
    if (failure !== undefined) {
      setError(failure);
    }
    setState((current) => (current === 'playing' ? 'paused' : current));
  }, []);

  // Anything the copy was made from changed: it is stale, and playing stops.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    generation.current += 1;
    setUrl(null);
    setState((current) => (current === 'idle' ? current : 'paused'));
    // The sources are compared one by one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, sources);

  return {
    state,
    url,
    percent: state === 'preparing' && progress !== null ? renderPercentage(progress) : 0,
    error,
    play,
    pause,
    toggle,
    cancel,
    stopped,
  };
}

/** True when a key press belongs to a text field rather than to the page. */
export function typingInAField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) {
    return false;
  }
  return (
    target.isContentEditable ||
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  );
}
