import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { GetTimeline } from '../../bridge/backend';
import { eventBus } from '../../bridge/eventBus';
import { UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { TimelineData } from '../../models/timeline';
import { TimelineContextProvider, useTimelineContext } from '../../stores/TimelineContext';
import { TimelineEditor } from './TimelineEditor';
import { capture } from '../../test/capture';

vi.mock('../../bridge/backend', () => ({ GetTimeline: vi.fn() }));

const { box, Probe } = capture(useTimelineContext);
const store = () => box.current;

const WIDTH = 1000;

async function renderEditor(events: unknown[]) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    width: WIDTH,
    height: 300,
    left: 0,
    top: 0,
    right: WIDTH,
    bottom: 300,
    x: 0,
    y: 0,
    toJSON: () => ({}),
  });
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  render(
    <TimelineContextProvider>
      <Probe />
      <TimelineEditor />
    </TimelineContextProvider>,
  );
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
}

function text(content: string, startTime: string, endTime: string) {
  return { type: 'text', text: { content, startTime, endTime } };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});

describe('TimelineEditor', () => {
  it('shows an empty timeline from 0 to 60 s with marks every 10 s and no tracks', async () => {
    await renderEditor([]);
    const labels = screen.getAllByText(/^\d{2}:\d{2}:\d{2}\.\d{3}$/).map((e) => e.textContent);
    expect(labels).toEqual([
      '00:00:00.000',
      '00:00:10.000',
      '00:00:20.000',
      '00:00:30.000',
      '00:00:40.000',
      '00:00:50.000',
      '00:01:00.000',
    ]);
    expect(screen.queryAllByTestId('timeline-block')).toHaveLength(0);
  });

  it('draws markup in a summary as typed text', async () => {
    await renderEditor([text('<b>bold</b>', '00:00:01.000', '00:00:02.000')]);
    const block = screen.getByTestId('timeline-block');
    expect(block).toHaveTextContent('Text: <b>bold</b>');
    expect(block.querySelector('b')).toBeNull();
  });

  it('sets the store time from a ruler click, kept within the range', async () => {
    await renderEditor([]);
    // 15 px/s: 150 px is 10 s; a click beyond the range end sets the end.
    fireEvent.click(screen.getByTestId('timeline-ruler'), { clientX: 150 });
    expect(store()?.state.currentTime).toBe(10_000);
    fireEvent.click(screen.getByTestId('timeline-ruler'), { clientX: 5000 });
    expect(store()?.state.currentTime).toBe(60_000);
  });

  it('moves a block in the interface copy only, never before 0', async () => {
    await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
    const block = screen.getByTestId('timeline-block');
    fireEvent.mouseDown(block, { clientX: 100, button: 0 });
    fireEvent.mouseMove(window, { clientX: -1000 });
    fireEvent.mouseUp(window);
    const moved = store()?.state.timeline?.timeline?.[0].text;
    expect([moved?.startTime, moved?.endTime]).toEqual(['00:00:00.000', '00:00:03.000']);
    expect(GetTimeline).toHaveBeenCalledTimes(1);
  });

  it('gives no track to an event whose end lacks the fraction', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await renderEditor([
      text('a', '00:00:01.000', '00:00:05'),
      text('b', '00:00:20.000', '00:00:23.000'),
    ]);
    expect(screen.getAllByTestId('timeline-block')).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith('Error parsing event times:', expect.any(Error));
  });
});
