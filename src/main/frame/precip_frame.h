#pragma once
// The weather close up in the frame: how the falling rain moves past the camera, the lit
// lightning flashes and their channels, and the renderer's entries for them.
#include <vector>

#include "core/vec3.h"
#include "render/globals.h"
#include "render/precip.h"
#include "weather/weather.h"

namespace vz::main {

struct AppState;

inline constexpr double rain_wrap = 200.0;     // the rain field's period round the camera (m)
inline constexpr double rain_fall_speed = 7.5;  // m/s through the air

// The falling rain relative to the camera, kept from frame to frame.
struct RainMotion {
    bool valid = false;  // a previous camera position is known
    V3 previous_camera;  // Earth-centred (m)
    V3 offset;           // how far the rain has moved past the camera along east, north, up, each in [0, 200)
    V3 velocity;         // of the rain relative to the camera (m/s), Earth-centred
};

// One frame: the camera's velocity from its last position (none for a first frame or a jump
// of 500 m/s or more), the rain's eased toward the wind less the fall and the camera's, and
// the offset advanced along the camera's local axes. Nothing moves while dt is 0.
void rain_motion_step(RainMotion& m, V3 camera, V3 wind, double dt);

// A flash's light at its age: its strokes' pulses, each fading with the flash's decay, and the
// faint glow of the channel between them; 0 before it starts and once it is over.
double flash_level(const storm::Flash& f);

// The flashes that light the scene (the brightest four, `flash` and `stormfx.z`) and the
// channels of every lit flash, camera-relative.
void lightning_globals(render::Globals& g, const storm::LightningState& l, V3 camera);
std::vector<render::BoltSegment> bolt_segments(const storm::LightningState& l, V3 camera);

// The rain entries of the globals: offset, intensity and hail share, the relative velocity and
// the nearest drop drawn (2.5 m when `keep_clear`, as behind the cockpit glass, else 0.3 m).
void rain_globals(render::Globals& g, float rain, float hail, const RainMotion& m, bool keep_clear);

// How deep the camera stands in a storm's shade, 0..1, the deeper of a cell's (its core or its
// anvil downwind, none 3,000 m over the cloud base) and the raining deck's (none 85 % up it).
double storm_shade_at(const weather::Weather& w, V3 camera);
// The eased shade level toward the shade by daylight (night has none), over `dt` seconds.
double ease_storm_shade(double level, double shade, double daylight, double dt);

// The frame step's share: the rain's motion past this frame's camera, `height` above the ground.
void rain_motion_frame(AppState& s, V3 camera, double height);

}  // namespace vz::main
