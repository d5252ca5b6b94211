// The occlusion bake: open fractions, smoothing, the parts that neither block nor get baked,
// and results that do not depend on the number of workers.
#include <cstring>

#include <gtest/gtest.h>

#include "airframe/bake.h"
#include "airframe/primitives.h"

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
    VertexHash hash;
    for (std::uint32_t i = 0; i < 3; ++i) hash[cell_key(vs[i].pos, h)].push_back(i);
    auto out = bake_neighbours_worker(vs, hash, 0, 3, h);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], 0.9f);
    EXPECT_GT(out[0], 0.2f);
    EXPECT_LT(out[0], 0.6f);
    EXPECT_GT(out[1], 0.2f);
    EXPECT_LT(out[1], 0.6f);
    // The joined workers give the values in chunk order.
    std::vector<BakeWorkerHandle> w;
    w.push_back(start_neighbours_worker(vs, hash, 0, 2, h));
    w.push_back(start_neighbours_worker(vs, hash, 2, 1, h));
    EXPECT_EQ(join_bake_workers(std::move(w)), out);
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
