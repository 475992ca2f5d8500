import { useState } from 'react';
import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { FieldCheck } from '../../utils/fieldRules';

interface Props {
  id: string;
  label: ReactNode;
  value: number;
  check: (text: string) => FieldCheck;
  onValue: (value: number) => void;
  /** Told whether the field holds text that was refused. */
  onValidity: (id: string, valid: boolean) => void;
  help?: ReactNode;
  min?: number;
  max?: number;
}

/**
 * A number field that refuses nonsense where it is typed: the text stays as
 * typed, with the reason under it, and the working copy keeps its last good
 * value until the text is corrected.
 */
export function NumberField({
  id,
  label,
  value,
  check,
  onValue,
  onValidity,
  help,
  min,
  max,
}: Props) {
  const { t } = useTranslate();
  // The refused text, or null while the field shows the working copy's value.
  const [refused, setRefused] = useState<{ text: string; check: FieldCheck } | null>(null);
  const errorId = `${id}Error`;
  const helpId = `${id}Help`;
  const failed = refused !== null && !refused.check.ok ? refused.check : null;
  return (
    <div className={`field${failed ? ' invalid' : ''}`}>
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="number"
        min={min}
        max={max}
        step={1}
        value={refused?.text ?? value}
        aria-invalid={failed !== null}
        aria-describedby={[failed ? errorId : '', help ? helpId : ''].join(' ').trim() || undefined}
        onChange={(event) => {
          const text = event.target.value;
          const checked = check(text);
          if (checked.ok) {
            setRefused(null);
            onValidity(id, true);
            onValue(checked.value);
          } else {
            setRefused({ text, check: checked });
            onValidity(id, false);
          }
        }}
      />
      {failed && (
        <p id={errorId} className="field-error" role="alert" data-testid={`${id}-error`}>
          {t(failed.key, failed.values)}
        </p>
      )}
      {help && (
        <p id={helpId} className="help">
          {help}
        </p>
      )}
    </div>
  );
}
