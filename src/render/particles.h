#pragma once
// Particles that live on the GPU: smoke, dust, spray, sparks, glows, leaves, shards and thrown
// water. The CPU only hands finished records over; they go into a fixed ring of slots that one
// compute dispatch a frame moves and ages, and one instanced draw lays over the lit scene.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"

namespace vz::render {

struct Renderer;

// The record the CPU producers write and the shaders read, sixteen floats.
struct Particle {
    std::array<float, 3> pos{};  // relative to the effects anchor (m, planet axes)
    float age = 0;               // s since birth
    std::array<float, 3> vel{};  // m/s
    float life = 0;              // s; live while age < life
    float size0 = 0, size1 = 0;  // radius at birth and at the end of life (m)
    float temp = 0;              // heat of gas, about 0..3
    float kind = 0;              // a whole number (particle_kind)
    float drag = 0;              // 1/s
    float buoy = 0;              // m/s^2 per unit of temp + 0.15
    float seed = 0;              // 0..1
    float alpha = 0;             // opacity or brightness scale
};
static_assert(sizeof(Particle) == 64);

// Kinds of particle (the shaders round the float, the CPU truncates it).
namespace particle_kind {
inline constexpr float gas = 0, spark = 1, dust = 2, falling_spray = 3, glow = 4, rising_spray = 5, leaf = 6,
                       masonry = 7, fire_smoke = 8, shard = 9, water = 10;
}
// Hot-gas kinds (0, 2, 5, 7, 8), taking a kind truncated toward zero, negatives as 0.
bool is_gas_kind(float kind);

// The simulation's per-frame uniform, eight vec4.
struct PSim {
    Vec4 anchor{};  // xyz the effects anchor relative to the camera; w the ground along upv
    Vec4 upv{};     // xyz up at the anchor; w the time step (0 paused)
    Vec4 cam_r{};   // xyz camera right; w the turbulence clock (s)
    Vec4 cam_u{};   // xyz camera up
    Vec4 wind{};    // m/s at the effects
    Vec4 ve{};      // the smoke volume's east axis; w its cell (m)
    Vec4 vn{};      // its north axis; w its floor along upv
    Vec4 shift{};   // xyz added to every live particle this step
};
static_assert(sizeof(PSim) == 128);

inline constexpr std::uint32_t particle_slots = 65536;

// The CPU's whole knowledge of the ring: where the next batch goes and until when anything
// (or any gas) can still be alive, on the particle clock (the frame's time in seconds).
struct ParticleRing {
    std::uint32_t ring_head = 0;
    float gas_until = 0, all_until = 0, particle_clock = 0;
};

// One buffer write of a spawn: records [first, first + count) of the batch into slots from `slot`.
struct RingWrite {
    std::uint32_t first = 0, slot = 0, count = 0;
};
// A spawn's bookkeeping: the deadlines it extends, the head it moves, and its one or two writes
// (the second when the ring wraps). A batch over the ring's size keeps its first records.
struct SpawnPlan {
    std::array<RingWrite, 2> writes{};
    std::uint32_t n = 0;  // writes used
};
SpawnPlan plan_spawn(ParticleRing& ring, std::span<const Particle> batch);

// The start-of-frame deadline bookkeeping for the frame's particle clock `t`; `simulates` is a
// time step above zero. Whether the particles are simulated and drawn this frame, and whether
// spawned gas keeps the smoke volume live.
struct ParticleFrame {
    bool active = false;     // t < all_until: simulate (when it simulates) and draw
    bool gas_live = false;   // t < gas_until
};
ParticleFrame start_particle_frame(ParticleRing& ring, float t, bool simulates);

struct ParticlePass {
    gpu::Buffer particles, psim;
    gpu::Pipeline sim, draw;
    gpu::Handle no_vertices;
    ParticleRing ring;
    PSim step;  // the coming frame's step; a paused one (upv.w 0) unless the frame step sets it
};

std::expected<void, std::string> make_particle_pass(ParticlePass& p);
// Copies a batch into the ring (one or two buffer writes).
void upload_particles(ParticlePass& p, std::span<const Particle> batch);
// The frame's uniform, written on every frame that simulates or draws: the drawing reads the
// anchor and the camera's axes from it too.
void write_particle_step(ParticlePass& p, const PSim& sim);
// The frame's step over the whole ring, with the uniform written before.
void simulate_particles(ParticlePass& p, const gpu::BindGroup& main);
// The ring drawn oldest first onto `hdr`, reading the single-sample scene `depth`.
void draw_particles(ParticlePass& p, gpu::GLuint_t hdr, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h,
                    const gpu::BindGroup& main);
// The ring's records as they are on the GPU now (tests).
std::vector<Particle> read_particles(const ParticlePass& p);

// Adds the batch to the renderer's ring, before the frame that first simulates it.
void spawn_particles(Renderer& r, std::span<const Particle> batch);
// The simulation's uniform for the next render_frame, which uses it once.
void set_particle_step(Renderer& r, const PSim& step);
// The particle step and draw again over the last frame's targets (for measuring them).
void redraw_particles(Renderer& r);
const ParticleRing& particle_ring(const Renderer& r);
// Empties the ring: every slot zeroed, its write position and alive-until times back to 0.
void clear_particles(Renderer& r);
std::vector<Particle> read_particles(Renderer& r);

}  // namespace vz::render
