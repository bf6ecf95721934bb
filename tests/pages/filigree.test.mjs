// The offline figure script: in Chromium on a small fixture page, and in
// Node without a DOM.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import vm from "node:vm";
import { browserAndPages, SOURCE_DIR } from "./support.mjs";

// The element is 400 px wide at the page's top left, so page coordinates are
// view-box coordinates.
const FIXTURE = `<!doctype html>
<html><head><meta charset="utf-8"><style>body { margin: 0; } #f { width: 400px; }</style></head>
<body><div id="f"></div><div id="g" style="width: 400px"></div><script src="filigree-router.js"></script></body></html>`;

const SCALE = 1.78;
const REST = [-9, 3, -4, 32];
const NO_DOM =
  "filigree: router() needs a DOM. Call it in the browser, once the element exists: in an effect, in onMount, or in a script after the element.";

const env = browserAndPages({ fixtures: { "/figure.html": FIXTURE } });

async function openFixture({ clock = false, contextOptions = {}, init } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 600 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  if (init) await page.addInitScript(init);
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(`${env.pages.url}/figure.html`);
  return page;
}

// Mounts a figure on #f and records what it reads out in window.__reads.
function mount(page, options = {}) {
  return page.evaluate((options) => {
    window.__reads = [];
    window.__figure = filigreeRouter(document.getElementById("f"), {
      ...options,
      onRead: (text) => window.__reads.push(text),
    });
  }, options);
}

const reads = (page) => page.evaluate(() => window.__reads);
const lastRead = async (page) => (await reads(page)).at(-1);

// Each antenna's pivot (from its mount) and drawn outline box, in view-box units.
const antennaBoxes = (page, selector = "#f") =>
  page.evaluate((selector) =>
    [...document.querySelectorAll(`${selector} .antenna`)].map((group) => {
      const mount = group.querySelector(".mount path.sil").getBBox();
      const outline = group.querySelector(":scope > path.sil").getBBox();
      return {
        pivotX: mount.x + mount.width / 2,
        pivotY: outline.y + outline.height - 3.3 * 1.78,
        left: outline.x,
        right: outline.x + outline.width,
        highlighted: group.querySelector(":scope > path.sil").classList.contains("hi"),
      };
    }), selector);

// The lean of a drawn antenna in degrees, from how far its tip circle
// (radius 2.1) reaches past its foot circle (radius 3.3); 0 when the tip
// stays within the foot's width (a lean under about 1.2 degrees).
function leanOf(box) {
  const tipRadius = 2.1 * SCALE;
  const footRadius = 3.3 * SCALE;
  let tipX = box.pivotX;
  if (box.right - tipRadius > box.pivotX + (footRadius - tipRadius) + 0.02) tipX = box.right - tipRadius;
  else if (box.left + tipRadius < box.pivotX - (footRadius - tipRadius) - 0.02) tipX = box.left + tipRadius;
  return (Math.asin((tipX - box.pivotX) / (56 * SCALE)) * 180) / Math.PI;
}

const leans = async (page) => (await antennaBoxes(page)).map(leanOf);

function assertLeans(actual, expected, tolerance, message) {
  actual.forEach((lean, i) => {
    assert.ok(Math.abs(lean - expected[i]) <= tolerance, `${message}: antenna ${i + 1} leans ${lean}, expected ${expected[i]}`);
  });
}

const nextFrames = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe("errors", () => {
  test("without a DOM the script loads, defines only filigreeRouter, and mounting throws", async () => {
    const source = await readFile(join(SOURCE_DIR, "filigree-router.js"), "utf8");
    const sandbox = {};
    vm.runInNewContext(source, sandbox);
    assert.deepEqual(Object.keys(sandbox), ["filigreeRouter"]);
    assert.throws(() => sandbox.filigreeRouter({}), (error) => error.message === NO_DOM && error.name === "Error");
  });

  test("a first argument that is not an element is a type error naming what was given", async () => {
    const page = await openFixture();
    const messages = await page.evaluate(() =>
      [null, undefined, "#f", 7, {}, document.createTextNode("x")].map((argument) => {
        try {
          filigreeRouter(argument);
          return "no error";
        } catch (error) {
          return `${error instanceof TypeError} ${error.message}`;
        }
      }));
    const expected = ["null", "undefined", "string", "number", "object", "object"].map(
      (got) => `true filigree: router() takes an element as its first argument, and got ${got}.`);
    assert.deepEqual(messages, expected);
    await page.context().close();
  });
});

describe("mounting", () => {
  test("draws the figure at rest with the managed attributes and reads rest once", async () => {
    const page = await openFixture();
    await mount(page);
    const seen = await page.evaluate(() => {
      const element = document.getElementById("f");
      const svg = element.querySelector("svg");
      return {
        attributes: Object.fromEntries([...element.attributes].map((a) => [a.name, a.value])),
        svgs: element.querySelectorAll("svg").length,
        namespace: svg.namespaceURI,
        viewBox: svg.getAttribute("viewBox"),
        svgHidden: svg.getAttribute("aria-hidden"),
        antennas: element.querySelectorAll(".antenna").length,
        height: element.getBoundingClientRect().height,
        tabIndex: element.tabIndex,
        adopted: document.adoptedStyleSheets.length,
      };
    });
    assert.deepEqual(seen, {
      attributes: {
        id: "f", "data-filigree": "router", role: "img",
        "aria-label": "A wifi router whose antennas lean toward the pointer, the nearest the most and the others less the further away.",
      },
      svgs: 1, namespace: "http://www.w3.org/2000/svg", viewBox: "0 0 400 320", svgHidden: "true",
      antennas: 4, height: 320, tabIndex: -1, adopted: 1,
    });
    const boxes = await antennaBoxes(page);
    assert.deepEqual(boxes.map((b) => b.highlighted), [false, false, false, true]);
    assertLeans(boxes.map(leanOf), REST, 0.05, "at rest");
    assert.deepEqual(await reads(page), ["rest"]);
    // A second figure in the same document adds no second style sheet.
    await page.evaluate(() => filigreeRouter(document.getElementById("g")));
    assert.equal(await page.evaluate(() => document.adoptedStyleSheets.length), 1);
    await page.context().close();
  });

  test("the drawing fits the view box and its path coordinates have at most two decimals", async () => {
    const page = await openFixture();
    await mount(page);
    const seen = await page.evaluate(() => {
      const svg = document.querySelector("#f svg");
      const box = svg.getBBox();
      const numbers = [...svg.querySelectorAll("path")].flatMap((p) => p.getAttribute("d").match(/-?\d+(\.\d+)?/g));
      return { box: [box.x, box.y, box.x + box.width, box.y + box.height], longest: Math.max(...numbers.map((n) => (n.split(".")[1] ?? "").length)) };
    });
    assert.ok(seen.box[0] > 0 && seen.box[1] > 0 && seen.box[2] < 400 && seen.box[3] < 320, `inside: ${seen.box}`);
    assert.ok(seen.longest <= 2);
    await page.context().close();
  });

  test("attributes the page set are neither overwritten nor removed", async () => {
    const page = await openFixture();
    const seen = await page.evaluate(() => {
      const element = document.getElementById("f");
      element.setAttribute("role", "figure");
      element.setAttribute("aria-labelledby", "caption");
      element.setAttribute("data-filigree-theme", "dark");
      const figure = filigreeRouter(element, { theme: "light", label: "Routeur" });
      const mounted = Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
      figure.destroy();
      const destroyed = Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
      return { mounted, destroyed, svgs: element.querySelectorAll("svg").length };
    });
    assert.deepEqual(seen.mounted, {
      id: "f", role: "figure", "aria-labelledby": "caption", "data-filigree-theme": "dark", "data-filigree": "router",
    });
    assert.deepEqual(seen.destroyed, { id: "f", role: "figure", "aria-labelledby": "caption", "data-filigree-theme": "dark" });
    assert.equal(seen.svgs, 0);
    await page.context().close();
  });

  test("mounting twice leaves one drawing; the first handle no longer touches it", async () => {
    const page = await openFixture();
    const seen = await page.evaluate(() => {
      const element = document.getElementById("f");
      const first = filigreeRouter(element);
      const second = filigreeRouter(element, { theme: "dark" });
      const afterTwo = element.querySelectorAll("svg").length;
      first.destroy();
      first.update({ theme: "light" });
      return {
        afterTwo,
        afterFirstDestroyed: element.querySelectorAll("svg").length,
        theme: element.getAttribute("data-filigree-theme"),
        role: element.getAttribute("role"),
        second: typeof second.destroy,
      };
    });
    assert.deepEqual(seen, { afterTwo: 1, afterFirstDestroyed: 1, theme: "dark", role: "img", second: "function" });
    await page.context().close();
  });

  test("destroy removes the drawing and every attribute it set; a second destroy and later updates do nothing", async () => {
    const page = await openFixture();
    const seen = await page.evaluate(() => {
      const element = document.getElementById("f");
      element.setAttribute("aria-label", "Mon routeur");
      const figure = filigreeRouter(element, { theme: "dark" });
      figure.destroy();
      figure.destroy();
      figure.update({ theme: "light", label: "x" });
      return {
        attributes: Object.fromEntries([...element.attributes].map((a) => [a.name, a.value])),
        children: element.childElementCount,
      };
    });
    assert.deepEqual(seen, { attributes: { id: "f", "aria-label": "Mon routeur" }, children: 0 });
    await page.context().close();
  });

  test("update merges options; undefined falls back to the default; no argument is ignored", async () => {
    const page = await openFixture();
    const attributes = () =>
      page.evaluate(() => ({
        theme: document.getElementById("f").getAttribute("data-filigree-theme"),
        label: document.getElementById("f").getAttribute("aria-label"),
      }));
    await mount(page, { theme: "dark", label: "Routeur" });
    assert.deepEqual(await attributes(), { theme: "dark", label: "Routeur" });
    await page.evaluate(() => window.__figure.update());
    assert.deepEqual(await attributes(), { theme: "dark", label: "Routeur" });
    await page.evaluate(() => window.__figure.update({ theme: undefined }));
    assert.deepEqual(await attributes(), { theme: null, label: "Routeur" });
    await page.evaluate(() => window.__figure.update({ label: undefined, theme: "blue" }));
    const after = await attributes();
    assert.equal(after.theme, null);
    assert.match(after.label, /^A wifi router/);
    await page.context().close();
  });
});

describe("colours", () => {
  // Strokes change colour over 260 ms; the colour read is the one they end at.
  const edgeStroke = (page) =>
    page.evaluate(() => {
      for (const animation of document.getAnimations()) animation.finish();
      return getComputedStyle(document.querySelector("#f .body path.sil")).stroke;
    });
  const LIGHT_EDGE = "rgb(164, 164, 172)";
  const DARK_EDGE = "rgb(91, 93, 100)";

  test("light by default, dark by the theme option, by a dark ancestor, or by the colour scheme", async () => {
    const page = await openFixture();
    await mount(page);
    assert.equal(await edgeStroke(page), LIGHT_EDGE);
    await page.evaluate(() => window.__figure.update({ theme: "dark" }));
    assert.equal(await edgeStroke(page), DARK_EDGE);
    await page.evaluate(() => {
      window.__figure.update({ theme: undefined });
      document.body.classList.add("dark");
    });
    assert.equal(await edgeStroke(page), DARK_EDGE);
    // The option beats the ancestor.
    await page.evaluate(() => window.__figure.update({ theme: "light" }));
    assert.equal(await edgeStroke(page), LIGHT_EDGE);
    await page.evaluate(() => {
      window.__figure.update({ theme: undefined });
      document.body.classList.remove("dark");
      document.documentElement.style.colorScheme = "dark";
    });
    assert.equal(await edgeStroke(page), DARK_EDGE);
    // The page's override beats every colour set; its own rules beat the figure's.
    await page.evaluate(() => {
      const element = document.getElementById("f");
      element.style.setProperty("--filigree-edge", "rgb(1, 2, 3)");
      document.head.insertAdjacentHTML("beforeend", "<style>#f { aspect-ratio: 1; }</style>");
    });
    assert.equal(await edgeStroke(page), "rgb(1, 2, 3)");
    assert.equal(await page.evaluate(() => document.getElementById("f").getBoundingClientRect().height), 400);
    await page.context().close();
  });

  test("styles go into a shadow root of their own", async () => {
    const page = await openFixture();
    const seen = await page.evaluate(() => {
      const host = document.createElement("div");
      document.body.prepend(host);
      const shadow = host.attachShadow({ mode: "open" });
      const element = document.createElement("div");
      element.style.width = "400px";
      shadow.append(element);
      filigreeRouter(element);
      return {
        shadowSheets: shadow.adoptedStyleSheets.length,
        documentSheets: document.adoptedStyleSheets.length,
        height: element.getBoundingClientRect().height,
      };
    });
    assert.deepEqual(seen, { shadowSheets: 1, documentSheets: 0, height: 320 });
    await page.context().close();
  });

  test("without constructed style sheets a style element is used, once per root", async () => {
    const page = await openFixture({
      init: () => {
        window.CSSStyleSheet = function CSSStyleSheet() {
          throw new Error("not here");
        };
      },
    });
    const seen = await page.evaluate(() => {
      filigreeRouter(document.getElementById("f"));
      filigreeRouter(document.getElementById("g"));
      const host = document.createElement("div");
      document.body.append(host);
      const shadow = host.attachShadow({ mode: "open" });
      const element = document.createElement("div");
      shadow.append(element);
      filigreeRouter(element);
      return {
        head: document.head.querySelectorAll("style[data-filigree-style]").length,
        shadow: shadow.querySelectorAll("style[data-filigree-style]").length,
        height: document.getElementById("f").getBoundingClientRect().height,
      };
    });
    assert.deepEqual(seen, { head: 1, shadow: 1, height: 320 });
    await page.context().close();
  });
});

describe("pointer", () => {
  // Intensity given, and the spread K it must give.
  const intensities = [
    [0, 0.5], [-1, 0.5], ["", 1.5], ["  ", 1.5], ["abc", 1.5], [undefined, 1.5], [Number.NaN, 1.5],
    [Number.POSITIVE_INFINITY, 1.5], [0.5, 1.5], [0.6, 1.8], ["0.6", 1.8], [" 0.6 ", 1.8], [1, 3], [7, 3],
  ];
  const falloff = (k, steps) => Math.min(1, Math.max(0.1, 1 - steps / k));

  test("the spread K: others lean by the falloff of their distance in pivots", async () => {
    const page = await openFixture({ contextOptions: { reducedMotion: "reduce" } });
    // Above pivot 1 at its height: antenna 1 is nearest and upright.
    await mount(page, { intensity: 0 });
    const [first] = await antennaBoxes(page);
    await page.mouse.move(first.pivotX, first.pivotY);
    await nextFrames(page);
    assert.equal(await lastRead(page), "antenna 1 · 0°");
    // With K = 0.5 every other antenna leans by 10 % of its aim angle.
    const aims = (await leans(page)).map((lean) => lean / 0.1);
    assert.ok(aims[1] < -15 && aims[2] < -40 && aims[3] < -40, `aims toward the pointer: ${aims}`);

    for (const [intensity, k] of intensities) {
      await page.evaluate((intensity) => window.__figure.update({ intensity }), intensity);
      await nextFrames(page);
      const measured = await leans(page);
      for (const i of [1, 2, 3]) {
        const expected = aims[i] * falloff(k, i);
        assert.ok(Math.abs(measured[i] - expected) < 0.05,
          `intensity ${String(intensity)}: antenna ${i + 1} leans ${measured[i]}, expected ${expected} (K ${k})`);
      }
    }
    await page.context().close();
  });

  test("a pointer above a pivot: that antenna is nearest and upright, the others lean toward it", async () => {
    const page = await openFixture({ contextOptions: { reducedMotion: "reduce" } });
    await mount(page, { intensity: 0.6 });
    const boxes = await antennaBoxes(page);
    await page.mouse.move(boxes[2].pivotX, boxes[2].pivotY - 60);
    await nextFrames(page);
    assert.equal(await lastRead(page), "antenna 3 · 0°");
    const after = await antennaBoxes(page);
    assert.deepEqual(after.map((b) => b.highlighted), [false, false, true, false]);
    const [one, two, three, four] = after.map(leanOf);
    assert.ok(one > 1 && two > 1, `antennas 1 and 2 lean right: ${one}, ${two}`);
    assert.ok(four < -1, `antenna 4 leans left: ${four}`);
    assert.ok(Math.abs(three) < 1.3);
    // Within the tip's half-width plus one unit of the pivot the antenna stays upright; beyond, it leans.
    await page.mouse.move(boxes[2].pivotX + 2 * SCALE, boxes[2].pivotY - 60);
    await nextFrames(page);
    assert.equal(await lastRead(page), "antenna 3 · 0°");
    await page.mouse.move(boxes[2].pivotX + 5 * SCALE, boxes[2].pivotY - 60);
    await nextFrames(page);
    assert.equal(await lastRead(page), "antenna 3 · 2°");
    // Far to the right, low down: antenna 4 is nearest and the lean is limited to 44 degrees.
    await page.mouse.move(399, 300);
    await nextFrames(page);
    assert.equal(await lastRead(page), "antenna 4 · 44°");
    await page.context().close();
  });

  test("the description changes only when it changes", async () => {
    const page = await openFixture({ contextOptions: { reducedMotion: "reduce" } });
    await mount(page);
    const boxes = await antennaBoxes(page);
    await page.mouse.move(boxes[1].pivotX, 40);
    await page.mouse.move(boxes[1].pivotX, 41);
    await page.mouse.move(boxes[1].pivotX, 42);
    assert.deepEqual(await reads(page), ["rest", "antenna 2 · 0°"]);
    await page.context().close();
  });

  test("a mouse leaving returns the targets to rest at once and the springs swing back", async () => {
    const page = await openFixture({ clock: true });
    await mount(page);
    const boxes = await antennaBoxes(page);
    await page.mouse.move(boxes[0].pivotX, boxes[0].pivotY);
    await page.clock.runFor(2000);
    const aimed = await leans(page);
    assert.ok(aimed[3] < -4, `antenna 4 swung over: ${aimed}`);
    await page.mouse.move(600, 500);
    await page.clock.runFor(1);
    assert.equal(await lastRead(page), "rest");
    assert.deepEqual((await antennaBoxes(page)).map((b) => b.highlighted), [false, false, false, true]);
    await page.clock.runFor(100);
    const swinging = await leans(page);
    assert.ok(swinging[3] > aimed[3] + 5 && swinging[3] < 31, `antenna 4 on its way back: ${swinging[3]}`);
    await page.clock.runFor(3000);
    assertLeans(await leans(page), REST, 0.05, "back at rest");
    await page.context().close();
  });

  for (const pointerType of ["touch", "pen"]) {
    test(`a ${pointerType} leaving returns to rest 1400 ms later unless it comes back`, async () => {
      const page = await openFixture({ clock: true });
      await mount(page);
      const boxes = await antennaBoxes(page);
      const send = (type, x, y) =>
        page.evaluate(([type, pointerType, x, y]) => {
          document.getElementById("f").dispatchEvent(
            new PointerEvent(type, { pointerType, pointerId: 2, clientX: x, clientY: y, bubbles: type !== "pointerleave" }));
        }, [type, pointerType, x, y]);
      await send("pointerdown", boxes[1].pivotX, 40);
      assert.equal(await lastRead(page), "antenna 2 · 0°");
      await send("pointerleave", 0, 0);
      await page.clock.runFor(700);
      await send("pointermove", boxes[1].pivotX, 40);
      await page.clock.runFor(1000);
      assert.equal(await lastRead(page), "antenna 2 · 0°", "the move cancelled the leave");
      await send("pointerleave", 0, 0);
      await page.clock.runFor(1399);
      assert.equal(await lastRead(page), "antenna 2 · 0°");
      await page.clock.runFor(1);
      assert.equal(await lastRead(page), "rest");
      await page.context().close();
    });
  }

  for (const reducedMotion of ["reduce", "no-preference"]) {
    test(`reduced motion ${reducedMotion}: ${reducedMotion === "reduce" ? "leans jump to their targets" : "leans spring toward their targets"}`, async () => {
      const page = await openFixture({ clock: true, contextOptions: { reducedMotion } });
      await mount(page);
      const boxes = await antennaBoxes(page);
      await page.mouse.move(boxes[0].pivotX, boxes[0].pivotY);
      await page.clock.runFor(20);
      const firstFrame = await leans(page);
      await page.clock.runFor(3000);
      const settled = await leans(page);
      if (reducedMotion === "reduce") assertLeans(firstFrame, settled, 0.01, "after one frame");
      else assert.ok(Math.abs(firstFrame[3] - settled[3]) > 10, `still moving after one frame: ${firstFrame[3]} vs ${settled[3]}`);
      await page.context().close();
    });
  }

  test("an exception from onRead is reported and the figure carries on", async () => {
    const page = await openFixture({ contextOptions: { reducedMotion: "reduce" } });
    await page.evaluate(() => {
      window.__calls = 0;
      window.__figure = filigreeRouter(document.getElementById("f"), {
        onRead(text) {
          window.__calls += 1;
          window.__text = text;
          throw new Error(`reader failed on ${text}`);
        },
      });
    });
    const boxes = await antennaBoxes(page);
    await page.mouse.move(boxes[1].pivotX, 40);
    await nextFrames(page);
    assert.equal(await page.evaluate(() => window.__calls), 2);
    assert.equal(await page.evaluate(() => window.__text), "antenna 2 · 0°");
    assert.deepEqual((await antennaBoxes(page)).map((b) => b.highlighted), [false, true, false, false]);
    await page.waitForFunction(() => true);
    assert.deepEqual(page.errors, ["reader failed on rest", "reader failed on antenna 2 · 0°"]);
    await page.context().close();
  });
});

describe("animation loop", () => {
  // Counts requestAnimationFrame calls made by the page.
  const countFrames = () => {
    const request = window.requestAnimationFrame.bind(window);
    window.__frames = 0;
    window.requestAnimationFrame = (callback) => {
      window.__frames += 1;
      return request(callback);
    };
  };
  const framesOver = async (page, ms) => {
    const before = await page.evaluate(() => window.__frames);
    await page.waitForTimeout(ms);
    return (await page.evaluate(() => window.__frames)) - before;
  };

  // True once a 300 ms stretch passes without a frame; slow frames on a busy
  // machine stretch the springs' settling, hence the long deadline.
  const becomesStill = async (page) => {
    const end = Date.now() + 15000;
    while (Date.now() < end) if ((await framesOver(page, 300)) === 0) return true;
    return false;
  };

  test("costs no frames at rest, runs while springs move, and stops when its figure is destroyed", async () => {
    const page = await openFixture({ init: countFrames });
    await mount(page);
    await page.waitForTimeout(300);
    assert.equal(await framesOver(page, 300), 0, "no frames at rest");
    const boxes = await antennaBoxes(page);
    await page.mouse.move(boxes[0].pivotX, boxes[0].pivotY);
    // A busy machine draws few frames; what matters is that the loop runs.
    assert.ok((await framesOver(page, 1000)) > 0, "frames while the springs move");
    assert.ok(await becomesStill(page), "no frames once settled");
    assertLeans(await leans(page), [0, -6.29, -4.4, -4.4], 0.05, "settled on the targets");
    await page.mouse.move(boxes[3].pivotX, boxes[3].pivotY);
    await page.evaluate(() => window.__figure.destroy());
    await page.waitForTimeout(50);
    assert.equal(await framesOver(page, 300), 0, "destroying the last figure stops the loop");
    await page.context().close();
  });

  test("a figure far outside the viewport does not step until it comes near", async () => {
    const page = await openFixture({ contextOptions: { reducedMotion: "reduce" } });
    const before = await page.evaluate(async () => {
      const element = document.getElementById("f");
      element.style.marginTop = "3000px";
      window.__figure = filigreeRouter(element);
      await new Promise((resolve) => setTimeout(resolve, 100));
      // A pointer event sets new targets; a hidden figure must not draw them.
      const box = element.getBoundingClientRect();
      element.dispatchEvent(new PointerEvent("pointermove", { pointerType: "mouse", clientX: box.left + 20, clientY: box.top + 150 }));
      await new Promise((resolve) => setTimeout(resolve, 200));
      return element.querySelectorAll(".antenna > path.sil")[3].getAttribute("d");
    });
    await page.evaluate(() => document.getElementById("f").scrollIntoView());
    await page.waitForFunction(
      (before) => document.querySelectorAll("#f .antenna > path.sil")[3].getAttribute("d") !== before, before);
    await page.context().close();
  });
});
