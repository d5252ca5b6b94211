#pragma once
// Mesh records shared by every aircraft and cockpit builder: the 64-byte vertex that the
// aircraft shader reads, the mesh under construction, finishes and the loft grid point.
// All geometry of the toolkit is single precision.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace vz::airframe {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length_sq(Vec3 a) { return dot(a, a); }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// Multiplied by 1/length with no test: for directions known to have a length.
inline Vec3 normalized(Vec3 a) { return a * (1.0f / std::sqrt(dot(a, a))); }
// The normalisation rule of every vertex normal: 1/length when that is finite and
// positive, else the zero vector (never NaN).
inline Vec3 normal_rule(Vec3 a) {
    float r = 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (std::isfinite(r) && r > 0.0f) return {a.x * r, a.y * r, a.z * r};
    return {0, 0, 0};
}
inline Vec2 normal_rule(Vec2 a) {
    float r = 1.0f / std::sqrt(a.x * a.x + a.y * a.y);
    if (std::isfinite(r) && r > 0.0f) return {a.x * r, a.y * r};
    return {0, 0};
}

// The vertex of aircraft and cockpit meshes; the aircraft shader reads it with stride 64.
struct ModelVertex {
    Vec3 pos;  // body frame at rest, metres
    Vec3 nrm;  // unit, or zero
    Vec4 col;  // finish colour; alpha 1 as built, the baked occlusion afterwards
    Vec2 uv;
    Vec4 mat;  // material id, pattern id, wear, detail
};
static_assert(sizeof(ModelVertex) == 64);
static_assert(offsetof(ModelVertex, pos) == 0);
static_assert(offsetof(ModelVertex, nrm) == 12);
static_assert(offsetof(ModelVertex, col) == 24);
static_assert(offsetof(ModelVertex, uv) == 40);
static_assert(offsetof(ModelVertex, mat) == 48);
static_assert(alignof(ModelVertex) == 4);

// Material ids (mat.x), as the aircraft shader names them.
enum Material : std::uint32_t {
    M_PAINT = 0, M_LIVERY = 1, M_ALU = 2, M_STEEL = 3, M_RUBBER = 4, M_PLASTIC = 5,
    M_FABRIC = 6, M_GLASS = 7, M_LAMP = 8, M_GAUGE = 9, M_BLACK = 10, M_EXHAUST = 11,
    M_SCREW = 12, M_PROP = 13, M_DISPLAY = 14, M_SATIN = 15, M_PROPDISC = 16, M_PLUME = 17,
    M_TEX = 18,
};

// Pattern ids (mat.y); 0 is none.
enum Pattern : std::uint32_t {
    P_NONE = 0, P_FUSE = 1, P_WING = 2, P_CTRL = 3, P_COWL = 4, P_TAIL = 5, P_TREAD = 6,
    P_LINING = 7, P_SEAT = 8, P_CARPET = 9, P_PANEL = 10, P_PLACARD = 11, P_KNURL = 12,
    P_NACELLE = 13, P_LEGEND = 14, P_FLEECE = 15, P_SPINNER = 16, P_HORNET = 17, P_PIT = 18,
    P_MESH = 19, P_WEBBING = 20, P_NONSLIP = 21, P_STRIPE = 22, P_HOSE = 23,
};

// Patterns of the skins out of which the shader cuts windows and wells (24 has no name).
inline bool is_cut_skin_pattern(float pattern) {
    return pattern == 1.0f || pattern == 4.0f || pattern == 7.0f || pattern == 24.0f;
}

// The surface style a primitive copies into every vertex it makes.
struct Finish {
    float material = 0;
    float pattern = 0;
    Vec3 colour;
    float detail = 0;
};

inline constexpr Finish STEEL{3, 0, {0.55f, 0.56f, 0.58f}, 0};
inline constexpr Finish ALUMINIUM{2, 0, {0.62f, 0.63f, 0.65f}, 0};
inline constexpr Finish DARK_SATIN{15, 0, {0.2f, 0.23f, 0.19f}, 0};
inline constexpr Finish COVER_PLATE{1, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish SCREW_HEAD{12, 0, {0.78f, 0.78f, 0.76f}, 1};
inline constexpr Finish CHROME{3, 0, {0.85f, 0.86f, 0.88f}, 1};
inline constexpr Finish WHITE_PAINT{0, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish MATTE_BLACK{10, 0, {0.025f, 0.025f, 0.027f}, 0};
inline constexpr Finish BLACK_PLASTIC{5, 0, {0.02f, 0.02f, 0.022f}, 0};
inline constexpr Finish PANEL_PLASTIC{5, 10, {0.028f, 0.028f, 0.03f}, 0};
inline constexpr Finish PANEL_PLASTIC_GREY{5, 10, {0.036f, 0.037f, 0.039f}, 0};
inline constexpr Finish GREY_SATIN{15, 0, {0.18f, 0.18f, 0.18f}, 0};
inline constexpr Finish GREEN_SATIN{15, 0, {0.17f, 0.19f, 0.17f}, 0};

// A vertex in a finish, wear 0 unless given.
inline ModelVertex make_vertex(const Finish& f, Vec3 pos, Vec3 nrm, Vec2 uv, float wear = 0) {
    return ModelVertex{pos, nrm, {f.colour.x, f.colour.y, f.colour.z, 1.0f}, uv, {f.material, f.pattern, wear, f.detail}};
}

// A mesh under construction: primitives only append.
struct PartMesh {
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;

    std::uint32_t base() const { return static_cast<std::uint32_t>(vertices.size()); }
    void push(const ModelVertex& v) { vertices.push_back(v); }
    // push_back grows the list geometrically; a reserve of the exact new size here would
    // copy the whole list on every triangle.
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint32_t f) {
        for (std::uint32_t i : {a, b, c, d, e, f}) indices.push_back(i);
    }
};

// One point of the grid the loft primitive skins.
struct LoftPoint {
    Vec2 uv;
    Vec3 pos;
    float wear = 0;
};

#if defined(__cpp_lib_source_location)
using SourcePlace = std::source_location;
#else
// Compilers whose standard library lacks source_location (the fuzzing clang) report no place.
struct SourcePlace {
    static constexpr SourcePlace current() { return {}; }
    constexpr const char* file_name() const { return ""; }
    constexpr unsigned line() const { return 0; }
    constexpr unsigned column() const { return 0; }
};
#endif

// A broken invariant of a model build (an index out of range, damaged embedded data). The
// builders let it through to the fatal-error handler of the program, which reports the
// message and the place.
class Fault : public std::logic_error {
public:
    explicit Fault(const std::string& message, SourcePlace where = SourcePlace::current())
        : std::logic_error(message), where_(where) {}
    const SourcePlace& where() const { return where_; }

private:
    SourcePlace where_;
};

}  // namespace vz::airframe
