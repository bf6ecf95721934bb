// The shell's global script object for the program's local pages:
// `window.desktopShell`, with commands, event subscriptions, window operations
// and the drag area.
//
// It knows nothing of how messages travel. Each window-shell backend wraps
// this file together with a transport and calls
// installDesktopShell(transport, options), where the transport has
//   send(command, args) -> a promise of the answer, and
//   onEvent(receive), which calls receive(name, payload) for every event;
// and options.shellWatchesPointer says that the backend watches the pointer
// over the drag area itself (see below).

function installDesktopShell(transport, options) {
  "use strict";
  const shellWatchesPointer = Boolean(options && options.shellWatchesPointer);
  if (window.desktopShell) return;
  const send = (command, args = {}) => transport.send(command, args);
  const listeners = new Map();

  transport.onEvent((name, payload) => {
    for (const handler of [...(listeners.get(name)?.values() ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  });

  let nextListener = 1;
  const subscribe = async (name, handler) => {
    await send("plugin:event|listen", { event: name });
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return async () => {
      listeners.get(name)?.delete(id);
      await send("plugin:event|unlisten", { event: name, id });
    };
  };

  const windowApi = Object.freeze({
    minimize: () => send("plugin:window|minimize"),
    toggleMaximize: () => send("plugin:window|toggle_maximize"),
    close: () => send("plugin:window|close"),
    isMaximized: () => send("plugin:window|is_maximized"),
    // Moves the window with the pointer while the primary button is held.
    startDragging: () => send("plugin:window|start_dragging"),
    onResized: (handler) => subscribe("shell:resized", handler),
  });

  // Fixed members, but open to the plugins' parts, which add their own.
  const api = {};
  for (const [name, value] of Object.entries({
    invoke: (command, args = {}) => send(String(command), args),
    listen: (name, handler) => subscribe(String(name), handler),
    window: windowApi,
  })) Object.defineProperty(api, name, { value, enumerable: true });
  Object.defineProperty(window, "desktopShell", { value: api, enumerable: false });

  // The drag area. An element marked data-shell-drag-region lets a primary
  // press that moves the pointer move the window, and a double click toggle
  // maximize. In its deep form ("deep") the mark covers every descendant
  // except a clickable element that is not itself marked; otherwise only the
  // element's own surface, not its children's.
  //
  // Where it can, the window shell watches the pointer itself, on its own
  // event queue, so that a move starts only while the button is down and a
  // quick release always ends it: a press seen here first and forwarded would
  // reach the shell after the button may already be up. The page's part is
  // then to tell the shell where the drag area lies, whenever that changes.
  // The areas are listed in document order; for a point, the last area that
  // holds it decides whether a press there drags. Otherwise the page turns
  // the press into start_dragging itself.
  const CLICKABLE = "button, a[href], input, select, textarea, label, summary, [role=button], [contenteditable]";
  const MARK = "data-shell-drag-region";
  if (!shellWatchesPointer) {
    watchPressesHere(send, CLICKABLE, MARK);
    return;
  }

  const areaOf = (element, drags) => {
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return null;
    return { x: box.left, y: box.top, width: box.width, height: box.height, drags };
  };

  const dragAreas = () => {
    const areas = [];
    const add = (element, drags) => {
      const area = areaOf(element, drags);
      if (area) areas.push(area);
    };
    for (const region of document.querySelectorAll(`[${MARK}]`)) {
      add(region, true);
      const deep = region.getAttribute(MARK) === "deep";
      for (const element of region.querySelectorAll("*")) {
        if (element.hasAttribute(MARK)) continue;  // a region of its own, listed in its turn
        if (element.closest(`[${MARK}]`) !== region) continue;  // inside a nested region
        if (!deep || element.matches(CLICKABLE)) add(element, false);
      }
    }
    return areas;
  };

  let reported = "[]";
  let scheduled = false;
  const report = () => {
    scheduled = false;
    const areas = dragAreas();
    const text = JSON.stringify(areas);
    if (text === reported) return;
    reported = text;
    send("plugin:window|internal_drag_areas", { areas }).catch(() => {});
  };
  // Layout settles once per frame: one look per frame, however many changes.
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(report);
  };

  // Any change may move the drag area; but a page without one (the first
  // screen animates its figure every frame) is watched only for a mark.
  const EVERY_CHANGE = { subtree: true, childList: true, attributes: true, characterData: true };
  const MARKS_ONLY = { subtree: true, childList: true, attributeFilter: [MARK] };
  let marked = null;
  const observer = new MutationObserver(() => {
    follow();
    schedule();
  });
  const follow = () => {
    const now = document.querySelector(`[${MARK}]`) !== null;
    if (now === marked) return;
    marked = now;
    observer.disconnect();
    observer.observe(document.documentElement, now ? EVERY_CHANGE : MARKS_ONLY);
  };

  const watch = () => {
    follow();
    addEventListener("resize", schedule);
    addEventListener("scroll", schedule, { capture: true, passive: true });
    // Elements that pop in or slide settle at the end of their animation.
    document.addEventListener("animationend", schedule, true);
    document.addEventListener("transitionend", schedule, true);
    document.fonts?.addEventListener?.("loadingdone", schedule);
    schedule();
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watch, { once: true });
  else watch();
}

// The drag area as the page's own gesture: a primary press that leaves its
// point by 4 px asks for start_dragging, a double click for the maximize
// toggle. The move is anchored where the press was.
function watchPressesHere(send, clickable, mark) {
  "use strict";
  const dragTarget = (target) => {
    const region = target instanceof Element ? target.closest(`[${mark}]`) : null;
    if (!region) return false;
    if (region.getAttribute(mark) !== "deep") return target === region;
    for (let element = target; element && element !== region; element = element.parentElement) {
      if (element.matches(clickable) && !element.hasAttribute(mark)) return false;
    }
    return true;
  };
  let press = null;
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !dragTarget(event.target)) return;
    event.preventDefault();
    press = { x: event.screenX, y: event.screenY };
  });
  document.addEventListener("mousemove", (event) => {
    if (!press) return;
    if (!(event.buttons & 1)) {
      press = null;
      return;
    }
    if (Math.abs(event.screenX - press.x) + Math.abs(event.screenY - press.y) < 4) return;
    press = null;
    send("plugin:window|start_dragging").catch(() => {});
  });
  document.addEventListener("mouseup", () => { press = null; });
  document.addEventListener("dblclick", (event) => {
    if (event.button !== 0 || !dragTarget(event.target)) return;
    send("plugin:window|internal_toggle_maximize").catch(() => {});
  });
}
