import { useEffect, useState, useSyncExternalStore } from 'react';
import { useAppSettingsContext } from '../stores/AppSettingsContext';

const LIGHT_QUERY = '(prefers-color-scheme: light)';

// A theme chosen in the settings form and not yet saved shows at once; Save
// keeps it, Cancel (or closing the form) goes back to the stored one.
let previewed: string | null = null;
const previewListeners = new Set<() => void>();

/** Shows `theme` until it is saved or dropped; null drops the preview. */
export function previewTheme(theme: string | null): void {
  if (previewed !== theme) {
    previewed = theme;
    previewListeners.forEach((listener) => listener());
  }
}

function usePreviewedTheme(): string | null {
  return useSyncExternalStore(
    (listener) => {
      previewListeners.add(listener);
      return () => previewListeners.delete(listener);
    },
    () => previewed,
  );
}

function prefersLight(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(LIGHT_QUERY).matches;
}

/** The effective theme for a stored theme: "auto" follows the system. */
export function resolveTheme(theme: string | undefined, systemLight: boolean): 'light' | 'dark' {
  if (theme === 'light') {
    return 'light';
  }
  if (theme === 'auto') {
    return systemLight ? 'light' : 'dark';
  }
  return 'dark';
}

/** Puts the stored (or previewed) theme on the document root as data-theme. */
export function ThemeApplier() {
  const { state } = useAppSettingsContext();
  const [systemLight, setSystemLight] = useState(prefersLight);

  useEffect(() => {
    if (typeof window.matchMedia !== 'function') {
      return;
    }
    const query = window.matchMedia(LIGHT_QUERY);
    const onChange = () => setSystemLight(query.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  const shown = usePreviewedTheme() ?? state.appSettings?.theme;
  const theme = resolveTheme(shown, systemLight);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
    // Native controls (selects, scroll bars) follow the same scheme.
    document.documentElement.style.colorScheme = theme;
  }, [theme]);
  return null;
}
