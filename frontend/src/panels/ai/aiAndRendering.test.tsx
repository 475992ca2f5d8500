import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  CancelRendering,
  EditTimeline,
  GenerateTimeline,
  GetTimeline,
  RenderVideo,
  SelectOutputPath,
} from '../../bridge/backend';
import { eventBus } from '../../bridge/eventBus';
import { AI_PROGRESS, RENDER_PROGRESS, UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { TimelineData } from '../../models/timeline';
import { TimelineContextProvider } from '../../stores/TimelineContext';
import { RenderingPanel } from '../rendering/RenderingPanel';
import { AIPanel } from './AIPanel';

vi.mock('../../bridge/backend', () => ({
  CancelRendering: vi.fn(),
  EditTimeline: vi.fn(),
  GenerateTimeline: vi.fn(),
  GetTimeline: vi.fn(),
  RenderVideo: vi.fn(),
  SelectOutputPath: vi.fn(),
  GetRuntime: vi.fn(() => new Promise(() => {})),
}));

async function renderAI(events: unknown[]) {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  render(
    <TimelineContextProvider>
      <AIPanel />
    </TimelineContextProvider>,
  );
  act(() => eventBus.emit(UPDATE_STATE_TIMELINE));
  await waitFor(() => expect(GetTimeline).toHaveBeenCalled());
  return screen.getByTestId('ai-request');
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
    let finish: () => void = () => {};
    vi.mocked(GenerateTimeline).mockReturnValueOnce(new Promise<void>((r) => (finish = r)));
    const field = await renderAI([]);
    fireEvent.change(field, { target: { value: '  an intro  ' } });
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });

    expect(GenerateTimeline).toHaveBeenCalledWith('an intro');
    expect(field).toBeDisabled();
    expect(screen.getByTestId('generate-button')).toHaveTextContent('Generating timeline...');
    act(() => eventBus.emit(AI_PROGRESS, { stage: 'voicing', attempt: 0, done: 1, total: 2 }));
    expect(screen.getByTestId('ai-progress')).toHaveTextContent('voicing 1/2');

    await act(async () => finish());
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
});

describe('RenderingPanel', () => {
  it('keeps the path when the dialog is cancelled and sends it untrimmed', async () => {
    vi.mocked(SelectOutputPath)
      .mockResolvedValueOnce('/videos/out.mp4  ')
      .mockResolvedValueOnce('');
    vi.mocked(RenderVideo).mockResolvedValueOnce(undefined);
    render(<RenderingPanel />);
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
      fail(new Error('failed to render video: rendering cancelled'));
    });
    render(<RenderingPanel />);
    fireEvent.click(screen.getByTestId('select-output-button'));
    await waitFor(() => expect(screen.getByTestId('output-path')).toHaveValue('/videos/out.mp4'));
    fireEvent.click(screen.getByTestId('render-button'));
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
});
