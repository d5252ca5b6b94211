// The rocket's model: its pieces from the embedded model file in the order of the piece
// table, moved by rules on their names, baked and finished. The rocket has no cockpit.
#include "aircraft/types.h"
#include "airframe/embedded_build.h"

extern "C" const unsigned char vz_model_starship_gz[];
extern "C" const unsigned long long vz_model_starship_gz_size;

namespace vz::aircraft::starship {

using namespace airframe;

namespace {

constexpr PieceRow table[17] = {
    {"booster body", 1},
    {"booster centre engines", 1},
    {"booster outer engines", 1},
    {"booster grid fin 1", 1},
    {"booster grid fin 2", 1},
    {"booster grid fin 3", 1},
    {"booster grid fin 4", 1},
    {"booster hot stage ring", 1},
    {"ship body", 0},
    {"ship right forward flap", 0},
    {"ship left forward flap", 0},
    {"ship right aft flap", 0},
    {"ship left aft flap", 0},
    {"ship sea level engines", 0},
    {"ship vacuum engines", 0},
    {"booster plume", 1},
    {"ship plume", 0},
};

PartMotion motion(std::string_view n, float, Vec3) {
    const float s = n.find("left") != std::string_view::npos ? -1.0f : 1.0f;
    if (n == "booster centre engines" || n == "ship sea level engines") return swing_only(raw_term(3, -0.15f));
    if (n.find("grid fin") != std::string_view::npos) return swing_only(raw_term(4, 0.35f));
    if (n.ends_with("forward flap")) return Driven{raw_term(3, -0.45f, 0.5f), raw_term(0, -0.25f, 0, s), idle_term(), {}};
    if (n.ends_with("aft flap")) return Driven{raw_term(3, 0.45f, 0.5f), raw_term(0, -0.25f, 0, s), idle_term(), {}};
    return Fixed{};
}

}  // namespace

std::span<const PieceRow> piece_table() { return table; }

EmbeddedBuild embedded_build() {
    EmbeddedBuild b = embedded_model("starship", vz_model_starship_gz, vz_model_starship_gz_size, table, motion,
                                     20, 0.3f, 12.0f);
    return b;
}

airframe::AircraftModel build() { return build_embedded(embedded_build()); }

}  // namespace vz::aircraft::starship
