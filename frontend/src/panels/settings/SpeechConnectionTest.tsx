import { useState } from 'react';
import { TestSpeechConnection } from '../../bridge/backend';
import { describeError, errorText } from '../../errors/describeError';
import { useTranslate } from '../../i18n/i18n';
import type { AppSettingsData } from '../../models/session';
import { ConnectionTestRow } from './ConnectionTestRow';

/**
 * "Test connection" for the speech engine at the form's address, saved or
 * not: it lists the engine's voices and has it voice a short sentence.
 */
/** What a test that counts voices found: how many, or the reason it failed. */
export type CountingOutcome = { ok: true; count: number } | { ok: false; reason: string } | null;

/**
 * Runs a connection test that answers a list, and keeps what it found: the
 * number of entries, or the failure explained in the user's language.
 */
export function useCountingTest(run: () => Promise<unknown[]>): {
  testing: boolean;
  result: CountingOutcome;
  test: () => Promise<void>;
} {
  const { t } = useTranslate();
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<CountingOutcome>(null);
  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      const found = await run();
      setResult({ ok: true, count: found.length });
    } catch (failure) {
      const described = describeError(failure);
      setResult({
        ok: false,
        reason: described === null ? errorText(failure) : t(described.key, described.values),
      });
    } finally {
      setTesting(false);
    }
  };
  return { testing, result, test };
}

export function SpeechConnectionTest({ settings }: { settings: AppSettingsData }) {
  const { t } = useTranslate();
  const { testing, result, test } = useCountingTest(() => TestSpeechConnection(settings));
  return (
    <ConnectionTestRow
      testing={testing}
      disabled={settings.voicevox.host.trim() === ''}
      onTest={() => void test()}
      testId="speech-test-connection"
      resultTestId="speech-connection-result"
      outcome={
        result === null
          ? null
          : {
              ok: result.ok,
              text: result.ok
                ? t('settings.voicevox.connected', { count: result.count })
                : t('model.failed', { reason: result.reason }),
            }
      }
    />
  );
}
