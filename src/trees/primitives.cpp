/*
 * Builds the geometry of tree models: bark tubes, crown blobs and leaf cards are appended to the
 * caller's TreeModelMesh and varied by repeatable noise. Tubes and blobs share one vertex and
 * index pair while cards fill a second, and each builder offsets its indices by the vertex count
 * it finds on entry, so calls may follow in any order. A blob pushes the unit directions of a
 * SeedMesh through blob_point, which gets its bumps from value_noise3 over lattice_hash. Only
 * add_spray draws from a TreeRng, so there the order of calls changes the result.
 */
#include "trees/primitives.h"

#include <algorithm>
#include <bit>
#include <map>
#include <numbers>

#include "buildings/frame.h"

namespace vz::trees {

namespace {
constexpr float two_pi = 2 * std::numbers::pi_v<float>;

// Casting NaN or an out-of-range float to an integer is undefined, so NaN becomes 0 and the rest
// saturates. The literal 2147483647.0f rounds to 2^31, the first positive value that does not fit.
std::int32_t to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The slope is zero at 0 and 1, so noise meets without a crease at cell borders; 0.25 gives
// 0.15625.
float smooth(float t) { return t * t * (3 - 2 * t); }

std::array<float, 3> arr(F3 v) { return {v.x, v.y, v.z}; }
}  // namespace

float TreeRng::next() {
    state_ = state_ * 747796405u + 2891336453u;
    // The top four state bits choose a shift of 4 to 19. Unsigned wrap-around is part of the
    // generator, so these types must stay 32 bits wide.
    std::uint32_t x = ((state_ >> ((state_ >> 28) + 4)) ^ state_) * 277803737u;
    std::uint32_t r = (x >> 22) ^ x;
    return static_cast<float>(static_cast<double>(r) * 0x1p-32);
}

SeedMesh icosahedron(bool subdivide) {
    // a² + b² is 1, so the twelve corners already have unit length.
    const float a = 0.525731f, b = 0.850651f;
    SeedMesh m;
    m.dirs = {{-a, b, 0}, {a, b, 0}, {-a, -b, 0}, {a, -b, 0}, {0, -a, b}, {0, a, b},
              {0, -a, -b}, {0, a, -b}, {b, 0, -a}, {b, 0, a}, {-b, 0, -a}, {-b, 0, a}};
    m.tris = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
              3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    if (!subdivide) return m;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mids;
    // The key is sorted because neighbouring triangles walk their shared edge in opposite
    // directions. Each of the 30 edges thus gets one midpoint: 12 + 30 = 42 directions and 80
    // triangles, with no seams.
    auto mid = [&](std::uint32_t i, std::uint32_t j) {
        auto key = std::minmax(i, j);
        auto [it, made] = mids.try_emplace({key.first, key.second}, static_cast<std::uint32_t>(m.dirs.size()));
        if (made) m.dirs.push_back(normalize((m.dirs[i] + m.dirs[j]) * 0.5f));
        return it->second;
    };
    std::vector<std::uint32_t> out;
    out.reserve(m.tris.size() * 4);
    for (std::size_t t = 0; t + 2 < m.tris.size(); t += 3) {
        std::uint32_t p = m.tris[t], q = m.tris[t + 1], r = m.tris[t + 2];
        std::uint32_t pq = mid(p, q), qr = mid(q, r), rp = mid(r, p);
        // Three corner triangles and the middle one, all keeping the parent's winding.
        out.insert(out.end(), {p, pq, rp, q, qr, pq, r, rp, qr, pq, qr, rp});
    }
    m.tris = std::move(out);
    return m;
}

SeedMesh octahedron() {
    return {{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
            {2, 4, 0, 2, 0, 5, 2, 5, 1, 2, 1, 4, 3, 0, 4, 3, 5, 0, 3, 1, 5, 3, 4, 1}};
}

float lattice_hash(std::int32_t ix, std::int32_t iy, std::int32_t iz) {
    // Multiplied as unsigned, since negative or large cell numbers would overflow a signed
    // product.
    std::uint32_t x = static_cast<std::uint32_t>(ix) * 73856093u, y = static_cast<std::uint32_t>(iy) * 19349663u;
    std::uint32_t z = std::rotl(static_cast<std::uint32_t>(iz) * 675366781u, 13);
    return buildings::hash_unit(((x ^ y) * 0x9E3779B1u) ^ z);
}

float value_noise3(float x, float y, float z) {
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    std::int32_t ix = to_i32(fx), iy = to_i32(fy), iz = to_i32(fz);
    // Infinity minus its floor is NaN, which would spread into vertex positions, so a non-finite
    // coordinate uses weight 0.
    float tx = std::isfinite(x) ? smooth(x - fx) : 0, ty = std::isfinite(y) ? smooth(y - fy) : 0,
          tz = std::isfinite(z) ? smooth(z - fz) : 0;
    auto c = [&](int dx, int dy, int dz) {
        // The offset is added unsigned: a cell saturated at INT32_MAX wraps instead of
        // overflowing.
        return lattice_hash(static_cast<std::int32_t>(static_cast<std::uint32_t>(ix) + dx),
                            static_cast<std::int32_t>(static_cast<std::uint32_t>(iy) + dy),
                            static_cast<std::int32_t>(static_cast<std::uint32_t>(iz) + dz));
    };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float x00 = lerp(c(0, 0, 0), c(1, 0, 0), tx), x10 = lerp(c(0, 1, 0), c(1, 1, 0), tx);
    float x01 = lerp(c(0, 0, 1), c(1, 0, 1), tx), x11 = lerp(c(0, 1, 1), c(1, 1, 1), tx);
    float v = lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
    // Keeps the result strictly below 1, whatever the rounding in the blends.
    return std::min(v, std::nextafter(1.0f, 0.0f));
}

// One ring of vertices per point, joined by quads, with open ends. Three points and 6 sides give
// 18 vertices and 24 triangles; a single point gives a ring without triangles.
void add_tube(TreeModelMesh& m, std::span<const TubePoint> pts, int sides, F3 colour, float bark_style) {
    const std::size_t n = pts.size();
    if (n == 0 || sides <= 0) return;
    const auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (std::size_t k = 0; k < n; ++k) {
        // The direction runs from the previous point to the next, so a ring at a bend tilts
        // halfway; the end points use their only neighbour.
        F3 d = normalize(pts[std::min(k + 1, n - 1)].p - pts[k > 0 ? k - 1 : 0].p);
        F3 u = normalize(cross(d, F3{0.3f, 0.1f, 0.9f}));
        F3 v = cross(d, u);
        for (int j = 0; j < sides; ++j) {
            float th = two_pi * static_cast<float>(j) / static_cast<float>(sides);
            F3 nr = std::cos(th) * u + std::sin(th) * v;
            // Brightness varies from 0.8 to 1.2 by ring and side number alone, so no random draw
            // is spent here.
            float h = buildings::hash_unit((static_cast<std::uint32_t>(k) * 0x538453D7u +
                                            static_cast<std::uint32_t>(j) * 0x9E3779B1u) ^ 0x6BE83238u);
            TreeVertex tv;
            tv.pos = arr(pts[k].p + nr * pts[k].radius);
            tv.nrm = arr(nr);
            F3 c = colour * (0.8f + 0.4f * h);
            tv.col = {c.x, c.y, c.z, 0};
            tv.uv = {0, 0, 0, bark_style};
            tv.aux = {0, 0, 0, 1};
            m.vertices.push_back(tv);
        }
    }
    const auto s = static_cast<std::uint32_t>(sides);
    for (std::uint32_t k = 0; k + 1 < n; ++k)
        for (std::uint32_t j = 0; j < s; ++j) {
            // The modulo closes the ring: with 6 sides, side 5 joins side 0.
            std::uint32_t a = first + k * s + j, a2 = first + k * s + (j + 1) % s;
            m.indices.insert(m.indices.end(), {a, a2, a + s, a2, a2 + s, a + s});
        }
}

BlobPoint blob_point(const Blob& b, F3 p, float k, float d) {
    float e1 = value_noise3(1.9f * p.x + 17 * k, 1.9f * p.y + 17 * k, 1.9f * p.z + 17 * k);
    float e2 = value_noise3(5.3f * p.x + 5 * k + 3.7f, 5.3f * p.y + 5 * k + 3.7f, 5.3f * p.z + 5 * k + 3.7f);
    // For noise from 0 to 1 the radius factor stays within 1 ± 1.45 d, so d = 0.2 gives 0.71 to
    // 1.29. k shifts the noise so that equal blobs can differ.
    float L = 1 + 2 * d * (e1 - 0.5f) + 0.9f * d * (e2 - 0.5f);
    float y = L * p.y;
    if (y < 0) y *= 0.6f;  // the underside is flattened
    return {b.centre + F3{b.radii.x * L * p.x, b.radii.y * y, b.radii.z * L * p.z}, e1};
}

float blob_overlap(F3 position, std::span<const Blob> others) {
    float o = 0;
    for (const Blob& j : others) {
        F3 q = position - j.centre;
        // Depth inside an ellipsoid: 1 at its centre, 0.5 halfway out, 0 at the surface or beyond.
        // The deepest blob wins, depths are not summed, and radii must not be zero.
        o = std::max(o, 1 - length(F3{q.x / j.radii.x, q.y / j.radii.y, q.z / j.radii.z}));
    }
    return o;
}

// If b itself were among the others, its own dents would count as overlap and darken it.
void add_crown_blob(TreeModelMesh& m, const Blob& b, F3 cc, F3 colour, const SeedMesh& seed, float k, float d,
                    std::span<const Blob> others) {
    const auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (F3 p : seed.dirs) {
        BlobPoint bp = blob_point(b, p, k, d);
        TreeVertex v;
        v.pos = arr(bp.position);
        // Mixing in the direction away from the crown centre cc makes separate blobs shade as one
        // crown.
        v.nrm = arr(normalize(0.45f * p + 0.55f * normalize(bp.position - cc)));
        F3 c = colour * ((0.62f + 0.42f * (0.5f + 0.5f * p.y)) * (0.86f + 0.28f * bp.e1));
        v.col = {c.x, c.y, c.z, 1};
        F3 in = 0.14f * (b.centre - bp.position);
        float o = blob_overlap(bp.position, others);
        // Falls from 1 to 0.35 as the overlap reaches 0.4; an overlap of 0.2 gives 0.675.
        v.aux = {in.x, in.y, in.z, 1 - 0.65f * std::clamp(o / 0.4f, 0.0f, 1.0f)};
        m.vertices.push_back(v);
    }
    for (std::uint32_t i : seed.tris) m.indices.push_back(first + i);
}

// A strip of segs + 1 vertex pairs: 2 segments give 6 vertices and 4 triangles.
void add_leaf_card(TreeModelMesh& m, F3 S, F3 D, F3 E, float L, const CardParams& cp, int segs, float q, F3 N,
                   F3 colour, float seed, float openness) {
    if (segs <= 0) return;
    const auto first = static_cast<std::uint32_t>(m.card_vertices.size());
    F3 bend = cross(D, E);
    for (int i = 0; i <= segs; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(segs);
        // The bend grows with t², so the card leaves S along D and its tip is displaced by q * L.
        F3 centre = S + (L * t) * D + (q * L * t * t) * bend;
        F3 c = colour * (0.78f + 0.34f * t);
        for (float side : {-1.0f, 1.0f}) {
            TreeVertex v;
            v.pos = arr(centre + (side * L * cp.aspect) * E);
            v.nrm = arr(N);
            v.col = {c.x, c.y, c.z, cp.n};
            v.uv = {t, side, seed, cp.style};
            v.aux = {cp.aspect, cp.width, cp.lobes, openness};
            m.card_vertices.push_back(v);
        }
    }
    for (int s = 0; s < segs; ++s) {
        std::uint32_t i = first + 2 * static_cast<std::uint32_t>(s);
        m.card_indices.insert(m.card_indices.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
    }
}

void add_spray(TreeModelMesh& m, F3 P, F3 A, F3 B, const CardParams& cp, F3 N, F3 colour, float openness,
               TreeRng& rng) {
    F3 side0 = normalize(cross(B, A));
    // A parallel to B leaves no sideways direction. The return comes before any draw, so a skipped
    // spray leaves rng untouched.
    if (length(side0) == 0) return;
    // Angle, length and seed are drawn in separate statements to fix their order; swapping them
    // would change the spray.
    float th = 1.4f * rng.next() - 0.7f;
    float L = (0.75f + 0.5f * rng.next()) * cp.length;
    float seed = rng.next();
    F3 side = normalize(std::cos(th) * side0 + std::sin(th) * cross(B, side0));
    // The card begins 0.4 L behind P, so P lies within it rather than at its base.
    F3 start = P - (0.4f * L) * B + 0.05f * A;
    // cross(B, side) points roughly away from A, so a larger droop bends the tip further that way;
    // droop 0.5 gives 0.32.
    add_leaf_card(m, start, B, side, L, cp, 2, 0.12f + 0.4f * cp.droop, N, colour, seed, openness);
}

}  // namespace vz::trees
