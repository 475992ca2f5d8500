import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CreateProject, GetAppSettings, InitializeApplication, Maximise } from '../bridge/backend';
import { changeLanguage } from '../i18n/i18n';
import { AppSettingsData } from '../models/session';
import { AppSettingsContextProvider } from '../stores/AppSettingsContext';
import { UIContextProvider, useUIContext } from '../stores/UIContext';
import { capture } from '../test/capture';
import { ProjectSelection } from './ProjectSelection';
import { MessageToast } from './MessageToast';
import { DialogProvider } from './dialogs/DialogProvider';

vi.mock('../bridge/backend', () => ({
  InitializeApplication: vi.fn(),
  GetAppSettings: vi.fn(),
  CreateProject: vi.fn(),
  ListProjects: vi.fn(async () => []),
  ListTrash: vi.fn(async () => []),
  Maximise: vi.fn(async () => undefined),
}));

vi.mock('../shell/shell', () => ({
  eventsConnected: async () => undefined,
  eventsOn: () => () => {},
  windowMaximise: () => Maximise(),
}));

afterEach(() => act(() => changeLanguage('en')));

/** The start screen while the screen state asks for it, as the App shows it. */
function StartWhileSelecting() {
  const { state } = useUIContext();
  return state.screenState === 'project-selection' ? <ProjectSelection /> : null;
}

function renderStart() {
  const ui = capture(useUIContext);
  render(
    <UIContextProvider>
      <AppSettingsContextProvider>
        <DialogProvider>
          <ui.Probe />
          <StartWhileSelecting />
          <MessageToast />
        </DialogProvider>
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

  it('asks for a name, creates one project per press and shows a failure as an error message', async () => {
    vi.mocked(InitializeApplication).mockResolvedValue(undefined);
    vi.mocked(GetAppSettings).mockResolvedValue(AppSettingsData.createFrom({ language: '' }));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail: (reason: unknown) => void = () => {};
    vi.mocked(CreateProject).mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    const ui = renderStart();

    const button = await screen.findByTestId('new-project-button');
    fireEvent.click(button);
    const name = await screen.findByTestId('dialog-input');
    expect((name as HTMLInputElement).value).toMatch(/^Project \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    fireEvent.change(name, { target: { value: '  Holiday  ' } });
    await act(async () => fireEvent.click(screen.getByTestId('dialog-confirm')));
    expect(button).toHaveTextContent('Creating...');
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(CreateProject).toHaveBeenCalledExactlyOnceWith('Holiday');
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

  it('does not reopen a new project that was left before its progress steps ended', async () => {
    vi.mocked(InitializeApplication).mockResolvedValue(undefined);
    vi.mocked(GetAppSettings).mockResolvedValue(AppSettingsData.createFrom({ language: '' }));
    vi.mocked(CreateProject).mockResolvedValueOnce(undefined);
    const ui = renderStart();

    fireEvent.click(await screen.findByTestId('new-project-button'));
    await act(async () => fireEvent.click(await screen.findByTestId('dialog-confirm')));
    // The session's event opens the workspace; the user leaves it at once.
    act(() => ui.current?.setScreenState('video-editing'));
    act(() => ui.current?.setScreenState('project-selection'));

    await waitFor(() => expect(ui.current?.state.progressState.isVisible).toBe(false), {
      timeout: 4000,
    });
    expect(ui.current?.state.screenState).toBe('project-selection');
  });
});
