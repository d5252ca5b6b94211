#pragma once
// The carrier fighter's cockpit: the pilot's eye, what the canopy lets the pilot see, the
// tub's plan shape, and the builders of the cockpit parts. Built once with the model.
// Model frame: metres, x to the pilot's right, y up, z aft (the nose toward -z).
#include <array>
#include <vector>

#include "aircraft/fighter_pit/kit.h"

namespace vz::aircraft::fa18::pit {

using fighter_pit::PanelFrame;
using fighter_pit::Finish;
using fighter_pit::ModelPart;
using fighter_pit::PartMesh;
using fighter_pit::Vec3;

inline constexpr std::array<float, 3> eye{0, 1.0f, -4.55f};

// The finishes the cockpit's builders share.
inline constexpr Finish TUB_GREY{airframe::M_SATIN, airframe::P_PIT, {0.2f, 0.205f, 0.215f}, 0};
inline constexpr Finish TUB_DARK{airframe::M_SATIN, airframe::P_PIT, {0.1f, 0.104f, 0.11f}, 0};
inline constexpr Finish FRAME_BLACK{airframe::M_PLASTIC, airframe::P_PANEL, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish GREEN_LAMP{airframe::M_LAMP, 0, {0.2f, 1, 0.25f}, 6};
inline constexpr Finish RED_LAMP{airframe::M_LAMP, 0, {1, 0.08f, 0.04f}, 8};
inline constexpr std::size_t part_count = 13;

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

// Appends the cockpit's parts: tub, instrument panel, consoles, seat, HUD combiner (glass),
// then the flight controls.
void build(std::vector<ModelPart>& parts);

// The canopy's half-width and height at station z, linear between its stations.
struct CanopyStation {
    float half_width, height;
};
CanopyStation canopy_at(float z);
// The half-width of the tub's inner wall at station z and height y, 35 mm inside the skin and
// never under 0.26 m.
float tub_half_width(float z, float y);
// The fuselage's upper surface height at lateral offset x and station z.
float skin_top(float x, float z);
// The centre-line top of the fuselage at station z.
float top_at(float z);

// A frame at panel point (a, b) whose face is turned the share w of the way toward the eye.
PanelFrame canted_frame(const PanelFrame& frame, float a, float b, float w);
// A round instrument of face radius r whose dial the shader draws from the dial code.
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed);
// A knurled knob with a dark cap at (a, -0.066).
void knurled_knob(PartMesh& mesh, const PanelFrame& frame, float a);
// A square display with its octagonal bezel, twenty buttons, three knobs and four screws; the
// screen carries the display id.
void display_unit(PartMesh& mesh, const PanelFrame& frame, float id, float half_size, float seed);

// The stick on its gimbal, both throttles, the gear handle, both pedals and the pedal box,
// each a part moved by the pilot's controls.
void flight_controls(std::vector<ModelPart>& parts);

// The meshes of the static parts.
void build_tub(PartMesh& mesh);
void build_instrument_panel(PartMesh& mesh);
void build_consoles(PartMesh& mesh);
void build_combiner(PartMesh& mesh);

}  // namespace vz::aircraft::fa18::pit
