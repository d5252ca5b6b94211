#include "render/impostors.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <tuple>
#include <vector>

#include <epoxy/gl.h>

#include "core/log.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/trees.h"
#include "trees/placement.h"
#include "trees/primitives.h"

namespace vz::render {

namespace {
constexpr std::size_t tile_slot = 256;  // the tree pass's uniform stride, two records a tile
}  // namespace

ImpBound impostor_bound(std::span<const trees::TreeVertex> solid, std::span<const trees::TreeVertex> cards) {
    std::array<double, 3> lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    std::size_t points = 0;
    auto each = [&](auto&& f) {
        for (const trees::TreeVertex& v : solid) {
            f(v.pos[0], v.pos[1], v.pos[2]);
            // Foliage is pictured drawn in, as it stands close up.
            if (v.col[3] >= 0.5f) f(v.pos[0] + v.aux[0], v.pos[1] + v.aux[1], v.pos[2] + v.aux[2]);
        }
        for (const trees::TreeVertex& v : cards) f(v.pos[0], v.pos[1], v.pos[2]);
    };
    each([&](double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
        ++points;
    });
    if (points == 0) return {};
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    double r2 = 0;
    each([&](double x, double y, double z) {
        r2 = std::max(r2, (x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2]));
    });
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
            static_cast<float>(std::max(1.02 * std::sqrt(r2), 0.1))};
}

std::expected<void, std::string> bake_impostors(ImpostorPass& p, const TreePass& trees, std::uint32_t cell,
                                                std::uint32_t samples, const generated::Cache& cache) {
    const auto started = std::chrono::steady_clock::now();
    if (!std::has_single_bit(cell) || cell < 8) return std::unexpected("impostor pictures need a power-of-two size");
    auto module = shaders::module_text("trees");
    if (!module) return std::unexpected(module.error());
    for (std::uint32_t s = 0; s < imp_species; ++s) {
        const TreeModelRange& m = trees.table[tree_model(s, 0)];
        if (m.index_count == 0) return std::unexpected(fmt::format("tree species {} has no model to picture", s));
    }

    // The bounds of what each species' pictures show, from the uploaded models themselves; the
    // models and the programs that picture them make the kept pictures' key.
    std::uint64_t made_from = generated::fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(module->data()), module->size()));
    std::array<ImpBound, imp_species> bounds{};
    auto read_model = [&](const TreeModelRange& m) {
        std::vector<std::uint32_t> idx(m.index_count);
        glGetNamedBufferSubData(trees.indices.id(), static_cast<GLintptr>(m.first_index) * 4,
                                static_cast<GLsizeiptr>(idx.size() * 4), idx.data());
        std::uint32_t count = 0;
        for (std::uint32_t i : idx) count = std::max(count, i + 1);
        std::vector<trees::TreeVertex> v(count);
        if (count > 0)
            glGetNamedBufferSubData(trees.vertices.id(), static_cast<GLintptr>(m.base_vertex * sizeof(trees::TreeVertex)),
                                    static_cast<GLsizeiptr>(count * sizeof(trees::TreeVertex)), v.data());
        made_from = generated::fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(idx.data()), idx.size() * 4), made_from);
        made_from = generated::fingerprint(
            std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(trees::TreeVertex)), made_from);
        return v;
    };
    for (std::uint32_t s = 0; s < imp_species; ++s)
        bounds[s] = impostor_bound(read_model(trees.table[tree_model(s, 0)]), read_model(trees.table[tree_model(s, 5)]));

    const std::uint32_t side = cell * imp_grid;
    const std::uint32_t levels = static_cast<std::uint32_t>(std::countr_zero(cell));  // down to 2 px a picture
    p.cell = cell;
    p.albedo = gpu::make_texture({"impostor albedo", gpu::Dim::D2Array, gpu::Format::Rgba8, side, side, imp_species, levels, 1});
    p.normal = gpu::make_texture({"impostor normal", gpu::Dim::D2Array, gpu::Format::Rgba8, side, side, imp_species, levels, 1});
    p.bounds = gpu::make_buffer("impostor bounds", sizeof(ImpBound) * imp_species,
                                std::span(reinterpret_cast<const std::uint8_t*>(bounds.data()), sizeof(ImpBound) * imp_species));
    p.sampler = gpu::make_sampler({gpu::Wrap::Clamp, true, true, 1, false});

    // Level 0 of both arrays is kept, albedo before normal; the mips are made from it as a bake
    // makes them.
    const std::size_t layer_bytes = std::size_t{side} * side * imp_species * 4;
    const std::string name = fmt::format("tree impostors {}", cell);
    const std::string key = fmt::format("impostors 1 {} {} {:016x}", cache.adapter, samples, made_from);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::optional<std::vector<std::uint8_t>> kept;
    if (cache.dir) kept = generated::load_packed(*cache.dir, name, key, 2 * layer_bytes);

    // The bake's own programs only for pictures not kept. The pictures are multisampled like the
    // G-buffer; the coverage is their resolve.
    using Program = std::tuple<gpu::Pipeline*, const char*, const char*, const char*>;
    std::vector<Program> programs = {Program{&p.draw, "impostors", "vs_imp", "fs_imp"}};
    if (!kept) {
        programs.push_back(Program{&p.bake, "impostor bake", "vs_bake", "fs_bake"});
        programs.push_back(Program{&p.bake_cards, "impostor bake cards", "vs_bake_card", "fs_bake_card"});
    }
    for (auto [out, label, vs, fs] : programs) {
        auto prog = scene_program(label, *module, vs, fs, samples);
        if (!prog) return std::unexpected(prog.error());
        out->label = label;
        out->program = std::move(*prog);
        out->depth = out == &p.draw ? gpu::DepthTest::GreaterEqual : gpu::DepthTest::Greater;
        out->depth_write = true;
    }
    auto finish = [&](const char* how) {
        // Each level the plain 2 x 2 average of the one below, per layer.
        glGenerateTextureMipmap(p.albedo.id());
        glGenerateTextureMipmap(p.normal.id());
        glFinish();
        p.baked = true;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        log::get("verozeraz::render")->info("tree impostors {} ({} species, {} px pictures) in {:.0f} ms", how, imp_species, cell, ms);
    };
    if (kept) {
        for (int t = 0; t < 2; ++t)
            glTextureSubImage3D((t == 0 ? p.albedo : p.normal).id(), 0, 0, 0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side),
                                static_cast<GLsizei>(imp_species), GL_RGBA, GL_UNSIGNED_BYTE, kept->data() + t * layer_bytes);
        finish("read from the cache");
        return {};
    }
    gpu::Texture ms_albedo = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Rgba8, side, side, 1, 1, samples});
    gpu::Texture ms_normal = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Rgba8, side, side, 1, 1, samples});
    gpu::Texture ms_depth = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Depth32F, side, side, 1, 1, samples});

    GLuint fbo[2] = {0, 0};
    glCreateFramebuffers(2, fbo);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glNamedFramebufferTexture(fbo[0], GL_COLOR_ATTACHMENT0, ms_albedo.id(), 0);
    glNamedFramebufferTexture(fbo[0], GL_COLOR_ATTACHMENT1, ms_normal.id(), 0);
    glNamedFramebufferTexture(fbo[0], GL_DEPTH_ATTACHMENT, ms_depth.id(), 0);
    glNamedFramebufferDrawBuffers(fbo[0], 2, both);

    glBindBufferRange(GL_UNIFORM_BUFFER, 41, p.bounds.id(), 0, static_cast<GLsizeiptr>(p.bounds.size));
    glBindVertexArray(trees.layout.get());
    // The instance stream is not read by the bake; a valid buffer keeps the fetch in bounds.
    glVertexArrayVertexBuffer(trees.layout.get(), 1, trees.vertices.id(), 0, 0);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glEnable(GL_MULTISAMPLE);
    glDisable(GL_SCISSOR_TEST);
    for (std::uint32_t s = 0; s < imp_species; ++s) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[0]);
        glViewport(0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side));
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const float clear[4] = {0, 0, 0, 0}, far_depth = 0;
        glClearNamedFramebufferfv(fbo[0], GL_COLOR, 0, clear);
        glClearNamedFramebufferfv(fbo[0], GL_COLOR, 1, clear);
        glClearNamedFramebufferfv(fbo[0], GL_DEPTH, 0, &far_depth);
        for (const gpu::Pipeline* pl : {&p.bake, &p.bake_cards}) {
            const TreeModelRange& m = trees.table[tree_model(s, pl == &p.bake ? 0 : 5)];
            if (m.index_count == 0) continue;
            gpu::use(*pl);
            glBindVertexArray(trees.layout.get());
            for (std::uint32_t f = 0; f < imp_frames; ++f) {
                glViewport(static_cast<GLint>((f % imp_grid) * cell), static_cast<GLint>((f / imp_grid) * cell),
                           static_cast<GLsizei>(cell), static_cast<GLsizei>(cell));
                glProgramUniform1i(pl->id(), 0, static_cast<GLint>(s * imp_frames + f));
                glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(m.index_count), GL_UNSIGNED_INT,
                                         reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m.first_index) * sizeof(std::uint32_t)),
                                         static_cast<GLint>(m.base_vertex));
                gpu::pace_draws(m.index_count / 3);
            }
        }
        // Resolve into the species' layer: uncovered samples stay zero.
        for (int t = 0; t < 2; ++t) {
            glNamedFramebufferReadBuffer(fbo[0], both[t]);
            glNamedFramebufferTextureLayer(fbo[1], GL_COLOR_ATTACHMENT0, (t == 0 ? p.albedo : p.normal).id(), 0,
                                           static_cast<GLint>(s));
            glNamedFramebufferDrawBuffer(fbo[1], GL_COLOR_ATTACHMENT0);
            glBlitNamedFramebuffer(fbo[0], fbo[1], 0, 0, static_cast<GLint>(side), static_cast<GLint>(side), 0, 0,
                                   static_cast<GLint>(side), static_cast<GLint>(side), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glDeleteFramebuffers(2, fbo);
    gpu::forget_framebuffers();
    if (cache.dir) {
        std::vector<std::uint8_t> data(2 * layer_bytes);
        for (int t = 0; t < 2; ++t)
            glGetTextureImage((t == 0 ? p.albedo : p.normal).id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(layer_bytes),
                              data.data() + t * layer_bytes);
        generated::store_packed(*cache.dir, name, key, data);
    }
    finish("baked");
    return {};
}

void draw_impostors(const ImpostorPass& p, const TreePass& trees, std::span<const TreeDraw> draws) {
    if (!p.baked) return;
    draws = draws.first(std::min(draws.size(), max_tree_tiles));
    bool any = false;
    for (const TreeDraw& d : draws)
        for (const TreeRunDraw& r : d.solid) any = any || (d.tile && is_impostor_run(r.model));
    if (!any) return;
    gpu::use(p.draw);
    glBindVertexArray(trees.layout.get());
    glBindBufferRange(GL_UNIFORM_BUFFER, 41, p.bounds.id(), 0, static_cast<GLsizeiptr>(p.bounds.size));
    glBindTextureUnit(42, p.albedo.id());
    glBindSampler(42, p.sampler.get());
    glBindTextureUnit(43, p.normal.id());
    glBindSampler(43, p.sampler.get());
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const TreeDraw& d = draws[i];
        if (!d.tile) continue;
        bool bound = false;
        for (const TreeRunDraw& r : d.solid) {
            if (!is_impostor_run(r.model) || r.count == 0 || r.first + r.count > d.tile->count) continue;
            if (!bound) {
                gpu::bind_uniform(1, 2, trees.uniforms.id(), 2 * i * tile_slot, 32);
                glVertexArrayVertexBuffer(trees.layout.get(), 1, d.tile->instances.id(), 0, sizeof(trees::TreeInstance));
                bound = true;
            }
            glProgramUniform1i(p.draw.id(), 0, static_cast<GLint>(r.model - tree_models));
            glDrawArraysInstancedBaseInstance(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(r.count), r.first);
            gpu::pace_draws(std::uint64_t{2} * r.count);
        }
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
