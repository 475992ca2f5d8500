import { useEffect, useRef, useState } from 'react';
import { CreateDemoProject, CreateProject, OpenDemoProject } from '../bridge/backend';
import { translate, useTranslate } from '../i18n/i18n';
import { windowMaximise } from '../shell/shell';
import { useUIContext } from '../stores/UIContext';
import { messageOr } from '../utils/errors';
import { AppSettingsDialog } from './AppSettingsDialog';
import { useDialogs } from './dialogs/DialogProvider';
import { ProjectList } from './projects/ProjectList';
import { defaultProjectName } from './projects/projectText';
import { useProjects } from './projects/useProjects';
import './projectSelection.css';

/** The start screen: the logo, a heading and the button that creates a project. */
export function ProjectSelection() {
  const { t } = useTranslate();
  const { showProgress, hideProgress, setScreenState, showMessage } = useUIContext();
  const [creating, setCreating] = useState(false);
  const [openingDemo, setOpeningDemo] = useState(false);
  const dialogs = useDialogs();
  const lists = useProjects();
  const hasDemo = lists.projects.some((project) => project.demo === true);
  // The name is being asked for.
  const [naming, setNaming] = useState(false);

  // The session's event usually opens the workspace before the progress
  // steps end; once this screen is gone they must not open it again (the
  // user may already have left the new project).
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  useEffect(() => {
    windowMaximise().catch((error: unknown) =>
      console.warn('フロントエンド側でのウィンドウ最大化に失敗:', error),
    );
  }, []);

  const createProject = async () => {
    if (creating || naming) {
      return;
    }
    setNaming(true);
    const name = await dialogs.prompt({
      title: t('projects.new_title'),
      label: t('projects.name_label'),
      initial: defaultProjectName(t),
      confirmLabel: t('projects.create'),
      cancelLabel: t('projects.cancel'),
    });
    setNaming(false);
    if (name === null) {
      return;
    }
    setCreating(true);
    showProgress(translate('texts.creating_project'), 0);
    try {
      await CreateProject(name);
      setCreating(false);
      showProgress(translate('texts.loading_data'), 50);
      setTimeout(() => {
        showProgress(translate('texts.ready'), 100);
        setTimeout(() => {
          hideProgress();
          if (shown.current) {
            setScreenState('video-editing');
          }
          showMessage(translate('texts.project_created'), 'success');
        }, 500);
      }, 1000);
    } catch (error) {
      setCreating(false);
      console.error('プロジェクト作成に失敗:', error);
      hideProgress();
      showMessage(
        translate('texts.project_create_failed', {
          reason: messageOr(error, translate('texts.unknown_error')),
        }),
        'error',
      );
    }
  };

  // The demo made before opens again; a fresh copy only when asked for.
  const openDemo = async (fresh: boolean) => {
    if (creating || openingDemo) {
      return;
    }
    setOpeningDemo(true);
    showProgress(translate('texts.opening_demo'), 30);
    try {
      const name = translate('texts.demo_name');
      await (fresh ? CreateDemoProject(name) : OpenDemoProject(name));
      hideProgress();
      setScreenState('video-editing');
    } catch (error) {
      console.error('Failed to open the demo project:', error);
      hideProgress();
      showMessage(
        translate('texts.demo_failed', {
          reason: messageOr(error, translate('texts.unknown_error')),
        }),
        'error',
      );
    } finally {
      setOpeningDemo(false);
    }
  };

  return (
    <div className="project-selection">
      <div className="project-selection-column">
        <img src="/logo-128.png" alt="zelk Logo" width={128} height={128} />
        <h1 className="project-selection-title">{t('project_selection.title')}</h1>
        <button
          type="button"
          className="button primary project-selection-button"
          onClick={() => void createProject()}
          disabled={creating}
          data-testid="new-project-button"
        >
          {creating ? t('texts.creating') : t('project_selection.new_project')}
        </button>
        <button
          type="button"
          className="button project-selection-button project-selection-demo"
          onClick={() => void openDemo(false)}
          disabled={creating || openingDemo}
          data-testid="open-demo-button"
        >
          {openingDemo ? t('texts.opening') : t('texts.open_demo')}
        </button>
        {hasDemo && (
          <button
            type="button"
            className="link-button project-selection-fresh-demo"
            onClick={() => void openDemo(true)}
            disabled={creating || openingDemo}
            data-testid="fresh-demo-button"
          >
            {t('texts.fresh_demo')}
          </button>
        )}
        <ProjectList lists={lists} disabled={creating || openingDemo} />
      </div>
      <AppSettingsDialog />
    </div>
  );
}
