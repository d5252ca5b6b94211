#include "airports/db.h"

#include <zlib.h>

#include <cmath>
#include <limits>

#include "airports/lookup.h"
#include "core/log.h"
#include "core/num.h"
#include "core/utf8.h"

extern "C" const unsigned char vz_airports_table_gz[];
extern "C" const unsigned long long vz_airports_table_gz_size;

namespace vz::airports {
namespace {

std::optional<double> parse_coord(std::string_view s) {
    auto v = num::parse_f64(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;  // NaN or inf would poison cells and sorts
    return v;
}

std::optional<LatLon> parse_end(std::string_view lat, std::string_view lon) {
    auto a = parse_coord(lat);
    auto b = parse_coord(lon);
    if (!a || !b) return std::nullopt;
    return LatLon{*a, *b};
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (s.starts_with(p)) return true;
    return false;
}

std::int16_t clamp16(double v) { return num::sat_cast<std::int16_t>(std::floor(v)); }

Airport parse_airport(const std::vector<std::string_view>& f, double lat, double lon) {
    Airport a;
    a.ident = f[1];
    a.iata = f[2];
    a.size = f[3] == "L" ? AirportSize::Large : f[3] == "M" ? AirportSize::Medium : AirportSize::Small;
    a.lat = lat;
    a.lon = lon;
    a.elevation_m = feet_to_m(f[6]);
    a.name = f[7];
    a.city = f[8];
    a.country = f[9];
    a.scheduled = f[10] == "1";
    return a;
}

Runway parse_runway(const std::vector<std::string_view>& f, AirportSize size) {
    Runway r;
    r.lighted = f[4] == "1";
    r.low_ident = upper_ascii(f[5]);
    r.low_end = parse_end(f[6], f[7]);
    r.low_displaced_m = feet_to_m(f[8]);
    r.high_ident = upper_ascii(f[9]);
    r.high_end = parse_end(f[10], f[11]);
    r.high_displaced_m = feet_to_m(f[12]);

    float declared = feet_to_m(f[1]);
    r.length_m = declared;
    if (r.low_end && r.high_end) {
        auto chord = static_cast<float>(
            distance_m(r.low_end->lat, r.low_end->lon, r.high_end->lat, r.high_end->lon));
        // Trust the surveyed ends over a declared length that is missing or far off.
        if (declared < 100.0f || (chord > 200.0f && std::fabs(chord - declared) > 0.3f * declared))
            r.length_m = chord;
    }
    bool fallback = size != AirportSize::Small || r.length_m > 1100.0f || r.lighted;
    std::tie(r.paved, r.concrete) = classify_surface(f[3], fallback);

    float w = feet_to_m(f[2]);
    if (w >= 6.0f && w <= 100.0f) {
        r.width_m = w;
    } else if (!r.paved) {
        r.width_m = 25.0f;
    } else {
        r.width_m = r.length_m >= 2400.0f ? 45.0f : r.length_m >= 1500.0f ? 30.0f
                  : r.length_m >= 900.0f  ? 23.0f : 18.0f;
    }
    return r;
}

}  // namespace

CellKey cell_key(double lat, double lon) { return {clamp16(lat), clamp16(lon)}; }

float feet_to_m(std::string_view field) {
    auto v = num::parse_f64(field);
    if (!v) return 0.0f;
    return static_cast<float>(*v) * 0.3048f;
}

std::pair<bool, bool> classify_surface(std::string_view code_in, bool fallback_paved) {
    std::string code = upper_ascii(code_in);
    std::string_view c = code;
    if (c.empty()) return {fallback_paved, false};
    if (c.size() >= 3 && starts_with_any(c, {"CON", "PEM", "PCC"})) return {true, true};
    if (starts_with_any(c, {"ASP", "BIT", "TAR", "PAV", "MAC", "ASF", "SEAL", "HARD", "COM", "COP"}))
        return {true, false};
    if (c.front() == 'B' || c == "A" || c == "C") return {true, false};
    if (starts_with_any(c, {"TURF", "GR", "GVL", "EARTH", "DIRT", "SAND", "SOIL", "CLAY", "SNOW",
                            "ICE", "WATER", "CORAL", "LAT"}))
        return {false, false};
    if (c.front() == 'D' || c.front() == 'G' || c.front() == 'S' || c.front() == 'T') return {false, false};
    return {fallback_paved, false};
}

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t t = line.find('\t', start);
        if (t == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, t - start));
        start = t + 1;
    }
}

AirportDb parse_db(std::string_view text) {
    AirportDb db;
    db.airports.reserve(30000);
    // Runway lines attach to the airport opened by the last "A" line; a bad "A" line
    // closes the previous airport so that its runways cannot land on a neighbour.
    bool open = false;
    std::vector<std::string_view> f;
    for_each_line(text, [&](std::string_view line) {
        std::string_view first = line.substr(0, line.find('\t'));
        if (first == "A") {
            f = split_tabs(line);
            open = false;
            if (f.size() < 11) return;
            auto lat = parse_coord(f[4]);
            auto lon = parse_coord(f[5]);
            if (!lat || !lon) return;
            db.airports.push_back(parse_airport(f, *lat, *lon));
            open = true;
        } else if (first == "R") {
            if (!open) return;
            f = split_tabs(line);
            if (f.size() < 13) return;
            Airport& a = db.airports.back();
            a.runways.push_back(parse_runway(f, a.size));
        }
    });
    db.cells.reserve(8192);
    db.by_ident.reserve(db.airports.size());
    db.by_iata.reserve(db.airports.size() / 4);
    for (std::uint32_t i = 0; i < db.airports.size(); ++i) {
        const Airport& a = db.airports[i];
        db.cells[cell_key(a.lat, a.lon)].push_back(i);
        db.by_ident.emplace(a.ident, i);  // first one wins
        if (!a.iata.empty()) db.by_iata.emplace(a.iata, i);
    }
    return db;
}

std::expected<std::string, std::string> inflate_gzip(std::span<const unsigned char> gz) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::unexpected("inflate could not start");
    std::string out;
    out.reserve(gz.size() * 3);
    zs.next_in = const_cast<Bytef*>(gz.data());
    zs.avail_in = static_cast<uInt>(gz.size());
    unsigned char buf[32768];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            std::string why = rc == Z_BUF_ERROR ? "truncated stream" : zs.msg ? zs.msg : "damaged stream";
            inflateEnd(&zs);
            return std::unexpected(fmt::format("inflate failed after {} bytes: {}", out.size() + (sizeof buf - zs.avail_out), why));
        }
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return out;
}

std::expected<AirportDb, std::string> load_db(std::span<const unsigned char> gz) {
    auto text = inflate_gzip(gz);
    if (!text) return std::unexpected(text.error());
    if (!utf8::valid(*text)) return std::unexpected("not valid UTF-8");
    return parse_db(*text);
}

std::span<const unsigned char> embedded_table() {
    return {vz_airports_table_gz, static_cast<std::size_t>(vz_airports_table_gz_size)};
}

const AirportDb& db() {
    static const AirportDb the_db = [] {
        auto r = load_db(embedded_table());
        if (!r) {
            log::get("verozeraz::airports")->error("airport table: {}", r.error());
            return AirportDb{};
        }
        return std::move(*r);
    }();
    return the_db;
}

const Airport* get(const AirportDb& db, std::uint32_t index) {
    return index < db.airports.size() ? &db.airports[index] : nullptr;
}

}  // namespace vz::airports
