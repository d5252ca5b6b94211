#pragma once
// The stealth fighter's cockpit: the pilot's eye, what the canopy lets the pilot see, the
// canopy and sill shapes the tub follows, and the builders of the cockpit parts. Built once
// with the model. Model frame: metres, x to the pilot's right, y up, z aft.
#include <array>
#include <vector>

#include "aircraft/fa18/pit.h"

namespace vz::aircraft::f22::pit {

using fighter_pit::Finish;
using fighter_pit::ModelPart;
using fighter_pit::PanelFrame;
using fighter_pit::PartMesh;
using fighter_pit::Vec3;

inline constexpr std::array<float, 3> eye{0, 1.0f, -5.45f};
inline constexpr std::size_t part_count = 12;

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

// Appends the cockpit's parts: tub, instrument panel, consoles, seat, HUD combiner (glass),
// the side-stick on its gimbal, the throttle, the gear handle, the pedals and their box.
void build(std::vector<ModelPart>& parts);

// The canopy's rail half-width and apex height at z, linear between its stations and held
// beyond them (a NaN takes the aft end).
struct CanopyStation {
    float rail_half_width, apex_height;
};
CanopyStation canopy_at(float z);
// The tub wall's half-width: 34 mm inside the canopy rail, never under 0.2 m.
float tub_half_width(float z);
// The fuselage's upper contour at lateral offset x and station z.
float skin(float x, float z);
// The sill, 20 mm under the skin at the canopy rail.
float sill_height(float z);
// The inside of the canopy, 6 mm under the glass: an ellipse from the sill up to the apex.
float canopy_height(float z, float x);

// The instrument panel's face, leaning 15 degrees forward at the top; the gear handle
// stands in its slot.
extern const PanelFrame panel_frame;

// Panel point (a, -0.07) with its face turned a quarter of the way toward the eye.
PanelFrame canted_frame(const PanelFrame& frame, float a);
// A square display: bezel with a window, the screen (carrying the display id k) 8 mm behind
// the bezel's front, five buttons along each edge and four corner screws.
void display_unit(PartMesh& mesh, const PanelFrame& frame, float k, float s, float t);
// A standby instrument of face radius 0.024; the shader draws the dial from its code.
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float dial, float seed);
// The side-stick grip's radius along its path: slim at the root, full in the palm, flared at
// the top.
float grip_radius(float t);
// The indices of the kit seat's triangles that keep at least one corner outside the box of
// its centre firing handle, in their order.
std::vector<std::uint32_t> keep_triangle_indices(const PartMesh& seat);

// The meshes of the static parts.
void build_tub(PartMesh& mesh);
void build_instrument_panel(PartMesh& mesh);
void build_consoles(PartMesh& mesh);
void build_seat(PartMesh& mesh);
void build_combiner(PartMesh& mesh);
// The stick, throttle and gear handle, and the kit's pedals moved to this seat.
void flight_controls(std::vector<ModelPart>& parts);

// The finishes the builders share (the kit's plate, bezel and steels are the same colours).
using fa18::pit::FRAME_BLACK;
using fa18::pit::GREEN_LAMP;
using fa18::pit::RED_LAMP;
using fa18::pit::TUB_DARK;
using fa18::pit::TUB_GREY;
inline constexpr Finish BLACK{airframe::M_BLACK, 0, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish SEAT_DARK{airframe::M_SATIN, airframe::P_PIT, {0.055f, 0.057f, 0.06f}, 0};
inline constexpr Finish HUD_GREY{airframe::M_PLASTIC, 0, {0.022f, 0.022f, 0.024f}, 0};

// min that takes the other operand when one is NaN.
float min_or(float a, float b);

}  // namespace vz::aircraft::f22::pit
