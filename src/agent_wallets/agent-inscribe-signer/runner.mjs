// The AI Wallet inscription signer's entry: reads one request from standard
// input, unlocks the wallet through the wallet CLI (the password only in that
// child's environment, the CLI's own form), derives and checks the account,
// then answers "connect" or signs the prepared commit. Any failure prints only
// the fixed sentence and exits with code 1; no reason leaves the process.
import { spawn } from "node:child_process";
import { accountFromMnemonic, networkPrevout, publicAccount, signCommit, wipeAccount } from "./signer.mjs";

const FAILURE =
  "AI Wallet inscription operation failed. Verify the wallet, payment inputs and prepared costs.";
const MAX_REQUEST_CHARS = 2_000_000;
const MAX_CLI_ANSWER_CHARS = 16_384;
const UNLOCK_TIMEOUT_MS = 60_000;

function failAndExit() {
  process.stderr.write(FAILURE);
  process.exit(1);
}

function readRequest() {
  return new Promise((resolve, reject) => {
    let text = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (chunk) => {
      text += chunk;
      if (text.length > MAX_REQUEST_CHARS) failAndExit();
    });
    process.stdin.on("end", () => resolve(text));
    process.stdin.on("error", reject);
  });
}

function exportMnemonic(cli, home, password) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, XVERSE_HOME: home, XVERSE_PASSWORD: password, XVERSE_CLI_USES_DAEMON: "false" };
    for (const name of ["XVERSE_MNEMONIC", "XVERSE_DAEMON_TOKEN", "NODE_OPTIONS", "NODE_PATH"]) delete env[name];
    let child;
    try {
      child = spawn(process.execPath, [cli, "--network", "mainnet", "wallet", "export", "--json"], {
        env,
        stdio: ["ignore", "pipe", "ignore"],
        shell: false,
        windowsHide: true,
      });
    } catch (error) {
      reject(error);
      return;
    }
    let out = "";
    let failed = false;
    const stop = (why) => {
      if (failed) return;
      failed = true;
      child.kill("SIGKILL");
      reject(new Error(why));
    };
    const timer = setTimeout(() => stop("unlock timed out"), UNLOCK_TIMEOUT_MS);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.length > MAX_CLI_ANSWER_CHARS) stop("unlock answer too long");
    });
    child.on("error", (error) => {
      clearTimeout(timer);
      if (!failed) {
        failed = true;
        reject(error);
      }
    });
    child.on("close", (code) => {
      clearTimeout(timer);
      if (failed) return;
      if (code !== 0) {
        reject(new Error("unlock failed"));
        return;
      }
      try {
        const answer = JSON.parse(out);
        out = "";
        resolve(answer && typeof answer === "object" ? answer.mnemonic : undefined);
      } catch (error) {
        reject(error);
      }
    });
  });
}

async function main() {
  let account;
  try {
    const request = JSON.parse(await readRequest());
    const cli = process.argv[2];
    if (
      !request ||
      typeof request !== "object" ||
      (request.action !== "connect" && request.action !== "sign") ||
      typeof request.password !== "string" ||
      typeof request.home !== "string" ||
      typeof cli !== "string" ||
      cli === ""
    ) {
      throw new Error("invalid request");
    }
    let mnemonic = await exportMnemonic(cli, request.home, request.password);
    request.password = "";
    try {
      account = accountFromMnemonic(mnemonic, request.expected);
    } finally {
      mnemonic = undefined;
    }
    const answer =
      request.action === "connect"
        ? publicAccount(account)
        : await signCommit(account, request.build, request.maxTotalSats, networkPrevout());
    process.stdout.write(JSON.stringify(answer));
  } catch {
    process.stderr.write(FAILURE);
    process.exitCode = 1;
  } finally {
    wipeAccount(account);
  }
}

main();
