import { useCallback, useEffect, useRef, useState } from 'react';
import { ListProjects, ListTrash } from '../../bridge/backend';
import type { ProjectSummary } from '../../bridge/backend';
import { eventBus } from '../../shell/eventBus';
import { UPDATE_STATE_PROJECTS } from '../../bridge/eventNames';

export interface ProjectLists {
  projects: ProjectSummary[];
  trash: ProjectSummary[];
  /** True until the first answer. */
  loading: boolean;
  error: string | null;
}

/** The projects and the deleted ones, loaded now and whenever the backend says they changed. */
export function useProjects(): ProjectLists {
  const [lists, setLists] = useState<ProjectLists>({
    projects: [],
    trash: [],
    loading: true,
    error: null,
  });
  const latest = useRef(0);

  const reload = useCallback(() => {
    const request = ++latest.current;
    Promise.all([ListProjects(), ListTrash()]).then(
      ([projects, trash]) => {
        if (request === latest.current) {
          setLists({ projects, trash, loading: false, error: null });
        }
      },
      (error: unknown) => {
        if (request === latest.current) {
          setLists((current) => ({ ...current, loading: false, error: String(error) }));
        }
      },
    );
  }, []);

  useEffect(() => {
    reload();
    return eventBus.on(UPDATE_STATE_PROJECTS, reload);
  }, [reload]);

  return lists;
}
