import { describe, expect, expectTypeOf, it, vi } from 'vitest';
import { AI_PROGRESS, MENU_COMMAND } from '../bridge/eventNames';
import type { AIProgress } from '../bridge/eventPayloads';
import { EventBus } from './eventBus';

type Forward = (...data: unknown[]) => void;

/** A fake shell that records subscriptions and can deliver events. */
function fakeShell() {
  const active = new Map<string, Forward[]>();
  const subscribe = vi.fn((name: string, callback: Forward) => {
    active.set(name, [...(active.get(name) ?? []), callback]);
    return () =>
      active.set(
        name,
        (active.get(name) ?? []).filter((c) => c !== callback),
      );
  });
  const deliver = (name: string, ...data: unknown[]) =>
    (active.get(name) ?? []).forEach((callback) => callback(...data));
  const count = (name: string) => (active.get(name) ?? []).length;
  return { subscribe, deliver, count };
}

describe('EventBus', () => {
  it('subscribes once per name and calls every listener with the first data value', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    const first = vi.fn();
    const second = vi.fn();

    bus.on('updateStateSession', first);
    bus.on('updateStateSession', second);
    shell.deliver('updateStateSession', { uuid: 'abc' }, 'ignored');

    expect(shell.subscribe).toHaveBeenCalledTimes(1);
    expect(first).toHaveBeenCalledExactlyOnceWith({ uuid: 'abc' });
    expect(second).toHaveBeenCalledExactlyOnceWith({ uuid: 'abc' });
  });

  it('ends the subscription when the last listener leaves', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    const a = vi.fn();
    const offA = bus.on('updateStateTimeline', a);
    const b = vi.fn();
    bus.on('updateStateTimeline', b);

    offA();
    expect(shell.count('updateStateTimeline')).toBe(1);
    bus.off('updateStateTimeline', b);
    expect(shell.count('updateStateTimeline')).toBe(0);
  });

  it('calls a listener registered after the only one was removed once per event', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    bus.on('updateStateResources', vi.fn())();
    const fresh = vi.fn();
    bus.on('updateStateResources', fresh);

    shell.deliver('updateStateResources');

    expect(fresh).toHaveBeenCalledTimes(1);
    expect(shell.subscribe).toHaveBeenCalledTimes(2);
  });

  it('falls back to local delivery when the shell cannot subscribe', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const bus = new EventBus(() => {
      throw new Error('no shell');
    });
    const listener = vi.fn();
    const off = bus.on('openApplicationSettingTab', listener);

    bus.emit('openApplicationSettingTab');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0][0]).toContain('openApplicationSettingTab');
    expect(log.mock.calls[0][0]).toContain('local fallback');

    off();
    bus.emit('openApplicationSettingTab');
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('does not deliver local emits to listeners subscribed through the shell', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    const listener = vi.fn();
    bus.on('updateStateProject', listener);
    bus.emit('updateStateProject');
    expect(listener).not.toHaveBeenCalled();
  });

  // The type check (which compiles this file) holds a listener to what its
  // event carries.
  it('hands a listener what its event carries', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    const progress = vi.fn((data: AIProgress) => expectTypeOf(data).toEqualTypeOf<AIProgress>());
    bus.on(AI_PROGRESS, progress);
    bus.on(MENU_COMMAND, (command) => expectTypeOf(command).toBeString());
    bus.on('notAnEventOfTheBackend', (data) => expectTypeOf(data).toBeUnknown());
    // @ts-expect-error the menu's command is a name, not a progress
    bus.on(MENU_COMMAND, (data: AIProgress) => data.done);

    shell.deliver(AI_PROGRESS, { stage: 'voicing', attempt: 0, done: 1, total: 2 });
    expect(progress).toHaveBeenCalledExactlyOnceWith({
      stage: 'voicing',
      attempt: 0,
      done: 1,
      total: 2,
    });
  });

  it('removeAll drops every listener and subscription', () => {
    const shell = fakeShell();
    const bus = new EventBus(shell.subscribe);
    const listener = vi.fn();
    bus.on('a', listener);
    bus.on('b', listener);
    bus.removeAll();
    shell.deliver('a');
    shell.deliver('b');
    expect(listener).not.toHaveBeenCalled();
    expect(shell.count('a') + shell.count('b')).toBe(0);
  });
});
