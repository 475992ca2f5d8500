import type { Resource } from '../../models/session';
import { useTranslate } from '../../i18n/i18n';
import { resourceDetails, resourceIcon } from './resourceDetails';

interface Props {
  resource: Resource;
  onRemove: (id: string) => void;
}

/** One resource of the list with its remove button. */
export function ResourceItem({ resource, onRemove }: Props) {
  const { t } = useTranslate();
  const details = resourceDetails(resource, t);
  return (
    <li className="resource-item" data-testid="resource-item">
      <span className="resource-icon" aria-hidden="true">
        {resourceIcon(resource.type)}
      </span>
      <div className="resource-body">
        <div className="resource-name">{resource.name}</div>
        <div className="resource-line">{t('texts.resource_type', { type: resource.type })}</div>
        {details !== null && <div className="resource-line">{details}</div>}
        <div className="resource-id">ID: {resource.id}</div>
      </div>
      <button
        type="button"
        className="button danger small"
        title={t('resources.delete_resource')}
        aria-label={`${t('resources.delete_resource')} ${resource.name}`}
        onClick={() => onRemove(resource.id)}
      >
        {t('resources.delete_resource')}
      </button>
    </li>
  );
}
