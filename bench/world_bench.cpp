// The World's streaming step in flight over a full quadtree (budget: under 0.5 ms per frame with
// 300 live terrain tiles): every tile the view wants is ready, so the step walks, counts and
// sorts but builds nothing.
#include <benchmark/benchmark.h>

#include "main/world_frame.h"
#include "render/view.h"
#include "scenery/sources.h"
#include "world/world.h"

namespace {

using namespace vz;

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

}  // namespace
