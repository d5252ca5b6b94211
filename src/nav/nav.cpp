/*
 * Builds navaids from the embedded station table and from the airport database's runways, and
 * works out what a receiver shows for one of them. Table text goes through inflating, a UTF-8
 * check and the line parser into a list, which is indexed by cell once per process and then only
 * read. VOR and NDB queries go through that index, while ILS entries are made afresh from the
 * runways at each query. The receiver functions keep no state: they take Earth-centred positions
 * in metres and use a local frame for bearings.
 */
#include "nav/nav.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/log.h"
#include "core/num.h"
#include "core/utf8.h"

extern "C" const unsigned char vz_navaids_table_gz[];
extern "C" const unsigned long long vz_navaids_table_gz_size;

namespace vz::nav {
namespace {

using airports::Vec3;
using airports::add;
using airports::dot;
using airports::length;
using airports::scale;
using airports::sub;

constexpr double deg = std::numbers::pi / 180.0;

// std::fmod keeps the sign of its first argument, so a negative angle needs one more turn: -30
// gives -30, then 330.
double wrap360(double a) {
    double b = std::fmod(a, 360.0);
    return b < 0 ? b + 360.0 : b;
}
// Into [-180, 180).
double wrap180(double a) { return wrap360(a + 180.0) - 180.0; }

std::optional<double> finite(std::string_view s) {
    auto v = num::parse_f64(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The ILS pair of a runway, low end first, for the query point q.
void push_ils(std::vector<NavaidHit>& out, const airports::Airport& a, const airports::Runway& r,
              const Vec3& q) {
    const double elev = a.elevation_m;
    // The entry is placed at the far end f, while e is the threshold an aircraft crosses first, so
    // the course runs from e to f.
    auto make = [&](const airports::LatLon& e, const airports::LatLon& f, const std::string& ident) {
        NavaidHit h;
        Navaid& n = h.navaid;
        n.ident = ident;
        n.name = a.ident;
        n.lat = f.lat;
        n.lon = f.lon;
        n.elevation_m = elev;
        n.threshold_lat = e.lat;
        n.threshold_lon = e.lon;
        Vec3 E = airports::ecef(e.lat, e.lon, elev);
        Vec3 F = airports::ecef(f.lat, f.lon, elev);
        n.course_deg = airports::bearing_deg(airports::local_frame(E), sub(F, E));
        n.gs_offset_m = r.length_m >= 2400.0f ? 400.0 : 300.0;
        n.freq_khz = 0;
        n.dme = true;
        n.kind = NavKind::Ils;
        // This point and q are both made without an elevation, so the airport's height plays no
        // part in the distance.
        h.distance_m = length(sub(q, airports::ecef(e.lat, e.lon)));
        out.push_back(std::move(h));
    };
    // One entry per landing direction. Both ends are dereferenced here, so the caller must have
    // checked that they are present.
    make(*r.low_end, *r.high_end, r.low_ident);
    make(*r.high_end, *r.low_end, r.high_ident);
}

void sort_hits(std::vector<NavaidHit>& hits) {
    // A stable sort keeps hits at equal distances in the order they were found.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const NavaidHit& a, const NavaidHit& b) { return a.distance_m < b.distance_m; });
}

}  // namespace

std::optional<Navaid> parse_navaid_line(std::span<const std::string_view> f) {
    // A line needs at least nine fields, of which the first eight are read below.
    if (f.size() <= 8) return std::nullopt;
    auto freq = num::parse_u64(f[2]);
    // Checked against the 32-bit range here because the cast below would silently cut a larger
    // number.
    if (!freq || *freq > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    auto lat = finite(f[3]);
    auto lon = finite(f[4]);
    if (!lat || !lon) return std::nullopt;
    Navaid n;
    n.kind = f[0] == "V" ? NavKind::Vor : NavKind::Ndb;
    n.ident = f[1];
    n.freq_khz = static_cast<std::uint32_t>(*freq);
    n.lat = *lat;
    n.lon = *lon;
    auto el = num::parse_f64(f[5]);
    // The table gives feet: 328.084 becomes 100 m. An unreadable height counts as 0 and does not
    // cost the line.
    n.elevation_m = el ? *el / 3.28084 : 0.0;
    n.dme = f[6] == "1";
    n.name = f[7];
    return n;
}

std::vector<Navaid> parse_navaids(std::string_view text) {
    std::vector<Navaid> out;
    out.reserve(11000);
    airports::for_each_line(text, [&](std::string_view line) {
        // A rejected line is skipped, so one bad line does not lose the rest of the table.
        if (auto n = parse_navaid_line(airports::split_tabs(line))) out.push_back(std::move(*n));
    });
    return out;
}

std::expected<std::vector<Navaid>, std::string> load_navaids(std::span<const unsigned char> gz) {
    auto text = airports::inflate_gzip(gz);
    if (!text) return std::unexpected(text.error());
    if (!utf8::valid(*text)) return std::unexpected("not valid UTF-8");
    return parse_navaids(*text);
}

std::span<const unsigned char> embedded_table() {
    return {vz_navaids_table_gz, static_cast<std::size_t>(vz_navaids_table_gz_size)};
}

NavaidSet make_set(std::vector<Navaid> list) {
    NavaidSet s;
    s.navaids = std::move(list);
    // The cells hold positions in the list, not pointers, so the list must not be reordered or
    // shortened once the index is built.
    for (std::uint32_t i = 0; i < s.navaids.size(); ++i)
        s.cells[airports::cell_key(s.navaids[i].lat, s.navaids[i].lon)].push_back(i);
    return s;
}

const NavaidSet& navaid_set() {
    static const NavaidSet the_set = [] {
        auto r = load_navaids(embedded_table());
        if (!r) {
            // The empty set is kept like a good one: the load is not tried again in this process.
            log::get("verozeraz::nav")->error("navaid table: {}", r.error());
            return NavaidSet{};
        }
        return make_set(std::move(*r));
    }();
    return the_set;
}

const std::vector<Navaid>& navaids() { return navaid_set().navaids; }

std::vector<NavaidHit> nearest(double lat, double lon, double radius_m, NavKind kind) {
    if (kind == NavKind::Ils) {
        static const NavaidSet none;  // ILS come from runways only; no need to load the table
        return nearest(none, airports::db(), lat, lon, radius_m, kind);
    }
    return nearest(navaid_set(), airports::db(), lat, lon, radius_m, kind);
}

std::vector<NavaidHit> nearest(const NavaidSet& set, const airports::AirportDb& db, double lat, double lon,
                               double radius_m, NavKind kind) {
    radius_m = airports::clamp_radius(radius_m);
    std::vector<NavaidHit> hits;
    Vec3 q = airports::ecef(lat, lon);
    if (kind == NavKind::Ils) {
        for (auto [i, d] : airports::within_radius(db, lat, lon, radius_m)) {
            const airports::Airport& a = db.airports[i];
            if (a.size == airports::AirportSize::Small) continue;
            for (const airports::Runway& r : a.runways)
                if (r.paved && r.length_m >= 1500.0f && r.low_end && r.high_end) push_ils(hits, a, r, q);
        }
        // The search above picks airports, but a hit's distance is to a threshold, which may lie
        // outside the radius. The negated test also drops a NaN distance.
        std::erase_if(hits, [&](const NavaidHit& h) { return !(h.distance_m < radius_m); });
        sort_hits(hits);
        return hits;
    }
    // The cells around the point hold every station within the radius; walking them in
    // list order gives the same answer as walking the whole list.
    std::vector<std::uint32_t> idx;
    for (airports::CellKey k : airports::cells_around(lat, lon, radius_m)) {
        auto it = set.cells.find(k);
        if (it != set.cells.end()) idx.insert(idx.end(), it->second.begin(), it->second.end());
    }
    // Sorting brings the indices of several cells back into list order, and that order then
    // decides between equal distances. Removing repeats keeps a station from being listed twice.
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    for (std::uint32_t i : idx) {
        if (i >= set.navaids.size()) continue;
        const Navaid& n = set.navaids[i];
        if (n.kind != kind) continue;
        double d = length(sub(airports::ecef(n.lat, n.lon), q));
        if (d < radius_m) hits.push_back({n, d});
    }
    sort_hits(hits);
    return hits;
}

NavReading receive(const Navaid& st, double obs_deg, const Vec3& ac) {
    NavReading out;
    Vec3 S = airports::ecef(st.lat, st.lon, st.elevation_m);
    airports::LocalFrame fr = airports::local_frame(S);
    Vec3 v = sub(ac, S);
    out.radial_deg = airports::bearing_deg(fr, v);
    double dist_nm = length(v) / 1852.0;

    if (st.kind == NavKind::Ils) {
        double c = st.course_deg * deg;
        // Unit vectors along the course and 90 degrees to its right: for course 90, d points east
        // and right points south.
        Vec3 d = add(scale(fr.north, std::cos(c)), scale(fr.east, std::sin(c)));
        Vec3 right = sub(scale(fr.east, std::cos(c)), scale(fr.north, std::sin(c)));
        double along = dot(v, d);
        // Zero on the extended centre line before the station, positive to the right of it. At
        // 10000 m out and 436 m right the angle is about 2.5 degrees, which puts the needle at -1,
        // full left.
        double angle = std::atan2(dot(v, right), -along) / deg;
        out.valid = std::fabs(angle) < 35.0 && along < 0.0 && dist_nm < 18.0;
        out.deviation = std::clamp(angle / -2.5, -1.0, 1.0);
        Vec3 T = airports::ecef(st.threshold_lat, st.threshold_lon, st.elevation_m);
        out.dme_nm = length(sub(ac, T)) / 1852.0;

        Vec3 G = add(T, scale(d, st.gs_offset_m));
        Vec3 w = sub(ac, G);
        double height = dot(w, fr.up);
        double horizontal = length(sub(w, scale(fr.up, height)));
        // The angle at which the aircraft is seen from G, the point gs_offset_m past the
        // threshold. The needle is centred at 3 degrees; 2.3 degrees gives +1 and 3.7 gives -1.
        double elev = std::atan2(height, horizontal) / deg;
        if (out.valid && std::fabs(elev) < 8.0 && horizontal < 18520.0 && dot(sub(G, ac), d) > 0.0)
            out.gs_deviation = std::clamp((3.0 - elev) / 0.7, -1.0, 1.0);
        return out;
    }

    // Only a VOR can become valid from here on; another kind keeps the default false.
    if (st.kind == NavKind::Vor) {
        double h_ac = std::max(length(ac) - airports::earth_radius_m, 0.0) * 3.28084;
        double h_st = std::max(st.elevation_m, 0.0) * 3.28084;
        // Radio horizon from both heights in feet: an aircraft at 10000 ft and a station at 0 give
        // 1.23 * 100 = 123 NM, under the cap of 130.
        double range_nm = std::min(1.23 * (std::sqrt(h_ac) + std::sqrt(h_st)), 130.0);
        out.valid = dist_nm < range_nm;
    }
    double to_bearing = wrap360(out.radial_deg + 180.0);
    // On radial 180 the way to the station is 0. A course of 10 is within 90 degrees of it, so the
    // flag is TO and the needle -1; a course of 190 gives FROM and +1.
    bool to = std::fabs(wrap180(obs_deg - to_bearing)) < 90.0;
    out.to_from = to;
    double raw = to ? to_bearing - obs_deg : obs_deg - out.radial_deg;
    // Wrapping matters across north: 359 - 2 = 357 becomes -3, a deviation of -0.3 and not full
    // scale.
    out.deviation = std::clamp(wrap180(raw) / 10.0, -1.0, 1.0);
    if (st.dme && out.valid) out.dme_nm = dist_nm;
    return out;
}

std::optional<double> adf_bearing(const Navaid& st, const Vec3& ac, double heading_deg) {
    Vec3 d = sub(airports::ecef(st.lat, st.lon, st.elevation_m), ac);
    // The negated comparison refuses a NaN distance as well as one that is too long.
    if (!(length(d) < 111120.0)) return std::nullopt;
    // The bearing is taken in the aircraft's own frame: a station at 30 degrees with heading 90
    // gives 300.
    return wrap360(airports::bearing_deg(airports::local_frame(ac), d) - heading_deg);
}

}  // namespace vz::nav
