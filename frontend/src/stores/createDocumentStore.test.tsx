import { act, render, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { eventBus } from '../shell/eventBus';
import { capture } from '../test/capture';
import { createDocumentStore } from './createDocumentStore';
import type { LoadState } from './documentState';

// A store of a made-up document, to try the factory by itself.

const CHANGED = 'updateStateNotebook';

interface NotebookState extends LoadState {
  pages: string[];
  title: string;
}

const initialState: NotebookState = { pages: [], title: 'untitled', isLoading: false, error: null };

function notebookStore(load: () => Promise<Partial<NotebookState>>, useStart?: () => void) {
  return createDocumentStore({
    name: 'Notebook',
    initialState,
    changeEvent: CHANGED,
    load,
    loadError: 'load_errors.project',
    useStart,
    actions: (setState, state) => ({
      addPage: (page: string) => setState((s) => ({ ...s, pages: [...s.pages, page] })),
      pageCount: () => state.pages.length,
    }),
  });
}

function mount(store: ReturnType<typeof notebookStore>) {
  const { box, Probe } = capture(store.useStore);
  render(
    <store.Provider>
      <Probe />
    </store.Provider>,
  );
  return box;
}

/** A promise with its settling functions, to let loads overlap. */
function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  const promise = new Promise<T>((settle) => {
    resolve = settle;
  });
  return { promise, resolve };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('createDocumentStore', () => {
  it('starts from the initial state and loads only when the backend announces a change', async () => {
    const load = vi.fn(async () => ({ pages: ['one', 'two'] }));
    const box = mount(notebookStore(load));
    expect(box.current?.state).toEqual(initialState);
    expect(load).not.toHaveBeenCalled();

    act(() => eventBus.emit(CHANGED));
    await waitFor(() => expect(box.current?.state.pages).toEqual(['one', 'two']));
    // Members the load does not answer are kept.
    expect(box.current?.state).toMatchObject({ title: 'untitled', isLoading: false, error: null });
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('shows loading while the document is on its way', async () => {
    const answer = deferred<Partial<NotebookState>>();
    const box = mount(notebookStore(() => answer.promise));
    act(() => eventBus.emit(CHANGED));
    expect(box.current?.state.isLoading).toBe(true);
    await act(async () => answer.resolve({ pages: ['a'] }));
    expect(box.current?.state).toMatchObject({ pages: ['a'], isLoading: false });
  });

  it.each([
    ['an error object', new Error('disk on fire'), 'disk on fire'],
    ['a rejected text', 'session scope not initialized', 'Could not load the project'],
  ])('keeps the document and reports %s when a load fails', async (_, failure, shown) => {
    const load = vi
      .fn<() => Promise<Partial<NotebookState>>>()
      .mockResolvedValueOnce({ pages: ['kept'] })
      .mockRejectedValueOnce(failure);
    const box = mount(notebookStore(load));
    act(() => eventBus.emit(CHANGED));
    await waitFor(() => expect(box.current?.state.pages).toEqual(['kept']));

    act(() => eventBus.emit(CHANGED));
    await waitFor(() => expect(box.current?.state.error).toBe(shown));
    expect(box.current?.state).toMatchObject({ pages: ['kept'], isLoading: false });

    act(() => box.current?.clearError());
    expect(box.current?.state.error).toBeNull();
  });

  it('takes only the latest of overlapping loads', async () => {
    const older = deferred<Partial<NotebookState>>();
    const newer = deferred<Partial<NotebookState>>();
    const load = vi.fn().mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    const box = mount(notebookStore(load));
    act(() => eventBus.emit(CHANGED));
    act(() => eventBus.emit(CHANGED));
    await act(async () => newer.resolve({ pages: ['new'] }));
    await act(async () => older.resolve({ pages: ['old'] }));
    expect(box.current?.state.pages).toEqual(['new']);
  });

  it("gives the store's own operations the current state, and runs its start-up hook", async () => {
    const started = vi.fn();
    const box = mount(notebookStore(vi.fn(), started));
    act(() => box.current?.addPage('first'));
    act(() => box.current?.addPage('second'));
    expect(box.current?.pageCount()).toBe(2);
    expect(started).toHaveBeenCalled();
  });

  it('stops listening when its provider goes', () => {
    const load = vi.fn(async () => ({}));
    const store = notebookStore(load);
    const { unmount } = render(<store.Provider>{null}</store.Provider>);
    unmount();
    act(() => eventBus.emit(CHANGED));
    expect(load).not.toHaveBeenCalled();
  });

  it('refuses to be used outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { Probe } = capture(notebookStore(vi.fn()).useStore);
    expect(() => render(<Probe />)).toThrow(
      'useNotebookContext must be used within a NotebookContextProvider',
    );
  });
});
