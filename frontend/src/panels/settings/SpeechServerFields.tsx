import { TestSpeechServer } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { AppSettingsData, SpeechServerConfig } from '../../models/session';
import { ConnectionTestRow } from './ConnectionTestRow';
import { useCountingTest } from './SpeechConnectionTest';

/** "Test connection" for the speech server of the form: it voices a short sentence. */
function SpeechServerTest({ settings }: { settings: AppSettingsData }) {
  const { t } = useTranslate();
  const { testing, result, test } = useCountingTest(() => TestSpeechServer(settings));
  let text = '';
  if (result !== null) {
    if (!result.ok) text = t('model.failed', { reason: result.reason });
    else if (result.count === 0) text = t('settings.speech_server.connected_unlisted');
    else text = t('settings.speech_server.connected', { count: result.count });
  }
  return (
    <ConnectionTestRow
      testing={testing}
      disabled={(settings.speechServer?.baseUrl ?? '').trim() === ''}
      onTest={() => void test()}
      testId="speech-server-test-connection"
      resultTestId="speech-server-connection-result"
      outcome={result === null ? null : { ok: result.ok, text }}
    />
  );
}

/**
 * The OpenAI-compatible speech server: its address, an optional key and
 * model. An empty address is no server (left out of the settings file).
 */
export function SpeechServerFields({
  copy,
  edit,
}: {
  copy: AppSettingsData;
  edit: (change: (draft: AppSettingsData) => void) => void;
}) {
  const { t } = useTranslate();
  const server = copy.speechServer ?? SpeechServerConfig.createFrom({ baseUrl: '' });
  const set = (member: 'baseUrl' | 'apiKey' | 'model', value: string) =>
    edit((draft) => {
      const next = SpeechServerConfig.createFrom({ ...server, [member]: value });
      if (next.apiKey === '') delete next.apiKey;
      if (next.model === '') delete next.model;
      // Nothing typed at all is no server.
      draft.speechServer =
        next.baseUrl === '' && next.apiKey === undefined && next.model === undefined
          ? undefined
          : next;
    });
  return (
    <fieldset className="field-group" data-testid="speech-server-settings">
      <legend>{t('settings.speech_server.title')}</legend>
      <div className="field">
        <label htmlFor="speechServerUrl">{t('settings.speech_server.base_url')}</label>
        <input
          id="speechServerUrl"
          type="text"
          inputMode="url"
          spellCheck={false}
          value={server.baseUrl}
          placeholder="http://127.0.0.1:8880/v1"
          aria-describedby="speechServerUrlHelp"
          onChange={(event) => set('baseUrl', event.target.value)}
        />
        <p id="speechServerUrlHelp" className="help">
          {t('settings.speech_server.base_url_help')}
        </p>
      </div>
      <div className="field">
        <label htmlFor="speechServerKey">{t('settings.speech_server.api_key')}</label>
        <input
          id="speechServerKey"
          type="password"
          autoComplete="off"
          value={server.apiKey ?? ''}
          aria-describedby="speechServerKeyHelp"
          onChange={(event) => set('apiKey', event.target.value)}
        />
        <p id="speechServerKeyHelp" className="help">
          {t('settings.speech_server.api_key_help')}
        </p>
      </div>
      <div className="field">
        <label htmlFor="speechServerModel">{t('settings.speech_server.model')}</label>
        <input
          id="speechServerModel"
          type="text"
          value={server.model ?? ''}
          placeholder="tts-1"
          aria-describedby="speechServerModelHelp"
          onChange={(event) => set('model', event.target.value)}
        />
        <p id="speechServerModelHelp" className="help">
          {t('settings.speech_server.model_help')}
        </p>
      </div>
      <SpeechServerTest settings={copy} />
    </fieldset>
  );
}
