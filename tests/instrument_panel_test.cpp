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
#include "main/flight.h"
#include "main/flight_panel.h"
#include "main/panel_window.h"
#include "panel/instrument_panel.h"
#include "panel/ui.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

using vz::main::AppState;

void start(AppState& s, const char* type, double agl) { vz::test::start_flight(s, type, agl); }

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

TEST(InstrumentPanelLayout, ClipPolygonKeepsTheSideOfTheNormal) {
    const std::vector<ImVec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    auto top = vz::panel::clip_polygon(square, ImVec2(0, 4), ImVec2(0, -1));  // y <= 4
    ASSERT_EQ(top.size(), 4u);
    for (ImVec2 p : top) EXPECT_LE(p.y, 4.0f + 1e-5f);
    EXPECT_TRUE(std::any_of(top.begin(), top.end(), [](ImVec2 p) { return p.x == 10 && std::abs(p.y - 4) < 1e-5f; }));
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(0, 20), ImVec2(0, 1)).size(), 0u);  // all cut away
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(0, -5), ImVec2(0, 1)).size(), 4u);  // all kept
    // A diagonal cut leaves a triangle.
    EXPECT_EQ(vz::panel::clip_polygon(square, ImVec2(10, 0), ImVec2(1, -1)).size(), 3u);
}

class PanelWindowFrame : public ::testing::Test {
protected:
    void SetUp() override { vz::set_language(vz::Language::English); }
    std::vector<std::string> redraw(const AppState& s, vz::panel::Commands& out) {
        std::vector<std::string> drawn;
        vz::panel::set_drawn_sink(&drawn);
        ImGui::NewFrame();
        vz::panel::panel_window_ui(vz::main::panel_snapshot(s), out);
        ImGui::Render();
        vz::panel::set_drawn_sink(nullptr);
        return drawn;
    }
    static bool has(const std::vector<std::string>& d, std::string_view t) { return std::find(d.begin(), d.end(), t) != d.end(); }
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
};

TEST_F(PanelWindowFrame, GlassForJetsRoundGaugesForTheRestAndNothingToFlyForARocket) {
    vz::panel::Commands out;
    AppState jet;
    start(jet, "747", 3000);
    auto d = redraw(jet, out);
    EXPECT_TRUE(has(d, "N1"));
    EXPECT_TRUE(has(d, "EGT"));
    EXPECT_TRUE(has(d, "A/T"));  // a jet's autothrottle button
    EXPECT_FALSE(has(d, "AIRSPEED"));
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
    vz::panel::Commands commands = {{14, 0}, {4, 0}, {9, 100}, {9, 100}};
    vz::main::apply_panel_commands(s, commands, vz::main::Clock::now());
    EXPECT_EQ(s.autopilot.vertical_mode, 1);
    EXPECT_EQ(s.autopilot.selected_altitude, 5200);
    ASSERT_EQ(commands.size(), 3u);  // the request went, the rest stayed in order
    EXPECT_EQ(commands.front().code, 4);
}

}  // namespace

namespace {

TEST(NavInstruments, WithoutPowerTheNeedlesGoAndTheScalesStay) {
    vz::test::TempHome home;
    vz::set_language(vz::Language::English);
    vz::test::GuiScreen screen;
    AppState s;
    start(s, "c172", 900);
    s.hud = true;
    s.nav_display_on = true;
    vz::nav::Navaid vor;
    vor.ident = "XYZ", vor.kind = vz::nav::NavKind::Vor, vor.freq_khz = 113100;
    vor.lat = 39.7, vor.lon = 27.9;
    vz::nav::Navaid ndb = vor;
    ndb.ident = "XY", ndb.kind = vz::nav::NavKind::Ndb, ndb.freq_khz = 350;
    s.radios.nav1 = vor, s.radios.adf = ndb, s.radios.obs = 7.6;
    auto frame = [&] {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        return s.screens.drawn;
    };
    auto d = frame();
    auto has = [&](std::string_view t) { return std::find(d.begin(), d.end(), t) != d.end(); };
    EXPECT_TRUE(has("NAV1 XYZ 113.10"));
    EXPECT_TRUE(has("ADF XY 350"));
    EXPECT_TRUE(has("CRS 008"));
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
