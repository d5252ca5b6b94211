#pragma once
// Internal to the flight deck's builders: the finishes they share, the forward panel's frame,
// the mirror append and the sub-builders the assembly calls in its order of work.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "aircraft/b747/deck/deck.h"
#include "aircraft/b747/parts.h"
#include "aircraft/fighter_pit/kit.h"
#include "airframe/legends.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::b747::deck {

using airframe::Finish;
using airframe::PartMesh;
using airframe::Quat;
using fighter_pit::PanelFrame;
using fighter_pit::legend_quad;
using airframe::legend_index;

inline constexpr Finish BOARD{airframe::M_PLASTIC, airframe::P_PANEL, {0.105f, 0.088f, 0.072f}, 0};
inline constexpr Finish PANEL_PAINT{airframe::M_PLASTIC, airframe::P_PANEL, {0.15f, 0.124f, 0.098f}, 0};
inline constexpr Finish CASE_PAINT{airframe::M_PLASTIC, airframe::P_PANEL, {0.135f, 0.112f, 0.09f}, 0};
inline constexpr Finish MASK{airframe::M_PLASTIC, 0, {0.05f, 0.05f, 0.052f}, 0};
inline constexpr Finish BLACK_PLASTIC{airframe::M_PLASTIC, 0, {0.02f, 0.02f, 0.022f}, 0};
inline constexpr Finish KNOB_PLASTIC{airframe::M_PLASTIC, 0, {0.6f, 0.56f, 0.46f}, 0};
inline constexpr Finish GAUGE_SCREW{airframe::M_SCREW, 0, {0.03f, 0.03f, 0.03f}, 2};
inline constexpr Finish LABEL{airframe::M_PLASTIC, airframe::P_LEGEND, {0.15f, 0.124f, 0.098f}, 0};
inline constexpr Finish LINING{airframe::M_PLASTIC, airframe::P_LINING, {0.46f, 0.43f, 0.38f}, 0};
inline Finish screen(float id) { return {airframe::M_DISPLAY, 0, {0, 0, 0}, id}; }
inline Finish dial(float id) { return {airframe::M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, id}; }

// The forward instrument panel, leaning 9.74 degrees back at its top.
inline const PanelFrame forward_panel{{0, 2.93f, -26.77f}, {1, 0, 0}, {0, 0.985585f, -0.169182f}};

// `from` appended to `to`, first with x of every position and normal negated, then as it is.
void append_mirrored(PartMesh& to, const PartMesh& from);
// A turn by angle about +x.
inline Quat turn_x(float a) { return {std::sin(a / 2.0f), 0, 0, std::cos(a / 2.0f)}; }

// One square display unit at (a, b) of a panel: bezel, mask, screen, screws and knob.
void display_unit(PartMesh& mesh, const PanelFrame& frame, float a, float b, float s, float id, float seed);
// A round instrument: case, face and glass ring at (a, b).
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float radius, float id, float seed);
// A painted plate over the rectangle (a, b)-(a1, b1), 0.8 mm inside it, with a screw in each
// corner; its face lies 4.3 mm in front of the frame.
void screwed_plate(PartMesh& mesh, const PanelFrame& frame, float a, float b, float a1, float b1, float seed);
// A lathed knob of radius r with its pointer turned by the seed and, if asked, its scale.
void knob(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float seed, bool scale);
// A field of circuit breakers in rows of 17.5 mm places 28 mm apart, a label strip over each
// row; which places stay empty and which breakers are pulled follow the seed.
void breaker_panel(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed);
// Rows of knobs, switches, buttons and lights chosen by the seed, on a plate's face.
void panel_module(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed);
// A legend's code: its style and the index of its text (none: made-up text).
inline float legend_code(std::uint32_t style, std::string_view text = {}) {
    return static_cast<float>(style + 16 * (text.empty() ? 0 : legend_index(text)));
}
// A push button 8 mm proud of the frame: black cap, and its face printed in the style with text.
void push_button(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, std::uint32_t style,
                 std::string_view text = {});
// A toggle switch at (a, b): a six-sided nut, a tapered lever leaning toward +up or -up, a ball.
void toggle_switch(PartMesh& mesh, const PanelFrame& frame, float a, float b, bool up);
// A small raised black plate carrying one annunciator legend (the index of its text).
void legend_plate(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, std::uint32_t index);
// A small screen in a black bezel, drawn by the aircraft shader from the display id.
void display_face(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, float id);
// A control display unit centred on the frame's origin: body, plate, screen and its keyboard.
void cdu(PartMesh& mesh, const PanelFrame& frame, float id, float seed);
// A line of text in style 0 centred at (a, b), its glyphs about size tall.
void legend_text(PartMesh& mesh, const PanelFrame& frame, float a, float b, float size, std::string_view text);
// A printed label 0.4 mm in front of the frame: text in the given style, made-up text without.
void label(PartMesh& mesh, const PanelFrame& frame, float a, float b, float hu, float hv, std::string_view text = {},
           std::uint32_t style = 0);

void build_lining(PartMesh& lining);
void build_forward_panel(PartMesh& panels);
void build_glareshield(PartMesh& panels, const PanelFrame& f);
void build_pedestal(PartMesh& panels);
void build_overhead(PartMesh& overhead);
void build_furnishings(PartMesh& furnishings);
void append_controls(std::vector<airframe::ModelPart>& parts);

}  // namespace vz::aircraft::b747::deck
