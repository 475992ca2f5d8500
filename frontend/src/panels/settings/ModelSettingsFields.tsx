import { useEffect, useRef, useState } from 'react';
import { ConnectionTestRow } from './ConnectionTestRow';
import { ListModels, ModelAddressFromEnvironment, TestModelConnection } from '../../bridge/backend';
import { errorText } from '../../errors/describeError';
import { useTranslate } from '../../i18n/i18n';
import type { AppSettingsData } from '../../models/session';
import type { Notice } from '../PanelMessage';

export const PROVIDER_ANTHROPIC = 'anthropic';
export const PROVIDER_OPENAI = 'openai-compatible';
export const DEFAULT_ANTHROPIC_MODEL = 'claude-sonnet-4-20250514';

interface Props {
  copy: AppSettingsData;
  edit: (change: (draft: AppSettingsData) => void) => void;
  /** A refused save whose cause is the model settings, shown here. */
  error: Notice | null;
}

type TestResult = { ok: true; model: string } | { ok: false; reason: string };

/** Provider, model and server of the language model, with a connection test. */
export function ModelSettingsFields({ copy, edit, error }: Props) {
  const { t } = useTranslate();
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<TestResult | null>(null);
  const openai = copy.claude.provider === PROVIDER_OPENAI;
  // The models the server offers, asked for when the field is first entered
  // with these provider, address and key; typing any other name stays possible.
  const [offered, setOffered] = useState<string[]>([]);
  // The address ANTHROPIC_BASE_URL sets for this run outranks the field's.
  const [environmentAddress, setEnvironmentAddress] = useState('');
  useEffect(() => {
    ModelAddressFromEnvironment().then(setEnvironmentAddress, () => setEnvironmentAddress(''));
  }, []);
  const askedFor = useRef('');
  const listModels = () => {
    const settings = JSON.stringify([
      copy.claude.provider,
      copy.claude.baseUrl,
      copy.claude.apiKey,
    ]);
    if (settings === askedFor.current) {
      return;
    }
    askedFor.current = settings;
    ListModels(copy).then(setOffered, (failure: unknown) => {
      console.warn('The server did not list its models:', failure);
      setOffered([]);
    });
  };

  const change = (member: 'provider' | 'model' | 'baseUrl', value: string) => {
    setResult(null);
    edit((draft) => {
      draft.claude[member] = value;
    });
  };

  // The values in the form, saved or not.
  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      const answer = await TestModelConnection(copy);
      setResult({ ok: true, model: answer.replace(/^connected: /, '') });
    } catch (failure) {
      setResult({ ok: false, reason: errorText(failure) });
    } finally {
      setTesting(false);
    }
  };

  return (
    <fieldset className={`field-group${error ? ' invalid' : ''}`} data-testid="model-settings">
      <legend>{t('model.title')}</legend>
      <div className="field">
        <label htmlFor="modelProvider">{t('model.provider')}</label>
        <select
          id="modelProvider"
          value={openai ? PROVIDER_OPENAI : PROVIDER_ANTHROPIC}
          onChange={(event) => change('provider', event.target.value)}
        >
          <option value={PROVIDER_ANTHROPIC}>{t('model.provider_anthropic')}</option>
          <option value={PROVIDER_OPENAI}>{t('model.provider_openai')}</option>
        </select>
      </div>
      <div className="field">
        <label htmlFor="modelName">{t('model.name')}</label>
        <input
          id="modelName"
          type="text"
          spellCheck={false}
          value={copy.claude.model ?? ''}
          placeholder={openai ? 'llama3.1' : DEFAULT_ANTHROPIC_MODEL}
          aria-describedby="modelNameHelp"
          list="modelNameOptions"
          autoComplete="off"
          onFocus={listModels}
          onChange={(event) => change('model', event.target.value)}
          data-testid="model-name"
        />
        <datalist id="modelNameOptions" data-testid="model-options">
          {offered.map((model) => (
            <option key={model} value={model} />
          ))}
        </datalist>
        {offered.length > 0 && (
          <p className="help" data-testid="model-offered">
            {t('model.offered', { count: offered.length })}
          </p>
        )}
        <p id="modelNameHelp" className="help">
          {openai
            ? t('model.name_help_openai')
            : t('model.name_help_anthropic', { model: DEFAULT_ANTHROPIC_MODEL })}
        </p>
      </div>
      <div className="field">
        <label htmlFor="modelBaseUrl">{t('model.address')}</label>
        <input
          id="modelBaseUrl"
          type="text"
          spellCheck={false}
          value={copy.claude.baseUrl ?? ''}
          placeholder={
            openai ? 'http://127.0.0.1:11434/v1' : environmentAddress || 'https://api.anthropic.com'
          }
          aria-invalid={error !== null}
          aria-describedby="modelBaseUrlHelp"
          onChange={(event) => change('baseUrl', event.target.value)}
        />
        {error && (
          <p className="field-error" data-testid="model-error">
            {t(error.key, error.values)}
          </p>
        )}
        <p id="modelBaseUrlHelp" className="help" data-testid="model-address-help">
          {openai
            ? t('model.address_help_openai')
            : environmentAddress
              ? t('model.address_from_environment', { address: environmentAddress })
              : t('model.address_help_anthropic')}
        </p>
      </div>
      <ConnectionTestRow
        testing={testing}
        onTest={() => void test()}
        testId="test-connection"
        resultTestId="connection-result"
        outcome={
          result === null
            ? null
            : {
                ok: result.ok,
                text: result.ok
                  ? t('model.connected', { model: result.model })
                  : t('model.failed', { reason: result.reason }),
              }
        }
      />
    </fieldset>
  );
}
