import { useEffect, useLayoutEffect, useRef } from 'react';
import { useTranslate } from '../i18n/i18n';
import { offerMenus } from '../menu/pageMenus';
import { runRedo, runUndo } from '../panels/timeline/historyCommands';
import { useTimelineHistory } from '../stores/TimelineHistoryContext';
import { useUIContext } from '../stores/UIContext';
import { isTyping } from '../utils/keys';

/**
 * The workspace's Edit menu and its keys: Ctrl+Z undoes a change of the
 * timeline, Ctrl+Shift+Z and Ctrl+Y redo it. In a text field the keys keep
 * their usual meaning there.
 */
export function useEditorCommands(): void {
  const { t, language } = useTranslate();
  const history = useTimelineHistory();
  const { showMessage } = useUIContext();
  const latest = useRef({ history, showMessage });
  useLayoutEffect(() => {
    latest.current = { history, showMessage };
  });

  useEffect(() => {
    const run = (command: string) => {
      const { history: current, showMessage: show } = latest.current;
      if (command === 'undo') {
        runUndo(current, show);
      } else if (command === 'redo') {
        runRedo(current, show);
      }
    };
    return offerMenus(
      'editor',
      [
        {
          id: 'edit',
          label: t('editor.edit_menu'),
          items: [
            {
              command: 'undo',
              label: t('editor.undo'),
              shortcut: 'Ctrl+Z',
              enabled: history.canUndo,
            },
            {
              command: 'redo',
              label: t('editor.redo'),
              shortcut: 'Ctrl+Shift+Z',
              enabled: history.canRedo,
            },
          ],
        },
      ],
      run,
    );
    // The labels follow the language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [language, history.canUndo, history.canRedo]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || isTyping(event.target)) {
        return;
      }
      const key = event.key.toLowerCase();
      const { history: current, showMessage: show } = latest.current;
      if (key === 'z' && !event.shiftKey) {
        event.preventDefault();
        runUndo(current, show);
      } else if ((key === 'z' && event.shiftKey) || (key === 'y' && !event.shiftKey)) {
        event.preventDefault();
        runRedo(current, show);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
