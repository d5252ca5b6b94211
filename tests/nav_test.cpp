// Navaid table, station queries and the NAV and ADF receivers.
#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "airports/db.h"
#include "airports/lookup.h"
#include "nav/nav.h"

using namespace vz;
using airports::LatLon;
using airports::Vec3;
using nav::NavKind;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kNm = 1852.0;

// Great-circle destination on a sphere of the library's own radius, with the distance turned into
// an angle at the centre. The remainder brings the longitude back into -180 to 180, so 181 becomes
// -179 and points across the date line work.
LatLon destination(double lat, double lon, double bearing, double dist) {
    double d = dist / airports::earth_radius_m, b = bearing * kDeg, la = lat * kDeg, lo = lon * kDeg;
    double la2 = std::asin(std::sin(la) * std::cos(d) + std::cos(la) * std::sin(d) * std::cos(b));
    double lo2 = lo + std::atan2(std::sin(b) * std::sin(d) * std::cos(la), std::cos(d) - std::sin(la) * std::sin(la2));
    return {la2 / kDeg, std::remainder(lo2 / kDeg, 360.0)};
}

// An aircraft `dist` metres from a point along `bearing`, at a height above sea level.
Vec3 aircraft_at(double lat, double lon, double bearing, double dist, double height_m) {
    LatLon p = destination(lat, lon, bearing, dist);
    return airports::ecef(p.lat, p.lon, height_m);
}

// Fills only what VOR and NDB tests need. The frequency is in kHz, so 114800 is 114.8 MHz. Course,
// threshold and glide-slope fields keep their defaults, so ILS tests take their station from a
// runway instead.
nav::Navaid station(NavKind kind, double lat, double lon, double elev = 0, bool dme = true) {
    nav::Navaid n;
    n.kind = kind;
    n.ident = "TST";
    n.lat = lat;
    n.lon = lon;
    n.elevation_m = elev;
    n.dme = dme;
    n.freq_khz = kind == NavKind::Vor ? 114800 : 373;
    return n;
}

std::optional<nav::Navaid> line(std::string_view text) {
    auto f = airports::split_tabs(text);
    return nav::parse_navaid_line(f);
}

// One airport line of the database text. The elevation is in feet, while the stations made from it
// report metres.
std::string a_line(std::string_view ident, char size, double lat, double lon, int elev_ft = 0) {
    return fmt::format("A\t{}\t\t{}\t{}\t{}\t{}\tField\t\tXX\t0\n", ident, size, lat, lon, elev_ft);
}

// An east-west runway of `metres` centred on (lat, lon): 09 at the west end, 27 at the east.
std::string ew_runway(double lat, double lon, double metres, std::string_view surface = "ASP") {
    // The ends lie half the length from the centre, so a 3000 m runway has its thresholds 1500 m
    // out. The length field is written in feet, and nine decimals of a degree keep the ends to
    // about a tenth of a millimetre.
    LatLon w = destination(lat, lon, 270, metres / 2), e = destination(lat, lon, 90, metres / 2);
    return fmt::format("R\t{}\t150\t{}\t1\t09\t{:.9f}\t{:.9f}\t\t27\t{:.9f}\t{:.9f}\t\n", metres / 0.3048, surface,
                       w.lat, w.lon, e.lat, e.lon);
}

}  // namespace

TEST(NavTable, LineRules) {
    auto v = line("V\tPAR\t114800\t48.5\t2.5\t328\t1\tParis VOR\tLFPG");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, NavKind::Vor);
    EXPECT_EQ(v->ident, "PAR");
    EXPECT_EQ(v->name, "Paris VOR");
    EXPECT_EQ(v->freq_khz, 114800u);
    // The table gives feet: 328 ft is just under 100 m.
    EXPECT_DOUBLE_EQ(v->elevation_m, 328 / 3.28084);
    EXPECT_TRUE(v->dme);
    EXPECT_EQ(v->course_deg, 0.0);

    // A leading plus sign is accepted, an empty elevation reads as 0, and "yes" does not count as
    // the DME flag, which was 1 above.
    auto n = line("X\tAB\t+373\t1\t2\t\tyes\tBeacon\t");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, NavKind::Ndb);  // anything but V
    EXPECT_EQ(n->freq_khz, 373u);
    EXPECT_EQ(n->elevation_m, 0.0);
    EXPECT_FALSE(n->dme);

    // Each line breaks one rule: a negative frequency, an empty one, 2^32 (one more than 32 bits
    // hold), a latitude in words, eight fields instead of nine, and a space inside a number.
    for (auto bad : {"N\tCL\t-1\t1\t2\t0\t0\tClosed\t", "N\tE\t\t1\t2\t0\t0\tEmpty\t", "N\tO\t4294967296\t1\t2\t0\t0\tBig\t",
                     "N\tL\t373\tnorth\t2\t0\t0\tLat\t", "N\tS\t373\t1\t2\t0\t0\tShort", "V\tW\t11 48\t1\t2\t0\t0\tx\t"})
        EXPECT_FALSE(line(bad)) << bad;
}

TEST(NavTable, ShippedTableAndErrors) {
    auto text = airports::inflate_gzip(nav::embedded_table());
    ASSERT_TRUE(text);
    std::size_t lines = 0, closed = 0;
    for (std::size_t p = 0; p < text->size();) {
        std::size_t nl = text->find('\n', p);
        // On a last line without a newline, nl is npos and the length becomes huge; substr cuts it
        // at the end of the text.
        auto f = airports::split_tabs(std::string_view(*text).substr(p, nl - p));
        ++lines;
        if (f.size() > 2 && f[2] == "-1") ++closed;
        p = nl == std::string::npos ? text->size() : nl + 1;
    }
    EXPECT_GT(lines, 9000u);
    // Every line that is not closed has to parse, so one station silently dropped by the parser
    // fails here.
    EXPECT_EQ(nav::navaids().size(), lines - closed);
    // Repeated calls must return the same object, not a table loaded anew.
    EXPECT_EQ(&nav::navaids(), &nav::navaids());
    std::size_t vor = 0;
    for (const auto& n : nav::navaids()) vor += n.kind == NavKind::Vor;
    EXPECT_GT(vor, 1000u);
    EXPECT_LT(vor, nav::navaids().size());

    std::string junk = "\x1f\x8b\x08\x00garbage";
    auto r = nav::load_navaids({reinterpret_cast<const unsigned char*>(junk.data()), junk.size()});
    EXPECT_FALSE(r);
}

TEST(NavNearest, StationsOfOneKindNearestFirst) {
    // Against a walk over the whole list, also across the date line and near a pole.
    const auto& all = nav::navaids();
    struct Q {
        double lat, lon, r;
    };
    // The radius is in metres. The second circle crosses longitude 180, and the last one reaches
    // over the pole, where stations at any longitude can be near.
    for (Q q : {Q{48.86, 2.35, 150000}, Q{-17.7, 179.5, 400000}, Q{71.0, -156.0, 300000}, Q{89.5, 40.0, 1500000}}) {
        for (NavKind k : {NavKind::Vor, NavKind::Ndb}) {
            auto hits = nav::nearest(q.lat, q.lon, q.r, k);
            std::vector<std::string> expect;
            std::vector<std::pair<double, std::size_t>> rows;
            for (std::size_t i = 0; i < all.size(); ++i) {
                double d = airports::distance_m(q.lat, q.lon, all[i].lat, all[i].lon);
                // The comparison is strict: a station exactly at the radius is left out.
                if (all[i].kind == k && d < q.r) rows.emplace_back(d, i);
            }
            // Stable, so stations at equal distance stay in table order. The comparison of idents
            // below therefore holds the query to the same order for ties.
            std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.first < b.first; });
            ASSERT_EQ(hits.size(), rows.size()) << q.lat << "," << q.lon;
            for (std::size_t j = 0; j < hits.size(); ++j) {
                EXPECT_EQ(hits[j].navaid.kind, k);
                EXPECT_EQ(hits[j].navaid.ident, all[rows[j].second].ident);
                EXPECT_DOUBLE_EQ(hits[j].distance_m, rows[j].first);
            }
        }
    }
    EXPECT_FALSE(nav::nearest(48.86, 2.35, 150000, NavKind::Vor).empty());
    // No distance compares as less than NaN, so the result is empty.
    EXPECT_TRUE(nav::nearest(48.86, 2.35, std::nan(""), NavKind::Vor).empty());
    // A radius far beyond the size of the Earth must return every station of the kind.
    EXPECT_EQ(nav::nearest(0, 0, 1e300, NavKind::Ndb).size(),
              static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](auto& n) { return n.kind == NavKind::Ndb; })));
}

TEST(NavNearest, IlsFromRunways) {
    std::string text = a_line("SMAL", 'S', 10, 10) + ew_runway(10, 10, 3000) +          // small: none
                       a_line("SHRT", 'M', 10.02, 10) + ew_runway(10.02, 10, 1400) +    // too short
                       a_line("SOFT", 'M', 10.04, 10) + ew_runway(10.04, 10, 3000, "GRASS") +
                       a_line("BIG1", 'L', 10.06, 10, 100) + ew_runway(10.06, 10, 3000) +
                       a_line("MED2", 'M', 10.08, 10) + ew_runway(10.08, 10, 2000) +
                       "R\t8000\t150\tASP\t1\t18\t\t\t\t36\t\t\t\n";  // ends unknown: none
    auto db = airports::parse_db(text);
    // An empty station set shows that ILS stations come from the runways alone.
    nav::NavaidSet none;
    // The airports are 0.02 degrees apart, about 2.2 km, so all of them lie within 20 km and the
    // missing ones are left out by the runway rules, not by distance.
    auto hits = nav::nearest(none, db, 10.06, 10, 20000, NavKind::Ils);
    // Two airports qualify with two runway ends each. The last runway line belongs to MED2 and
    // adds none, since its ends have no coordinates.
    ASSERT_EQ(hits.size(), 4u);
    std::set<std::string> names;
    for (const auto& h : hits) {
        names.insert(h.navaid.name);
        EXPECT_EQ(h.navaid.kind, NavKind::Ils);
        EXPECT_TRUE(h.navaid.dme);
        EXPECT_EQ(h.navaid.freq_khz, 0u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"BIG1", "MED2"}));

    // Index 3 is BIG1, the fourth airport in the text.
    const airports::Runway& rw = db.airports[3].runways[0];
    const nav::Navaid* ils09 = nullptr;
    for (const auto& h : hits)
        if (h.navaid.name == "BIG1" && h.navaid.ident == "09") ils09 = &h.navaid;
    ASSERT_NE(ils09, nullptr);
    EXPECT_NEAR(ils09->course_deg, 90.0, 0.01);
    EXPECT_EQ(ils09->lat, rw.high_end->lat);  // the localiser stands at the far end
    EXPECT_EQ(ils09->lon, rw.high_end->lon);
    EXPECT_EQ(ils09->threshold_lon, rw.low_end->lon);
    EXPECT_EQ(ils09->gs_offset_m, 400.0);
    EXPECT_NEAR(ils09->elevation_m, 100 * 0.3048, 1e-4);
    for (const auto& h : hits) {
        // The glide-slope point moves with runway length: 300 m past the threshold for this 2000 m
        // runway, against 400 m for the 3000 m one.
        if (h.navaid.name == "MED2") {
            EXPECT_EQ(h.navaid.gs_offset_m, 300.0);
        }
        if (h.navaid.ident == "27") {
            EXPECT_NEAR(h.navaid.course_deg, 270.0, 0.01);
        }
    }
    for (std::size_t j = 1; j < hits.size(); ++j) EXPECT_LE(hits[j - 1].distance_m, hits[j].distance_m);
    // The distance counts to the threshold.
    EXPECT_TRUE(nav::nearest(none, db, 10.06, 10, 1400, NavKind::Ils).empty());
    // BIG1's thresholds are 1500 m from the query point, between the two radii. MED2's are more
    // than 2 km away, so exactly two stations remain.
    EXPECT_EQ(nav::nearest(none, db, 10.06, 10, 1600, NavKind::Ils).size(), 2u);
}

TEST(NavReceive, VorRange) {
    auto st = station(NavKind::Vor, 0, 0);
    struct C {
        double height_ft, dist_nm;
        bool valid;
    };
    // At 10,000 ft the limit falls between 118 and 127 NM. Four times the height moves it only to
    // between 128 and 132 NM, so height alone does not set the range. At sea level even 1 NM is
    // too far.
    for (C c : {C{10000, 118, true}, C{10000, 127, false}, C{40000, 128, true}, C{40000, 132, false},
                C{0, 1, false}}) {
        auto r = nav::receive(st, 0, aircraft_at(0, 0, 45, c.dist_nm * kNm, c.height_ft * 0.3048));
        EXPECT_EQ(r.valid, c.valid) << c.height_ft << " ft " << c.dist_nm << " NM";
        // The DME reading comes and goes with the signal when the station has one.
        EXPECT_EQ(r.dme_nm.has_value(), c.valid);
        EXPECT_FALSE(r.gs_deviation);
    }
    auto r = nav::receive(station(NavKind::Vor, 0, 0, 0, false), 0, aircraft_at(0, 0, 45, 50 * kNm, 3048));
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.dme_nm);  // no DME at this station
}

TEST(NavReceive, VorNeedleAndToFrom) {
    auto st = station(NavKind::Vor, 0, 0);
    Vec3 west = aircraft_at(0, 0, 270, 30 * kNm, 3048);  // the station is due east of the aircraft
    struct C {
        double obs;
        bool to;
        double deviation;
    };
    // The bearing to the station is 90 and ten degrees is full scale: OBS 95 gives (90 - 95) / 10
    // = -0.5, and 115 is held at -1. With OBS 275 the aircraft is on the FROM side, 5 degrees off
    // radial 270, and the needle reads +0.5.
    for (C c : {C{90, true, 0}, C{270, false, 0}, C{95, true, -0.5}, C{85, true, 0.5}, C{115, true, -1},
                C{65, true, 1}, C{275, false, 0.5}}) {
        auto r = nav::receive(st, c.obs, west);
        ASSERT_TRUE(r.to_from) << c.obs;
        EXPECT_EQ(*r.to_from, c.to) << c.obs;
        EXPECT_NEAR(r.deviation, c.deviation, 1e-6) << c.obs;
        EXPECT_NEAR(r.radial_deg, 270.0, 1e-6);
        ASSERT_TRUE(r.dme_nm);
        // The tolerance leaves room for height: at 3048 m up, the straight line to the station is
        // about 30.05 NM.
        EXPECT_NEAR(*r.dme_nm, 30.0, 0.1);
    }
    // North of the station: radial 0, wherever the OBS points the radial stays.
    auto r = nav::receive(st, 0, aircraft_at(0, 0, 0, 20 * kNm, 3048));
    EXPECT_NEAR(r.radial_deg, 0.0, 1e-6);
    // Radial and OBS are both 0, so the selected course leads away from the station.
    EXPECT_FALSE(*r.to_from);
    // An NDB is never received on the NAV radio.
    auto ndb = nav::receive(station(NavKind::Ndb, 0, 0), 90, west);
    EXPECT_FALSE(ndb.valid);
    EXPECT_FALSE(ndb.dme_nm);
}

TEST(NavReceive, RealVor) {
    auto hits = nav::nearest(48.86, 2.35, 100000, NavKind::Vor);
    ASSERT_FALSE(hits.empty());
    const nav::Navaid& st = hits[0].navaid;
    // Placed above the station's own elevation, since the station comes from the shipped table and
    // need not stand at sea level.
    Vec3 ac = aircraft_at(st.lat, st.lon, 135, 20 * kNm, st.elevation_m + 1524);
    // On radial 135 the way to the station is 315, so this OBS centres the needle with TO showing.
    auto r = nav::receive(st, 315, ac);
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.radial_deg, 135.0, 0.2);
    EXPECT_TRUE(*r.to_from);
    EXPECT_NEAR(r.deviation, 0.0, 0.03);
    // Whether this station has DME depends on the table, so the distance is checked only when it
    // does.
    if (st.dme) {
        ASSERT_TRUE(r.dme_nm);
        EXPECT_NEAR(*r.dme_nm, 20.0, 0.1);
    }
}

namespace {

// The ILS of runway 09 of a 3000 m runway on the equator, built the way the query builds it.
nav::Navaid equator_ils() {
    auto db = airports::parse_db(a_line("EQAT", 'L', 0, 0) + ew_runway(0, 0, 3000));
    nav::NavaidSet none;
    for (auto& h : nav::nearest(none, db, 0, 0, 10000, NavKind::Ils))
        if (h.navaid.ident == "09") return h.navaid;
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // an empty station returned.
    ADD_FAILURE() << "no ILS 09";
    return {};
}

}  // namespace

TEST(NavReceive, IlsLocaliserAndGlideSlope) {
    nav::Navaid ils = equator_ils();
    const double thr_lat = ils.threshold_lat, thr_lon = ils.threshold_lon;
    // On the centreline, on a path of `angle_deg` through the glide-slope point, measured in
    // the localiser's frame as the receiver measures it.
    auto fr = airports::local_frame(airports::ecef(ils.lat, ils.lon, ils.elevation_m));
    Vec3 course = fr.east;  // course 090 on the equator
    // The glide path starts not at the threshold but gs_offset_m further along the runway.
    Vec3 gs_point = airports::add(airports::ecef(thr_lat, thr_lon, ils.elevation_m), airports::scale(course, ils.gs_offset_m));
    // The distance is counted from the threshold, the angle from the glide-slope point. At 5 NM
    // and 3 degrees x is 9260 + 400 = 9660 m and the height about 506 m above that point.
    auto on_path = [&](double dist_m, double angle_deg) {
        double x = dist_m + ils.gs_offset_m;
        return airports::add(airports::sub(gs_point, airports::scale(course, x)),
                             airports::scale(fr.up, x * std::tan(angle_deg * kDeg)));
    };
    // OBS is 0 although the course is 90: the ILS uses its own course, so the needle is centred
    // all the same and there is no TO or FROM.
    auto r = nav::receive(ils, 0, on_path(5 * kNm, 3.0));
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.to_from);
    EXPECT_NEAR(r.deviation, 0.0, 1e-3);
    ASSERT_TRUE(r.gs_deviation);
    EXPECT_NEAR(*r.gs_deviation, 0.0, 1e-9);
    ASSERT_TRUE(r.dme_nm);
    EXPECT_NEAR(*r.dme_nm, 5.0, 0.01);  // to the threshold

    // Below the path the needle points up (positive), above it down.
    r = nav::receive(ils, 0, on_path(5 * kNm, 2.65));
    // 0.35 degrees below the 3 degree path gives half scale, so full scale is 0.7 degrees. One
    // degree above is past that and reads exactly -1.
    EXPECT_NEAR(*r.gs_deviation, 0.5, 1e-9);
    r = nav::receive(ils, 0, on_path(5 * kNm, 4.0));
    EXPECT_EQ(*r.gs_deviation, -1.0);

    // 10 degrees left of the centreline seen from the localiser: full right.
    LatLon loc{ils.lat, ils.lon};
    // Bearings are taken from the localiser, 3000 m beyond the threshold, hence the added
    // distance. Bearing 280 lies north of the approach line, which is left for an aircraft flying
    // east.
    Vec3 left = aircraft_at(loc.lat, loc.lon, 270 + 10, 5 * kNm + 3000, 500);
    r = nav::receive(ils, 0, left);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.deviation, 1.0);
    Vec3 right = aircraft_at(loc.lat, loc.lon, 270 - 1, 5 * kNm + 3000, 500);
    r = nav::receive(ils, 0, right);
    // One degree off gives 0.4, so full scale is 2.5 degrees, four times as sensitive as the VOR
    // needle.
    EXPECT_NEAR(r.deviation, -0.4, 0.01);

    // Beyond the localiser, or too far out: not received, and no glide slope.
    r = nav::receive(ils, 0, aircraft_at(loc.lat, loc.lon, 90, 2 * kNm, 300));
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.gs_deviation);
    // The aircraft is exactly on the path here, so only the distance can make the signal invalid.
    r = nav::receive(ils, 0, on_path(20 * kNm, 3.0));
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.gs_deviation);
    // Past the glide-slope point over the runway: localiser still, no glide slope.
    r = nav::receive(ils, 0, aircraft_at(thr_lat, thr_lon, 90, 600, 10));
    // 600 m past the threshold is 200 m beyond the glide-slope point but still well short of the
    // localiser.
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.gs_deviation);
}

TEST(NavReceive, RealIls) {
    auto hits = nav::nearest(37.619806, -122.374821, 10000, NavKind::Ils);
    const nav::Navaid* ils = nullptr;
    for (const auto& h : hits)
        if (h.navaid.name == "KSFO" && h.navaid.ident == "28R") ils = &h.navaid;
    ASSERT_NE(ils, nullptr);
    // The course is a true direction, while the runway number is a rounded magnetic one, so 28
    // does not mean 280 here.
    EXPECT_NEAR(ils->course_deg, 298.0, 1.0);
    double x = 5 * kNm;
    // The height follows the curved Earth instead of the localiser's flat frame. Over 10 km the
    // surface falls about 8 m below a tangent plane, so the glide-slope tolerance is wider than on
    // the equator runway.
    Vec3 ac = aircraft_at(ils->threshold_lat, ils->threshold_lon, ils->course_deg + 180, x,
                       ils->elevation_m + std::tan(3 * kDeg) * (x + ils->gs_offset_m));
    auto r = nav::receive(*ils, 0, ac);
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.deviation, 0.0, 0.05);
    ASSERT_TRUE(r.gs_deviation);
    EXPECT_NEAR(*r.gs_deviation, 0.0, 0.15);
    EXPECT_NEAR(*r.dme_nm, 5.0, 0.05);
}

TEST(NavAdf, Bearing) {
    auto st = station(NavKind::Ndb, 0, 0);
    // 111,200 m is just over 60 NM (111,120 m), and no bearing is given.
    EXPECT_FALSE(nav::adf_bearing(st, aircraft_at(0, 0, 180, 111200, 0), 0));
    auto ahead = nav::adf_bearing(st, aircraft_at(0, 0, 180, 50000, 1000), 0);
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(*ahead, 0.0, 0.01);
    // The result is relative to the nose: the station bears 0, the heading is 270, and 0 - 270
    // wraps to 90.
    auto right = nav::adf_bearing(st, aircraft_at(0, 0, 180, 50000, 1000), 270);  // heading west, station north
    ASSERT_TRUE(right);
    EXPECT_NEAR(*right, 90.0, 0.01);
    // A VOR station is accepted too. It bears 270 from here, so with heading 90 it lies directly
    // behind.
    auto behind = nav::adf_bearing(station(NavKind::Vor, 0, 0), aircraft_at(0, 0, 90, 20000, 1000), 90);
    ASSERT_TRUE(behind);
    EXPECT_NEAR(*behind, 180.0, 0.01);
}
