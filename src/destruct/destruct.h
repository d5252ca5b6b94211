#pragma once
// The destruction of the world: buildings broken into wreck pieces that are let go, fly, bounce,
// split and come to rest on the ground, a roof or the rubble; buildings that lean and drop;
// trees knocked over; and the dust, glass and leaves all of this throws off. One record holds
// it all for the whole run, on the main thread only.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "airframe/skin.h"
#include "airports/models.h"
#include "crash/crash.h"
#include "crash/random.h"
#include "object_instance.h"
#include "plane/vec.h"
#include "plane/world.h"
#include "core/geo.h"

namespace vz::aircraft { struct FrontalProfile; }

namespace vz::destruct {

using F3 = std::array<float, 3>;
using F4 = std::array<float, 4>;
using plane::Quat;
using crash::BuildingHit;
using crash::DebrisParticle;
using airmodels::SceneVertex;

// The object-model slots of the pieces' meshes.
inline constexpr std::uint32_t box_mesh = 8, first_rock_mesh = 9, first_pattern_mesh = 12, first_bar_mesh = 24;
inline constexpr std::size_t max_pieces = 7000;
inline constexpr std::uint32_t no_collapse = 0xffffffffu;
inline constexpr double earth_radius = geo::earth_radius;
inline constexpr double no_roof = -1e9;

struct WreckPiece {
    // Ground under the piece, cached until it has moved 3 m.
    std::int64_t ground_kind = 0;  // 1 a building that may be hit
    std::uint64_t building_index = 0;
    std::array<std::uint64_t, 3> building_tile{};
    float building_height = 0;
    V3 query_pos;
    double ground_height = 0, roof_top = no_roof;
    std::uint8_t on_water = 0;
    V3 pos;
    Quat rot;
    V3 vel, spin;
    V3 prev_pos;  // the pose it had in the standing building
    Quat prev_rot;
    F4 ext{};  // facade: along the wall, height, signed facade parameter, style code
    F3 half_extent{1, 1, 1};
    F3 tint{1, 1, 1};
    std::uint32_t mesh = box_mesh;
    float surface = 1;  // 1 rubble or rock, 2 facade
    float release_delay = 0;
    std::uint32_t collapse = no_collapse;
    float height = 0;
    float impact_distance = std::numeric_limits<float>::max();
    F3 push{};
    std::uint32_t pattern = 0;
    float thickness = 0, mass = 0;
    std::int32_t skin_part = -1;
    std::uint8_t above_break = 0, loose = 0, reinforced = 0, destroyed = 0, quiet = 0, outer = 0;
    std::uint8_t state = 0;  // 0 attached, 1 moving, 2 resting
    std::uint8_t bounces = 0;
};

// --- Photographed skins ---
// Where the photorealistic tiles show a building that is shattered, its photographed triangles
// ride on the wreck pieces: each outer piece carries those that lay on it, in its own frame.

// A photographed triangle as drawn (Earth-centred, the tile set's datum applied).
struct PhotoTriangle {
    std::array<V3, 3> corners;
    std::array<std::array<float, 2>, 3> uvs{};
};
// One photoreal tile that lost triangles to the cut: its triangles, its photograph for the
// colours (a small copy) and its drawing handle (the tile's mesh with the full photograph).
struct PhotoPiece {
    std::vector<PhotoTriangle> triangles;
    skin::Image image;
    std::shared_ptr<const void> drawing;
};
// The cut made in the photoreal tiles for one shatter: the outlines (east, north from the
// origin), the tiles that lost triangles and the cut's frame (origin on its floor).
struct PhotoCutSet {
    std::vector<std::vector<std::array<float, 2>>> outlines;
    std::vector<PhotoPiece> meshes;
    V3 origin, east{1, 0, 0}, north{0, 1, 0}, up{0, 0, 1};
};

// 28 bytes, the skin pipeline's vertex: position in the frame of its piece as it was made
// (less the part's offset), texture coordinates, normal in that frame (snorm bytes, last 0)
// and the skin part it follows.
struct SkinVertex {
    std::array<float, 3> pos{};
    std::array<float, 2> uv{};
    std::array<std::int8_t, 4> nrm{};
    std::uint32_t part = 0;
};
static_assert(sizeof(SkinVertex) == 28);
using SkinTriangle = std::array<SkinVertex, 3>;
static_assert(sizeof(SkinTriangle) == 84);

struct SkinRange {
    std::uint32_t chunk = 0, first = 0, end = 0;  // end excluded
};
struct SkinPart {
    std::vector<SkinRange> ranges;
    F3 offset{};              // the part's vertices lie relative to the piece centre minus this
    F3 base_tint{1, 1, 1};    // the colour the part was made with
};
// The triangles taken from one photoreal tile, sorted by part, with the tile's drawing handle,
// the GPU copy the frame step makes and the range it must send again.
struct SkinChunk {
    std::vector<SkinTriangle> triangles;
    std::shared_ptr<const void> drawing;
    std::shared_ptr<void> gpu;
    bool dirty = false;
    std::uint32_t dirty_first = 0, dirty_end = 0;
};
// One row a part, as the renderer's slot: three rows of the piece's rotation with its
// camera-relative offset in the fourth, then its tint with 1 (0: nothing holds the part).
using SkinRow = std::array<float, 16>;
struct Skin {
    std::vector<SkinPart> parts;
    std::vector<SkinChunk> chunks;
    std::vector<SkinRow> rows;
};
inline constexpr std::size_t max_skin_parts = 16384;

struct Collapse {
    std::optional<Skin> skin;  // the photographed triangles of the group, when it had any
    V3 centre, up, pivot, hinge;
    Quat tilt;
    std::uint64_t attached = 0;
    float height = 1, width = 3, standing = 0, angle = 0, rate = 0, max_tilt = 0.12f, fall = 0, fall_speed = 0,
          remaining = 0, delay = 0, radius = 0, blast = 0, clock = 0, timer = -1;
    std::uint8_t toppling = 0, falling = 0, down = 0;
};

struct FallingTree {
    V3 base;
    std::array<float, 2> fall_dir{1, 0};  // in (east, north) at the foot
    std::uint32_t mesh = 0;               // species * 6
    std::array<std::uint8_t, 32> instance{};
    std::array<std::uint8_t, 4> colour{};
    float angle = 0, rate = 0, delay = 0, rest_angle = 1.5f, height = 1, crown = 1;
    std::uint8_t started = 0, landed = 0, done = 0;
};

struct CrackSegment {
    float cx = 0, cz = 0, nx = 0, nz = 0, half_length = 0;
};

struct CellHash {
    std::uint64_t key = 0x9E3779B97F4A7C15ull;  // drawn once per record
    std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& c) const {
        std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.first)) << 32 |
                           static_cast<std::uint32_t>(c.second)) ^ key;
        h ^= h >> 33, h *= 0xff51afd7ed558ccdull, h ^= h >> 33, h *= 0xc4ceb9fe1a85ec53ull, h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};
using RubbleMap = std::unordered_map<std::pair<std::int32_t, std::int32_t>, float, CellHash>;

struct Destruction {
    std::vector<FallingTree> falling_trees;
    std::vector<WreckPiece> pieces;
    std::vector<Collapse> collapses;
    std::vector<float> impact_sounds;
    std::vector<BuildingHit> building_hits;
    std::array<std::vector<CrackSegment>, 12> fracture_cracks;
    RubbleMap rubble_heights;
    std::uint64_t rng = 1;
    V3 origin{0, 0, 0}, east{1, 0, 0}, north{0, 1, 0};
    float impact_cooldown = 0, dust_budget = 0, spray_budget = 0, thud_budget = 0, activity = 0;
};

// The record as the start makes it: the crack lists of the 12 patterns and the generator from
// `seed` (bit 0 forced on); `seed_from_clock` gives the running program's seed.
Destruction make_destruction(std::uint64_t seed);
std::uint64_t seed_from_clock();

// --- Random numbers (the record's own xorshift64) ---
inline float uniform(std::uint64_t& x) { return crash::uniform_f(x); }
F3 random_unit_vector(std::uint64_t& x);
inline V3 to_v3(const F3& f) { return {f[0], f[1], f[2]}; }
inline F3 to_f3(V3 v) { return crash::f3(v); }
// v / |v|, or zero when the inverse length is not a finite positive normal number.
V3 normalise(V3 v);

// --- Meshes of the object set ---
struct PatternMesh {
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<CrackSegment> cracks;
};
struct OutlineVertex {
    float x = 0, z = 0;
    std::uint8_t broken = 0;
    float jitter = 0;
};
// Broken concrete slab n (0..11) spanning -1..1 in x and z, with its fresh breaks and cracks.
PatternMesh fracture_pattern(std::uint32_t n);
void jagged_edge(std::uint64_t& g, std::vector<OutlineVertex>& outline, std::array<float, 2> a, std::array<float, 2> b,
                 std::array<float, 2> n, float amplitude);
void push_triangle(std::vector<SceneVertex>& v, std::vector<std::uint32_t>& idx, F3 p0, F3 p1, F3 p2, F3 facing, F4 colour);
// The unit box (-1..1, white) and the three rocks of the object set.
airmodels::ModelMesh box_model();
airmodels::ModelMesh rock_model(std::uint32_t r);

// --- Shattering ---
struct BuildingFootprint {
    std::vector<V3> outline;                       // Earth-centred, at the base height
    std::vector<std::array<float, 2>> tiers;       // (inset, height of the next tier)
    double base = 0, top = 3, ground = 0;
    std::uint8_t seed = 0, facade = 0, wealth = 0, facade_height = 3;
    std::array<std::uint8_t, 3> wall_rgb{200, 200, 200}, roof_rgb{120, 120, 120};
};
// The flying aircraft's own outline at the moment it strikes a building: its type's profile
// seen from ahead, its attitude and what is left of its wings, tailplane and fin.
struct CrashSilhouette {
    const aircraft::FrontalProfile* profile = nullptr;
    V3 lateral{1, 0, 0}, vertical{0, 0, 1};  // unit, Earth-centred
    float span_neg = 0, span_pos = 0;        // each wing half's span on that side of `lateral`
    float tail_neg = 1, tail_pos = 1;        // tailplane halves, present above 0.5
    float span = 0;                          // the full span
    float fin = 1;                           // fraction of the fin left
};
// Signed distance (m, negative inside) from (x along `lateral`, y along `vertical`) to the
// outline, drawn 1.2 times the aircraft's size. 1000 without a profile.
float silhouette_distance(const CrashSilhouette& s, float x, float y);
// Value noise in -1..1 on the unit lattice, smoothly interpolated; the ragged rim of a hole.
float value_noise(std::uint32_t seed, float x, float y);

// The buildings around one impact become wreck pieces and one collapse; with `photo`, the
// photographed triangles cut out of the photoreal tiles become the skins of its pieces; with
// `silhouette` (the aircraft itself flew in) the walls it meets lose the aircraft's outline
// instead of a round blast hole.
void shatter(Destruction& d, std::span<const BuildingFootprint> buildings, V3 impact, V3 velocity, double energy,
             std::vector<DebrisParticle>& out, const PhotoCutSet* photo = nullptr,
             const CrashSilhouette* silhouette = nullptr);

// --- The frame's update ---
void update(Destruction& d, float dt, const plane::World& world, std::vector<DebrisParticle>& out);
double rubble_height(const Destruction& d, V3 p);
// Keeps at most 7000 pieces, dropping resting loose pieces first, then any resting piece.
void cap_pieces(Destruction& d);

// --- Emitters ---
void emit_debris(Destruction& d, V3 pos, F3 dir, F3 piece_velocity, float size, std::vector<DebrisParticle>& out);
void emit_spray(Destruction& d, V3 pos, float radius, F3 dir, F3 base_velocity, std::uint64_t count,
                std::vector<DebrisParticle>& out);
void emit_puffs(Destruction& d, V3 pos, float scale, std::uint64_t count, std::vector<DebrisParticle>& out);

// --- Trees ---
struct StandingTree {
    V3 base;
    float height = 1, crown = 1;
    std::uint32_t mesh = 0;
    std::array<std::uint8_t, 32> instance{};
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
};
// The tree (already taken out of the world by the caller) starts to fall away from `push_dir`.
void fell_tree(Destruction& d, const StandingTree& tree, V3 push_dir, float push, float delay, float scorch);
// Local frame at a point: east = normalise(Z x up), (0, 1, 0) at a pole; north = up x east.
void local_frame(V3 p, V3& up, V3& east, V3& north);

// --- Geometry routines of the shattering ---
template <class Probe>
float probe_extent(Probe&& probe, float x) {
    if (!probe(0.5f * x)) return 0;
    float last = 0.5f * x;
    for (int i = 2; i <= 19; ++i) {
        const float t = static_cast<float>(i) * 0.5f * x;
        if (!probe(t)) return last;
        last = t;
    }
    return probe(10 * x) ? 10 * x : last;
}
std::array<float, 2> outline_point(std::span<const std::array<float, 2>> outline, std::span<const float> lengths, float d);
std::vector<float> jittered_stations(std::uint64_t& g, std::uint32_t n, float x, float s);
V3 facade_point(V3 base, V3 p, V3 q, V3 r, double f, float t);

// --- Drawing ---
// The frame's instances of the pieces and their reinforcing bars, relative to the camera. A
// piece still standing whose photographed skin shows it is left to its skin.
void piece_instances(const Destruction& d, V3 camera, std::vector<ObjectInstance>& out);
// The skins' rows of this frame, each part at its piece's pose relative to the camera; a skin
// whose pieces are all gone is dropped.
void skin_rows(Destruction& d, V3 camera);

}  // namespace vz::destruct
