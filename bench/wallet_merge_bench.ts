// Merging one wallet import of 10,000 NFTs (half of them already in the
// project under the same source, half new) into a project of 5,000 items,
// against a bare structured clone of that project document in the same run.
// The merge is the pure step of the import's one project update.
//   cd web && npx vite-node ../bench/wallet_merge_bench.ts [rounds]
import { evmNetworkByKey } from "../web/src/zantro/evmNetworks";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../web/src/zantro/projectDocument";
import type { EvmInventoryItem } from "../web/src/zantro/chains/ethereumInventory";
import { mergeNftImport, walletSourceFor, type NftConnection } from "../web/src/zantro/chains/walletImportMerge";

const rounds = Number(process.argv[2] ?? 15);
const network = evmNetworkByKey("base")!;
const owner = "0x52908400098527886e0f7030069857d2e4169ee7";
const contract = "0x00000000000000000000000000000000000000cc";
const connection: NftConnection = { kind: "evm", network, address: owner, wallet: "MetaMask" };
const sourceId = walletSourceFor(connection).id;

function inventoryItem(token: number): EvmInventoryItem {
  return {
    id: `base:8453:${contract}:${token}`,
    contractAddress: contract,
    tokenId: String(token),
    name: `Bench #${token}`,
    collection: "Bench",
    imageUrl: `https://img.example/${token}.png`,
    imageUrls: [`https://img.example/${token}.png`],
    metadataUri: `ipfs://meta/${token}`,
    traits: [{ type: "Hat", value: "Red" }, { type: "Level", value: token % 10 }],
    tokenType: "ERC721",
  };
}

// 5,000 items already imported from this wallet (tokens 0..4999), with user fields.
const project: ProjectState = defaultProjectState();
project.sources.push({ ...walletSourceFor(connection), enabled: true, createdAt: 1 });
for (let token = 0; token < 5000; token += 1) {
  const item = inventoryItem(token);
  const stored: ZantroItem = {
    id: item.id, chain: "base", sourceId, explorerVisible: true, label: `Mine ${token}`, name: item.name, collection: "Bench",
    tokenStandard: "ERC721", metadataUri: item.metadataUri ?? undefined, traits: item.traits, number: null, mime: "image/png",
    utxo: null, satpoint: null, offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null,
    slotCount: null, spec: null, composition: null, surfacePairs: [], syncedAt: 1,
    rawThumbnail: { key: `base:thumbnail:${item.id}`, mime: "image/png", version: "1" }, compositionThumbnail: null,
  };
  project.items[item.id] = stored;
}
// The import: tokens 2500..12499, so 2,500 refreshed and 7,500 added.
const prepared = Array.from({ length: 10_000 }, (_, index) => {
  const item = inventoryItem(2500 + index);
  return { item, traits: item.traits, thumbnail: { key: `base:thumbnail:${item.id}`, mime: "image/png", version: "2" } };
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mergeTimes: number[] = [];
const cloneTimes: number[] = [];
let sink = 0;
for (let round = 0; round < rounds; round += 1) {
  let started = performance.now();
  const counts = { added: 0, refreshed: 0, conflicts: 0 };
  const merged = mergeNftImport(project, connection, prepared, Date.now(), counts);
  mergeTimes.push(performance.now() - started);
  if (counts.added !== 7500 || counts.refreshed !== 2500 || Object.keys(merged.items).length !== 12_500) {
    throw new Error(`unexpected merge: ${JSON.stringify(counts)}`);
  }
  started = performance.now();
  const clone = structuredClone(project);
  cloneTimes.push(performance.now() - started);
  sink += Object.keys(clone.items).length;
}
const merge = median(mergeTimes);
const clone = median(cloneTimes);
console.log(`merge 10,000 into 5,000: median ${merge.toFixed(2)} ms over ${rounds} rounds`);
console.log(`structuredClone of the 5,000-item project: median ${clone.toFixed(2)} ms`);
console.log(`merge / clone = ${(merge / clone).toFixed(2)} (${sink > 0 ? "ok" : ""})`);
