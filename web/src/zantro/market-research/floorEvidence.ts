// Proves, or refuses, one BTC floor for one inscription's collection from a
// fetched public collection page. The page is parsed into a detached
// document (no scripts run, nothing is loaded) and read as plain text.

export interface FloorEvidence {
  amount: number;
  evidence: string;
  currency: "BTC";
}

export const inscriptionIdPattern = /^[0-9a-f]{64}i\d+$/;
const inscriptionIdsInText = /[0-9a-f]{64}i\d+/g;
const floorPattern =
  /\bfloor(?:\s+price)?\s*[:·]?\s*(?:(BTC)\s*)?((?:0|[1-9]\d*)(?:\.\d{1,8})?)(?![\d.,])\s*(BTC|sats?|satoshis)?\b/gi;
// No more bitcoin than this can exist.
const maxBitcoin = 21_000_000;
const satsPerBitcoin = 100_000_000;

export const exactInscriptionRequired = "An exact inscription ID is required.";
export const titleUnverified = "Collection identity could not be verified against the page title.";
export const membershipUnproven = "The public page does not prove this inscription belongs to the collection. No value saved.";
export const floorAmbiguous =
  "No unambiguous positive BTC floor found. Dynamic pages, unsupported formats and no listings remain missing.";

const removed = "script, style, noscript, template, nav, footer, header, [hidden], [aria-hidden='true']";
const blocks = "br, div, p, span, td, th, section, h1, h2, h3, dt, dd";
const normalize = (text: string) => text.toLowerCase().replace(/[^a-z0-9]/g, "");

export function readFloorEvidence(html: string, inscriptionId: string, collection: string): FloorEvidence {
  if (!inscriptionIdPattern.test(inscriptionId)) throw new Error(exactInscriptionRequired);
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const element of [...doc.querySelectorAll(removed)]) element.remove();
  for (const element of doc.querySelectorAll(blocks)) element.appendChild(doc.createTextNode(" "));
  const text = (doc.body?.textContent ?? "").replace(/\s+/g, " ").trim();

  const title = doc.title !== "" ? doc.title : (doc.querySelector("h1")?.textContent ?? "");
  const name = normalize(collection);
  if (name === "" || !normalize(title).includes(name)) throw new Error(titleUnverified);

  const mentioned = new Set(text.match(inscriptionIdsInText) ?? []);
  for (const link of doc.querySelectorAll("a[href]")) {
    for (const id of link.getAttribute("href")!.match(inscriptionIdsInText) ?? []) mentioned.add(id);
  }
  if (!mentioned.has(inscriptionId)) throw new Error(membershipUnproven);

  const kept: { amount: number; evidence: string }[] = [];
  for (const match of text.matchAll(floorPattern)) {
    const [evidence, before, number, unit] = match;
    if (!before && !unit) continue;
    const value = Number(number);
    const amount = unit && unit.toLowerCase().startsWith("sat") ? value / satsPerBitcoin : value;
    kept.push({ amount, evidence });
  }
  const amounts = new Set(kept.map((entry) => entry.amount));
  const amount = kept[0]?.amount;
  if (amounts.size !== 1 || amount === undefined || !Number.isFinite(amount) || amount <= 0 || amount > maxBitcoin) {
    throw new Error(floorAmbiguous);
  }
  return { amount, evidence: kept[0].evidence, currency: "BTC" };
}
