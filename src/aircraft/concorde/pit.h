#pragma once
// The supersonic airliner's flight deck: the captain's eye, the fuselage section round the
// deck, what the windscreen and side windows let the captain see, and the builders of the
// deck's parts (lining, panels, pedestal, overhead, engineer's station, seats and the
// controls that move). Built once with the model; nothing here keeps state.
// Model frame: metres, x to the right (the first officer's side), y up, nose toward -z.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "aircraft/fighter_pit/kit.h"

namespace vz::aircraft::concorde::pit {

using fighter_pit::Finish;
using fighter_pit::ModelPart;
using fighter_pit::PanelFrame;
using fighter_pit::PartMesh;
using fighter_pit::Vec3;

inline constexpr std::array<float, 3> eye{-0.42f, 0.6f, -23.15f};
inline constexpr std::size_t part_count = 21;

// Finishes several of the deck's builders share: the dark satin of the trims, shells and
// reveals, the black of lever slots, the red and amber lamps.
inline constexpr Finish DECK_DARK{airframe::M_SATIN, airframe::P_PIT, {0.15f, 0.148f, 0.135f}, 0};
inline constexpr Finish SLOT_BLACK{airframe::M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0};
inline constexpr Finish LAMP_RED{airframe::M_LAMP, 0, {1, 0.08f, 0.04f}, 8};
inline constexpr Finish LAMP_AMBER{airframe::M_LAMP, 0, {1, 0.55f, 0.05f}, 8};

// The deck's floor and the lining's lower edge, 3 cm below it.
inline constexpr float floor_y = -0.6999999f;
inline constexpr float lining_edge_y = -0.7299999f;

// The cross-section at a station: two half-ellipses meeting at the breadth line.
struct Section {
    float y_keel, y_breadth, y_crown, half_breadth;
};
// Linear between the stations of the section table, the end rows held beyond them (and for NaN).
Section section_at(float z);

// The point of the section at station z and angle phi (0 right at the breadth line, pi/2 the
// crown, pi left), moved inset metres in from the skin.
Vec3 section_point(float z, float phi, float inset);
// The angle in [-pi/2, pi/2] at which the lining (inset 0.045) at station z reaches height y.
float angle_at_height(float z, float y);

// The angles that bound the lining's strips at a station: its lower edge on each side, the
// windscreen's sides and the side windows' sills and heads.
using AngleFn = float (*)(float z);
float floor_angle_right(float z);
float floor_angle_left(float z);
float windscreen_edge_right(float z);
float windscreen_edge_left(float z);
float side_window_low_right(float z);
float side_window_high_right(float z);
float side_window_high_left(float z);
float side_window_low_left(float z);

// True when the view from the eye along the direction (any length) meets the deck's
// structure rather than leaving through the windscreen or a side window. Marches the ray
// through the fuselage section; pure and allocation-free.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

// One band of the lining between stations z0 and z1 and the angles lo(z)..hi(z): a grid of
// rows x columns intervals whose uv are the station and the angle, so the pattern runs on
// from one strip to the next.
void lining_strip(PartMesh& mesh, float z0, float z1, AngleFn lo, AngleFn hi, std::size_t rows, std::size_t columns);

// Panel fittings. A dark plate over the rectangle with a domed screw in each corner.
void screwed_plate(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed);
// count toggle switches spread over a0..a1 at height b on a plate's top, levers and the odd
// red guard chosen by the hash of the seed.
void switch_row(PartMesh& mesh, const PanelFrame& frame, float a0, float a1, float b, std::size_t count, float seed);
// A screwed plate whose rows of switches leave its top 16 mm for the title (the title names
// the panel; its lettering is not laid yet).
void switch_panel(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, std::size_t rows,
                  std::size_t per_row, float seed, std::string_view title);
// A plate from b = -0.13 to 0.075 with two rows of knobs and two of switches, under a title.
void knob_panel(PartMesh& mesh, const PanelFrame& frame, float a0, float a1, std::size_t count, float seed,
                std::string_view title);
// The kit's rounded-rectangle outline wound clockwise, as the extrusion wants a slab's.
std::vector<airframe::Vec2> clockwise_rounded_rect(float half_w, float half_h, float r);
// A round instrument whose dial the shader draws from the dial code; faces of radius 0.03 or
// less are the plain small style (square plate, no screws).
void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed);
// One pilot's instrument group centred at a (the captain's for a < 0).
void pilot_panel(PartMesh& mesh, const PanelFrame& frame, float a, float seed);
// A crew seat turned by yaw about +y and set at the position; armrests -1 left only, +1 right
// only, 0 both, anything else none.
void crew_seat(PartMesh& mesh, Vec3 position, float yaw, float armrests);

// The main instrument panel's face, leaning forward 12 degrees at the top.
inline const PanelFrame main_panel_frame{{0, 0.13f, -24.05f}, {1, 0, 0}, {0, 0.9781476f, -0.2079117f}};

// The meshes of the static parts, in the order the deck appends them.
void build_lining(PartMesh& mesh);
void build_instrument_panel(PartMesh& mesh);
void build_pedestal(PartMesh& mesh);
void build_overhead(PartMesh& mesh);
void build_engineer_panel(PartMesh& mesh);
void build_crew_seats(PartMesh& mesh);
// Thrust levers, both columns with their yokes and pedals, the gear and nose levers and the
// tiller, each a part moved by the aircraft's controls.
void flight_controls(std::vector<ModelPart>& parts);

// Appends the deck's 21 parts: the six static ones, then the controls.
void build(std::vector<ModelPart>& parts);

}  // namespace vz::aircraft::concorde::pit
