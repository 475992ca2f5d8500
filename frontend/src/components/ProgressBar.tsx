import { useUIContext } from '../stores/UIContext';

/** A thin bar under the top edge while the UI store shows progress. */
export function ProgressBar() {
  const { state } = useUIContext();
  const { isVisible, message, percentage } = state.progressState;
  if (!isVisible) {
    return null;
  }
  return (
    <div
      className="top-progress"
      role="progressbar"
      aria-label={message}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percentage}
      data-testid="top-progress"
    >
      <div className="top-progress-fill" style={{ width: `${Math.max(percentage, 3)}%` }} />
    </div>
  );
}
