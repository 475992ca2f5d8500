import './clipForm.css';
import { useTranslate } from '../../i18n/i18n';
import type { Event } from '../../models/timeline';
import { CommittedNumber } from './CommittedNumber';
import { fadesOf, shortenedFades, withFades } from './soundFades';
import { readEventTimes } from './timelineMath';

interface Props {
  event: Event;
  /** An audio resource's length in ms, when known. */
  lengthOf: (resourceId: string) => number | undefined;
  /** Stores the event with its fades changed. */
  onChange: (event: Event) => void;
}

/** The longest fade the form takes, in seconds. */
const MAX_FADE_SECONDS = 60;

/**
 * How the selected audio event fades in from silence and out to it. Each
 * length is stored when its field is left, as one step to undo; 0 is no fade.
 */
export function SoundForm({ event, lengthOf, onChange }: Props) {
  const { t } = useTranslate();
  const audio = event.type === 'audio' ? event.audio : undefined;
  if (audio === undefined) {
    return null;
  }
  const fades = fadesOf(audio);
  let played = 0;
  try {
    const times = readEventTimes(event);
    played = times === null ? 0 : times.end - times.start;
  } catch {
    // Without readable times nothing can be fitted; the fields still work.
  }
  const recording = lengthOf(audio.resourceId);
  if (recording !== undefined && recording > 0) {
    played = played > 0 ? Math.min(played, recording) : recording;
  }
  const shortened = shortenedFades(audio, played);
  const seconds = (milliseconds: number) =>
    t('changes.seconds', { seconds: Math.round(milliseconds) / 1000 });
  return (
    <div className="clip-form" role="group" aria-label={t('sound.title')} data-testid="sound-form">
      <div className="clip-row">
        {(['in', 'out'] as const).map((side) => (
          <CommittedNumber
            key={side}
            label={t(`sound.fade_${side}`)}
            value={fades[`${side}Ms`] / 1000}
            min={0}
            max={MAX_FADE_SECONDS}
            step={0.1}
            unit={t('sound.seconds')}
            testId={`sound-fade-${side}`}
            onValue={(value) =>
              onChange(withFades(event, { ...fades, [`${side}Ms`]: value * 1000 }))
            }
          />
        ))}
        {shortened !== null && (
          <span className="clip-unit" role="note" data-testid="sound-fades-shortened">
            {t('sound.shortened', {
              fadeIn: seconds(shortened.inMs),
              fadeOut: seconds(shortened.outMs),
            })}
          </span>
        )}
      </div>
    </div>
  );
}
