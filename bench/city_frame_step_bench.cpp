// The city's share of the frame step on the main thread with the building ring full: every
// zoom-14 tile of the worldbox region within the ring's reach of the town centre (as the
// streaming asks for them at 300 m), built and uploaded, each tile's streets at their full 520
// cars. One frame: the street cars' motion, their instances and the parked cars, the building,
// road and tree draw lists, and the renderer's recording and hand-over of those draws (the
// GPU's own work is waited for outside the figure). Per stage in ms, of the wall clock and of
// the main thread's own CPU time (the `_cpu` figures: those hold when other programs share the
// core).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include <epoxy/gl.h>

#include "town_tiles.h"
#include "gl_window.h"
#include "buildings/tile.h"
#include "main/frame/street_traffic.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "render/view.h"
#include "roads/cars.h"
#include "scenery/features.h"
#include "scenery/tile_id.h"
#include "world/world.h"
#include "../tests/building_uploads.h"

namespace {

using namespace vz;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr double ring_lat = 53.556, ring_lon = 13.245, ring_above = 300;

// The full ring around the town centre, its tiles built and their streets at the cap.
struct FullRing {
    render::CameraView cam;
    V3 eye;
    world::World w = world::new_world(sources::TilePool{}, 17);
    std::size_t cars = 0, footprints = 0;
    std::vector<std::pair<TileId, const buildings::BuildingTile*>> built;
};

std::unique_ptr<FullRing> full_ring() {
    constexpr double lat = ring_lat, lon = ring_lon, above = ring_above;
    auto out = std::make_unique<FullRing>();
    out->cam = render::camera_at(lat, lon, above, 90, -10);
    const render::CameraView& cam = out->cam;
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    out->eye = eye;

    // The ring the streaming keeps at this height: tiles whose middle lies within its radius
    // and one tile width of the eye.
    constexpr double deg = 0.017453292519943295;
    const auto xy = tiles::mercator_xy(lat * deg, lon * deg);
    const TileId centre = tiles::tile_containing(xy.fx, xy.fy, tiles::building_zoom);
    const double width = tiles::tile_ground_width(tiles::building_zoom, centre.y);
    const double ring = std::min(0.6 * above + 4500, 7500.0);
    const int n = static_cast<int>(std::ceil(ring / width));
    std::vector<TileId> keys;
    for (int dy = -n; dy <= n; ++dy)
        for (int dx = -n; dx <= n; ++dx) {
            const TileId key{tiles::building_zoom, static_cast<std::uint32_t>(static_cast<int>(centre.x) + dx),
                             static_cast<std::uint32_t>(static_cast<int>(centre.y) + dy)};
            const auto b = tiles::tile_bounds(key);
            const auto m = tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, 0);
            const V3 mid{m.x, m.y, m.z};
            if (length(mid - eye) <= ring + width) keys.push_back(key);
        }
    // Built side by side: the set-up is not what is measured.
    std::vector<std::future<std::shared_ptr<buildings::BuildingTile>>> jobs;
    for (const TileId key : keys) jobs.push_back(std::async(std::launch::async, bench::town_tile, key));

    world::World& w = out->w;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto tile = jobs[i].get();
        if (!tile) continue;
        auto e = std::make_unique<world::BuildingEntry>();
        e->origin = tile->origin;
        e->radius = tile->radius;
        e->has_geometry = true;
        e->cars = cars::spawn_cars(tile->roads.network, keys[i]);
        // Full: every tile at the cap, the extra cars spread over its roads.
        for (std::uint32_t k = static_cast<std::uint32_t>(e->cars.size()); k < 520 && !tile->roads.network.roads.empty(); ++k) {
            cars::Car c;
            if (cars::pick_spawn_road(tile->roads.network.roads, c, k * 2654435761u)) e->cars.push_back(c);
        }
        out->cars += e->cars.size();
        out->footprints += tile->footprints.size();
        e->tile = std::move(tile);
        out->built.emplace_back(keys[i], e->tile.get());
        w.drawn_buildings.push_back(keys[i]);
        w.building_visible.push_back(true);  // the worst case: no tile culled
        w.buildings[keys[i]] = std::move(e);
    }
    w.frustum = main::view_planes(cam, 16.0 / 9.0);
    return out;
}

// The street cars' two stages of the frame step alone, without a renderer: quick to run while
// tuning them.
void BM_CityStreetCarsFullRing(benchmark::State& st) {
    static const std::unique_ptr<FullRing> ring = full_ring();
    if (ring->built.empty()) return st.SkipWithError("the worldbox data set is missing");
    world::World& w = ring->w;
    using Clock = std::chrono::steady_clock;
    double motion = 0, instances = 0, motion_cpu = 0, instances_cpu = 0;
    std::size_t drawn = 0, frames = 0;
    std::vector<ObjectInstance> out;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        const double c0 = thread_seconds();
        main::step_street_cars(w, ring->eye, 1.0f / 60);
        const auto t1 = Clock::now();
        const double c1 = thread_seconds();
        out.clear();
        main::push_street_instances(w, ring->eye, 12.0, out);
        const auto t2 = Clock::now();
        const double c2 = thread_seconds();
        motion += std::chrono::duration<double>(t1 - t0).count();
        instances += std::chrono::duration<double>(t2 - t1).count();
        motion_cpu += c1 - c0;
        instances_cpu += c2 - c1;
        drawn = out.size();
        ++frames;
    }
    const double k = 1000.0 / static_cast<double>(std::max<std::size_t>(frames, 1));
    st.counters["car_motion_ms"] = motion * k;
    st.counters["car_instances_ms"] = instances * k;
    st.counters["car_motion_cpu_ms"] = motion_cpu * k;
    st.counters["car_instances_cpu_ms"] = instances_cpu * k;
    st.counters["cars"] = static_cast<double>(ring->cars);
    st.counters["drawn_cars"] = static_cast<double>(drawn);
}
BENCHMARK(BM_CityStreetCarsFullRing)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_CityFrameStepFullRing(benchmark::State& st) {
    const std::unique_ptr<FullRing> ring = full_ring();
    if (ring->built.empty()) return st.SkipWithError("the worldbox data set is missing");
    world::World& w = ring->w;
    const render::CameraView& cam = ring->cam;
    const V3 eye = ring->eye;
    const auto& built = ring->built;
    const std::size_t cars = ring->cars, footprints = ring->footprints;

    SDL_Window* win = bench::gl_window();
    if (win == nullptr) return st.SkipWithError("no offscreen window");
    auto r = render::setup(win, 4, false, false);
    if (!r) return st.SkipWithError(r.error().c_str());
    // The renderer takes a few new tiles a frame.
    for (std::size_t i = 0; i < built.size(); i += 4) vz::test::take_in_building_tiles(**r, built);

    using Clock = std::chrono::steady_clock;
    double motion = 0, instances = 0, lists = 0, motion_cpu = 0, instances_cpu = 0, lists_cpu = 0;
    double building_lists_cpu = 0, road_lists_cpu = 0;
    std::size_t drawn_cars = 0, building_draws = 0, tree_draws = 0;
    std::uint64_t frame_no = 0;
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = cam;
    vi.render_w = (*r)->render_width;
    vi.render_h = (*r)->render_height;
    auto frame = [&] {
        render::FrameInputs in;
        const auto t0 = Clock::now();
        const double c0 = thread_seconds();
        main::step_street_cars(w, eye, 1.0f / 60);
        const auto t1 = Clock::now();
        const double c1 = thread_seconds();
        main::push_street_instances(w, eye, 12.0, in.instances);
        const auto t2 = Clock::now();
        const double c2 = thread_seconds();
        in.buildings = main::building_draws(w, **r, eye);
        const double cb = thread_seconds();
        in.roads = main::road_draws(w, **r, eye);
        const double cr = thread_seconds();
        in.trees = main::tree_draws(w, **r, eye);
        const auto t3 = Clock::now();
        const double c3 = thread_seconds();
        drawn_cars = in.instances.size();
        building_draws = in.buildings.size();
        tree_draws = in.trees.size();
        in.globals = render::initial_globals();
        vi.frame_counter = frame_no++;
        render::fill_view(in.globals, vi, prev);
        const auto sun = render::sun_direction(12.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        in.has_geometry = true;
        render::render_frame(**r, in);
        motion += std::chrono::duration<double>(t1 - t0).count();
        instances += std::chrono::duration<double>(t2 - t1).count();
        lists += std::chrono::duration<double>(t3 - t2).count();
        motion_cpu += c1 - c0;
        instances_cpu += c2 - c1;
        lists_cpu += c3 - c2;
        building_lists_cpu += cb - c2;
        road_lists_cpu += cr - cb;
    };
    // A software driver turns each pipeline into code at its first draw: a few frames first.
    for (int i = 0; i < 3; ++i) {
        frame();
        glFinish();
    }
    motion = instances = lists = motion_cpu = instances_cpu = lists_cpu = building_lists_cpu = road_lists_cpu = 0;
    frame_no = 0;
    (*r)->encode_seconds = (*r)->submit_seconds = 0;
    for (auto _ : st) {
        frame();
        st.PauseTiming();
        glFinish();
        st.ResumeTiming();
    }
    const double k = 1000.0 / static_cast<double>(std::max<std::uint64_t>(frame_no, 1));
    st.counters["car_motion_ms"] = motion * k;
    st.counters["car_instances_ms"] = instances * k;
    st.counters["draw_lists_ms"] = lists * k;
    st.counters["step_ms"] = (motion + instances + lists) * k;
    st.counters["car_motion_cpu_ms"] = motion_cpu * k;
    st.counters["car_instances_cpu_ms"] = instances_cpu * k;
    st.counters["draw_lists_cpu_ms"] = lists_cpu * k;
    st.counters["building_lists_cpu_ms"] = building_lists_cpu * k;
    st.counters["road_lists_cpu_ms"] = road_lists_cpu * k;
    st.counters["tree_lists_cpu_ms"] = (lists_cpu - building_lists_cpu - road_lists_cpu) * k;
    st.counters["step_cpu_ms"] = (motion_cpu + instances_cpu + lists_cpu) * k;
    st.counters["encode_ms"] = (*r)->encode_seconds * k;
    st.counters["submit_ms"] = (*r)->submit_seconds * k;
    st.counters["tiles"] = static_cast<double>(built.size());
    st.counters["footprints"] = static_cast<double>(footprints);
    st.counters["cars"] = static_cast<double>(cars);
    st.counters["drawn_cars"] = static_cast<double>(drawn_cars);
    st.counters["building_draws"] = static_cast<double>(building_draws);
    st.counters["tree_draws"] = static_cast<double>(tree_draws);
    w.buildings.clear();
    r->reset();
}
BENCHMARK(BM_CityFrameStepFullRing)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
