// The one standard atmosphere, and the shaders' copies of shared constants.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/atmosphere.h"
#include "render/shaders.h"
#include "weather/vec.h"

namespace {

using namespace vz;

TEST(CoreAtmosphere, DensityPressureAndSoundSpeedFollowTheStandardTable) {
    struct Row {
        double h, sigma, delta, sound;
    };
    // Published standard-atmosphere figures; -1000 m reads as -500 m.
    for (Row r : {Row{0, 1.0, 1.0, 340.29}, {-1000, 1.0489, 1.0607, 342.21}, {-500, 1.0489, 1.0607, 342.21},
                  {5000, 0.6009, 0.5331, 320.53}, {11000, 0.2971, 0.2234, 295.07}, {20000, 0.0719, 0.0540, 295.07}}) {
        // Names the height in any failure, since all rows share the same checks.
        SCOPED_TRACE(r.h);
        EXPECT_NEAR(atmosphere::density_ratio(r.h), r.sigma, 2e-4);
        EXPECT_NEAR(atmosphere::pressure_ratio(r.h), r.delta, 2e-4);
        EXPECT_NEAR(atmosphere::sound_speed(r.h), r.sound, 0.02);
        EXPECT_DOUBLE_EQ(atmosphere::density(r.h), 1.225 * atmosphere::density_ratio(r.h));
    }
    // No step at the tropopause.
    EXPECT_NEAR(atmosphere::density_ratio(10999.999), atmosphere::density_ratio(11000.001), 1e-7);
    // The heights lie a millimetre either side of 11 km, so a mismatch between the formulas below
    // and above it would show as a jump.
    EXPECT_NEAR(atmosphere::pressure_ratio(10999.999), atmosphere::pressure_ratio(11000.001), 1e-7);
}

TEST(CoreAtmosphere, ShadersCloudSphereIsTheWeathersOne) {
    const std::string text(render::shaders::text("cloudfield.glsl"));
    ASSERT_FALSE(text.empty());
    // Captures the decimal number that multiplies normalize(pp). The number needs a decimal point
    // to match, so a copy written as a plain integer would not be found.
    const std::regex sphere(R"(normalize\(pp\)\s*\*\s*([0-9]+\.[0-9]*))");
    int found = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), sphere), end; it != end; ++it, ++found)
        EXPECT_EQ(std::stod((*it)[1].str()), weather::cloud_radius_km) << it->str();
    // Without this count the test would pass with nothing compared if the shader's wording changed
    // and the pattern no longer matched.
    EXPECT_GE(found, 2);  // cloud space and the cloud lattice
}

}  // namespace
