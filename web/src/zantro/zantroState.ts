// The only in-memory copy of the project document while the window is open.
// Every change goes through updateProjectState: one undo step, one
// "changed" event and one queued save. A single save loop writes the newest
// pending document, one write at a time; installing a whole project drains
// that loop first and refuses changes until the store has replaced it.
// A change is drawn before its save begins: the loop starts after the next
// frame (or at once when someone flushes), and each further round waits for
// a frame as well; a burst of changes is written as its newest document.
// The document text is built from each item's kept text in short slices and
// handed over in pieces, each posted in the time a frame leaves, so no save
// holds the page for long; a flush (closing the window) writes without giving
// turns, and hurries a hand-over already under way.
import {
  addFolder,
  colorFolder,
  moveItemIntoFolder,
  newFolderId,
  removeFolder,
  removeItemFromAllFolders,
  renameFolder,
  type NewExplorerFolder,
} from "./explorerFolders";
import { errorText } from "./errorText";
import { hurryTexts, invoke, textInPieces } from "./invoke";
import { readStored, removeStored } from "./browserStorage";
import {
  defaultProjectState,
  normalizeProjectState,
  projectDocumentPieces,
  type ProjectState,
} from "./projectDocument";
import { renewProjectScopeIdentity } from "./projectScopeIdentity";

export const projectChangedEvent = "vorlix:zantro-state:changed";
export const saveStatusChangedEvent = "vorlix:zantro-state:save-status-changed";
export const legacyProjectStateKey = "vorlix:zantro:state:v1";
export const projectNotLoaded = "Zantro project is not loaded.";
export const projectBeingInstalled = "A Zantro project is being installed.";

// Older documents beyond this are dropped from the undo and redo stacks.
export const historyLimit = 50;
// A hidden window draws no frames and saves at once; should a visible one
// draw none for this long, the save goes ahead anyway.
const saveStartFallbackMs = 10_000;
// Longest a turn between two slices of a save waits for a frame.
const saveTurnFallbackMs = 50;

let current: ProjectState | null = null;
let opening: Promise<void> | null = null;
const undoStack: ProjectState[] = [];
const redoStack: ProjectState[] = [];
let pending: ProjectState | null = null;
let saveLoop: Promise<void> | null = null;
let saveStartScheduled = false;
// Set by a flush: the running save stops giving the page turns.
let saveUrgent = false;
let installing: Promise<void> | null = null;
let saveStatus = "";
// Counts commits, so a save about to start can tell whether a change came
// after the frame it waited for.
let commitCount = 0;

function pushCapped(stack: ProjectState[], state: ProjectState): void {
  stack.push(state);
  if (stack.length > historyLimit) stack.splice(0, stack.length - historyLimit);
}

function announce(state: ProjectState): void {
  window.dispatchEvent(new CustomEvent(projectChangedEvent, { detail: state }));
}

function setSaveStatus(text: string): void {
  if (text === saveStatus) return;
  saveStatus = text;
  window.dispatchEvent(new Event(saveStatusChangedEvent));
}

/** Opens the stored project once; later calls do nothing. */
export function loadProjectState(): Promise<void> {
  if (current) return Promise.resolve();
  if (!opening) {
    opening = openProject().finally(() => {
      opening = null;
    });
  }
  return opening;
}

async function openProject(): Promise<void> {
  const initial = readStored(legacyProjectStateKey) ?? JSON.stringify(defaultProjectState());
  const reply = await invoke<unknown>("zantro_project_store_open", { initial });
  if (typeof reply !== "string") throw new Error("Zantro project store returned no document.");
  current = normalizeProjectState(reply);
  // The store now holds the document; the legacy copy must never win again.
  removeStored(legacyProjectStateKey);
}

export function isProjectLoaded(): boolean {
  return current !== null;
}

export function getProjectState(): ProjectState {
  if (!current) throw new Error(projectNotLoaded);
  return current;
}

function commitProjectState(state: ProjectState): ProjectState {
  const committed = { ...state, updatedAt: Date.now() };
  current = committed;
  pending = committed;
  commitCount += 1;
  announce(committed);
  scheduleSaveStart();
  return committed;
}

/**
 * Calls `run` once, in the task after the next frame is drawn. A save
 * serializes the newest document, so a change committed between that frame
 * and this task would be written before it is on screen: it gets one more
 * frame first.
 */
function afterNextFrame(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    document.removeEventListener("visibilitychange", onHidden);
    run();
  };
  const onHidden = () => {
    if (document.visibilityState === "hidden") once();
  };
  if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") {
    setTimeout(once, 0);
    return;
  }
  document.addEventListener("visibilitychange", onHidden);
  const afterFrame = (waitedAgain: boolean) => {
    const drawn = commitCount;
    setTimeout(() => {
      if (commitCount !== drawn && !waitedAgain) requestAnimationFrame(() => afterFrame(true));
      else once();
    }, 0);
  };
  requestAnimationFrame(() => afterFrame(false));
  setTimeout(once, saveStartFallbackMs);
}

function startScheduledSave(): void {
  if (!saveStartScheduled) return;
  saveStartScheduled = false;
  startSaveLoop(false).catch(() => {
    // Shown through the save status; the document stays pending.
  });
}

// The frame that shows a change must not wait for its save.
function scheduleSaveStart(): void {
  if (saveStartScheduled || saveLoop) return;
  saveStartScheduled = true;
  afterNextFrame(startScheduledSave);
}

// Checked before a stack is touched, so a refused change leaves no trace.
function assertCommitAllowed(): ProjectState {
  const state = getProjectState();
  if (installing) throw new Error(projectBeingInstalled);
  return state;
}

/**
 * Applies one change. A change function that returns its input changes
 * nothing; one that throws leaves everything as it was.
 */
export function updateProjectState(change: (state: ProjectState) => ProjectState): ProjectState {
  const previous = assertCommitAllowed();
  const next = change(previous);
  if (next === previous) return previous;
  assertCommitAllowed();
  pushCapped(undoStack, previous);
  redoStack.length = 0;
  return commitProjectState(next);
}

export function undoProjectChange(): ProjectState {
  const state = assertCommitAllowed();
  const entry = undoStack.pop();
  if (!entry) return state;
  pushCapped(redoStack, state);
  return commitProjectState(entry);
}

export function redoProjectChange(): ProjectState {
  const state = assertCommitAllowed();
  const entry = redoStack.pop();
  if (!entry) return state;
  pushCapped(undoStack, state);
  return commitProjectState(entry);
}

export function canUndoProjectChange(): boolean {
  return undoStack.length > 0;
}

export function canRedoProjectChange(): boolean {
  return redoStack.length > 0;
}

export function clearProjectHistory(): void {
  undoStack.length = 0;
  redoStack.length = 0;
}

/**
 * Settles when nothing is left to write (or the running install ends);
 * rejects with the save error, leaving the document pending.
 */
export function flushProjectSaves(): Promise<void> {
  return startSaveLoop(true);
}

function startSaveLoop(urgent: boolean): Promise<void> {
  if (installing) return installing;
  if (urgent) saveUrgent = true;
  if (saveLoop) {
    // Taken before the bridge is hurried: its event reaches the shell's own
    // script world, and the engine may run queued promise reactions on the
    // way back, among them the loop's end that clears `saveLoop`.
    const running = saveLoop;
    if (urgent) hurryTexts();
    return running;
  }
  if (!pending) {
    saveUrgent = false;
    return Promise.resolve();
  }
  saveStartScheduled = false;
  saveLoop = runSaveLoop().finally(() => {
    saveLoop = null;
    saveUrgent = false;
  });
  return saveLoop;
}

// A turn for input and drawing between slices of a save's text: the task
// after the next frame (timer turns alone let the slices run on past a
// frame's time, so frames came late), or a short wait should no frame come.
// None once someone waits for the save, or while the window is hidden (its
// timers are slowed down, and nothing is drawn anyway).
function saveTurn(): Promise<void> {
  if (saveUrgent || document.visibilityState === "hidden") return Promise.resolve();
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") {
      setTimeout(resolve, 0);
      return;
    }
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => setTimeout(once, 0));
    setTimeout(once, saveTurnFallbackMs);
  });
}

async function runSaveLoop(): Promise<void> {
  let round = 0;
  while (pending) {
    // Changes made during a write are drawn before the next round serializes them.
    if (round > 0) await new Promise<void>((resolve) => afterNextFrame(resolve));
    round += 1;
    const saving = pending;
    if (!saving) break;
    try {
      const pieces = await projectDocumentPieces(saving, saveTurn);
      // Handing a piece over costs a few milliseconds: unless someone waits,
      // the bridge posts the pieces in the time frames leave, the first after
      // the next frame.
      const paced = !saveUrgent && document.visibilityState !== "hidden";
      await invoke("zantro_project_store_save", { document: textInPieces(pieces, { paced }) });
    } catch (error) {
      setSaveStatus(errorText(error));
      throw error;
    }
    // A commit made during the write stays pending for the next round.
    if (pending === saving) pending = null;
    setSaveStatus("");
  }
}

/**
 * Replaces the whole project (New, Open): drains the save queue, then has
 * the store swap media and document in one step. `batch` names the staged
 * media of a bundle, or null for an empty media store.
 */
export async function installProjectState(document: ProjectState, batch: string | null): Promise<ProjectState> {
  while (saveLoop || pending || installing) {
    if (installing) throw new Error(projectBeingInstalled);
    await flushProjectSaves();
  }
  const text = JSON.stringify({ ...document, updatedAt: Date.now() });
  const installed = normalizeProjectState(text);
  const run = (async () => {
    await invoke("zantro_media_replace_project", { batch, document: text });
    renewProjectScopeIdentity();
    current = installed;
    announce(installed);
  })();
  installing = run.finally(() => {
    installing = null;
  });
  await installing;
  return installed;
}

export function getSaveStatus(): string {
  return saveStatus;
}

export function onSaveStatusChange(listener: () => void): () => void {
  window.addEventListener(saveStatusChangedEvent, listener);
  return () => window.removeEventListener(saveStatusChangedEvent, listener);
}

export function createExplorerFolder(input: NewExplorerFolder): ProjectState {
  return updateProjectState((state) => {
    const now = Date.now();
    return addFolder(state, input, newFolderId(now), now);
  });
}

export function setExplorerFolderColor(folderId: string, color: string): ProjectState {
  return updateProjectState((state) => colorFolder(state, folderId, color));
}

export function renameExplorerFolder(folderId: string, name: string): ProjectState {
  return updateProjectState((state) => renameFolder(state, folderId, name));
}

export function moveItemToFolder(itemId: string, folderId: string): ProjectState {
  return updateProjectState((state) => moveItemIntoFolder(state, itemId, folderId));
}

export function removeItemFromFolders(itemId: string): ProjectState {
  return updateProjectState((state) => removeItemFromAllFolders(state, itemId));
}

export function deleteExplorerFolder(folderId: string): ProjectState {
  return updateProjectState((state) => removeFolder(state, folderId));
}
