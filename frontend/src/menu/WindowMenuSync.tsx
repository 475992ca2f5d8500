import { useEffect, useRef } from 'react';
import { SetDialogTexts, SetWindowMenus } from '../bridge/backend';
import { eventBus } from '../shell/eventBus';
import { MENU_COMMAND } from '../bridge/eventNames';
import { useRuntimeMode } from '../shell/runtime';
import { useTranslate } from '../i18n/i18n';
import { useUIContext } from '../stores/UIContext';
import { dialogTexts, fixedMenuLabels, runMenuCommand, usePageMenus } from './pageMenus';

/**
 * Keeps the window's menu bar showing the page's menus (labels in the
 * interface language, check marks, what can be chosen) and runs the commands
 * chosen there.
 */
export function WindowMenuSync() {
  const mode = useRuntimeMode();
  const menus = usePageMenus();
  const { t } = useTranslate();
  const { state: ui } = useUIContext();
  const sent = useRef('');
  const sentDialogs = useRef('');
  // The window's own App and Project menus: their labels follow the
  // language, and the project's item is off while no project is open.
  const fixed = {
    ...fixedMenuLabels(t),
    projectEnabled: ui.screenState === 'video-editing',
  };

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
    const spec = JSON.stringify({ menus, fixed });
    if (spec === sent.current) {
      return;
    }
    sent.current = spec;
    SetWindowMenus({ menus, fixed }).catch((error: unknown) =>
      console.warn('Failed to update the window menu:', error),
    );
  });

  // The window's file dialogs speak the interface language too.
  useEffect(() => {
    if (mode !== 'desktop') {
      return;
    }
    const texts = dialogTexts(t);
    const key = JSON.stringify(texts);
    if (key === sentDialogs.current) {
      return;
    }
    sentDialogs.current = key;
    SetDialogTexts(texts).catch((error: unknown) =>
      console.warn('Failed to update the file dialogs:', error),
    );
  });

  return null;
}
