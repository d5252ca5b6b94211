#pragma once
// The landing guide of the nearest loaded airfield: the runway end to land on, its threshold
// and the 3° path to it, which the flight screen draws as gates over the view and the minimap
// as the final approach's line.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/vec3.h"
#include "main/scene/live_traffic_draw.h"

namespace vz::airports {
struct Airport;
struct AirportLayout;
}  // namespace vz::airports

namespace vz::main {

struct AppState;

struct ApproachGuide {
    std::string runway;     // "{airport ident} · {runway end ident}"
    V3 threshold;           // Earth-centred, on the ground there
    V3 direction;           // unit, along the landing, towards and past the threshold
    V3 up;                  // unit, the local vertical at the threshold
    double aim = 0;         // m from the threshold to the aim point
    double half_width = 35; // m each side of the centre line, for the nearest gate
};


// The guide to a layout's runway end for a wind (from, degrees; knots): the end that the
// airfield's traffic lands on into that wind.
std::optional<ApproachGuide> guide_for_layout(const airports::AirportLayout& l, const airports::Airport& a, float wind_from_deg,
                                              float wind_kt);
// The guide of this frame: only with the landing guidance on, a flight that has not crashed and
// a loaded airfield within 18 km.
std::optional<ApproachGuide> landing_guide(const AppState& s);

// A line of the guidance box about the nearest airfield; kind 0 information, 1 good,
// 2 caution, 3 warning.
struct AirfieldLine {
    std::string text;
    std::uint8_t kind = 0;
};
// What the lines read of the flight.
struct AirfieldView {
    V3 position;              // Earth-centred
    double heading = 0;       // degrees true, the nose's
    bool on_ground = false;
    double wind_from = 0;     // degrees
    double wind_kt = 0;
    std::size_t moving = 0;   // the airfield's aircraft under way
};
// The airport's code and name; its runway in use, wind, elevation and traffic; and on a runway
// the length left ahead, at a holding point its runway, or on approach to a runway end the
// distance, the offsets from the centre line and the 3° path and the height above it.
std::vector<AirfieldLine> airfield_lines_for(const airports::AirportLayout& l, const airports::Airport& a,
                                             const AirfieldView& v);
// The lines of this frame: none after a crash or without a loaded airfield within 18 km.
std::vector<AirfieldLine> airfield_lines(const AppState& s);

// The gates along the path as they land on the screen, farthest first, and where the label
// goes (the nearest gate's centre) when it is in view.
struct ApproachGates {
    std::vector<std::array<ProjectedPoint, 4>> gates;
    std::optional<ProjectedPoint> label_at;
};
// Nothing unless the aircraft is 0..18 km before the threshold along the approach.
ApproachGates approach_gates(const ApproachGuide& g, V3 aircraft, const render::Mat4& view_proj, V3 camera,
                             const ScreenRect& screen);
// The gates and the label beneath every window, in flight and not on the ground.
void paint_approach_gates(AppState& s, const ApproachGuide& g);

}  // namespace vz::main
