// The package of views built into the program that come with the Zantro AI
// package: the Bitcoin inscription tool. Its panel stands in until the
// inscription tool is part of this build.
import type { PackageContribution } from "../dock/packageContributions";
import { RegionPlaceholder } from "../frame/RegionPlaceholder";

export const bitcoinInscribePanelId = "plugin:bitcoin-inscribe";

export const nativeViewsPackage: PackageContribution = {
  packageId: "zantro-ai-native-views",
  panels: [
    {
      id: bitcoinInscribePanelId,
      title: "Inscribe Tool (BTC)",
      content: <RegionPlaceholder name="Inscribe Tool (BTC)" />,
      floatingSize: { width: 520, height: 620 },
      dockedSize: { width: 360, height: 400 },
    },
  ],
  menus: [{ panelId: bitcoinInscribePanelId, label: "Inscribe Tool (BTC)", section: "metadata" }],
};
