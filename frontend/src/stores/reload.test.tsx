import { act, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { GetProject, GetResources, GetTimeline } from '../bridge/backend';
import { eventBus } from '../shell/eventBus';
import {
  UPDATE_STATE_PROJECT,
  UPDATE_STATE_RESOURCES,
  UPDATE_STATE_TIMELINE,
} from '../bridge/eventNames';
import { ProjectData, ResourcesData } from '../models/session';
import { TimelineData } from '../models/timeline';
import { ProjectContextProvider, useProjectContext } from './ProjectContext';
import { ResourcesContextProvider, useResourcesContext } from './ResourcesContext';
import { TimelineContextProvider, useTimelineContext } from './TimelineContext';
import { capture } from '../test/capture';

vi.mock('../bridge/backend', () => ({
  GetProject: vi.fn(),
  GetResources: vi.fn(),
  GetTimeline: vi.fn(),
}));

function ProjectProbe() {
  const { state } = useProjectContext();
  return (
    <p>
      project={state.project?.id ?? 'none'} loading={String(state.isLoading)} error=
      {state.error ?? 'none'}
    </p>
  );
}

function emit(name: string) {
  act(() => eventBus.emit(name));
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('document stores', () => {
  it('reload the project on its event and keep it when a later reload fails', async () => {
    vi.mocked(GetProject).mockResolvedValueOnce(ProjectData.createFrom({ id: 'p-1' }));
    render(
      <ProjectContextProvider>
        <ProjectProbe />
      </ProjectContextProvider>,
    );

    emit(UPDATE_STATE_PROJECT);
    await screen.findByText(/project=p-1 loading=false error=none/);

    vi.mocked(GetProject).mockRejectedValueOnce('session scope not initialized');
    emit(UPDATE_STATE_PROJECT);
    await screen.findByText(/project=p-1 loading=false error=Could not load the project/);
  });

  it('show the message of an error object instead of the fixed text', async () => {
    vi.mocked(GetProject).mockRejectedValueOnce(new Error('disk on fire'));
    render(
      <ProjectContextProvider>
        <ProjectProbe />
      </ProjectContextProvider>,
    );
    emit(UPDATE_STATE_PROJECT);
    await screen.findByText(/error=disk on fire/);
  });

  it('take an empty resource list when the document holds none', async () => {
    vi.mocked(GetResources).mockResolvedValueOnce(ResourcesData.createFrom({ resources: null }));
    const { box, Probe } = capture(() => useResourcesContext().state.resources);
    render(
      <ResourcesContextProvider>
        <Probe />
      </ResourcesContextProvider>,
    );
    emit(UPDATE_STATE_RESOURCES);
    await waitFor(() => expect(vi.mocked(GetResources)).toHaveBeenCalled());
    await waitFor(() => expect(box.current).toEqual([]));
  });

  it('let the timeline be edited in the interface copy without touching the stored one', async () => {
    const stored = TimelineData.createFrom({
      timeline: [
        {
          type: 'text',
          text: { content: 'a', startTime: '00:00:01.000', endTime: '00:00:02.000' },
        },
      ],
    });
    vi.mocked(GetTimeline).mockResolvedValue(stored);
    const { box, Probe } = capture(useTimelineContext);
    render(
      <TimelineContextProvider>
        <Probe />
      </TimelineContextProvider>,
    );
    emit(UPDATE_STATE_TIMELINE);
    await waitFor(() => expect(box.current?.state.timeline).toBe(stored));

    act(() => box.current?.removeEvent(0));
    expect(box.current?.state.timeline?.timeline).toEqual([]);
    expect(stored.timeline).toHaveLength(1);
  });

  it('refuse to be used outside their provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<ProjectProbe />)).toThrow(
      'useProjectContext must be used within a ProjectContextProvider',
    );
  });
});
