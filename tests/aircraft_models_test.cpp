// Building the flown type's model, keeping the types flown before, and taking over a build
// started in the background.
#include <atomic>

#include <gtest/gtest.h>

#include "aircraft/c172/mod.h"
#include "main/aircraft_models.h"
#include "main/app.h"

using namespace vz;

namespace {

std::atomic<int> builds_a{0}, builds_b{0};

airframe::AircraftModel one_part(const char* name) {
    airframe::AircraftModel m;
    airframe::ModelPart p;
    p.name = name;
    p.mesh.vertices.resize(3);
    p.mesh.tri(0, 1, 2);
    m.parts.push_back(std::move(p));
    return m;
}

aircraft::Spec counted(const char* name, airframe::AircraftModel (*build)()) {
    aircraft::Spec s;
    s.name = name;
    s.build = build;
    s.chase_distance = name[0] == 'A' ? 11 : 33;
    return s;
}

const aircraft::Spec& type_a() {
    static const aircraft::Spec s = counted("A", [] { ++builds_a; return one_part("a"); });
    return s;
}
const aircraft::Spec& type_b() {
    static const aircraft::Spec s = counted("B", [] { ++builds_b; return one_part("b"); });
    return s;
}

}  // namespace

TEST(AircraftModels, SwitchingBuildsEachTypeOnceAndCachesTheOther) {
    builds_a = builds_b = 0;
    main::AppState s;
    main::switch_aircraft(s, type_a());
    ASSERT_TRUE(s.flight.model);
    EXPECT_EQ(s.flight.model->parts.front().name, "a");
    EXPECT_EQ(s.chase_distance, 11);
    auto model_a = s.flight.model;

    s.autopilot.heading_bug = 123;
    main::switch_aircraft(s, type_a());  // already flown: nothing at all, not even the reset
    EXPECT_EQ(s.autopilot.heading_bug, 123);

    main::switch_aircraft(s, type_b());
    EXPECT_EQ(s.flight.spec, &type_b());
    EXPECT_EQ(s.flight.model->parts.front().name, "b");
    EXPECT_EQ(s.chase_distance, 33);
    EXPECT_EQ(s.autopilot.heading_bug, 0);
    main::switch_aircraft(s, type_a());
    EXPECT_EQ(s.flight.model, model_a) << "the cached model comes back unchanged";
    EXPECT_EQ(builds_a, 1);
    EXPECT_EQ(builds_b, 1);
    ASSERT_EQ(s.models.cached.size(), 1u);
    EXPECT_EQ(s.models.cached.front().spec, &type_b());
}

TEST(AircraftModels, TakesOverABackgroundBuildInsteadOfStartingAnother) {
    builds_a = builds_b = 0;
    main::AppState s;
    main::switch_aircraft(s, type_a());
    main::start_background_build(s, type_b());
    main::start_background_build(s, type_b());  // already building
    main::start_background_build(s, type_a());  // flown
    EXPECT_EQ(s.models.pending.size(), 1u);
    main::switch_aircraft(s, type_b());
    EXPECT_EQ(builds_b, 1);
    EXPECT_TRUE(s.models.pending.empty());
    EXPECT_EQ(s.flight.model->parts.front().name, "b");
}

TEST(AircraftModels, FailedBackgroundBuildIsBuiltAgainHere) {
    static std::atomic<int> tries{0};
    static const aircraft::Spec failing = counted("F", [] {
        if (tries++ == 0) throw std::runtime_error("out of luck");
        return one_part("f");
    });
    main::AppState s;
    main::start_background_build(s, failing);
    main::switch_aircraft(s, failing);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(s.flight.model->parts.front().name, "f");
}

TEST(AircraftModels, TheLightSingleStartsWithItsBuiltModel) {
    const aircraft::Spec* c172 = aircraft::find_spec("c172");
    ASSERT_NE(c172, nullptr);
    EXPECT_EQ(c172->build, &aircraft::c172::build);
    // A type without a build function of its own has no parts yet.
    aircraft::Spec bare;
    EXPECT_TRUE(main::build_aircraft_model(bare).parts.empty());
}
