import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CheckCaptions, GetTimeline, UpdateTimeline } from '../../bridge/backend';
import { eventBus } from '../../shell/eventBus';
import { UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { ProjectSettingData } from '../../models/session';
import { TimelineData } from '../../models/timeline';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSelection } from '../../stores/TimelineSelectionContext';
import { useUIContext } from '../../stores/UIContext';
import { TimelineEditor } from './TimelineEditor';
import { capture } from '../../test/capture';
import { EditorStores } from '../../test/EditorStores';
import { SeedResources } from '../../test/Seed';

vi.mock('../../bridge/backend', () => ({
  CheckCaptions: vi.fn(() => Promise.resolve([])),
  CheckTimeline: vi.fn(() => Promise.resolve({ problems: [] })),
  GetTimeline: vi.fn(),
  UpdateTimeline: vi.fn(),
  GetTimelineHistory: vi.fn(),
}));

const { box, Probe } = capture(useTimelineContext);
const store = () => box.current;
const { box: ui, Probe: UIProbe } = capture(useUIContext);
const { box: settings, Probe: SettingsProbe } = capture(useProjectSettingContext);
const { box: selection, Probe: SelectionProbe } = capture(useTimelineSelection);
const setFps = (fps: number) =>
  act(() =>
    settings.current?.initializeProjectSetting(
      ProjectSettingData.createFrom({ video: { width: 1280, height: 720, fps } }),
    ),
  );

const WIDTH = 1000;

async function loadTimeline(events: unknown[]) {
  vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: events }));
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
}

async function renderEditor(events: unknown[], resources: unknown[] = []) {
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
  render(
    <EditorStores>
      <Probe />
      <UIProbe />
      <SettingsProbe />
      <SelectionProbe />
      <SeedResources resources={resources} />
      <TimelineEditor />
    </EditorStores>,
  );
  await loadTimeline(events);
}

function text(content: string, startTime: string, endTime: string) {
  return { type: 'text', text: { content, startTime, endTime } };
}

const block = () => screen.getByTestId('timeline-block');
const pixels = (value: string) => Number.parseFloat(value);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  vi.mocked(UpdateTimeline).mockReset();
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

  it('fits the first timeline with events into the view, from the video start to its end', async () => {
    await renderEditor([]);
    await loadTimeline([text('a', '00:00:02.000', '00:00:05.000')]);
    // 0 to 5 s fill 90 % of 1000 px: 180 px per second.
    expect(pixels(block().style.left)).toBeCloseTo(360);
    expect(pixels(block().style.width)).toBeCloseTo(540);
  });

  it('zooms with its buttons around the playhead and fits again with Fit or F', async () => {
    await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
    fireEvent.click(screen.getByTestId('timeline-zoom-in'));
    expect(pixels(block().style.width)).toBeCloseTo(810);
    expect(screen.getByTestId('timeline-fit')).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(screen.getByTestId('timeline-fit'));
    expect(pixels(block().style.width)).toBeCloseTo(540);
    fireEvent.click(screen.getByTestId('timeline-zoom-out'));
    expect(pixels(block().style.width)).toBeCloseTo(360);
    fireEvent.keyDown(window, { key: 'f' });
    expect(pixels(block().style.width)).toBeCloseTo(540);
  });

  it('labels blocks with what they show: resource names and texts', async () => {
    await renderEditor(
      [
        {
          type: 'image',
          image: {
            startTime: '00:00:00.000',
            endTime: '00:00:04.000',
            resources: [{ resourceId: 'r1' }, { resourceId: 'gone-resource-id' }],
          },
        },
        {
          type: 'audio',
          audio: { resourceId: 'r2', startTime: '00:00:00.000', endTime: '00:00:04.000' },
        },
        text('<b>bold</b>', '00:00:01.000', '00:00:02.000'),
        {
          type: 'image',
          image: {
            startTime: '00:00:04.000',
            endTime: '00:00:06.000',
            resources: [{ type: 'video', resourceId: 'v1', video: { trimStart: '00:00:01.000' } }],
          },
        },
        {
          type: 'image',
          image: {
            startTime: '00:00:06.000',
            endTime: '00:00:08.000',
            resources: [
              { type: 'image', resourceId: 'r1' },
              { type: 'video', resourceId: 'v1' },
            ],
          },
        },
      ],
      [
        { id: 'r1', name: 'sunset', type: 'image' },
        { id: 'r2', name: 'theme song', type: 'audio' },
        { id: 'v1', name: 'beach', type: 'video' },
      ],
    );
    const labels = screen.getAllByTestId('timeline-block').map((item) => item.textContent);
    expect(labels).toEqual([
      'Image: sunset, a missing file',
      'Audio: theme song',
      'Text: <b>bold</b>',
      'Video: beach',
      'Image: sunset, beach',
    ]);
    expect(screen.getAllByTestId('timeline-block')[2].querySelector('b')).toBeNull();
  });

  it('sets the store time from the ruler, kept within the range, and draws the playhead there', async () => {
    await renderEditor([]);
    // 15 px/s: 150 px is 10 s; a press beyond the range end sets the end.
    fireEvent.mouseDown(screen.getByTestId('timeline-ruler'), { clientX: 150, button: 0 });
    fireEvent.mouseUp(window);
    expect(store()?.state.currentTime).toBe(10_000);
    expect(screen.getByTestId('timeline-playhead').style.left).toBe('150px');
    fireEvent.mouseDown(screen.getByTestId('timeline-ruler'), { clientX: 5000, button: 0 });
    fireEvent.mouseUp(window);
    expect(store()?.state.currentTime).toBe(60_000);
  });

  it('stores a moved block once when it is released, never before 0', async () => {
    vi.mocked(UpdateTimeline).mockResolvedValue(undefined);
    await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
    fireEvent.mouseDown(block(), { clientX: 100, button: 0 });
    fireEvent.mouseMove(window, { clientX: 50 });
    fireEvent.mouseMove(window, { clientX: -1000 });
    expect(UpdateTimeline).not.toHaveBeenCalled();
    fireEvent.mouseUp(window);
    const moved = store()?.state.timeline?.timeline?.[0].text;
    expect([moved?.startTime, moved?.endTime]).toEqual(['00:00:00.000', '00:00:03.000']);
    expect(UpdateTimeline).toHaveBeenCalledTimes(1);
    const saved = vi.mocked(UpdateTimeline).mock.calls[0][0];
    expect(saved.timeline?.[0].text?.startTime).toBe('00:00:00.000');
  });

  it('puts a block back where it is stored when the save fails, and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(UpdateTimeline).mockRejectedValue('failed to write timeline file: disk full');
    await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
    fireEvent.mouseDown(block(), { clientX: 100, button: 0 });
    fireEvent.mouseMove(window, { clientX: 190 });
    await act(async () => fireEvent.mouseUp(window));
    expect(store()?.state.timeline?.timeline?.[0].text?.startTime).toBe('00:00:02.000');
    expect(ui.current?.state.displayMessage).toMatchObject({
      type: 'error',
      message: 'The change could not be saved: failed to write timeline file: disk full',
    });
  });

  it('stores nothing for a press without a move', async () => {
    await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
    fireEvent.mouseDown(block(), { clientX: 100, button: 0 });
    fireEvent.mouseUp(window);
    expect(UpdateTimeline).not.toHaveBeenCalled();
  });

  it('draws transitions as ramps at the block ends and changes as markers, as long as drawn', async () => {
    vi.mocked(UpdateTimeline).mockResolvedValue(undefined);
    const fade = (duration: string) => ({ type: 'fade', duration });
    await renderEditor(
      [
        {
          type: 'image',
          image: {
            startTime: '00:00:00.000',
            endTime: '00:00:04.000',
            resources: [
              { resourceId: 'a', startTime: '00:00:00.000' },
              {
                resourceId: 'b',
                startTime: '00:00:02.000',
                transition: { type: 'crossfade', duration: '00:00:01.000' },
              },
            ],
            transition: { in: fade('00:00:00.500') },
          },
        },
        // 3 s of in and out on a 2 s text: drawn as 1.2 s and 0.8 s.
        {
          type: 'text',
          text: {
            content: 'x',
            startTime: '00:00:02.000',
            endTime: '00:00:04.000',
            transition: {
              in: fade('00:00:01.800'),
              out: { type: 'zoom', duration: '00:00:01.200' },
            },
          },
        },
      ],
      [{ id: 'b', name: 'Noon', type: 'image' }],
    );
    // 0 to 4 s fill 900 px: 225 px per second.
    const [image, caption] = screen.getAllByTestId('timeline-block');
    const rampIn = image.querySelector<HTMLElement>('[data-testid="timeline-ramp-in"]');
    expect(pixels(rampIn?.style.width ?? '')).toBeCloseTo(112.5);
    expect(rampIn).toHaveAttribute('title', 'fade-in 0.5 s');
    expect(image.querySelector('[data-testid="timeline-ramp-out"]')).toBeNull();
    const marker = image.querySelector<HTMLElement>('[data-testid="timeline-change-marker"]');
    expect(pixels(marker?.style.left ?? '')).toBeCloseTo(337.5);
    expect(pixels(marker?.style.width ?? '')).toBeCloseTo(225);
    expect(marker).toHaveAttribute('title', 'crossfade 1 s');

    const shortIn = caption.querySelector<HTMLElement>('[data-testid="timeline-ramp-in"]');
    const shortOut = caption.querySelector<HTMLElement>('[data-testid="timeline-ramp-out"]');
    expect(pixels(shortIn?.style.width ?? '')).toBeCloseTo(270);
    expect(pixels(shortOut?.style.width ?? '')).toBeCloseTo(180);
    expect(shortOut).toHaveClass('shortened');
    expect(shortOut).toHaveAttribute('title', 'zoom out 1.2 s');

    // A moved block keeps its transitions when it is stored.
    fireEvent.mouseDown(image, { clientX: 500, button: 0 });
    fireEvent.mouseMove(window, { clientX: 545 });
    fireEvent.mouseUp(window);
    const saved = vi.mocked(UpdateTimeline).mock.calls[0][0].timeline?.[0].image;
    expect(saved?.transition?.in).toEqual({ type: 'fade', duration: '00:00:00.500' });
    expect(saved?.resources[1].transition?.type).toBe('crossfade');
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

  describe('selection', () => {
    const stored = () => vi.mocked(UpdateTimeline).mock.calls.at(-1)?.[0];
    const editor = () => screen.getByTestId('timeline-editor');

    it('selects a block with a click and lets it go with Escape or a click beside it', async () => {
      await renderEditor([
        text('a', '00:00:02.000', '00:00:05.000'),
        text('b', '00:00:06.000', '00:00:07.000'),
      ]);
      const [first, second] = screen.getAllByTestId('timeline-block');
      fireEvent.mouseDown(second, { clientX: 700, button: 0 });
      fireEvent.mouseUp(window);
      expect(second).toHaveAttribute('aria-selected', 'true');
      expect(first).toHaveAttribute('aria-selected', 'false');
      expect(editor()).toHaveFocus();
      fireEvent.keyDown(editor(), { key: 'Escape' });
      expect(second).toHaveAttribute('aria-selected', 'false');
      fireEvent.mouseDown(first, { clientX: 400, button: 0 });
      fireEvent.mouseUp(window);
      fireEvent.mouseDown(screen.getByRole('listbox'), { clientX: 10, button: 0 });
      expect(first).toHaveAttribute('aria-selected', 'false');
      expect(UpdateTimeline).not.toHaveBeenCalled();
    });

    it('removes the selected event with Delete, stored once, naming it in the status', async () => {
      vi.mocked(UpdateTimeline).mockResolvedValue(undefined);
      await renderEditor([
        text('keep', '00:00:02.000', '00:00:05.000'),
        text('drop me', '00:00:06.000', '00:00:07.000'),
      ]);
      fireEvent.mouseDown(screen.getAllByTestId('timeline-block')[1], { clientX: 700, button: 0 });
      fireEvent.mouseUp(window);
      await act(async () => fireEvent.keyDown(editor(), { key: 'Delete' }));
      expect(UpdateTimeline).toHaveBeenCalledTimes(1);
      expect(stored()?.timeline?.map((event) => event.text?.content)).toEqual(['keep']);
      expect(screen.getAllByTestId('timeline-block')).toHaveLength(1);
      expect(screen.getByTestId('timeline-block')).toHaveAttribute('aria-selected', 'false');
      expect(ui.current?.state.displayMessage.message).toBe(
        'Deleted “Text: drop me” (Ctrl+Z brings it back)',
      );
      // Nothing is selected any more: another Delete removes nothing.
      await act(async () => fireEvent.keyDown(editor(), { key: 'Backspace' }));
      expect(UpdateTimeline).toHaveBeenCalledTimes(1);
    });

    it.each([
      ['ArrowRight', false, ['00:00:02.200', '00:00:05.200']],
      ['ArrowLeft', false, ['00:00:01.800', '00:00:04.800']],
      ['ArrowRight', true, ['00:00:03.000', '00:00:06.000']],
      ['ArrowLeft', true, ['00:00:01.000', '00:00:04.000']],
    ])(
      'moves the selected block with %s (Shift %s) by a frame or a second',
      async (key, shiftKey, expected) => {
        vi.mocked(UpdateTimeline).mockResolvedValue(undefined);
        await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
        setFps(5);
        fireEvent.mouseDown(block(), { clientX: 400, button: 0 });
        fireEvent.mouseUp(window);
        await act(async () => fireEvent.keyDown(editor(), { key, shiftKey }));
        const moved = stored()?.timeline?.[0].text;
        expect([moved?.startTime, moved?.endTime]).toEqual(expected);
      },
    );

    it('lands a drag on a frame and shows the time while dragging; Alt lets it go anywhere', async () => {
      vi.mocked(UpdateTimeline).mockResolvedValue(undefined);
      await renderEditor([text('a', '00:00:02.000', '00:00:05.000')]);
      setFps(5);
      // 180 px a second: 17 px is 94 ms, which lands on the frame at 2.0 s + 0.
      fireEvent.mouseDown(block(), { clientX: 400, button: 0 });
      fireEvent.mouseMove(window, { clientX: 417 });
      expect(screen.getByTestId('timeline-drag-time')).toHaveTextContent(
        '00:00:02.000 – 00:00:05.000',
      );
      fireEvent.mouseMove(window, { clientX: 417, altKey: true });
      expect(screen.getByTestId('timeline-drag-time')).toHaveTextContent(
        '00:00:02.094 – 00:00:05.094',
      );
      await act(async () => fireEvent.mouseUp(window));
      expect(screen.queryByTestId('timeline-drag-time')).toBeNull();
      expect(stored()?.timeline?.[0].text?.startTime).toBe('00:00:02.094');
    });
  });

  it('scrolls a block selected from elsewhere into the middle of the tracks, and no further than their end', async () => {
    // Twenty tracks of 36 px in a view of 300 px.
    const events = Array.from({ length: 20 }, (_, i) =>
      text(`line ${i}`, '00:00:00.000', '00:00:01.000'),
    );
    await renderEditor(events);
    const shift = () =>
      screen
        .getAllByTestId('timeline-block')[0]
        .closest('[style*="translateY"]')
        ?.getAttribute('style');
    expect(shift()).toContain('translateY(0px)');
    // Track 10 (360–396 px) into the middle: 378 − 150.
    act(() => selection.current?.select(10));
    expect(shift()).toContain('translateY(-228px)');
    // A track in view stays where it is.
    act(() => selection.current?.select(9));
    expect(shift()).toContain('translateY(-228px)');
    // The first track; then the last, as far as the tracks go (720 − 300).
    act(() => selection.current?.select(0));
    expect(shift()).toContain('translateY(0px)');
    act(() => selection.current?.select(19));
    expect(shift()).toContain('translateY(-420px)');
  });

  it('marks a caption that runs off the frame, and only while it does', async () => {
    vi.mocked(CheckCaptions).mockResolvedValue([{ index: 1, atMs: 1_000 }]);
    await renderEditor([
      text('fits', '00:00:00.000', '00:00:02.000'),
      text('long', '00:00:01.000', '00:00:03.000'),
    ]);
    const [fits, long] = screen.getAllByTestId('timeline-block');
    expect(fits.querySelector('[data-testid="block-warning"]')).toBeNull();
    expect(long.querySelector('[data-testid="block-warning"]')).not.toBeNull();
    expect(long.getAttribute('title')).toContain('This caption runs off the frame');
    // A new timeline is checked anew: the old answer does not mark it.
    vi.mocked(CheckCaptions).mockResolvedValue([]);
    await loadTimeline([
      text('fits', '00:00:00.000', '00:00:02.000'),
      text('short', '00:00:01.000', '00:00:03.000'),
    ]);
    expect(screen.queryAllByTestId('block-warning')).toHaveLength(0);
  });
});
