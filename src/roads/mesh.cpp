/*
 * Turns one tile's transport lines into a drawn road ribbon, a raster of the ground the roads
 * cover, bridge decks, lamps, signals and the network the cars drive on. Each line is clipped to
 * the tile, split into short segments and given heights, and all outputs of a piece are built from
 * those same points, so they agree with one another. Plan positions are in tile units with y
 * growing downwards, while widths, heights and distances are in metres. Bridges, lamps and signals
 * go into the caller's building mesh and are left out when it is null. Junctions are linked last,
 * when all roads have their final index.
 */
#include "roads/mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>

#include "buildings/frame.h"
#include "buildings/generator.h"
#include "buildings/mesh.h"
#include "roads/clip.h"
#include "scenery/elevation.h"

namespace vz::roads {

namespace {
constexpr float densify_m = 9.0f, short_segment_m = 0.05f, min_piece_m = 0.5f;
// Cars are placed 2 cm above the ribbon. The last value is the junction distance given to vertices
// of a piece without stops, far larger than a real one.
constexpr float ribbon_lift = 0.12f, car_lift = 0.14f, no_junction = 10000.0f;

// Sort key for the building order, lowest first: class 8 comes first and class 0 last. Classes
// outside the table rank with class 9.
int rank_of(std::uint8_t c) {
    static constexpr int r[10] = {12, 11, 10, 9, 8, 7, 6, 1, 0, 2};
    return c < 10 ? r[c] : 2;
}

struct P2 {
    float x, y;
};
P2 sub(mvt::Point a, mvt::Point b) { return {a.x - b.x, a.y - b.y}; }
// A zero vector stays zero instead of becoming NaN; miter_normals tests for that.
P2 unit(P2 v) {
    float l = std::hypot(v.x, v.y);
    return l > 0 ? P2{v.x / l, v.y / l} : P2{0, 0};
}

// The piece split into parts of at most 9 m, tiny segments dropped; distances in metres.
struct Dense {
    std::vector<mvt::Point> pts;
    // Parallel to pts and ascending from 0.
    std::vector<float> dist;
    std::vector<std::pair<std::size_t, float>> interior;  // input vertex: densified index, distance
};
// Needs a piece with at least one point. The result can be a single point when the whole piece is
// shorter than the limit, which the caller must reject.
Dense densify(const std::vector<mvt::Point>& piece, float mpu) {
    Dense d;
    d.pts.push_back(piece[0]);
    d.dist.push_back(0);
    const float step = densify_m / mpu;
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
        // Measured from the last point kept, not from the previous input point, so a run of tiny
        // segments adds up until it is long enough to keep.
        const mvt::Point a = d.pts.back(), b = piece[i + 1];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        const bool last = i + 2 == piece.size();
        if (len * mpu < short_segment_m) {
            // The last point keeps the line's true end, so the junction keys still meet.
            if (last && d.pts.size() > 1) {
                // Moving the last kept point onto the true end changes the length of its segment,
                // so its distance is worked out again.
                d.pts.back() = b;
                const mvt::Point p = d.pts[d.pts.size() - 2];
                d.dist.back() = d.dist[d.dist.size() - 2] + std::hypot(b.x - p.x, b.y - p.y) * mpu;
            }
            continue;
        }
        // The vertex where this segment starts is an inner one, as i > 0 leaves out the piece's
        // own start. It is kept because other roads may meet this one there.
        if (i > 0) d.interior.emplace_back(d.pts.size() - 1, d.dist.back());
        // A 20 m segment gives ceil(20 / 9) = 3 parts of 6.7 m.
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        const float base = d.dist.back();
        for (int k = 1; k <= n; ++k) {
            const float t = static_cast<float>(k) / n;
            d.pts.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            d.dist.push_back(base + t * len * mpu);
        }
    }
    return d;
}

// Miter normals (tile units, pointing left of travel) scaled to keep the width at bends.
std::vector<P2> miter_normals(const std::vector<mvt::Point>& p) {
    const std::size_t n = p.size();
    std::vector<P2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The first point has no segment before it and the last none after it, so each uses its
        // only one. This needs at least two points.
        const P2 prev = unit(i > 0 ? sub(p[i], p[i - 1]) : sub(p[1], p[0]));
        const P2 next = unit(i + 1 < n ? sub(p[i + 1], p[i]) : prev);
        P2 m = unit({prev.x + next.x, prev.y + next.y});
        // On a full reversal the two directions cancel and there is no bisector, so the incoming
        // direction is used.
        if (m.x == 0 && m.y == 0) m = prev;
        // The cosine of half the bend. At a right angle it is 0.71 and the normal grows to 1.41;
        // the floor of 0.55 stops sharp bends from growing spikes beyond 1.82 half widths.
        const float k = std::max(m.x * prev.x + m.y * prev.y, 0.55f);
        // With y downwards, travel along +x gives (0, -1), which is left of travel.
        out[i] = {m.y / k, -m.x / k};
    }
    return out;
}
// A junction that controls the piece, projected onto it.
struct Stop {
    // Distance along the piece, and half the junction's extent to keep clear of on either side of
    // it.
    float at, half;
    bool signal;
    mvt::Point centre;
};

// Mixes the whole 64-bit key into the low bits, since the caller keeps just seven of them.
std::uint32_t mix32(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return static_cast<std::uint32_t>(k);
}
}  // namespace

LampSpec lamp_spec(std::uint8_t c) {
    if (c <= 1) return {48, 11, 0.4f, 2.5f};
    return {36, 8, 1.5f, 1.8f};
}

// Finds the segment by binary search, so the distances must ascend. Distances beyond either end
// give the end point with the direction of the end segment, and fewer than two points give a
// default result.
LineSample sample_line(std::span<const mvt::Point> p, std::span<const float> dist, std::span<const float> value, float d) {
    LineSample out;
    if (p.size() < 2 || dist.size() != p.size()) return out;
    auto it = std::upper_bound(dist.begin(), dist.end(), d);
    std::size_t i = it == dist.begin() ? 0 : static_cast<std::size_t>(it - dist.begin()) - 1;
    i = std::min(i, p.size() - 2);
    const float t = std::clamp((d - dist[i]) / std::max(dist[i + 1] - dist[i], 0.001f), 0.0f, 1.0f);
    out.point = {p[i].x + t * (p[i + 1].x - p[i].x), p[i].y + t * (p[i + 1].y - p[i].y)};
    const P2 u = unit(sub(p[i + 1], p[i]));
    out.direction = {u.x, u.y};
    out.left = {u.y, -u.x};
    // Values are optional: with a different number of them than points, the result keeps its
    // default.
    if (value.size() == p.size()) out.value = value[i] + t * (value[i + 1] - value[i]);
    return out;
}

std::uint32_t surface_code(const sources::TransportLine& l, const RoadShape& s, bool yellow, bool keep_left) {
    // Class in bits 0 to 3 and lanes in bits 8 to 11. Both are capped at 15 so that a large value
    // cannot spill into its neighbours.
    std::uint32_t k = std::min<std::uint32_t>(l.road_class, 15) | (std::uint32_t(std::min<std::uint8_t>(s.lanes, 15)) << 8);
    if (l.oneway) k |= surface_oneway;
    if (yellow) k |= surface_yellow;
    if (s.sidewalk) k |= surface_sidewalk;
    if (s.parking) k |= surface_parking;
    if (keep_left) k |= surface_keep_left;
    if (s.lit) k |= surface_lit;
    return k;
}

// Copies the usable lines and counts what it drops by reason. The order of the kept lines is that
// of the input.
std::vector<sources::TransportLine> screen_lines(std::span<const sources::TransportLine> in, LineScreening& out) {
    std::vector<sources::TransportLine> kept;
    kept.reserve(in.size());
    for (const auto& l : in) {
        // The length is tested first, so an oversized line costs no scan of its points.
        if (l.points.size() > max_line_points) {
            ++out.too_many_points;
            continue;
        }
        if (!std::all_of(l.points.begin(), l.points.end(), [](mvt::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); })) {
            ++out.not_finite;
            continue;
        }
        sources::TransportLine c;
        c.oneway = l.oneway;
        c.ramp = l.ramp;
        c.road_class = l.road_class;
        c.brunnel = l.brunnel;
        c.layer = l.layer;
        c.variant = l.variant;
        c.points.reserve(l.points.size());
        for (const mvt::Point& p : l.points) {
            // Only neighbouring duplicates go; a line may still return to an earlier point, as a
            // closed loop does. Zero-length segments would have no direction.
            if (!c.points.empty() && c.points.back() == p) {
                ++out.repeated_points;
                continue;
            }
            c.points.push_back(p);
        }
        // Tested after the duplicates are gone, so a line of one point repeated many times is
        // dropped here.
        if (c.points.size() < 2) {
            ++out.degenerate;
            continue;
        }
        kept.push_back(std::move(c));
    }
    return kept;
}

RoadMeshes build_road_meshes(const buildings::TileFrame& f, std::span<const sources::TransportLine> lines, bool dense,
                             const StreetFurniture& furn) {
    using buildings::MeshList;
    using buildings::pack_rgba;
    RoadMeshes out;
    out.raster.assign(raster_side * raster_side, 0);
    RoadNetwork& net = out.network;
    net.keep_left = keeps_left(f.lat_deg, f.lon_deg);
    const bool yellow = f.lon_deg < -30;
    const float mpu = f.metres_per_unit, ext = f.extent;
    const std::vector<std::vector<mvt::Point>> bridges = bridge_pieces(lines, ext);
    const std::vector<std::uint8_t> covered = covered_roads(lines, dense, mpu);

    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0u);
    // Only the order of work is sorted, not the lines, because covered and crossings are indexed
    // by a line's place in the input. Stable sorting keeps input order within a class rank, so the
    // result is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return rank_of(lines[a].road_class) < rank_of(lines[b].road_class); });
    const std::vector<std::vector<RoadCrossing>> crossings = find_crossings(lines, dense, mpu, ext);

    const sources::ElevationGrid* grid = f.elevation.get();
    // Without an elevation grid the ground is flat at height 0.
    auto ground = [&](mvt::Point p) { return grid ? sources::sample_elevation(*grid, p.x / ext, p.y / ext) : 0.0f; };
    auto local = [&](mvt::Point p, float h) {
        // The origin is subtracted before narrowing to float, which keeps the precision that
        // coordinates of planet size would lose.
        V3 q = buildings::tile_point(f.key, p.x / ext, p.y / ext, h) - f.origin;
        return F3{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    };
    // Plan metres from the tile centre, as the building primitives take them.
    auto plan = [&](mvt::Point p) { return std::array<float, 2>{(p.x - ext / 2) * mpu, (p.y - ext / 2) * mpu}; };
    auto masked = [&](mvt::Point p) {
        // A mask of another size counts as absent, and then nothing is masked.
        if (furn.building_mask.size() != building_mask_side * building_mask_side) return false;
        const float k = building_mask_side / ext;
        const float cx = std::floor(p.x * k), cy = std::floor(p.y * k);
        // The negated test also refuses NaN, and it comes before the conversion to an index.
        if (!(cx >= 0 && cy >= 0 && cx < building_mask_side && cy < building_mask_side)) return false;
        return furn.building_mask[std::size_t(cy) * building_mask_side + std::size_t(cx)] != 0;
    };
    buildings::BuildingMesh* mesh = furn.mesh;
    const std::uint32_t concrete = pack_rgba(150, 148, 142, buildings::class_fitting);
    const std::uint32_t steel = pack_rgba(96, 100, 102, buildings::class_fitting), steel_sty = pack_rgba(70, 0, 150, 0);
    // Counted over all lines of the tile, so roads built late may get no lamps once the limit is
    // reached.
    std::size_t lamps = 0;
    // An upright box over a plan point (tile units) with half extents along `a` and `b` (unit plan
    // directions in tile units, lengths in metres).
    auto box = [&](MeshList list, mvt::Point c, mvt::Point a, float ha, mvt::Point b, float hb, float base, float top,
                   std::uint32_t col, std::uint32_t sty, std::optional<std::uint32_t> roof = std::nullopt) {
        // Writes through mesh without a test; every use of this helper lies behind a check that it
        // is not null.
        const auto pc = plan(c);
        buildings::add_box_tagged(*mesh, f, list, pc[0], pc[1], a.x * ha, a.y * ha, b.x * hb, b.y * hb, base, top, col, sty, roof);
    };
    const float rs = raster_side / ext;
    std::vector<InteriorNode> interior;
    for (std::uint32_t li : order) {
        if (covered[li]) continue;
        const sources::TransportLine& l = lines[li];
        const RoadShape shape = road_shape(l, dense);
        const std::uint32_t code = surface_code(l, shape, yellow, net.keep_left);
        const float kind = static_cast<float>(code);
        // Half width in quarter metres in the low byte, then 15 bits of the surface code. A half
        // width of 3.5 m is stored as 14, and anything from 63.75 m upwards as 255.
        const std::uint32_t road_tag = std::min<std::uint32_t>(255, static_cast<std::uint32_t>(4 * shape.half)) | ((code & 0x7FFFu) << 8);
        const float half_u = shape.half / mpu;
        const bool tunnel = l.brunnel == 2;
        const std::vector<JunctionCluster> clusters = junction_clusters(l, crossings[li], shape.half, mpu);
        for (const auto& piece : clip_polyline(l.points, ext)) {
            const Dense d = densify(piece, mpu);
            // Also rejects the single point that densify can return, before the code below relies
            // on two.
            if (d.pts.size() < 2 || d.dist.back() < min_piece_m) continue;
            const std::size_t np = d.pts.size();
            const float length = d.dist.back();

            // The junctions that stop this piece's traffic, where they fall along it.
            std::vector<Stop> stops;
            // Clusters belong to the whole line, while distances run along this piece. Each is
            // projected onto the nearest segment, and one more than 2 m away lies on another piece
            // or outside the tile and is dropped.
            for (const JunctionCluster& c : clusters) {
                if (!controls(c, l.road_class, dense)) continue;
                float best = INFINITY, at = 0;
                for (std::size_t i = 0; i + 1 < np; ++i) {
                    const float dx = d.pts[i + 1].x - d.pts[i].x, dy = d.pts[i + 1].y - d.pts[i].y, l2 = dx * dx + dy * dy;
                    const float t = l2 > 0 ? std::clamp(((c.x - d.pts[i].x) * dx + (c.y - d.pts[i].y) * dy) / l2, 0.0f, 1.0f) : 0.0f;
                    const float e = std::hypot(d.pts[i].x + t * dx - c.x, d.pts[i].y + t * dy - c.y) * mpu;
                    if (e < best) best = e, at = d.dist[i] + t * (d.dist[i + 1] - d.dist[i]);
                }
                if (best <= 2.0f) stops.push_back({at, c.half, signalled(c), {c.x, c.y}});
            }

            std::vector<float> h(np);
            for (std::size_t i = 0; i < np; ++i) h[i] = ground(d.pts[i]);
            const std::vector<P2> n = miter_normals(d.pts);
            // Equal to the ground except on bridges, where it becomes the deck surface, so lamps
            // and signals on a bridge stand on the deck.
            std::vector<float> base = h;  // what lamps and signals stand on
            float lift = car_lift;
            const bool deck = shape.bridge_deck && !tunnel;

            if (deck) {
                // The deck surface is drawn at base itself, without the ribbon's lift, so the cars
                // need less height over it.
                lift = 0.02f;
                // This piece's own place among the bridge pieces, matched by point count and first
                // point; it stays SIZE_MAX when there is no match.
                std::size_t self = SIZE_MAX;
                for (std::size_t b = 0; b < bridges.size(); ++b)
                    if (bridges[b].size() == piece.size() && bridges[b].front() == piece.front()) {
                        self = b;
                        break;
                    }
                const BridgeEnd before = follow_bridge(furn.neighbours, f, bridges, piece.front(), self);
                const BridgeEnd after = follow_bridge(furn.neighbours, f, bridges, piece.back(), self);
                // A bridge may continue beyond this piece. Measuring from its true start and over
                // its full length gives pieces that meet the same height at their shared point.
                const float a = before.extra, L = a + length + after.extra;
                // The hump is 1.2 % of the length and reaches its 5 m limit at about 417 m.
                const float h0 = before.ground, h1 = after.ground, c = std::min(0.012f * L, 5.0f);
                for (std::size_t i = 0; i < np; ++i) {
                    const float s = a + d.dist[i], u = L > 0 ? s / L : 0;
                    // A straight line between the two end heights plus a parabola that is zero at
                    // both ends and c in the middle.
                    const float arch = h0 + (h1 - h0) * u + 4 * c * u * (1 - u);
                    // Clearance over the ground grows to 5.5 m within 45 m of either end. For a
                    // 200 m bridge over flat ground, the middle has an arch of 2.4 m and a
                    // clearance of 5.5 m, so the deck runs at 5.5 m.
                    const float clear = h[i] + 5.5f * std::min(std::min(s, L - s) / 45.0f, 1.0f);
                    base[i] = std::max(arch, clear);
                }
                const float thick = a + length > 300 ? 1.8f : 1.0f;
                if (mesh) {
                    const std::uint32_t top_col = pack_rgba(0, 0, 0, 200), side_sty = pack_rgba(90, 0, 120, 0);
                    // Side 1 is left of travel, -1 right. The miter normal is shared by both
                    // segments at a point, so neighbouring deck quads meet without a gap.
                    auto edge = [&](std::size_t i, float side) { return mvt::Point{d.pts[i].x + side * n[i].x * half_u, d.pts[i].y + side * n[i].y * half_u}; };
                    for (std::size_t i = 0; i + 1 < np; ++i) {
                        const mvt::Point L0 = edge(i, 1), L1 = edge(i + 1, 1), R0 = edge(i, -1), R1 = edge(i + 1, -1);
                        const float z0 = base[i], z1 = base[i + 1], a0 = d.dist[i], a1 = d.dist[i + 1], hw = shape.half;
                        const auto up = buildings::up_at(f, plan(d.pts[i])[0], plan(d.pts[i])[1], z0);
                        const auto down = F3{-up[0], -up[1], -up[2]};
                        // The top carries metres across and along the road as its coordinates, and
                        // the road tag as its style, in place of the concrete side style.
                        buildings::add_quad(*mesh, MeshList::Base,
                                            {buildings::Corner{local(L0, z0), {-hw, a0}}, buildings::Corner{local(R0, z0), {hw, a0}},
                                             buildings::Corner{local(R1, z1), {hw, a1}}, buildings::Corner{local(L1, z1), {-hw, a1}}},
                                            top_col, road_tag, up);
                        for (const auto& [e0, e1] : {std::pair{L0, L1}, std::pair{R0, R1}})
                            buildings::add_quad(*mesh, MeshList::Base,
                                                {buildings::Corner{local(e0, z0), {a0, thick}}, buildings::Corner{local(e1, z1), {a1, thick}},
                                                 buildings::Corner{local(e1, z1 - thick), {a1, 0}}, buildings::Corner{local(e0, z0 - thick), {a0, 0}}},
                                                concrete, side_sty);
                        buildings::add_quad(*mesh, MeshList::Base,
                                            {buildings::Corner{local(L0, z0 - thick), {-hw, a0}}, buildings::Corner{local(R0, z0 - thick), {hw, a0}},
                                             buildings::Corner{local(R1, z1 - thick), {hw, a1}}, buildings::Corner{local(L1, z1 - thick), {-hw, a1}}},
                                            concrete, side_sty, down);
                        // Each deck segment is also listed as a footprint, reaching from 0.4 m
                        // below the underside to 0.2 m above the surface. Outline and box are
                        // fractions of the tile, while base and top are heights.
                        if (furn.footprints) {
                            buildings::BuildingFootprint fp;
                            float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, cx = 0, cy = 0;
                            for (const mvt::Point q : {L0, R0, R1, L1}) {
                                const float fx = q.x / ext, fy = q.y / ext;
                                fp.outline.push_back({fx, fy});
                                x0 = std::min(x0, fx), y0 = std::min(y0, fy), x1 = std::max(x1, fx), y1 = std::max(y1, fy);
                                cx += q.x / 4, cy += q.y / 4;
                            }
                            fp.bbox = {x0, y0, x1, y1};
                            fp.base = std::min(z0, z1) - thick - 0.4f;
                            fp.top = std::max(z0, z1) + 0.2f;
                            fp.centre = local({cx, cy}, fp.base);
                            fp.standing = true;
                            fp.exempt = true;
                            fp.facade_rgb = {150, 20, 142};
                            fp.roof_rgb = {0, 0, 0};
                            furn.footprints->push_back(std::move(fp));
                        }
                    }
                    // Piers where each multiple of the spacing from the bridge's true start falls.
                    const bool lng = a + length > 400;
                    const float spacing = lng ? 130.0f : 34.0f;
                    for (std::size_t i = 1; i < np; ++i) {
                        // A pier goes where the distance passes a multiple of the spacing: at 34 m
                        // spacing, a step from 27 to 36 m places one at 36. Counting from the
                        // bridge's start keeps the rhythm across pieces, and segments of at most 9
                        // m cannot skip a multiple.
                        if (std::floor((a + d.dist[i]) / spacing) <= std::floor((a + d.dist[i - 1]) / spacing)) continue;
                        // Near the ends the deck is too low for a pier.
                        if (base[i] - h[i] <= 3.5f) continue;
                        const P2 dir = unit(sub(d.pts[std::min(i + 1, np - 1)], d.pts[i - 1]));
                        // Starts 3 m below the ground, so no gap shows on a slope, and ends at the
                        // underside of the deck.
                        box(MeshList::Base, d.pts[i], {dir.y, -dir.x}, (lng ? 0.9f : 0.55f) * shape.half, {dir.x, dir.y},
                            lng ? 2.6f : 0.7f, h[i] - 3.0f, base[i] - thick, concrete, pack_rgba(40, 0, 110, 0));
                    }
                }
            } else if (!tunnel) {
                // Other pieces are already in the buffer, so this piece's indices count from here.
                const auto b0 = static_cast<std::uint32_t>(out.vertices.size());
                for (std::size_t i = 0; i < np; ++i) {
                    const mvt::Point p = d.pts[i];
                    float endd = no_junction;
                    // Distance to the edge of the nearest stop, shifted by the road's own half
                    // width. At 80 m, with a stop at 100 m of half 6 and a road half width of 4,
                    // it is 20 - 6 + 4 = 18.
                    for (const Stop& st : stops) endd = std::min(endd, std::abs(d.dist[i] - st.at) - st.half + shape.half);
                    for (float side : {1.0f, -1.0f}) {
                        const mvt::Point e{p.x + side * n[i].x * half_u, p.y + side * n[i].y * half_u};
                        RoadVertex v;
                        // Each edge takes the ground under itself, so the ribbon tilts with a
                        // cross slope instead of cutting into it.
                        v.pos = local(e, ground(e) + ribbon_lift);
                        v.q = {-side * shape.half, d.dist[i], shape.half, endd};
                        v.kind = kind;
                        out.radius = std::max(out.radius, std::hypot(v.pos[0], v.pos[1], v.pos[2]));
                        out.vertices.push_back(v);
                    }
                }
                for (std::uint32_t i = 0; i + 1 < np; ++i) {
                    const std::uint32_t b = b0 + 2 * i;
                    // Two triangles per segment. The vertices come in pairs, left then right, so b
                    // + 2 and b + 3 are the next point's pair.
                    out.indices.insert(out.indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
                }
            }

            if (!tunnel && mesh) {
                // Street lamps, alternating sides, their arms reaching over the road.
                if (shape.lit) {
                    const LampSpec ls = lamp_spec(l.road_class);
                    // The first lamp stands half a spacing in, so a piece shorter than that gets
                    // none.
                    for (int k = 0; (k + 0.5f) * ls.spacing <= length && lamps < max_lamps; ++k) {
                        const LineSample at = sample_line(d.pts, d.dist, base, (k + 0.5f) * ls.spacing);
                        const float side = k % 2 == 0 ? 1.0f : -1.0f;  // left of travel first
                        const mvt::Point out_dir{at.left.x * side, at.left.y * side}, in_dir{-out_dir.x, -out_dir.y};
                        auto off = [&](float m) { return mvt::Point{at.point.x + out_dir.x * m / mpu, at.point.y + out_dir.y * m / mpu}; };
                        // Both are measured outwards from the centre line: the pole stands just
                        // inside the road's half width, and the light hangs one arm length nearer
                        // the middle.
                        const float pole = shape.half - ls.pole_in, light = pole - ls.arm;
                        const mvt::Point foot = off(pole);
                        // A pole that would stand in a building is left out, while k still
                        // advances, so the following lamps keep their sides and places.
                        if (masked(foot)) continue;
                        const float z = at.value, top = z + ls.height;
                        // The foot starts 0.4 m below the surface to stay rooted on uneven ground.
                        box(MeshList::Middle, foot, at.direction, 0.08f, out_dir, 0.08f, z - 0.4f, top, steel, steel_sty);
                        box(MeshList::Middle, off(pole - ls.arm / 2), in_dir, ls.arm / 2, at.direction, 0.025f, top - 0.1f, top, steel, steel_sty);
                        box(MeshList::Middle, off(light), in_dir, 0.36f, at.direction, 0.15f, top - 0.2f, top + 0.02f,
                            pack_rgba(255, 196, 120, 250), 0, pack_rgba(70, 72, 74, buildings::class_fitting));
                        ++lamps;
                    }
                }
                // Traffic signals before signalled junctions, on the side of the arriving traffic.
                if (dense)
                    for (const Stop& st : stops) {
                        if (!st.signal) continue;
                        // Derived from the junction's position alone, so its signals get the same
                        // number on each build.
                        const std::uint32_t seed = mix32(node_key(f.key, st.centre.x, st.centre.y, ext)) & 127u;
                        // Way 1 is the traffic along the line, -1 the traffic against it, which a
                        // one-way road does not have.
                        for (int way : {1, -1}) {
                            if (way < 0 && l.oneway) continue;
                            // Set back on the side the traffic comes from: for a stop at 60 m with
                            // half 5, the signals stand at 50.1 m and 69.9 m.
                            const float at_d = st.at - way * (4.9f + st.half);
                            if (at_d < 2.0f || at_d > length) continue;
                            const LineSample at = sample_line(d.pts, d.dist, base, at_d);
                            // Traffic keeping right arrives on the right of its travel.
                            const float side = (way > 0) != net.keep_left ? -1.0f : 1.0f;
                            const mvt::Point out_dir{at.left.x * side, at.left.y * side}, in_dir{-out_dir.x, -out_dir.y};
                            const float cw = shape.width / 2;
                            auto off = [&](float m) { return mvt::Point{at.point.x + out_dir.x * m / mpu, at.point.y + out_dir.y * m / mpu}; };
                            const mvt::Point foot = off(cw + 0.5f);
                            if (masked(foot)) continue;
                            // The heading in quarter turns, from -2 to 2. Opposite headings round
                            // to the same parity and perpendicular ones to different parity, so
                            // both approaches of a street agree and the cross street differs.
                            const double ang = std::atan2(double(at.direction.y), double(at.direction.x)) * 2 / std::numbers::pi;
                            const std::uint32_t parity = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::lround(ang)) & 1);
                            // Parity goes into bit 7 above the seven seed bits, so crossing
                            // streets are 128 apart in a byte, half its range. Bit 8 is always
                            // set.
                            const std::uint32_t phase = (parity * 128 + seed) | (1u << 8);
                            const std::uint32_t head = pack_rgba(20, 20, 20, 250), head_top = pack_rgba(28, 30, 30, buildings::class_fitting);
                            const float z = at.value;
                            // On wide roads the head hangs from an arm over the carriageway, with
                            // its lower edge 5.05 m up. On narrower ones it sits on top of a 3.2 m
                            // pole.
                            if (cw > 5) {
                                const float reach = 0.6f * cw;
                                box(MeshList::Middle, foot, at.direction, 0.1f, out_dir, 0.1f, z - 0.4f, z + 6.3f, steel, steel_sty);
                                box(MeshList::Middle, off(cw + 0.5f - reach / 2), in_dir, reach / 2, at.direction, 0.035f, z + 6.1f, z + 6.3f, steel, steel_sty);
                                box(MeshList::Middle, off(cw + 0.5f - reach), in_dir, 0.18f, at.direction, 0.18f, z + 5.05f, z + 6.1f, head, phase, head_top);
                            } else {
                                box(MeshList::Middle, foot, at.direction, 0.07f, out_dir, 0.07f, z - 0.4f, z + 3.2f, steel, steel_sty);
                                box(MeshList::Middle, foot, in_dir, 0.18f, at.direction, 0.18f, z + 3.2f, z + 4.25f, head, phase, head_top);
                            }
                        }
                    }
            }

            if (!tunnel) {
                // The road body a metre wider than the ribbon.
                const float r = (shape.half + 1.0f) / mpu * rs;
                // Each segment is filled as its own rectangle, so a bend cannot fold the outline
                // over itself. Bridges are marked too; tunnels are not.
                for (std::size_t i = 0; i + 1 < np; ++i) {
                    const P2 u = unit(sub(d.pts[i + 1], d.pts[i]));
                    const P2 nn{u.y * r, -u.x * r};
                    const float ax = d.pts[i].x * rs, ay = d.pts[i].y * rs, bx = d.pts[i + 1].x * rs, by = d.pts[i + 1].y * rs;
                    const mvt::Part quad{{ax + nn.x, ay + nn.y}, {bx + nn.x, by + nn.y}, {bx - nn.x, by - nn.y}, {ax - nn.x, ay - nn.y}};
                    mvt::rasterize_polygons(out.raster, raster_side, raster_side, std::span(&quad, 1), 1);
                }
            }
            // Tested last, since a road without cars still needs its surface, furniture and
            // raster.
            if (!shape.cars) continue;
            RoadRecord rec;
            rec.points.reserve(np);
            // Tunnels have no drawn surface here, but their cars still follow the ground heights.
            for (std::size_t i = 0; i < np; ++i) rec.points.push_back(local(d.pts[i], base[i] + lift));
            rec.dist = d.dist;
            rec.length = length;
            for (const Stop& st : stops) rec.stops.emplace_back(st.at, st.half + 6.5f);
            // Keys come from the position, so roads that share an end point get the same key and
            // can be linked.
            rec.start_node = node_key(f.key, d.pts.front().x, d.pts.front().y, ext);
            rec.end_node = node_key(f.key, d.pts.back().x, d.pts.back().y, ext);
            // step_cars reads these at a road's end without a junction: 0 means a dead end, other
            // codes name the tile edge to cross.
            rec.start_edge = edge_code(d.pts.front().x, d.pts.front().y, ext);
            rec.end_edge = edge_code(d.pts.back().x, d.pts.back().y, ext);
            rec.lane_width = shape.lane_width;
            rec.parking_offset = shape.parking_offset;
            rec.speed = shape.speed;
            rec.oneway = l.oneway;
            rec.tunnel = tunnel;
            rec.road_class = l.road_class;
            rec.lanes = shape.lanes_dir;
            // Taken before the record is appended, so it is the index the record will have; the
            // inner nodes below refer to it.
            const auto index = static_cast<std::uint32_t>(net.roads.size());
            for (auto [at, s] : d.interior) interior.push_back({node_key(f.key, d.pts[at].x, d.pts[at].y, ext), index, s});
            net.total_length += rec.length;
            net.roads.push_back(std::move(rec));
        }
    }
    // Must follow the loop, as a junction can join roads from the first line and the last.
    link_junctions(net, interior);
    return out;
}

}  // namespace vz::roads
