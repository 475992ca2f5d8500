import { useState } from 'react';
import { SelectFFmpegExecutable } from '../../bridge/backend';
import { changeLanguage, useTranslate } from '../../i18n/i18n';
import type { AppSettingsData } from '../../models/session';
import { useRuntimeMode } from '../../shell/runtime';
import { useAppSettingsContext } from '../../stores/AppSettingsContext';
import { messageOr } from '../../utils/errors';
import { parsePort } from '../../utils/fieldRules';
import { FormLoading, FormMessages } from './FormMessages';
import { copyAppSettings, saveAppSettings } from './saveSettings';

/** Edits the application settings in a working copy, saved as a whole. */
export function AppSettingsForm() {
  const { t } = useTranslate();
  const mode = useRuntimeMode();
  const { state, updateAppSettings } = useAppSettingsContext();
  const [source, setSource] = useState(state.appSettings);
  const [copy, setCopy] = useState(() =>
    state.appSettings === null ? null : copyAppSettings(state.appSettings),
  );
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);

  // A new stored document replaces the working copy.
  if (state.appSettings !== source) {
    setSource(state.appSettings);
    setCopy(state.appSettings === null ? null : copyAppSettings(state.appSettings));
  }

  if (state.isLoading || copy === null) {
    return <FormLoading />;
  }

  const edit = (change: (draft: AppSettingsData) => void) => {
    const next = copyAppSettings(copy);
    change(next);
    setCopy(next);
  };

  const selectFFmpeg = async () => {
    try {
      const path = await SelectFFmpegExecutable();
      if (path !== '') {
        edit((draft) => {
          draft.ffmpeg.executablePath = path;
        });
      }
    } catch (failure) {
      setError(messageOr(failure, 'ファイル選択に失敗しました'));
    }
  };

  const save = async () => {
    setError(null);
    setSuccess(null);
    setSaving(true);
    try {
      await saveAppSettings(copy);
      updateAppSettings(copy);
      setSuccess('設定が保存されました');
    } catch (failure) {
      setError(messageOr(failure, '設定の保存に失敗しました'));
    } finally {
      setSaving(false);
    }
  };

  const cancel = () => {
    setCopy(state.appSettings === null ? null : copyAppSettings(state.appSettings));
    setError(null);
    setSuccess(null);
  };

  return (
    <div className="settings-scroll" data-testid="panel-app-settings">
      <form
        className="settings-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <FormMessages error={error} success={success} />
        <div className="field">
          <label htmlFor="language">{t('settings.language')}</label>
          <select
            id="language"
            value={copy.language}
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
          <label htmlFor="claudeApiKey">{t('settings.claude_api_key')}</label>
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
              {showKey ? 'Hide' : 'Show'}
            </button>
          </div>
        </div>
        <div className="field">
          <label htmlFor="ffmpegPath">{t('settings.ffmpeg.title')}</label>
          <div className="field-row">
            <input
              id="ffmpegPath"
              type="text"
              value={copy.ffmpeg.executablePath}
              placeholder="/usr/bin/ffmpeg"
              aria-describedby="ffmpegPathHelp"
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
          <div className="field">
            <label htmlFor="voicevoxPort">{t('settings.voicevox.port')}</label>
            <input
              id="voicevoxPort"
              type="number"
              min={1}
              max={65535}
              value={copy.voicevox.port}
              aria-describedby="voicevoxPortHelp"
              onChange={(event) => {
                const port = parsePort(event.target.value);
                if (port !== null) {
                  edit((draft) => {
                    draft.voicevox.port = port;
                  });
                }
              }}
            />
            <p id="voicevoxPortHelp" className="help">
              {t('settings.voicevox.port_help')}
            </p>
          </div>
        </fieldset>
        <div className="form-buttons">
          <button type="button" className="button neutral" onClick={cancel} disabled={saving}>
            {t('settings.cancel')}
          </button>
          <button
            type="submit"
            className="button primary"
            disabled={saving}
            data-testid="settings-save"
          >
            {saving ? '保存中...' : t('settings.save')}
          </button>
        </div>
      </form>
    </div>
  );
}
