// The flight screen and its windows on a small 640 x 360 window, in each language: no text reaches past
// the box that holds it. A box is cut when what was laid out in it goes beyond its visible
// inside without a scroll bar, when a table cell's content is wider than its column, or when
// the box itself lies partly off the screen.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "route.h"
#include "screen_cuts.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override { ImGui::GetIO().DisplaySize = ImVec2(640, 360); }
    void TearDown() override { vz::set_language(vz::Language::English); }
    // Boxes size themselves from what the frame before measured, and some are placed by others
    // (the flight display beside the info box, the credit line beside the display): the last
    // of these frames is laid out with settled sizes.
    std::vector<std::string> frames(vz::main::AppState& s) {
        std::vector<std::string> cut;
        for (int k = 0; k < 4; ++k) {
            ImGui::NewFrame();
            vz::main::run_flight_screen(s);
            ImGui::Render();
            cut = vz::test::cut_boxes();
        }
        return cut;
    }
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
};

constexpr vz::Language languages[] = {vz::Language::English, vz::Language::French, vz::Language::Turkish};
const char* name(vz::Language l) { return l == vz::Language::French ? "fr" : l == vz::Language::Turkish ? "tr" : "en"; }

TEST_F(SmallScreen, FlightScreenKeysHelpAndPlaceSearchFitTheirBoxes) {
    std::vector<std::string> cut;
    auto note = [&](const std::string& where, const std::vector<std::string>& c) {
        for (const std::string& x : c) cut.push_back(where + ": " + x);
    };
    for (const char* type : {"c172", "747"}) {
        vz::main::AppState s;
        vz::test::start_flight(s, type, 600);
        s.hud = true;
        for (vz::Language lang : languages) {
            vz::set_language(lang);
            const std::string at = fmt::format("{} {}", type, name(lang));
            s.keys_help_open = false, s.goto_input_open = false;
            note(at + " flight screen", frames(s));
            s.keys_help_open = true;
            note(at + " keys help", frames(s));
            s.keys_help_open = false;
            s.goto_input_open = true;
            note(at + " place search", frames(s));
        }
    }
    EXPECT_TRUE(cut.empty()) << cut.size() << " cut:\n" << fmt::format("{}", fmt::join(cut, "\n"));
}

// Every page of the pause screen and of the flight panel, for a light single and a jet, with
// the keyboard's and the gamepad's texts, in each language.
TEST_F(SmallScreen, EveryPauseAndFlightPanelPageFitsItsBox) {
    std::vector<std::string> cut;
    auto note = [&](const std::string& where, const std::vector<std::string>& c) {
        for (const std::string& x : c) cut.push_back(where + ": " + x);
    };
    for (const char* type : {"c172", "747"}) {
        vz::main::AppState s;
        vz::test::start_flight(s, type, 600);
        s.hud = true;
        // A route and live weather fill the Plan and Weather pages with their longest lines.
        s.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                    *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s.flight.spec);
        s.weather.live_weather = true;
        for (bool pad : {false, true}) {
            s.pad_drives_ui = pad;
            for (vz::Language lang : languages) {
                vz::set_language(lang);
                const std::string at = fmt::format("{} {}{}", type, name(lang), pad ? " pad" : "");
                s.pause_menu_open = true;
                for (std::uint8_t page = 8; page <= 13; ++page) {
                    s.screens.pause_page = page;
                    note(fmt::format("{} pause page {}", at, page), frames(s));
                }
                s.pause_menu_open = false;
                s.flight_panel_open = true;
                for (std::uint8_t page = 0; page < 8; ++page) {
                    s.screens.panel_page = page;
                    note(fmt::format("{} panel page {}", at, page), frames(s));
                }
                s.flight_panel_open = false;
            }
        }
    }
    EXPECT_TRUE(cut.empty()) << cut.size() << " cut:\n" << fmt::format("{}", fmt::join(cut, "\n"));
}

// The check itself finds a label wider than its fixed box.
TEST_F(SmallScreen, TheCheckSeesATextPastItsBox) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    ImGui::Begin("##narrow", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("A line far too long for a box of one hundred and twenty points");
    ImGui::End();
    ImGui::Render();
    auto cut = vz::test::cut_boxes();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NE(cut[0].find("wider than its box"), std::string::npos) << cut[0];
}

}  // namespace
