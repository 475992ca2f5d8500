import type { ReactNode } from 'react';
import { AppSettingsContextProvider } from './AppSettingsContext';
import { CaptionCheckProvider } from './CaptionCheckContext';
import { ProblemsProvider } from './ProblemsContext';
import { ProjectContextProvider } from './ProjectContext';
import { ProjectSettingContextProvider } from './ProjectSettingContext';
import { ResourcesContextProvider } from './ResourcesContext';
import { SessionContextProvider } from './SessionContext';
import { TimelineContextProvider } from './TimelineContext';
import { TimelineHistoryContextProvider } from './TimelineHistoryContext';
import { TimelineSelectionProvider } from './TimelineSelectionContext';
import { UIContextProvider } from './UIContext';

/** The seven stores, outermost first, the timeline's history, selection, caption check and problems around the root view. */
export function StoreProviders({ children }: { children: ReactNode }) {
  return (
    <UIContextProvider>
      <SessionContextProvider>
        <ProjectContextProvider>
          <ResourcesContextProvider>
            <ProjectSettingContextProvider>
              <AppSettingsContextProvider>
                <TimelineContextProvider>
                  <TimelineHistoryContextProvider>
                    <TimelineSelectionProvider>
                      <CaptionCheckProvider>
                        <ProblemsProvider>{children}</ProblemsProvider>
                      </CaptionCheckProvider>
                    </TimelineSelectionProvider>
                  </TimelineHistoryContextProvider>
                </TimelineContextProvider>
              </AppSettingsContextProvider>
            </ProjectSettingContextProvider>
          </ResourcesContextProvider>
        </ProjectContextProvider>
      </SessionContextProvider>
    </UIContextProvider>
  );
}
