import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { GetWorkspaceLayout, SaveWorkspaceLayout } from '../bridge/backend';
import { ExportTimelineDialog } from '../components/exporting/ExportTimelineDialog';
import { eventBus } from '../shell/eventBus';
import { OPEN_APPLICATION_SETTING_TAB, OPEN_PROJECT_SETTING_TAB } from '../bridge/eventNames';
import { translate, useTranslate } from '../i18n/i18n';
import type { TranslationKey } from '../i18n/i18n';
import { offerMenus } from '../menu/pageMenus';
import { useProblems } from '../stores/ProblemsContext';
import { computePanelLayout, useUIContext } from '../stores/UIContext';
import { isTyping } from '../utils/keys';
import { DockLayout } from './dockview';
import type { LayoutHandle } from './dockview';
import {
  MAIN,
  TITLE_KEYS,
  VIEW_PANELS,
  applyDefaultSizes,
  defaultPanels,
  isViewPanel,
  reopenPanel,
} from './layoutDefaults';
import { panelRegistry } from './panelRegistry';
import { useEditorCommands } from './useEditorCommands';
import { useLeaveProject } from './useLeaveProject';
import './workspace.css';

// The problems panel's id and kind.
const PROBLEMS = 'problems';

// How long the arrangement must stay still before it is stored.
const SAVE_AFTER_MS = 400;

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

/** The problems panel: to the right of the timeline, where its times and blocks are. */
export function openProblems(layout: LayoutHandle): void {
  if (layout.hasPanel(PROBLEMS)) {
    layout.activatePanel(PROBLEMS);
    return;
  }
  layout.addPanel({
    id: PROBLEMS,
    kind: PROBLEMS,
    title: translate('problems.title'),
    // Beside the timeline, so that a problem and its block are seen together.
    position: layout.hasPanel('timeline')
      ? { referencePanel: 'timeline', direction: 'right' }
      : { referencePanel: MAIN, direction: 'within' },
  });
  if (layout.hasPanel('timeline')) {
    // The smaller part of the row, so that the timeline keeps room for its
    // toolbar and the selected block's forms, and tall enough for several
    // tracks under those forms.
    const sizes = computePanelLayout(window.innerWidth, window.innerHeight);
    const row = window.innerWidth - 2 * sizes.sidebarWidth;
    layout.setGroupWidth(PROBLEMS, Math.min(Math.max(row * 0.4, 280), 520));
    if ((layout.groupHeight('timeline') ?? Infinity) < sizes.timelineWithProblemsHeight) {
      layout.setGroupHeight('timeline', sizes.timelineWithProblemsHeight);
    }
  }
}

/** The default arrangement, then (once the layout has settled) the sizing step. */
function buildDefault(
  layout: LayoutHandle,
  onSized: (sizes: ReturnType<typeof computePanelLayout>) => void,
) {
  layout.clear();
  for (const panel of defaultPanels()) {
    layout.addPanel(panel);
  }
  return setTimeout(() => {
    const sizes = computePanelLayout(window.innerWidth, window.innerHeight);
    onSized(sizes);
    applyDefaultSizes(layout, sizes);
  }, 100);
}

/**
 * The editing workspace: one docking layout holding every panel, arranged as
 * the user left it in this project (or by default), with the View menu that
 * brings closed panels back.
 */
export function Workspace() {
  const { updatePanelLayout } = useUIContext();
  const { t, language } = useTranslate();
  const [layout, setLayout] = useState<LayoutHandle | null>(null);
  // True once the arrangement is built or restored: only then is it stored.
  const [arranged, setArranged] = useState(false);
  const [openIds, setOpenIds] = useState<string[]>([]);
  const [exporting, setExporting] = useState(false);
  const leaveProject = useLeaveProject();
  useEditorCommands();

  const updateLayoutRef = useRef(updatePanelLayout);
  useLayoutEffect(() => {
    updateLayoutRef.current = updatePanelLayout;
  });
  const sized = useCallback(
    (sizes: ReturnType<typeof computePanelLayout>) => updateLayoutRef.current(sizes),
    [],
  );

  const onReady = useCallback((handle: LayoutHandle) => setLayout(handle), []);

  // The project's stored arrangement, or the default one.
  useEffect(() => {
    if (layout === null) {
      return;
    }
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    GetWorkspaceLayout()
      .catch((error: unknown) => {
        console.warn('No stored layout:', error);
        return '';
      })
      .then((stored) => {
        if (cancelled) {
          return;
        }
        let restored = false;
        if (stored !== '') {
          try {
            restored = layout.restore(JSON.parse(stored) as unknown);
          } catch (error) {
            console.warn('The stored layout is not JSON:', error);
          }
        }
        if (!restored) {
          timer = buildDefault(layout, sized);
        }
        setOpenIds(layout.panelIds());
        setArranged(true);
      });
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [layout, sized]);

  // Open tabs take the titles of the language in force (a stored arrangement
  // holds the titles of the language it was left in).
  useEffect(() => {
    if (arranged) {
      layout?.retitle((kind) => (kind in TITLE_KEYS ? translate(TITLE_KEYS[kind]) : null));
    }
  }, [layout, language, arranged]);

  // Every change is remembered for this project, and shown in the View menu.
  useEffect(() => {
    if (layout === null || !arranged) {
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = layout.onChange(() => {
      setOpenIds(layout.panelIds());
      clearTimeout(timer);
      timer = setTimeout(() => {
        SaveWorkspaceLayout(JSON.stringify(layout.save())).catch((error: unknown) =>
          console.warn('Failed to store the layout:', error),
        );
      }, SAVE_AFTER_MS);
    });
    return () => {
      off();
      clearTimeout(timer);
    };
  }, [layout, arranged]);

  // The App menu's "Open project…" and the View menu.
  // Leaving stores the arrangement first: a change made just before would
  // otherwise be lost with the pending save.
  const leave = useCallback(async () => {
    if (layout !== null && arranged) {
      await SaveWorkspaceLayout(JSON.stringify(layout.save())).catch((error: unknown) =>
        console.warn('Failed to store the layout:', error),
      );
    }
    await leaveProject();
  }, [layout, arranged, leaveProject]);
  const latest = useRef({ layout, openIds, leave });
  useLayoutEffect(() => {
    latest.current = { layout, openIds, leave };
  });
  useEffect(() => {
    const run = (command: string) => {
      const current = latest.current;
      if (command === 'open-project') {
        void current.leave();
      } else if (command === 'export-timeline') {
        setExporting(true);
      } else if (current.layout === null) {
        return;
      } else if (command === 'reset-layout') {
        buildDefault(current.layout, sized);
      } else if (command === PROBLEMS) {
        if (current.layout.hasPanel(PROBLEMS)) {
          current.layout.closePanel(PROBLEMS);
        } else {
          openProblems(current.layout);
        }
      } else if (command.startsWith('panel:')) {
        const id = command.slice('panel:'.length);
        if (current.layout.hasPanel(id)) {
          current.layout.closePanel(id);
        } else {
          reopenPanel(current.layout, id);
        }
      }
    };
    return offerMenus(
      'workspace',
      [
        {
          id: 'app',
          label: 'App',
          items: [
            { command: 'open-project', label: t('projects.open_project_menu'), shortcut: 'Ctrl+O' },
            { command: 'export-timeline', label: t('export_timeline.menu') },
          ],
        },
        {
          id: 'view',
          label: t('view.menu'),
          items: [
            ...VIEW_PANELS.map((panel) => ({
              command: `panel:${panel.id}`,
              label: t(panel.titleKey),
              checked: openIds.includes(panel.id),
            })),
            {
              command: PROBLEMS,
              label: t('problems.menu'),
              checked: openIds.includes(PROBLEMS),
            },
            { separator: true as const },
            { command: 'reset-layout', label: t('view.reset_layout') },
          ],
        },
      ],
      run,
    );
    // The labels follow the language; the checks follow the open panels.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [language, openIds, sized]);

  // Ctrl+O leaves for the project list, except in a text field.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (
        (event.ctrlKey || event.metaKey) &&
        !event.shiftKey &&
        !event.altKey &&
        event.key.toLowerCase() === 'o'
      ) {
        if (!isTyping(event.target)) {
          event.preventDefault();
          void latest.current.leave();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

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

  // The timeline's problems badge asks for the problems panel.
  const { openRequests } = useProblems();
  useEffect(() => {
    if (layout !== null && arranged && openRequests > 0) {
      openProblems(layout);
    }
  }, [layout, arranged, openRequests]);

  return (
    <div className="workspace" data-testid="workspace">
      <DockLayout
        panels={panelRegistry}
        keepsPlace={isViewPanel}
        flexiblePanel={MAIN}
        onReady={onReady}
      />
      {exporting && <ExportTimelineDialog onClose={() => setExporting(false)} />}
    </div>
  );
}
