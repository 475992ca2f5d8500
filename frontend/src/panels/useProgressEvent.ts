import { useEffect, useState } from 'react';
import type { EventName } from '../bridge/eventNames';
import type { EventPayloads } from '../bridge/eventPayloads';
import { eventBus } from '../shell/eventBus';

/** The last payload of a progress event while `active`; null otherwise. */
export function useProgressEvent<N extends EventName>(
  name: N,
  active: boolean,
): EventPayloads[N] | null {
  const [progress, setProgress] = useState<EventPayloads[N] | null>(null);
  useEffect(() => {
    if (!active) {
      return;
    }
    const off = eventBus.on(name, (data) =>
      setProgress((data as EventPayloads[N] | undefined) ?? null),
    );
    return () => {
      off();
      setProgress(null);
    };
  }, [name, active]);
  return progress;
}
