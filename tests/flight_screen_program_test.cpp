// The flight screen of the running program: the aircraft is placed through the copilot's tools
// and the texts the screen drew are read back frame by frame, through the program's own start
// and frame step (no window, no GPU). One run draws, for the frame a screenshot takes.
#include <signal.h>

#include <functional>
#include <regex>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_runner.h"
#include "main/frame/world_frame.h"
#include "mcp_fakes.h"

using namespace std::chrono_literals;

namespace {

using vz::test::FrameRunner;

const std::map<std::string, std::string> screen_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
    {"VEROZERAZ_LOG", "warn,verozeraz=info,verozeraz::screen=debug"}};

// The drawn-text lines of the log from `from` on.
std::vector<std::string> drawn_lines(const std::string& err, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t at = err.find("drawn: ", from); at != std::string::npos; at = err.find("drawn: ", at + 1)) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) break;  // still being written
        out.push_back(err.substr(at, end - at));
    }
    return out;
}

std::optional<double> number_after(const std::string& line, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(pattern))) return std::nullopt;
    return std::stod(m[1].str());
}

// The texts the last frame drew, as the screen's debug log writes them.
std::string drawn_line(vz::main::AppState& s) { return fmt::format("drawn: {}", fmt::join(s.screens.drawn, " | ")); }

// Frames until the drawn texts satisfy `ok` (at most a minute of the program's clock); the last
// line seen.
std::pair<bool, std::string> drawn_until(FrameRunner& r, const std::function<bool(const std::string&)>& ok) {
    std::string seen;
    const bool found = r.run_until([&] { return ok(seen = drawn_line(r.s())); }, 60);
    return {found, seen};
}

// A flight started from the command line, its start loaded.
void start_flying(FrameRunner& r) {
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && !vz::main::loading_holds(r.s()); }, 60));
}

bool tool_ok(const std::optional<nlohmann::json>& answer) { return answer && !answer->value("isError", true); }

}  // namespace

TEST(FlightScreenProgram, DrawsThePlacedFlightItsStallAndItsOverspeed) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "c172", "--alt", "1500"}, .width = 320,
                   .height = 180});
    start_flying(r);
    if (HasFatalFailure()) return;

    // Level at 5000 ft, heading west at 100 kt: the status box and the flight display say so.
    auto placed = r.call_tool(
        "place_aircraft", {{"latitude_deg", 48}, {"longitude_deg", 2}, {"altitude_msl_ft", 5000}, {"heading_deg", 270}, {"speed_kt", 100}});
    ASSERT_TRUE(tool_ok(placed)) << (placed ? placed->dump() : "no answer");
    auto [read, seen] = drawn_until(r, [](const std::string& l) {
        auto ias = number_after(l, R"(IAS +(\d+) kt)");
        auto alt = number_after(l, R"(ALT +(\d+) ft)");
        auto hdg = number_after(l, R"(HDG +(\d+)°)");
        if (!ias || !alt || !hdg || l.find("48.0") == std::string::npos) return false;
        return std::abs(*ias - 100) < 12 && std::abs(*alt - 5000) < 150 && std::abs(*hdg - 270) < 4;
    });
    ASSERT_TRUE(read) << seen;
    EXPECT_NE(seen.find("48.0"), std::string::npos);  // the position line
    EXPECT_NE(seen.find("IAS KT"), std::string::npos);  // the flight display's tapes
    EXPECT_NE(seen.find("270°"), std::string::npos);    // its heading readout

    // Too slow to fly: the stall cue shows.
    r.call_tool("place_aircraft",
                {{"latitude_deg", 48}, {"longitude_deg", 2}, {"altitude_msl_ft", 6000}, {"heading_deg", 270}, {"speed_kt", 35}});
    auto stall = drawn_until(r, [](const std::string& l) { return l.find("| STALL |") != std::string::npos; });
    EXPECT_TRUE(stall.first) << stall.second;

    // Far beyond the never-exceed speed: the overspeed cue.
    r.call_tool("place_aircraft",
                {{"latitude_deg", 48}, {"longitude_deg", 2}, {"altitude_msl_ft", 3000}, {"heading_deg", 270}, {"speed_kt", 200}});
    auto over = drawn_until(r, [](const std::string& l) { return l.find("| OVERSPEED") != std::string::npos; });
    EXPECT_TRUE(over.first) << over.second;
}

// A screenshot without the HUD leaves the status box and the flight display out of the frame
// it takes, and the HUD comes back after it: the one check here that needs drawn frames.
TEST(FlightScreenProgram, AScreenshotWithoutTheHudLeavesTheScreenOutOfItsFrame) {
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--no-menu", "--offline", "--lang", "en", "--aircraft", "c172", "--alt", "1500",
                                  "--width", "160", "--height", "90", "--graphics", "low", "--mcp-port", std::to_string(port)},
                                 screen_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "listening on 127.0.0.1:" + std::to_string(port))) << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        auto lines = drawn_lines(err, 0);
        return !lines.empty() && lines.back().find("IAS") != std::string::npos;
    })) << child.stderr_text();
    const std::size_t mark = child.stderr_text().size();
    std::string shot = client.call_tool("take_screenshot", R"({"hud":false})");
    EXPECT_NE(shot.find("HUD off"), std::string::npos) << shot.substr(0, 300);
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        auto lines = drawn_lines(err, mark);
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("IAS") == std::string::npos; }) &&
               !lines.empty() && lines.back().find("IAS") != std::string::npos;
    })) << child.stderr_text().substr(mark, 3000);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
}

// A jet let down towards the sea with the gear up and the power off shows the gear-up cue, in
// the player's language.
TEST(FlightScreenProgram, TheGearUpCueShowsWhileSinkingWithTheGearUp) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "fr", "--aircraft", "747", "--alt", "3000"}, .width = 320,
                   .height = 180});
    start_flying(r);
    if (HasFatalFailure()) return;
    auto placed = r.call_tool("place_aircraft", {{"latitude_deg", 48},
                                                 {"longitude_deg", -20},
                                                 {"height_above_ground_ft", 350},
                                                 {"heading_deg", 270},
                                                 {"speed_kt", 160}});
    ASSERT_TRUE(tool_ok(placed)) << (placed ? placed->dump() : "no answer");
    auto set = r.call_tool("set_aircraft_config", {{"gear_down", false}, {"throttle", 0}});
    ASSERT_TRUE(tool_ok(set)) << (set ? set->dump() : "no answer");
    auto cue = drawn_until(r, [](const std::string& l) { return l.find("| TRAIN RENTRÉ  (L)") != std::string::npos; });
    EXPECT_TRUE(cue.first) << cue.second;
}

// The damage preset of the command line shows in the damage box in the player's language, and
// stays through a new placement; flaps run out far beyond their speed tear off in flight, and
// the flight model's own damage joins the box.
TEST(FlightScreenProgram, ThePresetDamageAndAFlapTornOffInFlightShowInThePlayersLanguage) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "tr", "--aircraft", "c172", "--alt", "1500", "--damage",
                            "laileron=0,rudder=0.5"},
                   .width = 320,
                   .height = 180});
    start_flying(r);
    if (HasFatalFailure()) return;
    auto damage_box = [&](const std::function<bool(const std::string&)>& ok) {
        return drawn_until(r, [&](const std::string& l) {
            const std::size_t box = l.find("| HASAR | ");
            return box != std::string::npos && ok(l.substr(box));
        });
    };
    auto [preset, seen] = damage_box([](const std::string& box) {
        return box.find("SOL KANATÇIK KAYIP") != std::string::npos && box.find("İSTİKAMET DÜMENİ 50%") != std::string::npos;
    });
    EXPECT_TRUE(preset) << seen;
    EXPECT_EQ(seen.find("AILERON"), std::string::npos) << seen;

    // Fast, low, full flaps and full power: a flap tears off within seconds.
    auto placed = r.call_tool(
        "place_aircraft", {{"latitude_deg", 48}, {"longitude_deg", -20}, {"altitude_msl_ft", 3000}, {"heading_deg", 270}, {"speed_kt", 130}});
    ASSERT_TRUE(tool_ok(placed)) << (placed ? placed->dump() : "no answer");
    auto set = r.call_tool("set_aircraft_config", {{"flaps_notch", 3}, {"throttle", 1}});
    ASSERT_TRUE(tool_ok(set)) << (set ? set->dump() : "no answer");
    auto [torn, after] = damage_box([](const std::string& box) {
        return std::regex_search(box, std::regex("(SOL|SAĞ) FLAP KAYIP")) && box.find("SOL KANATÇIK KAYIP") != std::string::npos;
    });
    EXPECT_TRUE(torn) << after;
    EXPECT_EQ(after.find("FLAP GONE"), std::string::npos) << after;
}

// A tail broken off at the start shows in the damage box under its heading in each of the
// three languages, never as the English text in French or Turkish.
TEST(FlightScreenProgram, TheBrokenOffTailShowsInEachLanguage) {
    struct Case {
        const char* lang;
        const char* box;  // the heading and the line, as drawn
    };
    for (const Case c : {Case{"en", "| DAMAGE | TAIL BROKEN OFF"}, Case{"fr", "| DÉGÂTS | QUEUE ARRACHÉE"},
                         Case{"tr", "| HASAR | KUYRUK KIRILDI"}}) {
        SCOPED_TRACE(c.lang);
        FrameRunner r({.args = {"--no-menu", "--offline", "--lang", c.lang, "--aircraft", "c172", "--alt", "1500", "--damage",
                                "tail=2.0"},
                       .width = 320,
                       .height = 180});
        start_flying(r);
        if (HasFatalFailure()) return;
        auto [shown, seen] = drawn_until(r, [&](const std::string& l) { return l.find(c.box) != std::string::npos; });
        EXPECT_TRUE(shown) << seen;
        if (shown && std::string_view(c.lang) != "en") {
            EXPECT_EQ(seen.substr(seen.find(c.box)).find("TAIL"), std::string::npos) << seen;
        }
    }
}
