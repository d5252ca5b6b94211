// A slow computer's frames in the running program: the simulated clock keeps the computer's up
// to its longest step, the hub counts the time flown, messages and the start card keep their
// seconds, a key tapped between two frames counts, a click lands once where it went down, the
// globe's double click is timed on the computer's clock, and a new flight does not arrive
// before it has left.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "main/screens/screens.h"
#include "plane/plane.h"

namespace {

using vz::test::FrameRunner;

bool drawn_with(const vz::main::AppState& s, std::string_view part) {
    return std::ranges::any_of(s.screens.drawn, [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// In the air at 1500 m and 100 kt, offline, once the start card has gone.
bool cruising(FrameRunner& r) {
    return r.run_until([&] { return r.s().flying && !vz::main::loading_holds(r.s()) && r.s().running > 0; }, 60);
}

std::size_t type_index(std::string_view id) {
    const auto specs = vz::aircraft::all_specs();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i] == vz::aircraft::find_spec(id)) return i;
    ADD_FAILURE() << "no type " << id;
    return 0;
}

TEST(FrameSlowClock, ATwoSecondFrameFliesTwoSecondsAndAFiveSecondOneTheBoundAndSaysSo) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--no-menu", "--offline", "--alt", "1500", "--speed", "100", "--lang", "en"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(cruising(r));
    const double sim = s.sim_seconds, wall = s.wall_clock, day = s.time_of_day;
    const vz::plane::V3 from = s.flight.aircraft->position;
    r.frame(2.0);
    EXPECT_NEAR(s.sim_seconds - sim, 2.0, 1e-9);
    EXPECT_NEAR(s.wall_clock - wall, 0.05, 1e-9);  // the screens' clock keeps its short step
    EXPECT_NEAR((s.time_of_day - day) * 3600, 2.0, 0.05);  // the clock of the day too (or the real one)
    EXPECT_NEAR(s.steps_this_frame, 360, 1);
    // The aircraft flew the two seconds: about 100 kt of them.
    const double flown = vz::plane::length(s.flight.aircraft->position - from);
    EXPECT_NEAR(flown / 2.0, 100 * 0.514444, 12) << flown;
    EXPECT_FALSE(drawn_with(s, "Time runs slow"));

    // A frame of 5 s advances the clock by its longest step, and time is said to run slow.
    const double before = s.sim_seconds;
    r.frame(5.0);
    EXPECT_NEAR(s.sim_seconds - before, 2.5, 1e-9);
    r.frame(5.0);
    EXPECT_TRUE(drawn_with(s, "Time runs slow: 50% of real time")) << s.real_time_share;
    // Back to quick frames, it no longer is.
    r.run_for(3);
    EXPECT_FALSE(drawn_with(s, "Time runs slow"));
}

TEST(FrameSlowClock, TheHubCountsTheTimeFlownAndMessagesAndNoticesKeepTheirSecondsOnSlowFrames) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--no-menu", "--offline", "--alt", "1500", "--speed", "100", "--lang", "en"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(s.hub_shared);
    ASSERT_TRUE(cruising(r));
    // The flying time handed to the hub, and what waits for its lock.
    auto counted = [&] {
        std::lock_guard l(s.hub_shared->lock);
        return s.hub_shared->session_seconds + s.hub_unsent_seconds;
    };
    r.frame(2.0);
    const double before = counted();
    r.frames(5, 2.0);
    EXPECT_NEAR(counted() - before, 10.0, 1e-6) << "ten seconds flown on slow frames";
    // Time sped up counts as the computer's seconds; a stall of more than 5 s not at all.
    s.autopilot.engaged = true;
    s.time_rate = 4;
    r.frames(2, 1.0);
    ASSERT_GT(s.sim_dt, 2.0) << "the time did not run faster";
    EXPECT_NEAR(counted() - before, 12.0, 1e-6) << "the time rate counted";
    s.time_rate = 1;
    s.autopilot.engaged = false;
    r.frame(6.0);
    EXPECT_NEAR(counted() - before, 12.0, 1e-6) << "a stall counted";

    // A notice of the hub shows for its 8 s of the computer's clock, not 8 s of short steps.
    {
        std::lock_guard l(s.hub_shared->lock);
        s.hub_shared->notice = "Club: results sent";
    }
    for (int i = 0; i < 5 && s.message.text != "Club: results sent"; ++i) r.frame(2.0);
    ASSERT_EQ(s.message.text, "Club: results sent");
    r.frames(3, 2.0);
    EXPECT_TRUE(drawn_with(s, "Club: results sent")) << "gone before its time";
    r.frames(2, 2.0);
    EXPECT_FALSE(drawn_with(s, "Club: results sent")) << "still shown 10 s later";

    // A notice over the flight display leaves after its 4 s.
    std::vector<std::string> notices = {"WINDSHIELD CRACKED (BIRD STRIKE)"};
    vz::main::post_notices(s, notices);
    r.frame(2.0);
    EXPECT_FALSE(s.screens.flash_notices.empty());
    r.frames(2, 2.0);
    EXPECT_TRUE(s.screens.flash_notices.empty()) << "still shown 6 s later";
}

TEST(InputTaps, AKeyPressedAndReleasedBetweenTwoSlowFramesCounts) {
    struct Case {
        const char* key;
        const char* what;
    };
    for (Case c : {Case{"KeyS", "elevator"}, Case{"KeyE", "rudder"}, Case{"Numpad1", "trim"}, Case{"KeyF", "flaps"},
                   Case{"KeyL", "gear"}}) {
        FrameRunner r({.args = {"--no-menu", "--offline", "--aircraft", "c172", "--alt", "1500", "--speed", "100"}});
        ASSERT_TRUE(r.started()) << r.failure();
        auto& s = r.s();
        ASSERT_TRUE(cruising(r));
        r.frames(3, 0.25);
        const vz::plane::AircraftState before = *s.flight.aircraft;
        r.quick_tap(c.key);
        r.frame(0.25);
        const vz::plane::AircraftState& a = *s.flight.aircraft;
        const std::string what = c.what;
        if (what == "elevator") { EXPECT_GT(a.pitch_cmd, 0.1) << "a tap on S"; }
        if (what == "rudder") { EXPECT_GT(a.yaw_cmd, 0.1) << "a tap on E"; }
        if (what == "trim") { EXPECT_NEAR(a.trim_alpha - before.trim_alpha, 0.035 * 0.1, 1e-9); }
        if (what == "flaps") { EXPECT_EQ(a.flap_notch, before.flap_notch + 1); }
        if (what == "gear") { EXPECT_NE(a.gear_down_cmd, before.gear_down_cmd); }
        // Once: the next frame has the key up again.
        r.frame(0.25);
        if (what == "elevator") { EXPECT_LT(std::abs(s.flight.aircraft->pitch_cmd), 0.05); }
        if (what == "flaps") { EXPECT_EQ(s.flight.aircraft->flap_notch, before.flap_notch + 1); }
    }
}

// Whether the globe lies at a point of the window, under none of the menu's boxes of `boxes`
// (the items of a frame of the menu) and no airport's marker.
bool open_globe(FrameRunner& r, const std::map<std::string, FrameRunner::Rect>& boxes, float x, float y) {
    auto& m = r.s().menu;
    const bool boxed = std::ranges::any_of(boxes, [&](const auto& item) {
        const auto& [name, b] = item;
        return (name.starts_with("box:") || name.starts_with("dialog:")) && x >= b.min.x - 4 && x <= b.max.x + 4 && y >= b.min.y - 4 &&
               y <= b.max.y + 4;
    });
    return !boxed && vz::main::globe_pick(m, x, y, 1280, 720) && !vz::main::globe_marker_at(m.airport_markers, x, y);
}

// A point of the open globe in the last frame.
std::optional<std::pair<float, float>> globe_spot(FrameRunner& r) {
    for (float y = 120; y < 700; y += 20)
        for (float x = 400; x < 1260; x += 20)
            if (open_globe(r, r.items(), x, y)) return std::pair{x, y};
    return std::nullopt;
}

// The start menu with the hangar's cards drawn.
struct Hangar {
    FrameRunner r{{.args = {"--menu", "--lang", "en"}}};
    Hangar() {
        EXPECT_TRUE(r.started()) << r.failure();
        r.frames(3);
    }
    vz::main::AppState& s() { return r.s(); }
    bool open() { return s().menu.hangar_page != 2; }
};

TEST(HangarClicks, EachClickOfASlowFrameLandsOnceWhereItWentDown) {
    // The click that opens the hangar and the one on a card in the next frame: both count.
    {
        Hangar h;
        h.r.quick_click("all aircraft");
        h.r.frame();
        ASSERT_TRUE(h.open());
        h.r.quick_click("hangar card dr400");
        h.r.frames(2);
        EXPECT_FALSE(h.open()) << "the click on the card was lost";
        EXPECT_EQ(h.s().menu.aircraft_index, type_index("dr400"));
    }
    // A click, then the pointer moved on in the same frame: it lands where it went down.
    {
        Hangar h;
        h.r.quick_click("all aircraft");
        h.r.move_pointer(1200, 700);
        h.r.frames(2);
        EXPECT_TRUE(h.open()) << "the click landed where the pointer went after it";
    }
    // Two clicks on the next aircraft in one frame: two aircraft on.
    {
        Hangar h;
        const std::size_t first = h.s().menu.aircraft_index;
        const ImVec2 next = h.r.centre_of("next aircraft");
        h.r.quick_click(next.x, next.y);
        h.r.quick_click(next.x, next.y);
        h.r.frames(3);
        EXPECT_EQ(h.s().menu.aircraft_index, (first + 2) % vz::aircraft::all_specs().size());
    }
}

TEST(HangarClicks, TheSecondClickOfADoubleClickOnACardStaysOffTheGlobe) {
    Hangar h;
    const auto menu = h.r.items();
    h.r.click("all aircraft");
    h.r.frames(2);
    ASSERT_TRUE(h.open());
    const auto start = h.s().menu.start_point;
    // A card over the open globe.
    std::string picked;
    ImVec2 card;
    for (const auto& [name, rect] : h.r.items()) {
        if (!name.starts_with("hangar card ") || name == "hangar card download more") continue;
        card = ImVec2((rect.min.x + rect.max.x) * 0.5f, (rect.min.y + rect.max.y) * 0.5f);
        if (open_globe(h.r, menu, card.x, card.y)) {
            picked = name.substr(12);
            break;
        }
    }
    ASSERT_FALSE(picked.empty()) << "no card lies over the open globe";
    // The first click picks the type and closes the hangar; the second, some frames later,
    // falls where the card was.
    h.r.click(card.x, card.y);
    EXPECT_FALSE(h.open());
    h.r.frames(3);
    h.r.quick_click(card.x, card.y, 2);
    h.r.frames(2);
    EXPECT_EQ(vz::aircraft::all_specs()[h.s().menu.aircraft_index]->aliases.front(), picked);
    EXPECT_EQ(h.s().menu.start_point, start) << "the click went through to the globe";
    EXPECT_FALSE(h.s().flying);
}

TEST(MenuGlobeClicks, TheDoubleClickIsTimedOnTheComputersClock) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--menu", "--lang", "en", "--offline"}, .frame_step = 2.0});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    r.frames(3);
    // A spot of the globe clear of the menu's windows.
    const auto spot = globe_spot(r);
    ASSERT_TRUE(spot) << "no free spot of the globe";
    const auto [x, y] = *spot;
    // (The globe takes its clicks as they come, between the frames.)
    r.quick_click(x, y);
    ASSERT_GT(s.last_globe_click, 0) << "the first click missed the globe";
    // 16 s later on slow frames: a second single click, not a double click.
    r.frames(8);
    r.quick_click(x, y);
    EXPECT_FALSE(s.flying || s.start_pending || s.airport_loading) << "two clicks 16 s apart started the flight";
    r.frame();
    // Two clicks in one frame are a double click: the flight starts.
    r.quick_click(x, y);
    r.quick_click(x, y, 2);
    EXPECT_TRUE(s.flying || s.start_pending || s.airport_loading) << "the double click did not start the flight";
}

TEST(FrameSlowClock, TheStartCardFadesInItsOwnSecondsOnSlowFrames) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--menu", "--lang", "en", "--offline"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    r.frames(3);
    const auto spot = globe_spot(r);
    ASSERT_TRUE(spot) << "no free spot of the globe";
    r.quick_click(spot->first, spot->second);
    r.quick_click(spot->first, spot->second, 2);
    ASSERT_TRUE(r.run_until([&] { return s.loading && s.loading->finished; }, 120)) << "the load never finished";
    // Its 0.6 s fade over the flight: a frame of 2 s, not a dozen.
    int frames = 0;
    for (; frames < 30 && s.loading; ++frames) r.frame(2.0);
    EXPECT_LE(frames, 2) << "the card stayed " << frames << " frames of 2 s";
}

TEST(FrameArrival, ANewFlightDoesNotArriveBeforeItHasLeftWhereItWasPlaced) {
    // The aircraft stands at Balıkesir on the globe's ground; the flight starts at Neubrandenburg
    // for Balıkesir: its first frames measure the route from where the aircraft stood.
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "no worldbox region";
    auto& s = r.s();
    r.frames(3);
    const auto& db = vz::airports::db();
    vz::main::choose_start_airport(s, *vz::airports::find_by_code(db, "EDBN"));
    vz::main::route_to_airport(s, *vz::airports::find_by_code(db, "LTBF"));
    r.frames(2);
    r.click("take off");
    std::string said;
    ASSERT_TRUE(r.run_until(
        [&] {
            if (s.message.text.find("Arrived") != std::string::npos) said = s.message.text;
            return s.flying && !s.start_pending && !vz::main::loading_holds(s);
        },
        120));
    r.run_for(2);
    EXPECT_EQ(said, "") << "at the start";
    EXPECT_FALSE(s.route && s.route->finished);
}

}  // namespace
