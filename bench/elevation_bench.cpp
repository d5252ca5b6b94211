// Elevation: one real terrarium tile decoded (budget: under 2 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench_paths.h"
#include "scenery/elevation.h"

namespace {

void BM_TerrariumDecode(benchmark::State& st) {
    auto p = vz::bench::shared_data_dir() / "worldbox/terrarium/14/8797/5291.png";
    std::ifstream in(p, std::ios::binary);
    std::string png{std::istreambuf_iterator<char>(in), {}};
    if (png.empty()) {
        st.SkipWithError("no worldbox terrarium tile");
        return;
    }
    for (auto _ : st) {
        auto g = vz::sources::decode_terrarium(png);
        if (!g) {
            st.SkipWithError(g.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(g->samples.data());
    }
}
BENCHMARK(BM_TerrariumDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
