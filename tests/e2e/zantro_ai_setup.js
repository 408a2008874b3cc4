// Steps the assistant's end-to-end walks share: installing the released
// Zantro AI plug-in through the plug-in manager, saving an OpenAI connection
// in the AI API dialog, and seeding the grants the Permissions page applies.
import { releasedPackage } from "./released_packages.js";

export const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
export const menuEntry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
export const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;
export const workspaceReady = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const card = (provider) => `//form[@aria-label='${provider} connection']`;
export const cardField = (provider, label) => `${card(provider)}//label[contains(., '${label}')]//input`;
export const cardButton = (provider, name) => `${card(provider)}//button[normalize-space()='${name}']`;

export async function installZantroAi(session) {
  const released = releasedPackage("zantro-ai");
  await session.click(menuButton("Settings"));
  await session.click(menuEntry("Plugins"));
  await session.waitFor("return !!document.querySelector('[data-testid=plugin-file]')");
  await session.execute(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const transfer = new DataTransfer();
     transfer.items.add(new File([bytes], "zantro-ai.zantroplugin"));
     const input = document.querySelector('[data-testid=plugin-file]');
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [released.toString("base64")],
  );
  const manager = "//div[contains(@class,'zantro-plugin-manager')]";
  await session.waitFor(
    `return document.evaluate(${JSON.stringify(manager)}, document, null, 9).singleNodeValue?.textContent.includes("Zantro AI · 1.0.0")`,
  );
  await session.click(`${manager}//button[.='Install']`);
  await session.waitFor(textShown("Plugin installed."));
  await session.click("//button[@aria-label='Close Plugins']");
}

/** Opens the AI API dialog and waits until the card's Model ID can be typed in. */
export async function openAiApi(session) {
  await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-setup', { detail: 'ai' }))");
  const modelId = JSON.stringify(cardField("OpenAI", "Model ID"));
  await session.waitFor(`const input = document.evaluate(${modelId}, document, null, 9).singleNodeValue; return !!input && !input.disabled`);
}

export async function saveOpenAi(session, model, key) {
  await openAiApi(session);
  await session.type(cardField("OpenAI", "Model ID"), model);
  await session.type(cardField("OpenAI", "API Key"), key);
  await session.click(cardButton("OpenAI", "Save"));
  await session.waitFor(textShown("API key saved and connection verified."));
  await session.click("//button[@aria-label='Close']");
}

/** Stores grants for the OpenAI model as Apply on the Permissions page does; read afresh on the next load. */
export function seedGrants(session, model, tools, scheduled = []) {
  return session.execute(
    "localStorage.setItem('vorlix:zantro:permission-profiles:v1', JSON.stringify({ [JSON.stringify(['openai', arguments[0], null])]: { tools: arguments[1], scheduled: arguments[2] } }))",
    [model, tools, scheduled],
  );
}
