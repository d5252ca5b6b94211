// The whole program, run as a user runs it: command-line answers, a headless run that is
// closed, and a start whose renderer cannot be made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "main/shell/cmdline.h"
#include "process.h"

#include "frame_runner.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"

using namespace std::chrono_literals;
using vz::test::FrameRunner;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};
}  // namespace

TEST(Program, CommandLineAnswersWithoutAWindow) {
    vz::test::TempHome home;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, std::string(vz::main::usage_text()) + "\n", ""},
        {{"--lang", "de"}, 2, "", "--lang takes tr, en or fr\n"},
        {{"--lang"}, 2, "", "--lang takes tr, en or fr\n"},
        {{"--photo-detail", "max"}, 2, "", "--photo-detail takes low, medium, high or ultra\n"},
        // A number the program cannot fly with, and a word it does not know, end it before any window.
        {{"--time", "nan"}, 2, "", "--time takes a number from 0 to 24 hours\n"},
        {{"--lat", "1e308"}, 2, "", "--lat takes a number from -90 to 90 degrees\n"},
        {{"--heading", "-inf"}, 2, "", "--heading takes a number from -360 to 360 degrees\n"},
        {{"--weather", "foggy"}, 2, "", "--weather takes clear, fair, hazy, overcast, windy or storm\n"},
        {{"--bogus", "-h"}, 0, std::string(vz::main::usage_text()) + "\n", "unknown argument --bogus\n"},
        // The mode that comes first in the program's order wins, wherever it stands: the fit with
        // no files prints nothing.
        {{"--fly-check", "--jsbsim-fit"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        auto child = spawn(home.root(), c.args, headless_env);
        EXPECT_EQ(child.wait(vz::test::report_deadline), c.status) << c.args[0];
        EXPECT_EQ(child.stdout_text(), c.out) << c.args[0];
        EXPECT_EQ(child.stderr_text(), c.err) << c.args[0];
    }
}

// Offline the storm finder asks the radar nothing (the service named in the settings is not
// there: asking it would fail otherwise) and says why it has no echoes.
TEST(Program, TheStormFinderOfflineAsksNothing) {
    vz::test::TempHome home;
    home.write(home.roaming() / "settings.json",
               "{\"radar_api_host\": \"http://127.0.0.1:" + std::to_string(vz::test::free_port()) + "\"}");
    auto child = spawn(home.root(), {"--find-storms", "--offline"}, headless_env);
    child.wait(vz::test::report_deadline);
    EXPECT_EQ(child.stdout_text(), "weather radar: offline\n") << child.stderr_text();
}

TEST(Program, HeadlessRunLogsFramesAndEndsOnAClose) {
    vz::test::TempHome home;
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    auto child = spawn(home.root(), {"--headless", "--no-mcp", "--offline", "--width", "160", "--height", "90", "--fps-log", "--bogus"},
                       env);
    // The statistics line comes once a second.
    bool logged = child.wait_for_stderr(vz::test::report_deadline, [](const std::string& e) {
        auto first = e.find("fps avg (");
        return first != std::string::npos && e.find("fps avg (", first + 1) != std::string::npos;
    });
    std::string err = child.stderr_text();
    EXPECT_TRUE(logged) << err;
    EXPECT_NE(err.find("unknown argument --bogus"), std::string::npos);
    EXPECT_NE(err.find("slowest frame"), std::string::npos);
    // A close request ends the run with status 0 within 3 s (an instrumented build also checks
    // its heap for leaks on the way out, which its time scale allows for).
    auto asked = std::chrono::steady_clock::now();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s * vz::test::time_scale());
    // Nothing was changed, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "settings.json"));
}

// A close asked for while a long one-off job holds the frame (a tree bake, a type's programs,
// here the flight's first frames drawn unseen, held ten minutes more by the tests' stand-in for a
// slow computer) was answered only once the job was done, 6 to 24 s later on a software renderer:
// it is answered at once, the job left where it is, with status 0.
TEST(Program, ACloseDuringALongJobIsAnsweredWithoutWaitingForIt) {
    vz::test::TempHome home;
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    env["QUORL_NO_PAD"] = "1";
    env["QUORL_TEST_SLOW_FIRST_FRAMES"] = "600";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--offline", "--mute", "--menu", "--menu-go", "0.2", "--width", "320", "--height",
                        "180"},
                       env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "the flight's first frames held 600 s more")) << child.stderr_text();
    const auto asked = std::chrono::steady_clock::now();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    // Far sooner than the ten minutes the program said the job would take.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s * vz::test::time_scale());
    const std::string err = child.stderr_text();
    EXPECT_NE(err.find("close asked during the flight's first frames"), std::string::npos) << err;
    EXPECT_NE(err.find("window closed"), std::string::npos) << err;
}

// A close asked for while the start runs (seconds on a software renderer) was acted on only once
// the whole start was done: it ends the start between two of its steps, with status 0, and
// nothing is saved.
TEST(Program, ACloseDuringTheStartEndsItBetweenTwoOfItsSteps) {
    vz::test::TempHome home;
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    auto child = spawn(home.root(), {"--headless", "--no-mcp", "--offline", "--width", "160", "--height", "90"}, env);
    // The renderer's set-up has begun; its stages take seconds on the software renderer.
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "GPU: ")) << child.stderr_text();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    const std::string err = child.stderr_text();
    EXPECT_NE(err.find("closed during the start"), std::string::npos) << err;
    EXPECT_EQ(err.find("verozeraz: start: "), std::string::npos) << err;  // the whole start's times
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "settings.json"));
}

TEST(Program, RendererFailureIsReportedInTheChosenLanguage) {
    vz::test::TempHome home;
    auto env = headless_env;
    // Mesa then offers no OpenGL 4.5 core context.
    env["MESA_GL_VERSION_OVERRIDE"] = "3.3";
    env["MESA_GLSL_VERSION_OVERRIDE"] = "330";
    auto child = spawn(home.root(), {"--headless", "--no-mcp", "--lang", "fr"}, env);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 1) << child.stderr_text();
    std::string err = child.stderr_text();
    EXPECT_NE(err.find("failed to start: no graphics adapter can draw to this window"), std::string::npos) << err;
    std::string report = vz::test::read_file(home.local() / "son-hata.txt");
    EXPECT_EQ(report.rfind("Quorl Flight n'a pas pu démarrer.\n\nVérifiez que :\n", 0), 0u) << report;
    EXPECT_NE(report.find("no graphics adapter can draw to this window"), std::string::npos);
}

namespace {
// One JSON line to the tool server and one line back ("" when the server closed the line).
class LineClient {
public:
    explicit LineClient(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval tv{60, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LineClient() { close(fd_); }
    bool connected() const { return connected_; }
    std::string ask(const std::string& line) {
        std::string out = line + "\n";
        if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) < 0) return "";
        std::string got;
        char c;
        while (recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n') return got;
            got.push_back(c);
        }
        return "";
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};
}  // namespace

TEST(Program, ToolServerReadsAndPlacesTheFlyingAircraft) {
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = spawn(home.root(),
                       {"--headless", "--no-menu", "--offline", "--aircraft", "c172", "--alt", "1500", "--speed", "107",
                        "--width", "160", "--height", "90", "--mcp-port", std::to_string(port)},
                       headless_env);
    // The tool server listens from its step of the start on, before the first frame (which on a
    // loaded machine came a minute after the launch, every connection refused till then).
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "AI copilot service listening on 127.0.0.1:" + std::to_string(port)))
        << child.stderr_text();
    std::optional<LineClient> client(port);
    ASSERT_TRUE(client->connected()) << child.stderr_text();
    const bool before_first_frame = child.stderr_text().find("first frame shown ") == std::string::npos;
    EXPECT_EQ(nlohmann::json::parse(client->ask(R"({"jsonrpc":"2.0","id":0,"method":"ping"})"), nullptr, false)["id"], 0);
    const std::string state_call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_aircraft_state","arguments":{}}})";
    {
        // Answered at once: still starting, or (the first frame shown meanwhile) the state.
        const auto early = nlohmann::json::parse(client->ask(state_call), nullptr, false);
        ASSERT_TRUE(early.is_object()) << child.stderr_text();
        const bool starting = early.contains("error") &&
                              early["error"].value("message", "").starts_with("the simulator is still starting");
        EXPECT_TRUE(starting || early.contains("result")) << early.dump();
        if (early.contains("result")) EXPECT_NE(child.stderr_text().find("first frame shown "), std::string::npos);
        if (before_first_frame && child.stderr_text().find("first frame shown ") == std::string::npos) EXPECT_TRUE(starting);
        const std::string err = child.stderr_text();
        const auto listening = err.find("AI copilot service listening"), shown = err.find("first frame shown ");
        if (shown != std::string::npos) EXPECT_LT(listening, shown) << err;
    }
    // A call the simulator says it has not carried out (still starting, or busy) is asked again;
    // any other answer is the call's.
    auto ask = [&](const std::string& line) {
        auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
        nlohmann::json r;
        do {
            r = nlohmann::json::parse(client->ask(line), nullptr, false);
            if (!r.is_object() || !r.contains("error")) break;
            const std::string why = r["error"].value("message", "");
            if (why.find("still starting") == std::string::npos && why.find("was not carried out") == std::string::npos) break;
        } while (std::chrono::steady_clock::now() < end);
        return r;
    };
    auto text_of = [](const nlohmann::json& r) {
        return r.contains("result") ? r["result"]["content"][0]["text"].get<std::string>() : r.dump();
    };
    // A reading whose answer is under way (slow first frames) is read again: reading changes nothing.
    auto state = [&] {
        auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
        std::string text;
        do text = text_of(ask(state_call));
        while (text.starts_with("under way") && std::chrono::steady_clock::now() < end);
        return nlohmann::json::parse(text, nullptr, false);
    };
    auto first = state();
    EXPECT_EQ(first["sim"]["mode"], "fly");
    EXPECT_NEAR(first["position"]["altitude_msl_ft"].get<double>(), 1500 / 0.3048, 300);
    EXPECT_NEAR(first["speed"]["true_airspeed_kt"].get<double>(), 107, 10);
    // The placement's answer says it was placed, or that it is under way, never that it failed
    // while it was carried out later; either way the aircraft comes to be there. It is asked
    // again only after an answer that it was not carried out (the simulator too busy to take it),
    // and only when a reading, queued after it and so served after it, finds the aircraft still
    // elsewhere: a placement answered as not carried out and then carried out fails here.
    const std::string place_call =
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"place_aircraft","arguments":{"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":5000}}})";
    std::string placed;
    for (const auto asked_by = std::chrono::steady_clock::now() + vz::test::report_deadline;;) {
        const auto answer = nlohmann::json::parse(client->ask(place_call), nullptr, false);
        placed = text_of(answer);
        const std::string why = answer.is_object() && answer.contains("error") ? answer["error"].value("message", "") : "";
        if (why.find("was not carried out") == std::string::npos || std::chrono::steady_clock::now() > asked_by) break;
        const double lat_now = state()["position"]["latitude_deg"].get<double>();
        ASSERT_GT(std::abs(lat_now - 48), 1.0) << "answered as not carried out, and carried out: " << why;
    }
    EXPECT_TRUE(placed.find("\"placed\"") != std::string::npos || placed.starts_with("under way")) << placed;
    const auto placed_by = std::chrono::steady_clock::now() + vz::test::report_deadline;
    double lat = 0;
    do lat = state()["position"]["latitude_deg"].get<double>();
    while (std::abs(lat - 48) > 0.05 && std::chrono::steady_clock::now() < placed_by);
    EXPECT_NEAR(lat, 48, 0.05);
    // A line that looks like a web request closes the connection without an answer.
    LineClient web(port);
    EXPECT_EQ(web.ask("POST / HTTP/1.1"), "");
    EXPECT_EQ(state()["sim"]["mode"], "fly");  // the simulator goes on
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
}

// A --shot run's end and its picture are checked with the ones that read the picture.
namespace {
// Frames until the airport placement is over (or the time is up); the copilot's reading then.
nlohmann::json state_after_airport_loading(FrameRunner& r) {
    nlohmann::json s;
    r.wait_for(
        [&] {
            auto got = r.call_tool("get_aircraft_state");
            if (!got) return true;
            s = FrameRunner::answer_json(*got);
            return !s["sim"]["airport_loading"].get<bool>() && s["sim"]["mode"] == "fly";
        },
        120);
    return s;
}
}  // namespace

TEST(Program, AirportStartsFromTheCommandLineAndFromTheCopilot) {
    {
        FrameRunner r({.args = {"--offline", "--airport", "KSFO"}, .width = 160, .height = 90});
        ASSERT_TRUE(r.started()) << r.failure();
        auto s = state_after_airport_loading(r);
        EXPECT_EQ(s["sim"]["airport_loading"], false) << s.dump();
        EXPECT_EQ(s["sim"]["mode"], "fly");
        // Offline there is no runway layout: on a runway of the airport database (the field
        // is 3 km across), on the bare sphere's ground.
        EXPECT_NEAR(s["position"]["latitude_deg"].get<double>(), 37.62, 0.04) << s.dump();
        EXPECT_NEAR(s["position"]["longitude_deg"].get<double>(), -122.38, 0.04);
        EXPECT_LT(std::abs(s["position"]["altitude_msl_ft"].get<double>()), 30) << s.dump();
        EXPECT_TRUE(r.s().flight.aircraft->on_ground);
    }
    {
        // From the start screen.
        FrameRunner r({.args = {"--offline"}, .width = 160, .height = 90});
        ASSERT_TRUE(r.started()) << r.failure();
        r.frames(2);
        auto placed = r.call_tool("place_aircraft", {{"airport", "LHR"}});
        ASSERT_TRUE(placed);
        EXPECT_NE(FrameRunner::answer_json(*placed).dump().find("loading"), std::string::npos) << placed->dump();
        auto s = state_after_airport_loading(r);
        EXPECT_EQ(s["sim"]["mode"], "fly") << s.dump();
        EXPECT_NEAR(s["position"]["latitude_deg"].get<double>(), 51.47, 0.02) << s.dump();
    }
}

// A --shot run's end and its picture are checked with the ones that read the picture.
// The start menu's flight takes --fuel as a direct start does, from none to full: the aircraft
// flown from TAKE OFF carries that share of its tanks, and with none its engine stops.
TEST(Program, TheStartMenuTakesTheCommandLinesFuelFromNoneToFull) {
    for (double fuel : {0.0, 0.02, 1.0}) {
        SCOPED_TRACE(fuel);
        FrameRunner r({.args = {"--menu", "--offline", "--lang", "en", "--fuel", fmt::format("{}", fuel)}});
        ASSERT_TRUE(r.started()) << r.failure();
        EXPECT_EQ(r.s().menu.fuel_fraction, fuel);
        ASSERT_TRUE(r.run_until([&] { return r.items().contains("take off"); }, 10)) << "no start menu";
        r.frames(4);
        r.click("take off");
        ASSERT_TRUE(r.run_until([&] { return r.s().flying && !r.s().start_pending && !vz::main::loading_holds(r.s()); }, 90));
        const vz::plane::AircraftState& a = *r.s().flight.aircraft;
        EXPECT_NEAR(a.fuel, fuel * vz::plane::fuel_capacity(*r.s().flight.spec), 0.01);  // what the start burnt
        r.run_for(5);
        EXPECT_EQ(r.s().flight.aircraft->engine_running, fuel > 0);
    }
}

TEST(Program, TheTouringAircraftIsBuiltAtTheStartWhenChosen) {
    FrameRunner r({.args = {"--offline", "--graphics", "low", "--aircraft", "dr400"}, .width = 160, .height = 90});
    ASSERT_TRUE(r.started()) << r.failure();
    EXPECT_TRUE(r.wait_for([&] { return r.log_text().find("Robin DR 400/180: 53 pieces") != std::string::npos; }, 120))
        << r.log_text();
}

TEST(Program, GpuStageTimingListsEveryStageInFrameOrder) {
    vz::test::TempHome home;
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    env["QUORL_GPU_TIMES"] = "1";
    auto child = spawn(home.root(), {"--headless", "--no-mcp", "--offline", "--width", "160", "--height", "90"}, env);
    // The averages come once every 60 measured frames.
    bool logged = child.wait_for_log(vz::test::report_deadline, "gpu ms: ");
    kill(child.pid, SIGTERM);
    child.wait(vz::test::report_deadline);
    std::string err = child.stderr_text();
    ASSERT_TRUE(logged) << err;
    EXPECT_NE(err.find("gpu stage timing on"), std::string::npos);
    auto at = err.find("gpu ms: ");
    std::string line = err.substr(at, err.find('\n', at) - at);
    // Every stage of the frame, each once, in the frame's order.
    const char* stages[] = {"compute", "prep", "shadows", "gbuffer", "resolve+ao", "composite",
                            "lights+clouds+particles", "fire", "glass", "post+ui"};
    std::size_t from = 0;
    for (const char* s : stages) {
        auto p = line.find(std::string(" ") + s + " ", from);
        ASSERT_NE(p, std::string::npos) << s << " missing or out of order: " << line;
        from = p + 1;
    }
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 9) << line;
}
