/*
 * Sets up the smoke grid's GPU resources and fills the grid in five compute passes: splat, a blur
 * along each axis, then lighting. Particles go into integer accumulators, the blurs carry them
 * through two buffers into the density texture, and the lighting pass samples that to write the
 * light texture. `make_smoke_pass` comes first and once; after that `clear_smoke` must precede
 * `build_smoke`, or the new splat adds to the old sums.
 */
#include "render/smoke.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/bind_entries.h"
#include "render/particles.h"
#include "render/shaders.h"

namespace vz::render {

namespace {

std::expected<gpu::Pipeline, std::string> compute(const std::string& module, const char* entry) {
    auto cs = gpu::compile_shader(gpu::Stage::Compute, fmt::format("vol {}", entry),
                                  shaders::stage_source(module, entry, shaders::EntryKind::Compute, 1));
    if (!cs) return std::unexpected(cs.error());
    GLuint objs[1] = {cs->get()};
    auto prog = gpu::link_program(entry, objs);
    if (!prog) return std::unexpected(prog.error());
    gpu::Pipeline p;
    p.label = entry;
    p.program = std::move(*prog);
    return p;
}

gpu::Texture volume(std::string label) {
    return gpu::make_texture({std::move(label), gpu::Dim::D3, gpu::Format::Rgba16F, smoke_nx, smoke_ny, smoke_nz, 1, 1});
}

// One group covers 4 x 4 x 4 cells, so the grid takes 10 x 10 x 12 groups. The sides must stay
// multiples of 4, or the division drops the last cells.
constexpr std::uint32_t groups_x = smoke_nx / 4, groups_y = smoke_ny / 4, groups_z = smoke_nz / 4;

}  // namespace

// A failure returns at once and leaves the pipelines built so far in `s`, without buffers or
// textures, so the pass must not be run after an error.
std::expected<void, std::string> make_smoke_pass(SmokePass& s) {
    auto module = shaders::module_text("vol");
    if (!module) return std::unexpected(module.error());
    struct Entry {
        gpu::Pipeline* out;
        const char* name;
    };
    for (const Entry& e : {Entry{&s.splat, "splat"}, Entry{&s.blur_x, "blur_x"}, Entry{&s.blur_y, "blur_y"},
                           Entry{&s.blur_z, "blur_z"}, Entry{&s.lit, "light"}}) {
        auto p = compute(*module, e.name);
        if (!p) return std::unexpected(p.error());
        *e.out = std::move(*p);
    }
    s.acc = gpu::make_buffer("smoke splat", std::size_t{smoke_cells} * 2 * 4);
    s.blur_a = gpu::make_buffer("smoke blur a", std::size_t{smoke_cells} * 2 * 4);
    s.blur_b = gpu::make_buffer("smoke blur b", std::size_t{smoke_cells} * 2 * 4);
    s.density = volume("smoke density");
    s.light = volume("smoke light");
    const float zero[4] = {0, 0, 0, 0};
    // Cleared so that a surface reading the volume before the first build finds no smoke.
    for (GLuint t : {s.density.id(), s.light.id()}) glClearTexImage(t, 0, GL_RGBA, GL_FLOAT, zero);
    s.sampler = gpu::make_sampler({gpu::Wrap::Clamp, true, false, 1, false});
    return {};
}

void clear_smoke(SmokePass& s) {
    // Null data fills the buffer with zeros.
    glClearNamedBufferData(s.acc.id(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
}

void build_smoke(SmokePass& s, const ParticlePass& particles, const gpu::BindGroup& prep) {
    using K = gpu::BindEntry::Kind;
    // `prep` must not hold this pass's light texture, because the last dispatch writes it.
    gpu::bind(prep);
    const gpu::BindGroup splat{"smoke splat",
                               1,
                               {gpu::buffer_entry(K::Uniform, 0, particles.psim.id()), gpu::buffer_entry(K::Storage, 1, particles.particles.id()),
                                gpu::buffer_entry(K::Storage, 2, s.acc.id()), gpu::buffer_entry(K::Storage, 3, s.blur_a.id()),
                                gpu::buffer_entry(K::Storage, 4, s.blur_b.id()), gpu::image_entry(5, s.density.id())}};
    gpu::bind(splat);
    gpu::use(s.splat);
    glDispatchCompute(particle_slots / 64, 1, 1);
    // Shader writes to storage are not ordered between dispatches by themselves; without a barrier
    // after each pass the next could read stale cells.
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    gpu::use(s.blur_x);
    glDispatchCompute(groups_x, groups_y, groups_z);
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    gpu::use(s.blur_y);
    glDispatchCompute(groups_x, groups_y, groups_z);
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    gpu::use(s.blur_z);
    glDispatchCompute(groups_x, groups_y, groups_z);
    // The density was written as an image and is sampled as a texture next, so the barrier changes
    // kind here.
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    gpu::BindEntry dens;
    dens.kind = K::Texture;
    dens.binding = 6;
    dens.object = s.density.id();
    dens.sampler = s.sampler.get();
    const gpu::BindGroup light{"smoke light", 1, {gpu::buffer_entry(K::Uniform, 0, particles.psim.id()), dens, gpu::image_entry(7, s.light.id())}};
    gpu::bind(light);
    gpu::use(s.lit);
    glDispatchCompute(groups_x, groups_y, groups_z);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

}  // namespace vz::render
