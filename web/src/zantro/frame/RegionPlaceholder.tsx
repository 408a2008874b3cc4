// Marks a region of the frame whose content is not part of this build yet.
export function RegionPlaceholder({ name }: { name: string }) {
  return (
    <div className="zantro-region-placeholder" data-region-placeholder={name}>
      {name} is not available yet.
    </div>
  );
}
