// The page sources as the build takes them: CMake's configure_file(@ONLY)
// replaces every @WORD@ and drops #cmakedefine lines, so the pages may hold
// the origin placeholder alone; and the pages load nothing from the network.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { ORIGIN_PLACEHOLDER, SOURCE_DIR } from "./support.mjs";

const PAGES = ["titlebar.html", "index.html", "filigree-router.js"];
const read = (name) => readFile(join(SOURCE_DIR, name), "utf8");

test("the origin placeholder is the only @WORD@ and appears once, in ORIGIN", async () => {
  for (const name of PAGES) {
    const text = await read(name);
    const words = text.match(/@[A-Za-z_0-9/.+-]+@/g) ?? [];
    assert.deepEqual(words, name === "index.html" ? [ORIGIN_PLACEHOLDER] : [], name);
    assert.doesNotMatch(text, /^\s*#cmakedefine/m, name);
  }
  assert.match(await read("index.html"), /^const ORIGIN = "@FWH_SERVICE_ORIGIN@";$/m);
});

test("the pages reference no address but the SVG namespace", async () => {
  for (const name of PAGES) {
    const addresses = (await read(name)).match(/(?:\bhttps?:)?\/\/[A-Za-z0-9.-]+\.[A-Za-z]{2,}[^\s"'`)]*/g) ?? [];
    assert.deepEqual([...new Set(addresses)].filter((a) => a !== "http://www.w3.org/2000/svg"), [], name);
  }
});
