import { UpdateAppSettings, UpdateProjectSetting } from '../../bridge/backend';
import { AppSettingsData, ProjectSettingData } from '../../models/session';

// Copies and saves of the two settings documents.

export function copyAppSettings(settings: AppSettingsData): AppSettingsData {
  return AppSettingsData.createFrom(JSON.parse(JSON.stringify(settings)) as unknown);
}

export function copyProjectSetting(setting: ProjectSettingData | null): ProjectSettingData {
  return setting === null
    ? ProjectSettingData.createFrom({ video: { width: 1920, height: 1080, fps: 30 } })
    : ProjectSettingData.createFrom(JSON.parse(JSON.stringify(setting)) as unknown);
}

export function saveAppSettings(settings: AppSettingsData): Promise<void> {
  return UpdateAppSettings(settings);
}

export function saveProjectSetting(setting: ProjectSettingData): Promise<void> {
  return UpdateProjectSetting(setting);
}
