/*
 * Fills two texture arrays and a layer table with ground materials. make_ground_materials takes
 * all mip levels from a kept file or hands over to paint_ground_materials, which computes level 0,
 * builds the mips and stores the result. apply_ground_scans later overwrites single layers of
 * level 0 and rebuilds the mips through the same down pipeline. The calls issue GL commands
 * directly, so they need the context current.
 */
#include "render/ground_materials.h"

#include <algorithm>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "render/generated_cache.h"
#include "render/shaders.h"

namespace vz::render {

namespace {

// Metres per repeat, metres of relief and the scale of the second sample of layers 0..7.
constexpr Vec4 procedural_rows[8] = {{1, 0.05f, 1, 0}, {2, 0.06f, 4, 0},  {4, 0.45f, 4, 0},  {2, 0.03f, 3, 0},
                                     {2, 0.006f, 1, 0}, {2, 0.035f, 1, 0}, {1, 0.08f, 1, 0}, {2, 0.05f, 1, 0}};

// The image format has to agree with the Rgba8 storage of the arrays, since the compute passes
// write through this binding.
gpu::BindEntry image_entry(std::uint32_t binding, GLuint view) {
    gpu::BindEntry e;
    e.kind = gpu::BindEntry::Kind::Image;
    e.binding = binding;
    e.object = view;
    e.image_format = GL_RGBA8;
    e.image_write = true;
    return e;
}
gpu::BindEntry texture_entry(std::uint32_t binding, GLuint view) {
    gpu::BindEntry e;
    e.binding = binding;
    e.object = view;
    return e;
}

// The side goes into the compiled text, so a pipeline belongs to libraries of that one size.
// Compile and link errors are passed on to the caller.
std::expected<gpu::Pipeline, std::string> compute(std::string_view entry, std::uint32_t side) {
    const std::string text = shaders::compute_text("detail.glsl", side);
    auto cs = gpu::compile_shader(gpu::Stage::Compute, fmt::format("detail {}", entry),
                                  shaders::stage_source(text, entry, shaders::EntryKind::Compute, 1));
    if (!cs) return std::unexpected(cs.error());
    GLuint objs[1] = {cs->get()};
    auto prog = gpu::link_program(fmt::format("detail {}", entry), objs);
    if (!prog) return std::unexpected(prog.error());
    gpu::Pipeline p;
    p.label = std::string(entry);
    p.program = std::move(*prog);
    return p;
}

// Limiting the view to one level lets a pass read level i - 1 and write level i of the same
// texture without the two overlapping.
gpu::View level_view(const gpu::Texture& t, std::uint32_t level) {
    return gpu::make_view(t, gpu::Dim::D2Array, level, 1, 0, ground_layers);
}

}  // namespace

std::array<Vec4, 16> default_layer_table() {
    std::array<Vec4, 16> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = i < 8 ? procedural_rows[i] : Vec4{20, 0, 1, 0};
    return t;
}

// Counts halvings until nothing is left: 300 >> 8 is 1 and 300 >> 9 is 0, so a side of 300 has 9
// levels. A side of 0 still gives 1.
std::uint32_t mip_levels(std::uint32_t side) {
    std::uint32_t n = 1;
    while ((side >> n) > 0) ++n;
    return n;
}

void dispatch_groups(const gpu::Pipeline& p, std::vector<gpu::BindEntry> entries, std::uint32_t n) {
    glUseProgram(p.id());
    gpu::bind(gpu::BindGroup{"", 0, std::move(entries)});
    // A side of 1024 takes 128 x 128 groups and a side of 4 takes one, with one group in depth per
    // layer.
    glDispatchCompute(groups_for(n), groups_for(n), ground_layers);
    // The next pass may read these texels through a sampler or as an image, so both kinds of
    // access must wait for the writes.
    gpu::barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
}

void build_mips(GroundMaterials& m) {
    // Levels go upwards because each is made from the one before it, which the barrier in
    // dispatch_groups has made readable.
    for (const gpu::Texture* t : {&m.albedo, &m.normal})
        for (std::uint32_t i = 1; i < m.levels; ++i) {
            gpu::View src = level_view(*t, i - 1), dst = level_view(*t, i);
            dispatch_groups(m.down, {texture_entry(3, src.id()), image_entry(4, dst.id())}, std::max(m.side >> i, 1u));
        }
    glBindTextureUnit(3, 0);
    glBindImageTexture(4, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8);
}

namespace {
// Both arrays, every level, as one block: level by level, albedo before normal.
std::size_t library_bytes(const GroundMaterials& m) {
    std::size_t bytes = 0;
    for (std::uint32_t l = 0; l < m.levels; ++l) {
        const std::size_t s = std::max(m.side >> l, 1u);
        // Two arrays, 13 layers and 4 bytes a texel: a side of 2 gives 416 bytes for level 0 and
        // 104 for level 1, 520 in all.
        bytes += 2 * s * s * ground_layers * 4;
    }
    return bytes;
}
std::string library_name(const GroundMaterials& m) { return fmt::format("ground materials {}", m.side); }
// The texels are computed on the GPU, so the adapter is part of the key; the side is already in
// the name.
std::string library_key(const generated::Cache& cache) { return fmt::format("detail 1 {}", cache.adapter); }
// Loading and storing both walk the block through here, which keeps their offsets equal. For a
// side of 2 the albedo starts at 0 and 416, the normal at 208 and 468.
template <class F>
void each_level(const GroundMaterials& m, F&& f) {
    std::size_t at = 0;
    for (std::uint32_t l = 0; l < m.levels; ++l)
        for (const gpu::Texture* t : {&m.albedo, &m.normal}) {
            const std::uint32_t s = std::max(m.side >> l, 1u);
            const std::size_t n = std::size_t{s} * s * ground_layers * 4;
            f(*t, l, s, at, n);
            at += n;
        }
}
}  // namespace

std::expected<GroundMaterials, std::string> make_ground_materials(std::uint32_t side, const generated::Cache& cache, bool paint) {
    GroundMaterials m;
    m.side = side;
    m.levels = mip_levels(side);
    // The mip pass also serves the photo scans later; the two generators only a library that
    // is not kept.
    auto down = compute("down", side);
    if (!down) return std::unexpected(down.error());
    m.down = std::move(*down);
    m.albedo = gpu::make_texture({"ground albedo", gpu::Dim::D2Array, gpu::Format::Rgba8, side, side, ground_layers, m.levels, 1});
    m.normal = gpu::make_texture({"ground normal", gpu::Dim::D2Array, gpu::Format::Rgba8, side, side, ground_layers, m.levels, 1});
    m.table = default_layer_table();
    // Pixel store settings persist in the context, so tight packing is set here and not assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (cache.dir)
        if (auto data = generated::load(*cache.dir, library_name(m), library_key(cache), library_bytes(m))) {
            each_level(m, [&](const gpu::Texture& t, std::uint32_t l, std::uint32_t s, std::size_t at, std::size_t) {
                glTextureSubImage3D(t.id(), static_cast<GLint>(l), 0, 0, 0, static_cast<GLsizei>(s), static_cast<GLsizei>(s),
                                    static_cast<GLsizei>(ground_layers), GL_RGBA, GL_UNSIGNED_BYTE, data->data() + at);
            });
            // With the file loaded, gen and nrm stay empty and a later paint_ground_materials
            // returns at once.
            m.painted = true;
            return m;
        }
    if (paint)
        if (auto ok = paint_ground_materials(m, cache); !ok) return std::unexpected(ok.error());
    return m;
}

std::expected<void, std::string> paint_ground_materials(GroundMaterials& m, const generated::Cache& cache) {
    if (m.painted) return {};
    const std::uint32_t side = m.side;
    // Both generators are built before anything is dispatched, so a failure leaves the textures
    // untouched and painted false, and the call can be repeated.
    for (auto [out, entry] : {std::pair{&m.gen, "gen"}, std::pair{&m.nrm, "nrm"}}) {
        auto p = compute(entry, side);
        if (!p) return std::unexpected(p.error());
        *out = std::move(*p);
    }
    gpu::View alb0 = level_view(m.albedo, 0), nrm0 = level_view(m.normal, 0);
    dispatch_groups(m.gen, {image_entry(0, alb0.id())}, side);
    // The normals are derived from the albedo array's level 0, so this pass must follow gen.
    dispatch_groups(m.nrm, {texture_entry(1, alb0.id()), image_entry(2, nrm0.id())}, side);
    glBindTextureUnit(1, 0);
    glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8);
    glBindImageTexture(2, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8);
    build_mips(m);
    m.painted = true;
    if (cache.dir) {
        // The barriers after the dispatches cover shader reads; reading the texture back to memory
        // needs this one as well.
        gpu::barrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> data(library_bytes(m));
        each_level(m, [&](const gpu::Texture& t, std::uint32_t l, std::uint32_t, std::size_t at, std::size_t n) {
            glGetTextureImage(t.id(), static_cast<GLint>(l), GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(n), data.data() + at);
        });
        generated::store(*cache.dir, library_name(m), library_key(cache), data);
    }
    return {};
}

std::vector<std::uint8_t> shrink_rgba(std::span<const std::uint8_t> image, std::uint32_t side, std::uint32_t to) {
    // f is the width of the averaged block, 4 for 1024 to 256. The inner max avoids a division by
    // zero when to is 0, which yields an empty image.
    std::uint32_t f = std::max(side / std::max(to, 1u), 1u);
    std::vector<std::uint8_t> out(std::size_t{to} * to * 4);
    for (std::uint32_t y = 0; y < to; ++y)
        for (std::uint32_t x = 0; x < to; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (std::uint32_t j = 0; j < f; ++j)
                    for (std::uint32_t i = 0; i < f; ++i)
                        sum += image[(std::size_t{y * f + j} * side + x * f + i) * 4 + c];
                // Adding half the divisor rounds to nearest: four texels summing to 7 give (7 + 2)
                // / 4 = 2.
                out[(std::size_t{y} * to + x) * 4 + c] = static_cast<std::uint8_t>((sum + f * f / 2) / (f * f));
            }
    return out;
}

// Painting runs over all layers of level 0, so it has to come before the scans or it would
// overwrite them. The scans are not added to the kept library file.
std::expected<void, std::string> apply_ground_scans(GroundMaterials& m, std::span<const GroundScanUpload> scans) {
    if (scans.empty()) return {};
    const std::size_t bytes = std::size_t{ground_scan_side} * ground_scan_side * 4;
    std::string refused;
    bool any = false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (const GroundScanUpload& s : scans) {
        // The sizes are checked before the upload, which reads a full image from the pointer. A
        // refused scan does not stop the others; the last refusal is returned after the rest are
        // in place.
        if (s.layer >= ground_layers || s.albedo.size() != bytes || s.normal.size() != bytes) {
            refused = fmt::format("ground scan for layer {} refused ({} and {} bytes)", s.layer, s.albedo.size(), s.normal.size());
            continue;
        }
        auto write = [&](const gpu::Texture& t, const std::vector<std::uint8_t>& img) {
            std::vector<std::uint8_t> small;
            const std::uint8_t* data = img.data();
            if (m.side != ground_scan_side) {
                small = shrink_rgba(img, ground_scan_side, m.side);
                data = small.data();
            }
            glTextureSubImage3D(t.id(), 0, 0, 0, static_cast<GLint>(s.layer), static_cast<GLsizei>(m.side),
                                static_cast<GLsizei>(m.side), 1, GL_RGBA, GL_UNSIGNED_BYTE, data);
        };
        write(m.albedo, s.albedo);
        write(m.normal, s.normal);
        m.table[s.layer] = s.row;
        any = true;
    }
    // One rebuild serves all the scans, as build_mips covers every layer.
    if (any) build_mips(m);
    if (!refused.empty()) return std::unexpected(refused);
    return {};
}

}  // namespace vz::render
