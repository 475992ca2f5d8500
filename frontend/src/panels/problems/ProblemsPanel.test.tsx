import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CheckTimeline,
  FixTimelineProblems,
  GetTimeline,
  QuickFixProblem,
  VoiceTimeline,
} from '../../bridge/backend';
import type { TimelineProblem } from '../../bridge/backend';
import { UPDATE_STATE_TIMELINE } from '../../bridge/eventNames';
import { TimelineData } from '../../models/timeline';
import { eventBus } from '../../shell/eventBus';
import { useProblems } from '../../stores/ProblemsContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSelection } from '../../stores/TimelineSelectionContext';
import { capture } from '../../test/capture';
import { EditorStores } from '../../test/EditorStores';
import { TimelineToolbar } from '../timeline/TimelineToolbar';
import { ProblemsPanel } from './ProblemsPanel';

vi.mock('../../bridge/backend', () => ({
  CheckCaptions: vi.fn(() => Promise.resolve([])),
  CheckTimeline: vi.fn(),
  QuickFixProblem: vi.fn(),
  FixTimelineProblems: vi.fn(),
  GetTimeline: vi.fn(),
  GetTimelineHistory: vi.fn(() => new Promise(() => {})),
  VoiceTimeline: vi.fn(),
}));

const offFrame: TimelineProblem = {
  code: 'text.outside_frame',
  severity: 'error',
  startTime: '00:00:01.500',
  endTime: '00:00:04.000',
  event: 2,
  values: { pixels: 120 },
};
const blurry: TimelineProblem = {
  code: 'picture.upscaled',
  severity: 'hint',
  startTime: '00:00:00.000',
  endTime: '00:00:05.000',
  event: 0,
  values: { scale: '2.5', name: 'beach' },
};

const { box: timeline, Probe: TimelineProbe } = capture(useTimelineContext);
const { box: selection, Probe: SelectionProbe } = capture(useTimelineSelection);
const { box: problems, Probe: ProblemsProbe } = capture(useProblems);

async function renderPanel(found: TimelineProblem[]) {
  vi.mocked(CheckTimeline).mockResolvedValue({ problems: found });
  render(
    <EditorStores>
      <TimelineProbe />
      <SelectionProbe />
      <ProblemsProbe />
      <TimelineToolbar fitted onZoomOut={() => {}} onFit={() => {}} onZoomIn={() => {}} />
      <ProblemsPanel />
    </EditorStores>,
  );
  const caption = {
    type: 'text',
    text: { content: 'Hi', startTime: '00:00:00.000', endTime: '00:00:05.000' },
  };
  vi.mocked(GetTimeline).mockResolvedValue(
    TimelineData.createFrom({ timeline: [caption, caption, caption] }),
  );
  await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
  // The check waits for changes to settle.
  await act(async () => vi.advanceTimersByTimeAsync(400));
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
});

describe('ProblemsPanel', () => {
  it('keeps the last count on the badge, dimmed, while a change is checked', async () => {
    await renderPanel([offFrame, blurry]);
    const badge = screen.getByTestId('timeline-problems-badge');
    expect(badge).toHaveAttribute('data-count', '2');
    expect(badge).not.toHaveClass('checking');
    // An edit: a new timeline whose check has not answered yet.
    let answer: (found: { problems: TimelineProblem[] }) => void = () => {};
    vi.mocked(CheckTimeline).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const caption = {
      type: 'text',
      text: { content: 'Hello', startTime: '00:00:00.000', endTime: '00:00:05.000' },
    };
    vi.mocked(GetTimeline).mockResolvedValue(TimelineData.createFrom({ timeline: [caption] }));
    await act(async () => eventBus.emit(UPDATE_STATE_TIMELINE));
    expect(badge).toHaveAttribute('data-count', '2');
    expect(badge).toHaveClass('checking');
    expect(badge).toHaveClass('error');
    await act(async () => vi.advanceTimersByTimeAsync(400));
    await act(async () => answer({ problems: [blurry] }));
    expect(badge).toHaveAttribute('data-count', '1');
    expect(badge).not.toHaveClass('checking');
    expect(badge).toHaveClass('hint');
  });

  it('lists each problem in words with its time, counts them on the badge and goes to one on a click', async () => {
    await renderPanel([blurry, offFrame]);
    const items = screen.getAllByTestId('problem-item');
    expect(items.map((item) => item.textContent)).toEqual([
      expect.stringContaining('0:00.0–0:05.0“beach” is drawn 2.5× its own size'),
      expect.stringContaining('0:01.5–0:04.0A caption runs 120 pixels off the frame.'),
    ]);
    expect(screen.getByTestId('problems-counts')).toHaveTextContent(
      '1 error(s), 0 warning(s), 1 hint(s)',
    );
    const badge = screen.getByTestId('timeline-problems-badge');
    expect(badge).toHaveAttribute('data-count', '2');
    expect(badge).toHaveClass('error');
    fireEvent.click(badge);
    expect(problems.current?.openRequests).toBe(1);

    fireEvent.click(items[1].querySelector('.problem-show') as Element);
    expect(timeline.current?.state.currentTime).toBe(1500);
    expect(selection.current?.selectedIndex).toBe(2);
  });

  it('offers a quick fix only where the mend is certain, and takes the problems it leaves', async () => {
    await renderPanel([blurry, offFrame]);
    const [first, second] = screen.getAllByTestId('problem-item');
    expect(first.querySelector('[data-testid="problem-quick-fix"]')).toBeNull();
    vi.mocked(QuickFixProblem).mockResolvedValue({ problems: [blurry] });
    await act(async () => {
      fireEvent.click(second.querySelector('[data-testid="problem-quick-fix"]') as Element);
    });
    expect(QuickFixProblem).toHaveBeenCalledWith(offFrame);
    expect(screen.getAllByTestId('problem-item')).toHaveLength(1);
    expect(screen.getByTestId('problems-results')).toHaveTextContent('Fixed. Undo brings it back.');
  });

  it('offers once to voice the silent lines, and says how it went', async () => {
    const silent = (event: number): TimelineProblem => ({
      code: 'speech.unvoiced',
      severity: 'warning',
      startTime: '00:00:01.000',
      endTime: '00:00:02.000',
      event,
      values: { speaker: 'narrator' },
    });
    await renderPanel([silent(0), silent(1)]);
    const offers = screen.getAllByTestId('voice-lines-button');
    expect(offers).toHaveLength(1);
    expect(offers[0]).toHaveTextContent('Voice these lines');
    const report = {
      speechLines: 2,
      voiced: 1,
      voicingDisabled: false,
      voicingError: 'connection refused',
      adjustmentError: '',
      voicingErrorCode: 'speech.unreachable',
      voicingErrorValues: { host: '127.0.0.1', port: 50021 },
      adjustmentErrorCode: '',
      adjustmentErrorValues: {},
      usage: { input: 0, output: 0 },
      usageTotal: { input: 0, output: 0 },
    };
    vi.mocked(VoiceTimeline).mockResolvedValueOnce(report);
    await act(async () => fireEvent.click(offers[0]));
    expect(VoiceTimeline).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('problems-results')).toHaveTextContent(
      '1 of 2 speech lines were not voiced: the speech engine at 127.0.0.1:50021 could not be reached.',
    );
    vi.mocked(VoiceTimeline).mockResolvedValueOnce({ ...report, voiced: 2, voicingErrorCode: '' });
    await act(async () => fireEvent.click(screen.getByTestId('voice-lines-button')));
    expect(screen.getByTestId('problems-results')).toHaveTextContent('2 speech lines were voiced.');
  });

  it('says when the model was not shown the frames after "Fix with AI"', async () => {
    await renderPanel([offFrame]);
    vi.mocked(FixTimelineProblems).mockResolvedValue({
      problems: [],
      imagesSent: false,
      before: { timeline: [] },
      patch: [],
      speechLines: 0,
      voiced: 0,
      voicingDisabled: false,
      voicingError: '',
      adjustmentError: '',
      voicingErrorCode: '',
      voicingErrorValues: {},
      adjustmentErrorCode: '',
      adjustmentErrorValues: {},
      usage: { input: 0, output: 0 },
      usageTotal: { input: 0, output: 0 },
    });
    await act(async () => {
      fireEvent.click(screen.getByTestId('problems-fix-with-ai'));
    });
    expect(FixTimelineProblems).toHaveBeenCalledWith([]);
    expect(screen.getByTestId('problems-results')).toHaveTextContent('no problems remain');
    expect(screen.getByTestId('problems-results')).toHaveTextContent(
      'the AI gets the problems as text only',
    );
  });
});
