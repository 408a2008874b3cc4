// Local data tools: declarative pipelines of at most twelve steps that turn a
// JSON array of objects into another one. There is no code in a tool, so a
// tool can be drafted by the assistant and run on the user's data without any
// access beyond the rows it is handed.

export const dataToolSchema = "vorlix-tool-v1";
export const maxToolSteps = 12;
export const maxInputRows = 5_000;

export type FilterOp = "equals" | "contains" | "gte" | "lte";
export type FilterValue = string | number | boolean;

export type PipelineStep =
  | { type: "filter"; field: string; op: FilterOp; value: FilterValue }
  | { type: "sort"; field: string; direction: "asc" | "desc" }
  | { type: "select"; fields: string[] }
  | { type: "count" }
  | { type: "group"; field: string }
  | { type: "duplicates"; field: string };

export interface DataTool {
  schema: typeof dataToolSchema;
  id: string;
  name: string;
  description?: string;
  steps: PipelineStep[];
}

export type DataRow = Record<string, unknown>;

export const invalidToolText = "Invalid plugin manifest. Use the vorlix-tool-v1 template.";
export const invalidStepText = "Invalid pipeline step.";
export const unknownOptionText = "Unknown pipeline option.";
export const invalidFieldText = "Provide a valid top-level field name.";
export const unsupportedStepText = "Unsupported pipeline operation.";
export const unknownManifestFieldText = "Unknown manifest field.";
export const invalidInputText = "Input must be a JSON array of up to 5,000 objects.";

const manifestKeys = new Set(["schema", "id", "name", "description", "steps"]);
const stepKeys: Record<string, readonly string[]> = {
  filter: ["type", "field", "op", "value"],
  sort: ["type", "field", "direction"],
  select: ["type", "fields"],
  count: ["type"],
  group: ["type", "field"],
  duplicates: ["type", "field"],
};
const filterOps = new Set<string>(["equals", "contains", "gte", "lte"]);
// These names would reach an object's prototype chain instead of a property.
const reservedFieldNames = new Set(["__proto__", "prototype", "constructor"]);

export const builderIdPattern = /^[a-z][a-z0-9-]{1,47}$/;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isValidFieldName(value: unknown): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= 100 && !reservedFieldNames.has(value);
}

function validFilterValue(value: unknown): value is FilterValue {
  if (typeof value === "boolean") return true;
  if (typeof value === "number") return Number.isFinite(value) && String(value).length <= 500;
  return typeof value === "string" && value.length <= 500;
}

function checkStep(step: unknown): void {
  if (!isPlainObject(step)) throw new Error(invalidStepText);
  const type = typeof step.type === "string" ? step.type : "";
  const allowed = Object.hasOwn(stepKeys, type) ? stepKeys[type] : ["type", "field"];
  if (Object.keys(step).some((key) => !allowed.includes(key))) throw new Error(unknownOptionText);
  if (type === "count") return;
  if (type === "select" && Array.isArray(step.fields) && step.fields.length >= 1 && step.fields.length <= 20 && step.fields.every(isValidFieldName)) return;
  if (!isValidFieldName(step.field)) throw new Error(invalidFieldText);
  if (type === "group" || type === "duplicates") return;
  if (type === "sort" && (step.direction === "asc" || step.direction === "desc")) return;
  if (type === "filter" && typeof step.op === "string" && filterOps.has(step.op) && validFilterValue(step.value)) return;
  throw new Error(unsupportedStepText);
}

/** A deep copy of `value` when it is a valid tool; throws the first rule it breaks. */
export function validateDataTool(value: unknown): DataTool {
  if (
    !isPlainObject(value) ||
    value.schema !== dataToolSchema ||
    typeof value.id !== "string" ||
    !builderIdPattern.test(value.id) ||
    typeof value.name !== "string" ||
    value.name.trim() === "" ||
    value.name.length > 80 ||
    (value.description !== undefined && (typeof value.description !== "string" || value.description.length > 500)) ||
    !Array.isArray(value.steps) ||
    value.steps.length < 1 ||
    value.steps.length > maxToolSteps
  ) {
    throw new Error(invalidToolText);
  }
  for (const step of value.steps) checkStep(step);
  if (Object.keys(value).some((key) => !manifestKeys.has(key))) throw new Error(unknownManifestFieldText);
  return structuredClone(value) as unknown as DataTool;
}

function fieldValue(row: DataRow, field: string): unknown {
  return Object.hasOwn(row, field) ? row[field] : null;
}

function asSortText(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

function compareValues(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return asSortText(a).localeCompare(asSortText(b));
}

/** The key under which `group` and `duplicates` count a value, or null when they skip it. */
function groupKey(value: unknown): string | null {
  if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") return JSON.stringify(value);
  return null;
}

function countGroups(rows: DataRow[], field: string): Map<string, { value: unknown; count: number }> {
  const groups = new Map<string, { value: unknown; count: number }>();
  for (const row of rows) {
    const value = fieldValue(row, field);
    const key = groupKey(value);
    if (key === null) continue;
    const group = groups.get(key);
    if (group) group.count += 1;
    else groups.set(key, { value, count: 1 });
  }
  return groups;
}

function applyStep(rows: DataRow[], step: PipelineStep): DataRow[] {
  switch (step.type) {
    case "filter": {
      const wanted = step.value;
      const needle = String(wanted).toLowerCase();
      return rows.filter((row) => {
        const value = fieldValue(row, step.field);
        switch (step.op) {
          case "equals":
            return value === wanted;
          case "contains":
            return typeof value === "string" && value.toLowerCase().includes(needle);
          case "gte":
            return typeof value === "number" && typeof wanted === "number" && value >= wanted;
          case "lte":
            return typeof value === "number" && typeof wanted === "number" && value <= wanted;
        }
        return false;
      });
    }
    case "sort": {
      const sign = step.direction === "desc" ? -1 : 1;
      return [...rows].sort((a, b) => sign * compareValues(fieldValue(a, step.field), fieldValue(b, step.field)));
    }
    case "select":
      return rows.map((row) => {
        const picked: DataRow = {};
        for (const field of step.fields) picked[field] = fieldValue(row, field);
        return picked;
      });
    case "count":
      return [{ count: rows.length }];
    case "group":
      return [...countGroups(rows, step.field).values()].map(({ value, count }) => ({ value, count }));
    case "duplicates": {
      const groups = countGroups(rows, step.field);
      return rows.filter((row) => {
        const key = groupKey(fieldValue(row, step.field));
        return key !== null && (groups.get(key)?.count ?? 0) > 1;
      });
    }
  }
}

export function checkToolInput(rows: unknown): DataRow[] {
  if (!Array.isArray(rows) || rows.length > maxInputRows || !rows.every(isPlainObject)) throw new Error(invalidInputText);
  return [...rows] as DataRow[];
}

/** Runs a tool over the rows; throws the tool's or the input's first fault. */
export function runDataTool(tool: unknown, rows: unknown): DataRow[] {
  const checked = validateDataTool(tool);
  let current = checkToolInput(rows);
  for (const step of checked.steps) current = applyStep(current, step);
  return current;
}

export const exampleDataTool: DataTool = {
  schema: dataToolSchema,
  id: "duplicate-assets",
  name: "Duplicate Asset Finder",
  description: "Find repeated asset identifiers in supplied JSON data.",
  steps: [{ type: "duplicates", field: "id" }],
};

export const exampleToolRows: DataRow[] = [
  { id: "asset-1", chain: "bitcoin", name: "Example A" },
  { id: "asset-2", chain: "solana", name: "Example B" },
  { id: "asset-1", chain: "bitcoin", name: "Example A copy" },
];
