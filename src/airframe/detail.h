#pragma once
// Detail parts shared by the procedural aircraft, their cabins and the flight deck.
#include <span>

#include "airframe/mesh.h"

namespace vz::airframe {

// A round cover plate held by domed screws. Normal and reference must be unit vectors at
// right angles; screw count at least 1.
void screwed_cover(PartMesh& mesh, Vec3 centre, Vec3 normal, Vec3 reference, float radius, std::uint32_t screws);

// A landing-gear wheel: tyre, two hubs with lug nuts, valve stem and, if asked, a brake
// disc. The axle axis must be a unit vector.
void wheel(PartMesh& mesh, Vec3 centre, Vec3 axle, float tyre_radius, float half_width, float rim_radius,
           bool brake_disc);

// Signed distance to a polygon of 4 or 5 corners (negative inside); the twin of the aircraft
// shader's function of the same name, so cut openings and painted ones agree.
float sd_poly(Vec2 p, std::span<const Vec2> corners);

inline constexpr Finish TYRE{4, 6, {0.018f, 0.018f, 0.02f}, 0};
inline constexpr Finish HUB{15, 0, {0.55f, 0.56f, 0.57f}, 0};
inline constexpr Finish BRAKE_DISC{3, 0, {0.4f, 0.36f, 0.33f}, 2};

}  // namespace vz::airframe
