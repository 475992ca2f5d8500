import './dialogs.css';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
} from 'react';
import type { FormEvent, ReactNode } from 'react';
import { requireContext } from '../../stores/documentState';

// Questions the page asks in its own modal dialogs (drawn in the interface's
// colours, in the window and in any browser): yes or no, or a line of text.

export interface ConfirmOptions {
  title: string;
  message?: string;
  confirmLabel: string;
  cancelLabel: string;
  /** Marks an action that destroys something. */
  danger?: boolean;
}

export interface PromptOptions {
  title: string;
  label: string;
  initial: string;
  confirmLabel: string;
  cancelLabel: string;
}

export interface Dialogs {
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  /** Resolves with the text (trimmed), or null when cancelled. */
  prompt: (options: PromptOptions) => Promise<string | null>;
}

type Open =
  | { kind: 'confirm'; options: ConfirmOptions; answer: (value: boolean) => void }
  | { kind: 'prompt'; options: PromptOptions; answer: (value: string | null) => void };

const DialogContext = createContext<Dialogs | null>(null);

function Dialog({ open, close }: { open: Open; close: () => void }) {
  const titleId = useId();
  const [text, setText] = useState(open.kind === 'prompt' ? open.options.initial : '');
  const field = useRef<HTMLInputElement>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (open.kind === 'prompt') {
      field.current?.focus();
      field.current?.select();
    } else {
      confirmButton.current?.focus();
    }
  }, [open]);

  const cancel = useCallback(() => {
    if (open.kind === 'confirm') {
      open.answer(false);
    } else {
      open.answer(null);
    }
    close();
  }, [open, close]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        cancel();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [cancel]);

  const blank = open.kind === 'prompt' && text.trim() === '';
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (open.kind === 'confirm') {
      open.answer(true);
    } else if (!blank) {
      open.answer(text.trim());
    } else {
      return;
    }
    close();
  };

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && cancel()}
    >
      <form
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={submit}
        data-testid="dialog"
      >
        <h2 id={titleId} className="dialog-title">
          {open.options.title}
        </h2>
        {open.kind === 'confirm' && open.options.message !== undefined && (
          <p className="dialog-message">{open.options.message}</p>
        )}
        {open.kind === 'prompt' && (
          <label className="dialog-field">
            <span>{open.options.label}</span>
            <input
              ref={field}
              type="text"
              value={text}
              maxLength={200}
              onChange={(event) => setText(event.target.value)}
              data-testid="dialog-input"
            />
          </label>
        )}
        <div className="dialog-buttons">
          <button type="button" className="button" onClick={cancel} data-testid="dialog-cancel">
            {open.options.cancelLabel}
          </button>
          <button
            ref={confirmButton}
            type="submit"
            className={`button ${open.kind === 'confirm' && open.options.danger ? 'danger' : 'primary'}`}
            disabled={blank}
            data-testid="dialog-confirm"
          >
            {open.options.confirmLabel}
          </button>
        </div>
      </form>
    </div>
  );
}

export function DialogProvider({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState<Open | null>(null);
  const close = useCallback(() => setOpen(null), []);
  const dialogs = useMemo<Dialogs>(
    () => ({
      confirm: (options) => new Promise((answer) => setOpen({ kind: 'confirm', options, answer })),
      prompt: (options) => new Promise((answer) => setOpen({ kind: 'prompt', options, answer })),
    }),
    [],
  );
  return (
    <DialogContext.Provider value={dialogs}>
      {children}
      {open !== null && <Dialog open={open} close={close} />}
    </DialogContext.Provider>
  );
}

export function useDialogs(): Dialogs {
  return requireContext(
    useContext(DialogContext),
    'useDialogs must be used within a DialogProvider',
  );
}
