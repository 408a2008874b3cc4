// Turns a File Box image into a bounded PNG: small enough to hand to a model
// or keep as a theme image, whatever the size of the original. Animated
// images are reduced to their first frame.
import { fileBoxApi } from "./fileBox";

export interface InspectedImage {
  imageUrl: string;
  width: number;
  height: number;
  sourceWidth: number;
  sourceHeight: number;
  staticFrame: boolean;
}

const inspectable = /\.(png|jpe?g|webp|svg|gif)$/i;
const mayAnimate = /\.(gif|webp)$/i;
const decodeTimeoutMs = 15_000;
/** The longer side of the prepared image. */
export const preparedSidePx = 1024;
/** Decoding a larger picture would take the page's memory hostage. */
const maxSourcePixels = 100_000_000;
/** What one prepared image may cost on its way to a model. */
const maxPreparedChars = 8_388_608;

function decode(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const timer = window.setTimeout(() => {
      image.onload = image.onerror = null;
      image.src = "";
      reject(new Error("Image decoding timed out."));
    }, decodeTimeoutMs);
    image.onload = () => {
      window.clearTimeout(timer);
      resolve(image);
    };
    image.onerror = () => {
      window.clearTimeout(timer);
      reject(new Error("The image could not be decoded."));
    };
    image.src = url;
  });
}

/** The prepared size: the longer side at most 1024 pixels, each side at least 1. */
export function preparedSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, preparedSidePx / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export async function inspectFileImage(path: string, checkActive: () => void): Promise<InspectedImage> {
  checkActive();
  if (!inspectable.test(path)) throw new Error("Inspect supports PNG, JPG, WebP, SVG and GIF images.");
  const preview = await fileBoxApi.preview(path);
  checkActive();
  if (typeof preview !== "string" || !preview.startsWith("data:image/")) {
    throw new Error("This image cannot be read or exceeds the 16 MiB preview limit.");
  }
  const image = await decode(preview);
  try {
    checkActive();
    const sourceWidth = image.naturalWidth;
    const sourceHeight = image.naturalHeight;
    if (!sourceWidth || !sourceHeight || sourceWidth * sourceHeight > maxSourcePixels) {
      throw new Error("Image dimensions are unsupported.");
    }
    const { width, height } = preparedSize(sourceWidth, sourceHeight);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("Image processing is unavailable.");
    context.drawImage(image, 0, 0, width, height);
    const imageUrl = canvas.toDataURL("image/png");
    if (!imageUrl.startsWith("data:image/png;base64,") || imageUrl.length > maxPreparedChars) {
      throw new Error("Prepared image exceeds the transfer limit.");
    }
    return { imageUrl, width, height, sourceWidth, sourceHeight, staticFrame: mayAnimate.test(path) };
  } finally {
    image.src = "";
  }
}
