// The clock of a run of scripted shots in the real frame step: held until the scenery in view
// has come, then started with what eases by time alone already settled.
#include <cmath>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "frame_runner.h"
#include "gl_fixture.h"
#include "main/app.h"
#include "main/frame/camera.h"
#include "main/frame/render_handoff.h"
#include "main/frame/scenery_arrival.h"
#include "main/scene/cockpit_view.h"
#include "render/render.h"
#include "render/view.h"
#include "settings.h"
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

// Nobody sees the frames that wait for the scenery: over the worldbox town most of them step the
// streaming without a picture, which a software renderer takes seconds to draw. Once the scenery
// in view is in, the frames are drawn again, and the clock starts only after a run of them, so
// that the first shot is drawn as in a run that drew every frame.
TEST(ScriptedShotsClock, TheWaitDrawsFewPicturesAndTheClockStartsAfterSettledOnes) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--graphics", "low", "--weather", "clear", "--aircraft", "c172", "--time", "12", "--lat",
                                      "53.5515", "--lon", "13.2608", "--alt", "140", "--heading", "0", "--max-zoom", "14",
                                      "--shot", "unused.png@5"},
                             .worldbox = true,
                             // Slow frames: the town's tiles take many seconds of the program's
                             // clock to come, however quick the computer.
                             .frame_step = 0.05,
                             .width = 160,
                             .height = 90});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::main::AppState& s = r.s();
    struct Step {
        bool pictured, in;
        double at;
        std::uint32_t settled;
    };
    std::vector<Step> steps;
    ASSERT_TRUE(r.wait_for(
        [&] {
            steps.push_back({s.render_frame.pictured, s.arrival.in, s.real_seconds, s.arrival.settled_pictures});
            return s.arrival.script_clock;
        },
        240));
    ASSERT_GT(steps.size(), vz::main::settling_pictures + 2);
    // The frames before the clock's first one that waited for the scenery: all drawn in the
    // wait's first seconds, then few pictures among them, yet one at least every few seconds.
    int waited = 0, unseen = 0;
    double last_picture = -1;
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
        if (steps[i].pictured) last_picture = steps[i].at;
        if (steps[i].in) continue;
        if (steps[i].at - s.arrival.flight_start < vz::main::pictured_wait_s) {
            EXPECT_TRUE(steps[i].pictured) << "frame " << i << " in the wait's first seconds";
            continue;
        }
        ++waited;
        if (!steps[i].pictured) {
            ++unseen;
            EXPECT_LT(steps[i].at - last_picture, vz::main::unseen_picture_every_s) << "frame " << i;
        }
    }
    EXPECT_GT(waited, 10) << "the scenery came at once: nothing was waited for";
    EXPECT_GT(unseen, waited / 2) << unseen << " of " << waited << " waiting frames without a picture";
    // The clock's first frame is drawn with the scenery in, and so is the first of the settling
    // ones before it. Between them the view may lose the scenery for a frame while it takes in
    // finer ground; those frames are drawn and counted all the same.
    EXPECT_TRUE(steps.back().pictured && steps.back().in) << "the clock's first frame";
    std::size_t first_settling = steps.size() - 1;
    while (first_settling > 0 && steps[first_settling - 1].settled > 0) --first_settling;
    ASSERT_LT(first_settling, steps.size() - 1) << "the clock started with no settling pictures";
    EXPECT_GE(steps.size() - 1 - first_settling, vz::main::settling_pictures);
    EXPECT_TRUE(steps[first_settling].in) << "the settling began without the scenery";
    for (std::size_t i = first_settling; i < steps.size(); ++i)
        EXPECT_TRUE(steps[i].pictured) << steps.size() - 1 - i << " frames before the clock's first";
    // From then on every frame is drawn.
    for (int i = 0; i < 5; ++i) {
        r.frame();
        EXPECT_TRUE(s.render_frame.pictured);
    }
}

// Standing on an airfield the view keeps taking in finer ground and fading in tiles, so that
// the scenery in view is in on one frame and not on the next: once begun, the settling pictures
// go on being drawn and counted, and a frame that lost the scenery does not begin them again
// (which held a ground start's clock for minutes).
TEST(ScriptedShotsClock, SettlingIsNotBegunAgainByAFrameThatLostTheScenery) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--alt", "1500", "--shot", "unused.png@600"}});
    ASSERT_TRUE(r.started()) << r.failure();
    vz::main::AppState& s = r.s();
    ASSERT_TRUE(r.wait_for([&] { return s.arrival.script_clock; }, 120));
    // As after a long wait that drew few of its frames.
    vz::main::SceneryArrival& a = s.arrival;
    a.script_clock = false;
    a.flight_start = s.real_seconds - 2 * vz::main::unseen_picture_every_s;
    a.last_picture = s.real_seconds;
    a.waited_frames = 100, a.waited_pictures = 10, a.settled_pictures = 0;
    for (std::uint32_t k = 0; k < vz::main::settling_pictures; ++k) {
        a.in = k % 2 == 0;
        EXPECT_TRUE(vz::main::picture_frame(s)) << "settling frame " << k << " not drawn";
        EXPECT_EQ(a.settled_pictures, k + 1) << "settling frame " << k;
    }
}


// The frames that wait without a picture go on with a shore field whose terrain masks a picture
// drew, so that the pictures settling before the clock starts draw it made and carry none of its
// steps (most of a second each on a software renderer). A field not yet seeded, or one made,
// waits for a picture: its seed draws the terrain.
class ScriptedShotsUnseenFrames : public vz::test::RendererSuite {};

TEST_F(ScriptedShotsUnseenFrames, BuildOnASeededShoreFieldAndBeginNone) {
    vz::main::AppState s;
    vz::settings::apply_preset(s.graphics, vz::settings::GraphicsLevel::Low);
    s.flying = true;
    s.render_frame.screens_compiled = {true, true};
    vz::render::CameraView cam;
    cam.position = {0, 0, vz::geo::earth_radius + 1500};
    s.render_frame.flight_camera = cam;
    s.renderer = std::move(renderer);
    vz::render::ShoreState& shore = s.renderer->shore_field;
    const vz::V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    struct Case {
        const char* what;
        bool valid, building;
        std::uint32_t step, idle;
        int frames;
        bool made;  // the field is made and no other begun
        std::uint32_t step_after, idle_after;
    };
    const Case cases[] = {
        {"masks drawn: the nine compute steps", false, true, 1, 0, 9, true, 0, 0},
        {"a rebuild's masks drawn over a field in use", true, true, 1, 0, 9, true, 0, 0},
        {"halfway", false, true, 5, 0, 2, false, 7, 0},
        {"not yet seeded", false, true, 0, 0, 3, false, 0, 0},
        {"made and due for a rebuild", true, false, 0, vz::render::shore_idle_frames, 3, true, 0, vz::render::shore_idle_frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shore = {};
        shore.anchored = true;
        shore.anchor = shore.current = shore.next = vz::render::local_frame(eye);
        shore.valid = c.valid, shore.building = c.building, shore.step = c.step, shore.idle = c.idle;
        for (int k = 0; k < c.frames; ++k) vz::main::render_handoff(s, nullptr, false);
        EXPECT_EQ(shore.valid && !shore.building, c.made);
        EXPECT_EQ(shore.step, c.step_after);
        EXPECT_EQ(shore.idle, c.idle_after);
    }
    renderer = std::move(s.renderer);
}
