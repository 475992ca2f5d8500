import { GetProjectThumbnail } from '../../bridge/backend';
import { usePngUrl } from '../../panels/preview/usePngUrl';

/**
 * A frame of the project's video, asked for when the project (or its latest
 * change) is new to the list; a plain tile while it comes or when there is none.
 */
export function ProjectThumbnail({ id, changedAt }: { id: string; changedAt: string }) {
  const url = usePngUrl(`${id} ${changedAt}`, () => GetProjectThumbnail(id), `project ${id}`);
  return (
    <div className="project-thumbnail" aria-hidden="true">
      {url !== null ? <img src={url} alt="" data-testid="project-thumbnail" /> : <span>🎬</span>}
    </div>
  );
}
