import { translate } from '../i18n/i18n';
import type { TranslationKey } from '../i18n/i18n';
import type { PanelLayout } from '../stores/UIContext';
import { computePanelLayout } from '../stores/UIContext';
import type { NewPanel, Placement } from '../panels/PanelControls';
import type { LayoutHandle } from './dockview';

// The workspace's default arrangement, and where a closed panel comes back.

export const MAIN = 'main';

export interface ViewPanel {
  id: string;
  kind: string;
  titleKey: TranslationKey;
}

/** The five panels of the default arrangement, in the order they are added. */
export const VIEW_PANELS: ViewPanel[] = [
  { id: 'resources', kind: 'resources', titleKey: 'resources.title' },
  { id: MAIN, kind: 'preview-tab', titleKey: 'main.preview_tab' },
  { id: 'ai', kind: 'ai', titleKey: 'ai.title' },
  { id: 'rendering', kind: 'rendering', titleKey: 'rendering.title' },
  { id: 'timeline', kind: 'timeline', titleKey: 'timeline.title' },
];

/** The title of each kind of panel, so that tabs follow a language switch. */
export const TITLE_KEYS: Record<string, TranslationKey> = {
  ...Object.fromEntries(VIEW_PANELS.map((panel) => [panel.kind, panel.titleKey])),
  'app-settings': 'settings.app_settings_tab',
  'project-settings': 'settings.project_settings_tab',
  'image-animation-create': 'resources.create_image_animation',
  problems: 'problems.title',
};

const DEFAULT_PLACEMENTS: Record<string, Placement | undefined> = {
  resources: undefined,
  [MAIN]: { direction: 'right' },
  ai: { referencePanel: MAIN, direction: 'right' },
  rendering: { referencePanel: 'ai', direction: 'below' },
  timeline: { referencePanel: MAIN, direction: 'below' },
};

function panelOf(view: ViewPanel, position: Placement | undefined): NewPanel {
  const panel: NewPanel = { id: view.id, kind: view.kind, title: translate(view.titleKey) };
  return position === undefined ? panel : { ...panel, position };
}

/** Resources on the left; preview above timeline in the middle; AI above rendering on the right. */
export function defaultPanels(): NewPanel[] {
  return VIEW_PANELS.map((view) => panelOf(view, DEFAULT_PLACEMENTS[view.id]));
}

/**
 * Where a closed panel of the default arrangement comes back: beside the
 * panel it sits next to by default when that one is open, else at the edge
 * of the whole layout where it belongs.
 */
export function reopenPlacement(id: string, open: (id: string) => boolean): Placement {
  const next = (referencePanel: string, direction: Placement['direction']): Placement | null =>
    open(referencePanel) ? { referencePanel, direction } : null;
  switch (id) {
    case 'resources':
      // The whole height of the left edge, as by default.
      return { direction: 'left' };
    case MAIN:
      return (
        next('timeline', 'above') ??
        next('resources', 'right') ??
        next('ai', 'left') ?? { direction: 'above' }
      );
    case 'ai':
      return next('rendering', 'above') ?? next(MAIN, 'right') ?? { direction: 'right' };
    case 'rendering':
      return next('ai', 'below') ?? next(MAIN, 'right') ?? { direction: 'right' };
    case 'timeline':
      return next(MAIN, 'below') ?? { direction: 'below' };
    default:
      return next(MAIN, 'within') ?? { direction: 'right' };
  }
}

/** Whether a panel is one of the default arrangement's, which keep their places while closed. */
export function isViewPanel(id: string): boolean {
  return VIEW_PANELS.some((panel) => panel.id === id);
}

/**
 * Reopens a panel of the default arrangement: where it was and at the size it
 * had when it was closed, or, when that place is gone, beside the panel it
 * sits next to by default, sized as by default.
 */
export function reopenPanel(layout: LayoutHandle, id: string): void {
  const view = VIEW_PANELS.find((panel) => panel.id === id);
  if (view === undefined || layout.hasPanel(id)) {
    return;
  }
  if (layout.reopen(panelOf(view, undefined))) {
    return;
  }
  layout.addPanel(panelOf(view, reopenPlacement(id, layout.hasPanel)));
  applySize(layout, id, computePanelLayout(window.innerWidth, window.innerHeight));
  layout.activatePanel(id);
}

function applySize(layout: LayoutHandle, id: string, sizes: PanelLayout): void {
  if (id === 'resources' || id === 'ai' || id === 'rendering') {
    layout.setGroupWidth(id, sizes.sidebarWidth);
  }
  if (id === 'rendering') {
    layout.setGroupHeight(id, sizes.renderingHeight);
  } else if (id === 'timeline') {
    layout.setGroupHeight(id, sizes.timelineHeight);
  }
}

/** The sizing step: side columns and the heights of the timeline and the rendering panel by the window's size. */
export function applyDefaultSizes(layout: LayoutHandle, sizes: PanelLayout): void {
  for (const view of VIEW_PANELS) {
    applySize(layout, view.id, sizes);
  }
}
