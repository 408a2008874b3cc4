// Shared steps of the agent wallet walks through the real program: the page's
// landmarks, text waits, and installing the embedded Zantro AI package that
// brings the AI Wallet panel and the Wallets settings.
import { join } from "node:path";
import { releasedPackage } from "./released_packages.js";
import { DEADLINE_MS } from "./webdriver.js";

export const root = join(import.meta.dirname, "..", "..");
export const fixtures = join(root, "tests", "agent_wallets", "fixtures");
export const nodeBin = join(root, "build", "node22", "bin");

export const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
export const PANEL = "//section[@aria-label='AI Wallet']";
export const SETTINGS = "//div[contains(@class,'zantro-agent-wallet-settings')]";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;

export const text = (xpath) =>
  `return document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.textContent ?? ''`;
export const count = (xpath) =>
  `return document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null).snapshotLength`;

export async function waitText(session, xpath, wanted, timeout = DEADLINE_MS) {
  await session.waitFor(`${text(xpath).replace(/^return /, "return (")}).includes(arguments[0])`, { args: [wanted], timeout });
}

export async function installZantroAi(session) {
  const released = releasedPackage("zantro-ai");
  await session.click(menuButton("Settings"));
  await session.click(entry("Plugins"));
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
  await waitText(session, manager, "Zantro AI · 1.0.0");
  await session.click(`${manager}//button[.='Install']`);
  await waitText(session, manager, "Plugin installed.");
  await session.click("//button[@aria-label='Close Plugins']");
}

/** Drags the docked AI Wallet panel onto the canvas, where it shows its actions. */
export async function floatPanel(session) {
  const grip = "[data-zantro-frame] button[aria-label='Drag AI Wallet']";
  const [dx, dy] = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(innerWidth * 0.45 - (r.left + r.width / 2)), Math.round(innerHeight * 0.4 - (r.top + r.height / 2))];`,
    [grip],
  );
  await session.dragCss(grip, dx, dy, 12);
  await session.waitFor(`return ${count(`${PANEL}//button[@aria-label='Refresh wallet balance']`).slice(7)} === 1`);
}

/** npm settings for a run of the program: its own cache, no update check, no retries. */
export function npmEnvironment(dataHome) {
  return {
    npm_config_cache: join(dataHome, "npm-cache"),
    npm_config_update_notifier: "false",
    npm_config_fetch_retries: "0",
  };
}
