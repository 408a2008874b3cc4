// The small "‹" / "›" switch that hides or shows a panel of the frame.
export interface EdgeToggleProps {
  className: string;
  shown: boolean;
  subject: string;
  onToggle(): void;
}

export function EdgeToggle({ className, shown, subject, onToggle }: EdgeToggleProps) {
  const label = `${shown ? "Hide" : "Show"} ${subject}`;
  return (
    <button type="button" className={className} aria-label={label} title={label} onClick={onToggle}>
      {shown ? "‹" : "›"}
    </button>
  );
}
