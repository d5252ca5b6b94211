// What each fighter cockpit adds to the start of its type: building the cockpit's parts and
// baking their occlusion with the nose skin over them, on 2 workers as on a small machine.
#include <iterator>

#include <benchmark/benchmark.h>

#include "aircraft/f4/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "aircraft/types.h"
#include "airframe/bake.h"
#include "airframe/embedded_build.h"

namespace {

using namespace vz::airframe;

struct CockpitType {
    const char* name;
    void (*build)(std::vector<ModelPart>&);
    EmbeddedBuild (*exterior)();
};
const CockpitType types[] = {
    {"fa18", &vz::aircraft::fa18::pit::build, &vz::aircraft::fa18::embedded_build},
    {"f4", &vz::aircraft::f4::pit::build, &vz::aircraft::f4::embedded_build},
    {"sr71", &vz::aircraft::sr71::pit::build, &vz::aircraft::sr71::embedded_build},
    {"f22", &vz::aircraft::f22::pit::build, &vz::aircraft::f22::embedded_build},
    {"concorde", &vz::aircraft::concorde::pit::build, &vz::aircraft::concorde::embedded_build},
};
constexpr int last_type = static_cast<int>(std::size(types)) - 1;

void BM_FighterCockpitBuildAndBake(benchmark::State& state) {
    const CockpitType& type = types[static_cast<std::size_t>(state.range(0))];
    // The nose skin and canopy frame whole: a little more occluder than the model build's band.
    std::vector<ModelPart> skins;
    for (ModelPart& p : embedded_parts(type.exterior()))
        if (p.name == "nose section" || p.name == "canopy frame") skins.push_back(std::move(p));
    std::size_t vertices = 0;
    for (auto _ : state) {
        std::vector<ModelPart> parts;
        type.build(parts);
        vertices = 0;
        for (const ModelPart& p : parts) vertices += p.mesh.vertices.size();
        bake_occlusion(parts, skins, cockpit_bake_settings(), 2);
        benchmark::DoNotOptimize(parts.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetLabel(type.name);
}
// CPU is the whole process's time, all workers together: half of it is about what two idle
// cores take when the machine is busy and the real time says little.
BENCHMARK(BM_FighterCockpitBuildAndBake)
    ->DenseRange(0, last_type)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

void BM_FighterCockpitParts(benchmark::State& state) {
    const CockpitType& type = types[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        std::vector<ModelPart> parts;
        type.build(parts);
        benchmark::DoNotOptimize(parts.size());
    }
    state.SetLabel(type.name);
}
BENCHMARK(BM_FighterCockpitParts)->DenseRange(0, last_type)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
