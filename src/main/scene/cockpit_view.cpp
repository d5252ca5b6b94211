#include "main/scene/cockpit_view.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"
#include "main/app.h"
#include "core/sky.h"
#include "render/render.h"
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
    const double fov_y = s.cockpit_fov / s.cockpit_zoom * geo::deg;
    const double aspect = s.renderer && s.renderer->height > 0 ? static_cast<double>(s.renderer->width) / s.renderer->height : 16.0 / 9.0;
    const double ty = 0.9 * std::tan(fov_y / 2), tx = 0.9 * std::tan(fov_y / 2) * aspect;
    double sum = 0, weights = 0;
    // Nine across by seven up, over 90 % of the view, the middle weighted most.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double x = i / 4.0 - 1, y = j / 3.0 - 1;
            const V3 d = plane::normalize(fwd + right * (x * tx) + up * (y * ty));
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

double cockpit_exposure_target(double day, double blocked) { return (0.55 * day + 0.45) * (0.55 * blocked + 0.45); }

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
