// The roof colour read from the tile's satellite picture: a trimmed mean of a few pixels inside
// the outline, without tree canopy and cast shadow, or a grey of its brightness when too little
// of the roof shows.
#include <gtest/gtest.h>

#include "buildings/style.h"

using namespace vz::buildings;

namespace {
constexpr int side = 512;

// A tile picture of one colour, its west half (columns below `split`) another.
TileFrame picture(Rgb east, Rgb west = {}, int split = 0) {
    TileFrame f;
    f.extent = 4096;
    f.atlas.assign(std::size_t{side} * side * 4, 255);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const Rgb& c = col < split ? west : east;
            std::size_t at = (std::size_t(row) * side + col) * 4;
            for (int k = 0; k < 3; ++k) f.atlas[at + k] = c[k];
        }
    return f;
}
}  // namespace

TEST(RoofColour, TrimmedMeanOfTheRoofWithoutCanopyOrShadow) {
    const std::vector<Pt> square = {{1000, 1000}, {3000, 1000}, {3000, 3000}, {1000, 3000}};
    struct Case {
        const char* what;
        TileFrame frame;
        std::vector<Pt> ring;
        Pt centroid;
        Rgb expect;
    };
    // Corner pixel (0, 0) in a blue that is neither canopy nor shadow.
    TileFrame corner = picture({40, 90, 30});
    for (int k = 0; k < 3; ++k) corner.atlas[std::size_t(k)] = Rgb{90, 90, 200}[std::size_t(k)];
    const Case cases[] = {
        {"a red tile roof", picture({200, 80, 60}), square, {2000, 2000}, {200, 80, 60}},
        // Every sample dark green: the grey of its brightness, (40 + 90 + 30) / 3.
        {"all canopy", picture({40, 90, 30}), square, {2000, 2000}, {53, 53, 53}},
        // The western samples fall in a black cast shadow and are dropped.
        {"half in shadow", picture({180, 170, 160}, {0, 0, 0}, 250), square, {2000, 2000}, {180, 170, 160}},
        {"no ring: the centroid pixel", picture({120, 110, 130}), {}, {2000, 2000}, {120, 110, 130}},
        {"no ring over canopy: its grey", picture({40, 90, 30}), {}, {2000, 2000}, {53, 53, 53}},
        // Points outside the tile clamp to its border pixels.
        {"beyond the north-west corner", corner, {}, {-50, -80}, {90, 90, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sample_roof_colour(c.frame, c.ring, c.centroid), c.expect);
    }
}

// A trimmed mean, not a plain one: a quarter of bright outliers at either end leaves the middle.
TEST(RoofColour, OutliersAtEitherEndAreTrimmed) {
    // Twelve ring points on a line west to east: samples at 0.15, 0.4, 0.65 of the way out.
    TileFrame f = picture({100, 100, 100}, {250, 250, 250}, 100);
    std::vector<Pt> ring;
    for (int i = 0; i < 3; ++i) ring.push_back({0, 2000});       // 9 samples to the west, some over 250
    for (int i = 0; i < 9; ++i) ring.push_back({4000, 2000});    // 27 to the east at 100
    Rgb r = sample_roof_colour(f, ring, {2000, 2000});
    EXPECT_EQ(r, (Rgb{100, 100, 100}));
}
