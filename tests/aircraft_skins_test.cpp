// The fuselage skins of the light single, the touring aircraft and the airliner: each part's
// skin band is its rows of the half skin and their mirror, as many points and triangles as
// the stations and the section make, and no triangle of any skin is a sliver.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model_parts.h"

using namespace vz;
using airframe::PartMesh;
using airframe::Vec3;

namespace {

struct Band {
    const char* part;
    std::size_t rows;
};

struct Skin {
    const char* alias;
    std::vector<Band> bands;
    std::size_t points;  // per row of a half
    std::size_t vertices, triangles;
};

// The counts worked from each type's stations and section.
const Skin skins[] = {
    {"c172", {{"cowling", 42}, {"cabin skin", 88}, {"tail cone", 110}}, 73, 35040, 68256},
    {"dr400", {{"cowling", 38}, {"cabin skin", 90}, {"tail cone", 112}}, 65, 31200, 60672},
    {"747", {{"radome", 29}, {"flight deck section", 41}, {"fuselage", 113}, {"tail cone", 81}}, 97, 51216, 99840},
};

bool skin_pattern(const airframe::ModelVertex& v) {
    return v.mat.y == static_cast<float>(airframe::P_FUSE) || v.mat.y == static_cast<float>(airframe::P_COWL);
}

}  // namespace

TEST(FuselageSkins, BandsAreTheHalfSkinsRowsMirrored) {
    for (const Skin& s : skins) {
        std::size_t vertices = 0, triangles = 0;
        for (const Band& b : s.bands) {
            SCOPED_TRACE(std::string(s.alias) + " " + b.part);
            const PartMesh& m = test::named(test::raw_parts_of(s.alias), b.part).mesh;
            const std::size_t n = b.rows * s.points * 2, t = (b.rows - 1) * (s.points - 1) * 2 * 2;
            ASSERT_GE(m.vertices.size(), n);
            ASSERT_GE(m.indices.size(), 3 * t);
            EXPECT_TRUE(std::all_of(m.vertices.begin(), m.vertices.begin() + static_cast<std::ptrdiff_t>(n), skin_pattern));
            EXPECT_TRUE(std::all_of(m.indices.begin(), m.indices.begin() + static_cast<std::ptrdiff_t>(3 * t), [&](auto i) { return i < n; }));
            if (m.indices.size() > 3 * t) {
                EXPECT_GE(m.indices[3 * t], n) << "the band goes on";
            }
            // The mirror half: the same points with x negated, in the same order.
            for (std::size_t i = 0; i < n / 2; i += 97) {
                const Vec3 a = m.vertices[i].pos, c = m.vertices[i + n / 2].pos;
                EXPECT_EQ(c, (Vec3{-a.x, a.y, a.z})) << "vertex " << i;
            }
            vertices += n, triangles += t;
        }
        EXPECT_EQ(vertices, s.vertices) << s.alias;
        EXPECT_EQ(triangles, s.triangles) << s.alias;
    }
}

// A sliver shades as a seam: every skin triangle stands at least a tenth of a millimetre high
// over its longest side.
TEST(FuselageSkins, NoSkinTriangleIsASliver) {
    for (const Skin& s : skins)
        for (const Band& b : s.bands) {
            const PartMesh& m = test::named(test::raw_parts_of(s.alias), b.part).mesh;
            int slivers = 0;
            float lowest = 1e9f;
            for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
                const auto& p = m.vertices[m.indices[t]];
                const auto& q = m.vertices[m.indices[t + 1]];
                const auto& r = m.vertices[m.indices[t + 2]];
                if (!skin_pattern(p) || !skin_pattern(q) || !skin_pattern(r)) continue;
                const float area2 = airframe::length(airframe::cross(q.pos - p.pos, r.pos - p.pos));
                const float longest =
                    std::max({airframe::length(q.pos - p.pos), airframe::length(r.pos - q.pos), airframe::length(p.pos - r.pos)});
                const float height = longest > 0 ? area2 / longest : 0;
                lowest = std::min(lowest, height);
                slivers += height < 1e-4f;
            }
            EXPECT_EQ(slivers, 0) << s.alias << " " << b.part << ": the lowest triangle stands " << lowest * 1e6f << " um";
        }
}
