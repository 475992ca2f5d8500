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
export function SpeechConnectionTest({ settings }: { settings: AppSettingsData }) {
  const { t } = useTranslate();
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<
    { ok: true; count: number } | { ok: false; reason: string } | null
  >(null);
  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      const voices = await TestSpeechConnection(settings);
      setResult({ ok: true, count: voices.length });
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
