import './clipForm.css';
import { useTranslate } from '../../i18n/i18n';
import type { Event } from '../../models/timeline';
import type { ClipSettings } from './clipEdits';
import { clipEntries, clipSettingsOf, withClipSettings } from './clipEdits';
import { CommittedNumber } from './CommittedNumber';

interface Props {
  event: Event;
  /** A resource's name. */
  nameOf: (resourceId: string) => string | undefined;
  /** A clip's length in ms, when known. */
  lengthOf: (resourceId: string) => number | undefined;
  /** Stores the event with a clip's settings changed. */
  onChange: (event: Event) => void;
}

/**
 * How each clip of the selected image event plays: from where in the clip,
 * how loud, and whether it starts again at its end. Each change is stored at
 * once, as one step to undo.
 */
export function ClipForm({ event, nameOf, lengthOf, onChange }: Props) {
  const { t } = useTranslate();
  const clips = clipEntries(event);
  if (clips.length === 0) {
    return null;
  }
  return (
    <div className="clip-form" role="group" aria-label={t('clips.title')} data-testid="clip-form">
      {clips.map(({ entry, index }) => {
        const settings = clipSettingsOf(entry);
        const set = (change: Partial<ClipSettings>) =>
          onChange(withClipSettings(event, index, { ...settings, ...change }));
        const length = lengthOf(entry.resourceId);
        const name = nameOf(entry.resourceId) ?? t('clips.numbered', { number: index + 1 });
        return (
          <div className="clip-row" key={index} data-testid={`clip-entry-${index}`}>
            <span className="clip-name">{t('clips.name', { name })}</span>
            <CommittedNumber
              label={t('clips.trim_start')}
              value={settings.trimStartMs / 1000}
              min={0}
              max={length === undefined ? undefined : length / 1000}
              step={0.1}
              unit={t('clips.seconds')}
              testId="clip-trim-start"
              onValue={(seconds) => set({ trimStartMs: Math.round(seconds * 1000) })}
            />
            <CommittedNumber
              label={t('clips.volume')}
              value={Math.round(settings.volume * 100)}
              min={0}
              max={100}
              step={5}
              unit="%"
              testId="clip-volume"
              onValue={(percent) => set({ volume: percent / 100 })}
            />
            <label className="clip-field">
              <input
                type="checkbox"
                checked={settings.loop}
                data-testid="clip-loop"
                onChange={(e) => set({ loop: e.target.checked })}
              />
              {t('clips.loop')}
            </label>
          </div>
        );
      })}
    </div>
  );
}
