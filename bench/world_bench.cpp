// The World's streaming step in flight over a full quadtree (budget: under 0.5 ms per frame with
// 300 live terrain tiles): every tile the view wants is ready, so the step walks, counts and
// sorts but builds nothing. And the whole frame's CPU cost on such a flight, per stage (budget:
// under 4 ms for the frame step's streaming and draw list with the renderer's encode and submit).
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>

#include <SDL.h>
#include <epoxy/gl.h>

#include "../tests/terrain_fixture.h"
#include "town_tiles.h"
#include "buildings/tile.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/view.h"
#include "scenery/sources.h"
#include "world/world.h"

namespace {

using namespace vz;

// The calling thread's processor time (s).
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A ready entry standing for a finished tile, placed where the tile is.
std::unique_ptr<world::TerrainEntry> ready_entry(TileId key, std::uint64_t frame) {
    auto e = std::make_unique<world::TerrainEntry>();
    e->heights.assign(sources::terrain_samples, 60.0f);
    e->water.assign(sources::terrain_samples, 0);
    e->waves.assign(sources::terrain_samples, 0.0f);
    auto b = tiles::tile_bounds(key);
    auto c = tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, 60);
    e->origin = {c.x, c.y, c.z};
    e->radius = tiles::tile_ground_width(key.z, key.y);
    e->last_used = frame;
    return e;
}

// Streams once and readies every tile asked for, until the view asks for nothing more.
void fill_quadtree(world::World& w, V3 eye, const world::Frustum& planes) {
    for (int round = 0; round < 64; ++round) {
        world::update_streaming(w, eye, planes);
        if (w.requests.empty()) return;
        for (const world::TileRequest& r : w.requests) {
            if (r.packed_zoom & (world::refresh_bit | world::building_bit)) continue;
            TileId key{r.packed_zoom, r.x, r.y};
            auto& slot = w.terrain[key];
            slot.state = world::SlotState::Ready;
            slot.entry = ready_entry(key, w.frame);
        }
    }
}

void BM_UpdateStreaming(benchmark::State& st) {
    // No workers: the step runs on the main thread alone, as in the frame.
    world::World w = world::new_world(sources::TilePool{}, 17);
    w.buildings_enabled = false;
    w.airfields_enabled = false;
    w.split_threshold = static_cast<double>(st.range(0)) / 100.0;
    // Over Neubrandenburg at 1500 m, looking north and 10 degrees down.
    render::CameraView cam = render::camera_at(53.5574, 13.2603, 1500, 0, -10);
    V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    world::Frustum planes = main::view_planes(cam, 16.0 / 9.0);
    fill_quadtree(w, eye, planes);
    for (auto _ : st) {
        world::update_streaming(w, eye, planes);
        benchmark::DoNotOptimize(w.visible_tiles.data());
    }
    st.counters["live_tiles"] = static_cast<double>(w.terrain.size());
    st.counters["drawn"] = static_cast<double>(w.visible_tiles.size() + w.near_tiles.size());
    st.counters["requests"] = static_cast<double>(w.requests.size());
}
// The split threshold x 100: 62 is the program's own (about 500 live tiles, 300 drawn); a higher
// one keeps fewer tiles, a lower one many more.
BENCHMARK(BM_UpdateStreaming)->Arg(62)->Arg(100)->Arg(30)->Unit(benchmark::kMicrosecond);

// One frame of a flight over the town at about 300 drawn tiles, on the CPU: the World's
// streaming step, the terrain draw list (main and far lists), and the renderer's recording
// (encode) and hand-over (submit) of the frame. The GPU's own work is waited for outside the
// timed part, so the figure is what the frame costs the main thread. Per stage in ms.
// encode_ms is wall time: on a software rasteriser it includes waiting for the rasteriser
// threads. render_cpu_ms is the main thread's own processor time in the renderer (on such a
// driver the vertex work and triangle set-up of every draw run there), frame_ms the whole
// frame with the GPU's work, and gbuffer_triangles the terrain triangles the G-buffer gets.
void BM_FlightFrameCpu(benchmark::State& st) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // A small picture: the recording costs the same, the software rasteriser much less.
    SDL_Window* win = SDL_CreateWindow("flight bench", 0, 0, 160, 90, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (win == nullptr) return st.SkipWithError("no offscreen window");
    auto r = render::setup(win, 4, false, false);
    if (!r) return st.SkipWithError(r.error().c_str());
    world::World w = world::new_world(sources::TilePool{}, 17);
    w.buildings_enabled = false;
    w.airfields_enabled = false;
    render::CameraView cam = render::camera_at(53.5574, 13.2603, 1500, 0, -10);
    V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    world::Frustum planes = main::view_planes(cam, 16.0 / 9.0);
    fill_quadtree(w, eye, planes);
    // Every tile draws the same uploaded grid: the GPU objects are shared, the draws are not.
    const TileId any{14, 8795, 5294};
    auto tile = test::flat_tile(any, {60, 110, 50});
    if (auto ok = render::upload_terrain_tile(**r, any, *tile); !ok) return st.SkipWithError(ok.error().c_str());
    auto gpu = render::terrain_tile(**r, any);
    main::GpuTileLookup lookup = [&](TileId) { return gpu; };
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = cam;
    vi.render_w = (*r)->render_width;
    vi.render_h = (*r)->render_height;
    using Clock = std::chrono::steady_clock;
    double streaming = 0, draw_list = 0, render_cpu = 0;
    std::size_t drawn = 0, far = 0, triangles = 0;
    std::uint64_t n = 0;
    auto frame = [&] {
        auto t0 = Clock::now();
        world::update_streaming(w, eye, planes);
        auto t1 = Clock::now();
        auto f = main::terrain_frame(w, lookup, eye);
        auto t2 = Clock::now();
        render::FrameInputs in;
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        auto sun = render::sun_direction(12.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        drawn = f.draws.size();
        far = f.far.size();
        triangles = 0;
        for (const render::TerrainDraw& d : f.draws) triangles += render::gbuffer_triangles(d);
        in.terrain = std::move(f.draws);
        in.terrain_far = std::move(f.far);
        in.light_cover = std::move(f.cover);
        in.has_geometry = true;
        const double c0 = thread_seconds();
        render::render_frame(**r, in);
        render_cpu += thread_seconds() - c0;
        streaming += std::chrono::duration<double>(t1 - t0).count();
        draw_list += std::chrono::duration<double>(t2 - t1).count();
    };
    // A software driver turns each pipeline into code at its first draw, which takes seconds:
    // a few frames first, so that the figure is the steady frame's.
    for (int i = 0; i < 3; ++i) {
        frame();
        glFinish();
    }
    streaming = draw_list = render_cpu = 0;
    n = 0;
    (*r)->encode_seconds = (*r)->submit_seconds = 0;
    double whole = 0;
    for (auto _ : st) {
        const auto w0 = Clock::now();
        frame();
        st.PauseTiming();
        glFinish();  // the GPU's work of this frame, outside the figure
        whole += std::chrono::duration<double>(Clock::now() - w0).count();
        st.ResumeTiming();
    }
    const double k = 1000.0 / static_cast<double>(std::max<std::uint64_t>(n, 1));
    st.counters["streaming_ms"] = streaming * k;
    st.counters["draw_list_ms"] = draw_list * k;
    st.counters["encode_ms"] = (*r)->encode_seconds * k;
    st.counters["submit_ms"] = (*r)->submit_seconds * k;
    st.counters["cpu_ms"] = (streaming + draw_list + (*r)->encode_seconds + (*r)->submit_seconds) * k;
    st.counters["render_cpu_ms"] = render_cpu * k;
    st.counters["frame_ms"] = whole * k;
    st.counters["gbuffer_triangles"] = static_cast<double>(triangles);
    st.counters["drawn_tiles"] = static_cast<double>(drawn);
    st.counters["far_tiles"] = static_cast<double>(far);
    st.counters["live_tiles"] = static_cast<double>(w.terrain.size());
    r->reset();
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_FlightFrameCpu)->Unit(benchmark::kMillisecond)->Iterations(20);

// The building under a point, as the contact probes ask it at every step near buildings: 4096
// points over the worldbox town-centre tile (1,067 buildings), by the tile's footprint grid
// (argument 1) or by the walk over every footprint (0, the tile without its grid).
void BM_BuildingAt(benchmark::State& st) {
    const TileId town{14, 8795, 5294};
    auto tile = bench::town_tile(town);
    if (!tile) return st.SkipWithError("the worldbox data set is missing");
    if (st.range(0) == 0) tile->footprint_grid = {};
    auto [tx, rx] = Channel<sources::TileResult>::make();
    sources::TilePool pool;
    pool.results = std::move(rx);
    world::World w = world::new_world(std::move(pool), 17);
    w.buildings[town] = nullptr;
    w.in_flight = 1;
    (void)tx.send(sources::BuildingResult{town, tile});
    for (int step = 0; step < 8 && !w.buildings.at(town); ++step) world::take_results(w);
    if (!w.buildings.at(town)) return st.SkipWithError("the tile was not taken in");
    std::vector<std::pair<double, double>> points;
    const double n = std::ldexp(1.0, town.z);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            const double u = (i + 0.5) / 64, v = (j + 0.5) / 64;
            points.emplace_back(std::atan(std::sinh(std::numbers::pi * (1 - 2 * (town.y + v) / n))),
                                ((town.x + u) / n * 2 - 1) * std::numbers::pi);
        }
    std::size_t hits = 0;
    for (auto _ : st)
        for (const auto& [lat, lon] : points) hits += world::building_at(w, lat, lon).has_value();
    benchmark::DoNotOptimize(hits);
    st.counters["footprints"] = static_cast<double>(tile->footprints.size());
    st.counters["ns_per_probe"] = benchmark::Counter(static_cast<double>(points.size()) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildingAt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
