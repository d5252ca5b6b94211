// What the flown aircraft's parts are posed from: the air at its height (density and Mach
// number, which decide the buffet near the limits and drive the inlets) and its ailerons'
// hinges, read from the aircraft state as the frame draws it.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airframe/poses.h"
#include "main/scene/aircraft_draw.h"
#include "model_parts.h"
#include "plane/plane.h"

namespace {

using namespace vz;

const aircraft::Spec& type(std::string_view name) {
    const aircraft::Spec* s = aircraft::find_spec(name);
    EXPECT_NE(s, nullptr) << name;
    return *s;
}

// Level flight in still air at a height (m) and a Mach number.
plane::AircraftState flying(const aircraft::Spec& spec, double altitude, double mach) {
    const double t = 288.15 - 0.0065 * std::min(altitude, 11000.0);
    plane::AircraftState a = plane::new_aircraft_state(spec, 0.5, 0.5, altitude, 0, mach * std::sqrt(401.87 * t));
    a.wind = a.gust = {};
    return a;
}

TEST(PoseInputs, CruiseLeavesTheSurfacesStillAndOnlyThePlacardsShakeThem) {
    struct Case {
        const char* type;
        double altitude, mach;
        bool shakes;
    } cases[] = {
        {"747", 10668, 0.85, false},     {"747", 10668, 0.97, true},  // beyond its Mach limit
        {"concorde", 17000, 2.0, false}, {"sr71", 24000, 3.2, false},
        {"sr71", 24000, 3.45, true},     {"c172", 0, 0.3, true},      // beyond its never-exceed speed
    };
    for (const Case& c : cases) {
        const aircraft::Spec& spec = type(c.type);
        const plane::AircraftState a = flying(spec, c.altitude, c.mach);
        const airframe::PoseInputs in = main::pose_inputs(a, spec);
        const std::string what = std::string(c.type) + " at Mach " + std::to_string(c.mach);
        EXPECT_NEAR(in.mach, c.mach, 1e-9) << what;
        EXPECT_NEAR(in.air_density, plane::standard_atmosphere(c.altitude).density, 1e-9) << what;
        if (c.shakes) EXPECT_GT(airframe::buffet_amount(in), 0.01f) << what;
        else EXPECT_EQ(airframe::buffet_amount(in), 0.0f) << what;
    }
}

TEST(PoseInputs, TheInletSpikesFollowTheMachNumber) {
    const aircraft::Spec& spec = type("sr71");
    const auto& parts = test::raw_parts_of("sr71");
    const auto spike = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.name == "left spike"; });
    ASSERT_NE(spike, parts.end());
    const auto index = static_cast<std::size_t>(spike - parts.begin());
    auto moved_aft = [&](double mach) {
        const auto poses = airframe::part_poses(main::pose_inputs(flying(spec, 24000, mach), spec), parts);
        return airframe::mat_apply(poses[index], spike->pivot).z - spike->pivot.z;
    };
    EXPECT_EQ(moved_aft(0.9), 0.0f);
    EXPECT_GT(moved_aft(2.4), 0.1f);
    EXPECT_LT(moved_aft(2.4), 0.6f);
    EXPECT_NEAR(moved_aft(3.2), 0.66f, 1e-4f);
}

TEST(PoseInputs, AnAileronOnABrokenHingeFlapsWhateverTheStick) {
    const aircraft::Spec& spec = type("c172");
    plane::AircraftState a = flying(spec, 1000, 0.15);
    a.damage.aileron[0] = 0.5f;  // left: the hinge broke
    const airframe::ControlTerm left{.channel = 0, .k = -1, .gain = 0.3f}, right{.channel = 0, .k = 1, .gain = 0.3f};
    auto value = [&](const airframe::ControlTerm& term, double roll) {
        a.roll_cmd = roll;
        const airframe::PoseInputs in = main::pose_inputs(a, spec);
        return airframe::control_term_value(airframe::make_pose_context(in), term);
    };
    EXPECT_EQ(value(left, 1), value(left, -1));
    EXPECT_NEAR(value(left, 1), 0.55f, 0.14f + 1e-6f);
    EXPECT_FLOAT_EQ(value(right, 1), -0.3f);  // the sound one follows the stick
    EXPECT_FLOAT_EQ(value(right, -1), 0.3f);
}

}  // namespace
