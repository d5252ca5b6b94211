/*
 * Draws trees, undergrowth and loose trees as instanced meshes into the G-buffer and the shadow
 * cascades. Setup packs every model into one vertex and one index buffer, with a table of ranges
 * indexed by model number. Tiles keep their own instance buffers, while nearby plants and loose
 * trees are rewritten into two shared ones by `upload_trees`. That call also fills the uniform
 * records and the per-tile bases the draw functions read, so it must come before them with the
 * same draws in the same order. One vertex array serves every draw, and only its instance buffer
 * at binding 1 is swapped.
 */
#include "render/trees.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <epoxy/gl.h>

#include "render/impostors.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/shadows.h"
#include "trees/models.h"
#include "trees/placement.h"

namespace vz::render {

namespace {
constexpr std::size_t record_stride = 256;  // uniform buffer offset alignment


// Tile buffers hold `TreeInstance` and the near and loose buffers hold `PlantInstance`, yet both
// feed the same attributes 8 to 10. A change to one struct has to be made in the other and in the
// offsets given to the vertex array.
static_assert(sizeof(PlantInstance) == sizeof(trees::TreeInstance));

// One record holds two four-float vectors, 32 bytes, and starts on a 256-byte boundary. `lod`
// tells the solid draws (1, 1, 0, 0) from the card draws (0, 1, 1, 0).
struct TreeTileUniform {
    std::array<float, 4> offset{}, lod{};
};
// The loose trees' two records (solid, cards) follow the tiles': offset 0 with w = 1, which
// tells the shaders their feet are relative to the camera and that they keep one model.
constexpr std::size_t loose_record = 2 * max_tree_tiles;
}  // namespace

// A counting sort by model, so that each model's loose trees form one contiguous run for one
// instanced draw. Trees past `max_loose_trees` are dropped, and a model number out of range is
// clamped to the last one. `start[m]` to `start[m + 1]` bounds the run of model m, and the last
// entry is the total.
LooseGroups group_loose_trees(std::span<const LooseTree> list) {
    LooseGroups g;
    const std::size_t n = std::min(list.size(), max_loose_trees);
    auto model_of = [](const LooseTree& t) { return std::min<std::size_t>(t.model, tree_models - 1); };
    // Counts go one slot up so that the running sum turns them into starts. For models 0, 2, 0 the
    // counts are 0, 2, 0, 1 and the sums 0, 2, 2, 3: model 0 has instances 0 and 1, model 1 none,
    // model 2 instance 2.
    for (std::size_t i = 0; i < n; ++i) ++g.start[model_of(list[i]) + 1];
    for (std::size_t m = 1; m < g.start.size(); ++m) g.start[m] += g.start[m - 1];
    // The write positions are a copy, since `start` itself must survive as the run bounds. Trees
    // of one model keep their order in the list.
    std::array<std::uint32_t, tree_models> fill{};
    std::copy(g.start.begin(), g.start.end() - 1, fill.begin());
    g.instances.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.instances[fill[model_of(list[i])]++] = list[i].inst;
    return g;
}

// Counts the thresholds reached, so a distance exactly on one already takes the coarser level.
std::uint32_t tree_level(double d) {
    std::uint32_t l = 0;
    for (float e : trees::lod_distances)
        if (d >= e) ++l;
    return l;
}

// Stops at the first failure and returns its message, with the pipelines made until then already
// stored in `p`; the pass can be used only after success.
std::expected<void, std::string> make_tree_pass(TreePass& p, std::uint32_t samples) {
    auto module = shaders::module_text("trees");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    for (auto [out, label, vs, fs] : {std::tuple{&p.solid, "tree", "vs", "fs"}, std::tuple{&p.near_solid, "trees near", "vs_near", "fs_cut"},
                                      std::tuple{&p.cards, "leaf cards", "vs", "fs_card"}}) {
        auto prog = scene_program(label, text, vs, fs, samples);
        if (!prog) return std::unexpected(prog.error());
        out->label = label;
        out->program = std::move(*prog);
        // The larger depth value wins, so nearer surfaces must have the greater depth.
        out->depth = gpu::DepthTest::GreaterEqual;
        out->depth_write = true;
    }
    for (auto [out, label, vs] : {std::tuple{&p.shadow, "tree shadow", "vs_shadow"},
                                  std::tuple{&p.shadow_fixed, "tree shadow fixed", "vs_shadow_fixed"}}) {
        auto shadow = scene_program(label, text, vs, "", samples);
        if (!shadow) return std::unexpected(shadow.error());
        out->label = label;
        out->program = std::move(*shadow);
        shadow_pipeline_state(*out);
    }
    p.near = gpu::make_buffer("near plants", max_near_plants * sizeof(PlantInstance));
    p.loose = gpu::make_buffer("loose trees", max_loose_trees * sizeof(PlantInstance));
    // The offsets follow from tightly packed floats: 3 floats end at byte 12, 3 more at 24, then 4
    // each at 40 and 56.
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 3, 12}, {2, 4, 24}, {6, 4, 40}, {7, 4, 56}};
    p.layout = gpu::make_vertex_layout("TreeVertex", attrs);
    const GLuint vao = p.layout.get();
    // Per-instance attributes read from binding 1, apart from the model vertices at binding 0. The
    // format is set once here, so a draw needs to attach only another buffer.
    auto inst = [&](GLuint loc, GLint n, GLenum type, bool norm, GLuint off) {
        glEnableVertexArrayAttrib(vao, loc);
        glVertexArrayAttribFormat(vao, loc, n, type, norm ? GL_TRUE : GL_FALSE, off);
        glVertexArrayAttribBinding(vao, loc, 1);
    };
    inst(8, 4, GL_FLOAT, false, 0);
    inst(9, 4, GL_FLOAT, false, 16);
    // Normalised bytes reach the shader as 0 to 1, so 255 reads as 1.0.
    inst(10, 4, GL_UNSIGNED_BYTE, true, 32);
    // Binding 1 advances once per instance instead of once per vertex.
    glVertexArrayBindingDivisor(vao, 1, 1);

    // Every model, levels 0..4 then the leaf cards, each vertex told its level.
    std::vector<trees::TreeVertex> verts;
    std::vector<std::uint32_t> idx;
    // Indices stay relative to their own mesh; the stored vertex count becomes the base vertex
    // that the draw adds. The range must be recorded before the appends, while the sizes still
    // mark where this mesh begins.
    auto add = [&](std::size_t m, const std::vector<trees::TreeVertex>& v, const std::vector<std::uint32_t>& i) {
        p.table[m] = {static_cast<std::uint32_t>(idx.size()), static_cast<std::uint32_t>(i.size()),
                      static_cast<std::uint32_t>(verts.size())};
        verts.insert(verts.end(), v.begin(), v.end());
        idx.insert(idx.end(), i.begin(), i.end());
    };
    for (int k = 0; k < trees::plant_kinds; ++k)
        for (int v = 0; v < trees::variants; ++v) {
            // Six table slots per variant: the levels from slot 0 and the leaf cards in slot 5.
            // Kind 0, variant 1 has base 6, so its finest model is 6 and its cards are 11. The
            // draw code relies on this when it divides by 6 or adds 5.
            const std::size_t base = static_cast<std::size_t>(k * trees::variants + v) * 6;
            for (int l = 0; l < trees::levels; ++l) {
                trees::TreeModelMesh m = trees::build_tree_models(k, v, l);
                for (auto& tv : m.vertices) tv.uv[0] = static_cast<float>(l);
                add(base + l, m.vertices, m.indices);
                // Cards are taken from the finest level alone, so every variant has a single card
                // mesh.
                if (l == 0) add(base + 5, m.card_vertices, m.card_indices);
            }
        }
    if (auto ok = gpu::check_indices(idx, verts.size()); !ok) return std::unexpected(ok.error());
    p.vertices = gpu::make_buffer("tree models", verts.size() * sizeof(trees::TreeVertex), bytes_of(verts));
    p.indices = gpu::make_buffer("tree indices", idx.size() * 4, bytes_of(idx));
    glVertexArrayVertexBuffer(vao, 0, p.vertices.id(), 0, sizeof(trees::TreeVertex));
    glVertexArrayElementBuffer(vao, p.indices.id());
    // Two records for each possible tile, then the two of the loose trees.
    p.uniforms = gpu::make_buffer("tree tiles", (loose_record + 2) * record_stride);
    return {};
}

// An empty placement still gets a small buffer, so the tile has one to attach, while its count of
// 0 keeps any run from being drawn.
std::shared_ptr<const TreeTileGpu> make_tree_tile(const trees::TreePlacement& t) {
    auto g = std::make_shared<TreeTileGpu>();
    const std::uint8_t placeholder[64] = {};
    g->instances = t.trees.empty() ? gpu::make_buffer("tree instances", 64, placeholder)
                                   : gpu::make_buffer("tree instances", t.trees.size() * sizeof(trees::TreeInstance), bytes_of(t.trees));
    g->count = static_cast<std::uint32_t>(t.trees.size());
    return g;
}

// Sizes the buffer and sets the count but passes no instance data; the tile comes back non-const,
// unlike that of `make_tree_tile`.
std::shared_ptr<TreeTileGpu> make_deferred_tree_tile(const trees::TreePlacement& t) {
    auto g = std::make_shared<TreeTileGpu>();
    g->instances = gpu::deferred_buffer("tree instances", t.trees.size() * sizeof(trees::TreeInstance));
    g->count = static_cast<std::uint32_t>(t.trees.size());
    return g;
}

// Overwrites the fourth float (byte 12) of one instance in place, which the shader reads as the
// last component of attribute 8. The instance keeps its slot, so the other indices, the runs and
// the count stay valid. An index past the end is ignored.
void zero_tree(const TreeTileGpu& g, std::uint64_t index) {
    if (index >= g.count) return;
    const float zero = 0;
    glNamedBufferSubData(g.instances.id(), static_cast<GLintptr>(index * sizeof(trees::TreeInstance) + 12), 4, &zero);
}

// Draws beyond `max_tree_tiles` get no records, and the draw functions cut their lists at the same
// limit.
void upload_trees(TreePass& p, std::span<const TreeDraw> draws, std::span<const LooseTree> loose) {
    const std::size_t n = std::min(draws.size(), max_tree_tiles);
    // Cleared each time, so a tile without plants does not inherit last frame's run.
    p.near_base.assign(n, 0);
    p.near_count.assign(n, 0);
    LooseGroups groups = group_loose_trees(loose);
    // Stored even when there are no loose trees: the zero total is what makes the draw functions
    // skip them.
    p.loose_start = groups.start;
    if (!groups.instances.empty()) {
        TreeTileUniform u[2] = {{{0, 0, 0, 1}, {1, 1, 0, 0}}, {{0, 0, 0, 1}, {0, 1, 1, 0}}};
        // The last record is not padded to the stride, here and in the tiles' staging, so the
        // write ends with its data.
        std::vector<std::uint8_t> records(record_stride + sizeof u[1], 0);
        std::memcpy(records.data(), &u[0], sizeof u[0]);
        std::memcpy(records.data() + record_stride, &u[1], sizeof u[1]);
        (void)gpu::write_buffer(p.uniforms, loose_record * record_stride, records);
        (void)gpu::write_buffer(p.loose, 0, bytes_of(groups.instances));
    }
    // Has to come after the loose trees, which may exist without tiles, and before the staging
    // size, where 2 * n - 1 would wrap round for n = 0.
    if (n == 0) return;
    // Two records a tile: the solid models, then the cards.
    std::vector<std::uint8_t> staging((2 * n - 1) * record_stride + sizeof(TreeTileUniform), 0);
    std::vector<PlantInstance> plants;
    for (std::size_t i = 0; i < n; ++i) {
        TreeTileUniform u{draws[i].offset, {1, 1, 0, 0}};
        std::memcpy(staging.data() + 2 * i * record_stride, &u, sizeof u);
        u.lod = {0, 1, 1, 0};
        std::memcpy(staging.data() + (2 * i + 1) * record_stride, &u, sizeof u);
        const auto& mine = draws[i].plants;
        // Tiles share the near buffer first come, first served. The total never passes
        // `max_near_plants`, so the subtraction cannot wrap; once the buffer is full, later tiles
        // get a count of 0.
        const std::size_t fit = std::min(mine.size(), max_near_plants - plants.size());
        p.near_base[i] = static_cast<std::uint32_t>(plants.size());
        p.near_count[i] = static_cast<std::uint32_t>(fit);
        plants.insert(plants.end(), mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(fit));
    }
    (void)gpu::write_buffer(p.uniforms, 0, staging);
    if (!plants.empty()) (void)gpu::write_buffer(p.near, 0, bytes_of(plants));
}

namespace {
// A run of a species with pictures, beyond the hand-over distance, gives way to them.
bool hands_over(std::uint64_t hand_over, std::uint32_t model) { return model / 6 < imp_species && ((hand_over >> (model / 6)) & 1); }
// Skips models outside the table, empty runs and models without indices, such as a plant that has
// no cards. `first` is the first instance in the buffer now at binding 1.
void draw_run(const TreePass& p, std::uint32_t model, std::uint32_t first, std::uint32_t count) {
    if (model >= p.table.size() || count == 0) return;
    const TreeModelRange& e = p.table[model];
    if (e.index_count == 0) return;
    gpu::draw_instanced(e.first_index, e.index_count, static_cast<std::int32_t>(e.base_vertex), first, count);
}
// The near runs of draw i that lie within what the frame's near buffer holds, with the set
// pipeline; beyond the hand-over a tree with an impostor gives way to it (`pipe` null: the
// shadow pipeline, which has no hand-over).
void draw_plants(const TreePass& p, const gpu::Pipeline* pipe, std::size_t i, std::span<const TreeRunDraw> runs,
                 std::uint64_t hand_over) {
    // Also covers a draw list longer than the one last uploaded.
    if (i >= p.near_count.size() || p.near_count[i] == 0 || runs.empty()) return;
    glVertexArrayVertexBuffer(p.layout.get(), 1, p.near.id(), 0, sizeof(PlantInstance));
    for (const TreeRunDraw& r : runs) {
        // Runs count from the tile's own plant list, so the base is added and the length cut to
        // what was uploaded. With 100 plants held, a run of 20 from 90 draws 10, and one from 100
        // draws nothing.
        if (r.first >= p.near_count[i]) continue;
        if (pipe) glProgramUniform1i(pipe->id(), 0, hands_over(hand_over, r.model) ? 1 : 0);
        draw_run(p, r.model, p.near_base[i] + r.first, std::min(r.count, p.near_count[i] - r.first));
    }
}
// The loose trees with the set pipeline, one draw per model: the solid models, or (`cards`)
// each species' leaf cards with the instances of its finest model.
void draw_loose(const TreePass& p, const gpu::Pipeline* pipe, bool cards) {
    if (p.loose_start.back() == 0) return;
    gpu::bind_uniform(1, 2, p.uniforms.id(), (loose_record + (cards ? 1 : 0)) * record_stride, sizeof(TreeTileUniform));
    glVertexArrayVertexBuffer(p.layout.get(), 1, p.loose.id(), 0, sizeof(PlantInstance));
    // Loose trees never give way to impostors. The uniform keeps its value between draws, so it
    // must be reset after the tiles' runs.
    if (pipe) glProgramUniform1i(pipe->id(), 0, 0);
    for (std::size_t m = 0; m < tree_models; ++m) {
        const std::uint32_t count = p.loose_start[m + 1] - p.loose_start[m];
        // Cards hang on the finest model alone, so trees at a coarser level draw none. Model 12
        // takes its cards from slot 17 with the instances of run 12.
        if (count == 0 || (cards && m % 6 != 0)) continue;
        draw_run(p, static_cast<std::uint32_t>(cards ? m + 5 : m), p.loose_start[m], count);
    }
}
}  // namespace

// Bit s of `hand_over` stands for the six models from 6 * s: model 13 looks at bit 2.
void draw_trees(TreePass& p, std::span<const TreeDraw> draws, std::uint64_t hand_over) {
    const std::size_t n = std::min(draws.size(), max_tree_tiles);
    if (n == 0 && p.loose_start.back() == 0) return;
    glBindVertexArray(p.layout.get());
    // The solid models: the tiles' runs beyond the cards' range, then those within it with
    // their crowns cut, and the undergrowth near the camera; then the leaf cards of the trees
    // and plants near the camera.
    for (int sweep = 0; sweep < 3; ++sweep) {
        const gpu::Pipeline& pipe = sweep == 0 ? p.solid : sweep == 1 ? p.near_solid : p.cards;
        // Picks the tile's second record for cards, in the order `upload_trees` wrote them.
        const int record = sweep == 2 ? 1 : 0;
        gpu::use(pipe);
        glBindVertexArray(p.layout.get());
        for (std::size_t i = 0; i < n; ++i) {
            const TreeDraw& d = draws[i];
            if (!d.in_view) continue;
            gpu::bind_uniform(1, 2, p.uniforms.id(), (2 * i + record) * record_stride, sizeof(TreeTileUniform));
            if (d.tile) {
                glVertexArrayVertexBuffer(p.layout.get(), 1, d.tile->instances.id(), 0, sizeof(trees::TreeInstance));
                for (const TreeRunDraw& r : sweep == 2 ? d.cards : d.solid) {
                    // Solid runs are split between the first two sweeps by `cut`, so each is drawn
                    // once. A run reaching past the tile's instances is skipped whole, not
                    // shortened.
                    if ((sweep < 2 && r.cut != (sweep == 1)) || r.model >= p.table.size() || r.first + r.count > d.tile->count)
                        continue;
                    // Beyond the hand-over distance the species' impostor stands in for the tree,
                    // once its pictures are taken; until then (or when the bake failed) the trees
                    // stay whole at every distance.
                    glProgramUniform1i(pipe.id(), 0, hands_over(hand_over, r.model) ? 1 : 0);
                    draw_run(p, r.model, r.first, r.count);
                }
            }
            if (sweep == 1) draw_plants(p, &pipe, i, d.plant_solid, hand_over);
            if (sweep == 2) draw_plants(p, &pipe, i, d.plant_cards, hand_over);
        }
        // The middle sweep has no loose trees, as their solid models were already drawn whole in
        // the first.
        if (sweep != 1) draw_loose(p, &pipe, sweep == 2);
    }
    glBindVertexArray(0);
}

// Cascade 1 has its own vertex program; cascades 0 and 2 share the other.
const gpu::Pipeline& tree_shadow_pipeline(const TreePass& p, std::uint32_t cascade) {
    return cascade == 1 ? p.shadow_fixed : p.shadow;
}

// Unlike `draw_trees` this ignores `in_view`, since a tree outside the view can still cast a
// shadow into it.
void draw_tree_shadows(TreePass& p, std::span<const TreeDraw> draws, std::uint32_t cascade) {
    const std::size_t n = std::min(draws.size(), max_tree_tiles);
    if (cascade > 2 || (n == 0 && p.loose_start.back() == 0)) return;
    gpu::use(tree_shadow_pipeline(p, cascade));
    glBindVertexArray(p.layout.get());
    for (std::size_t i = 0; i < n; ++i) {
        const TreeDraw& d = draws[i];
        // Shadows use the tile's first record, the one for solid models.
        gpu::bind_uniform(1, 2, p.uniforms.id(), 2 * i * record_stride, sizeof(TreeTileUniform));
        if (d.tile) {
            glVertexArrayVertexBuffer(p.layout.get(), 1, d.tile->instances.id(), 0, sizeof(trees::TreeInstance));
            // Each bit of `cascades` admits one cascade: 5 (binary 101) draws the run in 0 and 2
            // but not in 1.
            for (const TreeShadowRun& r : d.shadow)
                if ((r.cascades >> cascade & 1) && r.first + r.count <= d.tile->count) draw_run(p, r.model, r.first, r.count);
        }
        // Undergrowth casts shadows in cascade 0 alone, and loose trees in 0 and 1.
        if (cascade == 0) draw_plants(p, nullptr, i, d.plant_solid, false);
    }
    if (cascade < 2) draw_loose(p, nullptr, false);
    glBindVertexArray(0);
}

}  // namespace vz::render
