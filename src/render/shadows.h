#pragma once
// Sun shadows: three nested cascades around the aircraft and a fine map of the aircraft
// alone, in the four layers of one depth texture; the light matrices the frame step builds
// for them; and the hook through which other passes draw their casters.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"
#include "render/view.h"

namespace vz::render {

struct Renderer;
struct FrameInputs;

// Cascade half sizes across the sun (m), nearest first, and the depth kept beyond each.
inline constexpr std::array<double, 3> cascade_half = {260.0, 1500.0, 8500.0};
inline constexpr double cascade_depth_margin = 3500.0;
inline constexpr std::uint32_t shadow_layers = 4;       // 0-2 the cascades, 3 the aircraft
inline constexpr std::uint32_t cascade_slots = 7;       // 0-2, 3 the aircraft, 4-6 top-down views
inline constexpr std::size_t cascade_stride = 256;
inline constexpr std::uint32_t initial_shadow_side = 4096;

// Side of the shadow map for the shadows level (0 Off .. 4 Ultra; above 4 counts as 4),
// never above the device's largest 2D texture.
std::uint32_t shadow_side_for(std::uint32_t level, std::int32_t max_texture_side);
// Side of the aircraft's own map within its layer: all of it, or the top-left quarter on an
// integrated GPU.
std::uint32_t plane_shadow_side(std::uint32_t shadow_side, bool integrated_gpu);

// Orthographic light matrix looking along -sun (sun: unit direction to the sun), for points
// relative to the camera at `camera` (Earth-centred). `centre` is the middle of the map; its
// coordinates across the sun are snapped to whole texels of `texel` metres (0: no snapping),
// so the map does not crawl as the centre moves. Clip x, y span +-half; depth 0..1 covers
// `near_m` toward the sun and `far_m` away from it.
Mat4 light_matrix(const DVec3& sun, const DVec3& camera, const DVec3& centre, double half, double texel, double near_m,
                  double far_m);

struct ShadowFrame {
    std::array<Mat4, cascade_slots> slots{};  // cascades, aircraft, (top-down views: zero here)
    Vec4 csm{};                               // texel sizes; w 1 when shadows are on
    Vec4 pshadow{};                           // texel size, bias, share of the layer, in use
    // Whether all the ground under the first cascade's square, down to the lowest there can be,
    // lies within its depth: then what is shaded under its core looks the first cascade up alone.
    bool first_deep = false;
};

struct ShadowInputs {
    DVec3 sun{0, 0, 1};         // unit direction to the sun
    DVec3 camera{0, 0, 0};      // Earth-centred camera position
    DVec3 centre{0, 0, 0};      // Earth-centred aircraft position (the cascades' centre)
    DVec3 plane_centre{0, 0, 0};  // Earth-centred middle of the aircraft's box
    double plane_radius = 0;    // half the diagonal of the aircraft's box (m)
    std::uint32_t side = 1024;  // the shadow map's side S
    bool integrated_gpu = false;
    bool on = false;            // shadows level above Off and a flight runs
    bool plane_on = false;      // ... and the aircraft has not crashed
};
// The frame's shadow matrices and globals entries.
ShadowFrame shadow_frame(const ShadowInputs& in);
// Whether what stands at the cascades' centre, within `radius` of it, can show in the middle
// cascade. The lookups take the finest cascade that covers a point, and the first covers
// every point across the sun from the centre down to its depth along the sun; so the middle
// cascade holds the centre's shadow only where the ground it falls on may lie deeper than
// that: where the ray away from the sun clears the lowest ground (500 m under the sphere)
// within the first cascade's depth, or misses it.
bool centre_shows_in_middle_cascade(const DVec3& centre, const DVec3& sun, double radius);
// The first cascade's core, `first_core_m` across the sun from its middle: there the lookups
// take the first cascade alone (the blend into the middle one starts 7 % of its square in from
// the edge), with room for the middle cascade's offsets along the normal and its 3 x 3 texels.
inline constexpr double first_core_m = cascade_half[0] * (1.0 - 2 * 0.07) - 4.0;
// Whether a camera-relative sphere (centre, radius) lies within the first cascade's core and
// depth, `first` its light matrix. While `ShadowFrame::first_deep` holds, all it can shade
// then looks the first cascade up alone, and the middle cascade need not draw it.
bool within_first_core(const Mat4& first, const std::array<float, 4>& sphere);
// What of a sun cascade the frame can read. Every lookup of the cascades is made at a point the
// camera sees (a shaded surface, a pixel of the composite), moved off it by a few of the
// cascade's texels, and reads the texels around its own; a caster darkens none of them when
// its shadow, from it away from the sun down to the lowest ground there can be, lies wholly
// outside one of the view's side planes pushed out by that reach.
struct CasterReach {
    std::array<std::array<double, 4>, 4> planes{};  // the view's side planes, unit normals
    DVec3 sun{0, 0, 1};                             // unit direction to the sun
    DVec3 planet{0, 0, 0};                          // the Earth's centre from the camera
    double lowest = 0;                              // radius of the lowest ground (m)
    double margin = 0;                              // how far the lookups reach off a surface (m)
    double run = 0;                                 // the longest shadow the cascade's depth holds (m)
    bool on = false;                                // false: everything may cast
};
CasterReach caster_reach(const Globals& g, std::uint32_t cascade);
// Whether a caster within `radius` of the camera-relative `centre` may darken what the view
// sees through the cascade of `reach`.
bool casts_into_view(const CasterReach& reach, const std::array<double, 3>& centre, double radius);
// Copies them into the frame globals (shadow_vp, csm, pshadow_vp, pshadow x, z, w).
void apply_shadow_globals(Globals& g, const ShadowFrame& f);

// The shadow map: the four-layer texture, its array view for the lookups and one view per
// layer to render into.
struct ShadowMaps {
    gpu::Texture texture;
    gpu::View array;
    std::array<gpu::View, shadow_layers> layers;
    std::uint32_t side = 0;
};
ShadowMaps create_shadow_maps(std::uint32_t side);

// Makes a pipeline a shadow pipeline: forward depth test with writes, the rasteriser's
// constant and slope bias of 2, no colour.
void shadow_pipeline_state(gpu::Pipeline& p);

// A pass that casts sun shadows: called inside each cascade's pass (0, 1, 2) with group 0
// (the globals with the placeholder shadow map) and group 2 (the cascade's matrix) bound.
// It sets its own pipeline and group 1 and draws what reaches that cascade.
using ShadowCaster = std::function<void(const FrameInputs& frame, std::uint32_t cascade)>;
void add_shadow_caster(Renderer& r, std::string name, ShadowCaster draw);

// What the renderer holds for the shadows stage.
struct ShadowStage {
    ShadowMaps maps;
    gpu::Buffer cascades;  // cascade_slots matrices at cascade_stride
    std::vector<std::pair<std::string, ShadowCaster>> casters;
};
ShadowStage& shadow_stage(Renderer& r);
// Writes the frame's light matrices into the cascades buffer, before the first pass reads them.
void upload_cascades(ShadowStage& st, const std::array<Mat4, cascade_slots>& slots);

// Records the shadows stage: each cascade's layer cleared and, while shadows are on, the
// objects and the registered casters drawn into it; then the aircraft's own layer. `group0`
// is the globals group whose shadow entry is the placeholder.
void record_shadows(Renderer& r, const FrameInputs& in, const Globals& g, const gpu::BindGroup& group0);

// Re-creates the shadow map at `side` when it differs from the renderer's, and rebuilds the
// bind groups that read it. Returns whether it was re-created.
bool set_shadow_map_size(Renderer& r, std::uint32_t side);

// The programs that look the sun's shadows up are built for frames that draw them, or, while
// the graphics setting's shadows are off, for frames that never do, where each fragment saves the
// lookups. Called before the set-up (with no renderer), it says how they are first built; on a
// change of the setting they are linked again. Frames that draw shadows need it on. Returns
// whether programs were linked again.
bool build_sun_shadows(Renderer* r, bool on);

}  // namespace vz::render
