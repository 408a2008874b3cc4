// The page's tool registry against the back end's catalogue: the golden
// definitions the catalogue tests hold are read here, so a registry record and
// its executor cannot drift from the schema the model is given.
import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { bridgeToolKeys } from "../chains/bridgeTools";
import { explorerToolKeys } from "../explorer/explorerToolDefinitions";
import { fileBoxToolKeys } from "../fileBox/fileBoxToolDefinitions";
import { marketResearchToolKeys } from "../market-research/marketResearchTools";
import { elevenLabsToolKeys } from "../media/elevenlabsToolDefinitions";
import { zantroAgentTools } from "./zantroAgentTools";

const fixtures = resolve(__dirname, "../../../../tests/ai/fixtures");
const definitions = readdirSync(fixtures)
  .filter((file) => file.endsWith(".jsonl"))
  .flatMap((file) =>
  readFileSync(resolve(fixtures, file), "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line) as { name: string; parameters: { required: string[] } }),
);

// Each executor's argument keys, as the executors check them.
const executorKeys: Record<string, readonly string[]> = {
  ...fileBoxToolKeys,
  ...explorerToolKeys,
  ...bridgeToolKeys,
  ...marketResearchToolKeys,
  ...elevenLabsToolKeys,
};

describe("registry and catalogue", () => {
  it("every executor takes exactly the keys its definition requires", () => {
    const checked = definitions.filter((definition) => executorKeys[definition.name]);
    expect(checked.map((definition) => definition.name).sort()).toEqual(Object.keys(executorKeys).sort());
    for (const definition of checked) {
      expect([definition.name, executorKeys[definition.name]]).toEqual([definition.name, definition.parameters.required]);
    }
  });

  it("only the three tools the page never offers lack a registry record", () => {
    expect(definitions).toHaveLength(48);
    const registered = new Set(zantroAgentTools.map((entry) => entry.name));
    expect(definitions.filter((definition) => !registered.has(definition.name)).map((definition) => definition.name)).toEqual([
      "vorlix_inscription_plan",
      "zantro_ulvex_read",
      "zantro_ulvex_prepare",
    ]);
    expect(zantroAgentTools).toHaveLength(45);
  });
});
