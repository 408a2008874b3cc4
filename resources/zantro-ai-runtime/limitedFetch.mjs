// One POST to an outside service with a deadline and a cap on the reply,
// enforced while reading. Redirects are not followed. Error texts never carry
// the request's headers or body.

export class ServiceError extends Error {}

export async function postJson(url, body, { headers = {}, timeoutMs, maxBytes, serviceName }) {
  let response;
  const signal = AbortSignal.timeout(timeoutMs);
  try {
    response = await fetch(url, {
      method: "POST",
      headers: { "content-type": "application/json", accept: "application/json", ...headers },
      body: JSON.stringify(body),
      redirect: "manual",
      signal,
    });
  } catch (error) {
    if (signal.aborted) throw new ServiceError(`${serviceName} did not answer in time.`);
    throw new ServiceError(`${serviceName} is not reachable at the configured address.`);
  }
  const chunks = [];
  let size = 0;
  try {
    for await (const chunk of response.body ?? []) {
      size += chunk.byteLength;
      if (size > maxBytes) {
        await response.body.cancel().catch(() => {});
        throw new ServiceError(`The ${serviceName} reply is too large.`);
      }
      chunks.push(chunk);
    }
  } catch (error) {
    if (error instanceof ServiceError) throw error;
    if (signal.aborted) throw new ServiceError(`${serviceName} did not answer in time.`);
    throw new ServiceError(`${serviceName} closed the connection.`);
  }
  const text = Buffer.concat(chunks).toString("utf8");
  let json;
  try {
    json = text ? JSON.parse(text) : undefined;
  } catch {
    json = undefined;
  }
  return { status: response.status, json, text };
}
