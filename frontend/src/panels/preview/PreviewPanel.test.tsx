import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GetTimeline, RenderFrame } from '../../bridge/backend';
import { eventBus } from '../../bridge/eventBus';
import { UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { TimelineData } from '../../models/timeline';
import { TimelineContextProvider, useTimelineContext } from '../../stores/TimelineContext';
import { PreviewPanel } from './PreviewPanel';
import { capture } from '../../test/capture';

vi.mock('../../bridge/backend', () => ({ GetTimeline: vi.fn(), RenderFrame: vi.fn() }));

const { box: clock, Probe: Clock } = capture(() => useTimelineContext().setCurrentTime);
const setTime = (ms: number) => clock.current?.(ms);

async function renderPreview(events: unknown[]) {
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  render(
    <TimelineContextProvider>
      <Clock />
      <PreviewPanel />
    </TimelineContextProvider>,
  );
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  URL.createObjectURL = vi.fn(() => 'blob:frame');
  URL.revokeObjectURL = vi.fn();
  vi.mocked(RenderFrame).mockResolvedValue(btoa('png'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('PreviewPanel', () => {
  it('asks for nothing with an empty timeline and shows the notice without footer', async () => {
    await renderPreview([]);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(RenderFrame).not.toHaveBeenCalled();
    expect(screen.getByText('Timeline is empty')).toBeInTheDocument();
    expect(screen.queryByText(/Events:/)).not.toBeInTheDocument();
  });

  it('asks once for the last of a burst of times, 200 ms later, and not again for the same time', async () => {
    await renderPreview([{ type: 'text', text: {} }]);
    for (const ms of [100, 200, 300, 400, 1500]) {
      act(() => setTime(ms));
      await act(async () => vi.advanceTimersByTime(50));
    }
    expect(RenderFrame).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(200));
    expect(RenderFrame).toHaveBeenCalledExactlyOnceWith('00:00:01.500');
    expect(screen.getByTestId('preview-image')).toHaveAttribute('src', 'blob:frame');
    expect(screen.getByText('Events: 1')).toBeInTheDocument();

    act(() => setTime(1500));
    await act(async () => vi.advanceTimersByTime(500));
    expect(RenderFrame).toHaveBeenCalledTimes(1);
  });

  it('shows the failure with "Unknown error" for a rejected text', async () => {
    vi.mocked(RenderFrame).mockRejectedValueOnce('failed to render frame preview: boom');
    await renderPreview([{ type: 'text', text: {} }]);
    await act(async () => vi.advanceTimersByTime(250));
    expect(screen.getByRole('alert')).toHaveTextContent('Failed to generate preview');
    expect(screen.getByRole('alert')).toHaveTextContent('Unknown error');
  });
});
