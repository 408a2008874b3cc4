// A wallet's own picture: a small PNG, JPEG or WebP file cut to its centred
// square and stored in the document as a 96 × 96 JPEG data address.
export const walletPictureMaxBytes = 5_242_880;
export const walletPictureSize = 96;
export const walletPictureQuality = 0.78;
export const walletPictureTypes: ReadonlySet<string> = new Set(["image/png", "image/jpeg", "image/webp"]);
export const walletPictureRefused = "Use a PNG, JPEG or WebP image smaller than 5 MB.";
export const walletPictureUnreadable = "Could not open wallet image.";

/** Checked before a byte is read, so a large or foreign file costs nothing. */
export function walletPictureAcceptable(file: { type: string; size: number }): boolean {
  return walletPictureTypes.has(file.type) && file.size <= walletPictureMaxBytes;
}

/** The centred square of a picture of the given size. */
export function centreSquare(width: number, height: number): { x: number; y: number; side: number } {
  const side = Math.min(width, height);
  return { x: (width - side) / 2, y: (height - side) / 2, side };
}

/** Draws the picture's centre square into a 96 px JPEG; rejects when it cannot be opened. */
export async function walletPictureDataUrl(file: Blob): Promise<string> {
  const url = URL.createObjectURL(file);
  try {
    const image = new Image();
    image.src = url;
    // Decoded off the document: a broken file never fires an image error in the page.
    await image.decode();
    const { x, y, side } = centreSquare(image.naturalWidth, image.naturalHeight);
    if (side <= 0) throw new Error(walletPictureUnreadable);
    const canvas = document.createElement("canvas");
    canvas.width = walletPictureSize;
    canvas.height = walletPictureSize;
    const context = canvas.getContext("2d");
    if (!context) throw new Error(walletPictureUnreadable);
    context.drawImage(image, x, y, side, side, 0, 0, walletPictureSize, walletPictureSize);
    const data = canvas.toDataURL("image/jpeg", walletPictureQuality);
    if (!data.startsWith("data:image/jpeg")) throw new Error(walletPictureUnreadable);
    return data;
  } finally {
    URL.revokeObjectURL(url);
  }
}
