// The occlusion bake: open fractions, smoothing, the parts that neither block nor get baked,
// and results that do not depend on the number of workers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "airframe/bake.h"
#include "airframe/primitives.h"
#include "airframe/ray_march.h"
#include "airframe_bake_reference.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace airframe_bake_test {

using namespace vz::airframe;

namespace {

const Finish grey{0, 0, {0.5f, 0.5f, 0.5f}, 0};

// A flat square of (n + 1)^2 vertices facing +y at height y.
ModelPart floor_part(const char* name, float y, float size, int n, Vec3 normal = {0, 1, 0}) {
    ModelPart p;
    p.name = name;
    std::vector<std::vector<LoftPoint>> rows(n + 1);
    for (int i = 0; i <= n; ++i)
        for (int c = 0; c <= n; ++c)
            rows[i].push_back({{0, 0}, {size * (float(c) / n - 0.5f), y, size * (float(i) / n - 0.5f)}, 0});
    loft(p.mesh, grey, rows, false, false);
    for (auto& v : p.mesh.vertices) v.nrm = normal;
    return p;
}

// A closed box around the origin, normals outward.
ModelPart box_part(const char* name, Vec3 centre, Vec3 half) {
    ModelPart p;
    p.name = name;
    rounded_box(p.mesh, grey, centre, half, 0.05f, {});
    return p;
}

BakeSettings settings(float cell, float reach, std::uint32_t rays = 24) {
    BakeSettings s;
    s.cell = cell;
    s.reach = reach;
    s.rays = rays;
    return s;
}

std::vector<float> alphas(const std::vector<ModelPart>& parts) {
    std::vector<float> a;
    for (const auto& p : parts)
        for (const auto& v : p.mesh.vertices) a.push_back(v.col.w);
    return a;
}

}  // namespace

TEST(Bake, SameResultWhateverTheWorkerCount) {
    auto make = [] {
        std::vector<ModelPart> parts;
        parts.push_back(floor_part("floor", 0, 2, 50));
        parts.push_back(box_part("body", {0, 0.4f, 0}, {0.5f, 0.3f, 0.7f}));
        parts.push_back(floor_part("roof", 1.0f, 1.2f, 12, {0, -1, 0}));
        return parts;
    };
    auto one = make(), eight = make(), three = make();
    ASSERT_GT(one[0].mesh.vertices.size(), 8u * 256u);
    BakeSettings s = settings(0.05f, 2.0f);
    bake_occlusion(one, s, 1);
    bake_occlusion(eight, s, 8);
    bake_occlusion(three, s, 3);
    auto a = alphas(one), b = alphas(eight), c = alphas(three);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(float)));
    // And the bake did something: the floor under the box is darker than its rim.
    float under = 1, rim = 0;
    for (const auto& v : one[0].mesh.vertices) {
        if (std::fabs(v.pos.x) < 0.2f && std::fabs(v.pos.z) < 0.2f) under = std::min(under, v.col.w);
        if (std::fabs(v.pos.x) > 0.95f && std::fabs(v.pos.z) > 0.95f) rim = std::max(rim, v.col.w);
    }
    EXPECT_LT(under, 0.2f);
    EXPECT_GT(rim, 0.8f);
}

TEST(Bake, LoneQuadAndShortReachStayOpen) {
    for (auto [cell, reach] : {std::pair{0.05f, 3.0f}, std::pair{0.1f, 0.12f}}) {
        std::vector<ModelPart> parts{floor_part("quad", 0, 1, 8)};
        for (auto& v : parts[0].mesh.vertices) v.col.w = 0.25f;
        bake_occlusion(parts, settings(cell, reach), 2);
        for (float a : alphas(parts)) EXPECT_EQ(a, 1.0f) << reach;
    }
    // A roof over the quad with too short a reach to meet it: still open.
    std::vector<ModelPart> parts{floor_part("floor", 0, 1, 8), floor_part("roof", 0.1f, 1, 8, {0, -1, 0})};
    bake_occlusion(parts, settings(0.05f, 0.06f), 2);
    for (float a : alphas(parts)) EXPECT_EQ(a, 1.0f);
}

TEST(Bake, ZeroNormalGetsOne) {
    std::vector<ModelPart> parts{floor_part("floor", 0, 1, 8), floor_part("roof", 0.2f, 2, 8, {0, -1, 0})};
    parts[0].mesh.vertices[40].nrm = {0, 0, 0};
    bake_occlusion(parts, settings(0.05f, 2.0f), 4);
    // Neighbours with a zero normal are skipped in the smoothing too (dot product 0).
    EXPECT_EQ(parts[0].mesh.vertices[40].col.w, 1.0f);
    EXPECT_LT(parts[0].mesh.vertices[41].col.w, 0.5f);
}

TEST(Bake, StructureApartAndNonOccludingParts) {
    auto base = [] {
        std::vector<ModelPart> parts{floor_part("floor", 0, 1, 8)};
        return parts;
    };
    struct Case {
        const char* name;
        std::function<void(ModelPart&)> roof;
        float roof_alpha;  // -1: baked, not checked
    } cases[] = {
        {"wing structure", [](ModelPart& p) { p.damage_role = ROLE_WING_STRUCTURE; }, 0.6f},
        {"tail structure", [](ModelPart& p) { p.damage_role = ROLE_TAIL_STRUCTURE; }, 0.6f},
        {"apart", [](ModelPart& p) { p.apart = true; }, 0.3f},
        {"not occluding", [](ModelPart& p) { p.occludes = false; }, -1},
    };
    for (const auto& c : cases) {
        auto parts = base();
        ModelPart roof = floor_part("roof", 0.2f, 2, 8, {0, -1, 0});
        for (auto& v : roof.mesh.vertices) v.col.w = 0.3f;
        c.roof(roof);
        parts.push_back(std::move(roof));
        bake_occlusion(parts, settings(0.05f, 2.0f), 2);
        for (const auto& v : parts[0].mesh.vertices) EXPECT_EQ(v.col.w, 1.0f) << c.name;
        if (c.roof_alpha >= 0)
            for (const auto& v : parts[1].mesh.vertices) EXPECT_EQ(v.col.w, c.roof_alpha) << c.name;
        else {
            // Baked like any part: the floor under its middle blocks some of its rays.
            for (const auto& v : parts[1].mesh.vertices) EXPECT_NE(v.col.w, 0.3f) << c.name;
            EXPECT_LT(parts[1].mesh.vertices[40].col.w, 0.9f) << c.name;
        }
    }
    // An apart part far away does not grow the grid: the bake of the rest is unchanged.
    std::vector<ModelPart> near{floor_part("floor", 0, 1, 8), floor_part("roof", 0.2f, 2, 8, {0, -1, 0})};
    auto far = near;
    ModelPart remote = floor_part("far", 500, 1, 2);
    remote.apart = true;
    far.push_back(remote);
    bake_occlusion(near, settings(0.05f, 2.0f), 2);
    bake_occlusion(far, settings(0.05f, 2.0f), 2);
    auto a = alphas(near), b = alphas(far);
    b.resize(a.size());
    EXPECT_EQ(a, b);
    for (const auto& v : far[2].mesh.vertices) EXPECT_EQ(v.col.w, 1.0f);
}

TEST(Bake, CutSkinHolesLetRaysThrough) {
    auto run = [](bool cut_all) {
        std::vector<ModelPart> parts{floor_part("floor", 0, 1, 8), floor_part("roof", 0.2f, 2, 8, {0, -1, 0})};
        for (auto& v : parts[1].mesh.vertices) v.mat.y = P_FUSE;
        BakeSettings s = settings(0.05f, 2.0f);
        if (cut_all) s.cut = [](Vec3, float pattern) { return pattern == 1.0f; };
        bake_occlusion(parts, s, 2);
        return parts[0].mesh.vertices[40].col.w;
    };
    EXPECT_LT(run(false), 0.5f);
    EXPECT_EQ(run(true), 1.0f);
}

TEST(Bake, SmoothingSkipsNeighboursFacingAway) {
    // Three vertices at one spot: two face up, one down; the down one keeps its raw value.
    std::vector<ModelVertex> vs(3);
    vs[0].nrm = {0, 1, 0};
    vs[0].col.w = 0.2f;
    vs[1].nrm = {0, 1, 0};
    vs[1].pos = {0.01f, 0, 0};
    vs[1].col.w = 0.6f;
    vs[2].nrm = {0, -1, 0};
    vs[2].col.w = 0.9f;
    const float h = 0.1f;
    VertexHash hash(vs, h);
    auto out = bake_neighbours_worker(vs, hash, 0, 3, h);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], 0.9f);
    EXPECT_GT(out[0], 0.2f);
    EXPECT_LT(out[0], 0.6f);
    EXPECT_GT(out[1], 0.2f);
    EXPECT_LT(out[1], 0.6f);
    // A chunk gives the same values as the whole.
    EXPECT_EQ(bake_neighbours_worker(vs, hash, 2, 1, h), std::vector<float>{out[2]});
}

TEST(Bake, HashListsEachCellsVerticesInOrder) {
    std::vector<ModelVertex> vs(200);
    for (std::size_t i = 0; i < vs.size(); ++i)
        vs[i].pos = {float(i % 7) * 0.03f - 0.1f, float(i % 3) * -0.05f, float(i % 11) * 0.02f};
    const float h = 0.04f;
    VertexHash hash(vs, h);
    std::size_t listed = 0;
    for (std::size_t c = 0; c < hash.cells(); ++c) {
        auto m = hash.members(c);
        EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
        for (std::uint32_t i : m) EXPECT_EQ(cell_key(vs[i].pos, h), hash.key(c));
        auto found = hash.find(hash.key(c));
        EXPECT_EQ(found.data(), m.data());
        listed += m.size();
    }
    EXPECT_EQ(listed, vs.size());
    EXPECT_TRUE(hash.find(CellKey{1000, 1000, 1000}).empty());
    EXPECT_TRUE(VertexHash().find(CellKey{0, 0, 0}).empty());
}

TEST(Bake, EmptyModelAndBrokenIndices) {
    std::vector<ModelPart> none;
    bake_occlusion(none, settings(0.05f, 2.0f));
    std::vector<ModelPart> empty(2);
    bake_occlusion(empty, settings(0.05f, 2.0f));
    EXPECT_TRUE(empty[0].mesh.vertices.empty());
    std::vector<ModelPart> bad{floor_part("floor", 0, 1, 2)};
    bad[0].mesh.indices.push_back(99);
    EXPECT_THROW(bake_occlusion(bad, settings(0.05f, 2.0f)), Fault);
    bad[0].mesh.indices.push_back(0);
    bad[0].mesh.indices.push_back(0);
    EXPECT_THROW(bake_occlusion(bad, settings(0.05f, 2.0f)), Fault);
}

TEST(Bake, MatchesThePlainBakeBitForBitWithShadeOnlyParts) {
    // A floor of several batches under a box, a window-cut roof, the parts that get a fixed
    // value or none, a part that blocks nothing, and vertices sharing one spot.
    auto make = [] {
        std::vector<ModelPart> parts;
        parts.push_back(floor_part("floor", 0, 2, 60));
        parts.push_back(box_part("body", {0.1f, 0.35f, -0.2f}, {0.5f, 0.3f, 0.6f}));
        ModelPart roof = floor_part("roof", 0.9f, 1.6f, 20, {0, -1, 0});
        for (auto& v : roof.mesh.vertices) v.mat.y = P_FUSE;
        parts.push_back(std::move(roof));
        ModelPart spar = box_part("spar", {0.8f, 0.2f, 0.8f}, {0.05f, 0.2f, 0.05f});
        spar.damage_role = ROLE_WING_STRUCTURE;
        parts.push_back(std::move(spar));
        ModelPart glass = floor_part("glass", 40, 1, 4);
        glass.apart = true;
        parts.push_back(std::move(glass));
        ModelPart rail = box_part("rail", {-0.7f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.4f});
        rail.occludes = false;
        parts.push_back(std::move(rail));
        ModelPart pile = floor_part("pile", 0.02f, 0.3f, 6);
        const std::size_t n = pile.mesh.vertices.size();
        for (std::size_t i = 0; i < n; ++i) pile.mesh.vertices.push_back(pile.mesh.vertices[i]);
        pile.mesh.vertices[3].nrm = {0, 0, 0};
        pile.mesh.vertices[5].nrm = {0, -1, 0};
        parts.push_back(std::move(pile));
        for (auto& p : parts)
            for (auto& v : p.mesh.vertices) v.col.w = 0.3f;
        return parts;
    };
    std::vector<ModelPart> shade{floor_part("lid", 1.3f, 3, 10, {0, -1, 0}), box_part("post", {-1.2f, 0.5f, 0}, {0.1f, 0.6f, 0.1f})};
    BakeSettings s = settings(0.04f, 1.5f, 20);
    s.cut = [](Vec3 p, float pattern) { return pattern == 1.0f && p.x < 0.0f; };

    std::vector<ModelPart> expected = make();
    const std::size_t own = expected.size();
    expected.insert(expected.end(), shade.begin(), shade.end());
    reference::bake(expected, s);
    expected.resize(own);
    const auto want = alphas(expected);
    // The bake did something everywhere it should: shade under the box, holes let light in.
    ASSERT_LT(*std::min_element(want.begin(), want.end()), 0.3f);
    ASSERT_GT(*std::max_element(want.begin(), want.end()), 0.9f);

    for (unsigned workers : {1u, 2u, 3u, 8u}) {
        std::vector<ModelPart> parts = make();
        std::vector<ModelPart> lid = shade;
        for (auto& p : lid)
            for (auto& v : p.mesh.vertices) v.col.w = 0.3f;
        bake_occlusion(parts, lid, s, workers);
        const auto got = alphas(parts);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float))) << workers << " workers";
        for (const auto& v : lid[0].mesh.vertices) EXPECT_EQ(v.col.w, 0.3f);
    }
    // Without the shade-only parts the floor is lighter: they did block rays.
    std::vector<ModelPart> open = make();
    bake_occlusion(open, s, 2);
    float sum_open = 0, sum_shaded = 0;
    for (std::size_t i = 0; i < open[0].mesh.vertices.size(); ++i) {
        sum_open += open[0].mesh.vertices[i].col.w;
        sum_shaded += expected[0].mesh.vertices[i].col.w;
    }
    EXPECT_GT(sum_open, sum_shaded + 10.0f);
}

namespace {

// A grid of n^3 voxels with the given ones set, laid out as the bake lays out its own.
BakeGrid grid_of(Vec3 origin, std::int64_t n, float cell, float reach, const std::function<bool(int, int, int)>& set) {
    BakeGrid g;
    g.origin = origin;
    g.nx = g.ny = g.nz = n;
    g.bx = g.by = g.bz = (n + 7) / 8;
    g.cell = cell;
    g.reach = reach;
    g.brick.assign(static_cast<std::size_t>(g.bx * g.by * g.bz), -1);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                if (!set(x, y, z)) continue;
                std::int32_t& b = g.brick[g.block_index(x, y, z)];
                if (b < 0) {
                    b = static_cast<std::int32_t>(g.bricks.size() / 8);
                    g.bricks.resize(g.bricks.size() + 8, 0);
                }
                g.bricks[static_cast<std::size_t>(b) * 8 + (z & 7)] |= std::uint64_t{1} << ((y & 7) * 8 + (x & 7));
            }
    return g;
}

// The occluders' triangles as a corner and two edges, made once for all the casts.
struct Triangle {
    float ax, ay, az, e1x, e1y, e1z, e2x, e2y, e2z;
};

std::vector<Triangle> triangles_of(const std::vector<const ModelPart*>& occluders) {
    std::vector<Triangle> out;
    for (const ModelPart* part : occluders) {
        const auto& vs = part->mesh.vertices;
        const auto& ix = part->mesh.indices;
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            const Vec3 A = vs[ix[t]].pos, e1 = vs[ix[t + 1]].pos - A, e2 = vs[ix[t + 2]].pos - A;
            out.push_back({A.x, A.y, A.z, e1.x, e1.y, e1.z, e2.x, e2.y, e2.z});
        }
    }
    return out;
}

// The open fraction above p found with exact ray and triangle tests: 256 directions spread
// evenly over the hemisphere, cosine-weighted, each followed from the bake's start point
// over the bake's span of distances.
// The inner test is written out in plain floats (the operations of cross() and dot() in their
// order): the tests' own code is compiled unoptimised, and the calls cost more than the sums.
float cast_open_fraction(const std::vector<Triangle>& tris, Vec3 p, Vec3 n, const BakeSettings& s) {
    const Vec3 u = normalized(std::fabs(n.y) < 0.9f ? cross(n, Vec3{0, 1, 0}) : cross(n, Vec3{1, 0, 0}));
    const Vec3 v = cross(n, u);
    const Vec3 o = p + n * (1.1f * s.cell);
    const float near = 1.2f * s.cell, reach = s.reach;
    constexpr int side = 16;
    int blocked = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const float a = (float(i) + 0.5f) / side, phi = 6.2831855f * (float(j) + 0.5f) / side;
            const float r = std::sqrt(a);
            const Vec3 d = u * (r * std::cos(phi)) + v * (r * std::sin(phi)) + n * std::sqrt(1.0f - a);
            const float dx = d.x, dy = d.y, dz = d.z;
            bool hit = false;
            for (const Triangle* t = tris.data(), *last = tris.data() + tris.size(); t != last && !hit; ++t) {
                const float qx = dy * t->e2z - dz * t->e2y, qy = dz * t->e2x - dx * t->e2z, qz = dx * t->e2y - dy * t->e2x;
                const float det = t->e1x * qx + t->e1y * qy + t->e1z * qz;
                if (std::fabs(det) < 1e-12f) continue;
                const float wx = o.x - t->ax, wy = o.y - t->ay, wz = o.z - t->az;
                const float b1 = (wx * qx + wy * qy + wz * qz) / det;
                const float kx = wy * t->e1z - wz * t->e1y, ky = wz * t->e1x - wx * t->e1z, kz = wx * t->e1y - wy * t->e1x;
                const float b2 = (dx * kx + dy * ky + dz * kz) / det;
                const float dist = (t->e2x * kx + t->e2y * ky + t->e2z * kz) / det;
                hit = b1 >= 0 && b2 >= 0 && b1 + b2 <= 1 && dist >= near && dist < reach;
            }
            blocked += hit;
        }
    return 1.0f - float(blocked) / float(side * side);
}

}  // namespace

TEST(Bake, RaysMarchedTogetherMeetWhatEachMeetsAlone) {
    // A hollow ball, a slab on block faces and scattered voxels, in a grid whose last blocks
    // are partly outside it.
    const std::int64_t n = 45;
    const float cell = 0.02f;
    const Vec3 origin{-0.3f, 0.1f, 0.25f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<bool> scatter(n * n * n);
    for (std::size_t i = 0; i < scatter.size(); ++i) scatter[i] = unit(rng) < 0.004f;
    BakeGrid g = grid_of(origin, n, cell, 0.7f, [&](int x, int y, int z) {
        const float r = std::hypot(float(x) - 20.5f, float(y) - 22.0f, float(z) - 19.0f);
        return (r > 11.0f && r < 12.5f) || (x >= 32 && x < 40 && y >= 8 && y < 9) || scatter[(z * n + y) * n + x];
    });

    // Starting points inside, near and outside the grid, on block faces and off them; any
    // direction, and directions along the axes and at the edge of counting as parallel.
    std::vector<std::pair<Vec3, Vec3>> rays;
    const float span = float(n) * cell;
    for (int i = 0; i < 3000; ++i) {
        Vec3 s{origin.x + (unit(rng) * 1.2f - 0.1f) * span, origin.y + (unit(rng) * 1.2f - 0.1f) * span,
               origin.z + (unit(rng) * 1.2f - 0.1f) * span};
        if (i % 5 == 0) s.x = origin.x + float(8 * (i % 6)) * cell;
        Vec3 d{unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 2 - 1};
        switch (i % 9) {
            case 0: d = {0, 0, i % 2 ? 1.0f : -1.0f}; break;
            case 1: d.x = 1e-6f; break;
            case 2: d.y = -1e-6f; break;
            case 3: d.z = 0.0f; break;
            default: break;
        }
        rays.push_back({s, normalized(d)});
    }
    for (float reach : {0.7f, 0.05f}) {
        g.reach = reach;
        RayBatch batch;
        for (std::size_t i = 0; i < rays.size(); ++i) batch.add(rays[i].first, rays[i].second, std::uint32_t(i / 2));
        std::vector<std::uint32_t> got(rays.size() / 2, 0), want(rays.size() / 2, 0);
        batch.march(g, got.data());
        for (std::size_t i = 0; i < rays.size(); ++i) want[i / 2] += ray_blocked(g, rays[i].first, rays[i].second);
        EXPECT_EQ(got, want) << reach;
        const auto total = std::accumulate(want.begin(), want.end(), 0u);
        if (reach > 0.5f) {
            EXPECT_GT(total, rays.size() / 10);
            EXPECT_LT(total, rays.size() * 9 / 10);
        }
        // A batch used again starts from nothing.
        batch.clear();
        batch.add(rays[0].first, rays[0].second, 0);
        std::uint32_t one = 0;
        batch.march(g, &one);
        EXPECT_EQ(one, ray_blocked(g, rays[0].first, rays[0].second) ? 1u : 0u);
    }
}

TEST(Bake, AgreesWithExactRayCastsOnPlatesAndBoxes) {
    struct Case {
        const char* name;
        std::vector<ModelPart> parts;
        BakeSettings s;
        double mean, worst;  // the errors allowed: the voxels and the few rays blur edges
    };
    std::vector<Case> cases;
    {
        // A plate under a smaller plate: shade under the roof, light at the rim.
        std::vector<ModelPart> parts{floor_part("floor", 0, 2, 24), floor_part("roof", 0.25f, 1, 12, {0, -1, 0})};
        cases.push_back({"plate under a plate", std::move(parts), settings(0.02f, 1.5f, 48), 0.04, 0.15});
    }
    {
        // A box inside a box whose walls face in, with a reach that sees part of the far walls.
        // A rounded box has its vertices along its edges, which the inner box's shade reaches.
        ModelPart outer = box_part("outer", {0, 0, 0}, {0.45f, 0.4f, 0.45f});
        for (auto& v : outer.mesh.vertices) v.nrm = v.nrm * -1.0f;
        std::vector<ModelPart> parts{std::move(outer), box_part("inner", {0.03f, -0.02f, 0.02f}, {0.25f, 0.2f, 0.25f})};
        cases.push_back({"box inside a box", std::move(parts), settings(0.02f, 0.6f, 48), 0.03, 0.15});
    }
    for (Case& c : cases) {
        std::vector<ModelPart> baked = c.parts;
        bake_occlusion(baked, c.s, 2);
        std::vector<const ModelPart*> occluders;
        for (const ModelPart& p : c.parts) occluders.push_back(&p);
        const std::vector<Triangle> tris = triangles_of(occluders);
        double sum = 0, worst = 0;
        float lo = 1, hi = 0;
        int count = 0;
        for (std::size_t k = 0; k < baked.size(); ++k) {
            const auto& vs = baked[k].mesh.vertices;
            for (std::size_t i = 0; i < vs.size(); i += 3) {
                const float want = cast_open_fraction(tris, vs[i].pos, normalized(vs[i].nrm), c.s);
                const double err = std::fabs(double(vs[i].col.w) - want);
                sum += err;
                worst = std::max(worst, err);
                lo = std::min(lo, want);
                hi = std::max(hi, want);
                ++count;
            }
        }
        // The fixture has both deep shade and lighter places, or agreeing would mean little.
        EXPECT_LT(lo, 0.1f) << c.name;
        EXPECT_GT(hi - lo, 0.3f) << c.name;
        EXPECT_LT(sum / count, c.mean) << c.name;
        EXPECT_LT(worst, c.worst) << c.name;
    }
}

}  // namespace airframe_bake_test
