// The airport table: line rules, runway rules, loading errors and the shipped table.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

#include "airports/db.h"
#include "airports/lookup.h"

using namespace vz::airports;

namespace {

// Compresses the whole text in a single deflate call. That works only because the output buffer is
// made large enough beforehand, so Z_FINISH can reach Z_STREAM_END at once.
std::string gzip(std::string_view text) {
    z_stream zs{};
    // 15 is the largest window (32 KB), and adding 16 makes zlib write a gzip header and trailer
    // instead of its own format.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound depends on the parameters set by deflateInit2, so it must come after it. The
    // string is cut to the bytes really written once deflate is done.
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    // next_in is a non-const pointer by default, hence the const_cast; deflate only reads the
    // input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A view without ownership: the string must outlive the span and stay unmodified while it is in
// use.
std::span<const unsigned char> bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Parameter order differs from column order: iata comes last here so that it can be omitted, but
// is written as the second field, before size. The closing "0" is the scheduled flag.
std::string a_line(std::string_view ident, std::string_view size, std::string_view lat, std::string_view lon,
                   std::string_view elev = "0", std::string_view iata = "") {
    return fmt::format("A\t{}\t{}\t{}\t{}\t{}\t{}\tName {}\tCity\tXX\t0\n", ident, iata, size, lat, lon, elev, ident);
}

// The runway a single R line becomes at an airport of the given size.
Runway runway_of(std::string_view size, std::string_view r_line) {
    AirportDb db = parse_db(a_line("TEST", size, "0", "0") + std::string(r_line) + "\n");
    EXPECT_EQ(db.airports.size(), 1u);
    EXPECT_EQ(db.airports[0].runways.size(), 1u);
    return db.airports.at(0).runways.at(0);
}

// The ends are two groups of four fields: designator, latitude, longitude and displaced threshold
// in feet. The default leaves all but the designators empty, so no chord can be measured and the
// declared length decides. There is no newline; runway_of adds it.
std::string r_line(std::string_view len_ft, std::string_view width_ft, std::string_view surface,
                   std::string_view lighted, std::string_view ends = "09\t\t\t\t27\t\t\t") {
    return fmt::format("R\t{}\t{}\t{}\t{}\t{}", len_ft, width_ft, surface, lighted, ends);
}

}  // namespace

TEST(AirportDb, AirportLineFields) {
    AirportDb db = parse_db("A\tLTFM\tIST\tL\t41.274874\t28.732136\t325\tİstanbul Airport\tIstanbul\tTR\t1\r\n"
                            "A\tx1\t\tS\t-0.5\t-0.5\t\tStrip\t\tTR\tyes\n");
    ASSERT_EQ(db.airports.size(), 2u);
    const Airport& a = db.airports[0];
    EXPECT_EQ(a.ident, "LTFM");
    EXPECT_EQ(a.iata, "IST");
    EXPECT_EQ(a.size, AirportSize::Large);
    EXPECT_EQ(a.name, "İstanbul Airport");
    EXPECT_EQ(a.country, "TR");  // the carriage return is not part of the last field
    // The flag is the field right before "\r\n". A carriage return left on it would give "1\r",
    // which is not "1", and this would be false.
    EXPECT_TRUE(a.scheduled);
    EXPECT_FLOAT_EQ(a.elevation_m, 325.0f * 0.3048f);
    const Airport& b = db.airports[1];
    EXPECT_EQ(b.ident, "x1");  // codes are kept as written
    EXPECT_EQ(b.size, AirportSize::Small);
    EXPECT_EQ(b.elevation_m, 0.0f);
    EXPECT_FALSE(b.scheduled);  // only exactly "1"
    // Cells use the floor: -0.5 lies in cell -1.
    ASSERT_TRUE(db.cells.contains(CellKey{-1, -1}));
    // Cells hold indices into db.airports, keyed by latitude first, then longitude.
    EXPECT_EQ(db.cells.at(CellKey{-1, -1}), std::vector<std::uint32_t>{1});
    EXPECT_EQ(db.cells.at(CellKey{41, 28}), std::vector<std::uint32_t>{0});
}

// A rejected airport line must also end the previous airport's run of runways. The lengths 1000 to
// 4000 ft differ so that a misplaced runway can be recognised. SHORT is rejected because its
// scheduled field is absent.
TEST(AirportDb, RunwaysFollowTheirAirportOnly) {
    std::string text = "R\t1000\t30\tASP\t0\t09\t\t\t\t27\t\t\t\n" +  // before any airport: dropped
                       a_line("GOOD", "S", "10", "10") + r_line("1000", "30", "ASP", "0") + "\n" +
                       a_line("BADLAT", "S", "north", "10") + r_line("2000", "30", "ASP", "0") + "\n" +
                       "A\tSHORT\t\tS\t1\t1\t0\tN\tC\tXX\n" + r_line("3000", "30", "ASP", "0") + "\n" +
                       a_line("NEXT", "M", "11", "11") + r_line("4000", "30", "ASP", "0") + "\n" +
                       "R\ttoo\tfew\n" + "X\tignored\n\n";
    AirportDb db = parse_db(text);
    ASSERT_EQ(db.airports.size(), 2u);
    EXPECT_EQ(db.airports[0].ident, "GOOD");
    // The runways of the rejected airport lines do not join GOOD.
    ASSERT_EQ(db.airports[0].runways.size(), 1u);
    EXPECT_FLOAT_EQ(db.airports[0].runways[0].length_m, 1000 * 0.3048f);
    EXPECT_EQ(db.airports[1].ident, "NEXT");
    ASSERT_EQ(db.airports[1].runways.size(), 1u);
    EXPECT_FLOAT_EQ(db.airports[1].runways[0].length_m, 4000 * 0.3048f);
}

TEST(AirportDb, RunwayEndsAndDesignators) {
    // The high end has a latitude but only a space for longitude, and its displacement is empty,
    // which reads as 0.
    Runway r = runway_of("S", "R\t3000\t100\tASP\t1\t09l\t10.0\t20.0\t500\th1\t10.0\t \t");
    EXPECT_EQ(r.low_ident, "09L");  // upper-cased, leading zero kept
    EXPECT_EQ(r.high_ident, "H1");
    ASSERT_TRUE(r.low_end);
    EXPECT_EQ(r.low_end->lat, 10.0);
    EXPECT_EQ(r.low_end->lon, 20.0);
    EXPECT_FALSE(r.high_end);  // a blank longitude does not parse
    EXPECT_FLOAT_EQ(r.low_displaced_m, 500 * 0.3048f);
    EXPECT_EQ(r.high_displaced_m, 0.0f);
    EXPECT_TRUE(r.lighted);
}

TEST(AirportDb, RunwayLengthFromEnds) {
    auto ends_apart = [](double metres) {
        // Both ends lie on the equator, where a degree of longitude has its full length of radius
        // * pi / 180, about 111 km. 1500 m is thus roughly 0.0135 degrees.
        double dlon = metres / (earth_radius_m * std::numbers::pi / 180.0);
        return fmt::format("09\t0\t0\t\t27\t0\t{}\t", dlon);
    };
    // Reads both optional ends unchecked, so it may be used only on runways whose two ends parsed.
    auto chord = [](const Runway& r) {
        return static_cast<float>(distance_m(r.low_end->lat, r.low_end->lon, r.high_end->lat, r.high_end->lon));
    };
    // Declared 0 ft: the chord between the ends.
    Runway r = runway_of("S", r_line("", "", "ASP", "0", ends_apart(1500)));
    EXPECT_EQ(r.length_m, chord(r));
    // Checks against the intended distance too, as the comparison above uses distance_m itself and
    // would not notice an error in it.
    EXPECT_NEAR(r.length_m, 1500.0f, 0.5f);
    // 3000 ft declared, ends 2000 m apart: more than 30 % off, the ends win.
    r = runway_of("S", r_line("3000", "", "ASP", "0", ends_apart(2000)));
    EXPECT_EQ(r.length_m, chord(r));
    // Ends 1000 m apart: within 30 % of 914.4 m, the declared length stays.
    r = runway_of("S", r_line("3000", "", "ASP", "0", ends_apart(1000)));
    EXPECT_FLOAT_EQ(r.length_m, 3000 * 0.3048f);
    // Ends only 150 m apart never override a declared length.
    r = runway_of("S", r_line("3000", "", "ASP", "0", ends_apart(150)));
    // 150 m is 764 m off the declared 914.4 m, far beyond 30 %, so what keeps the declared length
    // here is a minimum on the chord.
    EXPECT_FLOAT_EQ(r.length_m, 3000 * 0.3048f);
}

TEST(AirportDb, SurfaceAndWidthRules) {
    struct Case {
        const char* size;
        const char* len_ft;
        const char* width_ft;
        const char* surface;
        const char* lighted;
        bool paved, concrete;
        float width_m;
    };
    // Without a believable width, unpaved runways get 25 m and paved ones a width by length: 2625
    // ft is 800 m and gives 18, 3000 ft is 914 m and gives 23. For "UNK", lighting, airport size
    // and length decide whether it is paved.
    const Case cases[] = {
        {"S", "3000", "", "Turf", "0", false, false, 25},
        {"S", "3000", "", "asphalt", "0", true, false, 23},
        {"S", "3000", "", "CONC", "0", true, true, 23},
        {"S", "3000", "", "C", "0", true, false, 23},
        {"S", "3000", "", "A", "0", true, false, 23},
        {"S", "3000", "", "CO", "0", false, false, 25},  // not a paved prefix, not a soft letter: fallback
        {"S", "3000", "", "B", "0", true, false, 23},
        {"S", "3000", "", "PEM", "0", true, true, 23},
        {"S", "3000", "", "GRVL", "0", false, false, 25},
        {"S", "3000", "", "S", "0", false, false, 25},
        {"S", "2625", "", "UNK", "1", true, false, 18},   // lighted: paved
        {"S", "2625", "", "UNK", "0", false, false, 25},  // unlit 800 m at a small airport
        {"S", "3700", "", "UNK", "0", true, false, 23},   // longer than 1100 m
        {"M", "2625", "", "UNK", "0", true, false, 18},   // any runway of a medium airport
        {"S", "2625", "", "", "0", false, false, 25},
        {"L", "8202", "", "", "0", true, false, 45},      // 2500 m
        {"S", "5000", "", "ASP", "0", true, false, 30},   // 1524 m
        {"S", "8202", "3", "ASP", "0", true, false, 45},  // 3 ft counts as absent
        {"S", "8202", "150", "ASP", "0", true, false, 150 * 0.3048f},
        {"S", "8202", "400", "DIRT", "0", false, false, 25},  // 122 m is too wide to be true
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} ft '{}' lighted {}", c.size, c.len_ft, c.surface, c.lighted));
        Runway r = runway_of(c.size, r_line(c.len_ft, c.width_ft, c.surface, c.lighted));
        EXPECT_EQ(r.paved, c.paved);
        EXPECT_EQ(r.concrete, c.concrete);
        EXPECT_FLOAT_EQ(r.width_m, c.width_m);
    }
}

TEST(AirportDb, LoadRejectsDamagedOrInvalidTables) {
    std::string text = a_line("AAAA", "S", "1", "1") + a_line("BBBB", "S", "2", "2");
    std::string gz = gzip(text);
    auto ok = load_db(bytes(gz));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->airports.size(), 2u);

    // A cut stream is an error, not the airports read before the cut.
    std::string cut = gz.substr(0, gz.size() - 12);
    // The gzip trailer takes 8 bytes, so cutting 12 also removes the last 4 bytes of compressed
    // data.
    auto truncated = load_db(bytes(cut));
    ASSERT_FALSE(truncated);
    EXPECT_NE(truncated.error().find("inflate"), std::string::npos);

    std::string damaged = gz;
    // Flipped bits may still decode, but to different text; the CRC-32 in the trailer then no
    // longer matches.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    EXPECT_FALSE(load_db(bytes(damaged)));

    std::string not_gz = "plain text";
    EXPECT_FALSE(load_db(bytes(not_gz)));

    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. One such line refuses the
    // whole table, including the valid AAAA.
    std::string bad_utf8 = gzip(a_line("AAAA", "S", "1", "1", "0") + "A\tB\xC3\x28\tS\t1\t1\t0\tx\t\tXX\t0\n");
    auto r = load_db(bytes(bad_utf8));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "not valid UTF-8");
}

TEST(AirportDb, IndexIsCheckedBeforeUse) {
    AirportDb db = parse_db(a_line("AAAA", "S", "1", "1"));
    ASSERT_NE(get(db, 0), nullptr);
    EXPECT_EQ(get(db, 0)->ident, "AAAA");
    // Index 1 equals the size, the first value out of range.
    EXPECT_EQ(get(db, 1), nullptr);
    EXPECT_EQ(get(db, 0xFFFFFFFFu), nullptr);
}

TEST(AirportDb, ShippedTable) {
    auto text = inflate_gzip(embedded_table());
    ASSERT_TRUE(text) << text.error();
    std::size_t a_lines = 0, r_lines = 0;
    // p stays at a line start; a last line without a newline ends the scan.
    for (std::size_t p = 0; p < text->size();) {
        if (text->compare(p, 2, "A\t") == 0) ++a_lines;
        if (text->compare(p, 2, "R\t") == 0) ++r_lines;
        std::size_t nl = text->find('\n', p);
        p = nl == std::string::npos ? text->size() : nl + 1;
    }
    const AirportDb& d = db();
    // Keeps the equalities below from passing on an empty table, where 0 equals 0.
    EXPECT_GT(a_lines, 25000u);
    EXPECT_EQ(d.airports.size(), a_lines);
    std::size_t runways = 0, in_cells = 0;
    for (const Airport& a : d.airports) runways += a.runways.size();
    EXPECT_EQ(runways, r_lines);
    for (const auto& [key, list] : d.cells) {
        in_cells += list.size();
        // Stops at the first misplaced airport; the total after the loop shows if the cells hold
        // too few or too many entries.
        for (std::uint32_t i : list) ASSERT_EQ(cell_key(d.airports[i].lat, d.airports[i].lon), key);
    }
    EXPECT_EQ(in_cells, d.airports.size());
    EXPECT_EQ(&db(), &d);  // built once
}
