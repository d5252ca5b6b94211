// The carrier fighter's build from its embedded model file: inflating and reading the file,
// and the whole build (parts, bake, finish) with 2 and with all workers.
#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>

#include "aircraft/types.h"
#include "airframe/embedded_build.h"
#include "airframe/model_format.h"

namespace {

using namespace vz::airframe;

void BM_Fa18ModelFile(benchmark::State& state) {
    EmbeddedBuild b = vz::aircraft::fa18::embedded_build();
    for (auto _ : state) benchmark::DoNotOptimize(load_model_pieces(b.short_name, b.member).size());
    state.counters["compressed_bytes"] = static_cast<double>(b.member.size());
}
BENCHMARK(BM_Fa18ModelFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fa18Build(benchmark::State& state) {
    unsigned workers = state.range(0) > 0 ? static_cast<unsigned>(state.range(0))
                                          : std::max(1u, std::thread::hardware_concurrency());
    EmbeddedBuild b = vz::aircraft::fa18::embedded_build();
    std::size_t verts = 0;
    for (auto _ : state) {
        std::vector<ModelPart> parts = embedded_parts(b);
        bake_occlusion(parts, b.bake, workers);
        AircraftModel m = finish_model(std::move(parts));
        verts = 0;
        for (const auto& p : m.parts) verts += p.mesh.vertices.size();
        benchmark::DoNotOptimize(m.parts.front().mesh.vertices.front().col.w);
    }
    state.counters["vertices"] = static_cast<double>(verts);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_Fa18Build)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
