import './voicesSection.css';
import { useState } from 'react';
import { PreviewVoice, RevoiceSpeech } from '../../bridge/backend';
import type { EngineVoice } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { VoiceSettings } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useEngineVoices } from '../../voices/useEngineVoices';
import {
  VOICE_SCALES,
  freeStyle,
  sameVoice,
  speakingLabels,
  staleSpeechLines,
  styleOf,
} from '../../voices/voices';
import type { VoiceScale } from '../../voices/voices';
import { PanelMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';

type Voices = Record<string, VoiceSettings>;

interface Props {
  /** The voices of the working copy. */
  voices: Voices;
  onVoices: (voices: Voices) => void;
}

function withScale(voice: VoiceSettings, scale: VoiceScale, value: number): VoiceSettings {
  const next = VoiceSettings.createFrom({ ...voice });
  // A scale at the engine's default is left out, as a voice nobody tuned.
  next[scale.member] = Math.abs(value - scale.fallback) < 1e-9 ? undefined : value;
  return next;
}

function VoiceRow({
  label,
  voice,
  engine,
  loading,
  sample,
  onVoice,
}: {
  label: string;
  voice: VoiceSettings | undefined;
  engine: EngineVoice[];
  /** The engine's voices are still on their way: a style not found yet is not unknown. */
  loading: boolean;
  sample: string;
  onVoice: (voice: VoiceSettings | undefined) => void;
}) {
  const { t } = useTranslate();
  const [playing, setPlaying] = useState(false);
  const [problem, setProblem] = useState<Notice | null>(null);
  if (voice === undefined) {
    return (
      <div className="voice-row" data-testid={`voice-row-${label}`}>
        <div className="voice-label">{label}</div>
        <p className="voice-note">{t('voices.not_chosen')}</p>
        <button
          type="button"
          className="button neutral small"
          disabled={engine.length === 0}
          data-testid={`voice-choose-${label}`}
          onClick={() => {
            const style = freeStyle(engine, []);
            if (style !== null) onVoice(VoiceSettings.createFrom({ styleId: style }));
          }}
        >
          {t('voices.choose')}
        </button>
      </div>
    );
  }
  const found = styleOf(engine, voice.styleId);
  const speaker = found?.voice ?? null;
  const play = async () => {
    setPlaying(true);
    setProblem(null);
    try {
      const address = await PreviewVoice(voice, sample);
      await new Audio(address).play().catch(() => {
        // A page that may not play sound yet (no gesture seen) stays silent.
      });
    } catch (error) {
      setProblem(noticeFromError(error, 'voices.preview_failed'));
    } finally {
      setPlaying(false);
    }
  };
  return (
    <div className="voice-row" data-testid={`voice-row-${label}`}>
      <div className="voice-label">{label}</div>
      <div className="voice-choice">
        <label>
          {t('voices.speaker')}
          <select
            value={speaker?.name ?? ''}
            data-testid={`voice-speaker-${label}`}
            onChange={(event) => {
              const chosen = engine.find((item) => item.name === event.target.value);
              const first = chosen?.styles[0];
              if (first !== undefined) {
                onVoice(VoiceSettings.createFrom({ ...voice, styleId: first.id }));
              }
            }}
          >
            {speaker === null && (
              <option value="">
                {loading
                  ? t('voices.loading_voices')
                  : t('voices.unknown_style', { id: voice.styleId })}
              </option>
            )}
            {engine.map((item) => (
              <option key={item.speakerUuid || item.name} value={item.name}>
                {item.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t('voices.style')}
          <select
            value={voice.styleId}
            data-testid={`voice-style-${label}`}
            onChange={(event) =>
              onVoice(VoiceSettings.createFrom({ ...voice, styleId: Number(event.target.value) }))
            }
          >
            {speaker === null && <option value={voice.styleId}>{voice.styleId}</option>}
            {(speaker?.styles ?? []).map((style) => (
              <option key={style.id} value={style.id}>
                {style.name}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          className="button primary small voice-play"
          disabled={playing}
          aria-label={t('voices.play_sample', { label })}
          title={t('voices.play_sample', { label })}
          data-testid={`voice-preview-${label}`}
          onClick={() => void play()}
        >
          {playing ? '…' : '▶'}
        </button>
        <button
          type="button"
          className="button neutral small"
          data-testid={`voice-remove-${label}`}
          onClick={() => onVoice(undefined)}
        >
          {t('voices.remove')}
        </button>
      </div>
      <div className="voice-scales">
        {VOICE_SCALES.map((scale) => {
          const value = voice[scale.member] ?? scale.fallback;
          return (
            <label key={scale.member} className="voice-scale">
              <span>{t(`voices.${scale.member}`)}</span>
              <input
                type="range"
                min={scale.min}
                max={scale.max}
                step={scale.step}
                value={value}
                data-testid={`voice-${scale.member}-${label}`}
                onChange={(event) => onVoice(withScale(voice, scale, Number(event.target.value)))}
              />
              <output>{value.toFixed(2)}</output>
            </label>
          );
        })}
      </div>
      {problem !== null && (
        <PanelMessage
          message={{
            type: 'error',
            text: t(problem.key, problem.values),
            detail: problem.detail,
            action: problem.action,
          }}
        />
      )}
    </div>
  );
}

/** Voicing again the lines whose label has a new voice, from the stored settings. */
function Revoicing({ unsaved }: { unsaved: boolean }) {
  const { t } = useTranslate();
  const { state: timeline } = useTimelineContext();
  const { state: resources } = useResourcesContext();
  const { state: stored } = useProjectSettingContext();
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Notice | null>(null);
  const stale = staleSpeechLines(timeline.timeline, resources.resources, stored.projectSetting);
  if (stale.length === 0 && outcome === null) {
    return null;
  }
  const revoice = async () => {
    setBusy(true);
    setOutcome(null);
    try {
      const report = await RevoiceSpeech();
      setOutcome(
        report.voiced === report.speechLines
          ? { type: 'success', key: 'voices.revoiced', values: { count: report.voiced } }
          : {
              type: 'warning',
              key: 'voices.revoiced_partly',
              values: { count: report.voiced, total: report.speechLines },
              detail: report.voicingError,
            },
      );
    } catch (error) {
      setOutcome(noticeFromError(error, 'voices.revoice_failed'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="voice-revoice" data-testid="voice-revoice">
      {stale.length > 0 && (
        <>
          <span>{t('voices.stale', { count: stale.length })}</span>
          <button
            type="button"
            className="button primary small"
            disabled={busy || unsaved}
            data-testid="voice-revoice-button"
            onClick={() => void revoice()}
          >
            {busy ? t('voices.revoicing') : t('voices.revoice')}
          </button>
          {unsaved && <span className="voice-note">{t('voices.save_first')}</span>}
        </>
      )}
      {outcome !== null && (
        <PanelMessage
          message={{
            type: outcome.type,
            text: t(outcome.key, outcome.values),
            detail: outcome.detail,
            action: outcome.action,
          }}
        />
      )}
    </div>
  );
}

/**
 * The voices of the project's speaker labels: the labels the timeline uses
 * and those stored, each with a voice of the engine, its four scales and a
 * sample to hear; a new label can be added before any line uses it.
 */
export function VoicesSection({ voices, onVoices }: Props) {
  const { t } = useTranslate();
  const { state: timeline } = useTimelineContext();
  const { state: stored } = useProjectSettingContext();
  const engine = useEngineVoices();
  const [sample, setSample] = useState(() => t('voices.sample_text'));
  const [newLabel, setNewLabel] = useState('');
  const labels = [...speakingLabels(timeline.timeline)];
  for (const label of Object.keys(voices)) {
    if (!labels.includes(label)) labels.push(label);
  }
  const storedVoices = stored.projectSetting?.voices ?? {};
  const unsaved =
    Object.keys(storedVoices).length !== Object.keys(voices).length ||
    Object.entries(voices).some(
      ([label, voice]) =>
        storedVoices[label] === undefined || !sameVoice(storedVoices[label], voice),
    );
  const setVoice = (label: string, voice: VoiceSettings | undefined) => {
    const next: Voices = { ...voices };
    if (voice === undefined) delete next[label];
    else next[label] = voice;
    onVoices(next);
  };
  const addLabel = () => {
    const label = newLabel.trim();
    if (label === '' || labels.includes(label)) return;
    const taken = Object.values(voices).map((voice) => voice.styleId);
    const style = freeStyle(engine.voices, taken);
    if (style === null) return;
    setVoice(label, VoiceSettings.createFrom({ styleId: style }));
    setNewLabel('');
  };
  const failure =
    engine.error === null ? null : noticeFromError(engine.error, 'voices.engine_failed');

  return (
    <fieldset className="field-group voices-section" data-testid="voices-section">
      <legend>{t('voices.title')}</legend>
      <p className="voice-note">{t('voices.help')}</p>
      {failure !== null && (
        <PanelMessage
          message={{
            type: 'warning',
            text: t(failure.key, failure.values),
            detail: failure.detail,
            action: failure.action,
          }}
        />
      )}
      <label className="voice-sample">
        {t('voices.sample_label')}
        <input
          type="text"
          value={sample}
          data-testid="voice-sample-text"
          onChange={(event) => setSample(event.target.value)}
        />
      </label>
      {labels.length === 0 && <p className="voice-note">{t('voices.none')}</p>}
      {labels.map((label) => (
        <VoiceRow
          key={label}
          label={label}
          voice={voices[label]}
          engine={engine.voices}
          loading={engine.loading}
          sample={sample}
          onVoice={(voice) => setVoice(label, voice)}
        />
      ))}
      <div className="voice-add">
        <input
          type="text"
          value={newLabel}
          placeholder={t('voices.new_label')}
          aria-label={t('voices.new_label')}
          data-testid="voice-new-label"
          onChange={(event) => setNewLabel(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              addLabel();
            }
          }}
        />
        <button
          type="button"
          className="button neutral small"
          disabled={newLabel.trim() === '' || engine.voices.length === 0}
          data-testid="voice-add"
          onClick={addLabel}
        >
          {t('voices.add')}
        </button>
      </div>
      <Revoicing unsaved={unsaved} />
    </fieldset>
  );
}
