import { useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import type { ProjectSettingData } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { FPS_LIMITS, SIZE_LIMITS, checkFrameRate, checkFrameSize } from '../../utils/fieldRules';
import type { FieldCheck } from '../../utils/fieldRules';
import { noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { FormLoading, SaveBar } from './FormMessages';
import { NumberField } from './NumberField';
import { copyProjectSetting, saveProjectSetting } from './saveSettings';
import { useFieldValidity } from './useFieldValidity';

export const RESOLUTION_PRESETS = [
  { label: '1920x1080 (Full HD)', width: 1920, height: 1080 },
  { label: '1280x720 (HD)', width: 1280, height: 720 },
  { label: '854x480 (480p)', width: 854, height: 480 },
];

type Member = 'width' | 'height' | 'fps';

const FIELDS: {
  id: string;
  member: Member;
  label: TranslationKey;
  unit: string;
  check: (text: string) => FieldCheck;
  limits: { min: number; max: number };
}[] = [
  {
    id: 'videoWidth',
    member: 'width',
    label: 'settings.video_width',
    unit: ' (px)',
    check: checkFrameSize,
    limits: SIZE_LIMITS,
  },
  {
    id: 'videoHeight',
    member: 'height',
    label: 'settings.video_height',
    unit: ' (px)',
    check: checkFrameSize,
    limits: SIZE_LIMITS,
  },
  {
    id: 'fps',
    member: 'fps',
    label: 'settings.frame_rate',
    unit: ' (fps)',
    check: checkFrameRate,
    limits: FPS_LIMITS,
  },
];

/** Edits the open project's video settings in a working copy. */
export function ProjectSettingsForm() {
  const { t } = useTranslate();
  const { state, updateProjectSetting } = useProjectSettingContext();
  const [source, setSource] = useState(state.projectSetting);
  const [copy, setCopy] = useState(() => copyProjectSetting(state.projectSetting));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<Notice | null>(null);
  const [success, setSuccess] = useState<Notice | null>(null);
  const validity = useFieldValidity();

  if (state.projectSetting !== source) {
    setSource(state.projectSetting);
    setCopy(copyProjectSetting(state.projectSetting));
    validity.reset();
  }

  if (state.isLoading) {
    return <FormLoading />;
  }

  const edit = (change: (draft: ProjectSettingData) => void) => {
    const next = copyProjectSetting(copy);
    change(next);
    setCopy(next);
  };

  const save = async () => {
    setError(null);
    setSuccess(null);
    if (!validity.allValid) {
      setError({ type: 'error', key: 'validation.fix_fields' });
      return;
    }
    setSaving(true);
    try {
      await saveProjectSetting(copy);
      updateProjectSetting(copy);
      setSuccess({ type: 'success', key: 'texts.project_settings_saved' });
    } catch (failure) {
      setError(noticeFromError(failure, 'texts.project_settings_save_failed'));
    } finally {
      setSaving(false);
    }
  };

  const cancel = () => {
    setCopy(copyProjectSetting(state.projectSetting));
    validity.reset();
    setError(null);
    setSuccess(null);
  };

  return (
    <div className="settings-scroll" data-testid="panel-project-settings">
      <form
        className="settings-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        {FIELDS.map((field) => (
          <NumberField
            key={`${field.id}-${validity.revision}`}
            id={field.id}
            label={`${t(field.label)}${field.unit}`}
            value={copy.video[field.member]}
            min={field.limits.min}
            max={field.limits.max}
            check={field.check}
            onValidity={validity.set}
            onValue={(value) =>
              edit((draft) => {
                draft.video[field.member] = value;
              })
            }
          />
        ))}
        <fieldset className="field-group">
          <legend>{t('texts.resolution_presets')}</legend>
          <div className="preset-row">
            {RESOLUTION_PRESETS.map((preset) => (
              <button
                type="button"
                key={preset.label}
                className="button neutral"
                onClick={() => {
                  // The preset's sizes replace whatever was typed in those fields.
                  validity.reset();
                  edit((draft) => {
                    draft.video.width = preset.width;
                    draft.video.height = preset.height;
                  });
                }}
              >
                {preset.label}
              </button>
            ))}
          </div>
        </fieldset>
        <SaveBar error={error} success={success}>
          <button type="button" className="button neutral" onClick={cancel} disabled={saving}>
            {t('settings.cancel')}
          </button>
          <button
            type="submit"
            className="button primary"
            disabled={saving}
            data-testid="settings-save"
          >
            {saving ? t('texts.saving') : t('settings.save')}
          </button>
        </SaveBar>
      </form>
    </div>
  );
}
