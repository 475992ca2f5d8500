import { useEffect, useId, useState } from 'react';
import type { FormEvent } from 'react';
import { DefaultExportPath, ExportTimeline, SelectExportPath } from '../../bridge/backend';
import type { ExportFormat, ExportReport } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { NoticeMessage, noticeFromError } from '../../panels/PanelMessage';
import type { Notice } from '../../panels/PanelMessage';
import { useRuntimeMode } from '../../shell/runtime';
import '../dialogs/dialogs.css';
import './exportTimeline.css';

const FORMATS: ExportFormat[] = ['mlt', 'otio'];

/** A path with its extension replaced by the format's. */
function withFormat(path: string, format: ExportFormat): string {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  return `${dot > slash ? path.slice(0, dot) : path}.${format}`;
}

/**
 * The export of the timeline for another editor: the format, whether the
 * media are copied or linked, and where it goes (the save dialog in the
 * window, a typed path in the browser); then what was and was not carried over.
 */
export function ExportTimelineDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslate();
  const typed = useRuntimeMode() === 'browser';
  const titleId = useId();
  const [format, setFormat] = useState<ExportFormat>('mlt');
  const [link, setLink] = useState(false);
  const [path, setPath] = useState('');
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [report, setReport] = useState<ExportReport | null>(null);

  useEffect(() => {
    let current = true;
    DefaultExportPath('mlt')
      .then((suggested) => {
        if (current) {
          setPath((chosen) => (chosen === '' ? suggested : chosen));
        }
      })
      .catch((error: unknown) => console.warn('No default export path:', error));
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);

  const choose = async () => {
    try {
      const chosen = await SelectExportPath(format);
      if (chosen !== '') {
        setPath(chosen);
      }
    } catch (error) {
      setNotice(noticeFromError(error, 'export_timeline.error'));
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setNotice(null);
    setReport(null);
    try {
      setReport(await ExportTimeline(format, path.trim(), link ? 'link' : 'copy'));
    } catch (error) {
      setNotice(noticeFromError(error, 'export_timeline.error'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && !busy && onClose()}
    >
      <form
        className="dialog export-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={(event) => void submit(event)}
        data-testid="export-dialog"
      >
        <h2 id={titleId} className="dialog-title">
          {t('export_timeline.title')}
        </h2>
        <p className="dialog-message">{t('export_timeline.intro')}</p>
        <fieldset className="export-formats" disabled={busy}>
          <legend>{t('export_timeline.format')}</legend>
          {FORMATS.map((choice) => (
            <label key={choice}>
              <input
                type="radio"
                name="export-format"
                value={choice}
                checked={format === choice}
                onChange={() => {
                  setFormat(choice);
                  setPath((current) => (current === '' ? current : withFormat(current, choice)));
                }}
                data-testid={`export-format-${choice}`}
              />
              {t(choice === 'mlt' ? 'export_timeline.format_mlt' : 'export_timeline.format_otio')}
            </label>
          ))}
        </fieldset>
        <label className="export-link">
          <input
            type="checkbox"
            checked={link}
            disabled={busy}
            onChange={(event) => setLink(event.target.checked)}
            data-testid="export-link-media"
          />
          {t('export_timeline.link_media')}
        </label>
        <label className="dialog-field">
          <span>{t('export_timeline.path')}</span>
          <div className="field-row">
            <input
              type="text"
              value={path}
              readOnly={!typed}
              disabled={busy}
              placeholder={typed ? t('export_timeline.typed_placeholder') : ''}
              onChange={(event) => setPath(event.target.value)}
              data-testid="export-path"
            />
            {!typed && (
              <button
                type="button"
                className="button neutral"
                disabled={busy}
                onClick={() => void choose()}
                data-testid="export-choose"
              >
                {t('export_timeline.choose')}
              </button>
            )}
          </div>
        </label>
        <NoticeMessage notice={notice} />
        {report !== null && (
          <div className="export-report" data-testid="export-report">
            <p>{t('export_timeline.done', { path: report.path, folder: report.mediaFolder })}</p>
            {report.carried.length > 0 && (
              <>
                <h3>{t('export_timeline.carried')}</h3>
                <ul data-testid="export-carried">
                  {report.carried.map((line) => (
                    <li key={line}>{line}</li>
                  ))}
                </ul>
              </>
            )}
            {report.notCarried.length > 0 && (
              <>
                <h3>{t('export_timeline.not_carried')}</h3>
                <ul data-testid="export-not-carried">
                  {report.notCarried.map((line) => (
                    <li key={line}>{line}</li>
                  ))}
                </ul>
              </>
            )}
          </div>
        )}
        <div className="dialog-buttons">
          <button
            type="button"
            className="button"
            disabled={busy}
            onClick={onClose}
            data-testid="export-close"
          >
            {t('export_timeline.close')}
          </button>
          <button
            type="submit"
            className="button primary"
            disabled={busy || path.trim() === ''}
            data-testid="export-start"
          >
            {busy ? t('export_timeline.exporting') : t('export_timeline.start')}
          </button>
        </div>
      </form>
    </div>
  );
}
