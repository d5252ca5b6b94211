// The reconnaissance aircraft's model: its pieces from the embedded model file in the order of the piece
// table, moved by rules on their names, baked and finished, with the tandem cockpit under the
// canopy.
#include "aircraft/sr71/pit.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

extern "C" const unsigned char vz_model_sr71_gz[];
extern "C" const unsigned long long vz_model_sr71_gz_size;

namespace vz::aircraft::sr71 {

using namespace airframe;

namespace {

constexpr PieceRow table[38] = {
    {"radome", 5},
    {"nose section", 4},
    {"fuselage", 0},
    {"tail cone", 1, 9, 0},
    {"canopy", 4},
    {"canopy frame", 4},
    {"left wing", 2},
    {"right wing", 3},
    {"left nacelle", 2},
    {"right nacelle", 3},
    {"left spike", 2},
    {"right spike", 3},
    {"left nozzle", 2},
    {"right nozzle", 3},
    {"left inner elevon", 2, 3, 0},
    {"right inner elevon", 3, 3, 0},
    {"left outer elevon", 2, 1, 0},
    {"right outer elevon", 3, 1, 1},
    {"left fin", 2, 4, 0},
    {"right fin", 3, 4, 0},
    {"left nav light", 2},
    {"right nav light", 3},
    {"tail light", 1},
    {"nose leg", 6, 10, 0},
    {"nose fork", 6, 10, 0, "nose leg"},
    {"nose wheel", 6, 10, 0, "nose fork"},
    {"left main leg", 6, 10, 1},
    {"left main wheel", 6, 10, 1, "left main leg"},
    {"left strut door", 6, 10, 1, "left main leg"},
    {"right main leg", 6, 10, 2},
    {"right main wheel", 6, 10, 2, "right main leg"},
    {"right strut door", 6, 10, 2, "right main leg"},
    {"left nose door", 4},
    {"right nose door", 4},
    {"left main door", 0},
    {"right main door", 0},
    {"afterburner", 0},
    {"drag chute", 1},
};

PartMotion motion(std::string_view n, float d, Vec3) {
    const float s = side_sign(n);
    if (n.ends_with("elevon")) return Driven{raw_term(1, 0.35f), raw_term(0, 0.26f, 0, s), idle_term(), {}};
    if (n.ends_with(" fin")) return swing_only(raw_term(2, 0.35f));
    // The inlet spikes move aft between Mach 1.6 and 3.2.
    if (n.ends_with("spike")) return Driven{idle_term(), idle_term(), ramp_term(19, 1.6f, 3.2f, 0.66f, 0), {0, 0, 1}};
    // Stowed, the chute sits 15 m ahead of where it streams.
    if (n == "drag chute") return Driven{idle_term(), idle_term(), raw_term(9, 15, -15), {0, 0, 1}};
    if (auto g = gear_motion(n, d, {.strut_door_on_leg = true, .main_door_window = true})) return *g;
    return Fixed{};
}

}  // namespace

std::span<const PieceRow> piece_table() { return table; }

EmbeddedBuild embedded_build() {
    EmbeddedBuild b = embedded_model("sr71", vz_model_sr71_gz, vz_model_sr71_gz_size, table, motion,
                                     24, 0.08f, 4.0f);
    b.shift_z = -3.3f;  // the file holds the model 3.3 m further aft
    b.drag_chute_last = true;
    b.occluder_z_lo = -15.9f;
    b.occluder_z_hi = -11.6f;
    b.cockpit = &pit::build;
    // The skin under the front canopy is open over the pilot's tub, from the panel back to
    // the seat.
    b.opening = SkinOpening{-15.1f, -13.93f, 0.05f, -0.02f, [](float z) { return pit::tub_half_width(z, pit::sill_height(z)); }};
    return b;
}

airframe::AircraftModel build() { return build_embedded(embedded_build()); }

}  // namespace vz::aircraft::sr71
