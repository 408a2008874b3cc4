// An empty dock surface; the panel host finds it by its zone attribute and
// renders docked panels into it.
export interface DockSpaceProps {
  className: string;
  zone: string;
  label?: string;
  hidden?: boolean;
}

export function DockSpace({ className, zone, label, hidden }: DockSpaceProps) {
  return <div className={className} data-zantro-dock={zone} aria-label={label} hidden={hidden} />;
}
