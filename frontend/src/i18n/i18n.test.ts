import { afterEach, describe, expect, it } from 'vitest';
import { changeLanguage, translate } from './i18n';
import { en } from './en';
import { ja } from './ja';

function keys(value: object, prefix = ''): string[] {
  return Object.entries(value).flatMap(([key, child]) =>
    typeof child === 'string' ? [`${prefix}${key}`] : keys(child as object, `${prefix}${key}.`),
  );
}

afterEach(() => changeLanguage('en'));

describe('interface texts', () => {
  it.each([
    ['en', 'Image: 3 items'],
    ['ja', '画像: 3個'],
  ])('fill the image summary with a count of 3 in %s', (language, expected) => {
    changeLanguage(language);
    expect(translate('timeline.event_summary.image', { count: 3 })).toBe(expected);
  });

  it('hold the same keys in both languages, each with a text', () => {
    expect(keys(ja)).toEqual(keys(en));
    for (const dictionary of [en, ja]) {
      for (const key of keys(dictionary)) {
        expect(translate(key as Parameters<typeof translate>[0]).length, key).toBeGreaterThan(0);
      }
    }
  });

  it('insert values without HTML escaping', () => {
    expect(translate('timeline.event_summary.audio', { resourceId: '<a&b>' })).toBe('Audio: <a&b>');
  });

  it('fall back to the base language of a regional tag', () => {
    changeLanguage('ja-JP');
    expect(translate('timeline.title')).toBe('タイムライン');
  });
});
