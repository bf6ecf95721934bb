// Shared pieces of the page tests: Debian's Chromium, a loopback server for
// the pages (with the build-time origin filled in as the build does), loopback
// stand-ins for the service, and a recording stand-in for the shell's global
// script object.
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

// Installs a recording stand-in for window.desktopShell before the page's own
// scripts run. `answers` maps a command to { value } or { error }; a command
// without an entry answers null. `maximized` is what isMaximized answers, or
// "error".
export function stubShell(page, { answers = {}, maximized = false } = {}) {
  return page.addInitScript(
    ({ answers, maximized }) => {
      const record = { calls: [], listeners: {}, windowCalls: [], resized: [], answers, maximized };
      window.__shell = record;
      const settle = (answer) =>
        answer && "error" in answer ? Promise.reject(new Error(answer.error)) : Promise.resolve(answer ? answer.value : null);
      window.desktopShell = {
        invoke(command, args = {}) {
          record.calls.push({ command, args });
          return settle(record.answers[command]);
        },
        listen(event, handler) {
          (record.listeners[event] ??= []).push(handler);
          return Promise.resolve(() => {});
        },
        window: {
          minimize() { record.windowCalls.push("minimize"); return Promise.resolve(); },
          toggleMaximize() { record.windowCalls.push("toggleMaximize"); return Promise.resolve(); },
          close() { record.windowCalls.push("close"); return Promise.resolve(); },
          isMaximized() {
            record.windowCalls.push("isMaximized");
            return record.maximized === "error" ? Promise.reject(new Error("no window")) : Promise.resolve(record.maximized);
          },
          onResized(handler) {
            record.resized.push(handler);
            return Promise.resolve(() => {});
          },
        },
      };
      // Delivers an event the way the shell does: to every listener of it.
      window.__emit = (event, payload) => {
        for (const handler of record.listeners[event] ?? []) handler(payload);
      };
      window.__resize = (isMaximized) => {
        record.maximized = isMaximized;
        for (const handler of record.resized) handler();
      };
    },
    { answers, maximized },
  );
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
