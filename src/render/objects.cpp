/*
 * Draws many placed copies of a set of models with instancing, once for the camera's view and once
 * for each of two shadow cascades. The models are joined into shared vertex and index lists with a
 * table of where each begins, and that table's order ties together the spheres, the coarse shadow
 * levels and the instance ranges. An instance list is cut to its nearest entries, grouped by
 * model, culled per pass and written to that pass's own region of one instance buffer. The calls
 * build on one another: make_object_pass, then upload_models, then upload_instances before the
 * draws that read its ranges.
 */
#include "render/objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include <epoxy/gl.h>

#include "render/clustering.h"
#include "render/meshes.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/shadows.h"

namespace vz::render {

namespace {


// The float's bits ordered as the floats themselves, NaNs last: a total order for sorting.
std::int32_t total_key(float f) {
    // Positive floats already order correctly as integers. Negative ones order backwards, so every
    // bit but the sign is flipped: -1 (0xbf800000) becomes 0xc07fffff and -2 (0xc0000000) becomes
    // 0xbfffffff, which is the smaller integer as it should be.
    auto b = std::bit_cast<std::int32_t>(f);
    return b < 0 ? static_cast<std::int32_t>(b ^ 0x7fffffff) : b;
}

}  // namespace

// Indices stay relative to their own model and the table's base vertex shifts them at the draw.
// Two models of 4 vertices and 6 indices, then 8 and 12, give the entries {0, 6, 0} and {6, 12,
// 4}.
PackedModels pack_models(std::span<const airmodels::ModelMesh> models, std::uint32_t coarse_models) {
    PackedModels p;
    std::size_t nv = 0, ni = 0;
    for (const auto& m : models) {
        nv += m.vertices.size();
        ni += m.indices.size();
    }
    p.vertices.reserve(nv);
    p.indices.reserve(ni);
    p.table.reserve(models.size());
    for (const auto& m : models) {
        // The entry is taken before the two inserts below, while the list sizes still equal this
        // model's starting offsets.
        p.table.push_back({static_cast<std::uint32_t>(p.indices.size()), static_cast<std::uint32_t>(m.indices.size()),
                           static_cast<std::uint32_t>(p.vertices.size())});
        p.vertices.insert(p.vertices.end(), m.vertices.begin(), m.vertices.end());
        p.indices.insert(p.indices.end(), m.indices.begin(), m.indices.end());
    }
    auto pos = [](const airmodels::SceneVertex& v) { return v.pos; };
    // Each level is built from the model's full triangles, not from the level before. It goes
    // after all the full index lists, so the table's offsets stay valid, and it draws with the
    // model's own base vertex.
    auto shadow_levels = [&](std::size_t i) {
        std::vector<CoarseEntry> out;
        const auto& m = models[i];
        std::size_t last = m.indices.size();
        for (const float cell : instance_cells) {
            // A depth map sees only where the surfaces lie: the vertices of a cube all meet.
            std::vector<std::uint32_t> c =
                cluster_triangles(std::span(m.vertices), std::span(m.indices), 0, static_cast<std::uint32_t>(m.indices.size()),
                                  cell, pos, [](const airmodels::SceneVertex&) { return std::uint64_t{0}; });
            // A level must drop at least a quarter of the indices of the last one kept: after 1200
            // indices, 900 is kept and 903 is passed over. A skipped level leaves `last` alone, so
            // the next cell size is measured against the same one.
            if (c.empty() || c.size() * 4 > last * 3) continue;
            out.push_back({static_cast<std::uint32_t>(p.indices.size()), static_cast<std::uint32_t>(c.size()), cell});
            p.indices.insert(p.indices.end(), c.begin(), c.end());
            last = c.size();
        }
        return out;
    };
    // Models from `coarse_models` on keep an empty list, which makes them cast shadows at full
    // detail.
    p.shadow_coarse.resize(models.size());
    for (std::size_t i = 0; i < models.size() && i < coarse_models; ++i) p.shadow_coarse[i] = shadow_levels(i);
    return p;
}

// Returns 0 for the full model or 1 + i for coarse level i, the last level whose cell, scaled as
// the instance is, fits in a texel. With cells 0.5 and 1, scale 2 and texel 1.5, the scaled cells
// are 1 and 2, so the result is 1.
std::uint32_t instance_shadow_level(std::span<const CoarseEntry> levels, float scale, float texel_m) {
    std::uint32_t level = 0;
    // Written as negations so that a NaN also falls back to the full model.
    if (!(texel_m > 0) || !(scale > 0)) return level;
    for (std::uint32_t i = 0; i < levels.size(); ++i)
        if (levels[i].cell * scale <= texel_m) level = i + 1;
    return level;
}

// Keeps the nearest instances and lays their records out model by model, with ranges[m] as the
// half-open run of model m.
InstanceBatch batch_instances(std::span<const ObjectInstance> list, std::size_t model_count) {
    InstanceBatch b;
    b.ranges.assign(model_count, {0, 0});
    // Past this point there is at least one model, so `model_count - 1` below cannot wrap.
    if (model_count == 0 || list.empty()) return b;
    std::vector<std::pair<std::int32_t, std::uint32_t>> order(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i].rows;
        // The fourth column of the rows is the translation, so this is the squared distance from
        // the origin the instances are placed around.
        const float d2 = r[0][3] * r[0][3] + r[1][3] * r[1][3] + r[2][3] * r[2][3];
        order[i] = {total_key(d2), static_cast<std::uint32_t>(i)};
    }
    // Nearest first; equal distances keep the list's order, so the cut is the same every run.
    const std::size_t keep = std::min(order.size(), max_instances);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end());
    order.resize(keep);
    // A kind past the table is drawn as the last model. Counting and placing must both use this
    // mapping, or the records would overrun their ranges.
    auto model_of = [&](std::uint32_t i) { return std::min<std::size_t>(list[i].kind, model_count - 1); };
    std::vector<std::uint32_t> counts(model_count, 0);
    for (const auto& [key, i] : order) ++counts[model_of(i)];
    std::uint32_t start = 0;
    for (std::size_t m = 0; m < model_count; ++m) {
        // Each range starts out empty and its end serves as the write cursor below. Counts of 2, 0
        // and 3 give starts 0, 2, 2 and finish as {0, 2}, {2, 2}, {2, 5}.
        b.ranges[m] = {start, start};
        start += counts[m];
    }
    b.records.resize(keep);
    for (const auto& [key, i] : order) {
        auto& range = b.ranges[model_of(i)];
        const ObjectInstance& o = list[i];
        // Walking `order` from the front leaves each model's records nearest first.
        b.records[range.second++] = {o.rows, o.tint, o.ext};
    }
    return b;
}

// Two passes over the vertices a model's indices reach: the first finds the box, the second the
// farthest vertex from its middle. The result has one sphere per table entry, in the same order.
std::vector<std::array<float, 4>> model_spheres(const PackedModels& models) {
    std::vector<std::array<float, 4>> out;
    out.reserve(models.table.size());
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const DrawEntry& e : models.table) {
        std::array<float, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
        auto each = [&](auto&& f) {
            for (std::uint32_t i = e.first_index; i < e.first_index + e.index_count && i < models.indices.size(); ++i) {
                const std::size_t v = std::size_t{e.base_vertex} + models.indices[i];
                if (v < models.vertices.size()) f(models.vertices[v].pos);
            }
        };
        each([&](const airmodels::F3& q) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], q[k]);
                hi[k] = std::max(hi[k], q[k]);
            }
        });
        // No vertex was visited, so the box is still inside out. The zero radius tells
        // instances_within that there is no sphere to test.
        if (!(lo[0] <= hi[0])) {
            out.push_back({0, 0, 0, 0});
            continue;
        }
        const std::array<float, 3> c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        float r2 = 0;
        each([&](const airmodels::F3& q) {
            const float dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
            r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
        });
        out.push_back({c[0], c[1], c[2], std::sqrt(r2)});
    }
    return out;
}

namespace {
// The largest scale of a transform's axes.
float largest_axis(const Mat4& a) {
    // Each axis is a column of the column-major matrix, starting at element 0, 4 or 8.
    auto axis = [&](int i) { return std::sqrt(a[i] * a[i] + a[i + 1] * a[i + 1] + a[i + 2] * a[i + 2]); };
    return std::max({axis(0), axis(4), axis(8)});
}
// A model's sphere placed by a transform: its centre moved, its radius times the largest axis.
std::array<float, 4> placed_sphere(const Mat4& a, const std::array<float, 4>& s) {
    return {a[0] * s[0] + a[4] * s[1] + a[8] * s[2] + a[12], a[1] * s[0] + a[5] * s[1] + a[9] * s[2] + a[13],
            a[2] * s[0] + a[6] * s[1] + a[10] * s[2] + a[14], s[3] * largest_axis(a)};
}
// The rows of an instance's 3 x 4 transform as a column-major matrix.
Mat4 transform_of(const GpuInstance& g) {
    return {g.rows[0][0], g.rows[1][0], g.rows[2][0], 0, g.rows[0][1], g.rows[1][1], g.rows[2][1], 0,
            g.rows[0][2], g.rows[1][2], g.rows[2][2], 0, g.rows[0][3], g.rows[1][3], g.rows[2][3], 1};
}
}  // namespace

// Filters a batch into a new one, keeping the order and one range per model, even an empty one, so
// that model indices still match the table. With `first_core` null, the test against the side
// planes is the whole filter.
InstanceBatch instances_within(const InstanceBatch& b, std::span<const std::array<float, 4>> spheres,
                               const std::array<std::array<float, 4>, 4>& planes, const Mat4* first_core) {
    InstanceBatch out;
    out.ranges.assign(b.ranges.size(), {0, 0});
    out.records.reserve(b.records.size());
    for (std::size_t m = 0; m < b.ranges.size(); ++m) {
        const auto [start, end] = b.ranges[m];
        const auto from = static_cast<std::uint32_t>(out.records.size());
        // An empty model draws nothing anyway; one without a sphere is kept whole.
        const bool test = m < spheres.size() && spheres[m][3] > 0;
        for (std::uint32_t i = start; i < end && i < b.records.size(); ++i) {
            const GpuInstance& g = b.records[i];
            if (test) {
                const Mat4 at = transform_of(g);
                if (!sphere_in_view(planes, at, spheres[m])) continue;
                if (first_core && within_first_core(*first_core, placed_sphere(at, spheres[m]))) continue;
            }
            out.records.push_back(g);
        }
        // Dropped records close up, so the range is rebuilt from the output's size before and
        // after this model.
        out.ranges[m] = {from, static_cast<std::uint32_t>(out.records.size())};
    }
    return out;
}

// Builds the camera and shadow pipelines from one shader module, then the vertex layout and the
// instance buffer. An error returns at once, leaving what was already set in `p`.
std::expected<void, std::string> make_object_pass(ObjectPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("inst");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    struct Spec {
        gpu::Pipeline* out;
        const char* label;
        const char* vs;
        const char* fs;
    };
    for (const Spec& s : {Spec{&p.inst, "inst", "vs", "fs"}, Spec{&p.inst_shadow, "inst shadow", "vs_shadow", ""}}) {
        auto prog = scene_program(s.label, text, s.vs, s.fs, samples);
        if (!prog) return std::unexpected(prog.error());
        gpu::Pipeline& o = *s.out;
        o.label = s.label;
        o.program = std::move(*prog);
        o.depth_write = true;
        // An empty fragment entry marks the shadow pipeline.
        if (s.fs[0] == '\0') {
            shadow_pipeline_state(o);
        } else {
            // The greater depth wins, so nearer surfaces must carry larger depth values.
            o.depth = gpu::DepthTest::Greater;
        }
    }
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 3, 12}, {2, 4, 24}};
    p.layout = gpu::make_vertex_layout("SceneVertex", attrs);
    const GLuint vao = p.layout.get();
    for (GLuint k = 0; k < 5; ++k) {  // m0, m1, m2, tint, ext: one per instance
        glEnableVertexArrayAttrib(vao, 3 + k);
        // Binding 1 reads a GpuInstance as five vec4s 16 bytes apart at locations 3 to 7, with
        // tint at byte 48 and ext at 64. The record's layout, these offsets and the shader's
        // inputs have to change together.
        glVertexArrayAttribFormat(vao, 3 + k, 4, GL_FLOAT, GL_FALSE, 16 * k);
        glVertexArrayAttribBinding(vao, 3 + k, 1);
    }
    // Binding 1 steps once per instance instead of once per vertex.
    glVertexArrayBindingDivisor(vao, 1, 1);
    p.instances = gpu::make_buffer("instances", instance_passes * max_instances * sizeof(GpuInstance));
    return {};
}

// Needs the layout and instance buffer from make_object_pass, since both are attached here.
void upload_models(ObjectPass& p, const PackedModels& models) {
    // Stands in for empty lists, so the vertex array has real buffers to point at; `has_models`
    // keeps them from being drawn.
    const std::uint8_t placeholder[64] = {};
    p.vertices = models.vertices.empty() ? gpu::make_buffer("object models", 64, placeholder)
                                         : gpu::make_buffer("object models", models.vertices.size() * sizeof(airmodels::SceneVertex),
                                                            bytes_of(models.vertices));
    p.indices = models.indices.empty() ? gpu::make_buffer("object indices", 64, placeholder)
                                       : gpu::make_buffer("object indices", models.indices.size() * 4, bytes_of(models.indices));
    p.table = models.table;
    p.shadow_coarse = models.shadow_coarse;
    // Gives each table entry a list of levels, even if the packed models came with fewer.
    p.shadow_coarse.resize(p.table.size());
    p.spheres = model_spheres(models);
    p.has_models = !models.table.empty();
    const GLuint vao = p.layout.get();
    // The vertex array refers to buffers by id, so it must be pointed at the new ones after each
    // upload.
    glVertexArrayVertexBuffer(vao, 0, p.vertices.id(), 0, sizeof(airmodels::SceneVertex));
    glVertexArrayVertexBuffer(vao, 1, p.instances.id(), 0, sizeof(GpuInstance));
    glVertexArrayElementBuffer(vao, p.indices.id());
}

void upload_instances(ObjectPass& p, std::span<const ObjectInstance> list, const std::array<float, 16>& view_proj,
                      std::span<const std::array<float, 16>, 2> cascades, bool first_deep,
                      std::array<float, 2> texels) {
    // Cleared before the early return, so an empty list draws nothing rather than the previous
    // instances.
    for (auto& r : p.ranges) r.clear();
    for (auto& l : p.shadow_levels) l.clear();
    if (!p.has_models || list.empty()) return;
    const InstanceBatch all = batch_instances(list, p.table.size());
    // Pass 0 is the camera and pass 1 + c is cascade c; draw_instances picks its ranges by the
    // same rule.
    const std::array<Mat4, instance_passes> views = {view_proj, cascades[0], cascades[1]};
    for (std::size_t k = 0; k < instance_passes; ++k) {
        // For the second cascade, when `first_deep` is set, instances that within_first_core
        // accepts for the first cascade are left out too.
        InstanceBatch b = instances_within(all, p.spheres, side_planes(views[k]), k == 2 && first_deep ? &cascades[0] : nullptr);
        if (k > 0) {
            // One level per model in a cascade: the one its largest-scaled instance allows.
            auto& levels = p.shadow_levels[k - 1];
            levels.assign(b.ranges.size(), 0);
            for (std::size_t m = 0; m < b.ranges.size() && m < p.shadow_coarse.size(); ++m) {
                // Stays 0 for a model with no instance left in this cascade, which selects level
                // 0.
                float scale = 0;
                for (std::uint32_t i = b.ranges[m].first; i < b.ranges[m].second; ++i)
                    scale = std::max(scale, largest_axis(transform_of(b.records[i])));
                levels[m] = instance_shadow_level(p.shadow_coarse[m], scale, texels[k - 1]);
            }
        }
        // Each pass has a whole batch's room in the buffer.
        const auto base = static_cast<std::uint32_t>(k * max_instances);
        if (!b.records.empty())
            (void)gpu::write_buffer(p.instances, base * sizeof(GpuInstance), bytes_of(b.records));
        // The ranges become positions in the whole buffer, pass 2 starting at 2 * max_instances.
        // This has to follow the scale loop above, which indexes `b.records` with the unshifted
        // ranges.
        for (auto& [start, end] : b.ranges) {
            start += base;
            end += base;
        }
        p.ranges[k] = std::move(b.ranges);
    }
}

void draw_instances(const ObjectPass& p, bool shadow, std::uint32_t cascade) {
    if (shadow && cascade >= instance_passes - 1) return;
    const auto& ranges = p.ranges[shadow ? cascade + 1 : 0];
    if (ranges.empty()) return;
    gpu::use(shadow ? p.inst_shadow : p.inst);
    glBindVertexArray(p.layout.get());
    // Level 0 is the model itself, 1 + i its coarse level i.
    const auto& coarse = p.shadow_coarse;
    auto draw = [&](std::size_t m, std::uint32_t level, std::uint32_t start, std::uint32_t end) {
        const DrawEntry& e = p.table[m];
        std::uint32_t first = e.first_index, count = e.index_count;
        // A level without a matching list entry falls back to the full model.
        if (level > 0 && m < coarse.size() && level <= coarse[m].size()) {
            first = coarse[m][level - 1].first_index;
            count = coarse[m][level - 1].index_count;
        }
        if (end <= start || count == 0) return;
        // Coarse indices refer to the same vertices, so the base vertex is the same at each level.
        // `start` is the base instance, which makes binding 1 begin at this pass's records.
        gpu::draw_instanced(first, count, static_cast<std::int32_t>(e.base_vertex), start, end - start);
    };
    for (std::size_t m = 0; m < ranges.size() && m < p.table.size(); ++m) {
        const auto [start, end] = ranges[m];
        if (end <= start || p.table[m].index_count == 0) continue;
        // These models are still drawn in the camera's view.
        if (shadow && std::find(std::begin(unshadowed_models), std::end(unshadowed_models), m) != std::end(unshadowed_models))
            continue;
        if (shadow) {
            const auto& levels = p.shadow_levels[cascade];
            draw(m, m < levels.size() ? levels[m] : 0, start, end);
        } else {
            draw(m, 0, start, end);
        }
    }
    // The element buffer binding belongs to the bound vertex array, so unbinding it keeps later
    // index buffer binds from changing this layout.
    glBindVertexArray(0);
}

}  // namespace vz::render
