// Imported first by main.tsx: imports are evaluated in order before main's own
// code, so this is the earliest point the page can send the project open, and
// ask the engine for its database list, which the media migration needs next.
import { beginLegacyMediaLookup } from "../records/localAssetDb";
import { beginProjectOpen } from "./earlyProjectOpen";

beginProjectOpen();
beginLegacyMediaLookup();
