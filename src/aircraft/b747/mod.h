#pragma once
// The airliner built in code: its fuselage and wing geometry, skin openings and model builders.
// Model frame: x right, y up, z aft (nose at -z), metres; the origin lies 31.6 m behind the
// nose tip and 5 m above the ground (table station = z + 31.6, table height = y + 5).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "aircraft/types.h"
#include "airframe/bake.h"
#include "airframe/model.h"
#include "airframe/wing.h"

namespace vz::aircraft::b747 {

using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec2;
using airframe::Vec3;

// The section at a table station: half-width, model-frame heights and the two exponents.
struct Section {
    float half_width, top, waist, bottom, upper_n, lower_n;
};
Section section(float station);
// The right-side outline point (x, model y) at section angle th (0 top, pi keel).
Vec2 outline(const Section& c, float th);

// The outward unit normal of the right half of the skin at body position z and angle th.
Vec3 surface_normal(float z, float th);
// The skin point at body position z and height y on a side (+1 right, -1 left), and its normal.
std::pair<Vec3, Vec3> surface_point(float z, float y, float side);
// A point on the windscreen for the wipers: lateral (1-e)a + ec, height (1-e)b + ed - 0.085,
// moved f along the skin normal.
Vec3 windscreen_point(float a, float b, float c, float d, float e, float f);
// Height of the lowest airframe surface (belly or lower wing skin) at body position z, lateral x.
float underside_height(float z, float x);

// Signed distance to the flight-deck window openings (negative inside; 1 away from them).
float window(Vec3 p);
// Opening tests of the bakes: the airframe's windows and gear wells, the deck's windows.
bool skin_mask(Vec3 p, float pattern);
bool deck_mask(Vec3 p, float pattern);

// The wing as the wing primitives take it, and the skin point of any wing at span s, chord
// fraction x, side (+1 upper, -1 lower, 0 mean line) with its outward normal.
airframe::Wing main_wing();
std::pair<Vec3, Vec3> wing_surface_point(const airframe::Wing& wing, float s, float x, float side);
// A static discharger standing on p and pointing along d (any non-zero length).
void static_wick(PartMesh& mesh, Vec3 p, Vec3 d);

airframe::WingStation winglet_station(float s);
airframe::WingStation pylon_station(float t, float x0, float y0, float z0, float e0, float y1, float z1, float e1);
airframe::WingStation stabiliser_station(float s);
airframe::WingStation fin_station(float s);
airframe::WingStation dorsal_fillet_station(float s);

// A flap-track fairing's 13 centreline points and radii between two chord fractions.
struct FairingProfile {
    std::array<Vec3, 13> centre;
    std::array<float, 13> radius;
};
FairingProfile fairing_profile(const airframe::Wing& wing, float span, const airframe::WingStation& s, float x0, float x1);
void flap_fairing(const airframe::Wing& wing, PartMesh& fixed, PartMesh& moving, float span, float cut);

// The skin between two table stations, both halves.
PartMesh fuselage_skin(float s0, float s1);
// The station list of that skin.
std::vector<float> skin_stations(float s0, float s1);
// A wheel well's walls (underside up to the roof) and roof; outline corners are (z, x).
void well_walls(PartMesh& mesh, const std::array<Vec2, 4>& outline, float roof);
void well_ceiling(PartMesh& mesh, const std::array<Vec2, 4>& outline, float roof);

// One main-gear pair: the trunnion, the truck pivot (gear down, strut extended), a point on
// the stowed leg's line, the two leg numbers, the truck's stow angle and the leg door outline.
struct GearLeg {
    std::array<const char*, 10> names;
    Vec3 trunnion, truck, stowed;
    std::uint8_t left_leg, right_leg;
    float stow_angle;
    std::array<Vec3, 4> door;
};
void build_gear_leg(std::vector<ModelPart>& parts, const GearLeg& leg);

// The builders, each appending its parts in a fixed order.
void build_fuselage(std::vector<ModelPart>& parts);
void build_wings(std::vector<ModelPart>& parts);
void build_engines(std::vector<ModelPart>& parts);
void build_tail(std::vector<ModelPart>& parts);
void build_nose_gear(std::vector<ModelPart>& parts);
void build_gear_doors(std::vector<ModelPart>& parts, bool main_gear);

// The airframe's parts before the bake, for the tools and tests that look at the raw parts.
std::vector<ModelPart> build_parts();
airframe::BakeSettings bake_settings();
// The flight deck's parts baked under the nose skin of the airframe's parts, on that many
// workers (0: the bake's own choice), not yet moved into the model's list.
std::vector<ModelPart> baked_deck(const std::vector<ModelPart>& airframe, unsigned workers);
// The whole model, baked and finished: the type's build slot.
airframe::AircraftModel build();

namespace deck {
// Appends the flight deck's 24 parts (deck/deck.h says what they hold), the large ones built
// on that many workers (0: one per processor the program may run on; the parts are the same
// whatever the number).
void build(std::vector<ModelPart>& parts);
void build(std::vector<ModelPart>& parts, unsigned workers);
// The captain's eye, where the sky-visibility table looks from.
inline constexpr Vec3 captain_eye{-0.53f, 3.40f, -25.95f};
// The half-width of the deck's lining (the skin shrunk by 0.1 m) at z and height y; 0 at or
// above the lining's crown.
float lining_half_width(float z, float y);
// True when the sight line from a point in the flight deck along the unit direction meets
// the floor, the panel and glareshield, the pedestal, the overhead panel or the lining rather
// than leaving through a window. A coarse model of the deck; safe on many threads at once.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);
}  // namespace deck

}  // namespace vz::aircraft::b747
