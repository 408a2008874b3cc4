// The menu agent: the one way the assistant reads and changes the View
// settings and opens the guide. The menu bar registers itself as the agent
// while it is mounted (see menu/menuViewHook); the tools find it here.
import {
  menuUnavailable,
  menuViewHook,
  registerMenuViewHook,
  unsupportedViewChange,
  viewChange,
  viewFieldValues,
  type ZantroMenuViewHook,
  type ZantroViewState,
} from "../menu/menuViewHook";

export { menuUnavailable, unsupportedViewChange };
export type MenuAgent = ZantroMenuViewHook;
export type ViewSettings = ZantroViewState;

/** Each View field with its allowed values, in menu order. */
export const viewSettingOptions = viewFieldValues;

/** Throws unless `field` is one of the four View fields and `value` one of its values. */
export function assertViewChange(field: unknown, value: unknown): asserts field is keyof ViewSettings {
  if (typeof field !== "string" || viewChange(field, value) === null) throw new Error(unsupportedViewChange);
}

/** Makes `agent` the current menu agent; the returned function unregisters it while it is still current. */
export const registerMenuAgent: (agent: MenuAgent) => () => void = registerMenuViewHook;

/** The registered agent; throws "The Zantro menu is unavailable." without one. */
export const currentMenuAgent: () => MenuAgent = menuViewHook;
