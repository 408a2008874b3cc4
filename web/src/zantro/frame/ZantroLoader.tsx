// A polite status region with the pulsing emblem, used wherever the
// workspace waits for something longer than a moment.
export const defaultLoaderEmblem = "/favicon.svg";

export interface ZantroLoaderProps {
  label?: string;
  size?: number;
  src?: string;
}

export function ZantroLoader({ label = "Loading…", size = 54, src = defaultLoaderEmblem }: ZantroLoaderProps) {
  return (
    <div className="zantro-loader" role="status" aria-live="polite">
      <img className="zantro-loader-emblem" src={src} alt="" width={size} height={size} />
      <span className="zantro-loader-label">{label}</span>
    </div>
  );
}
