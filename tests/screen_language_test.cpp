// One language a screen: in a Turkish or French flight, the status box and the flight panel's
// rows show none of the English words of those screens.
#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/lang.h"
#include "main/app.h"
#include "frame_runner.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_screen.h"
#include "main/screens/pause_screen.h"
#include "main/screens/weather_pickers.h"
#include "main/frame/world_frame.h"
#include "screen_fixture.h"

namespace {

// The English words of the status box and the flight panel's rows; a few are French as well.
const std::set<std::string> english = {"IAS",     "FUEL",     "FLAPS",  "GEAR",   "UP",     "DOWN",   "STALL",     "ENG",
                                       "Position", "Altitude", "base",   "Airspeed", "Wind", "Clouds", "Local",     "ON",
                                       "OFF",      "min",      "Shadows", "Preset", "Unlimited", "Traffic", "photorealistic",
                                       "AGL",      "TAS",      "WIND",   "THR",    "fpm",    "rpm"};
const std::set<std::string> french_too = {"Position", "Altitude", "min"};

// The words of a text that are English words of the screens.
std::set<std::string> english_in(const std::string& text, vz::Language lang) {
    std::set<std::string> found;
    static const std::regex word(R"([A-Za-z]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string w = it->str();
        if (english.contains(w) && !(lang == vz::Language::French && french_too.contains(w))) found.insert(w);
    }
    return found;
}

TEST(ScreenLanguage, TurkishAndFrenchFlightsShowNoEnglishInTheStatusBoxAndTheFlightPanel) {
    for (const char* code : {"tr", "fr"}) {
        SCOPED_TRACE(code);
        // Low over the ground with the gear up and the throttle closed: the gear alert shows too.
        vz::test::FrameRunner r({.args = {"--offline", "--lang", code, "--lat", "39.65", "--lon", "27.88", "--agl", "60",
                                          "--aircraft", "747", "--hold", "1000"}});
        ASSERT_TRUE(r.started()) << r.failure();
        ASSERT_TRUE(r.run_until([&] { return r.s().flying && r.s().flight.aircraft && !vz::main::loading_holds(r.s()); }, 60));
        const vz::Language lang = vz::language();
        ASSERT_NE(lang, vz::Language::English);
        r.s().flight.aircraft->gear = 0;
        r.s().flight.aircraft->throttle_lever = 0;
        const auto f = vz::main::flight_screen_args(r.s());
        std::vector<std::string> texts;
        for (const auto& line : vz::main::hud_status_lines(r.s(), f)) texts.push_back(line.text);
        const auto v = vz::main::flight_page_values(r.s());
        for (const auto& rows : {vz::main::flight_readouts(r.s(), f, v), vz::main::aircraft_readouts(r.s(), v),
                                 vz::main::conditions_readouts(r.s(), 39.65, 27.88, f.local_hours, 12)})
            for (const auto& row : rows) texts.push_back(row.label + " " + row.value);
        // What the frames drew of the flight screen and the flight panel's Flight page.
        r.frames(2);
        auto drew = [&] {
            texts.insert(texts.end(), r.shown_texts().begin(), r.shown_texts().end());
            texts.insert(texts.end(), r.s().screens.drawn.begin(), r.s().screens.drawn.end());
        };
        const std::string fuel = lang == vz::Language::Turkish ? "YAKIT" : "CARB.";
        EXPECT_TRUE(std::ranges::any_of(r.s().screens.drawn, [&](const std::string& t) { return t.find(fuel) != std::string::npos; }))
            << "the status box was not drawn";
        drew();
        r.s().flight_panel_open = true;
        for (std::uint8_t page = 0; page < 8; ++page) {
            r.s().screens.panel_page = page;
            r.frames(3);
            drew();
        }
        r.s().flight_panel_open = false;
        vz::main::set_pause_menu(r.s(), true);
        for (std::uint8_t page = 8; page <= 13; ++page) {
            r.s().screens.pause_page = page;
            r.frames(3);
            drew();
        }
        vz::main::set_pause_menu(r.s(), false);
        // A light single's engine row, its magnetos on and off.
        vz::main::AppState single;
        vz::test::start_flight(single, "c172", 500);
        for (bool on : {true, false}) {
            single.flight.aircraft->engine_on = on;
            for (const auto& row : vz::main::aircraft_readouts(single, vz::main::flight_page_values(single)))
                texts.push_back(row.label + " " + row.value);
        }
        ASSERT_GT(texts.size(), 20u);
        for (const std::string& t : texts) EXPECT_TRUE(english_in(t, lang).empty()) << t;
    }
}

// A live report that did not come is said in words, in the screen's language: never the
// client's "HTTP status 404 for http://…", and offline, that live reports are off.
TEST(ScreenLanguage, AMissingLiveReportIsSaidInWords) {
    struct Case {
        vz::Language lang;
        std::string error;
        bool offline;
        std::string said;
    };
    const Case cases[] = {
        {vz::Language::English, "HTTP status 404 for http://127.0.0.1:5000/api/data/metar", false,
         "No live report: the weather service refused the request (error 404). The weather set here is used."},
        {vz::Language::Turkish, "HTTP status 503 for http://127.0.0.1:5000/v1/forecast", false,
         "Canlı rapor yok: hava durumu servisi isteği reddetti (hata 503). Burada ayarlanan hava kullanılıyor."},
        {vz::Language::French, "curl code 7 couldn't connect", false,
         "Pas de bulletin en direct : le service météo est injoignable. La météo réglée ici est utilisée."},
        {vz::Language::English, "", true,
         "Live reports are off: the program was started offline (--offline). The weather set here is used."},
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        EXPECT_EQ(vz::main::live_weather_trouble(c.error, c.offline), c.said);
    }
    vz::set_language(vz::Language::English);
}

// Offline with live weather on: the weather panel's source line says that live reports are off.
TEST(ScreenLanguage, OfflineTheLiveWeatherLineSaysReportsAreOff) {
    vz::test::FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "39.65", "--lon", "27.88", "--agl", "600"},
                             .settings = {{"real_weather", true}}});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.s().weather.live_weather);
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && !vz::main::loading_holds(r.s()); }, 60));
    r.frames(3);
    EXPECT_TRUE(r.s().weather.live_status.starts_with("Live reports are off")) << r.s().weather.live_status;
}

// The live-traffic switch of the settings page says whom it asks, how often and for what, in
// the page's language, with the host the settings give.
TEST(ScreenLanguage, TheLiveTrafficSettingSaysWhomItAsksAndHowOften) {
    struct Case {
        vz::Language lang;
        std::string said;
    };
    const Case cases[] = {
        {vz::Language::English, "Asks traffic.example.test:8443 every 5 s for the aircraft within 60 NM of yours."},
        {vz::Language::French, "Demande à traffic.example.test:8443 toutes les 5 s les avions à moins de 60 NM du vôtre."},
        {vz::Language::Turkish, "traffic.example.test:8443 sunucusuna 5 saniyede bir, uçağınızın 60 NM çevresindeki uçakları sorar."},
    };
    vz::test::FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "39.65", "--lon", "27.88", "--agl", "600"},
                             .settings = {{"traffic_host", "https://traffic.example.test:8443"}}});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && !vz::main::loading_holds(r.s()); }, 60));
    vz::main::set_pause_menu(r.s(), true);
    r.s().screens.pause_page = 9;  // Settings
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        r.frames(3);
        const auto& drawn = r.s().screens.drawn;
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), c.said), drawn.end()) << c.said;
    }
    vz::set_language(vz::Language::English);
}

// The rocket's lines of the status box (its engine groups too) and the weather and time window
// read in the screen's language: in a French or Turkish flight no English word of theirs shows,
// in any of the rocket's states; the English lines keep their words.
TEST(ScreenLanguage, TheRocketsLinesAndTheWeatherWindowSpeakTheScreensLanguage) {
    const std::set<std::string> words = {"ENGINES", "AUTOLAND", "APOGEE", "DOWNRANGE", "BURNOUT", "ESCAPE", "up",  "THR",
                                         "ALL",     "INNER",    "CENTRE", "SEA",       "LEVEL",   "auto"};
    // French writes the rain box's "auto" too.
    const std::set<std::string> french_too = {"auto"};
    vz::test::TempHome home;
    vz::test::GuiScreen screen;
    vz::main::AppState s;
    vz::test::start_flight(s, "starship", 2000);
    s.hud = true;
    auto& a = *s.flight.aircraft;
    a.auto_land_armed = true;
    a.fuel_flow = 600;
    for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
        vz::set_language(lang);
        SCOPED_TRACE(static_cast<int>(lang));
        std::vector<std::string> texts;
        // Each stage with each of its engine groups, low and high, bound and escaping.
        for (std::uint64_t stage : {0u, 1u}) {
            a.stage = stage;
            const std::size_t groups = stage == 0 ? 3 : 2;
            for (std::size_t g = 0; g < groups; ++g) {
                a.engine_group = g;
                for (double height : {2000.0, 80000.0})
                    for (double speed : {100.0, 12000.0}) {
                        auto f = vz::main::flight_screen_args(s);
                        f.rocket_height = height;
                        a.velocity = vz::plane::normalize(a.position) * speed;
                        for (const auto& line : vz::main::hud_status_lines(s, f)) texts.push_back(line.text);
                    }
            }
        }
        // What the weather window draws.
        s.weather.window_open = true;
        for (int i = 0; i < 3; ++i) {
            ImGui::NewFrame();
            vz::main::run_flight_screen(s);
            ImGui::Render();
        }
        s.weather.window_open = false;
        texts.insert(texts.end(), s.screens.drawn.begin(), s.screens.drawn.end());
        std::set<std::string> found;
        static const std::regex word(R"([A-Za-z]+)");
        for (const std::string& t : texts)
            for (auto it = std::sregex_iterator(t.begin(), t.end(), word); it != std::sregex_iterator(); ++it)
                if (words.contains(it->str())) found.insert(it->str());
        if (lang == vz::Language::English) {
            for (const char* w : {"ENGINES", "AUTOLAND", "APOGEE", "DOWNRANGE", "BURNOUT", "ESCAPE", "up", "ALL", "auto"})
                EXPECT_TRUE(found.contains(w)) << w;
        } else {
            for (const std::string& w : found)
                if (!(lang == vz::Language::French && french_too.contains(w))) ADD_FAILURE() << "English \"" << w << "\"";
        }
    }
    vz::set_language(vz::Language::English);
}

}  // namespace
