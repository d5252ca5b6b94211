// The object model set built at start-up: every airport model from its primitives, the stalk
// rows, and the packing into one vertex and index list with the draw table (one core).
#include <benchmark/benchmark.h>

#include "main/scene/object_models.h"
#include "render/objects.h"

using namespace vz;

static void BM_ObjectModelSetBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto packed = render::pack_models(main::build_object_models());
        benchmark::DoNotOptimize(packed);
    }
}
BENCHMARK(BM_ObjectModelSetBuild)->Unit(benchmark::kMillisecond);

static void BM_ObjectModelsUnpacked(benchmark::State& state) {
    for (auto _ : state) {
        auto models = main::build_object_models();
        benchmark::DoNotOptimize(models);
    }
}
BENCHMARK(BM_ObjectModelsUnpacked)->Unit(benchmark::kMillisecond);

static void BM_AirportModelsOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto models = airmodels::build_models();
        benchmark::DoNotOptimize(models);
    }
}
BENCHMARK(BM_AirportModelsOnly)->Unit(benchmark::kMillisecond);

// The frame's instance cut and grouping with twice as many entries as are drawn.
static void BM_InstanceBatch(benchmark::State& state) {
    std::vector<ObjectInstance> list(2 * render::max_instances);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].kind = static_cast<std::uint32_t>(i % 55);
        list[i].rows[0][3] = static_cast<float>((i * 7919) % 30000);
    }
    for (auto _ : state) {
        auto b = render::batch_instances(list, 55);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_InstanceBatch)->Unit(benchmark::kMillisecond);
