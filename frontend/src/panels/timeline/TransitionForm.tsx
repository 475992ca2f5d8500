import './transitionForm.css';
import { useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { Event, EventTransition } from '../../models/timeline';
import type { TransitionSide } from '../../utils/transitions';
import {
  TRANSITION_TYPES,
  durationMilliseconds,
  entryChanges,
  fittedInOut,
  shownEntries,
  transitionName,
} from '../../utils/transitions';
import { readEventTimes } from './timelineMath';
import type { TransitionChoice } from './transitionEdits';
import {
  DEFAULT_SECONDS,
  choiceOf,
  hasInOut,
  withEntryTransition,
  withEventTransition,
} from './transitionEdits';

interface Props {
  event: Event;
  /** A resource's name, for the pictures of an image event. */
  nameOf: (resourceId: string) => string | undefined;
  /** Stores the event with its transitions changed. */
  onChange: (event: Event) => void;
}

interface RowProps {
  id: string;
  label: string;
  side: TransitionSide;
  choice: TransitionChoice;
  /** What is drawn instead when it does not fit, or null. */
  shortenedTo: string | null;
  onChoice: (choice: TransitionChoice) => void;
}

const MIN_SECONDS = 0.1;
const MAX_SECONDS = 10;

/** One transition: its kind (or none) and its length in seconds. */
function TransitionRow({ id, label, side, choice, shortenedTo, onChoice }: RowProps) {
  const { t } = useTranslate();
  // The length as typed; stored when the field is left or Enter is pressed.
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) {
      return;
    }
    const seconds = Number(typed);
    setTyped(null);
    if (Number.isFinite(seconds) && seconds >= MIN_SECONDS && seconds <= MAX_SECONDS) {
      onChoice({ ...choice, seconds });
    }
  };
  return (
    <div className="transition-row" data-testid={`${id}-row`}>
      <label htmlFor={`${id}-type`}>{label}</label>
      <select
        id={`${id}-type`}
        value={choice.type ?? ''}
        data-testid={`${id}-type`}
        onChange={(e) => {
          const type = e.target.value === '' ? null : e.target.value;
          onChoice({ type, seconds: choice.type === null ? DEFAULT_SECONDS : choice.seconds });
        }}
      >
        <option value="">{t('transitions.form.none')}</option>
        {TRANSITION_TYPES[side].map((type) => (
          <option key={type} value={type}>
            {transitionName(side, type, t)}
          </option>
        ))}
        {choice.type !== null && !TRANSITION_TYPES[side].includes(choice.type) && (
          <option value={choice.type}>{transitionName(side, choice.type, t)}</option>
        )}
      </select>
      <input
        type="number"
        min={MIN_SECONDS}
        max={MAX_SECONDS}
        step={0.1}
        disabled={choice.type === null}
        aria-label={t('transitions.form.seconds_of', { what: label })}
        value={typed ?? String(choice.seconds)}
        data-testid={`${id}-seconds`}
        onChange={(e) => setTyped(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            commit();
          }
        }}
      />
      <span className="transition-unit">{t('transitions.form.unit')}</span>
      {shortenedTo !== null && (
        <span className="transition-shortened" role="note" data-testid={`${id}-shortened`}>
          {t('transitions.form.shortened', { drawn: shortenedTo })}
        </span>
      )}
    </div>
  );
}

function inOutOf(event: Event): EventTransition | undefined {
  return event.type === 'image' ? event.image?.transition : event.text?.transition;
}

/**
 * The transitions of one event: how it appears and disappears and, for an
 * image event, how each of its pictures changes in from the one before. Every
 * choice is stored at once; a length when its field is left.
 */
export function TransitionForm({ event, nameOf, onChange }: Props) {
  const { t } = useTranslate();
  if (!hasInOut(event)) {
    return null;
  }
  let times = null;
  try {
    times = readEventTimes(event);
  } catch {
    // Without readable times nothing can be fitted; the choices still work.
  }
  const transition = inOutOf(event);
  const seconds = (milliseconds: number) =>
    t('changes.seconds', { seconds: Math.round(milliseconds) / 1000 });
  const fitted =
    times === null
      ? null
      : fittedInOut(
          durationMilliseconds(transition?.in?.duration),
          durationMilliseconds(transition?.out?.duration),
          times.end - times.start,
        );
  const inOutShortened = (side: 'in' | 'out') =>
    fitted?.shortened && transition?.[side] !== undefined ? seconds(fitted[side]) : null;

  const entries = event.type === 'image' ? (event.image?.resources ?? []) : [];
  const changes = times === null ? [] : entryChanges(entries, times.start, times.end);
  const pictures = shownEntries(entries).slice(1);

  return (
    <div
      className="transition-form"
      role="group"
      aria-label={t('transitions.form.title')}
      data-testid="transition-form"
    >
      {(['in', 'out'] as const).map((side) => (
        <TransitionRow
          key={side}
          id={`transition-${side}`}
          label={t(`transitions.form.${side}`)}
          side={side}
          choice={choiceOf(transition?.[side])}
          shortenedTo={inOutShortened(side)}
          onChoice={(choice) => onChange(withEventTransition(event, side, choice))}
        />
      ))}
      {pictures.map(({ entry, index }) => {
        const change = changes.find((item) => item.index === index);
        const name =
          nameOf(entry.resourceId) ?? t('transitions.form.picture', { number: index + 1 });
        return (
          <TransitionRow
            key={index}
            id={`transition-change-${index}`}
            label={t('transitions.form.before', { picture: name })}
            side="change"
            choice={choiceOf(entry.transition)}
            shortenedTo={change?.shortened ? seconds(2 * change.half) : null}
            onChoice={(choice) => onChange(withEntryTransition(event, index, choice))}
          />
        );
      })}
    </div>
  );
}
