/*
 * Decides where trees and undergrowth stand on one tile and what each looks like. place_trees
 * paints land cover and keep-out areas into rasters, reads a vegetation density from the imagery,
 * and then walks two jittered grids, testing one candidate per cell. Every choice is a hash of the
 * grid cell, the tile and a key, so a tile comes out the same each time, whatever order the draws
 * are read in. Survivors are thinned to a limit, sorted by cell or model, and only then cut into
 * clusters, because the runs are found by comparing neighbours. Working and Plant carry the sort
 * keys until the output is written.
 */
#include "trees/placement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>

#include "buildings/tile.h"
#include "core/log.h"
#include "scenery/elevation.h"
#include "scenery/features.h"
#include "trees/models.h"

namespace vz::trees {

namespace {
auto logger() { return log::get("verozeraz::trees"); }

constexpr float two_pi = 2 * std::numbers::pi_v<float>;
// One key for each property of a plant. Sharing a key would tie two properties together, for
// instance all large trees facing the same way.
constexpr std::uint32_t key_jx = 0x794D70BD, key_jy = 0xF29AC17A, key_keep = 0x6BE83238, key_species = 0xE53582F5,
                        key_variant = 0x5E82F3B3, key_size = 0xD7D04470, key_tint = 0x511DB52E, key_width = 0x43B876A9,
                        key_turn = 0xCA6B05EB;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct Colour {
    float g = 0, b = 0;  // greenness, brightness
};
// Excess of green over red and blue, relative to the sum. The added 1 avoids dividing by zero on a
// black pixel. For (60, 90, 40) the greenness is 80 / 191, about 0.42, and the brightness about
// 64.
Colour greenness(const std::uint8_t* p) {
    float sum = p[0] + p[1] + p[2] + 1.0f;
    return {(2.0f * p[1] - p[0] - p[2]) / sum, sum / 3};
}
// Full when the greenness reaches 0.105 and the brightness is 105 or less; zero from a greenness
// of 0.015 down or a brightness of 175 up. Bright green such as a pale field thus counts for less
// than dark foliage.
float green_of(Colour c) { return clamp01((c.g - 0.015f) / 0.09f) * clamp01((175 - c.b) / 70); }

// Cell of a 1024² raster at tile fractions.
std::size_t mask_cell(float u, float v) {
    // The upper limit matters for a fraction just below 1, whose product can round up to mask_side
    // and land in the next row.
    auto r = std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0f, v * mask_side)), mask_side - 1);
    auto c = std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0f, u * mask_side)), mask_side - 1);
    return r * mask_side + c;
}
// Gives a pixel number, so callers must multiply by 4 to reach the bytes in the atlas.
std::size_t atlas_pixel(float u, float v) {
    auto r = std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0f, v * 512)), 511);
    auto c = std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0f, u * 512)), 511);
    return r * 512 + c;
}

// Every cell whose centre is within `half` cells of the segment a-b (cell coordinates).
void stamp_segment(std::vector<std::uint8_t>& mask, float ax, float ay, float bx, float by, float half) {
    // Only the box around the segment is walked, clipped to the raster, so a segment outside the
    // tile costs nothing and writes nothing.
    int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - half)));
    int x1 = std::min<int>(mask_side, static_cast<int>(std::ceil(std::max(ax, bx) + half)));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - half)));
    int y1 = std::min<int>(mask_side, static_cast<int>(std::ceil(std::max(ay, by) + half)));
    // The floor keeps the division below defined when both ends coincide; the segment then stamps
    // a disc.
    float dx = bx - ax, dy = by - ay, l2 = std::max(dx * dx + dy * dy, 1e-9f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float px = x + 0.5f - ax, py = y + 0.5f - ay;
            // Clamping to the segment measures the distance to the nearer end beyond it, which
            // gives round ends.
            float t = clamp01((px * dx + py * dy) / l2);
            float ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey < half * half) mask[std::size_t(y) * mask_side + x] = 1;
        }
}

std::size_t point_count(const std::vector<mvt::Part>& rings) {
    std::size_t n = 0;
    for (const auto& r : rings) n += r.size();
    return n;
}

// The rings of an area ready to rasterise: far-off and non-finite points pulled into a band
// around the tile, so that a polygon of enormous extent costs no more than one of the tile.
std::vector<mvt::Part> bounded_rings(const std::vector<mvt::Part>& rings, float extent, std::size_t& clamped) {
    // Works on a copy and leaves the features untouched. With an extent of 4096 a point at x =
    // 10000 moves to 8192, and NaN becomes 0. Both count as clamped, since NaN compares unequal to
    // itself.
    std::vector<mvt::Part> out = rings;
    const float lo = -extent, hi = 2 * extent;
    for (auto& r : out)
        for (auto& p : r) {
            float x = std::isfinite(p.x) ? std::clamp(p.x, lo, hi) : 0, y = std::isfinite(p.y) ? std::clamp(p.y, lo, hi) : 0;
            if (x != p.x || y != p.y) ++clamped;
            p = {x, y};
        }
    return out;
}

// Fills the rings into scratch first, so that one area's holes don't erase what earlier areas
// painted. Where areas overlap the last call wins. Both rasters must have mask_side * mask_side
// cells.
void paint(std::vector<std::uint8_t>& mask, std::vector<std::uint8_t>& scratch, const std::vector<mvt::Part>& rings,
           float extent, std::uint8_t value, std::size_t& clamped) {
    std::fill(scratch.begin(), scratch.end(), 0);
    buildings::fill_mask(scratch, mask_side, extent, bounded_rings(rings, extent, clamped));
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (scratch[i]) mask[i] = value;
}

// One candidate of a jittered grid: its cell hash, plan point (m from the tile centre), tile
// units, fractions and mask cell; none outside the tile.
struct Candidate {
    std::uint32_t c = 0;
    float px = 0, py = 0, qx = 0, qy = 0, u = 0, v = 0;
    std::size_t cell = 0;
    // Reading a draw changes no state, so draws can be skipped or reordered without touching the
    // others.
    float draw(std::uint32_t key) const { return buildings::hash_unit(c ^ key); }
};
std::optional<Candidate> grid_candidate(int col, int row, std::uint32_t row_mul, std::uint32_t key, float spacing, float S,
                                        float M, float E) {
    Candidate k;
    // Column and row give distinct sums as long as there are fewer columns than row_mul.
    k.c = ((static_cast<std::uint32_t>(col) + static_cast<std::uint32_t>(row) * row_mul) ^ key) * 0x9E3779B1u;
    // One point somewhere within its own grid cell, which avoids both rows and dense clumps.
    // Subtracting S / 2 puts zero at the tile centre.
    k.px = (col + k.draw(key_jx)) * spacing - S / 2;
    k.py = (row + k.draw(key_jy)) * spacing - S / 2;
    k.qx = k.px / M + E / 2;
    k.qy = k.py / M + E / 2;
    // The grid is rounded up to whole cells, so points of the last row and column can fall
    // outside. Written as a negation, the test also rejects NaN.
    if (!(k.qx >= 0 && k.qx < E && k.qy >= 0 && k.qy < E)) return std::nullopt;
    k.u = k.qx / E;
    k.v = k.qy / E;
    k.cell = mask_cell(k.u, k.v);
    return k;
}

// Above the limit, item i survives when its hash falls below limit / count; order is kept.
template <class T>
void thin(std::vector<T>& items, std::size_t limit, std::uint32_t salt, const char* what, TileId key) {
    // The survivors number about the limit, not exactly the limit, hence the spare twentieth in
    // the reserve. The hash uses the position in the list, so the list has to arrive in a
    // repeatable order.
    if (items.size() <= limit) return;
    const float share = static_cast<float>(limit) / static_cast<float>(items.size());
    const std::uint32_t s = std::rotl(salt * 0x85EBCA6Bu, 13);
    std::vector<T> kept;
    kept.reserve(limit + limit / 20);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (buildings::hash_unit((static_cast<std::uint32_t>(i + 1) * 0x9E3779B1u) ^ s) < share) kept.push_back(items[i]);
    logger()->info("tree tile {}: {} {} thinned to {}", tiles::to_string(key), items.size(), what, kept.size());
    items = std::move(kept);
}

// A tree with its sorting keys. species is kind * 4 + variant. A 16 x 16 cell number fits a byte,
// but a 24 x 24 one goes up to 575 and needs 16 bits.
struct Working {
    TreeInstance t;
    std::uint8_t species = 0, cell16 = 0;
    std::uint16_t cell24 = 0;
};
struct Plant {
    F3 p;
    std::uint16_t cell24 = 0;
    UndergrowthInstance u;
};

// The place of a tile point on the sphere relative to the tile origin, worked out in f64 as
// every other tile-local position is, and only then taken to f32.
F3 local_position(const buildings::TileFrame& f, float u, float v, double h) {
    const V3 p = buildings::tile_point(f.key, u, v, h) - f.origin;
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Factor that turns the model's leaf channel f into a mix of itself and the photo colour lin,
// stored with 127 as a factor of 1. For lin equal to f, weights 0.55 and 0.495 and t = 1, it is
// 1.045, stored as 132. f must not be zero.
std::uint8_t tint_byte(float f, float lin, float a, float b, float lo, float hi, float t) {
    float v = std::clamp((a * f + b * lin) / f, lo, hi) * t * 127;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Starts inverted so that the first point sets both corners. centre and half_diagonal mean
// something only after an add.
struct Box {
    F3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(F3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    F3 centre() const { return (lo + hi) * 0.5f; }
    float half_diagonal() const { return 0.5f * length(hi - lo); }
};
}  // namespace

// Each area is painted under its kind number, in an order that settles overlaps: a later kind
// covers an earlier one, so 7 beats all others and 1 beats 2 to 5. Cells no area reaches stay 0.
std::vector<std::uint8_t> class_mask(const sources::TileFeatures& tf, CoverScreening& screening) {
    std::vector<std::uint8_t> mask(mask_side * mask_side, 0), scratch(mask_side * mask_side);
    // Judged once up front, because the areas are gone through again for each kind and would
    // otherwise be counted seven times.
    std::vector<bool> usable(tf.landcover.size());
    for (std::size_t i = 0; i < tf.landcover.size(); ++i) {
        usable[i] = point_count(tf.landcover[i].rings) <= max_cover_points;
        if (!usable[i]) ++screening.too_many_points;
    }
    for (std::uint8_t k : {3, 4, 5, 2, 1, 6, 7})
        for (std::size_t i = 0; i < tf.landcover.size(); ++i)
            if (usable[i] && tf.landcover[i].kind == k) paint(mask, scratch, tf.landcover[i].rings, tf.extent, k, screening.clamped_points);
    return mask;
}

TreePlacement place_trees(const buildings::TileFrame& f, const sources::TileFeatures& tf,
                          const buildings::DistrictGrid& districts, std::span<const std::uint8_t> building_mask,
                          std::span<const std::uint8_t> road_raster) {
    TreePlacement out;
    const float E = f.extent, M = f.metres_per_unit, S = E * M;
    // The building mask is indexed by cell without further checks, so its size has to be right.
    // The road raster may be missing; it is copied only when the size fits.
    if (!(S > 0) || building_mask.size() != mask_side * mask_side) return out;
    const std::uint32_t seed = f.key.x * 7919u ^ f.key.y * 104729u;

    // 1. Land-cover classes.
    CoverScreening screening;
    const std::vector<std::uint8_t> classes = class_mask(tf, screening);
    if (screening.too_many_points > 0 || screening.clamped_points > 0)
        logger()->info("tree tile {}: {} land-cover areas over {} points left out, {} far-off points pulled to the tile",
                       tiles::to_string(f.key), screening.too_many_points, max_cover_points, screening.clamped_points);

    // 2. Where nothing grows.
    std::vector<std::uint8_t> keep_out(mask_side * mask_side, 0), scratch(mask_side * mask_side);
    if (road_raster.size() == keep_out.size()) std::copy(road_raster.begin(), road_raster.end(), keep_out.begin());
    std::size_t clamped = 0;
    for (const auto& w : tf.water) paint(keep_out, scratch, w.rings, E, 1, clamped);
    for (const auto& a : tf.landuse)
        if (a.kind == 4) paint(keep_out, scratch, a.rings, E, 1, clamped);
    for (const auto& a : tf.aeroway_areas) paint(keep_out, scratch, a.rings, E, 1, clamped);
    const float cells_per_m = mask_side / S, cells_per_unit = mask_side / E;
    for (const auto& l : tf.aeroway_lines) {
        if (l.points.size() < 2) continue;
        std::vector<mvt::Point> pts = l.points;
        // Clear margin beside the paved width, in metres: 75 along a runway and 20 along other
        // lines.
        float half_m = l.width / 2 + (l.runway ? 75.0f : 20.0f);
        if (l.runway) {
            float dx = pts.back().x - pts.front().x, dy = pts.back().y - pts.front().y, len = std::hypot(dx, dy);
            if (len > 0) {
                // Share of the end-to-end vector that makes 450 m. 450 / M turns metres into tile
                // units, and dividing by len makes it a factor for dx and dy. A line that ends
                // where it starts has no direction and isn't lengthened.
                float ext = 450 / M / len;
                pts.front() = {pts.front().x - dx * ext, pts.front().y - dy * ext};
                pts.back() = {pts.back().x + dx * ext, pts.back().y + dy * ext};
            }
        }
        // Points are in tile units but the half width is in metres, so each needs its own scale to
        // cells.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            stamp_segment(keep_out, pts[i].x * cells_per_unit, pts[i].y * cells_per_unit, pts[i + 1].x * cells_per_unit,
                          pts[i + 1].y * cells_per_unit, half_m * cells_per_m);
    }

    // 3. Vegetation density from the imagery.
    const bool have_atlas = f.atlas.size() == std::size_t(512) * 512 * 4;
    // These defaults hold when there is no atlas: density 0 lets trees grow only on classes 1 and
    // 2, and the mid brightness keeps class 1 from being taken for bare ground.
    std::vector<float> density(512 * 512, 0);
    std::vector<float> bright(512 * 512, 110);
    float green_share = 0;
    if (have_atlas) {
        for (std::size_t i = 0; i < bright.size(); ++i)
            bright[i] = (f.atlas[4 * i] + f.atlas[4 * i + 1] + f.atlas[4 * i + 2]) / 3.0f;
        for (int r = 0; r < 512; ++r)
            for (int c = 0; c < 512; ++c) {
                std::size_t i = std::size_t(r) * 512 + c;
                float green = green_of(greenness(&f.atlas[4 * i]));
                green_share += green;
                if (green <= 0) continue;
                float s = 0, s2 = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        // Clamped indices repeat the border pixels, so the divisor stays 9 at the
                        // edges too.
                        float l = bright[std::size_t(std::clamp(r + dr, 0, 511)) * 512 + std::clamp(c + dc, 0, 511)];
                        s += l;
                        s2 += l * l;
                    }
                // Tree crowns look rough and dark from above, lawns smooth and bright. For a full
                // green pixel with sd = 7 and m = 122.5, texture and dark are both 0.5 and the
                // density is 0.6 * 0.675 = 0.405.
                float m = s / 9, sd = std::sqrt(std::max(0.0f, s2 / 9 - m * m));
                float texture = clamp01((sd - 3) / 8), dark = clamp01((150 - m) / 55);
                density[i] = (0.2f + 0.8f * texture) * green * (0.35f + 0.65f * dark);
            }
        green_share /= 262144.0f;
    }
    // Uses the tile's mean greenness, so it holds for the whole tile and not for single spots.
    const bool dry = green_share < 0.035f;

    // 4. Tile-wide values.
    float built = 0;
    for (const auto& d : districts) built += d.coverage / static_cast<float>(districts.size());
    // The absolute latitude makes the climate bands below the same in both hemispheres, while the
    // region tests need the sign.
    const double lat = f.lat_deg, lon = f.lon_deg, alat = std::abs(lat);
    const bool west_coast = lat > 32 && lat < 42 && lon > -125 && lon < -114;
    const bool mediterranean = lat > 30 && lat < 46 && lon > -10 && lon < 45;
    const bool australia = lat < -9 && lon > 110 && lon < 180;

    auto height_at = [&](float u, float v) { return f.elevation ? sources::sample_elevation(*f.elevation, u, v) : 0.0f; };
    // The grey is static, so the returned pointer stays valid after the lambda returns, as the one
    // into the atlas does.
    auto colour_at = [&](float u, float v) -> const std::uint8_t* {
        static constexpr std::uint8_t grey[4] = {110, 110, 110, 255};
        return have_atlas ? &f.atlas[4 * atlas_pixel(u, v)] : grey;
    };

    // 5. The tree grid.
    std::vector<Working> trees;
    // One candidate for each 6.4 m square, which also bounds how close together the trees can be
    // on average.
    const int n = static_cast<int>(std::ceil(S / 6.4f));
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const auto k0 = grid_candidate(col, row, 8191u, seed, 6.4f, S, M, E);
            if (!k0 || keep_out[k0->cell]) continue;
            auto U = [&](std::uint32_t k) { return k0->draw(k); };
            const float px = k0->px, py = k0->py, qx = k0->qx, qy = k0->qy, u = k0->u, v = k0->v;
            const std::size_t cell = k0->cell;
            const int mr = static_cast<int>(cell / mask_side), mc = static_cast<int>(cell % mask_side);
            // Looks at the cell and its eight neighbours so that a trunk keeps a little distance
            // from walls. The undergrowth tests its own cell only.
            bool near_building = false;
            for (int dr = -1; dr <= 1 && !near_building; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    int rr = std::clamp(mr + dr, 0, int(mask_side) - 1), cc = std::clamp(mc + dc, 0, int(mask_side) - 1);
                    if (building_mask[std::size_t(rr) * mask_side + cc]) {
                        near_building = true;
                        break;
                    }
                }
            if (near_building) continue;
            const std::size_t dp = atlas_pixel(u, v);
            const float d = density[dp];
            const std::uint8_t* rgb = colour_at(u, v);
            const Colour cq = greenness(rgb);
            const float bp = clamp01((cq.g - 0.015f) / 0.09f) * clamp01((175 - cq.b) / 70);
            const std::uint8_t k = classes[cell];
            // Chance that the candidate becomes a tree. The powers of d suppress faint greenery:
            // at d = 0.5 an unclassified cell gives 0.375, class 3 gives 0.325 and class 4 only
            // 0.0625. Class 1 trusts the map and keeps at least half, except on bright bare spots.
            float keep = 0;
            switch (k) {
                case 1: keep = (bp < 0.02f && bright[dp] > 150) ? 0.08f : 0.5f + 0.45f * bp; break;
                case 2: keep = 0.22f + 0.3f * bp; break;
                case 3: keep = 1.3f * d * d; break;
                case 4: keep = 0.5f * d * d * d; break;
                case 5: keep = 0.2f * d; break;
                case 6: case 7: keep = 0; break;
                default: keep = 1.5f * d * d; break;
            }
            if (!(U(key_keep) < keep)) continue;
            const float h = height_at(u, v);
            // Climate as a latitude: 140 m of height count as one degree. At 45 degrees, 1400 m
            // gives 55 and so falls into the colder band above 50. Heights below zero count as
            // zero.
            const double L = std::max(h, 0.0f) / 140.0 + alat;
            const bool town = built > 0.06f && k != 1 && buildings::sample_district_grid(districts, E, {qx, qy}).coverage > 0.05f;

            // Weights of the tree kinds 0 to 9. They needn't add up to 1, since the pick scales
            // its draw by their sum.
            std::array<float, 10> w{};
            // What w[0] becomes on a dry tile; bands that leave it at 0 lose that kind there.
            float dry_w0 = 0;
            if (L > 68) continue;
            if (L > 62) {
                w[2] = 0.4f, w[6] = 0.4f, w[8] = 0.3f;
            } else if (L > 50) {
                w[1] = town ? 0.5f : 0.1f, w[2] = 0.45f, w[3] = 0.2f, w[6] = 0.25f, w[0] = town ? 0.25f : 0;
                dry_w0 = town ? 0.1f : 0;
            } else if (alat > 35 || L > 35) {
                // Blends from a value of 40 to 50, so that kind 2 grows more common toward the
                // cold band rather than at a sharp line.
                float t = std::clamp(static_cast<float>((L - 40) / 10), 0.0f, 1.0f);
                w[0] = 0.32f, w[1] = town ? 0.6f : 0.3f, w[2] = (0.04f + 0.3f * t) * (town ? 0.4f : 1), w[3] = 0.1f + 0.1f * t;
                w[5] = 0.03f, w[6] = 0.08f, w[8] = 0.05f;
                dry_w0 = 0.128f;
            } else if (alat > 23.5) {
                w[0] = 0.22f, w[1] = 0.12f, w[3] = 0.2f, w[4] = h < 500 ? (town ? 0.3f : 0.1f) : 0, w[5] = 0.06f;
                w[7] = 0.1f, w[8] = 0.14f, w[9] = 0.05f;
                dry_w0 = 0.088f;
            } else if (h < 1000) {
                w[1] = 0.2f, w[4] = town ? 0.4f : 0.22f, w[7] = 0.45f, w[8] = 0.08f;
            } else {
                w[0] = 0.3f, w[3] = 0.25f, w[7] = 0.15f, w[9] = 0.2f;
                dry_w0 = 0.12f;
            }
            // The regional changes work on top of the band's weights, so they have to come after
            // the bands and before the sum.
            if (west_coast) {
                w[1] *= 0.6f, w[2] *= 0.3f, w[3] += 0.15f, w[5] += 0.18f, w[6] = 0, w[9] += 0.22f;
                if (town && h < 300) w[4] += 0.07f;
            }
            if (mediterranean) {
                w[3] += 0.2f, w[5] += 0.22f, w[8] += 0.1f;
                if (h < 300 && alat < 42) w[4] += town ? 0.08f : 0.02f;
            }
            if (australia) w[9] += 0.9f, w[2] = 0, w[6] = 0;
            if (dry) {
                w[8] = 3 * w[8] + 0.3f, w[0] = dry_w0, w[1] *= 0.4f, w[2] *= 0.4f, w[6] *= 0.4f;
                if (h < 800 && alat < 36) w[4] += 0.15f;
            }
            if (k == 2) w[8] = 2 * w[8] + 1.2f;
            float sum = 0;
            for (int j = 0; j < 10; ++j) {
                // Each kind reads its own slice of the noise, which gathers kinds into groves on a
                // scale of about 140 m. A noise of 0.5 gives a factor of 0.7; the constant 0.15
                // keeps a kind from vanishing where its noise is 0.
                float nj = value_noise3(px / 140 + 5.3f * j, py / 140, 1.7f * j + static_cast<float>(seed % 97));
                w[j] *= 0.15f + 2.2f * nj * nj;
                sum += w[j];
            }
            if (!(sum > 0)) continue;
            // Walks the running total until it passes r, so a kind with weight 0 can't be chosen.
            // Kind 8 remains if rounding leaves the total at or below r.
            float r = U(key_species) * sum, acc = 0;
            int kind = 8;
            for (int j = 0; j < 10; ++j) {
                acc += w[j];
                if (acc > r) {
                    kind = j;
                    break;
                }
            }
            const int variant = std::min(3, static_cast<int>(4 * U(key_variant)));
            Working wt;
            wt.t.size = (0.58f + 0.7f * std::pow(U(key_size), 0.8f)) * (k == 1 ? 1.1f : 0.92f) * (L > 60 ? 0.7f : 1.0f);
            wt.t.turn = two_pi * U(key_turn);
            wt.t.width = 0.85f + 0.35f * U(key_width);
            const float t = 0.82f + 0.36f * U(key_tint);
            const F3 leaf = kind_colours(kind).leaf;
            const float fl[3] = {leaf.x, leaf.y, leaf.z};
            for (int ch = 0; ch < 3; ++ch)
                wt.t.tint[ch] = tint_byte(fl[ch], std::pow(rgb[ch] / 255.0f, 2.2f), 0.55f, 0.495f, 0.5f, 1.8f, t);
            wt.t.tint[3] = 255;
            // Sunk by 0.2 m so that the foot doesn't hover on a slope.
            F3 pos = local_position(f, u, v, h - 0.2);
            wt.t.x = pos.x, wt.t.y = pos.y, wt.t.z = pos.z;
            wt.species = static_cast<std::uint8_t>(kind * 4 + variant);
            wt.cell16 = static_cast<std::uint8_t>(std::min(15, int(16 * v)) * 16 + std::min(15, int(16 * u)));
            wt.cell24 = static_cast<std::uint16_t>(std::min(23, int(24 * v)) * 24 + std::min(23, int(24 * u)));
            trees.push_back(wt);
        }

    // 6. The tree limit, then the drawing order.
    thin(trees, max_trees, seed, "trees", f.key);
    // Species first, then cell: trees of one model lie together, and within them those of one
    // cell, which the run search below relies on. The stable sort keeps ties in grid order.
    std::stable_sort(trees.begin(), trees.end(), [](const Working& a, const Working& b) {
        return std::pair(a.species, a.cell16) < std::pair(b.species, b.cell16);
    });

    // 7. Clusters of the 16 x 16 cells.
    std::array<std::vector<TreeRun>, 256> runs;
    std::array<Box, 256> boxes;
    for (std::size_t i = 0; i < trees.size();) {
        std::size_t j = i;
        while (j < trees.size() && trees[j].species == trees[i].species && trees[j].cell16 == trees[i].cell16) {
            boxes[trees[i].cell16].add({trees[j].t.x, trees[j].t.y, trees[j].t.z});
            ++j;
        }
        // A run is a first index, a model and a count into the sorted trees. One cell collects a
        // run for each species that stands in it.
        runs[trees[i].cell16].push_back({static_cast<std::uint32_t>(i), trees[i].species, static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    for (std::size_t c = 0; c < 256; ++c)
        if (!runs[c].empty()) out.clusters.push_back({std::move(runs[c]), boxes[c].centre(), boxes[c].half_diagonal() + 14});

    // 8. The undergrowth grid.
    std::vector<Plant> plants;
    const int m = static_cast<int>(std::ceil(S / 3.4f));
    // Together with the other row factor this gives the plants their own pattern; with the trees'
    // seed they would follow the same jitter.
    const std::uint32_t key2 = std::rotl(seed, 7) ^ 0x5BD1E995u;
    for (int row = 0; row < m; ++row)
        for (int col = 0; col < m; ++col) {
            const auto k0 = grid_candidate(col, row, 16381u, key2, 3.4f, S, M, E);
            if (!k0 || keep_out[k0->cell] || building_mask[k0->cell]) continue;
            auto U = [&](std::uint32_t k) { return k0->draw(k); };
            const float px = k0->px, py = k0->py, u = k0->u, v = k0->v;
            const std::size_t cell = k0->cell;
            const std::size_t dp = atlas_pixel(u, v);
            const float d = density[dp];
            // Patches of about 23 m that serve twice: they thin the growth here and later shift
            // the share of kind 11.
            const float nz = value_noise3(px / 23, py / 23, static_cast<float>(seed % 89));
            const std::uint8_t k = classes[cell];
            float factor = 0;
            switch (k) {
                case 1: factor = (d < 0.01f && bright[dp] > 150) ? 0.05f : 0.9f; break;
                case 2: factor = 0.6f; break;
                case 3: factor = 0.03f + 0.7f * d; break;
                case 4: factor = 0.5f * d * d; break;
                case 5: factor = 0.25f; break;
                case 6: case 7: factor = 0; break;
                default: factor = 0.8f * d; break;
            }
            // For class 2 and nz = 0.5 the chance is 1.0 * 0.6 = 0.6, and 0.27 on a dry tile.
            if (!(U(key_keep) < (0.35f + 1.3f * nz) * factor * (dry ? 0.45f : 1.0f))) continue;
            const float h = height_at(u, v);
            const double L = std::max(h, 0.0f) / 140.0 + alat;
            if (L > 68) continue;
            // Weights of the kinds 10 to 14, in that order.
            std::array<float, 5> w;
            if (k == 1) w = {0.26f, 0.3f, 0.14f, 0.22f, 0.08f};
            else if (k == 2) w = {0.5f, 0.02f, 0.03f, 0.4f, 0.05f};
            else if (k == 5) w = {0.1f, 0.1f, 0, 0.8f, 0};
            else if (d > 0.45f) w = {0.32f, 0.18f, 0.12f, 0.33f, 0.05f};
            else w = {0.35f, 0, 0.05f, 0.6f, 0};
            if (L > 60 || dry) w[1] = 0, w[2] *= 0.4f, w[3] += 0.3f;
            // Kind 11 gains where the noise is low, which is where the growth as a whole is
            // thinner.
            w[1] = 2 * (1 - nz) * w[1];
            float r = U(key_species) * (w[0] + w[1] + w[2] + w[3] + w[4]);
            int kind;
            // Each failed test takes its weight off r, so the order of the branches matters. With
            // weights 0.35, 0, 0.05, 0.6, 0 and r = 0.38, r drops to 0.03 and kind 12 is chosen.
            // Kind 13 comes last so that it also catches a remainder left by rounding.
            if (r < w[0]) kind = 10;
            else if ((r -= w[0]) < w[1]) kind = 11;
            else if ((r -= w[1]) < w[2]) kind = 12;
            else if ((r -= w[2]) >= w[3] && r < w[3] + w[4]) kind = 14;
            else kind = 13;
            const int variant = std::min(3, static_cast<int>(4 * U(key_variant)));
            Plant pl;
            const float t = 0.8f + 0.4f * U(key_tint);
            const std::uint8_t* rgb = colour_at(u, v);
            std::uint8_t tint[3];
            // Dead wood takes a neutral grey, so that the green of the photo doesn't colour it.
            if (kind == 14) {
                tint[0] = tint[1] = tint[2] = static_cast<std::uint8_t>(std::clamp(127 * t, 0.0f, 255.0f));
            } else {
                const F3 leaf = kind_colours(kind).leaf;
                const float fl[3] = {leaf.x, leaf.y, leaf.z};
                for (int ch = 0; ch < 3; ++ch)
                    tint[ch] = tint_byte(fl[ch], std::pow(rgb[ch] / 255.0f, 2.2f), 0.6f, 0.44f, 0.55f, 1.7f, t);
            }
            pl.u.r = tint[0], pl.u.g = tint[1], pl.u.b = tint[2];
            pl.u.model = static_cast<std::uint8_t>(kind * 4 + variant);
            // Size is stored in hundredths and the turn in 255ths of a full turn. A size draw of
            // 0.5 gives 1.025, stored as 102.
            pl.u.size = static_cast<std::uint8_t>(std::clamp(100 * (0.65f + 0.75f * U(key_size)) * (L > 60 ? 0.75f : 1.0f), 0.0f, 255.0f));
            pl.u.turn = static_cast<std::uint8_t>(std::clamp(255 * U(key_turn), 0.0f, 255.0f));
            pl.p = local_position(f, u, v, h - 0.04);
            pl.cell24 = static_cast<std::uint16_t>(std::min(23, int(24 * v)) * 24 + std::min(23, int(24 * u)));
            plants.push_back(pl);
        }

    // 9. The undergrowth limit and order.
    thin(plants, max_plants, seed ^ 0x4Du, "plants", f.key);
    std::stable_sort(plants.begin(), plants.end(), [](const Plant& a, const Plant& b) { return a.cell24 < b.cell24; });

    // 10. Species, compaction, the ground order.
    out.trees.reserve(trees.size());
    out.species.reserve(trees.size());
    for (const Working& w : trees) {
        out.trees.push_back(w.t);
        out.species.push_back(w.species);
    }
    // An index list puts the trees in ground order while out.trees keeps its order by species,
    // which the runs of the clusters point into.
    out.tree_order.resize(trees.size());
    std::iota(out.tree_order.begin(), out.tree_order.end(), 0u);
    std::stable_sort(out.tree_order.begin(), out.tree_order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return trees[a].cell24 < trees[b].cell24; });

    // 11. Ground clusters over trees and plants together; every plant goes to the undergrowth,
    // which the tile keeps as long as it stands.
    out.undergrowth.reserve(plants.size());
    std::size_t ti = 0, pi = 0;
    while (ti < trees.size() || pi < plants.size()) {
        // Merges two lists sorted by the same cell number. 0xFFFF lies above the highest cell,
        // 575, so a list that has run out can't win the minimum, and each pass uses up at least
        // one tree or plant.
        std::uint16_t ct = ti < trees.size() ? trees[out.tree_order[ti]].cell24 : 0xFFFF;
        std::uint16_t cp = pi < plants.size() ? plants[pi].cell24 : 0xFFFF;
        const std::uint16_t cell = std::min(ct, cp);
        GroundCluster g;
        // An index into tree_order, not into trees; first_plant counts in the undergrowth.
        g.first = static_cast<std::uint32_t>(ti);
        g.first_plant = static_cast<std::uint32_t>(pi);
        Box box;
        for (; ti < trees.size() && trees[out.tree_order[ti]].cell24 == cell; ++ti) {
            const auto& t = trees[out.tree_order[ti]].t;
            box.add({t.x, t.y, t.z});
        }
        // The plants are passed over twice: the box must be complete before the centre is known,
        // and the offsets below are measured from that centre.
        for (std::size_t j = pi; j < plants.size() && plants[j].cell24 == cell; ++j) box.add(plants[j].p);
        g.tree_count = static_cast<std::uint32_t>(ti) - g.first;
        g.centre = box.centre();
        g.radius = box.half_diagonal();
        for (; pi < plants.size() && plants[pi].cell24 == cell; ++pi) {
            F3 o = (plants[pi].p - g.centre) * 100;
            // Offsets are whole centimetres in 16 bits. Clamping before the cast limits them to
            // about 327 m and keeps the conversion defined.
            auto cm = [](float v) { return static_cast<std::int16_t>(std::clamp(v, -32767.0f, 32767.0f)); };
            plants[pi].u.dx = cm(o.x), plants[pi].u.dy = cm(o.y), plants[pi].u.dz = cm(o.z);
            out.undergrowth.push_back(plants[pi].u);
        }
        g.plant_count = static_cast<std::uint32_t>(pi) - g.first_plant;
        out.ground_clusters.push_back(g);
    }
    return out;
}

}  // namespace vz::trees
