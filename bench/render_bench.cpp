// Renderer set-up (every module compiled, the tables built), the frame time of the start
// screen and of the empty world at 640 x 360, offscreen, and what switching to a type painted
// from pictures costs the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include <SDL.h>

#include "aircraft/aircraft.h"
#include "airframe/primitives.h"
#include <epoxy/gl.h>

#include "render/paint.h"
#include "render/render.h"
#include "render/scene.h"
#include "render/view.h"
#include "gl_window.h"

namespace {

using namespace vz;


void BM_RenderSetup(benchmark::State& state) {
    SDL_Window* w = bench::gl_window();
    if (w == nullptr) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) {
        auto r = render::setup(w, 4, false, false);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(r->get());
    }
}
BENCHMARK(BM_RenderSetup)->Unit(benchmark::kMillisecond)->Iterations(2);

// A small airframe of `parts` painted boxes, as many draws as an aircraft has parts.
std::vector<render::ObjDraw> box_aircraft(render::Renderer& r, int parts) {
    std::vector<airframe::ModelPart> list;
    for (int i = 0; i < parts; ++i) {
        airframe::ModelPart p;
        p.name = "box";
        airframe::rounded_box(p.mesh, {0, 0, {0.7f, 0.1f, 0.1f}, 0}, {0.3f * static_cast<float>(i % 8), 0, 0},
                              {0.2f, 0.2f, 0.2f}, 0.05f, {});
        list.push_back(std::move(p));
    }
    auto model = std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(list)));
    static render::AircraftMeshes meshes;  // its slots live as long as the renderer's table
    meshes = render::upload_aircraft(*aircraft::find_spec("c172"), model, r);
    std::vector<render::ObjDraw> d(meshes.part_slots.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        // Body y up the local vertical (+x at 0, 0), the nose to the north, 12 m ahead.
        d[i].model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 12, 1};
        d[i].slot = meshes.part_slots[i];
    }
    return d;
}

void frames(benchmark::State& state, bool start_screen, int aircraft_parts = 0) {
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    render::FrameInputs in;
    if (aircraft_parts > 0) in.objects = box_aircraft(**r, aircraft_parts);
    (*r)->encode_seconds = (*r)->submit_seconds = 0;
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    if (start_screen) {
        vi.camera.position = {3.2 * render::planet_radius, 0, 0};
        vi.camera.forward = {0, 1, 0};
    } else {
        vi.camera = render::camera_at(39.6, 27.9, 450, 130, 0);
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        auto sun = render::sun_direction(14.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        in.globals.start[0] = start_screen ? 1.0f : 0.0f;
        in.title = start_screen && std::getenv("VZ_BENCH_NO_TITLE") == nullptr;
        render::render_frame(**r, in);
        benchmark::DoNotOptimize(in.globals.time[0]);
    }
    // Wait for the GPU so the last frame is counted too.
    (void)render::read_final_image(**r);
    // The renderer's own CPU time per frame: recording (encode) and handing over (submit).
    double n_frames = static_cast<double>(std::max<std::uint64_t>(n, 1));
    state.counters["encode_ms"] = 1000.0 * (*r)->encode_seconds / n_frames;
    state.counters["submit_ms"] = 1000.0 * (*r)->submit_seconds / n_frames;
}

void BM_RenderStartScreen640(benchmark::State& s) { frames(s, true); }
void BM_RenderEmptyWorld640(benchmark::State& s) { frames(s, false); }
BENCHMARK(BM_RenderStartScreen640)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RenderEmptyWorld640)->Unit(benchmark::kMillisecond)->Iterations(20);
// An aircraft of 60 parts in front of the camera: the object draws through the G-buffer.
void BM_RenderAircraft640(benchmark::State& s) { frames(s, false, 60); }
BENCHMARK(BM_RenderAircraft640)->Unit(benchmark::kMillisecond)->Iterations(20);

// The Hornet's paint pictures. Blocking: decoded, cut, their chains made and uploaded on the
// frame's thread, as a type switch once did. Ask: what the frame that switches pays now (the
// worker does the rest). Put on: the frame that takes the worker's pictures and uploads them.
enum class PaintStep { Blocking, Ask, PutOn };
void paint_switch(benchmark::State& state, PaintStep step) {
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    const aircraft::Paint* hornet = &*aircraft::find_spec("fa18")->paint;
    render::Scene& scene = render::scene_of(**r);
    for (auto _ : state) {
        if (step == PaintStep::Blocking) {
            benchmark::DoNotOptimize(render::create_paint_texture(hornet).id());
        } else if (step == PaintStep::Ask) {
            render::set_aircraft_paint(**r, hornet);
        } else {
            state.PauseTiming();
            render::set_aircraft_paint(**r, hornet);
            while (!scene.paint_workers.back().done->load()) std::this_thread::yield();
            state.ResumeTiming();
            if (!render::poll_aircraft_paint(**r)) state.SkipWithError("the pictures did not come");
        }
        glFinish();
    }
}
void BM_PaintSwitchBlocking(benchmark::State& s) { paint_switch(s, PaintStep::Blocking); }
void BM_PaintSwitchAsk(benchmark::State& s) { paint_switch(s, PaintStep::Ask); }
void BM_PaintSwitchPutOn(benchmark::State& s) { paint_switch(s, PaintStep::PutOn); }
BENCHMARK(BM_PaintSwitchBlocking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PaintSwitchAsk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PaintSwitchPutOn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
