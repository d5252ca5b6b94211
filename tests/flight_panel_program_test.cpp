// The flight panel in the running program: a hidden window on SDL's offscreen driver, keys
// and clicks pushed into SDL's queue and handled by the program's own event handler, the
// aircraft placed and read back through the copilot's tool server on a port of its own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "mcp_fakes.h"
#include "process.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/geo.h"
#include "core/lang.h"
#include "fake_service.h"
#include "frame_runner.h"
#include "hub.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "main/screens/flight_panel.h"
#include "main/shell/program.h"
#include "menu/widgets.h"
#include "settings.h"
#include "scroll_view.h"
#include "test_env.h"

namespace {

using namespace std::chrono_literals;

class FlightPanelProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Loopback services that answer nothing keep the program off the network.
        std::string dead = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
        nlohmann::json j = {{"live_traffic", false},         {"real_weather", false},       {"imagery_host", dead},
                            {"elevation_host", dead},        {"vector_tiles_url", dead + "/planet"},
                            {"geocoder_host", dead},         {"live_weather_host", dead},   {"forecast_host", dead},
                            {"radar_api_host", dead},        {"radar_tile_host", dead},     {"texture_host", dead},
                            {"traffic_host", dead}};
        std::filesystem::create_directories(home_.roaming());
        std::ofstream(home_.roaming() / "settings.json") << j.dump();
    }
    void TearDown() override {
        vz::menu::set_item_recorder(nullptr);
        if (app_) {
            app_->state.reset();
            app_.reset();
            SDL_Quit();
        }
    }
    void start(std::vector<std::string> args) {
        std::vector<std::string> all = {"verozeraz", "--headless", "--no-menu", "--mute", "--width", "720", "--height", "600",
                                        "--graphics", "low", "--render-scale", "0.5", "--lang", "en"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        vz::main::StartConfig config = vz::main::parse_command_line(static_cast<int>(argv.size()), argv.data());
        vz::set_language(vz::Language::English);
        app_ = std::make_unique<vz::main::App>();
        app_->config = std::move(config);
        // Without a window or a renderer: these checks read texts and states.
        vz::test::start_windowless(*app_, clock_);
        ASSERT_TRUE(app_->state) << "the program did not start";
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
        ASSERT_TRUE(frames_until([&] { return s().flying; }));
    }
    vz::main::AppState& s() { return *app_->state; }
    void frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) vz::main::handle_event(*app_, e);
        vz::main::run_frame(s());
    }
    template <class P>
    bool frames_until(P done) {
        auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }
    bool drawn(std::string_view text) const {
        const auto& d = app_->state->screens.drawn;
        return std::find(d.begin(), d.end(), text) != d.end();
    }
    // The first drawn text that matches, with its first group as a number.
    std::optional<double> drawn_number(const std::string& pattern) const {
        std::regex re(pattern);
        for (const std::string& t : app_->state->screens.drawn) {
            std::smatch m;
            if (std::regex_match(t, m, re)) return std::stod(m[1].str());
        }
        return std::nullopt;
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void key(SDL_Scancode sc) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = SDL_GetWindowID(s().window);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            push(e);
        }
        frame();
    }
    void wheel(ImVec2 p, int notches) {
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = SDL_GetWindowID(s().window);
        m.motion.x = static_cast<int>(p.x), m.motion.y = static_cast<int>(p.y);
        push(m);
        frame();
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(s().window);
        e.wheel.y = notches;
        e.wheel.preciseY = static_cast<float>(notches);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(e);
        frame();
        frame();
    }
    // Moves the pointer there and presses in one frame, releases in the next (the click), once
    // an item below the view of the panel's scrolled pages has been brought into it (the tab
    // row above the pages does not scroll).
    void click(const std::string& item) {
        ASSERT_TRUE(items_.contains(item)) << item << " is not on the screen";
        if (auto view = vz::test::window_view(s().gui, "##panel_scroll");
            view && s().flight_panel_open && items_[item].first.x >= view->min.x && items_[item].second.x <= view->max.x &&
            items_[item].second.y > view->max.y) {
            const std::string failed = vz::test::scroll_into_view(
                [&]() -> std::optional<vz::test::ViewRect> {
                    if (!items_.contains(item)) return std::nullopt;
                    return vz::test::ViewRect{items_[item].first, items_[item].second};
                },
                [&] { return vz::test::window_view(s().gui, "##panel_scroll"); }, [&](ImVec2 at, int n) { wheel(at, n); });
            ASSERT_TRUE(failed.empty()) << failed << ": " << item;
        }
        auto [a, b] = items_[item];
        int x = static_cast<int>((a.x + b.x) / 2), y = static_cast<int>((a.y + b.y) / 2);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = SDL_GetWindowID(s().window);
        m.motion.x = x, m.motion.y = y;
        push(m);
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = SDL_GetWindowID(s().window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x, e.button.y = y;
            push(e);
            frame();
        }
    }
    // A tool call answered while the frames run (the frame step serves the tool server).
    std::string call(const std::string& tool, const std::string& args) {
        auto answer = std::async(std::launch::async, [&] {
            return client_->call_tool(tool, args);
        });
        frames_until([&] { return answer.wait_for(0ms) == std::future_status::ready; });
        return answer.get();
    }

    vz::test::TempHome home_;
    vz::main::Clock::time_point clock_;
    std::unique_ptr<vz::main::App> app_;
    std::unique_ptr<vz::test::LineClient> client_;
    std::map<std::string, std::pair<ImVec2, ImVec2>> items_;
};

std::optional<double> json_number(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\\\\?\"" + key + "\\\\?\":\\s*(-?[0-9.]+)"))) return std::nullopt;
    return std::stod(m[1].str());
}

TEST_F(FlightPanelProgram, TabOpensThePanelWhosePagesReadAndDriveTheFlight) {
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    start({"--aircraft", "c172", "--alt", "1500", "--offline", "--mcp-port", std::to_string(port)});
    client_ = std::make_unique<vz::test::LineClient>(port);
    ASSERT_TRUE(frames_until([&] { return client_->connected() || (client_ = std::make_unique<vz::test::LineClient>(port))->connected(); }));

    // Placed level at 5000 ft heading west, the Flight page's readouts say what the copilot reads.
    std::string placed = call("place_aircraft", R"({"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":5000,"heading_deg":270,"speed_kt":100})");
    ASSERT_NE(placed.find("placed"), std::string::npos) << placed;
    EXPECT_FALSE(s().flight_panel_open);
    key(SDL_SCANCODE_TAB);
    ASSERT_TRUE(s().flight_panel_open);
    std::string state = call("get_aircraft_state", "{}");
    frame();
    EXPECT_TRUE(drawn("FLIGHT"));
    auto alt = json_number(state, "altitude_msl_ft"), heading = json_number(state, "heading_deg");
    ASSERT_TRUE(alt && heading) << state;
    auto shown_alt = drawn_number(R"((\d+) ft)");
    auto shown_heading = drawn_number(R"((\d{3})°)");
    ASSERT_TRUE(shown_alt && shown_heading);
    EXPECT_NEAR(*shown_alt, *alt, 120);
    EXPECT_NEAR(*shown_heading, *heading, 3);
    EXPECT_TRUE(drawn_number(R"(48\.0\d+°N  (\d+\.\d+)°E)")) << "the position row";

    // The Autopilot tab: AP engages, HDG takes the lateral mode, ALT + steps the selection.
    click("tab Autopilot");
    EXPECT_EQ(s().screens.panel_page, 5);
    EXPECT_TRUE(drawn("AP OFF"));
    click("ap AP");
    EXPECT_TRUE(s().autopilot.engaged);
    click("ap HDG");
    EXPECT_EQ(s().autopilot.lateral_mode, 1);
    double selected = s().autopilot.selected_altitude;
    click("ALT plus");
    EXPECT_EQ(s().autopilot.selected_altitude, selected + 100);

    // The Weather page: its real-time switch is the weather's.
    click("tab Weather");
    EXPECT_EQ(s().screens.panel_page, 7);
    EXPECT_TRUE(drawn("SKY"));
    bool real_time = s().weather.real_time;
    click("real time");
    EXPECT_NE(s().weather.real_time, real_time);

    // A place of the Go to page: the panel closes and the aircraft flies there.
    click("tab Go to");
    EXPECT_TRUE(drawn("NEAREST AIRPORTS"));
    click("fly to Matterhorn");
    EXPECT_FALSE(s().flight_panel_open);
    ASSERT_TRUE(frames_until([&] {
        const auto& p = s().flight.aircraft->position;
        auto ll = vz::geo::lat_lon_h({p.x, p.y, p.z});
        return std::abs(ll.lat / vz::geo::deg - 45.995) < 0.05 && std::abs(ll.lon / vz::geo::deg - 7.7) < 0.05;
    }));
    EXPECT_EQ(s().message.text, "Matterhorn");

    // Tab opens the panel again on the page it had.
    key(SDL_SCANCODE_TAB);
    EXPECT_TRUE(s().flight_panel_open);
    EXPECT_EQ(s().screens.panel_page, 3);
    EXPECT_TRUE(drawn("FLY TO"));
}


// A pupil chosen on the Lessons page flies a lesson chosen there; brought too low it ends, the
// result window says so, and its row is on the Scores page, in the score table and, with the
// pupil, still there at the next start.
TEST_F(FlightPanelProgram, ALessonChosenOnTheLessonsPageEndsInItsResultAndItsScoreRow) {
    start({"--aircraft", "c172", "--alt", "1500", "--offline", "--no-mcp", "--pause-menu", "lessons"});
    ASSERT_TRUE(frames_until([&] { return s().flight_panel_open; }));
    // The start card takes the keys while it is up; Space skips it.
    if (s().loading) key(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(frames_until([&] { return !s().loading; }));
    frame();
    EXPECT_TRUE(drawn("TRAINING LESSONS"));
    click("student name box");
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(s().window);
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "Ada Yılmaz");
    push(e);
    frame();
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(s().scores.current, "Ada Yılmaz");

    click("start lesson 1");
    EXPECT_FALSE(s().lesson_run) << "the lesson starts once confirmed";
    frame();
    click("confirm lesson start");
    EXPECT_FALSE(s().flight_panel_open) << "the lesson closes the panel";
    // (It starts once the model of its type has come.)
    ASSERT_TRUE(frames_until([&] { return s().lesson_run.has_value(); }));
    EXPECT_EQ(s().lesson_run->lesson, 0u);
    ASSERT_TRUE(frames_until([&] { return s().lesson_run->started; }));
    // 60 m over the ground: too low for the lesson.
    const auto& p = s().flight.aircraft->position;
    auto here = vz::geo::lat_lon_h({p.x, p.y, p.z});
    vz::main::recreate_aircraft_at(s(), here.lat, here.lon, vz::main::ground_height(s(), here.lat, here.lon, 0) + 60, 0,
                                   50);
    ASSERT_TRUE(frames_until([&] { return s().lesson_run && s().lesson_run->result; }));
    for (int i = 0; i < 3; ++i) frame();  // the centred window settles on its size
    EXPECT_TRUE(drawn("Not passed"));
    EXPECT_TRUE(drawn("Çok alçak")) << "the reason, as the school's records write it";
    EXPECT_TRUE(drawn("Try again"));
    click("close result");
    EXPECT_FALSE(s().lesson_run);

    key(SDL_SCANCODE_TAB);
    click("tab Scores");
    EXPECT_TRUE(drawn("STUDENTS' SCORES"));
    EXPECT_TRUE(drawn("0/17"));
    click("student Ada Yılmaz");
    EXPECT_TRUE(drawn("1 tries"));
    const std::string csv = vz::test::read_file(home_.roaming() / "scores.csv");
    EXPECT_NE(csv.find("Ada Yılmaz;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";1;Ders 1;"), std::string::npos) << csv;

    // The next start knows the pupil and the row.
    app_->state.reset();
    app_.reset();
    SDL_Quit();
    items_.clear();
    start({"--aircraft", "c172", "--alt", "1500", "--offline", "--no-mcp"});
    EXPECT_EQ(s().scores.current, "Ada Yılmaz");
    EXPECT_EQ(s().scores.students, std::vector<std::string>{"Ada Yılmaz"});
    ASSERT_EQ(s().scores.rows.size(), 1u);
    EXPECT_FALSE(s().scores.rows[0].passed);
}

// The club's services as their local emulators serve them (plain HTTP, "sign-in", "token" and
// the store's "v1" under one address), with the sign-in held until the test lets it through.
struct ClubEmulator {
    vz::test::FakeService fake;
    std::promise<void> let_in;
    std::shared_future<void> let_in_future = let_in.get_future().share();
    std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);
    static constexpr const char* docs = "/projects/demo-local/databases/(default)/documents";
    ClubEmulator() {
        fake.route("sign-in", [f = let_in_future, a = answered](const vz::test::FakeRequest& r) {
            if (r.path != "/v1/accounts:signInWithPassword") return vz::test::FakeResponse{404, "{}"};
            // Held long enough for a few frames on a loaded machine, but answered within the
            // hub's own time limit of 20 s.
            f.wait_for(16s);
            a->store(true);
            return vz::test::FakeResponse{200,
                                          R"({"idToken":"id-1","refreshToken":"refresh-1","localId":"u7",)"
                                          R"("displayName":"ada","email":"ada@school.example","expiresIn":"3600"})",
                                          "application/json"};
        });
        fake.script("v1", "GET", std::string(docs) + "/users/u7",
                    {{200, R"({"fields":{"name":{"stringValue":"Ada Yılmaz"}}})", "application/json"}});
        fake.route("v1", [](const vz::test::FakeRequest&) { return vz::test::FakeResponse{200, "{}", "application/json"}; });
        const std::string at = "127.0.0.1:" + std::to_string(fake.port());
        setenv("QUORL_HUB_EMULATOR", (at + "," + at).c_str(), 1);
    }
    void release() {
        if (released) return;
        released = true;
        let_in.set_value();
    }
    ~ClubEmulator() {
        release();
        unsetenv("QUORL_HUB_EMULATOR");
    }
    bool released = false;
    // The lesson results the store has been given, as their fields.
    std::vector<nlohmann::json> results() const {
        std::vector<nlohmann::json> out;
        for (const auto& r : fake.requests("v1"))
            if (r.method == "POST" && r.path == std::string(docs) + "/users/u7/scores")
                out.push_back(nlohmann::json::parse(r.body, nullptr, false)["fields"]);
        return out;
    }
};

TEST_F(FlightPanelProgram, APassedAndAFailedLessonLandInTheScoreFileAndTheClubsStore) {
    ClubEmulator club;
    start({"--aircraft", "c172", "--alt", "1500", "--no-mcp", "--lesson", "10"});
    ASSERT_TRUE(s().hub_tx);
    ASSERT_TRUE(s().lesson_run);
    EXPECT_EQ(s().lesson_run->lesson, 9u);
    if (s().loading) key(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(frames_until([&] { return !s().loading; }));

    // The club page's sign-in; while the club does not answer, the frames go on. The first
    // frames of the flight turn the software renderer's pipelines into code, which can take
    // longer than the club holds its answer on a loaded machine: they run before.
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_EQ(s().hub_tx->send(vz::hub::command::SignIn{"ada@school.example", "s3cret-pass", false}),
              vz::Channel<vz::hub::HubCommand>::Status::Ok);
    int frames_while_held = 0;
    ASSERT_TRUE(frames_until([&] {
        if (club.fake.count("sign-in") > 0 && !*club.answered) ++frames_while_held;
        return frames_while_held >= 3 || *club.answered;
    }));
    EXPECT_GE(frames_while_held, 3) << "two frames ran while the club held its answer";
    club.release();
    ASSERT_TRUE(frames_until([&] { return s().hub_pupil.has_value(); }));
    EXPECT_EQ(s().scores.current, "Ada Yılmaz") << "the signed-in pupil flies";

    // Over the Edremit VOR at 3500 ft the navigation lesson's goal is met.
    ASSERT_TRUE(frames_until([&] { return s().lesson_run->started; }));
    constexpr double deg = 0.017453292519943295;
    vz::main::recreate_aircraft_at(s(), 39.5536 * deg, 27.0083 * deg, 3500 * 0.3048, 270 * deg, 100 / 1.94384);
    ASSERT_TRUE(frames_until([&] { return s().lesson_run && s().lesson_run->result; }));
    EXPECT_TRUE(s().lesson_run->result->passed);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(drawn("Passed"));
    click("close result");
    ASSERT_FALSE(s().lesson_run);

    // Lesson 1, flown far too low, fails.
    vz::main::start_lesson(s(), 0);
    ASSERT_TRUE(s().lesson_run);
    ASSERT_TRUE(frames_until([&] { return s().lesson_run->started; }));
    const auto& p = s().flight.aircraft->position;
    auto here = vz::geo::lat_lon_h({p.x, p.y, p.z});
    vz::main::recreate_aircraft_at(s(), here.lat, here.lon, vz::main::ground_height(s(), here.lat, here.lon, 0) + 60, 0, 50);
    ASSERT_TRUE(frames_until([&] { return s().lesson_run && s().lesson_run->result; }));
    EXPECT_FALSE(s().lesson_run->result->passed);

    // Both rows in the score file, and in the club's store once the hub has sent them.
    const std::string csv = vz::test::read_file(home_.roaming() / "scores.csv");
    EXPECT_NE(csv.find("Ada Yılmaz;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";10;Ders 10;100;geçti;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";1;Ders 1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";kaldı;"), std::string::npos) << csv;
    ASSERT_TRUE(frames_until([&] { return club.results().size() >= 2; })) << club.results().size();
    const auto sent = club.results();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["student"]["stringValue"], "Ada Yılmaz");
    EXPECT_EQ(sent[0]["lesson"]["integerValue"], "9");
    EXPECT_EQ(sent[0]["passed"]["booleanValue"], true);
    EXPECT_EQ(sent[1]["lesson"]["integerValue"], "0");
    EXPECT_EQ(sent[1]["passed"]["booleanValue"], false);
    EXPECT_EQ(sent[1]["unfinished_reason"]["stringValue"], "Çok alçak");

    // The next start knows the pupil and both rows.
    app_->state.reset();
    app_.reset();
    SDL_Quit();
    items_.clear();
    start({"--aircraft", "c172", "--alt", "1500", "--offline", "--no-mcp"});
    EXPECT_EQ(s().scores.students, std::vector<std::string>{"Ada Yılmaz"});
    ASSERT_EQ(s().scores.rows.size(), 2u);
    EXPECT_TRUE(s().scores.rows[0].passed);
    EXPECT_FALSE(s().scores.rows[1].passed);
}

}  // namespace
