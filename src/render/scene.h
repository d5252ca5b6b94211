#pragma once
// Inside the renderer: the scene pipelines, the per-draw buffers and the draw code of the
// object meshes. Not for use outside src/render.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "gpu/gpu.h"
#include "render/meshes.h"
#include "render/paint.h"

struct SDL_Window;

namespace vz::render {

// What a variant is made for: the kind, and whether it reads the paint pictures and an
// imported aircraft's own textures (a variant that reads neither leaves their texture reads
// out, which a software rasteriser would otherwise pay for on every pixel).
// It also holds the materials and patterns (`wear_bit`) of the meshes its skin and its cabin
// programs draw: their code for any other is left out.
struct VariantKey {
    std::uint32_t kind = 0;
    bool pictures = true, textures = true;
    std::uint32_t skin_materials = ~0u, skin_patterns = ~0u;
    std::uint32_t cabin_materials = ~0u, cabin_patterns = ~0u;
    bool low = false;  // made for the low graphics level's detail (`Scene::low_detail`)
    bool shadows = true;  // made for frames with the sun's shadows (`Scene::sun_shadows`)
    bool operator==(const VariantKey&) const = default;
};
// Whether a variant made for `have` draws all that one for `want` would.
bool variant_covers(const VariantKey& have, const VariantKey& want);
// The flown aircraft's own pipelines: the shader with its kind fixed and the instruments left
// out, for all but the instrument range of each mesh; the instrument range's pair with the kind
// fixed and the instruments in, with the type's own screens where it has them (the generic
// pipelines draw that range until they are ready); and every type its glass program (a type
// with a head-up display's from the instruments' text).
struct Variant {
    gpu::Pipeline fs, fs_solid;
    // The same for the parts that wear nothing of the outer skin (`GpuMesh::skin`).
    gpu::Pipeline cabin, cabin_solid;
    std::optional<gpu::Pipeline> instruments, instruments_solid;
    gpu::Handle glass, glass_cabin;  // the glass, and the same for an eye within the cabin
    VariantKey key;
    // With the near bound (`Scene::near_bound`), the same G-buffer programs made without it,
    // for the records whose cabin does not hold the eye (`ObjDraw::from_cabin`): seen from
    // outside, the aircraft's triangles are mostly far below a pixel, so hardly any fragment
    // covers its pixel whole to raise the bound, while every one pays for reading it. The
    // bound drops only fragments the depth test would turn away, so either set draws the same
    // picture. Made for the low graphics level's variants (`VariantKey::low`) after the first
    // frames shown (`request_unbound`); until then, or from within the cabin, the bound's
    // programs draw.
    struct Unbound {
        gpu::Pipeline fs, cabin;
        std::optional<gpu::Pipeline> instruments;
    };
    std::optional<Unbound> unbound;
};
// What a compile sends back: the programs of fs, fs_solid, the instruments' fs and fs_solid,
// the glass, the cabin's fs and fs_solid, and the glass seen from within the cabin (the solid
// ones empty with the near bound), and whether every one made linked.
struct VariantResult {
    VariantKey key;
    gpu::Handle programs[8];
    bool linked = false;
    std::string error;  // of the first that did not build
};
// Our shaders are part of the build, so one that does not build is a fault of the build: the
// program stops with its error (logged, and thrown to the frame's caller) rather than go on
// with draws that all fail.
[[noreturn]] void program_failed(const std::string& error);
// The types whose instrument range has screens of their own, those of them whose cockpits lay
// the fighter's screens (display ids 40 and above), and the one with a head-up display on its
// glass.
bool has_own_screens(std::uint32_t kind);
bool has_fighter_screens(std::uint32_t kind);
bool has_head_up_display(std::uint32_t kind);
// A variant being compiled while the frames go on (on a thread of its own, the newest of
// `Scene::compiles`, unless there was no context to compile in).
struct PendingVariant {
    VariantKey key;
    Channel<VariantResult>::Receiver result;
    bool threaded = false;
};
// The paint pictures a worker made for the flown type: their layers, and the texture array when
// the worker could upload them in the shared context too.
struct PaintReady {
    PaintLayers layers;
    std::optional<gpu::Texture> texture;
};
using PaintResult = std::expected<PaintReady, std::string>;
struct PendingPaint {
    const aircraft::Paint* paint = nullptr;
    Channel<PaintResult>::Receiver result;
    std::chrono::steady_clock::time_point started;
    std::stop_source stop;  // asked when the pictures are no longer wanted
};
// A thread of ours that works in the shared context at times, and whether it has ended.
struct ContextWorker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
using PaintWorker = ContextWorker;
// A GL context shared with the renderer's, on a hidden window of its own, in which the variants
// are compiled off the render thread; one compile has it at a time.
struct ShaderContext;

struct Scene {
    std::vector<GpuMesh> meshes;  // the mesh table
    gpu::Handle model_layout;     // ModelVertex
    gpu::Buffer objs;             // max_obj_draws slots of obj_stride bytes
    gpu::Buffer paint;            // the Paint uniform
    gpu::Texture paint_array, logos;
    gpu::GLuint_t paint_sampler = 0;  // clamped, anisotropic but on a software rasteriser
    bool paint_pictures = false;      // the current paint has pictures
    std::optional<PendingPaint> paint_pending;  // pictures being made, shown when they arrive
    gpu::BindGroup obj_group;     // the default aircraft group (group 1, "obj")
    gpu::Pipeline obj, obj_solid, obj_shadow, obj_shadow_solid;
    std::vector<std::uint8_t> staging;  // the frame's Obj uniforms
    std::string plane_text;             // the "plane" module, as compiled for the generic pipelines
    std::uint32_t samples = 4;
    // The aircraft's programs keep a per-pixel depth bound and drop the fragments behind it
    // (a software rasteriser, which shades before it tests the depth): set before make_scene.
    bool near_bound = false;
    // Whether this frame draws at the low graphics level's detail (the clouds' coarsest steps,
    // as the shaders' own test of the globals), which the aircraft's variants are made for.
    bool low_detail = false;
    // Whether this frame draws the sun's shadows (the globals' cascades on).
    bool sun_shadows = true;
    std::optional<Variant> variant;
    std::optional<PendingVariant> pending;
    // The current variant's programs without the near bound being made (`Variant::unbound`),
    // and whether a frame shown has drawn with the current variant already.
    std::optional<PendingVariant> unbound_pending;
    bool variant_shown = false;
    // The renderer's window and context, which `compiler` is made to share with when a compile
    // or a paint upload needs it (none: the variants compile on the render thread).
    SDL_Window* share_window = nullptr;
    void* share_context = nullptr;
    // The context the variants compile in, from the first work that needs it until none runs:
    // what a software rasteriser keeps of a program it linked stays with the linking context,
    // which never draws with it.
    std::shared_ptr<ShaderContext> compiler;
    std::vector<PaintWorker> paint_workers;    // the last one serves paint_pending
    std::vector<ContextWorker> compiles;       // last, so they end before the rest goes
    std::vector<ContextWorker> unbound_compiles;  // those of `unbound_pending`
};

// The variant a frame's draws want: for the first record not drawn as glass (none without one),
// its kind (glow.y rounded; negative 0, too large the largest), whether the current paint has
// pictures and whether its mesh brings textures of its own, and what the table's meshes wear.
std::optional<VariantKey> wanted_variant(const Scene& s, std::span<const ObjDraw> draws);
// The aircraft module's text with its kind fixed and the instruments left out (or, for
// `instruments`, in with the kind's own screens), and without the paint pictures' or the
// imported textures' reads when the key says so; the airframe's without the code of the
// materials and patterns its skin's meshes do not wear (the instruments' keep all).
std::string variant_text(std::string_view module, const VariantKey& key, bool instruments = false);
// A variant's text for the parts that wear nothing of the outer skin: the skin's code left out,
// and that of the materials and patterns the cabin's meshes do not wear.
std::string cabin_text(std::string_view module, const VariantKey& key);
// The glass program of the current variant when it draws this glass record, else 0.
gpu::GLuint_t variant_glass(const Scene& s, const ObjDraw& d);
// Whether the flown type's screens are still being compiled: a picture taken now would show
// them dark.
bool screens_pending(const Scene& s);
// Whether the current variant draws a record: its kind, and it reads what the record needs.
bool variant_draws(const Scene& s, const ObjDraw& d);
// The frame's request step: takes a finished variant, starts one for the wanted kind (98 or
// less) unless it is current or compiling already. Never waits for a compile, unless there is
// no shared context to compile in.
void request_variant(Scene& s, std::span<const ObjDraw> draws);
// The request step, then a wait of at most `limit` for the compile it started or found (none
// when `draws` is empty): the frames drawn unseen to compile the pipelines then draw the
// aircraft with the programs the frames shown will draw it with, rather than with the generic
// ones a software rasteriser would compile as well.
void settle_variant(Scene& s, std::span<const ObjDraw> draws, std::chrono::steady_clock::duration limit);
// The step of a frame shown for the current variant's programs without the near bound: takes
// them once made, and for a variant of the low graphics level starts their compile on a thread
// of its own once a frame shown before this one drew with it (the first frames' wait and the
// launch pay nothing for them). Never waits; without a shared context to compile in they are
// not made.
void request_unbound(Scene& s, bool draws_aircraft);
// The pipeline the current variant draws a record's stretch with (its instrument range or the
// rest of its mesh `m`), none where the generic programs draw it.
const gpu::Pipeline* variant_pipeline(const Scene& s, const ObjDraw& d, const GpuMesh& m, bool instruments);
// Runs `work` on the calling thread with the shared context current (waiting while another
// thread has it) and finishes its GL work before letting it go; false without the context.
bool with_shared_context(ShaderContext& c, const std::function<void()>& work);
// Held for the life of a thread of ours that makes a GL context current: SDL keeps a record per
// thread for the current context (and its error text) and frees it only for threads it started
// itself, so ours free it as they end.
struct SdlThreadRecord {
    SdlThreadRecord() = default;
    SdlThreadRecord(const SdlThreadRecord&) = delete;
    SdlThreadRecord& operator=(const SdlThreadRecord&) = delete;
    ~SdlThreadRecord();
};
// The variants compile in a context shared with `context` (the renderer's, on `window`), made
// when a compile or a paint upload needs it, on the render thread.
void make_shader_context(Scene& s, SDL_Window* window, void* context);
// The context the variants compile and the paint pictures upload in, made now if none is
// (none when it cannot be made: then they are made on the render thread).
std::shared_ptr<ShaderContext> compile_context(Scene& s);
// Lets the workers that have ended go, and the context with them when none runs any more: it
// goes on the render thread, where it was made.
void let_compile_context_go(Scene& s);
// A context on a hidden window of its own, shared with `context` (current on `window`, and
// current again afterwards), or why there is none.
std::expected<std::shared_ptr<ShaderContext>, std::string> make_shared_context(SDL_Window* window, void* context,
                                                                               const char* title);

std::vector<GpuMesh>& mesh_slots(Renderer& r);
Scene& scene_of(Renderer& r);

// A vector's bytes, for a buffer upload.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// A scene program from a module's vertex entry and fragment entry (none: depth only).
std::expected<gpu::Handle, std::string> scene_program(std::string_view label, const std::string& module,
                                                      std::string_view vs, std::string_view fs, std::uint32_t samples);

// The "plane" module's pipelines and the buffers and groups the object draws use.
std::expected<void, std::string> make_scene(Scene& s, std::uint32_t samples, gpu::GLuint_t paint_sampler);
// (Re)makes the default aircraft group from the current paint array.
void make_obj_group(Scene& s);

// Whether any record of the list draws into the G-buffer.
bool has_object_geometry(const Scene& s, std::span<const ObjDraw> draws);
// Writes the frame's Obj uniforms (the first max_obj_draws records) with one buffer write.
void upload_objects(Scene& s, std::span<const ObjDraw> draws);
// A stretch of one record's indices in the G-buffer, and how near it comes to the eye.
struct ObjStretch {
    std::uint32_t draw = 0;  // the record's index in the list
    std::uint32_t first = 0, count = 0;
    bool instruments = false;  // of the record's instrument range
    float near = 0;            // from the eye (the camera-relative origin) to its record's nearest run in view, m
    bool operator==(const ObjStretch&) const = default;
};
// The G-buffer's stretches of the records drawn there (drawable, in view, not glass; at most
// max_obj_draws): each record's runs that may show in `view` as visible_stretches joins them,
// the records nearest first by the nearest of those runs' spheres to the eye. The depth test
// then turns away more of what the nearer ones hide (the cockpit's walls and panel from its
// eye), and the per-sample bound of a software rasteriser drops it before it is shaded. A mesh
// without runs, or a rocket (whose plume shells widen beyond their runs' spheres), is drawn
// whole, before the others. With `focal_px` (the view's focal length in pixels), a cabin
// record's runs whose spheres would look smaller than `min_cabin_run_px` across are left out:
// the knobs, switches and lettering of a cockpit seen through its windows from outside, each
// a run of up to `run_triangles` triangles that no pixel would show. The opaque range is drawn
// whole (the coarser levels serve the shadow cascades only).
inline constexpr float min_cabin_run_px = 2.0f;
std::vector<ObjStretch> near_first_stretches(std::span<const GpuMesh> meshes, std::span<const ObjDraw> draws,
                                             const std::array<Vec4, 4>& view, float focal_px = 0);
// The focal length in pixels of a camera-relative view-projection for a target `height` pixels
// high: the length of its second row's direction (the projection's y scale) times half the height.
float focal_pixels(const Mat4& view_proj, std::uint32_t height);
// Records the object draws into the begun pass: the G-buffer (shadow false) or the shadow
// cascade `cascade`. Group 0 (and for shadows group 2) must be bound. With `view` (the side
// planes of the pass's view-projection) the runs of each mesh wholly outside it are left out,
// and the G-buffer's are drawn nearest first. With `texel_m` (a sun cascade's texel, m), each
// mesh casts from its coarsest level whose cubes are no larger than a texel (`shadow_level`).
// With `focal_px` in a shadow pass, a cabin seen from outside casts from its runs that the
// G-buffer keeps (those not under `min_cabin_run_px` across).
void draw_objects(const Scene& s, std::span<const ObjDraw> draws, bool shadow, std::uint32_t cascade,
                  const std::array<Vec4, 4>* view = nullptr, float focal_px = 0, float texel_m = 0);
// What a cabin record seen from outside (`ObjDraw::interior`) casts from in a shadow pass, its
// mesh `m` placed by `model`: the runs the G-buffer keeps of it at `focal_px`, those not under
// `min_cabin_run_px` across, of `level` (the coarse level it casts from, or none for the whole
// opaque range) and of the instruments, joined where they follow on. The shadow of a knob or a
// switch no pixel shows falls on the cabin's insides next to it, as small, behind the same
// windows.
std::vector<IndexStretch> cabin_shadow_stretches(const GpuMesh& m, const Mat4& model, const GpuMesh::Coarse* level, float focal_px);
// The coarsest level of `m` placed by `model` whose cubes are no larger than `texel_m`; none
// without one or without a texel size.
const GpuMesh::Coarse* shadow_level(const GpuMesh& m, const Mat4& model, float texel_m);

}  // namespace vz::render
