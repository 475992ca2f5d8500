import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  CancelRendering,
  DefaultOutputPath,
  EditTimeline,
  EstimateRendering,
  GenerateTimeline,
  GetProject,
  GetTimeline,
  HandleApplicationSettings,
  OutputFileExists,
  RenderVideo,
  SelectOutputPath,
} from '../../bridge/backend';
import { DialogProvider } from '../../components/dialogs/DialogProvider';
import type { GenerationReport, RenderingCost } from '../../bridge/backend';
import { BackendError } from '../../bridge/transport';
import { eventBus } from '../../shell/eventBus';
import {
  AI_PROGRESS,
  RENDER_PROGRESS,
  UPDATE_STATE_PROJECT,
  UPDATE_STATE_TIMELINE,
} from '../../bridge/eventNames';
import { ProjectData } from '../../models/session';
import { TimelineData } from '../../models/timeline';
import { ProjectContextProvider } from '../../stores/ProjectContext';
import { ProjectSettingContextProvider } from '../../stores/ProjectSettingContext';
import { ResourcesContextProvider } from '../../stores/ResourcesContext';
import { TimelineContextProvider } from '../../stores/TimelineContext';
import { RenderingPanel } from '../rendering/RenderingPanel';
import { AIPanel } from './AIPanel';

vi.mock('../../bridge/backend', () => ({
  CancelRendering: vi.fn(),
  DefaultOutputPath: vi.fn(() => Promise.resolve('')),
  HandleApplicationSettings: vi.fn(() => Promise.resolve()),
  OpenOutputFolder: vi.fn(() => Promise.resolve()),
  OutputFileExists: vi.fn(() => Promise.resolve(false)),
  EditTimeline: vi.fn(),
  GenerateTimeline: vi.fn(),
  GetTimeline: vi.fn(),
  GetProject: vi.fn(),
  GetResources: vi.fn(() => Promise.resolve(null)),
  RenderVideo: vi.fn(),
  SelectOutputPath: vi.fn(),
  GetRuntime: vi.fn(() => new Promise(() => {})),
  EstimateRendering: vi.fn(() => Promise.resolve([])),
  GetProjectSetting: vi.fn(),
  UpdateProjectSetting: vi.fn(),
}));

async function renderAI(events: unknown[]) {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  render(
    <ProjectContextProvider>
      <ResourcesContextProvider>
        <TimelineContextProvider>
          <AIPanel />
        </TimelineContextProvider>
      </ResourcesContextProvider>
    </ProjectContextProvider>,
  );
  act(() => eventBus.emit(UPDATE_STATE_TIMELINE));
  await waitFor(() => expect(GetTimeline).toHaveBeenCalled());
  return screen.getByTestId('ai-request');
}

const cleanReport: GenerationReport = {
  review: null,
  reviewedErrors: 0,
  reviewError: '',
  usage: { input: 0, output: 0 },
  usageTotal: { input: 0, output: 0 },
  speechLines: 0,
  voiced: 0,
  voicingDisabled: false,
  voicingError: '',
  adjustmentError: '',
  voicingErrorCode: '',
  voicingErrorValues: {},
  adjustmentErrorCode: '',
  adjustmentErrorValues: {},
};

async function submit(field: HTMLElement, text: string) {
  fireEvent.change(field, { target: { value: text } });
  fireEvent.click(screen.getByTestId('generate-button'));
  await waitFor(() => expect(screen.getByTestId('generate-button')).not.toHaveTextContent('...'));
}

describe('AIPanel', () => {
  it('keeps the button disabled and ignores Ctrl+Enter for a blank request', async () => {
    const field = await renderAI([]);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(screen.getByTestId('generate-button')).toBeDisabled();
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
    expect(GenerateTimeline).not.toHaveBeenCalled();
  });

  it('generates with the trimmed request, shows the stage while busy and empties the field', async () => {
    let finish: (report: GenerationReport) => void = () => {};
    vi.mocked(GenerateTimeline).mockReturnValueOnce(
      new Promise<GenerationReport>((r) => (finish = r)),
    );
    const field = await renderAI([]);
    fireEvent.change(field, { target: { value: '  an intro  ' } });
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });

    expect(GenerateTimeline).toHaveBeenCalledWith('an intro');
    expect(field).toBeDisabled();
    expect(screen.getByTestId('generate-button')).toHaveTextContent('Generating timeline...');
    act(() => eventBus.emit(AI_PROGRESS, { stage: 'voicing', attempt: 0, done: 1, total: 2 }));
    expect(screen.getByTestId('ai-progress')).toHaveTextContent('Voicing speech lines (1 of 2)');

    await act(async () => finish(cleanReport));
    expect(screen.getByTestId('panel-message')).toHaveTextContent(
      'Timeline generated successfully',
    );
    expect(field).toHaveValue('');
  });

  it('edits a timeline that has events and shows the edit failure text', async () => {
    vi.mocked(EditTimeline).mockRejectedValueOnce('failed to edit timeline: no patch');
    const field = await renderAI([{ type: 'text', text: {} }]);
    await waitFor(() =>
      expect(screen.getByTestId('generate-button')).toHaveTextContent('Edit Timeline'),
    );
    fireEvent.change(field, { target: { value: 'slower' } });
    fireEvent.click(screen.getByTestId('generate-button'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Error occurred during timeline editing',
    );
    expect(EditTimeline).toHaveBeenCalledWith('slower');
    expect(field).toHaveValue('slower');
  });
  it.each([
    [
      'no key',
      new BackendError(
        'failed to generate timeline: failed to call Claude API: Claude APIキーが設定されていません',
        'model.no_api_key',
      ),
      'No Claude API key is set',
      true,
    ],
    [
      'a rejected key',
      new BackendError(
        'failed to generate timeline: failed to call Claude API: API request failed with status code: 401',
        'model.unauthorized',
        { status: 401, message: 'invalid x-api-key' },
      ),
      'rejected by the server (401)',
      true,
    ],
    [
      'an overloaded model',
      new BackendError(
        'failed to generate timeline: overloaded_error: Overloaded',
        'model.overloaded',
        {
          message: 'Overloaded',
        },
      ),
      'The model is overloaded',
      false,
    ],
    [
      'an answer cut at the token limit',
      new BackendError(
        "failed to generate timeline: the model's answer was cut off (stop_reason max_tokens)",
        'model.max_tokens',
      ),
      'cut off at the token limit',
      false,
    ],
    [
      'a model the server does not know',
      new BackendError(
        'failed to generate timeline: failed to call Claude API: API request failed with status code: 404 and response: {"type":"error","error":{"type":"not_found_error","message":"model: claude-nope"}}',
        'model.unknown_model',
        { model: '', message: 'model: claude-nope' },
      ),
      'The server does not know this model (model: claude-nope)',
      true,
    ],
    [
      'an unknown failure',
      new BackendError('failed to generate timeline: failed to save timeline.json: disk full'),
      'Error occurred during timeline generation',
      false,
    ],
  ])(
    'names the cause of %s and offers the settings where it can be fixed',
    async (_, error, cause, settings) => {
      vi.mocked(GenerateTimeline).mockRejectedValueOnce(error);
      const field = await renderAI([]);
      await submit(field, 'an intro');
      const message = screen.getByTestId('panel-message');
      expect(message).toHaveTextContent('Error occurred during timeline generation');
      expect(message).toHaveTextContent(cause);
      if (settings) {
        fireEvent.click(screen.getByTestId('fix-action'));
        expect(HandleApplicationSettings).toHaveBeenCalled();
      } else {
        expect(screen.queryByTestId('fix-action')).not.toBeInTheDocument();
      }
      fireEvent.click(screen.getByTestId('message-details-toggle'));
      // The details say in English what the backend said in Japanese.
      expect(screen.getByTestId('message-details')).toHaveTextContent(
        error.message.replace('Claude APIキーが設定されていません', 'No Claude API key is set'),
      );
    },
  );

  it('tells what the review after generating changed and what it left', async () => {
    vi.mocked(GenerateTimeline).mockResolvedValueOnce({
      ...cleanReport,
      reviewedErrors: 2,
      review: {
        ...cleanReport,
        imagesSent: true,
        before: { timeline: [{ type: 'text', text: { content: 'Hi' } }] },
        patch: [{ op: 'remove', path: '/timeline/0' }],
        problems: [],
      },
    });
    const field = await renderAI([]);
    await submit(field, 'an intro');
    expect(screen.getByTestId('ai-results')).toHaveTextContent(
      'Review: the AI fixed 2 problem(s); 0 remain.',
    );
    expect(screen.getByTestId('ai-results')).toHaveTextContent('Hi');
  });

  it('tells the tokens the request used and the project has used so far', async () => {
    vi.mocked(GenerateTimeline).mockResolvedValueOnce({
      ...cleanReport,
      usage: { input: 1234, output: 56 },
      usageTotal: { input: 12_345, output: 678 },
    });
    const field = await renderAI([]);
    expect(screen.queryByTestId('ai-usage')).toBeNull();
    await submit(field, 'an intro');
    expect(screen.getByTestId('ai-usage-request')).toHaveTextContent(
      'This request: 1,234 tokens in, 56 out',
    );
    // The total is the project's, as stored: it arrives with the project.
    vi.mocked(GetProject).mockResolvedValueOnce(
      ProjectData.createFrom({ id: 'p', tokens: { input: 12_345, output: 678 } }),
    );
    await act(async () => eventBus.emit(UPDATE_STATE_PROJECT));
    expect(screen.getByTestId('ai-usage-total')).toHaveTextContent(
      'Project so far: 12,345 in, 678 out',
    );
  });

  it('warns about speech lines that were not voiced, naming the engine', async () => {
    vi.mocked(GenerateTimeline).mockResolvedValueOnce({
      ...cleanReport,
      speechLines: 3,
      voiced: 1,
      voicingError:
        "音声クエリ生成に失敗しました: VoiceVoxエンジンへの接続に失敗しました (http://127.0.0.1:50021): Couldn't connect to server",
      voicingErrorCode: 'speech.unreachable',
      voicingErrorValues: { host: '127.0.0.1', port: 50021 },
    });
    const field = await renderAI([]);
    await submit(field, 'three lines');
    const [success, warning] = screen.getAllByTestId('panel-message');
    expect(success).toHaveTextContent('Timeline generated successfully');
    expect(warning).toHaveClass('warning');
    expect(warning).toHaveTextContent('2 of 3 speech lines were not voiced');
    expect(warning).toHaveTextContent('127.0.0.1:50021');
    expect(warning.querySelector('[data-testid="fix-action"]')).not.toBeNull();
  });
});

function renderRendering() {
  render(
    <DialogProvider>
      <ProjectContextProvider>
        <TimelineContextProvider>
          <ProjectSettingContextProvider>
            <RenderingPanel />
          </ProjectSettingContextProvider>
        </TimelineContextProvider>
      </ProjectContextProvider>
    </DialogProvider>,
  );
}

describe('RenderingPanel', () => {
  it('offers the default path, shows the full path on success and a wrong folder at the field', async () => {
    vi.mocked(DefaultOutputPath).mockResolvedValueOnce('/home/ann/Videos/zelk-2025-01-02-0304.mp4');
    vi.mocked(RenderVideo)
      .mockRejectedValueOnce(
        new BackendError(
          'failed to render video: the output folder does not exist: /nowhere',
          'render.output_folder_missing',
          { folder: '/nowhere' },
        ),
      )
      .mockResolvedValueOnce(undefined);
    renderRendering();
    const path = screen.getByTestId('output-path');
    await waitFor(() => expect(path).toHaveValue('/home/ann/Videos/zelk-2025-01-02-0304.mp4'));

    fireEvent.click(screen.getByTestId('render-button'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The folder /nowhere does not exist.',
    );
    expect(path).toHaveAttribute('aria-invalid', 'true');

    fireEvent.click(screen.getByTestId('render-button'));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Saved to /home/ann/Videos/zelk-2025-01-02-0304.mp4',
    );
  });

  it('keeps the path when the dialog is cancelled and sends it untrimmed', async () => {
    vi.mocked(SelectOutputPath)
      .mockResolvedValueOnce('/videos/out.mp4  ')
      .mockResolvedValueOnce('');
    vi.mocked(RenderVideo).mockResolvedValueOnce(undefined);
    renderRendering();
    const start = screen.getByTestId('render-button');
    expect(start).toBeDisabled();

    fireEvent.click(screen.getByTestId('select-output-button'));
    await waitFor(() => expect(screen.getByTestId('output-path')).toHaveValue('/videos/out.mp4  '));
    fireEvent.click(screen.getByTestId('select-output-button'));
    await waitFor(() => expect(SelectOutputPath).toHaveBeenCalledTimes(2));
    expect(screen.getByTestId('output-path')).toHaveValue('/videos/out.mp4  ');

    fireEvent.click(start);
    expect(await screen.findByTestId('panel-message')).toHaveTextContent(
      'Video rendering completed',
    );
    expect(RenderVideo).toHaveBeenCalledWith('/videos/out.mp4  ');
  });

  it('shows the time left while rendering, and a cancel as news rather than an error', async () => {
    vi.mocked(SelectOutputPath).mockResolvedValueOnce('/videos/out.mp4');
    let fail: (error: Error) => void = () => {};
    vi.mocked(RenderVideo).mockReturnValueOnce(
      new Promise((_, reject) => {
        fail = reject;
      }),
    );
    vi.mocked(CancelRendering).mockImplementationOnce(async () => {
      fail(new BackendError('failed to render video: rendering cancelled', 'render.cancelled'));
    });
    renderRendering();
    fireEvent.click(screen.getByTestId('select-output-button'));
    await waitFor(() => expect(screen.getByTestId('output-path')).toHaveValue('/videos/out.mp4'));
    fireEvent.click(screen.getByTestId('render-button'));
    await waitFor(() => expect(RenderVideo).toHaveBeenCalled());
    act(() =>
      eventBus.emit(RENDER_PROGRESS, {
        stage: 'frames',
        done: 60,
        total: 300,
        elapsed: 4,
        remaining: 16,
      }),
    );
    expect(await screen.findByTestId('render-time-left')).toHaveTextContent(
      '0:16 left · 15.0 frames/s',
    );

    fireEvent.click(screen.getByTestId('cancel-render-button'));
    const message = await screen.findByTestId('panel-message');
    expect(message).toHaveTextContent('Rendering cancelled; nothing was written.');
    expect(message).toHaveClass('info');
    expect(screen.queryByTestId('cancel-render-button')).toBeNull();
  });

  it('asks before replacing a file; another name is chosen in the dialog instead', async () => {
    vi.mocked(DefaultOutputPath).mockResolvedValueOnce('/videos/old.mp4');
    vi.mocked(OutputFileExists).mockResolvedValue(true);
    vi.mocked(SelectOutputPath).mockResolvedValueOnce('/videos/new.mp4');
    vi.mocked(RenderVideo).mockReset().mockResolvedValue(undefined);
    renderRendering();
    await waitFor(() => expect(screen.getByTestId('output-path')).toHaveValue('/videos/old.mp4'));

    fireEvent.click(screen.getByTestId('render-button'));
    const question = await screen.findByTestId('dialog');
    expect(question).toHaveTextContent('A file is already at /videos/old.mp4');
    fireEvent.click(screen.getByTestId('dialog-cancel'));
    await waitFor(() => expect(screen.getByTestId('output-path')).toHaveValue('/videos/new.mp4'));
    expect(RenderVideo).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId('render-button'));
    expect(await screen.findByText('Replace')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('dialog-confirm'));
    await waitFor(() => expect(RenderVideo).toHaveBeenCalledWith('/videos/new.mp4'));
    vi.mocked(OutputFileExists).mockResolvedValue(false);
  });

  it('says it is estimating while the video is sampled, then what the sizes rest on', async () => {
    const costs = (basis: Partial<RenderingCost>): RenderingCost[] =>
      (['draft', 'standard', 'high'] as const).map((quality, i) => ({
        quality,
        seconds: 10 * (i + 1),
        bytes: 400_000 * (i + 1),
        measured: false,
        sampled: false,
        ...basis,
      }));
    let answer: (list: RenderingCost[]) => void = () => {};
    vi.mocked(EstimateRendering).mockImplementationOnce(
      () => new Promise((resolve) => (answer = resolve)),
    );
    renderRendering();
    expect(await screen.findByTestId('quality-cost-basis')).toHaveTextContent(
      'Estimating from a short sample of this video…',
    );
    await act(async () => answer(costs({ sampled: true })));
    expect(screen.getByTestId('quality-cost-standard')).toHaveTextContent('about 800 KB');
    expect(screen.getByTestId('quality-cost-basis')).toHaveTextContent(
      'Estimated from a short sample of this video; its first rendering measures it.',
    );

    // After a rendering the project's measure replaces the sample.
    vi.mocked(EstimateRendering).mockResolvedValueOnce(costs({ measured: true }));
    vi.mocked(GetProject).mockResolvedValueOnce(ProjectData.createFrom({ name: 'rendered' }));
    await act(async () => eventBus.emit(UPDATE_STATE_PROJECT));
    await waitFor(() =>
      expect(screen.getByTestId('quality-cost-basis')).toHaveTextContent(
        'Estimated from this project’s last rendering.',
      ),
    );
  });
});
