import './clipForm.css';
import { useState } from 'react';

interface FieldProps {
  label: string;
  value: number;
  min: number;
  max?: number;
  step: number;
  unit: string;
  testId: string;
  onValue: (value: number) => void;
}

/** A number stored when the field is left or Enter is pressed; one out of range is refused. */
export function CommittedNumber({
  label,
  value,
  min,
  max,
  step,
  unit,
  testId,
  onValue,
}: FieldProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) {
      return;
    }
    const number = Number(typed);
    setTyped(null);
    const inRange = number >= min && (max === undefined || number <= max);
    if (typed.trim() !== '' && Number.isFinite(number) && inRange && number !== value) {
      onValue(number);
    }
  };
  return (
    <label className="clip-field">
      {label}
      <input
        type="number"
        min={min}
        max={max}
        step={step}
        value={typed ?? String(value)}
        data-testid={testId}
        onChange={(e) => setTyped(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            commit();
          }
        }}
      />
      <span className="clip-unit">{unit}</span>
    </label>
  );
}
