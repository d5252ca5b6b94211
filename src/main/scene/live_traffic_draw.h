#pragma once
// The tracked live aircraft in the scene: their models and lights for the renderer, and the
// labels that the flight screen paints beside them.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "airfield/pavement.h"
#include "core/vec3.h"
#include "object_instance.h"
#include "render/globals.h"
#include "weapons.h"
#include "weather/livetraffic.h"

namespace vz::main {

// Each track within 60 km of the camera: body, trim and (low down) gear, camera-relative.
void push_live_traffic_instances(std::span<const live::LiveTrack> tracks, V3 camera, std::vector<ObjectInstance>& out);

// The position, beacon and strobe lights of the tracks within 20 km, appended while the list
// holds fewer than `live::light_budget` lights.
void push_live_traffic_lights(std::span<const live::LiveTrack> tracks, V3 camera, std::vector<airfield::Light>& out);

// A world point on the screen: where it lands and its clip w and z.
struct ProjectedPoint {
    float x = 0, y = 0, w = 0, z = 0;
};
struct ScreenRect {
    float left = 0, top = 0, width = 0, height = 0;
};
ProjectedPoint project_point(const render::Mat4& view_proj, V3 camera, V3 point, const ScreenRect& screen);

// One live aircraft's label as painted: its ring's centre, the callsign, the detail line and
// the opacity byte.
struct TrafficLabel {
    float x = 0, y = 0;
    std::string callsign, detail;
    std::uint8_t alpha = 255;
};
// The labels of the tracks that are on screen, 30 m to 40 km away and not falling.
std::vector<TrafficLabel> traffic_labels(std::span<const live::LiveTrack> tracks, const render::Mat4& view_proj, V3 camera,
                                         const ScreenRect& screen);

// The weapons' marker on the target they track or have locked: where it stands on screen, its
// ring's radius in points, locked or still tracking, and the line under it.
struct TargetMarker {
    float x = 0, y = 0;
    float radius = 12;
    bool locked = false;
    std::string text;
};
// None without a lock target, or when it is behind the camera or more than 100 points off the
// screen's edges.
std::optional<TargetMarker> target_marker(const weapons::WeaponsState& w, const render::Mat4& view_proj, V3 camera,
                                          const ScreenRect& screen);

struct AppState;
// This frame's view as the scene is drawn with it (without the anti-aliasing jitter), the
// camera and the screen; false while the window has no size.
bool frame_view(const AppState& s, render::Mat4& view_proj, V3& camera, ScreenRect& screen);
// The labels of this frame's live traffic, beneath every window (only while live traffic is on).
void paint_traffic_labels(AppState& s);
// The weapons' target marker, beneath every window.
void paint_target_marker(AppState& s);

}  // namespace vz::main
