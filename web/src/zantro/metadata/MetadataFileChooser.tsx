// The hidden file chooser behind File > Import Metadata (JSON)... It is
// emptied after every attempt, so the same file can be chosen again.
import { forwardRef } from "react";
import { importItemMetadataFile } from "./importItemMetadataJson";

export const MetadataFileChooser = forwardRef<HTMLInputElement>(function MetadataFileChooser(_props, ref) {
  return (
    <input
      ref={ref}
      type="file"
      accept=".json,application/json"
      aria-label="Import item metadata JSON"
      className="zantro-metadata-chooser"
      hidden
      onChange={(event) => {
        const input = event.currentTarget;
        const file = input.files?.[0];
        if (!file) return;
        void importItemMetadataFile(file).finally(() => {
          input.value = "";
        });
      }}
    />
  );
});
