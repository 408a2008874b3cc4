import { describe, expect, it } from "vitest";
import { floorAmbiguous, membershipUnproven, readFloorEvidence, titleUnverified } from "./floorEvidence";

const id = "a".repeat(64) + "i0";
const page = (body: string, title = "Bitcoin Frogs | Collection") =>
  `<html><head><title>${title}</title></head><body><header>Floor 9 BTC</header>` +
  `<div><a href="/ordinals/inscription/${id}">#1</a></div>${body}` +
  `<script>document.title="x"</script></body></html>`;

describe("floor evidence", () => {
  it.each([
    ["two equal statements", "<p>Floor 0.0123 BTC</p><p>Floor 0.0123 BTC</p>", 0.0123, "Floor 0.0123 BTC"],
    ["sats", "<div>floor: 150000 sats</div>", 0.0015, "floor: 150000 sats"],
    ["BTC before the number", "<span>Floor price · BTC 0.5</span>", 0.5, "Floor price · BTC 0.5"],
    ["hidden and chrome text ignored", '<p hidden>Floor 3 BTC</p><p aria-hidden="true">Floor 4 BTC</p><p>Floor 0.2 BTC</p>', 0.2, "Floor 0.2 BTC"],
  ])("reads %s", (_, body, amount, evidence) => {
    expect(readFloorEvidence(page(body), id, "Bitcoin Frogs")).toEqual({ amount, evidence, currency: "BTC" });
  });

  it.each([
    ["two different floors", "<p>Floor 0.0123 BTC</p><p>Floor price: 0.02 BTC</p>"],
    ["no unit", "<p>floor 0.5</p>"],
    ["nine decimals", "<p>Floor 0.123456789 BTC</p>"],
    ["zero", "<p>Floor 0 BTC</p>"],
    ["thousands separator", "<p>Floor 1,000 sats</p>"],
  ])("refuses %s", (_, body) => {
    expect(() => readFloorEvidence(page(body), id, "Bitcoin Frogs")).toThrow(floorAmbiguous);
  });

  it("needs the title, the inscription and an exact id", () => {
    expect(() => readFloorEvidence(page("<p>Floor 1 BTC</p>", "Other"), id, "Bitcoin Frogs")).toThrow(titleUnverified);
    expect(() => readFloorEvidence(page("<p>Floor 1 BTC</p>"), "b".repeat(64) + "i0", "Bitcoin Frogs")).toThrow(membershipUnproven);
    expect(() => readFloorEvidence(page(""), "A".repeat(64) + "i0", "Bitcoin Frogs")).toThrow("An exact inscription ID is required.");
    expect(() => readFloorEvidence(page("<p>Floor 1 BTC</p>"), id, "  ")).toThrow(titleUnverified);
  });
});
