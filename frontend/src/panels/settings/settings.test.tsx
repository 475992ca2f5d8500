import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  FitTimelineToFormat,
  GetTimeline,
  GetVoices,
  ListModels,
  TestModelConnection,
  GetAppSettings,
  GetProjectSetting,
  InitializeApplication,
  UpdateAppSettings,
  UpdateProjectSetting,
} from '../../bridge/backend';
import { BackendError } from '../../bridge/transport';
import { eventBus } from '../../shell/eventBus';
import { UPDATE_STATE_PROJECT_SETTING, UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { TimelineData } from '../../models/timeline';
import { currentLanguage } from '../../i18n/i18n';
import { AppSettingsData, ProjectSettingData } from '../../models/session';
import { AppSettingsContextProvider } from '../../stores/AppSettingsContext';
import { ProjectSettingContextProvider } from '../../stores/ProjectSettingContext';
import { ResourcesContextProvider } from '../../stores/ResourcesContext';
import { UIContextProvider } from '../../stores/UIContext';
import { TimelineContextProvider } from '../../stores/TimelineContext';
import { checkFrameSize, parsePort, parsePositiveInteger } from '../../utils/fieldRules';
import { ThemeApplier } from '../../components/ThemeApplier';
import { AppSettingsForm } from './AppSettingsForm';
import { ProjectSettingsForm } from './ProjectSettingsForm';

vi.mock('../../bridge/backend', () => ({
  InitializeApplication: vi.fn(),
  GetAppSettings: vi.fn(),
  GetProjectSetting: vi.fn(),
  UpdateAppSettings: vi.fn(),
  UpdateProjectSetting: vi.fn(),
  SelectFFmpegExecutable: vi.fn(),
  TestModelConnection: vi.fn(),
  TestSpeechConnection: vi.fn(),
  TestSpeechServer: vi.fn(),
  GetSpeechServerVoices: vi.fn(() =>
    Promise.reject(
      Object.assign(new Error('no speech server is set'), { code: 'speech.not_configured' }),
    ),
  ),
  GetBuiltinVoices: vi.fn(() =>
    Promise.resolve([
      { name: 'en-us', language: 'en-US', title: 'English (America)' },
      { name: 'ja', language: 'ja', title: 'Japanese' },
    ]),
  ),
  ModelAddressFromEnvironment: vi.fn(() => Promise.resolve('')),
  FitTimelineToFormat: vi.fn(),
  ListModels: vi.fn(() => Promise.resolve(['claude-fake-large', 'claude-fake-small'])),
  GetRuntime: vi.fn(() => new Promise(() => {})),
  GetVoices: vi.fn(async () => (await import('../../test/engineVoices')).ENGINE_VOICES),
  PreviewVoice: vi.fn(),
  RevoiceSpeech: vi.fn(),
  GetTimeline: vi.fn(),
  GetResources: vi.fn(),
}));

const storedSettings = {
  language: 'en',
  theme: 'dark',
  claude: { apiKey: 'sk-ant-secret' },
  ffmpeg: { executablePath: '' },
  voicevox: { host: '', port: 50021 },
};

async function renderAppForm() {
  vi.mocked(InitializeApplication).mockResolvedValue(undefined);
  vi.mocked(GetAppSettings).mockResolvedValue(AppSettingsData.createFrom(storedSettings));
  render(
    <AppSettingsContextProvider>
      <ThemeApplier />
      <AppSettingsForm />
    </AppSettingsContextProvider>,
  );
  return (await screen.findByLabelText('Port')) as HTMLInputElement;
}

/** A timeline of one caption, as the backend announces it. */
async function seedTimeline() {
  vi.mocked(GetTimeline).mockResolvedValue(
    TimelineData.createFrom({
      timeline: [
        {
          type: 'text',
          text: { content: 'Hi', startTime: '00:00:00.000', endTime: '00:00:02.000' },
        },
      ],
    }),
  );
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
}

async function renderProjectForm(video?: { width: number; height: number; fps: number }) {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  if (video !== undefined) {
    vi.mocked(GetProjectSetting).mockResolvedValue(ProjectSettingData.createFrom({ video }));
  }
  render(
    <UIContextProvider>
      <ResourcesContextProvider>
        <TimelineContextProvider>
          <ProjectSettingContextProvider>
            <ProjectSettingsForm />
          </ProjectSettingContextProvider>
        </TimelineContextProvider>
      </ResourcesContextProvider>
    </UIContextProvider>,
  );
  if (video !== undefined) {
    act(() => eventBus.emit(UPDATE_STATE_PROJECT_SETTING));
    await waitFor(() =>
      expect((screen.getByLabelText('Video Width (px)') as HTMLInputElement).value).toBe(
        String(video.width),
      ),
    );
  }
}

describe('field rules', () => {
  it.each([
    ['8080', 8080],
    ['80ab', 80],
    ['65535', 65535],
    ['0', null],
    ['70000', null],
    ['a', null],
    ['', null],
  ])('read the port %j as %j', (text, port) => {
    expect(parsePort(text)).toBe(port);
  });

  it.each([
    ['3840', 3840],
    ['0', null],
    ['-5', null],
    ['x', null],
  ])('read the size %j as %j', (text, size) => {
    expect(parsePositiveInteger(text)).toBe(size);
  });
});

describe('field checks with reasons', () => {
  it.each([
    ['1280', true],
    ['16', true],
    ['7680', true],
    ['14', false],
    ['1281', false],
    ['12.5', false],
    ['1e3', false],
  ])('take the frame size %j: %s', (text, ok) => {
    expect(checkFrameSize(text).ok).toBe(ok);
  });
});

describe('AppSettingsForm', () => {
  it('refuses a port out of range at the field, keeps the last good one and takes 8080', async () => {
    const port = await renderAppForm();
    for (const typed of ['0', '70000', '']) {
      fireEvent.change(port, { target: { value: typed } });
      expect(port.value).toBe(typed);
      expect(screen.getByTestId('voicevoxPort-error')).toHaveTextContent(
        'Enter a port from 1 to 65535.',
      );
    }
    fireEvent.click(screen.getByTestId('settings-save'));
    expect(await screen.findByTestId('form-error')).toHaveTextContent(
      'Correct the highlighted fields first.',
    );
    expect(UpdateAppSettings).not.toHaveBeenCalled();
    fireEvent.change(port, { target: { value: '8080' } });
    expect(port.value).toBe('8080');
    expect(screen.queryByTestId('voicevoxPort-error')).not.toBeInTheDocument();
  });

  it('masks the API key until shown', async () => {
    await renderAppForm();
    const key = screen.getByLabelText('Claude API Key');
    expect(key).toHaveAttribute('type', 'password');
    fireEvent.click(screen.getByTestId('toggle-api-key'));
    expect(key).toHaveAttribute('type', 'text');
  });

  it('previews the language and the theme at once; Cancel and closing go back to the stored ones', async () => {
    await renderAppForm();
    const shownTheme = () => document.documentElement.getAttribute('data-theme');
    expect(shownTheme()).toBe('dark');
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'ja' } });
    fireEvent.change(screen.getByLabelText('テーマ'), { target: { value: 'light' } });
    expect(currentLanguage()).toBe('ja');
    expect(shownTheme()).toBe('light');
    expect(await screen.findByLabelText('ポート')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'キャンセル' }));
    expect(currentLanguage()).toBe('en');
    expect(shownTheme()).toBe('dark');
    expect((screen.getByLabelText('Language') as HTMLSelectElement).value).toBe('en');

    // A form closed without saving leaves the stored language in force too.
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'ja' } });
    expect(currentLanguage()).toBe('ja');
    cleanup();
    expect(currentLanguage()).toBe('en');
  });

  it('offers the models the server lists in the model field, still taking a typed name', async () => {
    await renderAppForm();
    const field = screen.getByTestId('model-name');
    expect(field).toHaveAttribute('list', 'modelNameOptions');
    fireEvent.focus(field);
    expect(await screen.findByTestId('model-offered')).toHaveTextContent(
      'The server offers 2 models',
    );
    const options = [...screen.getByTestId('model-options').querySelectorAll('option')];
    expect(options.map((option) => option.value)).toEqual([
      'claude-fake-large',
      'claude-fake-small',
    ]);
    // Entering the field again with the same server asks nothing new.
    fireEvent.blur(field);
    fireEvent.focus(field);
    expect(ListModels).toHaveBeenCalledTimes(1);
    fireEvent.change(field, { target: { value: 'my-own-model' } });
    expect(field).toHaveValue('my-own-model');
  });

  it('keeps every edit after a refused save and shows the FFmpeg cause at its field', async () => {
    await renderAppForm();
    fireEvent.change(screen.getByLabelText('Host'), { target: { value: '127.0.0.1' } });
    fireEvent.change(screen.getByLabelText('FFmpeg Settings'), {
      target: { value: '/opt/not-ffmpeg' },
    });
    vi.mocked(UpdateAppSettings).mockRejectedValueOnce(
      new BackendError(
        'ffmpeg validation failed: ffmpeg executable not found or invalid: /opt/not-ffmpeg (nothing is there)',
        'ffmpeg.not_ffmpeg',
        { path: '/opt/not-ffmpeg' },
      ),
    );
    fireEvent.click(screen.getByTestId('settings-save'));
    expect(await screen.findByTestId('form-error')).toHaveTextContent(
      'Failed to save the settings',
    );
    expect(screen.getByTestId('ffmpegPath-error')).toHaveTextContent(
      'FFmpeg was not found or is not FFmpeg: /opt/not-ffmpeg',
    );
    expect(screen.getByLabelText('Host')).toHaveValue('127.0.0.1');

    fireEvent.change(screen.getByLabelText('FFmpeg Settings'), { target: { value: '' } });
    vi.mocked(UpdateAppSettings).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    expect(await screen.findByTestId('form-success')).toHaveTextContent('Settings saved');
    const saved = vi.mocked(UpdateAppSettings).mock.calls[1][0];
    expect(JSON.parse(JSON.stringify(saved))).toEqual({
      ...storedSettings,
      voicevox: { host: '127.0.0.1', port: 50021 },
    });
  });
});

describe('the model settings', () => {
  it('choose a local server, test the values in the form and save them', async () => {
    await renderAppForm();
    expect(screen.getByLabelText('Claude API Key')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'openai-compatible' } });
    expect(screen.getByLabelText('API key (optional)')).toBeInTheDocument();
    const address = screen.getByLabelText('Server address');
    expect(address).toHaveAttribute('placeholder', 'http://127.0.0.1:11434/v1');
    fireEvent.change(address, { target: { value: 'http://127.0.0.1:11434/v1' } });
    fireEvent.change(screen.getByLabelText('Model'), { target: { value: 'llama3.1' } });

    vi.mocked(TestModelConnection)
      .mockRejectedValueOnce('connection refused: http://127.0.0.1:11434/v1/chat/completions')
      .mockResolvedValueOnce('connected: llama3.1');
    fireEvent.click(screen.getByTestId('test-connection'));
    expect(await screen.findByTestId('connection-result')).toHaveTextContent(
      'Connection failed: connection refused: http://127.0.0.1:11434/v1/chat/completions',
    );
    fireEvent.click(screen.getByTestId('test-connection'));
    await waitFor(() =>
      expect(screen.getByTestId('connection-result')).toHaveTextContent('Connected: llama3.1'),
    );
    const tested = vi.mocked(TestModelConnection).mock.calls[1][0];
    expect(tested.claude).toMatchObject({
      provider: 'openai-compatible',
      model: 'llama3.1',
      baseUrl: 'http://127.0.0.1:11434/v1',
    });
    expect(UpdateAppSettings).not.toHaveBeenCalled();

    vi.mocked(UpdateAppSettings).mockRejectedValueOnce(
      new BackendError(
        'model settings refused: an API key is sent only over https:// (plain http:// is allowed for this computer, or without a key): http://192.0.2.1/v1',
        'model.address_unsafe',
        { address: 'http://192.0.2.1/v1' },
      ),
    );
    fireEvent.click(screen.getByTestId('settings-save'));
    expect(await screen.findByTestId('model-error')).toHaveTextContent(
      'An API key is sent only over https://, or over plain http:// to this computer: http://192.0.2.1/v1',
    );
  });
});

describe('ProjectSettingsForm', () => {
  it('offers 1920, 1080 and 30 without a stored setting', async () => {
    await renderProjectForm();
    expect(screen.getByLabelText('Video Width (px)')).toHaveValue(1920);
    expect(screen.getByLabelText('Video Height (px)')).toHaveValue(1080);
    expect(screen.getByLabelText('Frame Rate (fps)')).toHaveValue(30);
  });

  it.each([
    ['Video Width (px)', '0', 'Enter a whole number from 16 to 7680.'],
    ['Video Width (px)', '-5', 'Enter a whole number from 16 to 7680.'],
    ['Video Width (px)', '1281', 'H.264 needs an even number. Try 1282.'],
    ['Video Height (px)', '7681', 'Enter a whole number from 16 to 7680.'],
    ['Frame Rate (fps)', '0', 'Enter a frame rate from 1 to 120.'],
    ['Frame Rate (fps)', '', 'Enter a frame rate from 1 to 120.'],
  ])(
    'refuses %s %j at the field and saves nothing until corrected',
    async (label, typed, reason) => {
      await renderProjectForm({ width: 1280, height: 720, fps: 5 });
      const field = screen.getByLabelText(label) as HTMLInputElement;
      fireEvent.change(field, { target: { value: typed } });
      expect(field.value).toBe(typed);
      expect(field).toHaveAttribute('aria-invalid', 'true');
      expect(screen.getByRole('alert')).toHaveTextContent(reason);
      fireEvent.click(screen.getByTestId('settings-save'));
      expect(await screen.findByTestId('form-error')).toHaveTextContent(
        'Correct the highlighted fields first.',
      );
      expect(UpdateProjectSetting).not.toHaveBeenCalled();
    },
  );

  it('takes a width of 3840', async () => {
    await renderProjectForm({ width: 1280, height: 720, fps: 5 });
    const width = screen.getByLabelText('Video Width (px)') as HTMLInputElement;
    fireEvent.change(width, { target: { value: '3840' } });
    vi.mocked(UpdateProjectSetting).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    await screen.findByTestId('form-success');
    expect(JSON.parse(JSON.stringify(vi.mocked(UpdateProjectSetting).mock.calls[0][0]))).toEqual({
      video: { width: 3840, height: 720, fps: 5 },
    });
  });

  it('keeps a frame rate of 24 when the 480p preset is chosen', async () => {
    await renderProjectForm({ width: 1280, height: 720, fps: 24 });
    await seedTimeline();
    fireEvent.click(screen.getByRole('button', { name: '854x480 (480p)' }));
    vi.mocked(UpdateProjectSetting).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    await screen.findByTestId('form-success');
    expect(JSON.parse(JSON.stringify(vi.mocked(UpdateProjectSetting).mock.calls[0][0]))).toEqual({
      video: { width: 854, height: 480, fps: 24 },
    });
    // A new format saved: the timeline can be fitted to it, in one step.
    vi.mocked(FitTimelineToFormat).mockResolvedValueOnce(undefined);
    fireEvent.click(await screen.findByTestId('fit-to-format'));
    await waitFor(() => expect(FitTimelineToFormat).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(screen.queryByTestId('fit-to-format-offer')).toBeNull());
  });

  it('offers no fitting when only the frame rate changed', async () => {
    await renderProjectForm({ width: 1280, height: 720, fps: 5 });
    await seedTimeline();
    fireEvent.click(screen.getByTestId('fps-30'));
    vi.mocked(UpdateProjectSetting).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    await screen.findByTestId('form-success');
    expect(JSON.parse(JSON.stringify(vi.mocked(UpdateProjectSetting).mock.calls[0][0]))).toEqual({
      video: { width: 1280, height: 720, fps: 30 },
    });
    expect(screen.queryByTestId('fit-to-format-offer')).toBeNull();
  });
});

describe('the voices of the speakers', () => {
  /** The project form of a project whose narrator speaks in style 2; its speaker choice. */
  async function renderNarratorVoice(): Promise<HTMLSelectElement> {
    vi.mocked(GetProjectSetting).mockResolvedValue(
      ProjectSettingData.createFrom({
        video: { width: 1280, height: 720, fps: 30 },
        voices: { narrator: { styleId: 2 } },
      }),
    );
    await renderProjectForm();
    act(() => eventBus.emit(UPDATE_STATE_PROJECT_SETTING));
    return (await screen.findByTestId('voice-speaker-narrator')) as HTMLSelectElement;
  }

  it('keeps a voice per label, offers the engine voices and saves a chosen one with its scale', async () => {
    const speaker = await renderNarratorVoice();
    await waitFor(() => expect(speaker.value).toBe('四国めたん'));

    // A new label gets the first style no other label uses.
    fireEvent.change(screen.getByTestId('voice-new-label'), { target: { value: 'guide' } });
    fireEvent.click(screen.getByTestId('voice-add'));
    expect((await screen.findByTestId('voice-style-guide')) as HTMLSelectElement).toHaveValue('0');

    fireEvent.change(speaker, { target: { value: 'ずんだもん' } });
    expect(screen.getByTestId('voice-style-narrator')).toHaveValue('3');
    fireEvent.change(screen.getByTestId('voice-speedScale-narrator'), {
      target: { value: '1.25' },
    });
    vi.mocked(UpdateProjectSetting).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    await screen.findByTestId('form-success');
    const saved = JSON.parse(
      JSON.stringify(vi.mocked(UpdateProjectSetting).mock.calls.at(-1)?.[0]),
    );
    expect(saved.voices).toEqual({
      narrator: { styleId: 3, speedScale: 1.25 },
      guide: { styleId: 0 },
    });
  });

  it('moves a label to the built-in voice, with its own voices and scales, and warns for Japanese', async () => {
    await renderNarratorVoice();
    const engine = screen.getByTestId('voice-engine-narrator') as HTMLSelectElement;
    // No speech server is set: it cannot be chosen.
    expect([...engine.options].find((option) => option.value === 'speechServer')?.disabled).toBe(
      true,
    );
    fireEvent.change(engine, { target: { value: 'builtin' } });
    const name = (await screen.findByTestId('voice-name-narrator')) as HTMLSelectElement;
    await waitFor(() => expect(name.options.length).toBe(2));
    expect(name).toHaveValue('en-us');
    expect(name.selectedOptions[0]).toHaveTextContent('English (America) (en-us)');
    // Intonation is VOICEVOX's own.
    expect(screen.queryByTestId('voice-intonationScale-narrator')).toBeNull();
    expect(screen.getByTestId('voice-pitchScale-narrator')).toBeInTheDocument();
    expect(screen.queryByTestId('voice-builtin-japanese-narrator')).toBeNull();
    fireEvent.change(name, { target: { value: 'ja' } });
    expect(screen.getByTestId('voice-builtin-japanese-narrator')).toHaveTextContent(
      'a VOICEVOX engine sounds far better',
    );
    vi.mocked(UpdateProjectSetting).mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByTestId('settings-save'));
    await screen.findByTestId('form-success');
    const saved = JSON.parse(
      JSON.stringify(vi.mocked(UpdateProjectSetting).mock.calls.at(-1)?.[0]),
    );
    expect(saved.voices).toEqual({ narrator: { styleId: 2, engine: 'builtin', voice: 'ja' } });
  });

  it('says the voices are loading, not that the stored style is unknown, until the engine answers', async () => {
    const listed = vi.mocked(GetVoices).getMockImplementation();
    let answer: (voices: Awaited<ReturnType<typeof GetVoices>>) => void = () => undefined;
    vi.mocked(GetVoices).mockImplementation(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    const speaker = await renderNarratorVoice();
    expect(speaker.selectedOptions[0]).toHaveTextContent("Loading the engine's voices");
    const { ENGINE_VOICES } = await import('../../test/engineVoices');
    act(() => answer(ENGINE_VOICES));
    await waitFor(() => expect(speaker.value).toBe('四国めたん'));
    expect(speaker).not.toHaveTextContent('not offered by the engine');
    vi.mocked(GetVoices).mockImplementation(listed ?? (() => Promise.resolve([])));
  });

  it('explains an engine it cannot reach, with the settings where it can be fixed', async () => {
    // Every time the form asks (it may mount the section more than once).
    const listed = vi.mocked(GetVoices).getMockImplementation();
    vi.mocked(GetVoices).mockRejectedValue(
      new BackendError(
        'VoiceVoxエンジンへの接続に失敗しました (http://127.0.0.1:50021)',
        'speech.unreachable',
        {
          host: '127.0.0.1',
          port: 50021,
        },
      ),
    );
    await renderProjectForm({ width: 1280, height: 720, fps: 30 });
    const section = await screen.findByTestId('voices-section');
    await waitFor(() =>
      expect(section).toHaveTextContent(
        'The speech engine at 127.0.0.1:50021 could not be reached',
      ),
    );
    expect(section.querySelector('[data-testid="fix-action"]')).not.toBeNull();
    vi.mocked(GetVoices).mockImplementation(listed ?? (() => Promise.resolve([])));
  });
});
