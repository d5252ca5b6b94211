// The echo analysis of a radar mosaic: cells, squall lines, supercells, the rain area, coverage.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "weather/radar_scan.h"

using namespace vz::radar;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
constexpr double W = 16384.0;  // world width in pixels at zoom 6
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

double world_x(double lon) { return (lon + 180.0) / 360.0 * W; }
double world_y(double lat) { return (1.0 - std::asinh(std::tan(lat * deg)) / pi) / 2.0 * W; }

// A mosaic whose middle pixel holds the position; everything covered unless told.
struct Scene {
    RadarMosaic m;
    double lat0, lon0;

    Scene(double lat, double lon, std::uint8_t mask = 1) : lat0(lat), lon0(lon) {
        m.origin_x = static_cast<std::int64_t>(std::floor(world_x(lon))) - 384;
        m.origin_y = static_cast<std::int64_t>(std::floor(world_y(lat))) - 384;
        std::fill(m.mask.begin(), m.mask.end(), mask);
    }
    double pixel_lat(std::uint64_t y) const {
        return std::atan(std::sinh((1 - 2 * (static_cast<double>(y) + m.origin_y + 0.5) / W) * pi)) / deg;
    }
    double pixel_lon(std::uint64_t x) const { return (static_cast<double>(x) + m.origin_x + 0.5) / W * 360 - 180; }
    double east(double lon) const { return (lon - lon0) * deg * 6371 * std::cos(lat0 * deg); }
    double north(double lat) const { return (lat - lat0) * deg * 6371; }
    double dist(const RadarEcho& e, double ex, double nx) const { return std::hypot(east(e.lon) - ex, north(e.lat) - nx); }

    // A disc of one value, its centre given in km east and north of the position.
    void disc(double ex, double nx, double radius_km, float dbz) {
        for (std::uint64_t y = 0; y < m.height; ++y) {
            double n = north(pixel_lat(y));
            if (std::abs(n - nx) > radius_km) continue;
            for (std::uint64_t x = 0; x < m.width; ++x)
                if (std::hypot(east(pixel_lon(x)) - ex, n - nx) <= radius_km) m.dbz[y * m.width + x] = dbz;
        }
    }
    RadarScan scan() const { return echo_cells(m, lat0, lon0); }
};

// A cell placed directly in the flat frame around the centre.
FoundCell cell_at(double lat0, double lon0, double ex, double nx, double radius, float peak, double maturity) {
    FoundCell c;
    c.echo.lat = lat0 + nx / 6371 / deg;
    c.echo.lon = lon0 + ex / (6371 * std::cos(lat0 * deg)) / deg;
    c.echo.radius = radius;
    c.echo.peak_dbz = peak;
    c.echo.maturity = maturity;
    c.distance = std::hypot(ex, nx);
    return c;
}

}  // namespace

TEST(WeatherRadarScanCoverage, PictureWithoutEchoesGivesOnlyCoverage) {
    for (std::uint8_t mask : {0, 1}) {
        Scene s(45, 10, mask);
        RadarScan r = s.scan();
        EXPECT_TRUE(r.echoes.empty());
        EXPECT_FALSE(r.rain_area.has_value());
        EXPECT_EQ(r.coverage.columns, 96u);
        EXPECT_EQ(r.coverage.rows, 96u);
        EXPECT_EQ(r.coverage.block, 8u);
        EXPECT_EQ(r.coverage.origin_x, s.m.origin_x);
        EXPECT_EQ(r.coverage.origin_y, s.m.origin_y);
        ASSERT_EQ(r.coverage.fractions.size(), 96u * 96u);
        for (float f : r.coverage.fractions) ASSERT_EQ(f, static_cast<float>(mask));
        EXPECT_EQ(r.centre_covered, mask == 1);
        EXPECT_EQ(r.frame_time, 0u);
    }
}

TEST(WeatherRadarScanCoverage, FractionsCountTheBlockAndItsEdges) {
    // Left half of the block holding the centre covered: half a block, and the sampler sees it.
    Scene s(45, 10, 0);
    for (std::uint64_t y = 0; y < s.m.height; ++y)
        for (std::uint64_t x = 0; x < 388; ++x) s.m.mask[y * s.m.width + x] = 1;
    RadarScan r = s.scan();
    EXPECT_FLOAT_EQ(r.coverage.fractions[0], 1.0f);
    EXPECT_FLOAT_EQ(r.coverage.fractions[48], 0.5f);  // pixels 384..391
    EXPECT_FLOAT_EQ(r.coverage.fractions[49], 0.0f);
    // The centre sits between block 47 (all seen) and block 48 (half seen).
    double gx = (world_x(s.lon0) - static_cast<double>(s.m.origin_x)) / 8 - 0.5;
    ASSERT_GT(gx, 47.0);
    ASSERT_LT(gx, 48.0);
    EXPECT_NEAR(sample_at(r.coverage, s.lat0, s.lon0), 1.0 - 0.5 * (gx - 47), 1e-6);
    EXPECT_TRUE(r.centre_covered);

    // A picture that is not a whole number of blocks: the edge blocks are shares of their own pixels.
    RadarMosaic small;
    small.width = 10;
    small.height = 10;
    small.dbz.assign(100, nan_f);
    small.mask.assign(100, 1);
    RadarScan e = echo_cells(small, 0, 0);
    EXPECT_EQ(e.coverage.columns, 2u);
    EXPECT_EQ(e.coverage.rows, 2u);
    for (float f : e.coverage.fractions) EXPECT_FLOAT_EQ(f, 1.0f);

    RadarMosaic empty;
    empty.width = 0;
    empty.height = 0;
    empty.dbz.clear();
    empty.mask.clear();
    RadarScan z = echo_cells(empty, 45, 10);
    EXPECT_TRUE(z.coverage.fractions.empty());
    EXPECT_TRUE(z.echoes.empty());
    EXPECT_FALSE(z.centre_covered);

    // Buffers that do not match the size are refused rather than read past their end.
    RadarMosaic torn;
    torn.dbz.resize(100);
    RadarScan t = echo_cells(torn, 45, 10);
    EXPECT_TRUE(t.coverage.fractions.empty());
    EXPECT_TRUE(t.echoes.empty());
}

TEST(WeatherRadarScanCandidates, PeakednessAndOrder) {
    Scene s(45, 10);
    auto at = [&](std::uint64_t x, std::uint64_t y) { return y * s.m.width + x; };

    // A uniform 35 dBZ field does not stand out from its own background.
    std::fill(s.m.dbz.begin(), s.m.dbz.end(), 35.0f);
    EXPECT_TRUE(reflectivity_db(s.m).empty());

    // Single bumps on a 20 dBZ field do; ties go to the lower index, stronger first.
    std::fill(s.m.dbz.begin(), s.m.dbz.end(), 20.0f);
    s.m.dbz[at(500, 400)] = 35.0f;
    s.m.dbz[at(100, 200)] = 35.0f;
    s.m.dbz[at(300, 600)] = 38.0f;
    s.m.dbz[at(700, 700)] = 29.0f;  // below the floor of the test
    auto c = reflectivity_db(s.m);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].pixel, at(300, 600));
    EXPECT_EQ(c[1].pixel, at(100, 200));
    EXPECT_EQ(c[2].pixel, at(500, 400));
    // Only the bump itself is convective: its Z over the nine valid pixels around it.
    EXPECT_NEAR(c[1].value, 10 * std::log10(std::pow(10.0, 3.5) / 9), 1e-4);
    EXPECT_NEAR(c[0].value, 10 * std::log10(std::pow(10.0, 3.8) / 9), 1e-4);

    // Strong pixels are convective whatever their surroundings; empty neighbours do not dilute.
    std::fill(s.m.dbz.begin(), s.m.dbz.end(), nan_f);
    s.m.dbz[at(10, 10)] = 45.0f;
    c = reflectivity_db(s.m);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0].value, 45.0f, 1e-4);
}

TEST(WeatherRadarScanCells, StrongDiscIsOneSupercellUnlessAStormIsNear) {
    Scene s(45, 10);
    s.disc(0, 0, 10, 60.0f);
    RadarScan r = s.scan();
    ASSERT_EQ(r.echoes.size(), 1u);
    const RadarEcho& e = r.echoes[0];
    EXPECT_NEAR(e.radius, 6.4, 0.2);
    EXPECT_LT(s.dist(e, 0, 0), 10.0);  // inside the disc
    EXPECT_EQ(e.maturity, 2.0);
    EXPECT_FLOAT_EQ(e.peak_dbz, 60.0f);
    EXPECT_EQ(e.length, 0.0);
    EXPECT_EQ(e.bearing, 0.0);
    EXPECT_TRUE(e.members.empty());

    // A 45 dBZ storm 40 km away: both are found, and the strong one is an ordinary mature cell.
    s.disc(40, 0, 3, 45.0f);
    r = s.scan();
    ASSERT_EQ(r.echoes.size(), 2u);
    EXPECT_FLOAT_EQ(r.echoes[0].peak_dbz, 60.0f);
    EXPECT_DOUBLE_EQ(r.echoes[0].maturity, 1.0);
    EXPECT_LT(s.dist(r.echoes[1], 40, 0), 3.0);
    EXPECT_FLOAT_EQ(r.echoes[1].peak_dbz, 45.0f);

    // Too weak or too small to be a storm.
    Scene weak(45, 10);
    weak.disc(0, 0, 10, 28.0f);
    weak.disc(30, 30, 1, 55.0f);  // a pixel or two: under 10 km2
    EXPECT_TRUE(weak.scan().echoes.empty());
}

TEST(WeatherRadarScanCells, OnlyStormsWithin330KmCount) {
    struct Case {
        double east;
        std::size_t echoes;
    };
    for (Case c : {Case{345, 0}, Case{-345, 0}, Case{310, 1}, Case{-310, 1}}) {
        Scene s(45, 10);
        s.disc(c.east, 0, 6, 55.0f);
        RadarScan r = s.scan();
        EXPECT_EQ(r.echoes.size(), c.echoes) << c.east;
        if (!r.echoes.empty()) {
            EXPECT_LT(s.dist(r.echoes[0], c.east, 0), 6.0);
        }
    }
}

TEST(WeatherRadarScanCells, NearestSixtyFourFirst) {
    // An 11 x 11 field of separate storms, 28 km apart and shifted off the centre.
    Scene s(45, 10);
    std::vector<std::pair<double, double>> painted;
    for (int j = -5; j <= 5; ++j)
        for (int i = -5; i <= 5; ++i) {
            double ex = i * 28.0 + 3, nx = j * 28.0 + 7;
            s.disc(ex, nx, 3, 42.0f);
            painted.push_back({ex, nx});
        }
    RadarScan r = s.scan();
    ASSERT_EQ(r.echoes.size(), 64u);
    // Distances are measured on the picture: pixels times the scale of the storm's own row.
    auto picture_km = [&](double lat, double lon) {
        double k = std::cos(lat * deg) * 40075.017 / W;
        return k * std::hypot(world_x(lon) - world_x(s.lon0), world_y(lat) - world_y(s.lat0));
    };
    std::vector<double> d;
    for (auto [ex, nx] : painted)
        d.push_back(picture_km(s.lat0 + nx / 6371 / deg, s.lon0 + ex / (6371 * std::cos(s.lat0 * deg)) / deg));
    std::sort(d.begin(), d.end());
    double prev = 0;
    for (const RadarEcho& e : r.echoes) {
        double de = picture_km(e.lat, e.lon);
        EXPECT_GE(de, prev - 0.3);
        EXPECT_LE(de, d[63] + 1.5);
        prev = de;
        EXPECT_TRUE(e.members.empty());
        double nearest = 1e9;
        for (auto [ex, nx] : painted) nearest = std::min(nearest, s.dist(e, ex, nx));
        EXPECT_LT(nearest, 3.0);
    }
}

TEST(WeatherRadarScanLines, RowsOfStrongCellsJoin) {
    const double lat0 = 45, lon0 = 10;
    struct Case {
        int cells;
        double bearing;
        float peak;
        bool line;
    };
    for (Case c : {Case{5, 45, 50, true}, Case{5, 20, 50, true}, Case{5, 90, 50, true}, Case{6, 135, 52, true},
                   Case{5, 160, 50, true}, Case{3, 45, 50, false}, Case{5, 45, 44, false}}) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells at " << c.bearing);
        const double b = c.bearing * deg;
        const double ce = 10, cn = 20;  // the row's middle
        std::vector<FoundCell> cells;
        for (int i = 0; i < c.cells; ++i) {
            double t = (i - (c.cells - 1) / 2.0) * 15.0;
            double ex = ce + t * std::sin(b);
            double nx = cn + t * std::cos(b);
            cells.push_back(cell_at(lat0, lon0, ex, nx, 4, c.peak, 0.5 + 0.1 * i));
        }
        std::stable_sort(cells.begin(), cells.end(), [](auto& a, auto& z) { return a.distance < z.distance; });
        auto out = combine_cells(cells, lat0, lon0);
        if (!c.line) {
            ASSERT_EQ(out.size(), cells.size());
            for (const auto& e : out) {
                EXPECT_TRUE(e.members.empty());
                EXPECT_EQ(e.length, 0.0);
            }
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        const RadarEcho& l = out[0];
        EXPECT_EQ(l.members.size(), static_cast<std::size_t>(c.cells));
        EXPECT_NEAR(l.length, 15.0 * (c.cells - 1), 1e-6);
        EXPECT_DOUBLE_EQ(l.radius, 5.0);
        EXPECT_NEAR(l.bearing, c.bearing, 1e-6);
        EXPECT_GE(l.bearing, 0.0);
        EXPECT_LT(l.bearing, 180.0);
        EXPECT_DOUBLE_EQ(l.maturity, std::max(0.9, 0.5 + 0.1 * (c.cells - 1)));
        EXPECT_FLOAT_EQ(l.peak_dbz, c.peak);
        EXPECT_NEAR((l.lat - lat0) * deg * 6371, cn, 1e-6);
        EXPECT_NEAR((l.lon - lon0) * deg * 6371 * std::cos(lat0 * deg), ce, 1e-6);
        for (const auto& m : l.members) EXPECT_TRUE(m.members.empty());
    }
}

TEST(WeatherRadarScanLines, ClustersAndShortRowsStaySingle) {
    const double lat0 = 45, lon0 = 10;
    struct Case {
        int nx, ny;      // cells along and across
        double spacing;  // km
        double radius;
    };
    // A 5 x 5 block is long enough but as wide as it is long; four close cells are too short;
    // four cells too far apart never join.
    for (Case c : {Case{5, 5, 12, 7}, Case{4, 1, 5, 4}, Case{4, 1, 22, 4}}) {
        std::vector<FoundCell> cells;
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) cells.push_back(cell_at(lat0, lon0, i * c.spacing, 30 + j * c.spacing, c.radius, 50, 0.5));
        std::stable_sort(cells.begin(), cells.end(), [](auto& a, auto& z) { return a.distance < z.distance; });
        auto out = combine_cells(cells, lat0, lon0);
        EXPECT_EQ(out.size(), cells.size()) << c.nx << " x " << c.ny << " at " << c.spacing;
    }
    // Four cells 18 km apart reach 62 km with their radii: a line.
    std::vector<FoundCell> four;
    for (int i = 0; i < 4; ++i) four.push_back(cell_at(lat0, lon0, i * 18.0, 30, 4, 50, 0.5));
    auto out = combine_cells(four, lat0, lon0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].length, 54.0, 1e-6);
    EXPECT_NEAR(out[0].bearing, 90.0, 1e-6);
}

TEST(WeatherRadarScanLines, LinesSortAmongCellsAndSupercellsNeedRoom) {
    const double lat0 = 45, lon0 = 10;
    std::vector<FoundCell> cells;
    // A supercell-sized cell 60 km west, an ordinary one 10 km south, a line centred 45 km east.
    cells.push_back(cell_at(lat0, lon0, 0, -10, 3, 40, 0.5));
    for (int i = 0; i < 5; ++i) cells.push_back(cell_at(lat0, lon0, 45, (i - 2) * 15.0, 4, 50, 0.6));
    cells.push_back(cell_at(lat0, lon0, -60, 0, 6.5, 60, 1.0));
    std::stable_sort(cells.begin(), cells.end(), [](auto& a, auto& z) { return a.distance < z.distance; });
    auto out = combine_cells(cells, lat0, lon0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].peak_dbz, 40.0f);
    EXPECT_EQ(out[1].members.size(), 5u);
    EXPECT_NEAR(out[1].bearing, 0.0, 1e-6);
    // The line lies 105 km off, less half its 60 km length: 75 km, so the cell stays alone.
    EXPECT_EQ(out[2].maturity, 2.0);

    // 40 dBZ within 50 km spoils it; 39 does not.
    for (float near_peak : {40.0f, 39.0f}) {
        auto more = cells;
        more.push_back(cell_at(lat0, lon0, -60, 45, 3, near_peak, 0.5));
        auto o = combine_cells(more, lat0, lon0);
        auto it = std::find_if(o.begin(), o.end(), [](auto& e) { return e.peak_dbz == 60.0f; });
        ASSERT_NE(it, o.end());
        EXPECT_EQ(it->maturity, near_peak >= 40 ? 1.0 : 2.0) << near_peak;
    }
}

TEST(WeatherRadarScanLines, PaintedRowBecomesALine) {
    for (int count : {5, 3}) {
        Scene s(45, 10);
        for (int i = 0; i < count; ++i) {
            double t = (i - (count - 1) / 2.0) * 15.0;
            s.disc(t * std::sin(pi / 4), t * std::cos(pi / 4), 2.5, 50.0f);
        }
        RadarScan r = s.scan();
        if (count == 3) {
            EXPECT_EQ(r.echoes.size(), 3u);
            for (const auto& e : r.echoes) EXPECT_TRUE(e.members.empty());
            continue;
        }
        ASSERT_EQ(r.echoes.size(), 1u);
        const RadarEcho& l = r.echoes[0];
        EXPECT_EQ(l.members.size(), 5u);
        EXPECT_NEAR(l.length, 60.0, 1.5);
        EXPECT_NEAR(l.bearing, 45.0, 2.0);
        EXPECT_DOUBLE_EQ(l.radius, 5.0);
        EXPECT_GE(l.maturity, 0.9);
        EXPECT_LT(s.dist(l, 0, 0), 1.5);
    }
}

TEST(WeatherRadarScanRain, BestBlockAndTies) {
    // Longitude 11.25 puts the centre exactly on a block edge: the two blocks either side tie.
    const double lon0 = 11.25;
    struct Case {
        float dbz;
        std::uint8_t mask;
        bool area;
        float intensity;
    };
    for (Case c : {Case{30, 1, true, 0.65f * 12 / 22 + 0.2f}, Case{60, 1, true, 0.85f}, Case{18, 1, true, 0.2f},
                   Case{30, 0, false, 0}, Case{17.5f, 1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dbz << " dBZ, mask " << int(c.mask));
        Scene s(45, lon0, c.mask);
        ASSERT_EQ(world_x(lon0) - static_cast<double>(s.m.origin_x), 384.0);
        std::fill(s.m.dbz.begin(), s.m.dbz.end(), c.dbz);
        RadarScan r = s.scan();
        ASSERT_EQ(r.rain_area.has_value(), c.area);
        if (!c.area) continue;
        EXPECT_NEAR(r.rain_area->intensity, c.intensity, 1e-5);
        EXPECT_FLOAT_EQ(r.rain_area->rainy_fraction, 1.0f);
        // Block 95 (pixels 380..383) is met before block 96 and keeps the place.
        EXPECT_NEAR(r.rain_area->lon, s.pixel_lon(381) + 0.5 / W * 360, 1e-9);
        EXPECT_LT(r.rain_area->lon, lon0);
        EXPECT_NEAR(r.rain_area->lat, s.lat0, 0.05);
    }

    // Rain only where the network sees, which ends 84 pixels west of the centre: the nearest
    // block whose neighbourhood is at least half covered is the last fully covered column.
    Scene part(45, 10, 0);
    for (std::uint64_t y = 0; y < part.m.height; ++y)
        for (std::uint64_t x = 0; x < 300; ++x) {
            part.m.mask[y * part.m.width + x] = 1;
            part.m.dbz[y * part.m.width + x] = 30.0f;
        }
    RadarScan r = part.scan();
    ASSERT_TRUE(r.rain_area.has_value());
    EXPECT_NEAR(r.rain_area->lon, part.pixel_lon(297) + 0.5 / W * 360, 1e-9);
    EXPECT_FLOAT_EQ(r.rain_area->rainy_fraction, 1.0f);
}

TEST(WeatherRadarScanRain, NearRainOutscoresFarRain) {
    // A shower close by against heavier rain further out: distance weighs in the score.
    Scene s(45, 10);
    s.disc(-60, 0, 45, 30.0f);
    s.disc(150, 0, 60, 40.0f);
    RadarScan r = s.scan();
    ASSERT_TRUE(r.rain_area.has_value());
    EXPECT_LT(s.east(r.rain_area->lon), -15.0);
    EXPECT_GE(r.rain_area->rainy_fraction, 0.45f);
}
