// The block shown by tool panels whose features are still to come.
export function ToolWorkspacePlaceholder() {
  return (
    <div className="zantro-tool-help">
      <b>Tool workspace</b>
      <p>This module is prepared for upcoming selection, calculation, and analysis features.</p>
      <p>No calculations are performed yet. Financial results will distinguish verified, user-entered, and unavailable data.</p>
    </div>
  );
}
