import { useCallback, useEffect, useRef, useState } from 'react';
import type { ChangeEvent, DragEvent } from 'react';
import { useTranslate } from '../../i18n/i18n';
import { useRuntimeMode } from '../../shell/runtime';
import { onFileDrop } from '../../shell/shell';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useUIContext } from '../../stores/UIContext';
import { useDialogs } from '../../components/dialogs/DialogProvider';
import { failureMessage } from '../../errors/describeError';
import type { Resource } from '../../models/session';
import { resourceDisplayName } from './resourceName';
import { describeUsers, eventsUsing, resourceIdsOf } from './resourceUsers';
import { useFrameRateOffer } from './useFrameRateOffer';
import type { ResourcesData } from '../../models/session';
import type { PanelControls } from '../PanelControls';
import { ResourceItem } from './ResourceItem';
import { ImportReport } from './ImportReport';
import {
  ACCEPTED_EXTENSIONS,
  addFilesWithDialog,
  addPaths,
  addUploadedFiles,
  removeResource,
} from './resourceOperations';
import type { ImportOutcome } from './resourceOperations';
import './resourcesPanel.css';

/** The session's media: add by dialog, file input or drop; list; remove. */
export function ResourcesPanel({ controls }: { controls: PanelControls }) {
  const { t } = useTranslate();
  const mode = useRuntimeMode();
  const { state, initializeResources } = useResourcesContext();
  const { state: timelineState } = useTimelineContext();
  const { showMessage } = useUIContext();
  const dialogs = useDialogs();
  const [dragOver, setDragOver] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // The import in progress, and what the last one could not take.
  const [importing, setImporting] = useState<{ done: number; total: number } | null>(null);
  const [outcome, setOutcome] = useState<ImportOutcome | null>(null);
  // The number of resources before an import, read when it starts.
  const knownRef = useRef(0);
  useEffect(() => {
    knownRef.current = state.resources.length;
  }, [state.resources.length]);

  // The ids listed before an import, and the list the import left: what it
  // added, for the offer to match the project's frame rate to a new clip.
  const listedRef = useRef<Set<string>>(new Set());
  useEffect(() => {
    listedRef.current = new Set(state.resources.map((resource) => resource.id));
  }, [state.resources]);
  const appliedRef = useRef<ResourcesData | null>(null);
  const applyImport = useCallback(
    (data: ResourcesData) => {
      appliedRef.current = data;
      initializeResources(data);
    },
    [initializeResources],
  );
  const offerFrameRate = useFrameRateOffer();

  const runImport = useCallback(
    async (
      start: (progress: (done: number, total: number) => void) => Promise<ImportOutcome | null>,
    ) => {
      setOutcome(null);
      const before = listedRef.current;
      appliedRef.current = null;
      const result = await start((done, total) => setImporting({ done, total }));
      setImporting(null);
      setOutcome(result);
      // Set by the import meanwhile.
      const applied = appliedRef.current as ResourcesData | null;
      const added = (applied?.resources ?? []).filter((resource) => !before.has(resource.id));
      await offerFrameRate(added);
    },
    [offerFrameRate],
  );

  // Native drops from the desktop shell carry full paths.
  useEffect(() => {
    const element = panelRef.current;
    if (element === null) {
      return;
    }
    return onFileDrop(element, (paths) => {
      setDragOver(false);
      void runImport((progress) => addPaths(paths, knownRef.current, applyImport, progress));
    });
  }, [applyImport, runImport]);

  const onAddFiles = () => {
    if (mode === 'browser') {
      inputRef.current?.click();
    } else {
      void runImport((progress) => addFilesWithDialog(knownRef.current, applyImport, progress));
    }
  };

  const onFilesChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    event.target.value = '';
    if (files.length > 0) {
      void runImport((progress) =>
        addUploadedFiles(files, knownRef.current, applyImport, progress),
      );
    }
  };

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (!panelRef.current?.contains(event.relatedTarget as Node | null)) {
      setDragOver(false);
    }
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragOver(false);
    // In the desktop window the shell delivers the paths instead.
    const files = Array.from(event.dataTransfer.files);
    if (mode === 'browser' && files.length > 0) {
      void runImport((progress) =>
        addUploadedFiles(files, knownRef.current, applyImport, progress),
      );
    }
  };

  const openAnimationForm = () =>
    controls.addPanel({
      id: `image-animation-create-${Date.now()}`,
      kind: 'image-animation-create',
      title: t('resources.create_image_animation'),
      position: { referencePanel: 'main', direction: 'within' },
    });

  // A resource the timeline uses is removed only when the user says so, named
  // with the events that use it; every removal can be undone.
  const onRemove = async (resource: Resource) => {
    const timeline = timelineState.timeline;
    const name = resourceDisplayName(resource, timeline, t);
    const users = eventsUsing(resource.id, timeline);
    if (users.length > 0) {
      const sure = await dialogs.confirm({
        title: t('resources.remove_used_title', { name }),
        message: t('resources.remove_used_message', {
          count: users.length,
          events: describeUsers(users, state.resources, t),
        }),
        confirmLabel: t('resources.remove'),
        cancelLabel: t('resources.cancel'),
        danger: true,
      });
      if (!sure) {
        return;
      }
    }
    const failure = await removeResource(resource.id, initializeResources);
    if (failure === null) {
      showMessage(t('resources.removed', { name }), 'info');
    } else {
      showMessage(failureMessage(t, failure, 'resources.remove_failed'), 'error');
    }
  };

  // A recording of a line the timeline no longer speaks is kept only so that
  // undo can bring the line's voice back: it is not the user's to manage.
  const used = new Set((timelineState.timeline?.timeline ?? []).flatMap(resourceIdsOf));
  const resources = state.resources.filter(
    (resource) => resource.audio?.voice === undefined || used.has(resource.id),
  );
  return (
    <div
      ref={panelRef}
      className={`resources-panel${dragOver ? ' drag-over' : ''}`}
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      data-testid="panel-resources"
    >
      <div className="panel-actions">
        <button
          type="button"
          className="button primary"
          onClick={onAddFiles}
          data-testid="add-files-button"
        >
          {t('resources.add_files')}
        </button>
        <button
          type="button"
          className="button success"
          onClick={openAnimationForm}
          data-testid="create-animation-button"
        >
          {t('resources.create_image_animation')}
        </button>
        <input
          ref={inputRef}
          type="file"
          multiple
          accept={ACCEPTED_EXTENSIONS}
          hidden
          onChange={onFilesChosen}
          data-testid="file-input"
        />
      </div>
      <ImportReport importing={importing} outcome={outcome} onDismiss={() => setOutcome(null)} />
      {resources.length === 0 ? (
        <div className="resources-empty">
          <div>{t('resources.no_resources')}</div>
          <div className="resources-empty-hint">{t('resources.drop_files_here')}</div>
        </div>
      ) : (
        <div className="resources-list-wrap">
          <div className="resources-count">
            {t('texts.resources_count', { count: resources.length })}
          </div>
          <ul className="resources-list">
            {resources.map((resource) => (
              <ResourceItem
                key={resource.id}
                resource={resource}
                onRemove={() => void onRemove(resource)}
              />
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
