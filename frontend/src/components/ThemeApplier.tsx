import { useEffect, useState } from 'react';
import { useAppSettingsContext } from '../stores/AppSettingsContext';

const LIGHT_QUERY = '(prefers-color-scheme: light)';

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

/** Puts the stored theme on the document root as data-theme. */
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

  const theme = resolveTheme(state.appSettings?.theme, systemLight);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
    // Native controls (selects, scroll bars) follow the same scheme.
    document.documentElement.style.colorScheme = theme;
  }, [theme]);
  return null;
}
