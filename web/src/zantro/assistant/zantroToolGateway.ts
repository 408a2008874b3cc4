// The workspace's Tool Gateway: the rows of the Permissions page, the grant
// changes the page may make and the two counters the gateway runs itself on
// the current Data Gateway scope. The workspace builds a new gateway each
// time it redraws, so the gateway always reads the current scope.
import type { PackageToolDefinition } from "../workspace/workspaceTypes";
import type { ProjectState } from "../projectDocument";
import type { ToolAccess } from "./permissionProfiles";
import { activeConnection } from "./aiSettingsStore";
import { hasToolGrant, setToolGrant } from "./zantroToolPermissions";
import { gatewayCounterTools, scopedCounterQuery, toolUnavailable, unavailableScopeLabel } from "../gateway/zantroDataGateway";

export { toolUnavailable, unavailableScopeLabel };

export interface GatewayScope {
  state: ProjectState;
  /** Null for the whole workspace. */
  assetIds: readonly string[] | null;
}

export interface GatewayTool {
  id: string;
  label: string;
  description: string;
  access: ToolAccess;
  inputSchema: { type: "object"; properties: Record<string, never>; additionalProperties: false };
  run(scope: GatewayScope): string;
}

export interface RegisteredTool {
  id: string;
  label: string;
  description: string;
  access: ToolAccess;
  available: boolean;
}

export interface ToolGateway {
  listRegisteredTools(includePackageTools?: boolean): RegisteredTool[];
  hasPermission(toolId: string, access: ToolAccess): boolean;
  setPermission(toolId: string, access: ToolAccess, granted: boolean): void;
  invokeTool(toolId: string, input: unknown): string;
}

export const permissionUnavailable = "This permission is unavailable.";
export const emptyInputRequired = "This tool requires an empty input object.";

const emptySchema = () => ({ type: "object" as const, properties: {}, additionalProperties: false as const });
// Both counters are the Data Gateway's fixed formulas, counted as the Counter
// panel counts them on the same scope.
const countOnScope = (toolId: string) => (scope: GatewayScope) =>
  scopedCounterQuery(scope.state, scope.assetIds)(gatewayCounterTools[toolId]);

export const gatewayTools: readonly GatewayTool[] = [
  {
    id: "counter.count_assets",
    label: "Count Assets",
    description: "Count the assets in the active Data Gateway scope.",
    access: "read",
    inputSchema: emptySchema(),
    run: countOnScope("counter.count_assets"),
  },
  {
    id: "counter.count_collection_items",
    label: "Count Collection Items",
    description: "Count assets with a collection in the active Data Gateway scope.",
    access: "read",
    inputSchema: emptySchema(),
    run: countOnScope("counter.count_collection_items"),
  },
];

const gatewayToolById = (id: string) => gatewayTools.find((tool) => tool.id === id);

const isEmptyPlainObject = (value: unknown) =>
  typeof value === "object" &&
  value !== null &&
  Object.getPrototypeOf(value) === Object.prototype &&
  Reflect.ownKeys(value).length === 0;

export function createToolGateway(
  readScope: () => GatewayScope,
  isScopeAvailable: () => boolean,
  packageToolDefinitions: readonly PackageToolDefinition[],
): ToolGateway {
  const packageTool = (id: string) => packageToolDefinitions.find((tool) => tool.id === id);

  return {
    listRegisteredTools(includePackageTools = false) {
      const available = isScopeAvailable();
      const rows: RegisteredTool[] = gatewayTools.map(({ id, label, description, access }) => ({
        id,
        label,
        description,
        access,
        available,
      }));
      if (!includePackageTools) return rows;
      for (const tool of packageToolDefinitions) {
        if (gatewayToolById(tool.id)) continue;
        rows.push({
          id: tool.id,
          label: tool.label,
          description: typeof tool.description === "string" ? tool.description : "",
          access: tool.access,
          available: true,
        });
      }
      return rows;
    },

    hasPermission: (toolId, access) => hasToolGrant(toolId, access),

    setPermission(toolId, access, granted) {
      const fromPackage = packageTool(toolId);
      const gatewayTool = gatewayToolById(toolId);
      const known = fromPackage ?? gatewayTool;
      const scopeAvailable = isScopeAvailable();
      if (
        !activeConnection() ||
        !known ||
        known.access !== access ||
        (!scopeAvailable && (!fromPackage || toolId.startsWith("counter.")))
      ) {
        throw new Error(permissionUnavailable);
      }
      setToolGrant(toolId, access, granted);
    },

    invokeTool(toolId, input) {
      const tool = gatewayToolById(toolId);
      if (!tool || !isScopeAvailable() || !hasToolGrant(tool.id, tool.access)) throw new Error(toolUnavailable);
      if (!isEmptyPlainObject(input)) throw new Error(emptyInputRequired);
      return tool.run(readScope());
    },
  };
}
