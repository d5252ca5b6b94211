#pragma once
// The shore distance field: how far the nearest land is from every water texel around the
// camera, which way is seaward and how tall the breakers come in there. The frame step keeps
// where the field lies and when to rebuild it (a rebuild runs over ten frames); the renderer
// draws the terrain from above into two masks and runs the compute steps.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/vec3.h"
#include "gpu/gpu.h"
#include "render/globals.h"

namespace vz::render {

struct TerrainPass;
struct TerrainDraw;

inline constexpr std::uint32_t shore_side = 2048;        // field texels across
inline constexpr std::uint32_t shore_wide_side = 1024;   // wide mask texels across
inline constexpr std::uint32_t shore_expose_side = 128;  // exposure grid texels across
inline constexpr std::uint32_t shore_levels = 7;         // 2,048 .. 32
inline constexpr double shore_texel = 4.0;               // m
inline constexpr double shore_half = 4096.0;             // m, half side of the field's square
inline constexpr double shore_wide_half = 49152.0;       // m, the wide mask's
inline constexpr float shore_max_distance = 480.0f;      // m, the farthest distance kept
inline constexpr double shore_anchor_reach = 40000.0;    // m: the anchor moves beyond this
inline constexpr double shore_snap = 64.0;               // m: centres on whole multiples
inline constexpr double shore_move = 320.0;              // m of horizontal travel that rebuilds
inline constexpr std::uint32_t shore_idle_frames = 40;   // frames a field is kept while near
inline constexpr std::uint32_t shore_cascade_slot = 5;   // the field being built; 6 its wide mask
inline constexpr std::array<std::uint32_t, 8> shore_jumps = {64, 32, 16, 8, 4, 2, 1, 1};

// A point with its east, north and up axes (Earth-centred).
struct ShoreFrame {
    V3 centre{}, east{1, 0, 0}, north{0, 1, 0}, up{0, 0, 1};
};

enum class ShoreStepKind : std::uint8_t { None, Seed, Jump, Resolve };
// What the renderer runs this frame: the seed, jump `index` (with exposure band `index`) or
// the resolve with its mips.
struct ShoreStep {
    ShoreStepKind kind = ShoreStepKind::None;
    std::uint32_t index = 0;
};

// The frame step's shore state.
struct ShoreState {
    bool anchored = false;
    ShoreFrame anchor;
    bool valid = false;           // a field is current
    ShoreFrame current;
    bool building = false;
    ShoreFrame next;              // the field being built
    std::uint32_t step = 0;       // 0..9 of the rebuild
    std::uint32_t idle = 0;       // frames counted since the current field was made
};

// The local east, north and up at an Earth-centred point.
ShoreFrame local_frame(V3 at);
// Once per frame: moves the anchor, starts or advances a rebuild, and says what to run.
ShoreStep schedule_shore(ShoreState& s, V3 camera);

// Camera-relative position -> the field's clip space: x, y over +-half along its east and north
// axes, depth = height along its up / 24,000 + 0.5.
Mat4 shore_matrix(const ShoreFrame& f, V3 camera, double half);
// `shore_vp` and `shore` of the globals from the current field.
void apply_shore_globals(Globals& g, const ShoreState& s, V3 camera);
// The top-down projections of the field being built (the cascades buffer's slots 5 and 6).
std::array<Mat4, 2> shore_build_matrices(const ShoreState& s, V3 camera);

// --- GPU side ---

// What a build works in besides the field. Between builds none of it is held: the masks, the
// offsets and the exposure are made when the first step that writes them runs and let go after
// the last one that reads them. The seeds are kept as 16-bit offsets, in two buffers of 8 MiB
// that the jumps take turns to read and write; the resolve makes the last jump itself, from the
// second. The masks hold a byte a texel: the seed frame holds the fine mask (4 MiB, let go
// within the frame), the wide one (1) and the first offsets; the jumps the wide mask and both
// offsets; the resolve the second offsets: 17 MiB at most at a time instead of the 52 that
// were held for the whole flight.
struct ShoreWork {
    gpu::Texture mask, wide, exposure;
    gpu::Buffer offsets[2];
};

struct ShorePass {
    gpu::Texture field;
    std::array<gpu::View, shore_levels> levels;
    ShoreWork work;
    // The frames drawn unseen to compile the pipelines run each program once on stand-ins of the
    // same formats a few texels across, told that the field and the exposure grid are 0 texels
    // across (only the mips write, into the stand-in's own level): a build under way and the
    // field shown are left as they are.
    ShoreWork probe;
    gpu::Texture probe_field;
    std::array<gpu::View, 2> probe_levels;
    gpu::Buffer u_probe, sea_probe;
    gpu::Buffer u_base;                  // step 0: seed and resolve
    std::array<gpu::Buffer, 8> u_jump;   // the jump widths
    std::array<gpu::Buffer, 8> u_band;   // the exposure bands
    gpu::Buffer sea;                     // "shore sea", written when a rebuild starts
    gpu::Pipeline seed, jump, jump_one, resolve, mip, expose;
    gpu::GLuint_t s_point = 0, s_clamp = 0;
    // Whether the fine mask may hold land: false once a seed frame drew no ground into it, and
    // then every texel of the field is as far from land as it keeps and the jumps have nothing
    // to carry. The same of the wide mask, whose rays then all run over open water.
    bool fine_land = true, wide_land = true;
};

// The field, the stand-ins and the compute pipelines (the masks are drawn with the terrain's own).
std::expected<void, std::string> make_shore(ShorePass& p, gpu::GLuint_t point_sampler, gpu::GLuint_t clamp_sampler);
// The two masks of the build, made if they are not held (their texels then undefined): the seed
// frame draws into them.
void make_shore_masks(ShorePass& p);
// The record of "shore sea" from the ocean entries of the globals.
struct ShoreSea {
    float wdir_e = 1, wdir_n = 0, wind = 0, hopen = 0.45f;
    float wtexel = 96.0f;
    std::uint32_t en = shore_expose_side, wn = shore_wide_side;
    float reach = 416.667f;
    // 1 when no ground was drawn into the wide mask: every ray of the exposure runs over open
    // water to its longest fetch, as its march would find.
    std::uint32_t no_land = 0;
    std::uint32_t pad[3]{};
};
static_assert(sizeof(ShoreSea) == 48);
ShoreSea shore_sea(const Globals& g);
// Writes "shore sea" (the seed frame does, from the globals).
void write_shore_sea(ShorePass& p, const ShoreSea& sea);

// The seed frame's mask passes: the terrain tiles near the field (the main list, then the far
// list), drawn from above with the two projections, which `cascades` holds in slots
// shore_cascade_slot and the next. Group 0 must be a globals group; `upload_terrain_frame`
// must have run with the same two lists. Notes which masks got no ground (`fine_land`,
// `wide_land`), but not in the frames drawn unseen to compile the pipelines, which leave the
// field being built as it is.
void draw_shore_masks(ShorePass& p, const TerrainPass& t, std::span<const TerrainDraw> draws,
                      std::span<const TerrainDraw> far, const gpu::Buffer& cascades,
                      const std::array<Mat4, 2>& projections, const gpu::BindGroup& group0, const Globals& g);
// The compute work of one step (the seed's after its masks).
void run_shore_step(ShorePass& p, ShoreStep step);

}  // namespace vz::render
