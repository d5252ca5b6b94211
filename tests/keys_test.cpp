// The event handler's keyboard routing: bindings, key capture, held keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include "main/app.h"

using namespace vz;

namespace {

SDL_Event key_event(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    return e;
}

struct Fixture {
    main::App app;
    main::AppState& s;
    Fixture() : s(*(app.state = std::make_unique<main::AppState>())) { s.flying = true; }
    void press(SDL_Scancode sc, bool repeat = false) { main::handle_event(app, key_event(sc, true, repeat)); }
    void release(SDL_Scancode sc) { main::handle_event(app, key_event(sc, false)); }
};

bind::KeyCode key(const char* name) { return *bind::key_by_name(name); }

}  // namespace

TEST(Keys, HeldKeysAreDefaultKeysOfTheBoundAction) {
    Fixture f;
    bind::bind_key(f.s.bindings, "throttle_up", key("KeyK"));
    f.press(SDL_SCANCODE_K);
    EXPECT_TRUE(f.s.held_keys.contains(key("ShiftLeft")));
    f.press(SDL_SCANCODE_LSHIFT);  // its old default now does nothing
    EXPECT_EQ(f.s.held_keys.size(), 1u);
    f.release(SDL_SCANCODE_K);
    EXPECT_TRUE(f.s.held_keys.empty());
}

TEST(Keys, CommandRunsOnceForAHeldKeyButF11TogglesThePanel) {
    Fixture f;
    f.press(SDL_SCANCODE_F11);
    EXPECT_TRUE(f.s.panel_wanted);
    f.press(SDL_SCANCODE_F11, true);  // automatic repeat: no second toggle
    EXPECT_TRUE(f.s.panel_wanted);
    f.release(SDL_SCANCODE_F11);
    f.press(SDL_SCANCODE_F11);
    EXPECT_FALSE(f.s.panel_wanted);
}

TEST(Keys, GoToEntryKeepsLettersFromTheCommands) {
    Fixture f;
    f.s.goto_input_open = true;
    f.press(SDL_SCANCODE_F11);
    EXPECT_FALSE(f.s.panel_wanted);
    EXPECT_TRUE(f.s.held_keys.empty());
}

TEST(Keys, KeyCaptureBindsABindableKeyAndIgnoresOthers) {
    Fixture f;
    f.s.held_keys.insert(key("KeyW"));
    f.s.bindings.capture = {bind::BindCapture::Kind::Key, bind::AxisAction::Pitch, "gear"};
    f.press(SDL_SCANCODE_F1);  // not bindable: the capture goes on
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::Key);
    EXPECT_TRUE(f.s.held_keys.empty());
    f.press(SDL_SCANCODE_J);
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::None);
    EXPECT_EQ(bind::translate_key(f.s.bindings, key("KeyJ")), key("KeyL"));
    // Escape ends a capture without binding.
    f.s.bindings.capture = {bind::BindCapture::Kind::Key, bind::AxisAction::Pitch, "camera"};
    f.press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::None);
    EXPECT_FALSE(f.s.bindings.keys.contains("camera"));
}
