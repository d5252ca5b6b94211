// The weather and time window over the flight: F3 opens it, its rows set the weather and the
// sun's clock, Escape, F3 and its close button close it, --weather without a name opens it at
// the start, and its title and rows read in each language on a 1280 x 720 screen.
#include <cmath>
#include <set>
#include <string>

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/lang.h"
#include "frame_runner.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_screen.h"
#include "main/screens/weather_pickers.h"
#include "menu/fit.h"
#include "screen_cuts.h"
#include "scroll_view.h"
#include "weather/clock_text.h"

namespace {

using vz::test::FrameRunner;

constexpr double lat = 39.65, lon = 27.88;

FrameRunner::Rect item(FrameRunner& r, const std::string& name) {
    auto it = r.items().find(name);
    EXPECT_NE(it, r.items().end()) << name << " is not on the screen";
    return it != r.items().end() ? it->second : FrameRunner::Rect{};
}

bool drawn(FrameRunner& r, std::string_view text) {
    const auto& d = r.s().screens.drawn;
    return std::find(d.begin(), d.end(), text) != d.end();
}

// An air start over Turkey with the sun's clock set (so the day rows can be moved).
void fly(FrameRunner& r) {
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && r.s().flight.aircraft && !vz::main::loading_holds(r.s()); }, 60));
    r.frames(2);
}

std::vector<std::string> flight_args(const char* lang) {
    return {"--offline", "--lang", lang, "--lat", "39.65", "--lon", "27.88", "--agl", "900", "--time", "10"};
}

// The wheel turned over a point of the screen, as the window's handler gets it.
void wheel(FrameRunner& r, ImVec2 at, int notches) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = static_cast<int>(at.x);
    m.motion.y = static_cast<int>(at.y);
    vz::main::handle_event(r.app(), m);
    r.frame();
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    vz::main::handle_event(r.app(), e);
    r.frames(2);
}

TEST(WeatherWindow, F3OpensItOverTheFlightItsRowsSetTheWeatherAndTheClockAndEscapeF3OrItsCloseButtonCloseIt) {
    FrameRunner r({.args = flight_args("en")});
    fly(r);
    auto& s = r.s();
    ASSERT_FALSE(s.weather.window_open);

    // F3 through the window's key events: the window, not the flight panel's Weather page.
    r.tap("F3");
    r.frame();
    ASSERT_TRUE(s.weather.window_open);
    EXPECT_FALSE(s.flight_panel_open);
    EXPECT_TRUE(drawn(r, "Weather & time  (F3)"));
    EXPECT_TRUE(drawn(r, "DAY") && drawn(r, "SKY") && drawn(r, "WIND") && drawn(r, "PRESETS"));
    // At the right top, 14 points in from the edges, clear of the boxes at the left.
    r.frame();
    const FrameRunner::Rect box = item(r, "dialog:weather window");
    EXPECT_NEAR(box.max.x, 1280 - 14, 0.5);
    EXPECT_NEAR(box.min.y, 14, 0.5);

    // The local time slider a quarter of its way along (less its grab) sets the sun's clock to
    // the early morning on the place's clock, which the slider then shows.
    const FrameRunner::Rect slider = item(r, "##wx_local_time");
    r.click(slider.min.x + 0.25f * (slider.max.x - slider.min.x), (slider.min.y + slider.max.y) * 0.5f);
    const double local = vz::weather::zone_clock_hours(s.time_of_day, lat, lon);
    EXPECT_GT(local, 4.0);
    EXPECT_LT(local, 6.5);
    r.frame();
    EXPECT_TRUE(drawn(r, vz::main::hour_text(local))) << vz::main::hour_text(local);
    // The real-time switch is the weather's.
    const bool real_time = s.weather.real_time;
    r.click("real time");
    EXPECT_NE(s.weather.real_time, real_time);
    r.click("real time");

    // A preset below the window's fold: the wheel brings it up, a click sets the sky.
    const std::string preset = "preset Overcast";
    const std::string failed = vz::test::scroll_into_view(
        [&]() -> std::optional<vz::test::ViewRect> {
            if (!r.items().contains(preset)) return std::nullopt;
            return vz::test::ViewRect{r.items().at(preset).min, r.items().at(preset).max};
        },
        [&] { return vz::test::window_view(s.gui, "###weather_window"); }, [&](ImVec2 at, int n) { wheel(r, at, n); });
    ASSERT_TRUE(failed.empty()) << failed;
    s.weather.cloud_cover = 0.1f;
    r.click(preset);
    EXPECT_FLOAT_EQ(s.weather.cloud_cover, 0.95f);
    EXPECT_FLOAT_EQ(s.weather.cloud_base, 800.0f);

    // Escape closes the window first, then opens the pause menu.
    r.tap("Escape");
    EXPECT_FALSE(s.weather.window_open);
    EXPECT_FALSE(s.pause_menu_open);
    r.frame();
    EXPECT_FALSE(drawn(r, "Weather & time  (F3)"));
    r.tap("Escape");
    EXPECT_TRUE(s.pause_menu_open);
    r.tap("Escape");
    ASSERT_FALSE(s.pause_menu_open);

    // F3 toggles it; its close button clears the flag.
    r.tap("F3");
    EXPECT_TRUE(s.weather.window_open);
    r.tap("F3");
    EXPECT_FALSE(s.weather.window_open);
    r.tap("F3");
    r.frame();
    const FrameRunner::Rect open = item(r, "dialog:weather window");
    const ImGuiStyle& style = s.gui->Style;
    const float font = s.gui->IO.Fonts->Fonts[0]->FontSize;
    r.click(open.max.x - style.FramePadding.x - font * 0.5f, open.min.y + style.FramePadding.y + font * 0.5f);
    EXPECT_FALSE(s.weather.window_open);
}

// Its title and rows in each language; on a 1280 x 720 screen it stands whole on the screen,
// no wider than its box, with no text cut and no sideways scrolling.
TEST(WeatherWindow, ItsTitleAndRowsReadInEachLanguageAndFitA1280By720Screen) {
    struct Case {
        vz::Language lang;
        const char* title;
        const char* day;
        const char* preset;
    };
    const Case cases[] = {
        {vz::Language::English, "Weather & time  (F3)", "DAY", "Overcast"},
        {vz::Language::French, "Météo et heure  (F3)", "JOUR", "Couvert"},
        {vz::Language::Turkish, "Hava durumu ve saat  (F3)", "GÜN", "Kapalı"},
    };
    FrameRunner r({.args = flight_args("en"), .width = 1280, .height = 720});
    fly(r);
    auto& s = r.s();
    s.weather.window_open = true;
    std::set<std::string> cut;
    vz::menu::set_cut_recorder([&](std::string_view t) { cut.insert(std::string(t)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        vz::set_language(c.lang);
        r.frames(4);
        cut.clear();
        r.frame();
        EXPECT_TRUE(drawn(r, c.title));
        EXPECT_TRUE(drawn(r, c.day));
        EXPECT_TRUE(drawn(r, c.preset));
        EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
        ImGui::SetCurrentContext(s.gui);
        const ImGuiWindow* w = ImGui::FindWindowByName("###weather_window");
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->ScrollbarX);
        EXPECT_LE(w->Pos.x + w->Size.x, 1280);
        EXPECT_LE(w->Pos.y + w->Size.y, 720);
        for (const std::string& fault : vz::test::cut_boxes())
            if (fault.find("weather_window") != std::string::npos) ADD_FAILURE() << fault;
    }
    vz::menu::set_cut_recorder(nullptr);
    vz::set_language(vz::Language::English);
}

// Over the town, where the ground's imagery, heights and map data are credited in the corner
// under it, the window at the right of a 1280 x 720 screen ends above that line in each
// language, also with the real weather's rows (it ran down over the credits).
TEST(WeatherWindow, ItLeavesTheCreditLineClear) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--lat", "53.557", "--lon", "13.261", "--agl", "300", "--weather"},
                   .worldbox = true,
                   .width = 1280,
                   .height = 720});
    fly(r);
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.wait_for([&] { return r.items().contains("box:attribution"); }, 60)) << "no credit line";
    for (bool real : {false, true})
        for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
            SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(lang), real ? "real weather" : ""));
            vz::set_language(lang);
            s.weather.live_weather = real;
            r.frames(4);
            const FrameRunner::Rect window = item(r, "dialog:weather window"), credit = item(r, "box:attribution");
            const bool overlap = window.min.x < credit.max.x && credit.min.x < window.max.x && window.min.y < credit.max.y &&
                                 credit.min.y < window.max.y;
            EXPECT_FALSE(overlap) << "the window's foot at " << window.max.y << ", the credit line's top at " << credit.min.y;
        }
    vz::set_language(vz::Language::English);
}

// --weather without a name opens the window from the first frame, and says nothing is missing;
// with a name it sets that weather and leaves the window closed.
TEST(WeatherWindow, TheWeatherOptionWithoutANameOpensItAtTheStart) {
    for (bool bare : {true, false}) {
        SCOPED_TRACE(bare ? "--weather" : "--weather overcast");
        std::vector<std::string> args = flight_args("en");
        args.push_back("--weather");
        if (!bare) args.push_back("overcast");
        FrameRunner r({.args = args});
        fly(r);
        EXPECT_EQ(r.s().weather.window_open, bare);
        EXPECT_EQ(drawn(r, "Weather & time  (F3)"), bare);
        if (!bare) { EXPECT_FLOAT_EQ(r.s().weather.cloud_cover, 0.95f); }
    }
}

}  // namespace
