// Where the flight screen puts its boxes: the minimap between the status box and the info
// box, the lesson panel beside the flight panel, the prompts over the flight display, and what
// stays away while paused or without the HUD.
#include <algorithm>
#include <cfloat>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/lang.h"
#include "gui/gui.h"
#include "i18n.h"
#include "lessons.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "menu/widgets.h"
#include "route.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "main/screens/pause_screen.h"
#include "screen_cuts.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "world/world.h"

namespace {

struct Box {
    ImVec2 min, max;
    bool overlaps(const Box& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
};

class FlightLayout : public ::testing::Test {
protected:
    void SetUp() override {
        vz::test::start_flight(s_, "c172", 500);
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
    }
    void TearDown() override {
        vz::menu::set_item_recorder(nullptr);
        vz::set_language(vz::Language::English);
    }
    // Frames enough for the boxes placed by the others' sizes to settle; the items of the last.
    void frames(ImVec2 screen = ImVec2(1280, 720)) {
        ImGui::GetIO().DisplaySize = screen;
        for (int i = 0; i < 4; ++i) {
            items_.clear();
            ImGui::NewFrame();
            vz::main::run_flight_screen(s_);
            ImGui::Render();
        }
    }
    // One frame, as the pupil sees the first after a change.
    void frame(ImVec2 screen) {
        ImGui::GetIO().DisplaySize = screen;
        items_.clear();
        ImGui::NewFrame();
        vz::main::run_flight_screen(s_);
        ImGui::Render();
    }
    bool has(const std::string& name) const { return items_.contains(name); }
    Box box(const std::string& name) {
        EXPECT_TRUE(has(name)) << name << " is not drawn";
        return items_[name];
    }
    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
    vz::main::AppState s_;
    std::map<std::string, Box> items_;
};

// However tall the status box grows (the autopilot's and the route's lines), the minimap
// starts under it and ends above the info box, at the sizes a pupil's screen has.
TEST_F(FlightLayout, TheMinimapStaysBetweenTheStatusBoxAndTheInfoBox) {
    s_.minimap.shown = true;
    for (ImVec2 screen : {ImVec2(1920, 1080), ImVec2(1280, 720), ImVec2(960, 540)}) {
        for (bool busy : {false, true}) {
            s_.autopilot.engaged = busy;
            s_.time_rate = busy ? 4 : 1;
            if (busy)
                s_.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                             *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s_.flight.spec);
            else
                s_.route.reset();
            frames(screen);
            const std::string at = fmt::format("{}x{}{}", screen.x, screen.y, busy ? " busy" : "");
            const Box status = box("box:status"), info = box("box:info"), map = box("box:minimap");
            EXPECT_FALSE(map.overlaps(status)) << at;
            EXPECT_FALSE(map.overlaps(info)) << at;
            EXPECT_NEAR(s_.minimap.status_box_bottom, status.max.y, 0.5f) << at;
            EXPECT_NEAR(s_.minimap.info_box_height, screen.y - info.min.y + 8, 0.5f) << at;
        }
    }
}

// The flight display keeps clear of the info box, and the credit line (here the whole of it,
// over drawn terrain) of both, down to a small window, where the line stands above the display
// rather than a tall column beside it.
TEST_F(FlightLayout, TheFlightDisplayTheInfoBoxAndTheCreditLineShareTheBottomEdge) {
    s_.world = std::make_unique<vz::world::World>(vz::world::new_world(vz::sources::TilePool{}, 17));
    s_.world->visible_tiles.push_back({8, 140, 98});
    for (bool minimap : {false, true}) {
        s_.minimap.shown = minimap;
        for (ImVec2 screen : {ImVec2(1920, 1080), ImVec2(1280, 720), ImVec2(960, 540), ImVec2(800, 450), ImVec2(640, 360)})
            for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
                vz::set_language(lang);
                frames(screen);
                const std::string at = fmt::format("{}x{} {}{}", screen.x, screen.y, static_cast<int>(lang), minimap ? " minimap" : "");
                const Box pfd = box("box:pfd"), info = box("box:info"), credit = box("box:attribution");
                EXPECT_FALSE(pfd.overlaps(info)) << at;
                EXPECT_FALSE(credit.overlaps(pfd)) << at;
                EXPECT_FALSE(credit.overlaps(info)) << at;
                if (minimap) { EXPECT_FALSE(credit.overlaps(box("box:minimap"))) << at; }
                EXPECT_GE(pfd.min.x, 0) << at;
                EXPECT_LE(pfd.max.x, screen.x) << at;
                // At most four lines of 10 points.
                EXPECT_LE(credit.max.y - credit.min.y, 4 * 13 + 4) << at;
            }
    }
}

// Opening or closing the flight panel moves the flight display at once to where it stays, in
// each language (whose info box moves the display aside), and never past the screen's edge.
TEST_F(FlightLayout, TheFlightDisplayGoesStraightToItsPlaceWhenTheFlightPanelOpensOrCloses) {
    auto same = [](const Box& a, const Box& b) {
        return std::abs(a.min.x - b.min.x) < 0.5f && std::abs(a.min.y - b.min.y) < 0.5f && std::abs(a.max.x - b.max.x) < 0.5f &&
               std::abs(a.max.y - b.max.y) < 0.5f;
    };
    for (ImVec2 screen : {ImVec2(1280, 720), ImVec2(1920, 1080), ImVec2(960, 540)})
        for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
            vz::set_language(lang);
            for (bool open : {true, false}) {
                s_.flight_panel_open = !open;
                frames(screen);
                s_.flight_panel_open = open;
                frame(screen);
                const Box first = box("box:pfd");
                frames(screen);
                const Box settled = box("box:pfd");
                const std::string at = fmt::format("{}x{} {} panel {}", screen.x, screen.y, static_cast<int>(lang), open ? "opened" : "closed");
                EXPECT_TRUE(same(first, settled)) << at << ": first at " << first.min.x << "," << first.min.y << ".." << first.max.x << ","
                                                  << first.max.y << ", then " << settled.min.x << "," << settled.min.y << ".."
                                                  << settled.max.x << "," << settled.max.y;
                EXPECT_LE(first.max.y, screen.y) << at;
                if (open) { EXPECT_FALSE(first.overlaps(box("box:flight panel"))) << at; }
            }
        }
}

// The lesson panel sits at the right top, beside the flight panel while that is open, and
// stays when the HUD is hidden; the warnings go under it.
TEST_F(FlightLayout, TheLessonPanelFollowsTheFlightPanelAndNotTheHud) {
    s_.lesson_run = vz::lessons::begin(0);
    s_.flight.aircraft->fuel = 0;  // a warning for the box under the panel
    frames();
    Box lesson = box("box:lesson_panel");
    EXPECT_NEAR(lesson.max.x, 1280 - 14, 0.5f);
    EXPECT_NEAR(lesson.min.y, 14, 0.5f);
    EXPECT_GE(box("box:warnings").min.y, lesson.max.y);
    s_.flight_panel_open = true;
    frames();
    lesson = box("box:lesson_panel");
    EXPECT_NEAR(lesson.max.x, 1280 - 436, 0.5f);
    EXPECT_FALSE(lesson.overlaps(box("box:flight panel")));
    EXPECT_FALSE(lesson.overlaps(box("box:status")));
    s_.hud = false;
    frames();
    EXPECT_TRUE(has("box:lesson_panel"));
    EXPECT_FALSE(has("box:status"));
    EXPECT_FALSE(has("box:warnings"));
}

// The lesson panel is as wide as its text needs up to the room it has: every lesson, in each
// language, at a pupil's screen sizes, with the flight panel open and closed. Its steps break
// between words into a line or two, never a word a line.
TEST_F(FlightLayout, TheLessonPanelIsAsWideAsItsStepsNeed) {
    struct Screen {
        ImVec2 size;
        bool panel;
    };
    const Screen screens[] = {{{1280, 720}, false}, {{1280, 720}, true}, {{1920, 1080}, false}, {{1920, 1080}, true}};
    for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
        vz::set_language(lang);
        for (std::size_t lesson = 0; lesson < vz::lessons::lesson_count; ++lesson) {
            s_.lesson_run = vz::lessons::begin(lesson);
            const std::size_t steps = vz::lessons::lesson(lesson).steps.size();
            for (const Screen& sc : screens) {
                s_.flight_panel_open = sc.panel;
                frames(sc.size);
                const std::string at = fmt::format("lesson {} lang {} {}x{}{}", lesson + 1, static_cast<int>(lang), sc.size.x,
                                                   sc.size.y, sc.panel ? " with the flight panel" : "");
                const Box lesson_box = box("box:lesson_panel"), status = box("box:status");
                EXPECT_FALSE(lesson_box.overlaps(status)) << at;
                if (sc.panel) { EXPECT_FALSE(lesson_box.overlaps(box("box:flight panel"))) << at; }
                // The widest step in one line, and the height of a line, at the panel's size.
                ImGui::NewFrame();
                float widest = 0;
                for (const vz::lessons::StepDef& st : vz::lessons::lesson(lesson).steps)
                    widest = std::max(widest, vz::menu::text_width(fmt::format("{} {}", &st == &vz::lessons::lesson(lesson).steps[0] ? "▶" : " ",
                                                                               st.instruction.get()),
                                                                   13));
                const float line = ImGui::GetFont()->FontSize * 13 / vz::menu::base_font_size + 2;
                ImGui::EndFrame();
                // As wide as the widest step, or wide enough for a long step in two lines.
                EXPECT_GE(lesson_box.max.x - lesson_box.min.x, std::min(widest + 2 * 12, 400.0f) - 1) << at;
                // The header, each step and the points in at most two lines each, with the
                // frame's margins and the two rules.
                const float most = 2 * line * static_cast<float>(steps + 2) + 2 * 12 + 2 * 8;
                EXPECT_LE(lesson_box.max.y - lesson_box.min.y, most) << at;
            }
        }
    }
}

// While paused only the dimmed screen and the pause window are drawn: no minimap, no credit
// line; without the HUD neither the minimap nor the credit line (no photorealistic tiles show).
TEST_F(FlightLayout, TheMinimapAndTheCreditLineGoWithTheHudAndThePause) {
    s_.minimap.shown = true;
    frames();
    EXPECT_TRUE(has("box:minimap"));
    EXPECT_TRUE(has("box:attribution"));
    vz::main::set_pause_menu(s_, true);
    frames();
    EXPECT_FALSE(has("box:minimap"));
    EXPECT_FALSE(has("box:attribution"));
    vz::main::set_pause_menu(s_, false);
    s_.hud = false;
    frames();
    EXPECT_FALSE(has("box:minimap"));
    EXPECT_FALSE(has("box:attribution"));
    // The keys help puts the minimap away too.
    s_.hud = true;
    s_.keys_help_open = true;
    frames();
    EXPECT_FALSE(has("box:minimap"));
    EXPECT_TRUE(has("dialog:keys help"));
}

// With the minimap closed, the Map button sits above the info box; a click opens the minimap.
TEST_F(FlightLayout, TheMapButtonOpensTheMinimap) {
    s_.minimap.shown = false;
    frames();
    const Box button = box("map button"), info = box("box:info");
    EXPECT_LE(button.max.y, info.min.y);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((button.min.x + button.max.x) / 2, (button.min.y + button.max.y) / 2);
    frames();
    io.MouseDown[0] = true;
    frames();
    io.MouseDown[0] = false;
    frames();
    EXPECT_TRUE(s_.minimap.shown);
    EXPECT_TRUE(has("box:minimap"));
    EXPECT_FALSE(has("map button"));
}

// The wreck and crash prompts stand over the flight display, not on it.
TEST_F(FlightLayout, TheCrashPromptStandsOverTheFlightDisplay) {
    s_.crashed = true;
    s_.screens.crash_time = s_.real_clock - 4;
    frames();
    const Box prompt = box("box:crash"), pfd = box("box:pfd");
    EXPECT_LE(prompt.max.y, pfd.min.y);
}

constexpr vz::Language languages[] = {vz::Language::English, vz::Language::French, vz::Language::Turkish};
const char* name(vz::Language l) { return l == vz::Language::French ? "fr" : l == vz::Language::Turkish ? "tr" : "en"; }

// A cruise on the autopilot along a route at a quicker time, with a message and slow frames in
// the info box: the status box and the info box at their tallest in an ordinary flight.
void cruise(vz::main::AppState& s) {
    s.hud = true;
    s.autopilot.engaged = true;
    s.autopilot.vertical_mode = 0;
    s.autopilot.vs_target = 500;
    s.autopilot.selected_altitude = 9000;
    s.time_rate = 4;
    s.weather.wind_speed = 10;
    s.route = vz::route::direct(*vz::airports::find_by_code(vz::airports::db(), "LTBF"),
                                *vz::airports::find_by_code(vz::airports::db(), "LTFD"), *s.flight.spec);
    vz::route::RouteGuidance g;
    g.to_ident = "LTBF", g.to_next = 12.3, g.bearing = 123, g.to_fly = 140, g.timing_valid = true, g.time_to_go = 1.2;
    s.route_guidance = g;
    s.message = {"Flying to the departure's runway, then on along the route", s.real_clock + 60};
    s.real_time_share = 0.5;
}

// Every line of the status box stands inside it, and the box on the screen, above the info box
// and the Map button or the minimap: a light single, a fighter, an airliner and the rocket in a
// cruise, with the keyboard's and the gamepad's texts, in each language, down to a small window,
// whose box has smaller letters.
TEST_F(FlightLayout, TheStatusBoxFitsAboveTheInfoBoxAndTheMinimap) {
    const ImVec2 screens[] = {{1280, 720}, {1920, 1080}, {640, 360}};
    for (const char* type : {"c172", "fa18", "747", "starship"}) {
        vz::main::AppState s;
        vz::test::start_flight(s, type, 900);
        cruise(s);
        for (ImVec2 screen : screens)
            for (vz::Language lang : languages)
                for (bool pad : {false, true})
                    for (bool minimap : {false, true}) {
                        // A small window holds the fighter's and the rocket's boxes with the Map button only.
                        const bool small = screen.y < 400;
                        if (small && minimap && std::string_view(type) != "c172") continue;
                        vz::set_language(lang);
                        s.pad_drives_ui = pad;
                        s.minimap.shown = minimap;
                        ImGui::GetIO().DisplaySize = screen;
                        for (int i = 0; i < 4; ++i) {
                            items_.clear();
                            ImGui::NewFrame();
                            vz::main::run_flight_screen(s);
                            ImGui::Render();
                        }
                        const std::string at = fmt::format("{} {}x{} {}{}{}", type, screen.x, screen.y, name(lang), pad ? " pad" : "",
                                                           minimap ? " minimap" : "");
                        const Box status = box("box:status"), info = box("box:info");
                        EXPECT_GE(status.min.y, 0) << at;
                        EXPECT_LE(status.max.y, screen.y) << at;
                        EXPECT_FALSE(status.overlaps(info)) << at;
                        if (minimap) {
                            const Box map = box("box:minimap");
                            EXPECT_FALSE(status.overlaps(map)) << at;
                            EXPECT_FALSE(map.overlaps(info)) << at;
                        } else {
                            EXPECT_FALSE(status.overlaps(box("map button"))) << at;
                        }
                        for (const std::string& cut : vz::test::cut_boxes())
                            if (cut.starts_with("##status")) ADD_FAILURE() << at << ": " << cut;
                    }
    }
}

// The rows of a notice as the frame drew them: consecutive drawn texts that join with spaces
// into the whole text; none when it is not there whole.
std::vector<std::string> rows_of(const std::vector<std::string>& drawn, const std::string& text) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        std::string joined;
        for (std::size_t j = i; j < drawn.size() && joined.size() < text.size(); ++j) {
            joined += (j > i ? " " : "") + drawn[j];
            if (joined == text) return {drawn.begin() + i, drawn.begin() + j + 1};
            if (!text.starts_with(joined)) break;
        }
    }
    return {};
}

// The rocket's staging notices stand between the status box and the warnings in a row or two
// of whole words, in each language, on a pupil's screens and a small window.
TEST_F(FlightLayout, TheStagingNoticesReadInWholeWords) {
    vz::main::AppState s;
    vz::test::start_flight(s, "starship", 3000);
    s.hud = true;
    s.flight.aircraft->damage.tail_break.flag = 1;  // "BOOSTER SEPARATED" in the warnings at the right
    const char* notices[] = {"HOT STAGING", "STAGE SEPARATION"};
    for (ImVec2 screen : {ImVec2(1280, 720), ImVec2(1920, 1080), ImVec2(640, 360)})
        for (vz::Language lang : languages) {
            vz::set_language(lang);
            s.screens.flash_notices.clear();
            for (const char* n : notices) s.screens.flash_notices.push_back({n, s.real_clock});
            ImGui::GetIO().DisplaySize = screen;
            for (int i = 0; i < 4; ++i) {
                items_.clear();
                ImGui::NewFrame();
                vz::main::run_flight_screen(s);
                ImGui::Render();
            }
            const std::string at = fmt::format("{}x{} {}", screen.x, screen.y, name(lang));
            const Box column = box("box:notices");
            EXPECT_FALSE(column.overlaps(box("box:status"))) << at;
            EXPECT_FALSE(column.overlaps(box("box:warnings"))) << at;
            ImFont* mono = vz::gui::mono_font();
            for (const char* n : notices) {
                const std::string text = vz::i18n::tr_message(n);
                const std::vector<std::string> rows = rows_of(s.screens.drawn, text);
                ASSERT_FALSE(rows.empty()) << at << ": " << text << " is not drawn in whole words";
                EXPECT_LE(rows.size(), 2u) << at << ": " << text;
                for (const std::string& r : rows) {
                    EXPECT_FALSE(r.starts_with(' ') || r.ends_with(' ')) << at << ": '" << r << "'";
                    // The column is as wide as its rows.
                    EXPECT_GE(column.max.x - column.min.x, mono->CalcTextSizeA(mono->FontSize * 24 / 16, FLT_MAX, 0, r.c_str()).x - 1)
                        << at << ": " << r;
                }
            }
        }
}

// The weather and time window stands at the right top: clear of the status box, the minimap
// and the info box (with its slow-time line) at the left and of the flight display, opaque,
// with its rows whole and no scrolling on a 720 screen; the lesson panel and the warnings keep
// to its left. In each language, on a pupil's screens.
TEST_F(FlightLayout, TheWeatherWindowKeepsClearOfTheBoxesAndNeedsNoScrollAt720) {
    cruise(s_);
    s_.minimap.shown = true;
    s_.lesson_run = vz::lessons::begin(0);
    s_.flight.aircraft->fuel = 0;  // a warning
    s_.weather.window_open = true;
    for (ImVec2 screen : {ImVec2(1280, 720), ImVec2(1920, 1080)})
        for (vz::Language lang : languages) {
            vz::set_language(lang);
            frames(screen);
            const std::string at = fmt::format("{}x{} {}", screen.x, screen.y, name(lang));
            ASSERT_TRUE(has("dialog:weather window")) << at;
            const Box weather = box("dialog:weather window");
            for (const char* other : {"box:status", "box:minimap", "box:info", "box:pfd", "box:lesson_panel", "box:warnings"})
                EXPECT_FALSE(weather.overlaps(box(other))) << at << ": " << other;
            EXPECT_LE(weather.max.x, screen.x) << at;
            EXPECT_LE(weather.max.y, screen.y) << at;
            const ImGuiWindow* w = ImGui::FindWindowByName("###weather_window");
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(w->ScrollbarY) << at;
            for (const std::string& cut : vz::test::cut_boxes())
                if (cut.find("weather_window") != std::string::npos) ADD_FAILURE() << at << ": " << cut;
            // Its fill, the first shape it draws, lets nothing through.
            ASSERT_GT(w->DrawList->VtxBuffer.Size, 0);
            EXPECT_EQ(w->DrawList->VtxBuffer[0].col >> IM_COL32_A_SHIFT, 255u) << at;
        }
}

// The key caps of the keys help hold their keys' names, in each language.
TEST_F(FlightLayout, TheKeysHelpCapsHoldTheirKeys) {
    s_.keys_help_open = true;
    ImFont* mono = vz::gui::mono_font();
    for (ImVec2 screen : {ImVec2(1280, 720), ImVec2(1920, 1080)})
        for (vz::Language lang : languages) {
            vz::set_language(lang);
            frames(screen);
            int caps = 0;
            for (const auto& [item, rect] : items_) {
                if (!item.starts_with("key cap ")) continue;
                ++caps;
                const std::string key = item.substr(8);
                const float text = mono->CalcTextSizeA(12, FLT_MAX, 0, key.c_str()).x;
                EXPECT_GE(rect.max.x - rect.min.x, text + 2 * 6 - 0.5f) << name(lang) << ": " << key;
            }
            EXPECT_GT(caps, 40) << name(lang);
        }
}

// For a developer (--fps-log) the info box counts the road vehicles the frame drew.
TEST(InfoLines, TheCarsAreTheOnesDrawn) {
    vz::set_language(vz::Language::English);
    vz::main::AppState s;
    vz::test::start_flight(s, "c172", 500);
    s.stats.enabled = true;
    s.road_vehicles_drawn = 37;
    const auto lines = vz::main::info_lines(s, vz::main::flight_screen_args(s));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find("   37 cars   "), std::string::npos) << lines.back().text;
}

// A pupil's info box has the frame rate and the keys, without the scenery's counts; a rate
// under one frame a second does not read as none.
TEST(InfoLines, ThePupilsFrameRateLine) {
    struct Case {
        vz::Language lang;
        double fps;
        bool developer;
        const char* line;
    };
    const Case cases[] = {
        {vz::Language::English, 0.2, false, "< 1 fps   Tab panel   Esc menu"},
        {vz::Language::English, 0.45, false, "< 1 fps   Tab panel   Esc menu"},
        {vz::Language::English, 0.99, false, "< 1 fps   Tab panel   Esc menu"},
        {vz::Language::English, 1.2, false, "1 fps   Tab panel   Esc menu"},
        {vz::Language::French, 59.6, false, "60 fps   Tab panneau   Échap menu"},
        {vz::Language::Turkish, 0.3, false, "< 1 fps   Tab panel   Esc menü"},
        {vz::Language::English, 0.3, true, "< 1 fps   0 tiles   0 loading   5 cars   Tab panel   Esc menu"},
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        vz::main::AppState s;
        vz::test::start_flight(s, "c172", 500);
        s.smoothed_fps = c.fps;
        s.stats.enabled = c.developer;
        s.road_vehicles_drawn = 5;
        const auto lines = vz::main::info_lines(s, vz::main::flight_screen_args(s));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, c.line) << c.fps;
    }
    vz::set_language(vz::Language::English);
}

// The pause screen's Graphics page says the frame rate as the info box does: whole frames, and
// "< 1" under one frame a second, not "0".
TEST(InfoLines, TheGraphicsPageSaysTheFrameRateAsTheInfoBoxDoes) {
    vz::test::TempHome home;
    vz::test::GuiScreen screen;
    struct Lang {
        vz::Language lang;
        std::string before, after;  // around the figure on the page
    };
    const Lang langs[] = {{vz::Language::English, "Now ", " fps."}, {vz::Language::French, "Actuellement ", " i/s."}, {vz::Language::Turkish, "Şu an ", " fps."}};
    vz::main::AppState s;
    vz::test::start_flight(s, "c172", 500);
    s.hud = true;
    for (const Lang& l : langs)
        for (double fps : {0.4, 0.99, 1.2, 59.6}) {
            vz::set_language(l.lang);
            s.smoothed_fps = fps;
            const std::string info = vz::main::info_lines(s, vz::main::flight_screen_args(s)).back().text;
            const std::string figure = info.substr(0, info.find(" fps"));
            vz::main::set_pause_menu(s, true);
            s.screens.pause_page = 10;  // Graphics
            ImGui::NewFrame();
            vz::main::run_flight_screen(s);
            ImGui::Render();
            vz::main::set_pause_menu(s, false);
            const auto& drawn = s.screens.drawn;
            const auto line = std::find_if(drawn.begin(), drawn.end(), [&](const std::string& t) { return t.starts_with(l.before); });
            ASSERT_NE(line, drawn.end()) << fps;
            EXPECT_TRUE(line->starts_with(l.before + figure + l.after)) << *line << " against the info box's " << info;
        }
    vz::set_language(vz::Language::English);
}

}  // namespace
