#pragma once
// The crash site: what a crash of the flown aircraft leaves behind for the next minutes (the
// blasts still to go off, burning spots, scorch marks, white water, the wreck pieces of the
// broken aircraft, the placement of the fire-and-smoke box) and its update every frame.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "airframe/mesh.h"
#include "crash/random.h"
#include "crash/tear.h"
#include "plane/plane.h"

namespace vz::crash {

using F3 = std::array<float, 3>;
using damage::TearPlane;

struct PendingBlast {
    double due = 0;  // crash clock (s)
    F3 offset{};     // from the site; NaN: at a wreck piece
    float size = 1;  // blast scale
};
struct CrashFire {
    F3 pos{};
    float remaining = 0, strength = 1, acc = 0;
};
struct ScorchMark {
    F3 pos{};
    float radius = 0;
};
struct FoamSpot {
    double start = 0;
    F3 pos{};
    float radius = 0, strength = 0, lifetime = 0, seed = 0;
};
// One source of the fire-and-smoke grid: position and radius, velocity and outward speed,
// fuel, soot, dust and target temperature per second, rates, and the burn flag.
struct FireSource {
    std::array<float, 4> p{}, v{}, k{}, m{};
    float n = 0;
};
static_assert(sizeof(FireSource) == 68);
struct TimedFireSource {
    double start = 0, end = 0;
    FireSource source;
};
struct SootExit {
    std::uint32_t present = 0;
    F3 centre{};
    float rate = 0, rise = 0;
};
// A building struck by a wreck piece, for the building impact handler.
struct BuildingHit {
    std::uint64_t building = 0;
    V3 pos, vel;
    std::array<std::uint64_t, 3> tile{};
    double energy = 0;
};
struct StruckBuilding {
    std::array<std::uint64_t, 3> tile{};
    std::uint64_t index = 0;
    bool operator==(const StruckBuilding&) const = default;
};

// The placement of the fire-and-smoke box around the site.
struct FireDomain {
    enum class Heights : std::uint8_t { absent, uncached, cached };
    Heights state = Heights::absent;  // absent: this crash has no fire box
    std::vector<float> heights;       // 96 x 96 ground heights over the floor, once cached
    V3 site, corner, east, north, up;
    double cell = 0;  // m
    float grid_scale = 1, ground = 0, sim_time = 0, refresh = 0, elevation = 0;
    bool clear = false;
};

// One section of the aircraft to become a wreck piece.
struct BrokenPart {
    std::array<TearPlane, 2> tears{};
    std::uint64_t mesh = 0, group = 0;
    F3 pivot_hint{};
    float size = 1;
    float raggedness = 0.14f;
};

struct CutBounds {
    std::uint32_t found = 0;
    F3 min{}, max{};
    float share = 0;  // of the sampled vertices
};

struct CrashPiece {
    std::uint64_t tag = 0;                  // 1 an aircraft section, 0 a debris chunk
    std::array<std::uint64_t, 2> source{};  // section: group and mesh; chunk: its mesh (0 or 1)
    V3 pos, vel;
    plane::Quat rot;  // model frame to planet frame
    V3 spin;
    double radius = 0;
    std::array<TearPlane, 2> tears{};
    V3 inv_inertia;
    F3 pivot{};
    float draw_scale = 1, fuel = 0, burn = 0, raggedness = 0.14f, emit_acc = 0, fire_size = 1;
    F3 half_extents{};
    float mass = 0, rest_time = 0;
    F3 last_mark{};
    float float_level = 1, float_start = 1, float_decay = 0, sink_tilt = 0, bubble_timer = 0;
    bool resting = false, sunk = false, boxed = false, carries_blast = false, afloat = false, wet = false;
};

struct Crash {
    std::optional<double> delayed_fire;
    std::vector<CrashPiece> pieces;
    std::vector<CrashFire> fires;
    std::vector<PendingBlast> pending_blasts;
    std::vector<ScorchMark> scorches;
    std::vector<float> blast_sounds;
    std::vector<FireSource> sources;
    std::vector<TimedFireSource> timed_sources;
    std::vector<BuildingHit> building_hits;
    std::vector<StruckBuilding> hit_buildings;
    std::vector<float> splash_sounds;
    std::vector<FoamSpot> foam;
    FireDomain domain;
    SootExit soot_exit;
    V3 site, up;
    double clock = 0, since_blast = 1e9;
    float light_strength = 0;
    F3 light_pos{};
    std::uint64_t rng = 1;
    double elevation = 0;
    float scale = 1;
    F3 trail_mark{};
    float smoke_acc = 0;
    F3 impact_dir{};
    float intensity = 1, steepness = 0;
    bool on_water = false, big = false;
    // No fire grid runs yet: sources are gathered for it, but fires and pieces inside the box
    // still make their own flames and smoke.
    bool grid_running = false;
};

// One mesh of the aircraft model as the crash reads it.
struct CrashMesh {
    std::span<const airframe::ModelVertex> vertices;
    std::uint64_t group = 0;
    F3 reference{};  // model frame
    float size = 1;
};

// What the frame step hands the crash start.
struct CrashStart {
    const aircraft::Spec* spec = nullptr;
    V3 velocity;            // at impact, planet frame
    double lat = 0, lon = 0, height = 0;  // radians, m above the sphere
    bool water = false;
    std::uint64_t seed = 1;
    V3 position, angular_velocity;  // the aircraft's
    plane::Quat attitude;
    const plane::DamageState* damage = nullptr;
    std::span<const CrashMesh> meshes;
    V3 wind;  // at the site, m/s
    // Above 0 when a large aircraft went down through the building it hit: the share of its
    // velocity the wreck keeps.
    float break_through = 0;
};

// The measure of a mesh on the kept side of two planes (a sample of at most about 6000 vertices).
CutBounds cut_bounds(std::span<const airframe::ModelVertex> vertices, const std::array<TearPlane, 2>& tears);

// The crash record of an impact: its blasts, scorch mark, fire, fire box and wreck pieces.
Crash start_crash(const CrashStart& in, const plane::World& world);

// The site of a missile's detonation at `point` (intensity 0.4 .. 2.2), made when no fire grid
// runs near it: a fire box round it (none over water), and where it struck the ground a scorch
// mark; `add_detonation` then feeds it.
Crash start_blast_site(V3 point, bool ground, bool water, std::uint64_t seed);
// A detonation's share of the fire grid when it lies inside the site's box: a short fireball of
// sources, and where it struck the ground a fire burning on the spot. False outside the box.
bool add_detonation(Crash& c, V3 point, double intensity, bool ground);

// The radius of the crater a crash on land digs (m): larger for a faster, steeper, bigger one.
float crater_radius(const Crash& c);

// Whether a point (from the site) lies inside the fire box, `margin` metres in from its sides.
bool contains(const FireDomain& d, V3 rel, double margin);

// One frame of the site (dt > 0): the clock, the due blasts, the wreck pieces, foam, fires and
// smoke. New particles are appended to `out` with Earth-centred positions.
void emit_particles(Crash& c, double dt, const plane::World& world, std::vector<DebrisParticle>& out);

// How loud the site burns for a listener `distance` metres away, half as loud at 250 m: the last
// blast's light dying away, the burning sections and the fires, flickering with the clock (none
// in water), with the roar of what the destruction around it brings down (its `activity`); 0 to 2.
float fire_loudness(const Crash& c, double distance, double activity = 0);

// The wreck pieces' step within the update (pieces, their splashes and fires).
void step_pieces(Crash& c, double dt, const plane::World& world, std::vector<DebrisParticle>& out);

}  // namespace vz::crash
