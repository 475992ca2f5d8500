import 'dockview-react/dist/styles/dockview.css';
import { DockviewReact, themeDark } from 'dockview-react';
import type { DockviewApi, DockviewReadyEvent, IDockviewPanelProps } from 'dockview-react';
import { useMemo } from 'react';
import type { FunctionComponent } from 'react';
import type { NewPanel, PanelComponent, PanelControls } from '../panels/PanelControls';

// The one module that knows the docking layout library. Panels receive
// PanelControls (panels/PanelControls); the workspace receives a
// LayoutHandle.

export interface LayoutHandle {
  addPanel: (panel: NewPanel) => void;
  hasPanel: (id: string) => boolean;
  activatePanel: (id: string) => void;
  setGroupWidth: (panelId: string, width: number) => void;
  setGroupHeight: (panelId: string, height: number) => void;
  /** Gives every open panel the title `titleOf` answers for its kind (null: unchanged). */
  retitle: (titleOf: (kind: string) => string | null) => void;
  /** The ids of the panels open now. */
  panelIds: () => string[];
  removePanel: (id: string) => void;
  setTitle: (id: string, title: string) => void;
  /** Closes every panel. */
  clear: () => void;
  /** The arrangement, to be stored and given back to `restore`. */
  save: () => unknown;
  /** Rebuilds a stored arrangement; false (and an empty layout) when it cannot. */
  restore: (stored: unknown) => boolean;
  /** Calls `listener` after every change of the arrangement; returns its removal. */
  onChange: (listener: () => void) => () => void;
}

function toHandle(api: DockviewApi): LayoutHandle {
  return {
    addPanel: ({ id, kind, title, position }) => {
      // A reference panel that the user has closed cannot anchor the new
      // one; it then joins the active group instead.
      const anchored =
        position !== undefined &&
        'referencePanel' in position &&
        api.getPanel(position.referencePanel) === undefined
          ? undefined
          : position;
      api.addPanel({ id, component: kind, title, position: anchored });
    },
    hasPanel: (id) => api.getPanel(id) !== undefined,
    activatePanel: (id) => api.getPanel(id)?.api.setActive(),
    setGroupWidth: (panelId, width) => api.getPanel(panelId)?.group.api.setSize({ width }),
    setGroupHeight: (panelId, height) => api.getPanel(panelId)?.group.api.setSize({ height }),
    retitle: (titleOf) => {
      for (const panel of api.panels) {
        const title = titleOf(panel.view.contentComponent);
        if (title !== null && title !== panel.title) {
          panel.api.setTitle(title);
        }
      }
    },
    panelIds: () => api.panels.map((panel) => panel.id),
    removePanel: (id) => {
      const panel = api.getPanel(id);
      if (panel !== undefined) {
        api.removePanel(panel);
      }
    },
    setTitle: (id, title) => api.getPanel(id)?.api.setTitle(title),
    clear: () => api.clear(),
    save: () => api.toJSON(),
    restore: (stored) => {
      try {
        api.fromJSON(stored as Parameters<DockviewApi['fromJSON']>[0]);
        return api.panels.length > 0;
      } catch (error) {
        console.warn('The stored layout could not be restored:', error);
        api.clear();
        return false;
      }
    },
    onChange: (listener) => {
      const subscriptions = [
        api.onDidLayoutChange(listener),
        api.onDidAddPanel(listener),
        api.onDidRemovePanel(listener),
      ];
      return () => subscriptions.forEach((subscription) => subscription.dispose());
    },
  };
}

function adapt(Panel: PanelComponent): FunctionComponent<IDockviewPanelProps> {
  return function DockedPanel({ api, containerApi }: IDockviewPanelProps) {
    const controls = useMemo<PanelControls>(
      () => ({ close: () => api.close(), addPanel: toHandle(containerApi).addPanel }),
      [api, containerApi],
    );
    return <Panel controls={controls} />;
  };
}

interface Props {
  panels: Record<string, PanelComponent>;
  onReady: (layout: LayoutHandle) => void;
}

/** A docking layout of tabbed panel groups in the interface's colours. */
export function DockLayout({ panels, onReady }: Props) {
  const components = useMemo(
    () => Object.fromEntries(Object.entries(panels).map(([kind, panel]) => [kind, adapt(panel)])),
    [panels],
  );
  return (
    <DockviewReact
      className="zelk-dock"
      theme={themeDark}
      components={components}
      onReady={(event: DockviewReadyEvent) => onReady(toHandle(event.api))}
    />
  );
}
