import { useEffect, useState } from 'react';
import { GetAppSettings, GetProjectSetting, GetTimeline, GetVoices } from '../bridge/backend';
import { useTranslate } from '../i18n/i18n';
import { engineOf, voiceCredits } from './voices';
import type { CreditNames } from './voices';

/** The credit lines of the voices the open project's speech uses; none when it cannot tell. */
export async function loadVoiceCredits(names?: (server: string) => CreditNames): Promise<string[]> {
  const [timeline, settings] = await Promise.all([GetTimeline(), GetProjectSetting()]);
  const voices = Object.values(settings?.voices ?? {});
  if (voices.length === 0) {
    return [];
  }
  // The VOICEVOX engine is asked only when one of its voices speaks.
  const usesVoicevox = voices.some((voice) => engineOf(voice) === 'voicevox');
  const engine = usesVoicevox ? await GetVoices().catch(() => []) : [];
  // A server's voice is credited with the server that spoke it.
  const usesServer = voices.some((voice) => engineOf(voice) === 'speechServer');
  const server = usesServer ? ((await GetAppSettings())?.speechServer?.baseUrl ?? '') : '';
  return voiceCredits(timeline, settings, engine, names?.(server));
}

/**
 * The credits a rendered video owes its voices ("VOICEVOX:四国めたん"), with
 * a button that copies them for the video's description. Read afresh for
 * each finished video (`video`); shows nothing without voices.
 */
export function VoiceCredits({ video }: { video: string }) {
  const { t } = useTranslate();
  const [credits, setCredits] = useState<string[]>([]);
  // Which video's credits were copied: a new video shows "Copy" again.
  const [copiedFor, setCopiedFor] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    loadVoiceCredits((server) => ({
      speechServer: (voice) => t('voices.credit_server', { voice, server }),
      builtin: (voice) => t('voices.credit_builtin', { voice }),
    }))
      .then((lines) => {
        if (current) setCredits(lines);
      })
      .catch((error: unknown) => {
        // Without the engine the voices cannot be named: no credits shown.
        console.warn('Failed to name the voices for their credits:', error);
        if (current) setCredits([]);
      });
    return () => {
      current = false;
    };
    // Read again for a new video only; the names follow the language then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [video]);
  if (credits.length === 0) {
    return null;
  }
  const text = credits.join('\n');
  return (
    <div className="voice-credits" data-testid="voice-credits">
      <div className="bold">{t('voices.credits_title')}</div>
      <p className="voice-credits-help">{t('voices.credits_help')}</p>
      <pre data-testid="voice-credit-lines">{text}</pre>
      <button
        type="button"
        className="button small neutral"
        data-testid="copy-credits"
        onClick={() => {
          navigator.clipboard
            .writeText(text)
            .then(() => setCopiedFor(video))
            .catch((error: unknown) => console.warn('Failed to copy the credits:', error));
        }}
      >
        {copiedFor === video ? t('voices.copied') : t('voices.copy')}
      </button>
    </div>
  );
}
