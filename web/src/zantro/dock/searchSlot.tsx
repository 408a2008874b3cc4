// The search slot: the explorer owns the asset search and hands its content
// to the dock, which draws it inside the Search panel's frame while that
// panel is placed. Portalling keeps the content in the explorer's own tree,
// so its state lives with the explorer and survives closing the panel.
import { createContext, useContext, useEffect, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { RegionPlaceholder } from "../frame/RegionPlaceholder";

interface SearchSlotState {
  /** The element inside the Search frame that receives the content, while the frame is drawn. */
  target: HTMLElement | null;
  setTarget(element: HTMLElement | null): void;
  /** How many slot users are mounted; the frame shows a placeholder while there are none. */
  users: number;
  register(): () => void;
  shown: boolean;
}

const SearchSlotContext = createContext<SearchSlotState | null>(null);

export const SearchSlotProvider = SearchSlotContext.Provider;
export type { SearchSlotState };

/** Draws its children in the Search panel, or nothing while the panel is closed. */
export function SearchSlot({ children }: { children: ReactNode }) {
  const slot = useContext(SearchSlotContext);
  const register = slot?.register;
  useEffect(() => register?.(), [register]);
  if (!slot?.shown || !slot.target) return null;
  return createPortal(children, slot.target);
}

/** The slot as a function: content in, content drawn inside the Search frame out. */
export function useSearchSlot(): (content: ReactNode) => ReactNode {
  return (content) => <SearchSlot>{content}</SearchSlot>;
}

/** The Search frame's content: the slot's target, or the placeholder until the explorer fills it. */
export function SearchSlotTarget() {
  const slot = useContext(SearchSlotContext);
  if (!slot || slot.users === 0) return <RegionPlaceholder name="Search" />;
  return <div className="zantro-search-slot" ref={slot.setTarget} />;
}
