import { useEffect } from 'react';
import { GetAppSettings, InitializeApplication } from '../bridge/backend';
import { UPDATE_STATE_APP_SETTINGS } from '../bridge/eventNames';
import { changeLanguage, translate } from '../i18n/i18n';
import { AppSettingsData } from '../models/session';
import { eventsConnected } from '../shell/shell';
import { messageOr } from '../utils/errors';
import { createDocumentStore } from './createDocumentStore';
import type { DocumentStoreValue, SetState } from './createDocumentStore';
import type { LoadState } from './documentState';

export interface AppSettingsState extends LoadState {
  appSettings: AppSettingsData | null;
}

export interface AppSettingsActions {
  initializeAppSettings: (settings: AppSettingsData) => void;
  updateAppSettings: (settings: AppSettingsData) => void;
  updateModelApiKey: (apiKey: string) => void;
  updateLanguage: (language: string) => void;
  updateTheme: (theme: string) => void;
  clearAppSettings: () => void;
}

export type AppSettingsContextValue = DocumentStoreValue<AppSettingsState, AppSettingsActions>;

const initialState: AppSettingsState = { appSettings: null, isLoading: false, error: null };

function copyWith(settings: AppSettingsData, change: Record<string, unknown>): AppSettingsData {
  return AppSettingsData.createFrom({ ...settings, ...change });
}

// Start-up: initialise the backend once, then take the stored settings and
// their language. The event stream must be connected first, or the events
// that the initialisation emits (a reopened session) would be missed.
function useStartUp(setState: SetState<AppSettingsState>): void {
  useEffect(() => {
    const start = async () => {
      setState((s) => ({ ...s, isLoading: true, error: null }));
      try {
        await eventsConnected();
        await InitializeApplication();
        const settings = await GetAppSettings();
        if (settings?.language) {
          changeLanguage(settings.language);
        }
        setState({ appSettings: settings, isLoading: false, error: null });
      } catch (error) {
        setState((s) => ({
          ...s,
          isLoading: false,
          error: messageOr(error, translate('load_errors.app_init')),
        }));
      }
    };
    void start();
  }, [setState]);
}

// The reload on the backend's event never switches the language.
const store = createDocumentStore<AppSettingsState, AppSettingsActions>({
  name: 'AppSettings',
  initialState,
  changeEvent: UPDATE_STATE_APP_SETTINGS,
  load: async () => ({ appSettings: await GetAppSettings() }),
  loadError: 'load_errors.app_settings',
  useStart: useStartUp,
  actions: (setState) => {
    const change = (members: Record<string, unknown>) =>
      setState((s) =>
        s.appSettings === null ? s : { ...s, appSettings: copyWith(s.appSettings, members) },
      );
    return {
      initializeAppSettings: (settings) => {
        if (settings.language) {
          changeLanguage(settings.language);
        }
        setState({ appSettings: settings, isLoading: false, error: null });
      },
      updateAppSettings: (appSettings) => setState((s) => ({ ...s, appSettings })),
      updateModelApiKey: (apiKey) => change({ claude: { apiKey } }),
      updateLanguage: (language) => {
        changeLanguage(language);
        change({ language });
      },
      updateTheme: (theme) => change({ theme }),
      clearAppSettings: () => setState(initialState),
    };
  },
});

export const AppSettingsContextProvider = store.Provider;
export const useAppSettingsContext = store.useStore;
