// The carrier fighter's model: its pieces from the embedded model file in the order of the piece
// table, moved by rules on their names, baked and finished, with the cockpit under the canopy.
#include "aircraft/fa18/pit.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

extern "C" const unsigned char vz_model_fa18_gz[];
extern "C" const unsigned long long vz_model_fa18_gz_size;

namespace vz::aircraft::fa18 {

using namespace airframe;

namespace {

constexpr PieceRow table[51] = {
    {"radome", 5},
    {"nose section", 4},
    {"fuselage", 0},
    {"tail cone", 1, 9, 0},
    {"spine", 0},
    {"left intake", 0},
    {"right intake", 0},
    {"left lex", 0},
    {"right lex", 0},
    {"left nozzle", 1},
    {"right nozzle", 1},
    {"canopy", 4},
    {"canopy frame", 4},
    {"left wing", 2},
    {"right wing", 3},
    {"left le flap", 2},
    {"right le flap", 3},
    {"left flap", 2, 2, 0},
    {"right flap", 3, 2, 1},
    {"left aileron", 2, 1, 0},
    {"right aileron", 3, 1, 1},
    {"left tip rail", 2},
    {"right tip rail", 3},
    {"left sidewinder", 2},
    {"right sidewinder", 3},
    {"left nav light", 2},
    {"right nav light", 3},
    {"left stabilator", 1, 3, 0},
    {"right stabilator", 1, 3, 0},
    {"left fin", 1, 5, 0},
    {"right fin", 1, 5, 0},
    {"left rudder", 1, 4, 0},
    {"right rudder", 1, 4, 0},
    {"speedbrake", 0},
    {"tail light", 1},
    {"nose leg", 6, 10, 0},
    {"nose fork", 6, 10, 0, "nose leg"},
    {"nose wheel", 6, 10, 0, "nose fork"},
    {"left main leg", 6, 10, 1},
    {"left main strut", 6, 10, 1, "left main leg"},
    {"left main wheel", 6, 10, 1, "left main strut"},
    {"right main leg", 6, 10, 2},
    {"right main strut", 6, 10, 2, "right main leg"},
    {"right main wheel", 6, 10, 2, "right main strut"},
    {"left nose door", 4},
    {"right nose door", 4},
    {"left strut door", 0},
    {"right strut door", 0},
    {"left main door", 0},
    {"right main door", 0},
    {"afterburner", 1},
};

PartMotion motion(std::string_view n, float d, Vec3) {
    const float s = side_sign(n);
    if (n.ends_with("le flap")) return swing_only(raw_term(8, -0.55f));
    if (n.ends_with(" flap")) return swing_only(raw_term(6, 0.785398f));
    if (n.ends_with("aileron")) return swing_only(raw_term(0, 0.4f, 0, s));
    if (n.ends_with("stabilator")) return Driven{raw_term(1, 0.42f), raw_term(0, 0.1f, 0, s), idle_term(), {}};
    if (n.ends_with("rudder")) return swing_only(raw_term(2, 0.52f));
    if (n == "speedbrake") return swing_only(raw_term(9, -1.1f));
    if (auto g = gear_motion(n, d, {.main_strut_swings = true, .main_door_window = true})) return *g;
    return Fixed{};
}

}  // namespace

std::span<const PieceRow> piece_table() { return table; }

EmbeddedBuild embedded_build() {
    EmbeddedBuild b = embedded_model("fa18", vz_model_fa18_gz, vz_model_fa18_gz_size, table, motion,
                                     24, 0.06f, 3.0f);
    b.occluder_z_lo = -6.6f;
    b.occluder_z_hi = -2.6f;
    b.cockpit = &pit::build;
    // The skin under the canopy is open over the tub, from the panel back to the bulkhead
    // behind the seat.
    b.opening = SkinOpening{-5.35f, -3.74f, 0.05f, 0.16f, [](float z) { return pit::tub_half_width(z, pit::top_at(z)); }};
    return b;
}

airframe::AircraftModel build() { return build_embedded(embedded_build()); }

}  // namespace vz::aircraft::fa18
