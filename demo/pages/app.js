// Fernwhistle — shared script of the service pages: theme, formatting, invoice rows.
"use strict";

const Fwh = (() => {
  const THEMES = ["light", "dark", "system"];

  // The theme lives in the "theme" cookie so that every client of the
  // service (this page, the desktop program) reads the same choice.
  function savedTheme() {
    for (const part of document.cookie.split(";")) {
      const eq = part.indexOf("=");
      if (eq < 0) continue;
      if (part.slice(0, eq).trim() !== "theme") continue;
      const value = part.slice(eq + 1).trim();
      return THEMES.includes(value) ? value : "light";
    }
    return "light";
  }

  function applyTheme(theme) {
    document.documentElement.dataset.theme = theme;
    for (const button of document.querySelectorAll("[data-theme-choice]")) {
      button.setAttribute("aria-pressed", String(button.dataset.themeChoice === theme));
    }
  }

  function chooseTheme(theme) {
    if (!THEMES.includes(theme)) return;
    document.cookie = "theme=" + theme + "; path=/; max-age=31536000; SameSite=Lax";
    applyTheme(theme);
  }

  function followTheme() {
    applyTheme(savedTheme());
    for (const button of document.querySelectorAll("[data-theme-choice]")) {
      button.addEventListener("click", () => chooseTheme(button.dataset.themeChoice));
    }
    // Another tab or window of the service may change the cookie.
    const recheck = () => {
      const theme = savedTheme();
      if (theme !== document.documentElement.dataset.theme) applyTheme(theme);
    };
    window.addEventListener("focus", recheck);
    document.addEventListener("visibilitychange", recheck);
  }

  const euro = new Intl.NumberFormat("fr-FR", { style: "currency", currency: "EUR" });
  const euroRound = new Intl.NumberFormat("fr-FR", { style: "currency", currency: "EUR", maximumFractionDigits: 0 });
  const shortDate = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", year: "numeric" });

  function money(amount, round) {
    return (round ? euroRound : euro).format(amount);
  }

  function date(text) {
    return shortDate.format(new Date(text + "T12:00:00"));
  }

  const STATUS = {
    paid: "Payée",
    pending: "En attente",
    late: "En retard",
    draft: "Brouillon",
  };

  function initials(name) {
    return name
      .split(/\s+/)
      .filter((word) => /^[A-ZÉÈ]/.test(word))
      .slice(0, 2)
      .map((word) => word[0])
      .join("");
  }

  function element(tag, props, children) {
    const node = document.createElement(tag);
    Object.assign(node, props || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  function invoiceRow(invoice, clients) {
    const client = clients[invoice.client];
    const who = element("div", { className: "client" }, [
      element("span", { className: "initials", textContent: initials(client.name) }),
      element("div", {}, [client.name, element("small", { textContent: client.city })]),
    ]);
    return element("tr", {}, [
      element("td", { className: "id", textContent: invoice.id }),
      element("td", {}, [who]),
      element("td", { textContent: date(invoice.issued) }),
      element("td", { textContent: date(invoice.due) }),
      element("td", { className: "num", textContent: money(invoice.amount) }),
      element("td", {}, [element("span", { className: "pill " + invoice.status, textContent: STATUS[invoice.status] })]),
    ]);
  }

  function fillInvoices(tbody, invoices, clients) {
    tbody.replaceChildren(...invoices.map((invoice) => invoiceRow(invoice, clients)));
  }

  function matches(invoice, clients, query, status) {
    if (status !== "all" && invoice.status !== status) return false;
    if (!query) return true;
    const client = clients[invoice.client];
    const haystack = (invoice.id + " " + client.name + " " + client.city).toLowerCase();
    return haystack.includes(query.toLowerCase());
  }

  // The page tells the service how it was loaded: in which frame, whether the
  // desktop program marked it, and when by the page's own clock (requests
  // sent together may reach the service in either order).
  function reportFrame(frame) {
    const desktop = encodeURIComponent(String(window.__FWH_DESKTOP__));
    fetch("/__report?frame=" + frame + "&desktop=" + desktop + "&t=" + Date.now(), { cache: "no-store" }).catch(() => {});
  }

  return { savedTheme, applyTheme, chooseTheme, followTheme, money, date, STATUS, fillInvoices, matches, element, reportFrame };
})();
