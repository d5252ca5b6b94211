#include "render/photo.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include <epoxy/gl.h>

#include "render/scene.h"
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
    p.sampler = photo_sampler;
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 2, 12}};
    p.layout = gpu::make_vertex_layout("photo vertex", attrs);
    // The normal with the building tag: four signed bytes read as -1..1.
    glEnableVertexArrayAttrib(p.layout.get(), 2);
    glVertexArrayAttribFormat(p.layout.get(), 2, 4, GL_BYTE, GL_TRUE, 20);
    glVertexArrayAttribBinding(p.layout.get(), 2, 0);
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

}  // namespace vz::render
