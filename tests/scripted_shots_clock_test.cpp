// The clock of a run of scripted shots in the real frame step: held until the scenery in view
// has come, then started with what eases by time alone already settled.
#include <cmath>

#include <gtest/gtest.h>

#include "frame_runner.h"
#include "main/frame/camera.h"
#include "main/frame/scenery_arrival.h"
#include "main/scene/cockpit_view.h"
#include "render/view.h"
#include "world/world.h"

// From the cockpit at noon the kept exposure would ease over a second from where it starts; the
// frames that waited for the scenery held it there. On the clock's first frame it stands where a
// long wait would have eased it, so a shot at 0 s is exposed as one taken seconds later.
TEST(ScriptedShotsClock, StartsWithTheCockpitExposureSettled) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--cockpit", "--time", "12", "--alt", "1500", "--shot",
                                      "unused.png@0.5"}});
    ASSERT_TRUE(r.started()) << r.failure();
    vz::main::AppState& s = r.s();
    const float initial = s.camera_state.exposure;
    ASSERT_TRUE(r.wait_for([&] { return s.arrival.script_clock; }, 120));
    ASSERT_EQ(s.wall_clock, 0.0);
    ASSERT_TRUE(vz::main::cockpit_exposure_applies(s));
    const float kept = s.camera_state.exposure;
    vz::main::update_cockpit_exposure(s, 60);
    EXPECT_NEAR(kept, s.camera_state.exposure, 1e-4);
    EXPECT_GT(std::abs(kept - initial), 0.05f) << "the exposure still stands where it starts";
}

// A root of the terrain still to come holds the arrival where it can be seen, having no parent
// to stand in for it; one beyond the horizon is not in the picture and does not.
TEST(ScriptedShotsClock, ARootStillToComeHoldsTheArrivalOnlyWithinTheHorizon) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--lat", "45", "--lon", "2", "--alt", "1500"}});
    ASSERT_TRUE(r.started()) << r.failure();
    vz::main::AppState& s = r.s();
    ASSERT_TRUE(r.wait_for([&] { return s.flying && s.arrival.in; }, 120)) << r.log_text();
    vz::world::World& w = *s.world;
    struct Case {
        vz::TileId root;
        bool holds;
        const char* what;
    };
    const Case cases[] = {{{2, 2, 1}, true, "under the aircraft"},
                          {{2, 1, 1}, true, "160 km to the west"},
                          {{2, 2, 0}, false, "north of 66.5 degrees, beyond the horizon"},
                          {{2, 0, 2}, false, "on the far side of the Earth"}};
    ++w.in_flight;  // its job is out
    for (const Case& c : cases) {
        vz::world::TerrainSlot& slot = w.terrain[c.root];
        const vz::world::SlotState kept = slot.state;
        slot.state = vz::world::SlotState::Pending;
        EXPECT_EQ(vz::main::scenery_in_view(s), !c.holds) << c.what;
        slot.state = kept;
    }
    EXPECT_TRUE(vz::main::scenery_in_view(s)) << "nothing else holds it";
}

// In a bank the pilot's head leans towards the horizon over a second; the frames that waited
// for the scenery held it upright. The clock's first frame is drawn with the head leaned as far
// as a long wait would have leaned it, so a shot at 0 s frames the cockpit as one taken later.
TEST(ScriptedShotsClock, StartsWithTheHeadLeanedIntoTheBank) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--cockpit", "--time", "12", "--alt", "1500", "--hold", "600",
                                      "--hold-controls", "0,0,0,0,30", "--shot", "unused.png@0"}});
    ASSERT_TRUE(r.started()) << r.failure();
    vz::main::AppState& s = r.s();
    ASSERT_TRUE(r.wait_for([&] { return s.arrival.script_clock; }, 120));
    ASSERT_EQ(s.wall_clock, 0.0);
    ASSERT_TRUE(s.render_frame.flight_camera);
    const vz::render::CameraView drawn = *s.render_frame.flight_camera;
    const double lean = s.camera_state.head_tilt;
    vz::main::place_camera(s, 60);
    const vz::render::CameraView later = *s.render_frame.flight_camera;
    EXPECT_GT(std::abs(lean), 0.05) << "the bank does not lean the head";
    EXPECT_NEAR(lean, s.camera_state.head_tilt, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn.up[k], later.up[k], 1e-6) << "the drawn view's up, axis " << k;
}
