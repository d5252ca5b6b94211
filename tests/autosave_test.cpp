// The settings autosave: what is written, when, and what the command line leaves alone.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "test_env.h"

using vz::main::AppState;

namespace {

std::unique_ptr<AppState> started(const std::vector<std::string>& args) {
    auto s = std::make_unique<AppState>();
    auto parsed = vz::main::parse_args(args, std::nullopt);
    vz::main::apply_start_values(*s, parsed.config, vz::settings::load());
    return s;
}

std::filesystem::path settings_file(const vz::test::TempHome& h) { return h.roaming() / "settings.json"; }

}  // namespace

TEST(Autosave, UnchangedRunWritesNothing) {
    vz::test::TempHome home;
    auto s = started({});
    s->wall_clock = 5;
    vz::settings::autosave(*s, false);
    vz::settings::autosave(*s, true);
    EXPECT_FALSE(std::filesystem::exists(settings_file(home)));
}

TEST(Autosave, CommandLineOptionsAreNotSaved) {
    vz::test::TempHome home;
    home.write(settings_file(home), R"({"hud": true, "camera": "chase", "cockpit_fov": 60, "real_weather": true})");
    auto s = started({"--no-hud", "--cockpit", "--fov", "70", "--lang", "fr", "--clouds", "0.9", "--time", "9",
                      "--minimap", "plan", "--no-taa"});
    EXPECT_FALSE(s->hud);
    EXPECT_EQ(s->camera, 1);
    EXPECT_FALSE(s->weather.live_weather);
    EXPECT_FALSE(s->weather.real_time);
    s->wall_clock = 2;
    vz::settings::autosave(*s, true);
    // Nothing the user changed: the file stays as it was.
    EXPECT_EQ(vz::test::read_file(settings_file(home)),
              R"({"hud": true, "camera": "chase", "cockpit_fov": 60, "real_weather": true})");
}

// Live weather follows the settings unless the command line sets the weather; --live-weather
// asks for it in any case. Either way the command line's choice is not saved.
TEST(Autosave, LiveWeatherFromTheSettingsOrTheCommandLine) {
    struct Case {
        bool saved;
        std::vector<std::string> args;
        bool live;
    } cases[] = {
        {true, {}, true},
        {true, {"--wind", "10,270"}, false},
        {true, {"--wind", "10,270", "--live-weather"}, true},
        {false, {"--live-weather"}, true},
        {false, {}, false},
    };
    for (const Case& c : cases) {
        vz::test::TempHome home;
        const std::string file = c.saved ? R"({"real_weather": true})" : R"({"real_weather": false})";
        home.write(settings_file(home), file);
        auto s = started(c.args);
        EXPECT_EQ(s->weather.live_weather, c.live) << c.saved << " " << c.args.size();
        s->volume = 0.37f;  // a change of the user's, so that the file is written
        s->wall_clock = 2;
        vz::settings::autosave(*s, true);
        const auto saved = vz::settings::load();
        EXPECT_FLOAT_EQ(saved.volume, 0.37f);
        EXPECT_EQ(saved.real_weather, c.saved) << c.saved << " " << c.args.size();
    }
}

TEST(Autosave, ServiceAddressesSurviveASaveAndReachTheLiveData) {
    vz::test::TempHome home;
    home.write(settings_file(home), R"({"traffic_host": "https://adsb.mirror.school", "radar_api_host": "https://r.school"})");
    auto s = started({});
    EXPECT_EQ(s->traffic_service.host, "https://adsb.mirror.school");
    EXPECT_EQ(s->radar_services.api_host, "https://r.school");
    EXPECT_EQ(s->radar_services.tile_host, vz::settings::default_services().radar_tile_host);
    EXPECT_EQ(s->live_services.metar_host, vz::settings::default_services().live_weather_host);
    s->volume = 0.5f;
    s->wall_clock = 1.5;
    vz::settings::autosave(*s, false);
    auto saved = vz::settings::load();
    EXPECT_EQ(saved.services.traffic_host, "https://adsb.mirror.school");
    EXPECT_EQ(saved.services.radar_api_host, "https://r.school");
    EXPECT_EQ(vz::test::read_file(settings_file(home)).find("forecast_host"), std::string::npos);
}

TEST(Autosave, ChangeInTheProgramIsSavedEvenForAHeldOption) {
    vz::test::TempHome home;
    auto s = started({"--no-hud"});
    s->volume = 0.5f;
    s->wall_clock = 1.5;
    vz::settings::autosave(*s, false);
    auto saved = vz::settings::load();
    EXPECT_FLOAT_EQ(saved.volume, 0.5f);
    EXPECT_TRUE(saved.hud);  // held by the command line
    // The user turns the HUD on and off again: from then on it is the user's choice.
    s->hud = true;
    s->wall_clock = 3;
    vz::settings::autosave(*s, false);
    s->hud = false;
    s->wall_clock = 5;
    vz::settings::autosave(*s, false);
    EXPECT_FALSE(vz::settings::load().hud);
}

TEST(Autosave, OncePerSecondUnlessForced) {
    vz::test::TempHome home;
    auto s = started({});
    s->wall_clock = 1.0;
    s->volume = 0.25f;
    vz::settings::autosave(*s, false);  // 1.0 s after the last (0): saved
    s->volume = 0.75f;
    s->wall_clock = 1.5;
    vz::settings::autosave(*s, false);  // within the second: skipped
    EXPECT_FLOAT_EQ(vz::settings::load().volume, 0.25f);
    vz::settings::autosave(*s, true);
    EXPECT_FLOAT_EQ(vz::settings::load().volume, 0.75f);
}

TEST(Autosave, FailedSaveIsRetriedOnTheNextTick) {
    vz::test::TempHome home;
    auto s = started({});
    // A folder where the temporary file must go makes the write fail.
    std::filesystem::create_directories(home.roaming() / "settings.json.tmp");
    s->volume = 0.5f;
    s->wall_clock = 1;
    vz::settings::autosave(*s, false);
    EXPECT_FALSE(std::filesystem::exists(settings_file(home)));
    EXPECT_TRUE(s->settings_save_pending);
    std::filesystem::remove(home.roaming() / "settings.json.tmp");
    s->wall_clock = 2;
    vz::settings::autosave(*s, false);  // nothing changed since, but the save is still owed
    EXPECT_FLOAT_EQ(vz::settings::load().volume, 0.5f);
    EXPECT_FALSE(s->settings_save_pending);
}

TEST(Autosave, HeldAsideLiveDataPairIsWhatIsSaved) {
    vz::test::TempHome home;
    auto s = started({});
    s->held_aside_live = std::pair{false, false};  // a lesson keeps the user's choices aside
    s->weather.live_weather = true;
    s->weather.real_time = true;
    s->wall_clock = 1;
    vz::settings::autosave(*s, false);
    auto saved = vz::settings::load();
    EXPECT_FALSE(saved.real_clock);
    EXPECT_FALSE(saved.real_weather);
}

TEST(Autosave, BindingsFileFollowsItsOwnText) {
    vz::test::TempHome home;
    auto s = started({});
    s->wall_clock = 1;
    vz::bind::bind_key(s->bindings, "gear", *vz::bind::key_by_name("KeyW"));
    // The first comparison after the start only records the text.
    vz::settings::autosave(*s, false);
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "bindings.json"));
    vz::bind::bind_key(s->bindings, "camera", *vz::bind::key_by_name("F9"));
    s->wall_clock = 2;
    vz::settings::autosave(*s, false);
    std::string text = vz::test::read_file(home.roaming() / "bindings.json");
    EXPECT_NE(text.find("\"camera\": \"F9\""), std::string::npos) << text;
    EXPECT_EQ(vz::bind::parse_file(text).keys.at("camera"), *vz::bind::key_by_name("F9"));
    // Changing only a binding writes no settings file.
    EXPECT_FALSE(std::filesystem::exists(settings_file(home)));
}

TEST(Autosave, FailedBindingsSaveIsRetried) {
    vz::test::TempHome home;
    auto s = started({});
    s->wall_clock = 1;
    vz::settings::autosave(*s, false);  // records the start text
    std::filesystem::create_directories(home.roaming() / "bindings.json.tmp");
    vz::bind::bind_key(s->bindings, "camera", *vz::bind::key_by_name("F9"));
    s->wall_clock = 2;
    vz::settings::autosave(*s, false);
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "bindings.json"));
    std::filesystem::remove(home.roaming() / "bindings.json.tmp");
    s->wall_clock = 3;
    vz::settings::autosave(*s, false);
    EXPECT_TRUE(std::filesystem::exists(home.roaming() / "bindings.json"));
}

TEST(Autosave, FailedGraphicsSaveIsRetriedAndLoggedOnce) {
    vz::test::TempHome home;
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    auto logger = vz::log::get("verozeraz::settings");
    logger->sinks().push_back(sink);

    auto s = started({});
    std::filesystem::create_directories(home.roaming() / "graphics.json.tmp");
    s->graphics.taa = false;
    vz::settings::save_graphics(*s);
    EXPECT_TRUE(s->graphics_save_pending);
    for (double t : {1.0, 2.0}) {
        s->wall_clock = t;
        vz::settings::autosave(*s, false);  // still failing: tried again, not logged again
    }
    std::string logged = out.str();
    EXPECT_EQ(logged.find("saving graphics to "), 0u) << logged;
    EXPECT_EQ(logged.find("saving graphics", 1), std::string::npos) << logged;
    std::filesystem::remove(home.roaming() / "graphics.json.tmp");
    s->wall_clock = 3;
    vz::settings::autosave(*s, false);
    EXPECT_FALSE(s->graphics_save_pending);
    EXPECT_FALSE(vz::settings::load_graphics().taa);
    logger->sinks().pop_back();
}
