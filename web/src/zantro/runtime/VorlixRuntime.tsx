// The spec-driven runtimes: a resolved spec names its component, and the
// component decides between the suitcase and the album. Anything else
// draws nothing.
import type { ReactNode } from "react";
import { AlbumRuntime } from "./AlbumRuntime";
import {
  compositionChildren,
  runtimeComponentName,
  type CompositionChild,
  type CompositionNode,
} from "./draftComposition";
import { SuitcaseRuntime } from "./SuitcaseRuntime";

export interface VorlixRuntimeProps {
  spec: Record<string, unknown>;
  composition: CompositionNode;
  size: number;
  renderChild: (child: CompositionNode, size: number) => ReactNode;
  interactive: boolean;
}

export function VorlixRuntime({ spec, composition, size, renderChild, interactive }: VorlixRuntimeProps) {
  const component = runtimeComponentName(spec);
  const items = compositionChildren(composition);
  const drawChild = (child: CompositionChild, childSize: number) => renderChild(child.node, childSize);
  if (component.includes("suitcase")) {
    return <SuitcaseRuntime spec={spec} items={items} size={size} renderChild={drawChild} interactive={interactive} />;
  }
  if (component.includes("album")) {
    return <AlbumRuntime spec={spec} items={items} size={size} renderChild={drawChild} interactive={interactive} />;
  }
  return null;
}
