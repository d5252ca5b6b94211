// The photographed shadows lifted out of the photoreal textures, and the lit walls' hint of
// where the photographer's sun stood.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tiles3d/relight.h"

namespace {

using namespace vz;

std::vector<std::uint8_t> image(std::size_t n, std::array<std::uint8_t, 4> px) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < n; ++i) v.insert(v.end(), px.begin(), px.end());
    return v;
}

float lin(std::uint8_t v) { return relight::srgb_to_linear_table()[v]; }

}  // namespace

TEST(Relight, ImagesTooSmallTooDarkOrEvenAreLeftAsSunlit) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<std::uint8_t> few = image(99, {200, 180, 150, 7});
    for (int i = 0; i < 50; ++i) few.insert(few.end(), {0, 0, 4, 9});  // too dark to judge
    const Case cases[] = {
        {"the grey fallback", image(1, {128, 128, 128, 255})},
        {"99 bright pixels", few},
        {"a uniform grey", image(400, {120, 120, 120, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> px = c.rgba;
        relight::relight_pixels(static_cast<std::uint32_t>(px.size() / 4), 1, px);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            EXPECT_EQ(px[i + 3], 255);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(px[i + k], c.rgba[i + k]);
        }
    }
}

TEST(Relight, ShadowsAreLiftedTowardTheSunlitColourAndMarkedInAlpha) {
    // Sunlit warm pavement and bluish shade of a fifth of its light, in two sizes: with fewer
    // than 201 shadowed pixels the default gains apply, with more the measured ones.
    for (std::size_t shade_n : {150u, 600u}) {
        SCOPED_TRACE(shade_n);
        std::vector<std::uint8_t> px = image(600, {200, 180, 150, 255});
        const auto shade = image(shade_n, {70, 72, 85, 255});
        px.insert(px.end(), shade.begin(), shade.end());
        px.insert(px.end(), {0, 0, 4, 255});  // too dark: left alone
        const auto before = px;
        relight::relight_pixels(static_cast<std::uint32_t>(px.size() / 4), 1, px);
        EXPECT_EQ(px[3], 255) << "sunlit";
        EXPECT_EQ(px[0], 200);
        const std::size_t s = 600 * 4;
        EXPECT_LT(px[s + 3], 20) << "shadowed";
        // Lifted in linear light by the gains (default 5.0, 4.6, 3.8; measured ones between
        // 1.2 and 9.6), the blue least by default.
        const float gr = lin(px[s]) / lin(before[s]), gb = lin(px[s + 2]) / lin(before[s + 2]);
        if (shade_n < 201) {
            EXPECT_NEAR(gr, 5.0f, 0.5f);
            EXPECT_NEAR(gb, 3.8f, 0.4f);
        } else {
            // Measured: the shade comes up to the sunlit pavement's brightness and hue.
            // (Six times at most: the shade here is seven times darker.)
            const float share = lin(px[s + 1]) / lin(180);
            EXPECT_GT(share, 0.75f);
            EXPECT_LT(share, 0.95f);
            EXPECT_GT(gr, 1.2f);
            EXPECT_LT(gr, 9.6f);
            EXPECT_GT(px[s], px[s + 2]) << "warm like the sunlit pavement";
        }
        const std::size_t d = (600 + shade_n) * 4;
        EXPECT_EQ(px[d + 3], 255);
        EXPECT_EQ(px[d + 2], 4);
    }
}

TEST(Relight, WallHintPointsToTheSideLitInThePhotographs) {
    // Walls of 2 m x 2 m facing east (lit) and west (in shade) around a tile whose up is z; a
    // 2 x 1 texture: the left texel lit, the right one shaded.
    const std::vector<std::uint8_t> tex = {200, 200, 200, 255, 60, 60, 60, 0};
    auto walls = [&](int east, int west) {
        std::vector<std::array<float, 3>> pos;
        std::vector<std::array<float, 2>> uv;
        std::vector<std::uint32_t> idx;
        auto wall = [&](float x, float facing, float u) {
            const auto b = static_cast<std::uint32_t>(pos.size());
            // Wound so that the face normal is +x for facing 1, -x for -1.
            pos.push_back({x, 0, 0});
            pos.push_back({x, facing * 2, 0});
            pos.push_back({x, 0, 2});
            for (int k = 0; k < 3; ++k) uv.push_back({u, 0.5f});
            idx.insert(idx.end(), {b, b + 1, b + 2});
        };
        for (int i = 0; i < east; ++i) wall(static_cast<float>(i), 1, 0.25f);
        for (int i = 0; i < west; ++i) wall(static_cast<float>(i), -1, 0.75f);
        return relight::sun_hint(pos, uv, idx, V3{0, 0, 1}, 2, 1, tex);
    };
    const auto few = walls(30, 19);
    for (float v : few) EXPECT_EQ(v, 0.0f) << "49 walls are too few";
    const auto h = walls(30, 20);
    EXPECT_GT(h[0], 0.0f) << "toward the lit east walls";
    EXPECT_NEAR(h[1], 0.0f, 1e-4);
    EXPECT_NEAR(h[2], 0.0f, 1e-4);
    EXPECT_NEAR(h[3], 50 * 4.0f, 1e-3) << "the walls' doubled area";
    // All walls lit alike: no direction, the area still counted.
    const auto even = walls(50, 0);
    EXPECT_NEAR(even[0], 0.0f, 1e-4);
    EXPECT_NEAR(even[3], 200.0f, 1e-3);
}
