#pragma once
// The pieces every tree and undergrowth model is grown from: seed meshes of foliage, a 3D
// value noise, the model's own random generator, and the tube, crown blob, leaf card and
// spray builders. Everything is deterministic so that a model depends only on its inputs.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace vz::trees {

struct F3 {
    float x = 0, y = 0, z = 0;
};
inline F3 operator+(F3 a, F3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline F3 operator-(F3 a, F3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline F3 operator*(F3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline F3 operator*(float k, F3 a) { return a * k; }
inline F3 mul(F3 a, F3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(F3 a, F3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline F3 cross(F3 a, F3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(F3 a) { return std::sqrt(dot(a, a)); }
// Unit vector, or zero when the length is zero or not finite.
inline F3 normalize(F3 a) {
    float l = length(a);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return a * (1.0f / l);
}

// 72 bytes; the layout the tree shader reads (pos 0, nrm 1, col 2, uv 6, aux 7).
struct TreeVertex {
    std::array<float, 3> pos{}, nrm{};
    std::array<float, 4> col{}, uv{}, aux{};
};
static_assert(sizeof(TreeVertex) == 72);

struct TreeShape {
    float crown_top = 0, crown_radius = 0, crown_base = 0, trunk_radius = 0;
};

struct TreeModelMesh {
    std::vector<TreeVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<TreeVertex> card_vertices;
    std::vector<std::uint32_t> card_indices;
    TreeShape shape;
};

// One model's generator: a PCG-style step and output, 2^-32 scaled.
class TreeRng {
public:
    explicit TreeRng(std::uint32_t state) : state_(state) {}
    float next();
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_;
};

// The leaf cards of one kind.
struct CardParams {
    float style = 0, n = 0, length = 0, aspect = 0, width = 0, lobes = 0, droop = 0, area = 0;
};

struct SeedMesh {
    std::vector<F3> dirs;
    std::vector<std::uint32_t> tris;
};
// The icosahedron, once subdivided on request (42 vertices, 80 triangles).
SeedMesh icosahedron(bool subdivide);
SeedMesh octahedron();

// Value noise in [0, 1) on the integer lattice, smoothly blended.
float value_noise3(float x, float y, float z);
// The lattice corner hash of the noise.
float lattice_hash(std::int32_t ix, std::int32_t iy, std::int32_t iz);

struct TubePoint {
    F3 p;
    float radius = 0;
};
void add_tube(TreeModelMesh& m, std::span<const TubePoint> points, int sides, F3 colour, float bark_style);

struct Blob {
    F3 centre, radii;
};
// Where a crown blob puts its vertex for direction p, and the first noise value there.
struct BlobPoint {
    F3 position;
    float e1 = 0;
};
BlobPoint blob_point(const Blob& b, F3 p, float noise_seed, float amplitude);
// How far a point is buried in the other blobs (0 when in none).
float blob_overlap(F3 position, std::span<const Blob> others);
void add_crown_blob(TreeModelMesh& m, const Blob& b, F3 crown_centre, F3 colour, const SeedMesh& seed,
                    float noise_seed, float amplitude, std::span<const Blob> others);

void add_leaf_card(TreeModelMesh& m, F3 start, F3 dir, F3 side, float length, const CardParams& cp, int segments,
                   float droop, F3 normal, F3 colour, float seed, float openness);
// A two-segment card set at a crown point; nothing (and no draws) when direction and outward
// vector are parallel.
void add_spray(TreeModelMesh& m, F3 point, F3 outward, F3 dir, const CardParams& cp, F3 normal, F3 colour,
               float openness, TreeRng& rng);

}  // namespace vz::trees
