// How many entries the browser has put on screen so far. A large folder is
// shown a slice at a time: the first slice at once, then twice as many on
// each following frame, so the first screen of a folder of thousands of
// entries does not wait for the last entry's layout, and the whole folder
// still arrives in a handful of frames.
import { useEffect, useState } from "react";

export const firstSlice = 300;

export function useProgressiveCount(total: number): number {
  const [shown, setShown] = useState(firstSlice);
  useEffect(() => {
    if (shown >= total) return;
    const frame = window.requestAnimationFrame(() => setShown((count) => count * 2));
    return () => window.cancelAnimationFrame(frame);
  }, [shown, total]);
  return Math.min(shown, total);
}
