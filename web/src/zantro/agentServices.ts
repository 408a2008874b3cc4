// What the agent loop, the terminal and the scheduler need from the model
// connections, the tool registry with its grants and the usage log. Those
// stores live in their own modules; the page wires them in once at start
// (`configureAgentServices`), and tests hand in small stand-ins. Until
// wired, nothing is granted, so no tool can run by accident.

export type Provider = "openai" | "claude" | "local";

/** The page's in-memory connection; replaced, never changed in place. */
export interface ModelConnection {
  model: string;
  apiKey: string | null;
  localPort: number | null;
}

export type ToolAccess = "read" | "write";

/** One entry of the assistant's tool registry. */
export interface AgentToolEntry {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description?: string;
}

export interface TokenUsage {
  inputTokens: number;
  outputTokens: number;
  cachedTokens: number;
  reasoningTokens: number;
  totalTokens: number;
}

export interface UsageBase {
  provider: string;
  model: string;
  task: string;
  kind: "model" | "tool";
  name: string;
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

const unwired: AgentServices = {
  registry: () => [],
  hasToolGrant: () => false,
  scheduledGrant: () => null,
  activeProvider: () => null,
  activeConnection: () => null,
  connections: () => ({}),
  selectProvider: () => {},
  subscribe: () => () => {},
  recordAiUsage: (_base, operation) => operation(),
  schedulerSettings: () => ({ resumeOnStart: true, checkIntervalSeconds: 60 }),
};

let services: AgentServices = unwired;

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
