import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CreateNewProject,
  GetAppSettings,
  InitializeApplication,
  Maximise,
} from '../bridge/backend';
import { changeLanguage } from '../i18n/i18n';
import { AppSettingsData } from '../models/session';
import { AppSettingsContextProvider } from '../stores/AppSettingsContext';
import { UIContextProvider, useUIContext } from '../stores/UIContext';
import { capture } from '../test/capture';
import { ProjectSelection } from './ProjectSelection';
import { MessageToast } from './MessageToast';

vi.mock('../bridge/backend', () => ({
  InitializeApplication: vi.fn(),
  GetAppSettings: vi.fn(),
  CreateNewProject: vi.fn(),
  Maximise: vi.fn(async () => undefined),
}));

vi.mock('../shell/shell', () => ({
  eventsConnected: async () => undefined,
  eventsOn: () => () => {},
  windowMaximise: () => Maximise(),
}));

afterEach(() => act(() => changeLanguage('en')));

function renderStart() {
  const ui = capture(useUIContext);
  render(
    <UIContextProvider>
      <AppSettingsContextProvider>
        <ui.Probe />
        <ProjectSelection />
        <MessageToast />
      </AppSettingsContextProvider>
    </UIContextProvider>,
  );
  return ui.box;
}

describe('start-up', () => {
  it('initialises the backend, then switches to the stored language', async () => {
    const order: string[] = [];
    vi.mocked(InitializeApplication).mockImplementation(async () => void order.push('init'));
    vi.mocked(GetAppSettings).mockImplementation(async () => {
      order.push('settings');
      return AppSettingsData.createFrom({ language: 'ja' });
    });
    renderStart();
    expect(await screen.findByRole('heading', { name: 'プロジェクト選択' })).toBeInTheDocument();
    expect(order).toEqual(['init', 'settings']);
    expect(Maximise).toHaveBeenCalled();
  });

  it('creates one project per press and shows a failure as an error message', async () => {
    vi.mocked(InitializeApplication).mockResolvedValue(undefined);
    vi.mocked(GetAppSettings).mockResolvedValue(AppSettingsData.createFrom({ language: '' }));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail: (reason: unknown) => void = () => {};
    vi.mocked(CreateNewProject).mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    const ui = renderStart();

    const button = await screen.findByTestId('new-project-button');
    fireEvent.click(button);
    expect(button).toHaveTextContent('Creating...');
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(CreateNewProject).toHaveBeenCalledTimes(1);
    expect(ui.current?.state.progressState).toEqual({
      isVisible: true,
      message: 'Creating a new project...',
      percentage: 0,
    });

    await act(async () => fail('no space left'));
    expect(screen.getByTestId('toast')).toHaveTextContent(
      'Could not create the project: An unknown error occurred',
    );
    expect(ui.current?.state.progressState.isVisible).toBe(false);
    await waitFor(() => expect(button).toBeEnabled());
    expect(ui.current?.state.screenState).toBe('project-selection');
  });
});
