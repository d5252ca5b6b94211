// The hangar in the running program: a teacher opens it from the start menu's aircraft card,
// installs a real aircraft from a loopback repository, flies it, and can remove it again.
// The program runs in this process on SDL's offscreen driver; events go through its own
// event handler and frames through its frame step.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "core/lang.h"
#include "fake_service.h"
#include "frame_runner.h"
#include "hangar/folders.h"
#include "hangar/state.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "main/screens/hangar_ui.h"
#include "main/shell/program.h"
#include "menu/widgets.h"
#include "plane/plane.h"
#include "test_env.h"
#include "test_paths.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rect {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class HangarProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string dead = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
        nlohmann::json j = {{"live_traffic", false},  {"real_weather", false},   {"imagery_host", dead},
                            {"elevation_host", dead}, {"vector_tiles_url", dead + "/planet"},
                            {"geocoder_host", dead},  {"live_weather_host", dead}, {"forecast_host", dead},
                            {"radar_api_host", dead}, {"radar_tile_host", dead},   {"texture_host", dead}};
        fs::create_directories(home_.roaming());
        std::ofstream(home_.roaming() / "settings.json") << j.dump();
        // What the program's start does before the window: the repository's addresses.
        vz::hangar::Services svc;
        svc.fgaddon_mirror_host = fake_.base_url("mirror");
        svc.fgaddon_mirror_domain = "127.0.0.1";
        vz::hangar::set_services(svc);
    }
    void TearDown() override {
        vz::menu::set_item_recorder(nullptr);
        vz::menu::set_shown_recorder(nullptr);
        if (!app_) return;
        app_->state.reset();
        app_.reset();
        SDL_Quit();
    }

    void start(std::vector<std::string> args) {
        std::vector<std::string> all = {"verozeraz", "--headless", "--menu", "--no-mcp", "--mute", "--width", "960",
                                        "--height", "800", "--graphics", "low", "--render-scale", "0.5"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        vz::main::StartConfig config = vz::main::parse_command_line(static_cast<int>(argv.size()), argv.data());
        vz::set_language(config.lang.value_or(vz::Language::English));
        app_ = std::make_unique<vz::main::App>();
        app_->config = std::move(config);
        // Without a window or a renderer: these checks read texts and states.
        vz::test::start_windowless(*app_, clock_);
        ASSERT_TRUE(app_->state) << "the program did not start";
        s().menu.spin_rate = 0;
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
        vz::menu::set_shown_recorder([this](std::string_view t) { shown_.insert(std::string(t)); });
        frames(4);
    }
    vz::main::AppState& s() { return *app_->state; }
    void frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) vz::main::handle_event(*app_, e);
        shown_.clear();
        items_.clear();
        vz::main::run_frame(s());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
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
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouse(ImVec2 p, Uint32 type) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(s().window);
            e.motion.x = static_cast<int>(p.x), e.motion.y = static_cast<int>(p.y);
        } else {
            e.button.windowID = SDL_GetWindowID(s().window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(p.x), e.button.y = static_cast<int>(p.y);
        }
        push(e);
    }
    void click(const std::string& item) {
        ASSERT_TRUE(items_.contains(item)) << item << " is not on the screen";
        const ImVec2 p = items_[item].centre();
        mouse(p, SDL_MOUSEMOTION);
        frame();
        mouse(p, SDL_MOUSEBUTTONDOWN);
        frame();
        mouse(p, SDL_MOUSEBUTTONUP);
        frame();
    }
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
    bool on_screen(const std::string& item) const { return items_.contains(item); }
    bool drawn(const std::string& text) const { return shown_.contains(text); }
    std::string entry_install_state(const std::string& dir) {
        vz::hangar::HangarRecords& h = vz::hangar::hangar_records();
        std::lock_guard g(h.lock);
        for (const auto& e : h.entries)
            if (e.dir == dir) {
                if (const auto* f = std::get_if<vz::hangar::InstallFailed>(&e.install)) return "failed: " + f->reason;
                return std::to_string(e.install.index());
            }
        return "none";
    }

    vz::test::TempHome home_;
    vz::main::Clock::time_point clock_;
    vz::test::FakeService fake_;
    std::unique_ptr<vz::main::App> app_;
    std::map<std::string, Rect> items_;
    std::set<std::string> shown_;
};

TEST_F(HangarProgram, ATeacherInstallsTheC172pFromTheHangarAndFliesIt) {
    const fs::path src = vz::test::shared_data_dir() / "fg-c172p";
    if (!fs::exists(src / "c172p-set.xml")) GTEST_SKIP() << "no real aircraft at " << src;
    const std::string zip = vz::test::package_of(src, "c172p");
    const std::string zip_url = fake_.base_url("packages") + "/c172p.zip";
    fake_.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml",
                 {{200, "<catalog><package><id>c172p</id><dir>c172p</dir><name>Cessna 172P (JSBSim)</name>"
                        "<revision>1</revision><file-size-bytes>" + std::to_string(zip.size()) +
                        "</file-size-bytes><url>" + zip_url + "</url></package>"
                        "<package><id>zz</id><dir>zz</dir><name>Zeppelin (YASim)</name><revision>1</revision>"
                        "<url>" + fake_.base_url("packages") + "/zz.zip</url></package></catalog>", "application/xml"}});
    fake_.route("packages", [&](const vz::test::FakeRequest& r) {
        if (r.path != "/c172p.zip") return vz::test::FakeResponse{404, "none"};
        return vz::test::FakeResponse{r.header("Range").empty() ? 200 : 206, zip, "application/zip"};
    });
    start({"--lang", "en"});
    const std::size_t types_before = vz::aircraft::all_specs().size();

    // "Get more…" on the aircraft card opens the catalogue tab, whose job lists the aircraft.
    click("get more aircraft");
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::DownloadMore);
    ASSERT_TRUE(frames_until([&] { return on_screen("catalogue row c172p"); })) << "the catalogue never listed it";
    // The JSBSim entry is shown first; its probe reads a few files by ranges and finds it flyable.
    EXPECT_EQ(vz::hangar_ui::ui_state().selected_dir, "c172p");
    ASSERT_TRUE(frames_until([&] { return on_screen("hangar download"); })) << "the probe gave no report";
    EXPECT_TRUE(drawn("Cessna 172P (JSBSim)"));
    for (const auto& r : fake_.requests("packages")) EXPECT_FALSE(r.header("Range").empty()) << "the probe downloads nothing whole";

    // The download button installs it on a thread of its own; the panel then offers to fly it.
    click("hangar download");
    ASSERT_TRUE(frames_until([&] { return on_screen("hangar fly") || entry_install_state("c172p").starts_with("failed"); }));
    ASSERT_TRUE(on_screen("hangar fly")) << entry_install_state("c172p");
    EXPECT_TRUE(fs::is_regular_file(vz::hangar::aircraft_dir() / "c172p" / "source.json"));
    EXPECT_EQ(vz::aircraft::all_specs().size(), types_before + 1);
    EXPECT_TRUE(drawn("Downloaded"));

    // "Fly this aircraft" chooses it and closes the hangar; the menu's card shows it.
    click("hangar fly");
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::Closed);
    const auto specs = vz::aircraft::all_specs();
    ASSERT_LT(s().menu.aircraft_index, specs.size());
    EXPECT_EQ(specs[s().menu.aircraft_index]->aliases.front(), "fg:c172p");
    frame();
    EXPECT_TRUE(drawn("AIRCRAFT  " + std::to_string(s().menu.aircraft_index + 1) + " / " + std::to_string(specs.size())));
    EXPECT_TRUE(drawn(specs[s().menu.aircraft_index]->name));
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    ASSERT_NE(s().flight.spec, nullptr);
    EXPECT_EQ(s().flight.spec->aliases.front(), "fg:c172p");
    ASSERT_TRUE(s().flight.aircraft);
    auto height = [&] {
        const auto& p = s().flight.aircraft->position;
        return vz::geo::lat_lon_h({p.x, p.y, p.z}).h;
    };
    // The start card holds the flight until the scenery is in; a click skips it.
    const ImVec2 middle(480, 400);
    mouse(middle, SDL_MOUSEMOTION);
    frame();
    mouse(middle, SDL_MOUSEBUTTONDOWN);
    frame();
    mouse(middle, SDL_MOUSEBUTTONUP);
    frame();
    const double h0 = height(), t0 = s().sim_seconds;
    // A few steps of flight (a frame of flight on the software renderer takes seconds on a
    // loaded machine; the 60 s level flight on this type is the command-line install test's).
    ASSERT_TRUE(frames_until([&] { return s().sim_seconds > t0 + 0.25 || s().crashed; }));
    EXPECT_FALSE(s().crashed);
    EXPECT_NEAR(height(), h0, 30) << "the air start holds its height";
    const double speed = vz::length(s().flight.aircraft->velocity);
    EXPECT_GT(speed, 30.0) << "it flies on";
    EXPECT_LT(speed, 90.0);
}

TEST_F(HangarProgram, TheHangarOpensFromTheCommandLineAndEscapeClosesItWithoutAStart) {
    fake_.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml", {{500, "down"}});
    start({"--lang", "fr", "--hangar", "d"});
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::DownloadMore);
    // The failed catalogue says why in the language of the screen, with a retry.
    ASSERT_TRUE(frames_until([&] { return on_screen("retry catalogue"); }));
    EXPECT_EQ(fake_.count("mirror"), 1u);
    click("retry catalogue");
    ASSERT_TRUE(frames_until([&] { return fake_.count("mirror") == 2 && on_screen("retry catalogue"); }));
    // The first tab: a click on a type's card chooses it and closes the hangar.
    click("hangar tab your aircraft");
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::YourAircraft);
    frame();  // the view changes at the end of the click's frame
    EXPECT_TRUE(drawn("Inclus"));
    click("hangar card dr400");
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::Closed);
    EXPECT_EQ(vz::aircraft::all_specs()[s().menu.aircraft_index]->aliases.front(), "dr400");
    // Enter over the hangar starts nothing; Escape closes the hangar and leaves the program running.
    click("all aircraft");
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::YourAircraft);
    frame();
    key(SDL_SCANCODE_RETURN);
    frames(2);
    EXPECT_FALSE(s().flying);
    EXPECT_FALSE(s().start_pending);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::Closed);
    EXPECT_FALSE(s().exit_request);
}

// Offline, "Download more" asks no server for the catalogue and says why there is none.
TEST_F(HangarProgram, OfflineTheCatalogueTabAsksNoServerAndSaysWhy) {
    fake_.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml", {{500, "down"}});
    start({"--lang", "en", "--offline", "--hangar", "d"});
    EXPECT_EQ(s().menu.hangar_page, vz::hangar_ui::DownloadMore);
    frames(10);
    click("hangar tab your aircraft");
    frame();
    click("hangar tab download more");
    frames(10);
    EXPECT_TRUE(drawn("Started offline (--offline): no aircraft can be downloaded. Start without --offline to see the catalogue."));
    EXPECT_FALSE(on_screen("retry catalogue"));
    EXPECT_EQ(fake_.count("mirror"), 0u);
}

}  // namespace
