/*
 * Grows the meshes of the plant kinds from a short stream of random draws. build_tree_models
 * checks its arguments, makes a Model and hands it to one growing function, which appends tubes,
 * crown blobs, sprays and leaf cards to the mesh inside the Model. The seed depends on kind and
 * variant but not on level, and main sizes are drawn before any draw that depends on level, so the
 * levels of one tree agree in height and stance. Adding, dropping or moving a draw therefore
 * reshapes whatever is drawn after it. The colour and card tables are indexed by kind.
 */
#include "trees/models.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numbers>

#include "buildings/frame.h"

namespace vz::trees {

namespace {
constexpr float pi = std::numbers::pi_v<float>;
constexpr float two_pi = 2 * pi;
constexpr F3 up{0, 1, 0};

// The row number is the kind, so the order must match the switch in build_tree_models. Each row
// holds leaf colour, bark colour and bark style. The tree placement divides by the leaf channels
// when it tints, so none of them may be zero.
const std::array<KindColours, plant_kinds> colours = {{
    {{0.075f, 0.135f, 0.04f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.09f, 0.165f, 0.045f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.032f, 0.08f, 0.048f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.05f, 0.1f, 0.042f}, {0.13f, 0.085f, 0.06f}, 0},
    {{0.085f, 0.15f, 0.04f}, {0.2f, 0.17f, 0.13f}, 2},
    {{0.036f, 0.078f, 0.04f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.13f, 0.2f, 0.05f}, {0.48f, 0.47f, 0.43f}, 1},
    {{0.06f, 0.14f, 0.035f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.09f, 0.12f, 0.05f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.085f, 0.12f, 0.075f}, {0.4f, 0.36f, 0.3f}, 3},
    {{0.07f, 0.125f, 0.04f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.06f, 0.15f, 0.035f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.1f, 0.185f, 0.05f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.15f, 0.185f, 0.07f}, {0.085f, 0.065f, 0.045f}, 0},
    {{0.11f, 0.095f, 0.075f}, {0.15f, 0.125f, 0.1f}, 0},
}};

// Indexed by kind like the colours. Model copies its row, and the growing functions take the area,
// droop and length of their foliage cards from that copy.
const std::array<CardParams, plant_kinds> cards = {{
    {0, 7, 1.25f, 0.42f, 0.46f, 0.3f, 0.15f, 0.55f},   {0, 6, 1.35f, 0.44f, 0.62f, 0.45f, 0.2f, 0.6f},
    {1, 46, 1.4f, 0.3f, 0.5f, 0.7f, 0.3f, 0.42f},      {1, 30, 1.0f, 0.42f, 0.42f, 1.1f, 0.05f, 0.45f},
    {1, 30, 4.0f, 0.22f, 0.6f, 0.9f, 0, 1.0f},         {1, 40, 0.8f, 0.34f, 0.62f, 0.5f, 0, 0.4f},
    {0, 10, 1.1f, 0.34f, 0.5f, 0, 0.5f, 0.45f},        {0, 5, 1.6f, 0.42f, 0.5f, 0, 0.25f, 0.7f},
    {0, 7, 0.7f, 0.42f, 0.45f, 0, 0.1f, 0.22f},        {0, 7, 1.2f, 0.36f, 0.22f, 0, 0.6f, 0.5f},
    {0, 6, 0.55f, 0.44f, 0.5f, 0, 0.1f, 0.16f},        {1, 16, 1.0f, 0.22f, 0.62f, 0.45f, 0, 1.0f},
    {0, 5, 0.95f, 0.44f, 0.52f, 0.2f, 0.12f, 1.0f},    {2, 5, 0.7f, 0.5f, 0, 0, 0, 1.0f},
    {2, 5, 0.7f, 0.5f, 0, 0, 0, 1.0f},
}};

// Sides of a trunk tube by level of detail, finest first. Limbs, stems and dead wood pass their
// own fixed side counts instead.
constexpr std::array<int, levels> tube_sides = {7, 5, 4, 3, 3};

// Proportions of one broad-leaved kind. Total height is h0 + h1 * draw and the crown base b0 + b1
// * draw; f is the trunk radius. Blob centres spread K sideways and V up and down, and each blob
// has radii near W and Y. There are n blobs, and n must be at least 2 because the spacing divides
// by n - 1. A bush has no trunk, so its first five values stay zero.
struct Broadleaf {
    float h0 = 0, h1 = 0, b0 = 0, b1 = 0, f = 0, K, V, W, Y;
    int n;
    float d;
    bool bush = false;
};
// The default row serves kind 10, the one undergrowth kind that broadleaf grows; kind 8 is a tree
// kind but is shaped as a bush too.
Broadleaf broadleaf_params(int kind) {
    switch (kind) {
        case 0: return {10, 4, 2.8f, 1.4f, 0.4f, 3.0f, 1.6f, 2.9f, 2.2f, 6, 0.24f};
        case 1: return {13, 5, 3.5f, 2, 0.34f, 2.0f, 3.0f, 2.7f, 2.6f, 5, 0.22f};
        case 3: return {14, 5, 8, 3, 0.3f, 2.4f, 1.1f, 2.5f, 1.3f, 4, 0.3f};
        case 6: return {11, 5, 3.5f, 1.5f, 0.16f, 1.0f, 3.2f, 1.7f, 2.0f, 4, 0.3f};
        case 7: return {9, 4, 4, 2, 0.36f, 4.2f, 0.6f, 3.6f, 1.25f, 5, 0.22f};
        case 9: return {17, 7, 7, 3, 0.36f, 2.8f, 4.0f, 2.1f, 1.7f, 6, 0.34f};
        case 8: return {0, 0, 0, 0, 0, 0.9f, 0.2f, 1.2f, 1.0f, 3, 0.3f, true};
        default: return {0, 0, 0, 0, 0, 0.55f, 0.12f, 0.75f, 0.62f, 3, 0.32f, true};
    }
}

// A random unit vector from two draws (height, then angle).
F3 unit_from(float y, float a) {
    // Rounding can push 1 - y * y just below zero when y is near 1 or -1, and the square root
    // would then be NaN.
    float s = std::sqrt(std::max(0.0f, 1 - y * y));
    return {s * std::cos(a), y, s * std::sin(a)};
}

// Converts by truncation and saturates at both ends, since casting a float outside the target
// range is undefined. The negated test also sends NaN to 0. As a float the upper limit rounds to
// 2^32, so whatever passes the second test fits.
std::uint32_t sat_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// State shared by the growing functions for one model: the mesh being filled, the generator, and
// this model's own colours. ox and oz give the sideways lean, which trunk and crown must both use
// to stay joined.
struct Model {
    TreeModelMesh m;
    TreeRng rng;
    int kind, variant, level;
    KindColours kc;
    CardParams cp;
    F3 leaf, bark;
    float ox = 0, oz = 0;

    // Variants add at most 51 to the seed while kinds are 131 apart, so no two models share one;
    // kind 2, variant 1 gives 262 + 17 + 7 = 286. The six draws here come first for every kind,
    // and k must already be in range because it indexes the tables.
    Model(int k, int v, int l) : rng(static_cast<std::uint32_t>(k * 131 + v * 17 + 7)), kind(k), variant(v), level(l) {
        kc = colours[k];
        cp = cards[k];
        float u1 = rng.next(), u2 = rng.next(), u3 = rng.next(), u4 = rng.next();
        leaf = mul(kc.leaf, F3{0.85f + 0.3f * u1, 0.9f + 0.2f * u2, 0.8f + 0.4f * u3});
        bark = kc.bark * (0.8f + 0.4f * u4);
        ox = 2 * rng.next() - 1;
        oz = 2 * rng.next() - 1;
    }
    float u() { return rng.next(); }
    // The three seed meshes are built once, on the first call, and are static, so the returned
    // reference outlives the Model.
    const SeedMesh& seed_for_level() const {
        static const SeedMesh sub = icosahedron(true), ico = icosahedron(false), oct = octahedron();
        return level == 0 ? sub : level == 4 ? oct : ico;
    }
    // The span points into the caller's braced list, which lives only until the calling statement
    // ends.
    void tube(std::initializer_list<TubePoint> pts, int sides, F3 colour, float style) {
        add_tube(m, std::span<const TubePoint>(pts.begin(), pts.size()), sides, colour, style);
    }
};

// Scatters n ellipsoid blobs around a crown centre, then draws the same blobs at the detail the
// level asks for: each blob alone, three merged groups, or one hull. Only level 0 adds limbs and
// sprays, and its extra draws come after the blobs, which leaves the blobs alike at every level.
void broadleaf(Model& M) {
    const Broadleaf P = broadleaf_params(M.kind);
    float H = 0, B = 0, Cy, cx, cz;
    if (!P.bush) {
        H = P.h0 + P.h1 * M.u();
        B = P.b0 + P.b1 * M.u();
        Cy = B + (H - B) / 2;
        cx = 0.6f * M.ox;
        cz = 0.6f * M.oz;
    } else {
        // The draw is thrown away but still moves the generator on; without it each bush would get
        // other blobs.
        M.u();
        float s = M.kind == 8 ? 1.0f : 0.3f;
        Cy = M.kind == 8 ? 0.8f : 0.5f;
        cx = 0.6f * s * M.ox;
        cz = 0.6f * s * M.oz;
    }
    std::vector<Blob> blobs;
    std::vector<float> shade;
    // Blob shades come from a hash of blob number and variant rather than from the generator, so
    // they use up no draws.
    const std::uint32_t vs = std::rotl(static_cast<std::uint32_t>(M.variant) * 0x85EBCA6Bu, 13);
    for (int i = 0; i < P.n; ++i) {
        // The square root spreads the centres evenly over the area of a disc; a plain draw would
        // crowd them in the middle.
        float a = two_pi * M.u(), r = std::sqrt(M.u()), v = 0.7f + 0.3f * M.u(), g = 0.8f + 0.35f * M.u(),
              h = 0.85f + 0.3f * M.u();
        // Heights step evenly from the bottom to the top of the crown, shrunk a little by v. With
        // n = 5 the steps are -1, -0.5, 0, 0.5 and 1 times V.
        F3 c{cx + P.K * r * std::cos(a), Cy + v * (2.0f * i / static_cast<float>(P.n - 1) - 1) * P.V, cz + P.K * r * std::sin(a)};
        blobs.push_back({c, {P.W * g, P.Y * g * h, P.W * g}});
        shade.push_back(0.9f + 0.2f * buildings::hash_unit((static_cast<std::uint32_t>(i) * 0x9E3779B1u) ^ vs));
    }
    const F3 cc{cx, Cy, cz};
    const int sides = tube_sides[M.level];
    const float f = P.f, style = M.kc.bark_style;
    // The trunk starts below the ground so that a slope doesn't bare its foot, flares there, and
    // bends toward the crown centre as it thins. With f = 0.4 the radius falls from 0.68 to 0.18.
    // Coarser levels use a subset of these points, and level 4 has no trunk.
    std::array<TubePoint, 5> tp = {{{{0, -0.3f, 0}, 1.7f * f},
                                    {{0, 0.25f, 0}, 1.25f * f},
                                    {{0, 0.9f, 0}, f},
                                    {{0.28f * cx, 0.75f * B, 0.28f * cz}, 0.8f * f},
                                    {{0.7f * cx, B + 0.6f * (Cy - B), 0.7f * cz}, 0.45f * f}}};
    if (!P.bush) {
        if (M.level == 0) M.tube({tp[0], tp[1], tp[2], tp[3], tp[4]}, sides, M.bark, style);
        else if (M.level == 1) M.tube({tp[0], tp[2], tp[3], tp[4]}, sides, M.bark, style);
        else if (M.level <= 3) M.tube({tp[1], tp[4]}, sides, M.bark, style);
        if (M.level == 0)
            for (const Blob& b : blobs) {
                // Each blob gets a limb that leaves the upper trunk at a drawn height and ends in
                // the blob's centre. The middle point is lifted by 0.4 so that the limb arches.
                float w = M.u();
                F3 Q = tp[3].p + (0.8f * w) * (tp[4].p - tp[3].p);
                M.tube({{Q, 0.42f * f}, {(Q + b.centre) * 0.5f + F3{0, 0.4f, 0}, 0.3f * f}, {b.centre, 0.12f * f}}, 5,
                       M.bark, style);
            }
    }
    // Added to the blob number as the variation seed. The crown mesh and the sprays must pass the
    // same sum and the same P.d, or the sprays would be placed on a differently shaped blob.
    const float var3 = 3.1f * static_cast<float>(M.variant);
    auto others_of = [&](std::size_t i) {
        std::vector<Blob> o;
        for (std::size_t j = 0; j < blobs.size(); ++j)
            if (j != i) o.push_back(blobs[j]);
        return o;
    };
    if (M.level <= 1) {
        for (std::size_t i = 0; i < blobs.size(); ++i)
            add_crown_blob(M.m, blobs[i], cc, M.leaf * shade[i], M.seed_for_level(), static_cast<float>(i) + var3, P.d,
                           others_of(i));
    } else if (M.level == 2) {
        // Level 2 merges every third blob into one ellipsoid. With n = 4 the groups are blobs 0
        // and 3, blob 1, and blob 2.
        for (int g = 0; g < 3; ++g) {
            F3 mean{};
            int count = 0;
            for (std::size_t i = g; i < blobs.size(); i += 3, ++count) mean = mean + blobs[i].centre;
            // With fewer than three blobs a group would be empty, and the mean would divide by
            // zero.
            if (count == 0) continue;
            mean = mean * (1.0f / count);
            F3 rad{};
            for (std::size_t i = g; i < blobs.size(); i += 3) {
                F3 dc = blobs[i].centre - mean;
                // The merged radius has to reach past the members' offsets, but only 0.6 of each
                // offset counts, which keeps the hull from swelling. A group of one has no offset
                // and keeps its own radii, apart from the 1.05 below.
                rad.x = std::max(rad.x, 0.6f * std::abs(dc.x) + blobs[i].radii.x);
                rad.y = std::max(rad.y, 0.6f * std::abs(dc.y) + blobs[i].radii.y);
                rad.z = std::max(rad.z, 0.6f * std::abs(dc.z) + blobs[i].radii.z);
            }
            add_crown_blob(M.m, {mean, rad * 1.05f}, cc, M.leaf, M.seed_for_level(), static_cast<float>(g) + var3, P.d, {});
        }
    } else {
        // Levels 3 and 4 put one ellipsoid around the box of all blobs. The bounds start inverted
        // so that the first blob sets them.
        F3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const Blob& b : blobs) {
            lo = {std::min(lo.x, b.centre.x - b.radii.x), std::min(lo.y, b.centre.y - b.radii.y), std::min(lo.z, b.centre.z - b.radii.z)};
            hi = {std::max(hi.x, b.centre.x + b.radii.x), std::max(hi.y, b.centre.y + b.radii.y), std::max(hi.z, b.centre.z + b.radii.z)};
        }
        // Half the box would be 0.5; 0.52 makes up a little for the corners an ellipsoid cuts off.
        add_crown_blob(M.m, {(lo + hi) * 0.5f, (hi - lo) * 0.52f}, cc, M.leaf * 0.95f, M.seed_for_level(),
                       static_cast<float>(M.variant), 0.6f * P.d, {});
    }
    if (M.level == 0) {
        // Approximate surface of an ellipsoid; 0.625 is 1 / 1.6 and undoes the inner power. A
        // sphere of radius 2 gives products of 4, hence 4 * pi * 4, which is exact.
        auto area = [](F3 r) {
            float s = (std::pow(r.x * r.y, 1.6f) + std::pow(r.x * r.z, 1.6f) + std::pow(r.y * r.z, 1.6f)) / 3;
            return 4 * pi * std::pow(s, 0.625f);
        };
        float total = 0;
        for (const Blob& b : blobs) total += area(b.radii);
        const float A = M.cp.area, Mx = P.bush ? 110.0f : 700.0f;
        // Scales all blobs down together when the crown would need more than Mx sprays. If the
        // surface calls for 1400 and Mx is 700, the scale is 0.5 and each blob keeps its share.
        // Flooring per blob keeps the sum within the budget.
        const float scale = total > 0 ? std::min(1.0f, Mx * A / total) : 0;
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            const Blob& b = blobs[i];
            const std::vector<Blob> others = others_of(i);
            const int attempts = static_cast<int>(std::floor(area(b.radii) / A * scale));
            for (int k = 0; k < attempts; ++k) {
                float y = 2 * M.u() - 1, phi = two_pi * M.u(), y2 = 2 * M.u() - 1, psi = two_pi * M.u();
                F3 d = unit_from(y, phi), r = unit_from(y2, psi);
                // Drops about half of the sprays on the underside. The extra draw happens only for
                // those, since the test on y comes first.
                if (y < -0.35f && M.u() < 0.5f) continue;
                BlobPoint bp = blob_point(b, d, static_cast<float>(i) + var3, P.d);
                float o = blob_overlap(bp.position, others);
                // A spray buried in a neighbouring blob would not be seen. Those near the limit
                // are kept but weakened: an overlap of 0.12 passes 1 - 0.3 = 0.7 to add_spray.
                if (o > 0.12f) continue;
                // The normal of an ellipsoid at radii * d is d divided by the radii, not d itself;
                // the two agree only on a sphere.
                F3 nb = normalize({d.x / b.radii.x, d.y / b.radii.y, d.z / b.radii.z});
                F3 t = normalize(cross(nb, r));
                float kk = 0.35f + 0.75f * M.u(), g = (0.5f + M.u()) * M.cp.droop;
                // The spray runs along the surface in a random tangent direction, lifted outward
                // by kk and pulled down by g.
                F3 Bv = normalize(kk * nb + t - F3{0, g, 0});
                // Shading normals lean toward the direction from the crown centre, so that the
                // crown is lit as one mass and not as separate balls.
                F3 N = normalize(0.45f * d + 0.15f * r + 0.55f * normalize(bp.position - cc));
                float c = M.u();
                // The last bracket with y darkens the underside: 0.62 at the bottom of a blob and
                // 1.04 at its top.
                F3 col = M.leaf * ((0.85f + 0.3f * c) * (0.86f + 0.28f * bp.e1) * (0.62f + 0.42f * (0.5f + 0.5f * y)) * shade[i]);
                add_spray(M.m, bp.position, nb, Bv, M.cp, N, col, 1 - 2.5f * o, M.rng);
            }
        }
    }
    // Top, half the wider side, bottom and trunk radius, taken from the blobs and not from the
    // finished mesh, so every level reports the same shape.
    F3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Blob& b : blobs) {
        lo = {std::min(lo.x, b.centre.x - b.radii.x), std::min(lo.y, b.centre.y - b.radii.y), std::min(lo.z, b.centre.z - b.radii.z)};
        hi = {std::max(hi.x, b.centre.x + b.radii.x), std::max(hi.y, b.centre.y + b.radii.y), std::max(hi.z, b.centre.z + b.radii.z)};
    }
    M.m.shape = {hi.y, 0.5f * std::max(hi.x - lo.x, hi.z - lo.z), lo.y, P.bush ? 0.15f : std::max(f, 0.15f)};
}

// Callers pass in `in` the vector from the vertex back toward the stem or rib, or zero for a
// vertex that lies on it.
TreeVertex foliage_vertex(F3 p, F3 n, F3 c, F3 in, float open) {
    TreeVertex v;
    v.pos = {p.x, p.y, p.z};
    v.nrm = {n.x, n.y, n.z};
    v.col = {c.x, c.y, c.z, 1};
    v.aux = {in.x, in.y, in.z, open};
    return v;
}

// Stacks open cones whose rims are ragged stars. Height, radius and crown base are drawn first, so
// the levels differ only in the number of tiers and rim points and in the sprays of level 0.
void tiered_conifer(Model& M) {
    const float H = 15 + 5 * M.u(), R = 2.4f + 0.9f * M.u(), b = 1.2f + 1.4f * M.u();
    const int L = M.level;
    if (L <= 3) M.tube({{{0, -0.3f, 0}, 0.42f}, {{0, 0.5f, 0}, 0.28f}, {{0, 0.8f * H, 0}, 0.06f}}, tube_sides[L], M.bark, M.kc.bark_style);
    const int n = std::array{5, 4, 3, 1, 1}[L], c = std::array{9, 8, 7, 5, 4}[L];
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / n;
        // A tier spans 1.6 / n of the crown and so overlaps the next one, which hides the gap
        // between them. With H = 17, b = 2 and n = 5, tier 1 runs from 5 to 10.1 while tier 2
        // starts at 8.
        float y0 = b + t * (H - b), ya = b + std::min(t + 1.6f / n, 1.0f) * (H - b) + 0.3f, h = ya - y0;
        float Rt = (1 - 0.82f * t) * R;
        F3 Ct = M.leaf * (1 - 0.12f * t);
        // Taken before the push, so it is the index of the apex; the rim follows at apex + 1 up to
        // apex + c.
        const auto apex = static_cast<std::uint32_t>(M.m.vertices.size());
        M.m.vertices.push_back(foliage_vertex({0, ya, 0}, up, Ct * 1.15f, {}, 0.8f));
        float phi = 0.21f * i + 0.37f * static_cast<float>(M.variant);
        std::uint32_t s1 = std::rotl(sat_u32(977 * phi) * 0x85EBCA6Bu, 13), s2 = std::rotl(sat_u32(577 * phi) * 0x85EBCA6Bu, 13);
        for (int k = 0; k < c; ++k) {
            auto ku = static_cast<std::uint32_t>(k);
            float a = two_pi * (k + phi) / c;
            // Odd rim points are pulled in to 0.72, which gives the star outline. The longer a
            // point reaches, the lower it hangs, through the F - 0.7 term below.
            float F = (0.85f + 0.3f * buildings::hash_unit((ku * 0x9E3779B1u) ^ s1)) * (k % 2 == 0 ? 1.0f : 0.72f);
            F3 out{std::cos(a), 0, std::sin(a)};
            F3 col = Ct * (0.6f + 0.3f * buildings::hash_unit((ku * 0x9E3779B1u + 0xDAA66D13u) ^ s2));
            M.m.vertices.push_back(foliage_vertex({F * Rt * out.x, y0 - 0.25f * (F - 0.7f) * h, F * Rt * out.z},
                                                  normalize({out.x, 0.55f, out.z}), col, out * (-0.38f * F * Rt), 1));
        }
        for (int k = 0; k < c; ++k)
            M.m.indices.insert(M.m.indices.end(), {apex, apex + 1 + k, apex + 1 + (k + 1) % c});
        if (L != 0) continue;
        // One spray for each card area of the cone's side, capped at 140, so the five tiers of
        // level 0 hold at most 700.
        const int sprays = std::min(static_cast<int>(std::floor(pi * Rt * std::sqrt(h * h + Rt * Rt) / M.cp.area)), 140);
        for (int s = 0; s < sprays; ++s) {
            float a = two_pi * M.u(), f = 0.3f + 0.7f * M.u(), y2 = 2 * M.u() - 1, psi = two_pi * M.u(),
                  w = 0.8f * M.u() - 0.4f, cd = M.u();
            F3 r = unit_from(y2, psi);
            // Sprays lie on the line from the apex to a point at 0.9 of the rim radius; f starts
            // at 0.3 and leaves the crowded tip free.
            F3 X{0, ya, 0}, Q{0.9f * Rt * std::cos(a), y0, 0.9f * Rt * std::sin(a)};
            F3 P = X + f * (Q - X);
            F3 A = normalize({std::cos(a), 0.55f, std::sin(a)});
            F3 B = normalize(0.8f * normalize(Q - X) + 0.5f * F3{std::cos(a), 0, std::sin(a)} + w * F3{-std::sin(a), 0, std::cos(a)});
            add_spray(M.m, P, A, B, M.cp, normalize(A + 0.15f * r), Ct * ((0.85f + 0.3f * cd) * (0.6f + 0.4f * f)),
                      0.55f + 0.45f * f, M.rng);
        }
    }
    M.m.shape = {H, R, b, 0.28f};
}

void palm(Model& M) {
    const float H = 8 + 5 * M.u(), l = 0.3f + 1.1f * M.u();
    const int L = M.level;
    std::array<TubePoint, 5> tp;
    const std::array<float, 5> radii = {0.34f, 0.2175f, 0.195f, 0.1725f, 0.15f};
    for (int i = 0; i < 5; ++i) {
        float fr = i / 4.0f;
        // The lean grows with the square of the height, so the trunk leaves the ground upright.
        // Halfway up it has a quarter of its final offset.
        tp[i] = {{l * fr * fr * M.ox, fr * H, l * fr * fr * M.oz}, radii[i]};
    }
    if (L == 0) M.tube({tp[0], tp[1], tp[2], tp[3], tp[4]}, tube_sides[L], M.bark, 2);
    else M.tube({tp[0], tp[2], tp[4]}, tube_sides[L], M.bark, 2);
    const F3 T = tp[4].p;
    // Fronds and segments per frond by level. Each frond takes four draws at every level, so frond
    // j keeps its length and droop when the count changes.
    const int F = std::array{11, 9, 7, 5, 4}[L], m = std::array{5, 3, 2, 1, 1}[L];
    const std::uint32_t r = L == 0 ? 3 : 2;
    for (int j = 0; j < F; ++j) {
        float az = two_pi * j / F + 0.5f * M.u() - 0.25f;
        // Every third frond stands steeper, which fills the middle of the head. Both branches use
        // one draw.
        float dr = j % 3 == 0 ? 0.75f + 0.25f * M.u() : 0.3f + 0.4f * M.u();
        float Lf = 3.2f + 1.2f * M.u(), seed = M.u();
        F3 c{std::cos(az), 0, std::sin(az)}, e{-std::sin(az), 0, std::cos(az)};
        const auto first = static_cast<std::uint32_t>(M.m.vertices.size());
        const auto card_first = static_cast<std::uint32_t>(M.m.card_vertices.size());
        for (int i = 0; i <= m; ++i) {
            float t = static_cast<float>(i) / m;
            // The rib climbs with dr and falls with t squared. For dr = 0.8 the tip ends 0.15 of
            // the frond's length below the head.
            F3 S = T + (Lf * t) * c + (Lf * (dr * t - 0.95f * t * t)) * up;
            // Minus the slope of the rib, so that the normal (sg, 1) stands square to it.
            float sg = 1.9f * t - dr;
            F3 n = normalize({sg * std::cos(az), 1, sg * std::sin(az)});
            float w = 0.17f * Lf * std::sin((0.1f + 0.86f * t) * pi);
            F3 col = M.leaf * (0.75f + 0.4f * t);
            F3 pl = S + w * e - (0.45f * w) * up, pr = S - w * e - (0.45f * w) * up;
            M.m.vertices.push_back(foliage_vertex(pl, normalize(n + 0.4f * e), col, S - pl, 1));
            if (L == 0) M.m.vertices.push_back(foliage_vertex(S, n, col, {}, 1));
            M.m.vertices.push_back(foliage_vertex(pr, normalize(n - 0.4f * e), col, S - pr, 1));
            if (L == 0) {
                // The cards are wider than the solid frond but droop at the same angle: 0.099 is
                // 0.45 * 0.22, as with w above.
                const F3 cardp[3] = {S + (0.22f * Lf) * e - (0.099f * Lf) * up, S, S - (0.22f * Lf) * e - (0.099f * Lf) * up};
                const F3 cardn[3] = {normalize(n + 0.4f * e), n, normalize(n - 0.4f * e)};
                for (int q = 0; q < 3; ++q) {
                    TreeVertex v;
                    v.pos = {cardp[q].x, cardp[q].y, cardp[q].z};
                    v.nrm = {cardn[q].x, cardn[q].y, cardn[q].z};
                    v.col = {col.x, col.y, col.z, 30};
                    v.uv = {t, 1.0f - q, seed, 1};
                    v.aux = {0.22f, 0.6f, 0.9f, 1};
                    M.m.card_vertices.push_back(v);
                }
            }
        }
        // Joins m + 1 rows of rr vertices into quads of two triangles. With rr = 3 the first quad
        // is 0, 1, 3 and 1, 4, 3. The rows must have been pushed without gaps from base on.
        auto join = [&](std::vector<std::uint32_t>& idx, std::uint32_t base, std::uint32_t rr) {
            for (int i = 0; i < m; ++i)
                for (std::uint32_t q = 0; q + 1 < rr; ++q) {
                    std::uint32_t a = base + static_cast<std::uint32_t>(i) * rr + q;
                    idx.insert(idx.end(), {a, a + 1, a + rr, a + 1, a + rr + 1, a + rr});
                }
        };
        join(M.m.indices, first, r);
        if (L == 0) join(M.m.card_indices, card_first, 3);
    }
    M.m.shape = {H + 1.5f, 3.6f, H - 1.5f, 0.25f};
}

void columnar_conifer(Model& M) {
    const float H = 10 + 6 * M.u(), w = 1.0f + 0.6f * M.u(), ph = 9 * M.u();
    // Crown radius at height fraction t and angle a; it widens up to t = 1/3 and closes to zero at
    // t = 1. Mesh and sprays both use it, so they meet. The noise is read on a circle, so there is
    // no seam at a full turn. t must stay within 0 to 1, since the powers give NaN for a negative
    // base.
    auto rho = [&](float t, float a) {
        return 1.75f * w * std::pow(std::min(3 * t, 1.0f), 0.6f) * std::pow(1 - t, 0.75f) *
               (0.85f + 0.3f * value_noise3(2 * std::cos(a) + ph, 5 * t + ph, 2 * std::sin(a) + ph));
    };
    const int L = M.level;
    if (L <= 3) M.tube({{{0, -0.3f, 0}, 0.26f}, {{0, 1.0f, 0}, 0.16f}}, tube_sides[L], M.bark, M.kc.bark_style);
    const int rings = std::array{6, 5, 4, 3, 2}[L], count = std::array{8, 6, 5, 4, 3}[L];
    const auto first = static_cast<std::uint32_t>(M.m.vertices.size());
    for (int r = 0; r <= rings; ++r) {
        float t = static_cast<float>(r) / rings;
        for (int k = 0; k < count; ++k) {
            float a = two_pi * k / count + 1.3f * t, rr = rho(t, a);
            F3 out{std::cos(a), 0, std::sin(a)};
            M.m.vertices.push_back(foliage_vertex({rr * out.x, 0.5f + (H - 0.5f) * t, rr * out.z},
                                                  normalize({out.x, 0.3f, out.z}), M.leaf * (0.6f + 0.5f * t),
                                                  out * (-0.15f * rr), 1));
        }
    }
    const auto s = static_cast<std::uint32_t>(count);
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(rings); ++k)
        for (std::uint32_t j = 0; j < s; ++j) {
            // The modulus closes each ring, and + s reaches the ring above. Level 0 has 7 rings of
            // 8 vertices.
            std::uint32_t a = first + k * s + j, a2 = first + k * s + (j + 1) % s;
            M.m.indices.insert(M.m.indices.end(), {a, a2, a + s, a2, a2 + s, a + s});
        }
    if (L == 0) {
        const int sprays = std::min(static_cast<int>(std::floor(two_pi * w * H / M.cp.area)), 300);
        for (int i = 0; i < sprays; ++i) {
            float t = 0.03f + 0.94f * M.u(), a = two_pi * M.u(), y2 = 2 * M.u() - 1, psi = two_pi * M.u(),
                  w2 = 0.6f * M.u() - 0.3f, c = M.u();
            F3 r = unit_from(y2, psi), out{std::cos(a), 0, std::sin(a)};
            float rr = rho(t, a);
            F3 P{rr * out.x, 0.5f + (H - 0.5f) * t, rr * out.z};
            F3 A = normalize({out.x, 0.3f, out.z});
            F3 B = normalize(0.4f * out + F3{0, 0.85f, 0} + w2 * F3{-out.z, 0, out.x});
            add_spray(M.m, P, A, B, M.cp, normalize(A + 0.15f * r), M.leaf * ((0.85f + 0.3f * c) * (0.6f + 0.5f * t)), 1, M.rng);
        }
    }
    M.m.shape = {H, w, 0.6f, 0.3f};
}

void fern(Model& M) {
    const int count = 7 + 2 * M.variant;
    for (int j = 0; j < count; ++j) {
        // The rise e stays well below a right angle, so D is not parallel to up and the cross
        // product below has a direction.
        float az = two_pi * j / count + 0.6f * M.u() - 0.3f, e = 0.55f + 0.55f * M.u(), len = 0.75f + 0.5f * M.u(),
              droop = 0.45f + 0.35f * M.u(), c = M.u(), seed = M.u();
        F3 D{std::cos(e) * std::cos(az), std::sin(e), std::cos(e) * std::sin(az)};
        add_leaf_card(M.m, {0, 0.03f, 0}, D, normalize(cross(D, up)), len, M.cp, 4, droop,
                      normalize({0.5f * std::cos(az), 1, 0.5f * std::sin(az)}), M.leaf * (0.85f + 0.3f * c), seed, 0.75f + 0.25f * e);
    }
}

void tall_herb(Model& M) {
    const float hh = 1.8f + 1.8f * M.u(), l = 0.1f + 0.4f * M.u();
    const F3 T{l * M.ox, hh, l * M.oz};
    M.tube({{{0, -0.2f, 0}, 0.04f}, {{0.15f * M.ox + 0.5f * T.x, 0.5f * hh, 0.15f * M.oz + 0.5f * T.z}, 0.028f}, {T, 0.008f}}, 4,
           M.bark * 1.2f, 0);
    const int count = 16 + 4 * M.variant;
    for (int j = 0; j < count; ++j) {
        // Leaves turn by 2.4 radians each, about 137.5 degrees, so that successive ones don't
        // stand above each other.
        float t = 0.3f + 0.7f * M.u(), az = 2.4f * j + 0.8f * M.u() - 0.4f, rise = 0.25f + 0.55f * M.u(),
              lam = 0.7f + 0.5f * M.u(), c = M.u(), seed = M.u();
        F3 D = normalize({0.8f * std::cos(az), rise, 0.8f * std::sin(az)});
        // The sine term follows the bow of the stem: at t = 0.5 it adds 0.15 * ox, just as the
        // stem's middle point does. Change the two together.
        add_leaf_card(M.m, t * T + (0.15f * std::sin(pi * t)) * F3{M.ox, 0, M.oz}, D, normalize(cross(D, up)),
                      (1.25f - 0.5f * t) * lam * M.cp.length, M.cp, 2, M.cp.droop,
                      normalize({0.6f * std::cos(az), 1, 0.6f * std::sin(az)}), M.leaf * (0.85f + 0.3f * c), seed, 0.8f + 0.2f * t);
    }
}

void grass_tuft(Model& M) {
    const int count = M.variant % 2 == 1 ? 4 : 3;
    for (int j = 0; j < count; ++j) {
        // Half a turn is enough for the spread, because a flat blade turned by 180 degrees lies in
        // the same plane.
        float az = pi * j / count + 0.6f * M.u() - 0.3f, bx = 0.24f * M.u() - 0.12f, bz = 0.24f * M.u() - 0.12f,
              tx = 0.3f * M.u() - 0.15f, tz = 0.3f * M.u() - 0.15f, len = 0.5f + 0.45f * M.u(), droop = 0.2f * M.u() - 0.1f,
              c = M.u(), seed = M.u();
        F3 D = normalize({tx, 1, tz}), E{std::cos(az), 0, std::sin(az)};
        add_leaf_card(M.m, {bx, -0.03f, bz}, D, E, len, M.cp, 2, droop, normalize(up + 0.35f * cross(E, D)),
                      M.leaf * (0.8f + 0.4f * c), seed, 1);
    }
}

void dead_wood(Model& M) {
    // All three draws are made for every variant, though the stump and the standing trunk don't
    // use the angle.
    const float az = two_pi * M.u(), a = M.u(), b = M.u();
    const F3 col = M.bark;
    if (M.variant <= 1) {
        float Lg = 3 + 3.5f * a, r = 0.16f + 0.14f * b;
        F3 c{std::cos(az), 0, std::sin(az)};
        F3 E1 = (-0.5f * Lg) * c + F3{0, 0.75f * r, 0}, E2 = (0.5f * Lg) * c + F3{0, 0.55f * r, 0};
        // Log with its axis lower than its radius, so it lies slightly sunk. The end points of
        // radius 0 close the tube with a flat cap.
        M.tube({{E1 - 0.02f * c, 0}, {E1, r}, {(E1 + E2) * 0.5f, 0.9f * r}, {E2, 0.7f * r}, {E2 + 0.02f * c, 0}}, 7, col, 0);
        for (int k = 0; k < M.variant + 2; ++k) {
            float f = 0.25f + 0.65f * M.u(), s = 2 * M.u() - 1, upv = 0.3f + 0.7f * M.u(), len = 0.4f + 0.7f * M.u();
            F3 Q = E1 + f * (E2 - E1);
            M.tube({{Q, 0.4f * r}, {Q + len * normalize(0.4f * c + s * F3{-std::sin(az), 0, std::cos(az)} + F3{0, upv, 0}), 0.18f * r}}, 4,
                   col, 0);
        }
    } else if (M.variant == 2) {
        // Stump: the last point, 0.02 above the cut, shrinks to radius 0 and closes the top.
        float r = 0.25f + 0.2f * a, h = 0.35f + 0.45f * b;
        M.tube({{{0, -0.3f, 0}, 1.5f * r}, {{0, 0.12f, 0}, 1.1f * r}, {{0, h, 0}, r}, {{0, h + 0.02f, 0}, 0}}, 8, col, 0);
    } else {
        // Standing dead trunk with three broken limbs between 45 and 95 % of its height.
        float r = 0.16f + 0.1f * a, Hs = 3.5f + 3.5f * b;
        F3 T{0.5f * M.ox, Hs, 0.5f * M.oz};
        M.tube({{{0, -0.3f, 0}, 1.5f * r}, {{0, 0.4f, 0}, r}, {0.6f * T, 0.75f * r}, {T, 0.5f * r}, {T + F3{0, 0.3f, 0}, 0}}, 6, col, 0);
        for (int k = 0; k < 3; ++k) {
            float f = 0.45f + 0.5f * M.u(), bx = 2 * M.u() - 1, by = 0.2f + 0.7f * M.u(), bz = 2 * M.u() - 1,
                  len = 0.5f + 0.9f * M.u();
            M.tube({{f * T, 0.35f * r}, {f * T + len * normalize({bx, by, bz}), 0.1f * r}}, 4, col, 0);
        }
    }
}
}  // namespace

// An out-of-range kind gets the nearest row, where build_tree_models would return an empty mesh.
const KindColours& kind_colours(int kind) { return colours[static_cast<std::size_t>(std::clamp(kind, 0, plant_kinds - 1))]; }
const CardParams& card_params(int kind) { return cards[static_cast<std::size_t>(std::clamp(kind, 0, plant_kinds - 1))]; }

TreeModelMesh build_tree_models(int kind, int variant, int level) {
    if (kind < 0 || kind >= plant_kinds || variant < 0 || variant >= variants || level < 0 || level >= levels) return {};
    if (kind >= 10 && level > 0) return {};
    Model M(kind, variant, level);
    switch (kind) {
        case 2: tiered_conifer(M); break;
        case 4: palm(M); break;
        case 5: columnar_conifer(M); break;
        case 11: fern(M); break;
        case 12: tall_herb(M); break;
        case 13: grass_tuft(M); break;
        case 14: dead_wood(M); break;
        default: broadleaf(M); break;
    }
    // Kinds up to 10 keep the shape their growing function set; the others return a zero shape.
    // The move is spelled out because a member of a local is not moved on return by itself.
    if (kind <= 10) return std::move(M.m);
    M.m.shape = {};
    return std::move(M.m);
}

}  // namespace vz::trees
