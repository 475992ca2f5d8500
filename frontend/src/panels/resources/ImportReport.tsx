import { useTranslate } from '../../i18n/i18n';
import type { ImportOutcome } from './resourceOperations';

interface Props {
  importing: { done: number; total: number } | null;
  outcome: ImportOutcome | null;
  onDismiss: () => void;
}

/** The progress of an import, then how many files came in and each it could not take, and why. */
export function ImportReport({ importing, outcome, onDismiss }: Props) {
  const { t } = useTranslate();
  if (importing !== null && importing.total > 1) {
    return (
      <div className="import-progress" role="status" data-testid="import-progress">
        {t('import.importing', {
          done: Math.min(importing.done + 1, importing.total),
          total: importing.total,
        })}
      </div>
    );
  }
  if (outcome === null || (outcome.imported === 0 && outcome.failures.length === 0)) {
    return null;
  }
  // Green when every file came in, amber when some did, red when none did.
  const kind =
    outcome.failures.length === 0 ? 'success' : outcome.imported > 0 ? 'warning' : 'error';
  return (
    <div
      className={`panel-message ${kind} import-report`}
      role={kind === 'success' ? 'status' : 'alert'}
      data-testid={kind === 'success' ? 'import-success' : 'import-failures'}
    >
      {outcome.imported > 0 && <div>{t('import.imported', { count: outcome.imported })}</div>}
      {outcome.failures.length > 0 && (
        <>
          <div className="panel-message-title">{t('import.failed_title')}</div>
          <ul>
            {outcome.failures.map((failure, index) => (
              <li
                key={`${failure.name}-${index}`}
                title={failure.detail}
                data-testid="import-failure"
              >
                {failure.name}: {t(failure.reason)}
              </li>
            ))}
          </ul>
        </>
      )}
      <button type="button" className="link-button" onClick={onDismiss}>
        {t('texts.close')}
      </button>
    </div>
  );
}
