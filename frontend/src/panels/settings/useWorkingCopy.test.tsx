import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useWorkingCopy } from './useWorkingCopy';
import type { WorkingCopyOptions } from './useWorkingCopy';

interface Doc {
  name: string;
  size: number;
}

const copyDoc = (doc: Doc): Doc => ({ ...doc });

function mount(stored: Doc | null, options: Partial<WorkingCopyOptions<Doc>> = {}) {
  const save = vi.fn<(copy: Doc) => Promise<void>>().mockResolvedValue(undefined);
  const hook = renderHook(
    ({ stored }: { stored: Doc | null }) =>
      useWorkingCopy<Doc>({
        stored,
        copy: copyDoc,
        save,
        savedText: 'texts.settings_saved',
        failedText: 'texts.settings_save_failed',
        ...options,
      }),
    { initialProps: { stored } },
  );
  return { ...hook, save };
}

describe('useWorkingCopy', () => {
  it('edits a copy of the stored document and goes back to it on cancel', () => {
    const stored = { name: 'clip', size: 1 };
    const { result } = mount(stored);
    expect(result.current.copy).toEqual(stored);
    expect(result.current.copy).not.toBe(stored);
    expect(result.current.dirty).toBe(false);

    act(() =>
      result.current.edit((draft) => {
        draft.size = 2;
      }),
    );
    expect(result.current.copy).toEqual({ name: 'clip', size: 2 });
    expect(result.current.dirty).toBe(true);
    expect(stored.size).toBe(1);

    act(() => result.current.cancel());
    expect(result.current.copy).toEqual(stored);
    expect(result.current.dirty).toBe(false);
  });

  it('is clean again when an edit brings back the stored values', () => {
    const { result } = mount({ name: 'clip', size: 1 });
    act(() => result.current.edit((draft) => void (draft.size = 5)));
    act(() => result.current.edit((draft) => void (draft.size = 1)));
    expect(result.current.dirty).toBe(false);
  });

  it.each([
    ['clean', false],
    ['edited', true],
  ])('takes a new stored document when %s, and starts the fields again', (_, edited) => {
    const { result, rerender } = mount({ name: 'old', size: 1 });
    if (edited) {
      act(() => result.current.edit((draft) => void (draft.name = 'typed')));
    }
    act(() => result.current.validity.set('size', false));
    const revision = result.current.validity.revision;

    rerender({ stored: { name: 'new', size: 3 } });
    expect(result.current.copy).toEqual({ name: 'new', size: 3 });
    expect(result.current.dirty).toBe(false);
    expect(result.current.validity.allValid).toBe(true);
    expect(result.current.validity.revision).not.toBe(revision);
  });

  it('edits the blank document while nothing is stored, or nothing without one', async () => {
    const blank = mount(null, { blank: () => ({ name: 'default', size: 30 }) });
    expect(blank.result.current.copy).toEqual({ name: 'default', size: 30 });
    expect(blank.result.current.dirty).toBe(false);

    const none = mount(null);
    expect(none.result.current.copy).toBeNull();
    act(() => none.result.current.edit((draft) => void (draft.size = 1)));
    await act(() => none.result.current.save());
    expect(none.result.current.copy).toBeNull();
    expect(none.save).not.toHaveBeenCalled();
  });

  it('saves the working copy and says so, showing that it is busy meanwhile', async () => {
    let finish: () => void = () => {};
    const { result, save } = mount({ name: 'clip', size: 1 });
    save.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    act(() => result.current.edit((draft) => void (draft.size = 4)));

    let saving: Promise<void> = Promise.resolve();
    act(() => {
      saving = result.current.save();
    });
    expect(result.current.saving).toBe(true);
    expect(save).toHaveBeenCalledWith({ name: 'clip', size: 4 });
    await act(async () => {
      finish();
      await saving;
    });
    expect(result.current.saving).toBe(false);
    expect(result.current.success).toEqual({ type: 'success', key: 'texts.settings_saved' });
    expect(result.current.error).toBeNull();
  });

  it('keeps every edit when the save is refused, by a field or by the backend', async () => {
    const { result, save } = mount({ name: 'clip', size: 1 });
    act(() => result.current.edit((draft) => void (draft.size = 9)));

    act(() => result.current.validity.set('size', false));
    await act(() => result.current.save());
    expect(save).not.toHaveBeenCalled();
    expect(result.current.error).toEqual({ type: 'error', key: 'validation.fix_fields' });

    act(() => result.current.validity.set('size', true));
    save.mockRejectedValueOnce('disk full');
    await act(() => result.current.save());
    expect(result.current.error).toMatchObject({
      type: 'error',
      key: 'texts.settings_save_failed',
    });
    expect(result.current.success).toBeNull();
    expect(result.current.copy).toEqual({ name: 'clip', size: 9 });
    expect(result.current.dirty).toBe(true);

    act(() => result.current.cancel());
    expect(result.current.error).toBeNull();
  });
});
