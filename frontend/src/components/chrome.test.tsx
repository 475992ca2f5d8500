import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { HandleApplicationSettings, HandleProjectSettings } from '../bridge/backend';
import { UIContextProvider, useUIContext } from '../stores/UIContext';
import { capture } from '../test/capture';
import { fakeLayout } from '../test/fakeLayout';
import { openOrActivate } from '../workspace/Workspace';
import { BrowserMenu } from './BrowserMenu';
import { resolveTheme } from './ThemeApplier';

vi.mock('../bridge/backend', () => ({
  HandleApplicationSettings: vi.fn(async () => undefined),
  HandleProjectSettings: vi.fn(async () => undefined),
}));

beforeEach(() => {
  vi.mocked(HandleApplicationSettings).mockClear();
  vi.mocked(HandleProjectSettings).mockClear();
});

const { box: ui, Probe: UIProbe } = capture(useUIContext);

function renderMenu() {
  render(
    <UIContextProvider>
      <UIProbe />
      <BrowserMenu />
    </UIContextProvider>,
  );
}

describe('browser menu', () => {
  it('calls the settings handlers from their shortcuts; the project one only in a project', () => {
    renderMenu();
    fireEvent.keyDown(window, { key: ',', ctrlKey: true });
    expect(HandleApplicationSettings).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'p', ctrlKey: true });
    expect(HandleProjectSettings).not.toHaveBeenCalled();
    act(() => ui.current?.setScreenState('video-editing'));
    fireEvent.keyDown(window, { key: 'p', ctrlKey: true });
    expect(HandleProjectSettings).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'p' });
    expect(HandleProjectSettings).toHaveBeenCalledTimes(1);
  });

  it('offers the items under App and Project, the project ones off on the start screen', () => {
    renderMenu();
    fireEvent.click(screen.getByRole('button', { name: 'Project' }));
    expect(screen.getByRole('menuitem', { name: /Project Settings/ })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Project' }));
    act(() => ui.current?.setScreenState('video-editing'));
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
