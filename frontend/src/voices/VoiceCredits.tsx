import { useEffect, useState } from 'react';
import { GetProjectSetting, GetTimeline, GetVoices } from '../bridge/backend';
import { useTranslate } from '../i18n/i18n';
import { voiceCredits } from './voices';

/** The credit lines of the voices the open project's speech uses; none when it cannot tell. */
export async function loadVoiceCredits(): Promise<string[]> {
  const [timeline, settings] = await Promise.all([GetTimeline(), GetProjectSetting()]);
  if (Object.keys(settings?.voices ?? {}).length === 0) {
    return [];
  }
  return voiceCredits(timeline, settings, await GetVoices());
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
    loadVoiceCredits()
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
