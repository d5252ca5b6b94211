// The flight panel: its paging, the Flight page's readouts, the Go to, Radio, Autopilot, Plan
// and Weather pages, the snapshot the instruments draw from, and every page's texts in the
// three languages.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/lang.h"
#include "gui/gui.h"
#include "i18n.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/pause_screen.h"
#include "main/screens/route_line.h"
#include "main/screens/screens.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "route.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

using vz::main::AppState;
using vz::main::Readout;

// Wraps the shared fixture with a default place, so a test that gives no latitude and longitude
// starts at 39.6453, 27.8833, the same point the airfield test searches around.
void start(AppState& s, const char* type, double agl, double lat = 39.6453, double lon = 27.8833) {
    vz::test::start_flight(s, type, agl, lat, lon);
}

// Returns a pointer into the given vector, or null when no row has that label, so a test can check
// that a row is absent. The pointer lasts as long as the vector: a row taken from a temporary list
// has to be read in the same expression.
const Readout* row(const std::vector<Readout>& rows, std::string_view label) {
    for (const Readout& r : rows)
        if (r.label == label) return &r;
    return nullptr;
}

TEST(FlightPanelTabs, PagingFollowsTheTabRowAndWraps) {
    // Page bytes don't follow the order of the tab row: 6 sits between 2 and 3, and 5 is followed
    // by 7, the last. A plain add and modulo would fail here. For 200 the step starts from page 0,
    // so one step forward gives 1.
    struct Case {
        std::uint8_t page;
        int step;
        std::uint8_t expected;
    };
    // Plan sits between Scores and Go to in the row; the ends wrap; a stray byte counts as Flight.
    for (Case c : {Case{6, 1, 3}, Case{6, -1, 2}, Case{7, 1, 0}, Case{0, -1, 7}, Case{2, 1, 6}, Case{5, 1, 7}, Case{200, 1, 1}})
        EXPECT_EQ(vz::main::next_panel_page(c.page, c.step), c.expected) << int(c.page) << " " << c.step;
}

// The last two arguments are the local hour and the wind speed in knots. An hour below zero wraps
// to the day before: -1.5 reads 22:30. Negative latitude and longitude turn into the letters S and
// W, with no minus sign in the value.
TEST(FlightReadouts, ConditionsRowsAtTheirThresholds) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 500);
    s.weather.wind_from = 250;
    s.weather.cloud_cover = 0.04f;
    s.weather.haze = 1;
    auto rows = vz::main::conditions_readouts(s, -33.85, 151.2, -1.5, 0.9);
    EXPECT_EQ(row(rows, "Position")->value, "33.8500°S  151.2000°E");
    EXPECT_EQ(row(rows, "Local time")->value, "22:30");
    EXPECT_EQ(row(rows, "Wind")->value, "calm");
    EXPECT_EQ(row(rows, "Clouds")->value, "clear");
    EXPECT_EQ(row(rows, "Visibility")->value, "178 km");
    // 1.0 kt is the least wind that gets a direction and a speed; the 0.9 above reads as calm
    // although wind_from was already 250.
    rows = vz::main::conditions_readouts(s, 10, -5, 10.5, 1.0);
    EXPECT_EQ(row(rows, "Wind")->value, "250° / 1 kt");
    EXPECT_EQ(row(rows, "Position")->value, "10.0000°N  5.0000°W");
    s.weather.cloud_cover = 0.5f, s.weather.cloud_base = 1000;
    // The cloud base is held in metres and shown in feet: 1000 × 3.28084 = 3280.84, which rounds
    // to 3281. The temporary list lives until the end of this statement, long enough for the
    // pointer from row().
    EXPECT_EQ(row(vz::main::conditions_readouts(s, 0, 0, 0, 0), "Clouds")->value, "50%, base 3281 ft");
}

TEST(FlightReadouts, FlightAndAircraftRowsFollowTheState) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    vz::main::FlightScreenArgs f = vz::main::flight_screen_args(s);
    // The altitude is in metres, so this is exactly 1000 ft. With the setting 10 hPa above the QNH
    // the reading gains 27.3 ft for each hPa, giving 1273 ft.
    f.altitude = 1000 / 3.28084;
    s.weather.qnh = 1000;
    s.radios.altimeter_setting = 1010;
    a.load_factor = -4;
    auto v = vz::main::flight_page_values(s);
    auto rows = vz::main::flight_readouts(s, f, v);
    EXPECT_EQ(row(rows, "Altimeter")->value, "1273 ft  ·  1010 hPa");  // 10 hPa high reads 273 ft high
    EXPECT_EQ(row(rows, "Load")->colour, vz::main::panel_ui::warning);
    a.stalled = true;
    // The stall is flagged on the aircraft after f and v were taken, and neither is taken again,
    // yet the row has to turn red.
    EXPECT_EQ(row(vz::main::flight_readouts(s, f, v), "Angle of attack")->colour, vz::main::panel_ui::red);

    // The flow is in kg/s. This trickle is as good as none, so the row shows a dash and no
    // endurance, which would otherwise be fuel divided by almost zero.
    a.fuel_flow = 1e-6;
    // A notch index beyond the aircraft's own list has to fall back to 0° and not read past the
    // end of the list.
    a.flap_notch = 200;  // past the detent list
    rows = vz::main::aircraft_readouts(s, v);
    EXPECT_EQ(row(rows, "Fuel flow")->value, "—");
    EXPECT_EQ(row(rows, "Flaps")->value, "0°");
    // Rows that don't apply are left out of the list altogether, so row() gives null for them
    // instead of an empty value.
    EXPECT_FALSE(row(rows, "Failures"));
    EXPECT_FALSE(row(rows, "Drag chute"));
    // 0.01 kg/s × 3600 = 36 kg/h, and 90 kg / 36 kg/h = 2.5 h, shown as 2h30.
    a.fuel_flow = 0.01, a.fuel = 90;  // 36 kg/h: 2 h 30 min
    // Two failures at once, so that the value has to join their names; the ", " looked for below
    // appears only when there is more than one.
    a.fail_pitot = a.fail_engine = true;
    rows = vz::main::aircraft_readouts(s, v);
    EXPECT_EQ(row(rows, "Fuel flow")->value, "36 kg/h  ·  2h30");
    ASSERT_TRUE(row(rows, "Failures"));
    EXPECT_EQ(row(rows, "Failures")->colour, vz::main::panel_ui::red);
    EXPECT_NE(row(rows, "Failures")->value.find(", "), std::string::npos);
    a.master_switch = false;
    EXPECT_EQ(row(vz::main::aircraft_readouts(s, v), "Electrics")->value, "master OFF (Ins)");
}

TEST(FlightReadouts, JetRocketAndNoseNotches) {
    vz::set_language(vz::Language::French);
    AppState s;
    start(s, "concorde", 2000);
    auto& a = *s.flight.aircraft;
    a.flap_notch = 2;
    // A partly deployed reverser is enough to add the REV mark to the thrust row.
    a.reverser = 0.2;
    auto rows = vz::main::aircraft_readouts(s, vz::main::flight_page_values(s));
    EXPECT_NE(row(rows, "Poussée")->value.find("  · REV"), std::string::npos);
    // The type's own label names its notches; Turkish uses the lookup of the English label.
    bool nose = std::any_of(rows.begin(), rows.end(), [](const Readout& r) { return r.value == "NEZ 5°"; });
    EXPECT_TRUE(nose);
    // The instruments' snapshot has to give the same notch label as the panel's row. The label
    // follows the language at the time of each call: the same state reads NOSE 5° once the
    // language changes, with nothing else touched.
    EXPECT_EQ(vz::main::panel_snapshot(s).flap_label, "NEZ 5°");
    vz::set_language(vz::Language::English);
    EXPECT_EQ(vz::main::panel_snapshot(s).flap_label, "NOSE 5°");

    AppState r;
    start(r, "starship", 0);
    auto& ra = *r.flight.aircraft;
    // The stage index counts from zero, so 1 picks the second entry of the rocket's stage list,
    // and the row shows that entry's name. The English labels used below rely on the language set
    // just above.
    ra.stage = 1;
    ra.staging_timer = 1;
    rows = vz::main::aircraft_readouts(r, vz::main::flight_page_values(r));
    ASSERT_TRUE(row(rows, "Stage"));
    EXPECT_EQ(row(rows, "Stage")->value, ra.spec->rocket()->stages[1].name);
    EXPECT_FALSE(row(rows, "Throttle"));
}

// Walks through the status line's order of precedence on one state: switched off, then waiting,
// then an error, and last no line at all once there are tracks to list.
TEST(FlightPageTraffic, StatusLinesAndTheNearestTracks) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 500);
    s.live_traffic_enabled->store(false);
    EXPECT_EQ(vz::main::traffic_status(s), "Off (pause menu, Settings).");
    s.live_traffic_enabled->store(true);
    EXPECT_EQ(vz::main::traffic_status(s), "Waiting for aircraft…");
    // The client's error in words, never its code and address.
    s.traffic_link->error = "HTTP status 404 for http://127.0.0.1:5000/v2/point/39.6/27.9/5";
    EXPECT_EQ(vz::main::traffic_status(s), "No live traffic: the traffic service refused the request (error 404).");
    s.traffic_link->error = "curl code 7 connection refused";
    EXPECT_EQ(vz::main::traffic_status(s), "No live traffic: the traffic service cannot be reached.");
    // Nine tracks: the status gives way to the list, nearest first whatever their order.
    const vz::plane::V3 p = s.flight.aircraft->position;
    for (int i = 0; i < 9; ++i) {
        vz::live::LiveTrack t;
        t.callsign = "T" + std::to_string(i);
        // 5 and 9 share no factor, so the nine tracks get nine different distances from 1 to 9 km
        // in a scrambled order: T0 at 1 km, T1 at 6, T2 at 2, T3 at 7. A list that merely kept the
        // order of insertion would fail the check below.
        double d = 1000.0 * ((i * 5) % 9 + 1);
        t.shown = {p.x + d, p.y, p.z};
        s.traffic.tracks.push_back(t);
    }
    // The connection error from the step before is still set, so this also shows that tracks take
    // precedence over an error.
    EXPECT_FALSE(vz::main::traffic_status(s));
    auto near = vz::main::nearest_tracks(s);
    // Stops the test on a wrong count, because the lines after it index the list and take its
    // front.
    ASSERT_EQ(near.size(), 9u);
    for (std::size_t i = 1; i < near.size(); ++i)
        EXPECT_LE(vz::plane::length(near[i - 1]->shown - p), vz::plane::length(near[i]->shown - p));
    EXPECT_EQ(near.front()->callsign, "T0");
}

TEST(GoToPage, NearestAirfieldsArePavedOrLargerAndInDistanceOrder) {
    const auto& db = vz::airports::db();
    auto fields = vz::main::nearest_airfields(39.6453, 27.8833);
    ASSERT_FALSE(fields.empty());
    EXPECT_LE(fields.size(), 6u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Each result pairs an index into the database's airport list with a distance in metres.
        const auto& a = db.airports[fields[i].first];
        bool paved = std::any_of(a.runways.begin(), a.runways.end(), [](const auto& r) { return r.paved; });
        EXPECT_TRUE(paved || a.size != vz::airports::AirportSize::Small) << a.ident;
        EXPECT_LE(fields[i].second, 120000);
        if (i > 0) {
            EXPECT_LE(fields[i - 1].second, fields[i].second);
        }
    }
    // Every small unpaved field nearer than the last listed one was passed over.
    for (auto [index, distance] : vz::airports::within_radius(db, 39.6453, 27.8833, fields.back().second)) {
        // The check runs both ways. A field within this radius that is paved or larger has to be
        // in the list, and a listed one has to qualify, so the list can't skip a near airfield in
        // favour of a farther one.
        const auto& a = db.airports[index];
        bool paved = std::any_of(a.runways.begin(), a.runways.end(), [](const auto& r) { return r.paved; });
        bool listed = std::any_of(fields.begin(), fields.end(), [&](auto f) { return f.first == index; });
        EXPECT_EQ(listed, paved || a.size != vz::airports::AirportSize::Small) << a.ident;
    }
    EXPECT_TRUE(vz::main::nearest_airfields(0, -30).empty());  // mid-Atlantic
}

TEST(RadioPage, CourseStepsStationListAndAltimeter) {
    // The course is rounded to a whole degree as well as wrapped: 12.4 + 1 gives 13, and 355 + 10
    // = 365 gives 5. In the last case 359.6 with no step rounds to 360, which has to come out as
    // 0, so wrapping before rounding isn't enough.
    struct Case {
        double course, step, expected;
    };
    for (Case c : {Case{355, 10, 5}, Case{3, -10, 353}, Case{12.4, 1, 13}, Case{359.6, 0, 0}})
        EXPECT_EQ(vz::main::step_course(c.course, c.step), c.expected) << c.course << " " << c.step;

    auto list = vz::main::nav1_stations(48.35, 11.78);  // Munich: VORs and ILS about
    // VORs and ILS share one list ordered by distance, but each kind has its own limit of eight,
    // so many stations of one kind can't push out the other. Anything that isn't an ILS is counted
    // as a VOR here.
    int vors = 0, ils = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        (list[i].navaid.kind == vz::nav::NavKind::Ils ? ils : vors) += 1;
        if (i > 0) {
            EXPECT_LE(list[i - 1].distance_m, list[i].distance_m);
        }
    }
    EXPECT_GT(vors, 0);
    EXPECT_GT(ils, 0);
    EXPECT_LE(vors, 8);
    EXPECT_LE(ils, 8);

    vz::nav::Navaid n;
    // An ILS shows the word ILS where other stations show a frequency, and its name comes before
    // its ident; for a VOR the ident leads.
    n.ident = "IMNE", n.name = "Munich 26R", n.kind = vz::nav::NavKind::Ils, n.freq_khz = 108300;
    EXPECT_EQ(vz::main::frequency_text(n), "ILS");
    EXPECT_EQ(vz::main::identity_text(n), "Munich 26R IMNE");
    // Frequencies are stored in kHz for every kind. A VOR is shown in MHz with two decimals,
    // 113900 as 113.90, while an NDB stays in kHz, 350 as 350.
    n.kind = vz::nav::NavKind::Vor, n.freq_khz = 113900;
    EXPECT_EQ(vz::main::frequency_text(n), "113.90");
    EXPECT_EQ(vz::main::identity_text(n), "IMNE Munich 26R");
    n.kind = vz::nav::NavKind::Ndb, n.freq_khz = 350;
    EXPECT_EQ(vz::main::frequency_text(n), "350");

    AppState s;
    start(s, "c172", 500);
    // The QNH changes while no altimeter setting has been chosen, and the reading still equals the
    // true altitude: an untouched setting follows the QNH. Once 1018.6 is set, the 10 hPa
    // difference adds 273 ft.
    s.weather.qnh = 1008.6;
    auto [reading, truth] = vz::main::altimeter_with_setting(s);
    EXPECT_DOUBLE_EQ(reading, truth);
    s.radios.altimeter_setting = 1018.6;
    EXPECT_NEAR(vz::main::altimeter_with_setting(s).first - truth, 273, 1e-6);
}

// A value too wide for the panel's column breaks at its separators, as few lines as fit; one
// that fits, or has no separator, stays as it is. Widths here: one per byte.
TEST(FlightPanelRows, AValueTooWideForItsColumnBreaksAtItsSeparators) {
    // Stands in for the font's text measure, so the breaks don't depend on a font. The middle dot
    // takes two bytes in UTF-8, which makes the wide separator six units long and the narrow one
    // four.
    const auto bytes = [](std::string_view t) { return static_cast<float>(t.size()); };
    struct Case {
        std::string_view value;
        float width;
        std::string_view shown;
    };
    // Only the dot with two spaces on each side is a separator; the one with single spaces belongs
    // to the text, so the last value stays whole although its 27 bytes exceed 10. At width 24 the
    // first two battery parts take 6 + 6 + 11 = 23 and share a line, and the third moves down. At
    // 12 no two parts fit together.
    const Case cases[] = {
        {"running  ·  magnetos ON · mixture 100%", 60, "running  ·  magnetos ON · mixture 100%"},
        {"running  ·  magnetos ON · mixture 100%", 30, "running\nmagnetos ON · mixture 100%"},
        {"12.6 V  ·  battery 80%  ·  +3 A", 24, "12.6 V  ·  battery 80%\n+3 A"},
        {"12.6 V  ·  battery 80%  ·  +3 A", 12, "12.6 V\nbattery 80%\n+3 A"},
        {"magnetos ON · mixture 100%", 10, "magnetos ON · mixture 100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(vz::main::fit_readout_value(c.value, c.width, bytes), c.shown) << c.value << " in " << c.width;
}

TEST(PanelSnapshot, RadiosAutopilotTextsAndTheZoneClock) {
    AppState s;
    start(s, "c172", 500, 40, -120);
    // 120° west is eight hours behind at 15° an hour: 2 - 8 = -6, which wraps to 18:00 on the
    // snapshot's clock.
    s.time_of_day = 2;
    auto p = vz::main::panel_snapshot(s);
    EXPECT_FALSE(p.nav1);
    // The ADF state tells two silent cases apart: -1 when nothing is tuned, and 0 when a beacon is
    // tuned but gives no bearing.
    EXPECT_EQ(p.adf_state, -1);
    EXPECT_NEAR(p.local_time, 18.0, 1e-9);
    EXPECT_FALSE(p.glass);
    EXPECT_EQ(p.engine_count, 1u);

    // A beacon 120 km away is tuned but gives no bearing; without power the NAV block keeps
    // neither its glide slope nor its distance.
    vz::nav::Navaid ndb;
    ndb.ident = "FAR", ndb.kind = vz::nav::NavKind::Ndb, ndb.freq_khz = 350;
    // One degree of latitude is about 111.2 km, so the beacon lies 120 km due north on the same
    // meridian.
    ndb.lat = 40 + 120.0 / 111.2, ndb.lon = -120;
    s.radios.adf = ndb;
    s.radios.nav1 = ndb;
    s.flight.aircraft->master_switch = false;
    p = vz::main::panel_snapshot(s);
    EXPECT_EQ(p.adf_state, 0);
    // The NAV block is still present without power and keeps the tuned frequency; what goes is the
    // reception and what depends on it.
    ASSERT_TRUE(p.nav1);
    EXPECT_EQ(p.nav1->frequency, "350");
    EXPECT_FALSE(p.nav1->receiving);
    EXPECT_FALSE(p.nav1->dme_nm);

    // Vertical speed toward a higher selected altitude arms ALT; away from it does not.
    s.autopilot.engaged = true;
    // Vertical mode 0 is vertical speed. The second argument is the present altitude in feet,
    // 5000, so +500 ft/min closes on the selected 8000 and -500 leads away from it.
    s.autopilot.vertical_mode = 0;
    s.autopilot.selected_altitude = 8000;
    s.autopilot.vs_target = 500;
    EXPECT_EQ(vz::main::autopilot_snapshot(s, 5000).armed_vertical, "ALT");
    s.autopilot.vs_target = -500;
    EXPECT_EQ(vz::main::autopilot_snapshot(s, 5000).armed_vertical, "");
    // The target still descends away from the selected altitude, so no ALT competes here, and the
    // armed glide slope is what shows.
    s.autopilot.gs_armed = true;
    EXPECT_EQ(vz::main::autopilot_snapshot(s, 5000).armed_vertical, "GS");
    // With the approach flag set, the armed lateral mode reads LOC, while the active one stays HDG
    // until the capture.
    s.autopilot.nav_armed = s.autopilot.approach = true;
    s.autopilot.lateral_mode = 1;
    auto ap = vz::main::autopilot_snapshot(s, 5000);
    EXPECT_EQ(ap.lateral, "HDG");
    EXPECT_EQ(ap.armed_lateral, "LOC");
    EXPECT_FALSE(ap.jet);
    EXPECT_TRUE(ap.has_autopilot);

    AppState jet;
    start(jet, "747", 3000);
    p = vz::main::panel_snapshot(jet);
    EXPECT_TRUE(p.glass);
    EXPECT_EQ(p.rpm, 0);
    EXPECT_EQ(p.engine_count, 4u);
    EXPECT_TRUE(p.autopilot.jet);
}

// The caller keeps the optional pair between calls; the function holds its timing there, and an
// empty pair means that nothing is held down. Time is passed in, so the test needs no real clock.
TEST(HoldRepeat, StepsAfterADelayThenFasterAndForgetsOnRelease) {
    std::optional<std::pair<double, double>> pair;
    std::vector<double> steps;
    for (int i = 0; i <= 300; ++i) {  // held for 3 s, looked at every 10 ms
        double t = i * 0.01;
        if (vz::panel::hold_repeat_step(pair, true, t)) steps.push_back(t);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(steps.front(), 0.4, 1e-9);
    // The tolerance is one 10 ms sample plus a little, since a step can only be noticed at the
    // next look.
    EXPECT_NEAR(steps[1] - steps[0], 0.08, 0.011);
    // From 2 s on a step every 0.02 s: about 50 in the last second.
    auto late = std::count_if(steps.begin(), steps.end(), [](double t) { return t > 2.05; });
    // From 2.05 s to 3 s at one step every 0.02 s is 0.95 / 0.02 = 47.5 steps.
    EXPECT_NEAR(static_cast<double>(late), 47, 3);
    // Letting go clears the pair, so the next press at 3.02 s waits out the full delay again: 3.3
    // is only 0.28 s in and gives nothing, 3.42 is 0.4 s in and steps. Without the reset the fast
    // rate would carry over to the new press.
    EXPECT_FALSE(vz::panel::hold_repeat_step(pair, false, 3.01));
    EXPECT_FALSE(pair);
    EXPECT_FALSE(vz::panel::hold_repeat_step(pair, true, 3.02));
    EXPECT_FALSE(vz::panel::hold_repeat_step(pair, true, 3.3));
    EXPECT_TRUE(vz::panel::hold_repeat_step(pair, true, 3.42));
}

TEST(PlanPage, DirectRouteFromHereKeepsTheAltitudeAndFollowsOnGps) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 0, 39.6453, 27.8833);  // the ground near Karvelin
    const auto& db = vz::airports::db();
    auto ltfd = vz::airports::find_by_code(db, "LTFD");
    ASSERT_TRUE(ltfd);
    // Airborne at 4,380 ft: the cruise is at least the aircraft's altitude to 500 ft.
    vz::main::StartConfig c;
    c.lat = 39.9, c.lon = 28.5, c.alt = 4380 / 3.28084, c.aircraft = "c172";
    vz::main::start_aircraft(s, c);
    // The selected altitude is taken from the plan only when the autopilot isn't already holding
    // one, so it is switched off for this first half.
    s.autopilot.engaged = false;
    vz::main::plan_direct_route(s, *ltfd);
    ASSERT_TRUE(s.route);
    EXPECT_EQ(s.route->waypoints.front().ident, "HERE");
    vz::route::RouteWaypoint here = s.route->waypoints.front();
    // Works out the cruise afresh from the route's own first waypoint, so that the test doesn't
    // fix a number that depends on distance and aircraft. 4380 ft goes to 4500 in steps of 500,
    // and the larger of the two is expected.
    double computed = vz::route::to_airport(here, *ltfd, *s.flight.spec).cruise_altitude;
    EXPECT_EQ(s.route->cruise_altitude, std::max(computed, 4500.0));
    EXPECT_EQ(s.autopilot.selected_altitude, s.route->cruise_altitude);
    EXPECT_TRUE(s.autopilot.nav_source_gps);
    EXPECT_TRUE(s.message.text.starts_with("Flight plan to LTFD: ")) << s.message.text;
    // Holding an altitude, the autopilot's selected altitude is left alone.
    s.autopilot.engaged = true, s.autopilot.vertical_mode = 1, s.autopilot.selected_altitude = 7000;
    vz::main::plan_direct_route(s, *ltfd);
    EXPECT_EQ(s.autopilot.selected_altitude, 7000);
}

// --- What a GUI frame draws ---

class PanelFrame : public ::testing::Test {
protected:
    // The language is shared by the whole process, not part of the state, so it is set here
    // whatever an earlier test left behind.
    void SetUp() override {
        vz::set_language(vz::Language::English);
        start(s_, "c172", 500);
        s_.flight_panel_open = true;
    }
    void TearDown() override {
        // The recorder set by a test may capture that test's local variables by reference.
        // Dropping it here covers a test that ends early, before its own reset.
        vz::menu::set_text_recorder(nullptr);
        vz::set_language(vz::Language::English);
    }
    // Runs one complete GUI frame; NewFrame and Render have to come in pairs. The list returned
    // belongs to the state and holds the texts of the latest frame only, so it has to be read
    // before the next call.
    const std::vector<std::string>& frame() {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s_);
        ImGui::Render();
        return s_.screens.drawn;
    }
    // Matches a whole drawn text, not a part of one: a label with its key hint has to be given in
    // full.
    bool drew(std::string_view text) const {
        const auto& d = s_.screens.drawn;
        return std::find(d.begin(), d.end(), text) != d.end();
    }
    // Members are built in this order and destroyed in reverse, so the state goes before the GUI
    // screen and the temporary home it ran in.
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
    AppState s_;
};

TEST_F(PanelFrame, EveryPageInEveryLanguageHasItsTranslations) {
    // Texts that read the same in a language on purpose: names and words it shares.
    // (the Plan page's airport list names its airports as the start menu does).
    const std::set<std::string> names = {"Orbelik, Karvelin", "Ayvalık", "Golden Gate", "Manhattan", "Paris", "Rio de Janeiro",
                                         "Hong Kong", "Plan", "Karvelin", "Edremit Koca Seyit", "Ankara Esenboğa",
                                         "İzmir Adnan Menderes", "Paris CDG", "San Francisco"};
    std::set<std::string> same_fr = {"CONDITIONS", "Date", "standard", "auto", "Dardanelles", "Istanbul", "New York JFK", "Rome", "Sofia"};
    std::set<std::string> same_tr = {"Matterhorn", "Dubai", "Frankfurt"};
    same_fr.insert(names.begin(), names.end());
    same_tr.insert(names.begin(), names.end());
    // A route and live weather are set so that the pages also draw the texts that depend on them;
    // a text that isn't drawn isn't checked.
    s_.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                 *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s_.flight.spec);
    s_.weather.live_weather = true;
    std::set<std::string> keys;
    // The recorder receives the English key whatever the language. The view is copied into a
    // string because the set outlives the call.
    vz::menu::set_text_recorder([&](std::string_view k) { keys.insert(std::string(k)); });
    for (auto lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish})
        for (std::uint8_t page = 0; page < 8; ++page) {
            vz::set_language(lang);
            s_.screens.panel_page = page;
            // Each page is drawn twice, since ImGui settles some sizes from the frame before and
            // the second frame may lay out differently.
            frame();
            frame();
        }
    vz::menu::set_text_recorder(nullptr);
    // These four keep the translation check from passing on nothing: with no keys recorded, the
    // list of missing ones would be empty too.
    EXPECT_TRUE(keys.contains("Plan")) << "the tabs are drawn";
    EXPECT_TRUE(keys.contains("NEAREST AIRPORTS")) << "the Go to page is drawn";
    EXPECT_TRUE(keys.contains("Show the navigation instruments (J)")) << "the Radio page is drawn";
    EXPECT_TRUE(keys.contains("Cloud cover")) << "the Weather page is drawn";
    // Collects every gap before failing, so one run names all the texts that still need an entry
    // or a place in the lists of shared words.
    std::vector<std::string> missing;
    for (const std::string& k : keys) {
        if (!vz::i18n::lookup_fr(k) && !same_fr.contains(k)) missing.push_back("fr: " + k);
        if (!vz::i18n::lookup_tr(k) && !same_tr.contains(k)) missing.push_back("tr: " + k);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    // The tab row in Turkish: the lookup has no "Plan".
    vz::set_language(vz::Language::Turkish);
    s_.screens.panel_page = 0;
    frame();
    for (const char* tab : {"Uçuş", "Dersler", "Puanlar", "Plan", "Yerler", "Telsiz", "Otopilot", "Hava"}) EXPECT_TRUE(drew(tab)) << tab;
}

TEST_F(PanelFrame, PagesShowTheirStateAndTheTabHint) {
    frame();
    EXPECT_TRUE(drew("FLIGHT"));
    EXPECT_TRUE(drew("Tab"));
    EXPECT_TRUE(drew("No damage"));
    // Either wording will do, as the test doesn't depend on whether the engine is running at the
    // start.
    EXPECT_TRUE(drew("Start the engine  F4") || drew("Shut the engine down  F4"));
    // A page byte past the panel's pages shows the Flight page.
    s_.screens.panel_page = 11;
    frame();
    EXPECT_TRUE(drew("FLIGHT"));
    // The stray byte is also written back as 0, not merely drawn as the Flight page, so later
    // paging starts from a real page.
    EXPECT_EQ(s_.screens.panel_page, 0);
    // Crashed with damage: only the crash line.
    s_.crashed = true;
    s_.flight.aircraft->damage.crack_size = 1;
    frame();
    EXPECT_TRUE(drew("Crashed. R (or A on a gamepad) to respawn."));
    EXPECT_FALSE(drew("No damage"));
    // Cleared so that the pages below are drawn for an aircraft that is still flying.
    s_.crashed = false;

    // The autopilot off with 8000 ft selected; a light aircraft has no A/T and no SPD.
    s_.autopilot.selected_altitude = 8000;
    s_.screens.panel_page = 5;
    frame();
    EXPECT_TRUE(drew("AP OFF"));
    EXPECT_TRUE(drew("ALT SEL 8000"));
    EXPECT_TRUE(drew("HDG"));
    EXPECT_FALSE(drew("A/T"));
    EXPECT_FALSE(drew("SPD"));
    EXPECT_FALSE(drew("NAV1"));  // no route, NAV 1 the source: no source button
    // The held altitude differs from the selected 8000 on purpose: with the autopilot holding, the
    // text has to show 6000, the altitude actually held.
    s_.autopilot.engaged = true, s_.autopilot.lateral_mode = 4, s_.autopilot.vertical_mode = 1, s_.autopilot.held_altitude = 6000;
    s_.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                 *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s_.flight.spec);
    s_.autopilot.nav_source_gps = true;
    frame();
    EXPECT_TRUE(drew("GPS"));
    EXPECT_TRUE(drew("6000 FT"));

    // The Plan page with a route, and the Radio page untuned.
    s_.screens.panel_page = 6;
    frame();
    EXPECT_TRUE(drew("LTBF → LTFD"));
    // Under the route's name, its distance, course, cruise, time and the fuel it takes.
    EXPECT_TRUE(drew(vz::main::route_leg_line(*s_.route, *s_.flight.spec)));
    s_.screens.panel_page = 4;
    frame();
    EXPECT_TRUE(drew("Not tuned: pick a station below."));
    EXPECT_TRUE(drew("Setting 1013 hPa (on the QNH)"));

    // A rocket: the annunciator says so, and there is no strip.
    AppState r;
    // A second state in the same GUI context. The frame() and drew() helpers work on the fixture's
    // own state, so the frame is run and searched by hand here.
    start(r, "starship", 0);
    r.flight_panel_open = true;
    r.screens.panel_page = 5;
    ImGui::NewFrame();
    vz::main::run_flight_screen(r);
    ImGui::Render();
    const auto& d = r.screens.drawn;
    EXPECT_NE(std::find(d.begin(), d.end(), "no autopilot"), d.end());
    EXPECT_EQ(std::find(d.begin(), d.end(), "HDG"), d.end());
}

}  // namespace

namespace {

TEST(PanelTranslations, TablesAreSortedUniqueAndApartFromTheMainTables) {
    namespace t = vz::i18n::tables;
    struct Pair {
        std::span<const t::Entry> panel, main;
    };
    for (Pair p : {Pair{t::panel_french(), t::french()}, Pair{t::panel_turkish(), t::turkish()}}) {
        ASSERT_FALSE(p.panel.empty());
        // Asking each key to come strictly before the next proves order and uniqueness together,
        // because two equal keys would fail as well.
        for (std::size_t i = 1; i < p.panel.size(); ++i)
            EXPECT_TRUE(t::key_before(p.panel[i - 1].english, p.panel[i].english)) << p.panel[i].english;
        // A key in both would have the panel's text hidden behind the main table's.
        for (const t::Entry& e : p.panel) {
            // Scans the main table from end to end, so the result doesn't depend on that table
            // being sorted.
            auto in_main = std::any_of(p.main.begin(), p.main.end(), [&](const t::Entry& m) { return m.english == e.english; });
            EXPECT_FALSE(in_main) << e.english;
        }
    }
    vz::set_language(vz::Language::French);
    EXPECT_EQ(vz::i18n::tr("Shut the engine down  F4"), "Couper le moteur  F4");
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(vz::i18n::tr("FLY TO"), "GİT");
    vz::set_language(vz::Language::English);
}

// One English word, two translations: the engine's state and the radio button keep their own
// while the settings' "off" and "Off" keep theirs.
TEST(PanelTranslations, AWordTranslatedByWhereItStandsKeepsEachTranslation) {
    using vz::i18n::tr, vz::i18n::tr_keyed;
    // The keyed lookup takes a key of the form place|word and the plain word beside it. The same
    // "off" gives arrêté for the engine and coupé without a key.
    vz::set_language(vz::Language::French);
    EXPECT_EQ(tr_keyed("engine state|off", "off"), "arrêté");
    EXPECT_EQ(tr("off"), "coupé");
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(tr_keyed("radio button|Off", "Off"), "Kapat");
    EXPECT_EQ(tr("Off"), "Kapalı");
    vz::set_language(vz::Language::English);
    // In English the result is the plain word, so the place in front of the bar doesn't reach the
    // screen. A key that no table has gives the word as well.
    EXPECT_EQ(tr_keyed("engine state|off", "off"), "off");
    EXPECT_EQ(tr_keyed("no such place|word", "word"), "word");
}

}  // namespace
