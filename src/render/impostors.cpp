/*
 * Pictures tree species from a grid of views into layers of an albedo and a normal array, then
 * draws distant trees as quads that sample them. bake_impostors gives each new species the next
 * free layer, fills its level 0 from the cache or by a multisampled draw, and makes the mips. It
 * marks the species in p.species last, and draw_impostors skips runs whose bit is not set there.
 * impostor_species_of turns draw lists into a species mask of the form bake_impostors takes.
 */
#include "render/impostors.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <optional>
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

// Takes the centre of the bounding box, then the distance to the farthest point from it, which
// needs a second walk over the same points. Points at z 0 and z 10 on one axis give a centre at z
// 5 and a radius of 5.1.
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
    // Without points lo and hi still hold their start values, so the default bound is returned
    // instead.
    if (points == 0) return {};
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    double r2 = 0;
    each([&](double x, double y, double z) {
        r2 = std::max(r2, (x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2]));
    });
    // The radius gets a margin of 2 percent and is at least 0.1, so a model of one point does not
    // end up with a radius of zero.
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
            static_cast<float>(std::max(1.02 * std::sqrt(r2), 0.1))};
}

namespace {

// The first call's part: bounds, fingerprints, the sampler and the draw program.
std::expected<void, std::string> make_impostor_pass(ImpostorPass& p, const TreePass& trees, std::uint32_t cell,
                                                    const std::string& module) {
    // All species are checked before anything is read or created. Card models are not checked,
    // since a species may have none.
    for (std::uint32_t s = 0; s < imp_species; ++s) {
        const TreeModelRange& m = trees.table[tree_model(s, 0)];
        if (m.index_count == 0) return std::unexpected(fmt::format("tree species {} has no model to picture", s));
    }
    // The bounds of what each species' pictures show, from the uploaded models themselves; the
    // models and the programs that picture them make the key of the species' kept pictures.
    const std::uint64_t of_module =
        generated::fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(module.data()), module.size()));
    std::array<ImpBound, imp_species> bounds{};
    // Reads a model back from the GPU buffers and chains its bytes into made_from: each
    // fingerprint starts from the previous one, so a change to indices or vertices changes the
    // result.
    auto read_model = [&](const TreeModelRange& m, std::uint64_t& made_from) {
        std::vector<std::uint32_t> idx(m.index_count);
        glGetNamedBufferSubData(trees.indices.id(), static_cast<GLintptr>(m.first_index) * 4,
                                static_cast<GLsizeiptr>(idx.size() * 4), idx.data());
        std::uint32_t count = 0;
        // Indices count from the model's base vertex, so the largest one plus 1 is the number of
        // vertices to read: 0, 1, 2, 2, 1, 3 need four.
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
    for (std::uint32_t s = 0; s < imp_species; ++s) {
        p.made_from[s] = of_module;
        // The solid model is read in a statement of its own, before the cards, so the fingerprint
        // takes the two in a fixed order. These are the same two models the bake draws.
        const auto solid = read_model(trees.table[tree_model(s, 0)], p.made_from[s]);
        bounds[s] = impostor_bound(solid, read_model(trees.table[tree_model(s, 5)], p.made_from[s]));
    }
    p.bounds = gpu::make_buffer("impostor bounds", sizeof(ImpBound) * imp_species,
                                std::span(reinterpret_cast<const std::uint8_t*>(bounds.data()), sizeof(ImpBound) * imp_species));
    p.sampler = gpu::make_sampler({gpu::Wrap::Clamp, true, true, 1, false});
    p.cell = cell;
    return {};
}

// The pipeline is changed after the program has been built, so on an error it keeps what it had.
std::expected<void, std::string> make_program(gpu::Pipeline& out, const char* label, const std::string& module, const char* vs,
                                              const char* fs, std::uint32_t samples, gpu::DepthTest depth) {
    auto prog = scene_program(label, module, vs, fs, samples);
    if (!prog) return std::unexpected(prog.error());
    out.label = label;
    out.program = std::move(*prog);
    out.depth = depth;
    out.depth_write = true;
    return {};
}

// Arrays of `layers` layers holding what the old ones held, every level.
void grow_arrays(ImpostorPass& p, std::uint32_t layers) {
    const std::uint32_t side = p.cell * imp_grid;
    // A cell of 64 gives 6 levels, with pictures of 64, 32, 16, 8, 4 and 2 texels.
    const std::uint32_t levels = static_cast<std::uint32_t>(std::countr_zero(p.cell));  // down to 2 px a picture
    for (gpu::Texture* t : {&p.albedo, &p.normal}) {
        gpu::Texture grown = gpu::make_texture(
            {t == &p.albedo ? "impostor albedo" : "impostor normal", gpu::Dim::D2Array, gpu::Format::Rgba8, side, side, layers, levels, 1});
        // On the first call there are no old layers and the copy is skipped.
        for (std::uint32_t l = 0; p.layers > 0 && l < levels; ++l)
            glCopyImageSubData(t->id(), GL_TEXTURE_2D_ARRAY, static_cast<GLint>(l), 0, 0, 0, grown.id(), GL_TEXTURE_2D_ARRAY,
                               static_cast<GLint>(l), 0, 0, 0, static_cast<GLsizei>(side >> l), static_cast<GLsizei>(side >> l),
                               static_cast<GLsizei>(p.layers));
        *t = std::move(grown);
    }
    // Set after both arrays have been copied, because the loop needs the old count for each.
    p.layers = layers;
}

}  // namespace

std::expected<void, std::string> bake_impostors(ImpostorPass& p, const TreePass& trees, std::uint32_t cell,
                                                std::uint32_t samples, const generated::Cache& cache, std::uint64_t wanted) {
    const auto started = std::chrono::steady_clock::now();
    // The number of mip levels is the count of trailing zero bits in cell, which gives the right
    // chain for powers of two alone.
    if (!std::has_single_bit(cell) || cell < 8) return std::unexpected("impostor pictures need a power-of-two size");
    if (p.baked && cell != p.cell) return std::unexpected("impostor pictures are all of one size");
    // Drops bits outside the known species and those already pictured: wanted 1110 with 0110 done
    // leaves 1000.
    const std::uint64_t todo = wanted & all_imp_species & ~p.species;
    if (p.baked && todo == 0) return {};
    auto module = shaders::module_text("trees");
    if (!module) return std::unexpected(module.error());
    // baked is set at the very end, so after a failed first call this set-up runs again.
    if (!p.baked) {
        if (auto ok = make_impostor_pass(p, trees, cell, *module); !ok) return ok;
        if (auto ok = make_program(p.draw, "impostors", *module, "vs_imp", "fs_imp", samples, gpu::DepthTest::GreaterEqual); !ok)
            return ok;
        // Starts before species were taken one by one kept all their pictures in one file.
        if (cache.dir) generated::forget(*cache.dir, fmt::format("tree impostors {}", cell));
    }

    const std::uint32_t side = cell * imp_grid;
    // Layers are handed out without gaps, so the number of finished species is also the next free
    // layer.
    const std::uint32_t taken = static_cast<std::uint32_t>(std::popcount(p.species));
    const std::uint32_t needed = taken + static_cast<std::uint32_t>(std::popcount(todo));
    // Growing in steps avoids a full copy for each new species. With a step of 4, five needed
    // layers would become eight, with imp_species as the upper limit.
    if (needed > p.layers) grow_arrays(p, std::min(imp_species, (needed + imp_layer_step - 1) / imp_layer_step * imp_layer_step));

    // Level 0 of a species' two layers is kept, albedo before normal; the mips are made from it
    // as a bake makes them.
    const std::size_t layer_bytes = std::size_t{side} * side * 4;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    auto name_of = [&](std::uint32_t s) { return fmt::format("tree impostors {} species {}", cell, s); };
    // Pictures depend on the adapter, the sample count and the models and shader text behind
    // made_from, so a change in one of them gives another key and the species is baked again.
    auto key_of = [&](std::uint32_t s) { return fmt::format("impostors 2 {} {} {:016x}", cache.adapter, samples, p.made_from[s]); };
    std::vector<std::uint32_t> to_bake;
    std::uint32_t next = taken, read = 0;
    for (std::uint32_t s = 0; s < imp_species; ++s) {
        if (!((todo >> s) & 1)) continue;
        // Layers follow the order of arrival, not the species number. If species 2 and 5 are done
        // and 1 and 7 are new, those get layers 2 and 3; draw_impostors therefore has to look the
        // layer up.
        p.layer[s] = static_cast<std::uint8_t>(next++);
        std::optional<std::vector<std::uint8_t>> kept;
        if (cache.dir) kept = generated::load_packed(*cache.dir, name_of(s), key_of(s), 2 * layer_bytes);
        if (!kept) {
            to_bake.push_back(s);
            continue;
        }
        for (int t = 0; t < 2; ++t)
            glTextureSubImage3D((t == 0 ? p.albedo : p.normal).id(), 0, 0, 0, p.layer[s], static_cast<GLsizei>(side),
                                static_cast<GLsizei>(side), 1, GL_RGBA, GL_UNSIGNED_BYTE, kept->data() + t * layer_bytes);
        ++read;
    }

    if (!to_bake.empty()) {
        // The bake's own programs only for pictures not kept. The pictures are multisampled like
        // the G-buffer; the coverage is their resolve.
        if (p.bake.program.get() == 0) {
            if (auto ok = make_program(p.bake, "impostor bake", *module, "vs_bake", "fs_bake", samples, gpu::DepthTest::Greater); !ok)
                return ok;
            if (auto ok = make_program(p.bake_cards, "impostor bake cards", *module, "vs_bake_card", "fs_bake_card", samples,
                                       gpu::DepthTest::Greater);
                !ok)
                return ok;
        }
        // These targets are shared by all species of this bake. Their sample count is the one the
        // bake programs were built for.
        gpu::Texture ms_albedo = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Rgba8, side, side, 1, 1, samples});
        gpu::Texture ms_normal = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Rgba8, side, side, 1, 1, samples});
        gpu::Texture ms_depth = gpu::make_texture({"impostor bake target", gpu::Dim::D2Ms, gpu::Format::Depth32F, side, side, 1, 1, samples});

        // The first framebuffer is the multisampled one that is drawn to; the second receives the
        // resolve and gets a new layer attached for each species and array.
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
        // Clip depth runs from 0 to 1, which goes with the clear to 0 and the Greater test below.
        // This state is set here so that the bake does not depend on what an earlier pass left.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glFrontFace(GL_CW);
        glEnable(GL_MULTISAMPLE);
        // A scissor rectangle would cut both the clears and the resolving blits.
        glDisable(GL_SCISSOR_TEST);
        for (std::uint32_t s : to_bake) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[0]);
            glViewport(0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side));
            // Clears obey the write masks, and a pipeline used for the previous species may have
            // changed them.
            glDepthMask(GL_TRUE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // Depth is reversed: 0 is farthest, and a fragment passes when its depth is greater.
            const float clear[4] = {0, 0, 0, 0}, far_depth = 0;
            glClearNamedFramebufferfv(fbo[0], GL_COLOR, 0, clear);
            glClearNamedFramebufferfv(fbo[0], GL_COLOR, 1, clear);
            glClearNamedFramebufferfv(fbo[0], GL_DEPTH, 0, &far_depth);
            // The cards are drawn over the solid model without clearing depth between them, so the
            // nearer of the two wins in every picture.
            for (const gpu::Pipeline* pl : {&p.bake, &p.bake_cards}) {
                const TreeModelRange& m = trees.table[tree_model(s, pl == &p.bake ? 0 : 5)];
                if (m.index_count == 0) continue;
                gpu::use(*pl);
                glBindVertexArray(trees.layout.get());
                for (std::uint32_t f = 0; f < imp_frames; ++f) {
                    // Frames fill the grid row by row. With a grid of 8 and a cell of 64, frame 10
                    // would land in column 2 of row 1, at 128, 64.
                    glViewport(static_cast<GLint>((f % imp_grid) * cell), static_cast<GLint>((f / imp_grid) * cell),
                               static_cast<GLsizei>(cell), static_cast<GLsizei>(cell));
                    // Species and frame travel in one number, with the frame as the remainder of a
                    // division by imp_frames.
                    glProgramUniform1i(pl->id(), 0, static_cast<GLint>(s * imp_frames + f));
                    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(m.index_count), GL_UNSIGNED_INT,
                                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m.first_index) * sizeof(std::uint32_t)),
                                             static_cast<GLint>(m.base_vertex));
                    gpu::pace_draws(m.index_count / 3);
                }
            }
            // Resolve into the species' layer: uncovered samples stay zero.
            for (int t = 0; t < 2; ++t) {
                // A blit reads from one colour attachment, so albedo and normal are resolved one
                // after the other. Both rectangles have the same size, as a multisample resolve
                // requires.
                glNamedFramebufferReadBuffer(fbo[0], both[t]);
                glNamedFramebufferTextureLayer(fbo[1], GL_COLOR_ATTACHMENT0, (t == 0 ? p.albedo : p.normal).id(), 0,
                                               static_cast<GLint>(p.layer[s]));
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
            // Reads back level 0 in the layout the load above expects, albedo first and normal at
            // layer_bytes. The mips need not exist yet.
            std::vector<std::uint8_t> data(2 * layer_bytes);
            for (std::uint32_t s : to_bake) {
                for (int t = 0; t < 2; ++t)
                    glGetTextureSubImage((t == 0 ? p.albedo : p.normal).id(), 0, 0, 0, p.layer[s], static_cast<GLsizei>(side),
                                         static_cast<GLsizei>(side), 1, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(layer_bytes),
                                         data.data() + t * layer_bytes);
                generated::store_packed(*cache.dir, name_of(s), key_of(s), data);
            }
        }
    }

    // Each level the plain 2 x 2 average of the one below, in the new layers alone.
    const std::uint32_t levels = static_cast<std::uint32_t>(std::countr_zero(cell));
    for (const gpu::Texture* t : {&p.albedo, &p.normal}) {
        // The view spans the layers from taken to needed - 1, so species from the cache and
        // freshly baked ones get their mips together. With 4 taken and 6 needed these are layers 4
        // and 5.
        const gpu::View v = gpu::make_view(*t, gpu::Dim::D2Array, 0, levels, taken, needed - taken);
        glGenerateTextureMipmap(v.id());
    }
    // Waits for the GPU, so the logged time includes its work.
    glFinish();
    // Marked once everything has succeeded. After an early return the species stay unmarked,
    // draw_impostors leaves them out and their layers are given out again by the next call.
    p.species |= todo;
    p.baked = true;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    log::get("verozeraz::render")
        ->info("tree impostors of {} species ({} read from the cache, {} baked; {} px pictures) in {:.0f} ms", needed - taken, read,
               to_bake.size(), cell, ms);
    return {};
}

// Models are numbered six to a species, so model 13 belongs to species 2 and sets bit 2. Runs
// numbered from tree_models up are impostors already and are not counted.
std::uint64_t impostor_species_of(std::span<const TreeDraw> draws) {
    std::uint64_t out = 0;
    auto add = [&](std::span<const TreeRunDraw> runs) {
        for (const TreeRunDraw& r : runs)
            if (r.model < tree_models && r.model / 6 < imp_species) out |= std::uint64_t{1} << (r.model / 6);
    };
    for (const TreeDraw& d : draws) {
        add(d.solid);
        add(d.cards);
        add(d.plant_solid);
        add(d.plant_cards);
    }
    return out;
}

void draw_impostors(const ImpostorPass& p, const TreePass& trees, std::span<const TreeDraw> draws) {
    if (!p.baked) return;
    // A tile's position in draws selects its uniform slot, so the list is cut to the number of
    // tiles the pass allows.
    draws = draws.first(std::min(draws.size(), max_tree_tiles));
    bool any = false;
    // The test for an impostor run comes first because the subtraction would wrap for an ordinary
    // model number.
    auto pictured = [&](const TreeRunDraw& r) { return is_impostor_run(r.model) && ((p.species >> (r.model - tree_models)) & 1); };
    // Looks for something to draw before touching any GL state.
    for (const TreeDraw& d : draws)
        for (const TreeRunDraw& r : d.solid) any = any || (d.tile && pictured(r));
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
        // Skipped tiles still advance i, which keeps the later ones on their own uniform slots.
        if (!d.tile) continue;
        bool bound = false;
        for (const TreeRunDraw& r : d.solid) {
            // A run reaching past the tile's instances is left out, since it would fetch beyond
            // the data the tile holds.
            if (!pictured(r) || r.count == 0 || r.first + r.count > d.tile->count) continue;
            if (!bound) {
                // Tile 3 reads its record at byte 2 * 3 * 256 = 1536. The uniforms and the
                // instance stream are bound once per tile, at its first run that is drawn.
                gpu::bind_uniform(1, 2, trees.uniforms.id(), 2 * i * tile_slot, 32);
                glVertexArrayVertexBuffer(trees.layout.get(), 1, d.tile->instances.id(), 0, sizeof(trees::TreeInstance));
                bound = true;
            }
            // The species, and the layer of its pictures above it.
            const std::uint32_t species = r.model - tree_models;
            // The low six bits hold the species, so its number has to stay below 64: species 5 in
            // layer 3 gives 5 + 192 = 197.
            glProgramUniform1i(p.draw.id(), 0, static_cast<GLint>(species | std::uint32_t{p.layer[species]} << 6));
            // No index buffer is used: each tree is a strip of four vertices, and r.first shifts
            // the fetch to the run's first instance.
            glDrawArraysInstancedBaseInstance(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(r.count), r.first);
            // Four strip vertices make two triangles per tree.
            gpu::pace_draws(std::uint64_t{2} * r.count);
        }
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
