// The destruction's cost on one core: shattering a 60 m tower, and the frame that follows it
// (the update of its pieces over flat ground while they fall, and their draw instances) at
// three moments: while the upper part leans, as it comes down, and with the rubble at rest.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "core/geo.h"
#include "destruct/destruct.h"

namespace {

using namespace vz;

destruct::BuildingFootprint tower() {
    destruct::BuildingFootprint b;
    const V3 c = geo::ecef(0.8, 0.1, 0);
    V3 up, east, north;
    destruct::local_frame(c, up, east, north);
    for (auto [x, y] : {std::pair{-15.0, -10.0}, {15.0, -10.0}, {15.0, 10.0}, {-15.0, 10.0}}) {
        const V3 p = c + east * x + north * y;
        b.outline.push_back(p / length(p) * destruct::earth_radius);
    }
    b.base = 0, b.top = 60, b.ground = 0;
    return b;
}

struct Scene {
    destruct::Destruction d = destruct::make_destruction(4242);
    std::vector<destruct::DebrisParticle> out;
    plane::FlatWorld ground{0};
    V3 camera;
    Scene() {
        const auto b = tower();
        const V3 impact = geo::ecef(0.8, 0.1, 40);
        destruct::shatter(d, std::span(&b, 1), impact, {0, 0, -80}, 2.0 * 30000 * 36000, out);
        camera = geo::ecef(0.8, 0.1, 0) + V3{300, 0, 0};
    }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 30); ++i) {
            out.clear();
            destruct::update(d, 1.0f / 30, ground, out);
        }
    }
};

void BM_ShatterTower(benchmark::State& state) {
    const auto b = tower();
    const V3 impact = geo::ecef(0.8, 0.1, 40);
    std::size_t pieces = 0;
    for (auto _ : state) {
        destruct::Destruction d = destruct::make_destruction(4242);
        std::vector<destruct::DebrisParticle> out;
        destruct::shatter(d, std::span(&b, 1), impact, {0, 0, -80}, 2.0 * 30000 * 36000, out);
        pieces = d.pieces.size();
        benchmark::DoNotOptimize(d.pieces.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_ShatterTower)->Unit(benchmark::kMillisecond);

// One frame (update and instances) after `state.range(0)` seconds of the collapse.
void BM_TowerFrame(benchmark::State& state) {
    Scene s;
    s.run(static_cast<double>(state.range(0)));
    std::vector<ObjectInstance> instances;
    std::size_t moving = 0;
    for (auto _ : state) {
        state.PauseTiming();
        destruct::Destruction copy = s.d;
        state.ResumeTiming();
        s.out.clear();
        destruct::update(copy, 1.0f / 30, s.ground, s.out);
        instances.clear();
        destruct::piece_instances(copy, s.camera, instances);
        benchmark::DoNotOptimize(instances.data());
        moving = static_cast<std::size_t>(std::count_if(copy.pieces.begin(), copy.pieces.end(),
                                                        [](const destruct::WreckPiece& p) { return p.state == 1; }));
    }
    state.counters["pieces"] = static_cast<double>(s.d.pieces.size());
    state.counters["moving"] = static_cast<double>(moving);
    state.counters["instances"] = static_cast<double>(instances.size());
}
BENCHMARK(BM_TowerFrame)->Arg(1)->Arg(6)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
