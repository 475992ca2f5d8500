import type { ReactNode } from 'react';
import { AppSettingsContextProvider } from './AppSettingsContext';
import { ProjectContextProvider } from './ProjectContext';
import { ProjectSettingContextProvider } from './ProjectSettingContext';
import { ResourcesContextProvider } from './ResourcesContext';
import { SessionContextProvider } from './SessionContext';
import { TimelineContextProvider } from './TimelineContext';
import { UIContextProvider } from './UIContext';

/** The seven stores, outermost first, around the root view. */
export function StoreProviders({ children }: { children: ReactNode }) {
  return (
    <UIContextProvider>
      <SessionContextProvider>
        <ProjectContextProvider>
          <ResourcesContextProvider>
            <ProjectSettingContextProvider>
              <AppSettingsContextProvider>
                <TimelineContextProvider>{children}</TimelineContextProvider>
              </AppSettingsContextProvider>
            </ProjectSettingContextProvider>
          </ResourcesContextProvider>
        </ProjectContextProvider>
      </SessionContextProvider>
    </UIContextProvider>
  );
}
