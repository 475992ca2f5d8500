import { useSyncExternalStore } from 'react';
import type { Translate } from '../i18n/i18n';

// The menus the page supplies beyond the fixed App and Project items (Edit,
// View, and more items for App). The page draws them itself in the browser,
// and hands them to the window's menu bar on the desktop; either way a chosen
// item comes back here as a command name.

export type MenuItem =
  | {
      command: string;
      label: string;
      /** Shown beside the label; the page handles the key itself. */
      shortcut?: string;
      enabled?: boolean;
      /** Present for items that carry a check mark. */
      checked?: boolean;
    }
  | { separator: true };

export interface PageMenu {
  /** "app" adds its items to the App menu; any other id is a menu of its own. */
  id: string;
  label: string;
  items: MenuItem[];
}

type Handler = (command: string) => void;

interface Registration {
  menus: PageMenu[];
  handler: Handler;
}

const registrations = new Map<string, Registration>();
const listeners = new Set<() => void>();
let snapshot: PageMenu[] = [];

// Where the menus stand in the bar, whichever owner offered them last (an
// owner that offers anew moves to the end of the registrations): App's items,
// then Edit, then View; any other menu after them, in the order offered.
const MENU_ORDER = ['app', 'edit', 'view'];

function rank(menu: PageMenu): number {
  const known = MENU_ORDER.indexOf(menu.id);
  return known === -1 ? MENU_ORDER.length : known;
}

function publish(): void {
  snapshot = [...registrations.values()]
    .flatMap((registration) => registration.menus)
    .sort((a, b) => rank(a) - rank(b));
  listeners.forEach((listener) => listener());
}

/**
 * Offers menus under an owner's name (the workspace, the start screen),
 * replacing what that owner offered before; `handler` runs their commands.
 */
export function offerMenus(owner: string, menus: PageMenu[], handler: Handler): () => void {
  registrations.set(owner, { menus, handler });
  publish();
  return () => {
    if (registrations.get(owner)?.handler === handler) {
      registrations.delete(owner);
      publish();
    }
  };
}

/** Runs a command of the menus on offer; false when no owner knows it. */
export function runMenuCommand(command: string): boolean {
  for (const { menus, handler } of registrations.values()) {
    const known = menus.some((menu) =>
      menu.items.some((item) => 'command' in item && item.command === command),
    );
    if (known) {
      handler(command);
      return true;
    }
  }
  return false;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The menus on offer, in the bar's order. */
export function usePageMenus(): PageMenu[] {
  return useSyncExternalStore(subscribe, () => snapshot);
}

/** The titles and items of the two fixed menus, in the interface language. */
export interface FixedMenuLabels {
  app: string;
  appSettings: string;
  project: string;
  projectSettings: string;
}

/** What the window's file dialogs say, from the dictionaries. */
export function dialogTexts(t: Translate): Record<string, string> {
  return {
    chooseResources: t('dialogs.choose_resources'),
    supportedFiles: t('dialogs.supported_files'),
    imageFiles: t('dialogs.image_files'),
    audioFiles: t('dialogs.audio_files'),
    videoFiles: t('dialogs.video_files'),
    allFiles: t('dialogs.all_files'),
    chooseOutput: t('dialogs.choose_output'),
    mp4Files: t('dialogs.mp4_files'),
    chooseFrame: t('dialogs.choose_frame'),
    chooseExport: t('dialogs.choose_export'),
    pngFiles: t('dialogs.png_files'),
    chooseFFmpeg: t('dialogs.choose_ffmpeg'),
    executables: t('dialogs.executables'),
  };
}

export function fixedMenuLabels(t: Translate): FixedMenuLabels {
  return {
    app: t('texts.menu_app'),
    appSettings: t('settings.app_settings_tab'),
    project: t('texts.menu_project'),
    projectSettings: t('settings.project_settings_tab'),
  };
}
