import { useCallback, useMemo, useState } from 'react';

/**
 * Which fields of a form hold refused text. `revision` changes on reset, so
 * that fields keyed by it start again from the working copy.
 */
export function useFieldValidity() {
  const [invalid, setInvalid] = useState<ReadonlySet<string>>(new Set());
  const [revision, setRevision] = useState(0);
  const set = useCallback((id: string, valid: boolean) => {
    setInvalid((current) => {
      if (valid === !current.has(id)) {
        return current;
      }
      const next = new Set(current);
      if (valid) {
        next.delete(id);
      } else {
        next.add(id);
      }
      return next;
    });
  }, []);
  const reset = useCallback(() => {
    setInvalid(new Set());
    setRevision((value) => value + 1);
  }, []);
  return useMemo(
    () => ({ allValid: invalid.size === 0, set, reset, revision }),
    [invalid, set, reset, revision],
  );
}
