// Airport lookups over small fixtures and over the shipped table.
#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <set>

#include "airports/db.h"
#include "airports/lookup.h"
#include "airports/start.h"

using namespace vz::airports;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The point `dist` metres from (lat, lon) along the great circle of `bearing`.
LatLon destination(double lat, double lon, double bearing, double dist) {
    double d = dist / earth_radius_m, b = bearing * kDeg, la = lat * kDeg, lo = lon * kDeg;
    double la2 = std::asin(std::sin(la) * std::cos(d) + std::cos(la) * std::sin(d) * std::cos(b));
    double lo2 = lo + std::atan2(std::sin(b) * std::sin(d) * std::cos(la), std::cos(d) - std::sin(la) * std::sin(la2));
    return {la2 / kDeg, std::remainder(lo2 / kDeg, 360.0)};
}

std::string a_line(std::string_view ident, std::string_view iata, char size, double lat, double lon,
                   std::string_view name = "Field", std::string_view city = "", bool scheduled = false) {
    return fmt::format("A\t{}\t{}\t{}\t{:.9f}\t{:.9f}\t0\t{}\t{}\tXX\t{}\n", ident, iata, size, lat, lon, name, city,
                       scheduled ? 1 : 0);
}

std::string r_line(std::string_view lo, std::optional<LatLon> a, std::string_view hi, std::optional<LatLon> b,
                   int len_ft = 8000, std::string_view surface = "ASP") {
    auto pos = [](std::optional<LatLon> p) { return p ? fmt::format("{:.9f}\t{:.9f}", p->lat, p->lon) : std::string("\t"); };
    return fmt::format("R\t{}\t150\t{}\t1\t{}\t{}\t\t{}\t{}\t\n", len_ft, surface, lo, pos(a), hi, pos(b));
}

const Airport& by_code(const AirportDb& d, std::string_view code) {
    auto i = find_by_code(d, code);
    EXPECT_TRUE(i) << code;
    return d.airports.at(i.value_or(0));
}

}  // namespace

TEST(AirportLookup, FindByCodeRules) {
    AirportDb d = parse_db(a_line("ABC", "", 'S', 1, 1) +      // a local code
                           a_line("KAAA", "ABC", 'L', 2, 2) +  // IATA equal to the ident above
                           a_line("kbbb", "BBB", 'M', 3, 3) +
                           a_line("KCCC", "BBB", 'M', 4, 4));
    EXPECT_EQ(find_by_code(d, "abc"), 0u);  // idents win over IATA codes
    EXPECT_EQ(find_by_code(d, " kaaa \t"), 1u);
    EXPECT_EQ(find_by_code(d, "bbb"), 2u);  // the first airport with that IATA code
    EXPECT_EQ(find_by_code(d, "kbbb"), std::nullopt);  // stored lower case never matches an upper-cased code
    EXPECT_EQ(find_by_code(d, "   "), std::nullopt);
    EXPECT_EQ(find_by_code(d, ""), std::nullopt);
    EXPECT_EQ(find_by_code(d, "K AAA"), std::nullopt);
    for (auto code : {"abc", " kaaa \t", "bbb", "kbbb", "", "zzz"})
        EXPECT_EQ(find_by_code(d, code), find_by_code(std::span<const Airport>(d.airports), code)) << code;
}

TEST(AirportLookup, RealAirports) {
    const AirportDb& d = db();
    const Airport& ltfm = by_code(d, "ltfm");
    EXPECT_EQ(ltfm.name, "İstanbul Airport");
    EXPECT_EQ(&by_code(d, " IST "), &ltfm);
    const Airport& ksfo = by_code(d, "KSFO");
    EXPECT_EQ(&by_code(d, "sfo"), &ksfo);
    bool found = false;
    for (const Runway& r : ksfo.runways) {
        if (r.low_ident == "10L" && r.high_ident == "28R") {
            found = true;
            EXPECT_TRUE(r.paved);
            EXPECT_TRUE(r.low_end && r.high_end);
            EXPECT_NEAR(r.length_m, 11870 * 0.3048, 150);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(find_by_code(d, "LTBF"));  // the home airfield
    EXPECT_FALSE(find_by_code(d, "ZZZZ"));
    // The hashed lookup answers as a walk over the list does.
    for (std::size_t i = 0; i < d.airports.size(); i += 997) {
        for (const std::string& code : {d.airports[i].ident, d.airports[i].iata}) {
            if (code.empty()) continue;
            EXPECT_EQ(find_by_code(d, code), find_by_code(std::span<const Airport>(d.airports), code)) << code;
        }
    }
}

TEST(AirportLookup, StartLookupReportsUnknownCodes) {
    AirportDb d = parse_db(a_line("LTBF", "BZI", 'M', 39.6, 27.9));
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(start_airport(d, "bzi", err), 0u);
    EXPECT_EQ(start_airport(d, "ZZZZ", err), std::nullopt);
    std::rewind(err);
    char buf[128] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    EXPECT_EQ(std::string(buf, n), "unknown airport ZZZZ\n");
}

TEST(AirportLookup, WithinRadiusOrderAndWrap) {
    std::string text;
    text += a_line("FAR", "", 'S', 10, 10.5);
    text += a_line("NEAR", "", 'S', 10, 10.01);
    text += a_line("MID", "", 'S', 10.1, 10);
    text += a_line("EAST", "", 'S', 0, 179.95);
    text += a_line("WEST", "", 'S', 0, -179.95);
    for (int k = 0; k < 12; ++k) text += a_line(fmt::format("P{}", k), "", 'S', 89.95, -180 + 30 * k);
    AirportDb d = parse_db(text);

    auto rows = within_radius(d, 10, 10, 20000);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(d.airports[rows[0].first].ident, "NEAR");
    EXPECT_EQ(d.airports[rows[1].first].ident, "MID");
    EXPECT_NEAR(rows[0].second, distance_m(10, 10, 10, 10.01), 1e-6);

    // Across the date line both ways.
    rows = within_radius(d, 0, 179.9, 50000);
    std::set<std::string> ids;
    for (auto [i, dist] : rows) ids.insert(d.airports[i].ident);
    EXPECT_EQ(ids, (std::set<std::string>{"EAST", "WEST"}));

    // Near the pole every longitude is visited, each airport once.
    rows = within_radius(d, 89.9, 0, 50000);
    EXPECT_EQ(rows.size(), 12u);
    std::set<std::uint32_t> unique;
    for (auto [i, dist] : rows) unique.insert(i);
    EXPECT_EQ(unique.size(), rows.size());
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LE(rows[k - 1].second, rows[k].second);
}

TEST(AirportLookup, OutsideRadiusCannotHang) {
    AirportDb d = parse_db(a_line("A1", "", 'S', 10, 10) + a_line("A2", "", 'S', -60, 120));
    EXPECT_TRUE(within_radius(d, 10.5, 10, std::nan("")).empty());
    EXPECT_TRUE(within_radius(d, 10.5, 10, -5).empty());
    EXPECT_EQ(within_radius(d, 10, 10, 0).size(), 1u);  // on the reference point itself
    EXPECT_TRUE(within_radius(d, std::nan(""), 10, 1000).empty());
    // Radii far beyond the Earth list everything once (and return promptly).
    EXPECT_EQ(within_radius(d, 10, 10, 1e300).size(), 2u);
    EXPECT_EQ(within_radius(d, 10, 10, std::numeric_limits<double>::infinity()).size(), 2u);
    EXPECT_LE(cells_around(0, 0, 1e300).size(), 365u * 360u);
    EXPECT_EQ(clamp_radius(std::nan("")), 0.0);
    EXPECT_EQ(clamp_radius(1e20), 2 * earth_radius_m);
    EXPECT_EQ(clamp_radius(5000), 5000.0);
}

TEST(AirportLookup, WithinRadiusMatchesFullScanOnRealData) {
    const AirportDb& d = db();
    struct Q {
        double lat, lon, r;
    };
    for (Q q : {Q{48.86, 2.35, 50000}, Q{64.1, -21.9, 300000}, Q{-16.8, 179.9, 200000}, Q{78.2, 15.6, 400000}}) {
        auto rows = within_radius(d, q.lat, q.lon, q.r);
        std::size_t expected = 0;
        for (const Airport& a : d.airports) expected += distance_m(q.lat, q.lon, a.lat, a.lon) <= q.r;
        EXPECT_EQ(rows.size(), expected) << q.lat << "," << q.lon;
    }
    EXPECT_GT(within_radius(d, 48.86, 2.35, 50000).size(), 10u);  // Paris is busy
}

TEST(AirportLookup, AreaRadius) {
    Airport small;
    EXPECT_EQ(area_radius(small), 1500.0);
    Airport large;
    large.size = AirportSize::Large;
    Runway r;
    r.length_m = 4000;
    LatLon e1 = destination(0, 0, 90, 2000), e2 = destination(0, 0, 270, 2000);
    r.low_end = e1;
    r.high_end = e2;
    large.runways.push_back(r);
    EXPECT_NEAR(area_radius(large), 4200.0, 1e-6);  // max(2900, 4200, 3000)
    large.runways[0].length_m = 6000;
    EXPECT_NEAR(area_radius(large), 4500.0, 1e-6);
    large.runways[0].low_end = destination(0, 0, 90, 20000);
    EXPECT_EQ(area_radius(large), 9000.0);
}

TEST(AirportLookup, AirportAtPrefersLargerAirports) {
    LatLon s = destination(45, 5, 0, 1000), l = destination(45, 5, 180, 2000);
    AirportDb d = parse_db(a_line("SMAL", "", 'S', s.lat, s.lon) + a_line("LARG", "", 'L', l.lat, l.lon));
    EXPECT_EQ(airport_at(d, 45, 5), 1u);  // 2000 / 2.6 < 1000
    LatLon far = destination(45, 5, 90, 8000);
    EXPECT_EQ(airport_at(d, far.lat, far.lon), std::nullopt);
    LatLon near_small = destination(s.lat, s.lon, 0, 1800);  // 1800 < 1500 + 400, and the large one is out
    EXPECT_EQ(airport_at(d, near_small.lat, near_small.lon), 0u);
    AirportDb empty;
    EXPECT_EQ(airport_at(empty, 45, 5), std::nullopt);
}

TEST(AirportLookup, SearchRanking) {
    std::string text;
    text += a_line("XSMA", "", 'S', 1, 1, "Quiet Field", "Barton");           // city begins: 20+6 = 26
    text += a_line("XMED", "", 'M', 2, 2, "North Bar Airport", "Elsewhere");  // name contains: 30+6-3 = 33
    text += a_line("BARX", "", 'L', 3, 3, "Big", "Town", true);                // code begins: 10+6-6-1 = 9
    text += a_line("YSMA", "", 'S', 4, 4, "Another", "Barrow");               // 26, later index
    text += a_line("ZSMA", "", 'S', 5, 5, "Third", "barnsley");               // 26
    text += a_line("QSMA", "", 'S', 6, 6, "Nothing", "Here");
    text += a_line("WSMA", "", 'S', 7, 7, "Fourth", "Bart");                  // 26: XMED becomes the sixth
    text += a_line("ÇSMA", "", 'S', 8, 8, "Çağlayan", "İzmir");
    AirportDb d = parse_db(text);
    EXPECT_EQ(search(d, "bar"), (std::vector<std::uint32_t>{2, 0, 3, 4, 6}));
    EXPECT_EQ(search(d, "  BAR "), search(d, "bar"));
    EXPECT_TRUE(search(d, "b").empty());
    EXPECT_TRUE(search(d, " b ").empty());
    EXPECT_TRUE(search(d, "ba").empty());  // two letters only match whole codes
    // Unicode lower case on both sides.
    EXPECT_EQ(search(d, "ÇAĞLA"), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(search(d, "İZMIR"), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(lower_utf8("İSTANBUL ÇAĞ Ωmega"), "i\xCC\x87stanbul çağ ωmega");
}

TEST(AirportLookup, SearchRealData) {
    const AirportDb& d = db();
    auto hits = search(d, "istanbul");
    ASSERT_FALSE(hits.empty());
    EXPECT_LE(hits.size(), 5u);
    std::set<std::string> idents;
    for (auto i : hits) idents.insert(d.airports[i].ident);
    EXPECT_TRUE(idents.contains("LTFM"));
    auto sfo = search(d, "sfo");
    ASSERT_FALSE(sfo.empty());
    EXPECT_EQ(d.airports[sfo[0]].ident, "KSFO");  // exact code first
}

TEST(AirportLookup, RunwayIdents) {
    EXPECT_EQ(normalize_runway_ident(" 09l "), "9L");
    EXPECT_EQ(normalize_runway_ident("01"), "1");
    EXPECT_EQ(normalize_runway_ident("00"), "0");
    EXPECT_EQ(normalize_runway_ident("0L"), "0L");
    EXPECT_EQ(normalize_runway_ident("h1"), "H1");
    struct C {
        const char* text;
        std::optional<float> heading;
    };
    for (C c : {C{"09L", 90.0f}, C{"36", 360.0f}, C{"5", 50.0f}, C{"37", {}}, C{"00", {}}, C{"0", {}},
                C{"H1", {}}, C{" 09", {}}, C{"99999999999999999999999", {}}})
        EXPECT_EQ(runway_heading_from_ident(c.text), c.heading) << c.text;
}

TEST(AirportLookup, MatchRunwayLine) {
    LatLon ref{40, 10};
    LatLon lo = destination(ref.lat, ref.lon, 270, 1500), hi = destination(ref.lat, ref.lon, 90, 1500);
    std::string text = a_line("KNWN", "", 'M', ref.lat, ref.lon) + r_line("09L", lo, "27R", hi) +
                       a_line("NOEN", "", 'M', 40.05, 10) + r_line("09L", {}, "27R", {}, 6000, "GRASS");
    AirportDb d = parse_db(text);

    // By name alone, ends unknown: the nearer airport's named runway loses to the exact name.
    LatLon p = destination(40.05, 10, 0, 100);
    RunwayMatch m = match_runway_line(d, p.lat, p.lon, 45.0f, "09L/27R");
    ASSERT_TRUE(m.matched);
    // KNWN also carries 09L/27R but lies farther; both are named, the nearer score wins.
    EXPECT_EQ(m.airport, 1u);
    EXPECT_EQ(m.low_ident, "09L");
    EXPECT_EQ(m.high_ident, "27R");
    EXPECT_FALSE(m.paved);

    // By geometry: 150 m off the centreline, 8 degrees off its direction.
    LatLon off = destination(ref.lat, ref.lon, 0, 150);
    m = match_runway_line(d, off.lat, off.lon, 90.0f + 8.0f, "");
    ASSERT_TRUE(m.matched);
    EXPECT_EQ(m.airport, 0u);
    EXPECT_TRUE(m.paved);
    EXPECT_FLOAT_EQ(m.width_m, 150 * 0.3048f);
    // Either direction along the line, any range of angles.
    EXPECT_TRUE(match_runway_line(d, off.lat, off.lon, -90.0f + 8.0f, "").matched);
    EXPECT_TRUE(match_runway_line(d, off.lat, off.lon, 278.0f + 360.0f, "").matched);

    // 10 degrees off: no match; the unmatched result follows the airport around the point.
    m = match_runway_line(d, off.lat, off.lon, 100.0f, "");
    EXPECT_FALSE(m.matched);
    EXPECT_FALSE(m.airport);
    EXPECT_TRUE(m.low_ident.empty());
    EXPECT_FLOAT_EQ(m.width_m, 30.0f);  // medium airport
    EXPECT_TRUE(m.paved);
    EXPECT_TRUE(m.lighted);

    // Far from everything.
    m = match_runway_line(d, 0, 0, 0.0f, "09");
    EXPECT_FALSE(m.matched);
    EXPECT_FLOAT_EQ(m.width_m, 18.0f);
    EXPECT_FALSE(m.lighted);
}

TEST(AirportLookup, MatchRunwayByDesignatorHeading) {
    // Ends unknown: a line within 28 degrees of the designator's number and close for the
    // airport's size matches.
    AirportDb d = parse_db(a_line("SMAL", "", 'S', 30, 30) + r_line("18", {}, "36", {}, 3000));
    LatLon p = destination(30, 30, 90, 1000);
    EXPECT_TRUE(match_runway_line(d, p.lat, p.lon, 200.0f, "").matched);
    EXPECT_FALSE(match_runway_line(d, p.lat, p.lon, 215.0f, "").matched);
    LatLon far = destination(30, 30, 90, 2000);  // 2000 + 4000 - 1500 >= 4000
    EXPECT_FALSE(match_runway_line(d, far.lat, far.lon, 180.0f, "").matched);
    EXPECT_TRUE(match_runway_line(d, far.lat, far.lon, 0.0f, "18-36").matched);
}
