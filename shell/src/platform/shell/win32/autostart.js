// The log-on start service's part of the global script object.
(() => {
  if (!window.desktopShell) return;
  window.desktopShell.autostart = Object.freeze({
    enable: () => window.desktopShell.invoke("plugin:autostart|enable"),
    disable: () => window.desktopShell.invoke("plugin:autostart|disable"),
    isEnabled: () => window.desktopShell.invoke("plugin:autostart|is_enabled"),
  });
})();
