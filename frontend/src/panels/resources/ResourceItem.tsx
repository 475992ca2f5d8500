import type { Resource } from '../../models/session';
import { useTranslate } from '../../i18n/i18n';
import { useTimelineContext } from '../../stores/TimelineContext';
import { resourceDetails, resourceTypeName } from './resourceDetails';
import { resourceDisplayName } from './resourceName';
import { ResourceThumbnail } from './ResourceThumbnail';

interface Props {
  resource: Resource;
  onRemove: (id: string) => void;
}

/** One resource of the list with its remove button. */
export function ResourceItem({ resource, onRemove }: Props) {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const details = resourceDetails(resource, t);
  const name = resourceDisplayName(resource, state.timeline, t);
  return (
    <li className="resource-item" data-testid="resource-item" title={`ID: ${resource.id}`}>
      <ResourceThumbnail resource={resource} />
      <div className="resource-body">
        <div className="resource-name">{name}</div>
        <div className="resource-line">
          {t('texts.resource_type', { type: resourceTypeName(resource.type, t) })}
        </div>
        {details !== null && <div className="resource-line">{details}</div>}
        {/* Under the text, so that a narrow column leaves the name its width. */}
        <button
          type="button"
          className="button danger small resource-delete"
          title={t('resources.delete_resource')}
          aria-label={`${t('resources.delete_resource')}: ${name}`}
          onClick={() => onRemove(resource.id)}
        >
          {t('resources.delete_resource')}
        </button>
      </div>
    </li>
  );
}
