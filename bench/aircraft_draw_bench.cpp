// The flown aircraft's own model through a whole frame over an empty world, as the flight draws
// it from the cockpit and from the chase camera: the light single's and the airliner's whole
// models, each part one draw in its pose, at 640 x 360 with the Low preset's render scale and
// two samples. Without the aircraft (the last argument 0) the frame's own cost shows, which the
// aircraft's is the difference from. The time is the frame's; "cpu_ms" is the process's CPU time
// per frame, all rasteriser threads together, which a loaded machine disturbs less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "aircraft/aircraft.h"
#include "airframe/poses.h"
#include "render/render.h"
#include "render/view.h"
#include "gl_window.h"

namespace {

using namespace vz;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Built {
    const aircraft::Spec* spec = nullptr;
    std::shared_ptr<const airframe::AircraftModel> model;
};

const Built& built(int type) {
    static Built b[2];
    Built& x = b[type];
    if (!x.model) {
        x.spec = aircraft::find_spec(type == 0 ? "c172" : "b747");
        if (x.spec) x.model = std::make_shared<const airframe::AircraftModel>(x.spec->build());
    }
    return x;
}

// The draws of the model with the camera at (0, 0) on the ground looking north along the
// horizon: the eye at the type's cockpit eye point, or the aircraft ahead and below the camera.
std::vector<render::ObjDraw> draws(const Built& b, const render::AircraftMeshes& meshes, bool cockpit) {
    const aircraft::Spec& spec = *b.spec;
    // Body x to the east (+y at 0, 0), body y up (+x), body z to the south (the nose north).
    airframe::Mat4 body = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    if (cockpit) {
        const auto& e = *spec.eye_point;
        body[12] = -e[1];
        body[13] = -e[0];
        body[14] = e[2];
    } else {
        const float d = static_cast<float>(spec.chase_distance);
        body[12] = -0.19f * d;
        body[14] = d;
    }
    airframe::PoseInputs in;
    in.gear = 1;
    in.gear_down_cmd = true;
    const auto poses = airframe::part_poses(in, b.model->parts);
    std::vector<render::ObjDraw> out;
    for (std::size_t i = 0; i < b.model->parts.size(); ++i) {
        const airframe::ModelPart& p = b.model->parts[i];
        if (p.visibility != airframe::VIS_ALWAYS && p.visibility != airframe::VIS_SLOW_PROP) continue;
        render::ObjDraw d;
        d.model = airframe::mat_mul(body, poses[i]);
        d.glow = {0, static_cast<float>(spec.id), 0, 0};
        d.slot = meshes.part_slots[i];
        d.cut = meshes.cut[i] ? 1 : 0;
        d.glass = p.apart ? 1 : 0;
        out.push_back(d);
    }
    return out;
}

// Arguments: the type (0 the light single, 1 the airliner), the view (0 the cockpit, 1 the
// chase camera) and whether the aircraft is drawn.
void BM_AircraftFrame640Low(benchmark::State& state) {
    const Built& b = built(static_cast<int>(state.range(0)));
    const bool cockpit = state.range(1) == 0, drawn = state.range(2) != 0;
    state.SetLabel(std::string(state.range(0) == 0 ? "c172" : "b747") + (cockpit ? " cockpit" : " chase") +
                   (drawn ? "" : " without the aircraft"));
    if (!b.model) return state.SkipWithError("no such type");
    SDL_Window* w = bench::gl_window();
    auto r = w ? render::setup(w, 2, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return state.SkipWithError(r.error().c_str());
    (*r)->render_scale = 0.6f;
    render::resize(**r);
    const render::AircraftMeshes meshes = render::upload_aircraft(*b.spec, b.model, **r);
    render::FrameInputs in;
    if (drawn) in.objects = draws(b, meshes, cockpit);
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = (*r)->render_width;
    vi.render_h = (*r)->render_height;
    vi.camera = render::camera_at(0, 0, 450, 0, 0);
    vi.camera.near = cockpit ? 0.05 : 0.25;
    std::uint64_t n = 0;
    // The first frames compile the programs and fill the histories.
    auto frame = [&] {
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        auto sun = render::sun_direction(12.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 0.5f;
        in.globals.quality[0] = 1.0f;
        render::render_frame(**r, in);
        (void)render::read_final_image(**r);
    };
    for (int i = 0; i < 3; ++i) frame();
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = process_cpu_seconds();
        frame();
        cpu += process_cpu_seconds() - c0;
    }
    state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AircraftFrame640Low)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

}  // namespace
