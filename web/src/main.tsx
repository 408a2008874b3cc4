import "./index.css";
import "./zantro/media";
import { startZantro } from "./zantro/startup/startZantro";

void startZantro(document.getElementById("root")!);
