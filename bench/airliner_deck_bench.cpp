// What the airliner's flight deck adds to its type's start: building the deck's parts and
// baking their occlusion under the nose skin, on 2 workers as on a small machine; and the
// deck's parts alone.
#include <benchmark/benchmark.h>

#include "aircraft/b747/deck/deck.h"
#include "aircraft/b747/mod.h"

namespace {

using vz::airframe::ModelPart;

void BM_AirlinerDeckBuildAndBake(benchmark::State& state) {
    const std::vector<ModelPart> airframe = vz::aircraft::b747::build_parts();
    std::size_t vertices = 0;
    for (auto _ : state) {
        std::vector<ModelPart> deck = vz::aircraft::b747::baked_deck(airframe, 2);
        vertices = 0;
        for (const ModelPart& p : deck) vertices += p.mesh.vertices.size();
        benchmark::DoNotOptimize(deck.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
// CPU is the whole process's time, both workers together.
BENCHMARK(BM_AirlinerDeckBuildAndBake)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

void BM_AirlinerDeckParts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<ModelPart> parts;
        vz::aircraft::b747::deck::build(parts);
        benchmark::DoNotOptimize(parts.size());
    }
}
BENCHMARK(BM_AirlinerDeckParts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
