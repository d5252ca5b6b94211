// The settings pages: their value texts and key names, and the graphics, controls and pause
// pages drawn in GUI frames of their own, clicked with the mouse and read back from the texts
// they drew and the files they wrote.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "gui/gui.h"
#include "core/lang.h"
#include "i18n.h"
#include "input_fixture.h"
#include "main/screens/menu.h"
#include "main/screens/settings_pages.h"
#include "net/check.h"
#include "net/credentials.h"
#include "scenery/maptiles.h"
#include "menu/help.h"
#include "menu/widgets.h"
#include "test_env.h"

namespace {

using vz::Language;
using vz::bind::AxisAction;
using vz::settings::GraphicsLevel;
namespace main = vz::main;

struct LangScope {
    explicit LangScope(Language l) { vz::set_language(l); }
    ~LangScope() { vz::set_language(Language::English); }
};

TEST(SettingsPageTexts, GraphicsExplanationsInEachLanguage) {
    struct Row {
        std::function<std::string()> text;
        std::string en, tr;
    };
    const Row rows[] = {
        {[] { return main::percent_text(0.75); }, "75%", "75%"},
        {[] { return main::percent_text(0.375); }, "38%", "38%"},  // a tie goes to the even digit
        {[] { return main::percent_text(0.125); }, "12%", "12%"},
        {[] { return main::resolution_text(1600, 900, 0.75f); }, "1200×675, upscaled", "1200×675, büyütülmüş"},
        {[] { return main::resolution_text(1600, 900, 1.0f); }, "1600×900, native", "1600×900, doğal"},
        {[] { return main::resolution_text(1600, 900, 1.0005f); }, "1601×900, native", "1601×900, doğal"},
        {[] { return main::resolution_text(1600, 900, 0.95f); }, "1520×855, upscaled", "1520×855, büyütülmüş"},
        {[] { return main::resolution_text(1600, 900, 1.05f); }, "1680×945, supersampled", "1680×945, süper örneklemeli"},
        {[] { return main::shadow_map_text(GraphicsLevel::Off); }, "", ""},
        {[] { return main::shadow_map_text(GraphicsLevel::Low); }, "1024×1024 map", "1024×1024 harita"},
        {[] { return main::shadow_map_text(GraphicsLevel::Ultra); }, "6144×6144 map", "6144×6144 harita"},
        {[] { return main::scenery_text(GraphicsLevel::Off); }, "buildings and trees out to 4.5 km",
         "binalar ve ağaçlar 4.5 km'ye kadar"},
        {[] { return main::scenery_text(GraphicsLevel::Ultra); }, "buildings and trees out to 9.8 km",
         "binalar ve ağaçlar 9.8 km'ye kadar"},
        {[] { return main::city_text(GraphicsLevel::Low); },
         "full buildings out to 0.6 km (towers further), lit window depth to 248 m",
         "tam binalar 0.6 km'ye kadar (kuleler daha uzağa), ışıklı pencere derinliği 248 m'ye kadar"},
        {[] { return main::city_text(GraphicsLevel::Medium); },
         "full buildings out to 0.9 km (towers further), lit window depth to 385 m",
         "tam binalar 0.9 km'ye kadar (kuleler daha uzağa), ışıklı pencere derinliği 385 m'ye kadar"},
        {[] { return main::city_text(GraphicsLevel::Ultra); },
         "full buildings out to 1.8 km (towers further), lit window depth to 770 m",
         "tam binalar 1.8 km'ye kadar (kuleler daha uzağa), ışıklı pencere derinliği 770 m'ye kadar"},
        {[] { return main::tree_text(GraphicsLevel::Medium); }, "trees out to 2.2 km, full models to 90 m",
         "ağaçlar 2.2 km'ye kadar, tam modeller 90 m'ye kadar"},
        {[] { return main::traffic_text(GraphicsLevel::Off); }, "no cars on the roads", "yollarda araç yok"},
        {[] { return main::traffic_text(GraphicsLevel::Low); }, "35% of the cars, out to 0.9 km",
         "araçların %35'ı, 0.9 km'ye kadar"},
        {[] { return main::traffic_text(GraphicsLevel::Ultra); }, "100% of the cars, out to 2.2 km",
         "araçların %100'ı, 2.2 km'ye kadar"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.en);
        {
            LangScope l(Language::English);
            EXPECT_EQ(r.text(), r.en);
        }
        {
            // French has its own words; a text of figures alone reads the same.
            LangScope l(Language::French);
            const bool words = std::ranges::any_of(r.en, [](unsigned char c) { return std::isalpha(c) != 0; });
            if (words) EXPECT_NE(r.text(), r.en);
            else EXPECT_EQ(r.text(), r.en);
        }
        LangScope l(Language::Turkish);
        EXPECT_EQ(r.text(), r.tr);
    }
}

TEST(SettingsPageTexts, KeyNames) {
    struct Row {
        const char* key;
        std::string en, fr;
    };
    const Row rows[] = {
        {"KeyA", "A", "A"},
        {"Digit7", "7", "7"},
        {"Numpad7", "Num 7", "Pavé num. 7"},
        {"NumpadAdd", "Num Add", "Pavé num. Add"},
        {"ShiftLeft", "Left Shift", "Maj gauche"},
        {"ControlRight", "Right Ctrl", "Ctrl droite"},
        {"Space", "Space", "Espace"},
        {"PageUp", "Page Up", "Page préc."},
        {"Backquote", "`", "`"},
        {"ArrowLeft", "←", "←"},
        {"AltRight", "Alt Gr", "Alt Gr"},
        {"Escape", "Esc", "Échap"},
        {"Tab", "Tab", "Tab"},
        {"F5", "F5", "F5"},
        {"BracketLeft", "BracketLeft", "BracketLeft"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        auto k = vz::bind::key_by_name(r.key);
        ASSERT_TRUE(k);
        EXPECT_EQ(main::key_label(*k, Language::English), r.en);
        EXPECT_EQ(main::key_label(*k, Language::French), r.fr);
        EXPECT_EQ(main::key_label(*k, Language::Turkish), r.en) << "Turkish keeps the English key names";
    }
}

TEST(SettingsPageTexts, CapturePromptNamesTheActionOrTheMove) {
    LangScope en(Language::English);
    vz::bind::Bindings b;
    EXPECT_EQ(main::capture_prompt(b), "");
    vz::bind::begin_capture(b, {vz::bind::BindCapture::Kind::Axis, AxisAction::Roll, ""});
    EXPECT_EQ(main::capture_prompt(b), "Push the stick all the way right.");
    b.capture = {vz::bind::BindCapture::Kind::Button, AxisAction::Pitch, "gear"};
    const vz::bind::BindingAction* gear = vz::bind::action_by_id("gear");
    ASSERT_TRUE(gear);
    EXPECT_EQ(main::capture_prompt(b), "Press the button for: " + std::string(gear->label_en));
    b.capture = {vz::bind::BindCapture::Kind::Key, AxisAction::Pitch, "no_such_action"};
    EXPECT_EQ(main::capture_prompt(b), "Press the key for: ?  (Esc: cancel)");
    LangScope fr(Language::French);
    b.capture.action = "gear";
    EXPECT_EQ(main::capture_prompt(b), "Appuyez sur la touche pour : " + std::string(gear->label_fr) + "  (Échap : annuler)");
}

TEST(SettingsPageBindings, CaptureBaselinesAndRemovingADevice) {
    vz::bind::Bindings b;
    vz::bind::DeviceId stick{1}, pedals{2};
    b.axis_values[{stick, 0x30000}] = 0.25f;
    vz::bind::begin_capture(b, {vz::bind::BindCapture::Kind::Axis, AxisAction::Pitch, ""});
    EXPECT_EQ(b.capture_baselines.size(), 1u);
    EXPECT_EQ((b.capture_baselines[{stick, 0x30000}]), 0.25f);

    b.axes[AxisAction::Pitch] = {"Stick", stick, 0x30001, 1, 0.05f};
    b.axes[AxisAction::Rudder] = {"Pedals", pedals, 0x30005, 1, 0.03f};
    b.buttons["gear"] = {"Stick", stick, 0x10124};
    b.presets_applied.insert(stick);
    vz::bind::bind_key(b, "throttle_up", *vz::bind::key_by_name("KeyW"));
    vz::bind::remove_device(b, stick);
    EXPECT_FALSE(b.axes.contains(AxisAction::Pitch));
    EXPECT_TRUE(b.axes.contains(AxisAction::Rudder));
    EXPECT_TRUE(b.buttons.empty());
    EXPECT_FALSE(b.keys.empty()) << "keys stay";
    EXPECT_TRUE(b.presets_applied.contains(stick));
}

// --- Pages in GUI frames of their own ---

struct Rect {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class PageFrames : public ::testing::Test {
protected:
    void SetUp() override {
        vz::set_language(Language::English);
        ctx_ = vz::gui::create_context(1.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1400, 6000);
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
    }
    void TearDown() override {
        vz::menu::set_item_recorder(nullptr);
        ImGui::DestroyContext(ctx_);
        vz::set_language(Language::English);
    }
    // One frame of the page in a window as large as the display.
    void frame() {
        ImGui::NewFrame();
        s().screens.drawn.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        page_(s());
        ImGui::End();
        ImGui::Render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void click(const std::string& item) {
        ASSERT_TRUE(items_.contains(item)) << item << " is not on the page";
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = items_[item].centre();
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
        frame();
    }
    // Presses the mouse at a point for two frames (a slider jumps there).
    void press_at(ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        frame();
        io.MouseDown[0] = true;
        frames(2);
        io.MouseDown[0] = false;
        frame();
    }
    bool drew(std::string_view text) {
        const auto& d = s().screens.drawn;
        return std::find(d.begin(), d.end(), text) != d.end();
    }
    virtual main::AppState& s() = 0;

    ImGuiContext* ctx_ = nullptr;
    std::function<void(main::AppState&)> page_;
    std::map<std::string, Rect> items_;
};

class GraphicsPage : public PageFrames {
protected:
    main::AppState& s() override { return state_; }
    bool file_written() const { return std::filesystem::exists(home_.roaming() / "graphics.json"); }
    nlohmann::json file() const { return nlohmann::json::parse(std::ifstream(home_.roaming() / "graphics.json")); }
    vz::test::TempHome home_;
    main::AppState state_;
};

// The Graphics header names its preset in the language of the screens.
TEST(GraphicsSummary, ThePresetIsNamedInTheScreensLanguage) {
    main::AppState s;
    vz::settings::apply_preset(s.graphics, GraphicsLevel::Low);
    for (auto [lang, name] : {std::pair{vz::Language::English, "Low"}, std::pair{vz::Language::French, "Bas"},
                              std::pair{vz::Language::Turkish, "Düşük"}}) {
        vz::set_language(lang);
        EXPECT_EQ(main::settings_summary(s, "graphics"), name);
    }
    vz::set_language(vz::Language::English);
}

TEST_F(GraphicsPage, APresetFromCustomKeepsTheFrameLimitAndTheSwitchesAndIsSavedAtOnce) {
    page_ = main::graphics_page;
    auto& g = state_.graphics;
    vz::settings::apply_preset(g, GraphicsLevel::Medium);
    g.shadows = GraphicsLevel::Off;  // no preset any more
    g.fps_cap = 50;                  // a frame limit that no button offers
    g.taa = false;
    g.vsync = false;
    frames(2);
    EXPECT_TRUE(drew("Custom: tuned below."));
    EXPECT_TRUE(drew("Custom"));
    EXPECT_FALSE(file_written()) << "drawing without a change writes nothing";
    EXPECT_EQ(main::settings_summary(state_, "graphics"), "Custom");

    click("preset High");
    EXPECT_EQ(vz::settings::graphics_preset_of(g), GraphicsLevel::High);
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_EQ(g.cars, GraphicsLevel::High);
    EXPECT_TRUE(g.ao);
    EXPECT_EQ(g.fps_cap, 50);
    EXPECT_FALSE(g.taa);
    EXPECT_FALSE(g.vsync);
    EXPECT_TRUE(drew("High: the full look at the window's own resolution (what the game has always drawn)."));
    ASSERT_TRUE(file_written());
    EXPECT_EQ(file()["scale"], 1.0);
    EXPECT_EQ(file()["cars"], "High");
    EXPECT_EQ(file()["ao"], true);
    EXPECT_EQ(file()["fps_cap"], 50);
    EXPECT_EQ(file()["vsync"], false);
    EXPECT_EQ(main::settings_summary(state_, "graphics"), "High");

    // Ultra leaves the traffic at High; the frame limit and a level row change the record.
    click("preset Ultra");
    EXPECT_EQ(g.cars, GraphicsLevel::High);
    EXPECT_EQ(g.shadows, GraphicsLevel::Ultra);
    click("fps 60");
    EXPECT_EQ(g.fps_cap, 60);
    EXPECT_EQ(vz::settings::graphics_preset_of(g), GraphicsLevel::Ultra) << "the frame limit belongs to no preset";
    click("shadows Off");
    EXPECT_EQ(g.shadows, GraphicsLevel::Off);
    EXPECT_FALSE(vz::settings::graphics_preset_of(g));
    EXPECT_EQ(file()["shadows"], "Off");
    EXPECT_EQ(file()["fps_cap"], 60);
    // Shadows off: no shadow map text; Low: its size.
    EXPECT_FALSE(std::ranges::any_of(state_.screens.drawn, [](const std::string& t) { return t.ends_with(" map"); }));
    click("shadows Low");
    EXPECT_TRUE(drew("1024×1024 map"));
    // The traffic row offers no Ultra.
    EXPECT_TRUE(items_.contains("cars High"));
    EXPECT_FALSE(items_.contains("cars Ultra"));
    EXPECT_FALSE(items_.contains("clouds Off"));
}

TEST_F(GraphicsPage, FrenchAndTurkishEachShowTheirOwnPage) {
    page_ = main::graphics_page;
    vz::settings::apply_preset(state_.graphics, GraphicsLevel::Low);
    vz::set_language(Language::French);
    frame();
    EXPECT_TRUE(drew("GRAPHISMES"));
    EXPECT_TRUE(drew("Résolution de rendu"));
    EXPECT_TRUE(drew("Bas : résolution à 60 %, sans ombres, nuages plus rapides, décor plus proche, villes et arbres plus "
                     "simples, trafic léger, sans occlusion ambiante."));
    EXPECT_FALSE(drew("Render resolution"));
    vz::set_language(Language::Turkish);
    frame();
    EXPECT_TRUE(drew("GRAFİK"));
    EXPECT_TRUE(drew("Çizim çözünürlüğü"));
    EXPECT_TRUE(drew("Düşük"));
    EXPECT_TRUE(drew("Sınırsız"));
}

// Pages over a flight without controllers: the controls page, and the pause screen's own.
class FlightPages : public PageFrames {
protected:
    main::AppState& s() override { return flight_.s; }
    vz::test::TempHome home_;
    vz::test::Flight flight_;
};
using ControlsPage = FlightPages;
using PausePages = FlightPages;

TEST_F(ControlsPage, WithoutControllersEveryBindingIsADashAndAKeyCaptureRebinds) {
    page_ = main::controls_page;
    auto& b = flight_.s.bindings;
    frames(2);
    EXPECT_TRUE(drew("No joystick, pedals or gamepad found."));
    EXPECT_TRUE(drew("A device with anything bound to it no longer works as a gamepad."));
    EXPECT_EQ(std::ranges::count(flight_.s.screens.drawn, std::string("—")), 6 + 66) << "six axes and 66 actions";
    EXPECT_TRUE(drew("`")) << "the minimap's default key";
    EXPECT_FALSE(items_.contains("change key pause_menu")) << "Escape and Tab keep their keys";
    EXPECT_FALSE(items_.contains("change key flight_panel"));
    EXPECT_TRUE(items_.contains("assign button pause_menu"));
    EXPECT_TRUE(drew("Num 7")) << "the trim keys";

    // Throttle up takes W from pitch down.
    click("change key throttle_up");
    ASSERT_EQ(b.capture.kind, vz::bind::BindCapture::Kind::Key);
    frame();
    EXPECT_TRUE(drew(main::capture_prompt(b)));
    // While the capture waits, every Assign and Change and the reset do nothing.
    click("change key gear");
    click("assign axis roll");
    click("reset bindings");
    EXPECT_EQ(b.capture.action, "throttle_up");
    for (SDL_Scancode ignored : {SDL_SCANCODE_F1, SDL_SCANCODE_F3, SDL_SCANCODE_TAB, SDL_SCANCODE_RETURN}) flight_.tap(ignored);
    EXPECT_EQ(b.capture.kind, vz::bind::BindCapture::Kind::Key) << "keys outside the bindable set are ignored";
    flight_.tap(SDL_SCANCODE_W);
    EXPECT_EQ(b.capture.kind, vz::bind::BindCapture::Kind::None);
    frame();
    EXPECT_TRUE(drew("(none)")) << "pitch down lost its key";
    EXPECT_TRUE(items_.contains("default key throttle_up"));
    EXPECT_TRUE(items_.contains("default key pitch_down"));

    // Default gives pitch down its W back without taking it from throttle up.
    click("default key pitch_down");
    EXPECT_FALSE(b.keys.contains("pitch_down"));
    EXPECT_EQ(b.keys.at("throttle_up"), *vz::bind::key_by_name("KeyW"));
    double lever = flight_.a().throttle_lever;
    flight_.press(SDL_SCANCODE_W);
    flight_.run(0.5);
    flight_.release(SDL_SCANCODE_W);
    EXPECT_GT(flight_.a().throttle_lever, lever) << "W raises the throttle";

    // Reset empties everything, the presets applied too.
    b.presets_applied.insert(vz::bind::DeviceId{7});
    click("reset bindings");
    EXPECT_TRUE(b.keys.empty());
    EXPECT_TRUE(b.presets_applied.empty());
}

TEST_F(ControlsPage, ABoundAxisShowsItsBindingAndInvertsAndClears) {
    page_ = main::controls_page;
    auto& b = flight_.s.bindings;
    vz::bind::DeviceId stick{9};
    b.axes[AxisAction::Pitch] = {"Desk Stick", stick, 0x30001, 1, 0.05f};
    b.axes[AxisAction::Throttle] = {"Desk Stick", stick, 0x30002, 1, 0.02f};
    b.buttons["gear"] = {"", stick, 0x120};
    frames(2);
    EXPECT_TRUE(drew("Desk Stick · axis Y"));
    EXPECT_TRUE(drew("? · button 1")) << "an empty device name";
    EXPECT_TRUE(drew("5%")) << "the dead zone";
    EXPECT_EQ(main::settings_summary(flight_.s, "bindings"), "3 bound");
    click("invert pitch");
    EXPECT_EQ(b.axes.at(AxisAction::Pitch).sign, -1.0f);
    click("invert pitch");
    EXPECT_EQ(b.axes.at(AxisAction::Pitch).sign, 1.0f);
    click("clear axis throttle");
    EXPECT_FALSE(b.axes.contains(AxisAction::Throttle));
    click("clear button gear");
    EXPECT_TRUE(b.buttons.empty());
    EXPECT_EQ(main::settings_summary(flight_.s, "bindings"), "1 bound");
    b.axes.clear();
    EXPECT_EQ(main::settings_summary(flight_.s, "bindings"), "");
    frames(2);  // the rows settle without the bound ones' controls

    // An Assign starts a capture; Escape ends it without opening the pause menu.
    click("assign axis roll");
    EXPECT_EQ(b.capture.kind, vz::bind::BindCapture::Kind::Axis);
    frame();
    EXPECT_TRUE(drew("Push the stick all the way right."));
    flight_.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(b.capture.kind, vz::bind::BindCapture::Kind::None);
    EXPECT_FALSE(flight_.s.pause_menu_open);
}

// The imagery page over a map-tiles state of its own (the key in a store in memory).
class ImageryPage : public PageFrames {
protected:
    void SetUp() override {
        PageFrames::SetUp();
        vz::maptiles::Environment env;
        env.credentials = std::make_shared<vz::net::MemoryCredentialStore>();
        vz::maptiles::MapTilesUsage usage;
        usage.run_requests = 1;
        usage.month = "2026-12";
        state_.map_tiles = vz::maptiles::new_state(home_.roaming() / "google_maps.json", "", false, false, usage, env);
    }
    main::AppState& s() override { return state_; }
    void type(const std::string& text) {
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        frame();
    }
    vz::test::TempHome home_;
    main::AppState state_;
};

TEST_F(ImageryPage, TheSourcesWaitForAKeyAndClearingItTurnsThemOff) {
    page_ = main::photoreal_page;
    auto& m = *state_.map_tiles;
    frames(2);
    EXPECT_TRUE(drew("1 request · 0 B")) << "the session's usage";
    click("imagery box");
    EXPECT_FALSE(m.imagery_enabled.load()) << "no key: the box is disabled";

    // A key typed (not yet committed) is stored when a box is ticked.
    click("maps key");
    type("AIza-test-key");
    EXPECT_EQ(vz::maptiles::api_key(m), "") << "stored only when the field lets go or a box changes";
    click("imagery box");
    EXPECT_EQ(vz::maptiles::api_key(m), "AIza-test-key");
    EXPECT_TRUE(m.imagery_enabled.load());
    EXPECT_EQ(main::imagery_summary(state_), "Google");
    EXPECT_FALSE(std::ranges::any_of(state_.screens.drawn, [](const std::string& t) {
        return t.find("AIza-test-key") != std::string::npos;
    })) << "the key is never among the drawn texts";
    click("photoreal box");
    EXPECT_TRUE(m.photoreal_enabled.load());
    click("detail 3");
    EXPECT_EQ(m.photoreal_detail.load(), 3);

    // Clearing the field turns both sources off without leaving it.
    click("maps key");
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[io.KeyMap[ImGuiKey_A]] = true;
    frame();
    io.KeysDown[io.KeyMap[ImGuiKey_A]] = false;
    io.KeyCtrl = false;
    io.KeysDown[io.KeyMap[ImGuiKey_Backspace]] = true;
    frame();
    io.KeysDown[io.KeyMap[ImGuiKey_Backspace]] = false;
    frame();
    EXPECT_EQ(vz::maptiles::api_key(m), "");
    EXPECT_FALSE(m.imagery_enabled.load());
    EXPECT_FALSE(m.photoreal_enabled.load());
    EXPECT_EQ(main::imagery_summary(state_), "Default");
}


TEST_F(PausePages, SettingsPageEditsTheLiveValues) {
    page_ = main::settings_page;
    auto& st = flight_.s;
    st.volume = 0.375f;
    frames(2);
    EXPECT_TRUE(drew("38%"));
    EXPECT_TRUE(drew("Chase"));
    EXPECT_TRUE(drew("Cockpit"));
    EXPECT_TRUE(drew("Shortcuts in flight: U sound, C camera, H HUD, F2 anti-aliasing. Resolution, shadows and the rest are "
                     "on the Graphics page."));
    // With the sound off the volume slider is inert and keeps its value.
    click("sound");
    EXPECT_FALSE(st.sound_on);
    EXPECT_TRUE(drew("off"));
    Rect volume = items_.at("##volume");
    press_at(ImVec2(volume.max.x - 2, volume.centre().y));
    EXPECT_EQ(st.volume, 0.375f);
    click("sound");
    press_at(ImVec2(volume.max.x - 2, volume.centre().y));
    EXPECT_GT(st.volume, 0.9f) << "draggable again with the sound on";

    click("camera cockpit");
    EXPECT_EQ(st.camera, 1);
    click("hud");
    EXPECT_FALSE(st.hud);
    EXPECT_EQ(vz::settings::collect(st).hud, false) << "the autosave writes what the page set";

    // The minimap size goes in steps of 10 and sets the height with it.
    Rect size = items_.at("##minimap_size");
    press_at(ImVec2(size.min.x + (size.max.x - size.min.x) * 0.23f, size.centre().y));
    EXPECT_EQ(std::fmod(st.minimap.width, 10.0f), 0.0f) << st.minimap.width;
    EXPECT_NE(st.minimap.width, 280.0f);
    EXPECT_EQ(st.minimap.height, st.minimap.width);

    // Live traffic off: the tracks and the answer waiting in the link go at once.
    st.traffic.tracks.resize(3);
    st.traffic_link->contacts = std::vector<vz::live::TrafficContact>(2);
    click("live traffic");
    EXPECT_FALSE(st.live_traffic_enabled->load());
    EXPECT_TRUE(st.traffic.tracks.empty());
    EXPECT_FALSE(st.traffic_link->contacts);
}

TEST_F(PausePages, ControlsPageShowsTheGamepadReadoutAndCentres) {
    page_ = main::pause_controls_page;
    auto& st = flight_.s;
    frame();
    EXPECT_FALSE(drew("Some keys have been moved: see Bindings."));
    EXPECT_FALSE(drew("GAMEPAD NOW")) << "no gamepad drives the screens";
    vz::bind::bind_key(st.bindings, "gear", *vz::bind::key_by_name("KeyK"));
    st.pad_drives_ui = true;
    st.pad.pad_controls.roll = -0.5;
    st.pad.pad_raw[0] = -0.47;
    st.pad.pad_triggers[0] = 0.25;
    st.pad.pad_raw[4] = 0.3;
    st.pad.pad_controls.pitch = 0.0005;
    st.pad.pad_raw[1] = 0.02;
    frame();
    EXPECT_TRUE(drew("Some keys have been moved: see Bindings."));
    EXPECT_TRUE(drew("GAMEPAD NOW"));
    EXPECT_TRUE(drew("-50%  (-0.47)"));
    EXPECT_TRUE(drew("+25%  (+0.30)"));
    EXPECT_TRUE(drew("+0%  (+0.02)"));
    click("centre gamepad");
    EXPECT_TRUE(st.pad.recentre_request);
    EXPECT_EQ(st.message.text, "Gamepad centred: its sticks and triggers as they rest now read 0.");
    EXPECT_DOUBLE_EQ(st.message.expiry, st.real_clock + 4);
    st.pad_drives_ui = false;
}

// Every text these pages translate has its French and Turkish entry, in every language and in
// the states that show more rows.
TEST_F(PausePages, EveryPageHasItsTranslations) {
    auto& st = flight_.s;
    st.bindings.axes[AxisAction::Pitch] = {"Desk Stick", vz::bind::DeviceId{9}, 0x30001, 1, 0.05f};
    st.bindings.buttons["gear"] = {"Desk Stick", vz::bind::DeviceId{9}, 0x120};
    vz::bind::bind_key(st.bindings, "gear", *vz::bind::key_by_name("KeyK"));
    std::set<std::string> keys;
    vz::menu::set_text_recorder([&](std::string_view k) { keys.insert(std::string(k)); });
    for (bool pad : {false, true}) {
        st.pad_drives_ui = pad;
        for (Language lang : {Language::English, Language::French, Language::Turkish}) {
            vz::set_language(lang);
            for (auto page : {main::settings_page, main::pause_graphics_page, main::pause_bindings_page, main::pause_controls_page}) {
                page_ = page;
                frame();
            }
            for (auto capture : {vz::bind::BindCapture{vz::bind::BindCapture::Kind::Axis, AxisAction::Roll, ""},
                                 vz::bind::BindCapture{vz::bind::BindCapture::Kind::Button, AxisAction::Pitch, "gear"},
                                 vz::bind::BindCapture{vz::bind::BindCapture::Kind::Key, AxisAction::Pitch, "gear"}}) {
                st.bindings.capture = capture;
                page_ = main::controls_page;
                frame();
            }
            st.bindings.capture = {};
            // The network check's rows, with and without a certificate failure.
            auto services = vz::net::connectivity_list(st.last_saved.services);
            for (bool certificate : {true, false}) {
                auto& rows = st.settings_pages.check_rows;
                rows = {{services[0].host, services[0].url, std::uint64_t{120}},
                        {services[1].host, services[1].url, vz::net::CheckFailure{vz::net::check::Timeout{}}},
                        {services[2].host, services[2].url, vz::net::CheckFailure{vz::net::check::Status{403}}},
                        {services[3].host, services[3].url, vz::net::CheckFailure{vz::net::check::Other{"refused"}}}};
                if (certificate) rows.push_back({services[4].host, services[4].url, vz::net::CheckFailure{vz::net::check::Certificate{}}});
                page_ = main::network_check_page;
                frame();
            }
            for (GraphicsLevel p : {GraphicsLevel::Low, GraphicsLevel::Medium, GraphicsLevel::High, GraphicsLevel::Ultra}) {
                vz::settings::apply_preset(st.graphics, p);
                page_ = main::graphics_page;
                frame();
            }
        }
    }
    st.pad_drives_ui = false;
    vz::menu::set_text_recorder(nullptr);
    EXPECT_TRUE(keys.contains("Reset all bindings"));
    EXPECT_TRUE(keys.contains("GAMEPAD NOW"));
    EXPECT_TRUE(keys.contains("Frame limit"));
    EXPECT_TRUE(keys.contains("no answer (blocked or slow)"));
    EXPECT_TRUE(keys.contains("Certificates: {}"));
    // French writes these as English does; the keys' names on the key caps pass unchanged.
    const std::set<std::string> same_fr = {"AXES", "Volume", "{:.0f}° vertical", "Ultra", "VSync"};
    const std::set<std::string> same_tr = {"Ultra", "{} FPS", "VSync"};
    std::set<std::string_view> key_names;
    for (const auto& sec : vz::menu::keyboard_sections())
        for (const auto& row : sec.rows) key_names.insert(row.control);
    std::vector<std::string> missing;
    for (const std::string& k : keys) {
        if (key_names.contains(k)) continue;
        if (!vz::i18n::lookup_fr(k) && !same_fr.contains(k)) missing.push_back("fr: " + k);
        if (!vz::i18n::lookup_tr(k) && !same_tr.contains(k)) missing.push_back("tr: " + k);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    // Every action label has its Turkish text.
    for (const auto& a : vz::bind::actions())
        EXPECT_TRUE(vz::i18n::lookup_tr(a.label_en)) << a.label_en;
}

}  // namespace
