// The File Box's row at the top of the explorer's wallet list: a click opens
// the browser at the root; dragging it onto the canvas opens it there too.
import { serviceMarks } from "../media";
import { fileBoxDragType, openFileBox } from "./fileBox";
import "./FileBox.css";

export function FileBoxExplorer() {
  return (
    <button
      type="button"
      className="zantro-file-box-explorer"
      aria-label="Open File Box"
      title="File Box"
      data-zantro-help="file-box"
      draggable
      onClick={() => openFileBox("")}
      onDragStart={(event) => {
        event.dataTransfer.setData(fileBoxDragType, JSON.stringify({ folder: "" }));
        event.dataTransfer.effectAllowed = "copy";
      }}
    >
      <span aria-hidden="true">▸</span>
      <img src={serviceMarks.fileBox} alt="" draggable={false} />
      <span>File Box</span>
    </button>
  );
}
