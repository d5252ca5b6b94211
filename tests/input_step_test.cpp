// The input step: held keys into controls, bound controller axes and buttons, captures, device
// presets, the test hooks, and flying with keys pushed through SDL's event queue.
#include <gtest/gtest.h>

#include "input_fixture.h"

using namespace vz;
using bind::AxisAction;
using test::Flight;
using test::key;

namespace {

const bind::DeviceId stick_id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Binds an axis action to axis `code` of the test stick and gives the axis a value.
void bind_axis(bind::Bindings& b, AxisAction x, std::uint32_t code, float value, float sign = 1, float dead = 0.05f) {
    b.axes[x] = bind::AxisBinding{"Stick", stick_id, code, sign, dead};
    b.axis_values[{stick_id, code}] = value;
}

}  // namespace

TEST(InputStep, HeldKeysGiveTheContinuousControls) {
    struct Case {
        std::vector<const char*> keys;
        double pitch, roll, yaw, rate;
        bool brakes, boost, reversers;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 0, false, false, false},
        {{"KeyW", "KeyS"}, 0, 0, 0, 0, false, false, false},
        {{"KeyS"}, 1, 0, 0, 0, false, false, false},
        {{"ArrowUp", "KeyW"}, -1, 0, 0, 0, false, false, false},
        {{"KeyA", "ArrowRight"}, 0, 0, 0, 0, false, false, false},
        {{"KeyD", "KeyE"}, 0, 1, 1, 0, false, false, false},
        {{"ShiftRight", "ControlLeft"}, 0, 0, 0, 0, false, false, false},
        {{"ControlRight", "KeyQ"}, 0, 0, -1, -1, false, false, false},
        {{"KeyB", "Space", "KeyZ"}, 0, 0, 0, 0, true, true, true},
    };
    for (const Case& c : cases) {
        Flight f;
        for (const char* k : c.keys) f.s.held_keys.insert(key(k));
        plane::ControlInputs in = main::gamepad_frame(f.s, 1.0 / 60);
        std::string what = c.keys.empty() ? "none" : c.keys[0];
        EXPECT_EQ(in.pitch, c.pitch) << what;
        EXPECT_EQ(in.roll, c.roll) << what;
        EXPECT_EQ(in.yaw, c.yaw) << what;
        EXPECT_EQ(in.throttle_rate, c.rate) << what;
        EXPECT_EQ(in.brakes, c.brakes) << what;
        EXPECT_EQ(in.boost, c.boost) << what;
        EXPECT_EQ(in.reversers, c.reversers) << what;
        EXPECT_EQ(in.throttle_mode, 0u) << what;  // rate mode without a lever
    }
}

TEST(InputStep, HeldKeysMoveTrimMixtureHeadingBugAndCourse) {
    Flight f("c172");
    f.s.held_keys = {key("Numpad1"), key("PageDown"), key("Minus"), key("BracketRight")};
    f.a().mixture = 0.5;
    f.s.autopilot.heading_bug = 1;
    f.s.radios.obs = 355;
    double trim = f.a().trim_alpha;
    main::gamepad_frame(f.s, 0.1);
    EXPECT_DOUBLE_EQ(f.a().trim_alpha, trim + 0.0035);
    EXPECT_DOUBLE_EQ(f.a().mixture, 0.45);
    EXPECT_DOUBLE_EQ(f.s.autopilot.heading_bug, 359);
    EXPECT_DOUBLE_EQ(f.s.radios.obs, 357);
    // Trim stops at its limit; a jet has no mixture lever.
    main::gamepad_frame(f.s, 1000);
    EXPECT_DOUBLE_EQ(f.a().trim_alpha, 0.24);
    Flight jet("fa18");
    jet.s.held_keys = {key("PageDown")};
    double m = jet.a().mixture;
    main::gamepad_frame(jet.s, 1);
    EXPECT_EQ(jet.a().mixture, m);
    // No trim with the pause menu open.
    f.s.pause_menu_open = true;
    f.s.held_keys = {key("Numpad7")};
    main::gamepad_frame(f.s, 1);
    EXPECT_DOUBLE_EQ(f.a().trim_alpha, 0.24);
}

TEST(InputStep, AxisValueDeadZonesAndLevers) {
    struct Case {
        AxisAction x;
        float value, sign, dead;
        double expect;
    };
    const Case cases[] = {
        {AxisAction::Pitch, 0.04f, 1, 0.05f, 0.0},
        {AxisAction::Pitch, 0.5f, 1, 0.05f, (0.5 - 0.05) / 0.95},
        {AxisAction::Roll, -0.5f, 1, 0.05f, -(0.5 - 0.05) / 0.95},
        {AxisAction::Rudder, 0.5f, -1, 0.05f, -(0.5 - 0.05) / 0.95},
        {AxisAction::Pitch, 0.9f, 1, 0.9f, (0.9 - 0.5) / 0.5},  // the dead zone is at most 0.5
        {AxisAction::Throttle, -1.0f, 1, 0.02f, 0.0},
        {AxisAction::Throttle, 1.0f, 1, 0.02f, 1.0},
        {AxisAction::Throttle, -1.0f, -1, 0.02f, 1.0},  // a reversed lever reads 1 where it read 0
        {AxisAction::BrakeLeft, 0.0f, 1, 0.02f, (0.5 - 0.02) / 0.98},
    };
    for (const Case& c : cases) {
        bind::Bindings b;
        bind_axis(b, c.x, 0x30001, c.value, c.sign, c.dead);
        auto v = main::pad_axis_value(b, c.x);
        ASSERT_TRUE(v.has_value());
        EXPECT_NEAR(*v, c.expect, 1e-6) << bind::axis_ids[static_cast<int>(c.x)] << " " << c.value;
    }
    bind::Bindings b;
    EXPECT_FALSE(main::pad_axis_value(b, AxisAction::Pitch));  // not bound
    b.axes[AxisAction::Pitch] = bind::AxisBinding{"Stick", stick_id, 0x30001, 1, 0.05f};
    EXPECT_FALSE(main::pad_axis_value(b, AxisAction::Pitch));  // bound, never moved
}

TEST(InputStep, BoundAxesAddToTheKeys) {
    Flight f;
    bind_axis(f.s.bindings, AxisAction::Pitch, 0x30001, 0.5f, 1, 0);
    f.s.held_keys = {key("KeyW")};
    plane::ControlInputs in = main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_DOUBLE_EQ(in.pitch, -0.5);
    // Toe brakes count from 0.3.
    for (auto [v, brakes] : {std::pair{0.35, true}, std::pair{0.25, false}}) {
        Flight g;
        float raw = static_cast<float>(v * 2 - 1);  // the lever reads (raw + 1) / 2
        bind_axis(g.s.bindings, AxisAction::BrakeRight, 0x30002, raw, 1, 0);
        EXPECT_EQ(main::gamepad_frame(g.s, 1.0 / 60).brakes, brakes) << v;
    }
}

TEST(InputStep, ThrottleLeverAndTheToolServersOverride) {
    Flight f;
    bind_axis(f.s.bindings, AxisAction::Throttle, 0x30006, 0.4f * 2 - 1, 1, 0);
    f.s.throttle_override = 0.7;
    plane::ControlInputs in = main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_EQ(in.throttle_mode, 1u);
    EXPECT_DOUBLE_EQ(in.throttle, 0.7);
    // A small wobble keeps the override; a real move hands the lever back.
    f.s.bindings.axis_values[{stick_id, 0x30006}] = 0.41f * 2 - 1;
    EXPECT_DOUBLE_EQ(main::gamepad_frame(f.s, 1.0 / 60).throttle, 0.7);
    f.s.bindings.axis_values[{stick_id, 0x30006}] = 0.45f * 2 - 1;
    in = main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_NEAR(in.throttle, 0.45, 1e-6);
    EXPECT_FALSE(f.s.throttle_override);
    // The throttle keys end an override too, and give rate mode.
    f.s.throttle_override = 0.7;
    f.s.held_keys = {key("ShiftLeft")};
    in = main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_EQ(in.throttle_mode, 0u);
    EXPECT_FALSE(f.s.throttle_override);
}

TEST(InputStep, BoundButtonsActAsTheirActionsKeys) {
    Flight f("fa18");
    bind::Bindings& b = f.s.bindings;
    b.buttons["gear"] = bind::ButtonBinding{"Stick", stick_id, 0x10124};
    b.buttons["throttle_up"] = bind::ButtonBinding{"Stick", stick_id, 0x10125};
    bool gear = f.a().gear_down_cmd;
    b.pending_buttons = {{"gear", true}, {"throttle_up", true}, {"no_such_action", true}};
    main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_EQ(f.a().gear_down_cmd, !gear);
    EXPECT_TRUE(b.pending_buttons.empty());
    // The held button works the throttle from the next frame, until it is released.
    EXPECT_EQ(main::gamepad_frame(f.s, 1.0 / 60).throttle_rate, 1.0);
    EXPECT_EQ(f.a().gear_down_cmd, !gear);  // once per press
    b.pending_buttons = {{"throttle_up", false}};
    main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_EQ(main::gamepad_frame(f.s, 1.0 / 60).throttle_rate, 0.0);
    // In the menus a button bound to the pause menu does not end the program.
    f.s.flying = false;
    b.pending_buttons = {{"pause_menu", true}};
    main::gamepad_frame(f.s, 1.0 / 60);
    EXPECT_FALSE(f.s.exit_request);
}

TEST(InputStep, TimedHooks) {
    Flight f("starship", std::nullopt);
    f.s.boost_at = 1.0;
    f.s.stage_at = 2.0;
    f.s.engine_group_hook = 1;
    f.a().held = true;
    plane::ControlInputs in = main::gamepad_frame(f.s, 0.5);
    EXPECT_FALSE(in.boost);
    EXPECT_TRUE(f.s.engine_group_hook);  // waits for the release from the pad
    f.a().held = false;
    f.s.wall_clock = 1.5;
    in = main::gamepad_frame(f.s, 0.5);
    EXPECT_TRUE(in.boost);
    EXPECT_EQ(in.throttle_rate, 1.0);
    EXPECT_EQ(f.a().engine_group, 1u);
    EXPECT_FALSE(f.s.engine_group_hook);
    EXPECT_FALSE(f.a().stage_request);
    f.s.wall_clock = 2.5;
    main::gamepad_frame(f.s, 0.5);
    EXPECT_TRUE(f.a().stage_request);
    EXPECT_FALSE(f.s.stage_at);
}

// Keys pushed through SDL's own queue and handled by the event handler fly the aircraft.
TEST(InputStep, FlyingWithKeysThroughTheEventQueue) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    Flight f("c172");
    auto push = [](SDL_Scancode sc, bool down) {
        SDL_Event e = test::key_event(sc, down);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    auto drain = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) main::handle_event(f.app, e);
    };
    double lever = f.a().throttle_lever;
    push(SDL_SCANCODE_S, true);       // stick back
    push(SDL_SCANCODE_LSHIFT, true);  // throttle up
    push(SDL_SCANCODE_E, true);       // right rudder
    drain();
    f.run(0.5);
    EXPECT_GT(f.a().pitch_cmd, 0.5);
    EXPECT_GT(f.a().yaw_cmd, 0.5);
    EXPECT_GT(f.a().throttle_lever, lever + 0.2);
    push(SDL_SCANCODE_S, false);
    push(SDL_SCANCODE_LSHIFT, false);
    push(SDL_SCANCODE_E, false);
    push(SDL_SCANCODE_D, true);  // roll right
    drain();
    double held_lever = f.a().throttle_lever;
    f.run(0.5);
    EXPECT_NEAR(f.a().pitch_cmd, 0.0, 0.05);
    EXPECT_GT(f.a().roll_cmd, 0.5);
    EXPECT_DOUBLE_EQ(f.a().throttle_lever, held_lever);
    push(SDL_SCANCODE_D, false);
    drain();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
