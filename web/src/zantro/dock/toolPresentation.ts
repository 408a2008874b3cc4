// Presentation flags a tool frame hands to everything inside its content:
// whether the frame is docked, and whether it sits in one of the short zones
// of the top rows (where some panels show a compact form).
import { createContext, useContext } from "react";
import type { PanelMode } from "../workspace/workspacePanels";

export interface ToolPresentation {
  docked: boolean;
  compact: boolean;
}

const outsideAnyFrame: ToolPresentation = { docked: false, compact: false };

export const ToolPresentationContext = createContext<ToolPresentation>(outsideAnyFrame);

export function useToolPresentation(): ToolPresentation {
  return useContext(ToolPresentationContext);
}

export function presentationFor(mode: PanelMode): ToolPresentation {
  return { docked: mode !== "float", compact: mode === "strip" || mode === "upper-left" || mode === "upper-right" };
}
