// The composite's pixel classes against the one program that takes every part, in one process
// and turn about, so that a loaded machine weighs on both alike: whole frames at 640 x 360 of
// the sea and the sky from 450 m at noon looking north, and of the same view with a near wall over its lower
// half (a cockpit's panel). Counters: the median frame in ms with the classes and with the one
// program; the difference is the composite's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <epoxy/gl.h>

#include "airframe/primitives.h"
#include "aircraft/aircraft.h"
#include "gl_window.h"
#include "render/composite_classes.h"
#include "render/meshes.h"
#include "render/render.h"
#include "render/view.h"

namespace {

using namespace vz;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// range(0): 0 the sea and the sky, 1 with the near wall.
void BM_CompositeClasses640(benchmark::State& state) {
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return state.SkipWithError(r.error().c_str());
    render::Renderer& rr = **r;
    render::FrameInputs in;
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(45, -4, 450, 0, 0);
    in.globals = render::initial_globals();
    render::fill_view(in.globals, vi, prev);
    auto sun = render::sun_direction(12, 80);
    in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    in.globals.time[2] = 1;
    if (state.range(0) == 1) {
        const aircraft::Spec* spec = aircraft::find_spec("c172");
        if (spec == nullptr) return state.SkipWithError("no c172");
        airframe::ModelPart wall;
        wall.name = "body";
        airframe::rounded_box(wall.mesh, {0, 0, {0.2f, 0.2f, 0.22f}, 0}, {0, 0, 0}, {1, 1, 1}, 0.05f, {});
        std::vector<airframe::ModelPart> parts;
        parts.push_back(std::move(wall));
        auto model = std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
        auto meshes = render::upload_aircraft(*spec, model, rr);
        // 8 m ahead (north), its top just below the view's middle, 40 m wide.
        const auto& g = in.globals;
        render::ObjDraw d;
        for (int k = 0; k < 3; ++k) {
            d.model[k] = 20 * g.east[k];
            d.model[4 + k] = 4 * g.up[k];
            d.model[8 + k] = g.north[k];
            d.model[12 + k] = 9 * g.north[k] - 4.4f * g.up[k];
        }
        d.model[15] = 1;
        d.slot = meshes.part_slots[0];
        in.objects.push_back(d);
    }
    render::render_frame(rr, in);
    glFinish();
    std::vector<double> split, one;
    for (auto _ : state) {
        for (bool whole : {false, true}) {
            render::shade_composite_in_one_draw(rr, whole);
            auto t0 = std::chrono::steady_clock::now();
            render::render_frame(rr, in);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (whole ? one : split).push_back(ms);
        }
    }
    render::shade_composite_in_one_draw(rr, false);
    state.counters["classes_ms"] = median(split);
    state.counters["one_program_ms"] = median(one);
}
BENCHMARK(BM_CompositeClasses640)->Arg(0)->Arg(1)->ArgNames({"wall"})->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
