// The end-to-end hooks in the real program: the page's own script, as the
// program serves it, holds none of them; under --automation they arrive as a
// chunk of their own, loaded before the workspace starts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";

test("the page's script holds no test hook; the hooks come in a chunk of their own", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    // The page's script names the chunk it loads under WebDriver; both are
    // read back from the program as the web view got them.
    const found = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const page = document.querySelector('script[type="module"][src]').src;
       const text = (address) => fetch(address).then((reply) => reply.text());
       text(page)
         .then((pageText) => {
           const chunk = pageText.match(/automation-[\\w-]{8}\\.js/)?.[0] ?? null;
           return (chunk ? text(new URL(chunk, page)) : Promise.resolve(null)).then((chunkText) => done({
             page: new URL(page).pathname,
             pageHasHooks: pageText.includes('__ZANTRO_AUTOMATION__'),
             chunk,
             chunkHasHooks: chunkText?.includes('__ZANTRO_AUTOMATION__') ?? false,
             hooksDefined: typeof window.__ZANTRO_AUTOMATION__ === 'object',
           }));
         })
         .catch((error) => done({ error: String(error) }));`,
    );
    assert.match(found.page ?? "", /^\/assets\/index-[\w-]{8}\.js$/, JSON.stringify(found));
    assert.equal(found.pageHasHooks, false);
    assert.match(found.chunk ?? "", /^automation-[\w-]{8}\.js$/);
    assert.equal(found.chunkHasHooks, true);
    assert.equal(found.hooksDefined, true);
  } finally {
    await session.close();
  }
});
