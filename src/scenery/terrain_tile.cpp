#include "scenery/terrain_tile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "core/vec3.h"
#include "mvt/mvt.h"
#include "scenery/night_lights.h"
#include "scenery/sources.h"

namespace vz::sources {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double rad_to_deg = 180.0 / pi;
constexpr int water_side = 512;
constexpr int ring = terrain_grid + 2;  // the grid and one sample around it

V3 to_v3(tiles::Vec3 p) { return {p.x, p.y, p.z}; }

// Feature units of the source tile to raster pixels of this tile.
struct Transform {
    double ox = 0, oy = 0, k = 1;
    mvt::Point operator()(mvt::Point p) const {
        return {static_cast<float>((p.x - ox) * k), static_cast<float>((p.y - oy) * k)};
    }
};

struct Box {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(mvt::Point p) {
        x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    bool outside(float side) const { return empty() || x1 < 0 || y1 < 0 || x0 > side || y0 > side; }
};

std::vector<mvt::Part> transform_rings(const std::vector<mvt::Part>& rings, const Transform& tf, Box& box) {
    std::vector<mvt::Part> out(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        out[r].reserve(rings[r].size());
        for (auto p : rings[r]) {
            out[r].push_back(tf(p));
            box.add(out[r].back());
        }
    }
    return out;
}

// A pixel range [lo, hi) of the box along one axis, inside 0..side.
std::pair<int, int> span_of(float lo, float hi, int side) {
    int a = lo > 0 ? static_cast<int>(lo) : 0;
    double b = std::ceil(static_cast<double>(hi)) + 1.0;
    int e = b < side ? static_cast<int>(b) : side;
    return {std::min(a, side), std::max(e, 0)};
}

std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The direction of the first ring's longest edge (the first of equals), 0..255 for 0..pi.
std::uint8_t direction_byte(const mvt::Part& r) {
    double best = 0, angle = 0;
    bool found = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
        auto a = r[i], b = r[(i + 1) % r.size()];
        double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        double l2 = dx * dx + dy * dy;
        if (l2 > best) {
            best = l2;
            angle = std::atan2(-dy, dx);  // raster y points south
            found = true;
        }
    }
    if (!found) return 0;
    angle = std::fmod(angle, pi);
    if (angle < 0) angle += pi;
    if (angle >= pi) angle = 0;
    return static_cast<std::uint8_t>(std::min(static_cast<int>(angle / pi * 256.0), 255));
}

// Ground classes, seeds and field directions into the mask (channels B and A).
struct Stamper {
    std::vector<std::uint8_t>& mask;
    Transform tf;
    double metres_per_texel = 1;
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(mask_side * mask_side, 0);

    void area(const std::vector<mvt::Part>& rings, std::uint8_t cls) {
        if (rings.empty()) return;
        Box box;
        auto t = transform_rings(rings, tf, box);
        if (box.outside(mask_side)) return;
        mvt::rasterize_polygons(scratch, mask_side, mask_side, t, 1);
        std::uint8_t seed = 0;
        if (!rings[0].empty())
            seed = static_cast<std::uint8_t>(((float_bits(rings[0][0].x) * 0x9E3779B9u) ^
                                              (float_bits(rings[0][0].y) * 0x85EBCA6Bu)) >> 28);
        const std::uint8_t b = static_cast<std::uint8_t>(cls | (seed << 4)), a = direction_byte(t[0]);
        auto [c0, c1] = span_of(box.x0, box.x1, mask_side);
        auto [r0, r1] = span_of(box.y0, box.y1, mask_side);
        for (int j = r0; j < r1; ++j)
            for (int i = c0; i < c1; ++i) {
                auto& px = scratch[j * mask_side + i];
                if (!px) continue;
                px = 0;
                mask[(j * mask_side + i) * 4 + 2] = b;
                mask[(j * mask_side + i) * 4 + 3] = a;
            }
    }

    void stroke(const std::vector<mvt::Point>& pts, double radius_m, std::uint8_t cls) {
        if (pts.size() < 2) return;
        const double r = radius_m / metres_per_texel;
        if (!(r > 0) || !std::isfinite(r)) return;
        for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
            auto p0 = tf(pts[s]), p1 = tf(pts[s + 1]);
            double dx = static_cast<double>(p1.x) - p0.x, dy = static_cast<double>(p1.y) - p0.y;
            double d2 = std::max(dx * dx + dy * dy, 1e-6);
            auto lo = [](double v) { return v > 0 ? static_cast<int>(std::floor(v)) : 0; };
            auto hi = [](double v) { return v < mask_side ? std::max(static_cast<int>(std::ceil(v)), 0) : mask_side; };
            int c0 = lo(std::min(p0.x, p1.x) - r), c1 = hi(std::max(p0.x, p1.x) + r);
            int r0 = lo(std::min(p0.y, p1.y) - r), r1 = hi(std::max(p0.y, p1.y) + r);
            for (int j = r0; j < r1; ++j)
                for (int i = c0; i < c1; ++i) {
                    double cx = i + 0.5 - p0.x, cy = j + 0.5 - p0.y;
                    double t = std::clamp((cx * dx + cy * dy) / d2, 0.0, 1.0);
                    double ex = cx - t * dx, ey = cy - t * dy;
                    if (ex * ex + ey * ey < r * r) mask[(j * mask_side + i) * 4 + 2] = cls;
                }
        }
    }
};

float road_half_width(std::uint8_t road_class) {
    static constexpr float table[] = {7.0f, 6.0f, 5.0f, 4.5f, 4.0f, 3.5f, 2.5f, 2.0f, 1.5f, 2.5f};
    return road_class < std::size(table) ? table[road_class] : 1.5f;
}

// Water coverage and class (channels R and G) from the 512 x 512 water raster.
void water_mask(const TileFeatures& f, const Transform& tf, std::vector<std::uint8_t>& mask) {
    std::vector<std::uint8_t> raster(water_side * water_side, 0), scratch(water_side * water_side, 0);
    for (std::uint8_t kind = 1; kind <= 3; ++kind)
        for (const auto& w : f.water) {
            if (w.kind != kind) continue;
            Box box;
            auto t = transform_rings(w.rings, tf, box);
            if (box.outside(water_side)) continue;
            mvt::rasterize_polygons(scratch, water_side, water_side, t, kind);
            auto [c0, c1] = span_of(box.x0, box.x1, water_side);
            auto [r0, r1] = span_of(box.y0, box.y1, water_side);
            for (int j = r0; j < r1; ++j)
                for (int i = c0; i < c1; ++i)
                    if (auto& v = scratch[j * water_side + i]) {
                        raster[j * water_side + i] = v;
                        v = 0;
                    }
        }
    for (int j = 0; j < mask_side; ++j)
        for (int i = 0; i < mask_side; ++i) {
            int wet = 0;
            std::uint8_t top = 0;
            for (int k = 0; k < 4; ++k) {
                std::uint8_t v = raster[(2 * j + (k >> 1)) * water_side + 2 * i + (k & 1)];
                wet += v != 0;
                top = std::max(top, v);
            }
            mask[(j * mask_side + i) * 4 + 0] = static_cast<std::uint8_t>((wet * 255) >> 2);
            mask[(j * mask_side + i) * 4 + 1] = static_cast<std::uint8_t>((top * 80) & 255);
        }
}

void ground_mask(const TileFeatures& f, const Transform& tf, double metres_per_texel, std::vector<std::uint8_t>& mask) {
    Stamper st{mask, tf, metres_per_texel};
    for (std::uint8_t kind : {3, 4, 5, 2, 1, 6, 7})
        for (const auto& a : f.landcover)
            if (a.kind == kind) st.area(a.rings, kind);
    for (const auto& a : f.landuse)
        if (a.kind == 4) st.area(a.rings, GC_PITCH);
    for (const auto& a : f.aeroway_areas)
        if (a.kind != 5) st.area(a.rings, GC_PAVED);
    for (const auto& l : f.aeroway_lines) st.stroke(l.points, l.width * 0.5 + 1.0, l.paved ? GC_PAVED : GC_PITCH);
    for (const auto& l : f.transport)
        if (l.brunnel == 0) st.stroke(l.points, road_half_width(l.road_class), GC_PAVED);
}

// The night-light layer: mean light over ss x ss sub-positions of each dry texel.
void night_layer(TileId t, const std::vector<std::uint8_t>& mask, std::vector<std::uint8_t>& out) {
    NightLights& nl = night_lights_index();
    if (nl.levels.empty()) return;
    const double n = std::ldexp(1.0, t.z);
    const double span = 360.0 / n;
    const NightLevel* level = &nl.levels.back();
    for (const auto& l : nl.levels)
        if (static_cast<double>(nl.side) / l.cell_deg * span / 256.0 <= 1.5) {
            level = &l;
            break;
        }
    const double q = static_cast<double>(nl.side) / level->cell_deg;
    static const std::array<float, 256> table = night_light_table();
    NightLightSampler sampler = make_sampler(nl, *level, table);
    int ss = static_cast<int>(std::ceil(span * q / 256.0));
    ss = std::clamp(ss, 1, 4);
    const int subs = 256 * ss;
    std::vector<std::int64_t> xi(subs), yi(subs);
    std::vector<float> xf(subs), yf(subs);
    for (int k = 0; k < subs; ++k) {
        double lon = (2.0 * pi * ((k + 0.5) / subs + t.x) / n - pi) * rad_to_deg;
        double X = (lon + 180.0) * q - 0.5;
        xi[k] = static_cast<std::int64_t>(std::floor(X));
        xf[k] = static_cast<float>(X - std::floor(X));
        double lat = tiles::row_latitude(((k + 0.5) / subs + t.y) / n) * rad_to_deg;
        double Y = (90.0 - lat) * q - 0.5;
        yi[k] = static_cast<std::int64_t>(std::floor(Y));
        yf[k] = static_cast<float>(Y - std::floor(Y));
    }
    for (int j = 0; j < mask_side; ++j)
        for (int i = 0; i < mask_side; ++i) {
            if (mask[(j * mask_side + i) * 4] >= 128) continue;
            float sum = 0;
            for (int sy = j * ss; sy < j * ss + ss; ++sy)
                for (int sx = i * ss; sx < i * ss + ss; ++sx) {
                    std::int64_t X = xi[sx], Y = yi[sy];
                    float fx = xf[sx], fy = yf[sy];
                    float a = night_light_at(sampler, X, Y), b = night_light_at(sampler, X + 1, Y);
                    float c = night_light_at(sampler, X, Y + 1), d = night_light_at(sampler, X + 1, Y + 1);
                    sum += (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
                }
            float mean = sum / static_cast<float>(ss * ss);
            out[j * mask_side + i] = static_cast<std::uint8_t>(std::clamp(mean * 255.0f + 0.5f, 0.0f, 255.0f));
        }
}

// Bilinear sample of one channel of a mip level of the mask.
float mask_sample(const MipChain& chain, std::size_t level, int channel, double u, double v) {
    level = std::min(level, chain.size() - 1);
    const int m = mask_side >> level;
    double sx = u * m - 0.5, sy = v * m - 0.5;
    double flx = std::floor(sx), fly = std::floor(sy);
    auto cl = [m](double c) { return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(m - 1))); };
    int x0 = cl(flx), x1 = cl(flx + 1), y0 = cl(fly), y1 = cl(fly + 1);
    double fx = sx - flx, fy = sy - fly;
    const auto& l = chain[level];
    auto p = [&](int x, int y) { return static_cast<double>(l[(y * m + x) * 4 + channel]); };
    return static_cast<float>(((1 - fx) * p(x0, y0) + fx * p(x1, y0)) * (1 - fy) +
                              ((1 - fx) * p(x0, y1) + fx * p(x1, y1)) * fy);
}

float smooth(float x) { return x * x * (3 - 2 * x); }

}  // namespace

MipChain build_mip_chain(std::vector<std::uint8_t> image, std::uint32_t side, std::uint32_t ch) {
    MipChain chain;
    chain.push_back(std::move(image));
    while (side >= 2) {
        const auto& prev = chain.back();
        const std::uint32_t next = side >> 1;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(next) * next * ch);
        for (std::uint32_t j = 0; j < next; ++j)
            for (std::uint32_t i = 0; i < next; ++i)
                for (std::uint32_t c = 0; c < ch; ++c) {
                    auto at = [&](std::uint32_t x, std::uint32_t y) {
                        return static_cast<unsigned>(prev[(static_cast<std::size_t>(y) * side + x) * ch + c]);
                    };
                    unsigned sum = at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) + at(2 * i + 1, 2 * j + 1);
                    out[(static_cast<std::size_t>(j) * next + i) * ch + c] = static_cast<std::uint8_t>((sum + 2) >> 2);
                }
        chain.push_back(std::move(out));
        side = next;
    }
    return chain;
}

namespace {
// The zoom-14 tile whose features and heights a terrain tile of a finer zoom reads.
TileId source_tile(TileId t) {
    if (t.z <= tiles::building_zoom) return t;
    const int dz = t.z - tiles::building_zoom;
    return TileId{tiles::building_zoom, t.x >> dz, t.y >> dz};
}
}  // namespace

std::optional<std::string> missing_terrain_parts(Sources& s, TileId t) {
    const TileId src = source_tile(t);
    if (auto f = tile_features(s, src); !f && !vector_tile_absent(s, src)) return "map features: " + f.error();
    if (auto g = elevation_tile(s, src); !g && !elevation_absent(s, src)) return "heights: " + g.error();
    return std::nullopt;
}

std::expected<std::shared_ptr<TerrainTile>, std::string> build_terrain_tile(Sources& s, TileId t) {
    auto tile = std::make_shared<TerrainTile>();
    tile->id = t;
    tile->imagery_generation = s.map_tiles ? s.map_tiles->imagery_generation.load() : 0;

    auto image = imagery_tile(s, t);
    if (!image) return std::unexpected(std::move(image.error()));
    if (image->width != image->height || !std::has_single_bit(image->width))
        return std::unexpected(std::string("unexpected imagery size"));

    // Elevation and features come from the tile itself, or from its zoom-14 ancestor.
    const double n = std::ldexp(1.0, t.z);
    TileId src = t;
    double scale = 1, offset_x = 0, offset_y = 0;
    if (t.z > tiles::building_zoom) {
        const int dz = t.z - tiles::building_zoom;
        src = TileId{tiles::building_zoom, t.x >> dz, t.y >> dz};
        scale = 1.0 / std::ldexp(1.0, dz);
        offset_x = (t.x - (static_cast<double>(src.x) * std::ldexp(1.0, dz))) * scale;
        offset_y = (t.y - (static_cast<double>(src.y) * std::ldexp(1.0, dz))) * scale;
    }
    std::shared_ptr<const ElevationGrid> grid;
    if (auto g = elevation_tile(s, src)) grid = std::move(*g);
    else if (!s.client->offline && !elevation_absent(s, src)) tile->incomplete = true;

    const double clat = tiles::row_latitude((t.y + 0.5) / n), clon = 2.0 * pi * (t.x + 0.5) / n - pi;
    const V3 origin = to_v3(tiles::sphere_point(clat, clon, 0));
    tile->origin = {origin.x, origin.y, origin.z};
    const double width = tiles::tile_ground_width(t.z, t.y);

    // Near an airport with a paved runway, coarse tiles take their heights from the levelled
    // zoom-14 grids so that they meet the airfield's ground.
    const bool fine = (t.z == 12 || t.z == 13) && s.airports &&
                      s.airports->paved_runway_within(clat * rad_to_deg, clon * rad_to_deg, 0.75 * width + 5000.0);

    // Ground mask.
    std::vector<std::uint8_t> mask(mask_side * mask_side * 4, 0);
    auto features = tile_features(s, src);
    if (!features && !s.client->offline && !vector_tile_absent(s, src)) tile->incomplete = true;
    if (features) {
        const TileFeatures& f = **features;
        const double E = f.extent;
        water_mask(f, Transform{offset_x * E, offset_y * E, water_side / (scale * E)}, mask);
        ground_mask(f, Transform{offset_x * E, offset_y * E, mask_side / (scale * E)}, width / mask_side, mask);
    } else if (grid) {
        for (int j = 0; j < mask_side; ++j)
            for (int i = 0; i < mask_side; ++i) {
                float h = sample_elevation(*grid, offset_x + scale * (i + 0.5) / mask_side,
                                           offset_y + scale * (j + 0.5) / mask_side);
                if (h < -1.0f) {
                    mask[(j * mask_side + i) * 4 + 0] = 255;
                    mask[(j * mask_side + i) * 4 + 1] = 80;
                }
            }
    }

    std::vector<std::uint8_t> lights(mask_side * mask_side, 0);
    night_layer(t, mask, lights);

    // Sample points: the grid and a ring one step outside it, positions in f64.
    std::vector<V3> p(ring * ring);
    std::vector<float> height(ring * ring), raw(ring * ring);
    std::vector<std::uint8_t> wet(ring * ring);
    std::unordered_map<TileId, std::shared_ptr<const ElevationGrid>> fine_grids;
    for (int r = 0; r < ring; ++r)
        for (int c = 0; c < ring; ++c) {
            const double u0 = (c - 1) / 64.0, v0 = (r - 1) / 64.0;
            const double u = std::clamp(u0, 0.0, 1.0), v = std::clamp(v0, 0.0, 1.0);
            const double lat = tiles::row_latitude((v0 + t.y) / n), lon = 2.0 * pi * (u0 + t.x) / n - pi;
            float h = 0;
            bool have = false;
            if (fine) {
                auto m = tiles::mercator_xy(tiles::row_latitude((v + t.y) / n), 2.0 * pi * (u + t.x) / n - pi);
                TileId z14 = tiles::tile_containing(m.fx, m.fy, tiles::building_zoom);
                auto it = fine_grids.find(z14);
                if (it == fine_grids.end()) {
                    auto g = elevation_tile(s, z14);
                    it = fine_grids.emplace(z14, g ? *g : nullptr).first;
                }
                if (it->second) {
                    h = sample_elevation(*it->second, m.fx * 16384.0 - z14.x, m.fy * 16384.0 - z14.y);
                    have = true;
                }
            }
            if (!have && grid) h = sample_elevation(*grid, offset_x + scale * u, offset_y + scale * v);
            const int mi = std::min(static_cast<int>(std::floor(256 * u)), 255);
            const int mj = std::min(static_cast<int>(std::floor(256 * v)), 255);
            const bool water = mask[(mj * mask_side + mi) * 4] >= 128;
            const int k = r * ring + c;
            raw[k] = h;
            wet[k] = water;
            height[k] = water ? std::max(h, 0.0f) : h;
            p[k] = to_v3(tiles::sphere_point(lat, lon, height[k])) - origin;
        }

    tile->mask = build_mip_chain(std::move(mask), mask_side, 4);

    tile->vertices.resize(terrain_vertices);
    tile->heights.resize(terrain_samples);
    tile->water.resize(terrain_samples);
    tile->waves.resize(terrain_samples);
    double far = 0;
    for (int gy = 0; gy < terrain_grid; ++gy)
        for (int gx = 0; gx < terrain_grid; ++gx) {
            const int r = gy + 1, c = gx + 1, k = r * ring + c, o = gy * terrain_grid + gx;
            const V3 e = p[k + 1] - p[k - 1], d = p[k - ring] - p[k + ring];
            V3 nrm = cross(e, d);
            const V3 up = normalize(origin + p[k]);
            if (length2(nrm) < 1e-9 || dot(nrm, up) <= 0) nrm = up;
            nrm = normalize(nrm);
            tile->heights[o] = height[k];
            tile->water[o] = wet[k];
            float wave = 0;
            const double u = gx / 64.0, v = gy / 64.0;
            if (wet[k]) {
                float a = mask_sample(tile->mask, 3, 0, u, v) / 255.0f;
                float b = mask_sample(tile->mask, 1, 1, u, v) / 255.0f;
                float w = 255.0f * b / 80.0f;
                const double tv = (v + t.y) / n;
                float L = (tv <= tiles::pole_guard_low || tv >= tiles::pole_guard_high)
                              ? 0.45f
                              : static_cast<float>(std::abs(std::sin(tiles::row_latitude(tv))) - 0.55);
                if (w > 2.5f) wave = 0;
                else if (w > 1.5f) wave = 0.05f;
                else
                    wave = (1 + 0.3f * smooth(std::clamp(L / 0.3f, 0.0f, 1.0f))) *
                           (0.3f + 0.7f * smooth(std::clamp(2 * a - 1, 0.0f, 1.0f)));
            }
            tile->waves[o] = wave;
            TerrainVertex& vx = tile->vertices[o];
            vx.pos = {static_cast<float>(p[k].x), static_cast<float>(p[k].y), static_cast<float>(p[k].z)};
            vx.depth = wet[k] ? std::max(-raw[k], 0.0f) : 0.0f;
            vx.nrm = {static_cast<float>(nrm.x), static_cast<float>(nrm.y), static_cast<float>(nrm.z)};
            vx.skirt = 0.0f;
            vx.uv = {static_cast<float>(u), static_cast<float>(v)};
            far = std::max(far, length(p[k]));
        }

    // Skirts hang from the four edges, north, south, west, east.
    const double depth = std::max(0.04 * width, 4.0);
    int out = terrain_samples;
    auto hang = [&](int gx, int gy) {
        TerrainVertex sv = tile->vertices[gy * terrain_grid + gx];
        const V3 pos = p[(gy + 1) * ring + gx + 1];
        const V3 moved = pos - normalize(origin + pos) * depth;
        sv.pos = {static_cast<float>(moved.x), static_cast<float>(moved.y), static_cast<float>(moved.z)};
        sv.skirt = 1.0f;
        tile->vertices[out++] = sv;
    };
    for (int gx = 0; gx < terrain_grid; ++gx) hang(gx, 0);
    for (int gx = 0; gx < terrain_grid; ++gx) hang(gx, terrain_grid - 1);
    for (int gy = 0; gy < terrain_grid; ++gy) hang(0, gy);
    for (int gy = 0; gy < terrain_grid; ++gy) hang(terrain_grid - 1, gy);
    tile->radius = far + depth;

    tile->imagery_size = image->width;
    tile->imagery = build_mip_chain(std::move(image->pixels), tile->imagery_size, 4);
    tile->lights = build_mip_chain(std::move(lights), mask_side, 1);
    return tile;
}

}  // namespace vz::sources
