// A fake release service on 127.0.0.1 for end-to-end tests and benchmarks:
// the update feed at /api/zantro-pardune-updates, the release archive it
// points at, and a record of every request. Releases are gzip-compressed tar
// archives of a program folder, signed with Debian's minisign.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const FEED_PATH = "/api/zantro-pardune-updates";
export const RELEASE_PATH = "/releases/vorlix-zantro-linux-x86_64.tar.gz";

/** A minisign key pair without a password: {secret, publicFile, publicBase64}. */
export function makeKeyPair(folder, name) {
  const secret = join(folder, `${name}.key`);
  const publicFile = join(folder, `${name}.pub`);
  execFileSync("minisign", ["-G", "-W", "-p", publicFile, "-s", secret], { stdio: "ignore" });
  return { secret, publicFile, publicBase64: readFileSync(publicFile).toString("base64") };
}

/** A release of `version`: a program folder whose program prints the version, packed and signed. */
export function makeRelease(folder, version, key) {
  const tree = join(folder, `tree-${version}`);
  mkdirSync(tree, { recursive: true });
  writeFileSync(join(tree, "vorlix-zantro"), `#!/bin/sh\necho ${version}\n`);
  chmodSync(join(tree, "vorlix-zantro"), 0o755);
  const archive = join(folder, `release-${version}.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", tree, "."]);
  const signatureFile = `${archive}.minisig`;
  execFileSync("minisign", ["-S", "-s", key.secret, "-m", archive, "-x", signatureFile, "-t", `version:${version}`], {
    stdio: "ignore",
  });
  return { bytes: readFileSync(archive), signature: readFileSync(signatureFile, "utf8") };
}

export async function startUpdateFeed() {
  const work = mkdtempSync(join(tmpdir(), "zantro-update-feed-"));
  const requests = [];
  let feed = null; // null: 204, no release announced
  let release = Buffer.alloc(0);
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === FEED_PATH) {
      if (!feed) {
        res.writeHead(204).end();
        return;
      }
      res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(feed));
    } else if (req.url === RELEASE_PATH) {
      res.writeHead(200, { "content-type": "application/gzip", "content-length": release.length }).end(release);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    work,
    requests,
    /** Announces `version` with the given release (bytes and .minisig text). */
    publish(version, { bytes, signature }) {
      release = bytes;
      feed = {
        version,
        notes: "Faster canvas.",
        pub_date: "2026-12-01T10:00:00Z",
        platforms: {
          "linux-x86_64": { url: base + RELEASE_PATH, signature: Buffer.from(signature).toString("base64") },
        },
      };
    },
    /** Writes an endpoints file that points the program's updater here. */
    endpointsFile() {
      const file = join(work, "endpoints.json");
      writeFileSync(file, JSON.stringify({ updates: base }));
      return file;
    },
    async close() {
      const closed = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();
      await closed;
    },
    remove() {
      rmSync(work, { recursive: true, force: true });
    },
  };
}
