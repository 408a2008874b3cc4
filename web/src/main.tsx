import "./index.css";
import { startZantro } from "./zantro/startup/startZantro";

void startZantro(document.getElementById("root")!);
