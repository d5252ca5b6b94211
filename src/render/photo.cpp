#include "render/photo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include <epoxy/gl.h>

#include "render/scene.h"
#include "render/shadows.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
std::expected<std::shared_ptr<PhotoMeshGpu>, std::string> mesh_buffers(std::span<const PhotoVertex> vertices,
                                                                       std::span<const std::uint32_t> indices) {
    if (auto ok = gpu::check_indices(indices, vertices.size()); !ok) return std::unexpected(ok.error());
    auto m = std::make_shared<PhotoMeshGpu>();
    m->vertices = gpu::make_buffer("photo vertices", vertices.size_bytes(),
                                   std::span(reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size_bytes()));
    m->indices = gpu::make_buffer("photo indices", indices.size_bytes(),
                                  std::span(reinterpret_cast<const std::uint8_t*>(indices.data()), indices.size_bytes()));
    m->index_count = static_cast<std::uint32_t>(indices.size());
    for (const PhotoVertex& v : vertices)
        m->radius = std::max(m->radius, std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]));
    return m;
}
}  // namespace

std::expected<std::shared_ptr<const PhotoMeshGpu>, std::string> make_photo_mesh(std::span<const PhotoVertex> vertices,
                                                                                std::span<const std::uint32_t> indices) {
    auto m = mesh_buffers(vertices, indices);
    if (!m) return std::unexpected(m.error());
    return std::shared_ptr<const PhotoMeshGpu>(std::move(*m));
}

std::expected<std::shared_ptr<const PhotoMeshGpu>, std::string> make_photo_tile(std::span<const PhotoVertex> vertices,
                                                                                std::span<const std::uint32_t> indices,
                                                                                std::span<const PhotoLevel> levels) {
    if (levels.empty()) return std::unexpected(std::string("photo tile without a photograph"));
    const std::uint32_t w = std::max(levels[0].width, 1u), h = std::max(levels[0].height, 1u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::uint32_t lw = std::max(w >> i, 1u), lh = std::max(h >> i, 1u);
        if (levels[i].width != lw || levels[i].height != lh || levels[i].rgba.size() != std::size_t(lw) * lh * 4)
            return std::unexpected(fmt::format("photo level {} is not {} x {}", i, lw, lh));
    }
    auto made = mesh_buffers(vertices, indices);
    if (!made) return std::unexpected(made.error());
    std::shared_ptr<PhotoMeshGpu> m = std::move(*made);
    m->photo = gpu::make_texture({"photo", gpu::Dim::D2, gpu::Format::Rgba8Srgb, w, h, 1,
                                  static_cast<std::uint32_t>(levels.size()), 1});
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::size_t i = 0; i < levels.size(); ++i)
        glTextureSubImage2D(m->photo.id(), static_cast<GLint>(i), 0, 0, static_cast<GLsizei>(levels[i].width),
                            static_cast<GLsizei>(levels[i].height), GL_RGBA, GL_UNSIGNED_BYTE, levels[i].rgba.data());
    return std::shared_ptr<const PhotoMeshGpu>(std::move(m));
}

std::expected<void, std::string> make_photo_pass(PhotoPass& p, std::uint32_t samples, gpu::GLuint_t photo_sampler) {
    auto module = shaders::module_text("photo");
    if (!module) return std::unexpected(module.error());
    auto prog = scene_program("photo mask", *module, "vs_mask", "fs_mask", samples);
    if (!prog) return std::unexpected(prog.error());
    p.mask.label = "photo mask";
    p.mask.program = std::move(*prog);
    auto draw = scene_program("photo", *module, "vs", "fs", samples);
    if (!draw) return std::unexpected(draw.error());
    p.draw.label = "photo";
    p.draw.program = std::move(*draw);
    p.draw.depth = gpu::DepthTest::GreaterEqual;
    p.draw.depth_write = true;
    auto shadow = scene_program("photo shadow", *module, "vs_shadow", "fs_shadow", samples);
    if (!shadow) return std::unexpected(shadow.error());
    p.shadow.label = "photo shadow";
    p.shadow.program = std::move(*shadow);
    shadow_pipeline_state(p.shadow);
    auto fast = scene_program("photo shadow fast", *module, "vs_shadow_depth", "", samples);
    if (!fast) return std::unexpected(fast.error());
    p.shadow_fast.label = "photo shadow fast";
    p.shadow_fast.program = std::move(*fast);
    shadow_pipeline_state(p.shadow_fast);
    p.sampler = photo_sampler;
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 2, 12}};
    p.layout = gpu::make_vertex_layout("photo vertex", attrs);
    // The normal with the building tag: four signed bytes read as -1..1.
    glEnableVertexArrayAttrib(p.layout.get(), 2);
    glVertexArrayAttribFormat(p.layout.get(), 2, 4, GL_BYTE, GL_TRUE, 20);
    glVertexArrayAttribBinding(p.layout.get(), 2, 0);
    auto skin = scene_program("skin", *module, "vs_skin", "fs_skin", samples);
    if (!skin) return std::unexpected(skin.error());
    p.skin.label = "skin";
    p.skin.program = std::move(*skin);
    p.skin.depth = gpu::DepthTest::GreaterEqual;
    p.skin.depth_write = true;
    const gpu::VertexAttr skin_attrs[] = {{0, 3, 0}, {1, 2, 12}};
    p.skin_layout = gpu::make_vertex_layout("skin vertex", skin_attrs);
    glEnableVertexArrayAttrib(p.skin_layout.get(), 2);
    glVertexArrayAttribFormat(p.skin_layout.get(), 2, 4, GL_BYTE, GL_TRUE, 20);
    glVertexArrayAttribBinding(p.skin_layout.get(), 2, 0);
    glEnableVertexArrayAttrib(p.skin_layout.get(), 3);
    glVertexArrayAttribIFormat(p.skin_layout.get(), 3, 1, GL_UNSIGNED_INT, 24);
    glVertexArrayAttribBinding(p.skin_layout.get(), 3, 0);
    p.slots = gpu::make_buffer("skin slots", max_skin_slots * sizeof(SkinSlot));
    p.tiles = gpu::make_buffer("photo tiles", max_photo_draws * photo_stride);
    p.staging.assign(max_photo_draws * photo_stride, 0);
    return {};
}

void upload_photo_frame(PhotoPass& p, std::span<const PhotoDraw> draws) {
    std::size_t n = std::min(draws.size(), max_photo_draws);
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) std::memcpy(p.staging.data() + i * photo_stride, &draws[i].u, sizeof(PhotoTileUniform));
    (void)gpu::write_buffer(p.tiles, 0, std::span(p.staging.data(), (n - 1) * photo_stride + sizeof(PhotoTileUniform)));
}

bool ensure_photo_mask(PhotoPass& p) {
    if (p.mask_texture.id() != 0) return false;
    p.mask_texture = gpu::make_texture({"photo mask", gpu::Dim::D2, gpu::Format::Rgba16F, photo_mask_side, photo_mask_side, 1, 1, 1});
    return true;
}

void draw_photo_mask(const PhotoPass& p, std::span<const PhotoDraw> draws) {
    std::size_t n = std::min(draws.size(), max_photo_draws);
    if (n == 0) return;
    gpu::use(p.mask);
    glColorMaski(0, GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);  // red; green is our water's height
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoDraw& d = draws[i];
        if (!d.mesh || d.mesh->index_count == 0) continue;
        gpu::bind_uniform(1, 0, p.tiles.id(), i * photo_stride, sizeof(PhotoTileUniform));
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), sizeof(PhotoVertex), d.mesh->indices.id());
        gpu::draw_indexed(0, d.mesh->index_count);
    }
    glBindVertexArray(0);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void draw_photo_tiles(const PhotoPass& p, std::span<const PhotoDraw> draws) {
    std::size_t n = std::min(draws.size(), max_photo_draws);
    if (n == 0) return;
    gpu::use(p.draw);
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoDraw& d = draws[i];
        if (!d.mesh || d.mesh->index_count == 0 || d.mesh->photo.id() == 0) continue;
        gpu::BindEntry e;
        e.binding = 1;
        e.object = d.mesh->photo.id();
        e.sampler = p.sampler;
        gpu::bind(gpu::BindGroup{"photo", 1, {e}});
        gpu::bind_uniform(1, 0, p.tiles.id(), i * photo_stride, sizeof(PhotoTileUniform));
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), sizeof(PhotoVertex), d.mesh->indices.id());
        gpu::draw_indexed(0, d.mesh->index_count);
    }
    glBindVertexArray(0);
}

std::shared_ptr<SkinChunkGpu> make_skin_chunk(std::span<const std::uint8_t> vertices) {
    auto c = std::make_shared<SkinChunkGpu>();
    c->vertices = gpu::make_buffer("skin", vertices.size(), vertices);
    c->vertex_count = static_cast<std::uint32_t>(vertices.size() / 28);
    return c;
}

void write_skin_chunk(SkinChunkGpu& c, std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (offset + bytes.size() > std::size_t{c.vertex_count} * 28) return;
    (void)gpu::write_buffer(c.vertices, offset, bytes);
}

void upload_skin_slots(PhotoPass& p, std::span<const SkinSlot> slots) {
    p.slots_uploaded = std::min(slots.size(), max_skin_slots);
    if (p.slots_uploaded == 0) return;
    (void)gpu::write_buffer(p.slots, 0, std::span(reinterpret_cast<const std::uint8_t*>(slots.data()),
                                                  p.slots_uploaded * sizeof(SkinSlot)));
}

void draw_skins(const PhotoPass& p, std::span<const SkinDraw> draws) {
    bool used = false;
    for (const SkinDraw& d : draws) {
        if (!d.chunk || d.chunk->vertex_count == 0 || !d.photo || d.photo->photo.id() == 0) continue;
        if (d.first_slot >= p.slots_uploaded) continue;
        if (!used) gpu::use(p.skin), used = true;
        const std::size_t offset = std::size_t{d.first_slot} * sizeof(SkinSlot);
        const std::size_t size = std::min(skin_slot_window, p.slots_uploaded * sizeof(SkinSlot) - offset);
        gpu::BindEntry t;
        t.binding = 1;
        t.object = d.photo->photo.id();
        t.sampler = p.sampler;
        gpu::BindEntry sl;
        sl.kind = gpu::BindEntry::Kind::Storage;
        sl.binding = 2;
        sl.object = p.slots.id();
        sl.offset = offset;
        sl.size = size;
        gpu::bind(gpu::BindGroup{"skin", 1, {t, sl}});
        glBindVertexArray(p.skin_layout.get());
        glVertexArrayVertexBuffer(p.skin_layout.get(), 0, d.chunk->vertices.id(), 0, 28);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.chunk->vertex_count));
        gpu::pace_draws(d.chunk->vertex_count / 3);
    }
    if (used) glBindVertexArray(0);
}

namespace {

// Row r of a column-major matrix applied to (p, 1), and the length of the row's first three.
float row_at(const Mat4& m, int r, const std::array<double, 3>& p) {
    return static_cast<float>(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
}
float row_len(const Mat4& m, int r) { return std::sqrt(m[r] * m[r] + m[4 + r] * m[4 + r] + m[8 + r] * m[8 + r]); }

}  // namespace

PhotoShadowCount draw_photo_shadows(const PhotoPass& p, std::span<const PhotoDraw> draws, const Globals& g,
                                    std::span<const Mat4> cascades, std::uint32_t k) {
    PhotoShadowCount out;
    const std::size_t n = std::min(draws.size(), max_photo_draws);
    // Flat photographs hold their shadows already; without a mask the zone is unknown.
    if (n == 0 || !(g.photo[2] > 0) || !(g.photo_sun[3] >= 0) || k >= cascades.size()) return out;
    const std::array<double, 3> planet{g.planet[0], g.planet[1], g.planet[2]};
    const std::array<double, 3> zc{g.photo_c[0], g.photo_c[1], g.photo_c[2]};
    std::array<double, 3> up{zc[0] - planet[0], zc[1] - planet[1], zc[2] - planet[2]};
    const double ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (double& c : up) c = ul > 0 ? c / ul : 0;
    const double inner = g.photo[0] - g.photo[1] / 2;
    const int cuts = std::clamp(static_cast<int>(g.photo[3]), 0, 16);
    const gpu::Pipeline* current = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoDraw& d = draws[i];
        if (!d.mesh || d.mesh->index_count == 0 || d.u.lod[0] < 0.5f) continue;
        const std::array<double, 3> o{d.u.offset[0], d.u.offset[1], d.u.offset[2]};
        const float r = d.mesh->radius;
        // 1. Outside the cascade's square.
        const Mat4& m = cascades[k];
        if (std::fabs(row_at(m, 0, o)) > r * row_len(m, 0) + 1 || std::fabs(row_at(m, 1, o)) > r * row_len(m, 1) + 1) continue;
        // 2. Wholly inside the finer cascade, which has it already.
        if (k > 0) {
            const Mat4& q = cascades[k - 1];
            const float x = std::fabs(row_at(q, 0, o)) + r * row_len(q, 0), y = std::fabs(row_at(q, 1, o)) + r * row_len(q, 1);
            const float z = row_at(q, 2, o), zr = r * row_len(q, 2);
            if (x < 0.86f && y < 0.86f && z - zr > 0 && z + zr < 1) continue;
        }
        // 3. Beyond the middle of the band our own scenery casts.
        std::array<double, 3> q{o[0] - zc[0], o[1] - zc[1], o[2] - zc[2]};
        const double along = q[0] * up[0] + q[1] * up[1] + q[2] * up[2];
        for (int c = 0; c < 3; ++c) q[static_cast<std::size_t>(c)] -= along * up[static_cast<std::size_t>(c)];
        const double dist = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        if (dist - r > inner) continue;
        // 4. Wholly inside and clear of every cut: no fragment stage.
        bool near_cut = false;
        for (int c = 0; c < cuts && !near_cut; ++c) {
            const Vec4& f = g.cut[static_cast<std::size_t>(3 * c)];
            const double dx = o[0] - f[0], dy = o[1] - f[1], dz = o[2] - f[2];
            near_cut = std::sqrt(dx * dx + dy * dy + dz * dz) < r + f[3];
        }
        const gpu::Pipeline* want = dist + r < inner && !near_cut ? &p.shadow_fast : &p.shadow;
        if (want != current) {
            gpu::use(*want);
            current = want;
        }
        gpu::bind_uniform(1, 0, p.tiles.id(), i * photo_stride, sizeof(PhotoTileUniform));
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), sizeof(PhotoVertex), d.mesh->indices.id());
        gpu::draw_indexed(0, d.mesh->index_count);
        ++out.drawn;
        out.fast += want == &p.shadow_fast;
    }
    glBindVertexArray(0);
    return out;
}

}  // namespace vz::render
