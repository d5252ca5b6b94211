// The keyboard commands: dispatch through the bindings, the screens' order of Escape, the
// aircraft commands and the time rate.
#include <gtest/gtest.h>

#include "input_fixture.h"

using namespace vz;
using test::Flight;
using test::key;

namespace {

// Where time acceleration is allowed: high up with the autopilot on.
void allow_acceleration(Flight& f) {
    f.tap(SDL_SCANCODE_F5);  // autopilot on
    ASSERT_TRUE(f.s.autopilot.engaged) << f.s.message.text;
    ASSERT_GE(main::altimeter_reading(f.s).height_above_ground_m, 914.4);
}

}  // namespace

TEST(InputCommands, ReboundGearFollowsItsNewKeyOnly) {
    Flight f("fa18");
    bool down = f.a().gear_down_cmd;
    bind::bind_key(f.s.bindings, "gear", key("KeyW"));
    f.tap(SDL_SCANCODE_W);
    EXPECT_EQ(f.a().gear_down_cmd, !down);
    f.tap(SDL_SCANCODE_L);  // its old key now does nothing
    EXPECT_EQ(f.a().gear_down_cmd, !down);
    EXPECT_TRUE(f.s.held_keys.empty());
}

TEST(InputCommands, GearStaysDownOnTheGroundAndFixedGearNeverMoves) {
    Flight ground("fa18", std::nullopt);
    ASSERT_TRUE(ground.a().on_ground);
    ASSERT_TRUE(ground.a().gear_down_cmd);
    ground.tap(SDL_SCANCODE_L);
    EXPECT_TRUE(ground.a().gear_down_cmd);

    Flight fixed("dr400");
    bool before = fixed.a().gear_down_cmd;
    fixed.tap(SDL_SCANCODE_L);
    EXPECT_EQ(fixed.a().gear_down_cmd, before);
}

TEST(InputCommands, FlapsStopAtTheLastDetentAndAtZero) {
    Flight f("c172");  // four detents
    for (int i = 0; i < 5; ++i) f.tap(SDL_SCANCODE_F);
    EXPECT_EQ(f.a().flap_notch, 3);
    for (int i = 0; i < 5; ++i) f.tap(SDL_SCANCODE_V);
    EXPECT_EQ(f.a().flap_notch, 0);
    // A held key runs its command once, however long it repeats.
    f.press(SDL_SCANCODE_F);
    f.press(SDL_SCANCODE_F, true);
    f.press(SDL_SCANCODE_F, true);
    EXPECT_EQ(f.a().flap_notch, 1);
}

TEST(InputCommands, CameraKeyVisitsTheSecondSeatOfTwoSeaters) {
    Flight f("f4");
    f.s.camera = 1;
    struct Seen { std::uint8_t camera; bool second; };
    std::vector<Seen> expect = {{1, true}, {0, false}, {1, false}, {1, true}};
    for (const Seen& e : expect) {
        f.tap(SDL_SCANCODE_C);
        EXPECT_EQ(f.s.camera, e.camera);
        EXPECT_EQ(f.s.second_seat, e.second);
    }
    Flight single("c172");
    single.s.camera = 1;
    single.tap(SDL_SCANCODE_C);
    EXPECT_EQ(single.s.camera, 0);
    EXPECT_FALSE(single.s.second_seat);
}

TEST(InputCommands, EscapeClosesTheKeyListBeforeOpeningThePauseMenu) {
    Flight f;
    f.s.keys_help_open = true;
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(f.s.keys_help_open);
    EXPECT_FALSE(f.s.pause_menu_open);
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(f.s.pause_menu_open);
    EXPECT_TRUE(f.s.pause_menu_nav);
    // With the menu open the other keys do nothing and the simulation holds.
    f.tap(SDL_SCANCODE_F);
    EXPECT_EQ(f.a().flap_notch, 0);
    f.frame();
    EXPECT_EQ(f.s.sim_dt, 0.0);
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(f.s.pause_menu_open);
    EXPECT_FALSE(f.s.pause_menu_nav);
}

TEST(InputCommands, TimeRateDoublesUpToSixteenThenFallsBack) {
    Flight f("c172", 2000.0);
    allow_acceleration(f);
    std::vector<std::pair<double, std::string>> expect = {
        {2, "Time x2 (F10: faster, back to x1 after x16)"}, {4, "Time x4 (F10: faster, back to x1 after x16)"},
        {8, "Time x8 (F10: faster, back to x1 after x16)"}, {16, "Time x16 (F10: faster, back to x1 after x16)"},
        {1, "Time x1"},
    };
    for (const auto& [rate, text] : expect) {
        f.tap(SDL_SCANCODE_F10);
        EXPECT_EQ(f.s.time_rate, rate);
        EXPECT_EQ(f.s.message.text, text);
        EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 3);
    }
    // The steps of a frame follow the rate.
    f.tap(SDL_SCANCODE_F10);
    f.tap(SDL_SCANCODE_F10);
    f.frame(0.05);
    EXPECT_NEAR(f.s.steps_this_frame, 36, 1);  // 0.2 s of flight at x4
}

TEST(InputCommands, TimeRateRefusalsGiveTheirReason) {
    struct Case {
        const char* what;
        std::optional<double> alt;
        bool autopilot;
        Language lang;
        const char* text;
    };
    const Case cases[] = {
        {"on the ground", std::nullopt, true, Language::English,
         "Time acceleration: only in the air with the autopilot on"},
        {"autopilot off", 2000.0, false, Language::French,
         "Accélération du temps : seulement en vol, pilote automatique engagé"},
        {"low", 900.0, true, Language::English, "Time acceleration: only 3000 ft or more above the ground"},
        {"low, Turkish", 900.0, true, Language::Turkish, "Zaman hızlandırma: yalnız yerden en az 3000 ft yüksekte"},
    };
    for (const Case& c : cases) {
        Flight f("c172", c.alt);
        set_language(c.lang);
        f.s.autopilot.engaged = c.autopilot;
        f.s.time_rate = 1;
        f.tap(SDL_SCANCODE_F10);
        EXPECT_EQ(f.s.time_rate, 1.0) << c.what;
        EXPECT_EQ(f.s.message.text, c.text) << c.what;
        EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 4) << c.what;
    }
    set_language(Language::English);
}

TEST(InputCommands, RefusalHeightLimitIsInclusive) {
    Flight f("c172", 914.4 + 1.0);
    f.s.autopilot.engaged = true;
    // Move the aircraft to exactly the limit, then a hair under it.
    auto place = [&](double h) {
        plane::V3 p = f.a().position;
        f.a().position = p * ((6371008.8 + h) / plane::length(p));
    };
    place(914.4);
    EXPECT_FALSE(main::time_rate_refusal(f.s).has_value());
    place(914.39);
    EXPECT_TRUE(main::time_rate_refusal(f.s).has_value());
}

TEST(InputCommands, EngineShutDownAndStart) {
    Flight f("c172");
    ASSERT_TRUE(f.a().engine_running);
    f.a().throttle_lever = 0.8;
    f.tap(SDL_SCANCODE_F4);
    EXPECT_EQ(f.a().mixture, 0.0);
    EXPECT_FALSE(f.a().starter_engaged);
    EXPECT_EQ(f.s.message.text, "Engine shut down");
    f.a().engine_running = false;  // the engine has stopped
    f.tap(SDL_SCANCODE_F4);
    EXPECT_EQ(f.a().mixture, 1.0);
    EXPECT_TRUE(f.a().engine_on);
    EXPECT_TRUE(f.a().master_switch);
    EXPECT_DOUBLE_EQ(f.a().throttle_lever, 0.1);
    EXPECT_DOUBLE_EQ(f.a().starter_timer, 8.0);
    EXPECT_EQ(f.s.message.text, "Starting the engine…");

    Flight jet("fa18");
    jet.a().engine_running = false;
    jet.tap(SDL_SCANCODE_F4);
    EXPECT_DOUBLE_EQ(jet.a().starter_timer, 120.0);
    EXPECT_TRUE(jet.a().starter_engaged);
    jet.tap(SDL_SCANCODE_F4);  // cranking counts as running: shut down
    EXPECT_FALSE(jet.a().engine_on);
}

TEST(InputCommands, SwitchesReportInTheirWords) {
    struct Case {
        const char* type;
        SDL_Scancode key;
        Language lang;
        const char* text;
    };
    const Case cases[] = {
        {"c172", SDL_SCANCODE_I, Language::English, "Magnetos off"},
        {"fa18", SDL_SCANCODE_I, Language::English, "Fuel control switches: CUTOFF"},
        {"c172", SDL_SCANCODE_INSERT, Language::French, "Batterie (master) sur OFF"},
        {"c172", SDL_SCANCODE_PERIOD, Language::Turkish, "Park freni çekildi"},
        {"c172", SDL_SCANCODE_U, Language::English, "Sound off"},
        {"fa18", SDL_SCANCODE_O, Language::English, "Starters engaged"},
        {"c172", SDL_SCANCODE_X, Language::English, "Altimeter set to the QNH, 1013 hPa"},
        {"c172", SDL_SCANCODE_F11, Language::English, "Instrument panel window opened (F11 closes it)"},
        {"c172", SDL_SCANCODE_3, Language::English, "No missiles on this aircraft"},
        {"c172", SDL_SCANCODE_F5, Language::French, "Pilote automatique engagé"},
        {"c172", SDL_SCANCODE_0, Language::English, "Selected altitude 100 ft"},
    };
    for (const Case& c : cases) {
        Flight f(c.type);
        set_language(c.lang);
        f.tap(c.key);
        EXPECT_EQ(f.s.message.text, c.text) << c.type << " " << SDL_GetScancodeName(c.key);
    }
    set_language(Language::English);
}

TEST(InputCommands, KeyOStartsOnlyJets) {
    Flight f("c172");
    f.tap(SDL_SCANCODE_O);
    EXPECT_FALSE(f.a().starter_engaged);
    EXPECT_TRUE(f.s.message.text.empty());
}

TEST(InputCommands, DragChuteStreamsOnceAndSpeedBrakeToggles) {
    Flight sr("sr71");
    sr.tap(SDL_SCANCODE_SLASH);
    EXPECT_EQ(sr.a().drag_device_cmd, 1.0);
    sr.tap(SDL_SCANCODE_SLASH);  // released
    EXPECT_EQ(sr.a().drag_device_cmd, 0.0);
    EXPECT_TRUE(sr.a().chute_spent);
    sr.tap(SDL_SCANCODE_SLASH);  // spent: nothing
    EXPECT_EQ(sr.a().drag_device_cmd, 0.0);

    Flight jumbo("b747");
    jumbo.tap(SDL_SCANCODE_SLASH);
    EXPECT_EQ(jumbo.a().drag_device_cmd, 0.5);
    jumbo.tap(SDL_SCANCODE_SLASH);
    EXPECT_EQ(jumbo.a().drag_device_cmd, 0.0);

    Flight light("c172");
    light.tap(SDL_SCANCODE_SLASH);
    EXPECT_EQ(light.a().drag_device_cmd, 0.0);
}

TEST(InputCommands, CrashedAircraftIgnoresItsCommands) {
    Flight f("fa18");
    f.s.crashed = true;
    bool gear = f.a().gear_down_cmd;
    f.tap(SDL_SCANCODE_F);
    f.tap(SDL_SCANCODE_L);
    f.tap(SDL_SCANCODE_SLASH);
    EXPECT_EQ(f.a().flap_notch, 0);
    EXPECT_EQ(f.a().gear_down_cmd, gear);
    EXPECT_EQ(f.a().drag_device_cmd, 0.0);
    // Respawn brings a fresh aircraft 420 m above the ground under the crash.
    f.s.flight.crash = plane::CrashReport{};
    f.s.flight.crash->position = f.a().position;
    f.tap(SDL_SCANCODE_R);
    EXPECT_FALSE(f.s.crashed);
    EXPECT_NEAR(main::altimeter_reading(f.s).height_above_ground_m, 420.0, 1e-6);
}

TEST(InputCommands, TimeOfDayStepsWrapAndStopTheRealClock) {
    Flight f;
    f.s.weather.real_time = true;
    f.s.time_of_day = 23.75;
    f.tap(SDL_SCANCODE_T);
    EXPECT_DOUBLE_EQ(f.s.time_of_day, 0.25);
    EXPECT_FALSE(f.s.weather.real_time);
    f.tap(SDL_SCANCODE_Y);
    f.tap(SDL_SCANCODE_Y);
    EXPECT_DOUBLE_EQ(f.s.time_of_day, 23.25);
}

TEST(InputCommands, CloudKeysStayWithinTheCover) {
    Flight f;
    f.s.weather.cloud_cover = 0.95f;
    f.tap(SDL_SCANCODE_N);
    EXPECT_FLOAT_EQ(f.s.weather.cloud_cover, 1.0f);
    f.s.weather.cloud_cover = 0.05f;
    f.tap(SDL_SCANCODE_M);
    EXPECT_FLOAT_EQ(f.s.weather.cloud_cover, 0.0f);
}

TEST(InputCommands, ScreenshotGoesToTheHeadOfTheQueue) {
    Flight f;
    f.s.screenshot_queue.push_back("later.png");
    f.s.frame_counter = 42;
    f.tap(SDL_SCANCODE_F12);
    ASSERT_EQ(f.s.screenshot_queue.size(), 2u);
    EXPECT_EQ(f.s.screenshot_queue.front(), "screenshot-42.png");
}

TEST(InputCommands, StartMenuStartsTheFlightOrLeaves) {
    Flight f;
    f.s.flying = false;
    f.tap(SDL_SCANCODE_F);  // no flight commands in the menu
    EXPECT_EQ(f.a().flap_notch, 0);
    auto start = f.s.menu.start_point;
    f.s.menu.start_point.reset();
    f.tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(f.s.flying) << "no start point chosen yet";
    f.s.menu.start_point = start;
    f.tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(f.s.flying);
    f.s.flying = false;
    f.s.menu.settings_open = true;
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(f.s.menu.settings_open);
    EXPECT_FALSE(f.s.exit_request);
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(f.s.exit_request);
}

TEST(InputCommands, RocketStagingAndEngineGroups) {
    Flight f("starship");
    f.tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_TRUE(f.a().stage_request);
    std::uint64_t g = f.a().engine_group;
    f.tap(SDL_SCANCODE_1);
    EXPECT_NE(f.a().engine_group, g);
    EXPECT_EQ(f.s.message.text.rfind("Engines: ", 0), 0u) << f.s.message.text;

    Flight plane("c172");
    plane.tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_FALSE(plane.a().stage_request);
}

TEST(InputCommands, WeaponKeysWithoutStationsSayThereAreNoMissiles) {
    struct Case {
        const char* type;
        Language lang;
        const char* text;
    };
    const Case cases[] = {
        {"c172", Language::English, "No missiles on this aircraft"},
        {"f22", Language::French, "Pas de missiles sur cet avion"},
        {"starship", Language::Turkish, "Bu uçakta füze yok"},
    };
    for (const Case& c : cases) {
        for (SDL_Scancode sc : {SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5}) {
            Flight f(c.type);
            set_language(c.lang);
            f.tap(sc);
            EXPECT_EQ(f.s.message.text, c.text) << c.type;
            EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 3);
        }
    }
    set_language(Language::English);
}

TEST(InputCommands, TheFightersWeaponKeysArmAndAskForALockAndAShot) {
    Flight f("fa18");
    set_language(Language::French);
    f.tap(SDL_SCANCODE_3);
    EXPECT_EQ(f.s.message.text, "Armement maître sur ON");
    EXPECT_TRUE(f.s.weapons.state.master_arm);
    set_language(Language::English);
    f.tap(SDL_SCANCODE_3);
    EXPECT_EQ(f.s.message.text, "Master arm off");
    EXPECT_FALSE(f.s.weapons.state.master_arm);
    // The lock and fire keys leave the message as it is for another 3 s and set their requests.
    f.s.real_clock += 1;
    f.tap(SDL_SCANCODE_4);
    EXPECT_TRUE(f.s.weapons.state.lock_request);
    EXPECT_EQ(f.s.message.text, "Master arm off");
    EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 3);
    f.tap(SDL_SCANCODE_5);
    EXPECT_TRUE(f.s.weapons.state.fire_request);
}
