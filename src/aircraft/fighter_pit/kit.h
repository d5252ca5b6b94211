#pragma once
// The fighter-cockpit kit: the panel frame every small item is placed in, the hash that
// varies screws and knobs repeatably, the panel fittings, paths, outlines, facing quads and
// straps, the ejection seat. Items append to the mesh they are given; none keeps state.
// Model frame: metres, x to the pilot's right, y up, z aft (the nose toward -z).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "airframe/mesh_ops.h"
#include "airframe/model.h"
#include "airframe/primitives.h"
#include "cockpit/axes.h"

namespace vz::aircraft::fighter_pit {

using airframe::Finish;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Quat;
using airframe::Vec2;
using airframe::Vec3;

// A plane on a panel face: u to the right and v up as seen from in front; the normal
// u x v points out of the panel toward the pilot.
struct PanelFrame {
    Vec3 origin, u, v;
    Vec3 point(float a, float b) const { return origin + a * u + b * v; }
    Vec3 normal() const { return airframe::normalized(airframe::cross(u, v)); }
    // The rotation taking a box's local x, y, z to u, v and the normal.
    Quat rotation() const { return cockpit::quat_from_axes({origin, u, v}); }
    PanelFrame raised(float h) const { return {origin + h * normal(), u, v}; }
};

// |t - trunc t| of t = sin(127.1 x + 311.7) * 43758.547, in single precision: [0, 1).
float hash(float x);
// A turn by angle about the local z axis (the face normal of a frame's rotation).
Quat turn_z(float angle);
// A turn by angle about +x.
Quat turn_x(float angle);

// Finishes shared by several cockpits.
inline constexpr Finish SCREW_STEEL{airframe::M_STEEL, 0, {0.3f, 0.3f, 0.31f}, 0};
inline constexpr Finish BLACK_PLASTIC{airframe::M_PLASTIC, 0, {0.013f, 0.013f, 0.014f}, 0};
inline constexpr Finish WHITE_PLASTIC{airframe::M_PLASTIC, 0, {0.72f, 0.72f, 0.69f}, 0};
inline constexpr Finish PLATE{airframe::M_PLASTIC, airframe::P_PANEL, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish BEZEL{airframe::M_PLASTIC, airframe::P_PANEL, {0.036f, 0.037f, 0.039f}, 0};
inline constexpr Finish BRIGHT_STEEL{airframe::M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
inline constexpr Finish STEEL{airframe::M_STEEL, 0, {0.55f, 0.56f, 0.58f}, 0};
inline constexpr Finish SATIN_LIGHT{airframe::M_SATIN, airframe::P_PIT, {0.1f, 0.104f, 0.11f}, 0};
inline constexpr Finish BLACK_SCREW{airframe::M_SCREW, 0, {0.03f, 0.03f, 0.03f}, 2};
// A lamp lens lit with the flaps partly down (neither up nor full), with the flaps full, or
// while the master arm is on, instead of on its own channel.
inline Finish flaps_half(Finish lens) { return lens.detail = 10, lens; }
inline Finish flaps_full(Finish lens) { return lens.detail = 11, lens; }
inline Finish armed(Finish lens) { return lens.detail = 12, lens; }
inline Finish stripe(float period) { return {airframe::M_PAINT, airframe::P_STRIPE, {0.56f, 0.42f, 0.02f}, period}; }

// A flat rectangle centre -+ u*hu -+ v*hv, uv -1..1, normal u x v (screens and faces).
void panel_quad(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 u, Vec3 v, float hu, float hv);
// The same rectangle for a printed legend: uv spans -asp..asp by -1..1 with asp = hu / hv, which
// the wear slot also carries, so that the shader lays the glyphs undistorted. A P_LEGEND quad's
// detail gets a seed from its centre in its fraction (0.05..0.95), the code kept in its floor.
void legend_quad(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 u, Vec3 v, float hu, float hv);
// The seed fraction 0..1 of a legend quad centred at c.
float legend_seed(Vec3 c);

// Small labels of made-up text (string 0, style 0) and the white printed cards (style 7).
inline constexpr Finish LABEL{airframe::M_PLASTIC, airframe::P_LEGEND, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish CARD{airframe::M_PLASTIC, airframe::P_LEGEND, {0.7f, 0.7f, 0.66f}, 7};
// The characters of a text (UTF-8 scalar values, continuation bytes not counted), at least 1:
// what a printed legend's width follows.
std::size_t legend_chars(std::string_view text);
// One line of printed text, a text of the legend table, centred on panel point (a, b) with
// glyphs h high, 0.4 mm proud of the face; the quad holds the text with 0.3 h to spare at each
// end. A text missing from the table stops the build.
void legend(PartMesh& mesh, const PanelFrame& frame, float a, float b, float h, std::string_view text);
// A printed card on a screwed plate over the rectangle, 0.4 mm above the plate's top.
void printed_card(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1);
// The red "DANGER" placard of a bulkhead on its ground colour, facing forward (-z) and read
// from in front.
void danger_placard(PartMesh& mesh, Vec3 centre, Vec3 ground);

// Panel fittings, each at panel point (a, b) of the frame.
void screw(PartMesh& mesh, const PanelFrame& frame, float a, float b, float seed);
// A cover plate 0.7 mm inside the rectangle, 4.3 mm high, with a screw in each corner.
void screwed_plate(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed);
// A knob of scale r (skirt radius 1.35 r, height 1.65 r) turned within 1.3 rad by the seed;
// with the ring, a printed scale of 3 to 7 positions (chosen by the seed) round it.
void knob(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float seed, bool ring = false);
void toggle_switch(PartMesh& mesh, const PanelFrame& frame, float a, float b, bool up);
// A bezel with a lamp lens in the given lamp finish.
// A lamp caption: bezel, lens and, in front of the lens, its legend text printed in style 2.
void caption_light(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, std::string_view text,
                   const Finish& lens);
// A push button's body with its face 7.2 mm above the panel.
// A push button or key: its body and its face printed in the style (2 a button, 8 a key) with
// text, or made-up text without.
void lit_button(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, std::uint32_t style,
                std::string_view text = {});
// A striped switch guard over (a, b), leaning 0.12 rad over the switch.
void switch_guard(PartMesh& mesh, const PanelFrame& frame, float a, float b, const Finish& f);

// How one cockpit shapes its round instruments. Lengths in metres, heights along the panel's
// normal; the bezel profile is (radius beyond the face's, height above the face) pairs.
struct GaugeStyle {
    Finish plate = PLATE, bezel = PLATE, screw = BLACK_SCREW;
    float margin = 0.008f;        // of the square plate beyond the face's radius
    float plate_lift = 0.005f;    // of the plate's centre above the panel
    float half_thickness = 0.005f;
    float corner = 0.004f;
    float face_height = 0.0105f;
    std::uint32_t segments = 36;  // of the face and the bezel
    std::array<Vec2, 5> bezel_profile{};
    std::uint32_t bezel_points = 0;
    bool smooth_bezel = false;
    bool screws = true;
    float screw_inset = 0.0045f;  // screw centres this far beyond the face's radius, along u and v
    float screw_height = 0.01f;
    float screw_radius = 0.0018f, screw_dome = 0.00057599996f;
};
// The bezel rings the cockpits use: rolling over from the face's rim and down outside it to
// 0.5 mm under the face, or ending at its outer top edge.
inline constexpr std::array<Vec2, 5> rolled_bezel{{{0, 0}, {0, 0.005f}, {0.003f, 0.0065f}, {0.006f, 0.006f}, {0.006f, -0.0005f}}};
// A round instrument at panel point (a, b) with a face of radius r: its square backing plate,
// the dial face the aircraft shader paints (dial id in the detail, 12 o'clock toward v), the
// bezel ring and, if the style has them, four screws in the plate's corners turned by the seed.
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed,
                 const GaugeStyle& style);

// Uniform Catmull-Rom through every point, ends repeated: (n - 1) * steps + 1 points.
std::vector<Vec3> catmull_rom(std::span<const Vec3> points, std::size_t steps);
// A rounded rectangle's outline, 20 points clockwise from (half_w, -(half_h - r)).
std::vector<Vec2> rounded_rect(float half_w, float half_h, float r);
// A quad turned (its corner order reversed if need be) to face the point.
void facing_quad(PartMesh& mesh, const Finish& f, std::array<Vec3, 4> corners, Vec3 toward);
// A webbing band 2 mm thick along the path; up(p) says which way its face looks at p.
using UpFn = Vec3 (*)(Vec3 p);
void strap(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, float width, UpFn up);
// A tube of one radius.
void tube(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, float radius, std::uint32_t segments, bool caps);
void tube(PartMesh& mesh, const Finish& f, std::initializer_list<Vec3> path, float radius, std::uint32_t segments,
          bool caps);
void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::initializer_list<Vec2> profile,
           std::uint32_t segments, bool smooth);

// Fills the rectangle (left, bottom, right, top) with rows of switches, knobs and buttons
// chosen by the hash of the seed, each under a label; a title (a legend-table text, empty for
// none) is printed in the top 12 mm.
void switch_panel(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed,
                  std::string_view title);
// The throttle quadrant's top plate over a0..a1 along u and b0..b1 along v, its two lever
// slots and the stop block at the aft end.
void throttle_gate(PartMesh& mesh, const PanelFrame& frame, float a0, float a1, float b0, float b1);

// The ejection seat with its cushions, harness, firing handle and hose, at the carrier
// fighter's seat position.
void ejection_seat(PartMesh& mesh);

// A static cockpit part (no parent, merge group 4, baked).
ModelPart static_part(const char* name, PartMesh mesh);

// A frame at panel point (a, b) whose face is turned the share w of the way toward the eye.
PanelFrame canted_toward(const PanelFrame& frame, float a, float b, float w, Vec3 eye);

// The control that yields nothing: channel 10 with no gain.
airframe::ControlTerm inert();
// A cockpit part turned by one control about the axis through the pivot, and slid along the
// slide axis by another.
ModelPart moving_part(const char* name, PartMesh mesh, Vec3 pivot, Vec3 axis, airframe::ControlTerm turn,
                      airframe::ControlTerm slide = inert(), Vec3 slide_axis = {});
// The gear handle's slide along its panel's up axis, the same in every cockpit: selected down
// (+1) the handle stands `travel` down the panel, selected up (-1) as far up it.
airframe::ControlTerm gear_handle_slide(float travel);
// A static part of glass: left out of the occlusion bake and drawn in the glass pass.
ModelPart glass_part(const char* name, PartMesh mesh);

}  // namespace vz::aircraft::fighter_pit
