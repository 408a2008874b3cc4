// Imported first by main.tsx: imports are evaluated in order before main's own
// code, so this is the earliest point the page can send the project open.
import { beginProjectOpen } from "./earlyProjectOpen";

beginProjectOpen();
