// Shared pieces of the page tests: Debian's Chromium, a loopback server for
// the pages (with the build-time origin filled in as the build does), loopback
// stand-ins for the service, and the shell's real global script object over a
// recording transport.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const SOURCE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "src");
export const ORIGIN_PLACEHOLDER = "@FWH_SERVICE_ORIGIN@";

const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// One browser per test file; every test opens a context of its own.
// Playwright starts Chromium on a fresh temporary profile folder.
export function launchBrowser() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS, headless: true });
}

// The browser and the page server of a test file, started before its tests
// and closed after them; `pages` takes servePages' options.
export function browserAndPages(pages = {}) {
  const started = {};
  before(async () => {
    started.browser = await launchBrowser();
    started.pages = await servePages(pages);
  });
  after(async () => {
    await started.pages?.close();
    await started.browser?.close();
  });
  return started;
}

function listen(server) {
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

function closeServer(server) {
  server.closeAllConnections?.();
  return new Promise((resolve) => server.close(() => resolve()));
}

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8" };

// Serves src/ as the program would, with the service origin written in.
// `origin` may be changed between tests.
// `fixtures` maps further paths to HTML bodies, for pages that only tests use.
export async function servePages({ origin = "http://127.0.0.1:9", fixtures = {} } = {}) {
  const state = { origin };
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://pages").pathname;
    if (path in fixtures) {
      response.writeHead(200, { "Content-Type": TYPES[".html"] }).end(fixtures[path]);
      return;
    }
    const name = path === "/" ? "index.html" : path.slice(1);
    const extension = name.slice(name.lastIndexOf("."));
    if (!/^[a-z-]+\.(html|js)$/.test(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = (await readFile(join(SOURCE_DIR, name), "utf8")).replaceAll(ORIGIN_PLACEHOLDER, state.origin);
      response.writeHead(200, { "Content-Type": TYPES[extension], "Cache-Control": "no-store" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  const url = await listen(server);
  return {
    url,
    setOrigin(next) {
      state.origin = next;
    },
    close: () => closeServer(server),
  };
}

// A stand-in for the service. `favicon` decides the probe's answer: a status
// code, or "silent" for a server that accepts and never answers. Requests for
// the favicon are counted; setFavicon changes the answer for later probes.
export async function serveService({ favicon }) {
  const probes = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://service").pathname;
    if (path === "/favicon.ico") {
      probes.push(request.url);
      if (favicon === "silent") return;
      response.writeHead(favicon, { "Content-Type": "text/plain" }).end("no icon");
      return;
    }
    if (path === "/dashboard") {
      response.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>Dashboard</title><link rel=icon href=\"data:,\"><p>dashboard</p>");
      return;
    }
    response.writeHead(404).end();
  });
  const url = await listen(server);
  return {
    url,
    probes,
    setFavicon(next) {
      favicon = next;
    },
    close: () => closeServer(server),
  };
}

// The shell's page-facing scripts, as the program embeds them.
export const BRIDGE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "fernwhistle", "src", "window_shell");
export const readBridge = (name) => readFile(join(BRIDGE_DIR, name), "utf8");

// Names the window operations by the methods that send them.
const WINDOW_CALLS = {
  "plugin:window|minimize": "minimize",
  "plugin:window|toggle_maximize": "toggleMaximize",
  "plugin:window|close": "close",
  "plugin:window|is_maximized": "isMaximized",
  "plugin:window|start_dragging": "startDragging",
};

// Installs the real window.desktopShell before the page's own scripts run,
// over a recording transport in place of the program. `answers` maps a
// program command to { value } or { error }; a command without an entry
// answers null. `maximized` is what isMaximized answers, or "error".
// window.__shell records: `calls` (the program's commands), `windowCalls`,
// `listeners` (event name to subscription count), `resized` (resize
// subscriptions), `dragAreas` (each report of the drag area) and `other`.
// With `plugins`, the log-on start service's and the updater's parts follow,
// as the program injects them.
// `shellWatchesPointer` false makes the page watch its drag area itself, as
// for a backend that cannot.
export async function stubShell(page, { answers = {}, maximized = false, plugins = false, shellWatchesPointer = true } = {}) {
  const api = await readBridge("desktop_shell.js");
  const transport = `(${recordingTransport})(${JSON.stringify({ answers, maximized, windowCalls: WINDOW_CALLS })})`;
  const options = JSON.stringify({ shellWatchesPointer });
  await page.addInitScript({ content: `(() => {\n${api}\ninstallDesktopShell(${transport}, ${options});\n})();` });
  if (plugins) {
    for (const name of ["autostart_api.js", "updater_api.js"]) await page.addInitScript({ content: await readBridge(name) });
  }
}

// Runs in the page: the transport that the tests read through window.__shell.
function recordingTransport({ answers, maximized, windowCalls }) {
  const record = { calls: [], windowCalls: [], listeners: {}, resized: [], dragAreas: [], other: [], answers, maximized };
  window.__shell = record;
  let receive = () => {};
  const settle = (answer) =>
    answer && "error" in answer ? Promise.reject(new Error(answer.error)) : Promise.resolve(answer ? answer.value : null);
  // Delivers an event the way the shell does: to every listener of it.
  window.__emit = (event, payload) => receive(event, payload);
  window.__resize = (isMaximized) => {
    record.maximized = isMaximized;
    receive("shell:resized", null);
  };
  return {
    send(command, args) {
      if (command in windowCalls) {
        record.windowCalls.push(windowCalls[command]);
        if (command !== "plugin:window|is_maximized") return Promise.resolve(null);
        return record.maximized === "error" ? Promise.reject(new Error("no window")) : Promise.resolve(record.maximized);
      }
      if (command === "plugin:event|listen") {
        if (args.event === "shell:resized") record.resized.push(args.event);
        else record.listeners[args.event] = (record.listeners[args.event] ?? 0) + 1;
        return Promise.resolve(null);
      }
      if (command === "plugin:window|internal_drag_areas") {
        record.dragAreas.push(args.areas);
        return Promise.resolve(null);
      }
      if (command.startsWith("plugin:")) {
        record.other.push({ command, args });
        return Promise.resolve(null);
      }
      record.calls.push({ command, args });
      return settle(record.answers[command]);
    },
    onEvent(callback) {
      receive = callback;
    },
  };
}

export function shellCalls(page) {
  return page.evaluate(() => window.__shell.calls);
}

// Makes navigator.language answer `language`, whatever its letter case.
export function setLanguage(page, language) {
  return page.addInitScript((language) => {
    Object.defineProperty(Navigator.prototype, "language", { get: () => language, configurable: true });
  }, language);
}
