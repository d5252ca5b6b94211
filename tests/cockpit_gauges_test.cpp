// The cockpit's instrument readings (lights' flashes, the compass and power slot) and the
// sky-visibility table the cockpit view's exposure reads.
#include <cmath>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "main/app.h"
#include "main/cockpit_gauges.h"
#include "main/flight_panel.h"
#include "main/guidance_cues.h"
#include "main/instruments.h"
#include "plane/plane.h"
#include "render/skyvis.h"

using namespace vz;

TEST(CockpitGauges, FlashesAndTheCompassSlot) {
    struct Flash {
        double t;
        float strobe;
    };
    for (const Flash& f : {Flash{0.03, 1}, Flash{0.18, 1}, Flash{0.1, 0}, Flash{1.33, 1}, Flash{-1.27, 1}})
        EXPECT_EQ(main::strobe_flash(f.t), f.strobe) << f.t;
    EXPECT_NEAR(main::beacon_flash(0.15 / 1.1), 1.0f, 1e-5f);
    EXPECT_EQ(main::beacon_flash(0.5 / 1.1), 0.0f);

    main::AppState s;
    s.flight.spec = aircraft::find_spec("c172");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
    s.screens.instruments.compass_heading = -10;
    s.screens.instruments.airspeed_kt = 87;
    s.sim_seconds = 0.03;
    s.flight.aircraft->bus_volts = 28;
    s.flight.aircraft->master_switch = true;
    main::CockpitGauges g = main::instruments(s, 0);
    EXPECT_FLOAT_EQ(g[0][0], 87);
    EXPECT_FLOAT_EQ(g[5][0], 1350);
    EXPECT_EQ(g[5][1], 1.0f);
    s.flight.aircraft->master_switch = false;
    g = main::instruments(s, 0);
    EXPECT_FLOAT_EQ(g[5][0], 350) << "unpowered: the bare card";
    EXPECT_EQ(g[5][1], 0.0f);
    EXPECT_EQ(g[5][2], 0.0f);
}

TEST(CockpitGauges, TheCockpitAndThePanelWindowShowTheSameNeedles) {
    main::AppState s;
    s.flight.spec = aircraft::find_spec("c172");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0.7, 0.5, 450, 0.6, 50);
    main::InstrumentState& st = s.screens.instruments;
    main::reset_instruments(st, *s.flight.aircraft);
    st.tachometer = 700;  // idling: the needle quivers
    st.clock = 0.37;
    st.fuel_gauges = {-0.5, 10};
    st.heading_offset = 12;
    const main::CockpitGauges g = main::instruments(s, 100);
    const panel::PanelSnapshot p = main::panel_snapshot(s);
    const route::GuidanceCues c = route::guidance_cues(st, *s.flight.aircraft);
    EXPECT_NE(c.rpm, st.tachometer);
    EXPECT_FLOAT_EQ(g[2][0], static_cast<float>(c.rpm));
    EXPECT_FLOAT_EQ(static_cast<float>(p.rpm), g[2][0]);
    EXPECT_EQ(g[2][2], 0.0f);
    EXPECT_EQ(p.fuel_left, 0.0);
    EXPECT_FLOAT_EQ(g[0][3], static_cast<float>(c.heading));
    EXPECT_FLOAT_EQ(static_cast<float>(p.heading), g[0][3]);
    EXPECT_FLOAT_EQ(static_cast<float>(p.pitch), g[1][0]);
    // The compass rides in one float with the 1000 of the power flag: a ten-thousandth of a degree.
    EXPECT_NEAR(p.compass, std::fmod(c.compass, 360.0), 1e-3);
}

namespace {
bool never(std::array<float, 3>, std::array<float, 3>) { return false; }
// Blocked only straight behind (within a cell's width of the tail).
bool behind(std::array<float, 3>, std::array<float, 3> d) { return d[2] > 0.99f; }
}  // namespace

TEST(SkyVisibility, TableAndLookup) {
    const std::vector<float> open = skyvis::build_table(&never, {0, 0, 0});
    ASSERT_EQ(open.size(), 48u * 96u);
    for (float v : open) ASSERT_EQ(v, 0.0f);
    const std::vector<float> tail = skyvis::build_table(&behind, {0, 0, 0});
    // Straight behind lies between the last column and the first: the wrap interpolates them.
    const float back = skyvis::lookup(tail, {0, 0, 1});
    EXPECT_GT(back, 0.2f);
    EXPECT_NEAR(skyvis::lookup(tail, {0, 0, -1}), 0.0f, 1e-6f);
    // Straight up and down read the first and last rows without leaving the table.
    for (float y : {1.0f, -1.0f}) {
        const float v = skyvis::lookup(tail, {0, y, 0});
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << y;
    }
}
