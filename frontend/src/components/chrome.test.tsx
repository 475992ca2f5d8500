import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { HandleApplicationSettings, HandleProjectSettings } from '../bridge/backend';
import { fakeLayout } from '../test/fakeLayout';
import { openOrActivate } from '../workspace/Workspace';
import { BrowserMenu } from './BrowserMenu';
import { resolveTheme } from './ThemeApplier';

vi.mock('../bridge/backend', () => ({
  HandleApplicationSettings: vi.fn(async () => undefined),
  HandleProjectSettings: vi.fn(async () => undefined),
}));

describe('browser menu', () => {
  it('calls the two settings handlers from their shortcuts', () => {
    render(<BrowserMenu />);
    fireEvent.keyDown(window, { key: ',', ctrlKey: true });
    expect(HandleApplicationSettings).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'p', ctrlKey: true });
    expect(HandleProjectSettings).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'p' });
    expect(HandleProjectSettings).toHaveBeenCalledTimes(1);
  });

  it('offers the items under App and Project', () => {
    render(<BrowserMenu />);
    fireEvent.click(screen.getByRole('button', { name: 'Project' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /Project Settings/ }));
    expect(HandleProjectSettings).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });
});

describe('settings tabs', () => {
  it('open once beside the preview and are activated afterwards', () => {
    const layout = fakeLayout();
    openOrActivate(layout, 'app-settings', 'settings.app_settings_tab');
    openOrActivate(layout, 'app-settings', 'settings.app_settings_tab');
    expect(layout.addPanel).toHaveBeenCalledExactlyOnceWith({
      id: 'app-settings',
      kind: 'app-settings',
      title: 'Application Settings',
      position: { referencePanel: 'main', direction: 'within' },
    });
    expect(layout.activatePanel).toHaveBeenCalledExactlyOnceWith('app-settings');
  });
});

describe('theme', () => {
  it.each([
    ['light', false, 'light'],
    ['dark', true, 'dark'],
    ['auto', true, 'light'],
    ['auto', false, 'dark'],
    [undefined, true, 'dark'],
  ] as const)('stored %s with a light system %s shows %s', (stored, systemLight, shown) => {
    expect(resolveTheme(stored, systemLight)).toBe(shown);
  });
});
