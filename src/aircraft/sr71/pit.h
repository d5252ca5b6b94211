#pragma once
// The reconnaissance jet's tandem cockpit: the pilot forward, the second crew member aft, one
// tub under one long canopy. The section functions place every wall, sill, bulkhead and the
// glareshield from the fuselage and canopy cross-sections; the builders make the parts from
// the fighter kit. Built once with the model; nothing here keeps state.
// Model frame: metres, x to the pilot's right, y up, z aft (the nose toward -z).
#include <array>
#include <span>
#include <vector>

#include "aircraft/f4/pit.h"
#include "aircraft/fighter_pit/kit.h"

namespace vz::aircraft::sr71::pit {

using fighter_pit::Finish;
using fighter_pit::ModelPart;
using fighter_pit::PanelFrame;
using fighter_pit::PartMesh;
using fighter_pit::Vec3;

inline constexpr std::array<float, 3> eye{0, 0.95f, -14.3f};
// The parts the builder appends: five static ones, the kit's seven moving controls, the
// type's own gear handle.
inline constexpr std::size_t part_count = 13;

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

// The upper half of the fuselage section at a station as the cockpit sees it: a rounded
// crown blended into a thin wedge out to the chines, which lie at y_chine.
struct BodySection {
    float station, chine_half_span, y_crown, y_chine, y_keel, half_breadth;
};
BodySection body_section(float z);
// The canopy's half-width at its rail (the sill) and the height of its crown at station z.
struct CanopyStation {
    float rail_half_width, apex_height;
};
CanopyStation canopy_at(float z);
// The height of the fuselage's upper surface above the chine line at lateral offset x.
float upper_offset(const BodySection& sec, float x);
// The fuselage's upper surface height at station z and lateral offset x.
float upper_surface(float z, float x);
// The cockpit sill, 2 cm under the skin at the canopy's rail.
float sill_height(float z);
// The inner surface of the canopy at station z and lateral offset x.
float canopy_height(float z, float x);
// The tub wall's half-width at station z and height y, 35 mm inside the skin.
float tub_half_width(float z, float y);
// The usable half-width: the tub under the sill, 1.5 cm inside the canopy above it.
float inner_half_width(float z, float y);

// One console panel: its extent along z (front first) and what it carries: "" the throttle
// quadrant, "-" a printed card, any other text a titled switch panel.
struct ConsolePanel {
    float z_front, z_aft;
    const char* label;
};
extern const std::array<ConsolePanel, 5> front_left_panels, front_right_panels;
extern const std::array<ConsolePanel, 4> rear_left_panels, rear_right_panels;

// Appends the cockpit's parts: tub, instrument panel, consoles, both seats, the kit's moving
// controls moved to the front seat, and the gear handle on the front panel.
void build(std::vector<ModelPart>& parts);

// The meshes of the static parts.
void build_tub(PartMesh& mesh);
void front_panel(PartMesh& mesh);
void glareshield(PartMesh& mesh);
void rear_panel(PartMesh& mesh);
// The pair of side consoles of one seat between z_front and z_aft, the panels seeded on from
// `seed`.
void consoles(PartMesh& mesh, float z_front, float z_aft, float seed, std::span<const ConsolePanel> left,
              std::span<const ConsolePanel> right);
// The kit's ejection seat with squarer head-box covers, moved by t and kept under the canopy.
PartMesh seat(Vec3 t);

// The round instruments are the Phantom's.
using f4::pit::round_gauge;

}  // namespace vz::aircraft::sr71::pit
