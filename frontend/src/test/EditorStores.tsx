import type { ReactNode } from 'react';
import { ProjectSettingContextProvider } from '../stores/ProjectSettingContext';
import { ResourcesContextProvider } from '../stores/ResourcesContext';
import { TimelineContextProvider } from '../stores/TimelineContext';
import { TimelineHistoryContextProvider } from '../stores/TimelineHistoryContext';
import { TimelineSelectionProvider } from '../stores/TimelineSelectionContext';
import { CaptionCheckProvider } from '../stores/CaptionCheckContext';
import { ProblemsProvider } from '../stores/ProblemsContext';
import { UIContextProvider } from '../stores/UIContext';

/** The stores the timeline editor and the preview read, without the start-up of the application settings. */
export function EditorStores({ children }: { children: ReactNode }) {
  return (
    <UIContextProvider>
      <ResourcesContextProvider>
        <ProjectSettingContextProvider>
          <TimelineContextProvider>
            <TimelineHistoryContextProvider>
              <TimelineSelectionProvider>
                <CaptionCheckProvider>
                  <ProblemsProvider>{children}</ProblemsProvider>
                </CaptionCheckProvider>
              </TimelineSelectionProvider>
            </TimelineHistoryContextProvider>
          </TimelineContextProvider>
        </ProjectSettingContextProvider>
      </ResourcesContextProvider>
    </UIContextProvider>
  );
}
