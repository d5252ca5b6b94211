// The two-seat fighter's model: its pieces from the embedded model file in the order of the piece
// table, moved by rules on their names, baked and finished, with the tandem cockpit under
// the canopy.
#include "aircraft/f4/pit.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

extern "C" const unsigned char vz_model_f4_gz[];
extern "C" const unsigned long long vz_model_f4_gz_size;

namespace vz::aircraft::f4 {

using namespace airframe;

namespace {

constexpr PieceRow table[42] = {
    {"radome", 5},
    {"nose section", 4},
    {"fuselage", 0},
    {"tail cone", 1, 9, 0},
    {"spine", 0},
    {"left intake", 0},
    {"right intake", 0},
    {"left nozzle", 0},
    {"right nozzle", 0},
    {"canopy", 4},
    {"canopy frame", 4},
    {"left wing", 2},
    {"right wing", 3},
    {"left inner le flap", 2},
    {"right inner le flap", 3},
    {"left le flap", 2},
    {"right le flap", 3},
    {"left flap", 2, 2, 0},
    {"right flap", 3, 2, 1},
    {"left aileron", 2, 1, 0},
    {"right aileron", 3, 1, 1},
    {"left speedbrake", 2},
    {"right speedbrake", 3},
    {"left nav light", 2},
    {"right nav light", 3},
    {"left stabilator", 1, 3, 0},
    {"right stabilator", 1, 3, 0},
    {"fin", 1, 5, 0},
    {"rudder", 1, 4, 0},
    {"tail light", 1},
    {"nose leg", 6, 10, 0},
    {"nose fork", 6, 10, 0, "nose leg"},
    {"nose wheel", 6, 10, 0, "nose fork"},
    {"left main leg", 6, 10, 1},
    {"left main wheel", 6, 10, 1, "left main leg"},
    {"right main leg", 6, 10, 2},
    {"right main wheel", 6, 10, 2, "right main leg"},
    {"left nose door", 4},
    {"right nose door", 4},
    {"left main door", 2},
    {"right main door", 3},
    {"afterburner", 0},
};

PartMotion motion(std::string_view n, float d, Vec3) {
    const float s = side_sign(n);
    if (n.ends_with("le flap")) return swing_only(raw_term(8, -0.52f));
    if (n.ends_with(" flap")) return swing_only(raw_term(6, 1.0472f));
    if (n.ends_with("aileron")) return swing_only(raw_term(0, 0.4f, 0, s));
    if (n.ends_with("stabilator")) return swing_only(raw_term(1, 0.26f, -0.105f));
    if (n.ends_with("speedbrake")) return swing_only(raw_term(9, 0.87f));
    if (n == "rudder") return swing_only(raw_term(2, 0.52f));
    if (auto g = gear_motion(n, d, {})) return *g;
    return Fixed{};
}

}  // namespace

std::span<const PieceRow> piece_table() { return table; }

EmbeddedBuild embedded_build() {
    EmbeddedBuild b = embedded_model("f4", vz_model_f4_gz, vz_model_f4_gz_size, table, motion,
                                     24, 0.06f, 3.0f);
    b.occluder_z_lo = -6.7f;
    b.occluder_z_hi = -2.3f;
    b.cockpit = &pit::build;
    return b;
}

airframe::AircraftModel build() { return build_embedded(embedded_build()); }

}  // namespace vz::aircraft::f4
