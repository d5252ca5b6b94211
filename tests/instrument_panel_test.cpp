// The instrument-panel window: its layout figures, the polygon clipping of the horizon, what
// a redraw paints for a jet, a light aircraft and a rocket, and the commands it hands back.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "core/lang.h"
#include "gui/gui.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/screens/flight_panel.h"
#include "main/screens/panel_window.h"
#include "panel/instrument_panel.h"
#include "panel/ui.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

using vz::main::AppState;

void start(AppState& s, const char* type, double agl) { vz::test::start_flight(s, type, agl); }

// The glass figures divide the width into three equal columns with gaps of 12 between them: (900 -
// 2 * 12) / 3 = 292. The third column therefore starts at 2 * (292 + 12) = 608, and its right edge
// falls exactly on 900. A change to the gap or the column count moves both expected numbers.
TEST(InstrumentPanelLayout, StripGlassAndAirspeedScale) {
    EXPECT_FLOAT_EQ(vz::panel::strip_height(400), 64);
    EXPECT_FLOAT_EQ(vz::panel::strip_height(1000), 92);
    auto g = vz::panel::glass_geometry(ImVec2(0, 0), ImVec2(900, 300));
    EXPECT_FLOAT_EQ(g.width, 292);
    EXPECT_FLOAT_EQ(g.height, 300);
    EXPECT_FLOAT_EQ(g.left[2], 2 * (292 + 12));
    // The scale top and its steps: 140 kt, 260 kt, 380 kt.
    for (auto [vne, top] : {std::pair{100.0, 140.0}, std::pair{200.0, 260.0}, std::pair{300.0, 380.0}})
        EXPECT_EQ(vz::panel::airspeed_scale_top(vne), top) << vne;
}

// The second argument is a point on the cutting line and the third is a normal pointing into the
// half that is kept. For the first cut, (y - 4) * -1 >= 0 gives y <= 4. Screen y grows downward,
// so this is the upper part of the square.
TEST(InstrumentPanelLayout, ClipPolygonKeepsTheSideOfTheNormal) {
    const std::vector<ImVec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    auto top = vz::panel::clip_polygon(square, ImVec2(0, 4), ImVec2(0, -1));  // y <= 4
    ASSERT_EQ(top.size(), 4u);
    for (ImVec2 p : top) EXPECT_LE(p.y, 4.0f + 1e-5f);
    // The corner (10, 4) is not in the input. It has to be worked out where the edge from (10, 0)
    // to (10, 10) crosses the line, so this check covers the new points as well as the kept ones.
    EXPECT_TRUE(std::any_of(top.begin(), top.end(), [](ImVec2 p) { return p.x == 10 && std::abs(p.y - 4) < 1e-5f; }));
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(0, 20), ImVec2(0, 1)).size(), 0u);  // all cut away
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(0, -5), ImVec2(0, 1)).size(), 4u);  // all kept
    // A diagonal cut leaves a triangle.
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(10, 0), ImVec2(1, -1)).size(), 3u);
}

// Drives the whole panel window from an AppState and checks the texts it painted. The members are
// built in declaration order, so the temporary home exists before the GUI screen and outlives it.
class PanelWindowFrame : public ::testing::Test {
protected:
    void SetUp() override { vz::set_language(vz::Language::English); }
    // Paints one complete ImGui frame and returns the texts reported while it was drawn. The sink
    // is a pointer to a local vector, so it must be set before painting and cleared before the
    // return, or later drawing would write through a dangling pointer. Commands from the panel go
    // into the caller's list.
    std::vector<std::string> redraw(const AppState& s, vz::panel::Commands& out) {
        std::vector<std::string> drawn;
        vz::panel::set_drawn_sink(&drawn);
        ImGui::NewFrame();
        vz::panel::panel_window_ui(vz::main::panel_snapshot(s), out);
        ImGui::Render();
        vz::panel::set_drawn_sink(nullptr);
        return drawn;
    }
    // Matches a whole painted text, not a part of one. Captions joined with changing numbers need
    // a search by prefix or substring instead.
    static bool has(const std::vector<std::string>& d, std::string_view t) { return std::find(d.begin(), d.end(), t) != d.end(); }
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
};

// The three aircraft share one command list, which the test does not clear itself. No mouse input
// is given, so the final check expects that painting alone issues no command.
TEST_F(PanelWindowFrame, GlassForJetsRoundGaugesForTheRestAndNothingToFlyForARocket) {
    vz::panel::Commands out;
    AppState jet;
    start(jet, "747", 3000);
    auto d = redraw(jet, out);
    EXPECT_TRUE(has(d, "N1"));
    EXPECT_TRUE(has(d, "EGT"));
    EXPECT_TRUE(has(d, "A/T"));  // a jet's autothrottle button
    EXPECT_FALSE(has(d, "AIRSPEED"));
    // The ground speed and true airspeed vary with the flight state, so only the fixed parts of
    // this text are compared.
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const std::string& t) { return t.starts_with("GS ") && t.find("TAS") != std::string::npos; }));

    AppState light;
    start(light, "c172", 500);
    light.flight.aircraft->master_switch = false;
    d = redraw(light, out);
    EXPECT_TRUE(has(d, "AIRSPEED"));
    EXPECT_TRUE(has(d, "TURN COORDINATOR"));
    EXPECT_TRUE(has(d, "OFF"));  // no power: the turn coordinator's flag
    EXPECT_FALSE(has(d, "N1"));
    EXPECT_FALSE(has(d, "A/T"));

    AppState rocket;
    start(rocket, "starship", 0);
    d = redraw(rocket, out);
    EXPECT_TRUE(has(d, "no autopilot"));
    EXPECT_FALSE(has(d, "HDG"));
    EXPECT_TRUE(out.empty());
}

TEST(PanelCommands, AppliedInOrderAfterThePassWithoutTheFullScreenRequests) {
    AppState s;
    start(s, "c172", 900);
    s.autopilot.engaged = true;
    s.autopilot.selected_altitude = 5000;
    // Each entry is a code and a value. The two equal entries must both count, not be merged: 5000
    // + 100 + 100 = 5200. The entry with code 14 is the one that gets removed, which leaves code 4
    // at the front.
    vz::panel::Commands commands = {{14, 0}, {4, 0}, {9, 100}, {9, 100}};
    vz::main::apply_panel_commands(s, commands, vz::main::Clock::now());
    EXPECT_EQ(s.autopilot.vertical_mode, 1);
    EXPECT_EQ(s.autopilot.selected_altitude, 5200);
    ASSERT_EQ(commands.size(), 3u);  // the request went, the rest stayed in order
    EXPECT_EQ(commands.front().code, 4);
}

}  // namespace

namespace {

// Goes through the real flight screen with a VOR and an NDB tuned by hand, then removes power, the
// VOR and the display in turn. The state carries over between steps, so the master switch is still
// off in the later frames.
TEST(NavInstruments, WithoutPowerTheNeedlesGoAndTheScalesStay) {
    vz::test::TempHome home;
    vz::set_language(vz::Language::English);
    vz::test::GuiScreen screen;
    AppState s;
    start(s, "c172", 900);
    s.hud = true;
    s.nav_display_on = true;
    vz::nav::Navaid vor;
    // Frequencies are held in kHz for both kinds of station. The VOR's 113100 is shown as 113.10
    // in MHz, while the NDB's 350 stays in kHz.
    vor.ident = "XYZ", vor.kind = vz::nav::NavKind::Vor, vor.freq_khz = 113100;
    vor.lat = 39.7, vor.lon = 27.9;
    vz::nav::Navaid ndb = vor;
    ndb.ident = "XY", ndb.kind = vz::nav::NavKind::Ndb, ndb.freq_khz = 350;
    // The course is rounded and padded to three digits, so 7.6 becomes CRS 008.
    s.radios.nav1 = vor, s.radios.adf = ndb, s.radios.obs = 7.6;
    auto frame = [&] {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        // The lambda's return type is a plain value, so the caller gets a copy of the drawn texts
        // that the next frame cannot change.
        return s.screens.drawn;
    };
    auto d = frame();
    // Captures d by reference, so after each new assignment to d the same helper searches the
    // latest frame.
    auto has = [&](std::string_view t) { return std::find(d.begin(), d.end(), t) != d.end(); };
    EXPECT_TRUE(has("NAV1 XYZ 113.10"));
    EXPECT_TRUE(has("ADF XY 350"));
    EXPECT_TRUE(has("CRS 008"));
    // Which flag appears depends on where the aircraft is relative to the station, so either one
    // is accepted.
    EXPECT_TRUE(has("▲ TO") || has("▼ FROM"));
    EXPECT_FALSE(has("OFF"));
    s.flight.aircraft->master_switch = false;
    d = frame();
    EXPECT_EQ(std::count(d.begin(), d.end(), "OFF"), 2);  // the indicator's and the dial's
    EXPECT_FALSE(has("▲ TO") || has("▼ FROM"));
    EXPECT_TRUE(has("NAV1 XYZ 113.10"));
    // Only the ADF tuned: the dial alone; the navigation display off: nothing.
    s.radios.nav1.reset();
    d = frame();
    EXPECT_FALSE(has("NAV1 XYZ 113.10"));
    EXPECT_TRUE(has("ADF XY 350"));
    s.nav_display_on = false;
    d = frame();
    EXPECT_FALSE(has("ADF XY 350"));
}

}  // namespace

namespace {

using vz::panel::PanelSnapshot;

// The round-gauge face of a light aircraft, painted alone from a snapshot; returns its texts.
std::vector<std::string> paint_round(const PanelSnapshot& p) {
    // Skips the AppState and the snapshot step, so a test can set any reading directly. The sink
    // follows the same rule as in redraw: it points at a local vector and must be cleared before
    // returning.
    std::vector<std::string> drawn;
    vz::panel::set_drawn_sink(&drawn);
    ImGui::NewFrame();
    // The gauges paint into a window's draw list, which can only be fetched between Begin and End.
    ImGui::Begin("##round");
    vz::panel::draw_round_gauges(ImGui::GetWindowDrawList(), ImVec2(0, 100), ImVec2(1200, 700), p);
    ImGui::End();
    ImGui::Render();
    vz::panel::set_drawn_sink(nullptr);
    return drawn;
}
bool drew(const std::vector<std::string>& d, std::string_view t) { return std::find(d.begin(), d.end(), t) != d.end(); }

PanelSnapshot light_single() {
    PanelSnapshot p;
    p.aircraft_name = "Cessna 172";
    p.flap_label = "FLAPS 10°";
    p.powered = true;
    p.rpm = 2412, p.compass = -10, p.local_time = 25.5, p.outside_temperature = -3.4;
    p.fuel_left = 20.4, p.fuel_right = 7, p.tank_capacity = 0;  // a capacity of 0 counts as 1 gallon
    p.oil_temperature = 180, p.oil_pressure = 60, p.exhaust = 0.456, p.suction = 5, p.ammeter = 3, p.bus_voltage = 28.1;
    p.throttle = 0.7, p.fixed_gear = true;
    p.obs = 90;
    return p;
}

class RoundGauges : public ::testing::Test {
protected:
    void SetUp() override { vz::set_language(vz::Language::English); }
    // The language is set globally and a test here ends in Turkish, so it is put back for whatever
    // test runs next in the same process.
    void TearDown() override { vz::set_language(vz::Language::English); }
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
};

TEST_F(RoundGauges, RadioEngineAndCompassCellsShowTheirReadings) {
    auto d = paint_round(light_single());
    for (std::string_view t : {"RPM", "2412", "COMPASS", "350°", "01:30", "OAT -3°C", "FUEL L", "20 gal", "EGT", "46%", "VAC inHg",
                               "5.0", "AMPS · VOLTS", "+3 A  28.1 V", "NAV 1 not tuned", "CRS 090", "NAV", "ADF", "not tuned",
                               "Cessna 172   FLAPS 10°  THR 70%"})
        EXPECT_TRUE(drew(d, t)) << t;
    EXPECT_FALSE(drew(d, "STALL"));
    EXPECT_FALSE(drew(d, "LOW VAC"));  // powered

    // French captions; numbers and flags stay.
    vz::set_language(vz::Language::French);
    d = paint_round(light_single());
    for (std::string_view t : {"COMPAS", "CARB. G", "CARB. D", "HUILE °F", "DÉPR. inHg", "AMPÈRES · VOLTS", "NAV 1 non réglé", "non réglé"})
        EXPECT_TRUE(drew(d, t)) << t;
    vz::set_language(vz::Language::Turkish);
    d = paint_round(light_single());
    for (std::string_view t : {"PUSULA", "YAKIT SAĞ", "AMPER · VOLT", "ayarlı değil"}) EXPECT_TRUE(drew(d, t)) << t;
}

// GPS and radio data are both present throughout. Only nav_source_gps decides which one the
// indicator shows, so each half also checks that nothing leaks in from the other source.
TEST_F(RoundGauges, Nav1FollowsTheGpsOrTheRadioAndFlagsMissingPower) {
    PanelSnapshot p = light_single();
    p.gps = vz::panel::GpsSnapshot{};
    p.gps->active_ident = "LTBF", p.gps->to_active_nm = 12.34, p.gps->desired_track = 45.2, p.gps->deviation = 3;
    p.autopilot.nav_source_gps = true;
    p.nav1 = vz::panel::NavSnapshot{};
    p.nav1->ident = "EDR", p.nav1->frequency = "117.10", p.nav1->course = 200, p.nav1->receiving = true, p.nav1->ils = true;
    p.nav1->dme_nm = 8.31;
    auto d = paint_round(p);
    EXPECT_TRUE(drew(d, "GPS LTBF 12.3 NM"));
    EXPECT_TRUE(drew(d, "CRS 045"));  // no DME text in GPS mode
    EXPECT_FALSE(drew(d, "GS"));      // no glide-slope scale either
    EXPECT_FALSE(drew(d, "NAV"));

    // The radio itself: an ILS without a glide slope flags GS; the DME joins the course line.
    p.autopilot.nav_source_gps = false;
    d = paint_round(p);
    EXPECT_TRUE(drew(d, "EDR 117.10"));
    EXPECT_TRUE(drew(d, "CRS 200  8.3 NM"));
    EXPECT_TRUE(drew(d, "GS"));
    // Without power: the NAV flag, the station line kept, the DME dropped.
    p.powered = false;
    // The snapshot still says the ILS is being received, yet the GS flag must go: lost power takes
    // precedence over the receiver data.
    d = paint_round(p);
    EXPECT_TRUE(drew(d, "NAV"));
    EXPECT_TRUE(drew(d, "EDR 117.10"));
    EXPECT_TRUE(drew(d, "CRS 200"));
    EXPECT_FALSE(drew(d, "GS"));
    EXPECT_FALSE(drew(d, "LOW VAC"));  // the suction is good
}

TEST(RoundGaugeTexts, ClockLampsAndStatusLine) {
    using vz::panel::clock_text;
    // Hours wrap into one day from either side: 25.5 - 24 = 1.5 gives 01:30, and -0.25 + 24 =
    // 23.75 gives 23:45.
    EXPECT_EQ(clock_text(25.5), "01:30");
    EXPECT_EQ(clock_text(-0.25), "23:45");
    // The fraction 0.999 * 60 is 59.94 minutes, which rounding would turn into 60.
    EXPECT_EQ(clock_text(23.999), "23:59");  // truncated, never 24:00

    PanelSnapshot p;
    p.powered = true, p.suction = 5;
    p.stall_warning = true, p.parking_brake = true;
    auto lamps = vz::panel::annunciators(p);
    ASSERT_EQ(lamps.size(), 2u);
    EXPECT_EQ(lamps[0].text, "STALL");
    EXPECT_TRUE(lamps[0].warning);
    EXPECT_EQ(lamps[1].text, "PARK BRK");  // the hidden lamps take no line
    EXPECT_FALSE(lamps[1].warning);
    p.powered = false, p.suction = 3.5, p.ammeter = -2.5;
    lamps = vz::panel::annunciators(p);
    ASSERT_EQ(lamps.size(), 4u);
    // PARK BRK held this place before. The lamps keep a fixed order, so newly lit ones are
    // inserted between the others instead of being added at the end.
    EXPECT_EQ(lamps[1].text, "LOW VAC");
    EXPECT_EQ(lamps[2].text, "VOLTS");

    p.aircraft_name = "PA-28R", p.flap_label = "UP", p.throttle = 0.5;
    struct Case {
        bool fixed;
        double gear;
        const char* text;
    };
    // A fixed gear leaves the gear text out even at position 1. For a retractable one, 1 shows
    // three arrows, 0 shows UP, and the halfway position shows dots. The spacing is compared
    // exactly, with three spaces after the name and two between the later parts.
    for (const Case& c : {Case{true, 1, "PA-28R   UP  THR 50%"}, Case{false, 1, "PA-28R   UP  THR 50%  GEAR ▼▼▼"},
                          Case{false, 0.5, "PA-28R   UP  THR 50%  GEAR ···"}, Case{false, 0, "PA-28R   UP  THR 50%  GEAR UP"}}) {
        p.fixed_gear = c.fixed, p.gear = c.gear;
        EXPECT_EQ(vz::panel::status_text(p), c.text) << c.gear;
    }
}

// Unlike the RoundGauges tests, this starts from an AppState, so it also covers the copying into
// the snapshot: the parking brake set on the state has to reach its lamp.
TEST_F(PanelWindowFrame, TheLightSinglesWindowAddsItsRadioEngineAndLampCells) {
    vz::panel::Commands out;
    AppState s;
    start(s, "c172", 500);
    s.parking_brake = true;
    auto d = redraw(s, out);
    for (std::string_view t : {"RPM", "COMPASS", "FUEL L", "FUEL R", "OIL °F", "OIL PSI", "EGT", "VAC inHg", "AMPS · VOLTS", "PARK BRK"})
        EXPECT_TRUE(has(d, t)) << t;
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const std::string& t) { return t.find("THR ") != std::string::npos; }));
}

}  // namespace
