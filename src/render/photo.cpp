#include "render/photo.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>

#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

std::expected<std::shared_ptr<const PhotoMeshGpu>, std::string> make_photo_mesh(std::span<const PhotoVertex> vertices,
                                                                                std::span<const std::uint32_t> indices) {
    if (auto ok = gpu::check_indices(indices, vertices.size()); !ok) return std::unexpected(ok.error());
    auto m = std::make_shared<PhotoMeshGpu>();
    m->vertices = gpu::make_buffer("photo vertices", vertices.size_bytes(),
                                   std::span(reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size_bytes()));
    m->indices = gpu::make_buffer("photo indices", indices.size_bytes(),
                                  std::span(reinterpret_cast<const std::uint8_t*>(indices.data()), indices.size_bytes()));
    m->index_count = static_cast<std::uint32_t>(indices.size());
    return std::shared_ptr<const PhotoMeshGpu>(std::move(m));
}

std::expected<void, std::string> make_photo_pass(PhotoPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("photo");
    if (!module) return std::unexpected(module.error());
    auto prog = scene_program("photo mask", *module, "vs_mask", "fs_mask", samples);
    if (!prog) return std::unexpected(prog.error());
    p.mask.label = "photo mask";
    p.mask.program = std::move(*prog);
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 2, 12}};
    p.layout = gpu::make_vertex_layout("photo vertex", attrs);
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

}  // namespace vz::render
