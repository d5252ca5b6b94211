#include "render/particles.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/bind_entries.h"
#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

bool is_gas_kind(float kind) {
    // Truncated toward zero; negative values (and NaN) count as 0, which is gas.
    const float t = std::trunc(kind);
    if (!(t > 0.0f)) return true;
    return t == 2.0f || t == 5.0f || t == 7.0f || t == 8.0f;
}

SpawnPlan plan_spawn(ParticleRing& ring, std::span<const Particle> batch) {
    SpawnPlan plan;
    const std::size_t n = batch.size();
    if (n == 0) return plan;
    float gas = 0, all = 0;
    for (const Particle& p : batch) {
        if (is_gas_kind(p.kind)) gas = std::max(gas, p.life);
        all = std::max(all, p.life);
    }
    if (gas > 0) ring.gas_until = std::max(ring.gas_until, ring.particle_clock + gas + 0.5f);
    ring.all_until = std::max(ring.all_until, ring.particle_clock + all + 1.0f);
    const auto m = static_cast<std::uint32_t>(std::min<std::size_t>(n, particle_slots));
    const std::uint32_t first = std::min(m, particle_slots - ring.ring_head);
    plan.writes[0] = {0, ring.ring_head, first};
    plan.n = 1;
    if (first < m) {
        plan.writes[1] = {first, 0, m - first};
        plan.n = 2;
    }
    ring.ring_head = (ring.ring_head + m) % particle_slots;
    return plan;
}

ParticleFrame start_particle_frame(ParticleRing& ring, float t, bool simulates) {
    const float t0 = ring.particle_clock;
    if (t < t0 - 1.0f) {
        // The clock went back: gas deadlines are void, the rest keeps its remaining time.
        ring.gas_until = 0;
        ring.all_until += t - t0;
    } else if (!simulates) {
        ring.all_until += std::max(t - t0, 0.0f);  // paused particles do not expire
    }
    ring.particle_clock = t;
    return {t < ring.all_until, t < ring.gas_until};
}

std::expected<void, std::string> make_particle_pass(ParticlePass& p) {
    auto psim = shaders::module_text("psim");
    if (!psim) return std::unexpected(psim.error());
    auto cs = gpu::compile_shader(gpu::Stage::Compute, "psim main",
                                  shaders::stage_source(*psim, "psim_main", shaders::EntryKind::Compute, 1));
    if (!cs) return std::unexpected(cs.error());
    gpu::GLuint_t objs[1] = {cs->get()};
    auto prog = gpu::link_program("psim", objs);
    if (!prog) return std::unexpected(prog.error());
    p.sim.label = "psim";
    p.sim.program = std::move(*prog);

    auto pdraw = shaders::module_text("pdraw");
    if (!pdraw) return std::unexpected(pdraw.error());
    auto draw = scene_program("particles", *pdraw, "vs", "fs", 1);
    if (!draw) return std::unexpected(draw.error());
    p.draw.label = "particles";
    p.draw.program = std::move(*draw);
    p.draw.blend = gpu::Blend::Premultiplied;

    p.particles = gpu::make_buffer("particles", std::size_t{particle_slots} * sizeof(Particle));
    p.psim = gpu::make_buffer("psim", sizeof(PSim));
    GLuint n = 0;
    glCreateVertexArrays(1, &n);
    gpu::label(GL_VERTEX_ARRAY, n, "particle quads");
    p.no_vertices = gpu::Handle(n, [](GLuint v) { glDeleteVertexArrays(1, &v); });
    p.ring = {};
    return {};
}

void upload_particles(ParticlePass& p, std::span<const Particle> batch) {
    const SpawnPlan plan = plan_spawn(p.ring, batch);
    for (std::uint32_t i = 0; i < plan.n; ++i) {
        const RingWrite& w = plan.writes[i];
        (void)gpu::write_buffer(p.particles, std::size_t{w.slot} * sizeof(Particle),
                                {reinterpret_cast<const std::uint8_t*>(batch.data() + w.first), std::size_t{w.count} * sizeof(Particle)});
    }
}

void write_particle_step(ParticlePass& p, const PSim& sim) {
    (void)gpu::write_buffer(p.psim, 0, {reinterpret_cast<const std::uint8_t*>(&sim), sizeof sim});
}

void simulate_particles(ParticlePass& p, const gpu::BindGroup& main) {
    gpu::bind(main);
    gpu::bind({"psim", 1,
               {gpu::uniform_entry(0, p.psim),
                gpu::storage_entry(1, p.particles)}});
    gpu::use(p.sim);
    glDispatchCompute(particle_slots / 64, 1, 1);
    gpu::barrier(GL_SHADER_STORAGE_BARRIER_BIT);
}

void draw_particles(ParticlePass& p, gpu::GLuint_t hdr, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h,
                    const gpu::BindGroup& main) {
    gpu::PassDesc d;
    d.label = "particles";
    d.width = w;
    d.height = h;
    gpu::Attachment a;
    a.texture = hdr;
    a.clear = false;
    d.colors = {a};
    gpu::begin_pass(d);
    gpu::use(p.draw);
    gpu::bind(main);
    gpu::BindEntry dt;
    dt.binding = 2;
    dt.object = depth;
    gpu::bind({"pdraw", 1,
               {gpu::uniform_entry(0, p.psim), gpu::storage_entry(1, p.particles),
                dt}});
    glBindVertexArray(p.no_vertices.get());
    // Oldest first, so that newer particles lie over older ones.
    // The first slot of each draw goes in as a uniform: GLSL 4.50's instance index does not
    // count the base instance.
    const std::uint32_t head = p.ring.ring_head;
    glProgramUniform1ui(p.draw.id(), 0, head);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particle_slots - head));
    gpu::pace_draws(std::uint64_t{2} * (particle_slots - head));
    if (head > 0) {
        glProgramUniform1ui(p.draw.id(), 0, 0u);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(head));
        gpu::pace_draws(std::uint64_t{2} * head);
    }
    glBindVertexArray(0);
    gpu::end_pass();
}

std::vector<Particle> read_particles(const ParticlePass& p) {
    std::vector<Particle> out(particle_slots);
    gpu::barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glGetNamedBufferSubData(p.particles.id(), 0, static_cast<GLsizeiptr>(out.size() * sizeof(Particle)), out.data());
    return out;
}

}  // namespace vz::render
