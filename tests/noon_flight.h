#pragma once
// A running state flying the type `alias` at noon in March, 450 m up at 50 m/s, with the Low
// preset and no anti-aliasing jitter: the still frame the renderer's picture tests draw.
#include "aircraft/aircraft.h"
#include "main/app.h"
#include "plane/plane.h"
#include "settings.h"

namespace vz::test {

inline void noon_flight(main::AppState& s, const char* alias) {
    s.flying = true;
    s.time_of_day = 12;
    s.day_of_year = 80;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.taa = false;
    s.flight.spec = aircraft::find_spec(alias);
    if (s.flight.spec != nullptr) s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
}

}  // namespace vz::test
