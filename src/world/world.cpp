// The World's record, its creation, and the intake of finished tiles from the workers.
#include "world/world.h"

#include <algorithm>
#include <cstdlib>

#include "airfield/pavement.h"
#include "buildings/tile.h"
#include "core/log.h"
#include "core/num.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "tiles3d/relight.h"
#include "trees/models.h"

namespace vz::world {

namespace {
auto logger() { return log::get("verozeraz::world"); }

constexpr int result_budget = 10;
constexpr std::uint64_t upload_budget = 25165824;

V3 to_v3(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

std::uint32_t imagery_generation(const World& w) {
    return w.map_tiles ? w.map_tiles->imagery_generation.load(std::memory_order_relaxed) : 0;
}

std::uint64_t chain_bytes(const sources::MipChain& c) {
    std::uint64_t n = 0;
    for (const auto& level : c) n += level.size();
    return n;
}

void take_terrain(World& w, sources::TerrainResult& r, std::uint64_t& bytes) {
    auto& slot = w.terrain[r.tile];
    if (!r.outcome) {
        logger()->debug("tile {} failed: {}", tiles::to_string(r.tile), r.outcome.error());
        w.last_failure = r.outcome.error();
        if (slot.state == SlotState::Ready && slot.entry) {
            // A failed refresh keeps the old tile until the generation changes again.
            slot.entry->imagery_generation = imagery_generation(w);
            slot.entry->refresh_pending = false;
        } else {
            slot.state = SlotState::Failed;
            slot.entry.reset();
        }
        return;
    }
    std::shared_ptr<const sources::TerrainTile> t = std::move(*r.outcome);
    auto e = std::make_unique<TerrainEntry>();
    e->heights = t->heights;
    e->water = t->water;
    e->waves = t->waves;
    // A tile short of samples reads as flat ground rather than out of bounds.
    e->heights.resize(sources::terrain_samples, 0.0f);
    e->water.resize(sources::terrain_samples, 0);
    e->waves.resize(sources::terrain_samples, 0.0f);
    e->origin = to_v3(t->origin);
    e->radius = t->radius;
    e->last_used = w.frame;
    e->imagery_generation = t->imagery_generation;
    e->has_water = std::find(e->water.begin(), e->water.end(), std::uint8_t{1}) != e->water.end();
    bytes += 40 * t->vertices.size() + chain_bytes(t->imagery) + chain_bytes(t->mask) + chain_bytes(t->lights);
    slot.state = SlotState::Ready;
    slot.entry = std::move(e);
    w.terrain_uploads.push_back(TerrainUpload{r.tile, std::move(t)});
}

void take_building(World& w, sources::BuildingResult& r) {
    if (!r.outcome) {
        w.buildings.erase(r.tile);
        w.building_failures[r.tile] = w.frame;
        return;
    }
    auto e = std::make_unique<BuildingEntry>();
    e->tile = std::move(*r.outcome);
    if (!e->tile) {
        w.buildings.erase(r.tile);
        return;
    }
    e->origin = e->tile->origin;
    e->radius = e->tile->radius;
    e->has_geometry = !e->tile->indices.empty();
    // Towers keep their detail farther out.
    const auto& ends = e->tile->lod_ends;
    e->lod_scale = ends[0] > 0 ? 3.0f : ends[1] > 0 ? 2.0f : ends[2] > 0 ? 1.5f : 1.0f;
    e->cars = cars::spawn_cars(e->tile->roads.network, r.tile);
    e->last_used = w.frame;
    w.buildings[r.tile] = std::move(e);
}

void take_airfield(World& w, sources::AirfieldResult& r) {
    auto& slot = w.airfields[r.airport];
    if (!r.outcome) {
        logger()->debug("airfield {} failed: {}", r.airport, r.outcome.error());
        slot.state = SlotState::Failed;
        slot.entry.reset();
        return;
    }
    auto e = std::make_unique<AirfieldEntry>();
    e->layout = std::move(r.outcome->layout);
    e->mesh = std::move(r.outcome->mesh);
    if (e->layout) {
        const airports::Airport* a = airports::get(airports::db(), r.airport);
        logger()->info("airfield {} ready: {} runways, {} stands, {} lights", a ? a->ident : std::string("?"),
                       e->layout->runways.size(), e->layout->stands.size(), e->mesh ? e->mesh->lights.size() : 0);
    }
    e->last_used = w.frame;
    slot.state = SlotState::Ready;
    slot.entry = std::move(e);
}
}  // namespace

double lod_fade_time(const char* value) {
    if (value == nullptr) return 0.5;
    auto v = num::parse_f64(value);
    if (!v || std::isnan(*v)) return 0.5;
    return std::max(*v, 0.0);
}

World new_world(sources::TilePool pool, std::uint8_t max_zoom) {
    World w;
    w.sources = pool.sources;
    if (w.sources) w.map_tiles = w.sources->map_tiles;
    w.pool = std::move(pool);
    w.photo_fade_time = lod_fade_time(std::getenv("QUORL_LOD_FADE"));
    // The photographs are relit unless QUORL_NO_RELIGHT is set (to anything, even nothing).
    w.photoreal = tiles3d::new_tileset(w.map_tiles, w.sources, w.photo_fade_time, relight::enabled());
    auto noise = ocean::spectrum_noise();
    w.ocean_noise.assign(noise.begin(), noise.begin() + ocean::cascade_cells);
    w.wave_grid.assign(ocean::wave_grid_side * ocean::wave_grid_side, ocean::WaveSample{});
    w.max_zoom = max_zoom;
    // Per tree species: trunk radius, trunk top, crown radius, crown top of a tree of size 1.
    // The coarsest model is grown only for its shape, which no level changes.
    for (int k = 0; k < trees::tree_kinds; ++k)
        for (int v = 0; v < trees::variants; ++v) {
            trees::TreeShape sh = trees::build_tree_models(k, v, trees::levels - 1).shape;
            w.tree_dimensions.insert(w.tree_dimensions.end(), {sh.trunk_radius, sh.crown_base, sh.crown_radius, sh.crown_top});
        }
    return w;
}

void release_pool(World& w) {
    w.pool.results.reset();
    {
        // Idle workers wake to an empty list and see the stop.
        if (w.pool.queue) {
            std::lock_guard l(w.pool.queue->mutex);
            w.pool.queue->jobs.clear();
        }
    }
    for (auto& t : w.pool.workers) {
        t.request_stop();
        t.detach();
    }
    w.pool.workers.clear();
}

void take_results(World& w) {
    w.terrain_uploads.clear();
    int budget = result_budget;
    std::uint64_t bytes = 0;
    while (budget > 0 && bytes < upload_budget) {
        auto r = w.pool.results.try_recv();
        if (!r) break;
        if (w.in_flight > 0) --w.in_flight;
        if (auto* t = std::get_if<sources::TerrainResult>(&*r)) {
            budget -= 1;
            take_terrain(w, *t, bytes);
        } else if (auto* b = std::get_if<sources::BuildingResult>(&*r)) {
            budget -= 3;
            take_building(w, *b);
        } else {
            budget -= 3;
            take_airfield(w, std::get<sources::AirfieldResult>(*r));
        }
    }
}

}  // namespace vz::world
