import { describe, expect, it } from 'vitest';
import { describeError } from './describeError';

describe('describeError', () => {
  it.each([
    [
      'the project name is too long: 201 characters (at most 200)',
      { key: 'causes.project_name_too_long', values: { count: 201, max: 200 } },
    ],
    [
      'the project name may not contain control or text-direction characters (U+202E at character 5)',
      { key: 'causes.project_name_forbidden', values: { character: 'U+202E', position: 5 } },
    ],
    ['something nobody knows', null],
  ])('explains %s', (text, expected) => {
    expect(describeError(text)).toEqual(expected);
  });
});
