// The command line: every option's value rules, the implied start-menu choice, the messages
// and the early exits.
#include "main/shell/cmdline.h"
#include "main/shell/program.h"

#include <map>
#include <sstream>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace vz::main;
using Args = std::vector<std::string>;

namespace {

// One command line and the checks on the settings parsed from it. The check takes a const
// reference, so the `auto& c` lambdas of the tables deduce a const StartConfig and can only read
// it.
struct ConfigCase {
    Args args;
    std::function<void(const StartConfig&)> check;
};

// Joins the words with single spaces. The separator is chosen by whether the text so far is empty,
// so the first word gets none: {"--lat", "10"} becomes "--lat 10". The result only labels failures
// and quotes nothing, so an argument's own spaces, as in " ULTRA ", look like separators.
std::string describe(const Args& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s.empty() ? "(no arguments)" : s;
}

// Parses each row without an environment key and demands a silent parse that does not end the
// program. A command line that reports something therefore belongs in a table that also compares
// the message. These expectations are not fatal, so the row's own check still runs after one
// fails.
void run_cases(const std::vector<ConfigCase>& cases) {
    for (const ConfigCase& c : cases) {
        // The expectations below have the same source line for each row, so this trace is what
        // tells which command line failed.
        SCOPED_TRACE(describe(c.args));
        ParseOutcome o = parse_args(c.args, std::nullopt);
        EXPECT_FALSE(o.exit_status.has_value());
        EXPECT_EQ(o.err, "");
        c.check(o.config);
    }
}

}  // namespace

TEST(CommandLine, NoArgumentsGiveDefaults) {
    ParseOutcome o = parse_args({}, std::nullopt);
    EXPECT_FALSE(o.exit_status.has_value());
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    const StartConfig& c = o.config;
    EXPECT_EQ(c.lat, 39.6453);
    EXPECT_EQ(c.lon, 27.8833);
    EXPECT_EQ(c.heading, 130);
    EXPECT_EQ(c.time_of_day, 16.6);
    EXPECT_EQ(c.clouds, 0.5f);
    EXPECT_EQ(c.hold, 0);
    EXPECT_EQ(c.width, 1600u);
    EXPECT_EQ(c.height, 900u);
    EXPECT_EQ(c.max_zoom, 17);
    EXPECT_EQ(c.mcp_port, 42761);
    // These three are on unless an option turns them off, unlike the flags further down, which
    // start off.
    EXPECT_TRUE(c.mcp && c.vsync && c.taa);
    // The menu choice has three states: unset when nothing decided it, true or false once an
    // option did. Tests further down rely on the difference between unset and false.
    EXPECT_FALSE(c.menu.has_value());
    EXPECT_FALSE(c.google_key.has_value());
    // The optionals here are tested for holding something, not for their value: a speed preset to
    // 0 would fail this as surely as one of 90.
    EXPECT_FALSE(c.alt || c.agl || c.speed || c.fuel || c.engines || c.wind || c.rain_at || c.graphics ||
                 c.photo_detail || c.lang || c.hangar || c.lesson || c.recording || c.cam);
    EXPECT_EQ(c.pause_menu_page, PausePage::None);
    EXPECT_EQ(c.imagery, "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}");
    // Whether clouds or time were named is kept apart from their values, because the value alone
    // can't tell: `--clouds` with nothing after it leaves the default 0.5 but still counts as
    // given.
    EXPECT_FALSE(c.clouds_given || c.time_given || c.no_pave);
    EXPECT_TRUE(c.shots.empty() && c.storm_requests.empty() && c.squall_requests.empty() && c.strikes.empty());
}

// Number parsing, clamping and repeated options. A start position implies no menu, but an explicit
// `--menu` before it stands. Repeats differ by option: a later bare `--clouds` goes back to 0.5,
// while a later bare `--imagery` or a `--wind` with one number keeps the earlier value. Lessons
// count from 1 on the command line and from 0 in the settings, so "+5" gives 4, and both "0" and
// "1" give 0.
TEST(CommandLine, NumbersAndTexts) {
    // Out-of-range numbers are pulled to the nearest end and fractions cut off: zoom 30 gives 19,
    // 3 gives 8 and 12.9 gives 12. In lists, `--wind` skips an item that is not a number, so
    // "10,abc,20" is (10, 20), but it wants exactly two numbers and drops "10,20,30". `--rain-at`
    // instead takes the first two of "3,90,7".
    run_cases({
        {{"--lat", "10", "--lon", "20"}, [](auto& c) { EXPECT_EQ(c.lat, 10); EXPECT_EQ(c.lon, 20); EXPECT_EQ(c.menu, false); }},
        {{"--menu", "--lat", "10"}, [](auto& c) { EXPECT_EQ(c.menu, true); EXPECT_EQ(c.lat, 10); }},
        {{"--lat", "-1.5e1"}, [](auto& c) { EXPECT_EQ(c.lat, -15); }},
        {{"--clouds", "0.9", "--clouds"}, [](auto& c) { EXPECT_EQ(c.clouds, 0.5f); EXPECT_TRUE(c.clouds_given); }},
        {{"--clouds", "0.9"}, [](auto& c) { EXPECT_EQ(c.clouds, 0.9f); }},
        {{"--time", "9", "--time"}, [](auto& c) { EXPECT_EQ(c.time_of_day, 9); EXPECT_TRUE(c.time_given); }},
        {{"--time"}, [](auto& c) { EXPECT_EQ(c.time_of_day, 16.6); }},
        {{"--agl", "30", "--speed", "90"}, [](auto& c) { EXPECT_EQ(c.agl, 30); EXPECT_EQ(c.speed, 90); }},
        {{"--max-zoom", "30"}, [](auto& c) { EXPECT_EQ(c.max_zoom, 19); }},
        {{"--max-zoom", "3"}, [](auto& c) { EXPECT_EQ(c.max_zoom, 8); }},
        {{"--max-zoom", "12.9"}, [](auto& c) { EXPECT_EQ(c.max_zoom, 12); }},
        {{"--width", "-5"}, [](auto& c) { EXPECT_EQ(c.width, 0u); }},
        {{"--width", "1e20", "--height"}, [](auto& c) { EXPECT_EQ(c.width, 4294967295u); EXPECT_EQ(c.height, 900u); }},
        {{"--mcp-port", "70000"}, [](auto& c) { EXPECT_EQ(c.mcp_port, 65535); }},
        {{"--mcp-port", "0"}, [](auto& c) { EXPECT_EQ(c.mcp_port, 1); }},
        {{"--fuel", "2"}, [](auto& c) { EXPECT_EQ(c.fuel, 1.0); }},
        {{"--fuel", "-1"}, [](auto& c) { EXPECT_EQ(c.fuel, 0.0); }},
        {{"--render-scale", "5"}, [](auto& c) { EXPECT_EQ(c.render_scale, 2.0f); }},
        {{"--render-scale", "0.1"}, [](auto& c) { EXPECT_EQ(c.render_scale, 0.5f); }},
        {{"--engines", "-3"}, [](auto& c) { EXPECT_EQ(c.engines, 0u); }},
        {{"--engines", "1e30"}, [](auto& c) { EXPECT_EQ(c.engines, std::numeric_limits<std::uint64_t>::max()); }},
        {{"--engines", "3.7"}, [](auto& c) { EXPECT_EQ(c.engines, 3u); }},
        {{"--storms", "0.25", "--fov"}, [](auto& c) { EXPECT_EQ(c.storms, 0.25f); EXPECT_FALSE(c.fov); }},
        {{"--wind", "10"}, [](auto& c) { EXPECT_FALSE(c.wind); }},
        {{"--wind", "10,20,30"}, [](auto& c) { EXPECT_FALSE(c.wind); }},
        {{"--wind", "10,abc,20"}, [](auto& c) { EXPECT_EQ(c.wind, std::pair(10.0, 20.0)); }},
        {{"--wind", "5,6", "--wind", "7"}, [](auto& c) { EXPECT_EQ(c.wind, std::pair(5.0, 6.0)); }},
        {{"--rain-at", "3,90,7"}, [](auto& c) { EXPECT_EQ(c.rain_at, std::pair(3.0, 90.0)); }},
        {{"--rain-at", "3"}, [](auto& c) { EXPECT_FALSE(c.rain_at); }},
        {{"--cam", "1,0.5,3", "--menu-view", "1,2"}, [](auto& c) {
             // The extra parentheses keep the commas of the template arguments and of the braces
             // from splitting the macro's arguments.
             EXPECT_EQ(c.cam, (std::array<double, 3>{1, 0.5, 3}));
             // The view needs three numbers. With two it stays unset, and since run_cases demands
             // an empty error text, no message may come either.
             EXPECT_FALSE(c.menu_view);
         }},
        {{"--hold-controls", "0.5,-2,1,3"}, [](auto& c) {
             // Must be fatal, as the next line dereferences the optional. In a lambda it leaves
             // only this row's check, and the remaining rows still run.
             ASSERT_TRUE(c.held_controls);
             const HeldControls& h = *c.held_controls;
             EXPECT_EQ(h.pitch, 0.5);
             // The stick axes are kept within -1 to 1, so -2 becomes -1.
             EXPECT_EQ(h.roll, -1);
             EXPECT_EQ(h.yaw, 1);
             // The throttle is held within 0 to 1, so 3 becomes 1 here and -1 becomes 0 in the
             // next row.
             EXPECT_EQ(h.throttle, 1);
             // The fifth number is optional, and a missing bank reads as 0.
             EXPECT_EQ(h.bank_deg, 0);
         }},
        {{"--hold-controls", "0,0,0,-1,-30"}, [](auto& c) {
             ASSERT_TRUE(c.held_controls);
             EXPECT_EQ(c.held_controls->throttle, 0);
             // The bank is in degrees and is not squeezed into the range of the stick axes.
             EXPECT_EQ(c.held_controls->bank_deg, -30);
         }},
        // A later use without a value drops the hold.
        {{"--hold-controls", "1,1,1,1", "--hold-controls"}, [](auto& c) { EXPECT_FALSE(c.held_controls); }},
        {{"--place", "Paris"}, [](auto& c) { EXPECT_EQ(c.place, "Paris"); EXPECT_EQ(c.menu, false); }},
        {{"--airport"}, [](auto& c) { EXPECT_FALSE(c.airport); EXPECT_EQ(c.menu, false); }},
        // A value is taken whatever it looks like, even an option word.
        {{"--runway", "--cockpit"}, [](auto& c) { EXPECT_EQ(c.runway, "--cockpit"); EXPECT_FALSE(c.cockpit); }},
        {{"--aircraft", "C172"}, [](auto& c) { EXPECT_EQ(c.aircraft, "C172"); }},
        {{"--imagery", "https://t/{z}", "--imagery"}, [](auto& c) { EXPECT_EQ(c.imagery, "https://t/{z}"); }},
        {{"--lesson", "0"}, [](auto& c) { EXPECT_EQ(c.lesson, 0u); }},
        {{"--lesson", "1"}, [](auto& c) { EXPECT_EQ(c.lesson, 0u); }},
        {{"--lesson", "+5"}, [](auto& c) { EXPECT_EQ(c.lesson, 4u); }},
        {{"--lesson", "-1"}, [](auto& c) { EXPECT_FALSE(c.lesson); }},
        {{"--lesson", "2.0"}, [](auto& c) { EXPECT_FALSE(c.lesson); }},
    });
}

TEST(CommandLine, WordsAndFlags) {
    using vz::settings::GraphicsLevel;
    // How strictly words are matched depends on the option: `--graphics` ignores case and outer
    // spaces, while `--minimap` refuses "Plan" with a capital. For both, an unknown word wipes
    // what an earlier use had set, so "low" and then "best" leaves the level unset.
    run_cases({
        {{"--graphics", "off"}, [](auto& c) { EXPECT_FALSE(c.graphics); }},
        {{"--graphics", " ULTRA "}, [](auto& c) { EXPECT_EQ(c.graphics, GraphicsLevel::Ultra); }},
        {{"--graphics", "low", "--graphics", "best"}, [](auto& c) { EXPECT_FALSE(c.graphics); }},
        {{"--photo-detail", "High"}, [](auto& c) { EXPECT_EQ(c.photo_detail, 2); }},
        {{"--lang", "TR"}, [](auto& c) { EXPECT_EQ(c.lang, vz::Language::Turkish); }},
        {{"--lang", "fr_FR.UTF-8"}, [](auto& c) { EXPECT_EQ(c.lang, vz::Language::French); }},
        {{"--minimap", "plan", "--minimap-up", "heading"}, [](auto& c) {
             EXPECT_EQ(c.minimap_plan, true);
             EXPECT_EQ(c.minimap_heading_up, true);
         }},
        {{"--minimap", "satellite", "--minimap-up", "north"}, [](auto& c) {
             // Compared with false on purpose: EXPECT_FALSE on an optional passes only when it is
             // empty, whereas here it must hold false. The row with "Plan" is the one that expects
             // it empty.
             EXPECT_EQ(c.minimap_plan, false);
             EXPECT_EQ(c.minimap_heading_up, false);
         }},
        {{"--minimap", "plan", "--minimap", "Plan"}, [](auto& c) { EXPECT_FALSE(c.minimap_plan); }},
        {{"--pause-menu", "set@4"}, [](auto& c) {
             // Page names may be shortened or have a second name: "set" opens the settings, "g"
             // and "Places" both reach GoTo, and "MENU" is the game page. The number after the @
             // is the time.
             EXPECT_EQ(c.pause_menu_page, PausePage::Settings);
             EXPECT_EQ(c.pause_menu_at, 4);
         }},
        {{"--pause-menu", "set@4", "--pause-menu", "xyz@9"}, [](auto& c) {
             // An unknown page changes nothing, neither the page nor the time: xyz@9 leaves the 4
             // of the earlier use, unlike `--graphics`, where a bad word clears the earlier one.
             EXPECT_EQ(c.pause_menu_page, PausePage::Settings);
             EXPECT_EQ(c.pause_menu_at, 4);
         }},
        {{"--pause-menu", "g"}, [](auto& c) { EXPECT_EQ(c.pause_menu_page, PausePage::GoTo); }},
        {{"--pause-menu", "p"}, [](auto& c) { EXPECT_EQ(c.pause_menu_page, PausePage::Plan); }},
        {{"--pause-menu", "Places@2"}, [](auto& c) {
             EXPECT_EQ(c.pause_menu_page, PausePage::GoTo);
             EXPECT_EQ(c.pause_menu_at, 2);
         }},
        {{"--pause-menu", "MENU@x"}, [](auto& c) {
             EXPECT_EQ(c.pause_menu_page, PausePage::Game);
             // A word in place of the time counts as 0 and the page is still taken. A time written
             // as nan is refused instead, as the table of refused values shows.
             EXPECT_EQ(c.pause_menu_at, 0);
         }},
        {{"--pause-menu", "failures"}, [](auto& c) { EXPECT_EQ(c.pause_menu_page, PausePage::Failures); }},
        {{"--weather", "--lat", "1"}, [](auto& c) {
             // The value of `--weather` is optional, so a following option is left to be parsed by
             // itself. That is why the latitude must arrive here, whereas `--runway` swallows the
             // option word after it.
             EXPECT_TRUE(c.weather_asked);
             EXPECT_FALSE(c.weather_preset);
             EXPECT_EQ(c.lat, 1);
         }},
        {{"--weather", "storm"}, [](auto& c) { EXPECT_EQ(c.weather_preset, "storm"); EXPECT_FALSE(c.weather_asked); }},
        {{"--weather"}, [](auto& c) { EXPECT_TRUE(c.weather_asked); }},
        {{"--hangar", "download:cessna:x"}, [](auto& c) {
             ASSERT_TRUE(c.hangar);
             EXPECT_TRUE(c.hangar->download);
             // Only the first colon separates the action from the filter, so the filter may hold
             // colons of its own.
             EXPECT_EQ(c.hangar->filter, "cessna:x");
             EXPECT_EQ(c.menu, true);
         }},
        {{"--hangar", "browse"}, [](auto& c) {
             ASSERT_TRUE(c.hangar);
             EXPECT_FALSE(c.hangar->download);
             EXPECT_FALSE(c.hangar->filter);
         }},
        {{"--no-menu", "--hangar"}, [](auto& c) {
             ASSERT_TRUE(c.hangar);
             EXPECT_FALSE(c.hangar->download);
             // The hangar implies the menu, as the download row shows, but only where the user has
             // not decided: an explicit `--no-menu` stands.
             EXPECT_EQ(c.menu, false);
         }},
        {{"--settings", "--lat", "1"}, [](auto& c) { EXPECT_TRUE(c.settings_page); EXPECT_EQ(c.menu, true); }},
        {{"--lat", "1", "--menu"}, [](auto& c) { EXPECT_EQ(c.menu, true); }},
        {{"--no-vsync", "--no-taa", "--no-mcp", "--google", "--no-photoreal", "--cockpit", "--approach", "--ship", "--aircraft", "starship",
          "--cold", "--mute", "--headless", "--fps-log", "--no-hud", "--offline", "--live-weather", "--find-storms"},
         [](auto& c) {
             // Joined with || so that one flag left on fails the line. All the flags are given in
             // a single command line, which also shows that none of them takes its neighbour as a
             // value.
             EXPECT_FALSE(c.vsync || c.taa || c.mcp);
             EXPECT_EQ(c.google, true);
             EXPECT_EQ(c.photoreal, false);
             EXPECT_TRUE(c.cockpit && c.approach && c.ship && c.cold && c.mute && c.headless && c.fps_log &&
                         c.no_hud && c.offline && c.live_weather && c.find_storms);
         }},
        {{"--no-mcp", "--mcp", "--no-google"}, [](auto& c) { EXPECT_TRUE(c.mcp); EXPECT_EQ(c.google, false); }},
    });
}

TEST(CommandLine, StormsSquallsAndStrikes) {
    // One value of `--storm-at` and the request it should make. The radius and kind are read only
    // for rows that add a storm, so the refused rows carry zeros there.
    struct StormCase {
        std::string value;
        bool added;
        double radius;
        std::uint8_t kind;
    };
    // A kind brings its own radius unless a number gives one: "sc" alone has 9 km, but
    // "12,45,3,4,super" has 3, and its fourth number is ignored. Without a kind the radius is 6
    // and the kind 255. The first known kind word counts, so "x,ts,cb" gives 1 and not 2. The
    // first two items must be numbers: in "12,x,45" the x is not skipped to make 45 the bearing.
    const StormCase storms[] = {
        {"12,45", true, 6, 255},         {"12,45,CB", true, 6, 2},       {"12,45,sc", true, 9, 3},
        {"12,45,3,shower", true, 3, 0},  {"12,45, Showers ", true, 1.8, 0}, {"12,45,x,ts,cb", true, 6, 1},
        {"12,45,3,4,super", true, 3, 3}, {"12", false, 0, 0},             {"12,x,45", false, 0, 0},
    };
    for (const StormCase& s : storms) {
        SCOPED_TRACE(s.value);
        auto c = parse_args({"--storm-at", s.value}, std::nullopt).config;
        // Fatal because the lines below index the first request, which would be out of bounds on
        // an empty list.
        ASSERT_EQ(c.storm_requests.size(), s.added ? 1u : 0u);
        if (!s.added) continue;
        EXPECT_EQ(c.storm_requests[0].distance_km, 12);
        EXPECT_EQ(c.storm_requests[0].bearing_deg, 45);
        EXPECT_EQ(c.storm_requests[0].radius_km, s.radius);
        EXPECT_EQ(c.storm_requests[0].kind, s.kind);
    }
    // Repeating the option adds a second storm, where most single settings would be replaced.
    EXPECT_EQ(parse_args({"--storm-at", "1,2", "--storm-at", "3,4"}, std::nullopt).config.storm_requests.size(), 2u);

    // Three uses, two squalls: "5" has no bearing and adds nothing. Here an item that is not a
    // number is skipped, so "60,x,90,40" reads as distance 60, bearing 90 and length 40. Without a
    // length the line is 100 km long.
    auto squalls = parse_args({"--squall-at", "50,270", "--squall-at", "60,x,90,40", "--squall-at", "5"},
                              std::nullopt).config.squall_requests;
    ASSERT_EQ(squalls.size(), 2u);
    EXPECT_EQ(squalls[0].length_km, 100);
    EXPECT_EQ(squalls[1].distance_km, 60);
    EXPECT_EQ(squalls[1].bearing_deg, 90);
    EXPECT_EQ(squalls[1].length_km, 40);

    struct StrikeCase {
        std::string value;
        bool added;
        double due, distance, bearing;
        bool to_ground;
    };
    // A strike needs its time after the @ and a number for its distance; without either it is
    // dropped silently. The bearing may be missing or a word and then counts as 0. Only the whole
    // word "ic", in either case, gives a strike that does not reach the ground: "ice" begins the
    // same way but gives one that does.
    const StrikeCase strikes[] = {
        {"ic,12,40@30", true, 30, 12, 40, false},
        {"IC,5,x@2", true, 2, 5, 0, false},
        {"cg,12@5", true, 5, 12, 0, true},
        {"ice,3,1@1", true, 1, 3, 1, true},
        {"ic,12,40", false, 0, 0, 0, false},
        {"ic,x,40@30", false, 0, 0, 0, false},
        {"ic,12,40@soon", false, 0, 0, 0, false},
    };
    for (const StrikeCase& s : strikes) {
        SCOPED_TRACE(s.value);
        auto c = parse_args({"--strike", s.value}, std::nullopt).config;
        ASSERT_EQ(c.strikes.size(), s.added ? 1u : 0u);
        if (!s.added) continue;
        EXPECT_EQ(c.strikes[0].due_s, s.due);
        EXPECT_EQ(c.strikes[0].distance_km, s.distance);
        EXPECT_EQ(c.strikes[0].bearing_deg, s.bearing);
        EXPECT_EQ(c.strikes[0].to_ground, s.to_ground);
    }
}

// Shots must come out in time order whatever the order of the options, and those with equal times
// in the order given. The times are 20, 10, 5 (from "word") and 10, which puts c first, then b
// before d, then a.
TEST(CommandLine, ShotsAreSortedByTimeAndStable) {
    auto c = parse_args({"--shot", "a.png@20", "--shot", "b.png@10@90,0.25,40", "--shot", "c.png@word", "--shot",
                         "d.png@10@1,0.2", "--shot", "lonely"},
                        std::nullopt).config;
    std::vector<std::string> order;
    for (const Shot& s : c.shots) order.push_back(s.path);
    EXPECT_EQ(order, (std::vector<std::string>{"c.png", "b.png", "d.png", "a.png"}));
    EXPECT_EQ(c.shots[0].time_s, 5);  // a time that is not a number means 5 s
    EXPECT_TRUE(c.shots[1].has_view);
    EXPECT_EQ(c.shots[1].view[0], 90);
    EXPECT_EQ(c.shots[1].view[2], 40);
    // The view needs three numbers. "1,0.2" has two, so the shot is kept at its time but without a
    // view of its own.
    EXPECT_FALSE(c.shots[2].has_view);
    EXPECT_EQ(c.menu, false);

    auto lone = parse_args({"--shot", "lonely"}, std::nullopt).config;
    EXPECT_TRUE(lone.shots.empty());
    // The option implies no menu even when its value holds no time and the shot itself is dropped.
    EXPECT_EQ(lone.menu, false);
}

TEST(CommandLine, Recording) {
    auto full = parse_args({"--record", "out@1.5@4"}, std::nullopt).config;
    ASSERT_TRUE(full.recording);
    EXPECT_EQ(full.recording->folder, "out");
    EXPECT_EQ(full.recording->start_s, 1.5);
    EXPECT_EQ(full.recording->duration_s, 4);
    EXPECT_EQ(full.menu, false);

    // Words in place of the numbers don't drop the recording: the start falls back to 0 and the
    // length to 10 seconds.
    auto words = parse_args({"--record", "out@x@y"}, std::nullopt).config;
    ASSERT_TRUE(words.recording);
    EXPECT_EQ(words.recording->start_s, 0);
    EXPECT_EQ(words.recording->duration_s, 10);

    // The value must have exactly three parts between the @ signs. With two or four there is no
    // recording, yet the option still implies no menu.
    for (const char* v : {"out@1", "out@1@2@3"}) {
        auto c = parse_args({"--record", v}, std::nullopt).config;
        EXPECT_FALSE(c.recording) << v;
        EXPECT_EQ(c.menu, false) << v;
    }
    // An explicit `--menu` wins over the choice a recording implies.
    auto kept = parse_args({"--menu", "--record", "out@1"}, std::nullopt).config;
    EXPECT_EQ(kept.menu, true);
}

TEST(CommandLine, GoogleKeyFromEnvironmentAndOption) {
    // The second argument of parse_args stands for the key read from the environment, so these
    // cases don't depend on the variables of the machine running them.
    EXPECT_EQ(parse_args({}, "env-key").config.google_key, "env-key");
    EXPECT_EQ(parse_args({"--google-key", "mine"}, "env-key").config.google_key, "mine");
    // A use without a value clears the key, even the one from the environment, instead of falling
    // back to it.
    EXPECT_FALSE(parse_args({"--google-key"}, "env-key").config.google_key);
}

TEST(CommandLine, NoPaveTurnsThePavingSwitchOff) {
    // parse_args writes this switch as a side effect, outside the settings it returns. It is
    // shared by the whole process, so the test sets a known state first and puts it back on at the
    // end; otherwise later tests in the same run would find paving off.
    set_paving_enabled(true);
    auto c = parse_args({"--cockpit"}, std::nullopt).config;
    EXPECT_TRUE(paving_enabled());
    EXPECT_FALSE(c.no_pave);
    c = parse_args({"--no-pave"}, std::nullopt).config;
    EXPECT_FALSE(paving_enabled());
    EXPECT_TRUE(c.no_pave);
    set_paving_enabled(true);
}

// Every option of the usage line has a row of its own saying what it does.
TEST(CommandLine, HelpSaysWhatEachOptionDoes) {
    // Braces are needed here: with round brackets the line would declare a function named help.
    // The stream reads its own copy of the text.
    std::istringstream help{std::string(usage_text())};
    std::string first, line;
    // Takes the usage line off the stream, so that the loop below sees only rows. The line is
    // searched for options afterwards.
    std::getline(help, first);
    // A row: the option words, three spaces or more, what they do (on the next line when the
    // words fill the row).
    std::map<std::string, std::string> said;
    // Option words read but not yet described. They are carried from line to line because a long
    // row has its description on the next one.
    std::vector<std::string> waiting;
    while (std::getline(help, line)) {
        // The search starts after the two-space indent. On a continuation line, which is mostly
        // indent, the gap is found at once: the words are then just two spaces and the rest is the
        // description. With no gap the whole line is words.
        std::size_t gap = line.find("   ", 2);
        std::string words = line.substr(0, gap);
        std::string what = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
        if (words.starts_with("  -")) {
            // Words of an earlier row that never got a description are dropped, so they can't
            // borrow this row's and pass.
            waiting.clear();
            // Steps through the words of a row such as "  -h, --help". The first dash is at 2,
            // giving "-h"; the next " -" is at 5, the dash itself at 6, giving "--help". Looking
            // for a space before the dash keeps the inner dash of a word like `--no-menu` from
            // starting a new one.
            for (std::size_t at = words.find('-'); at != std::string::npos; at = words.find(" -", at + 1)) {
                at = words.find('-', at);
                waiting.push_back(words.substr(at, words.find_first_of(" ,", at) - at));
            }
        }
        if (!what.empty()) {
            // The words of one row share its description. Clearing the list afterwards means
            // further continuation lines are given to nobody, so only the first line of a
            // description is kept.
            for (const std::string& w : waiting) said[w] = what;
            waiting.clear();
        }
    }
    std::size_t options = 0;
    for (std::size_t at = first.find("--"); at != std::string::npos; at = first.find("--", at + 2), ++options) {
        const std::string option = first.substr(at, first.find_first_of(" ]|", at) - at);
        // The lookup with [] inserts an empty text for an option that has no row, so a missing row
        // shows up as a length of 0 instead of an exception.
        EXPECT_GE(said[option].size(), 8u) << option;
    }
    // Keeps the test from passing for nothing: if the scan of the usage line found no options, the
    // loop above would check none.
    EXPECT_GT(options, 40u);
    EXPECT_FALSE(said["--help"].empty());
}

namespace {
// What follows each word in its help row: the row's text from the word to its description's
// end (continuation lines joined), or empty when the help has no row that starts with it.
std::string help_row_of(std::string_view words) {
    // Reads the help line by line until it has passed the wanted row. The result keeps the spaces
    // between the words and the description, which the caller uses to find where the description
    // starts.
    std::istringstream help{std::string(usage_text())};
    std::string line, row;
    bool in = false;
    while (std::getline(help, line)) {
        const bool starts = line.starts_with("  -");
        // A row ends at the next one or at a line indented by fewer than three spaces, such as a
        // heading or a blank line.
        if (in && (starts || !line.starts_with("   "))) break;
        if (in) row += " " + line.substr(line.find_first_not_of(' '));
        // The words must be followed by a space or the end of the line. Otherwise asking for
        // `--menu` could return the row of `--menu-view`.
        if (starts && line.substr(2).starts_with(words) &&
            (line.size() == 2 + words.size() || line[2 + words.size()] == ' ')) {
            in = true;
            row = line.substr(2);
        }
    }
    return row;
}
}  // namespace

// The parser's own table is what --help lists: every word it takes has a row saying what it
// does, takes as many arguments as the table says, and no word outside the table is taken.
TEST(CommandLine, EveryOptionTheParserTakesIsInTheHelpWithWhatItDoes) {
    // Values that parse without a message (an aircraft and a language it knows).
    const std::map<std::string_view, std::string> sample = {
        {"--aircraft", "c172"}, {"--lang", "en"}, {"--photo-detail", "low"}, {"--weather", "clear"},
        {"--damage", "prop=0.5"}, {"--hold-controls", "0,0,0,1"}};
    for (const OptionGroup& g : option_groups()) {
        // The heading must fill a line by itself, which the newlines on both sides ensure; the
        // same words inside a description don't count.
        EXPECT_NE(std::string(usage_text()).find("\n" + std::string(g.heading) + ":\n"), std::string::npos) << g.heading;
        for (const OptionInfo& o : g.options) {
            SCOPED_TRACE(std::string(o.word));
            const std::string words = o.alias.empty() ? std::string(o.word) : std::string(o.alias) + ", " + std::string(o.word);
            const std::string row = help_row_of(words);
            // Fatal, because the substr below throws when the row is empty.
            ASSERT_FALSE(row.empty()) << "no help row";
            // Skips the words, one space and the value's name, then the gap. With words of 8
            // characters and a value of 1, the search starts at index 10, just past both.
            const std::string what = row.substr(row.find_first_not_of(' ', words.size() + o.value.size() + 1));
            EXPECT_GE(what.size(), 9u) << row;
            // `--help` ends the parse with a status, so the checks below can't hold for it.
            if (o.word == "--help") continue;
            // The word and its value taken, then the next option still read.
            Args args{std::string(o.word)};
            // "1" serves as the value unless the option needs a particular one, which then comes
            // from the sample table. An option added with stricter values needs an entry there.
            if (o.takes != OptionInfo::Takes::Nothing) args.push_back(sample.contains(o.word) ? sample.at(o.word) : "1");
            if (o.word == "--ship") args.insert(args.end(), {"--aircraft", "starship"});  // the one type it flies
            // A marker for the count of arguments. If the option takes one too many, it swallows
            // this word and the cockpit stays off; if it takes one too few, its value is left over
            // and reported as an unknown argument, which fails the check on the messages.
            args.push_back("--cockpit");
            ParseOutcome parsed = parse_args(args, std::nullopt);
            // Undoes the side effect of `--no-pave`, which is shared by the process, before any
            // expectation is checked.
            set_paving_enabled(true);
            EXPECT_EQ(parsed.err, "");
            EXPECT_FALSE(parsed.exit_status);
            EXPECT_TRUE(parsed.config.cockpit) << "the word took a wrong count of arguments";
        }
    }
    // Each developer mode has its row and is the one the program picks.
    for (const OptionInfo& mode : developer_modes()) {
        EXPECT_FALSE(help_row_of(std::string(mode.word)).empty()) << mode.word;
        // The whole argument list is passed, the program's name first, as main receives it.
        EXPECT_EQ(vz::main::developer_mode({"verozeraz", std::string(mode.word)}), mode.word);
    }
    // The rows that said what the program does not do now say what it does.
    EXPECT_NE(help_row_of("--wet").find("windscreen"), std::string::npos);
    EXPECT_NE(help_row_of("--ship").find("upper stage"), std::string::npos);
    EXPECT_NE(help_row_of("--time").find("time zone"), std::string::npos);
    const std::string airport = help_row_of("--airport");
    EXPECT_NE(airport.find("start on a runway"), std::string::npos) << airport;
    EXPECT_NE(airport.find("with --menu it is the start menu's destination"), std::string::npos) << airport;
    EXPECT_EQ(parse_args({"--frobnicate"}, std::nullopt).err, "unknown argument --frobnicate\n");
}

TEST(CommandLine, MessagesAndExits) {
    // A command line with the status and the messages it should end in. An empty status means the
    // parse ran to the end, whatever it reported on the way.
    struct ExitCase {
        Args args;
        std::optional<int> status;
        std::string err;
    };
    const std::string lang = "--lang takes tr, en or fr\n";
    const std::string photo = "--photo-detail takes low, medium, high or ultra\n";
    // An unknown word is reported and passed over, while a bad language or photo detail ends the
    // parse. Option words are matched by case, and an unknown one takes no value: `--LAT 10` gives
    // two messages, the second for the 10. `--help` stops at once, so the bad language after it is
    // never reported.
    const ExitCase cases[] = {
        {{"--lang", "de"}, 2, lang},
        {{"--lang"}, 2, lang},
        {{"--lang", "e"}, 2, lang},
        {{"--photo-detail", "extreme"}, 2, photo},
        {{"--cockpit", "--photo-detail"}, 2, photo},
        // Parsing ends at the first exit; what came before was already reported.
        {{"--bogus", "--lang", "xx", "--photo-detail", "bad", "--other"}, 2, "unknown argument --bogus\n" + lang},
        {{"--frobnicate", "--cockpit", "-x"}, std::nullopt, "unknown argument --frobnicate\nunknown argument -x\n"},
        {{"--LAT", "10"}, std::nullopt, "unknown argument --LAT\nunknown argument 10\n"},
        {{"--help", "--lang", "de"}, 0, ""},
        {{"-h"}, 0, ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(describe(c.args));
        ParseOutcome o = parse_args(c.args, std::nullopt);
        EXPECT_EQ(o.exit_status, c.status);
        EXPECT_EQ(o.err, c.err);
        // The usage text is printed only for status 0. An empty optional does not equal 0, so a
        // parse that simply ran through must print nothing.
        EXPECT_EQ(o.out, c.status == 0 ? std::string(usage_text()) + "\n" : "");
    }
    EXPECT_TRUE(parse_args({"--frobnicate", "--cockpit"}, std::nullopt).config.cockpit);
}

// A value an option does not take ends the parse with the option's words and its range, and
// status 2: a NaN, an infinity or a height of 1e308 m broke the first frame, a word was dropped
// without a word said.
TEST(CommandLine, ValuesAnOptionDoesNotTakeAreRefusedWithItsRange) {
    // No status is stored here, as the loop expects 2 for each row.
    struct Refused {
        Args args;
        std::string err;
    };
    const std::string lat = "--lat takes a number from -90 to 90 degrees\n",
                      heading = "--heading takes a number from -360 to 360 degrees\n",
                      alt = "--alt takes a number from -500 to 1000000 metres\n",
                      speed = "--speed takes a number from 0 to 4000 knots\n",
                      time = "--time takes a number from 0 to 24 hours\n",
                      wind = "--wind takes KT,FROM_DEG: a speed from 0 to 194 knots and a direction from -360 to 360 degrees\n",
                      cam = "--cam takes YAW,PITCH,DIST: a yaw from -360 to 360 degrees, a pitch from -1.6 to 1.6 radians "
                            "and a distance from 0 to 10000 metres\n",
                      shot = "--shot takes PATH@SECONDS[@ANGLE,ELEVATION,DISTANCE]: a time from 0 to 86400 seconds, and a "
                             "view of an angle from -360 to 360 degrees, an elevation from -1.6 to 1.6 radians and a distance "
                             "from 0 to 10000 metres\n",
                      strike = "--strike takes cg|ic,KM,BEARING@SECONDS: a distance from 0 to 1000 km, a bearing from -360 "
                               "to 360 degrees and a time from 0 to 86400 seconds\n",
                      weather = "--weather takes clear, fair, hazy, overcast, windy or storm\n",
                      ship = "--ship flies the upper stage of --aircraft starship alone, from a start in the air (not --agl 0)\n";
    // Two kinds of range meet here. Options such as `--lat` refuse what lies outside, so 91 fails;
    // clamping ones such as `--fuel` refuse only what is not a finite number. In `--damage`, 1e39
    // is finite as a double but above the largest float, about 3.4e38, and is refused as not
    // finite. `--ship` is judged with the whole command line, so the aircraft may stand before or
    // after it.
    const Refused cases[] = {
        {{"--lat", "nan"}, lat},
        {{"--lat", "inf"}, lat},
        {{"--lat", "-inf"}, lat},
        {{"--lat", "1e308"}, lat},
        {{"--lat", "91"}, lat},
        {{"--lat", "abc"}, lat},
        {{"--lat", " 10"}, lat},  // no spaces around numbers
        {{"--lon", "180.5"}, "--lon takes a number from -180 to 180 degrees\n"},
        {{"--heading", "inf"}, heading},
        {{"--heading", "-1e308"}, heading},
        {{"--heading", "x"}, heading},
        {{"--speed", "nan"}, speed},
        {{"--speed", "-5"}, speed},
        {{"--alt", "1e308"}, alt},
        {{"--alt", "-inf"}, alt},
        {{"--agl", "-1"}, "--agl takes a number from 0 to 1000000 metres\n"},
        {{"--time", "nan"}, time},
        {{"--time", "25"}, time},
        {{"--time", "noon"}, time},
        {{"--day", "365"}, "--day takes a number from 0 to 364\n"},
        {{"--clouds", "1.5"}, "--clouds takes a number from 0 to 1\n"},
        {{"--hold", "inf"}, "--hold takes a number from 0 to 86400 seconds\n"},
        {{"--crash-at", "nan"}, "--crash-at takes a number from 0 to 86400 seconds\n"},
        // Where the option keeps a number within its range, only a number that is not finite is refused.
        {{"--fuel", "nan"}, "--fuel takes a number from 0 to 1\n"},
        {{"--render-scale", "inf"}, "--render-scale takes a number from 0.5 to 2\n"},
        {{"--max-zoom", "word"}, "--max-zoom takes a number from 8 to 19\n"},
        {{"--time-rate", "-inf"}, "--time-rate takes a number from 0 to 3600\n"},
        {{"--engines", "nan"}, "--engines takes a number from 0 to 18446744073709551615\n"},
        {{"--width", "nan"}, "--width takes a number from 0 to 4294967295 pixels\n"},
        {{"--mcp-port", "x"}, "--mcp-port takes a number from 1 to 65535\n"},
        {{"--haze", "nan"}, "--haze takes a number from 0.2 to 40\n"},
        // The numbers of a list.
        {{"--wind", "10,nan"}, wind},
        {{"--wind", "1e308,90"}, wind},
        {{"--cam", "0,0.2,1e308"}, cam},
        {{"--menu-view", "10,inf,5000"},
         "--menu-view takes LAT,LON,DIST: a latitude from -90 to 90 degrees, a longitude from -180 to 180 degrees and a "
         "distance from 0 to 26000000 metres\n"},
        {{"--rain-at", "inf,0"}, "--rain-at takes KM,BEARING: a distance from 0 to 1000 km and a bearing from -360 to 360 degrees\n"},
        {{"--storm-at", "1e308,45"},
         "--storm-at takes KM,BEARING[,RADIUS_KM][,shower|thunder|severe]: a distance from 0 to 1000 km, a bearing from "
         "-360 to 360 degrees and a radius (kept within 1 to 12 km)\n"},
        {{"--squall-at", "50,270,nan"},
         "--squall-at takes KM,BEARING[,LENGTH_KM]: a distance from 0 to 1000 km, a bearing from -360 to 360 degrees and a "
         "length (kept within 10 to 400 km)\n"},
        {{"--strike", "ic,nan,0@3"}, strike},
        {{"--strike", "cg,3,0@inf"}, strike},
        {{"--shot", "a.png@nan"}, shot},
        {{"--shot", "a.png@-inf"}, shot},
        {{"--shot", "a.png@5@0,0,inf"}, shot},
        {{"--record", "out@0@inf"}, "--record takes FOLDER@START@SECONDS: a start and a length from 0 to 86400 seconds\n"},
        {{"--pause-menu", "set@nan"}, "--pause-menu takes PAGE[@SECONDS] with a time from 0 to 86400 seconds\n"},
        {{"--hold-controls", "0,0,inf,1"}, "--hold-controls takes PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: four or five finite numbers\n"},
        {{"--hold-controls", "0,abc,0,1"}, "--hold-controls takes PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: four or five finite numbers\n"},
        {{"--hold-controls", "0,0,0"}, "--hold-controls takes PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: four or five finite numbers\n"},
        // Words and items the option does not know.
        {{"--weather", "foggy"}, weather},
        {{"--weather", "sunny", "--lat", "10"}, weather},
        {{"--damage", "prop=nan"}, "--damage takes NAME=NUMBER items separated by commas, each naming a part: prop=nan is not a finite number\n"},
        {{"--damage", "rwing=4.3,wing=1"}, "--damage takes NAME=NUMBER items separated by commas, each naming a part: wing names no part\n"},
        {{"--damage", "engine=1e39"}, "--damage takes NAME=NUMBER items separated by commas, each naming a part: engine=1e39 is not a finite number\n"},
        {{"--ship"}, ship},
        {{"--ship", "--aircraft", "c172"}, ship},
        {{"--aircraft", "starship", "--ship", "--agl", "0"}, ship},
        // What came before the refused value was reported; nothing after it is read.
        {{"--bogus", "--time", "nan", "--lang", "xx"}, "unknown argument --bogus\n" + time},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(describe(c.args));
        ParseOutcome o = parse_args(c.args, std::nullopt);
        EXPECT_EQ(o.exit_status, 2);
        // The full text is compared, so a second message, or one from an argument after the
        // refused one, fails as well.
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }

    // The edges of each range, the clamping options' far values and the words the options know.
    run_cases({
        {{"--lat", "-90", "--lon", "180", "--heading", "-360"}, [](auto& c) {
             // Both ends of a range belong to it. The same holds in the next row: hour 24 and day
             // 364 pass, while 25 and 365 are refused above.
             EXPECT_EQ(c.lat, -90);
             EXPECT_EQ(c.lon, 180);
             EXPECT_EQ(c.heading, -360);
         }},
        {{"--time", "24", "--day", "364", "--alt", "-500", "--speed", "0"}, [](auto& c) {
             EXPECT_EQ(c.time_of_day, 24);
             EXPECT_EQ(c.day, 364);
             EXPECT_EQ(c.alt, -500);
             EXPECT_EQ(c.speed, 0);
         }},
        {{"--fuel", "1e308", "--render-scale", "-1e308", "--max-zoom", "1e308", "--width", "1e308"}, [](auto& c) {
             // Enormous but finite values are clamped without a message, where an infinity for
             // `--render-scale` is refused.
             EXPECT_EQ(c.fuel, 1.0);
             EXPECT_EQ(c.render_scale, 0.5f);
             EXPECT_EQ(c.max_zoom, 19);
             EXPECT_EQ(c.width, 4294967295u);
         }},
        {{"--weather", "CLEAR"}, [](auto& c) { EXPECT_EQ(c.weather_preset, "CLEAR"); }},
        {{"--weather", "Thunderstorm"}, [](auto& c) { EXPECT_EQ(c.weather_preset, "Thunderstorm"); }},
        {{"--damage", "rwing=4.3, laileron=0,nosegear,tail=2.0"}, [](auto& c) {
             // The damage text is checked but stored as typed, with the space after the comma. An
             // item may also be a bare part name, such as nosegear, without a number.
             EXPECT_EQ(c.damage, "rwing=4.3, laileron=0,nosegear,tail=2.0");
         }},
        {{"--aircraft", "starship", "--ship", "--alt", "0"}, [](auto& c) { EXPECT_TRUE(c.ship); }},
        {{"--ship", "--aircraft", "starship", "--agl", "3000"}, [](auto& c) { EXPECT_TRUE(c.ship); }},
    });
}

// An unknown aircraft is only reported. The parse goes on, and the name stays in the settings.
TEST(CommandLine, UnknownAircraftIsReportedAndKept) {
    ParseOutcome o = parse_args({"--aircraft", "zeppelin", "--cockpit"}, std::nullopt);
    EXPECT_FALSE(o.exit_status);
    EXPECT_EQ(o.config.aircraft, "zeppelin");
    EXPECT_TRUE(o.config.cockpit);
    // Imported types registered elsewhere in the run may follow the built-in ones.
    const std::string head = "unknown aircraft zeppelin (try c172, dr400, 747, fa18, f4, f22, starship, concorde, sr71";
    // Only the beginning is compared, because the list of names may be longer than the built-in
    // one. The two checks after it pin the closing bracket and a single line.
    EXPECT_EQ(o.err.substr(0, head.size()), head);
    EXPECT_TRUE(o.err.ends_with(")\n"));
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);

    EXPECT_EQ(parse_args({"--aircraft"}, std::nullopt).err, "");
}

TEST(CommandLine, UsageText) {
    // The usage line comes first, then the options one by one.
    const std::string_view help = usage_text();
    const std::string_view u = help.substr(0, help.find('\n'));
    // The first line must be followed by an empty one, which sets it apart from the rows.
    EXPECT_TRUE(help.substr(u.size()).starts_with("\n\n"));
    EXPECT_TRUE(u.starts_with(R"(verozeraz [--menu | --no-menu] [--place "city or address"] [--lat D --lon D] )"));
    EXPECT_NE(u.find("[--damage rwing=4.3,laileron=0,rudder=0.5,prop=0.5,engine=0.4,oil=0.6,crack=1,"
                     "nosegear=0,lsnap=3.4,rfold=3.2,tail=2.0] "),
              std::string_view::npos);
    EXPECT_NE(u.find(" [--weather [clear|fair|hazy|overcast|windy|storm]] "), std::string_view::npos);
    EXPECT_EQ(u.find('\n'), std::string_view::npos);
    // Every option of the list below it is on the line, once.
    for (const OptionGroup& g : option_groups())
        for (const OptionInfo& o : g.options) {
            SCOPED_TRACE(std::string(o.word));
            std::size_t found = 0;
            // Steps through the places where the word occurs and counts those where it stands
            // alone. `--menu` also occurs at the start of `--menu-view`, but the dash that follows
            // it there is not an accepted end.
            for (std::size_t p = u.find(o.word); p != std::string_view::npos; p = u.find(o.word, p + 1)) {
                const std::size_t end = p + o.word.size();
                // The look at p - 1 relies on the line beginning with the program's name, so that
                // no option is at position 0. The end of the line is tested before u[end], which
                // would otherwise read past the view.
                if ((u[p - 1] == '[' || u[p - 1] == ' ') && (end == u.size() || std::string_view(" ]|").find(u[end]) != std::string_view::npos))
                    ++found;
            }
            EXPECT_EQ(found, 1u);
        }
    EXPECT_NE(u.find("[-h | --help]"), std::string_view::npos);
    EXPECT_NE(u.find("[--lesson N]"), std::string_view::npos);
}

TEST(CommandLine, ParseHelpers) {
    // The levels are numbered from 0 for low to 3 for ultra; "High" gave 2 in the photo detail
    // test. Case and outer white space, tabs included, are ignored.
    EXPECT_EQ(parse_quality(" LOW\t"), 0);
    EXPECT_EQ(parse_quality("ultra"), 3);
    EXPECT_FALSE(parse_quality("off"));
    EXPECT_FALSE(parse_quality(""));
    // Here "off" is a level of its own, while parse_quality has none for it. Short forms are
    // refused, so "med" gives nothing.
    EXPECT_EQ(parse_level_or_off("Off"), vz::settings::GraphicsLevel::Off);
    EXPECT_EQ(parse_level_or_off("medium "), vz::settings::GraphicsLevel::Medium);
    EXPECT_FALSE(parse_level_or_off("med"));
}

TEST(CommandLineProcess, ReadsEnvironmentAndExits) {
    // In this style GoogleTest runs the test program anew for each death test instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Writable arrays, because the function takes char** as main does and string literals are
    // const.
    char prog[] = "verozeraz", lang[] = "--lang", de[] = "de", help[] = "--help", cockpit[] = "--cockpit";
    // The list ends in a null pointer like a real argv, and the count passed along leaves it out.
    char* bad[] = {prog, lang, de, nullptr};
    // The exit happens in a child process, so this one goes on. The last argument is matched
    // against what the child writes to its error stream.
    EXPECT_EXIT(parse_command_line(3, bad), testing::ExitedWithCode(2), "--lang takes tr, en or fr");
    char* asks_help[] = {prog, help, nullptr};
    EXPECT_EXIT(parse_command_line(2, asks_help), testing::ExitedWithCode(0), "");

    char* fine[] = {prog, cockpit, nullptr};
    // A key set on the machine running the tests would otherwise reach the settings and fail the
    // check below.
    unsetenv("GOOGLE_MAPS_API_KEY");
    StartConfig none = parse_command_line(2, fine);
    EXPECT_TRUE(none.cockpit);
    EXPECT_FALSE(none.google_key);
    setenv("GOOGLE_MAPS_API_KEY", "from-env", 1);
    // The variable is read on each call and not remembered from the first one, which found no key.
    EXPECT_EQ(parse_command_line(2, fine).google_key, "from-env");
    // The environment belongs to the whole process, so the test's key must not stay behind for
    // later tests.
    unsetenv("GOOGLE_MAPS_API_KEY");
}
