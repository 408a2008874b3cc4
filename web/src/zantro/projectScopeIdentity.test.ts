import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const key = "vorlix:zantro:project-scope-identity:v1";
let scope: typeof import("./projectScopeIdentity");

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  scope = await import("./projectScopeIdentity");
});

afterEach(() => vi.restoreAllMocks());

describe("project scope identity", () => {
  it("returns the stored identity", () => {
    localStorage.setItem(key, "0b7f5a8e-3c1d-4e2f-9a6b-123456789abc");
    expect(scope.getProjectScopeIdentity()).toBe("0b7f5a8e-3c1d-4e2f-9a6b-123456789abc");
  });

  it("makes and stores one when none is stored, and renewing replaces it", () => {
    const first = scope.getProjectScopeIdentity();
    expect(localStorage.getItem(key)).toBe(first);
    expect(scope.getProjectScopeIdentity()).toBe(first);
    const renewed = scope.renewProjectScopeIdentity();
    expect(renewed).not.toBe(first);
    expect(scope.getProjectScopeIdentity()).toBe(renewed);
  });

  it("keeps one identity for the session when storage is unavailable", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    const first = scope.getProjectScopeIdentity();
    expect(scope.getProjectScopeIdentity()).toBe(first);
    expect(scope.renewProjectScopeIdentity()).not.toBe(first);
  });
});
