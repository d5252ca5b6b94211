// The supersonic airliner's model: its pieces from the embedded model file in the order of the piece
// table, moved by rules on their names, baked and finished, with the flight deck inside the nose.
#include "aircraft/concorde/pit.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

extern "C" const unsigned char vz_model_concorde_gz[];
extern "C" const unsigned long long vz_model_concorde_gz_size;

namespace vz::aircraft::concorde {

using namespace airframe;

namespace {

constexpr PieceRow table[44] = {
    {"nose", 5, 2, 0},
    {"visor", 5, 2, 1, "nose"},
    {"visor frame", 5, 2, 1, "nose"},
    {"nose section", 4},
    {"fuselage", 0},
    {"tail cone", 1, 9, 0},
    {"canopy", 4},
    {"canopy frame", 4},
    {"left wing", 2},
    {"right wing", 3},
    {"left intake", 2},
    {"right intake", 3},
    {"left nozzle", 2},
    {"right nozzle", 3},
    {"left inner elevon", 2, 3, 0},
    {"right inner elevon", 3, 3, 0},
    {"left middle elevon", 2, 1, 0},
    {"right middle elevon", 3, 1, 1},
    {"left outer elevon", 2, 1, 0},
    {"right outer elevon", 3, 1, 1},
    {"left nav light", 2},
    {"right nav light", 3},
    {"fin", 1, 5, 0},
    {"lower rudder", 1, 4, 0},
    {"upper rudder", 1, 4, 0},
    {"tail light", 1},
    {"nose leg", 6, 10, 0},
    {"nose fork", 6, 10, 0, "nose leg"},
    {"nose wheel", 6, 10, 0, "nose fork"},
    {"left main leg", 6, 10, 1},
    {"left main strut", 6, 10, 1, "left main leg"},
    {"left main bogie", 6, 10, 1, "left main strut"},
    {"left main wheel", 6, 10, 1, "left main bogie"},
    {"left rear main wheel", 6, 10, 1, "left main bogie"},
    {"right main leg", 6, 10, 2},
    {"right main strut", 6, 10, 2, "right main leg"},
    {"right main bogie", 6, 10, 2, "right main strut"},
    {"right main wheel", 6, 10, 2, "right main bogie"},
    {"right rear main wheel", 6, 10, 2, "right main bogie"},
    {"left nose door", 4},
    {"right nose door", 4},
    {"left main door", 0},
    {"right main door", 0},
    {"afterburner", 1},
};

PartMotion motion(std::string_view n, float d, Vec3 axis) {
    const float s = side_sign(n);
    // The flap lever lowers the visor along its guide, then droops the nose.
    if (n == "nose") return swing_only(ramp_term(6, 0.3f, 1.0f, d, 0));
    if (n.starts_with("visor")) return Driven{idle_term(), idle_term(), ramp_term(6, 0.02f, 0.28f, d, 0), axis};
    if (n.ends_with("inner elevon")) return Driven{raw_term(1, 0.3f), raw_term(0, 0.12f, 0, s), idle_term(), {}};
    if (n.ends_with("elevon")) return Driven{raw_term(1, 0.3f), raw_term(0, 0.26f, 0, s), idle_term(), {}};
    if (n.ends_with("rudder")) return swing_only(raw_term(2, 0.52f));
    if (auto g = gear_motion(n, d, {.bogie = true, .main_door_window = true})) return *g;
    return Fixed{};
}

}  // namespace

std::span<const PieceRow> piece_table() { return table; }

EmbeddedBuild embedded_build() {
    EmbeddedBuild b = embedded_model("concorde", vz_model_concorde_gz, vz_model_concorde_gz_size, table, motion,
                                     24, 0.12f, 5.0f);
    b.occluder_z_lo = -25.4f;
    b.occluder_z_hi = -20.0f;
    b.cockpit = &pit::build;
    return b;
}

airframe::AircraftModel build() { return build_embedded(embedded_build()); }

}  // namespace vz::aircraft::concorde
