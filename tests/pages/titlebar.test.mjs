// The title-bar page in Chromium, with a recording stand-in for the shell.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { browserAndPages, setLanguage, shellCalls, stubShell } from "./support.mjs";

const env = browserAndPages();

// Opens the title bar at 1280x36. `shell` installs the stand-in (omit it for
// a plain browser); `clock` installs Playwright's clock before the page runs.
async function openTitlebar({ shell, clock = false, fragment = "", language = "fr-FR", contextOptions = {} } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 36 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  if (language) await setLanguage(page, language);
  if (shell) await stubShell(page, shell);
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(`${env.pages.url}/titlebar.html${fragment}`);
  if (shell) await page.waitForFunction(() => window.__shell.calls.some((c) => c.command === "pending_update"));
  page.errors = errors;
  return page;
}

const chipView = (page) =>
  page.evaluate(() => {
    const chip = document.getElementById("download");
    const visible = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
    return {
      hidden: chip.hidden,
      state: chip.dataset.state,
      text: document.getElementById("file").textContent,
      tooltip: document.getElementById("file").title,
      open: visible("open"),
      reveal: visible("reveal"),
      iconPaths: [...document.querySelectorAll("#download-icon path")].map((p) => p.getAttribute("d")),
      iconCircle: document.querySelector("#download-icon circle") !== null,
      iconAnimation: chip.hidden ? null : getComputedStyle(document.querySelector("#download-icon svg")).animationName,
      fileColour: getComputedStyle(document.getElementById("file")).color,
      fgColour: getComputedStyle(document.body).color,
    };
  });

const updateView = (page) =>
  page.evaluate(() => {
    const button = document.getElementById("update");
    return {
      hidden: button.hidden,
      state: button.dataset.state,
      disabled: button.disabled,
      label: document.getElementById("update-label").textContent,
      iconPaths: [...document.querySelectorAll("#update-icon path")].map((p) => p.getAttribute("d")),
    };
  });

const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__emit(e, p), [event, payload]);

async function pointerTo(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

describe("language", () => {
  const cases = [
    { language: "en-GB", lang: "en", open: "Open", reveal: "Folder", dismiss: "Dismiss", minimize: "Minimize", close: "Close" },
    { language: "EN", lang: "en", open: "Open", reveal: "Folder", dismiss: "Dismiss", minimize: "Minimize", close: "Close" },
    { language: "fr-CA", lang: "fr", open: "Ouvrir", reveal: "Dossier", dismiss: "Fermer", minimize: "Réduire", close: "Fermer" },
    { language: "de-DE", lang: "fr", open: "Ouvrir", reveal: "Dossier", dismiss: "Fermer", minimize: "Réduire", close: "Fermer" },
  ];
  for (const expected of cases) {
    test(`browser language ${expected.language} gives ${expected.lang}`, async () => {
      const page = await openTitlebar({ language: expected.language, fragment: "#download" });
      const seen = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        open: document.getElementById("open").textContent,
        reveal: document.getElementById("reveal").textContent,
        dismiss: document.getElementById("dismiss").getAttribute("aria-label"),
        minimize: document.getElementById("minimize").getAttribute("aria-label"),
        close: document.getElementById("close").getAttribute("aria-label"),
      }));
      assert.deepEqual(seen, {
        lang: expected.lang, open: expected.open, reveal: expected.reveal,
        dismiss: expected.dismiss, minimize: expected.minimize, close: expected.close,
      });
      await page.context().close();
    });
  }

  test("the browser's own locale en-US gives English texts and labels", async () => {
    const page = await openTitlebar({ language: null, contextOptions: { locale: "en-US" }, shell: {} });
    await emit(page, "download", { state: "started", name: "a.zip", path: null });
    await emit(page, "update", { state: "installing", version: "0.5.0" });
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal((await chipView(page)).text, "Downloading a.zip…");
    assert.equal((await updateView(page)).label, "Installing…");
    assert.equal(await page.getAttribute("#maximize", "aria-label"), "Maximize");
    await page.context().close();
  });
});

describe("start in the program", () => {
  test("subscribes, then asks for the title, the pending update and the theme", async () => {
    const page = await openTitlebar({
      shell: { answers: { page_title: { value: "Clients" }, pending_update: { value: "0.5.0" }, saved_theme: { value: "dark" } } },
    });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    const record = await page.evaluate(() => ({
      listeners: Object.keys(window.__shell.listeners),
      resized: window.__shell.resized.length,
      commands: window.__shell.calls.map((c) => c.command),
    }));
    assert.deepEqual(record.listeners, ["title", "download", "update"]);
    assert.equal(record.resized, 1);
    assert.deepEqual(record.commands.slice(0, 3).sort(), ["page_title", "pending_update", "saved_theme"]);
    assert.ok(record.commands.indexOf("page_title") < record.commands.indexOf("pending_update"));
    assert.equal(await page.textContent("#name"), "Clients");
    // The pending update shows before any "update" event.
    assert.deepEqual(await updateView(page), {
      hidden: false, state: "available", disabled: false, label: "Mise à jour 0.5.0 · Installer",
      iconPaths: ["M12 19V5", "m5 12 7-7 7 7"],
    });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  const failures = [
    { name: "every command fails", answers: { page_title: { error: "x" }, pending_update: { error: "x" }, saved_theme: { error: "x" } }, fragment: "", theme: "light" },
    { name: "every command fails, dark fragment", answers: { page_title: { error: "x" }, pending_update: { error: "x" }, saved_theme: { error: "x" } }, fragment: "#dark", theme: "dark" },
    { name: "empty title and no update", answers: { page_title: { value: "" }, pending_update: { value: null }, saved_theme: { value: "system" } }, fragment: "", theme: "system" },
    { name: "empty version", answers: { page_title: { value: null }, pending_update: { value: "" }, saved_theme: { value: null } }, fragment: "", theme: "light" },
  ];
  for (const { name, answers, fragment, theme } of failures) {
    test(`failed or empty answers change nothing: ${name}`, async () => {
      const page = await openTitlebar({ shell: { answers }, fragment });
      await page.waitForFunction(() => document.documentElement.dataset.theme !== undefined);
      assert.equal(await page.textContent("#name"), "Fernwhistle");
      assert.equal((await updateView(page)).hidden, true);
      assert.equal(await page.getAttribute("html", "data-theme"), theme);
      assert.deepEqual(page.errors, [], "no error reaches the page");
      await page.context().close();
    });
  }

  test("the theme is asked for every 2000 ms and follows the answer", async () => {
    const page = await openTitlebar({ shell: { answers: { saved_theme: { value: "light" } } }, clock: true });
    const themeCalls = async () => (await shellCalls(page)).filter((c) => c.command === "saved_theme").length;
    const atStart = await themeCalls();
    assert.equal(atStart, 1);
    await page.evaluate(() => { window.__shell.answers.saved_theme = { value: "dark" }; });
    await page.clock.runFor(1999);
    assert.equal(await themeCalls(), 1);
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await page.clock.runFor(1);
    assert.equal(await themeCalls(), 2);
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    // A failed round falls back to light for that round.
    await page.evaluate(() => { window.__shell.answers.saved_theme = { error: "cookie" }; });
    await page.clock.runFor(2000);
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await page.clock.runFor(6000);
    assert.equal(await themeCalls(), 6);
    await page.context().close();
  });

  test("a title event sets the name; an empty one shows the product name", async () => {
    const page = await openTitlebar({ shell: {} });
    await emit(page, "title", "Factures · Octobre");
    assert.equal(await page.textContent("#name"), "Factures · Octobre");
    await emit(page, "title", "");
    assert.equal(await page.textContent("#name"), "Fernwhistle");
    await page.context().close();
  });
});

describe("download chip", () => {
  const SPINNER = ["M21 12a9 9 0 1 1-6.22-8.56"];
  const ARROW_DOWN = ["M12 15V3", "m7 10 5 5 5-5", "M5 21h14"];

  test("started spins and stays; done shows both actions and hides 15,000 ms later", async () => {
    const page = await openTitlebar({ shell: {}, clock: true });
    assert.equal((await chipView(page)).hidden, true, "hidden until the first event");
    await emit(page, "download", { state: "started", name: "sauvegarde.zip", path: null });
    let chip = await chipView(page);
    assert.equal(chip.hidden, false);
    assert.equal(chip.state, "started");
    assert.equal(chip.text, "Téléchargement de sauvegarde.zip…");
    assert.equal(chip.tooltip, "sauvegarde.zip");
    assert.deepEqual(chip.iconPaths, SPINNER);
    assert.equal(chip.iconAnimation, "spin");
    assert.equal(chip.open || chip.reveal, false, "no actions while started");
    await page.clock.runFor(60000);
    assert.equal((await chipView(page)).hidden, false, "a started chip never hides by itself");

    await emit(page, "download", { state: "done", name: "sauvegarde.zip", path: "/home/a/Documents/sauvegarde.zip" });
    chip = await chipView(page);
    assert.equal(chip.text, "sauvegarde.zip");
    assert.deepEqual(chip.iconPaths, ARROW_DOWN);
    assert.equal(chip.open && chip.reveal, true);
    await page.clock.runFor(14999);
    assert.equal((await chipView(page)).hidden, false);
    await page.clock.runFor(1);
    assert.equal((await chipView(page)).hidden, true);
    await page.context().close();
  });

  test("pointer over the chip keeps it; leaving hides it 5,000 ms later", async () => {
    const page = await openTitlebar({ shell: {}, clock: true });
    await emit(page, "download", { state: "done", name: "f.pdf", path: "/tmp/f.pdf" });
    await page.clock.runFor(10000);
    await pointerTo(page, "#file");
    await page.clock.runFor(30000);
    assert.equal((await chipView(page)).hidden, false, "entering cancelled the 15,000 ms hide");
    await page.mouse.move(700, 18);
    await page.clock.runFor(4999);
    assert.equal((await chipView(page)).hidden, false);
    await page.clock.runFor(1);
    assert.equal((await chipView(page)).hidden, true);
    await page.context().close();
  });

  test("leaving a started chip arms no hide", async () => {
    const page = await openTitlebar({ shell: {}, clock: true });
    await emit(page, "download", { state: "started", name: "f.pdf", path: null });
    await pointerTo(page, "#file");
    await page.mouse.move(700, 18);
    await page.clock.runFor(60000);
    assert.equal((await chipView(page)).hidden, false);
    await page.context().close();
  });

  test("failed shows the failure text in the danger colour and hides after 15,000 ms", async () => {
    const page = await openTitlebar({ shell: {}, clock: true });
    await emit(page, "download", { state: "failed", name: "rapport.pdf", path: null });
    const chip = await chipView(page);
    assert.equal(chip.text, "Échec : rapport.pdf");
    assert.equal(chip.iconCircle, true);
    assert.deepEqual(chip.iconPaths, ["M12 8v4", "M12 16h.01"]);
    assert.notEqual(chip.fileColour, chip.fgColour, "the name is in the danger colour");
    assert.equal(chip.open || chip.reveal, false);
    await page.clock.runFor(15000);
    assert.equal((await chipView(page)).hidden, true);
    await page.context().close();
  });

  test("Open and Folder pass the chip's path; without a path nothing is called", async () => {
    const page = await openTitlebar({ shell: {} });
    await emit(page, "download", { state: "done", name: "f.pdf", path: "C:\\Users\\a\\Downloads\\f.pdf" });
    await page.click("#open");
    await page.click("#reveal");
    await emit(page, "download", { state: "done", name: "g.pdf", path: null });
    await page.click("#open");
    await emit(page, "download", { state: "done", name: "h.pdf", path: "" });
    await page.click("#reveal");
    const opens = (await shellCalls(page)).filter((c) => c.command === "open_download");
    assert.deepEqual(opens, [
      { command: "open_download", args: { path: "C:\\Users\\a\\Downloads\\f.pdf", reveal: false } },
      { command: "open_download", args: { path: "C:\\Users\\a\\Downloads\\f.pdf", reveal: true } },
    ]);
    await page.context().close();
  });

  test("a failing open changes nothing on the page", async () => {
    const page = await openTitlebar({ shell: { answers: { open_download: { error: "argument" } } } });
    await emit(page, "download", { state: "done", name: "f.pdf", path: "/tmp/f.pdf" });
    await page.click("#open");
    await page.waitForFunction(() => window.__shell.calls.some((c) => c.command === "open_download"));
    assert.equal((await chipView(page)).hidden, false);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("dismiss hides at once; the pending hide still fires harmlessly; a new event shows it again", async () => {
    const page = await openTitlebar({ shell: {}, clock: true });
    await emit(page, "download", { state: "done", name: "f.pdf", path: "/tmp/f.pdf" });
    await page.click("#dismiss");
    assert.equal((await chipView(page)).hidden, true);
    await page.clock.runFor(15000);
    await emit(page, "download", { state: "started", name: "next.zip", path: null });
    const chip = await chipView(page);
    assert.equal(chip.hidden, false);
    assert.equal(chip.text, "Téléchargement de next.zip…");
    await page.context().close();
  });
});

describe("update button", () => {
  test("available, installing and failed states; clicks", async () => {
    const page = await openTitlebar({ shell: {} });
    assert.equal((await updateView(page)).hidden, true);
    await emit(page, "update", { state: "available", version: "0.5.0" });
    assert.deepEqual(await updateView(page), {
      hidden: false, state: "available", disabled: false, label: "Mise à jour 0.5.0 · Installer",
      iconPaths: ["M12 19V5", "m5 12 7-7 7 7"],
    });
    await page.click("#update");
    await page.waitForFunction(() => window.__shell.calls.some((c) => c.command === "install_update"));
    assert.equal((await updateView(page)).state, "available", "the click alone changes nothing");

    await emit(page, "update", { state: "installing", version: "0.5.0" });
    assert.deepEqual(await updateView(page), {
      hidden: false, state: "installing", disabled: true, label: "Installation…",
      iconPaths: ["M21 12a9 9 0 1 1-6.22-8.56"],
    });
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.querySelector("#update-icon svg")).animationName), "spin");

    await emit(page, "update", { state: "failed", version: "0.5.0" });
    assert.deepEqual(await updateView(page), {
      hidden: false, state: "failed", disabled: false, label: "Mise à jour impossible · Réessayer",
      iconPaths: ["M21 12a9 9 0 1 1-2.64-6.36L21 8", "M21 3v5h-5"],
    });
    await page.click("#update");
    assert.equal((await updateView(page)).hidden, true, "a click on a failed button hides it");
    const installs = (await shellCalls(page)).filter((c) => c.command === "install_update");
    assert.equal(installs.length, 1, "the failed button calls nothing");

    await emit(page, "update", { state: "available", version: "0.5.0" });
    assert.equal((await updateView(page)).hidden, false, "the next event brings it back");
    await page.context().close();
  });
});

describe("window buttons", () => {
  const glyphOf = (page, id) =>
    page.evaluate((id) => {
      const button = document.getElementById(id);
      const path = button.querySelector("svg path");
      return {
        glyph: button.dataset.glyph,
        label: button.getAttribute("aria-label"),
        // Either the icon font's character or a drawing: never blank.
        drawn: path ? path.getAttribute("d") !== "" && button.querySelector("svg").getBoundingClientRect().width > 0
          : button.textContent.trim() !== "",
      };
    }, id);

  test("maximized shows restore; a resize to restored brings maximize back", async () => {
    const page = await openTitlebar({ shell: { maximized: true } });
    await page.waitForFunction(() => document.getElementById("maximize").dataset.glyph === "restore");
    assert.deepEqual(await glyphOf(page, "maximize"), { glyph: "restore", label: "Restaurer", drawn: true });
    await page.evaluate(() => window.__resize(false));
    await page.waitForFunction(() => document.getElementById("maximize").dataset.glyph === "maximize");
    assert.deepEqual(await glyphOf(page, "maximize"), { glyph: "maximize", label: "Agrandir", drawn: true });
    // A failed question changes nothing.
    await page.evaluate(() => window.__resize("error"));
    await page.waitForFunction(() => window.__shell.windowCalls.filter((c) => c === "isMaximized").length >= 3);
    assert.equal((await glyphOf(page, "maximize")).glyph, "maximize");
    await page.context().close();
  });

  test("the three buttons minimize, toggle maximize and close", async () => {
    const page = await openTitlebar({ shell: {} });
    await page.click("#minimize");
    await page.click("#maximize");
    await page.click("#close");
    const calls = await page.evaluate(() => window.__shell.windowCalls.filter((c) => c !== "isMaximized"));
    assert.deepEqual(calls, ["minimize", "toggleMaximize", "close"]);
    for (const id of ["minimize", "maximize", "close"]) assert.equal((await glyphOf(page, id)).drawn, true, id);
    await page.context().close();
  });

  test("outside the program the buttons show their glyphs and do nothing", async () => {
    const page = await openTitlebar();
    await page.click("#maximize");
    assert.deepEqual(await glyphOf(page, "maximize"), { glyph: "maximize", label: "Agrandir", drawn: true });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the shell learns the drag area: the whole bar but its buttons, also those that appear", async () => {
    const page = await openTitlebar({ shell: {} });
    // The window shell's rule: the last area that holds the point decides.
    const dragsAt = (areas, [x, y]) => {
      const area = [...areas].reverse().find((a) => x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
      return area ? area.drags : false;
    };
    const centre = (selector) =>
      page.evaluate((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      }, selector);
    // Reports go out once a frame; two frames after a change the last one stands.
    const lastReport = async () => {
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      return page.evaluate(() => window.__shell.dragAreas.at(-1) ?? []);
    };

    await page.waitForFunction(() => window.__shell.dragAreas.length > 0);
    let areas = await lastReport();
    for (const point of [[8, 18], [640, 18], [1000, 2]]) assert.equal(dragsAt(areas, point), true, `bar at ${point}`);
    for (const id of ["minimize", "maximize", "close"]) assert.equal(dragsAt(areas, await centre(`#${id}`)), false, id);

    await emit(page, "download", { state: "done", name: "a.pdf", path: "/tmp/a.pdf" });
    await emit(page, "update", { state: "available", version: "0.5.0" });
    // The chip and the button pop in; the shell hears of them where they come to rest.
    await page.evaluate(() =>
      Promise.all(document.getAnimations().filter((a) => a.effect.getTiming().iterations !== Infinity).map((a) => a.finished)));
    areas = await lastReport();
    for (const id of ["open", "reveal", "dismiss", "update"]) assert.equal(dragsAt(areas, await centre(`#${id}`)), false, id);
    assert.equal(dragsAt(areas, await centre("#file")), true, "the chip's file name");
    await page.context().close();
  });

  test("the bar is the drag area and the title layer lets the pointer through", async () => {
    const page = await openTitlebar();
    const seen = await page.evaluate(() => ({
      drag: document.querySelector(".bar").getAttribute("data-shell-drag-region"),
      titlePointer: getComputedStyle(document.querySelector(".title")).pointerEvents,
      underName: document.elementFromPoint(640, 18).closest(".bar") !== null && document.elementFromPoint(640, 18).closest(".title") === null,
    }));
    assert.deepEqual(seen, { drag: "deep", titlePointer: "none", underName: true });
    await page.context().close();
  });
});

describe("preview in a plain browser", () => {
  test("download and update words show the samples, light theme", async () => {
    const page = await openTitlebar({ fragment: "#download-update" });
    const chip = await chipView(page);
    assert.equal(chip.hidden, false);
    assert.equal(chip.state, "done");
    assert.equal(chip.text, "Facture-Octobre-2026.pdf");
    const update = await updateView(page);
    assert.equal(update.label, "Mise à jour 0.3.0 · Installer");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.evaluate(() => "desktopShell" in window), false);
    await page.click("#open");
    await page.click("#update");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the dark word gives the dark colours; system follows the system", async () => {
    const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const light = await openTitlebar();
    const dark = await openTitlebar({ fragment: "#update-dark" });
    assert.equal(await dark.getAttribute("html", "data-theme"), "dark");
    assert.notEqual(await background(dark), await background(light));

    const system = await openTitlebar({ shell: { answers: { saved_theme: { value: "system" } } } });
    await system.waitForFunction(() => document.documentElement.dataset.theme === "system");
    await system.emulateMedia({ colorScheme: "dark" });
    assert.equal(await background(system), await background(dark));
    await system.emulateMedia({ colorScheme: "light" });
    assert.equal(await background(system), await background(light));
    for (const page of [light, dark, system]) await page.context().close();
  });
});

test("reduced motion: no pop and no spinning", async () => {
  const animations = (page) =>
    page.evaluate(() => ({
      chip: getComputedStyle(document.getElementById("download")).animationName,
      spinner: getComputedStyle(document.querySelector("#download-icon svg")).animationName,
      update: getComputedStyle(document.getElementById("update")).animationName,
      updateSpinner: getComputedStyle(document.querySelector("#update-icon svg")).animationName,
    }));
  const show = (page) =>
    page.evaluate(() => {
      window.__emit("download", { state: "started", name: "a.zip", path: null });
      window.__emit("update", { state: "installing", version: "1.0.0" });
    });
  const moving = await openTitlebar({ shell: {} });
  await show(moving);
  assert.deepEqual(await animations(moving), { chip: "pop", spinner: "spin", update: "pop", updateSpinner: "spin" });
  const still = await openTitlebar({ shell: {}, contextOptions: { reducedMotion: "reduce" } });
  await show(still);
  assert.deepEqual(await animations(still), { chip: "none", spinner: "none", update: "none", updateSpinner: "none" });
  for (const page of [moving, still]) await page.context().close();
});
