// The hangar from the command line: a real aircraft installed from a loopback repository,
// then chosen at the start and flown on its own flight model.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "program_fixture.h"
// After the fixtures that start processes: the program's vz::bind would hide the socket call bind().
#include "frame_runner.h"
#include "hangar/load.h"
#include "main/frame/world_frame.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> hangar_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};

TEST(ProgramHangar, InstallsTheC172pAndFliesIt) {
    const fs::path src = vz::test::shared_data_dir() / "fg-c172p";
    if (!fs::exists(src / "c172p-set.xml")) GTEST_SKIP() << "no real aircraft at " << src;
    vz::test::TempHome home;
    vz::test::quiet_settings(home);
    vz::test::FakeService fake;
    const std::string zip = vz::test::package_of(src, "c172p");
    const std::string zip_url = fake.base_url("packages") + "/c172p.zip";
    fake.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml",
                {{200, "<catalog><package><id>c172p</id><dir>c172p</dir><name>Cessna 172P</name>"
                       "<revision>1</revision><file-size-bytes>" + std::to_string(zip.size()) +
                       "</file-size-bytes><url>" + zip_url + "</url></package></catalog>", "application/xml"}});
    // Given a 206 and the whole file, the loopback server cuts out the range asked for.
    fake.route("packages", [&](const vz::test::FakeRequest& r) {
        return vz::test::FakeResponse{r.header("Range").empty() ? 200 : 206, zip, "application/zip"};
    });
    {
        auto j = nlohmann::json::parse(vz::test::read_file(home.roaming() / "settings.json"));
        j["fgaddon_mirror_host"] = fake.base_url("mirror");
        std::ofstream(home.roaming() / "settings.json") << j.dump();
    }

    auto install = vz::test::spawn(home.root(), {"--fg-install", "C172P", "nothing"}, hangar_env);
    EXPECT_EQ(install.wait(std::chrono::duration_cast<std::chrono::seconds>(vz::test::report_deadline)), 1)
        << install.stderr_text();
    const std::string said = install.stderr_text();
    const fs::path installed = home.roaming() / "aircraft" / "c172p";
    EXPECT_NE(said.find("c172p: installed in " + installed.string() + " (--aircraft fg:c172p)"), std::string::npos)
        << said;
    EXPECT_NE(said.find("nothing: not in the catalogue"), std::string::npos) << said;
    // The probe read the few files it needed by ranges before the whole package came down.
    EXPECT_NE(said.find("c172p: Cessna 172P · Propeller single · "), std::string::npos) << said;
    std::size_t ranged = 0;
    for (const auto& r : fake.requests("packages")) ranged += r.header("Range").empty() ? 0 : 1;
    EXPECT_GE(ranged, 3u);
    EXPECT_EQ(fake.requests("packages").size() - ranged, 1u);
    ASSERT_TRUE(fs::is_regular_file(installed / "source.json")) << said;
    EXPECT_EQ(nlohmann::json::parse(vz::test::read_file(installed / "source.json"))["zip"], zip_url);
    EXPECT_FALSE(fs::exists(home.roaming() / "aircraft" / ".c172p.part"));

    // The program's entry makes the installed aircraft a type before it reads the command line:
    // it takes the name (and ends at once for --help).
    auto named = vz::test::spawn(home.root(), {"--aircraft", "fg:c172p", "--help"}, hangar_env);
    EXPECT_EQ(named.wait(vz::test::report_deadline), 0) << named.stderr_text();
    EXPECT_EQ(named.stderr_text().find("unknown aircraft"), std::string::npos) << named.stderr_text();

    // Started with it (on the frame runner, in a home holding the installed aircraft, loaded as
    // the entry loads it), level at 1500 m and 100 kt, the aircraft holds its height and speed
    // for a minute of its flight.
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--aircraft", "fg:c172p", "--alt", "1500", "--speed", "100"},
                             .frame_step = 1.0 / 30,
                             .width = 160,
                             .height = 90,
                             .prepare = [&](const vz::test::TempHome& h) {
                                 fs::create_directories(h.roaming() / "aircraft");
                                 fs::copy(installed, h.roaming() / "aircraft" / "c172p", fs::copy_options::recursive);
                                 vz::hangar::load_installed();
                             }});
    ASSERT_TRUE(r.started()) << r.failure();
    auto state = [&] {
        const auto answer = r.call_tool("get_aircraft_state");
        return answer ? vz::test::FrameRunner::answer_json(*answer) : nlohmann::json{};
    };
    const auto first = state();
    ASSERT_TRUE(first.is_object()) << r.log_text();
    EXPECT_EQ(first["sim"]["mode"], "fly");
    EXPECT_NE(first["aircraft"].dump().find("fg:c172p"), std::string::npos) << first["aircraft"].dump();
    const double alt0 = first["position"]["altitude_msl_ft"].get<double>();
    EXPECT_NEAR(alt0, 1500 / 0.3048, 300);
    ASSERT_TRUE(r.run_until([&] { return !vz::main::loading_holds(r.s()); }, 60)) << "the start's loading never ended";
    nlohmann::json last = first;
    for (int second = 0; second < 60; ++second) {
        r.run_for(1);
        last = state();
        ASSERT_TRUE(last.is_object());
        ASSERT_FALSE(last["sim"]["crashed"].get<bool>()) << second << " s in";
        ASSERT_NEAR(last["position"]["altitude_msl_ft"].get<double>(), alt0, 400) << second << " s in: " << last.dump();
        ASSERT_NEAR(last["speed"]["true_airspeed_kt"].get<double>(), 100, 25) << second << " s in: " << last.dump();
    }
    EXPECT_LT(std::abs(last["speed"]["vertical_speed_fpm"].get<double>()), 1000) << last.dump();
}

}  // namespace
