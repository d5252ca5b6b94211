#pragma once
// The airport models: the traffic aircraft of the five classes, the airfield furniture and the
// ground vehicles, built once at start-up from a handful of parametric primitives and drawn as
// instanced objects. Axes: x right, y up, z backwards (a vehicle faces -z); metres; the origin
// on the ground under the model's reference point.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vz::airmodels {

using F3 = std::array<float, 3>;

// The vertex of the instanced solid objects (40 bytes): position, normal, colour with the
// material value in its fourth component (0 paint, 0.25 headlight, 0.5 glass, 0.75 tail
// light, 1 fixed colour).
struct SceneVertex {
    F3 pos{};
    F3 normal{};
    std::array<float, 4> colour{};
};
static_assert(sizeof(SceneVertex) == 40);

struct ModelMesh {
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;  // from the start of this mesh's own vertices
};

inline constexpr F3 PAINT_BASE{0.82f, 0.82f, 0.82f};
inline constexpr F3 DARK{0.03f, 0.03f, 0.035f};
inline constexpr F3 METAL{0.42f, 0.44f, 0.46f};

inline constexpr std::size_t model_count = 29;
// The instance kind of model 0: the object set holds the 26 car and debris models first.
inline constexpr std::uint32_t first_kind = 26;
// Instance kinds of the furniture and vehicles.
enum Kind : std::uint32_t {
    LampBox = 41, WindsockMast = 42, WindsockSock = 43, BridgeTunnel = 44, BridgeCab = 45, LightMast = 46,
    BaggageTractor = 47, BaggageCart = 48, FuelTruck = 49, BeltLoader = 50, PushbackTractor = 51,
    StairsTruck = 52, Cone = 53, Barrier = 54,
};

// A ring of a loft: z, centre x, centre y, radius x, radius y.
struct Ring {
    float z, cx, cy, rx, ry;
};
// A wing section: leading edge x, y, z, chord (along +z), thickness.
struct Section {
    float x, y, z, chord, thickness;
};

// A flat polygon of at least 3 points, fanned from the first; its normal by the right-hand rule.
void add_polygon(ModelMesh& m, std::span<const F3> points, F3 colour, float material);
void add_box(ModelMesh& m, F3 min, F3 max, F3 colour, float material);
// A bar of rectangular section from a to b, `width` across and `height` tall when horizontal.
void add_beam(ModelMesh& m, F3 a, F3 b, float width, float height, F3 colour, float material);
// A closed cylinder from a to b; material 1.
void add_cylinder(ModelMesh& m, F3 a, F3 b, float radius, int sides, F3 colour);
// A tube through at least 2 elliptic rings along z, its caps closed when asked.
void add_loft(ModelMesh& m, std::span<const Ring> rings, int sides, F3 colour, float material, bool closed);
// A lifting surface from root to tip; material 0; the root left open.
void add_wing(ModelMesh& m, const Section& root, const Section& tip, F3 thickness_axis, F3 colour);
// A flat 14-sided disc in the plane z = const; material 1.
void add_disc(ModelMesh& m, float cx, float cy, float z, float radius, F3 colour, bool reversed);
// A landing-gear leg with its wheels on the ground.
void add_gear_leg(ModelMesh& m, float wheel_radius, bool twin, float axle_x, float axle_z, F3 top, bool tandem);

// The three meshes of a traffic class (0 light single .. 4 wide-body): body, tail paint, gear.
std::array<ModelMesh, 3> build_aircraft(std::size_t cls);
// Model 15 + i of the list: lamp box, windsock mast and sock, bridge tunnel and cab, light mast,
// then the eight vehicles and pieces of apron equipment.
ModelMesh build_furniture(std::size_t i);

// All 29 models in list order (instance kind = 26 + index).
std::vector<ModelMesh> build_models();

}  // namespace vz::airmodels
