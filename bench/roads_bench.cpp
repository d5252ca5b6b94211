// The streets of the worldbox town centre (its densest zoom-14 tile) built from its decoded
// features on one core, and one frame step of street-car motion over the tile ring with every
// tile full of cars.
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "buildings/frame.h"
#include "mvt/mvt.h"
#include "roads/cars.h"
#include "roads/mesh.h"
#include "scenery/features.h"

namespace {

using namespace vz;

std::optional<sources::TileFeatures> town_features(TileId key) {
    std::ifstream in(bench::shared_data_dir() / "worldbox/vector/14" / std::to_string(key.x) / (std::to_string(key.y) + ".pbf"),
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    return sources::reduce_features(decoded, key, nullptr);
}

void BM_RoadMeshesTownCentre(benchmark::State& state) {
    const TileId key{14, 8795, 5294};
    auto f = town_features(key);
    if (!f) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    const buildings::TileFrame frame = buildings::make_frame(key, f->extent, nullptr, {});
    std::size_t records = 0, vertices = 0;
    for (auto _ : state) {
        roads::LineScreening s;
        const auto lines = roads::screen_lines(f->transport, s);
        roads::RoadMeshes m = roads::build_road_meshes(frame, lines, f->buildings.size() > 150);
        records = m.network.roads.size();
        vertices = m.vertices.size();
        benchmark::DoNotOptimize(m.indices.data());
    }
    state.counters["lines"] = static_cast<double>(f->transport.size());
    state.counters["records"] = static_cast<double>(records);
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_RoadMeshesTownCentre)->Unit(benchmark::kMillisecond);

// The ring of tiles around the town centre that moves (within 2,600 m of their edge: 5 x 5
// zoom-14 tiles here), each with its full 520 cars.
void BM_StreetCarMotionFullRing(benchmark::State& state) {
    struct Tile {
        roads::RoadNetwork net;
        std::vector<cars::Car> cars;
        V3 origin;
    };
    std::vector<std::unique_ptr<Tile>> tiles;
    cars::CarTiles ring;
    std::size_t count = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const TileId key{14, static_cast<std::uint32_t>(8795 + dx), static_cast<std::uint32_t>(5294 + dy)};
            auto f = town_features(key);
            if (!f) continue;
            auto t = std::make_unique<Tile>();
            const buildings::TileFrame frame = buildings::make_frame(key, f->extent, nullptr, {});
            roads::LineScreening s;
            t->net = roads::build_road_meshes(frame, roads::screen_lines(f->transport, s), f->buildings.size() > 150).network;
            t->cars = cars::spawn_cars(t->net, key);
            // Full: every tile at the cap, the extra cars spread over its roads.
            for (std::uint32_t i = static_cast<std::uint32_t>(t->cars.size()); i < 520 && !t->net.roads.empty(); ++i) {
                cars::Car c;
                if (cars::pick_spawn_road(t->net.roads, c, i * 2654435761u)) t->cars.push_back(c);
            }
            t->origin = frame.origin;
            count += t->cars.size();
            ring[key] = {&t->net, &t->cars, t->origin, 1300};
            tiles.push_back(std::move(t));
        }
    if (tiles.empty()) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    const V3 focus = buildings::make_frame({14, 8795, 5294}, 4096, nullptr, {}).origin;
    std::uint32_t counter = 0;
    for (auto _ : state) cars::step_cars(ring, focus, 1.0f / 60, counter);
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["cars"] = static_cast<double>(count);
}
BENCHMARK(BM_StreetCarMotionFullRing)->Unit(benchmark::kMicrosecond);

}  // namespace
