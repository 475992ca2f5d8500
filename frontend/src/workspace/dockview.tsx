import 'dockview-react/dist/styles/dockview.css';
import { DockviewDefaultTab, DockviewReact, themeDark } from 'dockview-react';
import type {
  DockviewApi,
  DockviewReadyEvent,
  IDockviewPanelHeaderProps,
  IDockviewPanelProps,
} from 'dockview-react';
import { useMemo, useState } from 'react';
import type { FunctionComponent } from 'react';
import type { NewPanel, PanelComponent, PanelControls } from '../panels/PanelControls';

// The one module that knows the docking layout library. Panels receive
// PanelControls (panels/PanelControls); the workspace receives a
// LayoutHandle.

export interface LayoutHandle {
  addPanel: (panel: NewPanel) => void;
  /** Whether the panel is open (a closed panel that keeps its place is not). */
  hasPanel: (id: string) => boolean;
  activatePanel: (id: string) => void;
  setGroupWidth: (panelId: string, width: number) => void;
  setGroupHeight: (panelId: string, height: number) => void;
  /** The height of the group holding the panel; null when it is not open. */
  groupHeight: (panelId: string) => number | null;
  /** Gives every open panel the title `titleOf` answers for its kind (null: unchanged). */
  retitle: (titleOf: (kind: string) => string | null) => void;
  /** The ids of the panels open now. */
  panelIds: () => string[];
  /** Closes a panel as its tab's close button does. */
  closePanel: (id: string) => void;
  /**
   * Opens a closed panel again where it was, at its size; false when its
   * place is gone (the caller then finds it another).
   */
  reopen: (panel: NewPanel) => boolean;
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

// A closed panel that keeps its place (one of the workspace's own panels) is
// not removed when it is the only tab of its group: the group is hidden, so
// the grid keeps its place and its size, and showing it again puts it back
// exactly. A panel closed from a group that other tabs keep open is removed,
// and the group it left is remembered, to come back as a tab there.

type DockPanel = NonNullable<ReturnType<DockviewApi['getPanel']>>;
type DockGroup = DockPanel['group'];

interface Stored {
  dock: unknown;
  /** For each panel closed out of a shared group: that group's id. */
  closedIn: Record<string, string>;
  /** For each panel closed with its group: the other groups' boxes at that moment. */
  sizesAtClose?: Record<string, Record<string, Box>>;
}

function isStored(value: unknown): value is Stored {
  return typeof value === 'object' && value !== null && 'dock' in value && 'closedIn' in value;
}

const visible = (group: DockGroup) => group.api.isVisible;

/** A hidden group shows nothing and takes no focus (the grid only sizes it 0). */
function markClosed(api: DockviewApi): void {
  for (const group of api.groups) {
    group.element.classList.toggle('zelk-closed', !visible(group));
    group.element.inert = !visible(group);
  }
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

function boxOf(group: DockGroup): Box {
  const { x, y, width, height } = group.element.getBoundingClientRect();
  return { x, y, width, height };
}

const near = (a: number, b: number) => Math.abs(a - b) < 2;

/**
 * Runs a change that hides or shows a group, then gives the other visible
 * groups their sizes from before (or from `remembered`, the sizes when the
 * group was hidden), so that only the flexible group (the preview's) and
 * those beside it in its column or row grow or shrink: a group in the
 * flexible one's column keeps its height, one in its row its width, any other
 * both. Answers the sizes from before the change.
 */
function keepingSizes(
  api: DockviewApi,
  changed: DockGroup,
  flexible: string | null,
  change: () => void,
  remembered?: Map<string, Box>,
): Map<string, Box> {
  const before = new Map<string, Box>();
  for (const group of api.groups) {
    if (group !== changed && visible(group)) {
      before.set(group.id, boxOf(group));
    }
  }
  change();
  // The flexible group itself comes and goes at its own size; its neighbours
  // give and take the room.
  if (changed.id === flexible) {
    return before;
  }
  const sizes = remembered ?? before;
  const flex = flexible === null ? undefined : sizes.get(flexible);
  for (const group of api.groups) {
    const box = sizes.get(group.id);
    if (box === undefined || group.id === flexible || !visible(group)) {
      continue;
    }
    const sameColumn = flex !== undefined && near(box.x, flex.x) && near(box.width, flex.width);
    const sameRow = flex !== undefined && near(box.y, flex.y) && near(box.height, flex.height);
    if (sameColumn) {
      group.api.setSize({ height: box.height });
    } else if (sameRow) {
      group.api.setSize({ width: box.width });
    } else {
      group.api.setSize({ width: box.width, height: box.height });
    }
  }
  return before;
}

function toHandle(
  api: DockviewApi,
  keepsPlace: (id: string) => boolean,
  closedIn: Map<string, string>,
  flexiblePanel: string,
): LayoutHandle {
  // The sizes of the other groups when a panel was closed, to give back when it reopens.
  const sizesAtClose = new Map<string, Map<string, Box>>();
  const openPanel = (id: string) => {
    const panel = api.getPanel(id);
    return panel !== undefined && visible(panel.group) ? panel : undefined;
  };
  const flexibleGroup = () => api.getPanel(flexiblePanel)?.group.id ?? null;
  // The groups left hidden with no panel of their own (their panel moved away).
  const dropEmptyHidden = () => {
    for (const group of [...api.groups]) {
      if (!visible(group) && group.panels.length === 0) {
        api.removeGroup(group);
      }
    }
  };
  return {
    addPanel: ({ id, kind, title, position }) => {
      // A reference panel that the user has closed cannot anchor the new
      // one; it then joins the active group instead.
      const anchored =
        position !== undefined &&
        'referencePanel' in position &&
        openPanel(position.referencePanel) === undefined
          ? undefined
          : position;
      api.addPanel({ id, component: kind, title, position: anchored });
    },
    hasPanel: (id) => openPanel(id) !== undefined,
    activatePanel: (id) => openPanel(id)?.api.setActive(),
    setGroupWidth: (panelId, width) => openPanel(panelId)?.group.api.setSize({ width }),
    setGroupHeight: (panelId, height) => openPanel(panelId)?.group.api.setSize({ height }),
    groupHeight: (panelId) => openPanel(panelId)?.group.api.height ?? null,
    retitle: (titleOf) => {
      for (const panel of api.panels) {
        const title = titleOf(panel.view.contentComponent);
        if (title !== null && title !== panel.title) {
          panel.api.setTitle(title);
        }
      }
    },
    panelIds: () => api.panels.filter((panel) => visible(panel.group)).map((panel) => panel.id),
    closePanel: (id) => {
      const panel = openPanel(id);
      if (panel === undefined) {
        return;
      }
      const group = panel.group;
      if (keepsPlace(id) && group.panels.length === 1) {
        sizesAtClose.set(
          id,
          keepingSizes(api, group, flexibleGroup(), () => group.api.setVisible(false)),
        );
        markClosed(api);
        return;
      }
      if (keepsPlace(id)) {
        closedIn.set(id, group.id);
      }
      api.removePanel(panel);
    },
    reopen: ({ id, kind, title }) => {
      const hidden = api.getPanel(id);
      if (hidden !== undefined) {
        const group = hidden.group;
        if (!visible(group)) {
          keepingSizes(
            api,
            group,
            flexibleGroup(),
            () => group.api.setVisible(true),
            sizesAtClose.get(id),
          );
          sizesAtClose.delete(id);
          markClosed(api);
        }
        hidden.api.setActive();
        return true;
      }
      const home = api.groups.find((group) => group.id === closedIn.get(id));
      closedIn.delete(id);
      if (home === undefined) {
        return false;
      }
      api.addPanel({ id, component: kind, title, position: { referenceGroup: home } });
      if (!visible(home)) {
        keepingSizes(api, home, flexibleGroup(), () => home.api.setVisible(true));
        markClosed(api);
      }
      return true;
    },
    setTitle: (id, title) => api.getPanel(id)?.api.setTitle(title),
    clear: () => {
      closedIn.clear();
      sizesAtClose.clear();
      api.clear();
    },
    save: (): Stored => ({
      dock: api.toJSON(),
      closedIn: Object.fromEntries(closedIn),
      sizesAtClose: Object.fromEntries(
        [...sizesAtClose].map(([id, boxes]) => [id, Object.fromEntries(boxes)]),
      ),
    }),
    restore: (stored) => {
      try {
        // Arrangements stored before closed panels kept their places hold the layout alone.
        const dock = isStored(stored) ? stored.dock : stored;
        api.fromJSON(dock as Parameters<DockviewApi['fromJSON']>[0]);
        closedIn.clear();
        sizesAtClose.clear();
        if (isStored(stored)) {
          for (const [id, group] of Object.entries(stored.closedIn)) {
            closedIn.set(id, group);
          }
          for (const [id, boxes] of Object.entries(stored.sizesAtClose ?? {})) {
            sizesAtClose.set(id, new Map(Object.entries(boxes)));
          }
        }
        dropEmptyHidden();
        markClosed(api);
        return api.panels.some((panel) => visible(panel.group));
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

/** Where the panels and tabs find the layout's handle once it exists. */
class HandleBox {
  layout: LayoutHandle | null = null;
  set(layout: LayoutHandle): LayoutHandle {
    this.layout = layout;
    return layout;
  }
}

function adapt(Panel: PanelComponent, box: HandleBox): FunctionComponent<IDockviewPanelProps> {
  return function DockedPanel({ api }: IDockviewPanelProps) {
    const controls = useMemo<PanelControls>(
      () => ({
        close: () => {
          if (box.layout !== null) {
            box.layout.closePanel(api.id);
          } else {
            api.close();
          }
        },
        addPanel: (panel) => box.layout?.addPanel(panel),
      }),
      [api],
    );
    return <Panel controls={controls} />;
  };
}

interface Props {
  panels: Record<string, PanelComponent>;
  /** The panels that keep their place (and size) while closed. */
  keepsPlace: (id: string) => boolean;
  /** The panel whose group takes up the room others leave or need. */
  flexiblePanel: string;
  onReady: (layout: LayoutHandle) => void;
}

/** A docking layout of tabbed panel groups in the interface's colours. */
export function DockLayout({ panels, keepsPlace, flexiblePanel, onReady }: Props) {
  const [box] = useState(() => new HandleBox());
  const components = useMemo(
    () =>
      Object.fromEntries(Object.entries(panels).map(([kind, panel]) => [kind, adapt(panel, box)])),
    [panels, box],
  );
  // A tab's close button (and a middle click) closes through the handle, so
  // that a panel keeps its place.
  const Tab = useMemo(
    () =>
      function Tab(props: IDockviewPanelHeaderProps) {
        return (
          <DockviewDefaultTab
            {...props}
            closeActionOverride={() => box.layout?.closePanel(props.api.id)}
          />
        );
      },
    [box],
  );
  return (
    // Delete and Backspace on a focused tab would close its panel: a key that
    // deletes what is selected must never make a panel vanish. A panel closes
    // by its tab's close button or the View menu only.
    <div
      className="zelk-dock-keys"
      onKeyDownCapture={(event) => {
        const onTab = event.target instanceof Element && event.target.closest('.dv-tab') !== null;
        if (onTab && (event.key === 'Delete' || event.key === 'Backspace')) {
          event.stopPropagation();
          event.preventDefault();
        }
      }}
    >
      <DockviewReact
        className="zelk-dock"
        theme={themeDark}
        components={components}
        defaultTabComponent={Tab}
        onReady={(event: DockviewReadyEvent) => {
          onReady(box.set(toHandle(event.api, keepsPlace, new Map(), flexiblePanel)));
        }}
      />
    </div>
  );
}
