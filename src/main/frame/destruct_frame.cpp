/*
 * Brings buildings and trees down after a crash and turns them into wreckage that can be drawn and
 * heard. Building hits go through building_impact, which takes the struck building and its cluster
 * out of the World, cuts the same outlines from the photographed mesh and hands the result to
 * destruct::shatter. That order matters, because the cut also corrects the heights shatter works
 * with. One Destruction per AppState, made on first use, carries pieces, falling trees, queued
 * sounds and the random state between calls. Mesh ranges to hide wait in DestructionGpu until a
 * draw pass with a renderer clears them.
 */
#include "main/frame/destruct_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "aircraft/aircraft.h"
#include "buildings/tile.h"
#include "core/geo.h"
#include "core/log.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/shell/fatal.h"
#include "main/frame/particle_frame.h"
#include "main/frame/sound_frame.h"
#include "main/frame/world_frame.h"
#include "plane/state.h"
#include "render/render.h"
#include "render/wreck.h"
#include "trees/placement.h"
#include "tiles3d/tileset.h"
#include "world/world.h"
#include "core/ring.h"

namespace vz::main {

namespace {

auto logger() { return log::get("verozeraz::destruct"); }

// Tiles along one side of the grid, 16384. The neighbour search wraps columns and bounds rows with
// it, so it matches vertex_point's own count only for keys of zoom 14.
constexpr std::uint32_t tile_side = 1u << 14;
// Tested between expansions of the cluster, not at each addition, so the last building expanded
// may carry the cluster past it.
constexpr std::size_t cluster_limit = 40;
constexpr double tree_draw_range = 3200;

V3 up_at(V3 p) { return p / length(p); }

// A footprint vertex (tile fractions, x east, y south) on the sphere at height h.
V3 vertex_point(TileId key, const std::array<float, 2>& v, double h) {
    // At zoom 14 n is 16384, so the west edge of column 8192 gives 0.5 of a turn less pi, which is
    // longitude 0.
    const double n = std::ldexp(1.0, key.z);
    const double lon = (v[0] + key.x) / n * 2 * std::numbers::pi - std::numbers::pi;
    const double lat = tiles::row_latitude((v[1] + key.y) / n);
    return tiles::sphere_point(lat, lon, h);
}

// A building that may fall along with the hit one. Outlines from different tiles share one plane
// here so that they can be compared directly; key and index lead back to the footprint afterwards.
struct Candidate {
    TileId key;
    std::uint64_t index = 0;
    double base = 0, top = 0;
    std::vector<std::array<double, 2>> outline;  // metres in the hit building's plane
};

bool inside(const std::vector<std::array<double, 2>>& r, std::array<double, 2> p) { return inside_ring(r, p[0], p[1]); }
double segment_distance(std::array<double, 2> p, std::array<double, 2> a, std::array<double, 2> b) {
    // Clamping t keeps the nearest point on the segment. For the edge (0,0) to (10,0), the point
    // (3,4) gives t = 0.3 and distance 4, while (13,4) gives t = 1 and distance 5. The floor on l2
    // keeps an edge of zero length from dividing by zero.
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double l2 = std::max(ex * ex + ey * ey, 1e-6);
    const double t = std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / l2, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * ex, p[1] - a[1] - t * ey);
}
// Two outlines touch when a vertex of one lies inside the other or within 1.5 m of its edges.
bool touch(const Candidate& a, const Candidate& b) {
    // Both directions are needed: when a small outline lies wholly inside a large one, only the
    // small one's vertices are inside the other.
    for (int side = 0; side < 2; ++side) {
        const auto& p = side ? b.outline : a.outline;
        const auto& q = side ? a.outline : b.outline;
        for (const auto& v : p) {
            if (inside(q, v)) return true;
            for (std::size_t i = 0; i < q.size(); ++i)
                if (segment_distance(v, q[i], q[(i + 1) % q.size()]) < 1.5) return true;
        }
    }
    return false;
}

// Turns a tile footprint into the form shatter takes, with its outline lifted from tile fractions
// to points on the sphere at base height.
destruct::BuildingFootprint debris_of(const world::BuildingEntry& e, TileId key, const buildings::BuildingFootprint& f) {
    destruct::BuildingFootprint b;
    for (const auto& v : f.outline) b.outline.push_back(vertex_point(key, v, f.base));
    b.base = f.base;
    // Gives even a flat footprint 3 m of height: base 10 and top 11 become top 13.
    b.top = std::max<double>(f.top, f.base + 3.0);
    b.ground = f.ground;
    // Tiers that end within a metre of the top, or above it, are dropped. This uses the corrected
    // top, so it has to come after the line that sets it.
    for (const auto& t : f.tiers)
        if (t[1] < b.top - 1) b.tiers.push_back(t);
    b.seed = f.seed_byte;
    b.facade = f.material;
    b.wealth = f.wealth_byte;
    b.facade_height = f.height_byte;
    b.wall_rgb = f.facade_rgb;
    b.roof_rgb = f.roof_rgb;
    (void)e;
    return b;
}

// A tree of the World as it starts to fall: its size, turn and width (the instance values after
// its position) and its colour bytes travel with it to its draw.
destruct::StandingTree standing_tree(const world::TreeHit& t) {
    destruct::StandingTree st;
    st.base = t.position;
    st.height = static_cast<float>(t.dims[3]);
    st.crown = static_cast<float>(t.dims[2]);
    st.mesh = static_cast<std::uint32_t>(t.species) * 6;
    // Five floats from instance[3] on, then the four bytes stored in the place of instance[8].
    // loose_trees reads the five back by position (0 size, 3 turn, 4 width), so the two must
    // change together.
    std::memcpy(st.instance.data(), &t.instance[3], 5 * sizeof(float));
    std::memcpy(st.colour.data(), &t.instance[8], 4);
    return st;
}

using Pt = std::array<double, 2>;

// The local frame of a cut: up, east square to the polar axis, north.
void cut_frame(V3 p, V3& up, V3& east, V3& north) {
    // The point must not be the earth's centre, since it is divided by its length. Near a pole the
    // cross product with the polar axis shrinks to nothing, and the x axis stands in for east.
    up = p / length(p);
    const V3 e = cross(V3{0, 0, 1}, up);
    east = length2(e) < 1e-12 ? V3{1, 0, 0} : normalize(e);
    north = cross(up, east);
}

// Each outline grown outward by up to 2 m where no standing neighbour is in the way, so the
// cut takes the photographed walls and eaves with it.
std::vector<std::vector<V3>> grown_outlines(const world::World& w, std::span<const destruct::BuildingFootprint> debris) {
    // One outline comes out for each building, in the same order. cut_photoreal pairs roofs with
    // debris by that index.
    std::vector<std::vector<V3>> out;
    // The fallen buildings are already marked as not standing when this runs, so what blocks the
    // growth is a neighbour that stays up.
    auto clear = [&](V3 p) {
        const geo::LatLonH l = geo::lat_lon_h(p);
        return !world::building_at(w, l.lat, l.lon);
    };
    for (const destruct::BuildingFootprint& b : debris) {
        const std::size_t n = b.outline.size();
        // Too few vertices to have an inside. It is passed on unchanged rather than skipped, to
        // keep the indices in step with debris.
        if (n < 3) {
            out.push_back(b.outline);
            continue;
        }
        V3 c{};
        for (const V3& p : b.outline) c += p;
        c = c / static_cast<double>(n);
        V3 up, east, north;
        cut_frame(c, up, east, north);
        std::vector<Pt> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = {dot(b.outline[i] - c, east), dot(b.outline[i] - c, north)};
        // Twice the signed area; its sign makes the normals point outward for either winding. The
        // square (0,0), (1,0), (1,1), (0,1) gives +2, and its bottom edge then gets the normal
        // (0,-1).
        double area = 0;
        for (std::size_t i = 0; i < n; ++i) area += v[i][0] * v[(i + 1) % n][1] - v[(i + 1) % n][0] * v[i][1];
        const double sgn = area >= 0 ? 1.0 : -1.0;
        auto normal = [&](const Pt& a, const Pt& bb) -> Pt {
            const double dx = bb[0] - a[0], dy = bb[1] - a[1], l = std::hypot(dx, dy);
            if (!(l > 0)) return {0, 0};
            return {sgn * dy / l, -sgn * dx / l};
        };
        std::vector<V3> grown;
        for (std::size_t i = 0; i < n; ++i) {
            const Pt a = normal(v[(i + n - 1) % n], v[i]), bb = normal(v[i], v[(i + 1) % n]);
            // Scaling the sum of the two edge normals by 2 over its squared length gives the
            // corner shift that moves both edges out by one unit. A right angle with normals
            // (0,-1) and (1,0) yields (1,-1), so k = 2 moves each wall 2 m. For sharp spikes the
            // sum nearly cancels and that factor would explode, so they take a plain unit
            // direction instead.
            Pt m{a[0] + bb[0], a[1] + bb[1]};
            const double m2 = m[0] * m[0] + m[1] * m[1];
            if (m2 > 0.15) m = {m[0] * 2 / m2, m[1] * 2 / m2};
            else if (m2 > 0) m = {m[0] / std::sqrt(m2), m[1] / std::sqrt(m2)};
            else m = {0, 0};
            // Caps the reach of a pointed corner: at k = 2 no vertex moves more than 5 m.
            const double ml = std::hypot(m[0], m[1]);
            if (ml > 2.5) m = {m[0] * 2.5 / ml, m[1] * 2.5 / ml};
            auto at = [&](double k) { return c + east * (v[i][0] + k * m[0]) + north * (v[i][1] + k * m[1]); };
            // Each step is probed at its full length and halfway, so that a narrow neighbour in
            // between is noticed too. If every step is blocked, the vertex still moves by 0.15
            // without a probe.
            const double g = clear(at(2)) && clear(at(1))       ? 2.0
                             : clear(at(1.2)) && clear(at(0.6)) ? 1.2
                             : clear(at(0.6)) && clear(at(0.3)) ? 0.6
                                                                : 0.15;
            grown.push_back(at(g));
        }
        out.push_back(std::move(grown));
    }
    return out;
}

// At most 32 vertices: the flattest corner goes first (the first of equals).
void simplify(std::vector<std::array<float, 2>>& r) {
    // Removing a corner changes the triangles of both its neighbours, so every corner is measured
    // afresh in each round.
    while (r.size() > 32) {
        std::size_t best = 0;
        float least = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < r.size(); ++i) {
            const auto& a = r[(i + r.size() - 1) % r.size()];
            const auto& b = r[i];
            const auto& c = r[(i + 1) % r.size()];
            // Twice the area of the triangle the corner forms with its neighbours. A corner on a
            // straight wall, such as (1,0) between (0,0) and (2,0), scores 0 and goes first.
            const float x = std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
            if (x < least) least = x, best = i;
        }
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

}  // namespace

// Registers cuts in the tileset and collects the photographed triangles above them for shatter. It
// also rewrites top and tiers of the debris passed in, so it belongs before shatter. The World
// must have a photoreal tileset unless debris is empty. A nullopt return leaves both the tileset
// and debris untouched.
std::optional<PhotoCutCount> cut_photoreal(world::World& w, std::vector<destruct::BuildingFootprint>& debris) {
    if (debris.empty()) return std::nullopt;
    if (!w.photoreal) fatal("photo tiles");
    tiles3d::PhotorealTileset& set = *w.photoreal;
    const std::vector<std::vector<V3>> grown = grown_outlines(w, debris);
    double bx = std::numeric_limits<double>::infinity();
    for (const auto& b : debris) bx = std::min(bx, b.base);
    // Only well inside the shown zone, with the tiles seated.
    if (!(set.zone_radius > 0) || !set.datum || set.draw_list.empty()) return std::nullopt;
    // Mesh heights and World heights differ by this offset. It is added to whatever is read from
    // the mesh and taken off again when a cut is handed to the tileset.
    const double datum = *set.datum;
    V3 mean{};
    std::size_t count = 0;
    for (const auto& o : grown)
        for (const V3& p : o) mean += p, ++count;
    if (count == 0) return std::nullopt;
    mean = mean / static_cast<double>(count);
    {
        const V3 zu = set.zone_centre / length(set.zone_centre);
        const V3 d = mean - set.zone_centre;
        // Distance from the zone's centre with the vertical part removed, so that terrain height
        // doesn't count. The cut must lie inside the radius by half the dissolve band.
        const double across = length(d - zu * dot(d, zu));
        if (!(across < set.zone_radius - set.detail_radius * tiles3d::dissolve_share * 0.5)) return std::nullopt;
    }
    // The cut's frame on the lowest base.
    const V3 P0 = normalize(mean) * (destruct::earth_radius + bx);
    V3 up, east, north;
    cut_frame(P0, up, east, north);
    std::vector<std::vector<std::array<float, 2>>> outlines;
    // Reduced to floats only after subtracting P0: at the size of the earth's radius a float moves
    // in steps of half a metre.
    for (const auto& o : grown) {
        std::vector<std::array<float, 2>> r;
        for (const V3& p : o) r.push_back({static_cast<float>(dot(p - P0, east)), static_cast<float>(dot(p - P0, north))});
        outlines.push_back(std::move(r));
    }
    auto in_any = [&](Pt p) {
        for (const auto& o : outlines) {
            std::vector<Pt> d(o.size());
            for (std::size_t i = 0; i < o.size(); ++i) d[i] = {o[i][0], o[i][1]};
            if (d.size() >= 3 && inside(d, p)) return true;
        }
        return false;
    };
    // The photographed ground around the outlines: the floor the mesh is cut from.
    std::vector<double> samples;
    // Probes 2.5 and 4.5 m outward from the outline's middle, starting at each vertex and each
    // edge midpoint.
    for (const auto& o : outlines) {
        if (o.empty()) continue;
        Pt oc{0, 0};
        for (const auto& v : o) oc[0] += v[0], oc[1] += v[1];
        oc = {oc[0] / o.size(), oc[1] / o.size()};
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto& a = o[i];
            const auto& b = o[(i + 1) % o.size()];
            for (Pt p : {Pt{a[0], a[1]}, Pt{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}}) {
                Pt d{p[0] - oc[0], p[1] - oc[1]};
                const double l = std::hypot(d[0], d[1]);
                d = l > 0 ? Pt{d[0] / l, d[1] / l} : Pt{0, 0};
                for (double k : {2.5, 4.5}) {
                    const Pt q{p[0] + k * d[0], p[1] + k * d[1]};
                    // A point under any of the outlines would measure a roof instead of the
                    // ground.
                    if (in_any(q)) continue;
                    const V3 at = P0 + east * q[0] + north * q[1];
                    // The first drawn node with a surface below the point supplies the sample, and
                    // the rest are not asked.
                    for (std::uint32_t id : set.draw_list) {
                        if (id >= set.nodes.size()) continue;
                        const tiles3d::PhotoNode& node = set.nodes[id];
                        if (node.state != tiles3d::NodeState::Loaded || !node.loaded) continue;
                        const auto h = tiles3d::mesh_vertical_hits(*node.loaded, at, std::numeric_limits<double>::max(),
                                                                   std::numeric_limits<double>::max());
                        if (h.below) {
                            samples.push_back(*h.below + datum);
                            break;
                        }
                    }
                }
            }
        }
    }
    std::sort(samples.begin(), samples.end());
    // The lowest eighth rather than the middle, so that samples landing on trees, cars or nearby
    // roofs don't lift the floor. Of 40 samples this takes the sixth lowest; without samples the
    // lowest base serves.
    const double ground = samples.empty() ? bx : samples[samples.size() / 8];
    // Held within 4 m of the lowest base and then raised a little, which leaves the ground surface
    // itself below the cut. With bx at 100 and ground at 107, F becomes 104.35.
    const double F = std::clamp(ground, bx - 4, bx + 4) + 0.35;
    const V3 floor_mid = P0 + up * (F - bx);
    float lo_e = std::numeric_limits<float>::infinity(), lo_n = lo_e, hi_e = -lo_e, hi_n = -lo_e, reach = 0;
    for (const auto& o : outlines)
        for (const auto& v : o) {
            lo_e = std::min(lo_e, v[0]), hi_e = std::max(hi_e, v[0]);
            lo_n = std::min(lo_n, v[1]), hi_n = std::max(hi_n, v[1]);
            reach = std::max(reach, std::hypot(v[0], v[1]));
        }
    // Thinned only now, so that the box and reach above still cover every vertex of the grown
    // outlines.
    for (auto& o : outlines) simplify(o);
    // The photographed triangles standing in the outlines: their highest points are the roofs.
    std::vector<std::optional<double>> roof(outlines.size());
    destruct::PhotoCutSet photo;
    std::size_t pieces = 0, triangles = 0;
    if (!set.nodes.empty()) {
        std::vector<std::uint32_t> near;
        (void)tiles3d::loaded_nodes_near(set, 0, {up, datum, floor_mid, reach}, near, 0);
        std::vector<std::vector<Pt>> polys;
        for (const auto& o : outlines) {
            std::vector<Pt> d;
            for (const auto& v : o) d.push_back({v[0], v[1]});
            polys.push_back(std::move(d));
        }
        for (std::uint32_t id : near) {
            if (id >= set.nodes.size() || set.nodes[id].state != tiles3d::NodeState::Loaded || !set.nodes[id].loaded) continue;
            const tiles3d::LoadedPhotoMesh& m = *set.nodes[id].loaded;
            std::size_t taken = 0;
            destruct::PhotoPiece piece;
            const std::size_t nv = m.local_positions.size();
            for (const auto& t : m.triangles) {
                // Triangles that name a vertex the mesh doesn't have are skipped before any
                // lookup.
                if (t[0] >= nv || t[1] >= nv || t[2] >= nv) continue;
                std::array<double, 3> h{};
                std::array<Pt, 3> q{};
                destruct::PhotoTriangle tri;
                double top = -std::numeric_limits<double>::infinity();
                double te0 = std::numeric_limits<double>::infinity(), tn0 = te0, te1 = -te0, tn1 = -te0;
                for (int k = 0; k < 3; ++k) {
                    const auto& l = m.local_positions[t[static_cast<std::size_t>(k)]];
                    // Local positions are east, north and up offsets from the mesh's own centre;
                    // the datum brings them to World heights.
                    const V3 p = m.centre + m.east * l[0] + m.north * l[1] + m.up * (l[2] + datum);
                    tri.corners[static_cast<std::size_t>(k)] = p;
                    if (t[static_cast<std::size_t>(k)] < m.uvs.size()) tri.uvs[static_cast<std::size_t>(k)] = m.uvs[t[static_cast<std::size_t>(k)]];
                    const V3 d = p - floor_mid;
                    h[static_cast<std::size_t>(k)] = dot(d, up);
                    q[static_cast<std::size_t>(k)] = {dot(d, east), dot(d, north)};
                    top = std::max(top, h[static_cast<std::size_t>(k)]);
                    te0 = std::min(te0, q[static_cast<std::size_t>(k)][0]), te1 = std::max(te1, q[static_cast<std::size_t>(k)][0]);
                    tn0 = std::min(tn0, q[static_cast<std::size_t>(k)][1]), tn1 = std::max(tn1, q[static_cast<std::size_t>(k)][1]);
                }
                // A coarse choice: the triangle must rise above the floor and its bounding box
                // must meet the one around all outlines. The piece can therefore hold triangles
                // that lie outside every outline.
                if (!(top > 0) || te1 < lo_e || te0 > hi_e || tn1 < lo_n || tn0 > hi_n) continue;
                // The finer test, for roofs only: a vertex counts when it is above the floor and
                // inside that building's outline. With F at 104.35, a vertex 12 m up puts the roof
                // at 116.35.
                for (std::size_t o = 0; o < polys.size(); ++o)
                    for (int k = 0; k < 3; ++k)
                        if (h[static_cast<std::size_t>(k)] > 0 && polys[o].size() >= 3 && inside(polys[o], q[static_cast<std::size_t>(k)])) {
                            const double r = F + h[static_cast<std::size_t>(k)];
                            roof[o] = roof[o] ? std::max(*roof[o], r) : r;
                        }
                ++taken;
                piece.triangles.push_back(tri);
            }
            // Nodes that contributed no triangle leave no empty piece behind.
            if (taken > 0) {
                ++pieces, triangles += taken;
                if (m.thumbnail) piece.image = {m.thumbnail->width, m.thumbnail->height, m.thumbnail->rgba};
                piece.drawing = m.gpu;
                photo.meshes.push_back(std::move(piece));
            }
        }
    }
    // The cuts, and the fallen buildings as tall as the photographs show them.
    PhotoCutCount n;
    // These cuts stay in the tileset after the call, one for each outline that still has an
    // inside.
    for (const auto& o : outlines) {
        if (o.size() < 3) continue;
        tiles3d::Cut c;
        c.outline = o;
        // Back in the mesh's own heights, hence without the datum.
        c.floor_middle = floor_mid - up * datum;
        c.east = east;
        c.north = north;
        float r = 0;
        for (const auto& v : o) r = std::max(r, std::hypot(v[0], v[1]));
        // Half a metre beyond the farthest vertex, measured from the frame's origin.
        c.radius = r + 0.5f;
        photo.outlines.push_back(o);
        set.cuts.push_back(std::move(c));
        ++n.cuts;
    }
    photo.origin = floor_mid;
    photo.east = east, photo.north = north, photo.up = up;
    for (std::size_t i = 0; i < debris.size() && i < roof.size(); ++i) {
        // No photographed vertex stood inside this outline, so the footprint's own height remains.
        if (!roof[i]) continue;
        destruct::BuildingFootprint& b = debris[i];
        // The photographed roof replaces the old top and may be lower as well as higher. Tiers are
        // filtered again because they were chosen against the old top: with a new top of 116.35,
        // one ending at 118 goes.
        b.top = std::max(*roof[i], b.base + 3);
        std::erase_if(b.tiers, [&](const std::array<float, 2>& t) { return !(t[1] < b.top - 1); });
    }
    n.pieces = pieces;
    n.triangles = triangles;
    n.photo = std::move(photo);
    log::get("verozeraz")->info("3D tiles: building cut out, {} tiles, {} triangles", pieces, triangles);
    return n;
}

// Made on first use with a seed from the clock. Later calls return the same object, so references
// held across nested calls point to the same state.
destruct::Destruction& destruction(AppState& s) {
    if (!s.destruction_state)
        s.destruction_state =
            std::make_unique<destruct::Destruction>(destruct::make_destruction(destruct::seed_from_clock()));
    return *s.destruction_state;
}

DestructionGpu& destruction_gpu(AppState& s) {
    if (!s.destruction_gpu_state) s.destruction_gpu_state = std::make_unique<DestructionGpu>();
    return *s.destruction_gpu_state;
}

// Marks the hit building and its cluster as fallen and returns their debris, the hit one first. An
// unknown tile, an index out of range, or a building that is exempt or already down gives an empty
// list, so a repeated hit does nothing. When hidden is given, it receives the index ranges still
// to be cleared on the GPU.
std::vector<destruct::BuildingFootprint> take_down_buildings(world::World& w, TileId key, std::uint64_t index,
                                                           std::vector<DestructionGpu::Hidden>* hidden) {
    std::vector<destruct::BuildingFootprint> out;
    const auto it = w.buildings.find(key);
    if (it == w.buildings.end() || !it->second || !it->second->tile) return out;
    const buildings::BuildingTile& hit_tile = *it->second->tile;
    if (index >= hit_tile.footprints.size()) return out;
    const buildings::BuildingFootprint& hit = hit_tile.footprints[index];
    if (!hit.standing || hit.exempt) return out;
    const V3 P = it->second->origin + V3{hit.centre[0], hit.centre[1], hit.centre[2]};
    V3 up, east, north;
    destruct::local_frame(P, up, east, north);
    const V3 Q = up * destruct::earth_radius;
    // Candidates: the standing buildings of the nine tiles around, within reach of the hit one.
    std::vector<Candidate> cands;
    std::size_t hit_at = SIZE_MAX;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const std::int64_t row = static_cast<std::int64_t>(key.y) + dy;
            if (row < 0 || row >= tile_side) continue;
            // Columns wrap around the date line. With key.x = 0 and dx = -1 the sum is 16383; with
            // key.x = 16383 and dx = 1 it is 32768, which wraps to 0. Adding tile_side first keeps
            // the unsigned sum from going below zero.
            const TileId k{key.z, (key.x + tile_side + static_cast<std::uint32_t>(dx + 1) - 1) % tile_side,
                           static_cast<std::uint32_t>(row)};
            const auto e = w.buildings.find(k);
            if (e == w.buildings.end() || !e->second || !e->second->tile) continue;
            const auto& fps = e->second->tile->footprints;
            for (std::size_t j = 0; j < fps.size(); ++j) {
                const buildings::BuildingFootprint& f = fps[j];
                if (!f.standing || f.exempt || f.outline.size() < 3) continue;
                const V3 c = e->second->origin + V3{f.centre[0], f.centre[1], f.centre[2]};
                // The allowance grows with the candidate's own size, since its centre may be far
                // away while its wall is close: an area of 2500 is accepted up to 300 m.
                if (length(c - P) > std::sqrt(std::max(f.area, 0.0f)) + 250) continue;
                Candidate cd{k, j, f.base, f.top, {}};
                for (const auto& v : f.outline) {
                    // Every vertex is brought to the same radius before projection, so differing
                    // ground heights can't shift one outline against another.
                    const V3 p = up_at(vertex_point(k, v, 0)) * destruct::earth_radius - Q;
                    cd.outline.push_back({dot(p, east), dot(p, north)});
                }
                if (k == key && j == index) hit_at = cands.size();
                cands.push_back(std::move(cd));
            }
        }
    // The hit building passes through the same filters as the rest; with fewer than three outline
    // vertices it never became a candidate and nothing falls.
    if (hit_at == SIZE_MAX) return out;
    // The cluster: the buildings standing against the hit one, and on top of each other.
    std::vector<std::size_t> cluster{hit_at}, stack{hit_at};
    std::vector<bool> seen(cands.size(), false);
    seen[hit_at] = true;
    const double H = cands[hit_at].top - cands[hit_at].base, mid = cands[hit_at].top - H / 2;
    // A flood fill: each building that joins is later compared with the remaining candidates
    // itself, so the collapse can spread beyond the direct neighbours of the hit one.
    while (!stack.empty() && cluster.size() < cluster_limit + 1) {
        const Candidate& m = cands[stack.back()];
        stack.pop_back();
        for (std::size_t i = 0; i < cands.size(); ++i) {
            if (seen[i]) continue;
            const Candidate& c = cands[i];
            // Lets tall neighbours fall together, judged against the building first hit. If that
            // spans 10 to 50, H is 40 and mid is 30, so a touching neighbour from 10 to 32 joins:
            // it is 22 tall and reaches past the middle.
            const bool tall_join = H >= 28 && c.top >= mid && c.top - c.base >= 20;
            // A candidate based at least half a metre higher counts as resting on m if it starts
            // no more than 3 m above m's top: on m from 10 to 20, a base of 21 joins. At equal
            // base only tall_join applies, so low houses in a row don't pull each other down.
            const bool may = c.base >= m.base + 0.5 ? (c.base <= m.top + 3 || tall_join) : tall_join;
            if (!may || !touch(m, c)) continue;
            seen[i] = true;
            cluster.push_back(i);
            stack.push_back(i);
        }
    }
    // Down they come: out of the footprint queries and out of the tile's mesh.
    for (std::size_t i : cluster) {
        const Candidate& c = cands[i];
        auto& e = *w.buildings.at(c.key);
        buildings::BuildingFootprint& f = e.tile->footprints[c.index];
        if (!f.standing || f.exempt) continue;
        // Cleared at once, so that a later hit in the same frame finds the building already down.
        f.standing = false;
        // The tile's own copy of its indices, where it still holds one (the GPU's are cleared
        // by the same ranges when the frame draws).
        for (const auto& [first, count] : f.ranges) {
            // Setting a whole range to index 0 makes its triangles collapse to a point, and the
            // other ranges keep their offsets.
            if (count == 0 || first + count > e.tile->indices.size()) continue;
            std::fill_n(e.tile->indices.begin() + first, count, 0u);
        }
        out.push_back(debris_of(e, c.key, f));
        if (hidden) hidden->push_back({c.key, f.ranges});
    }
    return out;
}

// Returns whether anything came down. A silhouette marks the direct strike of the aircraft and
// skips the strength test; hits without one must bring enough energy. New particles are appended
// to out.
bool building_impact(AppState& s, TileId key, std::uint64_t index, V3 point, V3 velocity, double energy,
                     const destruct::CrashSilhouette* silhouette, std::vector<destruct::DebrisParticle>& out) {
    if (!s.world) return false;
    if (!silhouette) {
        if (const auto b = world::building_heights(*s.world, key, index)) {
            const auto [base, top, size] = *b;
            const double h = std::max(top - base, 3.0);
            // Resistance per unit of size times height, in three steps by height. A building 10 m
            // high with size 100 gives 1000 * 6000 * 0.03, so a hit below 180 kJ leaves it
            // standing.
            const double k = static_cast<float>(h) < 4.5f ? 500 : static_cast<float>(h) < 12.0f ? 6000 : 30000;
            const auto a = static_cast<float>(std::max<double>(size, 25) * h);
            if (std::max(static_cast<double>(a), 30.0) * k * 0.03 > energy) return false;
        }
    }
    std::vector<destruct::BuildingFootprint> down = take_down_buildings(*s.world, key, index, &destruction_gpu(s).hidden);
    if (down.empty()) return false;
    // Where the photorealistic tiles stand, the same buildings leave the photographed mesh.
    const std::optional<PhotoCutCount> cut = cut_photoreal(*s.world, down);
    destruct::Destruction& d = destruction(s);
    const std::size_t before = d.pieces.size();
    // The photo pointer refers to the local cut and is good for this call only. It is null when no
    // photographed triangles were gathered, even if cuts were made.
    destruct::shatter(d, down, point, velocity, energy, out, cut && !cut->photo.meshes.empty() ? &cut->photo : nullptr,
                      silhouette);
    logger()->info("{} building(s) of tile {} brought down at {:.0f} kJ: {} pieces", down.size(), tiles::to_string(key),
                   energy / 1000, d.pieces.size() > before ? d.pieces.size() - before : 0);
    return true;
}

destruct::CrashSilhouette crash_silhouette(const plane::AircraftState& a, const aircraft::Spec& spec) {
    destruct::CrashSilhouette out;
    // Points into spec rather than copying it, so the silhouette must not outlive the spec.
    out.profile = &spec.frontal_profile;
    out.lateral = plane::rotate(a.attitude, V3{1, 0, 0});
    out.vertical = plane::rotate(a.attitude, V3{0, 1, 0});
    // The body's x runs to the right: the left wing and tailplane half lie on its negative side.
    out.span_neg = a.damage.span[0];
    out.span_pos = a.damage.span[1];
    // A tail broken off took its tailplane and fin with it, whatever their own values still say.
    const bool tail_gone = a.damage.tail_loss != 0;
    out.tail_neg = tail_gone ? 0.0f : a.damage.stabiliser[0];
    out.tail_pos = tail_gone ? 0.0f : a.damage.stabiliser[1];
    out.span = static_cast<float>(spec.wingspan);
    out.fin = tail_gone ? 0.0f : std::clamp(a.damage.fin, 0.0f, 1.0f);
    return out;
}

// Applies the one-time effects of a crash on land: buildings, crater debris, then trees. It does
// nothing for a crash on water or without a World or an aircraft spec.
void crash_impact_effects(AppState& s, const crash::Crash& c, const plane::CrashReport& r) {
    if (!s.world || !s.flight.spec || r.water) return;
    world::World& w = *s.world;
    destruct::Destruction& d = destruction(s);
    auto& out = effects_state(s).fresh;
    const aircraft::Spec& spec = *s.flight.spec;
    const double speed = length(r.velocity);
    // Speed factor, 1 at 65 and limited to 0.7 and 2.2, so very slow and very fast crashes still
    // look plausible.
    const double sf = std::clamp(speed / 65, 0.7, 2.2);
    const double size = std::max(spec.semispan / 5.5, 1.0);
    const bool large = size > 2;
    // Blast scale for big aircraft, growing more slowly than their size. A semispan of 17.6 gives
    // size 3.2 and Rk about 2; up to a semispan of 11 it stays 1.
    const double Rk = large ? std::pow(size, 0.6) : 1.0;
    const double energy = 0.5 * spec.reference_mass * speed * speed;
    V3 vel = r.velocity;
    const V3 up = c.up;
    // A reference into the shared state: every draw advances it, so adding or reordering draws
    // changes all the random values that follow.
    std::uint64_t& g = d.rng;
    auto u = [&] { return static_cast<double>(destruct::uniform(g)); };
    auto shatter_near = [&](double radius, float limit) {
        const auto near = world::buildings_near(w, c.site, radius, limit);
        // This changes the outer vel, so everything that uses it afterwards sees the slowed value.
        // Both branches therefore call shatter_near last.
        if (!near.empty()) vel = vel * 0.3;
        for (const auto& [key, index] : near) building_impact(s, key, index, c.site, vel, 0.01 * energy, nullptr, out);
    };
    double crater = 0;
    int rocks = 0, clods = 0, felled = 0;
    if (r.surface == 1) {
        // The building flown into, the one the report names, comes down whatever its strength.
        // Its own outline goes into the wall; without the flying state, a round hole.
        std::optional<destruct::CrashSilhouette> outline;
        if (s.flight.aircraft) outline = crash_silhouette(*s.flight.aircraft, spec);
        building_impact(s, struck_building_tile(r), r.building_index, r.position, vel, energy, outline ? &*outline : nullptr, out);
        shatter_near(9 * sf * Rk, large ? 700.0f : 160.0f);
    } else {
        crater = crash::crater_radius(c);
        // Rocks thrown out of the crater, and clods of earth.
        rocks = static_cast<int>(std::floor(2.2 * crater + 10));
        // The horizontal part of the impact velocity, of which the rocks keep a share so that they
        // scatter forward.
        const V3 along = vel - up * dot(vel, up);
        for (int i = 0; i < rocks; ++i) {
            destruct::WreckPiece p;
            p.pos = p.prev_pos = c.site + up * 0.5;
            const V3 dir = destruct::normalise(crash::direction(g) + up * 1.3);
            p.vel = dir * ((6 + 16 * u()) * sf) + along * 0.12;
            const float half = static_cast<float>((0.15 + 0.35 * u()) * std::sqrt(Rk));
            // Half extents, hence the factor 8 in the mass below to get the volume of the full
            // box.
            p.half_extent = {half * static_cast<float>(0.8 + 0.4 * u()), half * static_cast<float>(0.7 + 0.3 * u()), half};
            p.rot = p.prev_rot = plane::axis_angle(crash::direction(g) * (6.28 * u()));
            p.spin = crash::direction(g) * (1 + 6 * u());
            const float k = static_cast<float>(u());
            p.tint = {0.25f + 0.17f * k, 0.25f + 0.14f * k, 0.25f + 0.11f * k};
            p.mesh = destruct::first_rock_mesh + static_cast<std::uint32_t>(i % 3);
            p.thickness = p.half_extent[1];
            p.mass = 8 * p.half_extent[0] * p.half_extent[1] * p.half_extent[2] * 2500;
            p.impact_distance = 0;
            p.loose = 1;
            p.state = 1;
            d.pieces.push_back(p);
        }
        // Both counts follow the crater: a radius of 10 throws out 32 rocks and 56 clods.
        clods = static_cast<int>(std::floor(3 * crater + 26));
        for (int i = 0; i < clods; ++i) {
            destruct::DebrisParticle q;
            q.position = crash::d3(c.site);
            q.vel = crash::f3(destruct::normalise(up * 1.6 + crash::direction(g)) * (6 + 24 * u()));
            q.life = static_cast<float>(2.5 + 2.5 * u());
            q.size0 = static_cast<float>(0.2 + 0.3 * u());
            q.size1 = static_cast<float>(2.0 + 1.5 * u());
            q.temp = 0.2f, q.kind = 2, q.drag = 1.5f, q.buoy = 0.3f;
            q.alpha = static_cast<float>(0.35 + 0.25 * u());
            q.seed = static_cast<float>(u());
            out.push_back(q);
        }
        shatter_near(crater + 4 * Rk, large ? 900.0f : 400.0f);
    }
    // The rocks were pushed straight into the list, so the limit on pieces is applied here.
    destruct::cap_pieces(d);
    // The blast knocks the trees around over; those in the crater are gone.
    const double F = (30 * sf + 26) * Rk;
    // F is the blast radius, 56 m when both sf and Rk are 1. The trees are collected first because
    // the loop below removes them from the World.
    std::vector<world::TreeHit> trees;
    world::trees_within(w, c.site, F, trees);
    for (const world::TreeHit& t : trees) {
        const V3 rel = t.position - c.site;
        const double dist = length(rel - up * dot(rel, up));
        // After a building strike crater is still 0, so no tree vanishes this way and all of them
        // take the chance below.
        if (dist < crater) {
            world::remove_tree(w, t);
            destruct::emit_puffs(d, t.position + up_at(t.position) * (0.4 * t.dims[3]), static_cast<float>(t.dims[2]), 14, out);
            continue;
        }
        const double sd = 1 - dist / F;
        // The chance of falling drops with distance. Halfway out sd is 0.5 and about 76 % fall;
        // within the inner fifth of the radius the value reaches 1 and every tree goes.
        if (!(u() < std::min(1.0, 1.15 * std::pow(std::max(sd, 0.0), 0.6)))) continue;
        world::remove_tree(w, t);
        ++felled;
        destruct::fell_tree(d, standing_tree(t), rel, static_cast<float>(1.5 * sd + 0.3), static_cast<float>(dist / 70),
                            static_cast<float>(std::clamp(1.6 * sd - 0.7, 0.0, 1.0)));
    }
    logger()->info("crash: {} rocks and {} clods thrown out, {} trees knocked over", rocks, clods, felled);
}

// Applies the building hits the crash has gathered. The swap empties its list first, so each hit
// counts once. They carry no silhouette and must pass the strength test.
void replay_crash_hits(AppState& s, crash::Crash& c) {
    std::vector<crash::BuildingHit> hits;
    hits.swap(c.building_hits);
    for (const crash::BuildingHit& h : hits) {
        // A hit stores its tile as x, y, zoom, whereas TileId takes the zoom first.
        const TileId key{static_cast<std::uint8_t>(h.tile[2]), static_cast<std::uint32_t>(h.tile[0]),
                         static_cast<std::uint32_t>(h.tile[1])};
        building_impact(s, key, h.building, h.pos, h.vel * 0.5, h.energy, nullptr, effects_state(s).fresh);
        // Queued whether or not the building fell; destruction_frame plays and empties this list.
        destruction(s).impact_sounds.push_back(0.6f);
        push_sound(s, audio::EventKind::Impact, {1.4f});
    }
}

// Advances the wreckage by one step, lets pieces that struck buildings bring those down too, and
// plays the queued booms. With a time step of zero nothing moves, but queued sounds are still
// played.
void destruction_frame(AppState& s) {
    destruct::Destruction& d = destruction(s);
    const auto dt = static_cast<float>(s.effects_dt);
    if (dt > 0 && s.flight.world) {
        auto& out = effects_state(s).fresh;
        destruct::update(d, dt, *s.flight.world, out);
        std::vector<destruct::BuildingHit> hits;
        // Taken out before processing, since building_impact works on this same Destruction. Any
        // hit recorded meanwhile waits for the next step.
        hits.swap(d.building_hits);
        for (const destruct::BuildingHit& h : hits) {
            const TileId key{static_cast<std::uint8_t>(h.tile[2]), static_cast<std::uint32_t>(h.tile[0]),
                             static_cast<std::uint32_t>(h.tile[1])};
            building_impact(s, key, h.building, h.pos, h.vel * 0.4, h.energy, nullptr, out);
            d.impact_sounds.push_back(0.5f);
        }
    }
    // Heard as booms, fading with the distance to the crash site they come from.
    const auto site = crash_site_distance(s);
    // The gain is 1 at the site, 0.7 at 400 m and approaches 0.4 far away; without a site it is
    // 0.7.
    const double g = site ? 0.6 / (1 + (*site / 400) * (*site / 400)) + 0.4 : 0.7;
    for (float v : d.impact_sounds) push_sound(s, audio::EventKind::Boom, {static_cast<float>(v * g)});
    d.impact_sounds.clear();
}

// Trees the aircraft broke in flight leave the World and fall along its velocity. No aircraft or
// no World means nothing to do.
void fell_broken_trees(AppState& s) {
    auto& a = s.flight.aircraft;
    if (!a || !s.world) return;
    destruct::Destruction& d = destruction(s);
    for (const world::TreeHit& t : fell_trees(*s.world, a->broken_trees))
        destruct::fell_tree(d, standing_tree(t), a->velocity, 1.3f, 0, 0);
}

// Appends the slots and draws for the skins of collapsing buildings. Rows are refreshed for the
// current camera first, because they are copied into the slots right after.
void destruction_skins(AppState& s, const render::CameraView& cam, std::vector<render::SkinSlot>& slots,
                       std::vector<render::SkinDraw>& draws) {
    if (!s.flying || !s.renderer) return;
    destruct::Destruction& d = destruction(s);
    destruct::skin_rows(d, V3{cam.position[0], cam.position[1], cam.position[2]});
    for (destruct::Collapse& c : d.collapses) {
        if (!c.skin) continue;
        // Each skin's slots start on a multiple of four (a 256-byte window).
        while (slots.size() % 4 != 0) slots.push_back({});
        // Read after the padding, so it is the aligned start that every chunk of this skin refers
        // to.
        const auto first = static_cast<std::uint32_t>(slots.size());
        for (const destruct::SkinRow& r : c.skin->rows) {
            render::SkinSlot slot;
            slot.v = r;
            slots.push_back(slot);
        }
        for (destruct::SkinChunk& k : c.skin->chunks) {
            // A skipped chunk keeps its dirty mark, so its changes are not lost.
            if (k.triangles.empty() || !k.drawing) continue;
            const auto bytes = std::as_bytes(std::span(k.triangles));
            const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            // The first upload carries the whole chunk; later ones write just the changed
            // triangles.
            if (!k.gpu) {
                k.gpu = render::make_skin_chunk(all);
            } else if (k.dirty) {
                const std::uint32_t end = std::min<std::uint32_t>(k.dirty_end, static_cast<std::uint32_t>(k.triangles.size()));
                // The range is counted in triangles of 84 bytes each: 10 up to but not including
                // 12 writes 168 bytes at offset 840. The end is limited to the current count, and
                // an empty range writes nothing.
                if (k.dirty_first < end)
                    render::write_skin_chunk(*std::static_pointer_cast<render::SkinChunkGpu>(k.gpu), std::size_t{k.dirty_first} * 84,
                                             all.subspan(std::size_t{k.dirty_first} * 84, std::size_t{end - k.dirty_first} * 84));
            }
            k.dirty = false;
            draws.push_back({std::static_pointer_cast<const render::SkinChunkGpu>(k.gpu),
                             std::static_pointer_cast<const render::PhotoMeshGpu>(k.drawing), first});
        }
    }
}

void destruction_draws(AppState& s, const render::CameraView& cam, std::vector<ObjectInstance>& instances,
                       std::vector<render::LooseTree>& loose) {
    DestructionGpu& gpu = destruction_gpu(s);
    if (s.renderer) {
        // Clears the fallen buildings from tile meshes on the GPU; tiles without a mesh there are
        // passed over. Without a renderer the list is kept for a later call.
        for (const DestructionGpu::Hidden& h : gpu.hidden)
            if (const auto g = render::building_mesh(*s.renderer, h.key)) render::zero_building_ranges(*g, h.ranges);
        gpu.hidden.clear();
    }
    const destruct::Destruction& d = destruction(s);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    destruct::piece_instances(d, eye, instances);
    loose_trees(d, eye, loose);
}

// Appends the falling trees near the eye in the renderer's form. The limit counts entries already
// in out, so trees beyond it are left undrawn.
void loose_trees(const destruct::Destruction& d, V3 eye, std::vector<render::LooseTree>& out) {
    for (const destruct::FallingTree& t : d.falling_trees) {
        if (out.size() >= render::max_loose_trees) break;
        // Subtracted in double precision before narrowing to float, which keeps trees near the
        // camera steady.
        const V3 rel = t.base - eye;
        if (length(rel) > tree_draw_range) continue;
        render::LooseTree lt;
        lt.model = t.mesh;
        lt.inst.pos = {static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z)};
        std::array<float, 5> rest{};
        std::memcpy(rest.data(), t.instance.data(), sizeof rest);
        lt.inst.size = rest[0];
        lt.inst.turn = rest[3];
        lt.inst.width = rest[4];
        // The fall vector points the way the top goes, its length the angle fallen.
        lt.inst.fall_x = t.fall_dir[0] * t.angle, lt.inst.fall_y = t.fall_dir[1] * t.angle;
        lt.inst.tint = t.colour;
        out.push_back(lt);
    }
}

}  // namespace vz::main
