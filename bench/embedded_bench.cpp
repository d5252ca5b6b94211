// The carrier fighter's embedded model file: inflating and reading it (its whole build is
// among every type's in airframe_bench.cpp).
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

}  // namespace
