// Background work that starts when the menu bar mounts and stops when it
// goes (the AI settings' restore of saved models, the exchange-rate
// auto-refresh). Features add their task here; the menu bar runs them all.
export type MenuMountTask = () => (() => void) | void;

const tasks: MenuMountTask[] = [];

export function addMenuMountTask(task: MenuMountTask): void {
  if (!tasks.includes(task)) tasks.push(task);
}

/** Starts every task; returns the function that stops those that can be stopped. */
export function startMenuMountTasks(): () => void {
  const stops = tasks.map((task) => task()).filter((stop): stop is () => void => typeof stop === "function");
  return () => stops.forEach((stop) => stop());
}
