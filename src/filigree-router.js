/*
 * filigree-router.js: a line drawing of a wifi router whose four antennas lean
 * toward the pointer, the nearest the most and the others less the further
 * away they are.
 *
 *   const figure = filigreeRouter(element, { intensity: 0.6 });
 *   figure.update({ theme: "dark" });
 *   figure.destroy();
 *
 * A self-contained classic script: it defines the global function
 * filigreeRouter and nothing else.
 */
(function () {
  "use strict";

  const NAME = "router";
  const SVG_NS = "http://www.w3.org/2000/svg";
  const DEFAULT_LABEL =
    "A wifi router whose antennas lean toward the pointer, the nearest the most and the others less the further away.";
  const DEFAULT_INTENSITY = 0.5;
  const MANAGED_ATTRIBUTES = ["data-filigree", "role", "data-filigree-theme", "aria-label"];

  // ---- model (model units), projected onto a 400 by 320 view box ----

  const VIEW = { width: 400, height: 320, centre: [200, 166] };
  const AZIMUTH = Math.PI / 4;
  const TILT = 0.5;
  const HEIGHT_SCALE = Math.sqrt(0.75);
  const SCALE = 1.78;

  const BODY = {
    length: 124, depth: 58, height: 14, radius: 13, cornerSteps: 6,
    topInset: 3, topRadius: 10, creaseInset: 3 + 1.6, creaseRadius: 8.4,
  };
  const LIGHTS = { first: 34, step: 9, count: 6, radius: 1.05, heightRatio: 0.56 };
  const VENT_ROWS = [
    { depth: 29, count: 13, start: 26 },
    { depth: 34.5, count: 12, start: 29 },
    { depth: 40, count: 13, start: 26 },
  ];
  const VENT = { radius: 0.5, spacing: 6 };
  const MOUNT = { radius: 4.6, creaseRadius: 3.5, height: 5, depth: 11, positions: [18, 48, 78, 108] };
  const ANTENNA = {
    length: 56, pivotHeight: 4, footRadius: 3.3, tipRadius: 2.1, creaseAt: 0.21,
    reach: 58.1, // the tip's far edge, for framing the drawing
  };
  const REST_LEANS = [-9, 3, -4, 32];
  const REST_HIGHLIGHT = 3;
  const LEAN_LIMIT = 44;
  const ELLIPSE_POINTS = 20;
  const DOT_POINTS = 16;

  // Aiming, in model units: along the lean direction (which the projection
  // shows as purely horizontal), of height, and between neighbouring pivots.
  const UNIT_ACROSS = SCALE;
  const UNIT_UP = SCALE * HEIGHT_SCALE;
  const PIVOT_SPACING = 30 * Math.SQRT1_2;
  const UPRIGHT_ZONE = ANTENNA.tipRadius + 1;

  const SPRING = { stiffness: 100, damping: 18, mass: 1, settleDistance: 0.05, settleSpeed: 0.5, substepsPerSecond: 240 };
  const MAX_FRAME_STEP = 0.05;
  const NEAR_VIEWPORT = "80px";
  const TOUCH_LEAVE_DELAY = 1400;

  const COLOUR_SETS = {
    light: { plate: "#ffffff", hi: "#232327", edge: "#a4a4ac", mid: "#c3c3c9", lo: "#e0e0e4" },
    dark: { plate: "#08090a", hi: "#d0d6e0", edge: "#5b5d64", mid: "#3e3e44", lo: "#29292d" },
  };
  const STROKE_WIDTH = 0.9;

  // ---- styles: every selector wrapped in :where() so it weighs nothing ----

  const ELEMENT = '[data-filigree="router"]';
  const EASE = "260ms cubic-bezier(0.5,0,0.1,1)";

  function colourVariables(pick) {
    return ["plate", "hi", "edge", "mid", "lo"]
      .map((role) => `--fl-${role}: var(--filigree-${role}, ${pick(role)});`)
      .join(" ");
  }

  const STYLES = `
:where(${ELEMENT}) {
  display: block; position: relative; aspect-ratio: 5 / 4; touch-action: pan-y;
  -webkit-user-select: none; user-select: none;
  ${colourVariables((role) => COLOUR_SETS.light[role])}
  --fl-sw: var(--filigree-stroke, ${STROKE_WIDTH});
}
@supports (color: light-dark(#000, #fff)) {
  :where(${ELEMENT}) {
    ${colourVariables((role) => `light-dark(${COLOUR_SETS.light[role]}, ${COLOUR_SETS.dark[role]})`)}
  }
}
:where(.dark ${ELEMENT}, [data-theme="dark"] ${ELEMENT}) {
  ${colourVariables((role) => COLOUR_SETS.dark[role])}
}
:where(${ELEMENT}[data-filigree-theme="light"]) {
  ${colourVariables((role) => COLOUR_SETS.light[role])}
}
:where(${ELEMENT}[data-filigree-theme="dark"]) {
  ${colourVariables((role) => COLOUR_SETS.dark[role])}
}
:where(${ELEMENT}:focus-visible) { outline: 1.5px solid var(--fl-hi); outline-offset: 2px; }
:where(${ELEMENT} > svg) { position: absolute; inset: 0; display: block; width: 100%; height: 100%; }
:where(${ELEMENT} :is(path, polygon, ellipse, line)) {
  fill: var(--fl-plate); stroke: var(--fl-mid); stroke-width: var(--fl-sw);
  vector-effect: non-scaling-stroke; stroke-linejoin: round; stroke-linecap: round;
  transition: stroke ${EASE};
}
:where(${ELEMENT} .nf) { fill: none; }
:where(${ELEMENT} .fo) { stroke: none; }
:where(${ELEMENT} .sil) { stroke: var(--fl-edge); }
:where(${ELEMENT} .hi) { stroke: var(--fl-hi); }
:where(${ELEMENT} .lo) { stroke: var(--fl-lo); }
:where(${ELEMENT} .dash) { stroke-dasharray: 1 3; }
:where(${ELEMENT} .dot) { stroke: none; fill: var(--fl-hi); transition: fill ${EASE}; }
:where(${ELEMENT} .dot.m) { fill: var(--fl-edge); }
:where(${ELEMENT} .dot.off) { fill: var(--fl-lo); }
:where(${ELEMENT} .ghost path) { fill: none; stroke: var(--fl-mid); }
`;

  // ---- small helpers ----

  const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
  const degrees = (radians) => (radians * 180) / Math.PI;
  const radians = (deg) => (deg * Math.PI) / 180;
  const round2 = (value) => Math.round(value * 100) / 100;

  // Intensity 0..1 (or a text holding it) mapped onto the spread K:
  // 0 -> 0.5, 0.5 -> 1.5, 1 -> 3, linear between.
  function readIntensity(value) {
    let number = value;
    if (typeof value === "string") number = value.trim() === "" ? NaN : Number(value);
    if (typeof number !== "number" || !Number.isFinite(number)) return DEFAULT_INTENSITY;
    return clamp(number, 0, 1);
  }

  function spreadOf(intensity) {
    const i = readIntensity(intensity);
    const spread = i <= 0.5 ? 0.5 + (i / 0.5) * 1 : 1.5 + ((i - 0.5) / 0.5) * 1.5;
    return Math.round(spread * 1000) / 1000;
  }

  // ---- projection ----

  function projectRaw(x, y, z) {
    const across = x * Math.cos(AZIMUTH) - y * Math.sin(AZIMUTH);
    const along = x * Math.sin(AZIMUTH) + y * Math.cos(AZIMUTH);
    return [across * SCALE, (along * TILT - z * HEIGHT_SCALE) * SCALE];
  }

  // A point `length` along an antenna leaning `lean` degrees from its pivot,
  // in screen units: the lean direction shows as purely horizontal.
  function alongAntenna(pivot, lean, length) {
    return [
      pivot[0] + length * Math.sin(radians(lean)) * SCALE,
      pivot[1] - length * Math.cos(radians(lean)) * HEIGHT_SCALE * SCALE,
    ];
  }

  function pivotModel(index) {
    return [MOUNT.positions[index], MOUNT.depth, BODY.height + ANTENNA.pivotHeight];
  }

  // Shift that centres the body corners and every antenna tip, at full lean
  // either way and upright, on the view box's centre.
  const OFFSET = (() => {
    const points = [];
    for (const x of [0, BODY.length]) {
      for (const y of [0, BODY.depth]) {
        for (const z of [0, BODY.height]) points.push(projectRaw(x, y, z));
      }
    }
    MOUNT.positions.forEach((_, index) => {
      const pivot = projectRaw(...pivotModel(index));
      for (const lean of [-LEAN_LIMIT, 0, LEAN_LIMIT]) points.push(alongAntenna(pivot, lean, ANTENNA.reach));
    });
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    return [
      VIEW.centre[0] - (Math.min(...xs) + Math.max(...xs)) / 2,
      VIEW.centre[1] - (Math.min(...ys) + Math.max(...ys)) / 2,
    ];
  })();

  function project(x, y, z) {
    const [sx, sy] = projectRaw(x, y, z);
    return [sx + OFFSET[0], sy + OFFSET[1]];
  }

  const PIVOTS = MOUNT.positions.map((_, index) => project(...pivotModel(index)));

  // ---- shapes: ground outlines with outward normals, hulls, paths ----

  // Outline of the body's footprint inset by `inset`, corners of `radius`.
  function roundedRect(inset, radius) {
    const low = inset + radius;
    const right = BODY.length - inset - radius;
    const front = BODY.depth - inset - radius;
    const corners = [
      [right, low, -90],
      [right, front, 0],
      [low, front, 90],
      [low, low, 180],
    ];
    const points = [];
    for (const [cx, cy, start] of corners) {
      for (let step = 0; step <= BODY.cornerSteps; step += 1) {
        const angle = radians(start + (90 * step) / BODY.cornerSteps);
        const normal = [Math.cos(angle), Math.sin(angle)];
        points.push({ x: cx + radius * normal[0], y: cy + radius * normal[1], normal });
      }
    }
    return points;
  }

  function groundCircle(cx, cy, radius, count) {
    const points = [];
    for (let step = 0; step < count; step += 1) {
      const angle = (2 * Math.PI * step) / count;
      const normal = [Math.cos(angle), Math.sin(angle)];
      points.push({ x: cx + radius * normal[0], y: cy + radius * normal[1], normal });
    }
    return points;
  }

  function lift(outline, z) {
    return outline.map((point) => project(point.x, point.y, z));
  }

  // The part of a closed outline whose outward normal faces the viewer, as
  // one open run of points.
  const TOWARD_VIEWER = [Math.sin(AZIMUTH), Math.cos(AZIMUTH)];
  function facingPart(outline) {
    const faces = (point) => point.normal[0] * TOWARD_VIEWER[0] + point.normal[1] * TOWARD_VIEWER[1] > -1e-9;
    const count = outline.length;
    const start = outline.findIndex((point, i) => faces(point) && !faces(outline[(i + count - 1) % count]));
    if (start < 0) return outline.filter(faces);
    const run = [];
    for (let i = 0; i < count && faces(outline[(start + i) % count]); i += 1) run.push(outline[(start + i) % count]);
    return run;
  }

  function screenCircle(centre, radius, count) {
    const points = [];
    for (let step = 0; step < count; step += 1) {
      const angle = (2 * Math.PI * step) / count;
      points.push([centre[0] + radius * Math.cos(angle), centre[1] + radius * Math.sin(angle)]);
    }
    return points;
  }

  function convexHull(points) {
    const sorted = [...points].sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    const cross = (o, a, b) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    const half = (list) => {
      const chain = [];
      for (const point of list) {
        while (chain.length >= 2 && cross(chain[chain.length - 2], chain[chain.length - 1], point) <= 0) chain.pop();
        chain.push(point);
      }
      chain.pop();
      return chain;
    };
    return [...half(sorted), ...half(sorted.reverse())];
  }

  function pathData(points, closed) {
    const text = points.map(([x, y], i) => `${i === 0 ? "M" : "L"}${round2(x)} ${round2(y)}`).join("");
    return closed ? `${text}Z` : text;
  }

  // ---- the drawing ----

  function svgElement(name, attributes = {}) {
    const element = document.createElementNS(SVG_NS, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
    return element;
  }

  function pathElement(points, closed, className) {
    const attributes = { d: pathData(points, closed) };
    if (className) attributes.class = className;
    return svgElement("path", attributes);
  }

  function drawBody(group) {
    const outline = roundedRect(0, BODY.radius);
    const top = BODY.height;
    group.append(
      pathElement(convexHull([...lift(outline, 0), ...lift(outline, top)]), true, "sil"),
      pathElement(lift(facingPart(outline), top), false, "nf"),
      pathElement(lift(roundedRect(BODY.topInset, BODY.topRadius), top), true, "nf"),
      pathElement(lift(facingPart(roundedRect(BODY.creaseInset, BODY.creaseRadius)), top), false, "lo nf"),
    );
  }

  // A round dot on the front face (upright), seen at an angle.
  function frontDot(x, z, radius) {
    const points = [];
    for (let step = 0; step < DOT_POINTS; step += 1) {
      const angle = (2 * Math.PI * step) / DOT_POINTS;
      points.push(project(x + radius * Math.cos(angle), BODY.depth, z + radius * Math.sin(angle)));
    }
    return points;
  }

  function drawLights(group) {
    for (let i = 0; i < LIGHTS.count; i += 1) {
      const dot = frontDot(LIGHTS.first + i * LIGHTS.step, BODY.height * LIGHTS.heightRatio, LIGHTS.radius);
      group.append(pathElement(dot, true, i === 0 ? "dot m" : "dot off"));
    }
  }

  function drawVents(group) {
    for (const row of VENT_ROWS) {
      for (let i = 0; i < row.count; i += 1) {
        const dot = groundCircle(row.start + i * VENT.spacing, row.depth, VENT.radius, DOT_POINTS);
        group.append(pathElement(lift(dot, BODY.height), true, "dot off"));
      }
    }
  }

  function drawMount(group, index) {
    const x = MOUNT.positions[index];
    const base = BODY.height;
    const top = BODY.height + MOUNT.height;
    const ring = groundCircle(x, MOUNT.depth, MOUNT.radius, ELLIPSE_POINTS);
    const mount = svgElement("g", { class: "mount" });
    mount.append(
      pathElement(convexHull([...lift(ring, base), ...lift(ring, top)]), true, "sil"),
      pathElement(lift(ring, top), true),
      pathElement(lift(facingPart(groundCircle(x, MOUNT.depth, MOUNT.creaseRadius, ELLIPSE_POINTS)), top), false, "lo nf"),
    );
    group.append(mount);
  }

  // The antenna drawn flat, facing the viewer: the hull of its foot and tip
  // circles, with a ring crease whose front half shows.
  function antennaShape(index, lean) {
    const foot = PIVOTS[index];
    const tip = alongAntenna(foot, lean, ANTENNA.length);
    const outline = convexHull([
      ...screenCircle(foot, ANTENNA.footRadius * SCALE, ELLIPSE_POINTS),
      ...screenCircle(tip, ANTENNA.tipRadius * SCALE, ELLIPSE_POINTS),
    ]);
    const t = ANTENNA.creaseAt;
    const centre = [foot[0] + (tip[0] - foot[0]) * t, foot[1] + (tip[1] - foot[1]) * t];
    const radius = (ANTENNA.footRadius + (ANTENNA.tipRadius - ANTENNA.footRadius) * t) * SCALE;
    const length = Math.hypot(tip[0] - foot[0], tip[1] - foot[1]);
    const up = [(tip[0] - foot[0]) / length, (tip[1] - foot[1]) / length];
    const across = [-up[1], up[0]];
    const crease = [];
    for (let step = 0; step <= 8; step += 1) {
      const angle = (Math.PI * step) / 8;
      const a = radius * Math.cos(angle);
      const b = radius * TILT * Math.sin(angle);
      crease.push([centre[0] + a * across[0] - b * up[0], centre[1] + a * across[1] - b * up[1]]);
    }
    return { outline: pathData(outline, true), crease: pathData(crease, false) };
  }

  function buildDrawing(svg) {
    const body = svgElement("g", { class: "body" });
    drawBody(body);
    drawVents(body);
    drawLights(body);
    svg.append(body);
    return MOUNT.positions.map((_, index) => {
      const group = svgElement("g", { class: "antenna" });
      drawMount(group, index);
      const outline = svgElement("path", { class: index === REST_HIGHLIGHT ? "sil hi" : "sil" });
      const crease = svgElement("path", { class: "lo nf" });
      group.append(outline, crease);
      svg.append(group);
      return { outline, crease, drawnLean: null };
    });
  }

  // ---- springs ----

  function stepSpring(spring, dt, reducedMotion) {
    if (reducedMotion) {
      spring.x = spring.t;
      spring.v = 0;
      return true;
    }
    const substeps = Math.max(1, Math.ceil(dt * SPRING.substepsPerSecond));
    const h = dt / substeps;
    for (let i = 0; i < substeps; i += 1) {
      const force = -SPRING.stiffness * (spring.x - spring.t) - SPRING.damping * spring.v;
      spring.v += (force / SPRING.mass) * h;
      spring.x += spring.v * h;
    }
    if (Math.abs(spring.x - spring.t) < SPRING.settleDistance && Math.abs(spring.v) < SPRING.settleSpeed) {
      spring.x = spring.t;
      spring.v = 0;
      return true;
    }
    return false;
  }

  // ---- the shared animation loop ----

  const loop = {
    figures: new Set(),
    byElement: new Map(),
    frame: 0,
    last: 0,
    observer: null,
    motion: null,
    reducedMotion: false,
  };

  function onMotionChange(event) {
    loop.reducedMotion = event.matches;
    for (const figure of loop.figures) wake(figure);
  }

  function onIntersection(entries) {
    for (const entry of entries) {
      const figure = loop.byElement.get(entry.target);
      if (!figure) continue;
      figure.visible = entry.isIntersecting;
      if (figure.visible) wake(figure);
    }
  }

  function startLoop() {
    loop.motion = typeof matchMedia === "function" ? matchMedia("(prefers-reduced-motion: reduce)") : null;
    loop.reducedMotion = Boolean(loop.motion?.matches);
    loop.motion?.addEventListener("change", onMotionChange);
    if (typeof IntersectionObserver === "function") {
      loop.observer = new IntersectionObserver(onIntersection, { rootMargin: NEAR_VIEWPORT });
    }
  }

  function stopLoop() {
    loop.observer?.disconnect();
    loop.observer = null;
    loop.motion?.removeEventListener("change", onMotionChange);
    loop.motion = null;
    if (loop.frame) cancelAnimationFrame(loop.frame);
    loop.frame = 0;
  }

  function register(figure) {
    if (loop.figures.size === 0) startLoop();
    loop.figures.add(figure);
    loop.byElement.set(figure.element, figure);
    // Without an observer there is no way to tell, so the figure counts as near.
    if (loop.observer) loop.observer.observe(figure.element);
    else figure.visible = true;
    figure.runFrame(0);
  }

  function unregister(figure) {
    loop.figures.delete(figure);
    loop.byElement.delete(figure.element);
    loop.observer?.unobserve(figure.element);
    if (loop.figures.size === 0) stopLoop();
  }

  function wake(figure) {
    figure.awake = true;
    if (loop.frame) return;
    loop.last = performance.now();
    loop.frame = requestAnimationFrame(tick);
  }

  function tick(now) {
    loop.frame = 0;
    const dt = clamp((now - loop.last) / 1000, 0, MAX_FRAME_STEP);
    loop.last = now;
    let moving = false;
    for (const figure of loop.figures) {
      if (!figure.awake || !figure.visible) continue;
      figure.awake = figure.runFrame(dt);
      moving ||= figure.awake;
    }
    if (moving) loop.frame = requestAnimationFrame(tick);
  }

  // ---- styles into the element's document or shadow root ----

  const styledRoots = new WeakSet();

  function styleRootOf(element) {
    const root = element.getRootNode();
    if (typeof ShadowRoot === "function" && root instanceof ShadowRoot) return root;
    return element.ownerDocument;
  }

  function adoptStyles(root, documentOfRoot) {
    try {
      const sheet = new documentOfRoot.defaultView.CSSStyleSheet();
      sheet.replaceSync(STYLES);
      root.adoptedStyleSheets = [...root.adoptedStyleSheets, sheet];
      return true;
    } catch {
      return false;
    }
  }

  function injectStyles(element) {
    const root = styleRootOf(element);
    if (styledRoots.has(root)) return;
    styledRoots.add(root);
    const documentOfRoot = element.ownerDocument;
    if (adoptStyles(root, documentOfRoot)) return;
    const style = documentOfRoot.createElement("style");
    style.setAttribute("data-filigree-style", "");
    style.textContent = STYLES;
    const parent = root === documentOfRoot ? documentOfRoot.head ?? documentOfRoot.documentElement : root;
    parent.append(style);
  }

  // ---- errors ----

  function reportError(error) {
    if (typeof globalThis.reportError === "function") {
      globalThis.reportError(error);
      return;
    }
    setTimeout(() => {
      throw error;
    }, 0);
  }

  function checkMountable(element) {
    if (typeof document === "undefined") {
      throw new Error(
        `filigree: ${NAME}() needs a DOM. Call it in the browser, once the element exists: in an effect, in onMount, or in a script after the element.`,
      );
    }
    if (element === null || typeof element !== "object" || element.nodeType !== 1) {
      const got = element === null ? "null" : typeof element;
      throw new TypeError(`filigree: ${NAME}() takes an element as its first argument, and got ${got}.`);
    }
  }

  // ---- one figure ----

  const mounted = new WeakMap();

  function mountFigure(element, initialOptions) {
    let options = { ...initialOptions };
    let spread = spreadOf(options.intensity);
    let pointer = null;
    let leaveTimer = 0;
    let description = null;
    let destroyed = false;

    // Attributes that the element did not have are the figure's to set and
    // remove; the page's own are left alone.
    const owned = new Set(MANAGED_ATTRIBUTES.filter((name) => !element.hasAttribute(name)));
    function setManaged(name, value) {
      if (!owned.has(name)) return;
      if (value === null) element.removeAttribute(name);
      else element.setAttribute(name, value);
    }
    function applyAttributes() {
      setManaged("data-filigree", NAME);
      setManaged("role", "img");
      setManaged("data-filigree-theme", options.theme === "light" || options.theme === "dark" ? options.theme : null);
      const label = typeof options.label === "string" ? options.label : DEFAULT_LABEL;
      setManaged("aria-label", element.hasAttribute("aria-labelledby") ? null : label);
    }

    injectStyles(element);
    applyAttributes();
    const svg = svgElement("svg", { viewBox: `0 0 ${VIEW.width} ${VIEW.height}`, "aria-hidden": "true" });
    element.append(svg);
    const antennas = buildDrawing(svg);
    const springs = REST_LEANS.map((lean) => ({ x: lean, v: 0, t: lean }));

    function describe(text) {
      if (text === description) return;
      description = text;
      if (typeof options.onRead !== "function") return;
      try {
        options.onRead(text);
      } catch (error) {
        reportError(error);
      }
    }

    function highlight(nearest) {
      antennas.forEach((antenna, index) => antenna.outline.classList.toggle("hi", index === nearest));
    }

    function aim() {
      if (!pointer) {
        springs.forEach((spring, index) => {
          spring.t = REST_LEANS[index];
        });
        highlight(REST_HIGHLIGHT);
        describe("rest");
        wake(figure);
        return;
      }
      const offsets = PIVOTS.map((pivot) => (pointer.x - pivot[0]) / UNIT_ACROSS);
      const closest = Math.min(...offsets.map(Math.abs));
      const nearest = offsets.findIndex((d) => Math.abs(d) === closest);
      springs.forEach((spring, index) => {
        const d = offsets[index];
        const across = Math.sign(d) * Math.max(Math.abs(d) - UPRIGHT_ZONE, 0);
        const up = Math.max(
          (PIVOTS[index][1] - pointer.y) / UNIT_UP,
          Math.sqrt(Math.max(ANTENNA.length ** 2 - across ** 2, 0)),
          0,
        );
        const angle = clamp(degrees(Math.atan2(across, up)), -LEAN_LIMIT, LEAN_LIMIT);
        const falloff = clamp(1 - (Math.abs(d) - closest) / PIVOT_SPACING / spread, 0.1, 1);
        spring.t = angle * falloff;
      });
      highlight(nearest);
      describe(`antenna ${nearest + 1} \u00b7 ${Math.round(Math.abs(springs[nearest].t))}\u00b0`);
      wake(figure);
    }

    function drawAntenna(index) {
      const antenna = antennas[index];
      const shape = antennaShape(index, springs[index].x);
      antenna.outline.setAttribute("d", shape.outline);
      antenna.crease.setAttribute("d", shape.crease);
      antenna.drawnLean = springs[index].x;
    }

    // One frame: steps the springs, redraws what moved, tells whether any
    // spring still moves.
    function runFrame(dt) {
      let moving = false;
      springs.forEach((spring, index) => {
        if (!stepSpring(spring, dt, loop.reducedMotion)) moving = true;
        if (antennas[index].drawnLean !== spring.x) drawAntenna(index);
      });
      return moving;
    }

    function pointAt(event) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      pointer = {
        x: ((event.clientX - box.left) / box.width) * VIEW.width,
        y: ((event.clientY - box.top) / box.height) * VIEW.height,
      };
      aim();
    }

    function cancelLeave() {
      clearTimeout(leaveTimer);
      leaveTimer = 0;
    }

    function onPointerMove(event) {
      cancelLeave();
      pointAt(event);
    }

    function onPointerDown(event) {
      cancelLeave();
      // A touch or pen pointer is captured by the element it pressed; let it
      // go so moving off the figure counts as leaving it.
      if (event.pointerType !== "mouse" && element.hasPointerCapture?.(event.pointerId)) {
        element.releasePointerCapture(event.pointerId);
      }
      pointAt(event);
    }

    function onPointerLeave(event) {
      cancelLeave();
      leaveTimer = setTimeout(() => {
        leaveTimer = 0;
        pointer = null;
        aim();
      }, event.pointerType === "mouse" ? 0 : TOUCH_LEAVE_DELAY);
    }

    const listeners = { pointermove: onPointerMove, pointerdown: onPointerDown, pointerleave: onPointerLeave };
    for (const [type, listener] of Object.entries(listeners)) element.addEventListener(type, listener);

    const figure = { element, awake: false, visible: false, runFrame };

    const handle = {
      update(next) {
        if (!next || destroyed) return;
        for (const [key, value] of Object.entries(next)) {
          if (value === undefined) delete options[key];
          else options[key] = value;
        }
        const nextSpread = spreadOf(options.intensity);
        if (nextSpread !== spread) {
          spread = nextSpread;
          if (pointer) aim();
        }
        applyAttributes();
      },
      destroy() {
        if (destroyed) return;
        destroyed = true;
        svg.replaceChildren();
        for (const [type, listener] of Object.entries(listeners)) element.removeEventListener(type, listener);
        cancelLeave();
        unregister(figure);
        svg.remove();
        for (const name of owned) element.removeAttribute(name);
        if (mounted.get(element) === handle) mounted.delete(element);
      },
    };

    register(figure);
    if (description === null) describe("rest");
    return handle;
  }

  function filigreeRouter(element, options = {}) {
    checkMountable(element);
    mounted.get(element)?.destroy();
    const handle = mountFigure(element, options ?? {});
    mounted.set(element, handle);
    return handle;
  }

  globalThis.filigreeRouter = filigreeRouter;
})();
