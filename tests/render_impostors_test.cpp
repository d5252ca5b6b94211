// The far trees' pictures: their bounds, the bake into an 8 x 8 grid of views per species, and
// the hand-over between a tree's solid model and its impostor in a drawn frame.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "render/generated_cache.h"
#include "render/impostors.h"
#include "render/trees.h"
#include "render/view.h"
#include "trees/models.h"
#include "trees/placement.h"

using namespace vz;

namespace {
trees::TreeVertex vertex(float x, float y, float z, bool foliage, std::array<float, 3> drawn_in = {}) {
    trees::TreeVertex v;
    v.pos = {x, y, z};
    v.col = {0.2f, 0.4f, 0.1f, foliage ? 1.0f : 0.0f};
    v.aux = {drawn_in[0], drawn_in[1], drawn_in[2], 0.5f};
    return v;
}
}  // namespace

TEST(ImpostorBounds, HoldEveryPointTheBakeDraws) {
    struct Case {
        const char* what;
        std::vector<trees::TreeVertex> solid, cards;
        std::array<float, 4> expect;  // centre and radius
    };
    const Case cases[] = {
        {"no points", {}, {}, {0, 0, 0, 0.102f}},
        {"one point: the least radius", {vertex(1, 2, 3, false)}, {}, {1, 2, 3, 0.1f}},
        {"a trunk", {vertex(0, 0, 0, false), vertex(0, 4, 0, false)}, {}, {0, 2, 0, 2.04f}},
        // The foliage is pictured drawn in: its point moves by its offset, and the bark's does not.
        {"foliage drawn in", {vertex(0, 0, 0, false), vertex(0, 4, 0, true, {0, 2, 0}), vertex(0, 1, 0, false, {0, 9, 0})},
         {}, {0, 3, 0, 3.06f}},
        {"leaf cards beyond the crown", {vertex(0, 0, 0, false), vertex(0, 4, 0, false)}, {vertex(3, 2, 0, true)},
         {1.5f, 2, 0, 1.02f * std::sqrt(1.5f * 1.5f + 4.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render::ImpBound b = render::impostor_bound(c.solid, c.cards);
        EXPECT_NEAR(b.x, c.expect[0], 1e-5);
        EXPECT_NEAR(b.y, c.expect[1], 1e-5);
        EXPECT_NEAR(b.z, c.expect[2], 1e-5);
        EXPECT_NEAR(b.r, c.expect[3], 1e-4);
    }
}

class RenderImpostors : public test::RendererSuite {};

// Every picture of a species shows its tree inside its own cell: something covered in the
// middle, nothing on the cell's edge (the sphere fills 94 % of the width); bark (openness 0)
// shows somewhere under the foliage (openness above 0).
TEST_F(RenderImpostors, EachSpeciesPicturesFitTheirCellsWithBarkAndFoliage) {
    render::TreePass trees;
    ASSERT_TRUE(render::make_tree_pass(trees, 4));
    render::ImpostorPass imp;
    const std::uint32_t cell = 32;
    ASSERT_TRUE(render::bake_impostors(imp, trees, cell, 4));
    const std::uint32_t side = cell * render::imp_grid;
    std::vector<std::uint8_t> alb(std::size_t{side} * side * 4), nrm(alb.size());
    for (std::uint32_t s : {0u, 13u, 27u, 39u}) {
        SCOPED_TRACE(s);
        glGetTextureSubImage(imp.albedo.id(), 0, 0, 0, static_cast<GLint>(s), side, side, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             static_cast<GLsizei>(alb.size()), alb.data());
        glGetTextureSubImage(imp.normal.id(), 0, 0, 0, static_cast<GLint>(s), side, side, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             static_cast<GLsizei>(nrm.size()), nrm.data());
        int bark = 0, foliage = 0;
        for (std::uint32_t f = 0; f < render::imp_frames; ++f) {
            const std::uint32_t x0 = (f % 8) * cell, y0 = (f / 8) * cell;
            int covered = 0, edge = 0;
            for (std::uint32_t y = 0; y < cell; ++y)
                for (std::uint32_t x = 0; x < cell; ++x) {
                    const std::size_t i = (std::size_t{y0 + y} * side + x0 + x) * 4;
                    const bool on_edge = x == 0 || y == 0 || x == cell - 1 || y == cell - 1;
                    if (alb[i + 3] == 0) continue;
                    ++covered;
                    edge += on_edge;
                    if (alb[i + 3] == 255) (nrm[i + 3] == 0 ? bark : foliage) += 1;
                }
            EXPECT_GT(covered, static_cast<int>(cell * cell / 20)) << "picture " << f;
            EXPECT_EQ(edge, 0) << "picture " << f;
        }
        EXPECT_GT(bark, 0);
        EXPECT_GT(foliage, bark);
    }
}

// One tree 150 m ahead, drawn with a solid run, an impostor run or both: exactly one of them
// draws it (by the detail factor on the hand-over distance), and the two look alike.
TEST_F(RenderImpostors, ATreeIsDrawnByExactlyOneOfItsModelAndItsImpostor) {
    render::resize(*renderer);
    render::Globals g = render::initial_globals();
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = render::camera_at(0, 0, 450, 0, 0);
    vi.render_w = renderer->render_width;
    vi.render_h = renderer->render_height;
    render::fill_view(g, vi, prev);
    auto sun = render::sun_direction(10.0, 80);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.time[2] = 1;
    g.taa[2] = 0;

    // Species 0 stands on the local vertical 150 m ahead, its crown on the line of sight.
    const auto& cam = vi.camera;
    const double up_len = std::sqrt(cam.position[0] * cam.position[0] + cam.position[1] * cam.position[1] +
                                    cam.position[2] * cam.position[2]);
    const double size = 2.0;
    const trees::TreeModelMesh model = trees::build_tree_models(0, 0, 0);
    const double lift = render::impostor_bound(model.vertices, model.card_vertices).y * size;
    trees::TreePlacement place;
    place.trees = {trees::TreeInstance{}};
    place.species = {0};
    auto draw_of = [&](bool solid, bool impostor, float tree_size) {
        render::TreeDraw d;
        std::array<double, 3> base;
        for (int i = 0; i < 3; ++i) base[i] = cam.forward[i] * 150.0 - cam.position[i] / up_len * lift;
        d.offset = {static_cast<float>(base[0]), static_cast<float>(base[1]), static_cast<float>(base[2]), 0};
        auto owned = render::make_tree_tile([&] {
            trees::TreePlacement p = place;
            p.trees[0].size = tree_size;
            return p;
        }());
        d.tile = owned;
        if (solid) d.solid.push_back({render::tree_model(0, 0), 0, 1});
        if (impostor) d.solid.push_back({render::impostor_run(0), 0, 1});
        return d;
    };
    auto frame = [&](std::vector<render::TreeDraw> draws, float detail) {
        render::FrameInputs in;
        in.globals = g;
        in.globals.detail[1] = detail;
        in.trees = std::move(draws);
        in.has_geometry = true;
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto sky = frame({}, 1);
    struct Seen {
        int pixels = 0;
        double green = 0;  // mean green share of the tree's pixels
    };
    auto seen = [&](const std::vector<std::uint8_t>& img) {
        Seen s;
        double g_sum = 0;
        for (std::size_t i = 0; i < img.size(); i += 4) {
            int d = std::abs(img[i] - sky[i]) + std::abs(img[i + 1] - sky[i + 1]) + std::abs(img[i + 2] - sky[i + 2]);
            if (d < 40) continue;
            ++s.pixels;
            g_sum += static_cast<double>(img[i + 1]) / std::max(1, img[i] + img[i + 1] + img[i + 2]);
        }
        s.green = s.pixels ? g_sum / s.pixels : 0;
        return s;
    };
    struct Case {
        const char* what;
        bool solid, impostor;
        float detail, size;
        bool drawn;
    };
    const Case cases[] = {
        {"beyond the hand-over: the impostor", true, true, 1, 2, true},
        {"beyond the hand-over: no solid model", true, false, 1, 2, false},
        {"the hand-over ten times farther: the solid model", true, true, 10, 2, true},
        {"the hand-over ten times farther: no impostor", false, true, 10, 2, false},
        {"a tree of size 0", true, true, 1, 0, false},
    };
    // The software renderer bakes the pictures at the first frame that draws trees: that frame's
    // lists were made without impostors, so its far trees are drawn whole, not faded out for
    // pictures that are not there yet.
    // The bake is timed on its own, before that frame, and kept out of the frame's times. Pictures
    // an earlier run kept would be read in a moment: this frame bakes them.
    // Only the species drawn get their pictures: here every species but the last, one tree of
    // each on the same spot.
    const std::uint64_t drawn = render::all_imp_species >> 1;
    const bool none_yet = render::impostor_species(*renderer) == 0;
    if (!(render::impostor_species(*renderer) & 1)) {
        SCOPED_TRACE("before the bake: the far trees' models");
        if (const auto kept = render::generated::folder())
            for (std::uint32_t sp = 0; sp < render::imp_species; ++sp)
                std::filesystem::remove(*kept / ("tree impostors 64 species " + std::to_string(sp) + ".bin"));
        render::TreeDraw d = draw_of(true, false, 2);
        for (std::uint32_t sp = 1; sp + 1 < render::imp_species; ++sp) d.solid.push_back({render::tree_model(sp, 0), 0, 1});
        renderer->wait_gpu_seconds = renderer->encode_seconds = renderer->submit_seconds = renderer->bake_seconds = 0;
        std::vector<render::TreeDraw> draws;
        draws.push_back(std::move(d));
        EXPECT_GT(seen(frame(std::move(draws), 1)).pixels, 150);
        EXPECT_GT(renderer->bake_seconds, 0.0);
        EXPECT_LT(renderer->wait_gpu_seconds + renderer->encode_seconds, renderer->bake_seconds);
        if (none_yet) {
            EXPECT_EQ(render::impostor_species(*renderer), drawn);
        }
    }
    ASSERT_TRUE(render::impostor_species(*renderer) & 1);
    Seen as_impostor, as_solid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen s = seen(frame({draw_of(c.solid, c.impostor, c.size)}, c.detail));
        if (c.drawn) {
            EXPECT_GT(s.pixels, 150);
        } else {
            EXPECT_EQ(s.pixels, 0);
        }
        if (c.drawn && c.detail == 1) as_impostor = s;
        if (c.drawn && c.detail == 10) as_solid = s;
    }
    // The pictures stand for the model: about its outline and its colour.
    ASSERT_GT(as_solid.pixels, 0);
    EXPECT_NEAR(static_cast<double>(as_impostor.pixels) / as_solid.pixels, 1.0, 0.4);
    EXPECT_NEAR(as_impostor.green, as_solid.green, 0.06);
}

// Species taken a few at a time, as a software rasteriser takes them when their trees first come
// into view: each gets its layer as it comes, the arrays grow by a few layers at a time, and
// every level of every species' pictures is what one bake of them all makes.
TEST_F(RenderImpostors, SpeciesTakenAFewAtATimeHaveThePicturesOfOneWholeBake) {
    render::TreePass trees;
    ASSERT_TRUE(render::make_tree_pass(trees, 4));
    const std::uint32_t cell = 16, side = cell * render::imp_grid;
    render::ImpostorPass whole, stepwise;
    ASSERT_TRUE(render::bake_impostors(whole, trees, cell, 4));
    EXPECT_EQ(whole.layers, render::imp_species);
    auto bit = [](std::uint32_t s) { return std::uint64_t{1} << s; };
    struct Step {
        std::uint64_t wanted;
        std::uint32_t layers;  // the arrays' layers after it
    };
    const Step steps[] = {{bit(9) | bit(3), 4}, {bit(3), 4}, {bit(1) | bit(39), 4}, {bit(20) | bit(3), 8}};
    for (const Step& st : steps) {
        ASSERT_TRUE(render::bake_impostors(stepwise, trees, cell, 4, {}, st.wanted));
        EXPECT_EQ(stepwise.layers, st.layers);
    }
    EXPECT_EQ(stepwise.species, bit(1) | bit(3) | bit(9) | bit(20) | bit(39));
    // In the order they came, by number within one call.
    EXPECT_EQ(stepwise.layer[3], 0);
    EXPECT_EQ(stepwise.layer[9], 1);
    EXPECT_EQ(stepwise.layer[1], 2);
    EXPECT_EQ(stepwise.layer[39], 3);
    EXPECT_EQ(stepwise.layer[20], 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    auto layer_texels = [&](const gpu::Texture& t, std::uint32_t level, std::uint32_t layer) {
        const std::uint32_t w = side >> level;
        std::vector<std::uint8_t> px(std::size_t{w} * w * 4);
        glGetTextureSubImage(t.id(), static_cast<GLint>(level), 0, 0, static_cast<GLint>(layer), static_cast<GLsizei>(w),
                             static_cast<GLsizei>(w), 1, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
        return px;
    };
    for (std::uint32_t s : {1u, 3u, 9u, 20u, 39u})
        for (std::uint32_t level = 0; (side >> level) >= 2 * render::imp_grid; ++level) {
            SCOPED_TRACE(testing::Message() << "species " << s << ", level " << level);
            EXPECT_EQ(layer_texels(stepwise.albedo, level, stepwise.layer[s]), layer_texels(whole.albedo, level, s));
            EXPECT_EQ(layer_texels(stepwise.normal, level, stepwise.layer[s]), layer_texels(whole.normal, level, s));
        }
}
