import { useId, useMemo, useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import { useResourcesContext } from '../../stores/ResourcesContext';
import type { PanelControls } from '../PanelControls';
import { canCreate, imagesOnOffer, toggleSelection } from './animationOffer';
import { createAnimation } from './createAnimation';
import { ResourceThumbnail } from './ResourceThumbnail';
import './imageAnimationForm.css';

/** Composes a linear image animation from images of one size. */
export function ImageAnimationForm({ controls }: { controls: PanelControls }) {
  const { t } = useTranslate();
  const { state } = useResourcesContext();
  const [animationName, setAnimationName] = useState('');
  const [animationType, setAnimationType] = useState('linear');
  const [selectedImageIds, setSelectedImageIds] = useState<string[]>([]);
  const [isCreating, setIsCreating] = useState(false);
  // A key of ours, or the backend's own text.
  const [error, setError] = useState<{ key: TranslationKey } | { text: string } | null>(null);
  const ids = useId();

  const availableImages = useMemo(
    () => state.resources.filter((resource) => resource.type === 'image'),
    [state.resources],
  );
  const offer = imagesOnOffer(availableImages, selectedImageIds);

  const toggle = (id: string) => {
    setSelectedImageIds((selected) => toggleSelection(selected, id));
    setError(null);
  };

  const create = async () => {
    if (animationName.trim() === '') {
      setError({ key: 'texts.animation_name_required' });
      return;
    }
    if (selectedImageIds.length < 2) {
      setError({ key: 'texts.animation_two_images' });
      return;
    }
    setIsCreating(true);
    setError(null);
    try {
      await createAnimation(animationName, animationType, selectedImageIds);
      controls.close();
    } catch (failure) {
      console.error('Failed to create image animation:', failure);
      setError(
        failure instanceof Error ? { text: failure.message } : { key: 'texts.animation_failed' },
      );
    } finally {
      setIsCreating(false);
    }
  };

  return (
    <form
      className="animation-form"
      onSubmit={(event) => {
        event.preventDefault();
        void create();
      }}
      data-testid="panel-image-animation"
    >
      <div className="field">
        <label htmlFor={`${ids}-name`}>{t('resources.image_animation_name')}</label>
        <input
          id={`${ids}-name`}
          type="text"
          value={animationName}
          placeholder={t('texts.animation_name_placeholder')}
          onChange={(event) => setAnimationName(event.target.value)}
          data-testid="animation-name"
        />
      </div>
      <div className="field">
        <label htmlFor={`${ids}-type`}>{t('resources.animation_type')}</label>
        <select
          id={`${ids}-type`}
          value={animationType}
          onChange={(event) => setAnimationType(event.target.value)}
        >
          <option value="linear">{t('resources.linear')}</option>
          <option value="timeline" disabled>
            {t('texts.timeline_unimplemented')}
          </option>
        </select>
      </div>
      <fieldset className="field">
        <legend>{t('resources.select_images')}</legend>
        {selectedImageIds.length > 0 && <p className="hint">{t('resources.same_size_only')}</p>}
        {offer.length === 0 ? (
          <p className="hint">{t('texts.no_images')}</p>
        ) : (
          <div className="image-grid">
            {offer.map((image) => {
              const selected = selectedImageIds.includes(image.id);
              return (
                <button
                  type="button"
                  key={image.id}
                  className={`image-tile${selected ? ' selected' : ''}`}
                  aria-pressed={selected}
                  onClick={() => toggle(image.id)}
                  data-testid="animation-image"
                >
                  <ResourceThumbnail resource={image} />
                  <span className="image-tile-name">{image.name}</span>
                  {image.image?.meta && (
                    <span className="image-tile-size">
                      {image.image.meta.width} × {image.image.meta.height}
                    </span>
                  )}
                </button>
              );
            })}
          </div>
        )}
        <p className="selected-count">
          {t('texts.selected_count', { count: selectedImageIds.length })}
        </p>
        {error !== null && (
          <p className="form-error-strong" role="alert">
            {'key' in error ? t(error.key) : error.text}
          </p>
        )}
      </fieldset>
      <div className="form-buttons">
        <button
          type="button"
          className="button neutral"
          onClick={controls.close}
          disabled={isCreating}
        >
          {t('resources.cancel')}
        </button>
        <button
          type="submit"
          className="button success"
          disabled={!canCreate(animationName, selectedImageIds, isCreating)}
          data-testid="animation-create"
        >
          {isCreating ? t('texts.creating') : t('resources.create')}
        </button>
      </div>
    </form>
  );
}
