import './browserMenu.css';
import { useEffect, useRef, useState } from 'react';
import { HandleApplicationSettings, HandleProjectSettings } from '../bridge/backend';
import { useTranslate } from '../i18n/i18n';
import { fixedMenuLabels, runMenuCommand, usePageMenus } from '../menu/pageMenus';
import type { MenuItem } from '../menu/pageMenus';
import { useUIContext } from '../stores/UIContext';

// In the browser there is no native menu: the page shows the two fixed
// entries itself, with the menus the page supplies (Edit, View, ...), and
// handles the fixed entries' shortcuts.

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

interface Entry {
  label: string;
  items: MenuItem[];
}

const FIXED: Record<string, () => void> = {
  'fixed:app-settings': applicationSettings,
  'fixed:project-settings': projectSettings,
};

function run(command: string): void {
  const fixed = FIXED[command];
  if (fixed !== undefined) {
    fixed();
  } else {
    runMenuCommand(command);
  }
}

export function BrowserMenu() {
  const { t } = useTranslate();
  const [open, setOpen] = useState<string | null>(null);
  const barRef = useRef<HTMLElement>(null);
  const pageMenus = usePageMenus();
  // Project items act on an open project: on the start screen they are off.
  const { state: ui } = useUIContext();
  const inProject = ui.screenState === 'video-editing';
  const inProjectRef = useRef(inProject);
  useEffect(() => {
    inProjectRef.current = inProject;
  });
  const labels = fixedMenuLabels(t);

  const appItems = pageMenus.filter((menu) => menu.id === 'app').flatMap((menu) => menu.items);
  const entries: Entry[] = [
    {
      label: labels.app,
      items: [
        {
          command: 'fixed:app-settings',
          label: labels.appSettings,
          shortcut: 'Ctrl+,',
        },
        ...(appItems.length > 0 ? [{ separator: true as const }, ...appItems] : []),
      ],
    },
    {
      label: labels.project,
      items: [
        {
          command: 'fixed:project-settings',
          label: labels.projectSettings,
          shortcut: 'Ctrl+P',
          enabled: inProject,
        },
      ],
    },
    ...pageMenus.filter((menu) => menu.id !== 'app'),
  ];

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) {
        return;
      }
      if (event.key === ',') {
        event.preventDefault();
        applicationSettings();
      } else if (event.key === 'p' || event.key === 'P') {
        // Never the browser's print dialog; nothing to set without a project.
        event.preventDefault();
        if (inProjectRef.current) {
          projectSettings();
        }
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
      {entries.map((entry) => (
        <div key={entry.label} className="menu-entry">
          <button
            type="button"
            className="menu-button"
            aria-haspopup="menu"
            aria-expanded={open === entry.label}
            onClick={() => setOpen(open === entry.label ? null : entry.label)}
          >
            {entry.label}
          </button>
          {open === entry.label && (
            <div className="menu-popup" role="menu">
              {entry.items.map((item, index) =>
                'separator' in item ? (
                  <div key={`separator-${index}`} className="menu-separator" role="separator" />
                ) : (
                  <button
                    key={item.command}
                    type="button"
                    role={item.checked === undefined ? 'menuitem' : 'menuitemcheckbox'}
                    aria-checked={item.checked}
                    className="menu-item"
                    autoFocus={index === 0}
                    disabled={item.enabled === false}
                    data-command={item.command}
                    onClick={() => {
                      setOpen(null);
                      run(item.command);
                    }}
                  >
                    <span className="menu-check" aria-hidden="true">
                      {item.checked === true ? '✓' : ''}
                    </span>
                    <span>{item.label}</span>
                    {item.shortcut !== undefined && <kbd>{item.shortcut}</kbd>}
                  </button>
                ),
              )}
            </div>
          )}
        </div>
      ))}
    </nav>
  );
}
