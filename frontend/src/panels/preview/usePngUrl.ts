import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { pngObjectUrl } from './framePicture';

/**
 * The object URL of a PNG the backend answers in base64, asked for again
 * whenever `key` changes (null: nothing to ask). Keeps the previous picture
 * until the new one comes, and releases every URL it made.
 */
export function usePngUrl(
  key: string | null,
  load: () => Promise<string>,
  describe: string,
): string | null {
  const [url, setUrl] = useState<string | null>(null);
  const shown = useRef<string | null>(null);
  const loadRef = useRef(load);
  useLayoutEffect(() => {
    loadRef.current = load;
  });

  useEffect(() => {
    if (key === null) {
      return;
    }
    let alive = true;
    loadRef.current().then(
      (base64) => {
        if (!alive || base64 === '') {
          return;
        }
        const made = pngObjectUrl(base64);
        if (shown.current !== null) {
          URL.revokeObjectURL(shown.current);
        }
        shown.current = made;
        setUrl(made);
      },
      (error: unknown) => console.warn(`No thumbnail for ${describe}`, error),
    );
    return () => {
      alive = false;
    };
    // `describe` only words the warning.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  useEffect(
    () => () => {
      if (shown.current !== null) {
        URL.revokeObjectURL(shown.current);
      }
    },
    [],
  );
  return url;
}
