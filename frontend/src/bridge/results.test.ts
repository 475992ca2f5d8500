import { describe, expect, expectTypeOf, it, vi } from 'vitest';
import type { BridgeResults } from './methods';
import type { ProjectSummary, TimelineHistoryState } from './results';
import { callMethod } from './transport';

// The results' types come from the backend's tables; the type check (which
// compiles this file) refuses a result used as what it is not.
describe('method results', () => {
  it('are typed by what each method answers', () => {
    expectTypeOf<BridgeResults['GetTimelineHistory']>().toEqualTypeOf<TimelineHistoryState>();
    expectTypeOf<BridgeResults['ListProjects']>().toEqualTypeOf<ProjectSummary[]>();
    expectTypeOf<BridgeResults['CloseProject']>().toEqualTypeOf<null>();
    // @ts-expect-error a count of steps is not a text
    expectTypeOf<BridgeResults['GetTimelineHistory']['undo']>().toEqualTypeOf<string>();
    // @ts-expect-error a listed project has no such member
    expectTypeOf<ProjectSummary['title']>().toBeString();
  });

  it('reach the caller as the backend wrote them', async () => {
    const answer = { result: { undo: 2, redo: 0 } };
    const fetched = vi
      .spyOn(globalThis, 'fetch')
      .mockResolvedValue(new Response(JSON.stringify(answer), { status: 200 }));
    try {
      const history = await callMethod('GetTimelineHistory', []);
      expect(history.undo + history.redo).toBe(2);
      expect(fetched).toHaveBeenCalledWith('/api/call/GetTimelineHistory', expect.anything());
    } finally {
      fetched.mockRestore();
    }
  });
});
