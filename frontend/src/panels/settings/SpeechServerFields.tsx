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

/** The server's fields: the member, the input's id, its texts and its example. */
const SERVER_FIELDS = [
  {
    member: 'baseUrl',
    id: 'speechServerUrl',
    text: 'base_url',
    placeholder: 'http://127.0.0.1:8880/v1',
  },
  { member: 'apiKey', id: 'speechServerKey', text: 'api_key', placeholder: undefined },
  { member: 'model', id: 'speechServerModel', text: 'model', placeholder: 'tts-1' },
] as const;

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
      {SERVER_FIELDS.map((field) => (
        <div className="field" key={field.member}>
          <label htmlFor={field.id}>{t(`settings.speech_server.${field.text}`)}</label>
          <input
            id={field.id}
            type={field.member === 'apiKey' ? 'password' : 'text'}
            inputMode={field.member === 'baseUrl' ? 'url' : undefined}
            autoComplete="off"
            spellCheck={false}
            value={server[field.member] ?? ''}
            placeholder={field.placeholder}
            aria-describedby={`${field.id}Help`}
            onChange={(event) => set(field.member, event.target.value)}
          />
          <p id={`${field.id}Help`} className="help">
            {t(`settings.speech_server.${field.text}_help`)}
          </p>
        </div>
      ))}
      <SpeechServerTest settings={copy} />
    </fieldset>
  );
}
