import { useTranslate } from '../../i18n/i18n';
import { useCaptionCheckIfAny } from '../../stores/CaptionCheckContext';

// The shapes and sizes a project's video usually takes; any other size can be
// typed in the fields above.

export interface FormatPreset {
  format: string;
  label: string;
  width: number;
  height: number;
}

export const FORMAT_PRESETS: FormatPreset[] = [
  { format: '16:9', label: '1920x1080 (Full HD)', width: 1920, height: 1080 },
  { format: '16:9', label: '1280x720 (HD)', width: 1280, height: 720 },
  { format: '16:9', label: '854x480 (480p)', width: 854, height: 480 },
  { format: '9:16', label: '1080x1920 (9:16)', width: 1080, height: 1920 },
  { format: '1:1', label: '1080x1080 (1:1)', width: 1080, height: 1080 },
  { format: '4:5', label: '1080x1350 (4:5)', width: 1080, height: 1350 },
];

const FORMATS = [...new Set(FORMAT_PRESETS.map((preset) => preset.format))];

/** "9:16" when the size has one of the presets' shapes, else null. */
export function formatOf(width: number, height: number): string | null {
  for (const format of FORMATS) {
    const [w, h] = format.split(':').map(Number);
    if (height > 0 && Math.abs(width / height - w / h) < 0.01) {
      return format;
    }
  }
  return null;
}

/**
 * The presets by shape, the one in use marked; choosing one replaces width
 * and height and keeps the frame rate. The timeline's numbers are fractions of
 * the frame, so everything keeps its place; captions that no longer fit are
 * warned of.
 */
export function FormatPresets({
  width,
  height,
  legend,
  onChoose,
}: {
  width: number;
  height: number;
  legend: string;
  onChoose: (preset: FormatPreset) => void;
}) {
  const { t } = useTranslate();
  const check = useCaptionCheckIfAny();
  const format = formatOf(width, height);
  const offFrame = check?.overflowing.size ?? 0;
  return (
    <fieldset className="field-group">
      <legend>{legend}</legend>
      <p className="help" data-testid="current-format">
        {t('settings.format', { format: format ?? t('settings.format_free', { width, height }) })}
      </p>
      {FORMATS.map((shape) => (
        <div className="preset-row" key={shape}>
          <span className="format-name">{shape}</span>
          {FORMAT_PRESETS.filter((preset) => preset.format === shape).map((preset) => {
            const current = preset.width === width && preset.height === height;
            return (
              <button
                type="button"
                key={preset.label}
                className={`button neutral${current ? ' active' : ''}`}
                aria-pressed={current}
                onClick={() => onChoose(preset)}
                data-testid={`format-${preset.width}x${preset.height}`}
              >
                {preset.label}
              </button>
            );
          })}
        </div>
      ))}
      {offFrame > 0 && (
        <p className="field-warning" role="status" data-testid="format-caption-warning">
          ⚠ {t('captions.format_off_frame', { count: offFrame })}
        </p>
      )}
    </fieldset>
  );
}

/** The frame rates videos are usually made at. */
export const FRAME_RATE_PRESETS = [24, 25, 30, 60];

/** The usual frame rates as buttons, the one in use marked. */
export function FrameRatePresets({
  fps,
  onChoose,
}: {
  fps: number;
  onChoose: (fps: number) => void;
}) {
  const { t } = useTranslate();
  return (
    <div className="preset-row" role="group" aria-label={t('settings.frame_rate')}>
      <span className="format-name">fps</span>
      {FRAME_RATE_PRESETS.map((rate) => (
        <button
          type="button"
          key={rate}
          className={`button neutral${rate === fps ? ' active' : ''}`}
          aria-pressed={rate === fps}
          onClick={() => onChoose(rate)}
          data-testid={`fps-${rate}`}
        >
          {t('settings.fps_preset', { fps: rate })}
        </button>
      ))}
    </div>
  );
}
