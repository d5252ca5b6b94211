#pragma once
// The worldbox region's zoom-14 vector tiles for tests of the city builder, and a World
// without workers that has taken in one building tile through its intake.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "buildings/tile.h"
#include "mvt/mvt.h"
#include "scenery/features.h"
#include "scenery/sources.h"
#include "test_paths.h"
#include "world/world.h"

namespace vz::test {

inline std::optional<sources::TileFeatures> worldbox_features(TileId t) {
    auto path = shared_data_dir() / "worldbox" / "vector" / std::to_string(t.z) / std::to_string(t.x) /
                (std::to_string(t.y) + ".pbf");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    return sources::reduce_features(decoded, t, nullptr);
}

struct LoadedWorld {
    Channel<sources::TileResult>::Sender results;
    world::World w;
};

// The point of the tile's woods that lies deepest inside one (tile units), by a grid search.
inline std::optional<mvt::Point> deep_in_wood(const sources::TileFeatures& f) {
    auto inside = [](const std::vector<mvt::Part>& rings, float x, float y) {
        bool in = false;
        for (const auto& r : rings)
            for (std::size_t k = 0, j = r.size() - 1; k < r.size(); j = k++)
                if ((y < r[k].y) != (y < r[j].y) && x < r[k].x + (y - r[k].y) * (r[j].x - r[k].x) / (r[j].y - r[k].y)) in = !in;
        return in;
    };
    std::optional<mvt::Point> best;
    float best_d = 0;
    for (const auto& a : f.landcover) {
        if (a.kind != 1) continue;
        for (float y = 64; y < f.extent; y += 64)
            for (float x = 64; x < f.extent; x += 64) {
                if (!inside(a.rings, x, y)) continue;
                float d = 1e9f;  // distance to the outline
                for (const auto& r : a.rings)
                    for (std::size_t k = 0, j = r.size() - 1; k < r.size(); j = k++) {
                        float dx = r[k].x - r[j].x, dy = r[k].y - r[j].y, l2 = std::max(dx * dx + dy * dy, 1e-6f);
                        float t = std::clamp(((x - r[j].x) * dx + (y - r[j].y) * dy) / l2, 0.0f, 1.0f);
                        d = std::min(d, std::hypot(x - r[j].x - t * dx, y - r[j].y - t * dy));
                    }
                if (d > best_d) best_d = d, best = mvt::Point{x, y};
            }
    }
    return best;
}

inline std::unique_ptr<LoadedWorld> world_with(std::shared_ptr<buildings::BuildingTile> tile) {
    sources::TilePool pool;
    auto [tx, rx] = Channel<sources::TileResult>::make();
    pool.results = std::move(rx);
    pool.queue = std::make_shared<sources::TileJobQueue>();
    pool.sources = sources::new_without_maptiles(net::new_client("/nonexistent", true), "");
    auto lw = std::make_unique<LoadedWorld>(LoadedWorld{std::move(tx), world::new_world(std::move(pool), 17)});
    TileId key = tile->key;
    lw->w.buildings[key] = nullptr;  // requested
    lw->w.in_flight = 1;
    lw->results.send(sources::BuildingResult{key, std::move(tile)});
    // A large tile goes over to the GPU in a few steps.
    for (int step = 0; step < 8 && !lw->w.buildings.at(key); ++step) world::take_results(lw->w);
    return lw;
}

}  // namespace vz::test
