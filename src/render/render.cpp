#include "render/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <optional>
#include <mutex>
#include <deque>
#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include "core/close_watch.h"
#include "core/heap.h"
#include "core/priority.h"
#include "core/log.h"
#include "gpu/bind_entries.h"
#include "gpu/gpu.h"
#include "gpu/programs.h"
#include "gui/gui.h"
#include "render/composite_classes.h"
#include "render/clouds.h"
#include "render/context_renewal.h"
#include "render/gputime.h"
#include "render/ground_materials.h"
#include "render/lights.h"
#include "render/logo.h"
#include "render/ocean.h"
#include "render/precip.h"
#include "render/particles.h"
#include "render/smoke.h"
#include "fluid/grid.h"
#include "render/glass.h"
#include "render/scene.h"
#include "render/screenshot.h"
#include "render/shaders.h"
#include "render/shore.h"
#include "render/impostors.h"
#include "core/step_times.h"
#include "render/skyglow.h"
#include "render/sky_view.h"
#include "render/terrain.h"
#include "buildings/tile.h"
#include "world/world.h"

namespace vz::render {

namespace {

std::uint32_t g_sample_count = 4;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

Globals initial_globals() {
    Globals g{};
    g.planet[3] = planet_radius;
    g.weather[3] = 1.0f;
    return g;
}

std::string_view adapter_type_name(AdapterType t) {
    switch (t) {
        case AdapterType::IntegratedGpu: return "IntegratedGpu";
        case AdapterType::DiscreteGpu: return "DiscreteGpu";
        case AdapterType::VirtualGpu: return "VirtualGpu";
        case AdapterType::Cpu: return "Cpu";
        default: return "Other";
    }
}

namespace {
std::string lower(std::string_view s) {
    std::string n(s);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}
bool has_any(const std::string& n, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (n.find(k) != std::string::npos) return true;
    return false;
}
}  // namespace

AdapterType adapter_type_of(std::string_view name) {
    std::string n = lower(name);
    if (n.empty()) return AdapterType::Other;
    if (has_any(n, {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})) return AdapterType::Cpu;
    if (has_any(n, {"virgl", "virtio", "vmware", "svga3d", "parallels"})) return AdapterType::VirtualGpu;
    if (has_any(n, {"intel", "uhd graphics", "iris", "apu", "vega 8", "radeon graphics", "mali", "adreno", "apple m"}))
        return AdapterType::IntegratedGpu;
    return AdapterType::DiscreteGpu;
}

bool is_integrated_adapter(std::string_view name) {
    AdapterType t = adapter_type_of(name);
    return t == AdapterType::IntegratedGpu || t == AdapterType::Cpu;
}

std::uint32_t settle_samples(std::uint32_t requested, bool (*supported)(std::uint32_t)) {
    if (requested == 4) return 4;
    if (requested != 2 && requested != 8 && requested != 16) return 4;
    return supported(requested) ? requested : 4;
}

std::uint32_t sample_count() { return g_sample_count; }

bool gpu_times_requested(const char* v) { return v != nullptr && std::strcmp(v, "1") == 0; }

namespace {
// The units of the texture declarations "layout(binding = N) uniform [iu]samplerX name" of a
// shader text.
std::vector<int> sampler_units(std::string_view text) {
    std::vector<int> units;
    constexpr std::string_view key = "layout(binding";
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
        std::size_t i = at + key.size();
        auto skip = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '=')) ++i;
        };
        skip();
        int unit = 0;
        bool digits = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            unit = unit * 10 + (text[i++] - '0');
            digits = true;
        }
        if (!digits || i >= text.size() || text[i] != ')') continue;
        std::string_view rest = text.substr(i + 1, 40);
        const std::size_t u = rest.find_first_not_of(' ');
        if (u == std::string_view::npos || rest.substr(u, 8) != "uniform ") continue;
        std::string_view type = rest.substr(u + 8);
        if (!type.empty() && (type[0] == 'i' || type[0] == 'u')) type.remove_prefix(1);
        if (type.substr(0, 7) == "sampler") units.push_back(unit);
    }
    return units;
}
}  // namespace

TextureUnitNeed texture_units_needed(std::string_view composite_text, std::span<const std::string_view> modules) {
    TextureUnitNeed need;
    std::vector<int> own = sampler_units(composite_text);
    std::sort(own.begin(), own.end());
    need.per_stage = static_cast<int>(std::unique(own.begin(), own.end()) - own.begin());
    for (std::string_view m : modules)
        for (int u : sampler_units(m)) need.highest_unit = std::max(need.highest_unit, u);
    for (int u : own) need.highest_unit = std::max(need.highest_unit, u);
    return need;
}

std::optional<std::string> texture_unit_shortfall(TextureUnitNeed need, int per_stage, int combined) {
    if (per_stage < need.per_stage)
        return fmt::format("the graphics adapter offers {} texture units to a shader, the renderer needs {}", per_stage,
                           need.per_stage);
    if (combined <= need.highest_unit)
        return fmt::format("the graphics adapter offers {} texture units in all, the renderer needs {}", combined,
                           need.highest_unit + 1);
    return std::nullopt;
}

RenderSize render_size_for(std::uint32_t ww, std::uint32_t wh, float scale, std::int32_t max_side) {
    auto side = [&](std::uint32_t v) -> std::uint32_t {
        float s = std::round(static_cast<float>(v) * scale);  // half away from zero
        std::uint32_t n;
        if (!(s > 0.0f)) n = 0;
        else if (s >= 4294967296.0f) n = 0xFFFFFFFFu;
        else n = static_cast<std::uint32_t>(s);
        if (n == 0) return 1;
        if (max_side > 0) n = std::min(n, static_cast<std::uint32_t>(max_side));
        return n;
    };
    return {side(std::max(ww, 1u)), side(std::max(wh, 1u))};
}

// --- GL objects ---

struct Targets {
    std::uint32_t ww = 1, wh = 1, rw = 1, rh = 1;
    bool made = false;  // set up leaves them to the first resize or frame
    gpu::Texture color_ms, aux_ms, amb_ms, depth_ms;
    gpu::Texture amb, ao_raw, ao, color, aux, depth, hdr, behind_glass;
    gpu::Texture composite_class;  // each pixel's class, as the depth the composite draws test
    gpu::Texture cloud, cloud_dist, cloud_hist[2];
    CloudGroups cloud_groups;
    gpu::Texture bloom;
    std::array<gpu::View, 6> bloom_levels;
    std::array<std::uint32_t, 6> bloom_w{}, bloom_h{};
    gpu::Texture ldr, logo;
    gpu::Texture taa[2];
    gpu::BindGroup depth_resolve, composite, ao_group, ao_blur, taa_groups[2];
    gpu::Handle near;  // r32ui: the aircraft's per-pixel depth bound, where the scene keeps one
    gpu::BindGroup bloom_from[3], bloom_down[5], bloom_up[5], final_groups[3], title, blit;
};

struct Resources {
    fluid::FireGrid fire;  // first: the fire grid lives as long as the renderer
    // While a frame's cost is taken apart by pass (`split_frames`): the passes so far, each with
    // the milliseconds to its end, waited for at each stamp; and when the last one ended.
    std::optional<std::vector<std::pair<std::string, double>>> split;
    Clock::time_point split_at;
    // What the sky table was last made from (none: make it), and how many times it was made.
    std::optional<SkyViewInputs> sky_made;
    std::uint64_t sky_views = 0;
    fluid::FireDrawTargets fire_targets;
    SmokePass smoke;  // the smoke volume; the fire grid adds to its accumulators
    gpu::Limits limits;
    gpu::Handle s_clamp, s_repeat, s_shadow, s_aniso, s_detail, s_point;
    gpu::Texture trans, ms, sky, black, dummy_depth, dummy_volume, no_photo_mask, no_cloud_shadow;
    gpu::Texture wave, glow;
    OceanGpu sea;  // the wave cascades (group-0 entry 17)
    ShorePass shore;  // the shore distance field (group-0 entry 18)
    CloudPass clouds;  // the noise volume (group-0 entry 4), the cloud passes and shadow maps
    LightPass lights;
    PrecipPass precip;
    ParticlePass particles;
    GlassPass glass;
    gpu::Buffer globals;
    // The textures of group-0 entries 8 (sun shadow map), 11 (smoke light), 15 (photo mask)
    // and 16 (cloud shadow maps) once their families make them; 0 binds the placeholder.
    struct Group0Textures {
        GLuint shadow = 0, vlight = 0, photo = 0, cshadow = 0;
    } group0_textures;
    gpu::BindGroup g_main, g_prep, g_prep_photo, g_trans, g_ms;
    gpu::Pipeline p_trans, p_ms, p_sky, p_composite, p_gtao, p_ao_blur, p_depth_resolve, p_taa;
    // The composite's pixel classes, and its draw for each class; for tests, every pixel in
    // the one draw that takes every part.
    gpu::Pipeline p_composite_class, p_composite_near, p_composite_haze, p_composite_sky, p_composite_far;
    bool composite_in_one_draw = false;
    gpu::Pipeline p_down, p_up, p_logo, p_blit;
    // The final image's programs for a scene drawn at the window's size, larger and smaller.
    std::array<gpu::Pipeline, 3> p_final, p_final_taa;
    Targets targets;
    Scene scene;
    TerrainPass terrain;
    bool terrain_whole = false;  // for tests: the ground always by the whole program
    PhotoPass photo;
    AirfieldPass airfield;
    RoadPass roads;
    ObjectPass objects;
    BuildingPass building;
    TreePass trees;
    std::unique_ptr<world::TileUploads> tile_uploads;  // made on first use
    ImpostorPass impostors;
    std::uint32_t impostor_cell = 128;
    bool impostors_failed = false;  // a late bake that failed is not tried again
    generated::Cache generated;     // where generated textures are kept between starts
    GroundMaterials ground;
    ShadowStage shadows;
    std::optional<std::string> title_font;
    std::optional<gputime::Sums> timer;
    gpu::TimestampQueries queries;
    // The per-stage counts, when the driver offers pipeline statistics and the debug log asks.
    std::optional<gpu::StageStatistics> stage_counts;
    // Whether the last frame drawn kept the clouds' history (the start screen skips them).
    bool clouds_ran_last_frame = false;
    GLuint color_fbo = 0;  // read/draw framebuffers for the G-buffer resolve
    GLuint resolve_fbo = 0;
    // The threads that compile the set-up's programs, with their contexts; the threads end
    // first, and a program none of them began is then dropped with its pipeline.
    std::vector<std::shared_ptr<ShaderContext>> compiler_contexts;
    std::vector<std::jthread> compilers;
    // The thread that links the programs left for after the first frame, a few to a context.
    std::shared_ptr<ShaderContext> later_context;
    std::jthread later_compiler;
    std::shared_ptr<std::atomic<bool>> later_done;
    bool later_linking = false;
    ~Resources() {
        gpu::forget_framebuffers();
        if (color_fbo != 0) glDeleteFramebuffers(1, &color_fbo);
        if (resolve_fbo != 0) glDeleteFramebuffers(1, &resolve_fbo);
    }
};

Renderer::Renderer() = default;

std::vector<GpuMesh>& mesh_slots(Renderer& r) { return r.res->scene.meshes; }
Scene& scene_of(Renderer& r) { return r.res->scene; }
ShadowStage& shadow_stage(Renderer& r) { return r.res->shadows; }
TerrainPass& terrain_pass(Renderer& r) { return r.res->terrain; }
PhotoPass& photo_pass(Renderer& r) { return r.res->photo; }
const gpu::BindGroup& prep_globals(const Renderer& r) { return r.res->g_prep; }
CloudPass& cloud_pass(Renderer& r) { return r.res->clouds; }

Renderer::~Renderer() {
    if (gl_context != nullptr && window != nullptr) {
        // A whole cloud shadow map still waiting to be kept is kept now: a short run ends before it.
        frame_unseen(*this);
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(gl_context));
    }
    gui_painter.reset();  // its GL objects need the context
    res.reset();
    if (gl_context != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context));
}

namespace {

using gpu::BindEntry;
using gpu::BindGroup;

BindEntry tex(std::uint32_t binding, GLuint object, GLuint sampler) { return gpu::texture_entry(binding, object, sampler); }

gpu::Texture tex2d(std::string label, gpu::Format f, std::uint32_t w, std::uint32_t h, std::uint32_t levels = 1) {
    return gpu::make_texture({std::move(label), gpu::Dim::D2, f, std::max(w, 1u), std::max(h, 1u), 1, levels, 1});
}

// The group-0 bind group, with some entries replaced by placeholders.
struct Group0Swap {
    bool sky = false, trans_ms = false, ms = false, depth = false, volume = false, photo = false, cshadow = false;
};
BindGroup make_group0(Resources& r, std::string label, Group0Swap sw) {
    BindGroup g{std::move(label), 0, {}};
    BindEntry ubo;
    ubo.kind = BindEntry::Kind::Uniform;
    ubo.binding = 0;
    ubo.object = r.globals.id();
    g.entries.push_back(ubo);
    GLuint black = r.black.id();
    g.entries.push_back(tex(1, sw.trans_ms ? black : r.trans.id(), r.s_clamp.get()));
    g.entries.push_back(tex(2, sw.ms || sw.trans_ms ? black : r.ms.id(), r.s_clamp.get()));
    g.entries.push_back(tex(3, sw.sky ? black : r.sky.id(), r.s_repeat.get()));
    g.entries.push_back(tex(4, r.clouds.noise.id(), r.s_repeat.get()));
    g.entries.push_back(tex(5, r.wave.id(), r.s_repeat.get()));
    const Resources::Group0Textures& real = r.group0_textures;
    auto pick = [](bool swap, GLuint real_id, GLuint placeholder) { return swap || real_id == 0 ? placeholder : real_id; };
    g.entries.push_back(tex(8, pick(sw.depth, real.shadow, r.dummy_depth.id()), r.s_shadow.get()));
    g.entries.push_back(tex(11, pick(sw.volume, real.vlight, r.dummy_volume.id()), r.s_clamp.get()));
    g.entries.push_back(tex(12, r.ground.albedo.id(), r.s_detail.get()));
    g.entries.push_back(tex(13, r.ground.normal.id(), r.s_detail.get()));
    g.entries.push_back(tex(15, pick(sw.photo, real.photo, r.no_photo_mask.id()), r.s_clamp.get()));
    g.entries.push_back(tex(16, pick(sw.cshadow, real.cshadow, r.no_cloud_shadow.id()), r.s_clamp.get()));
    g.entries.push_back(tex(17, r.sea.texture.id(), r.s_repeat.get()));
    g.entries.push_back(tex(18, r.shore.field.id(), r.s_clamp.get()));
    g.entries.push_back(tex(19, r.glow.id(), r.s_clamp.get()));
    return g;
}

// The five group-0 bind groups. The passes that render into the shadow map, the smoke light,
// the photo mask or the cloud shadows read placeholders there; call again whenever one of
// `group0_textures` changes.
void make_group0s(Resources& r) {
    const Group0Swap prep{.sky = true, .depth = true, .volume = true, .photo = true, .cshadow = true};
    Group0Swap prep_photo = prep, trans = prep, ms = prep;
    prep_photo.photo = false;
    trans.trans_ms = true;
    ms.ms = true;
    r.g_main = make_group0(r, "globals", {});
    r.g_prep = make_group0(r, "globals prep", prep);
    r.g_prep_photo = make_group0(r, "globals prep photo", prep_photo);
    r.g_trans = make_group0(r, "globals trans", trans);
    r.g_ms = make_group0(r, "globals ms", ms);
}

BindGroup group1(std::string label, std::vector<BindEntry> e) { return BindGroup{std::move(label), 1, std::move(e)}; }

struct PipelineSpec {
    gpu::Pipeline* out;
    std::string_view label;
    std::string_view module;
    std::string_view entry;
    gpu::Blend blend = gpu::Blend::None;
    std::string_view define = {};  // "NAME VALUE" defined ahead of the module's text
    float depth = -1;              // the full-screen triangle's depth, tested equal; none below 0
};

std::expected<void, std::string> make_pipelines(Resources& r, std::uint32_t samples, bool srgb_window) {
    auto mods = shaders::modules();
    auto module_text = [&](std::string_view label) -> const std::string* {
        for (const auto& m : mods)
            if (m.label == label) return &m.text;
        return nullptr;
    };
    auto vs = gpu::compile_shader(gpu::Stage::Vertex, "vs_full",
                                  shaders::stage_source(shaders::common(), "vs_full", shaders::EntryKind::VertexFull, samples));
    if (!vs) return std::unexpected(vs.error());
    std::vector<PipelineSpec> specs = {
        {&r.p_trans, "trans", "lut", "fs_trans"},
        {&r.p_ms, "ms", "lut", "fs_ms"},
        {&r.p_sky, "sky", "lut", "fs_sky"},
        {&r.p_composite_class, "composite class", "composite", "fs_class"},
        {&r.p_composite_near, "composite near", "composite", "fs", gpu::Blend::None, "VZ_COMPOSITE_CLASS 0", 0.25f},
        {&r.p_composite_haze, "composite haze", "composite", "fs", gpu::Blend::None, "VZ_COMPOSITE_CLASS 1\n#define VZ_COMPOSITE_PART 1", 0.375f},
        {&r.p_composite_sky, "composite sky", "composite", "fs", gpu::Blend::None, "VZ_COMPOSITE_CLASS 1\n#define VZ_COMPOSITE_PART 2", 0.4375f},
        {&r.p_composite_far, "composite far", "composite", "fs", gpu::Blend::None, "VZ_COMPOSITE_CLASS 1", 0.5f},
        {&r.p_composite, "composite", "composite", "fs", gpu::Blend::None, "VZ_COMPOSITE_CLASS 2", 0.75f},
        {&r.p_gtao, "gtao", "ao", "fs_gtao"},
        {&r.p_ao_blur, "ao blur", "ao", "fs_blur"},
        {&r.p_taa, "taa", "taa", "fs_taa"},
        {&r.p_down, "down", "post", "fs_down"},
        {&r.p_up, "up", "post", "fs_up", gpu::Blend::Additive},
        {&r.p_final[0], "final native", "post", "fs_final", gpu::Blend::None, "VZ_POST_SCALE 1"},
        {&r.p_final[1], "final larger", "post", "fs_final", gpu::Blend::None, "VZ_POST_SCALE 2"},
        {&r.p_final[2], "final smaller", "post", "fs_final", gpu::Blend::None, "VZ_POST_SCALE 3"},
        {&r.p_final_taa[0], "final taa native", "post", "fs_final_taa", gpu::Blend::None, "VZ_POST_SCALE 1"},
        {&r.p_final_taa[1], "final taa larger", "post", "fs_final_taa", gpu::Blend::None, "VZ_POST_SCALE 2"},
        {&r.p_final_taa[2], "final taa smaller", "post", "fs_final_taa", gpu::Blend::None, "VZ_POST_SCALE 3"},
        {&r.p_logo, "logo", "post", "fs_logo", gpu::Blend::Invert},
        {&r.p_blit, "blit", "post", srgb_window ? "fs_blit_srgb" : "fs_blit"},
    };
    for (const PipelineSpec& s : specs) {
        const std::string* text = module_text(s.module);
        if (text == nullptr) return std::unexpected(fmt::format("no shader module \"{}\"", s.module));
        const std::string defined = s.define.empty() ? *text : fmt::format("#define {}\n{}", s.define, *text);
        auto fs = gpu::compile_shader(gpu::Stage::Fragment,
                                      fmt::format("{} {}", s.define.empty() ? s.module : s.label, s.entry),
                                      shaders::stage_source(defined, s.entry, shaders::EntryKind::Color, samples));
        if (!fs) return std::unexpected(fs.error());
        // A triangle at its class's depth, for the draws that test the pixel classes.
        std::optional<gpu::Handle> vs_at;
        if (s.depth >= 0) {
            auto v = gpu::compile_shader(gpu::Stage::Vertex, fmt::format("{} vs", s.label),
                                         shaders::full_screen_at_depth(s.depth, samples));
            if (!v) return std::unexpected(v.error());
            vs_at = std::move(*v);
        }
        GLuint objs[2] = {vs_at ? vs_at->get() : vs->get(), fs->get()};
        auto prog = gpu::link_program(s.label, objs);
        if (!prog) return std::unexpected(prog.error());
        s.out->label = std::string(s.label);
        s.out->program = std::move(*prog);
        s.out->blend = s.blend;
        if (s.depth >= 0) s.out->depth = gpu::DepthTest::Equal;
    }
    r.p_composite_class.depth = gpu::DepthTest::Always;
    r.p_composite_class.depth_write = true;
    // The depth resolve is self-contained, with its own vertex entry.
    const std::string* rt = module_text("resolve");
    auto rvs = gpu::compile_shader(gpu::Stage::Vertex, "resolve vs", shaders::stage_source(*rt, "vs", shaders::EntryKind::VertexFull, samples));
    if (!rvs) return std::unexpected(rvs.error());
    auto rfs = gpu::compile_shader(gpu::Stage::Fragment, "resolve fs", shaders::stage_source(*rt, "fs", shaders::EntryKind::Depth, samples));
    if (!rfs) return std::unexpected(rfs.error());
    GLuint robjs[2] = {rvs->get(), rfs->get()};
    auto rprog = gpu::link_program("depth resolve", robjs);
    if (!rprog) return std::unexpected(rprog.error());
    r.p_depth_resolve.label = "depth resolve";
    r.p_depth_resolve.program = std::move(*rprog);
    r.p_depth_resolve.depth = gpu::DepthTest::Always;
    r.p_depth_resolve.depth_write = true;
    return {};
}

CloudTargets cloud_targets(const Targets& t, const Resources& r) {
    return {t.depth.id(), t.color.id(), t.cloud.id(), t.cloud_dist.id(), {t.cloud_hist[0].id(), t.cloud_hist[1].id()},
            t.composite_class.id(), r.s_point.get(), r.s_clamp.get()};
}

void create_targets(Renderer& rr) {
    Resources& r = *rr.res;
    Targets t;
    t.ww = std::max(rr.width, 1u);
    t.wh = std::max(rr.height, 1u);
    t.rw = std::max(rr.render_width, 1u);
    t.rh = std::max(rr.render_height, 1u);
    const std::uint32_t n = std::max(g_sample_count, 1u);
    auto ms = [&](const char* label, gpu::Format f) {
        return gpu::make_texture({label, gpu::Dim::D2Ms, f, t.rw, t.rh, 1, 1, n});
    };
    t.color_ms = ms("color ms", gpu::Format::Rgba16F);
    t.aux_ms = ms("aux ms", gpu::Format::Rgba16F);
    t.amb_ms = ms("amb ms", gpu::Format::R8);
    t.depth_ms = ms("depth ms", gpu::Format::Depth32F);
    t.amb = tex2d("amb", gpu::Format::R8, t.rw, t.rh);
    t.ao_raw = tex2d("ao raw", gpu::Format::R8, t.rw, t.rh);
    t.ao = tex2d("ao", gpu::Format::R8, t.rw, t.rh);
    t.color = tex2d("color", gpu::Format::Rgba16F, t.rw, t.rh);
    t.aux = tex2d("aux", gpu::Format::Rgba16F, t.rw, t.rh);
    t.depth = tex2d("depth", gpu::Format::Depth32F, t.rw, t.rh);
    t.hdr = tex2d("hdr", gpu::Format::Rgba16F, t.rw, t.rh);
    t.composite_class = tex2d("composite class", gpu::Format::Depth32F, t.rw, t.rh);
    t.behind_glass = tex2d("scene behind glass", gpu::Format::Rgba16F, t.rw, t.rh);
    std::uint32_t hw = std::max(t.rw / 2, 1u), hh = std::max(t.rh / 2, 1u);
    t.cloud = tex2d("cloud", gpu::Format::Rgba16F, hw, hh);
    t.cloud_dist = tex2d("cloud dist", gpu::Format::Rg16F, hw, hh);
    t.cloud_hist[0] = tex2d("cloud hist 0", gpu::Format::Rgba16F, hw, hh);
    t.cloud_hist[1] = tex2d("cloud hist 1", gpu::Format::Rgba16F, hw, hh);
    std::uint32_t bw = std::max(t.rw / 2, 64u), bh = std::max(t.rh / 2, 64u);
    t.bloom = tex2d("bloom", gpu::Format::Rgba16F, bw, bh, 6);
    for (std::uint32_t i = 0; i < 6; ++i) {
        t.bloom_levels[i] = gpu::make_view(t.bloom, gpu::Dim::D2, i, 1);
        t.bloom_w[i] = std::max(bw >> i, 1u);
        t.bloom_h[i] = std::max(bh >> i, 1u);
    }
    t.ldr = tex2d("ldr", gpu::Format::Rgba8, t.ww, t.wh);
    t.logo = tex2d("logo", gpu::Format::R8, t.ww, t.wh);
    t.taa[0] = tex2d("taa 0", gpu::Format::Rgba16F, t.rw, t.rh);
    t.taa[1] = tex2d("taa 1", gpu::Format::Rgba16F, t.rw, t.rh);
    if (r.scene.near_bound) {
        GLuint id = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &id);
        // One texel a pixel (common.glsl).
        glTextureStorage2D(id, 1, GL_R32UI, static_cast<GLsizei>(t.rw), static_cast<GLsizei>(t.rh));
        gpu::label(GL_TEXTURE, id, "aircraft depth bound");
        t.near = gpu::Handle(id, [](GLuint x) { glDeleteTextures(1, &x); });
    }

    GLuint lin = r.s_clamp.get(), pt = r.s_point.get(), black = r.black.id();
    GLuint depth = t.depth.id();
    t.depth_resolve = BindGroup{"depth resolve", 0, {tex(0, t.depth_ms.id(), 0)}};
    t.composite = group1("composite", {tex(0, t.color.id(), pt), tex(1, t.aux.id(), pt), tex(2, depth, pt),
                                       tex(3, t.ao.id(), pt), tex(4, t.amb.id(), pt), tex(5, t.color_ms.id(), 0),
                                       tex(6, t.aux_ms.id(), 0), tex(7, t.depth_ms.id(), 0), tex(8, t.amb_ms.id(), 0)});
    t.ao_group = group1("ao", {tex(0, depth, pt), tex(1, t.aux.id(), pt), tex(2, t.ao.id(), pt)});
    t.ao_blur = group1("ao blur", {tex(0, depth, pt), tex(1, t.aux.id(), pt), tex(2, t.ao_raw.id(), pt)});
    t.taa_groups[0] = group1("taa 0", {tex(0, t.hdr.id(), lin), tex(1, t.taa[1].id(), lin), tex(2, depth, pt)});
    t.taa_groups[1] = group1("taa 1", {tex(0, t.hdr.id(), lin), tex(1, t.taa[0].id(), lin), tex(2, depth, pt)});
    GLuint scene[3] = {t.hdr.id(), t.taa[0].id(), t.taa[1].id()};
    for (int s = 0; s < 3; ++s) {
        t.bloom_from[s] = group1("bloom from scene", {tex(0, scene[s], lin), tex(1, black, lin), tex(2, depth, pt)});
        t.final_groups[s] = group1("final", {tex(0, scene[s], lin), tex(1, t.bloom_levels[0].id(), lin), tex(2, depth, pt)});
    }
    for (int i = 0; i < 5; ++i) {
        t.bloom_down[i] = group1("bloom down", {tex(0, t.bloom_levels[i].id(), lin), tex(1, black, lin), tex(2, depth, pt)});
        t.bloom_up[i] = group1("bloom up", {tex(0, t.bloom_levels[i + 1].id(), lin), tex(1, black, lin), tex(2, depth, pt)});
    }
    t.title = group1("title", {tex(0, t.logo.id(), lin), tex(1, black, lin), tex(2, depth, pt)});
    t.blit = group1("copy to window", {tex(0, t.ldr.id(), pt), tex(1, black, lin), tex(2, depth, pt)});
    t.cloud_groups = make_cloud_groups(cloud_targets(t, r));
    r.fire_targets = fluid::create_draw_targets(t.depth.id(), t.rw, t.rh);
    t.made = true;
    gpu::forget_framebuffers();  // the old targets' framebuffers go with them
    r.targets = std::move(t);
}

// The targets, made at the current size when nothing has made them yet.
void ensure_targets(Renderer& r) {
    if (!r.res->targets.made) create_targets(r);
}

gpu::Attachment att(GLuint texture, bool clear, std::array<float, 4> v = {0, 0, 0, 0}, std::uint32_t level = 0) {
    gpu::Attachment a;
    a.texture = texture;
    a.level = level;
    a.clear = clear;
    std::copy(v.begin(), v.end(), a.clear_value);
    return a;
}

// One full-screen pass: group 0 the given globals group, group 1 the pass's own.
void fullscreen(std::string_view label, gpu::Attachment target, std::uint32_t w, std::uint32_t h, gpu::Origin origin,
                const gpu::Pipeline& p, const BindGroup& g0, const BindGroup* g1, bool to_window = false) {
    gpu::PassDesc d;
    d.label = label;
    d.colors.push_back(target);
    d.width = w;
    d.height = h;
    d.origin = origin;
    d.to_window = to_window;
    gpu::begin_pass(d);
    gpu::use(p);
    gpu::bind(g0);
    if (g1 != nullptr) gpu::bind(*g1);
    gpu::draw_fullscreen();
    gpu::end_pass();
}

void build_tables(Resources& r) {
    fullscreen("trans", att(r.trans.id(), true), 256, 64, gpu::Origin::UpperLeft, r.p_trans, r.g_trans, nullptr);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    fullscreen("ms", att(r.ms.id(), true), 32, 32, gpu::Origin::UpperLeft, r.p_ms, r.g_ms, nullptr);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void write_globals(Resources& r, const Globals& g) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(&g), sizeof(Globals));
    (void)gpu::write_buffer(r.globals, 0, bytes);
}

bool format_supports(GLenum fmt, std::uint32_t samples) {
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, fmt, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n <= 0) return false;
    std::vector<GLint> counts(static_cast<std::size_t>(n));
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, fmt, GL_SAMPLES, n, counts.data());
    return std::find(counts.begin(), counts.end(), static_cast<GLint>(samples)) != counts.end();
}
bool all_targets_support(std::uint32_t samples) {
    return format_supports(GL_RGBA16F, samples) && format_supports(GL_R8, samples) &&
           format_supports(GL_DEPTH_COMPONENT32F, samples);
}

// A compiler thread: serves the queued programs in its own shared context until it is stopped.
void compiler_thread(std::stop_token stop, std::shared_ptr<ShaderContext> c, std::size_t most = SIZE_MAX) {
    pthread_setname_np(pthread_self(), "gl compiler");
    // The render thread waits only for the programs it needs, and links those not begun itself.
    priority::run_behind();
    SdlThreadRecord record;
    try {
        if (!with_shared_context(*c, [&] { gpu::serve_programs(stop, most); }))
            log::get("verozeraz::render")->warn("program compiler: {}", SDL_GetError());
    } catch (const std::exception& e) {
        log::get("verozeraz::render")->error("program compiler: {}", e.what());
    } catch (...) {
        log::get("verozeraz::render")->error("program compiler failed");
    }
}

// One compiler thread per core this process may run on beyond the render thread's, at most
// three (a shared context costs memory; more threads win little): none on a single core.
std::uint32_t compiler_threads_wanted() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return static_cast<std::uint32_t>(std::clamp(cores - 1, 0, 3));
}

// Stops the compiler threads and lets their contexts go. What the driver makes of a program
// as it links it stays with the linking context, which never draws with it: the render thread's
// context makes its own at its first draw. On a software GPU the compiler contexts held 330 MB of
// the program's memory once the start's programs were linked, of no use to any frame.
// What they held lies freed in their threads' heap arenas, which no other thread allocates from
// until a new thread takes them: the pages are given back at once.
void stop_compilers(Resources& res) {
    if (res.compilers.empty() && res.compiler_contexts.empty()) return;
    for (std::jthread& t : res.compilers) t.request_stop();
    res.compilers.clear();  // joined
    res.compiler_contexts.clear();
    heap::give_back_freed(std::chrono::steady_clock::duration::zero());
}

void start_compilers(Resources& res, SDL_Window* window, SDL_GLContext ctx) {
    const std::uint32_t n = compiler_threads_wanted();
    for (std::uint32_t i = 0; i < n; ++i) {
        auto c = make_shared_context(window, ctx, "gl compiler");
        if (!c) {
            log::get("verozeraz::render")->info("programs compile on the render thread: {}", c.error());
            break;
        }
        res.compiler_contexts.push_back(*c);
        res.compilers.emplace_back([c = *c](std::stop_token stop) { compiler_thread(stop, c); });
    }
}

}  // namespace

std::expected<std::unique_ptr<Renderer>, std::string> setup(SDL_Window* window, std::uint32_t samples, bool,
                                                            bool vsync, const std::function<bool()>& stop) {
    auto log = log::get("verozeraz::render");
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    log::StepTimes steps("verozeraz::render");
    if (ctx == nullptr)
        return std::unexpected(fmt::format("no graphics adapter can draw to this window ({})", SDL_GetError()));
    auto r = std::make_unique<Renderer>();
    r->window = window;
    r->gl_context = ctx;
    if (epoxy_gl_version() < 45) {
        return std::unexpected(fmt::format("no graphics adapter can draw to this window (OpenGL {}.{} < 4.5)",
                                           epoxy_gl_version() / 10, epoxy_gl_version() % 10));
    }
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    r->adapter_name = name ? name : "";
    r->adapter_type = adapter_type_of(r->adapter_name);
    r->integrated_gpu = is_integrated_adapter(r->adapter_name);
    r->res = std::make_unique<Resources>();
    Resources& res = *r->res;
    res.limits = gpu::query_limits();
    r->max_texture_side = std::min(res.limits.max_texture_2d, texture_side_limit);
    // An adapter without the texture units the composite binds could not build its passes:
    // say so plainly rather than with a driver's link error.
    {
        GLint per_stage = 0, combined = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &per_stage);
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
        const auto mods = shaders::modules();
        std::vector<std::string_view> texts;
        std::string_view composite;
        for (const auto& m : mods) {
            texts.push_back(m.text);
            if (m.label == "composite") composite = m.text;
        }
        if (auto shortfall = texture_unit_shortfall(texture_units_needed(composite, texts), per_stage, combined))
            return std::unexpected(*shortfall);
    }

    // The sample count every multisampled target and pipeline uses.
    g_sample_count = settle_samples(samples, all_targets_support);
    r->samples = g_sample_count;
    log->info("MSAA {}x", g_sample_count);
    log->info("GPU: {} ({}, {})", r->adapter_name, adapter_type_name(r->adapter_type), "Gl");

    set_vsync(*r, vsync);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    r->width = static_cast<std::uint32_t>(std::max(w, 1));
    r->height = static_cast<std::uint32_t>(std::max(h, 1));

    GLint enc = GL_LINEAR;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &enc);
    bool srgb_window = enc == GL_SRGB && glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;

    // The set-up's programs compile on the compiler threads while the rest is made; each is
    // waited for where it is first used, and the start collects their failures.
    start_compilers(res, window, ctx);
    gpu::defer_programs(!res.compilers.empty());
    shaders::keep_near_bound(r->adapter_type == AdapterType::Cpu);
    struct DeferralEnd {
        ~DeferralEnd() { gpu::defer_programs(false); }
    } deferral_end;

    // Shaders and their pipelines.
    if (auto ok = make_pipelines(res, g_sample_count, srgb_window); !ok) return std::unexpected(ok.error());
    steps.lap("context and post pipelines");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));

    // Samplers, the atmosphere tables and the placeholders.
    res.s_clamp = gpu::make_sampler({gpu::Wrap::Clamp, true, true, 1, false});
    res.s_repeat = gpu::make_sampler({gpu::Wrap::Repeat, true, true, 1, false});
    res.s_shadow = gpu::make_sampler({gpu::Wrap::Clamp, true, false, 1, true});
    // The software rasteriser's anisotropic filter can spin for ever on the derivatives of the
    // ground's far slivers: there the ground is filtered trilinearly.
    const bool software = r->adapter_type == AdapterType::Cpu;
    res.s_aniso = gpu::make_sampler({gpu::Wrap::Clamp, true, true, software ? 1.0f : 16.0f, false});
    res.s_detail = gpu::make_sampler({gpu::Wrap::Repeat, true, true, software ? 1.0f : 8.0f, false});
    res.s_point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    // The software rasteriser shades each fragment before its depth test: the aircraft drops
    // what its own nearer surfaces hide.
    res.scene.near_bound = software;
    if (auto ok = make_scene(res.scene, g_sample_count, res.s_aniso.get()); !ok) return std::unexpected(ok.error());
    make_shader_context(res.scene, window, ctx);
    steps.lap("scene pipelines");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    res.trans = tex2d("trans", gpu::Format::Rgba16F, 256, 64);
    res.ms = tex2d("ms", gpu::Format::Rgba16F, 32, 32);
    res.sky = tex2d("sky", gpu::Format::Rgba16F, 256, 128);
    res.black = tex2d("black", gpu::Format::Rgba16F, 1, 1);
    res.dummy_depth = gpu::make_texture({"dummy depth", gpu::Dim::D2Array, gpu::Format::Depth32F, 1, 1, 4, 1, 1});
    res.dummy_volume = gpu::make_texture({"dummy volume", gpu::Dim::D3, gpu::Format::Rgba16F, 1, 1, 1, 1, 1});
    res.no_photo_mask = tex2d("no photo mask", gpu::Format::Rgba16F, 1, 1);
    res.no_cloud_shadow = gpu::make_texture({"no cloud shadow", gpu::Dim::D2Array, gpu::Format::Rgba16F, 1, 1, 2, 1, 1});
    // The clouds' noise volume and shadow maps; until their own families fill them, flat
    // waves and empty layers, labelled as placeholders so that a debugger does not show them
    // as the real thing.
    // Generated textures come from the cache folder when an earlier start on this adapter and
    // driver version kept them.
    const char* gl_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const generated::Cache cache{generated::folder(), r->adapter_name + " / " + (gl_version ? gl_version : "")};
    res.generated = cache;
    if (auto ok = make_clouds(res.clouds, g_sample_count, software, r->integrated_gpu, cache); !ok)
        return std::unexpected(ok.error());
    res.group0_textures.cshadow = res.clouds.shadow_mix.id();
    steps.lap("clouds");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    auto wave = make_wave_texture(r->max_texture_side, cache.dir);
    if (!wave) return std::unexpected(wave.error());
    res.wave = std::move(*wave);
    steps.lap("wave texture");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    // The scenery's passes and the effects' are left for the compiler threads to link once the
    // first frame is shown: the scenery comes after the start, and the rain, the fire and the
    // smoke with a flight's events. On a software rasteriser with a cold cache their links took
    // two thirds of the start's, on the core the first frames' own waited on. A frame that
    // draws with one sooner links it itself.
    std::optional<gpu::LaterPrograms> later(std::in_place);
    if (auto ok = make_terrain(res.terrain, g_sample_count, res.s_aniso.get(), res.s_clamp.get(), software); !ok)
        return std::unexpected(ok.error());
    steps.lap("terrain");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    if (auto ok = make_photo_pass(res.photo, g_sample_count, res.s_aniso.get()); !ok) return std::unexpected(ok.error());
    if (auto ok = make_airfield_pass(res.airfield, g_sample_count); !ok) return std::unexpected(ok.error());
    if (auto ok = make_road_pass(res.roads, g_sample_count); !ok) return std::unexpected(ok.error());
    if (auto ok = make_object_pass(res.objects, g_sample_count); !ok) return std::unexpected(ok.error());
    if (auto ok = make_precip_pass(res.precip, g_sample_count); !ok) return std::unexpected(ok.error());
    if (auto ok = make_particle_pass(res.particles); !ok) return std::unexpected(ok.error());
    static_assert(fluid::VOLNX == smoke_nx && fluid::VOLNY == smoke_ny && fluid::VOLNZ == smoke_nz);
    if (auto ok = make_smoke_pass(res.smoke); !ok) return std::unexpected(ok.error());
    res.group0_textures.vlight = res.smoke.light.id();
    if (auto fire = fluid::create(res.smoke.acc.id()); fire) res.fire = std::move(*fire);
    else return std::unexpected(fire.error());
    later.reset();
    // The lights are drawn from the first frame shown, the glass from the first frames.
    if (auto ok = make_light_pass(res.lights, g_sample_count); !ok) return std::unexpected(ok.error());
    if (auto ok = make_glass_pass(res.glass, res.scene); !ok) return std::unexpected(ok.error());
    steps.lap("photo, airfield, roads, objects, lights, precip, particles, glass");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    // Instanced objects cast into the two nearer sun cascades.
    add_shadow_caster(*r, "objects", [&res](const FrameInputs&, std::uint32_t k) {
        if (k < 2) draw_instances(res.objects, true, k);
    });
    later.emplace();
    if (auto ok = make_building_pass(res.building, g_sample_count, res.s_aniso.get(), !software); !ok)
        return std::unexpected(ok.error());
    if (auto ok = make_tree_pass(res.trees, g_sample_count); !ok) return std::unexpected(ok.error());
    later.reset();
    steps.lap("buildings, trees");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    // Buildings and trees cast into the sun cascades, cheaper geometry in the wider ones.
    add_shadow_caster(*r, "buildings", [&res](const FrameInputs& f, std::uint32_t k) {
        if (f.has_geometry) draw_building_shadows(res.building, f.buildings, k, f.cascades[k], caster_reach(f.globals, k));
    });
    add_shadow_caster(*r, "trees", [&res](const FrameInputs& f, std::uint32_t k) {
        if (f.has_geometry) draw_tree_shadows(res.trees, f.trees, k);
    });
    // The relit photo meshes cast into the sun cascades (flat ones hold their shadows already).
    add_shadow_caster(*r, "photo", [&res](const FrameInputs& f, std::uint32_t k) {
        if (f.has_geometry) (void)draw_photo_shadows(res.photo, f.photo_tiles, f.globals, f.cascades, k);
    });
    // The ground casts into the sun cascades: ridges shade valleys, the ground its own slopes.
    add_shadow_caster(*r, "terrain", [&res](const FrameInputs& f, std::uint32_t k) {
        if (f.has_geometry) draw_terrain_shadow(res.terrain, f.terrain, f.cascades[k]);
    });
    // A software rasteriser paints the material library at a quarter of the width: at full
    // width the start would wait seconds on it.
    auto ground_start = Clock::now();
    // Painted for the first frame that draws the ground (`draw_frame`): a start draws none.
    auto ground = make_ground_materials(r->adapter_type == AdapterType::Cpu ? 256 : 1024, cache, false);
    if (!ground) return std::unexpected(ground.error());
    res.ground = std::move(*ground);
    glFinish();
    steps.lap("ground materials");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    if (res.ground.painted)
        log->info("ground materials {} x {} read in {:.0f} ms", res.ground.side, res.ground.side,
                  since(ground_start, Clock::now()) * 1000);
    auto sea = make_ocean();
    if (!sea) return std::unexpected(sea.error());
    res.sea = std::move(*sea);
    if (auto ok = make_shore(res.shore, res.s_point.get(), res.s_clamp.get()); !ok) return std::unexpected(ok.error());
    steps.lap("ocean, shore");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    // Zero until the first map arrives.
    res.glow = tex2d("city glow", gpu::Format::Rgba16F, skyglow::side, skyglow::side);
    const float zero[4] = {0, 0, 0, 0};
    for (GLuint t : {res.black.id(), res.no_photo_mask.id(), res.glow.id()})
        glClearTexImage(t, 0, GL_RGBA, GL_FLOAT, zero);
    for (GLuint t : {res.dummy_volume.id(), res.no_cloud_shadow.id()})
        glClearTexImage(t, 0, GL_RGBA, GL_FLOAT, zero);
    const float zero_depth = 0.0f;
    glClearTexImage(res.dummy_depth.id(), 0, GL_DEPTH_COMPONENT, GL_FLOAT, &zero_depth);
    // The shadow map's set-up size; the first frame step sizes it for the setting. Its storage
    // is made when a frame first needs it, at the side asked for by then: a software
    // rasteriser zeroes the 256 MB of a 4096-texel map as it makes it, which the start would
    // pay again for the setting's side on the first frame. Until then the group reads the
    // placeholder.
    r->shadow_map_size = std::min<std::uint32_t>(initial_shadow_side, static_cast<std::uint32_t>(std::max(r->max_texture_side, 1)));
    res.shadows.cascades = gpu::make_buffer("cascades", cascade_slots * cascade_stride);
    res.group0_textures.shadow = res.dummy_depth.id();

    // The globals buffer and its groups.
    Globals g0 = initial_globals();
    res.globals = gpu::make_buffer("globals", sizeof(Globals), std::span(reinterpret_cast<const std::uint8_t*>(&g0), sizeof g0));
    make_group0s(res);

    // The targets' size is the window's; they are made by the first resize (the start sizes
    // them for its render scale at once) or else the first frame, so that the screen-sized
    // textures, which a software rasteriser zeroes as it makes them, are made once. Then the
    // tables for a clear day.
    r->render_width = r->width;
    r->render_height = r->height;
    build_tables(res);
    r->atmosphere_haze = 1.0f;
    steps.lap("placeholders, shadow maps, globals, targets, tables");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    // The far trees' pictures, once. A software rasteriser takes them at half the size (the full
    // pictures would hold 450 MB of its memory), and each species' only when its first trees are
    // drawn: the bake costs it seconds that a flight with no trees in view need not wait, and
    // the species of other regions need not hold its memory.
    res.impostor_cell = software ? 64 : 128;
    if (!software) {
        gpu::bind(res.g_main);
        if (auto ok = bake_impostors(res.impostors, res.trees, res.impostor_cell, g_sample_count); !ok)
            return std::unexpected(ok.error());
    }

    if (gpu_times_requested(std::getenv("QUORL_GPU_TIMES"))) {
        GLint bits = 0;
        glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
        if (bits > 0) {
            res.timer.emplace();
            res.timer->period_ns = 1.0;  // GL timestamps are nanoseconds
            res.queries = gpu::TimestampQueries(gputime::max_stamps);
            if (epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query") &&
                log::get("verozeraz::gputime")->should_log(spdlog::level::debug))
                res.stage_counts.emplace(gputime::max_stamps + 1);
            log::get("verozeraz::gputime")->info("gpu stage timing on");
        }
    }
    res.title_font = logo::find_title_font();
    steps.lap("impostors, timing, title font");
    if (stop && stop()) return std::unexpected(std::string("the set-up was given up"));
    steps.summary("renderer set-up");
    return r;
}

std::expected<void, std::string> attach_gui(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    auto painter = gui::Painter::create();
    if (!painter) return std::unexpected(painter.error());
    r.gui_painter = std::make_unique<gui::Painter>(std::move(*painter));
    return {};
}

std::expected<void, std::string> finish_programs(Renderer& r, bool with_later) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    auto built = gpu::finish_programs(with_later);
    if (r.res) stop_compilers(*r.res);
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    return built;
}

void link_later_programs(Renderer& r) {
    if (!r.res) return;
    const std::size_t n = gpu::release_later_programs();
    if (n == 0) return;
    r.res->later_linking = true;
    log::get("verozeraz::render")->debug("{} programs left for after the first frame", n);
}

std::size_t compiler_threads(const Renderer& r) {
    return r.res ? r.res->compilers.size() + (r.res->later_compiler.joinable() ? 1 : 0) : 0;
}

void wait_idle(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    glFinish();
}

void frame_unseen(Renderer& r) {
    if (!r.res || !r.res->clouds.to_keep) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    keep_cloud_shadow(r.res->clouds, r.res->generated, true);
}

void step_shore_unseen(Renderer& r, ShoreStep step) {
    if (!r.res || step.kind == ShoreStepKind::Seed) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    run_shore_step(r.res->shore, step);
    glFlush();
}

void set_vsync(Renderer& r, bool vsync) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync)
        log::get("verozeraz::render")->info("vertical sync unavailable: {}", SDL_GetError());
    r.vsync = vsync;
}

void resize(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    r.history_valid = false;
    r.taa_ran_last_frame = false;
    r.title_valid = false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(r.window, &w, &h);
    if (w > 0 && h > 0) {
        r.width = static_cast<std::uint32_t>(w);
        r.height = static_cast<std::uint32_t>(h);
    }
    RenderSize rs = render_size_for(r.width, r.height, r.render_scale, r.max_texture_side);
    r.render_width = rs.width;
    r.render_height = rs.height;
    if (r.res) create_targets(r);
}

namespace {

// A step within a stage, noted only while a frame is taken apart (the stage timing keeps its
// stages as they are).
void split_mark(Resources& res, std::string_view label) {
    if (!res.split) return;
    glFinish();
    const auto now = Clock::now();
    res.split->emplace_back(std::string(label), since(res.split_at, now) * 1e3);
    res.split_at = now;
}

void stamp(Renderer& r, std::string_view label) {
    Resources& res = *r.res;
    split_mark(res, label);
    if (!res.timer) return;
    auto n = static_cast<std::uint32_t>(res.timer->labels.size());
    if (!res.timer->stamp(label)) return;
    res.queries.stamp(n);
    if (res.stage_counts) res.stage_counts->next(n + 1);
}

// The coverage mask, while photorealistic tiles are drawn and once more after they have gone
// (so that no stale coverage lingers): the meshes into red, our water's height into green.
void record_photo_mask(Resources& res, const FrameInputs& in, const Globals& g, bool terrain) {
    const bool tiles = !in.photo_tiles.empty();
    if (!tiles && !res.photo.drawn_last_frame) return;
    if (ensure_photo_mask(res.photo)) {
        res.group0_textures.photo = res.photo.mask_texture.id();
        make_group0s(res);
    }
    gpu::PassDesc d;
    d.label = "photo mask";
    d.colors = {att(res.photo.mask_texture.id(), true, {0, -10000, 0, -10000})};
    d.width = d.height = photo_mask_side;
    d.origin = gpu::Origin::UpperLeft;
    gpu::begin_pass(d);
    if (tiles && g.photo[2] > 0.5f) {
        gpu::bind(res.g_prep);
        gpu::bind_uniform(2, 0, res.shadows.cascades.id(), photo_mask_slot * cascade_stride, sizeof(Mat4));
        draw_photo_mask(res.photo, in.photo_tiles);
        if (terrain) {
            gpu::bind(res.g_prep);
            gpu::bind_uniform(2, 0, res.shadows.cascades.id(), photo_mask_slot * cascade_stride, sizeof(Mat4));
            draw_terrain_top(res.terrain, in.terrain, {}, TopMask::WaterTop);
        }
        // Our roads' lamp pools, for the mesh that hides the roads, while the sun is low.
        const float sun_up = g.sun_dir[0] * g.up[0] + g.sun_dir[1] * g.up[1] + g.sun_dir[2] * g.up[2];
        if (sun_up < 0.12f && !in.roads.empty()) {
            gpu::bind(res.g_prep);
            gpu::bind_uniform(2, 0, res.shadows.cascades.id(), photo_mask_slot * cascade_stride, sizeof(Mat4));
            draw_lamp_top(res.roads, in.roads);
        }
    }
    gpu::end_pass();
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    res.photo.drawn_last_frame = tiles;
}

void capture(Renderer& r, const std::filesystem::path& path) {
    auto log = log::get("verozeraz::render");
    ensure_targets(r);
    const Targets& t = r.res->targets;
    std::uint32_t pitch = screenshot::row_pitch(t.ww);
    std::vector<std::uint8_t> padded(std::size_t{pitch} * t.wh);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    glGetTextureImage(t.ldr.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(padded.size()), padded.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The final image is stored bottom row first, the window's way.
    std::vector<std::uint8_t> flipped(padded.size());
    for (std::uint32_t y = 0; y < t.wh; ++y)
        std::memcpy(flipped.data() + std::size_t{y} * pitch, padded.data() + std::size_t{t.wh - 1 - y} * pitch, pitch);
    auto rgb = screenshot::unpad_to_rgb(flipped, t.ww, t.wh, pitch);
    if (auto ok = screenshot::save(path, rgb, t.ww, t.wh); !ok) {
        log->error("screenshot failed: {}", ok.error());
        return;
    }
    log->info("saved screenshot {}", path.string());
}

}  // namespace

std::expected<void, std::string> upload_terrain_tile(Renderer& r, TileId key, const sources::TerrainTile& tile) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    auto g = make_terrain_tile(r.res->terrain, tile, r.max_texture_side);
    if (!g) return std::unexpected(g.error());
    r.res->terrain.uploaded[key] = std::move(*g);
    return {};
}

void drop_terrain_tiles(Renderer& r, const std::function<bool(TileId)>& gone) {
    std::erase_if(r.res->terrain.uploaded, [&](const auto& kv) { return gone(kv.first); });
}

std::uint64_t impostor_species(const Renderer& r) { return r.res ? r.res->impostors.species : 0; }

std::shared_ptr<const TerrainTileGpu> terrain_tile(const Renderer& r, TileId key) {
    auto it = r.res->terrain.uploaded.find(key);
    return it == r.res->terrain.uploaded.end() ? nullptr : it->second;
}

std::size_t terrain_tile_count(const Renderer& r) { return r.res->terrain.uploaded.size(); }

void sync_airfields(Renderer& r, std::span<const std::pair<std::uint32_t, const airfield::AirfieldMeshes*>> current) {
    auto& up = r.res->airfield.uploaded;
    std::erase_if(up, [&](const auto& kv) {
        return std::none_of(current.begin(), current.end(), [&](const auto& c) { return c.first == kv.first; });
    });
    for (const auto& [airport, meshes] : current) {
        if (!meshes) continue;
        auto it = up.find(airport);
        if (it != up.end() && it->second->source == meshes) continue;
        up[airport] = make_airfield_gpu(*meshes);
    }
}

void upload_object_models(Renderer& r, const PackedModels& models) { upload_models(r.res->objects, models); }
std::span<const DrawEntry> object_model_table(const Renderer& r) { return r.res->objects.table; }

std::shared_ptr<const RoadGpu> road_mesh(const Renderer& r, TileId key) {
    auto it = r.res->roads.uploaded.find(key);
    return it == r.res->roads.uploaded.end() ? nullptr : it->second;
}

std::shared_ptr<const AirfieldGpu> airfield_mesh(const Renderer& r, std::uint32_t airport) {
    auto it = r.res->airfield.uploaded.find(airport);
    return it == r.res->airfield.uploaded.end() ? nullptr : it->second;
}

// The intake's writes go straight into the buffers of the tile's GPU records: none of them is
// drawn before the World lists the tile, which it does only once every buffer is written. Each
// buffer is made by its first write, so that a tile's lists are not held on the GPU's side
// while the World still holds them all; the records stay here until their last buffer is
// written or the tile is dropped.
//
// The writes are copied on a thread of their own, in a context shared with the renderer's, and
// the roof atlas is made there too: a new buffer's or texture's storage is cleared by the driver
// as it is made, and on a software GPU that and the copy (page faults on fresh memory, about
// 0.6 ms a MiB) took 10-15 ms of a frame step whose budget was spent on buildings. The frame step hands each slice over and goes on; the
// World takes the tile in once `copying` says its copies are done. A tile dropped, or made
// again, while its copies run loses those not begun and waits for the one running, so that
// nothing is written into records that are gone. Without a shared context the writes are
// copied at once, on the frame's thread.
class TileGpuUploads final : public world::TileUploads {
public:
    explicit TileGpuUploads(Renderer& r) : r_(r) {}
    TileGpuUploads(const TileGpuUploads&) = delete;
    TileGpuUploads& operator=(const TileGpuUploads&) = delete;
    ~TileGpuUploads() override {
        if (copier_.joinable()) {
            copier_.request_stop();
            copier_.join();
        }
        std::deque<Copy>().swap(copies_.jobs);  // the tiles they held let go of here
        context_.reset();
    }
    void create(TileId key, const buildings::BuildingTile& t, std::shared_ptr<const void> owner) override {
        Resources& res = *r_.res;
        SDL_GL_MakeCurrent(r_.window, static_cast<SDL_GLContext>(r_.gl_context));
        settle([&](TileId k) { return k == key; });
        start_copier();
        const bool later = copier_running();
        auto fail = [&](const std::string& why) {
            drop(key);
            log::get("verozeraz::render")->warn("building tile {} not uploaded: {}", tiles::to_string(key), why);
        };
        auto g = make_building_gpu(res.building, t, res.limits.max_texture_2d, later);
        if (!g) return fail(g.error());
        std::shared_ptr<RoadGpu> roads;
        if (!t.roads.indices.empty()) {
            auto m = make_deferred_road_gpu(t.roads);
            if (!m) return fail(m.error());
            roads = std::move(*m);
        }
        Pending p{*g, roads, make_deferred_tree_tile(t.trees), world::TileBuffer::Trees, {}};
        for (std::uint8_t b = 0; b < world::tile_buffers; ++b)
            if (const gpu::Buffer* buf = buffer(p, static_cast<world::TileBuffer>(b))) p.sizes[b] = buf->size;
        res.building.uploaded[key] = p.building;
        res.trees.uploaded[key] = p.trees;
        if (roads) res.roads.uploaded[key] = roads;
        else res.roads.uploaded.erase(key);
        // The last of its buffers with bytes to write, in the intake's order.
        using B = world::TileBuffer;
        bool writes = false;
        for (B b : {B::Trees, B::RoadIndices, B::RoadVertices, B::Indices, B::Vertices}) {
            const gpu::Buffer* buf = buffer(p, b);
            if (buf && !buf->handle) {
                p.last = b;
                writes = true;
                break;
            }
        }
        if (later) {
            Copy c{key, nullptr, "atlas", 0, {}, std::move(owner), !writes, p.building.get(), {}, t.atlas_size,
                   res.limits.max_texture_2d};
            for (const auto& l : t.atlas) c.levels.emplace_back(l);
            queue(std::move(c));
        }
        if (writes || later) pending_[key] = std::move(p);
        else pending_.erase(key);
    }
    void write(TileId key, world::TileBuffer which, std::uint64_t offset, std::uint64_t size,
               std::span<const std::uint8_t> data, std::shared_ptr<const void> owner) override {
        auto it = pending_.find(key);
        if (it == pending_.end() || data.empty()) return;
        gpu::Buffer* b = buffer(it->second, which);
        // The size as made: the buffer itself may be being made by the copier.
        if (!b || it->second.sizes[static_cast<std::size_t>(which)] != size) return;
        // The building indices go to the GPU grouped by look: a tile the worker grouped hands them
        // over so; one grouped by make_building_gpu is regrouped here from its record.
        std::vector<std::uint32_t>& grouped = it->second.building->grouped;
        const bool regroup = which == world::TileBuffer::Indices && grouped.size() * 4 == size && offset + data.size() <= size;
        if (regroup) data = std::span(reinterpret_cast<const std::uint8_t*>(grouped.data()) + offset, data.size());
        const bool last = which == it->second.last && offset + data.size() == size;
        if (copier_running()) {
            queue(Copy{key, b, label(which), offset, data, std::move(owner), last});
            return;
        }
        SDL_GL_MakeCurrent(r_.window, static_cast<SDL_GLContext>(r_.gl_context));
        if (!gpu::make_written(*b, label(which), offset, data)) return;
        if (last) landed({key, false, true});
    }
    bool copying(TileId key) override {
        copy_left_overs();
        // Under one lock: a tile whose copies are done has its last one taken here too.
        std::vector<Landed> done;
        bool open = false;
        {
            std::lock_guard lock(copies_.mutex);
            done.swap(copies_.landed);
            open = copies_.open.contains(key);
        }
        for (const Landed& l : done) landed(l);
        return open;
    }
    void drop(TileId key) {
        settle([&](TileId k) { return k == key; });
        pending_.erase(key);
        r_.res->building.uploaded.erase(key);
        r_.res->trees.uploaded.erase(key);
        r_.res->roads.uploaded.erase(key);
    }
    void forget(const std::function<bool(TileId)>& keep) {
        settle([&](TileId k) { return !keep(k); });
        std::erase_if(pending_, [&](const auto& kv) { return !keep(kv.first); });
    }
    // Waits until every copy handed over is done.
    void finish_copies() {
        std::unique_lock lock(copies_.mutex);
        copies_.wake.wait(lock, [&] { return copies_.gone || (copies_.jobs.empty() && !copies_.running); });
        lock.unlock();
        copy_left_overs();
        take_finished();
    }

private:
    struct Pending {
        std::shared_ptr<BuildingGpu> building;
        std::shared_ptr<RoadGpu> roads;
        std::shared_ptr<TreeTileGpu> trees;
        world::TileBuffer last;
        std::array<std::uint64_t, world::tile_buffers> sizes;  // each buffer's, as made
    };
    // One slice to copy into a buffer of the tile's records, or the records' atlas to make
    // (`building`), which stay while it is queued or running (see `settle`), from bytes that
    // `owner` holds.
    struct Copy {
        TileId key;
        gpu::Buffer* buffer = nullptr;
        std::string_view label;
        std::uint64_t offset = 0;
        std::span<const std::uint8_t> data;
        std::shared_ptr<const void> owner;
        bool last = false;
        BuildingGpu* building = nullptr;
        std::vector<std::span<const std::uint8_t>> levels;
        std::uint32_t side = 0;
        std::int32_t max_side = 0;
    };
    // A tile's atlas made, or its last copy done (or both).
    struct Landed {
        TileId key;
        bool atlas = false, whole = false;
    };
    struct Copies {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::deque<Copy> jobs;
        std::optional<TileId> running;
        std::unordered_map<TileId, std::uint32_t> open;  // copies queued or running, by tile
        std::vector<Landed> landed;                      // atlases made and tiles done, in order
        bool gone = false;                               // the copier ended
    };
    static gpu::Buffer* buffer(Pending& p, world::TileBuffer which) {
        using B = world::TileBuffer;
        switch (which) {
            case B::Vertices: return &p.building->vertices;
            case B::Indices: return &p.building->indices;
            case B::RoadVertices: return p.roads ? &p.roads->vertices : nullptr;
            case B::RoadIndices: return p.roads ? &p.roads->indices : nullptr;
            case B::Trees: return &p.trees->instances;
        }
        return nullptr;
    }
    static std::string_view label(world::TileBuffer which) {
        using B = world::TileBuffer;
        switch (which) {
            case B::Vertices: return "building vertices";
            case B::Indices: return "building indices";
            case B::RoadVertices:
            case B::RoadIndices: return "roads";
            case B::Trees: return "tree instances";
        }
        return "tile";
    }
    // The tile's atlas is made: bound for its draws; its last buffer is written: its records
    // need nothing more from here.
    void landed(const Landed& l) {
        auto it = pending_.find(l.key);
        if (it == pending_.end()) return;
        if (l.atlas) bind_atlas(*it->second.building);
        if (!l.whole) return;
        std::vector<std::uint32_t>().swap(it->second.building->grouped);
        pending_.erase(it);
    }
    bool copier_running() {
        std::lock_guard lock(copies_.mutex);
        return copier_.joinable() && !copies_.gone;
    }
    void queue(Copy c) {
        {
            std::lock_guard lock(copies_.mutex);
            ++copies_.open[c.key];
            copies_.jobs.push_back(std::move(c));
        }
        copies_.wake.notify_all();
    }
    static void run(Copy& c) {
        if (c.building) {
            auto a = make_atlas(c.side, c.levels, c.max_side);
            if (a) c.building->atlas = std::move(*a);
            else log::get("verozeraz::render")->warn("building tile {} has no roof atlas: {}", tiles::to_string(c.key), a.error());
        } else if (auto ok = gpu::make_written(*c.buffer, c.label, c.offset, c.data); !ok) {
            log::get("verozeraz::render")->warn("building tile {}: {}", tiles::to_string(c.key), ok.error());
        }
    }
    void take_finished() {
        std::vector<Landed> done;
        {
            std::lock_guard lock(copies_.mutex);
            done.swap(copies_.landed);
        }
        for (const Landed& l : done) landed(l);
    }
    // The copies of the tiles `which` names that have not begun are let go of, and the one
    // running for them is waited for.
    void settle(const std::function<bool(TileId)>& which) {
        std::vector<Copy> dropped;
        std::unique_lock lock(copies_.mutex);
        for (auto it = copies_.jobs.begin(); it != copies_.jobs.end();) {
            if (!which(it->key)) {
                ++it;
                continue;
            }
            if (auto n = copies_.open.find(it->key); n != copies_.open.end() && --n->second == 0) copies_.open.erase(n);
            dropped.push_back(std::move(*it));
            it = copies_.jobs.erase(it);
        }
        copies_.wake.wait(lock, [&] { return !copies_.running || !which(*copies_.running); });
        std::erase_if(copies_.landed, [&](const Landed& l) { return which(l.key); });
    }
    void start_copier() {
        if (tried_) return;
        tried_ = true;
        auto c = make_shared_context(r_.window, r_.gl_context, "tile copier");
        if (!c) {
            log::get("verozeraz::render")->info("building tiles are copied on the render thread: {}", c.error());
            return;
        }
        context_ = *c;
        copier_ = std::jthread([this, c = *c](std::stop_token stop) { copier_body(stop, c); });
    }
    void copier_body(std::stop_token stop, const std::shared_ptr<ShaderContext>& c) {
        pthread_setname_np(pthread_self(), "tile copier");
        SdlThreadRecord record;
        try {
            if (!with_shared_context(*c, [&] { serve_copies(stop); }))
                log::get("verozeraz::render")->warn("tile copier: {}", SDL_GetError());
        } catch (const std::exception& e) {
            log::get("verozeraz::render")->error("tile copier: {}", e.what());
        } catch (...) {
            log::get("verozeraz::render")->error("tile copier failed");
        }
        // What is left is copied on the frame's thread (`copy_left_overs`), as are the writes to come.
        std::lock_guard lock(copies_.mutex);
        copies_.running.reset();
        copies_.gone = true;
        copies_.wake.notify_all();
    }
    // The copies a copier that ended left, made on this thread.
    void copy_left_overs() {
        std::deque<Copy> left;
        {
            std::lock_guard lock(copies_.mutex);
            if (!copies_.gone || copies_.jobs.empty()) return;
            left.swap(copies_.jobs);
            copies_.open.clear();
        }
        SDL_GL_MakeCurrent(r_.window, static_cast<SDL_GLContext>(r_.gl_context));
        for (Copy& c : left) {
            run(c);
            if (c.building || c.last) landed({c.key, c.building != nullptr, c.last});
        }
    }
    void serve_copies(const std::stop_token& stop) {
        std::unique_lock lock(copies_.mutex);
        while (copies_.wake.wait(lock, stop, [&] { return !copies_.jobs.empty(); })) {
            Copy c = std::move(copies_.jobs.front());
            copies_.jobs.pop_front();
            copies_.running = c.key;
            lock.unlock();
            try {
                run(c);
                // Done before the frame's context draws with it.
                glFinish();
            } catch (const std::exception& e) {
                log::get("verozeraz::render")->error("building tile {} not copied: {}", tiles::to_string(c.key), e.what());
            }
            c.owner.reset();
            lock.lock();
            copies_.running.reset();
            if (auto n = copies_.open.find(c.key); n != copies_.open.end() && --n->second == 0) copies_.open.erase(n);
            if (c.building || c.last) copies_.landed.push_back({c.key, c.building != nullptr, c.last});
            copies_.wake.notify_all();
        }
    }
    Renderer& r_;
    std::unordered_map<TileId, Pending> pending_;
    Copies copies_;
    bool tried_ = false;
    std::shared_ptr<ShaderContext> context_;
    std::jthread copier_;  // last: it ends before what it copies into goes
};

world::TileUploads& building_uploads(Renderer& r) {
    if (!r.res->tile_uploads) r.res->tile_uploads = std::make_unique<TileGpuUploads>(r);
    return *r.res->tile_uploads;
}

void finish_building_copies(Renderer& r) {
    if (r.res->tile_uploads) static_cast<TileGpuUploads&>(*r.res->tile_uploads).finish_copies();
}

void drop_building_tiles(Renderer& r, const std::function<bool(TileId)>& keep) {
    if (r.res->tile_uploads) static_cast<TileGpuUploads&>(*r.res->tile_uploads).forget(keep);
    std::erase_if(r.res->building.uploaded, [&](const auto& kv) { return !keep(kv.first); });
    std::erase_if(r.res->trees.uploaded, [&](const auto& kv) { return !keep(kv.first); });
    std::erase_if(r.res->roads.uploaded, [&](const auto& kv) { return !keep(kv.first); });
}

std::shared_ptr<const TreeTileGpu> tree_tile(const Renderer& r, TileId key) {
    auto it = r.res->trees.uploaded.find(key);
    return it == r.res->trees.uploaded.end() ? nullptr : it->second;
}

std::shared_ptr<const BuildingGpu> building_mesh(const Renderer& r, TileId key) {
    auto it = r.res->building.uploaded.find(key);
    return it == r.res->building.uploaded.end() ? nullptr : it->second;
}

const std::array<Vec4, 16>& ground_layer_table(const Renderer& r) { return r.res->ground.table; }

bool set_shadow_map_size(Renderer& r, std::uint32_t side) {
    Resources& res = *r.res;
    side = std::max(side, 1u);
    if (side == r.shadow_map_size && res.shadows.maps.side == side) return false;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    res.shadows.maps = create_shadow_maps(side);
    res.group0_textures.shadow = res.shadows.maps.array.id();
    make_group0s(res);
    gpu::forget_framebuffers();  // texture names of the old layers may come back
    r.shadow_map_size = side;
    return true;
}

void program_failed(const std::string& error) {
    log::get("verozeraz::render")->error("{}", error);
    throw std::runtime_error(error);
}

namespace {

// The thread that links the programs left for after the first frame, let go.
void stop_linking_later(Resources& res) {
    res.later_linking = false;
    res.later_compiler = std::jthread();
    res.later_context.reset();
}

}  // namespace

bool build_sun_shadows(Renderer* r, bool on) {
    if (gpu::switch_on() == on) return false;
    const std::size_t n = gpu::switched_programs();
    auto log = log::get("verozeraz::render");
    if (r == nullptr || n == 0) {
        if (auto ok = gpu::set_switch(on); !ok) program_failed(ok.error());
        return false;
    }
    // Linked again on compiler threads made for it and this one together, the frame waiting for
    // them; none is left in use meanwhile. The threads go again with their contexts after.
    SDL_GL_MakeCurrent(r->window, static_cast<SDL_GLContext>(r->gl_context));
    glUseProgram(0);
    const bool own_compilers = r->res->compilers.empty();
    if (own_compilers) start_compilers(*r->res, r->window, static_cast<SDL_GLContext>(r->gl_context));
    const bool deferring = gpu::deferring_programs();
    gpu::defer_programs(!r->res->compilers.empty());
    auto switched = gpu::set_switch(on);
    gpu::defer_programs(deferring);
    auto built = gpu::finish_programs(false);
    if (own_compilers) stop_compilers(*r->res);
    SDL_GL_MakeCurrent(r->window, static_cast<SDL_GLContext>(r->gl_context));
    if (!switched) program_failed(switched.error());
    if (!built) program_failed(built.error());
    log->info("{} programs built again for frames {} the sun's shadows", n, on ? "with" : "without");
    return true;
}

void shade_composite_in_one_draw(Renderer& r, bool on) { r.res->composite_in_one_draw = on; }
void shade_terrain_whole(Renderer& r, bool on) { r.res->terrain_whole = on; }

std::vector<std::uint8_t> read_final_image(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    ensure_targets(r);
    const Targets& t = r.res->targets;
    std::vector<std::uint8_t> rgba(std::size_t{t.ww} * t.wh * 4), out(rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t.ldr.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(rgba.size()), rgba.data());
    std::size_t row = std::size_t{t.ww} * 4;
    for (std::uint32_t y = 0; y < t.wh; ++y)
        std::memcpy(out.data() + y * row, rgba.data() + std::size_t{t.wh - 1 - y} * row, row);
    return out;
}

namespace {

// The title and the GUI over the final image, its copy to the window, and the frame's timing.
void draw_overlays_and_show(Renderer& r, const FrameInputs& in, Clock::time_point t1) {
    Resources& res = *r.res;
    Targets& t = res.targets;
    const auto ll = gpu::Origin::LowerLeft;
    // The start-screen title lies under the GUI, whose windows (the hangar, the settings) go over it.
    if (in.title) {
        if (!(r.title_valid && r.title_width == t.ww && r.title_height == t.wh &&
              std::memcmp(&r.title_scale, &in.window_scale, sizeof(float)) == 0)) {
            auto mask = logo::title_mask(res.title_font, t.ww, t.wh, in.window_scale);
            log::get("verozeraz::render")->debug("title mask drawn for {} x {} at {}", t.ww, t.wh, in.window_scale);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTextureSubImage2D(t.logo.id(), 0, 0, 0, static_cast<GLsizei>(t.ww), static_cast<GLsizei>(t.wh), GL_RED,
                                GL_UNSIGNED_BYTE, mask.data());
            r.title_valid = true;
            r.title_width = t.ww;
            r.title_height = t.wh;
            r.title_scale = in.window_scale;
        }
        fullscreen("title", att(t.ldr.id(), false), t.ww, t.wh, ll, res.p_logo, res.g_main, &t.title);
    }
    if (in.gui != nullptr && r.gui_painter) {
        gpu::PassDesc d;
        d.label = "gui";
        d.colors = {att(t.ldr.id(), false)};
        d.width = t.ww;
        d.height = t.wh;
        d.origin = ll;
        gpu::begin_pass(d);
        r.gui_painter->draw(in.gui, static_cast<int>(t.ww), static_cast<int>(t.wh));
        gpu::end_pass();
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    fullscreen("blit", att(0, true), t.ww, t.wh, ll, res.p_blit, res.g_main, &t.blit, true);
    auto t2 = Clock::now();
    r.encode_seconds += since(t1, t2);
    stamp(r, "post+ui");

    if (res.timer) {
        auto n = static_cast<std::uint32_t>(res.timer->labels.size());
        std::vector<std::uint64_t> ticks = n > 1 ? res.queries.read(n) : std::vector<std::uint64_t>{};
        if (res.stage_counts) {
            auto counts = res.stage_counts->read(n);
            log::get("verozeraz::gputime")->debug("{}", res.timer->frame_line(ticks, counts));
        }
        if (auto line = res.timer->finish_frame(ticks)) log::get("verozeraz::gputime")->info("{}", *line);
    }
}

// A software rasteriser bakes a species' far pictures only when its first trees are drawn, or
// reads those an earlier start kept (a GPU's bake at the start takes a moment and keeps none).
// The bake is no part of the frame: it runs before it and is timed on its own, kept out of the
// frame's wait, encode and submit times. True when it baked some now.
bool bake_late_impostors(Renderer& r, const FrameInputs& in) {
    if (!r.res || r.occluded) return false;
    Resources& res = *r.res;
    if (res.impostors_failed || !in.has_geometry || in.trees.empty()) return false;
    const std::uint64_t wanted = impostor_species_of(in.trees) & ~res.impostors.species;
    if (wanted == 0) return false;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    close_watch::Job job("the trees' far pictures");
    const auto start = Clock::now();
    gpu::bind(res.g_main);
    auto log = log::get("verozeraz::render");
    if (auto ok = bake_impostors(res.impostors, res.trees, res.impostor_cell, g_sample_count, res.generated, wanted); !ok) {
        res.impostors_failed = true;
        log->error("tree impostors not baked: {}", ok.error());
        return false;
    }
    glFinish();
    r.bake_seconds += since(start, Clock::now());
    return true;
}

namespace {
// The keys of the aircraft's programs that a frame asks for: the shaders' detail (as they read
// `quality`) and whether the sun casts shadows.
void aim_variant(Renderer& r, const FrameInputs& in) {
    r.res->scene.low_detail = r.cloud_step_scale > 1.5f;
    r.res->scene.sun_shadows = in.globals.csm[3] > 0;
}
}  // namespace

// Every pass of a frame up to its picture in the back buffer; false when there was none to draw.
// `listed`: the species with far pictures when the frame step made the frame's tree lists (a
// species baked just before this frame has its trees listed whole).
bool draw_frame(Renderer& r, const FrameInputs& in, std::uint64_t listed) {
    if (!r.res) return false;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    auto t0 = Clock::now();
    if (res.split) res.split_at = t0;
    // The window has no image to draw into while it has no area: skip the frame.
    if (r.width == 0 || r.height == 0) return false;
    // Nor while it is minimised or covered: the frame is skipped whole, its histories kept for
    // when it shows again, and the loop slowed.
    if (r.occluded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return false;
    }
    // The shadow map at its side and the targets, before anything binds the frame's groups.
    set_shadow_map_size(r, r.shadow_map_size);
    ensure_targets(r);
    Targets& t = res.targets;
    auto t1 = Clock::now();
    r.wait_gpu_seconds += since(t0, t1);

    // The ground materials are painted for the first frame that draws the ground, before the
    // photo scans that replace some of their layers; only the ground reads them.
    const bool draws_ground = in.has_geometry && (!in.terrain.empty() || !in.terrain_far.empty());
    if (!res.ground.painted && (draws_ground || !in.ground_scans.empty())) {
        const auto t0 = Clock::now();
        if (auto ok = paint_ground_materials(res.ground, res.generated); !ok) {
            res.ground.painted = true;  // not tried again: the ground keeps the blank library
            log::get("verozeraz::render")->warn("{}", ok.error());
        } else {
            log::get("verozeraz::render")->info("ground materials {} x {} made in {:.0f} ms", res.ground.side,
                                                res.ground.side, since(t0, Clock::now()) * 1000);
        }
    }
    // Photo scans of the ground materials arrive before anything reads the library.
    if (auto ok = apply_ground_scans(res.ground, in.ground_scans); !ok)
        log::get("verozeraz::render")->warn("{}", ok.error());

    // Histories: the anti-aliasing history is unusable on the first frame after the targets
    // were made, and after a frame that did not run the pass.
    Globals g = in.globals;
    bool requested = g.taa[2] > 0.5f;
    if (!r.history_valid) {
        g.cam_delta[3] = 0;
        g.taa[2] = 0;
        r.history_valid = true;
    } else if (!r.taa_ran_last_frame || g.cam_delta[3] < 0.5f) {
        g.taa[2] = 0;
    }
    r.taa_ran_last_frame = requested;
    // A frame that skipped the clouds left their history stale: the next one that draws them
    // starts it afresh.
    const bool start_screen = g.start[0] > 0.5f;
    if (!start_screen && !res.clouds_ran_last_frame) g.cam_delta[3] = 0;
    res.clouds_ran_last_frame = !start_screen;
    r.taa_index ^= 1u;
    r.cloud_history_index ^= 1u;
    r.taa_ran_this_frame = requested;
    // A software rasteriser draws the aircraft with its own programs from its first frame on:
    // drawing it with the generic ones till they are made would compile those as well, which
    // costs it more than the wait (and a later start, whose cache holds only the programs an
    // earlier one drew with, would compile them again).
    aim_variant(r, in);
    if (r.adapter_type == AdapterType::Cpu) settle_variant(res.scene, in.objects, std::chrono::seconds(20));
    else request_variant(res.scene, in.objects);
    if (!gpu::first_pixel_only_on()) request_unbound(res.scene, has_object_geometry(res.scene, in.objects));

    // Uniforms: what only the renderer knows.
    g.det = res.ground.table;
    CloudShadowFrame cshadow = update_cloud_shadow(res.clouds.shadow_state, g, res.clouds.shadow_side, res.clouds.shadow_slices);
    // A whole map is kept for the next start, or taken from an earlier one (not by the unseen
    // frames, which draw a pixel of each pass).
    if (!gpu::first_pixel_only_on()) {
        keep_cloud_shadow(res.clouds, res.generated, false);
        reuse_cloud_shadow(res.clouds, cshadow, g, res.generated);
    }
    g.cs = cshadow.cs;
    g.quality = {r.cloud_step_scale, r.render_scale, 1.0f / static_cast<float>(t.ww), 1.0f / static_cast<float>(t.wh)};
    // The particle clock: whether anything is simulated and drawn, and whether the smoke
    // volume is built (gas still alive, or a fire grid running) and so read by the surfaces.
    // A frame step that placed no volume has no smoke to show.
    const PSim psim = res.particles.step;
    res.particles.step.upv[3] = 0.0f;
    const bool particles_step = psim.upv[3] > 0.0f;
    const ParticleFrame particles = start_particle_frame(res.particles.ring, g.time[0], particles_step);
    const bool smoke = (particles.gas_live || in.fire.has_value()) && psim.ve[3] > 0.0f && g.vol_o[3] > 0.0f;
    g.vol_u[3] = smoke ? 1.0f : 0.0f;
    g.screen = {static_cast<float>(t.rw), static_cast<float>(t.rh), 1.0f / static_cast<float>(t.rw), 1.0f / static_cast<float>(t.rh)};
    write_globals(res, g);
    res.clouds.march_used = cloud_march_for(g);
    fluid::harvest(res.fire);
    const bool terrain = in.has_geometry && !in.terrain.empty();
    upload_instances(res.objects, in.instances, g.view_proj, std::span(in.cascades).first<2>(), in.first_deep,
                     {g.csm[0], g.csm[1]});
    // Listed instances keep the G-buffer drawn, whether or not one of them is in view.
    const bool geometry = in.has_geometry || has_object_geometry(res.scene, in.objects) || !res.objects.ranges[0].empty();
    const bool glass = frame_has_glass(in.objects);
    if (geometry || glass) upload_objects(res.scene, in.objects);
    upload_terrain_frame(res.terrain, terrain ? std::span(in.terrain) : std::span<const TerrainDraw>{},
                         terrain ? std::span(in.terrain_far) : std::span<const TerrainDraw>{}, in.light_cover,
                         focal_pixels(g.view_proj, t.rh));
    upload_photo_frame(res.photo, in.photo_tiles);
    upload_skin_slots(res.photo, in.skin_slots);
    // The tile records of buildings and trees, which the shadows read before the G-buffer.
    if (in.has_geometry) upload_buildings(res.building, in.buildings);
    if (in.has_geometry) upload_trees(res.trees, in.trees, in.loose_trees);
    // The light matrices before anything draws with them: the masks seen from above come
    // before the shadows.
    upload_cascades(res.shadows, in.cascades);
    if (in.glow_map.size() == skyglow::map_halves) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(res.glow.id(), 0, 0, 0, skyglow::side, skyglow::side, GL_RGBA, GL_HALF_FLOAT, in.glow_map.data());
    }

    const auto ul = gpu::Origin::UpperLeft;
    const auto ll = gpu::Origin::LowerLeft;
    // The frame step made this frame's tree lists knowing which species had impostors; a bake
    // just before this frame serves the next frame's lists.
    const std::uint64_t impostors_in_lists = listed & res.impostors.species;
    stamp(r, "start");

    // compute: the fire grid; the ocean's waves; the haze-dependent tables when the haze
    // changed; the particles; the smoke volume from the particles and the fire grid.
    fluid::simulate(res.fire, in.fire);
    if (in.ocean_on) simulate_ocean(res.sea, in.ocean);
    split_mark(res, "compute: fire, ocean");
    float haze = g.weather[3];
    if (!(haze == r.atmosphere_haze)) {
        build_tables(res);
        r.atmosphere_haze = haze;
        res.sky_made.reset();
    }
    if (particles.active || smoke) write_particle_step(res.particles, psim);
    if (particles.active && particles_step) simulate_particles(res.particles, res.g_main);
    if (smoke) {
        clear_smoke(res.smoke);
        fluid::add_coarse(res.fire);
        gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        build_smoke(res.smoke, res.particles, res.g_prep);
    }
    stamp(r, "compute");

    // prep: the cloud shadows, the sky seen from the camera (when what it is made from moved
    // on), the photorealistic coverage mask.
    draw_cloud_shadow(res.clouds, cshadow, res.g_prep);
    split_mark(res, "prep: cloud shadows");
    const SkyViewInputs sky_now = sky_view_inputs(g, res.clouds.shadow_state.mixed.value_or(CloudShadowMix{}));
    if (!res.sky_made || sky_view_stale(*res.sky_made, sky_now)) {
        fullscreen("sky", att(res.sky.id(), true), 256, 128, ul, res.p_sky, res.g_prep, nullptr);
        res.sky_made = sky_now;
        res.sky_views += 1;
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    split_mark(res, "prep: sky");
    record_photo_mask(res, in, g, terrain);
    split_mark(res, "prep: photo mask");
    // The shore field: the masks of a new field in its first step, then one compute step a frame.
    if (in.shore.kind == ShoreStepKind::Seed)
        draw_shore_masks(res.shore, res.terrain, terrain ? std::span(in.terrain) : std::span<const TerrainDraw>{},
                         terrain ? std::span(in.terrain_far) : std::span<const TerrainDraw>{}, res.shadows.cascades,
                         {in.cascades[shore_cascade_slot], in.cascades[shore_cascade_slot + 1]}, res.g_prep, g);
    split_mark(res, "prep: shore masks");
    run_shore_step(res.shore, in.shore);
    stamp(r, "prep");  // the shore field's step
    if (in.scene_hidden) {
        // Nothing of the scene shows: the histories the skipped passes keep are stale after it.
        r.history_valid = false;
        for (const char* stage : {"shadows", "gbuffer", "resolve+ao", "composite", "lights+clouds+particles", "fire", "glass"})
            stamp(r, stage);
        draw_overlays_and_show(r, in, t1);
        return true;
    }
    record_shadows(r, in, g, res.g_prep_photo);
    stamp(r, "shadows");

    // gbuffer: the multisampled targets and their resolves. With nothing to draw, the
    // resolves of cleared targets are cleared targets.
    if (geometry) {
        gpu::PassDesc d;
        d.label = "gbuffer";
        d.colors = {att(t.color_ms.id(), true), att(t.aux_ms.id(), true), att(t.amb_ms.id(), true)};
        d.depth = att(t.depth_ms.id(), true);
        d.width = t.rw;
        d.height = t.rh;
        gpu::begin_pass(d);
        gpu::bind(res.g_main);
        // Nearest first, so that the depth test turns away what they hide before it is shaded:
        // the aircraft, the photographed tiles, the city and its trees and objects, then the
        // ground, and over it last the pavement and the roads, which lie on what is drawn.
        const std::array<Vec4, 4> view = side_planes(g.view_proj);
        if (t.near) {
            const GLuint zero = 0;
            glClearTexImage(t.near.get(), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
            glBindImageTexture(1, t.near.get(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
        }
        draw_objects(res.scene, in.objects, false, 0, &view, focal_pixels(g.view_proj, t.rh));
        // The aircraft's share of the G-buffer in the frame-by-pass figures; the stage timer
        // charges it to the G-buffer with the rest.
        split_mark(res, "aircraft");
        if (in.has_geometry) draw_photo_tiles(res.photo, in.photo_tiles);
        draw_skins(res.photo, in.skins);
        split_mark(res, "gbuffer: photo");
        if (in.has_geometry) draw_buildings(res.building, in.buildings, g);
        split_mark(res, "gbuffer: buildings");
        if (in.has_geometry) draw_trees(res.trees, in.trees, impostors_in_lists);
        split_mark(res, "gbuffer: trees");
        if (in.has_geometry && impostors_in_lists) draw_impostors(res.impostors, res.trees, in.trees);
        split_mark(res, "gbuffer: impostors");
        draw_instances(res.objects, false);
        split_mark(res, "gbuffer: instances");
        if (terrain) draw_terrain(res.terrain, in.terrain, res.terrain_whole ? nullptr : &g);
        split_mark(res, "gbuffer: terrain");
        if (in.has_geometry) draw_airfields(res.airfield, in.airfields);
        split_mark(res, "gbuffer: airfields");
        if (in.has_geometry) draw_roads(res.roads, in.roads);
        if (t.near) glBindImageTexture(1, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
        gpu::end_pass();
        glBindVertexArray(0);
        gpu::barrier(GL_FRAMEBUFFER_BARRIER_BIT);
        if (res.color_fbo == 0) glCreateFramebuffers(1, &res.color_fbo);
        if (res.resolve_fbo == 0) glCreateFramebuffers(1, &res.resolve_fbo);
        std::pair<GLuint, GLuint> pairs[3] = {{t.color_ms.id(), t.color.id()}, {t.aux_ms.id(), t.aux.id()}, {t.amb_ms.id(), t.amb.id()}};
        for (auto [src, dst] : pairs) {
            glNamedFramebufferTexture(res.color_fbo, GL_COLOR_ATTACHMENT0, src, 0);
            glNamedFramebufferTexture(res.resolve_fbo, GL_COLOR_ATTACHMENT0, dst, 0);
            glBlitNamedFramebuffer(res.color_fbo, res.resolve_fbo, 0, 0, static_cast<GLint>(t.rw), static_cast<GLint>(t.rh), 0, 0,
                                   static_cast<GLint>(t.rw), static_cast<GLint>(t.rh), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    } else {
        const float zero[4] = {0, 0, 0, 0};
        for (GLuint x : {t.color.id(), t.aux.id()}) glClearTexImage(x, 0, GL_RGBA, GL_FLOAT, zero);
        glClearTexImage(t.amb.id(), 0, GL_RED, GL_FLOAT, zero);
        split_mark(res, "aircraft");
    }
    stamp(r, "gbuffer");

    // resolve+ao
    if (geometry) {
        gpu::PassDesc d;
        d.label = "depth resolve";
        d.depth = att(t.depth.id(), true);
        d.width = t.rw;
        d.height = t.rh;
        gpu::begin_pass(d);
        gpu::use(res.p_depth_resolve);
        gpu::bind(t.depth_resolve);
        gpu::draw_fullscreen();
        gpu::end_pass();
    } else {
        const float zero = 0.0f;
        glClearTexImage(t.depth.id(), 0, GL_DEPTH_COMPONENT, GL_FLOAT, &zero);
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    // Without geometry there is nothing to occlude.
    if (r.ao_on && geometry) {
        fullscreen("gtao", att(t.ao_raw.id(), true), t.rw, t.rh, ul, res.p_gtao, res.g_main, &t.ao_group);
        fullscreen("ao blur", att(t.ao.id(), true), t.rw, t.rh, ul, res.p_ao_blur, res.g_main, &t.ao_blur);
    } else {
        gpu::PassDesc d;
        d.label = "ao off";
        d.colors = {att(t.ao.id(), true, {1, 1, 1, 1})};
        d.width = t.rw;
        d.height = t.rh;
        gpu::begin_pass(d);
        gpu::end_pass();
    }
    stamp(r, "resolve+ao");

    // The composite: each pixel's class first, then a draw for each class.
    {
        gpu::PassDesc d;
        d.label = "composite class";
        d.depth = att(t.composite_class.id(), false);
        d.width = t.rw;
        d.height = t.rh;
        d.origin = ul;
        if (res.composite_in_one_draw) d.depth = att(t.composite_class.id(), true, {0.75f, 0, 0, 0});
        gpu::begin_pass(d);
        if (!res.composite_in_one_draw) {
            gpu::use(res.p_composite_class);
            gpu::bind(res.g_main);
            gpu::bind(t.composite);
            gpu::draw_fullscreen();
        }
        gpu::end_pass();
        d.label = "composite";
        d.colors = {att(t.hdr.id(), true)};
        d.depth = gpu::kept(t.composite_class.id());
        gpu::begin_pass(d);
        for (const gpu::Pipeline* p : {&res.p_composite_near, &res.p_composite_haze, &res.p_composite_sky, &res.p_composite_far, &res.p_composite}) {
            gpu::use(*p);
            gpu::bind(res.g_main);
            gpu::bind(t.composite);
            gpu::draw_fullscreen();
        }
        gpu::end_pass();
    }
    stamp(r, "composite");
    draw_lights(res.lights, in.airfields, in.aircraft_lights, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main);
    // The start screen has no clouds: its march would give every texel nothing to apply.
    if (!start_screen)
        draw_clouds(res.clouds, t.cloud_groups, cloud_targets(t, res), r.cloud_history_index, t.hdr.id(), t.rw, t.rh, res.g_main);
    if (particles.active) draw_particles(res.particles, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main);
    stamp(r, "lights+clouds+particles");
    fluid::draw(res.fire, res.fire_targets, t.hdr.id(), t.rw, t.rh, res.g_main);
    draw_precip(res.precip, in.rain_drops, in.lightning, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main,
                t.cloud_groups.apply[r.cloud_history_index]);
    stamp(r, "fire");
    // glass: over a copy of the finished scene, which the glass bends, tints and rains over.
    if (glass) {
        glCopyImageSubData(t.hdr.id(), GL_TEXTURE_2D, 0, 0, 0, 0, t.behind_glass.id(), GL_TEXTURE_2D, 0, 0, 0, 0,
                           static_cast<GLsizei>(t.rw), static_cast<GLsizei>(t.rh), 1);
        gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        draw_glass(res.glass, res.scene, in.objects, t.hdr.id(), t.behind_glass.id(), t.depth.id(), t.rw, t.rh, res.g_main,
                   res.s_point.get());
    }
    stamp(r, "glass");

    // post+ui
    int s = 0;
    if (requested) {
        std::uint32_t i = r.taa_index;
        fullscreen("taa", att(t.taa[i].id(), true), t.rw, t.rh, ul, res.p_taa, res.g_main, &t.taa_groups[i]);
        s = static_cast<int>(i) + 1;
    }
    fullscreen("bloom down", att(t.bloom.id(), true, {0, 0, 0, 0}, 0), t.bloom_w[0], t.bloom_h[0], ul, res.p_down,
               res.g_main, &t.bloom_from[s]);
    for (int k = 1; k <= 5; ++k)
        fullscreen("bloom down", att(t.bloom.id(), true, {0, 0, 0, 0}, static_cast<std::uint32_t>(k)), t.bloom_w[k],
                   t.bloom_h[k], ul, res.p_down, res.g_main, &t.bloom_down[k - 1]);
    for (int k = 4; k >= 0; --k)
        fullscreen("bloom up", att(t.bloom.id(), false, {0, 0, 0, 0}, static_cast<std::uint32_t>(k)), t.bloom_w[k],
                   t.bloom_h[k], ul, res.p_up, res.g_main, &t.bloom_up[k]);
    // The final image and everything over it are stored the window's way up (bottom row
    // first), which is how the GUI painter draws.
    // The same tests on the same value as the shader's own where its program leaves the case open.
    const float scale = r.render_scale;
    const std::size_t sc = std::abs(scale - 1.0f) < 0.001f || scale <= 0.0f ? 0 : scale > 1.001f ? 1 : 2;
    fullscreen("final", att(t.ldr.id(), true), t.ww, t.wh, ll, requested ? res.p_final_taa[sc] : res.p_final[sc], res.g_main,
               &t.final_groups[s]);
    draw_overlays_and_show(r, in, t1);
    return true;
}

// The programs left for after the first frame are linked on one thread, eight to a context: a
// context holds its share of every program linked in it, of no use to the frames (on a software
// rasteriser some 3 MB a program, which over the town's first minute made the flight's peak),
// and it goes with that share after its eight. A frame that needs one first links it itself.
// One that failed to build stops the program at the end of the frame that finds it.
void tend_later_programs(Renderer& r) {
    Resources& res = *r.res;
    if (auto failed = gpu::take_program_failure()) {
        stop_linking_later(res);
        program_failed(*failed);
    }
    if (!res.later_linking) return;
    const bool all_linked = gpu::programs_outstanding() == 0;
    if (res.later_compiler.joinable() && (all_linked || res.later_done->load())) {
        res.later_compiler = std::jthread();  // asked to stop and joined
        res.later_context.reset();
        heap::give_back_freed(std::chrono::steady_clock::duration::zero());
    }
    if (all_linked) {
        res.later_linking = false;
        if (auto built = gpu::finish_programs(); !built) program_failed(built.error());
        return;
    }
    if (res.later_compiler.joinable()) return;
    constexpr std::size_t per_context = 8;
    auto c = make_shared_context(r.window, static_cast<SDL_GLContext>(r.gl_context), "gl compiler");
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    if (!c) {
        // Not tried again every frame: the frames that need the rest link them themselves.
        res.later_linking = false;
        log::get("verozeraz::render")->warn("programs left for after the first frame: {}", c.error());
        return;
    }
    res.later_context = *c;
    res.later_done = std::make_shared<std::atomic<bool>>(false);
    res.later_compiler = std::jthread([c = *c, done = res.later_done](std::stop_token stop) {
        compiler_thread(stop, c, per_context);
        done->store(true);
    });
}

// The programs that no frame has applied for ten seconds (and five frames) give the driver's
// memory back: the effects of rain, fire and crashes, the photo tiles, the start screen's and
// the set-up's own. Over the town, some 55 of the flight's programs rest and the heap holds
// about 45 MB less. One that is needed again is loaded back from its binary, and stays.
void rest_idle_programs() {
    constexpr std::uint64_t idle_frames = 5;
    constexpr double idle_seconds = 10;
    constexpr std::size_t most_a_frame = 16;
    const auto t0 = Clock::now();
    if (gpu::rest_idle_programs(idle_frames, idle_seconds, most_a_frame) == 0) return;
    auto log = log::get("verozeraz::render");
    if (!log->should_log(spdlog::level::debug)) return;
    const gpu::RestCount c = gpu::programs_at_rest();
    log->debug("{} programs at rest ({:.0f} ms), {:.1f} MB of their binaries kept; {} loaded back so far", c.resting,
               since(t0, Clock::now()) * 1e3, static_cast<double>(c.bytes) / 1e6, c.woken);
}

// A software rasteriser keeps what its shader compiler made for each context until the context
// goes: after a start with its shader cache empty, tens of MB more than a start that read the
// compiled shaders back. Once the frames' first draws have compiled for `renew_after_compiling`
// and none has compiled for `renew_when_quiet` (the start's burst, or a new place's, is over),
// the drawing context is made anew, and reads back what it draws with.
constexpr double renew_after_compiling = 4.0;
constexpr auto renew_when_quiet = std::chrono::seconds(6);

void renew_after_compiles(Renderer& r) {
    if (r.adapter_type != AdapterType::Cpu || !r.res) return;
    const gpu::FirstDraws f = gpu::first_draws();
    if (f.slow_seconds < renew_after_compiling || Clock::now() - f.last_slow < renew_when_quiet) return;
    const auto t0 = Clock::now();
    auto log = log::get("verozeraz::render");
    auto fresh = renew_context(r.window, r.gl_context);
    gpu::restart_first_draws();
    if (!fresh) {
        // Not tried again until the frames have compiled as long once more.
        log->info("drawing context kept: {}", fresh.error());
        return;
    }
    r.gl_context = *fresh;
    Resources& res = *r.res;
    make_shader_context(res.scene, r.window, *fresh);
    if (res.timer) {
        res.queries = gpu::TimestampQueries(gputime::max_stamps);
        if (res.stage_counts) res.stage_counts.emplace(gputime::max_stamps + 1);
    }
    heap::give_back_freed(std::chrono::steady_clock::duration::zero());
    log->info("drawing context made anew after {:.1f} s of compiling, in {:.0f} ms", f.slow_seconds,
              since(t0, Clock::now()) * 1e3);
}
}  // namespace

void render_frame(Renderer& r, const FrameInputs& in) {
    const auto t_bake = Clock::now();
    const std::uint64_t listed = r.res ? r.res->impostors.species : 0;
    const bool baked_now = bake_late_impostors(r, in);
    const double bake_ms = since(t_bake, Clock::now()) * 1e3;
    if (!draw_frame(r, in, listed)) return;
    if (r.res->split) {
        if (baked_now) r.res->split->emplace_back("impostors", bake_ms);
        r.res->split_at = Clock::now();
    }
    auto t2 = Clock::now();
    SDL_GL_SwapWindow(r.window);
    if (r.res->split) stamp(r, "swap");
    fluid::request_map(r.res->fire);
    tend_later_programs(r);
    rest_idle_programs();
    r.submit_seconds += since(t2, Clock::now());
    if (in.capture_path) capture(r, *in.capture_path);
    renew_after_compiles(r);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void present_gui(Renderer& r, const FrameInputs& in) {
    if (!r.res || r.width == 0 || r.height == 0 || r.occluded) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    if (r.res->split) r.res->split_at = Clock::now();
    ensure_targets(r);
    r.history_valid = false;
    const auto t1 = Clock::now();
    stamp(r, "start");
    draw_overlays_and_show(r, in, t1);
    const auto t2 = Clock::now();
    SDL_GL_SwapWindow(r.window);
    if (r.res->split) stamp(r, "swap");
    r.submit_seconds += since(t2, Clock::now());
    if (in.capture_path) capture(r, *in.capture_path);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void split_frames(Renderer& r, bool on) {
    if (!r.res) return;
    if (on) r.res->split.emplace();
    else r.res->split.reset();
}

std::string take_split(Renderer& r) {
    if (!r.res || !r.res->split) return {};
    std::string out;
    for (const auto& [label, ms] : *r.res->split) {
        if (ms < 0.5) continue;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {:.0f}", label, ms);
    }
    r.res->split->clear();
    return out.empty() ? std::string("none over 1 ms") : out;
}

void compile_pipelines(Renderer& r, std::span<const FrameInputs> frames) {
    if (!r.res) return;
    close_watch::Job job("the first frames drawn unseen");
    auto start = Clock::now();
    // The histories these frames leave are of no frame the window shows, and neither is what they
    // draw: each pass draws its first pixel only, so what a frame keeps for the frames after it
    // (the atmosphere's tables, the cloud shadow map) is made again by the first frame shown.
    const bool history = r.history_valid, taa_last = r.taa_ran_last_frame, taa_now = r.taa_ran_this_frame;
    const std::uint32_t taa_index = r.taa_index, cloud_index = r.cloud_history_index;
    const float haze = r.atmosphere_haze;
    const CloudShadowState cloud_shadow = r.res->clouds.shadow_state;
    // A whole map waiting to be kept may lose a pixel to them: it is not kept.
    r.res->clouds.to_keep.reset();
    gpu::set_first_pixel_only(true);
    auto log = log::get("verozeraz::render");
    const bool split = log->should_log(spdlog::level::debug);
    auto outer_split = std::exchange(r.res->split, std::nullopt);  // a shown frame's, which these are no part of
    // The aircraft's own programs are asked for before the first of these frames, so that their
    // thread makes them behind the frames before the aircraft's.
    for (const FrameInputs& in : frames)
        if (!in.objects.empty()) {
            aim_variant(r, in);
            request_variant(r.res->scene, in.objects);
            break;
        }
    for (const FrameInputs& in : frames) {
        // The aircraft's own programs, which the frames shown draw it with once they are made.
        constexpr auto variant_wait = std::chrono::seconds(120);
        aim_variant(r, in);
        if (!in.objects.empty()) settle_variant(r.res->scene, in.objects, variant_wait);
        if (split) r.res->split.emplace();
        close_watch::check();
        (void)draw_frame(r, in, r.res->impostors.species);
        if (split) log->debug("unseen frame by pass: {}", take_split(r));
    }
    r.res->split = std::move(outer_split);
    gpu::set_first_pixel_only(false);
    glFinish();
    r.atmosphere_haze = haze;
    r.res->clouds.shadow_state = cloud_shadow;
    // They drew the first pixel of the sky table and of the cloud shadows' cross-fade: the
    // first frame shown makes both whole again.
    r.res->sky_made.reset();
    r.res->clouds.shadow_state.mixed.reset();
    r.history_valid = history;
    r.taa_ran_last_frame = taa_last;
    r.taa_ran_this_frame = taa_now;
    r.taa_index = taa_index;
    r.cloud_history_index = cloud_index;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    log::get("verozeraz::render")->info("first frames' pipelines drawn once in {:.0f} ms", since(start, Clock::now()) * 1000);
}

CloudImages read_cloud_images(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    const Targets& t = r.res->targets;
    CloudImages im;
    im.width = t.cloud.desc.width;
    im.height = t.cloud.desc.height;
    const std::size_t n = std::size_t{im.width} * im.height * 4;
    im.march.resize(n);
    im.history.resize(n);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(t.cloud.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(n * sizeof(float)), im.march.data());
    glGetTextureImage(t.cloud_hist[r.cloud_history_index].id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(n * sizeof(float)),
                      im.history.data());
    return im;
}

void redraw_clouds(Renderer& r) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    Targets& t = res.targets;
    draw_clouds(res.clouds, t.cloud_groups, cloud_targets(t, res), r.cloud_history_index, t.hdr.id(), t.rw, t.rh, res.g_main);
}

void step_cloud_shadow(Renderer& r, const Globals& globals, const generated::Cache* cache) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    Globals g = globals;
    CloudShadowFrame f = update_cloud_shadow(res.clouds.shadow_state, g, res.clouds.shadow_side, res.clouds.shadow_slices);
    if (cache) {
        keep_cloud_shadow(res.clouds, *cache, true);
        reuse_cloud_shadow(res.clouds, f, g, *cache);
    }
    g.cs = f.cs;
    write_globals(res, g);
    draw_cloud_shadow(res.clouds, f, res.g_prep);
}

std::uint64_t sky_views_made(const Renderer& r) { return r.res ? r.res->sky_views : 0; }

std::vector<float> read_sky_view(Renderer& r) {
    if (!r.res) return {};
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    std::vector<float> out(std::size_t{256} * 128 * 4);
    glGetTextureImage(r.res->sky.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(out.size() * sizeof(float)), out.data());
    return out;
}

void forget_sky_view(Renderer& r) {
    if (r.res) r.res->sky_made.reset();
}

std::vector<float> read_cloud_shadow(Renderer& r) {
    if (!r.res) return {};
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    const CloudPass& c = r.res->clouds;
    std::vector<float> texels(std::size_t{c.shadow_side} * c.shadow_side * 2 * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(c.shadow_mix.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(texels.size() * sizeof(float)), texels.data());
    return texels;
}

void redraw_weather_fx(Renderer& r, const FrameInputs& in) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    Targets& t = res.targets;
    draw_lights(res.lights, in.airfields, in.aircraft_lights, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main);
    draw_precip(res.precip, in.rain_drops, in.lightning, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main,
                t.cloud_groups.apply[r.cloud_history_index]);
}

void spawn_particles(Renderer& r, std::span<const Particle> batch) {
    if (!r.res || batch.empty()) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    upload_particles(r.res->particles, batch);
}

void clear_particles(Renderer& r) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    ParticlePass& p = r.res->particles;
    glClearNamedBufferData(p.particles.id(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    p.ring.ring_head = 0;
    p.ring.gas_until = p.ring.all_until = 0;
}

const ParticleRing& particle_ring(const Renderer& r) {
    static const ParticleRing none;
    return r.res ? r.res->particles.ring : none;
}

std::vector<Particle> read_particles(Renderer& r) {
    if (!r.res) return {};
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    return read_particles(r.res->particles);
}

void redraw_glass(Renderer& r, const FrameInputs& in) {
    if (!r.res || !frame_has_glass(in.objects)) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    Targets& t = res.targets;
    glCopyImageSubData(t.hdr.id(), GL_TEXTURE_2D, 0, 0, 0, 0, t.behind_glass.id(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(t.rw), static_cast<GLsizei>(t.rh), 1);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    draw_glass(res.glass, res.scene, in.objects, t.hdr.id(), t.behind_glass.id(), t.depth.id(), t.rw, t.rh, res.g_main,
               res.s_point.get());
}

SmokeImages read_smoke(Renderer& r) {
    SmokeImages out;
    if (!r.res) return out;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    const std::size_t n = std::size_t{smoke_cells} * 4;
    out.density.resize(n);
    out.light.resize(n);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(r.res->smoke.density.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(n * sizeof(float)), out.density.data());
    glGetTextureImage(r.res->smoke.light.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(n * sizeof(float)), out.light.data());
    return out;
}

void rebuild_smoke(Renderer& r) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    clear_smoke(res.smoke);
    fluid::add_coarse(res.fire);
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    build_smoke(res.smoke, res.particles, res.g_prep);
}

void set_particle_step(Renderer& r, const PSim& step) {
    if (r.res) r.res->particles.step = step;
}

void redraw_particles(Renderer& r) {
    if (!r.res) return;
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    Resources& res = *r.res;
    Targets& t = res.targets;
    write_particle_step(res.particles, res.particles.step);
    simulate_particles(res.particles, res.g_main);
    draw_particles(res.particles, t.hdr.id(), t.depth.id(), t.rw, t.rh, res.g_main);
}

std::optional<fluid::FireStats> fire_stats(const Renderer& r) {
    return r.res ? r.res->fire.stats : std::nullopt;
}
void reset_fire_stats(Renderer& r) {
    if (r.res) r.res->fire.stats.reset();
}
const fluid::FireGrid* fire_grid(const Renderer& r) { return r.res ? &r.res->fire : nullptr; }

}  // namespace vz::render
