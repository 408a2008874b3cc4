// How the page speaks to the inscription service through the back end: the
// request bodies exactly as a browser would send them (JSON, or a multipart
// form for the content), the base64 hand-over, and the judgement of every
// reply. The back end passes the service's status and JSON through untouched.

export interface ServiceProxyReply {
  status: number;
  data: unknown;
}

export type InscribeEndpoint = "plan" | "prepare" | "commit/build" | "commit/finalize" | "reveal";

export interface EncodedRequest {
  body: string;
  contentType: string;
}

export const maxItems = 100;
export const maxCombinedBytes = 380_000;
export const textItemType = "text/plain;charset=utf-8";
export const untypedItem = "application/octet-stream";

const hex32 = /^[0-9a-fA-F]{32}$/;
const hex64 = /^[0-9a-fA-F]{64}$/;
const inscriptionIdForm = /^[0-9a-fA-F]{64}i[0-9]+$/;

export const isJobId = (value: unknown): value is string => typeof value === "string" && hex32.test(value);
export const isTxid = (value: unknown): value is string => typeof value === "string" && hex64.test(value);
export const isInscriptionId = (value: unknown): value is string => typeof value === "string" && inscriptionIdForm.test(value);

/** Bytes to standard base64, through a binary string built 8,192 bytes at a time. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let start = 0; start < bytes.length; start += 8192) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 8192));
  }
  return btoa(binary);
}

export function jsonRequest(value: unknown): EncodedRequest {
  return { body: bytesToBase64(new TextEncoder().encode(JSON.stringify(value))), contentType: "application/json" };
}

// A browser writes quotes and line breaks of a form's names as escapes.
const formName = (text: string) => text.replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A");

function boundaryText(): string {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const random = crypto.getRandomValues(new Uint8Array(16));
  return "----WebKitFormBoundary" + Array.from(random, (byte) => alphabet[byte % alphabet.length]).join("");
}

async function fileBytes(file: Blob): Promise<Uint8Array> {
  // jsdom's Blob lacks arrayBuffer on some versions; a Response reads any Blob.
  if (typeof file.arrayBuffer === "function") return new Uint8Array(await file.arrayBuffer());
  return new Uint8Array(await new Response(file).arrayBuffer());
}

export interface FormField {
  name: string;
  value: string | File;
}

/**
 * The multipart body a browser sends for these fields. Written here from the
 * files' bytes: the page's web view cannot read a form holding a file back
 * through `new Response(formData)`.
 */
export async function multipartRequest(fields: readonly FormField[]): Promise<EncodedRequest> {
  const boundary = boundaryText();
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const field of fields) {
    if (typeof field.value === "string") {
      parts.push(
        encoder.encode(`--${boundary}\r\nContent-Disposition: form-data; name="${formName(field.name)}"\r\n\r\n${field.value}\r\n`),
      );
    } else {
      const file = field.value;
      parts.push(
        encoder.encode(
          `--${boundary}\r\nContent-Disposition: form-data; name="${formName(field.name)}"; filename="${formName(file.name)}"\r\n` +
            `Content-Type: ${file.type || untypedItem}\r\n\r\n`,
        ),
      );
      parts.push(await fileBytes(file));
      parts.push(encoder.encode("\r\n"));
    }
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.length;
  }
  return { body: bytesToBase64(bytes), contentType: `multipart/form-data; boundary=${boundary}` };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The accepted-reply rule: the reply's data, or a failure with the service's own text. */
export function acceptedReply(reply: ServiceProxyReply): Record<string, unknown> {
  const data = isRecord(reply?.data) ? reply.data : {};
  const ids = data.inscriptionIds;
  if (reply.status === 409 && Array.isArray(ids) && ids.length > 0) return { ...data, ok: true };
  if (reply.status >= 200 && reply.status <= 299 && data.ok === true) return data;
  if (typeof data.error === "string") throw new Error(data.error);
  throw new Error(`Inscribe API returned HTTP ${reply.status}.`);
}

export const buildMismatch = "The transaction response does not match this inscription. Nothing was signed.";
