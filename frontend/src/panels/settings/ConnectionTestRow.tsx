import { useTranslate } from '../../i18n/i18n';

/** What a connection test said: the text to show, and whether it connected. */
export interface ConnectionOutcome {
  ok: boolean;
  text: string;
}

/** "Test connection" and what it found, for a server the settings name. */
export function ConnectionTestRow({
  testing,
  disabled = false,
  outcome,
  onTest,
  testId,
  resultTestId,
}: {
  testing: boolean;
  disabled?: boolean;
  outcome: ConnectionOutcome | null;
  onTest: () => void;
  testId: string;
  resultTestId: string;
}) {
  const { t } = useTranslate();
  return (
    <div className="field-row connection-test">
      <button
        type="button"
        className="button neutral"
        disabled={testing || disabled}
        onClick={onTest}
        data-testid={testId}
      >
        {testing ? t('model.testing') : t('model.test')}
      </button>
      {outcome !== null && (
        <span
          className={`connection-result ${outcome.ok ? 'ok' : 'failed'}`}
          role={outcome.ok ? 'status' : 'alert'}
          data-testid={resultTestId}
        >
          {outcome.text}
        </span>
      )}
    </div>
  );
}
