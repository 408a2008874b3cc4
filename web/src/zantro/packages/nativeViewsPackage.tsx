// The package of views built into the program that come with the Zantro AI
// package: the Bitcoin inscription tool, defined with the tool itself.
export { nativeViewsPackage } from "../plugins/inscribe/inscribePackage";
export { inscribePanelId as bitcoinInscribePanelId } from "../plugins/inscribe/inscribeAgentTools";
