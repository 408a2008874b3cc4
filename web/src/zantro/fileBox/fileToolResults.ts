// What the assistant's File Box tools leave behind: the one-line summary in
// the activity list, and the value the model is handed. A move answers the
// model with counts and leftovers rather than every path it moved.

function asObject(result: unknown): Record<string, unknown> {
  return typeof result === "object" && result !== null ? (result as Record<string, unknown>) : {};
}

export function summarizeFileToolResult(name: string, result: unknown): string {
  const value = asObject(result);
  const createdOrUpdated = value.created === true ? "Created" : "Updated";
  switch (name) {
    case "file_box_write_text":
      return `${createdOrUpdated} text: ${value.path} (${value.bytes} bytes).`;
    case "file_box_create_json":
    case "file_box_update_json":
      return `${createdOrUpdated} JSON: ${value.path} (${value.bytes} bytes).`;
    case "file_box_read_file":
      return `Read ${typeof value.text === "string" ? value.text.length : 0} characters from ${value.path}.`;
    case "file_box_read_image":
      return `Inspected image: ${value.path} (${value.width} × ${value.height}).`;
    case "file_box_list":
      if (Array.isArray(value.entries)) {
        return `${value.entries.length} entries listed in ${value.path === "" ? "Files" : value.path} (${value.total} total).`;
      }
      break;
    case "file_box_create_folder":
      return `${value.created === true ? "Created" : "Reused"} folder: ${value.path}.`;
    case "file_box_rename":
      return `Renamed ${value.path} → ${value.destination}.`;
    case "file_box_move":
      if (Array.isArray(value.moved)) {
        return `${value.moved.length} entries moved. ${Array.isArray(value.errors) ? value.errors.length : 0} errors.`;
      }
      break;
  }
  return "Operation completed.";
}

export function compactFileToolResult(name: string, result: unknown, args: unknown): unknown {
  if (name !== "file_box_move" || !Array.isArray(asObject(result).moved)) return result;
  const full = asObject(result);
  return {
    movedCount: (full.moved as unknown[]).length,
    destinationFolder: asObject(args).destinationFolder,
    complete: full.complete,
    errors: full.errors,
    remaining: full.remaining,
  };
}
