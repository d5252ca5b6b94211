#include "main/scene/cockpit_view.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"
#include "main/app.h"
#include "core/sky.h"
#include "render/skyvis.h"

namespace vz::main {

std::optional<std::array<float, 3>> cabin_eye(const aircraft::Spec& spec) {
    if (!spec.eye_point) return std::nullopt;
    return std::array<float, 3>{(*spec.eye_point)[0], (*spec.eye_point)[1], (*spec.eye_point)[2]};
}

bool has_cabin(const AppState& s) { return s.flight.spec && cabin_eye(*s.flight.spec); }

void update_cockpit_exposure(AppState& s, double dt) {
    const aircraft::Spec* spec = s.flight.spec;
    if (s.camera != 1 || !s.flying || !spec || !spec->view_blocked || !has_cabin(s) || !s.flight.aircraft) return;
    const auto eye = *cabin_eye(*spec);
    const std::vector<float>* table = skyvis::table_for(spec->id, spec->view_blocked, eye);
    if (!table) return;
    using plane::V3;
    CameraState& c = s.camera_state;
    // The view as the smoothed look turns it.
    const double cy = std::cos(c.look_yaw), sy = std::sin(c.look_yaw), cp = std::cos(c.look_pitch), sp = std::sin(c.look_pitch);
    const V3 fwd{sy * cp, -sp, -cy * cp};
    const V3 right = plane::normalize(plane::cross(fwd, V3{0, 1, 0}));
    const V3 up = plane::cross(right, fwd);
    // Seven across by nine up, over 90 % of the view's height each way, the middle weighted most.
    const double spread = 0.9 * std::tan(s.cockpit_fov / s.cockpit_zoom * geo::deg / 2);
    double sum = 0, weights = 0;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double x = i / 3.0 - 1, y = j / 4.0 - 1;
            const V3 d = plane::normalize(fwd + right * (x * spread) + up * (y * spread));
            const double w = 1 - 0.3 * (x * x + y * y);
            sum += w * skyvis::lookup(*table, {d.x, d.y, d.z});
            weights += w;
        }
    c.blocked_share = static_cast<float>(sum / weights);
    const plane::AircraftState& a = *s.flight.aircraft;
    const V3 sun = sky::sun_and_moon(s.time_of_day, s.day_of_year, s.weather.moon_age).sun;
    const double day = std::clamp((plane::dot(sun, plane::normalize(a.position)) + 0.2) / 0.4, 0.0, 1.0);
    c.exposure = static_cast<float>(ease_cockpit_exposure(c.exposure, cockpit_exposure_target(day, c.blocked_share), dt));
}

double cockpit_exposure_target(double day, double blocked) { return (1.3 * blocked - 0.12) * (0.55 * day + 0.45); }

double ease_cockpit_exposure(double kept, double target, double dt) {
    // A view turning to the bright sky is exposed down faster than a dark one is exposed up.
    const double rate = target > kept ? 1.4 : 3.5;
    return kept + (target - kept) * (1 - std::exp(-rate * dt));
}

bool cockpit_exposure_applies(const AppState& s) {
    return s.flying && !s.crashed && s.camera == 1 && has_cabin(s) && s.flight.spec->view_blocked;
}

double further_exposure_stops(const AppState& s) {
    return cockpit_exposure_applies(s) ? static_cast<double>(s.camera_state.exposure) : 0.0;
}

}  // namespace vz::main
