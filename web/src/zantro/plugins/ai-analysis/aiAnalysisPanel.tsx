// The panel and menu entry the AI package contributes for the usage and cost
// view. The view's code loads when its panel is first shown.
import type { PackageMenuEntry, PackagePanel } from "../../workspace/packageContributions";
import { lazyComponent } from "../../lazyComponent";

export const aiAnalysisPanelId = "plugin:ai-analysis";
export const aiAnalysisPanelTitle = "Zantro AI Analysis";

const ZantroAiAnalysis = lazyComponent(() => import("./ZantroAiAnalysis").then((m) => m.ZantroAiAnalysis));

export const aiAnalysisPackagePanel: PackagePanel = {
  id: aiAnalysisPanelId,
  title: aiAnalysisPanelTitle,
  content: <ZantroAiAnalysis />,
};

export const aiAnalysisMenuEntry: PackageMenuEntry = {
  panelId: aiAnalysisPanelId,
  label: "AI Analysis",
  section: "zantro-ai-analysis",
};
