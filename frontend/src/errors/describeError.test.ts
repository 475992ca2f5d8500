import { describe, expect, it } from 'vitest';
import { BackendError } from '../bridge/transport';
import { describeError, failureMessage } from './describeError';

describe('describeError', () => {
  it.each([
    [
      new BackendError(
        'the project name is too long: 201 characters (at most 200)',
        'project.name_too_long',
        {
          count: 201,
          max: 200,
        },
      ),
      { key: 'causes.project_name_too_long', values: { count: 201, max: 200 } },
    ],
    [
      new BackendError('…', 'speech.unreachable', {
        host: '127.0.0.1',
        port: 50021,
        message: 'refused',
      }),
      {
        key: 'causes.speech_unreachable',
        values: { address: '127.0.0.1:50021' },
        action: 'app-settings',
        field: 'voicevox',
      },
    ],
    [
      new BackendError('…', 'render.output_folder_missing', { folder: '/nowhere' }),
      { key: 'causes.output_folder_missing', values: { folder: '/nowhere' }, field: 'output' },
    ],
    [
      new BackendError('…', 'settings.out_of_range', {
        field: 'captions.style.fontSize',
        value: '900',
        minimum: '8',
        maximum: '400',
      }),
      {
        key: 'causes.out_of_range',
        values: { field: 'captions.style.fontSize', minimum: '8', maximum: '400' },
      },
    ],
    // A value with no range (a word or a colour) is named as it was given.
    [
      new BackendError('…', 'settings.out_of_range', {
        field: 'captions.style.position',
        value: 'left',
        minimum: '',
        maximum: '',
      }),
      { key: 'causes.not_allowed', values: { field: 'captions.style.position', value: 'left' } },
    ],
    [
      new BackendError('…', 'resource.too_large', {
        path: '/photos/huge.jpg',
        size: '65500×65500 (4290 megapixels)',
        limit: '100 megapixels',
      }),
      {
        key: 'causes.resource_too_large',
        values: {
          path: '/photos/huge.jpg',
          size: '65500×65500 (4290 megapixels)',
          limit: '100 megapixels',
        },
      },
    ],
    [
      new BackendError('…', 'speech.invalid_audio', { seconds: 601 }),
      { key: 'causes.speech_invalid_audio', values: { seconds: 601 } },
    ],
    [
      new BackendError('…', 'speech.invalid_audio', { message: 'the sample rate is 1 Hz' }),
      { key: 'causes.speech_unusable_audio', values: { message: 'the sample rate is 1 Hz' } },
    ],
    [
      new BackendError('…', 'speech.settings_unreadable'),
      { key: 'causes.speech_settings_unreadable' },
    ],
    [new BackendError('…', 'speech.not_saved'), { key: 'causes.speech_not_saved' }],
    [
      new BackendError('…', 'model.invalid_answer', { message: 'a line of over 1 MiB' }),
      { key: 'causes.unreadable_answer' },
    ],
    [
      new BackendError('…', 'model.invalid_answer', { attempts: 3, message: 'x' }),
      { key: 'causes.invalid_answer', values: { attempts: 3 } },
    ],
    [
      new BackendError('…', 'render.subtitles_unwritable', { path: '/videos/clip.srt' }),
      { key: 'causes.subtitles_unwritable', values: { path: '/videos/clip.srt' }, field: 'output' },
    ],
    [
      new BackendError('unknown method: NoSuchMethod', 'bridge.unknown_method', {
        method: 'NoSuchMethod',
      }),
      { key: 'causes.unknown_method', values: { method: 'NoSuchMethod' } },
    ],
    [
      new BackendError('failed to render video: rendering cancelled', 'render.cancelled'),
      { key: 'causes.render_cancelled' },
    ],
    // The explanation follows the code, whatever the text says.
    [new BackendError('Claude APIキーが設定されていません'), null],
    ['a plain text from an older caller', null],
    [new BackendError('…', 'some.code_the_page_does_not_know'), null],
  ])('explains %s by its code', (error, expected) => {
    expect(describeError(error)).toEqual(expected);
  });
});

describe('failureMessage', () => {
  const translate = (key: string, values?: Record<string, unknown>) =>
    `${key}${values ? ` ${JSON.stringify(values)}` : ''}`;

  it('says the program has stopped when the page cannot reach it', () => {
    // What the transport makes of a fetch that finds nobody listening.
    const unreachable = new BackendError('Failed to fetch', 'bridge.unreachable');
    expect(failureMessage(translate, unreachable, 'projects.failed')).toBe(
      'causes.program_stopped',
    );
  });

  it('explains a known code, and shows the text of any other failure in the fallback', () => {
    const tooLong = new BackendError('…', 'project.name_too_long', { count: 201, max: 200 });
    expect(failureMessage(translate, tooLong, 'projects.failed')).toBe(
      'causes.project_name_too_long {"count":201,"max":200}',
    );
    expect(failureMessage(translate, new Error('disk full'), 'editor.save_failed')).toBe(
      'editor.save_failed {"error":"disk full"}',
    );
  });
});
