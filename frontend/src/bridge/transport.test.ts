import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/i18n';
import { BackendError, callMethod, uploadFiles } from './transport';

function answer(status: number, body: unknown) {
  return vi.fn(
    async (_input: RequestInfo | URL, _init?: RequestInit) =>
      new Response(JSON.stringify(body), { status }),
  );
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('callMethod', () => {
  it('posts the arguments as a JSON array and resolves with the result', async () => {
    const fetchMock = answer(200, { result: { uuid: 'u-1' } });
    vi.stubGlobal('fetch', fetchMock);

    await expect(callMethod('RenderFrame', ['00:00:01.000'])).resolves.toEqual({ uuid: 'u-1' });

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/api/call/RenderFrame');
    expect(init?.method).toBe('POST');
    expect(init?.credentials).toBe('same-origin');
    expect(JSON.parse(init?.body as string)).toEqual(['00:00:01.000']);
  });

  it.each([
    [
      'a method error with its code',
      200,
      {
        error: 'failed to render video: the output folder does not exist: /nowhere',
        code: 'render.output_folder_missing',
        values: { folder: '/nowhere' },
      },
      'render.output_folder_missing',
      { folder: '/nowhere' },
    ],
    ['a refused body', 400, { error: 'expected a JSON array' }, '', {}],
  ])('rejects with the text, code and values on %s', async (_case, status, body, code, values) => {
    vi.stubGlobal('fetch', answer(status, body));
    const failure = await callMethod('RenderVideo', ['/tmp/out.mp4']).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure).toMatchObject({ message: body.error, code, values });
    expect(String(failure)).toBe(body.error);
  });

  it('rejects with the status when the answer carries no error text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 401 })),
    );
    await expect(callMethod('GetProject', [])).rejects.toMatchObject({
      message: 'HTTP 401',
      code: '',
    });
  });

  it('resolves null for a method without result', async () => {
    vi.stubGlobal('fetch', answer(200, { result: null }));
    await expect(callMethod('CreateNewProject', [])).resolves.toBeNull();
  });
});

describe('uploadFiles', () => {
  it('sends every file as a "file" part and resolves with the stored paths', async () => {
    const fetchMock = answer(200, { result: ['/tmp/s/a.png', '/tmp/s/b.mp3'] });
    vi.stubGlobal('fetch', fetchMock);
    const files = [new File(['a'], 'a.png'), new File(['b'], 'b.mp3')];

    await expect(uploadFiles(files)).resolves.toEqual(['/tmp/s/a.png', '/tmp/s/b.mp3']);

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/api/upload');
    const form = init?.body as FormData;
    expect(form.getAll('file').map((f) => (f as File).name)).toEqual(['a.png', 'b.mp3']);
  });

  it('says that the program has stopped when nobody answers', async () => {
    expect(translate('causes.program_stopped')).toMatch(/zelk/);
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))),
    );
    await expect(callMethod('GetProject', [])).rejects.toMatchObject({
      code: 'bridge.unreachable',
      message: translate('causes.program_stopped'),
      values: { message: 'Failed to fetch' },
    });
  });
});
