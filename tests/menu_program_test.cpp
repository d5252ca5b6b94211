// The start menu in the running program: a hidden window on SDL's offscreen driver, events
// pushed into SDL's queue and handled by the program's own event handler, frames run by its
// frame step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "fake_service.h"
#include "frame_runner.h"
#include "gui/image.h"
#include "i18n.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "main/screens/menu.h"
#include "main/screens/pad_menus.h"
#include "main/shell/program.h"
#include "main/screens/settings_pages.h"
#include "main/screens/globe.h"
#include "main/shell/helpers.h"
#include "plane/plane.h"
#include "scores.h"
#include "render/render.h"
#include "route.h"
#include "menu/help.h"
#include "menu/fit.h"
#include "main/screens/route_line.h"
#include "menu/widgets.h"
#include "pad_fakes.h"
#include "scroll_view.h"
#include "test_env.h"

namespace {

using namespace std::chrono_literals;

struct Rect {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class MenuProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        geocoder_.route("geo", [](const vz::test::FakeRequest& r) {
            if (r.path == "/search" && r.query.find("q=Opera") != std::string::npos)
                return vz::test::FakeResponse{200, R"([{"lat": "48.8720", "lon": "2.3316", "display_name": "Opéra, Paris"}])"};
            if (r.path == "/reverse") return vz::test::FakeResponse{200, R"({"display_name": "Somewhere on the globe"})"};
            return vz::test::FakeResponse{200, "[]"};
        });
        quiet_settings(nlohmann::json::object());
    }
    void TearDown() override { stop(); }

    // Settings that keep the program on loopback services that answer nothing, and the fake
    // geocoder.
    void quiet_settings(const nlohmann::json& extra) {
        std::string dead = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
        nlohmann::json j = {{"live_traffic", false},         {"real_weather", false},
                            {"imagery_host", dead},          {"elevation_host", dead},
                            {"vector_tiles_url", dead + "/planet"}, {"geocoder_host", geocoder_.base_url("geo")},
                            {"live_weather_host", dead},     {"forecast_host", dead},
                            {"radar_api_host", dead},        {"radar_tile_host", dead},
                            {"texture_host", dead}};
        j.update(extra);
        std::filesystem::create_directories(home_.roaming());
        std::ofstream(home_.roaming() / "settings.json") << j.dump();
    }

    // The program as a pupil meets it, without a window or a renderer: the screens build their
    // draw lists and read the events, as they do over a drawn frame.
    void start(std::vector<std::string> args = {}) { start_program(std::move(args), false); }
    // The same with the window and the software renderer, for the checks that read pictures.
    void start_drawn(std::vector<std::string> args = {}) { start_program(std::move(args), true); }
    void start_program(std::vector<std::string> args, bool drawn) {
        std::vector<std::string> all = {"verozeraz", "--headless", "--menu", "--no-mcp", "--mute", "--width", "960",
                                        "--height", "800", "--graphics", "low", "--render-scale", "0.5"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        vz::main::StartConfig config = vz::main::parse_command_line(static_cast<int>(argv.size()), argv.data());
        vz::set_language(vz::main::choose_language(config.lang, vz::settings::load(),
                                                   [](const char* n) -> const char* { return std::getenv(n); }));
        app_ = std::make_unique<vz::main::App>();
        app_->config = std::move(config);
        if (drawn) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
            vz::main::resume(*app_);
            // Every program is built and the compiler threads are gone with their contexts
            // before the first frame is drawn: the first frame's compiles never meet them.
            if (app_->state && app_->state->renderer) {
                EXPECT_EQ(vz::render::compiler_threads(*app_->state->renderer), 0u);
            }
        } else {
            vz::test::start_windowless(*app_, clock_);
        }
        ASSERT_TRUE(app_->state) << "the program did not start";
        s().menu.spin_rate = 0;  // a still globe, so that clicks land where they are aimed
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
        vz::menu::set_shown_recorder([this](std::string_view t) { shown_.insert(std::string(t)); });
        // Panels that fit their content settle within a few frames.
        frames(4);
    }
    void stop() {
        vz::menu::set_item_recorder(nullptr);
        vz::menu::set_shown_recorder(nullptr);
        if (!app_) return;
        app_->state.reset();
        app_.reset();
        SDL_Quit();
    }

    vz::main::AppState& s() { return *app_->state; }

    // Handles the events waiting in SDL's queue, then runs one frame.
    void frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) vz::main::handle_event(*app_, e);
        shown_.clear();
        vz::main::run_frame(s());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until the condition holds (at most the report deadline).
    template <class P>
    bool frames_until(P done) {
        auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }

    Uint32 window_id() { return SDL_GetWindowID(s().window); }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void move_to(ImVec2 p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_id();
        e.motion.x = static_cast<int>(p.x);
        e.motion.y = static_cast<int>(p.y);
        e.motion.xrel = e.motion.x - last_.first;
        e.motion.yrel = e.motion.y - last_.second;
        last_ = {e.motion.x, e.motion.y};
        push(e);
    }
    void button(ImVec2 p, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(p.x);
        e.button.y = static_cast<int>(p.y);
        push(e);
    }
    void click(ImVec2 p) {
        move_to(p);
        frame();
        button(p, true);
        frame();
        button(p, false);
        frame();
    }
    void click(const std::string& item) {
        ASSERT_TRUE(items_.contains(item)) << item << " is not on the screen";
        click(items_[item].centre());
    }
    std::optional<Rect> window_view(std::string_view name) {
        auto v = vz::test::window_view(s().gui, name);
        return v ? std::optional<Rect>(Rect{v->min, v->max}) : std::nullopt;
    }
    // Turns the wheel over the scrolled area `area` until the item lies wholly in its view.
    void scroll_into_view(const std::string& item, std::string_view area) {
        const std::string failed = vz::test::scroll_into_view(
            [&]() -> std::optional<vz::test::ViewRect> {
                if (!items_.contains(item)) return std::nullopt;
                return vz::test::ViewRect{items_[item].min, items_[item].max};
            },
            [&] { return vz::test::window_view(s().gui, area); },
            [&](ImVec2 at, int notches) {
                wheel(at, notches);
                frame();
            });
        ASSERT_TRUE(failed.empty()) << failed << ": " << item << " in " << area;
    }
    // A click on an item of the start menu's scrolled sections, once it is in view.
    void click_section_item(const std::string& item) {
        scroll_into_view(item, "##start_sections");
        click(item);
    }
    void key(SDL_Scancode sc) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = window_id();
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            push(e);
        }
        frame();
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        push(e);
        frame();
    }
    void wheel(ImVec2 p, int steps) {
        move_to(p);
        frame();
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window_id();
        e.wheel.y = steps;
        e.wheel.preciseY = static_cast<float>(steps);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(e);
        frame();
    }
    void expect_aircraft_at(double lat, double lon, double tolerance) {
        ASSERT_TRUE(s().flight.aircraft);
        const auto& p = s().flight.aircraft->position;
        auto ll = vz::geo::lat_lon_h({p.x, p.y, p.z});
        EXPECT_NEAR(ll.lat / vz::geo::deg, lat, tolerance);
        EXPECT_NEAR(ll.lon / vz::geo::deg, lon, tolerance);
    }
    // The next frame as the pupil sees it, through the program's own screenshot path.
    vz::gui::Image picture() {
        const auto path = home_.root() / fmt::format("walk-{}.png", pictures_++);
        s().screenshot_queue.push_back(path);
        frame();
        std::ifstream f(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto img = vz::gui::decode_png_rgba(bytes);
        EXPECT_TRUE(img) << path << ": " << (img ? "" : img.error());
        return img ? std::move(*img) : vz::gui::Image{};
    }
    bool drawn(const std::string& text) const { return shown_.contains(text); }
    bool drew(const std::string& text) const { return drawn(text); }
    // A point of the globe away from the panels (the window's right half).
    ImVec2 globe_point() const { return ImVec2(720, 330); }

    vz::test::TempHome home_;
    vz::main::Clock::time_point clock_;
    vz::test::FakeService geocoder_;
    std::unique_ptr<vz::main::App> app_;
    std::map<std::string, Rect> items_;
    std::set<std::string> shown_;
    std::pair<int, int> last_{0, 0};
    int pictures_ = 0;
};

// The mean colour (0..1) of a rectangle given in fractions of the picture.
struct Rgb {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};
Rgb mean_colour(const vz::gui::Image& img, double x0, double y0, double x1, double y1) {
    Rgb m;
    int n = 0;
    for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
        for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
            m.r += p[0] / 255.0;
            m.g += p[1] / 255.0;
            m.b += p[2] / 255.0;
            ++n;
        }
    if (n > 0) m = {m.r / n, m.g / n, m.b / n};
    return m;
}

TEST_F(MenuProgram, PickAnAircraftSearchAPlaceAndTakeOff) {
    start({"--lang", "en"});
    ASSERT_FALSE(s().flying);
    ASSERT_TRUE(s().menu.start_point) << "the menu starts at the home place";
    EXPECT_TRUE(drawn("TAKE OFF"));
    EXPECT_TRUE(drawn("Start here"));

    // The next type on the card: the touring aircraft after the light single.
    auto specs = vz::aircraft::all_specs();
    click("next aircraft");
    ASSERT_EQ(s().menu.aircraft_index, 1u);
    frame();
    EXPECT_TRUE(drawn(specs[1]->name));

    // A place name typed into the search field and submitted with Enter goes to the geocoder.
    click("search field");
    type("Opera");
    key(SDL_SCANCODE_RETURN);
    EXPECT_NE(s().start_place_name.find("Opera"), std::string::npos) << s().start_place_name;
    ASSERT_TRUE(frames_until([&] { return s().start_place_name == "Opéra, Paris"; })) << s().start_place_name;
    ASSERT_TRUE(s().menu.start_point);
    EXPECT_NEAR(s().menu.start_point->first, 48.8720, 1e-9);
    EXPECT_NEAR(s().menu.start_point->second, 2.3316, 1e-9);
    EXPECT_EQ(s().menu.target_distance, 45'000);
    EXPECT_EQ(s().menu.search_text, "Opera") << "the field keeps what was typed";
    EXPECT_EQ(geocoder_.count("geo", "/search"), 1u);

    // The take-off button flies the chosen type from the found place.
    frames(2);
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    EXPECT_EQ(s().flight.spec, specs[1]);
    ASSERT_TRUE(s().flight.aircraft);
    expect_aircraft_at(48.8720, 2.3316, 1e-3);
}

TEST_F(MenuProgram, AnAirportCodeInTheSearchStartsAtThatAirportWithoutAPlaceSearch) {
    start({"--lang", "en"});
    click("search field");
    type("  ltfd ");
    frame();
    EXPECT_TRUE(drawn("✈ LTFD  Balıkesir Koca Seyit Airport")) << "the live match under the field";
    key(SDL_SCANCODE_RETURN);
    auto index = vz::airports::find_by_code(vz::airports::db(), "LTFD");
    ASSERT_TRUE(index);
    EXPECT_EQ(s().menu.chosen_airport, index);
    EXPECT_EQ(s().start_place_name, "LTFD / EDO Balıkesir Koca Seyit Airport (Edremit, TR)");
    EXPECT_EQ(geocoder_.count("geo", "/search"), 0u);
    // Enter again, once the field has let the keyboard go, takes off from the airport.
    frames(2);
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    // No runway map here: on a runway of the airport database, within the field.
    expect_aircraft_at(39.5525, 27.0102, 2e-2);
    EXPECT_TRUE(s().flight.aircraft->on_ground);
}

TEST_F(MenuProgram, GlobeWheelDragClickAndDoubleClick) {
    start({"--lang", "en"});
    auto& m = s().menu;
    // The first route's globe eases down to its distance over the first frames.
    ASSERT_TRUE(frames_until([&] { return std::abs(m.globe_distance - m.target_distance) < 1; }));
    double d0 = m.globe_distance;
    wheel(globe_point(), 2);
    EXPECT_NEAR(m.globe_distance, d0 * 0.82 * 0.82, 1.0);
    // A wheel over a panel scrolls the panel, not the globe.
    double d1 = m.globe_distance;
    wheel(ImVec2(100, 300), 2);
    EXPECT_EQ(m.globe_distance, d1);

    // A drag of 40 pixels down pans the view north and is no click.
    double lat0 = m.globe_lat;
    auto start_point = m.start_point;
    move_to(globe_point());
    frame();
    button(globe_point(), true);
    frame();
    move_to(ImVec2(globe_point().x, globe_point().y + 40));
    frame();
    button(ImVec2(globe_point().x, globe_point().y + 40), false);
    frame();
    EXPECT_GT(m.globe_lat, lat0);
    EXPECT_EQ(m.start_point, start_point);

    // A click chooses the point under the cursor and names it; the geocoder's name follows.
    ImVec2 c(520, 450);  // on the Earth, clear of the panels
    click(c);
    ASSERT_TRUE(m.start_point);
    const auto [w, h] = vz::main::window_size(s());
    auto want = vz::main::globe_pick(m, c.x, c.y, w, h);
    ASSERT_TRUE(want);
    EXPECT_NEAR(m.start_point->first, want->first, 1e-6);
    EXPECT_FALSE(s().flying);
    ASSERT_TRUE(frames_until([&] { return s().start_place_name == "Somewhere on the globe"; }));

    // Two quick clicks on the Earth start the flight from the chosen point.
    button(c, true);
    frame();
    button(c, false);
    button(c, true);
    button(c, false);
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
}

TEST_F(MenuProgram, TheConditionsPanelSetsTheAirStartsHeading) {
    start({"--lang", "en"});
    click("section:flight");
    frames(6);
    ASSERT_TRUE(items_.contains("heading rose"));
    Rect rose = items_["heading rose"];
    // A click 5 points from the centre changes nothing; one straight below it sets 180°.
    double before = s().menu.air_start_heading;
    click(ImVec2(rose.centre().x + 3, rose.centre().y + 4));
    EXPECT_EQ(s().menu.air_start_heading, before);
    click(ImVec2(rose.centre().x, rose.centre().y + 30));
    EXPECT_NEAR(s().menu.air_start_heading, 3.14159265358979323846, 1e-12);

    // The flight starts along the chosen heading.
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    const auto& a = *s().flight.aircraft;
    auto f = vz::geo::local_frame({a.position.x, a.position.y, a.position.z});
    auto nose = vz::plane::rotate(a.attitude, vz::plane::V3{0, 0, -1});
    EXPECT_NEAR(vz::geo::bearing_deg(f, {nose.x, nose.y, nose.z}), 180, 0.5);
}

TEST_F(MenuProgram, TheLanguageChosenInTheSettingsRedrawsTheMenuAndHoldsAtTheNextStart) {
    start({});
    vz::set_language(vz::Language::English);
    frames(2);
    EXPECT_TRUE(drawn("TAKE OFF"));
    click("settings");
    ASSERT_TRUE(s().menu.settings_open);
    frame();
    EXPECT_TRUE(drawn("Language"));
    click("Français");
    EXPECT_EQ(vz::language(), vz::Language::French);
    frame();
    EXPECT_TRUE(drawn("DÉCOLLER"));
    EXPECT_TRUE(drawn("Langue"));
    EXPECT_TRUE(drawn("PILOTAGE")) << "the controls list";
    EXPECT_FALSE(drawn("TAKE OFF"));
    click("close settings");
    EXPECT_FALSE(s().menu.settings_open);

    // The window closes: the choice is saved, and the next start draws French at once.
    vz::settings::autosave(s(), true);
    auto saved = nlohmann::json::parse(std::ifstream(home_.roaming() / "settings.json"));
    EXPECT_EQ(saved["language"], "fr");
    stop();
    vz::set_language(vz::Language::Turkish);
    start({});
    EXPECT_EQ(vz::language(), vz::Language::French);
    frame();
    EXPECT_TRUE(drawn("DÉCOLLER"));
}

TEST_F(MenuProgram, ALanguageGivenOnTheCommandLineIsNotSaved) {
    start({"--lang", "tr", "--settings"});
    frame();
    EXPECT_TRUE(drawn("KALKIŞ"));
    EXPECT_TRUE(s().menu.settings_open) << "--settings opens the settings window";
    EXPECT_TRUE(drawn("Dil"));
    vz::settings::autosave(s(), true);
    auto saved = nlohmann::json::parse(std::ifstream(home_.roaming() / "settings.json"));
    EXPECT_TRUE(!saved.contains("language") || saved["language"].is_null()) << saved.dump();
}

// A score table with a line the start cannot read keeps its other rows, and the teacher is told
// how many, and that the line waits in the old file.
TEST_F(MenuProgram, AScoreTableWithAnUnreadableLineIsToldWithTheRowsItKept) {
    vz::scores::ScoreRow r;
    r.student = "Ali";
    r.lesson = 2;
    std::string text = vz::scores::table_text({r, r}) + "Can\xFF;2026-03-07;10:30;3;Ders 3;70;geçti;1;;\r\n";
    home_.write(home_.roaming() / "scores.csv", text);
    start({"--lang", "en"});
    EXPECT_EQ(s().scores.rows.size(), 2u);
    const std::string told =
        "Some lines of the score table could not be read: 2 rows kept, 1 set aside in the old file when the table is "
        "next saved";
    EXPECT_EQ(s().message.text, told);
    frame();
    EXPECT_TRUE(drawn(told));
    EXPECT_FALSE(s().scores.unread) << "told once";
}

// Every key that the menu's screens translate has its French and Turkish text, except the
// names that those languages write the same way.
TEST_F(MenuProgram, EveryScreenInEveryLanguageHasItsTranslations) {
    start({"--lang", "en"});
    // Key names on the key caps pass through unchanged where the tables have no entry.
    std::set<std::string_view> key_names;
    for (const auto& sec : vz::menu::keyboard_sections())
        for (const auto& row : sec.rows) key_names.insert(row.control);
    // Names that French or Turkish write as English does, and the compass letters French keeps.
    const std::set<std::string_view> same_fr = {"Orbelik, Karvelin", "Karvelin", "Ankara", "Ayvalık", "Dardanelles",
                                                "Golden Gate", "Hong Kong", "Istanbul", "Manhattan", "Mumbai", "Paris",
                                                "Rio de Janeiro", "Rome", "Amsterdam", "Berlin", "Madrid", "Stockholm",
                                                "Zermatt", "N", "E", "S"};
    const std::set<std::string_view> same_tr = {"Orbelik, Karvelin", "Karvelin", "Ankara", "Ayvalık", "Dubai",
                                                "Golden Gate", "Hong Kong", "Manhattan", "Matterhorn", "Mumbai",
                                                "Paris", "Rio de Janeiro", "Amsterdam", "Berlin", "Madrid", "Zermatt",
                                                "İzmir"};
    // Every section of the start-location panel open, then the settings window over it.
    for (const char* section : {"section:places", "section:dest", "section:airports"}) click(section);
    s().menu.settings_open = true;
    frames(6);
    std::set<std::string> keys;
    vz::menu::set_text_recorder([&](std::string_view k) { keys.insert(std::string(k)); });
    for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
        vz::set_language(lang);
        frames(2);
    }
    EXPECT_TRUE(drawn("Kara Orman")) << "the places are listed";
    EXPECT_TRUE(keys.contains("GAME")) << "the controls list is drawn";
    vz::menu::set_text_recorder(nullptr);
    ASSERT_FALSE(keys.empty());
    std::vector<std::string> missing;
    for (const std::string& k : keys) {
        if (key_names.contains(k)) continue;
        if (!vz::i18n::lookup_fr(k) && !same_fr.contains(k)) missing.push_back("fr: " + k);
        if (!vz::i18n::lookup_tr(k) && !same_tr.contains(k)) missing.push_back("tr: " + k);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The settings window's graphics page changes the record the frame applies, and its file.
TEST_F(MenuProgram, TheGraphicsSectionAppliesAPresetAtOnceAndSavesIt) {
    // Drawn: the frame applies the graphics to the renderer.
    start_drawn({"--lang", "en", "--settings"});
    std::filesystem::remove(home_.roaming() / "graphics.json");
    click("section:graphics");
    // The page is laid out in the frame after the click; one more settles its panel.
    frames(2);
    EXPECT_TRUE(drew("Custom: tuned below.")) << "--graphics low at --render-scale 0.5 is no preset";
    EXPECT_FALSE(std::filesystem::exists(home_.roaming() / "graphics.json")) << "an idle page writes nothing";
    EXPECT_TRUE(drew("480×400, upscaled")) << "the 960×800 window at the command line's render scale of 0.5";
    click("preset Medium");
    EXPECT_EQ(vz::settings::graphics_preset_of(s().graphics), vz::settings::GraphicsLevel::Medium);
    frame();
    ASSERT_TRUE(s().graphics_applied);
    EXPECT_EQ(*s().graphics_applied, s().graphics) << "the frame step applied the change";
    std::stringstream file;
    file << std::ifstream(home_.roaming() / "graphics.json").rdbuf();
    EXPECT_EQ(vz::settings::parse_graphics(file.str()), s().graphics);
    EXPECT_TRUE(drew("720×600, upscaled"));
    EXPECT_EQ(vz::main::settings_summary(s(), "graphics"), "Medium");
}

// A key moved on the bindings page works at once and reaches "bindings.json".
TEST_F(MenuProgram, TheBindingsSectionMovesAKeyAndTheAutosaveWritesIt) {
    start({"--lang", "fr", "--settings"});
    vz::settings::autosave(s(), true);  // the first save notes the bindings as they are
    click("section:bindings");
    frames(4);
    EXPECT_TRUE(drew("Aucun joystick, palonnier ni manette détecté."));
    // The page's own buttons are clicked in its tests; here the running program takes the key.
    auto change_key = [&] { vz::bind::begin_capture(s().bindings, {vz::bind::BindCapture::Kind::Key, {}, "minimap"}); };
    change_key();
    frame();
    EXPECT_TRUE(drew(vz::main::capture_prompt(s().bindings)));
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s().bindings.capture.kind, vz::bind::BindCapture::Kind::None);
    EXPECT_TRUE(s().menu.settings_open) << "Escape only ended the capture";
    change_key();
    key(SDL_SCANCODE_KP_5);
    frame();
    EXPECT_TRUE(drew("Pavé num. 5"));
    vz::settings::autosave(s(), true);
    auto saved = nlohmann::json::parse(std::ifstream(home_.roaming() / "bindings.json"));
    EXPECT_NE(saved.dump().find("Numpad5"), std::string::npos) << saved.dump();
}

// A section header clicked once does not hold the list: the wheel takes it out of view and
// reaches the last binding and the section below.
TEST_F(MenuProgram, AClickedSettingsHeaderLetsTheWheelScrollPastIt) {
    start({"--lang", "en", "--settings"});
    click("section:bindings");
    frames(4);
    std::string last;
    float lowest = -1;
    for (const auto& [name, r] : items_)
        if (name.starts_with("key ") && r.max.y > lowest) std::tie(lowest, last) = std::pair{r.max.y, name};
    ASSERT_FALSE(last.empty());
    scroll_into_view(last, "##settings_sections");
    scroll_into_view("section:controls", "##settings_sections");
    const auto view = vz::test::window_view(s().gui, "##settings_sections");
    ASSERT_TRUE(view);
    EXPECT_LT(items_["section:bindings"].max.y, view->min.y) << "the clicked header was pulled back into view";
}

// The network check: every service's answer, in the list's order, then the verdict. Services
// that share a host (as behind a school's mirror) each show their own answer: the weather
// forecast and the traffic answer 404 after the METAR and the radar on the same hosts said 200.
TEST_F(MenuProgram, TheNetworkCheckShowsEveryServiceAndAVerdict) {
    vz::test::FakeService net;
    for (const char* name : {"imagery", "elevation", "vector", "geocoder"})
        net.route(name, [](const vz::test::FakeRequest&) { return vz::test::FakeResponse{200, "{}", "application/json", {}, {}}; });
    for (const char* name : {"weather", "live"})
        net.route(name, [](const vz::test::FakeRequest& r) {
            if (r.path.starts_with("/v1/forecast") || r.path.starts_with("/v2/point"))
                return vz::test::FakeResponse{404, "not here", "text/plain", {}, std::chrono::milliseconds(300)};
            return vz::test::FakeResponse{200, "{}", "application/json", {}, {}};
        });
    net.route("textures", [](const vz::test::FakeRequest&) {
        return vz::test::FakeResponse{403, "blocked by the filter", "text/html", {}, {}};
    });
    quiet_settings({{"imagery_host", net.base_url("imagery")},     {"elevation_host", net.base_url("elevation")},
                    {"vector_tiles_url", net.base_url("vector") + "/planet"}, {"geocoder_host", net.base_url("geocoder")},
                    {"live_weather_host", net.base_url("weather")}, {"forecast_host", net.base_url("weather")},
                    {"radar_api_host", net.base_url("live")},    {"traffic_host", net.base_url("live")},
                    {"texture_host", net.base_url("textures")}});
    start({"--lang", "en", "--settings"});
    click("section:network");
    frames(2);
    EXPECT_EQ(vz::main::settings_summary(s(), "network"), "");
    EXPECT_FALSE(std::ranges::any_of(shown_, [](const std::string& t) { return t.starts_with("Certificates: "); }));
    click("test connection");
    ASSERT_TRUE(frames_until([&] { return !s().settings_pages.network_check; }));
    frame();
    EXPECT_EQ(s().settings_pages.check_rows.size(), 9u);
    EXPECT_EQ(vz::main::settings_summary(s(), "network"), "3 not reached");
    EXPECT_TRUE(drew("Ground textures · " + net.base_url("textures") + "\nanswered 403 (a filter's page?)"));
    EXPECT_TRUE(drew("Weather forecast · " + net.base_url("weather") + "\nanswered 404 (a filter's page?)"));
    EXPECT_TRUE(drew("Live traffic · " + net.base_url("live") + "\nanswered 404 (a filter's page?)"));
    EXPECT_TRUE(drew("Blocked servers: ask the network's administrator (in schools: the IT teacher) to allow the addresses "
                     "marked ✗. VARSEK.md lists them all."));
    EXPECT_TRUE(drew("Certificates: this computer's own store"));
    for (const std::string label : {"Weather reports (METAR) · ", "Rain radar · "})
        EXPECT_TRUE(std::ranges::any_of(shown_, [&](const std::string& t) { return t.starts_with(label) && t.ends_with(" ms"); }))
            << label;
    EXPECT_FALSE(std::ranges::any_of(shown_, [](const std::string& t) {
        return t.starts_with("Weather forecast · ") && t.ends_with(" ms");
    }));
    EXPECT_EQ(net.count("live"), 2u);
}

// Every settings section open, in every language: each text that the pages add to the menu
// has its entries.
TEST_F(MenuProgram, EverySettingsSectionInEveryLanguageHasItsTranslations) {
    start({"--lang", "en", "--settings"});
    std::set<std::string> keys;
    vz::menu::set_text_recorder([&](std::string_view k) { keys.insert(std::string(k)); });
    auto walk = [&] {
        for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
            vz::set_language(lang);
            frames(2);
        }
        vz::set_language(vz::Language::English);
        frames(2);
    };
    walk();
    const std::set<std::string> closed = keys;  // the menu's own texts, checked by the test above
    keys.clear();
    // From the bottom up, so that an opened body does not push the next header out of view.
    for (const char* section : {"section:bindings", "section:graphics", "section:network", "section:imagery"}) {
        click(section);
        frames(2);
    }
    walk();
    vz::menu::set_text_recorder(nullptr);
    EXPECT_TRUE(keys.contains("MAP IMAGERY"));
    EXPECT_TRUE(keys.contains("Test the connection"));
    EXPECT_TRUE(keys.contains("KEYBOARD"));
    EXPECT_TRUE(keys.contains("Render resolution"));
    const std::set<std::string> same_fr = {"AXES", "Volume", "{:.0f}° vertical", "Ultra", "VSync"};
    const std::set<std::string> same_tr = {"Ultra", "{} FPS", "VSync"};
    std::vector<std::string> missing;
    for (const std::string& k : keys) {
        if (closed.contains(k)) continue;
        if (!vz::i18n::lookup_fr(k) && !same_fr.contains(k)) missing.push_back("fr: " + k);
        if (!vz::i18n::lookup_tr(k) && !same_tr.contains(k)) missing.push_back("tr: " + k);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The start marker's label is never drawn over a city's: the city's name gives way while the
// start stands on it, and comes back once the start is elsewhere.
TEST_F(MenuProgram, TheStartLabelIsNotDrawnOverACitysLabel) {
    start({"--lang", "tr", "--menu-view", "41.0082,28.9784,2000000"});
    auto& m = s().menu;
    m.start_point = vz::main::LatLonDeg{39.9334, 32.8597};  // Ankara
    frames(2);
    EXPECT_TRUE(drawn("İstanbul"));
    EXPECT_TRUE(drawn("Buradan başla"));
    m.start_point = vz::main::LatLonDeg{41.0082, 28.9784};  // Istanbul itself
    frames(2);
    EXPECT_TRUE(drawn("Buradan başla"));
    EXPECT_FALSE(drawn("İstanbul")) << "the city's label lies under the start marker's";
    EXPECT_TRUE(drawn("Ankara"));
}

// --menu-view holds the globe still over a point; --menu-go takes off from the start point.
TEST_F(MenuProgram, TheCommandLineSetsTheGlobeViewAndStartsTheFlightOnItsOwn) {
    start({"--lang", "en", "--menu-view", "48.85,2.35,50000", "--menu-go", "1.5", "--lat", "40.5", "--lon", "29.5"});
    const auto& m = s().menu;
    EXPECT_EQ(m.globe_lat, 48.85);
    EXPECT_EQ(m.globe_lon, 2.35);
    EXPECT_NEAR(m.globe_distance, 50000, 1e-6);
    EXPECT_EQ(m.target_distance, 50000);
    EXPECT_EQ(m.spin_rate, 0);
    EXPECT_FALSE(s().flying);
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    EXPECT_GE(s().wall_clock, 1.5);
    expect_aircraft_at(40.5, 29.5, 1e-3);
}

// A pupil's whole way through the screens: an aircraft and a place chosen on the start menu
// and on the globe, the flight started, Escape to the pause menu, the language changed there
// and the menu redrawn in it, a key rebound by pressing it, and the flight resumed; the
// choices hold at the next start.
// What the pupil sees on the way: the globe's day side, the start card, the dimmed sky under
// the pause menu, and the flight display's horizon once back in flight.
TEST_F(MenuProgram, TheGlobeTheStartCardThePauseAndTheFlightAreSeenAsTheyShouldBe) {
    // Noon at the start point, so that the globe faces its day side and the flight its sky; the
    // whole globe in view, with space around it. A 960-wide window as the other walks have, but
    // only 540 high: the panels stand where they do at 800, and each drawn frame (most of this
    // walk's time) costs a third less.
    start_drawn({"--lang", "en", "--time", "12", "--menu-view", "39.6453,27.8833,14000000", "--height", "540"});
    {
        // The globe's day side stands out of the black of space beside it.
        const vz::gui::Image shot = picture();
        const Rgb globe = mean_colour(shot, 0.42, 0.45, 0.58, 0.62), space = mean_colour(shot, 0.76, 0.74, 0.97, 0.93);
        EXPECT_GT(globe.luma(), 3 * space.luma() + 0.05) << "globe " << globe.luma() << ", space " << space.luma();
    }
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    {
        // The start card covers the first seconds of the flight: the type's picture, its sky
        // blue, on a dark backdrop.
        const vz::gui::Image shot = picture();
        const Rgb sky = mean_colour(shot, 0.30, 0.16, 0.70, 0.26), backdrop = mean_colour(shot, 0.03, 0.20, 0.20, 0.60);
        EXPECT_GT(sky.b, sky.r + 0.05) << "the card's picture is not sky blue";
        EXPECT_GT(sky.luma(), 0.4);
        EXPECT_LT(backdrop.luma(), 0.12);
    }
    // The first Escape may only skip the start card that covers the start of a flight.
    key(SDL_SCANCODE_ESCAPE);
    if (!s().pause_menu_open) key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(s().pause_menu_open);
    frame();
    // The sky to the right of the pause window, dimmed under it.
    const Rgb paused_sky = mean_colour(picture(), 0.78, 0.02, 0.98, 0.30);
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_FALSE(s().pause_menu_open);
    frames(2);
    {
        // Back in flight: the sky is no longer dimmed, and the flight display's attitude shows
        // its blue sky over its brown ground.
        const vz::gui::Image shot = picture();
        const Rgb sky = mean_colour(shot, 0.78, 0.02, 0.98, 0.30);
        // The display stands where the layout put it (beside the info box on a narrow screen).
        const vz::main::ScreenBox& pfd = s().screens.layout.pfd;
        ASSERT_TRUE(pfd.shown);
        const double fx0 = (pfd.x0 + 0.35 * pfd.width()) / shot.width, fx1 = (pfd.x0 + 0.65 * pfd.width()) / shot.width;
        const auto fy = [&](double f) { return (pfd.y0 + f * pfd.height()) / shot.height; };
        const Rgb above = mean_colour(shot, fx0, fy(0.25), fx1, fy(0.35)), below = mean_colour(shot, fx0, fy(0.68), fx1, fy(0.8));
        EXPECT_LT(paused_sky.luma(), 0.8 * sky.luma()) << "paused " << paused_sky.luma() << ", flying " << sky.luma();
        EXPECT_GT(above.b, above.r + 0.2) << "no sky blue above the attitude display's horizon";
        EXPECT_GT(below.r, below.b + 0.1) << "no brown ground below the attitude display's horizon";
    }
}

TEST_F(MenuProgram, FromTheStartMenuToThePauseMenuAndBack) {
    start({"--lang", "en", "--time", "12"});
    click("next aircraft");
    ASSERT_EQ(s().menu.aircraft_index, 1u);
    click("search field");
    type("Opera");
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(frames_until([&] { return s().start_place_name == "Opéra, Paris"; }));
    // The globe has turned to the found place: a click beside it picks the point there.
    frames(30);
    // A point clear of the panels and of every airport square (a square would make the
    // airport the destination instead).
    ImVec2 c;
    for (float x : {640.0f, 700.0f, 580.0f, 760.0f}) {
        c = ImVec2(x, 430);
        if (std::ranges::none_of(s().menu.airport_markers,
                                 [&](const auto& mk) { return std::hypot(mk.x - c.x, mk.y - c.y) < 20; }))
            break;
    }
    click(c);
    const auto [w, h] = vz::main::window_size(s());
    auto want = vz::main::globe_pick(s().menu, c.x, c.y, w, h);
    ASSERT_TRUE(want && s().menu.start_point);
    // The globe still eases toward the place: the point is picked again a frame later.
    EXPECT_NEAR(s().menu.start_point->first, want->first, 1e-4);
    EXPECT_NEAR(s().menu.start_point->second, want->second, 1e-4);
    frames(2);
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    expect_aircraft_at(want->first, want->second, 1e-3);

    auto screen_drew = [&](std::string_view t) {
        return std::ranges::find(s().screens.drawn, t) != s().screens.drawn.end();
    };
    // The first Escape may only skip the start card that covers the start of a flight.
    key(SDL_SCANCODE_ESCAPE);
    if (!s().pause_menu_open) key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(s().pause_menu_open);
    frame();
    EXPECT_TRUE(screen_drew("PAUSED"));
    // The pause window sizes itself to its page over its first frames: the tabs settle there.
    frames(2);
    // The Settings tab: the club and the language, which redraws the pause menu at once.
    click("tab:Settings");
    ASSERT_EQ(s().screens.pause_page, 9);
    frames(2);
    EXPECT_TRUE(screen_drew("CLUB ACCOUNT"));
    scroll_into_view("Français", "##pause_page9");
    click("Français");
    EXPECT_EQ(vz::language(), vz::Language::French);
    frame();
    EXPECT_TRUE(screen_drew("PAUSE"));
    EXPECT_TRUE(screen_drew("COMPTE DU CLUB"));
    EXPECT_FALSE(screen_drew("PAUSED"));

    // The Bindings tab (named in English whatever the language): a key's Change button,
    // scrolled to, then the key itself. The French names first settle the tabs' row.
    frames(2);
    click("tab:Bindings");
    ASSERT_EQ(s().screens.pause_page, 12);
    frames(3);
    std::string action;
    for (const auto& [name, rect] : items_)
        if (name.starts_with("change key ")) {
            action = name.substr(11);
            break;
        }
    ASSERT_FALSE(action.empty()) << "no Change button on the page";
    scroll_into_view("change key " + action, "##pause_page12");
    click("change key " + action);
    ASSERT_EQ(s().bindings.capture.kind, vz::bind::BindCapture::Kind::Key);
    key(SDL_SCANCODE_KP_5);
    EXPECT_EQ(s().bindings.capture.kind, vz::bind::BindCapture::Kind::None);
    const vz::bind::BindingAction* act = nullptr;
    for (const auto& a : vz::bind::actions())
        if (a.id == action) act = &a;
    ASSERT_TRUE(act);
    EXPECT_EQ(vz::bind::key_name(vz::bind::key_of_action(s().bindings, *act)), "Numpad5");
    EXPECT_TRUE(s().pause_menu_open) << "the key went to the capture, not to the flight";

    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(s().pause_menu_open);
    EXPECT_TRUE(s().flying);
    frames(2);
    EXPECT_GT(s().sim_seconds, 0);

    // Saved, and held at the next start.
    vz::settings::autosave(s(), true);
    stop();
    vz::set_language(vz::Language::English);
    start({});
    EXPECT_EQ(vz::language(), vz::Language::French);
    EXPECT_EQ(vz::bind::key_name(vz::bind::key_of_action(s().bindings, *act)), "Numpad5");
}

// The start point block: the nearest airport's shortcut, then at an airport the start mode and
// the runway end, which the flight start takes.
TEST_F(MenuProgram, TheStartPointOffersTheNearestAirportThenTheStartModeAndTheRunway) {
    start({"--lang", "en"});
    auto& m = s().menu;
    ASSERT_TRUE(m.start_point);
    ASSERT_FALSE(m.chosen_airport);
    EXPECT_TRUE(std::ranges::any_of(shown_, [](const std::string& t) { return t.starts_with("Nearest airport "); }));
    EXPECT_TRUE(std::ranges::any_of(shown_, [](const std::string& t) { return t.ends_with(" local"); }));
    EXPECT_FALSE(drawn("On the runway")) << "no start modes before an airport is chosen";
    const auto& db = vz::airports::db();
    auto near = vz::airports::within_radius(db, m.start_point->first, m.start_point->second, 60'000);
    std::optional<std::uint32_t> nearest;
    for (const auto& [index, metres] : near) {
        const auto* a = vz::airports::get(db, index);
        if (std::ranges::any_of(a->runways, [](const auto& r) { return r.paved; })) {
            nearest = index;
            break;
        }
    }
    ASSERT_TRUE(nearest);
    click_section_item("start there");
    ASSERT_EQ(m.chosen_airport, nearest);
    frames(2);
    EXPECT_FALSE(std::ranges::any_of(shown_, [](const std::string& t) { return t.starts_with("Nearest airport "); }));
    EXPECT_TRUE(drawn("On the runway"));
    EXPECT_TRUE(drawn("into the wind"));
    const auto* a = vz::airports::get(db, *nearest);
    std::string end;
    for (const auto& r : a->runways)
        for (const std::string& e : {r.low_ident, r.high_ident})
            if (end.empty() && !e.empty()) end = e;
    ASSERT_FALSE(end.empty());
    click_section_item(end);
    EXPECT_EQ(m.runway_choice, end);
    // In the air above hides the runway row; back on the runway it shows the choice kept.
    click_section_item("In the air above");
    EXPECT_EQ(m.start_mode, 2);
    frame();
    EXPECT_FALSE(drawn("into the wind"));
    click_section_item("Final approach");
    EXPECT_EQ(m.start_mode, 1);
    frame();
    EXPECT_TRUE(drawn("into the wind"));
    EXPECT_EQ(m.runway_choice, end);
    click_section_item("into the wind");
    EXPECT_FALSE(m.runway_choice);
    click_section_item(end);

    // The flight starts at the chosen airport. The map's server answers nothing here, so there
    // is no runway map: the final approach is flown to the chosen end as the airport database
    // places it.
    click("take off");
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    const auto& plane = *s().flight.aircraft;
    EXPECT_FALSE(plane.on_ground);
    auto ll = vz::geo::lat_lon_h({plane.position.x, plane.position.y, plane.position.z});
    EXPECT_LT(vz::geo::great_circle_m(ll.lat / vz::geo::deg, ll.lon / vz::geo::deg, a->lat, a->lon), 12'000.0);
    EXPECT_NE(s().message.text.find("final approach runway " + end), std::string::npos) << s().message.text;
}

// The destination's preview: the leg line, the landing runway, the fuel warning, and the
// button that takes the destination away.
TEST_F(MenuProgram, TheDestinationPreviewsTheFlightFromTheStartAirport) {
    start({"--lang", "en"});
    auto& m = s().menu;
    const auto& db = vz::airports::db();
    auto ltfd = vz::airports::find_by_code(db, "LTFD"), ltfm = vz::airports::find_by_code(db, "LTFM");
    ASSERT_TRUE(ltfd && ltfm);
    click_section_item("section:dest");
    frames(6);
    click_section_item("LTFM");
    ASSERT_EQ(s().destination_airport, ltfm);
    frame();
    EXPECT_TRUE(drawn("Destination LTFM: choose the airport to leave from too."));

    // From LTFD: the two idents, the leg line and the runway of the arrival.
    click_section_item("search field");
    type("LTFD");
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(m.chosen_airport, ltfd);
    frames(2);
    EXPECT_TRUE(drawn("LTFD → LTFM"));
    const auto* spec = vz::aircraft::all_specs()[m.aircraft_index];
    vz::route::Route r = vz::route::direct(*ltfd, *ltfm, *spec);
    std::string line = vz::main::route_leg_line(r, *spec);
    EXPECT_TRUE(line.starts_with(fmt::format("{:.0f} NM (", vz::route::length_nm(r.waypoints)))) << line;
    EXPECT_TRUE(drawn(line)) << line;
    auto runway = vz::route::landing_runway_end(r.waypoints, s().weather.wind_from, s().weather.wind_speed / 0.514444,
                                                spec->is_jet());
    ASSERT_TRUE(runway);
    EXPECT_TRUE(drawn("Landing on runway " + *runway + " (into the wind, or straight in)"));
    EXPECT_FALSE(std::ranges::any_of(shown_, [](const std::string& t) { return t.starts_with("Not enough fuel"); }));
    m.fuel_fraction = 0.05;
    frame();
    EXPECT_TRUE(drawn("Not enough fuel at 5%: add some (aircraft window)."));

    // Picking the destination again clears it; so does the button.
    click_section_item("LTFM");
    EXPECT_FALSE(s().destination_airport);
    click_section_item("LTFM");
    ASSERT_TRUE(s().destination_airport);
    frame();
    click_section_item("no destination");
    EXPECT_FALSE(s().destination_airport);
    EXPECT_FALSE(s().route);
}

// At the smallest window the menus are drawn for, no text is cut by the box it is drawn in,
// on any screen, with every section open, in any language, with keys or the gamepad.
TEST_F(MenuProgram, NoTextIsCutAt640By360InAnyLanguage) {
    start({"--lang", "en", "--width", "640", "--height", "360"});
    const auto [w, h] = vz::main::window_size(s());
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 360);
    // A chosen start airport and a destination, so that the start modes and the preview show.
    auto ltfd = vz::airports::find_by_code(vz::airports::db(), "LTFD");
    ASSERT_TRUE(ltfd);
    vz::main::choose_start_airport(s(), *ltfd);
    vz::main::route_to_airport(s(), *vz::airports::find_by_code(vz::airports::db(), "LTBJ"));
    s().menu.fuel_fraction = 0.05;
    std::set<std::string> cut;
    vz::menu::set_cut_recorder([&](std::string_view t) { cut.insert(std::string(t)); });
    // Closed sections show their summaries beside their titles; open ones their bodies.
    for (bool open : {false, true}) {
        vz::menu::set_every_section_open(open);
        for (bool settings : {false, true}) {
            s().menu.settings_open = settings;
            for (bool pad : {false, true}) {
                s().pad_drives_ui = pad;
                for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
                    vz::set_language(lang);
                    frames(3);
                    cut.clear();
                    frame();
                    EXPECT_TRUE(cut.empty()) << "open " << open << ", settings " << settings << ", gamepad " << pad
                                             << ", language " << static_cast<int>(lang) << ": "
                                             << ::testing::PrintToString(cut);
                }
            }
        }
    }
    EXPECT_TRUE(drawn("LTFD → LTBJ"));
    // The last pass was Turkish with the settings window open: its controls list was drawn
    // (the gamepad's, or the keyboard's where the frame took the pad's flag back).
    EXPECT_TRUE(drawn(std::string(vz::i18n::tr(vz::menu::gamepad_sections()[0].heading))) ||
                drawn(std::string(vz::i18n::tr(vz::menu::keyboard_sections()[0].heading))));
    s().pad_drives_ui = false;
    vz::menu::set_cut_recorder(nullptr);
    vz::menu::set_every_section_open(false);
}

// The D-pad with the focus in a text field takes the focus out of it and leaves its text as
// typed; in the flight panel the stick presses work as in flight.
TEST_F(MenuProgram, TheDpadLeavesATextFieldAndTheStickPressesWorkInTheFlightPanel) {
    vz::test::drop_pad_events();
    start({"--lang", "en"});
    auto pad = vz::test::VirtualPad::gamepad();
    ASSERT_TRUE(pad) << SDL_GetError();
    pad->axis(vz::test::VirtualPad::left_trigger, -1);
    pad->axis(vz::test::VirtualPad::right_trigger, -1);
    ASSERT_TRUE(frames_until([&] { return s().pad_drives_ui; }));
    auto tap = [&](vz::test::VirtualPad::Button b) {
        pad->button(b, true);
        frames(2);
        pad->button(b, false);
        frames(2);
    };
    click("search field");
    type("Pa");
    ImGuiID field = s().gui->ActiveId;
    ASSERT_NE(field, 0u);
    ASSERT_EQ(s().gui->NavId, field);
    tap(vz::test::VirtualPad::down);
    ASSERT_TRUE(frames_until([&] { return !vz::main::focus_follow_pending(); }));
    EXPECT_NE(s().gui->ActiveId, field);
    EXPECT_NE(s().gui->NavId, field);
    EXPECT_NE(s().gui->NavId, 0u) << "the focus went on to the next control";
    EXPECT_EQ(s().menu.search_text, "Pa");

    // Flying with the flight panel open: R3 puts the view back as it does in flight.
    s().menu.search_text.clear();
    tap(vz::test::VirtualPad::menu);
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
    s().flight_panel_open = true;
    s().cockpit_zoom = s().cockpit_zoom_target = 2;
    s().chase_pitch = 1.0;
    tap(vz::test::VirtualPad::r3);
    EXPECT_TRUE(s().flight_panel_open);
    EXPECT_EQ(s().cockpit_zoom, 1);
    EXPECT_EQ(s().chase_pitch, vz::main::default_view_pitch(s()));
}

// The gamepad drives the start menu: a first A only puts the focus on the take-off button,
// the next presses it; View opens the settings; the stick turns the globe and X picks the
// point under the crosshair.
TEST_F(MenuProgram, TheGamepadDrivesTheStartMenu) {
    vz::test::drop_pad_events();
    start({"--lang", "en"});
    auto pad = vz::test::VirtualPad::gamepad();
    ASSERT_TRUE(pad) << SDL_GetError();
    pad->axis(vz::test::VirtualPad::left_trigger, -1);
    pad->axis(vz::test::VirtualPad::right_trigger, -1);
    ASSERT_TRUE(frames_until([&] { return s().pad_drives_ui; }));
    auto tap = [&](vz::test::VirtualPad::Button b) {
        pad->button(b, true);
        frames(2);
        pad->button(b, false);
        frames(2);
    };
    tap(vz::test::VirtualPad::view);
    EXPECT_TRUE(s().menu.settings_open);
    tap(vz::test::VirtualPad::b);
    EXPECT_FALSE(s().menu.settings_open);

    // Up on the stick moves the globe north.
    double lat = s().menu.globe_lat;
    pad->axis(vz::test::VirtualPad::left_y, -1);  // SDL's -1 is up
    frames(5);
    pad->axis(vz::test::VirtualPad::left_y, 0);
    frames(2);
    EXPECT_GT(s().menu.globe_lat, lat);
    EXPECT_EQ(s().menu.spin_rate, 0);

    // X: the airport square under the crosshair, else the Earth there, becomes the start.
    const auto [w, h] = vz::main::window_size(s());
    std::optional<std::uint32_t> marker;
    double best = 28;
    for (const auto& mk : s().menu.airport_markers)
        if (double d = std::hypot(mk.x - w / 2.0, mk.y - h / 2.0); d < best) {
            best = d;
            marker = mk.airport;
        }
    auto earth = vz::main::globe_pick(s().menu, w / 2.0, h / 2.0, w, h);
    ASSERT_TRUE(earth);
    s().menu.chosen_airport.reset();
    tap(vz::test::VirtualPad::x);
    ASSERT_TRUE(s().menu.start_point);
    if (marker) {
        EXPECT_EQ(s().menu.chosen_airport, marker);
    } else {
        EXPECT_NEAR(s().menu.start_point->first, earth->first, 1e-6);
        EXPECT_NEAR(s().menu.start_point->second, earth->second, 1e-6);
    }

    tap(vz::test::VirtualPad::a);
    EXPECT_FALSE(s().flying) << "the first press only gives the focus";
    tap(vz::test::VirtualPad::a);
    ASSERT_TRUE(frames_until([&] { return s().flying; }));
}

}  // namespace
