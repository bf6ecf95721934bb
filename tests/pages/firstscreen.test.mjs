// The first screen in Chromium against loopback stand-ins for the service.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { browserAndPages, serveService, setLanguage, shellCalls, stubShell } from "./support.mjs";

const env = browserAndPages();

// Opens the first screen with the probe aimed at `origin`. With `clock`, time
// stands still until the test moves it.
async function openFirstScreen({ origin, shell, clock = false, fragment = "", language = "fr-FR", contextOptions = {}, route, init, waitUntil = "load" } = {}) {
  env.pages.setOrigin(origin ?? "http://127.0.0.1:9");
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 764 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.errors = errors;
  if (language) await setLanguage(page, language);
  if (shell) await stubShell(page, shell);
  if (route) await page.route(route.pattern, route.handler);
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  if (init) await page.addInitScript(init);
  await page.goto(`${env.pages.url}/index.html${fragment}`, { waitUntil });
  return page;
}

async function waitUntil(condition, what, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const screen = (page) =>
  page.evaluate(() => ({
    state: document.body.dataset.state,
    label: document.getElementById("retry-label").textContent,
    disabled: document.getElementById("retry").disabled,
    countdown: document.getElementById("auto").textContent,
    figures: document.querySelectorAll("#figure svg").length,
  }));

describe("the probe", () => {
  for (const status of [404, 500]) {
    test(`a favicon answered with ${status} replaces the page with the start page`, async () => {
      const service = await serveService({ favicon: status });
      const page = await openFirstScreen({
        origin: service.url,
        shell: { answers: { saved_theme: { value: "dark" } } },
      });
      await page.waitForURL(`${service.url}/dashboard`);
      assert.equal(await page.textContent("p"), "dashboard");
      await page.goBack();
      assert.doesNotMatch(page.url(), /index\.html/, "the first screen leaves no history entry");
      assert.equal(service.probes.length, 1);
      assert.match(service.probes[0], /^\/favicon\.ico\?t=\d{10,}$/);
      await page.context().close();
      await service.close();
    });
  }

  test("no answer within 8000 ms: offline, countdown 10 to 1, then one probe at a time", async () => {
    const service = await serveService({ favicon: "silent" });
    const page = await openFirstScreen({ origin: service.url, clock: true });
    await waitUntil(() => service.probes.length === 1, "the first probe");
    await page.clock.runFor(7999);
    assert.equal((await screen(page)).state, "connecting");
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    assert.deepEqual(await screen(page), {
      state: "offline", label: "Réessayer", disabled: false,
      countdown: "Nouvel essai automatique dans 10 s", figures: 1,
    });
    for (let left = 9; left >= 1; left -= 1) {
      await page.clock.runFor(1000);
      assert.equal((await screen(page)).countdown, `Nouvel essai automatique dans ${left} s`);
    }
    assert.equal(service.probes.length, 1, "no probe while counting down");

    // The tenth tick starts the next probe.
    await page.clock.runFor(1000);
    await waitUntil(() => service.probes.length === 2, "the second probe");
    assert.deepEqual(await screen(page), {
      state: "offline", label: "Connexion…", disabled: true, countdown: "", figures: 1,
    });
    // Neither a click nor the online event starts a second probe meanwhile.
    await page.evaluate(() => {
      document.getElementById("retry").disabled = false;
      document.getElementById("retry").click();
      window.dispatchEvent(new Event("online"));
    });
    await page.clock.runFor(3000);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(service.probes.length, 2);
    assert.equal((await screen(page)).countdown, "", "the countdown stays stopped during the probe");

    await page.clock.runFor(5000);
    await page.waitForFunction(() => document.getElementById("auto").textContent.endsWith("10 s"));
    const again = await screen(page);
    assert.equal(again.disabled, false);
    assert.equal(again.figures, 1, "the figure is drawn once and kept");
    await page.context().close();
    await service.close();
  });

  test("the retry button and the online event each start a probe from the offline screen", async () => {
    const service = await serveService({ favicon: "silent" });
    const page = await openFirstScreen({ origin: service.url, clock: true });
    await waitUntil(() => service.probes.length === 1, "the first probe");
    await page.clock.runFor(8000);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    await page.click("#retry");
    await waitUntil(() => service.probes.length === 2, "the probe of the click");
    await page.clock.runFor(8000);
    await page.waitForFunction(() => !document.getElementById("retry").disabled);
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await waitUntil(() => service.probes.length === 3, "the probe of the online event");
    await page.context().close();
    await service.close();
  });

  test("a service that comes back during the offline screen is opened on the next probe", async () => {
    const service = await serveService({ favicon: "silent" });
    const page = await openFirstScreen({ origin: service.url, clock: true });
    await waitUntil(() => service.probes.length === 1, "the first probe");
    await page.clock.runFor(8000);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    service.setFavicon(204);
    await page.clock.runFor(10000);
    await page.waitForURL(`${service.url}/dashboard`);
    assert.equal(service.probes.length, 2);
    await page.context().close();
    await service.close();
  });
});

describe("theme and showing the window", () => {
  const cases = [
    { answer: { value: "dark" }, fragment: "", theme: "dark" },
    { answer: { value: "system" }, fragment: "", theme: "system" },
    { answer: { error: "no cookie" }, fragment: "", theme: "light" },
    { answer: { error: "no cookie" }, fragment: "#dark", theme: "dark" },
  ];
  for (const { answer, fragment, theme } of cases) {
    test(`saved_theme ${JSON.stringify(answer)} with fragment "${fragment}" sets ${theme}, then shows the window`, async () => {
      const service = await serveService({ favicon: "silent" });
      const page = await openFirstScreen({ origin: service.url, shell: { answers: { saved_theme: answer } }, fragment });
      await page.waitForFunction(() => window.__shell.calls.some((c) => c.command === "show_window"));
      assert.equal(await page.getAttribute("html", "data-theme"), theme);
      await page.waitForTimeout(300);
      assert.deepEqual((await shellCalls(page)).map((c) => c.command), ["saved_theme", "show_window"], "asked once");
      assert.deepEqual(page.errors, []);
      await page.context().close();
      await service.close();
    });
  }

  test("a view that gets no animation frames (a hidden window) still asks once, 100 ms later", async () => {
    const service = await serveService({ favicon: "silent" });
    const page = await openFirstScreen({
      origin: service.url,
      shell: { answers: { saved_theme: { value: "dark" } } },
      clock: true,
      init: () => {
        window.requestAnimationFrame = () => 0;
      },
    });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    const shows = async () => (await shellCalls(page)).filter((c) => c.command === "show_window").length;
    await page.clock.runFor(99);
    assert.equal(await shows(), 0);
    await page.clock.runFor(1);
    assert.equal(await shows(), 1);
    await page.clock.runFor(1000);
    assert.equal(await shows(), 1);
    await page.context().close();
    await service.close();
  });

  test("the window is shown after the theme is set, and a failing show_window is ignored", async () => {
    const service = await serveService({ favicon: 404 });
    const page = await openFirstScreen({
      origin: service.url,
      shell: { answers: { saved_theme: { value: "dark" }, show_window: { error: "no window" } } },
    });
    await page.waitForURL(`${service.url}/dashboard`);
    await page.context().close();
    await service.close();
  });

  test("the colour scheme is light until the theme is known, dark for dark", async () => {
    const service = await serveService({ favicon: "silent" });
    const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const light = await openFirstScreen({ origin: service.url });
    await light.waitForFunction(() => document.documentElement.dataset.theme === "light");
    assert.equal(await background(light), "rgb(253, 253, 253)");
    const dark = await openFirstScreen({ origin: service.url, fragment: "#dark" });
    await dark.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    assert.equal(await background(dark), "rgb(9, 9, 11)");
    const system = await openFirstScreen({ origin: service.url, shell: { answers: { saved_theme: { value: "system" } } } });
    await system.waitForFunction(() => document.documentElement.dataset.theme === "system");
    await system.emulateMedia({ colorScheme: "dark" });
    assert.equal(await background(system), "rgb(9, 9, 11)");
    for (const page of [light, dark, system]) await page.context().close();
    await service.close();
  });
});

describe("language", () => {
  const english = {
    lang: "en", opening: "Opening Fernwhistle…", title: "No internet connection",
    body: "Check your Wi-Fi or network cable, then try again. Nothing has been lost.",
    retry: "Try again", countdown: "Trying again automatically in 10s",
  };
  const french = {
    lang: "fr", opening: "Ouverture de Fernwhistle…", title: "Pas de connexion Internet",
    body: "Vérifiez le Wi-Fi ou le câble réseau, puis réessayez. Rien n\u2019a été perdu.",
    retry: "Réessayer", countdown: "Nouvel essai automatique dans 10 s",
  };
  for (const [language, expected] of [["en-GB", english], ["EN", english], ["fr-CA", french], ["de-DE", french]]) {
    test(`browser language ${language} gives ${expected.lang}`, async () => {
      const page = await openFirstScreen({ language, fragment: "#offline", clock: true });
      await page.clock.runFor(900);
      await page.waitForFunction(() => document.body.dataset.state === "offline");
      const seen = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        opening: document.querySelector(".sr").textContent,
        title: document.querySelector("h1").textContent,
        body: document.querySelector(".text p").textContent,
        retry: document.getElementById("retry-label").textContent,
        countdown: document.getElementById("auto").textContent,
      }));
      assert.deepEqual(seen, expected);
      await page.context().close();
    });
  }

  test("a probe from the offline screen reads Connecting… in English", async () => {
    const page = await openFirstScreen({ language: "en-US", fragment: "#offline", clock: true });
    await page.clock.runFor(900);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    await page.click("#retry");
    assert.equal(await page.textContent("#retry-label"), "Connecting…");
    await page.context().close();
  });
});

describe("preview in a plain browser", () => {
  test("offline-dark: dark colours, offline after 900 ms, no probe and no command", async () => {
    const service = await serveService({ favicon: 404 });
    const page = await openFirstScreen({ origin: service.url, fragment: "#offline-dark", clock: true });
    assert.equal(await page.evaluate(() => "desktopShell" in window), false);
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.clock.runFor(899);
    assert.equal((await screen(page)).state, "connecting");
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(9, 9, 11)");
    // The preview's retries stay offline too and never reach the service.
    await page.clock.runFor(10000 + 900);
    await page.waitForFunction(() => document.getElementById("auto").textContent.endsWith("10 s"));
    assert.equal(service.probes.length, 0);
    await page.context().close();
    await service.close();
  });
});

describe("the figure", () => {
  const brokenScripts = [
    { name: "missing", handler: (route) => route.fulfill({ status: 404, body: "" }) },
    { name: "throwing", handler: (route) => route.fulfill({ contentType: "text/javascript", body: "window.filigreeRouter = () => { throw new Error('no figure'); };" }) },
    { name: "drawing half a figure then throwing", handler: (route) => route.fulfill({ contentType: "text/javascript", body: "window.filigreeRouter = (el) => { el.append(document.createElement('i')); throw new Error('half'); };" }) },
  ];
  for (const { name, handler } of brokenScripts) {
    test(`a ${name} figure script leaves the box empty and the offline screen working`, async () => {
      const page = await openFirstScreen({ fragment: "#offline", clock: true, route: { pattern: "**/filigree-router.js", handler } });
      await page.clock.runFor(900);
      await page.waitForFunction(() => document.body.dataset.state === "offline");
      assert.deepEqual(await screen(page), {
        state: "offline", label: "Réessayer", disabled: false,
        countdown: "Nouvel essai automatique dans 10 s", figures: 0,
      });
      assert.equal(await page.evaluate(() => document.getElementById("figure").childElementCount), 0);
      await page.context().close();
    });
  }

  test("an offline screen shown before the figure script has run gets the figure once it has", async () => {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const handler = async (route) => { await held; await route.continue(); };
    // Nothing listens on the probe's port: the probe fails at once.
    // Time stands still, so no retry of the countdown draws it instead.
    const page = await openFirstScreen({ clock: true, route: { pattern: "**/filigree-router.js", handler }, waitUntil: "commit" });
    await page.waitForFunction(() => document.body?.dataset.state === "offline");
    assert.equal((await screen(page)).figures, 0);
    release();
    await page.waitForFunction(() => document.querySelectorAll("#figure svg").length === 1);
    await page.context().close();
  });

  test("the figure is drawn with the page's colours at intensity 0.6", async () => {
    const page = await openFirstScreen({ fragment: "#offline-dark", clock: true });
    await page.clock.runFor(900);
    await page.waitForFunction(() => document.body.dataset.state === "offline");
    const seen = await page.evaluate(() => {
      const box = document.getElementById("figure");
      const body = document.querySelector("#figure .body path");
      return {
        filigree: box.getAttribute("data-filigree"),
        width: box.getBoundingClientRect().width,
        plate: getComputedStyle(body).fill,
        background: getComputedStyle(document.body).backgroundColor,
      };
    });
    assert.equal(seen.filigree, "router");
    assert.equal(seen.width, 256);
    assert.equal(seen.plate, seen.background, "the plate is the page's background");
    await page.context().close();
  });
});

test("reduced motion: the bar is a still, half-transparent, full-width line", async () => {
  const service = await serveService({ favicon: "silent" });
  const slider = (page) =>
    page.evaluate(() => {
      const style = getComputedStyle(document.querySelector(".bar"), "::before");
      return { animation: style.animationName, width: style.width, opacity: style.opacity, transform: style.transform };
    });
  const moving = await openFirstScreen({ origin: service.url });
  const moved = await slider(moving);
  assert.deepEqual([moved.animation, moved.width, moved.opacity], ["slide", "48px", "1"]);
  const still = await openFirstScreen({ origin: service.url, contextOptions: { reducedMotion: "reduce" } });
  assert.deepEqual(await slider(still), { animation: "none", width: "120px", opacity: "0.5", transform: "none" });
  for (const page of [moving, still]) await page.context().close();
  await service.close();
});
