#!/usr/bin/env python3
"""Builds the embedded airport and navaid tables from the OurAirports CSV files.

    tools/airports/make_tables.py CSV_DIR [OUT_DIR]

CSV_DIR holds airports.csv, runways.csv and navaids.csv (OurAirports, public domain);
OUT_DIR defaults to data/airports/ beside this repository's root. Writes airports.tsv.gz
and navaids.tsv.gz, byte for byte the same for the same input (gzip time stamp 0).

Airport table: one "A" line per airport, followed by one "R" line per runway:
  A ident iata size(L/M/S) lat lon elev_ft name city country scheduled(1/0)
  R length_ft width_ft surface lighted le_ident le_lat le_lon le_displ_ft
    he_ident he_lat he_lon he_displ_ft
Navaid table, one line per station:
  kind(V/N) ident freq_khz lat lon elev_ft dme(1/0) name airport
Fields are separated by tabs; lines end with a line feed.
"""
import csv
import gzip
import io
import os
import sys

SIZES = {"large_airport": "L", "medium_airport": "M", "small_airport": "S"}
VOR_TYPES = {"VOR", "VOR-DME", "VORTAC"}
NDB_TYPES = {"NDB", "NDB-DME"}
DME_TYPES = {"VOR-DME", "VORTAC", "NDB-DME"}


def clean(text):
    """Free text without the separators of the table."""
    return " ".join(text.replace("\t", " ").replace("\r", " ").replace("\n", " ").split())


def coord(text):
    """Degrees rounded to 1e-6 (about 0.1 m): the source carries up to 15 digits of noise."""
    text = text.strip()
    if not text:
        return ""
    try:
        v = float(text)
    except ValueError:
        return ""
    s = f"{v:.6f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def number(text):
    """A whole number of feet as the source writes it, or empty."""
    text = text.strip()
    if not text:
        return ""
    try:
        v = float(text)
    except ValueError:
        return ""
    return str(int(v)) if v == int(v) else f"{v:g}"


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


def airport_table(csv_dir):
    airports = read_csv(os.path.join(csv_dir, "airports.csv"))
    runways = {}
    for r in read_csv(os.path.join(csv_dir, "runways.csv")):
        if r["closed"] == "1":
            continue
        runways.setdefault(r["airport_ref"], []).append(r)
    lines = []
    counts = {"L": 0, "M": 0, "S": 0, "R": 0}
    for a in airports:
        size = SIZES.get(a["type"])
        rws = runways.get(a["id"], [])
        # Airports without any open runway are closed strips, heliports or
        # seaplane bases filed as airports: nothing to land an aircraft on.
        if size is None or not rws:
            continue
        lat, lon = coord(a["latitude_deg"]), coord(a["longitude_deg"])
        if not lat or not lon:
            continue
        lines.append("\t".join([
            "A", clean(a["ident"]), clean(a["iata_code"]), size, lat, lon,
            number(a["elevation_ft"]), clean(a["name"]), clean(a["municipality"]),
            clean(a["iso_country"]), "1" if a["scheduled_service"] == "yes" else "0",
        ]))
        counts[size] += 1
        for r in rws:
            lines.append("\t".join([
                "R", number(r["length_ft"]), number(r["width_ft"]), clean(r["surface"]),
                "1" if r["lighted"] == "1" else "0",
                clean(r["le_ident"]), coord(r["le_latitude_deg"]), coord(r["le_longitude_deg"]),
                number(r["le_displaced_threshold_ft"]),
                clean(r["he_ident"]), coord(r["he_latitude_deg"]), coord(r["he_longitude_deg"]),
                number(r["he_displaced_threshold_ft"]),
            ]))
            counts["R"] += 1
    return lines, counts


def navaid_table(csv_dir):
    lines = []
    counts = {"V": 0, "N": 0}
    for n in read_csv(os.path.join(csv_dir, "navaids.csv")):
        t = n["type"]
        if t in VOR_TYPES:
            kind = "V"
        elif t in NDB_TYPES:
            kind = "N"
        else:
            continue  # TACAN and DME-only stations drive no receiver of ours
        lines.append("\t".join([
            kind, clean(n["ident"]), n["frequency_khz"].strip(),
            coord(n["latitude_deg"]), coord(n["longitude_deg"]), number(n["elevation_ft"]),
            "1" if t in DME_TYPES else "0", clean(n["name"]), clean(n["associated_airport"]),
        ]))
        counts[kind] += 1
    return lines, counts


def write_gz(path, lines):
    data = ("\n".join(lines) + "\n").encode("utf-8")
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buf, compresslevel=9, mtime=0) as g:
        g.write(data)
    with open(path + ".tmp", "wb") as f:
        f.write(buf.getvalue())
    os.replace(path + ".tmp", path)
    return len(data), len(buf.getvalue())


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    csv_dir = argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[2] if len(argv) > 2 else os.path.join(here, "..", "..", "data", "airports")
    os.makedirs(out_dir, exist_ok=True)

    lines, c = airport_table(csv_dir)
    raw, packed = write_gz(os.path.join(out_dir, "airports.tsv.gz"), lines)
    print(f"airports.tsv.gz: {c['L'] + c['M'] + c['S']} airports ({c['L']} large, {c['M']} medium, "
          f"{c['S']} small), {c['R']} runways; {raw} bytes, {packed} gzipped")
    lines, c = navaid_table(csv_dir)
    raw, packed = write_gz(os.path.join(out_dir, "navaids.tsv.gz"), lines)
    print(f"navaids.tsv.gz: {c['V'] + c['N']} stations ({c['V']} VOR, {c['N']} NDB); "
          f"{raw} bytes, {packed} gzipped")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
