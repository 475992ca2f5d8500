import { vi } from 'vitest';
import type { NewPanel } from '../panels/PanelControls';
import type { LayoutHandle } from '../workspace/dockview';

/** A layout that keeps the panels added to it, in order, for tests. */
export function fakeLayout(): LayoutHandle & { ids: string[]; added: NewPanel[] } {
  const ids: string[] = [];
  const added: NewPanel[] = [];
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());
  return {
    ids,
    added,
    addPanel: vi.fn((panel: NewPanel) => {
      ids.push(panel.id);
      added.push(panel);
      changed();
    }),
    hasPanel: (id) => ids.includes(id),
    activatePanel: vi.fn(),
    setGroupWidth: vi.fn(),
    setGroupHeight: vi.fn(),
    groupHeight: () => null,
    panelIds: () => [...ids],
    closePanel: vi.fn((id: string) => {
      const index = ids.indexOf(id);
      if (index >= 0) {
        ids.splice(index, 1);
        changed();
      }
    }),
    reopen: vi.fn(() => false),
    setTitle: vi.fn(),
    retitle: vi.fn(),
    clear: vi.fn(() => {
      ids.splice(0);
      changed();
    }),
    save: () => ({ panels: [...ids] }),
    restore: () => false,
    onChange: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
