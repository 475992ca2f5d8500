import './projects.css';
import { useState } from 'react';
import {
  DeleteProject,
  DuplicateProject,
  EmptyTrash,
  OpenProject,
  RenameProject,
  RestoreProject,
} from '../../bridge/backend';
import type { ProjectSummary } from '../../bridge/backend';
import { failureMessage } from '../../errors/describeError';
import { useTranslate } from '../../i18n/i18n';
import { useUIContext } from '../../stores/UIContext';
import { useDialogs } from '../dialogs/DialogProvider';
import { ProjectCard } from './ProjectCard';
import type { ProjectActions } from './ProjectCard';
import { formatWhen, projectName } from './projectText';
import type { ProjectLists } from './useProjects';

/** Every project of the data folder, newest change first, and the trash. */
export function ProjectList({ lists, disabled }: { lists: ProjectLists; disabled: boolean }) {
  const { t, language } = useTranslate();
  const { showMessage } = useUIContext();
  const dialogs = useDialogs();
  const { projects, trash, loading, error } = lists;
  const [busy, setBusy] = useState(false);
  const [trashOpen, setTrashOpen] = useState(false);

  // Runs one operation at a time; its failure is shown, its success comes
  // back through the backend's events (the list reloads, or the project opens).
  const run = async (operation: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await operation();
    } catch (failure) {
      console.error('Project operation failed:', failure);
      showMessage(failureMessage(t, failure, 'projects.failed'), 'error');
    } finally {
      setBusy(false);
    }
  };

  const actions: ProjectActions = {
    open: (project) => void run(() => OpenProject(project.id)),
    rename: (project) =>
      void run(async () => {
        const name = await dialogs.prompt({
          title: t('projects.rename_title'),
          label: t('projects.name_label'),
          initial: project.name,
          confirmLabel: t('projects.save'),
          cancelLabel: t('projects.cancel'),
        });
        if (name !== null) {
          await RenameProject(project.id, name);
        }
      }),
    duplicate: (project) =>
      void run(() =>
        DuplicateProject(project.id, t('projects.copy_name', { name: projectName(project, t) })),
      ),
    remove: (project) =>
      void run(async () => {
        const sure = await dialogs.confirm({
          title: t('projects.delete_title', { name: projectName(project, t) }),
          message: t('projects.delete_message'),
          confirmLabel: t('projects.delete'),
          cancelLabel: t('projects.cancel'),
          danger: true,
        });
        if (sure) {
          await DeleteProject(project.id);
        }
      }),
  };

  const emptyTrash = () =>
    void run(async () => {
      const sure = await dialogs.confirm({
        title: t('projects.empty_trash_title', { count: trash.length }),
        message: t('projects.empty_trash_message'),
        confirmLabel: t('projects.empty_trash'),
        cancelLabel: t('projects.cancel'),
        danger: true,
      });
      if (sure) {
        await EmptyTrash();
      }
    });

  const locked = busy || disabled;
  return (
    <section
      className="project-list"
      aria-label={t('projects.list_title')}
      data-testid="project-list"
    >
      <h2 className="project-list-title">{t('projects.list_title')}</h2>
      {error !== null && (
        <div className="project-problem" role="alert">
          {t('projects.failed', { error })}
        </div>
      )}
      {!loading && projects.length === 0 && error === null && (
        <p className="project-list-empty">{t('projects.empty')}</p>
      )}
      <ul className="project-cards">
        {projects.map((project) => (
          <ProjectCard key={project.id} project={project} actions={actions} busy={locked} />
        ))}
      </ul>
      {trash.length > 0 && (
        <div className="project-trash" data-testid="project-trash">
          <button
            type="button"
            className="project-trash-toggle"
            aria-expanded={trashOpen}
            onClick={() => setTrashOpen(!trashOpen)}
            data-testid="project-trash-toggle"
          >
            {trashOpen ? '▾' : '▸'} {t('projects.trash', { count: trash.length })}
          </button>
          {trashOpen && (
            <>
              <ul className="project-trash-items">
                {trash.map((project: ProjectSummary) => (
                  <li key={project.id} data-testid="trash-item">
                    <span className="project-name">{projectName(project, t)}</span>
                    <span className="project-meta">
                      {t('projects.deleted', { date: formatWhen(project.deletedAt, language) })}
                    </span>
                    <button
                      type="button"
                      className="button small"
                      onClick={() => void run(() => RestoreProject(project.id))}
                      disabled={locked}
                      data-testid="trash-restore"
                    >
                      {t('projects.restore')}
                    </button>
                  </li>
                ))}
              </ul>
              <button
                type="button"
                className="button small danger-outline"
                onClick={emptyTrash}
                disabled={locked}
                data-testid="trash-empty"
              >
                {t('projects.empty_trash')}
              </button>
            </>
          )}
        </div>
      )}
    </section>
  );
}
