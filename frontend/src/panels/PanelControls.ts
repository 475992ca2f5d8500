import type { ComponentType } from 'react';

// What a panel may ask of the layout that holds it. Panels import these from
// here; only the workspace knows which docking library carries them out.

export type Side = 'left' | 'right' | 'above' | 'below';

export type Placement =
  { direction: Side } | { referencePanel: string; direction: Side | 'within' };

export interface NewPanel {
  id: string;
  kind: string;
  title: string;
  position?: Placement;
}

/** What a panel may do to itself and to the layout. */
export interface PanelControls {
  close: () => void;
  addPanel: (panel: NewPanel) => void;
}

export type PanelComponent = ComponentType<{ controls: PanelControls }>;
