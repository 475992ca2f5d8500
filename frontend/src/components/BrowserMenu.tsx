import { useEffect, useRef, useState } from 'react';
import { HandleApplicationSettings, HandleProjectSettings } from '../bridge/backend';
import { useTranslate } from '../i18n/i18n';
import type { TranslationKey } from '../i18n/i18n';

// In the browser there is no native menu: the page shows the two entries
// itself and handles their shortcuts.

function applicationSettings(): void {
  HandleApplicationSettings().catch((error: unknown) =>
    console.error('Error handling application settings:', error),
  );
}

function projectSettings(): void {
  HandleProjectSettings().catch((error: unknown) =>
    console.error('Error handling project settings:', error),
  );
}

const ENTRIES: {
  label: TranslationKey;
  item: TranslationKey;
  shortcut: string;
  run: () => void;
}[] = [
  {
    label: 'texts.menu_app',
    item: 'settings.app_settings_tab',
    shortcut: 'Ctrl+,',
    run: applicationSettings,
  },
  {
    label: 'texts.menu_project',
    item: 'settings.project_settings_tab',
    shortcut: 'Ctrl+P',
    run: projectSettings,
  },
];

export function BrowserMenu() {
  const { t } = useTranslate();
  const [open, setOpen] = useState<string | null>(null);
  const barRef = useRef<HTMLElement>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) {
        return;
      }
      if (event.key === ',') {
        event.preventDefault();
        applicationSettings();
      } else if (event.key === 'p' || event.key === 'P') {
        event.preventDefault();
        projectSettings();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (open === null) {
      return;
    }
    const onPointer = (event: MouseEvent) => {
      if (!barRef.current?.contains(event.target as Node)) {
        setOpen(null);
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        setOpen(null);
      }
    };
    window.addEventListener('mousedown', onPointer);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onPointer);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <nav className="menu-bar" ref={barRef} aria-label="Application menu" data-testid="browser-menu">
      {ENTRIES.map((entry) => (
        <div key={entry.label} className="menu-entry">
          <button
            type="button"
            className="menu-button"
            aria-haspopup="menu"
            aria-expanded={open === entry.label}
            onClick={() => setOpen(open === entry.label ? null : entry.label)}
          >
            {t(entry.label)}
          </button>
          {open === entry.label && (
            <div className="menu-popup" role="menu">
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                autoFocus
                onClick={() => {
                  setOpen(null);
                  entry.run();
                }}
              >
                <span>{t(entry.item)}</span>
                <kbd>{entry.shortcut}</kbd>
              </button>
            </div>
          )}
        </div>
      ))}
    </nav>
  );
}
