// What the trees cost the sun's shadows: 48 cells of 120 trees from 30 m to 2.4 km ahead of a
// low camera, cast into the three cascades and not drawn in the view, so the frame's difference
// between the arguments is the shadow stage's. Argument 0 gives the cascades the runs the frame
// step used to make (the cell's level in the nearest, the simple models shared by the two
// wider ones); argument 1 the runs it makes now (each tree its own level in the nearest and
// widest, the middle one whole cells with one simple model through "tree shadow fixed").
// Argument 2 draws no tree into the shadows, for the base of the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <epoxy/gl.h>

#include "core/geo.h"
#include "gl_window.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "render/shadows.h"
#include "render/view.h"
#include "trees/models.h"
#include "trees/placement.h"

namespace {

using namespace vz;

void BM_TreeShadows(benchmark::State& state) {
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    constexpr double lat = 47.0, lon = 8.0;
    const V3 origin = geo::ecef_deg(lat, lon, 400);
    V3 up, east, north;
    up = origin / length(origin);
    east = normalize(cross(V3{0, 0, 1}, up));
    north = cross(up, east);
    trees::TreePlacement tp;
    render::TreeDraw d;
    d.in_view = false;
    constexpr int cells = 48, per_cell = 120;
    std::uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int c = 0; c < cells; ++c) {
        const double dist = 30 * std::pow(80.0, c / double(cells - 1));  // 30 m .. 2.4 km
        const double side = 0.3 * (next() - 0.5) * dist;
        const V3 centre = north * dist + east * side;
        const std::uint32_t first = static_cast<std::uint32_t>(tp.trees.size());
        for (int i = 0; i < per_cell; ++i) {
            const V3 p = centre + east * (60 * (next() - 0.5)) + north * (60 * (next() - 0.5));
            trees::TreeInstance t;
            t.x = static_cast<float>(p.x), t.y = static_cast<float>(p.y), t.z = static_cast<float>(p.z);
            t.size = static_cast<float>(0.8 + 0.4 * next());
            t.turn = static_cast<float>(6.28 * next());
            tp.trees.push_back(t);
        }
        const double nearest = std::max(0.0, dist - 42), farthest = dist + 42;
        const std::uint32_t species = 3, level = render::tree_level(nearest);
        if (state.range(0) == 0) {
            if (nearest < 377) d.shadow.push_back({render::tree_model(species, level), first, per_cell, 1});
            if (nearest < 2175) d.shadow.push_back({render::tree_model(species, std::max(level, 3u)), first, per_cell, 6});
        } else if (state.range(0) == 1) {
            main::tree_shadow_runs(species, first, per_cell, nearest, farthest, d.shadow);
        }
    }
    d.tile = render::make_tree_tile(tp);
    render::ViewInputs vi;
    vi.render_w = 320;
    vi.render_h = 180;
    vi.camera = render::camera_at(lat, lon, 430, 0, -8);
    const V3 eye{vi.camera.position[0], vi.camera.position[1], vi.camera.position[2]};
    const V3 o = origin - eye;
    d.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
    render::PreviousView prev;
    render::FrameInputs in;
    in.has_geometry = true;
    in.trees.push_back(std::move(d));
    const render::DVec3 sun = render::sun_direction(9.0, 170);
    std::uint64_t n = 0;
    for (auto _ : state) {
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        render::ShadowInputs si;
        si.sun = sun;
        si.camera = vi.camera.position;
        si.centre = vi.camera.position;
        si.plane_centre = vi.camera.position;
        si.side = (*r)->shadow_map_size;
        si.on = true;
        const auto f = render::shadow_frame(si);
        in.cascades = f.slots;
        render::apply_shadow_globals(in.globals, f);
        auto t0 = std::chrono::steady_clock::now();
        render::render_frame(**r, in);
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["trees"] = static_cast<double>(tp.trees.size());
}
BENCHMARK(BM_TreeShadows)->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
