import { useEffect } from 'react';

/** A probe component that keeps the latest value of a hook for assertions. */
export function capture<T>(useValue: () => T) {
  const box: { current: T | null } = { current: null };
  function Probe() {
    const value = useValue();
    useEffect(() => {
      box.current = value;
    });
    return null;
  }
  return { box, Probe };
}
