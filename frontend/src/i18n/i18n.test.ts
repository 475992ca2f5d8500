import { afterEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, detectLanguage, translate } from './i18n';
import type { TranslationKey } from './i18n';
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
    for (const [language, dictionary] of [
      ['en', en],
      ['ja', ja],
    ] as const) {
      changeLanguage(language);
      for (const key of keys(dictionary)) {
        expect(translate(key as TranslationKey).trim(), `${language} ${key}`).not.toBe('');
        expect(translate(key as TranslationKey), `${language} ${key}`).not.toBe(key);
      }
    }
  });

  it('keep the fixed Japanese texts of the panels exactly', () => {
    changeLanguage('ja');
    expect(translate('texts.resources_count', { count: 2 })).toBe('リソース数: 2');
    expect(translate('texts.ai_hint')).toBe('Ctrl/Cmd + Enter で生成');
    expect(translate('texts.selected_count', { count: 3 })).toBe('選択済み: 3枚');
    expect(translate('texts.settings_save_failed')).toBe('設定の保存に失敗しました');
    expect(translate('load_errors.project')).toBe('Project取得エラーが発生しました');
  });

  it('insert values without HTML escaping', () => {
    expect(translate('timeline.event_summary.audio', { resourceId: '<a&b>' })).toBe('Audio: <a&b>');
  });

  it('fall back to the base language of a regional tag', () => {
    changeLanguage('ja-JP');
    expect(translate('timeline.title')).toBe('タイムライン');
  });
});

describe('the language detected from the browser', () => {
  it.each([
    [['de-DE', 'en-GB'], 'en-GB'],
    [['fr', 'ja-JP', 'en'], 'ja-JP'],
    [['de', 'fr'], 'en'],
    [[], 'en'],
  ])('of the preferences %j is %s', (preferred, expected) => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(preferred);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(preferred[0] ?? '');
    expect(detectLanguage()).toBe(expected);
  });
});
