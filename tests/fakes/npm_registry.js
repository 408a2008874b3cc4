// A fake npm registry on 127.0.0.1 for end-to-end tests and benchmarks:
// packages made from a few files, packed as npm packs them (a gzip tarball
// with a "package/" folder, by the system's tar), announced in packuments
// with their real sha512 integrity and served at the public registry's
// tarball paths. Records the path of every request it got.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

/**
 * packages: [{ name, version, files: { "dist/index.js": text } }].
 * Answers { url, requests, close() }.
 */
export async function startNpmRegistry(packages) {
  const work = mkdtempSync(join(tmpdir(), "zantro-npm-"));
  const routes = new Map();
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const route = routes.get(decodeURIComponent(req.url));
    if (!route) {
      res.writeHead(404, { "Content-Type": "application/json" }).end('{"error":"Not found"}');
      return;
    }
    res.writeHead(200, { "Content-Type": route.type }).end(route.body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}`;

  const packuments = new Map();
  for (const pkg of packages) {
    const root = join(work, `${pkg.name.replace(/[@/]/g, "_")}-${pkg.version}`);
    const files = { "package.json": JSON.stringify({ name: pkg.name, version: pkg.version }, null, 2), ...pkg.files };
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, "package", path)), { recursive: true });
      writeFileSync(join(root, "package", path), text);
    }
    execFileSync("tar", ["--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
      "--mode=a=rX,u+w", "-I", "gzip -n", "-cf", join(root, "package.tgz"), "-C", root, "package"]);
    const tarball = readFileSync(join(root, "package.tgz"));
    const baseName = pkg.name.slice(pkg.name.indexOf("/") + 1);
    const path = `/${pkg.name}/-/${baseName}-${pkg.version}.tgz`;
    routes.set(path, { type: "application/octet-stream", body: tarball });
    const integrity = `sha512-${createHash("sha512").update(tarball).digest("base64")}`;
    const packument = packuments.get(pkg.name) ?? { name: pkg.name, versions: {}, "dist-tags": {} };
    packument.versions[pkg.version] = { name: pkg.name, version: pkg.version, dist: { tarball: url + path, integrity } };
    packument["dist-tags"].latest = pkg.version;
    packuments.set(pkg.name, packument);
  }
  for (const [name, packument] of packuments) {
    routes.set(`/${name}`, { type: "application/json", body: JSON.stringify(packument) });
  }
  return {
    url,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          rmSync(work, { recursive: true, force: true });
          resolve();
        });
      }),
  };
}
