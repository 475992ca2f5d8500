import type { Resource } from '../../models/session';

/**
 * The images a user may pick for an animation: all of them while nothing is
 * selected; afterwards only those of the first selected image's size (when
 * that size is known).
 */
export function imagesOnOffer(images: Resource[], selectedIds: string[]): Resource[] {
  if (selectedIds.length === 0) {
    return images;
  }
  const first = images.find((image) => image.id === selectedIds[0]);
  const size = first?.image?.meta;
  if (!size) {
    return images;
  }
  return images.filter(
    (image) => image.image?.meta?.width === size.width && image.image?.meta?.height === size.height,
  );
}

/** Appends an unselected id, removes a selected one. */
export function toggleSelection(selectedIds: string[], id: string): string[] {
  return selectedIds.includes(id)
    ? selectedIds.filter((item) => item !== id)
    : [...selectedIds, id];
}

/** Whether the create button may be pressed. */
export function canCreate(name: string, selectedIds: string[], isCreating: boolean): boolean {
  return !isCreating && name.trim() !== '' && selectedIds.length >= 2;
}
