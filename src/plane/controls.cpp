// Pilot commands that act on the aircraft state directly.
#include <algorithm>

#include "plane/plane.h"

namespace vz::plane {

void toggle_chute_or_airbrake(AircraftState& s) {
    const aircraft::Spec& sp = *s.spec;
    if (sp.drag_chute) {
        if (s.drag_device_cmd > 0) {
            // Released: a chute once let go cannot be streamed again.
            s.drag_device_cmd = 0;
            s.drag_device = 0;
            s.chute_spent = true;
        } else if (!s.chute_spent) {
            s.drag_device_cmd = 1.0;
        }
    } else if (sp.cd_spoiler > 0) {
        s.drag_device_cmd = s.drag_device_cmd > 0 ? 0.0 : 0.5;
    }
}

void begin_engine_start(AircraftState& s) {
    bool jet = s.spec->is_jet();
    s.mixture = 1.0;
    s.engine_on = true;
    s.master_switch = true;
    s.throttle_lever = std::min(s.throttle_lever, 0.1);
    s.starter_timer = jet ? 120.0 : 8.0;
    if (jet) s.starter_engaged = true;
}

void begin_engine_shutdown(AircraftState& s) {
    // A jet loses its fuel control, a piston its mixture (idle cut-off).
    if (s.spec->is_jet()) s.engine_on = false;
    else s.mixture = 0;
    s.starter_timer = 0;
    s.starter_engaged = false;
}

}  // namespace vz::plane
