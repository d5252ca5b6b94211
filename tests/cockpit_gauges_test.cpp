// The cockpit's instrument readings (lights' flashes, the compass and power slot) and the
// sky-visibility table the cockpit view's exposure reads.
#include <cmath>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "main/app.h"
#include "main/scene/cockpit_gauges.h"
#include "main/screens/flight_panel.h"
#include "main/screens/guidance_cues.h"
#include "main/scene/instruments.h"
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

// A jet's engine and air-data readings, and the panel window's glass displays reading the same.
TEST(CockpitGauges, AJetsExhaustTemperatureAndTotalAirTemperature) {
    main::AppState s;
    s.flight.spec = aircraft::find_spec("fa18");
    ASSERT_NE(s.flight.spec, nullptr);
    ASSERT_EQ(s.flight.spec->id, 2u);  // idle 400 °C, rise 380 °C
    // 12,000 m up at Mach 0.8: -56.5 °C outside, -28.8 °C total.
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0.7, 0.5, 12000, 0.6, 0.8 * 295.0680184296495);
    plane::AircraftState& a = *s.flight.aircraft;
    a.wind = a.gust = {0, 0, 0};
    struct Case {
        bool running;
        double n1, egt;
    } cases[] = {{false, 0.9, -56.5}, {true, 0.15, 400}, {true, 1.02, 780}, {true, 0.075, -56.5 + 0.5 * (400 + 56.5)}};
    for (const Case& c : cases) {
        a.engine_running = c.running;
        a.spool = c.n1;
        const main::CockpitGauges g = main::instruments(s, 100);
        const panel::PanelSnapshot p = main::panel_snapshot(s);
        SCOPED_TRACE(c.n1);
        EXPECT_NEAR(g[2][1], c.egt, 0.05);
        EXPECT_FLOAT_EQ(static_cast<float>(p.egt), g[2][1]);
        EXPECT_NEAR(p.n1, c.n1 * 100, 1e-4);
        EXPECT_NEAR(g[3][0], 0.8, 1e-4);
        EXPECT_NEAR(g[3][3], -28.8, 0.05);
        EXPECT_FLOAT_EQ(static_cast<float>(p.outside_temperature), g[3][3]);
        EXPECT_FLOAT_EQ(static_cast<float>(p.fuel_flow), g[2][2]);
    }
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
