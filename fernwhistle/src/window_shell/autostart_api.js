// The log-on start service's part of the shell's global script object.
(() => {
  if (!window.desktopShell) return;
  Object.defineProperty(window.desktopShell, "autostart", { enumerable: true, value: Object.freeze({
    enable: () => window.desktopShell.invoke("plugin:autostart|enable"),
    disable: () => window.desktopShell.invoke("plugin:autostart|disable"),
    isEnabled: () => window.desktopShell.invoke("plugin:autostart|is_enabled"),
  }) });
})();
