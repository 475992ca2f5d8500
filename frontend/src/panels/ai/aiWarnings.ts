import type { AIRequestReport } from '../../bridge/backend';
import type { Notice } from '../PanelMessage';

// The warnings of an AI request that succeeded: what the completion could not
// do. A timeline whose speech lines stay silent is not a plain success.

const MAX_REASON = 200;

function short(text: string): string {
  return text.length > MAX_REASON ? `${text.slice(0, MAX_REASON)}…` : text;
}

/** "127.0.0.1:50021" when the speech engine could not be reached, or null. */
function unreachableEngine(report: AIRequestReport): string | null {
  if (report.voicingErrorCode !== 'speech.unreachable') {
    return null;
  }
  const { host, port } = report.voicingErrorValues;
  return `${host ?? ''}:${port ?? ''}`;
}

export function reportWarnings(report: AIRequestReport): Notice[] {
  const warnings: Notice[] = [];
  const total = report.speechLines;
  const failed = total - report.voiced;
  if (report.voicingDisabled && total > 0) {
    warnings.push({
      type: 'warning',
      key: 'warnings.voicing_disabled',
      values: { total },
      action: 'app-settings',
    });
  } else if (failed > 0) {
    const address = unreachableEngine(report);
    warnings.push(
      address !== null
        ? {
            type: 'warning',
            key: 'warnings.voicing_failed',
            values: { failed, total, address },
            action: 'app-settings',
            detail: report.voicingError,
          }
        : {
            type: 'warning',
            key: 'warnings.voicing_failed_other',
            values: { failed, total, reason: short(report.voicingError) },
            detail: report.voicingError,
          },
    );
  }
  if (report.adjustmentError !== '') {
    warnings.push({
      type: 'warning',
      key: 'warnings.adjustment_failed',
      values: { reason: short(report.adjustmentError) },
      detail: report.adjustmentError,
    });
  }
  return warnings;
}
