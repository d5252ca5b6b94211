// Pilot commands that act on the aircraft state directly.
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

}  // namespace vz::plane
