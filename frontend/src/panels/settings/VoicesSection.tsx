import './voicesSection.css';
import { useState } from 'react';
import { PreviewVoice, RevoiceSpeech } from '../../bridge/backend';
import type { BuiltinVoice, EngineVoice } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { VoiceSettings } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useBuiltinVoices, useEngineVoices, useServerVoices } from '../../voices/useEngineVoices';
import type { ServerVoices } from '../../voices/useEngineVoices';
import {
  BUILTIN_VARIANTS,
  VOICE_SCALES,
  defaultVoice,
  engineOf,
  freeStyle,
  sameVoice,
  speakingLabels,
  staleSpeechLines,
  styleOf,
} from '../../voices/voices';
import type { SpeechEngine, VoiceScale } from '../../voices/voices';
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

/** The scales each engine takes: intonation is VOICEVOX's alone, pitch not a server's. */
function scalesOf(engine: SpeechEngine): readonly VoiceScale[] {
  return VOICE_SCALES.filter(
    (scale) =>
      engine === 'voicevox' ||
      scale.member === 'speedScale' ||
      scale.member === 'volumeScale' ||
      (engine === 'builtin' && scale.member === 'pitchScale'),
  );
}

/** The voice of another engine: a built-in voice from its list, a server's by name. */
function OtherVoiceChoice({
  label,
  voice,
  server,
  builtin,
  onVoice,
}: {
  label: string;
  voice: VoiceSettings;
  server: ServerVoices;
  builtin: BuiltinVoice[];
  onVoice: (voice: VoiceSettings) => void;
}) {
  const { t } = useTranslate();
  const name = voice.voice ?? '';
  const set = (value: string) => onVoice(VoiceSettings.createFrom({ ...voice, voice: value }));
  if (engineOf(voice) === 'speechServer') {
    const listId = `server-voices-${label}`;
    return (
      <label>
        {t('voices.voice_name')}
        <input
          type="text"
          list={listId}
          value={name}
          data-testid={`voice-name-${label}`}
          placeholder="alloy"
          onChange={(event) => set(event.target.value)}
        />
        <datalist id={listId}>
          {server.voices.map((item) => (
            <option key={item} value={item} />
          ))}
        </datalist>
      </label>
    );
  }
  // A built-in voice is its language and, to tell speakers apart, a timbre.
  const [base, variant = ''] = name.split('+');
  const join = (nextBase: string, nextVariant: string) =>
    set(nextVariant === '' ? nextBase : `${nextBase}+${nextVariant}`);
  return (
    <>
      <label>
        {t('voices.voice_name')}
        <select
          value={base}
          data-testid={`voice-name-${label}`}
          onChange={(event) => join(event.target.value, variant)}
        >
          {!builtin.some((item) => item.name === base) && <option value={base}>{base}</option>}
          {builtin.map((item) => (
            <option key={item.name} value={item.name}>
              {`${item.title} (${item.name})`}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t('voices.timbre')}
        <select
          value={variant}
          data-testid={`voice-variant-${label}`}
          onChange={(event) => join(base, event.target.value)}
        >
          <option value="">{t('voices.timbre_usual')}</option>
          {BUILTIN_VARIANTS.map((item) => (
            <option key={item} value={item}>
              {t(item.startsWith('f') ? 'voices.timbre_female' : 'voices.timbre_male', {
                number: item.slice(1),
              })}
            </option>
          ))}
        </select>
      </label>
    </>
  );
}

function VoiceRow({
  label,
  voice,
  engine,
  server,
  builtin,
  loading,
  sample,
  fresh,
  onVoice,
}: {
  label: string;
  voice: VoiceSettings | undefined;
  engine: EngineVoice[];
  server: ServerVoices;
  builtin: BuiltinVoice[];
  /** The engine's voices are still on their way: a style not found yet is not unknown. */
  loading: boolean;
  sample: string;
  /** The voice a label without one is given. */
  fresh: () => VoiceSettings;
  onVoice: (voice: VoiceSettings | undefined) => void;
}) {
  const { t, language } = useTranslate();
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
          data-testid={`voice-choose-${label}`}
          onClick={() => onVoice(fresh())}
        >
          {t('voices.choose')}
        </button>
      </div>
    );
  }
  const kind = engineOf(voice);
  const found = styleOf(engine, voice.styleId);
  const speaker = found?.voice ?? null;
  const switchEngine = (next: SpeechEngine) => {
    // The scales an engine does not take are left behind with it.
    const kept = VoiceSettings.createFrom({ styleId: voice.styleId });
    for (const scale of scalesOf(next)) kept[scale.member] = voice[scale.member];
    if (next === 'voicevox') {
      kept.styleId = freeStyle(engine, []) ?? voice.styleId;
    } else if (next === 'speechServer') {
      kept.engine = next;
      kept.voice = server.voices[0] ?? 'alloy';
    } else {
      kept.engine = next;
      kept.voice = language === 'ja' ? 'ja' : 'en-us';
    }
    onVoice(kept);
  };
  const play = async () => {
    setPlaying(true);
    setProblem(null);
    try {
      // The Japanese sample is not read to a voice of another language.
      const foreign = kind !== 'voicevox' && !(voice.voice ?? '').startsWith('ja');
      const text =
        foreign && sample === t('voices.sample_text') ? t('voices.sample_text_other') : sample;
      const address = await PreviewVoice(voice, text);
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
          {t('voices.engine')}
          <select
            value={kind}
            data-testid={`voice-engine-${label}`}
            onChange={(event) => switchEngine(event.target.value as SpeechEngine)}
          >
            <option value="voicevox">VOICEVOX</option>
            <option value="speechServer" disabled={!server.configured && kind !== 'speechServer'}>
              {t('voices.engine_server')}
            </option>
            <option value="builtin">{t('voices.engine_builtin')}</option>
          </select>
        </label>
        {kind !== 'voicevox' && (
          <OtherVoiceChoice
            label={label}
            voice={voice}
            server={server}
            builtin={builtin}
            onVoice={onVoice}
          />
        )}
        {kind === 'voicevox' && (
          <>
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
                  onVoice(
                    VoiceSettings.createFrom({ ...voice, styleId: Number(event.target.value) }),
                  )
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
          </>
        )}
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
      {kind === 'builtin' && (voice.voice ?? '').startsWith('ja') && (
        <p className="voice-note" data-testid={`voice-builtin-japanese-${label}`}>
          {t('voices.builtin_japanese')}
        </p>
      )}
      <div className="voice-scales">
        {scalesOf(kind).map((scale) => {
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
  const { t, language } = useTranslate();
  const { state: timeline } = useTimelineContext();
  const { state: stored } = useProjectSettingContext();
  const engine = useEngineVoices();
  const server = useServerVoices();
  const builtin = useBuiltinVoices();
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
    setVoice(label, fresh());
    setNewLabel('');
  };
  const fresh = () => defaultVoice(Object.values(voices), engine.voices, server, language);
  // Without a VOICEVOX engine set, the other engines speak: its absence is
  // told only to a label that speaks with it.
  const usesVoicevox = Object.values(voices).some((voice) => engineOf(voice) === 'voicevox');
  const voicevoxOff =
    engine.error !== null &&
    typeof engine.error === 'object' &&
    (engine.error as { code?: unknown }).code === 'speech.not_configured';
  const failure =
    engine.error === null || (voicevoxOff && !usesVoicevox)
      ? null
      : noticeFromError(engine.error, 'voices.engine_failed');
  const serverFailure =
    server.error === null ? null : noticeFromError(server.error, 'voices.server_failed');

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
      {serverFailure !== null && (
        <PanelMessage
          message={{
            type: 'warning',
            text: t(serverFailure.key, serverFailure.values),
            detail: serverFailure.detail,
            action: serverFailure.action,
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
          server={server}
          builtin={builtin}
          loading={engine.loading}
          sample={sample}
          fresh={fresh}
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
          disabled={newLabel.trim() === ''}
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
