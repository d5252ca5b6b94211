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
#include "main/flight_screen.h"
#include "route.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

// What overflowed in the last frame, one line each.
std::vector<std::string> cut_boxes() {
    std::vector<std::string> out;
    ImGuiContext& g = *GImGui;
    const ImVec2 screen = g.IO.DisplaySize;
    constexpr float slack = 1.0f;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active || w->Hidden || w->SkipItems || (w->Flags & ImGuiWindowFlags_Tooltip)) continue;
        if (std::string_view(w->Name).starts_with("Debug##")) continue;
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow) &&
            (w->Pos.x < -slack || w->Pos.y < -slack || w->Pos.x + w->Size.x > screen.x + slack || w->Pos.y + w->Size.y > screen.y + slack))
            out.push_back(fmt::format("{}: off the screen ({:.0f},{:.0f} {:.0f}x{:.0f})", w->Name, w->Pos.x, w->Pos.y, w->Size.x, w->Size.y));
        const ImRect inside = w->InnerClipRect;
        if (!w->ScrollbarX && w->DC.CursorMaxPos.x > inside.Max.x + slack)
            out.push_back(fmt::format("{}: {:.0f} wider than its box", w->Name, w->DC.CursorMaxPos.x - inside.Max.x));
        if (!w->ScrollbarY && w->DC.CursorMaxPos.y > inside.Max.y + slack)
            out.push_back(fmt::format("{}: {:.0f} taller than its box", w->Name, w->DC.CursorMaxPos.y - inside.Max.y));
    }
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        ImGuiTable* t = g.Tables.TryGetMapData(i);
        if (t == nullptr || t->LastFrameActive != g.FrameCount || (t->Flags & ImGuiTableFlags_ScrollX)) continue;
        for (int c = 0; c < t->ColumnsCount; ++c) {
            const ImGuiTableColumn& col = t->Columns[c];
            if (!col.IsEnabled || !col.IsVisibleX || (col.Flags & ImGuiTableColumnFlags_NoClip)) continue;
            const float over = std::max(col.ContentMaxXUnfrozen, col.ContentMaxXFrozen) - col.ClipRect.Max.x;
            if (over > slack)
                out.push_back(fmt::format("{} table {:#x} column {}: {:.0f} wider than the column", t->OuterWindow->Name, t->ID, c, over));
        }
    }
    return out;
}

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override { ImGui::GetIO().DisplaySize = ImVec2(640, 360); }
    void TearDown() override { vz::set_language(vz::Language::English); }
    // Two frames: the second is laid out with the sizes the first measured.
    std::vector<std::string> frames(vz::main::AppState& s) {
        std::vector<std::string> cut;
        for (int k = 0; k < 3; ++k) {
            ImGui::NewFrame();
            vz::main::run_flight_screen(s);
            ImGui::Render();
            cut = cut_boxes();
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
    const bool pad_before = vz::main::pad_drives_ui;
    for (const char* type : {"c172", "747"}) {
        vz::main::AppState s;
        vz::test::start_flight(s, type, 600);
        s.hud = true;
        // A route and live weather fill the Plan and Weather pages with their longest lines.
        s.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                    *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s.flight.spec);
        s.weather.live_weather = true;
        for (bool pad : {false, true}) {
            vz::main::pad_drives_ui = pad;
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
    vz::main::pad_drives_ui = pad_before;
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
    auto cut = cut_boxes();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NE(cut[0].find("wider than its box"), std::string::npos) << cut[0];
}

}  // namespace
