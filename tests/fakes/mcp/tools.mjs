// The tools both fake MCP servers offer, and how they answer.
import { existsSync } from "node:fs";
import { McpError } from "./sdk.mjs";

export const fakeTools = [
  { name: "echo", description: "Returns its text.", inputSchema: { type: "object", properties: { text: { type: "string" } } } },
  {
    name: "slow",
    description: "Answers after ms milliseconds, or once the file named by until exists.",
    inputSchema: { type: "object", properties: { ms: { type: "number" }, until: { type: "string" } } },
  },
  { name: "big", description: "Returns bytes characters.", inputSchema: { type: "object", properties: { bytes: { type: "number" } } } },
  { name: "forbidden", description: "Never allowed by the tests.", inputSchema: { type: "object" } },
];

export async function runFakeTool(name, args) {
  if (name === "slow" && typeof args?.until === "string") {
    // Held until the test says so: a test that must act while the call runs
    // cannot depend on doing it within some milliseconds.
    while (!existsSync(args.until)) await new Promise((resolve) => setTimeout(resolve, 50));
  } else if (name === "slow") {
    await new Promise((resolve) => setTimeout(resolve, Number(args?.ms ?? 0)));
  }
  if (name === "big") return { content: [{ type: "text", text: "x".repeat(Number(args?.bytes ?? 0)) }] };
  if (!fakeTools.some((tool) => tool.name === name)) return { content: [{ type: "text", text: `no tool ${name}` }], isError: true };
  return { content: [{ type: "text", text: String(args?.text ?? name) }], structuredContent: { echoed: args ?? null } };
}

/** Answers tools/list in pages of `pageSize` with the index as the cursor; refuses a cursor it never gave. */
export function toolPage(cursor, pageSize) {
  const start = cursor ? Number(cursor) : 0;
  if (!Number.isInteger(start) || start < 0 || start >= fakeTools.length) throw new McpError(-32602, "Unknown cursor");
  const tools = fakeTools.slice(start, start + pageSize);
  const next = start + pageSize < fakeTools.length ? String(start + pageSize) : undefined;
  return next ? { tools, nextCursor: next } : { tools };
}
