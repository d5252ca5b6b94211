#pragma once
// The frame's camera: the globe in the menu; in flight the pilot's eye in the cockpit, whose
// look and head follow the controls smoothly, or the chase boom behind the aircraft, which
// follows the flight path and swings round what stands in its way; after a crash an orbit of
// the site that pulls back while the wreck burns.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/vec3.h"

namespace vz::main {

struct AppState;

// What the camera keeps from frame to frame.
struct CameraState {
    // Cockpit: the look that follows the look angles, the head's lean and its roll into turns.
    bool cockpit_ready = false;  // the smoothed look is seeded (cleared in the other views)
    double look_yaw = 0, look_pitch = 0;
    V3 head_offset;   // body frame (x right, y up, z aft), metres from the seat
    double head_tilt = 0;
    // Chase: the flight direction the boom follows and where the camera stands off the pivot;
    // none until the chase view's first frame.
    std::optional<V3> chase_direction;
    std::optional<V3> boom;
    double raise = 0;  // share of the boom length the camera is lifted clear of obstacles
    bool swing_set = false;
    double swing_yaw = 0;
    double last_obstacle_test = -1e9, retry_time = -1e9;  // wall clock
    // The cockpit view's share hidden by the cabin and the stops its exposure is opened by,
    // eased (a power of 2 on the scene's exposure while the cockpit view is up).
    float blocked_share = 0.5f;
    float exposure = 0.55f;
    // The globe's sky: the UTC hour it is lit at.
    double globe_sky_hour = 12.6;
    std::uint8_t last_view = 0;  // the view of the last frame (a change is a jump)
};

// Head pose of the cockpit look (rad, +yaw right, +pitch up here): the eye's displacement
// from the seat in the body frame.
V3 head_offset_target(double yaw, double pitch);
// The four weights of that pose: behind, sideways, down and up.
struct LookWeights {
    double behind = 0, side = 0, down = 0, up = 0;
};
LookWeights look_weights(double yaw, double pitch);
// The head's roll into a turn for a view looking along `forward` with `view_up` on its
// screen, `local_up` being the local vertical (all Earth-frame unit vectors).
double head_tilt_target(V3 forward, V3 view_up, V3 local_up);

// The yaw offsets (rad) the chase boom tries, in order, and the lifts (shares of its length).
inline constexpr std::array<double, 13> swing_offsets = {0, 0.35, -0.35, 0.7, -0.7, 1.05, -1.05, 1.4, -1.4, 1.75, -1.75, 2.1, -2.1};
inline constexpr std::array<double, 3> swing_lifts = {0, 0.15, 0.3};
// The first clear yaw offset and lift: `clear(yaw offset, lift)` says whether the camera point
// with them can be seen from the pivot. None when every one is blocked.
struct SwingChoice {
    double yaw = 0, lift = 0;
};
std::optional<SwingChoice> find_swing(const std::function<bool(double yaw, double lift)>& clear);

// How far the crash-site orbit stands from the site: close at first, pulling back four to
// twelve seconds after the crash. `size` and `speed` are the crash's size scale and speed
// factor; a soft crash (into water) spreads less far.
double crash_view_distance(double chase_distance, double age, double size, double speed, bool soft);

// The globe view's sky: the UTC hour of a local solar hour at a longitude (degrees). Without the
// real clock the globe is lit at the local hour below under the view.
double globe_sky_hour(double local_hours, double longitude_deg);
inline constexpr double globe_afternoon_hour = 12.6;

// Puts the camera at once where the look angles and the chase distance place it, as a scripted
// view asks: the chase boom at its place, the cockpit look, zoom and head in their pose. The
// next frame's camera phase starts from there instead of easing over from the last view.
void settle_camera(AppState& s);

// The camera phase of the frame (dt seconds): the globe, cockpit, chase or crash-site view
// into the frame's camera, the listener's place and the cockpit's exposure.
void place_camera(AppState& s, double dt);

}  // namespace vz::main
