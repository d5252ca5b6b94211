#pragma once
// The two-seat fighter's tandem cockpit: the pilot's eye, what the canopy lets the pilot see,
// the fuselage's cross-section over the cockpit, and the builders of the cockpit parts.
// Built once with the model. Model frame: metres, x to the pilot's right, y up, z aft.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "aircraft/fighter_pit/kit.h"

namespace vz::aircraft::f4::pit {

using fighter_pit::Finish;
using fighter_pit::ModelPart;
using fighter_pit::PanelFrame;
using fighter_pit::PartMesh;
using fighter_pit::Vec3;

inline constexpr std::array<float, 3> eye{0, 1.08f, -5.1f};
inline constexpr std::size_t part_count = 14;

// The black finishes the tub, the glareshield and the panels share; the greys, the panel
// black and the lamps are the carrier fighter's.
inline constexpr Finish BLACK_PIT{airframe::M_BLACK, airframe::P_PIT, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish BLACK{airframe::M_BLACK, 0, {0.028f, 0.028f, 0.03f}, 0};

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

// The fuselage's upper surface height at station z and lateral offset x.
float top_height(float z, float x);
// The fuselage's centre-line crown at station z.
float crown(float z);
struct CanopySection {
    float forward, rail_half_width, apex_height;
};
// The canopy's rail half-width and apex height at station z, held beyond its stations.
CanopySection canopy_section(float z);
// x^e evaluated in double on the widened operands and rounded back, as every power of the
// cockpit's shape functions is.
float pow_wide(float x, float e);
// The half-width cockpit furniture may use at station z and height y: inside the skin less
// 35 mm, inside the canopy rail, never under 0.26 m.
float inner_half_width(float z, float y);

// One console panel along z; the label picks what it carries: "" the throttle group, "-" a
// printed card, any other a titled switch panel.
struct ConsolePanel {
    float z_front, z_aft;
    std::string_view label;
};
extern const std::array<ConsolePanel, 6> front_left_panels, front_right_panels;
extern const std::array<ConsolePanel, 3> rear_left_panels, rear_right_panels;

// The pair of side consoles of one seat, between the floor and the console top.
void consoles(PartMesh& mesh, float top, float floor, float z_front, float z_aft, float seed,
              std::span<const ConsolePanel> left, std::span<const ConsolePanel> right);

// A round instrument of face radius r whose dial the shader draws from the dial code.
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed);

// The kit's ejection seat with face-curtain handles on the headbox, moved by the translation.
PartMesh seat(Vec3 translation);

// The meshes of the static parts.
void build_tub(PartMesh& mesh);
void build_front_panel(PartMesh& mesh);
void build_glareshield(PartMesh& mesh);
void build_sight_glass(PartMesh& mesh);
void build_rear_panel(PartMesh& mesh);

// Appends the cockpit's parts: tub, instrument panels, consoles, both seats, the sight's
// glass, the kit's flight controls moved to the front seat, and the gear handle.
void build(std::vector<ModelPart>& parts);

}  // namespace vz::aircraft::f4::pit
