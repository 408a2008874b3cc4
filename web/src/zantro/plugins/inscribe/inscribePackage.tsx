// The native views that come with the AI package: the built-in inscription
// tool. The merge of installed plug-ins shows it only as the content of the
// calvane plug-in's panel, while that plug-in is installed and enabled.
import type { PackageContribution } from "../../workspace/packageContributions";
import { lazyComponent } from "../../lazyComponent";
import { inscribePanelId } from "./inscribeAgentTools";

// The tool's code loads when its panel is first shown.
const BitcoinInscribeTool = lazyComponent(() => import("./BitcoinInscribeTool").then((m) => m.BitcoinInscribeTool));

export const nativeViewsPackage: PackageContribution = {
  packageId: "zantro-ai-native-views",
  panels: [
    {
      id: inscribePanelId,
      title: "Inscribe Tool (BTC)",
      content: <BitcoinInscribeTool />,
      floatingSize: { width: 520, height: 620 },
      dockedSize: { width: 360, height: 400 },
    },
  ],
  menus: [{ panelId: inscribePanelId, label: "Inscribe Tool (BTC)", section: "metadata" }],
};
