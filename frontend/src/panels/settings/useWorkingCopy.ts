import { useState } from 'react';
import type { TranslationKey } from '../../i18n/i18n';
import { noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { useFieldValidity } from './useFieldValidity';

export interface WorkingCopyOptions<T> {
  /** The stored document as its store holds it; null while there is none. */
  stored: T | null;
  /** A deep copy: of the stored document when editing starts, of the draft on every edit. */
  copy: (document: T) => T;
  /** What to edit while nothing is stored; without it there is nothing to edit. */
  blank?: () => T;
  /** Stores the working copy (the backend, then the store); throws when refused. */
  save: (copy: T) => Promise<void>;
  savedText: TranslationKey;
  failedText: TranslationKey;
}

export interface WorkingCopy<T> {
  /** The document as edited; null while there is nothing to edit. */
  copy: T | null;
  /** Whether the working copy differs from the stored document. */
  dirty: boolean;
  saving: boolean;
  /** Kept by key, so that the messages follow a language switch. */
  error: Notice | null;
  success: Notice | null;
  setError: (notice: Notice | null) => void;
  validity: ReturnType<typeof useFieldValidity>;
  /** Changes a fresh copy of the draft. */
  edit: (change: (draft: T) => void) => void;
  save: () => Promise<void>;
  /** Goes back to the stored document. */
  cancel: () => void;
}

/**
 * A settings form's working copy of a stored document, saved or dropped as a
 * whole. A new stored document replaces the working copy. A refused save keeps
 * the working copy as edited, so nothing typed is lost.
 */
export function useWorkingCopy<T>(options: WorkingCopyOptions<T>): WorkingCopy<T> {
  const { stored, copy: copyOf, blank, savedText, failedText } = options;
  const fresh = (document: T | null): T | null =>
    document !== null ? copyOf(document) : (blank?.() ?? null);

  const [source, setSource] = useState(stored);
  const [copy, setCopy] = useState(() => fresh(stored));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<Notice | null>(null);
  const [success, setSuccess] = useState<Notice | null>(null);
  const validity = useFieldValidity();

  if (stored !== source) {
    setSource(stored);
    setCopy(fresh(stored));
    validity.reset();
  }

  const edit = (change: (draft: T) => void) => {
    if (copy === null) {
      return;
    }
    const next = copyOf(copy);
    change(next);
    setCopy(next);
  };

  const save = async () => {
    setError(null);
    setSuccess(null);
    if (copy === null) {
      return;
    }
    if (!validity.allValid) {
      setError({ type: 'error', key: 'validation.fix_fields' });
      return;
    }
    setSaving(true);
    try {
      await options.save(copy);
      setSuccess({ type: 'success', key: savedText });
    } catch (failure) {
      setError(noticeFromError(failure, failedText));
    } finally {
      setSaving(false);
    }
  };

  const cancel = () => {
    setCopy(fresh(stored));
    validity.reset();
    setError(null);
    setSuccess(null);
  };

  const dirty = JSON.stringify(copy) !== JSON.stringify(fresh(stored));

  return { copy, dirty, saving, error, success, setError, validity, edit, save, cancel };
}
