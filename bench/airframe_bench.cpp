// The occlusion bake of a model of about 50,000 vertices with 1, 2 and all workers, the whole
// builds of the nine built-in types, and the parts of the types built in code.
#include <cmath>
#include <thread>

#include <benchmark/benchmark.h>

#include "airframe/bake.h"
#include "airframe/detail.h"
#include "airframe/primitives.h"
#include "airframe/wing.h"
#include "aircraft/b747/mod.h"
#include "aircraft/c172/mod.h"
#include "aircraft/dr400/mod.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

namespace {

using namespace vz::airframe;

WingStation bench_station(float s) {
    float a = std::fabs(s);
    return {{s, 0.0f, -0.5f + 0.35f * a}, 2.5f - 0.3f * a, {0, 0, 1}, {0, 1, 0}, 1.0f};
}

// A fuselage, two wings and three wheels: a fighter-sized model.
std::vector<ModelPart> bench_model() {
    const Finish skin{0, 1, {0.6f, 0.6f, 0.62f}, 0};
    std::vector<ModelPart> parts;
    ModelPart body;
    body.name = "fuselage";
    std::vector<std::vector<LoftPoint>> rows;
    for (int i = 0; i <= 240; ++i) {
        float z = -8.0f + 16.0f * float(i) / 240.0f;
        float r = 0.9f * std::sqrt(std::max(1.0f - (z / 8.0f) * (z / 8.0f), 0.0f)) + 0.02f;
        auto& row = rows.emplace_back();
        for (int c = 0; c <= 128; ++c) {
            float a = ring_angle(c, 128);
            row.push_back({{float(c), z}, {r * std::cos(a), r * std::sin(a), z}, 0});
        }
    }
    loft(body.mesh, skin, rows, true, false);
    parts.push_back(std::move(body));
    StationFn st = bench_station;
    Wing w{st, 0.08f, 0.01f};
    for (float side : {-1.0f, 1.0f}) {
        ModelPart wing;
        wing.name = side < 0 ? "left wing" : "right wing";
        wing_skin(w, wing.mesh, skin, 0.8f * side, 5.5f * side, 60, [](float) { return 0.0f; }, [](float) { return 1.0f; },
                  40, false);
        parts.push_back(std::move(wing));
    }
    ModelPart gear;
    gear.name = "wheels";
    wheel(gear.mesh, {0, -1.6f, -5}, {1, 0, 0}, 0.3f, 0.1f, 0.15f, false);
    wheel(gear.mesh, {-1.6f, -1.6f, 0.6f}, {1, 0, 0}, 0.4f, 0.12f, 0.2f, true);
    wheel(gear.mesh, {1.6f, -1.6f, 0.6f}, {1, 0, 0}, 0.4f, 0.12f, 0.2f, true);
    parts.push_back(std::move(gear));
    return parts;
}

void BM_AirframeBake(benchmark::State& state) {
    const std::vector<ModelPart> model = bench_model();
    std::size_t verts = 0;
    for (const auto& p : model) verts += p.mesh.vertices.size();
    unsigned workers = state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : std::max(1u, std::thread::hardware_concurrency());
    BakeSettings s;  // the fighters' exterior settings
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ModelPart> parts = model;
        state.ResumeTiming();
        bake_occlusion(parts, s, workers);
        benchmark::DoNotOptimize(parts.front().mesh.vertices.front().col.w);
    }
    state.counters["vertices"] = static_cast<double>(verts);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_AirframeBake)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Every built-in type's whole build (parts, bake, finish) with 2 workers and with all (the
// second argument, 0: all): the start builds the chosen type before the first frame, and the
// other types in the background.
struct TypeBuild {
    const char* alias;
    std::vector<ModelPart> (*parts)();
    BakeSettings (*settings)();
};
template <EmbeddedBuild (*B)()>
std::vector<ModelPart> embedded_type_parts() {
    return embedded_parts(B());
}
template <EmbeddedBuild (*B)()>
BakeSettings embedded_type_settings() {
    return B().bake;
}
namespace ac = vz::aircraft;
const TypeBuild type_builds[] = {
    {"c172", &ac::c172::build_parts, &ac::c172::bake_settings},
    {"dr400", &ac::dr400::airframe_parts, &ac::dr400::bake_settings},
    {"b747", &ac::b747::build_parts, &ac::b747::bake_settings},
    {"fa18", &embedded_type_parts<&ac::fa18::embedded_build>, &embedded_type_settings<&ac::fa18::embedded_build>},
    {"f4", &embedded_type_parts<&ac::f4::embedded_build>, &embedded_type_settings<&ac::f4::embedded_build>},
    {"f22", &embedded_type_parts<&ac::f22::embedded_build>, &embedded_type_settings<&ac::f22::embedded_build>},
    {"starship", &embedded_type_parts<&ac::starship::embedded_build>,
     &embedded_type_settings<&ac::starship::embedded_build>},
    {"concorde", &embedded_type_parts<&ac::concorde::embedded_build>,
     &embedded_type_settings<&ac::concorde::embedded_build>},
    {"sr71", &embedded_type_parts<&ac::sr71::embedded_build>, &embedded_type_settings<&ac::sr71::embedded_build>},
};

void BM_AircraftBuild(benchmark::State& state) {
    const TypeBuild& t = type_builds[state.range(0)];
    unsigned workers = state.range(1) > 0 ? static_cast<unsigned>(state.range(1)) : std::max(1u, std::thread::hardware_concurrency());
    const BakeSettings settings = t.settings();
    std::size_t verts = 0;
    for (auto _ : state) {
        std::vector<ModelPart> parts = t.parts();
        bake_occlusion(parts, settings, workers);
        AircraftModel m = finish_model(std::move(parts));
        verts = 0;
        for (const auto& p : m.parts) verts += p.mesh.vertices.size();
        benchmark::DoNotOptimize(m.parts.front().mesh.vertices.front().col.w);
    }
    state.SetLabel(t.alias);
    state.counters["vertices"] = static_cast<double>(verts);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_AircraftBuild)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()  // all workers together
    ->Iterations(2);

// The parts alone, without the bake.
void BM_C172Parts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vz::aircraft::c172::build_parts().size());
}
BENCHMARK(BM_C172Parts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DR400Parts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vz::aircraft::dr400::airframe_parts().size());
}
BENCHMARK(BM_DR400Parts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_B747Parts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vz::aircraft::b747::build_parts().size());
}
BENCHMARK(BM_B747Parts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// What a cabin adds to its type's start: the bake (2 workers) and finish of the airframe's
// parts without the cabin's (0) and with them (1), the parts made untimed; the cabin's own
// parts below. The cabin's cost is the difference plus its parts.
template <class Parts>
void cabin_cost(benchmark::State& state, Parts parts_of, const BakeSettings& settings, std::size_t cabin_parts) {
    const bool with_cabin = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ModelPart> parts = parts_of();
        if (!with_cabin) parts.resize(parts.size() - cabin_parts);
        state.ResumeTiming();
        bake_occlusion(parts, settings, 2);
        AircraftModel m = finish_model(std::move(parts));
        benchmark::DoNotOptimize(m.parts.size());
    }
    state.SetLabel(with_cabin ? "with cabin" : "airframe only");
}

void BM_C172BuildCabinCost(benchmark::State& state) {
    cabin_cost(state, vz::aircraft::c172::build_parts, vz::aircraft::c172::bake_settings(), vz::aircraft::c172::cabin::part_count);
}
BENCHMARK(BM_C172BuildCabinCost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

void BM_Dr400BuildCabinCost(benchmark::State& state) {
    cabin_cost(state, vz::aircraft::dr400::airframe_parts, vz::aircraft::dr400::bake_settings(),
               vz::aircraft::dr400::cabin::part_count);
}
BENCHMARK(BM_Dr400BuildCabinCost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

void BM_Dr400CabinParts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<ModelPart> parts;
        vz::aircraft::dr400::cabin::build(parts);
        benchmark::DoNotOptimize(parts.size());
    }
}
BENCHMARK(BM_Dr400CabinParts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_C172CabinParts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<ModelPart> parts;
        vz::aircraft::c172::cabin::build(parts);
        benchmark::DoNotOptimize(parts.size());
    }
}
BENCHMARK(BM_C172CabinParts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
