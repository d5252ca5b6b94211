#pragma once
// The camera, sun and moon as the frame globals carry them: camera-relative positions on the
// Earth-centred axes, an infinite-far reverse-Z projection, the anti-aliasing sub-pixel offset.
#include <array>
#include <cstdint>

#include "render/globals.h"

namespace vz::render {

using DVec3 = std::array<double, 3>;

struct CameraView {
    DVec3 position{0, 0, 0};  // Earth-centred, metres
    DVec3 forward{1, 0, 0};   // unit view direction
    DVec3 up{0, 0, 1};        // roughly up on the screen
    double fov_y = 1.0122909661567112;  // radians (58 degrees)
    double near = 0.25;                  // near-plane distance, metres
};

// A camera at a geographic point (spherical Earth) looking along a compass heading.
CameraView camera_at(double lat_deg, double lon_deg, double alt_m, double heading_deg, double pitch_deg);

// Unit direction to the sun from the UTC hour and the day of the year (0..364).
DVec3 sun_direction(double utc_hours, double day_of_year);

// The daylight factor for the sun's elevation sine at the camera: 0 once the sun is well
// below the horizon (sine -0.2), 1 from sine 0.2 up, smoothstepped between.
double daylight_factor(double sun_elevation_sine);

// The scene's exposure for daylight factor `daylight` (0..1) and the eased storm shade there
// (0..1): 6 x 12^-d, 6 at night and 0.5 in full day, doubled for every 1/1.3 of shade, as a
// darker sky under a storm is exposed up; `further_stops` opens it by that many more stops.
float scene_exposure(double daylight, double storm_shade, double further_stops = 0);

// The exposure of a clear sky for the sun's elevation sine at the camera (no storm shade,
// nothing further): what the frame uses outside storms and outside the cockpit.
float exposure_for(double sun_elevation_sine);

// Clip-space offset of frame `counter` (Halton 2, 3 over 8 frames) for a render size.
std::array<double, 2> taa_offset(std::uint64_t counter, std::uint32_t render_w, std::uint32_t render_h);

// What the next frame needs of this one for reprojection.
struct PreviousView {
    bool valid = false;
    DVec3 position{0, 0, 0};
    Mat4 view_proj{};  // without the sub-pixel offset, relative to that camera
};

struct ViewInputs {
    CameraView camera;
    std::uint32_t render_w = 1, render_h = 1;
    bool taa = true;
    std::uint64_t frame_counter = 0;
    bool jumped = false;  // no history across this frame
};

// Fills the camera, frame, sun-independent fields of the globals (view_proj with its offset,
// inv_view_proj, planet, east, north, up, screen, misc.x/w, taa, prev_vp, cam_delta) and
// moves `prev` on to this frame.
void fill_view(Globals& g, const ViewInputs& in, PreviousView& prev);

// Matrix helpers for tests: column-major products and a point through a matrix.
std::array<double, 4> transform(const Mat4& m, const std::array<double, 4>& v);

}  // namespace vz::render
