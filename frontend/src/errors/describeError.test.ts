import { describe, expect, it } from 'vitest';
import { BackendError } from '../bridge/transport';
import { describeError } from './describeError';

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
    // The explanation follows the code, whatever the text says.
    [new BackendError('Claude APIキーが設定されていません'), null],
    ['a plain text from an older caller', null],
    [new BackendError('…', 'some.code_the_page_does_not_know'), null],
  ])('explains %s by its code', (error, expected) => {
    expect(describeError(error)).toEqual(expected);
  });
});
