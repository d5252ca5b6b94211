// The airliner's whole build (parts, bake, finish) with 2 and with all workers, and its
// parts alone; the start builds the chosen type before the first frame.
#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>

#include "aircraft/b747/mod.h"

namespace {

using namespace vz::airframe;
namespace b747 = vz::aircraft::b747;

void BM_B747Build(benchmark::State& state) {
    unsigned workers = state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : std::max(1u, std::thread::hardware_concurrency());
    std::size_t verts = 0;
    for (auto _ : state) {
        std::vector<ModelPart> parts = b747::build_parts();
        bake_occlusion(parts, b747::bake_settings(), workers);
        AircraftModel m = finish_model(std::move(parts));
        verts = 0;
        for (const auto& p : m.parts) verts += p.mesh.vertices.size();
        benchmark::DoNotOptimize(m.parts.front().mesh.vertices.front().col.w);
    }
    state.counters["vertices"] = static_cast<double>(verts);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_B747Build)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_B747Parts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(b747::build_parts().size());
}
BENCHMARK(BM_B747Parts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
