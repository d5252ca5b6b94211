#pragma once
// The instrument-panel window's contents: the autopilot strip across the top and, below it,
// three glass displays (jets) or the round gauges (every other aircraft), painted from one
// snapshot. Actions only append commands; the window handler applies them afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "panel/autopilot_controls.h"
#include "panel/snapshot.h"

namespace vz::panel {

// The whole window for one redraw.
void panel_window_ui(const PanelSnapshot& p, Commands& out);
// The strip's height for a window height: 16 % of it, at most 92.
float strip_height(float window_height);

// The three glass displays' left edges, width and height in a rectangle 12 apart.
struct GlassGeometry {
    float width = 0, height = 0, top = 0;
    float left[3] = {0, 0, 0};
};
GlassGeometry glass_geometry(ImVec2 min, ImVec2 max);
void draw_glass_panel(ImDrawList* dl, ImVec2 min, ImVec2 max, const PanelSnapshot& p);
void draw_round_gauges(ImDrawList* dl, ImVec2 min, ImVec2 max, const PanelSnapshot& p);

// The round-gauge face's painters: a needle from the centre along a dial angle (degrees
// clockwise from up), an arc between two dial angles, the NAV 1 dial (`nav` none: not tuned)
// and one cell of the engine strip (every pointer, band and red line pinned to the track).
void draw_needle(ImDrawList* dl, ImVec2 c, double length, double angle, double half_width);
void draw_arc(ImDrawList* dl, ImVec2 c, double r, double a0, double a1, float width, ImU32 colour);
void draw_nav_indicator(ImDrawList* dl, ImVec2 c, float R, const std::optional<NavSnapshot>& nav, double obs, bool powered);
void draw_bar_gauge(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view label, double value, double lo, double hi,
                    double green_lo, double green_hi, bool red_shown, double red_value, const std::string& value_text);

// The compass cell's clock "HH:MM" of a local solar time in hours (any value, wrapped to a day).
std::string clock_text(double hours);
// The compass cell's lamps that are lit, top to bottom.
struct Annunciator {
    std::string_view text;
    bool warning = false;  // red; else amber
};
std::vector<Annunciator> annunciators(const PanelSnapshot& p);
// The line between the dials and the engine strip: name, flaps, throttle and the gear.
std::string status_text(const PanelSnapshot& p);

// The part of a closed polygon on the side (p - origin) . normal >= 0.
std::vector<ImVec2> clip_polygon(const std::vector<ImVec2>& points, ImVec2 origin, ImVec2 normal);
// Sky above and ground below the horizon inside a convex outline.
void paint_horizon(ImDrawList* dl, float cx, float cy, const std::vector<ImVec2>& outline, double pitch, double bank,
                   double pixels_per_degree);

// The airspeed dial's scale top (kt) for a never-exceed speed.
double airspeed_scale_top(double vne);

}  // namespace vz::panel
