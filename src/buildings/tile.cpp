/*
 * Turns one tile's map features, elevation and imagery into a finished BuildingTile. build_tile
 * fetches the inputs and hands them to build_tile_from, which screens outlines, derives the
 * district, zone and road grids, and appends the buildings to one shared mesh from tallest to
 * lowest. That order lets a height class be stored as a mere prefix length of each index list.
 * Streets then extend the same mesh, the lists are joined into one, and cars and trees are placed
 * using the masks left by the earlier steps. footprints_near later answers point lookups from the
 * grid built at the end.
 */
#include "buildings/tile.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/log.h"
#include "roads/clip.h"
#include "scenery/elevation.h"
#include "scenery/features.h"
#include "scenery/image.h"
#include "scenery/pool.h"
#include "scenery/sources.h"

namespace vz::buildings {

namespace {
auto logger() { return log::get("verozeraz::buildings"); }

constexpr std::size_t mask_side = 1024;
constexpr float dense_buildings = 150;

float unit_clamp(float v) { return std::clamp(v, 0.0f, 1.0f); }

// One child image onto a 256 x 256 quadrant: each target pixel is the mean of the source
// pixels under it (at least the nearest one), so any size reduces smoothly.
void place_child(std::vector<std::uint8_t>& atlas, const sources::RgbaImage& img, int qi, int qj) {
    // An empty image, or one with fewer pixels than its size claims, leaves the quadrant as it
    // was, which is the grey fill from roof_atlas.
    if (img.width == 0 || img.height == 0 || img.pixels.size() < std::size_t(img.width) * img.height * 4) return;
    const double sx = img.width / 256.0, sy = img.height / 256.0;
    for (int r = 0; r < 256; ++r) {
        // The max keeps at least one source row when a small image is enlarged. At 128 rows sy is
        // 0.5, so target row 2 would span rows 1 to 1 and is widened to 1 to 2.
        int y0 = static_cast<int>(r * sy), y1 = std::max(y0 + 1, static_cast<int>((r + 1) * sy));
        for (int c = 0; c < 256; ++c) {
            int x0 = static_cast<int>(c * sx), x1 = std::max(x0 + 1, static_cast<int>((c + 1) * sx));
            unsigned sum[4] = {0, 0, 0, 0}, n = 0;
            for (int y = y0; y < std::min<int>(y1, img.height); ++y)
                for (int x = x0; x < std::min<int>(x1, img.width); ++x) {
                    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
                    ++n;
                }
            if (n == 0) continue;
            std::uint8_t* out = &atlas[(std::size_t(256 * qj + r) * atlas_side + 256 * qi + c) * 4];
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives 2, where
            // plain division gives 1.
            for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
        }
    }
}

struct Centre {
    Pt p;
    bool inside;
};
// The mean of the vertices, not the centroid of the area, so a finely drawn side pulls it over.
// The test is half open: a mean exactly at extent counts as outside.
Centre ring_mean(const Ring& r, float extent) {
    float sx = 0, sy = 0;
    const float n = static_cast<float>(r.size());
    for (const Pt& p : r) {
        sx += p.x / n;
        sy += p.y / n;
    }
    return {{sx, sy}, sx >= 0 && sx < extent && sy >= 0 && sy < extent};
}

// Works in two passes: totals per cell of an 8 x 8 grid give the raw fields, then wealth alone is
// smoothed over neighbours. A building counts wholly in the cell of its ring mean, and not at all
// if that mean is outside the tile.
DistrictGrid district_grid(const TileFrame& f, std::span<const sources::BuildingShape> bs) {
    struct Acc {
        double built = 0, ah = 0, a = 0, houses = 0, house_area = 0;
    };
    std::array<Acc, 64> acc{};
    const float mpu = f.metres_per_unit;
    for (const auto& b : bs) {
        if (b.rings.empty()) continue;
        Centre c = ring_mean(b.rings[0], f.extent);
        if (!c.inside) continue;
        // The absolute value makes the area independent of winding. Only the outer ring is read,
        // so courtyards count as built.
        double a = std::abs(shoelace2(b.rings[0])) * 0.5;
        double am = mpu * (a * mpu);
        // The min guards against rounding, which can lift a mean just below extent to column or
        // row 8.
        int col = std::min(7, static_cast<int>(8 * c.p.x / f.extent)), row = std::min(7, static_cast<int>(8 * c.p.y / f.extent));
        Acc& x = acc[row * 8 + col];
        x.built += am;
        x.ah += am * b.render_height;
        x.a += am;
        // Low buildings of house size, between 35 and 700 square metres, are tallied apart because
        // their mean footprint is the main term of the wealth estimate.
        if (am > 35 && am < 700 && b.render_height < 14) {
            x.houses += 1;
            x.house_area += am;
        }
    }
    const sources::ElevationGrid* g = f.elevation.get();
    // The ground at the tile's centre is the reference for the rise of each cell. Without an
    // elevation grid every rise is 0.
    const float e0 = g ? sources::sample_elevation(*g, 0.5, 0.5) : 0.0f;
    const double A = std::pow(mpu * f.extent * 0.125, 2);
    DistrictGrid raw{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            DistrictCell& d = raw[r * 8 + c];
            const Acc& x = acc[r * 8 + c];
            float green = 0;
            // Every second pixel in both directions gives 32 x 32 = 1024 samples per cell, the
            // divisor used for greenery below. Without a full atlas greenery stays 0.
            if (f.atlas.size() == std::size_t(atlas_side) * atlas_side * 4)
                for (int y = 64 * r; y < 64 * r + 64; y += 2)
                    for (int xx = 64 * c; xx < 64 * c + 64; xx += 2) {
                        const std::uint8_t* p = &f.atlas[(std::size_t(y) * atlas_side + xx) * 4];
                        // The added 1 keeps the division below defined for a black pixel.
                        float s = p[0] + p[1] + p[2] + 1.0f;
                        // The first factor grows from 0 to 1 as the normalised excess of green
                        // goes from 0.015 to 0.105; the second fades from 1 to 0 as mean
                        // brightness goes from 105 to 175. A pixel of 60, 90, 60 has an excess of
                        // 0.28 and a brightness of 70, so it counts fully.
                        green += unit_clamp(((2.0f * p[1] - p[0] - p[2]) / s - 0.015f) / 0.09f) * unit_clamp((175 - s / 3) / 70);
                    }
            d.greenery = green / 1024;
            // Overlapping outlines can add up to more than the cell's area, hence the cap at 1.
            d.coverage = static_cast<float>(std::min(1.0, x.built / A));
            float m = x.houses > 0 ? static_cast<float>(x.house_area / x.houses) : 110.0f;
            float e = g ? sources::sample_elevation(*g, (c + 0.5) * 0.125, (r + 0.5) * 0.125) : 0.0f;
            // A cell 120 m or more above the tile's centre gets 1, and one 60 m or more below it
            // gets -0.5.
            float rise = std::min(1.0f, std::max(-0.5f, (e - e0) / 120));
            // Small houses packed closely lower the estimate: the penalty starts at a coverage of
            // 0.3 and reaches its full 0.3 at 0.6.
            float penalty = m < 80 ? 0.3f * unit_clamp((d.coverage - 0.3f) / 0.3f) : 0.0f;
            // A level cell without houses or greenery uses m = 110 and gets 0.22 + 0.5 * 55 / 230,
            // about 0.34.
            d.wealth = unit_clamp(0.22f + 0.5f * unit_clamp((m - 55) / 230) + 0.28f * unit_clamp((d.greenery - 0.04f) / 0.3f) +
                               0.12f * rise - penalty);
            d.mean_height = x.a > 0 ? static_cast<float>(x.ah / x.a) : 0.0f;
        }
    // Smoothing reads raw and writes out, so no cell sees a neighbour that is already smoothed.
    DistrictGrid out = raw;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            float sum = 0, w = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    int rr = r + dr, cc = c + dc;
                    if (rr < 0 || rr > 7 || cc < 0 || cc > 7) continue;
                    float k = (dr == 0 && dc == 0) ? 2.0f : 1.0f;
                    sum += k * raw[rr * 8 + cc].wealth;
                    w += k;
                }
            // Dividing by the weights actually used keeps border cells unbiased: a corner cell has
            // 2 + 3 = 5, an inner one 2 + 8 = 10.
            out[r * 8 + c].wealth = sum / w;
        }
    return out;
}

ZoneGrid zone_grid(const sources::TileFeatures& tf) {
    ZoneGrid z{};
    std::vector<std::uint8_t> raster(zone_side * zone_side);
    // Kinds are painted in ascending order, so where areas overlap the higher number wins, for
    // example shops over homes.
    for (std::uint8_t k = 1; k <= 4; ++k)
        for (const auto& area : tf.landuse) {
            if (area.kind != k) continue;
            // fill_mask only adds cells. Without this reset the cells of earlier areas would be
            // painted again with the current kind.
            std::fill(raster.begin(), raster.end(), 0);
            fill_mask(raster, zone_side, tf.extent, area.rings);
            for (std::size_t i = 0; i < raster.size(); ++i)
                if (raster[i]) z[i] = k;
        }
    return z;
}

// Where road bodies lie, for the buildings that would stand in them: the lines a wider road
// covers are left out, as the road meshes leave them out.
std::vector<std::uint8_t> road_mask(const TileFrame& f, std::span<const sources::TransportLine> lines, bool dense) {
    std::vector<std::uint8_t> mask(mask_side * mask_side, 0);
    const float s = mask_side / f.extent;
    // The result runs parallel to lines, so both are read with the same index.
    const std::vector<std::uint8_t> covered = roads::covered_roads(lines, dense, f.metres_per_unit);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const auto& l = lines[li];
        if (covered[li] || l.brunnel != 0 || l.road_class > 6 || (l.road_class == 6 && l.variant) || l.points.size() < 2)
            continue;
        // Half the width less half a metre, but at least 1 m: a road 8 m wide blocks 3.5 m on each
        // side of its line, so a building that just touches the edge is not counted as standing in
        // it.
        float r = std::max(0.5f * roads::road_width(l, dense) - 0.5f, 1.0f);
        // From metres to tile units to mask cells, the unit of all distances below.
        float R = r / f.metres_per_unit * s;
        for (const auto& piece : roads::clip_polyline(l.points, f.extent)) {
            for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
                Pt a{piece[i].x * s, piece[i].y * s}, b{piece[i + 1].x * s, piece[i + 1].y * s};
                // The segment's box, widened by R and cut to the mask, keeps every write below in
                // bounds.
                int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - R)));
                int x1 = std::min<int>(mask_side, static_cast<int>(std::ceil(std::max(a.x, b.x) + R)));
                int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - R)));
                int y1 = std::min<int>(mask_side, static_cast<int>(std::ceil(std::max(a.y, b.y) + R)));
                // The lower limit avoids a division by zero; a segment without length then marks a
                // disc around its point.
                float dx = b.x - a.x, dy = b.y - a.y, l2 = std::max(dx * dx + dy * dy, 1e-6f);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        float px = x + 0.5f - a.x, py = y + 0.5f - a.y;
                        // Clamping to the segment gives it round ends, which close the gaps at
                        // bends between segments.
                        float t = unit_clamp((px * dx + py * dy) / l2);
                        float ex = px - t * dx, ey = py - t * dy;
                        if (ex * ex + ey * ey < R * R) mask[std::size_t(y) * mask_side + x] = 1;
                    }
            }
        }
    }
    return mask;
}

// More than a fifth of the outline's samples on a road body: the building stands in the road.
bool on_road(const TileFrame& f, const Ring& outer, const std::vector<std::uint8_t>& mask) {
    const float s = mask_side / f.extent;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Pt& p : outer) {
        x0 = std::min(x0, p.x * s);
        y0 = std::min(y0, p.y * s);
        x1 = std::max(x1, p.x * s);
        y1 = std::max(y1, p.y * s);
    }
    // In mask cells: about 24 samples along the longer side of the box, never finer than half a
    // cell nor coarser than 8. A box of 48 x 12 cells gets a step of 2, so 24 x 6 samples.
    float step = std::clamp(std::max(x1 - x0, y1 - y0) / 24, 0.5f, 8.0f);
    int n = 0, r = 0;
    for (float y = y0 + step / 2; y < y1; y += step)
        for (float x = x0 + step / 2; x < x1; x += step) {
            if (!inside_ring(outer, {x / s, y / s})) continue;
            ++n;
            // Samples beyond the tile's edge still count in n but never as road.
            if (x >= 0 && y >= 0 && x < mask_side && y < mask_side && mask[std::size_t(y) * mask_side + std::size_t(x)]) ++r;
        }
    // The fifth in whole numbers: of 20 samples, 4 on the road pass and 5 do not. An outline too
    // thin to catch a sample is kept.
    return n > 0 && 5 * r > n;
}
}  // namespace

// Works on copies and keeps their order, but refused outlines leave no gap, so indices into the
// result do not match those of the input.
std::vector<sources::BuildingShape> screen_buildings(std::span<const sources::BuildingShape> in, Screening& out) {
    std::vector<sources::BuildingShape> kept;
    kept.reserve(in.size());
    for (const auto& b : in) {
        switch (screen_outline(b.rings)) {
            case OutlineFault::NotFinite: ++out.not_finite; continue;
            case OutlineFault::TooManyPoints: ++out.too_many_points; continue;
            case OutlineFault::SelfCrossing: ++out.self_crossing; continue;
            case OutlineFault::None: break;
        }
        sources::BuildingShape c = b;
        // The finite test has to come first, since NaN passes both range comparisons unnoticed. A
        // value replaced by the fallback returns false and is not counted as capped.
        auto cap = [&](float& v, float fallback) {
            if (!std::isfinite(v)) v = fallback;
            if (v > max_building_height || v < 0) {
                v = std::clamp(v, 0.0f, max_building_height);
                return true;
            }
            return false;
        };
        bool capped = cap(c.render_height, 6.0f);
        // The call stands left of the || so that it runs even when the first height was capped. A
        // building counts once at most.
        capped = cap(c.render_min_height, 0.0f) || capped;
        out.heights_capped += capped;
        kept.push_back(std::move(c));
    }
    return kept;
}

// Scales the rings from tile units to cells and marks the covered ones with 1. It does not clear
// the raster, so repeated calls build up a union, as the building mask does.
void fill_mask(std::span<std::uint8_t> raster, std::size_t n, float extent, std::span<const Ring> rings) {
    const float k = static_cast<float>(n) / extent;
    std::vector<mvt::Part> scaled;
    scaled.reserve(rings.size());
    for (const Ring& r : rings) {
        mvt::Part p;
        p.reserve(r.size());
        for (const Pt& q : r) p.push_back({q.x * k, q.y * k});
        scaled.push_back(std::move(p));
    }
    mvt::rasterize_polygons(raster, n, n, scaled, 1);
}

std::vector<std::uint8_t> roof_atlas(std::span<const sources::RgbaImage* const, 4> children) {
    std::vector<std::uint8_t> atlas(std::size_t(atlas_side) * atlas_side * 4, 110);
    // Quadrants run left to right, then top to bottom, the same order in which build_tile asks for
    // the children. A null child leaves its quadrant grey.
    for (int q = 0; q < 4; ++q)
        if (children[q]) place_child(atlas, *children[q], q % 2, q / 2);
    return atlas;
}

BuildingTile build_tile_from(TileId key, const sources::TileFeatures& tf,
                             std::shared_ptr<const sources::ElevationGrid> elevation, std::vector<std::uint8_t> atlas,
                             const roads::TileNeighbours* neighbours) {
    Screening screening;
    const std::vector<sources::BuildingShape> bs = screen_buildings(tf.buildings, screening);
    if (screening.refused() > 0 || screening.heights_capped > 0)
        logger()->info("building tile {}: {} outlines left out ({} not finite, {} over {} points, {} self-crossing), {} heights capped at {} m",
                       tiles::to_string(key), screening.refused(), screening.not_finite, screening.too_many_points, max_outline_points,
                       screening.self_crossing, screening.heights_capped, max_building_height);

    // An atlas of the wrong size counts as no imagery at all.
    if (atlas.size() != std::size_t(atlas_side) * atlas_side * 4) atlas.assign(std::size_t(atlas_side) * atlas_side * 4, 110);
    TileFrame f = make_frame(key, tf.extent, std::move(elevation), std::move(atlas));
    // From here on elevation and atlas have been moved from and must be read through f.
    const DistrictGrid cells = district_grid(f, bs);
    const ZoneGrid zones = zone_grid(tf);
    const std::vector<BuildingAnalysis> an = reconcile_parts(bs, f.metres_per_unit);

    std::vector<std::uint32_t> order(bs.size());
    std::iota(order.begin(), order.end(), 0u);
    // Tallest first, so all buildings above any height form a prefix of each index list. The
    // stable sort keeps equal heights in feature order, which makes the mesh repeatable. The
    // entries of order index both bs and an.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return an[a].top > an[b].top; });

    roads::LineScreening refused_lines;
    const std::vector<sources::TransportLine> lines = roads::screen_lines(tf.transport, refused_lines);
    if (refused_lines.refused() > 0 || refused_lines.repeated_points > 0)
        logger()->info("building tile {}: {} road lines left out ({} over {} points, {} not finite, {} without length), {} repeated points skipped",
                       tiles::to_string(key), refused_lines.refused(), refused_lines.too_many_points, roads::max_line_points,
                       refused_lines.not_finite, refused_lines.degenerate, refused_lines.repeated_points);
    // Counts the features before screening. The same flag goes to the road mask and the road
    // meshes, so both work from the same widths.
    const bool dense = tf.buildings.size() > dense_buildings;

    std::vector<std::uint8_t> building_mask(mask_side * mask_side, 0);
    const std::vector<std::uint8_t> road_cells = road_mask(f, lines, dense);

    BuildingTile t;
    BuildingMesh mesh;
    std::optional<std::array<std::uint32_t, 4>> slots[3];  // 150 m, 100 m, 65 m
    std::uint32_t far_tall = 0;
    auto lengths = [&] {
        return std::array<std::uint32_t, 4>{static_cast<std::uint32_t>(mesh.lists[0].size()), static_cast<std::uint32_t>(mesh.lists[1].size()),
                                            static_cast<std::uint32_t>(mesh.lists[2].size()), static_cast<std::uint32_t>(mesh.lists[3].size())};
    };
    for (std::uint32_t i : order) {
        const auto& b = bs[i];
        // A part that starts 3 m or more above the ground may span a road and is not tested.
        bool skip = an[i].base < 3 && !b.rings.empty() && b.rings[0].size() >= 3 && on_road(f, b.rings[0], road_cells);
        if (!skip) {
            if (auto fp = build_buildings(f, mesh, bs, an, i, cells, zones)) {
                t.footprints.push_back(std::move(*fp));
                fill_mask(building_mask, mask_side, f.extent, std::span(b.rings).first(1));
            }
        }
        const float top = an[i].top;
        if (top >= 12) far_tall = static_cast<std::uint32_t>(mesh.lists[3].size());
        // Each building overwrites the slot of its class, so the last one leaves the prefix
        // length. With tops of 160, 120 and 70 m the slots hold the lengths after the first,
        // second and third. This also runs for skipped buildings, whose lengths are simply
        // unchanged.
        if (top >= 65) slots[top >= 150 ? 0 : top >= 100 ? 1 : 2] = lengths();
    }
    // Has to be read before the streets append to list 0; it marks where the buildings end there.
    const std::uint32_t base_end = static_cast<std::uint32_t>(mesh.lists[0].size());
    // The streets add their bridges, piers, lamps and signals to the same mesh, after the buildings.
    t.roads = roads::build_road_meshes(f, lines, dense, {&mesh, &t.footprints, building_mask, neighbours});

    // Finishing: one index list, rebased ranges, height-class ends, atlas mapping, radius.
    const auto [b, m, fi, p] = lengths();
    // Each list goes as soon as it is copied: a town's tile holds a few MB of them.
    t.indices.reserve(b + m + fi + p);
    // The four lengths were taken above because every list is empty after this loop, and lengths()
    // would then return zeros.
    for (auto& l : mesh.lists) {
        t.indices.insert(t.indices.end(), l.begin(), l.end());
        std::vector<std::uint32_t>().swap(l);
    }
    // The vertices keep the room their growth left: a list that large has pages of its own,
    // and the room nothing wrote takes none of them, while a copy to the exact size would hold
    // the town's largest tiles twice for a moment. The footprints, held for the tile's life,
    // lose the slack of their growth.
    t.vertices = std::move(mesh.vertices);
    t.footprints.shrink_to_fit();
    // Lists of 300, 120, 60 and 90 indices give starts of 300, 420 and 480 in the joined list.
    t.middle_start = b;
    t.finest_start = b + m;
    t.far_start = b + m + fi;
    t.base_building_end = base_end;
    t.far_tall_end = t.far_start + far_tall;
    // Range starts were relative to their own list. List 0 begins at 0 in the joined one, so its
    // ranges need no shift.
    for (auto& fp : t.footprints) {
        fp.ranges[1][0] += b;
        fp.ranges[2][0] += b + m;
        fp.ranges[3][0] += b + m + fi;
    }
    // Begins with the start of each list, so a class with no building that tall gets an empty
    // range. Later on, an empty class inherits the end of the taller one: with 160 m and 70 m
    // buildings only, the 100 m ends equal the 150 m ends.
    std::array<std::uint32_t, 4> prev{0, b, b + m, b + m + fi};
    for (int k = 0; k < 3; ++k) {
        std::array<std::uint32_t, 4> e = prev;
        if (slots[k]) e = {(*slots[k])[0], b + (*slots[k])[1], b + m + (*slots[k])[2], b + m + fi + (*slots[k])[3]};
        for (int l = 0; l < 4; ++l) t.lod_ends[l * 4 + k] = e[l];
        prev = e;
    }
    // The fourth end of each list covers all heights. For list 0 it stops at the buildings and
    // leaves out what the streets added.
    t.lod_ends[3] = base_end;
    t.lod_ends[7] = b + m;
    t.lod_ends[11] = b + m + fi;
    t.lod_ends[15] = b + m + fi + p;

    auto local = [&](double fx, double fy) {
        V3 q = tile_point(key, fx, fy, 0) - f.origin;
        return V3{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    };
    // Edge midpoints: the centre latitude and longitude are those of fraction 0.5.
    V3 E = local(1.0, 0.5), Wp = local(0.0, 0.5), N = local(0.5, 0.0), S = local(0.5, 1.0), q = local(0.5, 0.5);
    // Dividing by the squared length makes the dot product grow by exactly 1 from edge to edge,
    // and the fourth component puts the centre at 0.5. On a tile 500 m wide, a point 125 m east of
    // the centre maps to 0.75.
    V3 du = E - Wp, gu = du / length2(du), dv = S - N, gv = dv / length2(dv);
    t.ax = {static_cast<float>(gu.x), static_cast<float>(gu.y), static_cast<float>(gu.z), static_cast<float>(0.5 - dot(gu, q))};
    t.ay = {static_cast<float>(gv.x), static_cast<float>(gv.y), static_cast<float>(gv.z), static_cast<float>(0.5 - dot(gv, q))};
    // Needs the road network and the finished building mask, so it cannot move ahead of the road
    // meshes.
    t.parked_cars = roads::park_cars(f, t.roads.network, cells, building_mask);
    // Trees keep off everything the road meshes lay (paths, tracks, rails, sidewalks and
    // verges too); the raster serves nothing else and is not kept in the tile.
    t.trees = trees::place_trees(f, tf, cells, building_mask, t.roads.raster);
    std::vector<std::uint8_t>().swap(t.roads.raster);
    t.origin = f.origin;
    // The road meshes have a radius of their own, and trees can reach beyond both, so each cluster
    // may widen the bound. All carry a margin of 30.
    t.radius = static_cast<double>(std::max(mesh.radius, t.roads.radius)) + 30;
    for (const auto& c : t.trees.clusters)
        t.radius = std::max(t.radius, std::sqrt(double(c.centre.x) * c.centre.x + double(c.centre.y) * c.centre.y +
                                                double(c.centre.z) * c.centre.z) + c.radius + 30);
    t.key = key;
    // Moves the atlas out of the frame, so everything that takes f has to run before this.
    t.atlas = sources::build_mip_chain(std::move(f.atlas), atlas_side, 4);
    t.footprint_grid = index_footprints(t.footprints);
    group_and_cut(t);
    return t;
}

namespace {
// The grid cells a tile fraction falls in, clamped to the tile.
std::uint32_t grid_cell(float f) {
    const float c = std::floor(f * static_cast<float>(FootprintGrid::side));
    if (!(c > 0)) return 0;  // NaN too
    // A fraction of exactly 1 would give the cell after the last one and is brought back into it.
    return std::min(static_cast<std::uint32_t>(c), FootprintGrid::side - 1);
}
}  // namespace

// All lists lie end to end in indices, and cell c owns the entries from starts[c] up to starts[c +
// 1]. Cells with 2, 0 and 1 footprints give starts of 0, 2, 2, 3. A footprint is listed in every
// cell its bounding box touches.
FootprintGrid index_footprints(std::span<const BuildingFootprint> footprints) {
    constexpr std::uint32_t n = FootprintGrid::side;
    FootprintGrid g;
    g.indexed = footprints.size();
    g.starts.assign(std::size_t(n) * n + 1, 0);
    // Two passes: count per cell, then fill, so the lists stay in index order.
    auto each_cell = [&](const BuildingFootprint& f, auto&& visit) {
        const std::uint32_t x0 = grid_cell(f.bbox[0]), x1 = grid_cell(f.bbox[2]);
        const std::uint32_t y0 = grid_cell(f.bbox[1]), y1 = grid_cell(f.bbox[3]);
        for (std::uint32_t y = y0; y <= y1; ++y)
            for (std::uint32_t x = x0; x <= x1; ++x) visit(std::size_t(y) * n + x);
    };
    // Counting one place further on lets the running sum below turn the counts directly into
    // starts.
    for (const BuildingFootprint& f : footprints) each_cell(f, [&](std::size_t c) { ++g.starts[c + 1]; });
    for (std::size_t c = 1; c < g.starts.size(); ++c) g.starts[c] += g.starts[c - 1];
    g.indices.resize(g.starts.back());
    // A write position per cell, kept apart so that starts is still intact after the fill.
    std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t i = 0; i < footprints.size(); ++i)
        each_cell(footprints[i], [&](std::size_t c) { g.indices[fill[c]++] = static_cast<std::uint32_t>(i); });
    return g;
}

// Returns candidates by bounding box, so a caller that needs an exact hit must still test the
// outline. The span points into g and is valid only while g lives unchanged.
std::span<const std::uint32_t> footprints_near(const FootprintGrid& g, float u, float v) {
    // Written as a negated range test so that NaN also gives an empty result.
    if (g.starts.empty() || !(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return {};
    const std::size_t c = std::size_t(grid_cell(v)) * FootprintGrid::side + grid_cell(u);
    return std::span(g.indices).subspan(g.starts[c], g.starts[c + 1] - g.starts[c]);
}

// Only missing features make the build fail here for want of data. Without elevation the grid is
// null, and without imagery the quadrant stays grey.
std::expected<std::shared_ptr<BuildingTile>, std::string> build_tile(sources::Sources& s, TileId key) {
    auto features = sources::tile_features(s, key);
    if (!features) return std::unexpected(features.error());
    auto elevation = sources::elevation_tile(s, key);
    std::shared_ptr<const sources::ElevationGrid> grid = elevation ? *elevation : nullptr;
    std::array<std::optional<sources::RgbaImage>, 4> kids;
    // These point into kids, which therefore has to outlive the call to roof_atlas.
    std::array<const sources::RgbaImage*, 4> ptrs{};
    for (int q = 0; q < 4; ++q) {
        // Child q lies at column q % 2 and row q / 2 of the parent: for x = 5, y = 3 and q = 1
        // that is x = 11, y = 6.
        TileId c{static_cast<std::uint8_t>(key.z + 1), 2 * key.x + q % 2, 2 * key.y + q / 2};
        if (auto img = sources::imagery_tile(s, c)) {
            kids[q] = std::move(*img);
            ptrs[q] = &*kids[q];
        }
    }
    // Bridges that run on into the next tiles read those tiles' lines and ground.
    roads::TileNeighbours next;
    // Both callbacks hold s by reference and turn a failed fetch into null, which the road code
    // has to expect.
    next.features = [&s](TileId t) -> std::shared_ptr<const sources::TileFeatures> {
        auto r = sources::tile_features(s, t);
        return r ? *r : nullptr;
    };
    next.elevation = [&s](TileId t) -> std::shared_ptr<const sources::ElevationGrid> {
        auto r = sources::elevation_tile(s, t);
        return r ? *r : nullptr;
    };
    // Taken after the tile's own fetches and held until the function returns, so it spans the
    // atlas and the whole build.
    const sources::HeavyBuild slot;
    if (!slot.held()) return std::unexpected(std::string("stopped"));
    return std::make_shared<BuildingTile>(build_tile_from(key, **features, std::move(grid), roof_atlas(ptrs), &next));
}

}  // namespace vz::buildings
