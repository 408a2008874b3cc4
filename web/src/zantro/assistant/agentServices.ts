// What the agent loop, the terminal and the scheduler need from the model
// connections, the tool registry with its grants, the usage log and the AI
// settings, gathered behind one seam: the page uses the real stores, and
// tests hand in small stand-ins with `configureAgentServices`.
import * as connectionStore from "./aiSettingsStore";
import type { ModelConnection } from "./aiSettingsStore";
import type { ToolAccess } from "./permissionProfiles";
import { zantroAgentTools } from "./zantroAgentTools";
import { recordAiUsage, type AiUsageBase, type TokenUsage } from "./zantroAiUsage";
import { scheduledGrant } from "./zantroScheduledPermissions";
import { hasToolGrant } from "./zantroToolPermissions";

export type { ModelConnection, TokenUsage, ToolAccess };
export type Provider = connectionStore.AiProvider;
export type UsageBase = AiUsageBase;

/** One entry of the assistant's tool registry. */
export interface AgentToolEntry {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description?: string;
}

export interface AgentServices {
  /** The registry in its own order. */
  registry(): readonly AgentToolEntry[];
  /** True only when `connection` is the active connection and holds the grant. */
  hasToolGrant(toolId: string, access: ToolAccess, connection: ModelConnection | null): boolean;
  /** Hours of the tool's Scheduled grant for the connection, or null. */
  scheduledGrant(toolId: string, connection: ModelConnection | null): number | null;
  activeProvider(): Provider | null;
  activeConnection(): ModelConnection | null;
  /** Every provider that has a connection. */
  connections(): Partial<Record<Provider, ModelConnection>>;
  selectProvider(provider: Provider): void;
  /** Calls the listener whenever connections, the active provider or grants change. */
  subscribe(listener: () => void): () => void;
  /** Runs the operation and appends one usage record, success or failure. */
  recordAiUsage<T>(base: UsageBase, operation: () => Promise<T>, usage?: (result: T) => unknown): Promise<T>;
  /** The scheduler's two settings. */
  schedulerSettings(): { resumeOnStart: boolean; checkIntervalSeconds: number };
}

const pageServices: AgentServices = {
  registry: () => zantroAgentTools,
  hasToolGrant: (toolId, access, connection) => hasToolGrant(toolId, access, connection),
  scheduledGrant: (toolId, connection) => scheduledGrant(toolId, connection),
  activeProvider: connectionStore.activeProvider,
  activeConnection: connectionStore.activeConnection,
  connections: () => Object.fromEntries(connectionStore.aiProviders.flatMap((provider) => {
    const connection = connectionStore.modelConnection(provider);
    return connection ? [[provider, connection]] : [];
  })),
  selectProvider: connectionStore.selectProvider,
  subscribe: connectionStore.subscribeModelConnections,
  recordAiUsage,
  schedulerSettings: () => connectionStore.readAiSettings().scheduler,
};

let services: AgentServices = pageServices;

export function agentServices(): AgentServices {
  return services;
}

/** Replaces some or all services; returns a function that restores the previous set. */
export function configureAgentServices(changes: Partial<AgentServices>): () => void {
  const previous = services;
  services = { ...services, ...changes };
  return () => {
    services = previous;
  };
}

export function registryEntryByName(name: string): AgentToolEntry | undefined {
  return services.registry().find((entry) => entry.name === name);
}
