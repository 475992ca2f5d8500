import { translate } from '../../i18n/i18n';
import type { TimelineHistoryContextValue } from '../../stores/TimelineHistoryContext';
import type { MessageType } from '../../stores/UIContext';

// Undo and redo as the toolbar, the keyboard and the menus run them: a
// failure is written to the console and shown as a message.

type ShowMessage = (message: string, type?: MessageType) => void;

function report(key: 'editor.undo_failed' | 'editor.redo_failed', show: ShowMessage) {
  return (error: unknown) => {
    console.error('Timeline history step failed:', error);
    show(translate(key, { error: String(error) }), 'error');
  };
}

export function runUndo(history: TimelineHistoryContextValue, show: ShowMessage): void {
  if (history.canUndo) {
    history.undo().catch(report('editor.undo_failed', show));
  }
}

export function runRedo(history: TimelineHistoryContextValue, show: ShowMessage): void {
  if (history.canRedo) {
    history.redo().catch(report('editor.redo_failed', show));
  }
}
