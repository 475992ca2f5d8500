import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { SelectFFmpegExecutable } from '../../bridge/backend';
import { previewTheme } from '../../components/ThemeApplier';
import { changeLanguage, currentLanguage, detectLanguage, useTranslate } from '../../i18n/i18n';
import { useRuntimeMode } from '../../shell/runtime';
import { useAppSettingsContext } from '../../stores/AppSettingsContext';
import { checkPort } from '../../utils/fieldRules';
import { noticeFromError } from '../PanelMessage';
import { FormLoading, SettingsForm } from './SettingsForm';
import { ModelSettingsFields, PROVIDER_OPENAI } from './ModelSettingsFields';
import { NumberField } from './NumberField';
import { SpeechConnectionTest } from './SpeechConnectionTest';
import { SpeechServerFields } from './SpeechServerFields';
import { copyAppSettings, saveAppSettings } from './saveSettings';
import { useWorkingCopy } from './useWorkingCopy';

/** Edits the application settings in a working copy, saved as a whole. */
export function AppSettingsForm() {
  const { t, language } = useTranslate();
  const mode = useRuntimeMode();
  const { state, updateAppSettings } = useAppSettingsContext();
  const form = useWorkingCopy({
    stored: state.appSettings,
    copy: copyAppSettings,
    save: async (copy) => {
      await saveAppSettings(copy);
      updateAppSettings(copy);
    },
    savedText: 'texts.settings_saved',
    failedText: 'texts.settings_save_failed',
  });
  const [showKey, setShowKey] = useState(false);
  const { copy, edit, error, setError, validity } = form;

  // The language and theme chosen here show at once; until saved, Cancel and
  // closing the form go back to the stored ones.
  const storedLanguage = state.appSettings?.language ?? '';
  const restoreStored = () => {
    previewTheme(null);
    const language = storedLanguage !== '' ? storedLanguage : detectLanguage();
    if (currentLanguage() !== language) {
      changeLanguage(language);
    }
  };
  const restoreRef = useRef(restoreStored);
  useLayoutEffect(() => {
    restoreRef.current = restoreStored;
  });
  useEffect(() => () => restoreRef.current(), []);
  // A saved document is the stored one: nothing left to preview.
  useEffect(() => previewTheme(null), [state.appSettings]);

  if (state.isLoading || copy === null) {
    return <FormLoading />;
  }

  const selectFFmpeg = async () => {
    try {
      const path = await SelectFFmpegExecutable();
      if (path !== '') {
        edit((draft) => {
          draft.ffmpeg.executablePath = path;
        });
      }
    } catch (failure) {
      setError(noticeFromError(failure, 'texts.file_select_failed'));
    }
  };

  const ffmpegError = error?.field === 'ffmpeg' ? error : null;
  const modelError = error?.field === 'model' ? error : null;

  return (
    <SettingsForm
      testId="panel-app-settings"
      form={{
        ...form,
        cancel: () => {
          form.cancel();
          restoreStored();
        },
      }}
    >
      <div className="field">
        <label htmlFor="language">{t('settings.language')}</label>
        <select
          id="language"
          // No stored choice yet: the language the interface follows now.
          value={copy.language !== '' ? copy.language : language.split('-')[0]}
          onChange={(event) => {
            const language = event.target.value;
            changeLanguage(language);
            edit((draft) => {
              draft.language = language;
            });
          }}
        >
          <option value="ja">{t('settings.language_options.ja')}</option>
          <option value="en">{t('settings.language_options.en')}</option>
        </select>
      </div>
      <div className="field">
        <label htmlFor="theme">{t('settings.theme')}</label>
        <select
          id="theme"
          value={copy.theme}
          onChange={(event) => {
            const theme = event.target.value;
            previewTheme(theme);
            edit((draft) => {
              draft.theme = theme;
            });
          }}
        >
          <option value="light">{t('settings.theme_options.light')}</option>
          <option value="dark">{t('settings.theme_options.dark')}</option>
          <option value="auto">{t('settings.theme_options.auto')}</option>
        </select>
      </div>
      <div className="field">
        <label htmlFor="claudeApiKey">
          {copy.claude.provider === PROVIDER_OPENAI
            ? t('model.api_key_optional')
            : t('settings.claude_api_key')}
        </label>
        <div className="field-row">
          <input
            id="claudeApiKey"
            type={showKey ? 'text' : 'password'}
            autoComplete="off"
            spellCheck={false}
            value={copy.claude.apiKey}
            placeholder="sk-ant-..."
            onChange={(event) => {
              const apiKey = event.target.value;
              edit((draft) => {
                draft.claude.apiKey = apiKey;
              });
            }}
          />
          <button
            type="button"
            className="button neutral"
            aria-pressed={showKey}
            aria-controls="claudeApiKey"
            onClick={() => setShowKey(!showKey)}
            data-testid="toggle-api-key"
          >
            {showKey ? t('texts.hide_key') : t('texts.show_key')}
          </button>
        </div>
      </div>
      <ModelSettingsFields copy={copy} edit={edit} error={modelError} />
      <label className="check-row">
        <input
          id="reviewAfterGenerating"
          type="checkbox"
          checked={copy.reviewAfterGenerating !== false}
          onChange={(event) => {
            const on = event.target.checked;
            edit((draft) => {
              // Left out of the stored file while on, as by default.
              draft.reviewAfterGenerating = on ? undefined : false;
            });
          }}
          data-testid="review-after-generating"
        />
        {t('problems.review_setting')}
      </label>
      <div className={`field${ffmpegError ? ' invalid' : ''}`}>
        <label htmlFor="ffmpegPath">{t('settings.ffmpeg.title')}</label>
        <div className="field-row">
          <input
            id="ffmpegPath"
            type="text"
            value={copy.ffmpeg.executablePath}
            placeholder="/usr/bin/ffmpeg"
            aria-invalid={ffmpegError !== null}
            aria-describedby={ffmpegError ? 'ffmpegPathError ffmpegPathHelp' : 'ffmpegPathHelp'}
            onChange={(event) => {
              const path = event.target.value;
              edit((draft) => {
                draft.ffmpeg.executablePath = path;
              });
            }}
          />
          {mode !== 'browser' && (
            <button type="button" className="button neutral" onClick={() => void selectFFmpeg()}>
              {t('settings.ffmpeg.select_file')}
            </button>
          )}
        </div>
        {ffmpegError && (
          <p id="ffmpegPathError" className="field-error" data-testid="ffmpegPath-error">
            {t(ffmpegError.key, ffmpegError.values)}
          </p>
        )}
        <p id="ffmpegPathHelp" className="help">
          {t('settings.ffmpeg.path_help')}
        </p>
      </div>
      <fieldset className="field-group">
        <legend>{t('settings.voicevox.title')}</legend>
        <div className="field">
          <label htmlFor="voicevoxHost">{t('settings.voicevox.host')}</label>
          <input
            id="voicevoxHost"
            type="text"
            value={copy.voicevox.host}
            placeholder={t('settings.voicevox.host_placeholder')}
            aria-describedby="voicevoxHostHelp"
            onChange={(event) => {
              const host = event.target.value;
              edit((draft) => {
                draft.voicevox.host = host;
              });
            }}
          />
          <p id="voicevoxHostHelp" className="help">
            {t('settings.voicevox.host_help')}
          </p>
        </div>
        <NumberField
          key={validity.revision}
          id="voicevoxPort"
          label={t('settings.voicevox.port')}
          value={copy.voicevox.port}
          min={1}
          max={65535}
          check={checkPort}
          onValidity={validity.set}
          onValue={(port) =>
            edit((draft) => {
              draft.voicevox.port = port;
            })
          }
          help={t('settings.voicevox.port_help')}
        />
        <SpeechConnectionTest settings={copy} />
      </fieldset>
      <SpeechServerFields copy={copy} edit={edit} />
    </SettingsForm>
  );
}
