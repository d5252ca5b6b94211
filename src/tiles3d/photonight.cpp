/*
 * Gives mesh vertices a byte code for the map building they belong to and places obstruction
 * lights on tall roofs. building_codes projects the vertices into the local plane, draws the
 * footprints into a raster with pave's helpers, widens them and reads the cell under each vertex.
 * A code combines the footprint's direction from orientation_step with a flag for height, and 0
 * means no building. Tall footprints are also set aside with a key, and roof_lights_of searches
 * the mesh inside them for the places of the lights.
 */
#include "tiles3d/photonight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "buildings/outline.h"

namespace vz::photonight {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t zoom14 = 16384;
constexpr float light_above_roof = 0.6f;

struct TallFootprint {
    buildings::Ring ring;  // local (east, north)
    std::uint64_t key = 0;
};

// A building's identity from the middle of its footprint, the same in every tile that holds it.
std::uint64_t footprint_key(std::span<const buildings::Pt> ring, const pave::MeshView& m) {
    // Takes the mean of the corners, so the ring must not be empty; building_codes passes at least
    // three points. The mean is moved to the sphere frame because local coordinates differ from
    // tile to tile.
    double se = 0, sn = 0;
    for (const auto& p : ring) se += p.x, sn += p.y;
    se /= static_cast<double>(ring.size()), sn /= static_cast<double>(ring.size());
    const V3 at = m.centre + m.east * se + m.north * sn;
    // Rounds to steps of 4 m, which absorbs small differences between tiles: 9 and 10.5 give 2 and
    // 3, 8.1 and 9 both give 2. Negative steps wrap as unsigned, and a different multiplier per
    // axis keeps equal steps on two axes from cancelling in the xor.
    auto q = [](double v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::llround(0.25 * v))); };
    return q(at.x) * 0x9e3779b97f4a7c15ull ^ q(at.y) * 0xc2b2ae3d27d4eb4full ^ q(at.z) * 0x165667b19e3779f9ull;
}

// The lights of one tall footprint, from the vertices inside it: one over the highest, and on a
// large roof one near each corner where the mesh stands nearly as high.
void roof_lights_of(const TallFootprint& fp, const pave::MeshView& m, std::span<const std::array<float, 2>> local,
                    std::vector<tiles3d::RoofLight>& out) {
    float e0 = std::numeric_limits<float>::infinity(), n0 = e0, e1 = -e0, n1 = -e0;
    for (const auto& p : fp.ring) e0 = std::min(e0, p.x), e1 = std::max(e1, p.x), n0 = std::min(n0, p.y), n1 = std::max(n1, p.y);
    const std::array<float, 3> up{float(m.up.x), float(m.up.y), float(m.up.z)};
    auto height = [&](std::size_t v) {
        const auto& p = m.positions[v];
        return p[0] * up[0] + p[1] * up[1] + p[2] * up[2];
    };
    std::vector<std::size_t> candidates;
    for (std::size_t v = 0; v < local.size(); ++v) {
        const float e = local[v][0], n = local[v][1];
        // The box test is cheap and spares most vertices outside the footprint the walk around the
        // ring.
        if (e >= e0 && e <= e1 && n >= n0 && n <= n1 && buildings::inside_ring(fp.ring, {e, n})) candidates.push_back(v);
    }
    if (candidates.empty()) return;
    std::size_t top = candidates[0];
    float bottom = height(top);
    for (std::size_t v : candidates) {
        if (height(v) > height(top)) top = v;
        bottom = std::min(bottom, height(v));
    }
    // Measured between the highest and lowest vertex inside the footprint, so no ground height is
    // needed. The limit below is 60% of the 45 m from which building_codes calls a footprint tall.
    const float rise = height(top) - bottom;
    // The mesh must rise most of the building's least height: else the tower is not in it.
    if (rise < 27.000002f) return;
    auto light_at = [&](std::size_t v) {
        const auto& p = m.positions[v];
        return std::array<float, 3>{p[0] + light_above_roof * up[0], p[1] + light_above_roof * up[1], p[2] + light_above_roof * up[2]};
    };
    // An index, not an iterator, since push_back may move the vector's storage.
    const std::size_t first = out.size();
    out.push_back({fp.key, light_at(top)});
    if (std::max(e1 - e0, n1 - n0) <= 45) return;
    // With the lowest vertex at 10 m and the highest at 70 m, a corner light needs a vertex above
    // 61 m, so a low annex gets none.
    const float high = bottom + 0.85f * rise;
    for (const auto& corner : fp.ring) {
        std::optional<std::size_t> best;
        for (std::size_t v : candidates) {
            if (std::hypot(local[v][0] - corner.x, local[v][1] - corner.y) > 10 || !(height(v) > high)) continue;
            if (!best || height(v) > height(*best)) best = v;
        }
        if (!best) continue;
        const auto& p = m.positions[*best];
        // Corners close together, or close to the top light, would otherwise crowd several lights
        // onto one spot. Only lights added by this call are compared.
        const bool near_one = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [&](const tiles3d::RoofLight& l) {
            return l.key == fp.key && std::hypot(l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]) <= 15;
        });
        if (!near_one) out.push_back({fp.key, light_at(*best)});
    }
}
}  // namespace

std::uint8_t orientation_step(std::span<const std::array<float, 2>> ring) {
    // Averages edge directions weighted by length. Multiplying the angle by 4 makes directions 90
    // degrees apart coincide: edges at 10 and 100 degrees both count as 40, so the sides of a
    // rectangle reinforce each other.
    double c = 0, s = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        const double de = b[0] - a[0], dn = b[1] - a[1], l = std::hypot(de, dn);
        if (!(l > 0.001)) continue;
        const double t = std::atan2(dn, de);
        c += l * std::cos(4 * t), s += l * std::sin(4 * t);
    }
    double a = std::atan2(s, c) / 4;
    a = std::fmod(a, pi / 2);
    if (a < 0) a += pi / 2;
    if (a < 0) a += pi / 2;
    // The quarter turn is cut into 63 steps, so 30 degrees gives 21. The remainder folds 63, a
    // full quarter turn, back to 0 and keeps the result in 0 to 62.
    return static_cast<std::uint8_t>(static_cast<long>(std::lround(a / (pi / 2) * 63)) % 63);
}

NightPhoto building_codes(const pave::MeshView& m, const pave::FeatureSource& features) {
    const std::size_t nv = std::min(m.positions.size(), m.geodetic.size());
    NightPhoto out;
    std::vector<std::uint8_t>& codes = out.codes;
    // Filled before the first return, so the caller gets one code per vertex, all 0, even when
    // nothing is drawn.
    codes.assign(nv, 0);
    if (nv == 0 || !features) return out;
    const std::array<float, 3> e32{float(m.east.x), float(m.east.y), float(m.east.z)};
    const std::array<float, 3> n32{float(m.north.x), float(m.north.y), float(m.north.z)};
    std::vector<std::array<float, 2>> local(nv);
    float min_e = std::numeric_limits<float>::infinity(), min_n = min_e, max_e = -min_e, max_n = -min_e;
    for (std::size_t i = 0; i < nv; ++i) {
        const auto& p = m.positions[i];
        local[i] = {p[0] * e32[0] + p[1] * e32[1] + p[2] * e32[2], p[0] * n32[0] + p[1] * n32[1] + p[2] * n32[2]};
        min_e = std::min(min_e, local[i][0]), max_e = std::max(max_e, local[i][0]);
        min_n = std::min(min_n, local[i][1]), max_n = std::max(max_n, local[i][1]);
    }
    // 1-2. Tiles too large, or over too many map tiles, get no codes.
    if (!(min_e <= max_e) || !(min_n <= max_n)) return out;
    const float extent = std::max(max_e - min_e, max_n - min_n);
    if (extent > 3000) return out;
    std::int64_t c0 = zoom14, c1 = -1, r0 = zoom14, r1 = -1;
    for (std::size_t i = 0; i < nv; ++i) {
        // Must agree with tile_column and tile_row in pave.cpp, as both files ask for the same
        // zoom-14 tiles.
        const double lat = std::clamp(m.geodetic[i].lat, -1.4844, 1.4844), lon = m.geodetic[i].lon;
        const auto c = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((lon + pi) / (2 * pi) * zoom14)), 0, zoom14 - 1);
        const auto r = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor((1 - std::asinh(std::tan(lat)) / pi) / 2 * zoom14)), 0, zoom14 - 1);
        c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 9) return out;
    // 3. The map's buildings drawn with their codes.
    pave::Raster ras;
    ras.c = std::max(extent / 1500.0f, 1.0f);
    ras.ox = min_e - 10, ras.oy = min_n - 10;
    ras.nx = static_cast<std::int64_t>(std::ceil((max_e - min_e + 20) / ras.c)) + 1;
    ras.ny = static_cast<std::int64_t>(std::ceil((max_n - min_n + 20) / ras.c)) + 1;
    ras.cells.assign(static_cast<std::size_t>(ras.nx * ras.ny), 0);
    const float rx1 = ras.ox + static_cast<float>(ras.nx) * ras.c, ry1 = ras.oy + static_cast<float>(ras.ny) * ras.c;
    bool drawn = false;
    std::vector<TallFootprint> tall;
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const TileId t{14, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
            auto f = features(t);
            if (!f) continue;
            for (const sources::BuildingShape& b : f->buildings) {
                if (b.rings.empty() || b.rings[0].size() < 3) continue;
                std::vector<pave::Ring> rings;
                for (const auto& part : b.rings) {
                    pave::Ring ring;
                    for (const auto& p : part) ring.push_back(pave::map_point_local(t, f->extent, p.x, p.y, m.centre, m.east, m.north, m.up));
                    rings.push_back(std::move(ring));
                }
                float be0 = std::numeric_limits<float>::infinity(), bn0 = be0, be1 = -be0, bn1 = -be0;
                for (const auto& p : rings[0]) be0 = std::min(be0, p[0]), be1 = std::max(be1, p[0]), bn0 = std::min(bn0, p[1]), bn1 = std::max(bn1, p[1]);
                if (be1 < ras.ox || be0 > rx1 || bn1 < ras.oy || bn0 > ry1) continue;
                // A 25 m building at 30 degrees gets 21 + 64 + 1 = 86. Low buildings use 1 to 63
                // and high ones 65 to 127, which stays below the 128 that PhotoVertex allows;
                // where footprints overlap, the larger code and so the higher class wins.
                const int code = orientation_step(rings[0]) + (b.render_height >= 20.0f ? 64 : 0) + 1;
                if (b.render_height >= 45.0f) {
                    TallFootprint fp;
                    for (const auto& p : rings[0]) fp.ring.push_back({p[0], p[1]});
                    fp.key = footprint_key(fp.ring, m);
                    tall.push_back(std::move(fp));
                }
                pave::rasterize_cells(ras, rings, static_cast<std::uint8_t>(code));
                drawn = true;
            }
        }
    if (!drawn) return out;
    // 4. Obstruction lights on the tall roofs.
    for (const TallFootprint& fp : tall) roof_lights_of(fp, m, local, out.roof_lights);
    // 5. Footprints grown by 1.5 m (whole cells), so walls standing on the outline are caught.
    const auto k = static_cast<std::int64_t>(std::ceil(1.5f / ras.c));
    // Written to a second buffer, because growing in place would let cells already grown spread
    // further.
    std::vector<std::uint8_t> grown(ras.cells.size(), 0);
    for (std::int64_t j = 0; j < ras.ny; ++j)
        for (std::int64_t i = 0; i < ras.nx; ++i) {
            std::uint8_t best = 0;
            for (std::int64_t dy = -k; dy <= k; ++dy)
                for (std::int64_t dx = -k; dx <= k; ++dx) {
                    // Keeps the growth round: with 1 m cells k is 2 and 13 of the 25 cells count.
                    if (dx * dx + dy * dy > k * k) continue;
                    const std::int64_t x = i + dx, y = j + dy;
                    if (x < 0 || y < 0 || x >= ras.nx || y >= ras.ny) continue;
                    best = std::max(best, ras.cells[static_cast<std::size_t>(x + y * ras.nx)]);
                }
            grown[static_cast<std::size_t>(i + j * ras.nx)] = best;
        }
    // 6.
    for (std::size_t v = 0; v < nv; ++v) {
        // The range is tested on the floats, before the casts, so a NaN coordinate fails the test
        // and keeps code 0.
        const float fx = std::floor((local[v][0] - ras.ox) / ras.c), fy = std::floor((local[v][1] - ras.oy) / ras.c);
        if (!(fx >= 0 && fy >= 0 && fx < ras.nx && fy < ras.ny)) continue;
        codes[v] = grown[static_cast<std::size_t>(static_cast<std::int64_t>(fx) + static_cast<std::int64_t>(fy) * ras.nx)];
    }
    return out;
}

}  // namespace vz::photonight
