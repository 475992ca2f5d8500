import i18next from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';
import { en } from './en';
import type { TranslationKey } from './en';
import { ja } from './ja';

// The translation service. The rest of the interface reaches i18next only
// through this module.

export type { TranslationKey };
export type TranslationValues = Record<string, string | number>;
export type Translate = (key: TranslationKey, values?: TranslationValues) => string;

const SUPPORTED = ['ja', 'en'];

/**
 * The first of the web view's preferred languages that the interface speaks
 * (Japanese or English), or English when it speaks none of them.
 */
export function detectLanguage(): string {
  const preferred =
    typeof navigator === 'undefined'
      ? []
      : [...(navigator.languages ?? []), navigator.language].filter(Boolean);
  for (const language of preferred) {
    if (SUPPORTED.includes(language.split('-')[0].toLowerCase())) {
      return language;
    }
  }
  return 'en';
}

let started = false;

/** Sets up the translation service; must run before anything is drawn. */
export function initI18n(options: { debug?: boolean; language?: string } = {}): void {
  if (started) {
    return;
  }
  started = true;
  void i18next.use(initReactI18next).init({
    resources: { en: { translation: en }, ja: { translation: ja } },
    lng: options.language ?? detectLanguage(),
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    debug: options.debug ?? false,
    initAsync: false,
    returnNull: false,
  });
}

/** Switches the interface language at once. */
export function changeLanguage(language: string): void {
  void i18next.changeLanguage(language);
}

/** The language in force. */
export function currentLanguage(): string {
  return i18next.language;
}

/** The lookup in one given language, whatever the interface shows now. */
export function translatorFor(language: string): Translate {
  const fixed = i18next.getFixedT(language);
  return (key, values) => fixed(key, values ?? {});
}

/** Looks a key up outside of a component. */
export const translate: Translate = (key, values) => i18next.t(key, values ?? {});

/** The lookup for a component; the component redraws when the language changes. */
export function useTranslate(): { t: Translate; language: string } {
  const { t, i18n } = useTranslation();
  const typed: Translate = (key, values) => t(key, values ?? {});
  return { t: typed, language: i18n.language };
}

/** Subscribes to language changes; returns the function that ends it. */
export function onLanguageChanged(listener: (language: string) => void): () => void {
  i18next.on('languageChanged', listener);
  return () => i18next.off('languageChanged', listener);
}
