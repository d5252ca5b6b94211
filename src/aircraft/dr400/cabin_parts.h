#pragma once
// Internal to the touring aircraft's cabin builders: the fixed finishes, the section values
// at a station and the light single's cabin kit they share.
#include "aircraft/c172/cabin_parts.h"
#include "aircraft/dr400/cabin.h"
#include "aircraft/dr400/mod.h"

namespace vz::aircraft::dr400::cabin {

using airframe::M_ALU;
using airframe::M_BLACK;
using airframe::M_DISPLAY;
using airframe::M_FABRIC;
using airframe::M_GAUGE;
using airframe::M_GLASS;
using airframe::M_LAMP;
using airframe::M_PAINT;
using airframe::M_PLASTIC;
using airframe::M_RUBBER;
using airframe::M_SATIN;
using airframe::M_SCREW;
using airframe::M_STEEL;
using airframe::Quat;
using c172::cabin::box;
using c172::cabin::face_quad;
using c172::cabin::frac_hash;
using c172::cabin::lathe;
using c172::cabin::rounded_bar;
using c172::cabin::tube;

inline constexpr Finish LINING{M_PLASTIC, airframe::P_LINING, {0.3f, 0.295f, 0.28f}, 0};
inline constexpr Finish TRIM_PLASTIC{M_PLASTIC, 0, {0.038f, 0.039f, 0.043f}, 0};
inline constexpr Finish BLACK_PLASTIC{M_PLASTIC, 0, {0.02f, 0.02f, 0.022f}, 0};
inline constexpr Finish KNURLED_BLACK{M_PLASTIC, airframe::P_KNURL, {0.02f, 0.02f, 0.022f}, 0};
inline constexpr Finish RED_PLASTIC{M_PLASTIC, 0, {0.38f, 0.025f, 0.02f}, 0};
inline constexpr Finish PANEL{M_PLASTIC, airframe::P_PANEL, {0.03f, 0.031f, 0.034f}, 0};
inline constexpr Finish PLACARD{M_PLASTIC, airframe::P_PLACARD, {0.58f, 0.58f, 0.56f}, 0};
inline constexpr Finish BLACK{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};
inline constexpr Finish STEEL{M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
inline constexpr Finish ALU{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
inline constexpr Finish SCREW{M_SCREW, 0, {0.03f, 0.03f, 0.03f}, 2};
inline constexpr Finish CARPET{M_FABRIC, airframe::P_CARPET, {0.048f, 0.05f, 0.056f}, 0};
inline constexpr Finish SEAT_FABRIC{M_FABRIC, airframe::P_SEAT, {0.06f, 0.075f, 0.11f}, 0};
inline constexpr Finish WEBBING{M_FABRIC, airframe::P_WEBBING, {0.04f, 0.045f, 0.055f}, 0};
inline constexpr Finish RUBBER{M_RUBBER, 0, {0.018f, 0.018f, 0.02f}, 0};
inline constexpr Finish GREY_SATIN{M_SATIN, 0, {0.18f, 0.18f, 0.18f}, 0};
inline constexpr Finish WHITE_PAINT{M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish GLASS{M_GLASS, 0, {0, 0, 0}, 0};

inline constexpr Vec3 UP{0, 1, 0}, DOWN{0, -1, 0}, AFT{0, 0, 1}, RIGHT{1, 0, 0};

// A screw head: a dome along `axis`, 0.32 of its radius high.
void screw(PartMesh& mesh, Vec3 at, Vec3 axis, float radius, float roll);
// The roll of a screw head turned by the sine hash of a seed.
inline float seeded_roll(float seed) { return 2.0f * light::pi * frac_hash(seed); }

// The sub-builders, each appending to the mesh it is given in its order of work.
void build_side_walls(PartMesh& cabin);
void build_floor_and_bulkheads(PartMesh& cabin);
void build_panel(PartMesh& cabin);
void build_console(PartMesh& cabin);
void build_seats(PartMesh& cabin);
void append_controls(std::vector<ModelPart>& parts);
PartMesh build_canopy_frame();
PartMesh build_canopy_rails();

}  // namespace vz::aircraft::dr400::cabin
