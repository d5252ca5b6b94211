// The flight plan's rows: the cruise altitude's steps and limits by powerplant, the autopilot's
// altitude select following it, the descent point, and clearing the plan.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "autopilot.h"
#include "frame_runner.h"
#include "main/frame/world_frame.h"
#include "main/app.h"
#include "main/screens/plan_rows.h"
#include "route.h"
#include "screen_fixture.h"

namespace {

const vz::aircraft::Spec& spec(const char* id) {
    const vz::aircraft::Spec* s = vz::aircraft::find_spec(id);
    EXPECT_NE(s, nullptr) << id;
    return *s;
}

vz::route::Route route_at(double cruise_ft, double destination_m = 0) {
    vz::route::Route r;
    r.waypoints.resize(2);
    r.waypoints.back().elevation = destination_m;
    r.cruise_altitude = cruise_ft;
    return r;
}

TEST(CruiseRow, StepsAndLimitsByPowerplant) {
    struct Case {
        const char* type;
        double from;
        int direction;
        double want;
    };
    const Case cases[] = {
        {"c172", 8500, +1, 9000},  {"c172", 8500, -1, 8000},   {"c172", 1500, -1, 1500},  {"c172", 1800, -1, 1500},
        {"c172", 44800, +1, 45000}, {"c172", 45000, +1, 45000}, {"b747", 35000, +1, 36000}, {"b747", 35000, -1, 34000},
        {"b747", 44500, +1, 45000}, {"b747", 2000, -1, 1500},   {"b747", 1500, -1, 1500},   {"fa18", 20000, +1, 21000},
    };
    for (const Case& c : cases) {
        vz::route::Route r = route_at(c.from);
        vz::autopilot::Autopilot ap;
        vz::main::step_cruise(spec(c.type), r, ap, c.direction);
        EXPECT_EQ(r.cruise_altitude, c.want) << c.type << " from " << c.from << " by " << c.direction;
    }
}

// The altitude select follows the cruise it was set to, except while the autopilot holds
// that very altitude; a select set elsewhere stays.
TEST(CruiseRow, TheAltitudeSelectFollowsUnlessTheAutopilotHoldsIt) {
    struct Case {
        const char* what;
        bool engaged;
        std::uint8_t vertical_mode;
        double selected, held, want;
    };
    const Case cases[] = {
        {"disengaged, select at the cruise", false, 1, 9500, 9500, 10500},
        {"holding the cruise", true, 1, 9500, 9500, 9500},
        {"holding another altitude", true, 1, 9500, 6000, 10500},
        {"engaged in VS", true, 0, 9500, 9500, 10500},
        {"select elsewhere", false, 0, 7000, 0, 7000},
    };
    for (const Case& c : cases) {
        vz::route::Route r = route_at(9500);
        vz::autopilot::Autopilot ap;
        ap.engaged = c.engaged, ap.vertical_mode = c.vertical_mode, ap.selected_altitude = c.selected, ap.held_altitude = c.held;
        vz::main::step_cruise(spec("b747"), r, ap, +1);
        EXPECT_EQ(ap.selected_altitude, c.want) << c.what;
    }
    // At a limit nothing changes, so nothing follows.
    vz::route::Route r = route_at(1500);
    vz::autopilot::Autopilot ap;
    ap.selected_altitude = 1500;
    vz::main::step_cruise(spec("c172"), r, ap, -1);
    EXPECT_EQ(ap.selected_altitude, 1500);
}

TEST(CruiseRow, TheDescentPointByType) {
    struct Case {
        const char* type;
        double cruise_ft, destination_ft, want_nm;
    };
    const Case cases[] = {
        {"c172", 8500, 1000, 7500.0 / 300 + 4},
        {"b747", 35000, 0, 35000.0 / 280 + 15},
        {"c172", 3000, 5000, 4},    // a field above the cruise: the allowance alone
        {"b747", 9000, 12000, 15},
        {"concorde", 45000, 0, 45000.0 / 180 + 30},  // the supersonic liner high up
        {"concorde", 35000, 0, 35000.0 / 280 + 15},  // and as any jet lower down
        {"f22", 45000, 0, 45000.0 / 280 + 15},       // fast, but no liner's fuel
    };
    for (const Case& c : cases) {
        auto d = vz::main::descent_point_nm(spec(c.type), route_at(c.cruise_ft, c.destination_ft * 0.3048));
        ASSERT_TRUE(d) << c.type;
        EXPECT_NEAR(*d, c.want_nm, 1e-9) << c.type << " at " << c.cruise_ft;
    }
    EXPECT_FALSE(vz::main::descent_point_nm(spec("c172"), vz::route::Route{}));
}

// A plan flagged with its approach carries the landing runway; clearing the plan takes the
// route, its guidance and the approach away and gives the NAV back to the radio.
TEST(FlightPlan, ClearingThePlanTakesTheApproachAndTheGpsSourceToo) {
    vz::main::AppState s;
    vz::test::start_flight(s, "c172", 500);
    const auto ltfd = vz::airports::find_by_code(vz::airports::db(), "LTFD");
    ASSERT_TRUE(ltfd);
    vz::main::route_to_airport(s, *ltfd);
    EXPECT_TRUE(s.route);
    EXPECT_FALSE(s.approach_setup);
    vz::main::route_to_airport(s, *ltfd, true);
    ASSERT_TRUE(s.approach_setup);
    EXPECT_EQ(s.approach_setup->airport, *ltfd);
    EXPECT_FALSE(s.approach_setup->runway.empty());
    s.route_guidance.emplace();
    s.autopilot.nav_source_gps = true;
    vz::main::clear_flight_plan(s);
    EXPECT_FALSE(s.route);
    EXPECT_FALSE(s.route_guidance);
    EXPECT_FALSE(s.approach_setup);
    EXPECT_FALSE(s.autopilot.nav_source_gps);
}

// The time-rate buttons show the rate in use: x1 at first, then the one clicked, the one F10
// moved to, and x1 again when it is clicked.
TEST(TimeRateRow, TheSelectedButtonIsTheRateInUse) {
    vz::test::FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "39.65", "--lon", "27.88", "--agl", "1300", "--heading", "0"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return s.flying && s.flight.aircraft && !s.start_pending && !vz::main::loading_holds(s); }, 60));
    const auto istanbul = vz::airports::find_by_code(vz::airports::db(), "LTBA");
    ASSERT_TRUE(istanbul);
    vz::main::route_to_airport(s, *istanbul);
    // The autopilot holds the height and the heading, as faster time asks.
    r.tap("F9");
    r.tap("F6");
    ASSERT_TRUE(s.autopilot.engaged);
    s.flight_panel_open = true;
    s.screens.panel_page = 6;
    r.frames(2);
    const auto selected = [&] {
        std::vector<std::string> out;
        for (const auto& [name, rect] : r.items())
            if (name.starts_with("time x") && rect.selected) out.push_back(name);
        return out;
    };
    ASSERT_TRUE(r.items().contains("time x16"));
    EXPECT_EQ(selected(), std::vector<std::string>{"time x1"});
    r.click("time x4");
    r.frames(1);
    ASSERT_EQ(s.time_rate, 4) << s.message.text;
    EXPECT_EQ(selected(), std::vector<std::string>{"time x4"});
    r.tap("F10");
    r.frames(1);
    ASSERT_EQ(s.time_rate, 8) << s.message.text;
    EXPECT_EQ(selected(), std::vector<std::string>{"time x8"});
    r.click("time x1");
    r.frames(1);
    EXPECT_EQ(s.time_rate, 1);
    EXPECT_EQ(selected(), std::vector<std::string>{"time x1"});
}

}  // namespace
