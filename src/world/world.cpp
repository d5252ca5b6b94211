// The World's record, its creation, and the intake of finished tiles from the workers.
#include "world/world.h"

#include <algorithm>
#include <cstdlib>

#include "airfield/pavement.h"
#include "buildings/tile.h"
#include "core/log.h"
#include "core/num.h"
#include "net/http.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "tiles3d/relight.h"
#include "trees/models.h"

namespace vz::world {

namespace {
auto logger() { return log::get("verozeraz::world"); }

constexpr int result_budget = 10;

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
    const bool was_ready = slot.state == SlotState::Ready && slot.entry;
    if (!r.outcome) {
        logger()->debug("tile {} failed: {}", tiles::to_string(r.tile), r.outcome.error());
        w.last_failure = r.outcome.error();
        if (was_ready) {
            // A failed refresh or completion keeps the old tile and is tried again after its wait;
            // where the new imagery has no such tile, the old one stays until it changes again.
            TerrainEntry& e = *slot.entry;
            const bool completion = e.incomplete && e.imagery_generation == imagery_generation(w);
            retry::Health& h = completion ? w.completion_health : w.terrain_health;
            e.refresh_pending = false;
            if (r.absent && !completion) {
                e.imagery_generation = imagery_generation(w);
            } else {
                e.again.failed(w.now, h);
                e.again_generation = imagery_generation(w);
                h.failed(w.now);
            }
        } else {
            slot.state = SlotState::Failed;
            slot.entry.reset();
            slot.absent = r.absent;
            slot.failed_generation = imagery_generation(w);
            // "No such tile" is an answer: the parent covers the ground until the imagery changes.
            if (!r.absent) {
                slot.backoff.failed(w.now, w.terrain_health);
                w.terrain_health.failed(w.now);
            }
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
    e->used_at = w.now;
    e->imagery_generation = t->imagery_generation;
    e->has_water = std::find(e->water.begin(), e->water.end(), std::uint8_t{1}) != e->water.end();
    e->incomplete = t->incomplete;
    e->again_generation = t->imagery_generation;
    if (was_ready && slot.entry->incomplete) {
        // A completion: the features or heights came, or the wait goes on from where it was.
        if (t->incomplete) {
            e->again = slot.entry->again;
            e->again.failed(w.now, w.completion_health);
        } else {
            w.completion_health.succeeded(w.now);
        }
    } else if (t->incomplete) {
        e->again.failed(w.now, w.completion_health);
    }
    w.terrain_health.succeeded(w.now);
    bytes += 40 * t->vertices.size() + chain_bytes(t->imagery) + chain_bytes(t->mask) + chain_bytes(t->lights);
    slot.state = SlotState::Ready;
    slot.entry = std::move(e);
    slot.backoff = {};
    w.terrain_uploads.push_back(TerrainUpload{r.tile, std::move(t)});
}

// Off line what is not in the cache will not come this run: it is never asked for again, and
// its failure is no outage to probe.
void failed_for_the_run(retry::Backoff& b, retry::Clock::time_point now) {
    b.failures = 1;
    b.retry_at = now + std::chrono::hours(1'000'000);  // longer than any run; no overflow in a difference
}

// A finished tile gets its GPU records and its roof atlas now; its buffers are made and filled
// by the uploads, and the tile is taken in once they are. The atlas counts against the step's
// budget, so that many tiles finishing together are taken over several steps; their buffers
// are spread by the uploads' own share of it.
void take_building(World& w, sources::BuildingResult& r, TileUploads* gpu, std::uint64_t& bytes) {
    if (!r.outcome || !*r.outcome) {
        w.buildings.erase(r.tile);
        if (!r.outcome && offline(w)) {
            failed_for_the_run(w.building_failures[r.tile], w.now);
        } else if (!r.outcome) {
            w.building_failures[r.tile].failed(w.now, w.building_health);
            w.building_health.failed(w.now);
        }
        return;
    }
    w.building_failures.erase(r.tile);
    w.building_health.succeeded(w.now);
    std::shared_ptr<buildings::BuildingTile> t = std::move(*r.outcome);
    if (gpu) gpu->create(r.tile, *t, t);
    bytes += chain_bytes(t->atlas);
    // The roof atlas went to the GPU whole just now (or does once copied), and the GPU's records
    // took the chunks: the tile need not hold them while its buffers are written over the steps
    // to come.
    if (gpu && w.release_uploaded_copies) {
        if (!gpu->copying(r.tile)) sources::MipChain().swap(t->atlas);
        std::vector<buildings::BuildingChunk>().swap(t->chunks);
        std::vector<buildings::MovedRun>().swap(t->moved);
    }
    const bool geometry = !t->indices.empty();
    w.uploads.push_back(BuildingUpload{std::move(t), r.tile, 0, 0, geometry});
}

// A list the GPU now holds whole, let go of: on a software GPU it was held twice. The trees stay
// for the queries.
void release_written(buildings::BuildingTile& t, TileBuffer b) {
    switch (b) {
        case TileBuffer::Vertices: std::vector<buildings::BuildingVertex>().swap(t.vertices); break;
        case TileBuffer::Indices:
            std::vector<std::uint32_t>().swap(t.indices);
            std::vector<std::uint32_t>().swap(t.gpu_indices);
            break;
        case TileBuffer::RoadVertices: std::vector<roads::RoadVertex>().swap(t.roads.vertices); break;
        case TileBuffer::RoadIndices: std::vector<std::uint32_t>().swap(t.roads.indices); break;
        case TileBuffer::Trees: break;
    }
}

// The last slice is written: the tile's street cars and detail scale, and its entry. Once the
// GPU holds the mesh's vertices, indices, the roof atlas and the street mesh nothing reads the
// CPU's copies again (on a software GPU they would be held twice in the program's memory): they
// go. The wrecking clears a fallen building's triangles from the GPU's indices by the ranges its
// footprint keeps; the footprints, the street network and the trees stay for the queries and the
// traffic.
void finish_building(World& w, BuildingUpload& u, bool on_gpu) {
    auto e = std::make_unique<BuildingEntry>();
    e->tile = std::move(u.tile);
    e->has_geometry = u.has_geometry;
    if (on_gpu) {
        std::vector<buildings::BuildingVertex>().swap(e->tile->vertices);
        std::vector<std::uint32_t>().swap(e->tile->indices);
        std::vector<std::uint32_t>().swap(e->tile->gpu_indices);
        sources::MipChain().swap(e->tile->atlas);
        std::vector<roads::RoadVertex>().swap(e->tile->roads.vertices);
        std::vector<std::uint32_t>().swap(e->tile->roads.indices);
    }
    e->origin = e->tile->origin;
    e->radius = e->tile->radius;
    // Towers keep their detail farther out.
    const auto& ends = e->tile->lod_ends;
    e->lod_scale = ends[0] > 0 ? 3.0f : ends[1] > 0 ? 2.0f : ends[2] > 0 ? 1.5f : 1.0f;
    e->cars = cars::spawn_cars(e->tile->roads.network, u.key);
    e->last_used = w.frame;
    e->used_at = w.now;
    w.buildings[u.key] = std::move(e);
}

// The roof atlas and the lists of a tile handed over whole and copied, let go of.
void release_copied(buildings::BuildingTile& t, const BuildingUpload& u) {
    sources::MipChain().swap(t.atlas);
    for (std::uint8_t s = 0; s < tile_buffers; ++s) {
        const auto b = static_cast<TileBuffer>(s);
        if (s < u.stage || (s == u.stage && u.offset > 0 && u.offset == tile_buffer_bytes(t, b).size()))
            release_written(t, b);
    }
}

// The front tiles' buffers in order, in slices of at most 8 MiB, until the step's budget is
// spent; `written` starts at what the results used, but at most the floor, so that the
// uploads always get the upper part of the budget. A buffer is made at its first slice, which
// costs about as much as filling it (the driver clears what it gives): its whole size counts
// then, and a buffer with no room left for that in the step waits for the next, unless it is
// the step's first. Each list the GPU holds whole is let go of once it is copied, so that a
// tile is never held twice over: only the lists being written are. A tile whose slices are all
// handed over but not yet copied stays in the list, and the tiles after it go on; tiles are
// taken in in order, each once its copies are done.
void advance_uploads(World& w, TileUploads* gpu, std::uint64_t written, const std::uint64_t byte_budget) {
    const bool release = gpu != nullptr && w.release_uploaded_copies;
    bool first = true;
    std::size_t i = 0;
    while (i < w.uploads.size()) {
        BuildingUpload& u = w.uploads[i];
        const bool copying = gpu != nullptr && gpu->copying(u.key);
        if (release && !copying) release_copied(*u.tile, u);
        std::span<const std::uint8_t> data;
        while (u.stage < tile_buffers) {
            data = tile_buffer_bytes(*u.tile, static_cast<TileBuffer>(u.stage));
            if (u.offset < data.size()) break;
            ++u.stage;
            u.offset = 0;
        }
        if (u.stage >= tile_buffers) {
            if (copying || i > 0) {
                ++i;
                continue;
            }
            finish_building(w, u, release);
            w.uploads.pop_front();
            continue;
        }
        const auto which = static_cast<TileBuffer>(u.stage);
        if (u.offset == 0 && !first && written + data.size() > byte_budget) return;
        const std::uint64_t room = std::max(byte_budget - std::min(written, byte_budget), upload_least_room);
        const std::uint64_t remaining = data.size() - u.offset;
        std::uint64_t slice = std::min({remaining, room, upload_slice});
        if (slice >= 4) slice &= ~std::uint64_t{3};
        else slice = remaining;
        if (gpu) gpu->write(u.key, which, u.offset, data.size(), data.subspan(u.offset, slice), u.tile);
        // The part made now and filled later.
        if (u.offset == 0) written += data.size() - slice;
        u.offset += slice;
        written += slice;
        first = false;
        if (u.offset == data.size() && release && !gpu->copying(u.key)) release_written(*u.tile, which);
        if (written >= byte_budget) return;
    }
}
void take_airfield(World& w, sources::AirfieldResult& r, std::uint64_t& bytes) {
    auto& slot = w.airfields[r.airport];
    if (!r.outcome) {
        logger()->debug("airfield {} failed: {}", r.airport, r.outcome.error());
        slot.state = SlotState::Failed;
        slot.entry.reset();
        if (offline(w)) {
            failed_for_the_run(slot.backoff, w.now);
        } else {
            slot.backoff.failed(w.now, w.airfield_health);
            w.airfield_health.failed(w.now);
        }
        return;
    }
    w.airfield_health.succeeded(w.now);
    auto e = std::make_unique<AirfieldEntry>();
    e->layout = std::move(r.outcome->layout);
    e->mesh = std::move(r.outcome->mesh);
    if (e->mesh)
        bytes += 56 * e->mesh->vertices.size() + 4 * e->mesh->indices.size() + 40 * e->mesh->lights.size();
    if (e->layout) {
        const airports::Airport* a = airports::get(airports::db(), r.airport);
        logger()->info("airfield {} ready: {} runways, {} stands, {} lights", a ? a->ident : std::string("?"),
                       e->layout->runways.size(), e->layout->stands.size(), e->mesh ? e->mesh->lights.size() : 0);
    }
    e->last_used = w.frame;
    e->used_at = w.now;
    slot.state = SlotState::Ready;
    slot.entry = std::move(e);
    slot.backoff = {};
}
}  // namespace

bool offline(const World& w) { return w.sources && w.sources->client && w.sources->client->offline; }

std::uint64_t in_flight_cap(const World& w) { return offline(w) ? max_in_flight_offline : max_in_flight; }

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

std::span<const std::uint8_t> tile_buffer_bytes(const buildings::BuildingTile& t, TileBuffer b) {
    auto bytes = [](const auto& v) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(v[0]));
    };
    switch (b) {
        case TileBuffer::Vertices: return bytes(t.vertices);
        case TileBuffer::Indices: return bytes(t.gpu_indices.empty() ? t.indices : t.gpu_indices);  // grouped by look
        // The streets' buffers exist with their triangles only.
        case TileBuffer::RoadVertices: return t.roads.indices.empty() ? std::span<const std::uint8_t>() : bytes(t.roads.vertices);
        case TileBuffer::RoadIndices: return bytes(t.roads.indices);
        case TileBuffer::Trees: return bytes(t.trees.trees);
    }
    return {};
}

bool uploading(const World& w, TileId key) {
    return std::any_of(w.uploads.begin(), w.uploads.end(), [&](const BuildingUpload& u) { return u.key == key; });
}

std::uint64_t step_upload_budget(double seconds) {
    if (!(seconds > 0)) return upload_budget;
    const double bytes = std::min(seconds * upload_rate, static_cast<double>(upload_budget));
    return std::max(static_cast<std::uint64_t>(bytes), upload_least_budget);
}

void take_results(World& w, TileUploads* gpu, const std::uint64_t byte_budget) {
    w.terrain_uploads.clear();
    int budget = result_budget;
    std::uint64_t bytes = 0;
    while (budget > 0 && bytes < byte_budget) {
        auto r = w.pool.results.try_recv();
        if (!r) break;
        if (w.in_flight > 0) --w.in_flight;
        // The budget spreads the making of what came over the steps; a failure only marks its
        // slot, and holding it back would hold back the wishes that wait on it (off line, where
        // every job fails at once, for many frames).
        if (auto* t = std::get_if<sources::TerrainResult>(&*r)) {
            if (t->outcome) budget -= 1;
            take_terrain(w, *t, bytes);
        } else if (auto* b = std::get_if<sources::BuildingResult>(&*r)) {
            if (b->outcome && *b->outcome) budget -= 3;
            take_building(w, *b, gpu, bytes);
        } else {
            auto& a = std::get<sources::AirfieldResult>(*r);
            if (a.outcome) budget -= 3;
            take_airfield(w, a, bytes);
        }
    }
    advance_uploads(w, gpu, std::min(bytes, std::min(upload_floor, byte_budget / 2)), byte_budget);
}

}  // namespace vz::world
