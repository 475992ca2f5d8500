import { useEffect, useState } from 'react';
import { eventBus } from '../shell/eventBus';

/** The last payload of a progress event while `active`; null otherwise. */
export function useProgressEvent<T>(name: string, active: boolean): T | null {
  const [progress, setProgress] = useState<T | null>(null);
  useEffect(() => {
    if (!active) {
      return;
    }
    const off = eventBus.on(name, (data) => setProgress((data as T | undefined) ?? null));
    return () => {
      off();
      setProgress(null);
    };
  }, [name, active]);
  return progress;
}
