// Where the ground is: the finest loaded terrain tile under a point, with the long ocean waves
// over water and the craters; whether the terrain there is final; line of sight; footprints.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "airports/layout.h"
#include "core/geo.h"
#include "buildings/tile.h"
#include "world/world.h"

namespace vz::world {

namespace {
// Answers point questions about the loaded world. For terrain, a latitude and longitude become a
// map fraction, the zooms are walked from finest to coarsest, and the first ready tile is blended
// into a height and a kind. Building questions go through one lookup in a tile of fixed zoom, and
// the photographed surface, where it answers, overrides or hides the map's data. Line of sight and
// footprints are built from these lookups. Everything reads the tiles the streaming step keeps, so
// an answer can change from one step to the next; removing a tree writes to them.
constexpr double cell_limit = 63.999999;

V3 to_v3(tiles::Vec3 p) { return {p.x, p.y, p.z}; }

// Null for a tile never asked for, pending or failed, so callers fall through to a coarser zoom.
// The pointer is borrowed from the slot: do not keep it across a streaming step, whose sweep may
// erase the slot.
const TerrainEntry* ready_entry(const World& w, TileId key) {
    auto it = w.terrain.find(key);
    if (it == w.terrain.end() || it->second.state != SlotState::Ready) return nullptr;
    return it->second.entry.get();
}

GroundSample sample_entry(const World& w, const TerrainEntry& e, TileId key, double fx, double fy, double lat,
                          double lon) {
    double n = std::ldexp(1.0, key.z);
    // A tile has 64 cells and 65 samples a side. Clamping just under 64 keeps i at 63 or less, so
    // i + 1 stays on the last sample: a point on the far edge gives u = 63.999999, i = 63 and a
    // weight of almost 1 on column 64. At 64 exactly, column 65 would read into the next row.
    double u = std::clamp((fx * n - key.x) * 64.0, 0.0, cell_limit);
    double v = std::clamp((fy * n - key.y) * 64.0, 0.0, cell_limit);
    int i = static_cast<int>(u), j = static_cast<int>(v);
    float a = static_cast<float>(u - i), b = static_cast<float>(v - j);
    auto blend = [&](const std::vector<float>& s) {
        auto h = [&](int c, int r) { return s[static_cast<std::size_t>(c + 65 * r)]; };
        return ((1 - a) * h(i, j) + a * h(i + 1, j)) * (1 - b) + b * ((1 - a) * h(i, j + 1) + a * h(i + 1, j + 1));
    };
    GroundSample out;
    out.height = blend(e.heights);
    // Water is a yes or no, so it comes from the nearest sample instead of a blend: u = 10.4 reads
    // column 10, u = 10.6 column 11.
    out.kind = e.water[static_cast<std::size_t>(static_cast<int>(u + 0.5) + 65 * static_cast<int>(v + 0.5))] ? 1 : 0;
    if (out.kind != 0) {
        float wave = blend(e.waves);
        if (wave > 0 && w.ocean_active) {
            V3 p = to_v3(tiles::sphere_point(lat, lon, out.height)) - w.ocean_frame.origin;
            double s = dot(p, w.ocean_frame.axis1) + w.ocean_frame.offset1;
            double t = dot(p, w.ocean_frame.axis2) + w.ocean_frame.offset2;
            const std::span<const ocean::WaveSample> grid = long_waves(w);
            auto o = ocean::wave_offset_at(grid, s, t);
            // The waves also shift the surface sideways, so the sample seen at s started
            // elsewhere. Each round looks up again at s less the last shift: with s = 100 and a
            // shift of 2, the next lookup is at 98. This closes in on the source point, whose
            // height is then used.
            for (int k = 0; k < 4; ++k) o = ocean::wave_offset_at(grid, s - o.dx, t - o.dz);
            out.height += wave * o.height;
        }
    }
    // Craters add up in list order, each measured from the height the earlier ones left, and apply
    // to land and water alike.
    for (const Crater& c : w.craters) {
        V3 p = to_v3(tiles::sphere_point(lat, lon, out.height));
        double r = c.radius;
        V3 d = p - c.centre;
        // Squared distance first, to drop craters more than two radii away without a root. The
        // negated form drops a NaN as well.
        if (!(length2(d) < 4 * r * r)) continue;
        V3 up = normalize(c.centre);
        // Distance from the crater's vertical axis in radii. Taking out the part along up keeps
        // the shape the same however high the ground lies.
        double q = length(d - up * dot(d, up)) / r;
        if (!(q < 1.8)) continue;
        double rim = 0.22 * std::exp(-((q - 1.1) / 0.24) * ((q - 1.1) / 0.24));
        double bowl = q < 1 ? (1 - q * q) * (1 - q * q) : 0.0;
        // At the centre the bowl is 1 and the rim almost 0, so a radius of 10 lowers the ground by
        // 3.4. At q = 1.1 the bowl is gone and the rim is 0.22, raising it by about 0.75. By q =
        // 1.8 the rim has faded to almost nothing, so the cut-off there leaves no visible step.
        out.height += 0.34 * r * (rim - bowl);
    }
    return out;
}
}  // namespace

// The grid is computed on the first request after it goes stale; callers arriving meanwhile wait
// on the lock and find it done. The result is a view of w.wave_grid, not a copy, so a later
// rebuild shows through it.
std::span<const ocean::WaveSample> long_waves(const World& w) {
    std::lock_guard lock(*w.wave_grid_lock);
    if (w.wave_grid_stale) {
        ocean::wave_field(w.ocean.spectrum.sea, w.ocean_noise, w.ocean.wave_time, w.wave_grid, w.wave_grid_modes);
        w.wave_grid_stale = false;
    }
    return w.wave_grid;
}

// Kind 0 is land, 1 water and 2 no terrain known. With kind 2 the height of 0 means nothing, so
// callers must test the kind first. The fallback height counts as land and gets neither waves nor
// craters.
GroundSample terrain_height(const World& w, double lat, double lon) {
    auto xy = tiles::mercator_xy(lat, lon);
    if (w.max_zoom >= 2) {
        for (int z = w.max_zoom; z >= 2; --z) {
            TileId key = tiles::tile_containing(xy.fx, xy.fy, static_cast<std::uint8_t>(z));
            if (const TerrainEntry* e = ready_entry(w, key)) return sample_entry(w, *e, key, xy.fx, xy.fy, lat, lon);
        }
    }
    if (w.fallback_height) return {0, *w.fallback_height};
    return {2, 0};
}

ZoomReady tile_at_zoom(const World& w, double fx, double fy, std::uint8_t z) {
    double n = std::ldexp(1.0, z);
    auto cell = [n](double f) {
        double v = std::floor(f * n);
        // Clamping passes a NaN through, and converting that to an integer is undefined, so it
        // becomes cell 0. The clamp also keeps the far edge on the map: f = 1 at zoom 3 gives 8,
        // held to 7.
        if (std::isnan(v)) v = 0;
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, n - 1));
    };
    return {ready_entry(w, TileId{z, cell(fx), cell(fy)}) != nullptr, z};
}

// Finds the zoom terrain_height would sample, but ignores the fallback height: empty here can go
// with a usable height there.
std::optional<std::uint8_t> finest_ready_zoom(const World& w, double lat, double lon) {
    if (w.max_zoom < 2) return std::nullopt;
    auto xy = tiles::mercator_xy(lat, lon);
    for (int z = w.max_zoom; z >= 3; --z)
        if (tile_at_zoom(w, xy.fx, xy.fy, static_cast<std::uint8_t>(z)).ready) return static_cast<std::uint8_t>(z);
    if (tile_at_zoom(w, xy.fx, xy.fy, 2).ready) return std::uint8_t{2};
    return std::nullopt;
}

bool terrain_settled(const World& w, double lat, double lon, std::uint8_t wanted) {
    const auto z = finest_ready_zoom(w, lat, lon);
    const auto xy = tiles::mercator_xy(lat, lon);
    if (!z) {
        // No tile here at all: settled only where the coarsest one is known not to come (off
        // line and not in the cache); a failure that is asked again may still bring it.
        const auto root = w.terrain.find(tiles::tile_containing(xy.fx, xy.fy, 2));
        return root != w.terrain.end() && root->second.state == SlotState::Failed && root->second.absent;
    }
    // Nothing finer than max_zoom is ever requested, so a larger wish is capped or it would never
    // be met.
    if (*z >= std::min(wanted, w.max_zoom)) return true;
    // Coarser than wanted: settled if the next zoom down has failed. With 14 wanted and 10 ready,
    // the slot at 11 decides; missing or pending means finer ground may be on its way. Unlike the
    // case above, a failure that will be retried is enough, as there is already ground to stand
    // on.
    const auto it = w.terrain.find(tiles::tile_containing(xy.fx, xy.fy, static_cast<std::uint8_t>(*z + 1)));
    return it != w.terrain.end() && it->second.state == SlotState::Failed;
}

// The code is 2 for no terrain, 0 for terrain too coarse or a building on the spot, and 1 for
// ready. A fallback height with no tile gives 0.
ReadyAt terrain_ready_at(const World& w, std::uint8_t min_zoom, double lat, double lon) {
    GroundSample s = terrain_height(w, lat, lon);
    if (s.kind == 2) return {2, s.height};
    auto z = finest_ready_zoom(w, lat, lon);
    if (!z || *z < min_zoom) return {0, s.height};
    return {static_cast<std::uint8_t>(building_at(w, lat, lon) ? 0 : 1), s.height};
}

std::optional<double> photo_height(const World& w, double lat, double lon, bool use_hint, double hint) {
    if (!w.photoreal) return std::nullopt;
    return tiles3d::ground_height(*w.photoreal, lat, lon, use_hint, hint);
}

bool line_of_sight(const World& w, V3 to, V3 from) {
    // Buildings and the terrain block the way; inside the photoreal zone its surface does too.
    const bool zone = w.photoreal && w.photoreal->zone_radius > 0;
    // Up to the end point itself: a camera inside a wall does not see out of it.
    for (int i = 0; i <= 20; ++i) {
        V3 p = from + (to - from) * (i / 20.0);
        auto ll = tiles::lat_lon_of({p.x, p.y, p.z});
        // The photo surface already holds the buildings where it answers.
        if (!photo_height(w, ll.lat, ll.lon, false, 0))
            if (auto b = building_at(w, ll.lat, ll.lon); b && b->base - 2 < ll.h && ll.h < b->top + 3) return false;
        GroundSample s = terrain_height(w, ll.lat, ll.lon);
        if (!zone) {
            // Hills and ridges block the way too.
            if (s.kind != 2 && ll.h < s.height + 2) return false;
            continue;
        }
        if (s.kind == 2) {
            if (auto g = photo_height(w, ll.lat, ll.lon, false, 0); g && ll.h < *g + 2) return false;
            continue;
        }
        auto g = photo_height(w, ll.lat, ll.lon, true, s.height);
        // Over water the higher surface wins, so a photo surface at -3 under a sea at 1.2 gives
        // 1.2. On land the photo surface wins even where it is lower.
        const double ground = g ? (s.kind == 1 ? std::max(*g, s.height) : *g) : s.height;
        if (ll.h < ground + 2) return false;
    }
    return true;
}

namespace {
// The streaming step stores a null entry while a tile is being built, so both the entry and its
// tile are checked. To callers a pending tile looks like one without buildings.
const buildings::BuildingTile* loaded_building_tile(const World& w, TileId key) {
    auto it = w.buildings.find(key);
    if (it == w.buildings.end() || !it->second || !it->second->tile) return nullptr;
    return it->second->tile.get();
}

// Even-odd over the outline, the first edge from the last point to the first.
bool outline_contains(const std::vector<std::array<float, 2>>& o, float u, float v) {
    // An empty outline wraps j round to a huge index, but the loop then never runs and the answer
    // is false.
    bool in = false;
    for (std::size_t k = 0, j = o.size() - 1; k < o.size(); j = k++) {
        auto [xk, yk] = o[k];
        auto [xj, yj] = o[j];
        // The first test passes only when the edge's ends lie on different sides of v, so yj - yk
        // cannot be zero in the division. For an edge from (0,0) to (2,2) and v = 1 the crossing
        // is at 1, and a point at u = 0.5 flips the answer.
        if ((v < yk) != (v < yj) && u < xk + (v - yk) * (xj - xk) / (yj - yk)) in = !in;
    }
    return in;
}
}  // namespace

std::optional<BuildingHit> building_at(const World& w, double lat, double lon) {
    auto xy = tiles::mercator_xy(lat, lon);
    TileId key = tiles::tile_containing(xy.fx, xy.fy, tiles::building_zoom);
    const buildings::BuildingTile* t = loaded_building_tile(w, key);
    if (!t) return std::nullopt;
    const double n = 1u << tiles::building_zoom;
    // Outlines are kept as fractions of the tile. The tile's corner is taken off in double and the
    // small remainder narrowed, since a float could not hold the whole map position finely enough.
    const auto u = static_cast<float>(xy.fx * n - key.x), v = static_cast<float>(xy.fy * n - key.y);
    auto hit = [&](std::size_t i) -> std::optional<BuildingHit> {
        const buildings::BuildingFootprint& f = t->footprints[i];
        if (!f.standing || u < f.bbox[0] || u > f.bbox[2] || v < f.bbox[1] || v > f.bbox[3]) return std::nullopt;
        if (!outline_contains(f.outline, u, v)) return std::nullopt;
        return BuildingHit{f.base, f.top, i, key, f.area, f.exempt};
    };
    // The grid's cell lists are in index order, so its first hit is the walk's.
    if (t->footprint_grid.indexed == t->footprints.size() && !t->footprint_grid.starts.empty()) {
        for (std::uint32_t i : buildings::footprints_near(t->footprint_grid, u, v))
            if (auto b = hit(i)) return b;
        return std::nullopt;
    }
    // The grid is missing or was built for another number of footprints, so all are walked; the
    // lowest index still wins.
    for (std::size_t i = 0; i < t->footprints.size(); ++i)
        if (auto b = hit(i)) return b;
    return std::nullopt;
}

std::optional<BuildingHit> building_below(const World& w, double lat, double lon, double height) {
    // Only where the photographed surface is the ground, and only where it stands a storey
    // above the terrain, can a map building be what the point has run into.
    if (!photo_height(w, lat, lon, false, 0)) return std::nullopt;
    const GroundSample s = terrain_height(w, lat, lon);
    // With terrain at 100, a point at 102 is too low to be on a building, while one at 110 goes on
    // to the search.
    if (s.kind == 2 || height - s.height < 2.5) return std::nullopt;
    const V3 P = to_v3(tiles::sphere_point(lat, lon, s.height));
    const V3 up = P / length(P);
    V3 east = cross(V3{0, 0, 1}, up);
    // Near the poles the cross product shrinks to nothing and cannot be normalized, so a fixed
    // axis stands in for east.
    east = length2(east) < 1e-12 ? V3{1, 0, 0} : normalize(east);
    const V3 north = cross(up, east);
    auto answer = [height](BuildingHit b) {
        // The building is reported as reaching the point that was hit, whatever top the map gives
        // it.
        b.top = height;
        return b;
    };
    if (auto b = building_at(w, lat, lon); b && !b->flagged) return answer(*b);
    // The photographed walls stand a little off the map's outlines: a few steps around.
    for (const double rho : {1.5, 3.0, 5.0})
        for (int k = 0; k < 8; ++k) {
            // Steps of 45 degrees, so k = 0 is east and k = 2 north. The inner ring is tried in
            // full before the next, which favours the nearer outline.
            const double theta = k * 0.7853981633974483;
            const V3 Q = P + (east * std::cos(theta) + north * std::sin(theta)) * rho;
            const auto ll = tiles::lat_lon_of({Q.x, Q.y, Q.z});
            if (auto b = building_at(w, ll.lat, ll.lon); b && !b->flagged) return answer(*b);
        }
    return std::nullopt;
}

std::optional<std::tuple<double, double, float>> building_heights(const World& w, TileId key, std::uint64_t index) {
    const buildings::BuildingTile* t = loaded_building_tile(w, key);
    // Key and index may come from an earlier query, so the tile may have gone or the building
    // fallen since; both are checked again.
    if (!t || index >= t->footprints.size() || !t->footprints[index].standing) return std::nullopt;
    const auto& f = t->footprints[index];
    return std::tuple{static_cast<double>(f.base), static_cast<double>(f.top), f.area};
}

// Searches the one tile that holds the point, and measures to each footprint's centre, not its
// walls. Both radius and limit are exclusive.
std::vector<std::pair<TileId, std::uint64_t>> buildings_near(const World& w, V3 point, double radius, float limit) {
    std::vector<std::pair<TileId, std::uint64_t>> out;
    auto ll = tiles::lat_lon_of({point.x, point.y, point.z});
    auto xy = tiles::mercator_xy(ll.lat, ll.lon);
    TileId key = tiles::tile_containing(xy.fx, xy.fy, tiles::building_zoom);
    const buildings::BuildingTile* t = loaded_building_tile(w, key);
    if (!t) return out;
    const V3 p = point - t->origin;
    for (std::size_t j = 0; j < t->footprints.size(); ++j) {
        const auto& f = t->footprints[j];
        if (!f.standing || f.exempt || !(f.area < limit)) continue;
        V3 d{f.centre[0] - p.x, f.centre[1] - p.y, f.centre[2] - p.z};
        if (length(d) < radius) out.emplace_back(key, j);
    }
    return out;
}

// Hits are appended; out is not cleared first. The tile under the point and its eight neighbours
// are searched, so trees across a tile edge are found.
void trees_within(const World& w, V3 point, double radius, std::vector<TreeHit>& out) {
    auto ll = tiles::lat_lon_of({point.x, point.y, point.z});
    // Where the photographed surface stands, the map's trees are hidden under it: none to hit.
    if (photo_height(w, ll.lat, ll.lon, false, 0)) return;
    auto xy = tiles::mercator_xy(ll.lat, ll.lon);
    const TileId centre = tiles::tile_containing(xy.fx, xy.fy, tiles::building_zoom);
    const V3 up = normalize(point);
    constexpr std::int64_t side = 1 << tiles::building_zoom;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const std::int64_t row = static_cast<std::int64_t>(centre.y) + dy;
        if (row < 0 || row >= side) continue;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            // Columns wrap round the date line: side is a power of two, so column -1 masked
            // becomes side - 1. Rows end at the map's top and bottom and are skipped instead.
            const auto col = static_cast<std::uint32_t>((static_cast<std::int64_t>(centre.x) + dx) & (side - 1));
            const TileId key{tiles::building_zoom, col, static_cast<std::uint32_t>(row)};
            const buildings::BuildingTile* t = loaded_building_tile(w, key);
            if (!t) continue;
            const V3 p = point - t->origin;
            const auto& tp = t->trees;
            for (const auto& c : tp.clusters) {
                V3 cc{c.centre.x - p.x, c.centre.y - p.y, c.centre.z - p.z};
                // The tree test below ignores height, but this one does not. The extra 40 keeps
                // clusters whose trees lie well below or above the point.
                if (!(length(cc) <= c.radius + radius + 40)) continue;
                for (const auto& run : c.runs)
                    for (std::uint32_t i = run.first; i < run.first + run.count; ++i) {
                        const trees::TreeInstance& ti = tp.trees[i];
                        // Size 0 marks a tree that remove_tree has taken out.
                        if (!(ti.size > 0)) continue;
                        V3 d{ti.x - p.x, ti.y - p.y, ti.z - p.z};
                        // Measured sideways from the vertical through the point, so a hit says
                        // nothing about height; the caller has to compare that with the position
                        // and dims.
                        if (!(length2(d - up * dot(d, up)) <= radius * radius)) continue;
                        TreeHit h;
                        h.index = i;
                        h.position = t->origin + V3{ti.x, ti.y, ti.z};
                        h.key = key;
                        std::memcpy(h.instance.data(), &ti, sizeof ti);
                        h.species = tp.species[i];
                        const std::size_t s = std::size_t(h.species) * 4;
                        // Each species has four numbers: the first and third scale with size times
                        // width, the others with size. Species 3 starts at 12 and needs a table of
                        // at least 16; beyond the table, dims keep their defaults.
                        if (s + 4 <= w.tree_dimensions.size()) {
                            const double across = double(ti.size) * ti.width;
                            h.dims = {w.tree_dimensions[s] * across, w.tree_dimensions[s + 1] * double(ti.size),
                                      w.tree_dimensions[s + 2] * across, w.tree_dimensions[s + 3] * double(ti.size)};
                        }
                        out.push_back(h);
                    }
            }
        }
    }
}

void remove_tree(World& w, const TreeHit& hit) {
    auto it = w.buildings.find(hit.key);
    if (it == w.buildings.end() || !it->second || !it->second->tile) return;
    auto& trees = it->second->tile->trees.trees;
    if (hit.index >= trees.size()) return;
    // Zeroed, not erased: the cluster runs and the species list address trees by index, and
    // erasing one would shift all that follow.
    trees[hit.index].size = 0;
    w.removed_trees.emplace_back(hit.key, hit.index);
}

const AirfieldEntry* nearest_airfield(const World& w, V3 point, double margin) {
    const AirfieldEntry* best = nullptr;
    double best_d = 0;
    for (const auto& [index, slot] : w.airfields) {
        if (slot.state != SlotState::Ready || !slot.entry || !slot.entry->layout) continue;
        const airports::AirportLayout& l = *slot.entry->layout;
        double d = length(l.origin - point);
        // A radius of 2000 with a margin of 3000 accepts points up to 5000 from the origin. Where
        // several qualify, the nearest origin wins, not the nearest edge.
        if (!(d < l.radius + margin)) continue;
        if (!best || d < best_d) {
            best = slot.entry.get();
            best_d = d;
        }
    }
    return best;
}

std::optional<double> airfield_height(const World& w, double lat, double lon) {
    V3 p = tiles::sphere_point(lat, lon, 0);
    const AirfieldEntry* e = nearest_airfield(w, p, 0);
    if (!e) return std::nullopt;
    airports::LocalPoint q = airports::to_local(*e->layout, p);
    return airports::layout_height_at(*e->layout, q.x, q.y);
}

bool on_pavement(const World& w, V3 point) {
    const AirfieldEntry* e = nearest_airfield(w, point, 3000);
    if (!e) return false;
    const airports::AirportLayout& l = *e->layout;
    const airports::LocalPoint q = airports::to_local(l, point);
    const double above = length(point) - geo::earth_radius - airports::layout_height_at(l, q.x, q.y);
    // Height is taken over the layout's own surface. Points below it give a negative value and
    // pass.
    if (!(above < 2)) return false;
    for (const auto& r : l.runways)
        if (r.paved && airports::in_runway_rect(r, q, 0)) return true;
    for (const auto& t : l.taxiways)
        for (std::size_t i = 1; i < t.points.size(); ++i)
            if (airports::segment_distance(q, t.points[i - 1], t.points[i]) < t.width * 0.5f) return true;
    for (const auto& a : l.paved_areas) {
        bool inside = false;
        // The flag is carried from ring to ring, so a hole cancels its outer ring: inside both
        // counts as outside.
        for (const auto& ring : a.rings)
            if (!ring.empty()) inside = airports::even_odd(ring, q, inside);
        if (inside) return true;
    }
    return false;
}

}  // namespace vz::world
