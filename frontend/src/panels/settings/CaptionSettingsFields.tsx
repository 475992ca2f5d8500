import { useTranslate } from '../../i18n/i18n';
import { CaptionSettings, CaptionStyle } from '../../models/session';
import { NumberField } from './NumberField';
import type { FieldCheck } from '../../utils/fieldRules';

// The captions the program draws for the project's voiced speech lines: on or
// off, the highlight of the phrase being spoken and the style. Members left at
// their defaults are left out of the document.

export const CAPTION_SIZE_LIMITS = { min: 8, max: 400 };
const OUTLINES = [undefined, 0, 2, 4, 6, 8, 10, 12] as const;
const POSITIONS = ['bottom', 'middle', 'top'] as const;
const DEFAULT_HIGHLIGHT = 'FFD400';

/** A caption font size: 0 (chosen from the frame) or a whole number within the limits. */
export function checkCaptionSize(text: string): FieldCheck {
  const value = /^\s*\d+\s*$/.test(text) ? Number.parseInt(text, 10) : null;
  return value !== null &&
    (value === 0 || (value >= CAPTION_SIZE_LIMITS.min && value <= CAPTION_SIZE_LIMITS.max))
    ? { ok: true, value }
    : { ok: false, key: 'validation.size_range', values: CAPTION_SIZE_LIMITS };
}

/** "FFD400" ↔ "#ffd400", as a colour field holds it. */
const toField = (colour: string | undefined, fallback: string) =>
  `#${(colour ?? fallback).toLowerCase()}`;
const fromField = (value: string) => value.replace('#', '').toUpperCase();

function ColourField({
  id,
  label,
  value,
  onChange,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (colour: string) => void;
}) {
  return (
    <div className="field colour-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="color"
        value={value}
        onChange={(event) => onChange(fromField(event.target.value))}
      />
    </div>
  );
}

interface Props {
  captions: CaptionSettings | undefined;
  /** Changes a copy of the captions; an empty result is stored as none. */
  onChange: (change: (captions: CaptionSettings, style: CaptionStyle) => void) => void;
  onValidity: (id: string, valid: boolean) => void;
  revision: number;
}

export function CaptionSettingsFields({ captions, onChange, onValidity, revision }: Props) {
  const { t } = useTranslate();
  const style = captions?.style;
  const speech = captions?.speech === true;
  const highlight = captions?.highlight;
  return (
    <fieldset className="field-group" data-testid="caption-settings">
      <legend>{t('settings.captions_title')}</legend>
      <label className="check-row">
        <input
          id="captionSpeech"
          type="checkbox"
          checked={speech}
          onChange={(event) =>
            onChange((draft) => {
              draft.speech = event.target.checked ? true : undefined;
            })
          }
        />
        {t('settings.captions_speech')}
      </label>
      <p className="help">{t('settings.captions_help')}</p>
      <label className="check-row">
        <input
          id="captionHighlight"
          type="checkbox"
          checked={highlight !== undefined}
          onChange={(event) =>
            onChange((draft) => {
              draft.highlight = event.target.checked ? DEFAULT_HIGHLIGHT : undefined;
            })
          }
        />
        {t('settings.captions_highlight')}
      </label>
      <div className="caption-fields">
        {highlight !== undefined && (
          <ColourField
            id="captionHighlightColor"
            label={t('settings.captions_highlight_color')}
            value={toField(highlight, DEFAULT_HIGHLIGHT)}
            onChange={(colour) =>
              onChange((draft) => {
                draft.highlight = colour;
              })
            }
          />
        )}
        <NumberField
          key={`captionFontSize-${revision}`}
          id="captionFontSize"
          label={t('settings.captions_font_size')}
          value={style?.fontSize ?? 0}
          min={0}
          max={CAPTION_SIZE_LIMITS.max}
          check={checkCaptionSize}
          onValidity={onValidity}
          onValue={(value) =>
            onChange((_, draft) => {
              draft.fontSize = value === 0 ? undefined : value;
            })
          }
        />
        <ColourField
          id="captionFontColor"
          label={t('settings.captions_font_color')}
          value={toField(style?.fontColor, 'FFFFFF')}
          onChange={(colour) =>
            onChange((_, draft) => {
              draft.fontColor = colour === 'FFFFFF' ? undefined : colour;
            })
          }
        />
        <ColourField
          id="captionOutlineColor"
          label={t('settings.captions_outline_color')}
          value={toField(style?.outlineColor, '000000')}
          onChange={(colour) =>
            onChange((_, draft) => {
              draft.outlineColor = colour === '000000' ? undefined : colour;
            })
          }
        />
        <div className="field">
          <label htmlFor="captionOutlineWidth">{t('settings.captions_outline_width')}</label>
          <select
            id="captionOutlineWidth"
            value={style?.outlineWidth ?? 'auto'}
            onChange={(event) =>
              onChange((_, draft) => {
                draft.outlineWidth =
                  event.target.value === 'auto' ? undefined : Number(event.target.value);
              })
            }
          >
            {OUTLINES.map((width) => (
              <option key={width ?? 'auto'} value={width ?? 'auto'}>
                {width ?? '—'}
              </option>
            ))}
          </select>
        </div>
        <div className="field">
          <label htmlFor="captionPosition">{t('settings.captions_position')}</label>
          <select
            id="captionPosition"
            value={style?.position ?? 'bottom'}
            onChange={(event) =>
              onChange((_, draft) => {
                draft.position = event.target.value === 'bottom' ? undefined : event.target.value;
              })
            }
          >
            {POSITIONS.map((position) => (
              <option key={position} value={position}>
                {t(`settings.captions_positions.${position}`)}
              </option>
            ))}
          </select>
        </div>
      </div>
      <label className="check-row">
        <input
          id="captionBackground"
          type="checkbox"
          checked={style?.backgroundColor !== undefined}
          onChange={(event) =>
            onChange((_, draft) => {
              draft.backgroundColor = event.target.checked ? '000000' : undefined;
            })
          }
        />
        {t('settings.captions_background')}
      </label>
      {style?.backgroundColor !== undefined && (
        <ColourField
          id="captionBackgroundColor"
          label={t('settings.captions_background_color')}
          value={toField(style.backgroundColor, '000000')}
          onChange={(colour) =>
            onChange((_, draft) => {
              draft.backgroundColor = colour;
            })
          }
        />
      )}
    </fieldset>
  );
}

/** The captions as stored: a style or settings holding only defaults are left out. */
export function storedCaptions(captions: CaptionSettings): CaptionSettings | undefined {
  const defined = (object: object) => Object.values(object).some((value) => value !== undefined);
  const style =
    captions.style !== undefined && defined(captions.style) ? captions.style : undefined;
  const next = CaptionSettings.createFrom({ ...captions, style });
  return defined(next) ? next : undefined;
}
