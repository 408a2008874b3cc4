// The one-line activity-log summary of an inscription tool result: it never
// calls a preparation or a commit an inscription.

export function summarizeInscriptionResult(result: unknown): string {
  const status = typeof result === "object" && result !== null ? (result as Record<string, unknown>) : {};
  const outcome = status.result;
  const ids = typeof outcome === "object" && outcome !== null ? (outcome as Record<string, unknown>).inscriptionIds : undefined;
  if (Array.isArray(ids) && ids.length > 0) {
    return `Inscription result received: ${ids.length} inscription(s). See returned IDs; confirmation is separate.`;
  }
  if (typeof status.commitTxid === "string" && status.commitTxid !== "") {
    return "Commit broadcast reported; inscription reveal is not complete.";
  }
  if (status.prepared === true && typeof status.inscribeId === "string" && status.inscribeId !== "") {
    const total = typeof status.totalSats === "number" ? status.totalSats.toLocaleString("en-US") : "unknown";
    return `Inscription prepared: ${total} sats. Not broadcast.`;
  }
  return "Read inscription status. No prepared transaction or completed inscription reported.";
}
