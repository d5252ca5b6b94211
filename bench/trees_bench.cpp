// Tree placement of one wooded zoom-14 worldbox tile (north-west of the town, 34 woods) on
// one core: class and keep-out masks, the density map, the tree and undergrowth grids, the
// limits, sorting and grouping. No buildings or roads are masked, so every admissible
// candidate of the wood is examined.
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "buildings/frame.h"
#include "mvt/mvt.h"
#include "scenery/features.h"
#include "gl_window.h"
#include "render/impostors.h"
#include "render/render.h"
#include "render/trees.h"
#include "trees/placement.h"

namespace {

using namespace vz;

void BM_TreePlacementWoodedTile(benchmark::State& state) {
    const TileId key{14, 8794, 5293};
    std::ifstream in(bench::shared_data_dir() / "worldbox/vector/14/8794/5293.pbf", std::ios::binary);
    if (!in) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    const sources::TileFeatures f = sources::reduce_features(decoded, key, nullptr);
    const buildings::TileFrame frame = buildings::make_frame(key, f.extent, nullptr, std::vector<std::uint8_t>(512 * 512 * 4, 110));
    const buildings::DistrictGrid districts{};
    const std::vector<std::uint8_t> none(trees::mask_side * trees::mask_side, 0);
    std::size_t count = 0, plants = 0;
    for (auto _ : state) {
        trees::TreePlacement p = trees::place_trees(frame, f, districts, none, none);
        count = p.trees.size();
        plants = p.undergrowth.size();
        benchmark::DoNotOptimize(p.trees.data());
    }
    state.counters["trees"] = static_cast<double>(count);
    state.counters["plants"] = static_cast<double>(plants);
}
BENCHMARK(BM_TreePlacementWoodedTile)->Unit(benchmark::kMillisecond);


// The far trees' pictures as the start bakes them: 40 species x 64 views of the finest model
// and its leaf cards, resolved and filtered down, at the software renderer's 64 px and the full
// 128 px a picture (the GL work waited for).
void BM_TreeImpostorBake(benchmark::State& state) {
    SDL_Window* w = bench::gl_window();
    static auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    static render::TreePass pass;
    static bool made = false;
    if (!made) {
        if (auto ok = render::make_tree_pass(pass, 4); !ok) {
            state.SkipWithError(ok.error().c_str());
            return;
        }
        made = true;
    }
    const auto cell = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        render::ImpostorPass imp;
        if (auto ok = render::bake_impostors(imp, pass, cell, 4); !ok) {
            state.SkipWithError(ok.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(imp.albedo.id());
    }
}
BENCHMARK(BM_TreeImpostorBake)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
