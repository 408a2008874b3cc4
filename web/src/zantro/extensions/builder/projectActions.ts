// The project half of the builder tool: write, test, install and manage
// executable plug-in projects on the assistant's behalf.
import { dockEvents } from "../../dock/dockDom";
import { exampleProject } from "./projectRozi";
import {
  findProject,
  installProject,
  projectRecords,
  recordProjectReport,
  removeProject,
  requireProject,
  runtimeReport,
  uninstallProject,
  writeProject,
} from "./projectStore";
import { runProjectTests } from "./projectRuntime";
import { parseBuilderJson } from "./builderJson";

type Check = () => void | Promise<void>;

export const projectGuide = [
  'A Builder project is JSON with exactly six keys: schema "zantro-builder-project-v1", id (a lower-case letter then 1-47 lower-case letters, digits or "-"), name (at most 80 characters), description (at most 500), capabilities (a list of at most 7 capability names) and files.',
  'files holds exactly four texts of at most 128,000 characters each: "panel.html" (body markup only: no script, iframe, frame, object, embed, base, meta or link elements, no on...= attributes, no javascript: addresses), "main.js" (plain browser JavaScript), "style.css" and "tests.js". The whole project is at most 300 KB.',
  "There is no package manager, no imports, no Node, no shell and no native compilation.",
  "Preview and installed panels run in the same sandbox as the tests. Installing also writes a zantro-local-plugin-v1 .zantroplugin file into Plugins/Built and returns its filePath; it is a local package, not a catalog release, and the plugin manager can import it while Zantro AI is enabled.",
  "Inside the sandbox: zantro.call(capability, args) returns a promise of the capability's result (at most 4 pending, 6.5 s timeout, 195 s for elevenlabs_generate); zantro.test(name, fn) registers one of at most 20 named tests; zantro.assert(condition, message) throws when the condition is false.",
  "Capabilities: elevenlabs_read, elevenlabs_generate, zantro_bridge_status, currency_quotes, market_collection_stats, market_nft_metadata, market_nft_events. Each request needs the current AI Builder Write grant and the capability's own grant (Write for ElevenLabs generation).",
  'Arguments: elevenlabs_read {resource: "voices" or "models"}; elevenlabs_generate {operation, parameters, fileBoxPath}; the bridge capabilities take the arguments of the assistant tools of the same names.',
  "Never generate billable media in an automatic test: test mode blocks elevenlabs_generate.",
  "Secrets stay in the host. There is no direct network, wallet, file-system or permission access.",
  "Tests are self-tests: at most 20 tests, bounded logs, 2 seconds per test and 8 seconds per sandbox. Synchronous endless loops can still stall the page.",
].join("\n");

export function projectSummaries(): { id: string; revision: number; installed: boolean }[] {
  return projectRecords().map((record) => ({ id: record.project.id, revision: record.revision, installed: record.installed !== null }));
}

function openPanel(panelId: string): void {
  window.dispatchEvent(new CustomEvent(dockEvents.open, { detail: panelId }));
}

function requireProjectId(manifest: string | null): string {
  if (typeof manifest !== "string") throw new Error("Provide the exact project ID as manifest.");
  requireProject(manifest);
  return manifest;
}

function parseProjectJson(manifest: string | null): unknown {
  if (typeof manifest !== "string") throw new Error("Provide a JSON manifest.");
  return parseBuilderJson(manifest);
}

export async function runProjectAction(action: string, manifest: string | null, check: Check): Promise<unknown> {
  switch (action) {
    case "project_guide":
      return { guide: projectGuide, example: exampleProject };
    case "project_list":
      return {
        projects: projectRecords().map((record) => ({
          id: record.project.id,
          name: record.project.name,
          revision: record.revision,
          installed: record.installed !== null,
          report: record.report,
        })),
      };
    case "project_write": {
      const project = parseProjectJson(manifest);
      await check();
      const record = writeProject(project);
      openPanel("plugin:ai-builder");
      return { id: record.project.id, revision: record.revision, tested: false, installed: record.installed !== null };
    }
  }
  const idActions = ["project_read", "project_test", "project_install", "project_open", "project_remove", "project_uninstall"];
  if (!idActions.includes(action)) throw new Error("Unknown project action.");
  const id = requireProjectId(manifest);
  switch (action) {
    case "project_read": {
      const record = requireProject(id);
      return { ...record, runtime: runtimeReport(id) };
    }
    case "project_test": {
      const record = requireProject(id);
      const report = await runProjectTests(record.project, record.revision, check);
      await check();
      recordProjectReport(id, record.revision, report);
      return report;
    }
    case "project_install":
      await check();
      return installProject(id, check);
    case "project_open": {
      if (!findProject(id)?.installed) throw new Error("Install the tested project first.");
      openPanel(`plugin:built-${id}`);
      return { opened: id };
    }
    case "project_remove":
      await check();
      removeProject(id);
      return { removed: id };
    default:
      await check();
      uninstallProject(id);
      return { uninstalled: id };
  }
}
