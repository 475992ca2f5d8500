import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CancelPlayback,
  CheckCaptions,
  GetResources,
  GetTimeline,
  PreparePlayback,
  RenderFrame,
} from '../../bridge/backend';
import { eventBus } from '../../shell/eventBus';
import {
  PLAYBACK_PROGRESS,
  UPDATE_STATE_RESOURCES,
  UPDATE_STATE_TIMELINE,
} from '../../bridge/eventNames';
import { ResourcesData } from '../../models/session';
import { TimelineData } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { millisecondsToTime } from '../../utils/time';
import { PreviewPanel } from './PreviewPanel';
import { capture } from '../../test/capture';
import { EditorStores } from '../../test/EditorStores';

vi.mock('../../bridge/backend', () => ({
  CancelPlayback: vi.fn(() => Promise.resolve()),
  CheckCaptions: vi.fn(() => Promise.resolve([])),
  CheckTimeline: vi.fn(() => Promise.resolve({ problems: [] })),
  PreparePlayback: vi.fn(),
  GetTimeline: vi.fn(),
  GetResources: vi.fn(),
  GetTimelineHistory: vi.fn(),
  RenderFrame: vi.fn(),
  RenderFrameWithSafeArea: vi.fn(),
  SaveFrameAsPng: vi.fn(),
  GetRuntime: vi.fn(() => new Promise(() => {})),
}));

const { box: clock, Probe: Clock } = capture(() => useTimelineContext().setCurrentTime);
const setTime = (ms: number) => clock.current?.(ms);

async function loadTimeline(events: unknown[]) {
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
}

async function renderPreview(events: unknown[]) {
  render(
    <EditorStores>
      <Clock />
      <PreviewPanel />
    </EditorStores>,
  );
  await loadTimeline(events);
}

const settle = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom plays nothing: a video that starts at once and keeps its position.
  HTMLMediaElement.prototype.play = vi.fn(() => Promise.resolve());
  HTMLMediaElement.prototype.pause = vi.fn();
  vi.mocked(PreparePlayback).mockReset();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  let made = 0;
  URL.createObjectURL = vi.fn(() => `blob:frame-${++made}`);
  URL.revokeObjectURL = vi.fn();
  vi.mocked(RenderFrame).mockReset();
  vi.mocked(RenderFrame).mockResolvedValue(btoa('png'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('PreviewPanel', () => {
  it('asks for nothing with an empty timeline and shows the notice without footer', async () => {
    await renderPreview([]);
    await settle(1000);
    expect(RenderFrame).not.toHaveBeenCalled();
    expect(screen.getByText('Timeline is empty')).toBeInTheDocument();
    expect(screen.queryByText(/Events:/)).not.toBeInTheDocument();
  });

  it('asks at once and, while a frame is drawn, keeps only the latest time for when it answers', async () => {
    const answers: ((base64: string) => void)[] = [];
    vi.mocked(RenderFrame).mockImplementation(
      () => new Promise<string>((resolve) => answers.push(resolve)),
    );
    await renderPreview([{ type: 'text', text: {} }]);
    expect(RenderFrame).toHaveBeenCalledExactlyOnceWith('00:00:00.000');
    for (const ms of [100, 200, 300, 400, 1500]) {
      act(() => setTime(ms));
    }
    await settle(1000);
    expect(RenderFrame).toHaveBeenCalledTimes(1);

    await act(async () => answers[0](btoa('first')));
    expect(RenderFrame).toHaveBeenCalledTimes(2);
    expect(RenderFrame).toHaveBeenLastCalledWith('00:00:01.500');
    expect(screen.getByTestId('preview-image')).toHaveAttribute('data-loading', 'true');
    await act(async () => answers[1](btoa('last')));
    expect(screen.getByTestId('preview-image')).toHaveAttribute('src', 'blob:frame-2');
    expect(screen.getByTestId('preview-image')).toHaveAttribute('data-loading', 'false');
    expect(screen.getByText('Events: 1')).toBeInTheDocument();

    // Nothing new to draw: nothing asked.
    act(() => setTime(1500));
    await settle(500);
    expect(RenderFrame).toHaveBeenCalledTimes(2);
  });

  it('draws again at the same time when the timeline or the resources change', async () => {
    await renderPreview([{ type: 'text', text: {} }]);
    await settle(250);
    expect(RenderFrame).toHaveBeenCalledTimes(1);
    await loadTimeline([{ type: 'text', text: { content: 'edited' } }]);
    await settle(250);
    expect(RenderFrame).toHaveBeenCalledTimes(2);
    vi.mocked(GetResources).mockResolvedValue(ResourcesData.createFrom({ resources: [] }));
    await act(async () => eventBus.emit(UPDATE_STATE_RESOURCES));
    await settle(250);
    expect(RenderFrame).toHaveBeenCalledTimes(3);
    expect(RenderFrame).toHaveBeenLastCalledWith('00:00:00.000');
  });

  it('shows each frame as it comes while the time keeps moving, as in a drag', async () => {
    const answers: ((base64: string) => void)[] = [];
    vi.mocked(RenderFrame).mockImplementation(
      () => new Promise<string>((resolve) => answers.push(resolve)),
    );
    await renderPreview([{ type: 'text', text: {} }]);
    // The pointer moves on every few milliseconds and never rests; each
    // answer is shown at once and the time reached meanwhile is asked next.
    let time = 0;
    for (let answered = 0; answered < 3; answered += 1) {
      for (let step = 0; step < 4; step += 1) {
        time += 40;
        act(() => setTime(time));
        await settle(10);
      }
      await act(async () => answers[answered](btoa(`frame ${answered}`)));
      expect(screen.getByTestId('preview-image')).toHaveAttribute(
        'src',
        `blob:frame-${answered + 1}`,
      );
      expect(RenderFrame).toHaveBeenLastCalledWith(millisecondsToTime(time));
    }
    expect(RenderFrame).toHaveBeenCalledTimes(4);
  });

  it('shows the failure with "Unknown error" for a rejected text', async () => {
    vi.mocked(RenderFrame).mockRejectedValueOnce('failed to render frame preview: boom');
    await renderPreview([{ type: 'text', text: {} }]);
    await settle(250);
    expect(screen.getByRole('alert')).toHaveTextContent('Failed to generate preview');
    expect(screen.getByRole('alert')).toHaveTextContent('Unknown error');
  });

  it('plays a copy made once, follows a pause with the still frame, and makes it again after an edit', async () => {
    let ready: (copy: { url: string; made: boolean }) => void = () => {};
    vi.mocked(PreparePlayback).mockImplementationOnce(
      () => new Promise((resolve) => (ready = resolve)),
    );
    await renderPreview([{ type: 'text', text: {} }]);
    await settle(250);
    const play = screen.getByTestId('play-button');
    act(() => play.click());
    expect(PreparePlayback).toHaveBeenCalledTimes(1);
    act(() => eventBus.emit(PLAYBACK_PROGRESS, { stage: 'frames', done: 5, total: 10 }));
    expect(screen.getByTestId('playback-progress')).toHaveTextContent(
      'Making the playback copy… 53%',
    );
    await act(async () =>
      ready({ url: '/api/playback/playback-0123456789abcdef.mp4', made: true }),
    );
    const video = screen.getByTestId('playback-video');
    expect(video).toHaveAttribute('src', '/api/playback/playback-0123456789abcdef.mp4');
    expect(video).not.toHaveClass('preview-video-hidden');
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalled();
    expect(screen.queryByTestId('preview-image')).toBeNull();
    expect(play).toHaveTextContent('Pause');

    // Paused: the still frame of the instant is back, the copy kept.
    act(() => play.click());
    expect(video).toHaveClass('preview-video-hidden');
    await settle(250);
    expect(screen.getByTestId('preview-image')).toBeInTheDocument();
    act(() => play.click());
    expect(PreparePlayback).toHaveBeenCalledTimes(1);

    // An edit makes the copy stale: playing stops, the next Play makes it again.
    await loadTimeline([{ type: 'text', text: { content: 'edited' } }]);
    expect(screen.queryByTestId('playback-video')).toBeNull();
    vi.mocked(PreparePlayback).mockResolvedValueOnce({
      url: '/api/playback/playback-fedcba9876543210.mp4',
      made: true,
    });
    await act(async () => play.click());
    expect(PreparePlayback).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('playback-video')).toHaveAttribute(
      'src',
      '/api/playback/playback-fedcba9876543210.mp4',
    );
  });

  it('plays and pauses with Space, except while typing, and cancels making the copy', async () => {
    vi.mocked(PreparePlayback).mockImplementation(() => new Promise(() => {}));
    await renderPreview([{ type: 'text', text: {} }]);
    const field = document.createElement('input');
    document.body.appendChild(field);
    act(() => {
      field.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true }));
    });
    expect(PreparePlayback).not.toHaveBeenCalled();
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
    });
    expect(PreparePlayback).toHaveBeenCalledTimes(1);
    act(() => screen.getByTestId('cancel-playback-button').click());
    expect(CancelPlayback).toHaveBeenCalled();
    field.remove();
  });

  it('warns while a caption that runs off the frame is on show, from when it does', async () => {
    vi.mocked(CheckCaptions).mockResolvedValue([{ index: 1, atMs: 2_000 }]);
    const caption = (content: string, startTime: string, endTime: string) => ({
      type: 'text',
      text: { content, startTime, endTime },
    });
    await renderPreview([
      caption('fits', '00:00:00.000', '00:00:09.000'),
      caption('Far too long a caption,\nrunning on and on', '00:00:01.000', '00:00:04.000'),
    ]);
    for (const [ms, warned] of [
      [1_500, false],
      [2_000, true],
      [3_999, true],
      [4_000, false],
    ] as const) {
      act(() => setTime(ms));
      await settle(0);
      if (warned) {
        expect(screen.getByTestId('caption-warning')).toHaveTextContent(
          'A caption runs off the frame here: “Far too long a caption, running on and o…”',
        );
      } else {
        expect(screen.queryByTestId('caption-warning')).toBeNull();
      }
    }
  });
});
