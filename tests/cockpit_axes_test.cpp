// The rotation of a panel frame from its right and up axes, in every branch of the formula.
#include <gtest/gtest.h>

#include <cmath>

#include "cockpit/axes.h"

using vz::airframe::Quat;
using vz::airframe::Vec3;
using vz::cockpit::AxisFrame;
using vz::cockpit::quat_from_axes;

namespace {
constexpr float h = 0.70710678f;

void expect_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}
}  // namespace

TEST(CockpitAxes, KnownFramesGiveTheirQuaternions) {
    struct Case {
        Vec3 x, y;
        Quat q;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, h, h}},    // a quarter turn about Z
        {{1, 0, 0}, {0, 0, 1}, {h, 0, 0, h}},     // a quarter turn about X, z = (0, -1, 0)
        {{-1, 0, 0}, {0, 1, 0}, {0, 1, 0, 0}},    // half a turn about Y
        {{1, 0, 0}, {0, -1, 0}, {1, 0, 0, 0}},    // half a turn about X
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1, 0}},   // half a turn about Z
    };
    for (const Case& c : cases) {
        Quat q = quat_from_axes(AxisFrame{{5, 6, 7}, c.x, c.y});
        EXPECT_NEAR(q.x, c.q.x, 1e-6f);
        EXPECT_NEAR(q.y, c.q.y, 1e-6f);
        EXPECT_NEAR(q.z, c.q.z, 1e-6f);
        EXPECT_NEAR(q.w, c.q.w, 1e-6f);
    }
}

// Tilted frames that fall into each of the four branches turn X, Y and Z onto x, y and x × y,
// with a unit result.
TEST(CockpitAxes, TheRotationCarriesTheAxesInEveryBranch) {
    const Vec3 ups[] = {{0.1f, 0.95f, 0.3f}, {0.2f, -0.3f, 0.9f}, {-0.7f, 0.1f, -0.7f}, {0.3f, -0.9f, -0.2f}};
    const Vec3 rights[] = {{0.9f, 0.1f, -0.2f}, {-0.95f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.97f}, {0.2f, 0.3f, -0.9f}};
    for (Vec3 r : rights) {
        for (Vec3 u : ups) {
            // Gram-Schmidt: the up axis at right angles to the right axis.
            Vec3 x = vz::airframe::normalized(r);
            float d = u.x * x.x + u.y * x.y + u.z * x.z;
            Vec3 y = vz::airframe::normalized({u.x - d * x.x, u.y - d * x.y, u.z - d * x.z});
            Vec3 z = vz::airframe::cross(x, y);
            Quat q = quat_from_axes({{}, x, y});
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
            expect_near(vz::airframe::rotate(q, {1, 0, 0}), x, "x");
            expect_near(vz::airframe::rotate(q, {0, 1, 0}), y, "y");
            expect_near(vz::airframe::rotate(q, {0, 0, 1}), z, "z");
        }
    }
}
