import { useEffect, useMemo, useState } from 'react';
import { EstimateRendering, UpdateProjectSetting } from '../../bridge/backend';
import type { RenderingCost } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { ProjectSettingData, RenderSettings, SubtitleChoice } from '../../models/session';
import { useProjectContext } from '../../stores/ProjectContext';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { sizeText } from '../../utils/size';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { clockText } from '../progressText';

// The choices of a rendering that the project remembers: its quality preset,
// with what each costs, and the subtitles written with the video.

export const QUALITIES = ['draft', 'standard', 'high'] as const;
export type Quality = (typeof QUALITIES)[number];

const SUBTITLES = ['srt', 'vtt', 'track'] as const;
type SubtitleKind = (typeof SUBTITLES)[number];

/** The render member as stored: defaults (standard, no subtitles) left out. */
export function storedRender(
  quality: Quality,
  subtitles: SubtitleChoice,
): RenderSettings | undefined {
  const chosen: Partial<Record<SubtitleKind, boolean>> = {};
  for (const kind of SUBTITLES) {
    if (subtitles[kind] === true) {
      chosen[kind] = true;
    }
  }
  const hasSubtitles = Object.keys(chosen).length > 0;
  if (quality === 'standard' && !hasSubtitles) {
    return undefined;
  }
  return RenderSettings.createFrom({
    ...(quality !== 'standard' ? { quality } : {}),
    ...(hasSubtitles ? { subtitles: chosen } : {}),
  });
}

function qualityOf(render: RenderSettings | undefined): Quality {
  const quality = render?.quality;
  return quality === 'draft' || quality === 'high' ? quality : 'standard';
}

/** The quality presets and subtitle files of the open project, saved as soon as chosen. */
export function RenderChoices({ disabled }: { disabled: boolean }) {
  const { t } = useTranslate();
  const { state: settingState, updateProjectSetting } = useProjectSettingContext();
  const { state: projectState } = useProjectContext();
  const { state: timelineState } = useTimelineContext();
  const [costs, setCosts] = useState<RenderingCost[]>([]);
  const [failure, setFailure] = useState<Notice | null>(null);
  const setting = settingState.projectSetting;
  const quality = qualityOf(setting?.render);
  const subtitles = setting?.render?.subtitles ?? SubtitleChoice.createFrom({});

  // One request for each state of what the estimates follow (the video's
  // content, size and quality and the last rendering); it is estimating
  // until the latest has answered (the backend samples the video, a second
  // or so). A request that a newer one replaced answers nothing worth
  // showing (the backend stops its sample).
  const request = useMemo(
    () => ({ setting, project: projectState.project, timeline: timelineState.timeline }),
    [setting, projectState.project, timelineState.timeline],
  );
  const [answered, setAnswered] = useState<object | null>(null);
  const estimating = answered !== request;
  useEffect(() => {
    let current = true;
    EstimateRendering().then(
      (list) => {
        if (current) {
          setCosts(list);
          setAnswered(request);
        }
      },
      (error: unknown) => {
        if (current) {
          console.warn('Failed to estimate the rendering:', error);
          setAnswered(request);
        }
      },
    );
    return () => {
      current = false;
    };
  }, [request]);

  const save = async (nextQuality: Quality, nextSubtitles: SubtitleChoice) => {
    if (setting === null) {
      return;
    }
    const next = ProjectSettingData.createFrom(JSON.parse(JSON.stringify(setting)) as unknown);
    next.render = storedRender(nextQuality, nextSubtitles);
    setFailure(null);
    try {
      await UpdateProjectSetting(next);
      updateProjectSetting(next);
    } catch (error) {
      console.error('Failed to save the rendering choices:', error);
      setFailure(noticeFromError(error, 'rendering.choice_failed'));
    }
  };

  const measured = costs.some((cost) => cost.measured);
  const sampled = costs.some((cost) => cost.sampled);
  const basis = estimating
    ? 'rendering.cost_estimating'
    : measured
      ? 'rendering.cost_measured'
      : sampled
        ? 'rendering.cost_sampled'
        : 'rendering.cost_rough';
  return (
    <>
      <fieldset className="render-choice" disabled={disabled || setting === null}>
        <legend className="bold">{t('rendering.quality')}</legend>
        {QUALITIES.map((name) => {
          const cost = costs.find((item) => item.quality === name);
          return (
            <label key={name} className="render-option" data-testid={`quality-${name}`}>
              <input
                type="radio"
                name="render-quality"
                value={name}
                checked={quality === name}
                onChange={() => void save(name, subtitles)}
              />
              <span className="render-option-text">
                <span className="render-option-name">{t(`rendering.quality_options.${name}`)}</span>
                <span className="render-option-help">{t(`rendering.quality_help.${name}`)}</span>
                {cost !== undefined && (
                  <span
                    className={`render-option-cost${estimating ? ' render-option-cost-stale' : ''}`}
                    data-testid={`quality-cost-${name}`}
                  >
                    {t('rendering.cost', {
                      time: clockText(cost.seconds),
                      size: sizeText(cost.bytes),
                    })}
                  </span>
                )}
              </span>
            </label>
          );
        })}
        {(costs.length > 0 || estimating) && (
          <p className="help" data-testid="quality-cost-basis">
            {t(basis)}
          </p>
        )}
      </fieldset>
      <fieldset className="render-choice" disabled={disabled || setting === null}>
        <legend className="bold">{t('rendering.subtitles')}</legend>
        {SUBTITLES.map((kind) => (
          <label key={kind} className="render-option" data-testid={`subtitles-${kind}`}>
            <input
              type="checkbox"
              checked={subtitles[kind] === true}
              onChange={(event) =>
                void save(
                  quality,
                  SubtitleChoice.createFrom({ ...subtitles, [kind]: event.target.checked }),
                )
              }
            />
            <span>{t(`rendering.subtitles_${kind}`)}</span>
          </label>
        ))}
      </fieldset>
      <NoticeMessage notice={failure} />
    </>
  );
}
