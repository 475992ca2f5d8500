import { useMemo } from 'react';
import type { EditTrace } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { summarisePatch } from './patchSummary';

/** The list of what the last AI edit changed, in the language in force. */
export function EditSummary({ trace }: { trace: EditTrace }) {
  const { t } = useTranslate();
  const { state } = useResourcesContext();
  const nameOf = useMemo(() => {
    const names = new Map(state.resources.map((resource) => [resource.id, resource.name]));
    return (id: string) => names.get(id);
  }, [state.resources]);
  const lines = summarisePatch(trace.before, trace.patch, nameOf, t);
  return (
    <section className="edit-summary" aria-label={t('changes.title')} data-testid="edit-summary">
      <div className="edit-summary-title">{t('changes.title')}</div>
      {lines.length === 0 ? (
        <div className="edit-summary-none">{t('changes.none')}</div>
      ) : (
        <ul>
          {lines.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ul>
      )}
    </section>
  );
}
