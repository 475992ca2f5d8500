import type { ProjectSummary } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { ProjectThumbnail } from './ProjectThumbnail';
import { formatWhen, projectDetails, projectName } from './projectText';

export interface ProjectActions {
  open: (project: ProjectSummary) => void;
  rename: (project: ProjectSummary) => void;
  duplicate: (project: ProjectSummary) => void;
  remove: (project: ProjectSummary) => void;
}

/** One project of the list: its picture, name, dates and size, and what can be done with it. */
export function ProjectCard({
  project,
  actions,
  busy,
}: {
  project: ProjectSummary;
  actions: ProjectActions;
  busy: boolean;
}) {
  const { t, language } = useTranslate();
  const name = projectName(project, t);
  const damaged = project.problem !== '';
  return (
    <li
      className={`project-card${damaged ? ' damaged' : ''}`}
      data-testid="project-item"
      data-project-id={project.id}
    >
      <button
        type="button"
        className="project-open-area"
        onClick={() => actions.open(project)}
        disabled={busy || damaged}
        aria-label={`${t('projects.open')}: ${name}`}
      >
        <ProjectThumbnail id={project.id} changedAt={project.changedAt} />
      </button>
      <div className="project-info">
        <div className="project-name-row">
          <span className="project-name" data-testid="project-name">
            {name}
          </span>
          {project.open && <span className="project-badge">{t('projects.open_badge')}</span>}
        </div>
        {damaged ? (
          <div className="project-problem" role="note">
            {t('projects.damaged', { problem: project.problem })}
          </div>
        ) : (
          <div className="project-meta">{projectDetails(project, t)}</div>
        )}
        <div className="project-meta">
          {project.createdAt !== '' && (
            <span>{t('projects.created', { date: formatWhen(project.createdAt, language) })}</span>
          )}
          <span>{t('projects.changed', { date: formatWhen(project.changedAt, language) })}</span>
        </div>
        <div className="project-actions">
          <button
            type="button"
            className="button primary small"
            onClick={() => actions.open(project)}
            disabled={busy || damaged}
            data-testid="project-open"
          >
            {t('projects.open')}
          </button>
          <button
            type="button"
            className="button small"
            onClick={() => actions.rename(project)}
            disabled={busy || damaged}
            data-testid="project-rename"
          >
            {t('projects.rename')}
          </button>
          <button
            type="button"
            className="button small"
            onClick={() => actions.duplicate(project)}
            disabled={busy || damaged}
            data-testid="project-duplicate"
          >
            {t('projects.duplicate')}
          </button>
          <button
            type="button"
            className="button small danger-outline"
            onClick={() => actions.remove(project)}
            disabled={busy}
            data-testid="project-delete"
          >
            {t('projects.delete')}
          </button>
        </div>
      </div>
    </li>
  );
}
