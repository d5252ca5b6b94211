#pragma once
// Building tiles onto the GPU as the running program takes them in: each tile new to the
// renderer arrives at a World as a scenery worker's result, and the World's intake copies it
// into the renderer's buffers slice by slice, step after step, until it is in. The renderer
// then holds exactly the tiles given (the others leave it, as the streaming drops them).
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "buildings/tile.h"
#include "core/channel.h"
#include "render/buildings.h"
#include "render/render.h"
#include "scenery/pool.h"
#include "world/world.h"

namespace vz::test {

inline void take_in_building_tiles(render::Renderer& r,
                                   std::span<const std::pair<TileId, const buildings::BuildingTile*>> current) {
    render::drop_building_tiles(r, [&](TileId key) {
        for (const auto& [k, tile] : current)
            if (k == key && tile) return true;
        return false;
    });
    sources::TilePool pool;
    auto [results, received] = Channel<sources::TileResult>::make();
    pool.results = std::move(received);
    pool.queue = std::make_shared<sources::TileJobQueue>();
    world::World w = world::new_world(std::move(pool), 17);
    std::vector<TileId> sent;
    for (const auto& [key, tile] : current) {
        if (!tile) continue;
        const auto uploaded = render::building_mesh(r, key);
        if (uploaded && uploaded->source == tile) continue;
        w.buildings[key] = nullptr;
        ++w.in_flight;
        // The test keeps the tile; the World only borrows it.
        results.send(sources::BuildingResult{
            key, std::shared_ptr<buildings::BuildingTile>(const_cast<buildings::BuildingTile*>(tile), [](auto*) {})});
        sent.push_back(key);
    }
    world::TileUploads& gpu = render::building_uploads(r);
    auto all_in = [&] {
        for (const TileId key : sent)
            if (!w.buildings.at(key)) return false;
        return true;
    };
    // Each step's copies are done before the next step, as a frame's are before the next frame
    // on a loaded machine at worst.
    for (int step = 0; step < 1000 && !all_in(); ++step) {
        world::take_results(w, &gpu);
        render::finish_building_copies(r);
    }
}

}  // namespace vz::test
