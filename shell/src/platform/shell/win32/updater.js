// The updater's part of the global script object.
(() => {
  if (!window.desktopShell) return;
  window.desktopShell.updater = Object.freeze({
    check: () => window.desktopShell.invoke("plugin:updater|check"),
    download: () => window.desktopShell.invoke("plugin:updater|download"),
    install: () => window.desktopShell.invoke("plugin:updater|install"),
    downloadAndInstall: () => window.desktopShell.invoke("plugin:updater|download_and_install"),
  });
})();
