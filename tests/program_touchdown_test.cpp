// A landing in the running program: the fixed-gear light single, placed by the copilot just over
// EDBN's runway with its wheels still, touches down, and the smoke of its skidding tyres reaches the
// renderer as particles, without a part of the airframe breaking.
#include <signal.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "mcp_fakes.h"
#include "process.h"
#include "program_fixture.h"
#include "worldbox.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {

// What the log reports of tyre smoke and of the hand-offs to the renderer, in its order: the
// white puffs the skids raised before a hand-off, and the white smoke in those hand-offs.
struct SmokeLog {
    int white = 0;   // tyre-smoke puffs on the pavement, counted once a hand-off has followed them
    int dust = 0;    // the skids' dust puffs (off the pavement)
    int handed = 0;  // white smoke in the hand-offs that followed a puff
};

SmokeLog read_smoke(const std::string& err) {
    static const std::regex tyre(R"(tyre smoke: (\d+) puffs, (\d+) of dust)");
    static const std::regex handoff(R"(particles: (\d+) new to the renderer, (\d+) of white smoke)");
    SmokeLog out;
    int pending = 0;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, tyre)) {
            pending += std::stoi(m[1]);
            out.dust += std::stoi(m[2]);
        } else if (pending > 0 && std::regex_search(line, m, handoff)) {
            out.white += pending;
            out.handed += std::stoi(m[2]);
            pending = 0;
        }
    }
    return out;
}

}  // namespace

TEST(ProgramTouchdown, SkiddingTyresAtTouchdownSmokeOnTheRunway) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::test::TempHome home;
    vz::test::Worldbox box(*dir, home.root() / "requests.log");
    vz::test::quiet_settings(home, box.base());
    ASSERT_FALSE(box.base().empty());
    const std::uint16_t port = vz::test::free_port();
    const std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
        {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"},
        {"VEROZERAZ_LOG", "warn,verozeraz=info,verozeraz::particles=debug"}};
    // Standing on runway 27 first: the airfield's layout, whose pavement makes the smoke white,
    // is loaded for it.
    auto child = spawn(home.root(),
                       {"--headless", "--no-menu", "--width", "160", "--height", "90", "--graphics", "low", "--weather",
                        "clear", "--time", "12", "--aircraft", "dr400", "--airport", "EDBN", "--runway", "27", "--imagery",
                        box.imagery_template(), "--max-zoom", "14", "--mcp-port", std::to_string(port)},
                       env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "placed on runway 27 of EDBN")) << child.stderr_text();
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "airfield EDBN ready")) << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    const auto standing = vz::test::aircraft_state(client);
    ASSERT_TRUE(standing.is_object()) << child.stderr_text();
    ASSERT_EQ(standing["on_ground"], true) << standing.dump();

    // Over the threshold at 5 ft and 55 kt along the runway, power off: its gear is fixed, so
    // it is down from the placement on and the wheels meet the runway within a second or two,
    // which a retractable type would have to spend lowering its gear. Wheels that have not
    // turned in the air skid until they spin up.
    const auto& pos = standing["position"];
    const std::string place = nlohmann::json{{"latitude_deg", pos["latitude_deg"]},
                                             {"longitude_deg", pos["longitude_deg"]},
                                             {"height_above_ground_ft", 5},
                                             {"heading_deg", 270},
                                             {"speed_kt", 55}}
                                  .dump();
    const auto placed = nlohmann::json::parse(client.call_tool("place_aircraft", place), nullptr, false);
    ASSERT_FALSE(placed.is_discarded());
    ASSERT_FALSE(placed["result"].value("isError", false)) << placed.dump();
    // In the air where it was put (a slow frame later it may already roll: time keeps real time).
    const auto put = nlohmann::json::parse(placed["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
    EXPECT_EQ(put["on_ground"], false) << placed.dump();
    const auto config = nlohmann::json::parse(
        client.call_tool("set_aircraft_config", R"({"throttle": 0})"), nullptr, false);
    ASSERT_FALSE(config.is_discarded());
    ASSERT_FALSE(config["result"].value("isError", false)) << config.dump();

    // The touchdown: puffs of white smoke raised by the skid and handed on to the renderer.
    ASSERT_TRUE(child.wait_for_stderr(3 * vz::test::report_deadline, [](const std::string& e) {
        return read_smoke(e).white > 0;
    })) << child.stderr_text();
    const std::string err = child.stderr_text();
    const SmokeLog s = read_smoke(err);
    EXPECT_EQ(s.dust, 0) << "the runway is paved: smoke, not dust";
    EXPECT_GE(s.handed, s.white) << "every puff reaches the renderer\n" << err;
    EXPECT_EQ(err.find("parts broke off"), std::string::npos) << err;
    EXPECT_EQ(err.find("crash:"), std::string::npos) << err;
    // Rolling on its own wheels after the touchdown.
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string&) {
        const auto now = vz::test::aircraft_state(client);
        return now.is_object() && now["on_ground"] == true;
    }));
    const auto rolling = vz::test::aircraft_state(client);
    EXPECT_EQ(rolling["configuration"]["gear"], "down") << rolling.dump();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
}
