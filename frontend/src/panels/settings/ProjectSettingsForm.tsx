import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { FPS_LIMITS, SIZE_LIMITS, checkFrameRate, checkFrameSize } from '../../utils/fieldRules';
import type { FieldCheck } from '../../utils/fieldRules';
import { FormLoading, SettingsForm } from './SettingsForm';
import { NumberField } from './NumberField';
import { copyProjectSetting, saveProjectSetting } from './saveSettings';
import { useWorkingCopy } from './useWorkingCopy';
import { VoicesSection } from './VoicesSection';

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
  const form = useWorkingCopy({
    stored: state.projectSetting,
    copy: copyProjectSetting,
    // Without a stored setting the form offers the usual video.
    blank: () => copyProjectSetting(null),
    save: async (copy) => {
      await saveProjectSetting(copy);
      updateProjectSetting(copy);
    },
    savedText: 'texts.project_settings_saved',
    failedText: 'texts.project_settings_save_failed',
  });
  const { copy, edit, validity } = form;

  if (state.isLoading || copy === null) {
    return <FormLoading />;
  }

  return (
    <SettingsForm testId="panel-project-settings" form={form}>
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
      <VoicesSection
        voices={copy.voices ?? {}}
        onVoices={(voices) =>
          edit((draft) => {
            draft.voices = Object.keys(voices).length === 0 ? undefined : voices;
          })
        }
      />
    </SettingsForm>
  );
}
