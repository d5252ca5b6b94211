#pragma once
// The volumetric clouds: the tiling noise volume they are carved from, the half-resolution
// march with its temporal accumulation and apply, and the cloud shadow maps that shade the
// ground, the haze and the clouds themselves.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "render/generated_cache.h"
#include "render/globals.h"

namespace vz::render {

// Side of the noise volume: a software rasteriser would wait seconds on the full one.
inline constexpr std::uint32_t cloud_noise_side(bool software) { return software ? 64 : 128; }
// Side of each cloud shadow cascade.
inline constexpr std::uint32_t cloud_shadow_side(bool software) { return software ? 256 : 1024; }
// Slices a map is drawn in: 16 frames, or 64 on an integrated GPU or a software rasteriser.
inline constexpr std::uint32_t cloud_shadow_slices(bool integrated) { return integrated ? 64 : 16; }
inline constexpr double cs_inner_half = 40000.0, cs_outer_half = 200000.0;
inline constexpr double cs_outer_texel = 2.0 * cs_outer_half / 1024.0;  // 390.625 m, shared by every side

// The cross-fade's uniform, as the "csmix" module declares it.
struct CloudShadowMix {
    std::array<std::int32_t, 4> lay{};  // first layers of the previous and front maps, previous usable
    std::array<std::int32_t, 4> sh{};   // texel shift front -> previous: inner xy, outer zw
    std::array<float, 4> a{};           // x: how far faded onto the front map
};
static_assert(sizeof(CloudShadowMix) == 48);

// The cloud shadow maps' frame-to-frame state, kept on the CPU. Maps are drawn a slice of
// rows per frame into a ring of three, for the clouds as they were when each map was begun;
// the lookups read a cross-fade from the previous complete map to the newest complete one,
// so that no lookup ever reads a map half redrawn. All maps share one tangent frame and their
// centres snap to whole outer texels, so the two complete maps' texels for one spot are a
// whole number of texels apart.
//
// A map is begun only when it would differ from the front one: while the sun, the drift, the
// map's place and the clouds' globals hold, the ring stands still and nothing is drawn; the
// lookups still fade over to the front map, frame by frame.
struct CloudShadowState {
    bool has_map = false;  // a complete map exists
    std::array<double, 3> anchor{}, east{}, north{};
    std::array<double, 3> prev_sun{}, sun_velocity{};
    // The parameter blocks (the layout of Globals::cs) of the previous and the front complete
    // maps and of the map being drawn, and which map of the ring each is.
    std::array<std::array<Vec4, 6>, 3> params{};
    std::uint32_t previous = 0, front = 0, drawing = 1;
    std::uint32_t slice = 0;  // slices of the drawing map done
    bool begun = false;       // the drawing map has been begun (its block captured)
    std::uint32_t fade = 0;   // frames since the front map became the front one
    // The clouds' globals each map of the ring was begun with (`cloud_shadow_inputs`).
    std::array<std::uint64_t, 3> inputs{};
    // Bumped whenever a map of the ring is completed or drawn whole; the cross-fade last drawn,
    // and the count it was drawn at (none: it must be drawn).
    std::uint64_t version = 0;
    std::optional<CloudShadowMix> mixed;
    std::uint64_t mixed_version = 0;
};

// A digest of the globals that the map passes read besides a map's own block (whose drift
// is its own): the clouds, the weather, the mid-level layer, the rain deck and the storm cells.
std::uint64_t cloud_shadow_inputs(const Globals& g);

// What a frame draws: all of a map, or `rows` rows from `first_row`, into the ring's layers
// from `layer` on; then (when `mix`) the cross-fade into the lookup layers.
struct CloudShadowFrame {
    std::array<Vec4, 12> cs{};  // Globals::cs: the lookups' block, then the drawing block
    bool full = false;
    std::uint32_t first_row = 0, rows = 0;
    std::uint32_t layer = 0;
    bool mix = false;
    CloudShadowMix mixing;
};

// The per-frame update, from the frame's sun, planet, east, cloud, mid-level and drift
// globals; it moves the ring on as the frame's drawing will leave it.
CloudShadowFrame update_cloud_shadow(CloudShadowState& s, const Globals& g, std::uint32_t side, std::uint32_t slices);

// The march's programs, from the whole one down to the one for the low layer alone: a frame's
// weather takes the least that draws all it holds. All are linked with the rest, so that a
// change of the weather never waits on a compile.
enum class CloudMarch : std::uint8_t {
    Full,    // storm cells or lightning, or the rain deck
    Alto,    // the low layer and the mid-level layer
    Layer,   // the low layer (and the cirrus) alone
};
inline constexpr std::size_t cloud_march_count = 3;
CloudMarch cloud_march_for(const Globals& g);

struct CloudPass {
    gpu::Texture noise;   // "noise3d", group-0 binding 4
    // "cloud shadow": the ring of three maps, map k in layers 2k (inner cascade) and 2k + 1
    // (outer); "cloud shadow mix": the two layers the lookups read, group-0 binding 16.
    gpu::Texture shadow, shadow_mix;
    std::array<gpu::View, 6> shadow_layers;
    std::array<gpu::View, 2> mix_layers;
    gpu::Buffer mix_uniform;
    gpu::BindGroup mix_group;
    std::array<gpu::Pipeline, cloud_march_count> march;  // by CloudMarch
    // The apply sorts its pixels into the class depth first, then draws each class: the plain
    // program where no geometry covers a pixel only in part, the whole one on those edges.
    gpu::Pipeline temporal, apply_class, apply_plain, apply, shadow_in, shadow_out, mix_in, mix_out;
    // The march the frame's weather takes (`cloud_march_for`), set with its globals.
    CloudMarch march_used = CloudMarch::Full;
    CloudShadowState shadow_state;
    std::uint32_t shadow_side = 1024;
    std::uint32_t shadow_slices = 16;
    // The digest of the map passes' program text, part of a kept map's key.
    std::uint64_t shadow_program = 0;
    // Whether whole maps are kept between runs: on a software rasteriser, where one takes seconds
    // (a GPU draws it in milliseconds, and reading back its larger maps would cost more).
    bool keep_maps = false;
    // A map drawn whole, to be read back and kept (its layers and its key): on a frame without a
    // picture, or `kept_shadow_wait` frames after it was drawn. A read-back waits for the frames
    // drawn so far, which the first frames of a flight must not.
    struct KeptMap {
        std::string name, key;
        std::uint32_t layer = 0;
        std::array<Vec4, 6> block{};
        std::uint32_t wait = 0;
    };
    std::optional<KeptMap> to_keep;
    std::uint64_t maps_reused = 0;  // whole maps taken from the cache instead of drawn
};

// Compiles the passes and makes the noise volume and the shadow maps.
// The noise volume is read from the cache when a matching file is there, else made and kept.
std::expected<void, std::string> make_clouds(CloudPass& c, std::uint32_t samples, bool software, bool integrated,
                                             const generated::Cache& cache);

// A whole map is drawn at the start of a flight and after every jump; a software rasteriser
// takes seconds for it. The maps drawn whole are kept between runs, one file for each place
// (within some 60 km), weather (the clouds' globals, coarsely), side, program and build (none
// are kept without a build ID), which holds the block the map was drawn for. A start whose own
// block is near that one (`stands_in`: the same place within two kilometres, the sun within
// minutes of its course, the drift within 40 m) takes the map, and its frame (anchor, axes,
// centre) with it: the lookups read the map by the frame it was drawn for. The same start a
// little later, or a little way off, then takes its map from the cache. A renderer closed with
// a map still waiting to be kept keeps it then, and so does the next whole map's frame.
// The kept maps take at most `kept_shadow_bytes` of the folder (a map packs to between some
// tens and some hundreds of kilobytes); the oldest go first.
inline constexpr std::uintmax_t kept_shadow_bytes = 64ull << 20;
inline constexpr std::uint32_t kept_shadow_wait = 30;
// For a frame that draws a whole map: the kept one when the cache holds it (uploaded into the
// frame's layers, the frame's and the ring's blocks made its own, and nothing left to draw);
// otherwise the map is marked to be kept once drawn.
void reuse_cloud_shadow(CloudPass& c, CloudShadowFrame& f, const Globals& g, const generated::Cache& cache);
// The map drawn whole by an earlier frame, read back and kept (before this frame draws): `now`
// on a frame without a picture, else once its frames have passed.
void keep_cloud_shadow(CloudPass& c, const generated::Cache& cache, bool now);

// The shadow maps' share of the frame's preparation: one slice (or all) of both cascades of
// the drawing map, with the globals group whose cloud shadow entry is the placeholder, then
// the cross-fade the lookups read.
void draw_cloud_shadow(CloudPass& c, const CloudShadowFrame& f, const gpu::BindGroup& prep);

// The groups the three screen passes read, made with the screen-sized targets.
struct CloudGroups {
    gpu::BindGroup march, temporal[2], apply[2];
};
struct CloudTargets {
    gpu::GLuint_t depth, color, cloud, cloud_dist, hist[2];
    gpu::GLuint_t classes;  // a full-size depth target the apply's sort may overwrite
    gpu::GLuint_t point_sampler, linear_sampler;
};
CloudGroups make_cloud_groups(const CloudTargets& t);

// March, temporal accumulation into history `n`, and the apply onto the lit scene "hdr".
void draw_clouds(const CloudPass& c, const CloudGroups& groups, const CloudTargets& t, std::uint32_t n, gpu::GLuint_t hdr,
                 std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main);

struct Renderer;
CloudPass& cloud_pass(Renderer& r);
// This frame's march ("cloud") and the history it was accumulated into, RGBA floats by rows.
struct CloudImages {
    std::uint32_t width = 0, height = 0;
    std::vector<float> march, history;
};
CloudImages read_cloud_images(Renderer& r);
// The cloud passes drawn again over the last frame's targets with its globals: what they
// cost, measured apart from the rest of the frame.
void redraw_clouds(Renderer& r);
// One frame's cloud shadow work alone for these globals (the update, the upload, the slice and
// the cross-fade; with a cache, a whole map kept or taken as a frame does), and what the
// lookups read after it: both layers, RGBA floats by rows.
void step_cloud_shadow(Renderer& r, const Globals& g, const generated::Cache* cache = nullptr);
std::vector<float> read_cloud_shadow(Renderer& r);

}  // namespace vz::render
