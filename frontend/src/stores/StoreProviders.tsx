import type { ReactNode } from 'react';
import { AppSettingsContextProvider } from './AppSettingsContext';
import { ProjectContextProvider } from './ProjectContext';
import { ProjectSettingContextProvider } from './ProjectSettingContext';
import { ResourcesContextProvider } from './ResourcesContext';
import { SessionContextProvider } from './SessionContext';
import { TimelineContextProvider } from './TimelineContext';
import { TimelineHistoryContextProvider } from './TimelineHistoryContext';
import { UIContextProvider } from './UIContext';

/** The seven stores, outermost first, and the timeline's history around the root view. */
export function StoreProviders({ children }: { children: ReactNode }) {
  return (
    <UIContextProvider>
      <SessionContextProvider>
        <ProjectContextProvider>
          <ResourcesContextProvider>
            <ProjectSettingContextProvider>
              <AppSettingsContextProvider>
                <TimelineContextProvider>
                  <TimelineHistoryContextProvider>{children}</TimelineHistoryContextProvider>
                </TimelineContextProvider>
              </AppSettingsContextProvider>
            </ProjectSettingContextProvider>
          </ResourcesContextProvider>
        </ProjectContextProvider>
      </SessionContextProvider>
    </UIContextProvider>
  );
}
