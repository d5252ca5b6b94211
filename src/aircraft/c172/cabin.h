#pragma once
// The light single's cabin: the interior seen from the cockpit camera, built once with the
// model, and the line-of-sight test the cockpit view's exposure asks of it.
// Model frame: x right, y up, z aft (forward is -z), metres, radians.
#include <array>
#include <cstdint>
#include <vector>

#include "airframe/model.h"
#include "airframe/primitives.h"

namespace vz::aircraft::c172::cabin {

using airframe::Finish;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec3;

// The pilot's eye, on the left seat line.
inline constexpr Vec3 pilot_eye{-0.27f, 0.46f, -0.52f};
inline constexpr std::size_t part_count = 14;

// Appends the cabin's 14 parts (the fixed cabin, both seats' yokes, collars and pedals, the
// levers and the window glass) to the model's part list.
void build(std::vector<ModelPart>& parts);

// A flat rectangle in the plane z = centre.z facing aft, uv -1..1 across it.
void face_quad(PartMesh& mesh, const Finish& finish, Vec3 centre, float half_width, float half_height);
// A rounded box spanning a to b: width across the segment and the reference, thickness
// along the reference.
void rounded_bar(PartMesh& mesh, const Finish& finish, Vec3 a, Vec3 b, Vec3 reference, float width, float thickness);

// The half-width of the lining (the skin less 0.035 m in width and 0.045 m at the top) at
// station z and height y.
float inner_half_width(float z, float y);
// A prism from y = -0.595 up to `top` over four (z, x) corners clamped inside the lining,
// walls on the edges whose flag is set (edge i runs from corner i to i + 1).
void floor_block(PartMesh& mesh, const Finish& finish, const std::array<airframe::Vec2, 4>& corners, float top,
                 const std::array<bool, 4>& walls);
// The cockpit builders' sine hash: |h - trunc(h)| of h = sin(127.1 x + 311.7) * 43758.547.
float frac_hash(float x);

// Where a window trim's surround is screwed to the lining.
struct ScrewSpot {
    Vec3 position;
    Vec3 normal;  // into the cabin
    float seed = 0;
};
// The boss and the turned head of each trim screw, in list order.
void lay_screws(PartMesh& mesh, const std::vector<ScrewSpot>& spots);

// The lining's half-width over station and height, built once for the program: 184 rows of
// station from z = -2.06 by 67 columns of height from y = -0.585, 0.02 m cells; -1 where the
// height is at or above the lining's top.
struct WidthMask {
    static constexpr int rows = 184, columns = 67;
    static constexpr float z0 = -2.06f, y0 = -0.585f, cell = 0.02f;
    std::vector<float> values;  // row-major, index columns * i + j
    float at(int i, int j) const { return values[static_cast<std::size_t>(columns * i + j)]; }
};
const WidthMask& width_mask();
// True when the sight line from the eye along the unit direction meets the cabin structure
// rather than leaving through a window. Safe to call from many threads at once.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

}  // namespace vz::aircraft::c172::cabin
