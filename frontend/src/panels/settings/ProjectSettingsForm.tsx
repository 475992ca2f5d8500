import { useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import { CaptionSettings, CaptionStyle } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { FPS_LIMITS, SIZE_LIMITS, checkFrameRate, checkFrameSize } from '../../utils/fieldRules';
import type { FieldCheck } from '../../utils/fieldRules';
import { FormLoading, SettingsForm } from './SettingsForm';
import { CaptionSettingsFields, storedCaptions } from './CaptionSettingsFields';
import { FitToFormatOffer } from './FitToFormatOffer';
import { FormatPresets, FrameRatePresets } from './FormatPresets';
import { NumberField } from './NumberField';
import { copyProjectSetting, saveProjectSetting } from './saveSettings';
import { useWorkingCopy } from './useWorkingCopy';
import { VoicesSection } from './VoicesSection';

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
  // A new format saved: the timeline can be fitted to it.
  const [formatChanged, setFormatChanged] = useState(false);
  const { state: timeline } = useTimelineContext();
  const hasEvents = (timeline.timeline?.timeline?.length ?? 0) > 0;
  const form = useWorkingCopy({
    stored: state.projectSetting,
    copy: copyProjectSetting,
    // Without a stored setting the form offers the usual video.
    blank: () => copyProjectSetting(null),
    save: async (copy) => {
      const before = state.projectSetting?.video;
      await saveProjectSetting(copy);
      updateProjectSetting(copy);
      if (before && (before.width !== copy.video.width || before.height !== copy.video.height)) {
        setFormatChanged(true);
      }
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
      <FormatPresets
        width={copy.video.width}
        height={copy.video.height}
        legend={t('texts.resolution_presets')}
        onChoose={(preset) => {
          // The preset's sizes replace whatever was typed in those fields.
          validity.reset();
          edit((draft) => {
            draft.video.width = preset.width;
            draft.video.height = preset.height;
          });
        }}
      />
      {formatChanged && hasEvents && <FitToFormatOffer onDone={() => setFormatChanged(false)} />}
      <FrameRatePresets
        fps={copy.video.fps}
        onChoose={(fps) => {
          validity.reset();
          edit((draft) => {
            draft.video.fps = fps;
          });
        }}
      />
      <CaptionSettingsFields
        captions={copy.captions}
        revision={validity.revision}
        onValidity={validity.set}
        onChange={(change) =>
          edit((draft) => {
            const captions = CaptionSettings.createFrom(draft.captions ?? {});
            const style = CaptionStyle.createFrom(captions.style ?? {});
            change(captions, style);
            captions.style = style;
            draft.captions = storedCaptions(captions);
          })
        }
      />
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
