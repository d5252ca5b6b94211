/*
 * Draws lights as instanced sprites of six vertices, with one airfield::Light record per instance.
 * make_light_pass builds the program, the vertex layout and two buffers once; draw_lights then
 * fills the buffers before it begins the pass and issues one draw per lit airfield and one for the
 * aircraft. Both kinds share the vertex layout, whose buffer at binding 0 is swapped between
 * draws, and take their origin from a slot of the tiles buffer.
 */
#include "render/lights.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <epoxy/gl.h>

#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
constexpr std::size_t slot = 256;        // uniform buffer offset alignment
constexpr std::size_t tile_bytes = 48;   // offset, ax, ay
// Slot 0 serves the aircraft's own lights; the others serve one airfield each.
constexpr std::size_t tile_slots = 1 + max_airfield_draws;
}  // namespace

std::expected<void, std::string> make_light_pass(LightPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("lights");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    auto prog = scene_program("lights", text, "vs", "fs", samples);
    if (!prog) return std::unexpected(prog.error());
    p.pipeline.label = "lights";
    p.pipeline.program = std::move(*prog);
    p.pipeline.blend = gpu::Blend::Additive;  // the sprites' alpha is 0: the target's stays
    // A sprite passes where its depth value is larger than the stored one. It writes no depth, so
    // overlapping sprites do not hide each other and their light adds up.
    p.pipeline.depth = gpu::DepthTest::Greater;
    p.pipeline.depth_write = false;
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    p.layout = gpu::Handle(vao, [](GLuint n) { glDeleteVertexArrays(1, &n); });
    gpu::label(GL_VERTEX_ARRAY, vao, "Light");
    auto attr = [vao](GLuint loc, GLint n, GLenum type, bool normalised, GLuint offset) {
        glEnableVertexArrayAttrib(vao, loc);
        glVertexArrayAttribFormat(vao, loc, n, type, normalised ? GL_TRUE : GL_FALSE, offset);
        glVertexArrayAttribBinding(vao, loc, 0);
    };
    attr(0, 3, GL_FLOAT, false, offsetof(airfield::Light, pos));
    attr(1, 1, GL_FLOAT, false, offsetof(airfield::Light, inten));
    attr(2, 3, GL_FLOAT, false, offsetof(airfield::Light, dir));
    attr(3, 1, GL_FLOAT, false, offsetof(airfield::Light, spread));
    attr(4, 4, GL_UNSIGNED_BYTE, true, offsetof(airfield::Light, colk));
    glEnableVertexArrayAttrib(vao, 5);
    glVertexArrayAttribIFormat(vao, 5, 4, GL_UNSIGNED_BYTE, offsetof(airfield::Light, fx));
    glVertexArrayAttribBinding(vao, 5, 0);
    // Binding 0 steps once per instance, so the six vertices of a sprite all read the same Light
    // record.
    glVertexArrayBindingDivisor(vao, 0, 1);
    p.aircraft = gpu::make_buffer("aircraft lights", max_aircraft_lights * light_stride);
    p.tiles = gpu::make_buffer("light tiles", tile_slots * slot);
    return {};
}

void draw_lights(LightPass& p, std::span<const AirfieldDraw> airfields, std::span<const airfield::Light> aircraft,
                 gpu::GLuint_t hdr, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main) {
    const std::size_t fields = std::min(airfields.size(), max_airfield_draws);
    const std::size_t own = std::min(aircraft.size(), max_aircraft_lights);
    if (fields == 0 && own == 0) return;
    // The last slot needs just its 48 used bytes: two airfields take 2 * 256 + 48 = 560. Slot 0
    // stays zero, and airfield k puts its 16 offset bytes at (k + 1) * 256.
    std::vector<std::uint8_t> staging(fields * slot + tile_bytes, 0);
    for (std::size_t k = 0; k < fields; ++k) std::memcpy(staging.data() + (k + 1) * slot, airfields[k].offset.data(), 16);
    (void)gpu::write_buffer(p.tiles, 0, staging);
    if (own > 0)
        (void)gpu::write_buffer(p.aircraft, 0, {reinterpret_cast<const std::uint8_t*>(aircraft.data()), own * light_stride});

    gpu::PassDesc d;
    d.label = "lights";
    d.colors.push_back(gpu::kept(hdr));
    d.depth = gpu::kept(depth);
    d.width = w;
    d.height = h;
    gpu::begin_pass(d);
    gpu::use(p.pipeline);
    gpu::bind(main);
    glBindVertexArray(p.layout.get());
    for (std::size_t k = 0; k < fields; ++k) {
        const AirfieldDraw& a = airfields[k];
        // A skipped airfield keeps its slot, so k still matches the offsets written above.
        if (!a.mesh || a.mesh->light_count == 0) continue;
        gpu::bind_uniform(1, 0, p.tiles.id(), (k + 1) * slot, tile_bytes);
        glVertexArrayVertexBuffer(p.layout.get(), 0, a.mesh->lights.id(), 0, light_stride);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(a.mesh->light_count));
        // Each sprite is two triangles.
        gpu::pace_draws(std::uint64_t{2} * a.mesh->light_count);
    }
    if (own > 0) {
        gpu::bind_uniform(1, 0, p.tiles.id(), 0, tile_bytes);
        glVertexArrayVertexBuffer(p.layout.get(), 0, p.aircraft.id(), 0, light_stride);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(own));
    }
    glBindVertexArray(0);
    gpu::end_pass();
}

}  // namespace vz::render
