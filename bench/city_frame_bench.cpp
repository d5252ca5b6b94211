// What the city costs the frame: the worldbox town centre's building tile (about a thousand
// buildings with their roofs' equipment and fittings) seen from 250 m at 640 x 360, against
// the same frame without it. The difference of the two is the city's share of the frame;
// every frame is waited for on the GPU so that its drawing is counted. Argument 2 draws the
// city with the walls' close-up window detail cut to a few metres (what that detail costs).
// BM_FacadeCloseUp640: the worst case of that detail, one wall filling the view from 12 m.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include <SDL.h>
#include <epoxy/gl.h>

#include "bench_paths.h"
#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "gl_window.h"
#include "mvt/mvt.h"
#include "render/render.h"
#include "render/roads.h"
#include "render/view.h"
#include "scenery/features.h"
#include "../tests/wall_tile.h"
#include "../tests/building_uploads.h"

namespace {

using namespace vz;

const buildings::BuildingTile* town_centre() {
    static const std::unique_ptr<buildings::BuildingTile> tile = []() -> std::unique_ptr<buildings::BuildingTile> {
        const TileId key{14, 8795, 5294};
        std::ifstream in(bench::shared_data_dir() / "worldbox/vector/14/8795/5294.pbf", std::ios::binary);
        if (!in) return nullptr;
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
        const sources::TileFeatures f = sources::reduce_features(decoded, key, nullptr);
        return std::make_unique<buildings::BuildingTile>(buildings::build_tile_from(key, f, nullptr, {}));
    }();
    return tile.get();
}

// Frames of the view timed on the GPU (each waited for), the sun at `hour` of day 170; `cut`
// takes the walls' close-up window detail down to a few metres.
void timed_frames(benchmark::State& state, render::Renderer& r, render::ViewInputs& vi, render::FrameInputs& in,
                  double hour, bool cut) {
    render::PreviousView prev;
    std::uint64_t n = 0;
    for (auto _ : state) {
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        auto sun = render::sun_direction(hour, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        if (cut) in.globals.detail[0] = 0.01f;
        auto t0 = std::chrono::steady_clock::now();
        render::render_frame(r, in);
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void BM_CityFrame640(benchmark::State& state) {
    const bool city = state.range(0) != 0;
    const buildings::BuildingTile* tile = town_centre();
    if (tile == nullptr) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    const std::pair<TileId, const buildings::BuildingTile*> current[] = {{tile->key, tile}};
    vz::test::take_in_building_tiles(**r, current);
    auto gpu = render::building_mesh(**r, tile->key);
    if (!gpu) {
        state.SkipWithError("the tile was not uploaded");
        return;
    }
    // Over the town centre from its west side, looking east and down into the streets.
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(53.556, 13.245, 250, 90, -20);
    render::FrameInputs in;
    if (city) {
        render::BuildingDraw b;
        const V3 eye{vi.camera.position[0], vi.camera.position[1], vi.camera.position[2]};
        const V3 o = tile->origin - eye;
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.u.ax = tile->ax;
        b.u.ay = tile->ay;
        b.levels = render::building_levels(std::max(0.0, length(o) - tile->radius), length(o) + tile->radius, 1, 1);
        b.mesh = gpu;
        in.buildings.push_back(std::move(b));
    }
    timed_frames(state, **r, vi, in, 14.0, state.range(0) == 2);
    state.counters["vertices"] = static_cast<double>(tile->vertices.size());
    state.counters["triangles"] = static_cast<double>(tile->indices.size() / 3);
}
BENCHMARK(BM_CityFrame640)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

// What the street ribbons of many tiles cost the frame: the town centre's (its 25,000 vertices,
// the densest tile of the region) drawn as the ribbons of `n` tiles laid out on the tile grid
// around the town, the nearest first as the frame lists them, seen from 250 m at 640 x 360. The
// argument is the number of tiles drawn: 0, 96 (the old cap) and 512 (the building list's).
void BM_RoadTilesFrame640(benchmark::State& state) {
    const buildings::BuildingTile* tile = town_centre();
    if (tile == nullptr) return state.SkipWithError("the worldbox data set is missing");
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return state.SkipWithError(r.error().c_str());
    const std::pair<TileId, const buildings::BuildingTile*> current[] = {{tile->key, tile}};
    vz::test::take_in_building_tiles(**r, current);
    auto roads = render::road_mesh(**r, tile->key);
    if (!roads) return state.SkipWithError("the tile's streets were not uploaded");
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(53.556, 13.245, 250, 90, -20);
    const V3 eye{vi.camera.position[0], vi.camera.position[1], vi.camera.position[2]};
    const V3 o = tile->origin - eye;
    const V3 up = normalize(tile->origin), east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
    // A tile of zoom 14 is about 1,450 m a side here; rings of tiles outwards from the town's.
    std::vector<std::pair<int, int>> cells;
    for (int j = -12; j <= 12; ++j)
        for (int i = -12; i <= 12; ++i) cells.emplace_back(i, j);
    std::stable_sort(cells.begin(), cells.end(), [](auto a, auto b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    render::FrameInputs in;
    for (std::size_t k = 0; k < static_cast<std::size_t>(state.range(0)) && k < cells.size(); ++k) {
        const V3 c = o + east * (1450.0 * cells[k].first) + north * (1450.0 * cells[k].second);
        in.roads.push_back({roads, {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 0}});
    }
    timed_frames(state, **r, vi, in, 14.0, false);
    state.counters["road_tiles"] = static_cast<double>(std::min(in.roads.size(), render::max_road_draws));
    state.counters["road_vertices"] = static_cast<double>(tile->roads.vertices.size());
}
BENCHMARK(BM_RoadTilesFrame640)->Arg(0)->Arg(96)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

// Arguments: the facade type (-1: no wall) and 1 to cut the close-up detail off.
void BM_FacadeCloseUp640(benchmark::State& state) {
    using namespace buildings;
    const int type = static_cast<int>(state.range(0));
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    const BuildingTile tile = test::wall_tile(f, {-40, -12}, {40, -12}, 50,
                                              90u | static_cast<std::uint32_t>(std::max(type, 0)) << 8 | 200u << 16 | 50u << 24);
    const std::pair<TileId, const BuildingTile*> current[] = {{tile.key, &tile}};
    vz::test::take_in_building_tiles(**r, current);
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(f.lat_deg, f.lon_deg, 8, 0, 10);
    render::FrameInputs in;
    in.has_geometry = true;
    if (type >= 0) {
        render::BuildingDraw b;
        const V3 eye{vi.camera.position[0], vi.camera.position[1], vi.camera.position[2]};
        const V3 o = tile.origin - eye;
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.mesh = render::building_mesh(**r, tile.key);
        in.buildings.push_back(std::move(b));
    }
    timed_frames(state, **r, vi, in, 11.0, state.range(1) != 0);
}
BENCHMARK(BM_FacadeCloseUp640)
    ->Args({-1, 0})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(12);

}  // namespace
