#pragma once
// Internal to the light single's cabin builders: the fixed finishes and the shorthand the
// sub-builders share.
#include <initializer_list>

#include "aircraft/c172/mod.h"
#include "aircraft/light_kit.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::c172::cabin {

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
using airframe::Vec2;

inline constexpr Finish LINING{M_PLASTIC, 0, {0.3f, 0.29f, 0.27f}, 0};
inline constexpr Finish ALU{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
inline constexpr Finish STEEL_F{M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
inline constexpr Finish SATIN{M_SATIN, 0, {0.18f, 0.18f, 0.18f}, 0};
inline constexpr Finish BLACK{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};
inline constexpr Finish BLACK_PLASTIC{M_PLASTIC, 0, {0.02f, 0.02f, 0.022f}, 0};
inline constexpr Finish SCREW{M_SCREW, 0, {0.03f, 0.03f, 0.03f}, 2};
inline constexpr Finish SEAT_FABRIC{M_FABRIC, 0, {0.05f, 0.055f, 0.065f}, 0};
inline constexpr Finish WHITE_PAINT{M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish PLACARD{M_PAINT, airframe::P_PLACARD, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish TRIM_SCREW{M_SCREW, 0, {0.32f, 0.31f, 0.29f}, 1};
inline constexpr Finish CARPET{M_FABRIC, airframe::P_CARPET, {0.045f, 0.048f, 0.055f}, 0};

inline constexpr Vec3 UP{0, 1, 0}, DOWN{0, -1, 0}, AFT{0, 0, 1}, FORWARD{0, 0, -1}, RIGHT{1, 0, 0};

// The lining's section at a station: the skin's less 0.035 in half-width and 0.045 at the top.
light::Section lining_section(float z);
// A mesh with room for that many vertices and indices. The toolkit's triangle append reserves
// exactly what it adds, so a mesh that outgrows its room copies its whole index list for every
// further triangle; the cabin's large meshes are made with room to spare and trimmed at the end.
PartMesh roomy_mesh(std::size_t vertices, std::size_t indices);
void trim_room(PartMesh& mesh);
// The right-side mesh and its mirror image appended to `to`, in the order asked for.
void append_both_sides(PartMesh& to, const PartMesh& right, bool mirrored_first);
// A round instrument's hole in a panel plate: 32 points turning clockwise from +x, 1 mm
// outside the face's radius.
std::vector<Vec2> gauge_hole(Vec2 centre, float face_radius);
// A panel screw head facing aft.
void screw_head(PartMesh& mesh, Vec3 at, float radius, float height, float roll);
void box(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 half, float radius, airframe::Quat q = {});
void tube(PartMesh& mesh, const Finish& f, std::initializer_list<Vec3> path, float radius, std::uint32_t segments,
          bool caps);
void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::initializer_list<Vec2> profile,
           std::uint32_t segments, bool smooth);
airframe::Quat about_x(float angle);

// The sub-builders of the assembly, each appending to the mesh it is given.
void build_lining(PartMesh& cabin);
void build_floor(PartMesh& cabin);
void build_side_fittings(PartMesh& cabin);
void build_window_trims(PartMesh& cabin);
void build_door_furniture(PartMesh& cabin);
void build_panel(PartMesh& cabin);
void build_glareshield(PartMesh& cabin);
void build_instruments(PartMesh& cabin);
void build_seat_rails(PartMesh& cabin);
void build_seats(PartMesh& cabin);
void build_overhead(PartMesh& cabin);
void build_compass(PartMesh& cabin);
void build_extinguisher(PartMesh& cabin);
void build_thermometer(PartMesh& cabin);
void build_headset(PartMesh& cabin);
void build_lower_controls(PartMesh& cabin);
PartMesh build_window_glass();
void append_controls(std::vector<ModelPart>& parts);

}  // namespace vz::aircraft::c172::cabin
