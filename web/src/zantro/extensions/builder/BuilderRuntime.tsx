// While the builder is part of the workspace: its background work runs (the
// active theme, archiving installed projects, the local plug-in importer) and
// the assistant's builder tool reaches it.
import { useEffect } from "react";
import { registerBuilderActionHandler } from "../../assistant/builderActions";
import { runBuilderAction } from "./builderBridge";
import { startBuilder } from "./builderLifecycle";

export function BuilderRuntime() {
  useEffect(() => {
    const stop = startBuilder();
    const unregister = registerBuilderActionHandler((args, checks) => runBuilderAction(args, checks.checkAccess, checks.checkThemeImages));
    return () => {
      unregister();
      stop();
    };
  }, []);
  return null;
}
