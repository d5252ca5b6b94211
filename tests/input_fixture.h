#pragma once
// A flight in a running state without window or renderer: keys go through the event handler,
// frames run the input step, the simulated step and the fixed steps.
#include <SDL.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/frame/flight.h"

namespace vz::test {

inline SDL_Event key_event(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    return e;
}

inline bind::KeyCode key(const char* name) { return *bind::key_by_name(name); }

struct Flight {
    main::App app;
    main::AppState& s;

    // Flying at `alt` metres, or standing on the ground when alt is none.
    explicit Flight(const char* type = "c172", std::optional<double> alt = 1000.0)
        : s(*(app.state = std::make_unique<main::AppState>())) {
        set_language(Language::English);
        main::StartConfig c;
        c.aircraft = type;
        if (alt) c.alt = *alt;
        else c.agl = 0;
        main::start_aircraft(s, c);
        // The menu's start point is where the flight was placed, as at the program's start.
        s.menu.start_point = std::pair{c.lat, c.lon};
        s.flying = true;
    }
    plane::AircraftState& a() { return *s.flight.aircraft; }

    void press(SDL_Scancode sc, bool repeat = false) { main::handle_event(app, key_event(sc, true, repeat)); }
    void release(SDL_Scancode sc) { main::handle_event(app, key_event(sc, false)); }
    void tap(SDL_Scancode sc) {
        press(sc);
        release(sc);
    }

    // One frame of `dt` seconds: the controls of the frame, then the flight.
    const plane::ControlInputs& frame(double dt = 1.0 / 60.0) {
        s.frame_dt = s.real_dt = dt;
        s.wall_clock += dt;
        s.real_clock += dt;
        s.flight.controls = main::gamepad_frame(s, dt);
        main::simulated_step(s);
        main::fixed_step_loop(s);
        return s.flight.controls;
    }
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0; t < seconds - 1e-9; t += dt) frame(dt);
    }
};

}  // namespace vz::test
