import { useEffect, useRef } from 'react';
import { SetWindowMenus } from '../bridge/backend';
import { eventBus } from '../shell/eventBus';
import { MENU_COMMAND } from '../bridge/eventNames';
import { useRuntimeMode } from '../shell/runtime';
import { runMenuCommand, usePageMenus } from './pageMenus';

/**
 * Keeps the window's menu bar showing the page's menus (labels in the
 * interface language, check marks, what can be chosen) and runs the commands
 * chosen there.
 */
export function WindowMenuSync() {
  const mode = useRuntimeMode();
  const menus = usePageMenus();
  const sent = useRef('');

  useEffect(
    () =>
      eventBus.on(MENU_COMMAND, (command?: unknown) => {
        if (typeof command === 'string' && !runMenuCommand(command)) {
          console.warn('Menu command not available here:', command);
        }
      }),
    [],
  );

  useEffect(() => {
    if (mode !== 'desktop') {
      return;
    }
    const spec = JSON.stringify({ menus });
    if (spec === sent.current) {
      return;
    }
    sent.current = spec;
    SetWindowMenus({ menus }).catch((error: unknown) =>
      console.warn('Failed to update the window menu:', error),
    );
  }, [mode, menus]);

  return null;
}
