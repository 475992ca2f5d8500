import { useCallback, useEffect, useRef, useState } from 'react';
import { eventBus } from '../bridge/eventBus';
import { OPEN_APPLICATION_SETTING_TAB, OPEN_PROJECT_SETTING_TAB } from '../bridge/eventNames';
import { translate, useTranslate } from '../i18n/i18n';
import type { TranslationKey } from '../i18n/i18n';
import { computePanelLayout, useUIContext } from '../stores/UIContext';
import { DockLayout } from './dockview';
import type { LayoutHandle, NewPanel } from './dockview';
import { panelRegistry } from './panelRegistry';
import { useEditorCommands } from './useEditorCommands';

const MAIN = 'main';

/** The title of each kind of panel, so that tabs follow a language switch. */
const TITLE_KEYS: Record<string, TranslationKey> = {
  resources: 'resources.title',
  'preview-tab': 'main.preview_tab',
  ai: 'ai.title',
  rendering: 'rendering.title',
  timeline: 'timeline.title',
  'app-settings': 'settings.app_settings_tab',
  'project-settings': 'settings.project_settings_tab',
  'image-animation-create': 'resources.create_image_animation',
};

function defaultPanels(): NewPanel[] {
  return [
    { id: 'resources', kind: 'resources', title: translate('resources.title') },
    {
      id: MAIN,
      kind: 'preview-tab',
      title: translate('main.preview_tab'),
      position: { direction: 'right' },
    },
    {
      id: 'ai',
      kind: 'ai',
      title: translate('ai.title'),
      position: { referencePanel: MAIN, direction: 'right' },
    },
    {
      id: 'rendering',
      kind: 'rendering',
      title: translate('rendering.title'),
      position: { referencePanel: 'ai', direction: 'below' },
    },
    {
      id: 'timeline',
      kind: 'timeline',
      title: translate('timeline.title'),
      position: { referencePanel: MAIN, direction: 'below' },
    },
  ];
}

/** Opens a tab beside the preview, or activates it when it is already open. */
export function openOrActivate(layout: LayoutHandle, id: string, titleKey: TranslationKey): void {
  if (layout.hasPanel(id)) {
    layout.activatePanel(id);
    return;
  }
  layout.addPanel({
    id,
    kind: id,
    title: translate(titleKey),
    position: { referencePanel: MAIN, direction: 'within' },
  });
}

/** The editing workspace: one docking layout holding every panel. */
export function Workspace() {
  const { updatePanelLayout } = useUIContext();
  const { language } = useTranslate();
  const [layout, setLayout] = useState<LayoutHandle | null>(null);
  useEditorCommands();
  const updateLayoutRef = useRef(updatePanelLayout);
  useEffect(() => {
    updateLayoutRef.current = updatePanelLayout;
  }, [updatePanelLayout]);

  const onReady = useCallback((handle: LayoutHandle) => {
    for (const panel of defaultPanels()) {
      handle.addPanel(panel);
    }
    setLayout(handle);
  }, []);

  // The sizing step, once the layout has settled.
  useEffect(() => {
    if (layout === null) {
      return;
    }
    const timer = setTimeout(() => {
      const sizes = computePanelLayout(window.innerWidth, window.innerHeight);
      updateLayoutRef.current(sizes);
      for (const id of ['resources', 'ai', 'rendering']) {
        layout.setGroupWidth(id, sizes.sidebarWidth);
      }
      layout.setGroupHeight('timeline', sizes.timelineHeight);
    }, 100);
    return () => clearTimeout(timer);
  }, [layout]);

  // Open tabs take the titles of the language in force.
  useEffect(() => {
    layout?.retitle((kind) => (kind in TITLE_KEYS ? translate(TITLE_KEYS[kind]) : null));
  }, [layout, language]);

  // The menu's requests for the settings tabs; registered again on a
  // language change so that new tabs get titles in the new language.
  useEffect(() => {
    if (layout === null) {
      return;
    }
    const offApp = eventBus.on(OPEN_APPLICATION_SETTING_TAB, () =>
      openOrActivate(layout, 'app-settings', 'settings.app_settings_tab'),
    );
    const offProject = eventBus.on(OPEN_PROJECT_SETTING_TAB, () =>
      openOrActivate(layout, 'project-settings', 'settings.project_settings_tab'),
    );
    return () => {
      offApp();
      offProject();
    };
  }, [layout, language]);

  return (
    <div className="workspace" data-testid="workspace">
      <DockLayout panels={panelRegistry} onReady={onReady} />
    </div>
  );
}
