// The registry records of the assistant's nine File Box tools, in offering
// order. A leaf module: the registry imports it without pulling in the
// executor and its dependencies.
import type { ToolAccess } from "../assistant/permissionProfiles";

export interface FileBoxToolDefinition {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description: string;
}

const tool = (id: string, name: string, label: string, access: ToolAccess, description: string): FileBoxToolDefinition => ({
  id,
  name,
  label,
  access,
  description,
});

export const fileBoxToolDefinitions: readonly FileBoxToolDefinition[] = [
  tool("file_box.write_text", "file_box_write_text", "Write File Box Text and HTML", "write", "Create or update UTF-8 HTML, text, code and document files inside File Box. Does not execute code. Updates require the exact previously read content."),
  tool("file_box.list", "file_box_list", "List File Box", "read", "List files and folders in File Box. Paths and names are sent to the connected model. File contents are not sent."),
  tool("file_box.read_file", "file_box_read_file", "Read File Box Files", "read", "Read UTF-8 text, JSON, code and other text files inside File Box. Requested content is sent to the connected model."),
  tool("file_box.read_image", "file_box_read_image", "Inspect File Box Images", "read", "Send a resized view of a requested File Box image to the selected model for visual inspection. Image analysis uses additional API requests."),
  tool("file_box.create_json", "file_box_create_json", "Create File Box JSON", "write", "Create valid JSON files inside File Box. Existing files are never overwritten."),
  tool("file_box.update_json", "file_box_update_json", "Update File Box JSON", "write", "Replace a JSON file after reading its exact current content. Stops if the file has changed."),
  tool("file_box.create_folder", "file_box_create_folder", "Create File Box Folders", "write", "Create a folder inside File Box, or reuse an existing folder of the same name."),
  tool("file_box.move", "file_box_move", "Move File Box Entries", "write", "Move selected files or folders into an existing File Box folder. Existing destinations are never overwritten."),
  tool("file_box.rename", "file_box_rename", "Rename File Box Entries", "write", "Rename a file or folder inside File Box. Existing destinations are never overwritten."),
];

/** The argument keys of each tool, in the order the model's schema lists them. */
export const fileBoxToolKeys: Readonly<Record<string, readonly string[]>> = {
  file_box_write_text: ["path", "content", "expectedContent"],
  file_box_list: ["path", "offset"],
  file_box_read_file: ["path", "offset", "limit"],
  file_box_read_image: ["path", "question"],
  file_box_create_json: ["path", "content"],
  file_box_update_json: ["path", "content", "expectedContent"],
  file_box_create_folder: ["path"],
  file_box_move: ["paths", "destinationFolder"],
  file_box_rename: ["path", "newName"],
};
