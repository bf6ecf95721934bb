"""What the demo service serves: its pages, built from the templates in pages/,
and the files it offers for download, made in memory."""

import datetime
import io
import json
import random
import struct
import zipfile
import zlib
from pathlib import Path

PAGES = Path(__file__).resolve().parent / "pages"
THEMES = ("light", "dark", "system")

CLIENTS = [
    ("c1", "Boulangerie Lefèvre", "Lyon"),
    ("c2", "Garage Moreau & Fils", "Villeurbanne"),
    ("c3", "Cabinet Dubois Avocats", "Paris"),
    ("c4", "Fleurs de Saison", "Annecy"),
    ("c5", "Librairie du Centre", "Grenoble"),
    ("c6", "Studio Lumière", "Marseille"),
    ("c7", "Menuiserie Girard", "Chambéry"),
    ("c8", "Pharmacie des Halles", "Lyon"),
    ("c9", "Restaurant Le Comptoir", "Bordeaux"),
    ("c10", "Atelier Vélo Rousseau", "Nantes"),
    ("c11", "Clinique Vétérinaire Bellevue", "Valence"),
    ("c12", "Domaine Chevalier", "Mâcon"),
    ("c13", "Agence Nova Immobilier", "Lille"),
    ("c14", "Coiffure Éclat", "Saint-Étienne"),
]

TODAY = datetime.date(2024, 12, 16)


def invoice_data():
    """A year of invoices of a small workshop, the same at every start."""
    rng = random.Random(2024)
    invoices = []
    number = 1
    for month in range(1, 13):
        for _ in range(rng.randint(9, 14)):
            issued = datetime.date(2024, month, rng.randint(1, 28))
            if issued > TODAY:
                continue
            due = issued + datetime.timedelta(days=rng.choice((15, 30, 30, 45)))
            amount = round(rng.uniform(180, 4800) / 5) * 5 + rng.choice((0, 0.5, 0.9))
            if due < TODAY - datetime.timedelta(days=20):
                status = "late" if rng.random() < 0.07 else "paid"
            elif due < TODAY:
                status = rng.choice(("paid", "paid", "late"))
            else:
                status = rng.choice(("pending", "pending", "paid", "draft"))
            invoices.append({
                "id": f"F-2024-{number:04d}",
                "client": rng.choice(CLIENTS)[0],
                "issued": issued.isoformat(),
                "due": due.isoformat(),
                "amount": round(amount, 2),
                "status": status,
            })
            number += 1
    clients = {key: {"name": name, "city": city} for key, name, city in CLIENTS}
    return {"today": TODAY.isoformat(), "clients": clients, "invoices": invoices}


def theme_of(cookie_header):
    """The theme named by the request's "theme" cookie; light when absent."""
    for part in (cookie_header or "").split(";"):
        name, eq, value = part.strip().partition("=")
        if eq and name == "theme":
            return value if value in THEMES else "light"
    return "light"


def _template(name):
    return (PAGES / name).read_text(encoding="utf-8")


def _fill(text, values):
    for key, value in values.items():
        text = text.replace("{{" + key + "}}", value)
    return text


def _script_json(value):
    # Safe inside a <script> element: no "</" can close it early.
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).replace("</", "<\\/")


class Pages:
    """Renders the service's pages; the templates are read once."""

    def __init__(self):
        self.style = _template("app.css")
        self.app_script = _template("app.js")
        self.sidebar = _template("sidebar.html")
        self.templates = {name: _template(name + ".html") for name in ("dashboard", "invoices", "embed")}
        self.data = invoice_data()
        self.data_json = _script_json(self.data)

    def _sidebar(self, current):
        return _fill(self.sidebar, {
            "current_dashboard": ' aria-current="page"' if current == "dashboard" else "",
            "current_invoices": ' aria-current="page"' if current == "invoices" else "",
            "invoice_count": str(len(self.data["invoices"])),
        })

    def render(self, name, theme, embed_url=""):
        return _fill(self.templates[name], {
            "theme": theme,
            "style": self.style,
            "app_script": self.app_script,
            "sidebar": self._sidebar(name),
            "data": self.data_json,
            "embed_url": embed_url,
        }).encode("utf-8")


# ---- files ------------------------------------------------------------------------

def _png(width, height, rgba_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def _inside_mark(x, y):
    """The Fernwhistle mark (two bars and a quarter round) in its 209.2 x 140 box."""
    if not 0 <= y <= 140:
        return False
    if 0 <= x <= 57.4 or 75.79 <= x <= 133.19:
        return True
    if 151.8 <= x <= 209.2:
        if y >= 57.4:
            return True
        return (x - 151.8) ** 2 + (y - 57.4) ** 2 <= 57.4 ** 2
    return False


def favicon(size=32):
    """An .ico holding one PNG of the mark in the brand's violet."""
    scale = 209.2 / (size - 4)
    top = (size - 140 / scale) / 2
    rows = []
    samples = 4
    for py in range(size):
        row = []
        for px in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px - 2 + (sx + 0.5) / samples) * scale
                    y = (py - top + (sy + 0.5) / samples) * scale
                    hits += _inside_mark(x, y)
            row += [0x80, 0x22, 0xFE, round(255 * hits / samples ** 2)]
        rows.append(row)
    png = _png(size, size, rows)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def pdf(title, lines):
    """A one-page PDF with a title and a few lines of text."""
    text = ["BT /F1 20 Tf 72 770 Td (%s) Tj ET" % title]
    for index, line in enumerate(lines):
        text.append("BT /F1 12 Tf 72 %d Td (%s) Tj ET" % (730 - 18 * index, line))
    stream = "\n".join(text).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def backup_zip(data):
    """The account's backup: its clients and invoices as JSON, zipped."""
    buffer = io.BytesIO()
    stamp = (2024, 12, 16, 9, 30, 0)
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, value in (("clients.json", data["clients"]), ("invoices.json", data["invoices"])):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, json.dumps(value, ensure_ascii=False, indent=1))
        info = zipfile.ZipInfo("README.txt", stamp)
        archive.writestr(info, "Sauvegarde Fernwhistle - Atelier Martin - exercice 2024\n")
    return buffer.getvalue()


NOTES = (
    "Notes de l'atelier\n"
    "==================\n\n"
    "- Relancer Restaurant Le Comptoir pour F-2024-0097.\n"
    "- Commander les planches de chêne avant le 20 décembre.\n"
    "- Préparer la sauvegarde de fin d'année.\n"
).encode("utf-8")


def filler(length, seed):
    """Bytes that do not compress, the same for the same seed."""
    return random.Random(seed).randbytes(length)
