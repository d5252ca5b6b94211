// The rain-radar thread: the service index, the tile block around a position, the joined
// picture with its coverage, the tile cache, when a run is due, failures and the thread itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <zlib.h>

#include "core/log.h"
#include "gui/image.h"
#include "weather/livewx.h"
#include "weather/radar_fetch.h"

using namespace vz;
using namespace std::chrono_literals;
using livewx::SteadyTime;

namespace {

// Unix time of the newest frame in the fake index. Most runs pass it as the current time too,
// which makes the frame zero seconds old.
constexpr std::int64_t frame_t = 1700000000;

struct Px {
    std::uint8_t r, g, b, a;
};

// A 256 x 256 PNG (or another size) whose pixel colour is chosen per (column, row).
std::string png_with(int w, int h, const std::function<Px(int x, int y)>& at) {
    gui::Image img;
    img.width = w;
    img.height = h;
    // Four bytes per pixel, row after row from the top. The cast comes before the multiplication
    // so that the size is computed in size_t and not in int.
    img.rgba.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px p = at(x, y);
            std::uint8_t* q = &img.rgba[(std::size_t(y) * w + x) * 4];
            q[0] = p.r, q[1] = p.g, q[2] = p.b, q[3] = p.a;
        }
    auto png = gui::encode_png_rgba(img);
    // A failed encoding is reported but returns an empty text, so the result is not dereferenced
    // without a value.
    EXPECT_TRUE(png);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// A PNG of a signature, a header declaring w x h pixels and an end: no picture data at all.
std::string declared_png(std::uint32_t w, std::uint32_t h) {
    // PNG stores its numbers with the highest byte first, whatever the byte order of the machine.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // A chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers type and data, so the two are joined before crc32 runs.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string td = type + data;
        auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size())));
        return be32(std::uint32_t(data.size())) + td + be32(crc);
    };
    // The header data is 4 + 4 + 5 = 13 bytes. The braces build the text from single characters
    // and keep the zero bytes, at which a plain C string would end.
    std::string ihdr = be32(w) + be32(h) + std::string{8, 6, 0, 0, 0};  // 8-bit RGBA
    // The sum is 8 bytes of signature, 12 + 13 for the header chunk and 12 for the empty end
    // chunk: 45 bytes in all.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

std::string filled(Px p, int side = 256) {
    return png_with(side, side, [p](int, int) { return p; });
}

// Painting a tile in a palette colour lets the decoder turn it back into that entry's dBZ value,
// which the tests can then compare exactly.
Px colour_of(const radar::PaletteEntry& e) { return {e.r, e.g, e.b, e.a}; }

// Time and host are pasted in as raw JSON, so a caller can pass a number, null or a text; a text
// has to bring its own quotes. The frame under test comes last, after an older one with time 1.
std::string index_doc(const std::string& path, const std::string& time = std::to_string(frame_t),
                      const std::string& host = "\"https://tiles.test\"") {
    return R"({"host": )" + host + R"(, "radar": {"past": [{"path": "/v2/radar/old", "time": 1}, {"path": ")" + path +
           R"(", "time": )" + time + "}]}}";
}

// (column, row) from a tile address: both kinds carry "/256/6/{column}/{row}/".
std::pair<std::uint64_t, std::uint64_t> tile_of(const std::string& url) {
    // The marker is seven characters long, hence the + 7. The numbers are read into unsigned long
    // long because that is what %llu requires; std::uint64_t can be another type. An address
    // without the marker fails the check and yields 0, 0.
    auto at = url.find("/256/6/");
    unsigned long long c = 0, r = 0;
    EXPECT_NE(at, std::string::npos) << url;
    if (at != std::string::npos) std::sscanf(url.c_str() + at + 7, "%llu/%llu", &c, &r);
    return {c, r};
}

// The radar service in memory: the index, one radar tile and one coverage tile for every place.
struct FakeRadar {
    std::string index = index_doc("/v2/radar/a");
    std::string radar_png = filled(colour_of(radar::palette[30]));  // 20 dBZ everywhere
    std::string coverage_png = filled({0, 0, 0, 0});                // all covered
    std::map<std::string, std::string> failing;                     // address part -> error text
    std::vector<std::string> gets;
    std::vector<std::pair<std::string, std::string>> downloads;
    std::vector<std::string> refused_bodies;  // what a disk cache would have been kept from storing

    // An entry of failing applies when its key occurs anywhere in the address, so "/6/32/30/" hits
    // one tile and "/" hits every address. An entry takes precedence over the body.
    std::expected<std::string, std::string> answer(const std::string& url, const std::string& body) {
        for (auto& [part, text] : failing)
            if (url.find(part) != std::string::npos) return std::unexpected(text);
        return body;
    }
    // The returned functions hold a pointer to this object, so it must outlive them and stay where
    // it is. In return, a test can change index, the pictures or failing between runs and the same
    // net answers with the new values.
    livewx::RadarNet net() {
        return {[this](const std::string& url) -> std::expected<std::string, std::string> {
                    // The request is logged before it is answered, so failed attempts count as
                    // well. The index and the radar tiles arrive here, and the coverage tiles
                    // through the second function.
                    gets.push_back(url);
                    return answer(url, url.find("weather-maps.json") != std::string::npos ? index : radar_png);
                },
                [this](const std::string& path, const std::string& url,
                       const livewx::BodyCheck& check) -> std::expected<std::string, std::string> {
                    downloads.emplace_back(path, url);
                    auto body = answer(url, coverage_png);
                    // The caller's check runs on the body before it is handed on, as a disk cache
                    // must do before storing. A returned text means refusal: the path is noted and
                    // the text becomes the error of the download.
                    if (body && check)
                        if (auto refused = check(*body)) {
                            refused_bodies.push_back(path);
                            return std::unexpected(*refused);
                        }
                    return body;
                }};
    }
    std::size_t radar_tiles() const {
        // Radar tiles are told apart by the ending of their address, which the index lacks.
        // Coverage tiles do not appear because they are logged in downloads.
        std::size_t n = 0;
        for (auto& u : gets) n += u.find("/2/0_0.png") != std::string::npos;
        return n;
    }
    std::size_t index_gets() const {
        std::size_t n = 0;
        for (auto& u : gets) n += u.find("weather-maps.json") != std::string::npos;
        return n;
    }
};

// Stands in for the echo analysis: remembers where it was asked and marks the scan.
struct Analysis {
    int calls = 0;
    std::int64_t origin_x = 0;
    // The function points back to this object, so calls counts across every run that uses it. The
    // position goes into rain_area, by which a test can tell the scan of one run from that of
    // another.
    livewx::RadarAnalysis fn() {
        return [this](const radar::RadarMosaic& m, double lat, double lon) {
            ++calls;
            origin_x = m.origin_x;
            radar::RadarScan s;
            s.rain_area = radar::RainArea{lat, lon, 0.5f, 0.5f};
            return s;
        };
    }
};

const livewx::RadarServices services{"https://api.test", "https://tiles.test"};
// A made-up steady time. Tests add offsets to it to reach an expiry at once, without waiting.
const SteadyTime t0 = SteadyTime{} + 100000s;

// Latitude north of `lat` at `km` of straight-line distance (never less).
double lat_at_chord(double lat, double lon, double km) {
    // Inverts the chord formula, chord = 2 R sin(d / 2), and turns the angle into degrees; 40 km
    // is about 0.36 degrees. Rounding can leave the result a hair short, so the loop below moves
    // north one representable number at a time until the distance is reached.
    double d = 2 * std::asin(km / (2 * 6371.0088)) * 180 / 3.14159265358979323846;
    double out = lat + d;
    while (livewx::chord_km(lat, lon, out, lon) < km) out = std::nextafter(out, 90.0);
    return out;
}

// Two latitudes on one meridian whose distance comes out as exactly 40.0 km, so that the
// boundary itself is tested.
std::optional<std::pair<double, double>> exactly_40_km(double lon) {
    // Rounding decides whether a pair hits 40.0 exactly, so the search tries up to 4000 start
    // latitudes from 47 degrees on, each with 400 neighbouring values for the other end. The exact
    // comparison of doubles is intended. With no hit the result is empty, and the caller must test
    // for that.
    for (int k = 0; k < 4000; ++k) {
        double base = 47.0 + k * 0.001;
        double other = lat_at_chord(base, lon, 40.0);
        for (int i = 0; i < 400; ++i, other = std::nextafter(other, 90.0))
            if (livewx::chord_km(base, lon, other, lon) == 40.0) return std::pair{base, other};
    }
    return std::nullopt;
}

}  // namespace

TEST(WeatherRadarFetchIndex, ReadsTheNewestFrameOrNamesWhatIsMissing) {
    struct Case {
        std::string doc, error;
    };
    // The frame is the last entry of "past", and a faulty one fails the index even when a complete
    // frame stands before it. The time must be an integer that fits a signed 64-bit number:
    // 1700000000.0 is refused for its type, and 9223372036854775808 is one too large.
    const Case failures[] = {
        {"[1, 2]", "no radar pictures"},
        {R"({"host": "h"})", "no radar pictures"},
        {R"({"radar": {"past": []}})", "no radar pictures"},
        {R"({"radar": {"past": {"path": "/p", "time": 1}}})", "no radar pictures"},
        {R"({"radar": {"past": [{"path": "/p", "time": 1}, {"time": 1}]}})", "no radar path"},
        {R"({"radar": {"past": [7]}})", "no radar path"},
        {R"({"radar": {"past": [{"path": 5, "time": 1}]}})", "no radar path"},
        {R"({"radar": {"past": [{"path": "/p", "time": 1700000000.0}]}})", "no radar time"},
        {R"({"radar": {"past": [{"path": "/p", "time": "1700000000"}]}})", "no radar time"},
        {R"({"radar": {"past": [{"path": "/p"}]}})", "no radar time"},
        {R"({"radar": {"past": [{"path": "/p", "time": 9223372036854775808}]}})", "no radar time"},
    };
    for (const auto& c : failures) {
        auto r = livewx::read_radar_index(nlohmann::json::parse(c.doc), "https://default", t0);
        ASSERT_FALSE(r) << c.doc;
        EXPECT_EQ(r.error(), c.error) << c.doc;
    }

    // The time -5 is lower than the 1 of the entry before it, so this also shows that the frame is
    // chosen by its place and not by its time. The host comes back as configured, with its
    // trailing slash, although the index writes it without one.
    auto newest =
        livewx::read_radar_index(nlohmann::json::parse(index_doc("/v2/radar/b", "-5")), "https://tiles.test/", t0);
    ASSERT_TRUE(newest) << newest.error();
    EXPECT_EQ(newest->path, "/v2/radar/b");
    EXPECT_EQ(newest->frame_time, -5);
    EXPECT_EQ(newest->host, "https://tiles.test/");
    EXPECT_EQ(newest->fetched_at, t0);

    auto largest = livewx::read_radar_index(
        nlohmann::json::parse(R"({"radar": {"past": [{"path": "/p", "time": 9223372036854775807}]}})"), "d", t0);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->frame_time, 9223372036854775807);

    // A host that is not a text gives the configured one, and so does a text naming it.
    for (auto host : {"5", "null", "\"HTTPS://D/\""}) {
        auto r = livewx::read_radar_index(nlohmann::json::parse(index_doc("/p", "1", host)), "https://d", t0);
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->host, "https://d") << host;
    }
}

// The index comes from the network: the tiles it names are fetched only from the configured
// host, over the configured scheme, and its frame path cannot lead elsewhere.
TEST(WeatherRadarFetchIndex, TilesComeOnlyFromTheConfiguredHost) {
    for (const char* host : {"\"\"", "\"http://d\"", "\"https://d.evil.test\"", "\"https://evil.test\"",
                             "\"https://d@evil.test\"", "\"file:///etc\""}) {
        auto r = livewx::read_radar_index(nlohmann::json::parse(index_doc("/p", "1", host)), "https://d", t0);
        ASSERT_FALSE(r) << host;
        // Only the beginning is compared because the message may go on after it.
        EXPECT_TRUE(r.error().starts_with("the radar index names another tile host")) << r.error();
    }
    // The path is appended directly to the host, so it must start with a single slash.
    // "@evil.test/x" would turn the configured host into a user name, and the dots, query,
    // fragment and space would change which address is asked.
    for (const char* path : {"@evil.test/x", "/a/../../b", "/a?key=1", "/a#b", "/a b", "//evil.test/x", "x/y"}) {
        std::string doc = index_doc("/v2/radar/a", "1");
        // 11 is the length of "/v2/radar/a". The older frame's path ends in "old", so the search
        // finds the newest one.
        doc.replace(doc.find("/v2/radar/a"), 11, path);
        auto r = livewx::read_radar_index(nlohmann::json::parse(doc), "https://tiles.test", t0);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), "unsafe radar path") << path;
    }
    FakeRadar fake;
    fake.index = index_doc("/v2/radar/a", std::to_string(frame_t), "\"https://evil.test\"");
    livewx::RadarState state;
    Analysis analysis;
    auto r = livewx::radar_run(state, fake.net(), services, {0.1, 0.1}, t0, frame_t, analysis.fn());
    ASSERT_FALSE(r);
    EXPECT_EQ(fake.gets.size(), 1u);  // the index only: no tile was asked of that host
    EXPECT_TRUE(fake.downloads.empty());
}

TEST(WeatherRadarFetchTiles, BlockWrapsAtTheDateLineAndStaysInsideAtThePoles) {
    struct Case {
        double lat, lon;
        std::array<std::uint64_t, 3> columns, rows;
        std::int64_t origin_x, origin_y;
    };
    // There are 64 columns of 5.625 degrees. Longitude 0.1 falls in column 180.1 / 5.625 = 32, the
    // middle of 31 to 33. At -179.9 the left neighbour of column 0 is fetched as 63, but the
    // origin is -256 so that pixel positions run on without a jump. At 180.0 the middle is column
    // 64, fetched as 0, with the origin at 63 * 256. Rows do not wrap: near a pole the block
    // shifts until all three fit.
    const Case cases[] = {
        {0.1, 0.1, {31, 32, 33}, {30, 31, 32}, 31 * 256, 30 * 256},
        {0.1, -179.9, {63, 0, 1}, {30, 31, 32}, -256, 30 * 256},
        {0.1, 179.9, {62, 63, 0}, {30, 31, 32}, 62 * 256, 30 * 256},
        {0.1, 180.0, {63, 0, 1}, {30, 31, 32}, 63 * 256, 30 * 256},
        {89.0, 10, {32, 33, 34}, {0, 1, 2}, 32 * 256, 0},
        {84.0, 10, {32, 33, 34}, {0, 1, 2}, 32 * 256, 0},
        {-89.0, 10, {32, 33, 34}, {61, 62, 63}, 32 * 256, 61 * 256},
        {-90.0, 10, {32, 33, 34}, {61, 62, 63}, 32 * 256, 61 * 256},
        // No number gives tile 0 (its left neighbour wrapped) and the first row.
        {NAN, NAN, {63, 0, 1}, {0, 1, 2}, -256, 0},
    };
    for (const auto& c : cases) {
        auto b = livewx::tile_block(c.lat, c.lon);
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
        EXPECT_EQ(b.columns, c.columns);
        EXPECT_EQ(b.rows, c.rows);
        EXPECT_EQ(b.origin_x(), c.origin_x);
        EXPECT_EQ(b.origin_y(), c.origin_y);
    }
}

TEST(WeatherRadarFetchTiles, CoverageMaskFromAlphaAndItsSize) {
    EXPECT_FALSE(livewx::coverage_mask({}));  // nothing to decode

    // Columns repeat the four alphas on both sides of the limit: below 128 means covered and gives
    // 1, from 128 on gives 0. The colour is not black, which shows that only alpha matters.
    std::string alphas = png_with(256, 256, [](int x, int) {
        const std::uint8_t a[] = {0, 127, 128, 255};
        return Px{200, 10, 10, a[x % 4]};
    });
    auto m = livewx::coverage_mask({reinterpret_cast<const std::uint8_t*>(alphas.data()), alphas.size()});
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->size(), 65536u);
    EXPECT_EQ((std::vector<std::uint8_t>(m->begin(), m->begin() + 8)), (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 0, 0}));
    // Column 255 has 255 % 4 = 3, so the last pixel carries alpha 255 and is not covered.
    EXPECT_EQ((*m)[65535], 0);

    // 45 bytes that declare 16384 x 16384 pixels are refused from the header, never decoded.
    std::string huge = declared_png(16384, 16384);
    auto h = livewx::coverage_mask({reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size()});
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), "coverage tile is (16384, 16384)");
    // The radar decoder follows the same size rule under its own wording.
    auto t = radar::decode_tile({reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size()});
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "radar tile is (16384, 16384)");

    // Both a larger square and a tile one pixel too narrow are refused; nothing is scaled or
    // padded.
    for (auto [w, h, text] : {std::tuple{512, 512, "coverage tile is (512, 512)"}, {255, 256, "coverage tile is (255, 256)"}}) {
        std::string png = png_with(w, h, [](int, int) { return Px{0, 0, 0, 0}; });
        auto r = livewx::coverage_mask({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), text);
    }
}

TEST(WeatherRadarFetchTiles, MosaicPlacesEveryTileAndItsCoverage) {
    // Tile (c, r): the right half shows a dBZ value of its own, the left half no echo; its
    // coverage is the top half, except tile column 0, which is covered everywhere.
    auto value_of = [](std::uint64_t c, std::uint64_t r) { return (c * 7 + r) % 60 + 11; };
    // Each picture is encoded at its first request and kept by column and row. Radar and coverage
    // have separate maps because both ask for the same nine places.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> radar_pngs, coverage_pngs;
    livewx::RadarNet net{
        [&](const std::string& url) -> std::expected<std::string, std::string> {
            auto key = tile_of(url);
            auto& png = radar_pngs[key];
            if (png.empty())
                png = png_with(256, 256, [&](int x, int) {
                    // The palette index is (7c + r) % 60 + 11. For columns 63, 0 and 1 this gives
                    // 62 to 64, 41 to 43 and 48 to 50, so all nine tiles differ and two swapped
                    // tiles would be noticed.
                    return x < 128 ? Px{0, 0, 0, 0} : colour_of(radar::palette[value_of(key.first, key.second)]);
                });
            return png;
        },
        [&](const std::string&, const std::string& url, const livewx::BodyCheck&) -> std::expected<std::string, std::string> {
            auto key = tile_of(url);
            auto& png = coverage_pngs[key];
            if (png.empty())
                png = png_with(256, 256, [&](int, int y) {
                    // Alpha 100 lies below the limit of 128 and means covered; 200 means not
                    // covered.
                    return Px{9, 9, 9, std::uint8_t(key.first == 0 || y < 128 ? 100 : 200)};
                });
            return png;
        }};
    livewx::RadarIndex index{t0, "https://tiles.test", "/v2/radar/a", frame_t};
    livewx::TileCache cache;
    // This place puts the wrapped columns 63, 0 and 1 side by side, so the joining is tested
    // across the date line.
    auto block = livewx::tile_block(0.1, -179.9);
    auto m = livewx::build_mosaic(net, index, cache, block);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->origin_x, -256);
    EXPECT_EQ(m->origin_y, 30 * 256);
    EXPECT_EQ(m->width, 768u);
    EXPECT_EQ(m->height, 768u);
    // Nine entries for eighteen pictures: the cache holds the radar tiles and not the coverage.
    EXPECT_EQ(cache.size(), 9u);
    std::size_t nan = 0;
    for (float v : m->dbz) nan += std::isnan(v);
    // No echo is stored as NaN. The left half of each tile has none, which is half of 768 * 768,
    // or 294912 pixels.
    EXPECT_EQ(nan, 768u * 768u / 2);
    auto at = [](std::size_t x, std::size_t y) { return y * 768 + x; };
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) {
            auto c = block.columns[i], r = block.rows[j];
            SCOPED_TRACE(testing::Message() << "tile " << c << ", " << r);
            // The checks sit on both sides of each edge: columns 127 and 128 for the echo, rows
            // 127 and 128 for the coverage. An offset of one pixel or an exchange of rows and
            // columns would show.
            EXPECT_TRUE(std::isnan(m->dbz[at(256 * i + 127, 256 * j + 3)]));
            EXPECT_EQ(m->dbz[at(256 * i + 128, 256 * j)], radar::palette[value_of(c, r)].dbz);
            EXPECT_EQ(m->dbz[at(256 * i + 255, 256 * j + 255)], radar::palette[value_of(c, r)].dbz);
            EXPECT_EQ(m->mask[at(256 * i, 256 * j + 127)], 1);
            EXPECT_EQ(m->mask[at(256 * i + 255, 256 * j + 128)], c == 0 ? 1 : 0);
        }
}

TEST(WeatherRadarFetchRun, FailuresOfARunCarryTheirText) {
    struct Case {
        // The name also selects a check at the end of the loop. Names that begin with "coverage"
        // and a space deliver a body that must be refused, while plain "coverage" fails in the
        // download and has no body to refuse.
        const char* name;
        std::function<void(FakeRadar&)> setup;
        // Left empty where the text comes from a parser or decoder; then only the presence of some
        // text is required.
        std::string error;
    };
    // The block around 0.1, 0.1 has columns 31 to 33 and rows 30 to 32, so the failing tile 32, 30
    // is one of nine, and that one is enough to fail the run. The number 1e400 and the 60000
    // nested brackets must also end as an error text and not as an exception or a crash.
    const Case cases[] = {
        {"offline", [](FakeRadar& f) { f.failing["weather-maps"] = "offline"; }, "offline"},
        {"index not json", [](FakeRadar& f) { f.index = "{\"radar\":"; }, ""},
        {"no frames", [](FakeRadar& f) { f.index = R"({"radar": {"past": []}})"; }, "no radar pictures"},
        {"radar tile", [](FakeRadar& f) { f.failing["/6/32/30/2/0_0"] = "HTTP 404"; }, "HTTP 404"},
        {"radar tile size", [](FakeRadar& f) { f.radar_png = filled({0, 0, 0, 0}, 512); }, "radar tile is (512, 512)"},
        {"coverage", [](FakeRadar& f) { f.failing["/v2/coverage/"] = "missing radar"; }, "missing radar"},
        {"coverage size", [](FakeRadar& f) { f.coverage_png = filled({0, 0, 0, 0}, 512); },
         "coverage tile is (512, 512)"},
        {"coverage not png", [](FakeRadar& f) { f.coverage_png = "GIF89a"; }, ""},
        {"coverage declared huge", [](FakeRadar& f) { f.coverage_png = declared_png(16384, 16384); },
         "coverage tile is (16384, 16384)"},
        {"index number beyond range", [](FakeRadar& f) { f.index = R"({"radar": {"past": [{"path": "/p", "time": 1e400}]}})"; }, ""},
        {"index nested deep", [](FakeRadar& f) { f.index = std::string(60000, '[') + std::string(60000, ']'); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRadar fake;
        c.setup(fake);
        livewx::RadarState state;
        Analysis analysis;
        auto r = livewx::radar_run(state, fake.net(), services, {0.1, 0.1}, t0, frame_t, analysis.fn());
        ASSERT_FALSE(r);
        if (c.error.empty()) EXPECT_FALSE(r.error().empty());
        else EXPECT_EQ(r.error(), c.error);
        // The analysis needs the complete mosaic, so no failure on the way may reach it.
        EXPECT_EQ(analysis.calls, 0);
        // A coverage tile that does not decode never reaches the disk cache.
        if (std::string(c.name).starts_with("coverage ")) { EXPECT_EQ(fake.refused_bodies.size(), 1u); }
    }
}

TEST(WeatherRadarFetchRun, AgeOfTheFrameDecides) {
    FakeRadar fake;
    livewx::RadarState state;
    Analysis analysis;
    // Two clocks are passed: the steady time decides when the index is asked again, the Unix time
    // how old the frame is. An age of exactly 2700 s is still accepted.
    auto fresh = livewx::radar_run(state, fake.net(), services, {0.1, 0.1}, t0, frame_t + 2700, analysis.fn());
    // The result has two levels. The outer one tells failure from success, and the inner one is
    // empty when the run succeeded but nothing was due.
    ASSERT_TRUE(fresh && *fresh);
    // The fake analysis leaves frame_time alone, so the run itself must have stamped it.
    EXPECT_EQ((*fresh)->frame_time, std::uint64_t(frame_t));
    EXPECT_EQ(analysis.calls, 1);

    // A new state is needed here: the old one would still hold the index and the tiles, and the
    // unchanged count of nine would prove nothing.
    livewx::RadarState again;
    auto old = livewx::radar_run(again, fake.net(), services, {0.1, 0.1}, t0, frame_t + 2701, analysis.fn());
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error(), "the radar picture is old");
    EXPECT_EQ(analysis.calls, 1);
    EXPECT_EQ(fake.radar_tiles(), 9u);  // the old frame fetched no tiles

    // A clock before 1970 reads as 0; no subtraction overflows at the ends of the range.
    EXPECT_FALSE(livewx::radar_too_old(-2700, -50));
    // The clock of -50 is read as 0, which makes the age 2701 s and too old. Taken as it stands it
    // would give 2651 s, and the frame would pass.
    EXPECT_TRUE(livewx::radar_too_old(-2701, -50));
    // The true difference needs 64 bits without a sign, so a plain signed subtraction would
    // overflow. In the next line the frame lies far in the future, which does not count as old.
    EXPECT_TRUE(livewx::radar_too_old(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(livewx::radar_too_old(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()));
}

TEST(WeatherRadarFetchRun, TilesAreKeptForTheFrameAndTheIndexForFiveMinutes) {
    FakeRadar fake;
    livewx::RadarState state;
    Analysis analysis;
    auto net = fake.net();
    livewx::LiveWeatherLink link;

    auto first = livewx::radar_run(state, net, services, {0.1, 0.1}, t0, frame_t, analysis.fn());
    ASSERT_TRUE(first && *first);
    // Publishing records the frame and place of the run in the state. The later runs here are not
    // published, so their distance is measured from this place.
    livewx::publish_radar(link, state, std::move(**first), {0.1, 0.1}, t0);
    EXPECT_EQ(fake.index_gets(), 1u);
    EXPECT_EQ(fake.radar_tiles(), 9u);
    EXPECT_EQ(fake.downloads.size(), 9u);
    // Entry 0 is the index, so entry 1 is the first radar tile, the top left one of the block.
    EXPECT_EQ(fake.gets[1], "https://tiles.test/v2/radar/a/256/6/31/30/2/0_0.png");

    // Same frame, far enough away for a new run over the same tiles: only the coverage again.
    auto second = livewx::radar_run(state, net, services, {1.0, 0.1}, t0 + 300s, frame_t, analysis.fn());
    // From 0.1 to 1.0 degrees is about 100 km, beyond the 40 km limit, yet still in row 31, so the
    // nine tiles are the same. At exactly 300 s the index still counts as fresh.
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(fake.index_gets(), 1u);
    EXPECT_EQ(fake.radar_tiles(), 9u);
    EXPECT_EQ(fake.downloads.size(), 18u);

    // The index is asked again after 300 s; the same frame path keeps the cache.
    auto third = livewx::radar_run(state, net, services, {0.5, 0.1}, t0 + 301s, frame_t, analysis.fn());
    // Measured from the published 0.1 degrees, 0.5 is about 44 km away, so the run is due although
    // the frame is unchanged.
    ASSERT_TRUE(third && *third);
    EXPECT_EQ(fake.index_gets(), 2u);
    EXPECT_EQ(fake.radar_tiles(), 9u);

    // A new frame path empties it: all nine tiles of the new frame are fetched.
    fake.index = index_doc("/v2/radar/b");
    // The index was last fetched at 301 s and is now 399 s old, so it is asked again and the new
    // path is seen. The place is the same as before; the cache is emptied for the path alone.
    auto fourth = livewx::radar_run(state, net, services, {0.5, 0.1}, t0 + 700s, frame_t, analysis.fn());
    ASSERT_TRUE(fourth && *fourth);
    EXPECT_EQ(fake.index_gets(), 3u);
    EXPECT_EQ(fake.radar_tiles(), 18u);
    // Nine and not eighteen: the tiles of the old frame are gone.
    EXPECT_EQ(state.tiles.size(), 9u);
    EXPECT_NE(fake.gets.back().find("/v2/radar/b/256/6/"), std::string::npos);
}

TEST(WeatherRadarFetchRun, SameFrameRunsAgainOnlyAfterFortyKilometres) {
    FakeRadar fake;
    livewx::RadarState state;
    Analysis analysis;
    auto net = fake.net();
    livewx::LiveWeatherLink link;
    auto exact = exactly_40_km(8.0);
    ASSERT_TRUE(exact);
    const std::pair<double, double> here{exact->first, 8.0};

    auto first = livewx::radar_run(state, net, services, here, t0, frame_t, analysis.fn());
    ASSERT_TRUE(first && *first);
    livewx::publish_radar(link, state, std::move(**first), here, t0);
    // Stands for a reader that keeps its own reference while newer results are published.
    std::shared_ptr<const radar::RadarScan> held = link.radar_result;
    ASSERT_TRUE(held);
    EXPECT_EQ(link.radar_time, t0);
    ASSERT_TRUE(state.last_run);
    EXPECT_EQ(state.last_run->first, "/v2/radar/a");

    std::pair<double, double> near{lat_at_chord(here.first, here.second, 39.9), here.second};
    EXPECT_NEAR(livewx::chord_km(here.first, here.second, near.first, near.second), 39.9, 1e-6);
    auto skipped = livewx::radar_run(state, net, services, near, t0 + 10s, frame_t, analysis.fn());
    // Not being due is a success with an empty inner value, so it neither counts as a failure nor
    // starts a pause.
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(*skipped);
    EXPECT_EQ(analysis.calls, 1);
    // Still the nine of the first run: the distance is checked before any coverage is fetched.
    EXPECT_EQ(fake.downloads.size(), 9u);

    std::pair<double, double> far{exact->second, here.second};
    // Exact equality is required because the next run tests the limit itself: 40.0 km is already
    // far enough, and one rounding step less would test the other side.
    ASSERT_EQ(livewx::chord_km(here.first, here.second, far.first, far.second), 40.0);
    auto again = livewx::radar_run(state, net, services, far, t0 + 20s, frame_t, analysis.fn());
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(analysis.calls, 2);
    EXPECT_DOUBLE_EQ((*again)->rain_area->lat, far.first);
    livewx::publish_radar(link, state, std::move(**again), far, t0 + 20s);
    EXPECT_EQ(link.radar_time, t0 + 20s);
    // Publishing puts a new scan behind the pointer and does not write into the old one. This is
    // why a reader can go on using its copy without holding the lock.
    EXPECT_NE(link.radar_result, held);
    EXPECT_DOUBLE_EQ(held->rain_area->lat, here.first);  // a reader's old result stays whole
    // The next distance is measured from here and no longer from the first place.
    EXPECT_EQ(state.last_run->second, far);
}

TEST(WeatherRadarFetchFailure, PauseExpiryAndWhatIsLogged) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // The pattern reduces each line to the bare message, which lets the text be compared as a
    // whole, without time or level. The level is set to info so that the message is not filtered
    // out.
    sink->set_pattern("%v");
    auto logger = log::get("verozeraz::livewx");
    auto level = logger->level();
    logger->set_level(spdlog::level::info);
    logger->sinks().push_back(sink);

    livewx::LiveWeatherLink link;
    link.radar_result = std::make_shared<const radar::RadarScan>();
    link.radar_time = t0;

    // The returned time is the moment of the failure, from which the pause counts. The age is cut
    // to whole seconds, so 1800.999 s still reads as 1800.
    EXPECT_EQ(livewx::radar_failed(link, "offline", t0 + 1800s + 999ms), t0 + 1800s + 999ms);
    EXPECT_TRUE(link.radar_result);  // 1800 whole seconds are not yet more than 1800
    EXPECT_EQ(out.str(), "");
    // One second later the result and its time are dropped together; the time has no meaning
    // without a result. Being offline is not logged, whereas other errors are, as the next call
    // shows.
    EXPECT_EQ(livewx::radar_failed(link, "offline", t0 + 1801s), t0 + 1801s);
    EXPECT_FALSE(link.radar_result);
    EXPECT_FALSE(link.radar_time);
    EXPECT_EQ(out.str(), "");
    livewx::radar_failed(link, "no radar path", t0 + 1802s);
    EXPECT_EQ(out.str(), "weather radar: no radar path\n");

    // The logger outlives this test while the sink writes into the local stream, so the sink must
    // come off before the stream ends. The checks above are EXPECTs, so a failed one does not skip
    // this step.
    logger->sinks().pop_back();
    logger->set_level(level);

    livewx::RadarState state;
    // Without an earlier failure there is nothing to wait for. After one the pause lasts 120 s and
    // ends exactly on that second.
    EXPECT_FALSE(livewx::radar_paused(state, t0));
    state.last_failure = t0;
    EXPECT_TRUE(livewx::radar_paused(state, t0 + 119s + 999ms));
    EXPECT_FALSE(livewx::radar_paused(state, t0 + 120s));
}

TEST(WeatherRadarFetchThread, PublishesAFreshFrameAndPausesAfterAFailure) {
    FakeRadar fake;
    // The thread reads the real clocks, so the frame must carry the current time or it would be
    // refused as old.
    fake.index = index_doc("/v2/radar/now", std::to_string(livewx::unix_seconds_now()));
    fake.coverage_png = filled({0, 0, 0, 255});  // nowhere covered: an empty analysis
    std::mutex mutex;  // the fake's logs are read while the thread runs
    livewx::RadarNet inner = fake.net();
    // Both functions take the same mutex, because the thread appends to the fake's logs and reads
    // its answers while the test clears and changes them.
    livewx::RadarNet net{[&](const std::string& url) {
                             std::lock_guard l(mutex);
                             return inner.get(url);
                         },
                         [&](const std::string& path, const std::string& url, const livewx::BodyCheck& check) {
                             std::lock_guard l(mutex);
                             return inner.download_cached(path, url, check);
                         }};
    auto link = std::make_shared<livewx::LiveWeatherLink>();
    {
        std::lock_guard lock(link->mutex);
        link->request = std::pair{47.0, 8.0};
    }
    // Declared after everything it uses, so it is destroyed first. If an ASSERT below leaves the
    // test early, its destructor requests the stop and joins while the link, the net and the mutex
    // still exist.
    std::jthread worker([&](std::stop_token stop) { livewx::radar_worker(stop, link, net, services); });
    std::shared_ptr<const radar::RadarScan> got;
    // Polls for up to 400 * 10 ms = 4 s and leaves as soon as a result appears. The sleep comes
    // before the lock, so the link is free for the thread while the test waits.
    for (int i = 0; i < 400 && !got; ++i) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(link->mutex);
        got = link->radar_result;
    }
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->centre_covered);
    EXPECT_GT(got->frame_time, 0u);
    {
        std::lock_guard lock(link->mutex);
        EXPECT_TRUE(link->radar_time);
        // A far move with the service gone: one failed attempt, then the pause.
        link->request = std::pair{-30.0, 100.0};
    }
    {
        // The fake's mutex and the link's are taken in separate blocks. As long as the thread
        // runs, the test holds only one of them at a time, so no lock order can clash with the
        // thread's.
        std::lock_guard l(mutex);
        fake.failing["/"] = "offline";
        // Cleared so that the count below covers only the attempts after the move.
        fake.gets.clear();
    }
    std::this_thread::sleep_for(2500ms);
    worker.request_stop();
    // After the join the thread can no longer touch either structure, so the counts are final and
    // both locks can be held together.
    worker.join();
    std::lock_guard l(mutex);
    // The index is still fresh and is not asked again, so the one request is for a radar tile of
    // the new place. A second would mean that the run went on after the error or that the pause
    // was not kept.
    EXPECT_EQ(fake.gets.size(), 1u);  // the first attempt fails at the first tile
    std::lock_guard lock(link->mutex);
    // The result is only seconds old, far from the 1800 s after which a failure removes it.
    EXPECT_EQ(link->radar_result, got);  // a young result outlives the failure
}
