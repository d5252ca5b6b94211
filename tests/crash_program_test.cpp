// The whole program flown into the ground and into a photographed building: the crash leaves
// its wreck pieces and its blast goes off while the frames go on, and brings down the building
// it met.
// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "buildings/tile.h"
#include "core/geo.h"
#include "fake_service.h"
#include "frame_runner.h"
#include "glb_builder.h"
#include "main/frame/crash_frame.h"
#include "mvt_builder.h"
#include "png_builder.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace {

using vz::test::FrameRunner;

// Offline, the light single flies over the sea-level land of the flat world; a second in, the
// dive hook pushes the stick fully forward.
const std::vector<std::string> dive_args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "c172",
                                            "--agl", "60", "--crash-at", "1", "--graphics", "low"};

TEST(CrashProgram, DiveIntoTheGroundLeavesAWreckAndABlast) {
    FrameRunner r({.args = dive_args, .width = 320, .height = 180, .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    auto logged = [&](const std::string& text) { return r.log_text().find(text) != std::string::npos; };
    ASSERT_TRUE(r.run_until([&] { return logged("crash site: "); }, 60)) << r.log_text();
    const std::string log = r.log_text();
    const std::size_t line = log.find("crash site: ");
    const std::string text = log.substr(line, log.find('\n', line) - line);
    // The small crash on land: every section a sphere, twelve chunks, one blast.
    EXPECT_NE(text.find(" 0 as boxes, 12 chunks), 1 blast(s) due, on land"), std::string::npos) << text;
    // The crater throws out its rocks and clods, 2.2 and 3 for each metre of its radius (6.5 m
    // at the least for a light single) beyond 10 and 26.
    const std::size_t thrown = log.find("crash: ", log.find("verozeraz::destruct"));
    ASSERT_NE(thrown, std::string::npos) << log;
    int rocks = 0, clods = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + thrown, "crash: %d rocks and %d clods", &rocks, &clods), 2) << log.substr(thrown, 80);
    EXPECT_GE(rocks, 24);
    EXPECT_GE(clods, 45);
    EXPECT_NEAR((rocks - 10) / 2.2, (clods - 26) / 3.0, 0.5);
    // The site runs on after the crash: its first blast goes off in the next frame.
    EXPECT_TRUE(r.run_until([&] { return logged("crash site: 1 blast(s) at "); }, 5)) << r.log_text();
}

// On land the blast and the fire feed the fire grid, which only the renderer runs: the program
// itself, on the software renderer, at the smallest screen. The dive starts at once from 20 m,
// for the crash to come within the first frames the software renderer draws slowly.
TEST(CrashProgram, TheCrashOnLandFeedsTheRenderersFireGrid) {
    vz::test::TempHome home;
    const std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VEROZERAZ_LOG", "warn,verozeraz=info"}};
    const std::vector<std::string> args = {"--headless", "--no-mcp", "--width", "160", "--height", "90", "--no-menu",
                                           "--offline", "--lang", "en", "--aircraft", "c172", "--agl", "20",
                                           "--crash-at", "0", "--graphics", "low"};
    auto child = vz::test::spawn(home.root(), args, env);
    EXPECT_TRUE(child.wait_for_log(vz::test::report_deadline, "fire grid: running, ")) << child.stderr_text();
}

}  // namespace

namespace {

constexpr double deg = std::numbers::pi / 180, m_per_rad = 6371008.8;
constexpr double site_lat = 47.0, site_lon = 8.0;  // the photographed building's middle, degrees
constexpr double tile_h = 60, ground_h = 100;  // the tile's ellipsoidal height, our terrain's

// One 256 x 256 picture of a single colour.
std::string flat_png(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(256 * 256 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return vz::test::encode_png(256, 256, px);
}

// A point `e` m east and `n` m north of the building's middle, degrees.
std::pair<double, double> off(double e, double n) {
    return {site_lat + n / m_per_rad / deg, site_lon + e / (m_per_rad * std::cos(site_lat * deg)) / deg};
}

// A town of two buildings over flat terrain: a photographed one, 20 m tall and 20 m square in
// the photoreal tile, whose map outline lies 1.5 m inside its photographed walls; and 33 m west
// of it a taller map building under flat photographed ground, first in its tile's list (the
// tallest come first).
struct PhotoTown {
    vz::test::FakeService svc;
    std::string root;
    std::map<std::string, std::string> glbs;
    vz::TileId key;
    PhotoTown() {
        // Three by three tiles 300 m across, the building in the middle one; a single tile gives
        // too few samples of its ground to seat the set on our terrain.
        nlohmann::json children = nlohmann::json::array();
        for (int row = -1; row <= 1; ++row)
            for (int col = -1; col <= 1; ++col) {
                const auto [lat, lon] = off(300.0 * col, 300.0 * row);
                const bool middle = row == 0 && col == 0;
                const std::string name = fmt::format("t{}{}.glb", col + 1, row + 1);
                glbs["/v1/3dtiles/tiles/" + name] =
                    vz::test::square_tile(lat * deg, lon * deg, tile_h, 150, middle ? 60 : 8, "Test", [middle](double e, double n) {
                        return middle && std::abs(e) <= 10 && std::abs(n) <= 10 ? 20.0 : 0.0;
                    }).glb;
                children.push_back({{"boundingVolume", {{"box", vz::test::square_box(lat * deg, lon * deg, tile_h, 150)}}},
                                    {"geometricError", 10},
                                    {"content", {{"uri", "tiles/" + name}}}});
            }
        const nlohmann::json top = {{"boundingVolume", {{"box", vz::test::square_box(site_lat * deg, site_lon * deg, tile_h, 450)}}},
                                    {"geometricError", 400},
                                    {"children", children}};
        root = nlohmann::json{{"asset", {{"version", "1.0"}}}, {"root", top}}.dump();
        svc.route("maps", [this](const vz::test::FakeRequest& r) {
            if (r.path == "/v1/3dtiles/root.json") return vz::test::FakeResponse{200, root, "application/json"};
            const auto it = glbs.find(r.path);
            if (it != glbs.end()) return vz::test::FakeResponse{200, it->second, "model/gltf-binary"};
            return vz::test::FakeResponse{404, "no such tile"};
        });
        // Terrarium heights: (red x 256 + green + blue / 256) - 32768 m.
        const std::string flat = flat_png(128, static_cast<std::uint8_t>(ground_h), 0);
        svc.route("elevation", [flat](const vz::test::FakeRequest&) { return vz::test::FakeResponse{200, flat, "image/png"}; });
        const std::string green = flat_png(50, 150, 50);
        svc.route("imagery", [green](const vz::test::FakeRequest&) { return vz::test::FakeResponse{200, green, "image/png"}; });
        const auto [x, y] = zoom14(site_lat, site_lon);
        key = vz::TileId{14, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    }
    static std::pair<double, double> zoom14(double lat, double lon) {
        const double phi = lat * deg;
        return {(lon + 180) / 360 * 16384, (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 16384};
    }
    // The building tile, in the disk cache where the program's sources look first.
    void write_buildings(const vz::test::TempHome& home) const {
        namespace w = vz::test::mvtw;
        auto square = [&](double e0, double n0, double e1, double n1) {
            std::vector<w::Pt> ring;
            for (const auto& [e, n] : {std::pair{e0, n0}, {e0, n1}, {e1, n1}, {e1, n0}}) {
                const auto [lat, lon] = off(e, n);
                const auto [x, y] = zoom14(lat, lon);
                ring.push_back({static_cast<std::int32_t>(std::lround((x - key.x) * 4096)),
                                static_cast<std::int32_t>(std::lround((y - key.y) * 4096))});
            }
            return ring;
        };
        w::Layer b{"building", {}};
        b.features.push_back(w::Feature{3, {square(-40, -7, -26, 7)}, {{"render_height", 30.0}}});
        b.features.push_back(w::Feature{3, {square(-8.5, -8.5, 8.5, 8.5)}, {{"render_height", 20.0}}});
        const auto file = home.local() / fmt::format("vec/14/{}/{}.pbf", key.x, key.y);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << w::tile({b});
    }
};

// The light single flown level into the photographed building's south wall at half its height.
// The wall stands off the map outline, so the point where the aircraft meets it lies outside
// every outline, nearer the map's first building than the middle of the one struck: the crash
// site takes the building its report names, and the surface height the report gives.
TEST(CrashProgram, FlyingIntoAPhotographedBuildingBringsDownThatBuilding) {
    PhotoTown town;
    const auto [lat, lon] = off(0, -120);
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--aircraft", "c172", "--lat", fmt::format("{:.7f}", lat), "--lon",
                            fmt::format("{:.7f}", lon), "--agl", "300", "--heading", "0", "--hold", "600", "--wind", "0,0",
                            "--photoreal", "--google-key", "test-key", "--imagery", town.svc.base_url("imagery") + "/{z}/{y}/{x}",
                            "--graphics", "low"},
                   .settings = {{"elevation_host", town.svc.base_url("elevation")}, {"map_tiles_host", town.svc.base_url("maps")}},
                   .width = 320,
                   .height = 180,
                   .prepare = [&](const vz::test::TempHome& home) { town.write_buildings(home); }});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    // The two buildings by their middles, and the photographed surface seated on our terrain.
    std::optional<vz::world::BuildingHit> struck, first;
    auto found = [&] {
        if (!s.world || !s.world->photoreal) return false;
        const auto [la, lo] = off(0, 0);
        const auto [lw, low] = off(-33, 0);
        struck = vz::world::building_at(*s.world, la * deg, lo * deg);
        first = vz::world::building_at(*s.world, lw * deg, low * deg);
        const auto roof = vz::world::photo_height(*s.world, la * deg, lo * deg, true, ground_h);
        // Its tiles fully faded in: the roof at its full 20 m.
        return struck && first && roof && *roof > ground_h + 19.9 && s.world->photoreal->zone_radius > 500 &&
               s.world->photoreal->datum;
    };
    ASSERT_TRUE(r.wait_for(found, 60)) << "the town never came: the map's buildings " << struck.has_value() << " and "
                                        << first.has_value() << ", the photographed ones' datum "
                                        << s.world->photoreal->datum.value_or(-1) << "\n" << r.log_text();
    ASSERT_LT(first->index, struck->index) << "the neighbour must come first in the tile to be the wrong choice";
    const auto [la, lo] = off(0, -100);
    s.hold_time = 0;
    vz::main::recreate_aircraft_at(s, la * deg, lo * deg, ground_h + 10, 0, 50);
    ASSERT_TRUE(r.run_until([&] { return s.crashed; }, 20)) << "the aircraft never met the building";
    ASSERT_TRUE(s.flight.crash);
    const vz::plane::CrashReport& report = *s.flight.crash;
    EXPECT_EQ(report.surface, 1u) << s.flight.aircraft->crash_cause;
    EXPECT_EQ(vz::main::struck_building_tile(report), struck->key);
    EXPECT_EQ(report.building_index, struck->index);
    EXPECT_FALSE(vz::world::building_at(*s.world, vz::geo::lat_lon_h(report.position).lat,
                                        vz::geo::lat_lon_h(report.position).lon))
        << "the aircraft met the photographed wall outside the map outline";
    const auto& fps = s.world->buildings.at(struck->key)->tile->footprints;
    EXPECT_FALSE(fps[struck->index].standing) << "the building flown into comes down";
    EXPECT_TRUE(fps[first->index].standing) << "its neighbour stands";
    const auto& site = vz::main::crash_state(s).site;
    ASSERT_TRUE(site);
    EXPECT_NEAR(vz::length(site->site) - vz::geo::earth_radius, report.height, 1e-6);
}

}  // namespace
