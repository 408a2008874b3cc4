// Reads JSON that a model wrote for the builder: at most 1 MB, surrounding
// whitespace and a Markdown code fence tolerated; a parse error passes on.
const maxJsonChars = 1_000_000;

export function parseBuilderJson(text: string): unknown {
  if (text.length > maxJsonChars) throw new Error("JSON is limited to 1 MB.");
  let body = text.trim();
  const opening = /^```(?:json)?/.exec(body);
  if (opening) body = body.slice(opening[0].length);
  if (body.endsWith("```")) body = body.slice(0, -3);
  return JSON.parse(body.trim());
}
