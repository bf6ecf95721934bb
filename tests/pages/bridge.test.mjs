// The shell's global script object as the program injects it into its local
// pages, over a recording transport: commands, events, the plugins' parts,
// and the drag area that the page reports to the window shell.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { browserAndPages, stubShell } from "./support.mjs";

const FIXTURES = {
  "/plain.html": "<!doctype html><title>plain</title><p>no drag area</p>",
  // A 400 x 40 bar (deep) with a button, a link, a label and a marked badge
  // inside a second button; a plain region with a child; a hidden button.
  "/bar.html": `<!doctype html><title>bar</title>
<style>
  body { margin: 0; }
  .bar { position: absolute; left: 0; top: 0; width: 400px; height: 40px; }
  .bar > * { position: absolute; top: 0; height: 40px; width: 40px; margin: 0; padding: 0; border: 0; }
  #badge { position: absolute; left: 5px; top: 5px; width: 10px; height: 10px; }
  #plain { position: absolute; left: 0; top: 100px; width: 200px; height: 50px; }
  #plain span { position: absolute; left: 10px; top: 10px; width: 20px; height: 20px; }
</style>
<div class="bar" data-shell-drag-region="deep">
  <button id="one" style="left: 300px">1</button>
  <a id="link" href="#x" style="left: 100px">link</a>
  <span id="text" style="left: 150px">text</span>
  <button id="two" style="left: 200px"><i id="badge" data-shell-drag-region="deep"></i></button>
  <button id="hidden" hidden style="left: 50px">hidden</button>
</div>
<div id="plain" data-shell-drag-region><span></span></div>`,
};

const env = browserAndPages({ fixtures: FIXTURES });

async function open(path, shell = {}) {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 300 } });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error));
  await stubShell(page, shell);
  await page.goto(`${env.pages.url}${path}`);
  return page;
}

// The window shell's rule: the last area that holds the point decides.
function dragsAt(areas, x, y) {
  for (const area of [...areas].reverse()) {
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return area.drags;
  }
  return false;
}

const reports = (page) => page.evaluate(() => window.__shell.dragAreas);
const lastReport = async (page) => (await reports(page)).at(-1);
const afterTwoFrames = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe("commands and events", () => {
  test("invoke carries the command and its arguments; a failure rejects", async () => {
    const page = await open("/plain.html", { answers: { page_title: { value: "Clients" }, saved_theme: { error: "no cookie" } } });
    const seen = await page.evaluate(async () => ({
      title: await desktopShell.invoke("page_title"),
      download: await desktopShell.invoke("open_download", { path: "/a", reveal: true }),
      theme: await desktopShell.invoke("saved_theme").catch((error) => `rejected: ${error.message}`),
      calls: window.__shell.calls,
    }));
    assert.deepEqual(seen, {
      title: "Clients",
      download: null,
      theme: "rejected: no cookie",
      calls: [
        { command: "page_title", args: {} },
        { command: "open_download", args: { path: "/a", reveal: true } },
        { command: "saved_theme", args: {} },
      ],
    });
    await page.context().close();
  });

  test("an event reaches every listener of it, past one that throws, until it stops listening", async () => {
    const page = await open("/plain.html");
    let errors = 0;
    const bothErrors = new Promise((resolve) => page.on("pageerror", () => { if (++errors === 2) resolve(); }));
    const got = await page.evaluate(async () => {
      const got = [];
      await desktopShell.listen("title", () => { throw new Error("a broken listener"); });
      const stop = await desktopShell.listen("title", (payload) => got.push(`first ${payload}`));
      await desktopShell.listen("title", (payload) => got.push(`second ${payload}`));
      await desktopShell.listen("download", (payload) => got.push(`download ${payload.state}`));
      window.__emit("title", "Clients");
      await stop();
      window.__emit("title", "Factures");
      window.__emit("download", { state: "done" });
      return { got, other: window.__shell.other.map((c) => c.command) };
    });
    assert.deepEqual(got.got, ["first Clients", "second Clients", "second Factures", "download done"]);
    assert.deepEqual(got.other, ["plugin:event|unlisten"]);
    // The broken listener's error surfaces on its own, once per event.
    await bothErrors;
    assert.deepEqual(page.errors.map((error) => error.message), ["a broken listener", "a broken listener"]);
    await page.context().close();
  });

  test("the plugins add their parts; the shell's own members stay as they are", async () => {
    const page = await open("/plain.html", { plugins: true });
    const seen = await page.evaluate(async () => {
      await desktopShell.autostart.enable();
      await desktopShell.updater.check();
      const invoke = desktopShell.invoke;
      desktopShell.invoke = () => "replaced";
      desktopShell.window = null;
      return {
        sent: window.__shell.other.map((c) => c.command),
        kept: desktopShell.invoke === invoke && desktopShell.window !== null,
        hidden: Object.keys(window).includes("desktopShell"),
      };
    });
    assert.deepEqual(seen, { sent: ["plugin:autostart|enable", "plugin:updater|check"], kept: true, hidden: false });
    await page.context().close();
  });
});

describe("the drag area", () => {
  test("a page without one reports nothing", async () => {
    const page = await open("/plain.html");
    await afterTwoFrames(page);
    assert.deepEqual(await reports(page), []);
    await page.context().close();
  });

  test("a drag area that a page adds later is followed", async () => {
    const page = await open("/plain.html");
    await page.evaluate(() => {
      const bar = document.createElement("div");
      bar.style.cssText = "position: absolute; left: 0; top: 0; width: 100px; height: 30px";
      bar.setAttribute("data-shell-drag-region", "");
      document.body.append(bar);
    });
    await page.waitForFunction(() => window.__shell.dragAreas.length === 1);
    assert.equal(dragsAt(await lastReport(page), 90, 10), true);
    await page.evaluate(() => { document.querySelector("[data-shell-drag-region]").style.width = "50px"; });
    await page.waitForFunction(() => window.__shell.dragAreas.length === 2);
    assert.equal(dragsAt(await lastReport(page), 90, 10), false);
    await page.context().close();
  });

  test("the deep mark covers all but clickable elements; the plain mark only its own surface", async () => {
    const page = await open("/bar.html");
    await page.waitForFunction(() => window.__shell.dragAreas.length > 0);
    const areas = await lastReport(page);
    const cases = [
      [10, 20, true, "the bar"],
      [160, 20, true, "plain text in the bar"],
      [320, 20, false, "a button"],
      [120, 20, false, "a link"],
      [60, 20, true, "where a hidden button would be"],
      [230, 30, false, "a button holding a marked badge"],
      [208, 8, true, "the marked badge inside it"],
      [5, 105, true, "the plain region's own surface"],
      [15, 115, false, "a child of the plain region"],
      [500, 20, false, "outside every region"],
    ];
    for (const [x, y, drags, where] of cases) assert.equal(dragsAt(areas, x, y), drags, where);
    await page.context().close();
  });

  test("a change of layout is reported again, and only a change", async () => {
    const page = await open("/bar.html");
    await page.waitForFunction(() => window.__shell.dragAreas.length > 0);
    await page.evaluate(() => { document.getElementById("hidden").hidden = false; });
    await page.waitForFunction(() => window.__shell.dragAreas.length === 2);
    assert.equal(dragsAt(await lastReport(page), 60, 20), false, "the button that appeared");

    await page.evaluate(() => { document.getElementById("one").remove(); });
    await page.waitForFunction(() => window.__shell.dragAreas.length === 3);
    assert.equal(dragsAt(await lastReport(page), 320, 20), true, "where the removed button was");

    await page.setViewportSize({ width: 300, height: 300 });
    await page.evaluate(() => { document.querySelector(".bar").style.width = "100%"; });
    await page.waitForFunction(() => window.__shell.dragAreas.length === 4);
    assert.equal(dragsAt(await lastReport(page), 290, 20), true);
    assert.equal(dragsAt(await lastReport(page), 310, 20), false, "the bar ends with the narrower page");

    // Changes that move nothing send nothing.
    await page.evaluate(() => { document.documentElement.dataset.theme = "dark"; });
    await afterTwoFrames(page);
    assert.equal((await reports(page)).length, 4);
    await page.context().close();
  });
});

describe("the drag area where the page watches the pointer itself", () => {
  test("a press that moves asks to start dragging, a double click to toggle maximize; not on a button", async () => {
    const page = await open("/bar.html", { shellWatchesPointer: false });
    const asked = () => page.evaluate(() => window.__shell.windowCalls.concat(window.__shell.other.map((c) => c.command)));
    await page.mouse.move(10, 20);
    await page.mouse.down();
    await page.mouse.move(30, 20);
    await page.mouse.up();
    await page.mouse.dblclick(160, 20);
    await page.mouse.move(320, 20);
    await page.mouse.down();
    await page.mouse.move(360, 20);
    await page.mouse.up();
    await page.mouse.dblclick(320, 20);
    assert.deepEqual(await asked(), ["startDragging", "plugin:window|internal_toggle_maximize"]);
    await afterTwoFrames(page);
    assert.deepEqual(await reports(page), [], "no drag area is reported");
    await page.context().close();
  });
});
