// The streaming step: results back from the workers, the terrain quadtree around the eye, the
// building ring, the airfields nearby, the most urgent wishes handed to the pool, and the
// occasional sweep of what has not been used for a while.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "airports/db.h"
#include "airports/lookup.h"
#include "scenery/maptiles.h"
#include "world/world.h"

namespace vz::world {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double horizon_margin = 0.053122276774570654;
constexpr double near_range = 78643.2;
constexpr double building_lat_limit = 1.45;

V3 v3_of(tiles::Vec3 p) { return {p.x, p.y, p.z}; }

bool touches_frustum(const Frustum& planes, V3 c, double r) {
    for (const Plane& p : planes)
        if (!(dot(p.normal, c) + p.offset > -r)) return false;
    return true;
}

std::uint32_t current_generation(const World& w) {
    return w.map_tiles ? w.map_tiles->imagery_generation.load(std::memory_order_relaxed) : 0;
}

// Whether something that failed is asked for again now: its wait is over, or the service has
// been failing for a while and this is its probe.
bool ask_again(const retry::Backoff& b, retry::Health& h, retry::Clock::time_point now) {
    return !b.waiting(now, h) || h.take_probe(now);
}

// A failed terrain slot is asked for again after its wait; one the service has no tile for,
// once the imagery has changed.
bool ask_again(World& w, const TerrainSlot& s) {
    if (s.absent) return s.failed_generation != current_generation(w);
    return ask_again(s.backoff, w.terrain_health, w.now);
}

// Records that failed this long ago and were not asked for again since are not wanted any more.
constexpr std::chrono::seconds forget_after{120};
bool long_due(const retry::Backoff& b, retry::Clock::time_point now) {
    return b.failures == 0 || now - b.retry_at > forget_after;
}

void building_ring(World& w, V3 eye, const TerrainView& view, float dt) {
    double above = length(eye) - tiles::earth_radius - view.ground;
    if (!(std::abs(view.lat) < building_lat_limit) || !(above < 7000) || !w.buildings_enabled) return;
    auto xy = tiles::mercator_xy(view.lat, view.lon);
    TileId centre = tiles::tile_containing(xy.fx, xy.fy, tiles::building_zoom);
    double width = tiles::tile_ground_width(tiles::building_zoom, centre.y);
    double ring = std::min(0.6 * above + 4500, 7500.0) * w.building_range;
    int n = static_cast<int>(std::ceil(ring / width));
    for (int dy = -n; dy <= n; ++dy) {
        std::int64_t row = static_cast<std::int64_t>(centre.y) + dy;
        if (row < 0 || row > tiles::building_mask) continue;
        for (int dx = -n; dx <= n; ++dx) {
            std::uint32_t col = static_cast<std::uint32_t>(static_cast<std::int64_t>(centre.x) + dx) & tiles::building_mask;
            TileId key{tiles::building_zoom, col, static_cast<std::uint32_t>(row)};
            auto b = tiles::tile_bounds(key);
            V3 mid = v3_of(tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, view.ground));
            double d = length(mid - eye);
            if (d > ring + width) continue;
            auto it = w.buildings.find(key);
            if (it == w.buildings.end()) {
                if (auto f = w.building_failures.find(key);
                    f != w.building_failures.end() && !ask_again(f->second, w.building_health, w.now))
                    continue;
                w.requests.push_back({static_cast<float>(0.6 * (d / width) + 0.8), key.x, key.y,
                                      static_cast<std::uint8_t>(building_bit | tiles::building_zoom)});
                continue;
            }
            if (!it->second) continue;
            BuildingEntry& e = *it->second;
            e.last_used = w.frame;
            e.used_at = w.now;
            e.age += dt;
            double dist = length(e.origin - eye) - e.radius;
            double mid_d = 1300.0 * e.lod_scale * w.city_detail;
            if (dist < mid_d) e.mid_fade += dt;
            else if (dist > 1.1 * mid_d) e.mid_fade = 0;
            double fine_d = 700.0 * e.lod_scale * w.city_detail;
            if (dist < fine_d) e.fine_fade += dt;
            else if (dist > 1.2 * fine_d) e.fine_fade = 0;
            if (e.has_geometry) {
                if (e.age < building_fade_end || (dist < mid_d && e.mid_fade < mid_fade_start + mid_fade_length) ||
                    (dist < fine_d && e.fine_fade < fine_fade_start + fine_fade_length))
                    w.buildings_fading = true;
                w.drawn_buildings.push_back(key);
                w.building_visible.push_back(touches_frustum(*w.frustum, e.origin - eye, e.radius));
            }
        }
    }
}

// Whether a periodic task runs in this step: on the steps whose number leaves `phase` over
// `steps`, or once `span` of the steps' time has passed since it last ran, when the steps come
// slower than that. `last` is the task's own record of when it last ran.
bool due(const World& w, std::chrono::steady_clock::time_point& last, std::uint64_t steps, std::uint64_t phase,
         std::chrono::steady_clock::duration span) {
    if (last == std::chrono::steady_clock::time_point{}) last = w.now;
    if (w.frame % steps != phase && w.now - last < span) return false;
    last = w.now;
    return true;
}

// Every 15 steps, or every second: the sweep lets an airfield go once 20 s have passed without
// a check wanting it, and on a software renderer 15 steps can take longer than that. Checked
// only by its steps, the airfield under the aircraft went every half minute and was built again.
void nearby_airfields(World& w, const TerrainView& view) {
    if (!due(w, w.last_airfield_check, 15, 1, std::chrono::seconds(1))) return;
    w.airfields_skipped = false;
    if (!w.airfields_enabled || !(std::abs(view.lat) < building_lat_limit)) return;
    const auto& db = airports::db();
    auto list = airports::within_radius(db, view.lat * 180 / pi, view.lon * 180 / pi, 35000);
    int accepted = 0;
    for (auto [index, distance] : list) {
        if (accepted >= 6) break;
        if (index >= db.airports.size()) continue;
        const auto& a = db.airports[index];
        double limit = a.size == airports::AirportSize::Large ? 35000 : a.size == airports::AirportSize::Medium ? 22000 : 9000;
        bool paved = std::any_of(a.runways.begin(), a.runways.end(), [](const auto& r) { return r.paved; });
        if (!paved) limit *= 0.5;
        if (distance > limit) continue;
        ++accepted;
        auto it = w.airfields.find(index);
        if (it != w.airfields.end()) {
            if (it->second.state == SlotState::Ready && it->second.entry) {
                it->second.entry->last_used = w.frame;
                it->second.entry->used_at = w.now;
            }
            if (it->second.state != SlotState::Failed || !ask_again(it->second.backoff, w.airfield_health, w.now))
                continue;
        }
        if (!w.pool.queue) continue;
        if (w.in_flight + 1 > in_flight_cap(w)) {
            w.airfields_skipped = true;
            continue;
        }
        w.airfields[index].state = SlotState::Pending;
        ++w.in_flight;
        sources::push_tile_job(*w.pool.queue, static_cast<float>(distance / 9000 + 1), 2, TileId{0, index, 0});
    }
}

void dispatch(World& w) {
    std::stable_sort(w.requests.begin(), w.requests.end(), [](const TileRequest& a, const TileRequest& b) {
        return sources::priority_key(a.priority) < sources::priority_key(b.priority);
    });
    for (const TileRequest& r : w.requests) {
        if (w.in_flight + 1 > in_flight_cap(w)) break;
        if (r.packed_zoom & building_bit) {
            TileId key{tiles::building_zoom, r.x, r.y};
            w.buildings[key] = nullptr;
            ++w.in_flight;
            sources::push_tile_job(*w.pool.queue, r.priority, 1, key);
        } else if (r.packed_zoom & refresh_bit) {
            TileId key{static_cast<std::uint8_t>(r.packed_zoom & 63), r.x, r.y};
            auto it = w.terrain.find(key);
            if (it == w.terrain.end() || it->second.state != SlotState::Ready || !it->second.entry ||
                it->second.entry->refresh_pending)
                continue;
            TerrainEntry& e = *it->second.entry;
            e.refresh_pending = true;
            ++w.in_flight;
            // A tile of the current imagery is asked again only for what it lacks.
            const bool completion = e.incomplete && e.imagery_generation == current_generation(w);
            sources::push_tile_job(*w.pool.queue, r.priority, completion ? sources::complete_terrain_job : 0, key);
        } else {
            TileId key{r.packed_zoom, r.x, r.y};
            auto& slot = w.terrain[key];
            slot.state = SlotState::Pending;
            slot.entry.reset();
            slot.absent = false;
            ++w.in_flight;
            sources::push_tile_job(*w.pool.queue, r.priority, 0, key);
        }
    }
}

// Whether an entry has gone unwanted long enough to go: for `steps` steps, or for `span` of the
// steps' time, whichever comes first. At sixty steps a second the two agree; on a software
// renderer drawing a frame in two seconds the steps alone would keep every tile the flight has
// left behind for many minutes. An entry without a time (made outside a step) goes by its steps.
template <class Entry>
bool unwanted(const World& w, const Entry& e, std::uint64_t steps, std::chrono::seconds span) {
    return w.frame - e.last_used > steps || (e.used_at != std::chrono::steady_clock::time_point{} && w.now - e.used_at > span);
}

// Every 120 steps, or every 2 s of the steps' time when they come slower than that.
void sweep(World& w) {
    if (!due(w, w.last_sweep, 120, 0, std::chrono::seconds(2))) return;
    if (w.terrain.size() > 700) {
        std::erase_if(w.terrain, [&](const auto& kv) {
            const TerrainSlot& s = kv.second;
            return kv.first.z >= 4 && s.state == SlotState::Ready && s.entry && unwanted(w, *s.entry, 600, std::chrono::seconds(10));
        });
    }
    // Failures the quadtree, the ring and the airfield check no longer come back to; those still
    // wanted are asked again on their own time, as they come up.
    std::erase_if(w.terrain, [&](const auto& kv) {
        const TerrainSlot& s = kv.second;
        return s.state == SlotState::Failed && !s.absent && long_due(s.backoff, w.now);
    });
    std::erase_if(w.buildings, [&](const auto& kv) { return kv.second && unwanted(w, *kv.second, 900, std::chrono::seconds(15)); });
    std::erase_if(w.building_failures, [&](const auto& kv) { return long_due(kv.second, w.now); });
    std::erase_if(w.airfields, [&](const auto& kv) {
        const AirfieldSlot& s = kv.second;
        if (s.state == SlotState::Ready && s.entry) return unwanted(w, *s.entry, 1199, std::chrono::seconds(20));
        return s.state == SlotState::Failed && long_due(s.backoff, w.now);
    });
}
}  // namespace

NearestPoint tile_nearest_point(TileId key, V3 eye, const TerrainView& view) {
    auto b = tiles::tile_bounds(key);
    double lambda = view.lon;
    if (lambda < b.west - pi) lambda += 2 * pi;
    else if (lambda > b.east + pi) lambda -= 2 * pi;
    double phi = std::clamp(view.lat, b.south, b.north);
    lambda = std::clamp(lambda, b.west, b.east);
    V3 p = v3_of(tiles::sphere_point(phi, lambda, view.ground));
    double c = std::clamp(dot(normalize(eye), normalize(p)), -1.0, 1.0);
    double a = std::acos(c);
    double horizon = std::acos(tiles::earth_radius / (tiles::earth_radius + view.altitude)) + horizon_margin;
    return {p, a > horizon};
}

void refine_terrain(World& w, TileId key, V3 eye, const TerrainView& view, const Frustum& planes) {
    auto [p, culled] = tile_nearest_point(key, eye, view);
    // The roots are kept whatever the horizon: together they are the whole globe's ground.
    if (culled && key.z > 2) return;
    double dist = std::max(length(p - eye), 1.0);
    double size = tiles::tile_ground_width(key.z, key.y);
    auto it = w.terrain.find(key);
    if (it == w.terrain.end() || (it->second.state == SlotState::Failed && ask_again(w, it->second))) {
        w.requests.push_back({static_cast<float>(dist / size), key.x, key.y, key.z});
        return;
    }
    if (it->second.state != SlotState::Ready || !it->second.entry) return;
    TerrainEntry& e = *it->second.entry;
    e.last_used = w.frame;
    e.used_at = w.now;
    // Out of date with the imagery, or built without what failed to come: built again, after the
    // wait of a try that failed.
    const bool stale = e.imagery_generation != current_generation(w);
    const bool new_imagery = stale && e.again_generation != current_generation(w);
    if (!e.refresh_pending && (stale || e.incomplete) &&
        (new_imagery || ask_again(e.again, stale ? w.terrain_health : w.completion_health, w.now)))
        w.requests.push_back({static_cast<float>(dist / size + 2), key.x, key.y,
                              static_cast<std::uint8_t>(key.z | refresh_bit)});
    if (key.z < w.max_zoom && size / dist > w.split_threshold) {
        std::uint8_t cz = key.z + 1;
        const TileId children[4] = {{cz, 2 * key.x, 2 * key.y},
                                    {cz, 2 * key.x + 1, 2 * key.y},
                                    {cz, 2 * key.x, 2 * key.y + 1},
                                    {cz, 2 * key.x + 1, 2 * key.y + 1}};
        bool complete = true;
        std::uint8_t failed = 0, ready = 0;
        for (std::uint8_t q = 0; q < 4; ++q) {
            const TileId& c = children[q];
            if (tile_nearest_point(c, eye, view).culled) continue;
            auto ci = w.terrain.find(c);
            if (ci == w.terrain.end()) {
                w.requests.push_back({static_cast<float>(dist / size) + 0.01f, c.x, c.y, c.z});
                complete = false;
            } else if (ci->second.state == SlotState::Pending && ci->second.backoff.failures == 0) {
                complete = false;
            } else if (ci->second.state != SlotState::Ready) {
                // Failed, or being asked again after a failure: the parent keeps covering it.
                failed |= static_cast<std::uint8_t>(1u << q);
            } else {
                ready |= static_cast<std::uint8_t>(1u << q);
            }
        }
        // A child that could not be built must neither hold its siblings at the coarse zoom nor
        // leave a hole: the parent still covers it while it waits to be asked again (by its own
        // visit below, or from here when the parent stays drawn whole).
        if (complete && ready != 0) {
            for (const TileId& c : children) refine_terrain(w, c, eye, view, planes);
            if (failed == 0) return;
            w.partial_tiles[key] = failed;
        } else {
            for (std::uint8_t q = 0; q < 4; ++q) {
                const TileId& c = children[q];
                const TerrainSlot* cs = (failed & (1u << q)) ? &w.terrain.at(c) : nullptr;
                if (cs && cs->state == SlotState::Failed && ask_again(w, *cs))
                    w.requests.push_back({static_cast<float>(dist / size) + 0.01f, c.x, c.y, c.z});
            }
        }
    }
    V3 c = e.origin - eye;
    if (touches_frustum(planes, c, e.radius)) w.visible_tiles.push_back(key);
    else if (length(c) - e.radius < near_range) w.near_tiles.push_back(key);
}

void update_streaming(World& w, V3 eye, const Frustum& planes, TileUploads* gpu) {
    // 1. Clock.
    w.frame += 1;
    const auto now = retry::now(w.clock);
    w.now = now;
    float dt = 0;
    if (w.last_step) dt = std::clamp(std::chrono::duration<float>(now - *w.last_step).count(), 0.0f, 0.25f);
    w.last_step = now;

    // 2. Intake, within the bytes the time since the last step allows.
    take_results(w, gpu, step_upload_budget(dt));

    // 3. Ground below the eye: the photo surface where it answers (over water never below the sea).
    auto ll = tiles::lat_lon_of({eye.x, eye.y, eye.z});
    GroundSample below = terrain_height(w, ll.lat, ll.lon);
    double ground = 0;
    if (below.kind == 2) {
        ground = photo_height(w, ll.lat, ll.lon, false, 0).value_or(0.0);
    } else {
        auto p = photo_height(w, ll.lat, ll.lon, true, below.height);
        ground = p ? (below.kind == 1 ? std::max(*p, below.height) : *p) : below.height;
    }
    TerrainView view{ll.lat, ll.lon, std::max(length(eye) - tiles::earth_radius, 1.0), ground};

    // 4. Quadtree from the 16 zoom-2 roots.
    w.visible_tiles.clear();
    w.near_tiles.clear();
    w.partial_tiles.clear();
    w.requests.clear();
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) refine_terrain(w, TileId{2, x, y}, eye, view, planes);
    w.drawn_buildings.clear();
    w.building_visible.clear();
    w.buildings_fading = false;
    w.frustum = planes;

    // 5. Building ring; 6. airfields; 7. dispatch; 8. sweeps.
    building_ring(w, eye, view, dt);
    nearby_airfields(w, view);
    if (w.pool.queue) dispatch(w);
    sweep(w);

    // 9. Counters for the interface.
    w.shown_tiles = w.visible_tiles.size();
    w.shown_in_flight = w.in_flight;
    w.shown_buildings = w.drawn_buildings.size();
}

bool view_complete(const World& w) {
    // Without workers nothing wished for will come.
    const bool wishes = w.pool.queue && !w.requests.empty();
    return w.frame > 0 && !wishes && w.in_flight == 0 && w.uploads.empty() && !w.buildings_fading && !w.airfields_skipped;
}

}  // namespace vz::world
