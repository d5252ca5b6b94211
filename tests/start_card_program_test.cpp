// The start card after a take-off from the start menu: on the screen before the flight's first
// frames are drawn unseen (seconds on a software renderer), and, while live weather has given no
// report, saying that the wind and QNH it shows are the weather set in the program.

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include "core/lang.h"
#include "frame_runner.h"
#include "main/frame/world_frame.h"
#include "main/screens/flight_screen.h"
#include "menu/widgets.h"
#include "program_fixture.h"
#include "worldbox.h"

namespace {

using vz::test::FrameRunner;

// With the worldbox's real scenery, TAKE OFF left the menu as it was for the seconds the first
// frame of the flight waited for the aircraft's programs and the flight's first frames drawn
// unseen: the card came only after them. The program says when the card reaches the screen.
TEST(StartCardProgram, TheCardIsOnTheScreenBeforeTheFlightsFirstFramesAreDrawn) {
    const auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::test::TempHome home;
    vz::test::Worldbox box(*dir, home.root() / "requests.log");
    ASSERT_FALSE(box.base().empty()) << "the worldbox server did not start";
    vz::test::quiet_settings(home, box.base());
    auto env = vz::test::home_env(home, vz::test::offscreen_env);
    env["QUORL_NO_PAD"] = "1";
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--menu", "--menu-go", "0.5", "--no-mcp", "--mute", "--graphics", "low",
                                  "--width", "1280", "--height", "720", "--imagery", box.imagery_template()},
                                 env);
    const std::string card = "start card on the screen ", unseen_text = "first frames' pipelines drawn once";
    // The flight's first frames drawn unseen, after the menu's.
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& e) {
        const auto started = e.find("flight start over the ground");
        return started != std::string::npos && e.find(unseen_text, started) != std::string::npos;
    })) << child.stderr_text();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
    const std::string log = child.stderr_text();
    // The menu's own first frames come before the start; the flight's after the take-off.
    const auto started = log.find("flight start over the ground");
    ASSERT_NE(started, std::string::npos) << log;
    const auto shown = log.find(card, started);
    const auto unseen = log.find(unseen_text, started);
    ASSERT_NE(unseen, std::string::npos) << log;
    EXPECT_LT(shown, unseen) << log;
    const auto aircraft_programs = log.find("aircraft shader for kind", started);
    if (aircraft_programs != std::string::npos) EXPECT_LT(shown, aircraft_programs) << log;
}

// Live weather on, and its services not answering: the card shows the wind and QNH as ever (the
// weather flown is the one set in the program) and, under the loading bar, the line the weather
// panel gives for it, in each language, on both window sizes.
TEST(StartCardProgram, WithoutALiveReportTheCardSaysTheWeatherIsTheOneSetHere) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(w);
        FrameRunner r({.args = {"--lang", "en", "--menu"}, .settings = {{"real_weather", true}}, .width = w, .height = h});
        ASSERT_TRUE(r.started()) << r.failure();
        ASSERT_TRUE(r.s().weather.live_weather);
        // The live weather thread asks for the menu's start point and fails.
        ASSERT_TRUE(r.wait_for([&] { return !r.s().weather.live_status.empty(); }, 60)) << r.log_text();
        ASSERT_FALSE(r.s().weather.live_report);
        r.frames(2);
        r.click("take off");
        ASSERT_TRUE(r.run_until([&] { return r.s().flying && r.s().loading; }, 60));
        for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
            SCOPED_TRACE(static_cast<int>(lang));
            vz::set_language(lang);
            r.frame();
            ASSERT_TRUE(r.s().loading && !r.s().loading->finished) << "the card is up";
            const auto& drawn = r.s().screens.drawn;
            const std::string wind = vz::main::start_card_weather(r.s().weather.wind_from, r.s().weather.wind_speed, r.s().weather.qnh);
            EXPECT_NE(std::ranges::find(drawn, wind), drawn.end()) << wind;
            // The status of the weather panel, as the card breaks it into lines.
            const std::string& status = r.s().weather.live_status;
            EXPECT_TRUE(status.starts_with(vz::pick("No live report", "Pas de bulletin", "Canlı rapor yok"))) << status;
            std::string said;
            for (const std::string& t : drawn)
                if (!t.empty() && status.find(t) != std::string::npos && t.size() > 8) said += said.empty() ? t : " " + t;
            EXPECT_EQ(said, status);
            for (const std::string& t : drawn)
                if (status.find(t) != std::string::npos && t.size() > 8)
                    EXPECT_LE(vz::menu::text_width(t, 12), static_cast<float>(w) / 2 + 1) << t;
        }
        vz::set_language(vz::Language::English);
    }
}

}  // namespace
