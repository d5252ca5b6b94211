// The flight screen of the running program: the aircraft is placed through the tool server and
// the numbers the screen drew are read back from its debug log of drawn texts.
#include <signal.h>

#include <functional>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp_fakes.h"
#include "process.h"

using namespace std::chrono_literals;

namespace {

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

std::string call(vz::test::LineClient& client, const std::string& tool, const std::string& args) {
    return client.call_tool(tool, args);
}

// Whether a tool's answer is a result that is not an error.
bool tool_ok(const std::string& answer) {
    auto r = nlohmann::json::parse(answer, nullptr, false);
    return !r.is_discarded() && r.contains("result") && !r["result"].value("isError", false);
}

}  // namespace

TEST(FlightScreenProgram, DrawsThePlacedFlightItsStallAndItsOverspeed) {
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--no-menu", "--offline", "--lang", "en", "--aircraft", "c172", "--alt", "1500",
                                  "--width", "320", "--height", "180", "--graphics", "low", "--mcp-port", std::to_string(port)},
                                 screen_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "listening on 127.0.0.1:" + std::to_string(port))) << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());

    // Level at 5000 ft, heading west at 100 kt: the status box and the flight display say so.
    std::size_t mark = child.stderr_text().size();
    std::string placed = call(client, "place_aircraft",
                              R"({"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":5000,"heading_deg":270,"speed_kt":100})");
    ASSERT_NE(placed.find("placed"), std::string::npos) << placed;
    std::string seen;
    bool read = child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        for (const std::string& l : drawn_lines(err, mark)) {
            auto ias = number_after(l, R"(IAS +(\d+) kt)");
            auto alt = number_after(l, R"(ALT +(\d+) ft)");
            auto hdg = number_after(l, R"(HDG +(\d+)°)");
            if (!ias || !alt || !hdg || l.find("48.0") == std::string::npos) continue;
            seen = l;
            return std::abs(*ias - 100) < 12 && std::abs(*alt - 5000) < 150 && std::abs(*hdg - 270) < 4;
        }
        return false;
    });
    ASSERT_TRUE(read) << (seen.empty() ? child.stderr_text().substr(mark, 3000) : seen);
    EXPECT_NE(seen.find("48.0"), std::string::npos);  // the position line
    EXPECT_NE(seen.find("IAS KT"), std::string::npos);  // the flight display's tapes
    EXPECT_NE(seen.find("270°"), std::string::npos);    // its heading readout

    // A screenshot without the HUD leaves the status box and the flight display out of its frame.
    mark = child.stderr_text().size();
    std::string shot = call(client, "take_screenshot", R"({"hud":false})");
    EXPECT_NE(shot.find("HUD off"), std::string::npos) << shot.substr(0, 300);
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        auto lines = drawn_lines(err, mark);
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("IAS") == std::string::npos; }) &&
               !lines.empty() && lines.back().find("IAS") != std::string::npos;
    })) << child.stderr_text().substr(mark, 3000);

    // Too slow to fly: the stall cue shows.
    mark = child.stderr_text().size();
    call(client, "place_aircraft", R"({"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":6000,"heading_deg":270,"speed_kt":35})");
    EXPECT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        for (const std::string& l : drawn_lines(err, mark))
            if (l.find("| STALL |") != std::string::npos) return true;
        return false;
    })) << child.stderr_text().substr(mark, 3000);

    // Far beyond the never-exceed speed: the overspeed cue.
    mark = child.stderr_text().size();
    call(client, "place_aircraft", R"({"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":3000,"heading_deg":270,"speed_kt":200})");
    EXPECT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        for (const std::string& l : drawn_lines(err, mark))
            if (l.find("| OVERSPEED") != std::string::npos) return true;
        return false;
    })) << child.stderr_text().substr(mark, 3000);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
}

// A jet let down towards the sea with the gear up and the power off shows the gear-up cue, in
// the player's language.
TEST(FlightScreenProgram, TheGearUpCueShowsWhileSinkingWithTheGearUp) {
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--no-menu", "--offline", "--lang", "fr", "--aircraft", "747", "--alt", "3000",
                                  "--width", "320", "--height", "180", "--graphics", "low", "--mcp-port", std::to_string(port)},
                                 screen_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "listening on 127.0.0.1:" + std::to_string(port))) << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());

    std::size_t mark = child.stderr_text().size();
    std::string placed = call(client, "place_aircraft",
                              R"({"latitude_deg":48,"longitude_deg":-20,"height_above_ground_ft":350,"heading_deg":270,"speed_kt":160})");
    ASSERT_NE(placed.find("placed"), std::string::npos) << placed;
    std::string set = call(client, "set_aircraft_config", R"({"gear_down":false,"throttle":0})");
    ASSERT_TRUE(tool_ok(set)) << set;
    auto drawn_with = [&](std::size_t from, const std::function<bool(const std::string&)>& ok) {
        return child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
            for (const std::string& l : drawn_lines(err, from))
                if (ok(l)) return true;
            return false;
        });
    };
    EXPECT_TRUE(drawn_with(mark, [](const std::string& l) { return l.find("| GEAR UP  (L)") != std::string::npos; }))
        << child.stderr_text().substr(mark, 3000);

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
}

// The damage preset of the command line shows in the damage box in the player's language, and
// stays through a new placement; flaps run out far beyond their speed tear off in flight, and
// the flight model's own damage joins the box.
TEST(FlightScreenProgram, ThePresetDamageAndAFlapTornOffInFlightShowInThePlayersLanguage) {
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--no-menu", "--offline", "--lang", "tr", "--aircraft", "c172", "--alt", "1500",
                                  "--damage", "laileron=0,rudder=0.5", "--width", "320", "--height", "180", "--graphics", "low",
                                  "--mcp-port", std::to_string(port)},
                                 screen_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "listening on 127.0.0.1:" + std::to_string(port))) << child.stderr_text();
    EXPECT_EQ(child.stderr_text().find("--damage: not available"), std::string::npos);
    auto damage_box = [&](std::size_t from, const std::function<bool(const std::string&)>& ok) {
        std::string seen;
        bool found = child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
            for (const std::string& l : drawn_lines(err, from)) {
                const std::size_t box = l.find("| HASAR | ");
                if (box == std::string::npos) continue;
                seen = l.substr(box);
                if (ok(seen)) return true;
            }
            return false;
        });
        return std::pair{found, seen};
    };
    auto [preset, seen] = damage_box(0, [](const std::string& box) {
        return box.find("SOL KANATÇIK KAYIP") != std::string::npos && box.find("İSTİKAMET DÜMENİ 50%") != std::string::npos;
    });
    EXPECT_TRUE(preset) << (seen.empty() ? child.stderr_text().substr(0, 3000) : seen);
    EXPECT_EQ(seen.find("AILERON"), std::string::npos) << seen;

    // Fast, low, full flaps and full power: a flap tears off within seconds.
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    std::size_t mark = child.stderr_text().size();
    std::string placed = call(client, "place_aircraft",
                              R"({"latitude_deg":48,"longitude_deg":-20,"altitude_msl_ft":3000,"heading_deg":270,"speed_kt":130})");
    ASSERT_NE(placed.find("placed"), std::string::npos) << placed;
    std::string set = call(client, "set_aircraft_config", R"({"flaps_notch":3,"throttle":1})");
    ASSERT_TRUE(tool_ok(set)) << set;
    auto [torn, after] = damage_box(mark, [](const std::string& box) {
        return std::regex_search(box, std::regex("(SOL|SAĞ) FLAP KAYIP")) && box.find("SOL KANATÇIK KAYIP") != std::string::npos;
    });
    EXPECT_TRUE(torn) << (after.empty() ? child.stderr_text().substr(mark, 3000) : after);
    EXPECT_EQ(after.find("FLAP GONE"), std::string::npos) << after;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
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
        vz::test::TempHome home;
        auto child = vz::test::spawn(home.root(),
                                     {"--headless", "--no-menu", "--offline", "--no-mcp", "--lang", c.lang, "--aircraft", "c172",
                                      "--alt", "1500", "--damage", "tail=2.0", "--width", "320", "--height", "180", "--graphics",
                                      "low"},
                                     screen_env);
        std::string seen;
        const bool shown = child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
            for (const std::string& l : drawn_lines(err, 0)) {
                const std::size_t box = l.find(c.box);
                if (box == std::string::npos) continue;
                seen = l.substr(box);
                return true;
            }
            return false;
        });
        EXPECT_TRUE(shown) << child.stderr_text().substr(0, 3000);
        if (std::string_view(c.lang) != "en") {
            EXPECT_EQ(seen.find("TAIL"), std::string::npos) << seen;
        }
        // The first frame may still be compiling its shaders on a software renderer.
        kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
    }
}
