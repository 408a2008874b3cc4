import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./zantro/media";

const root = createRoot(document.getElementById("root")!);
root.render(
  <StrictMode>
    <p role="status">Loading Zantro project…</p>
  </StrictMode>,
);
