import { useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import type { ProjectSettingData } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { messageOr } from '../../utils/errors';
import { parsePositiveInteger } from '../../utils/fieldRules';
import { FormLoading, FormMessages } from './FormMessages';
import { copyProjectSetting, saveProjectSetting } from './saveSettings';

export const RESOLUTION_PRESETS = [
  { label: '1920x1080 (Full HD)', width: 1920, height: 1080 },
  { label: '1280x720 (HD)', width: 1280, height: 720 },
  { label: '854x480 (480p)', width: 854, height: 480 },
];

type Member = 'width' | 'height' | 'fps';

const FIELDS: { id: string; member: Member; label: TranslationKey; unit: string }[] = [
  { id: 'videoWidth', member: 'width', label: 'settings.video_width', unit: ' (px)' },
  { id: 'videoHeight', member: 'height', label: 'settings.video_height', unit: ' (px)' },
  { id: 'fps', member: 'fps', label: 'settings.frame_rate', unit: ' (fps)' },
];

/** Edits the open project's video settings in a working copy. */
export function ProjectSettingsForm() {
  const { t } = useTranslate();
  const { state, updateProjectSetting } = useProjectSettingContext();
  const [source, setSource] = useState(state.projectSetting);
  const [copy, setCopy] = useState(() => copyProjectSetting(state.projectSetting));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  if (state.projectSetting !== source) {
    setSource(state.projectSetting);
    setCopy(copyProjectSetting(state.projectSetting));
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
    setSaving(true);
    try {
      await saveProjectSetting(copy);
      updateProjectSetting(copy);
      setSuccess('プロジェクト設定が保存されました');
    } catch (failure) {
      setError(messageOr(failure, 'プロジェクト設定の保存に失敗しました'));
    } finally {
      setSaving(false);
    }
  };

  const cancel = () => {
    setCopy(copyProjectSetting(state.projectSetting));
    setError(null);
    setSuccess(null);
  };

  return (
    <div className="settings-scroll" data-testid="panel-project-settings">
      <form
        className="settings-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <FormMessages error={error} success={success} />
        {FIELDS.map((field) => (
          <div className="field" key={field.id}>
            <label htmlFor={field.id}>
              {t(field.label)}
              {field.unit}
            </label>
            <input
              id={field.id}
              type="number"
              min={1}
              step={1}
              value={copy.video[field.member]}
              onChange={(event) => {
                const value = parsePositiveInteger(event.target.value);
                if (value !== null) {
                  edit((draft) => {
                    draft.video[field.member] = value;
                  });
                }
              }}
            />
          </div>
        ))}
        <fieldset className="field-group">
          <legend>解像度プリセット</legend>
          <div className="preset-row">
            {RESOLUTION_PRESETS.map((preset) => (
              <button
                type="button"
                key={preset.label}
                className="button neutral"
                onClick={() =>
                  edit((draft) => {
                    draft.video.width = preset.width;
                    draft.video.height = preset.height;
                  })
                }
              >
                {preset.label}
              </button>
            ))}
          </div>
        </fieldset>
        <div className="form-buttons">
          <button type="button" className="button neutral" onClick={cancel} disabled={saving}>
            {t('settings.cancel')}
          </button>
          <button
            type="submit"
            className="button primary"
            disabled={saving}
            data-testid="settings-save"
          >
            {saving ? '保存中...' : t('settings.save')}
          </button>
        </div>
      </form>
    </div>
  );
}
