// One page-wide queue for File Box previews: a folder of thousands of images
// asks for at most three previews at a time, in the order the thumbnails
// came into view, and a thumbnail that is gone before its turn asks nothing.
import { fileBoxApi } from "./fileBox";

export const maxPreviewRequests = 3;

interface Job {
  path: string;
  done(url: string | null): void;
  cancelled: boolean;
}

const waiting: Job[] = [];
let running = 0;
let requested = 0;

/** How many previews the page has asked for since it loaded (for measurements). */
export function previewRequestCount(): number {
  return requested;
}

function pump(): void {
  while (running < maxPreviewRequests && waiting.length > 0) {
    const job = waiting.shift()!;
    if (job.cancelled) continue;
    running += 1;
    requested += 1;
    fileBoxApi
      .preview(job.path)
      .then(
        (url) => (typeof url === "string" ? url : null),
        () => null,
      )
      .then((url) => {
        if (!job.cancelled) job.done(url);
      })
      .finally(() => {
        running -= 1;
        pump();
      });
  }
}

/** Queues a preview; answers the function that withdraws it. */
export function queuePreview(path: string, done: (url: string | null) => void): () => void {
  const job: Job = { path, done, cancelled: false };
  waiting.push(job);
  pump();
  return () => {
    job.cancelled = true;
  };
}
