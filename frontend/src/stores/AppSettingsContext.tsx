import { createContext, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { GetAppSettings, InitializeApplication } from '../bridge/backend';
import { UPDATE_STATE_APP_SETTINGS } from '../bridge/eventNames';
import { changeLanguage, translate } from '../i18n/i18n';
import { AppSettingsData } from '../models/session';
import { eventsConnected } from '../shell/shell';
import type { LoadState } from './documentState';
import { reloadInto, requireContext, useEventListener } from './documentState';
import { messageOr } from '../utils/errors';

export interface AppSettingsState extends LoadState {
  appSettings: AppSettingsData | null;
}

export interface AppSettingsContextValue {
  state: AppSettingsState;
  initializeAppSettings: (settings: AppSettingsData) => void;
  updateAppSettings: (settings: AppSettingsData) => void;
  updateClaudeAPIKey: (apiKey: string) => void;
  updateLanguage: (language: string) => void;
  updateTheme: (theme: string) => void;
  clearAppSettings: () => void;
  clearError: () => void;
}

const initialState: AppSettingsState = { appSettings: null, isLoading: false, error: null };
const AppSettingsContext = createContext<AppSettingsContextValue | null>(null);

function copyWith(settings: AppSettingsData, change: Record<string, unknown>): AppSettingsData {
  return AppSettingsData.createFrom({ ...settings, ...change });
}

export function AppSettingsContextProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<AppSettingsState>(initialState);

  // The reload on the backend's event never switches the language.
  const reload = useCallback(() => {
    void reloadInto(
      setState,
      async () => ({ appSettings: await GetAppSettings() }),
      translate('load_errors.app_settings'),
    );
  }, []);
  useEventListener(UPDATE_STATE_APP_SETTINGS, reload);

  // Start-up: initialise the backend once, then take the stored settings and
  // their language. The event stream must be connected first, or the events
  // that the initialisation emits (a reopened session) would be missed.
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
  }, []);

  const value = useMemo<AppSettingsContextValue>(() => {
    const change = (members: Record<string, unknown>) =>
      setState((s) =>
        s.appSettings === null ? s : { ...s, appSettings: copyWith(s.appSettings, members) },
      );
    return {
      state,
      initializeAppSettings: (settings) => {
        if (settings.language) {
          changeLanguage(settings.language);
        }
        setState({ appSettings: settings, isLoading: false, error: null });
      },
      updateAppSettings: (appSettings) => setState((s) => ({ ...s, appSettings })),
      updateClaudeAPIKey: (apiKey) => change({ claude: { apiKey } }),
      updateLanguage: (language) => {
        changeLanguage(language);
        change({ language });
      },
      updateTheme: (theme) => change({ theme }),
      clearAppSettings: () => setState(initialState),
      clearError: () => setState((s) => ({ ...s, error: null })),
    };
  }, [state]);
  return <AppSettingsContext.Provider value={value}>{children}</AppSettingsContext.Provider>;
}

export function useAppSettingsContext(): AppSettingsContextValue {
  return requireContext(
    useContext(AppSettingsContext),
    'useAppSettingsContext must be used within a AppSettingsContextProvider',
  );
}
