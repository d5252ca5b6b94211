// Aircraft paint and shaders: the uniform that places the pictures, cutting them into layers
// and their mip chains on small fixtures, the pictures the painted types carry, the choice of
// the flown type's own shader, the light single flown in its livery with its decals (a
// chase-view frame at the low preset), the windows, wells and inlets the shader cuts into
// closed skin, the dark inlets and deck insulation it paints on, and the gear down and up.
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/b747/mod.h"
#include "aircraft/c172/cabin.h"
#include "aircraft/c172/mod.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/dr400/cabin.h"
#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "airframe/model.h"
#include "gui/image.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/frame/render_handoff.h"
#include "plane/state.h"
#include "airframe/primitives.h"
#include "render/paint.h"
#include "render/shaders.h"
#include "render/scene.h"
#include "gl_fixture.h"
#include "kept_bakes.h"
#include "noon_flight.h"
#include "render/render.h"
#include "settings.h"

namespace {

using namespace vz;

render::Picture picture(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
    render::Picture p;
    p.width = w;
    p.height = h;
    p.rgba = std::move(rgba);
    return p;
}

TEST(RenderPaint, UniformPlacesThePicturesOnTheAirframe) {
    aircraft::Paint hornet;
    hornet.across = 13.2;
    hornet.fore_aft = 19.8;
    hornet.ahead = 0.4;
    hornet.below = 1.0;
    hornet.count = 3;
    hornet.relief = 1.0f;
    hornet.sheen = 0.25f;
    const std::array<float, 8> want = {13.2f, 19.8f, 10.3f, 5.6f, 3.0f, 1.0f, 0.25f, 0.0f};
    auto u = render::paint_uniform(&hornet);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(u[i], want[i]) << i;
    EXPECT_EQ(render::paint_uniform(nullptr), (std::array<float, 8>{}));
}

TEST(RenderPaint, MipLevelsAverageTwoByTwoBlocksClampedAtTheEdges) {
    // A 5 x 3 picture of one channel pattern (the other three channels follow it).
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            std::uint8_t v = static_cast<std::uint8_t>(10 * x + 100 * y);
            px.insert(px.end(), {v, static_cast<std::uint8_t>(255 - v), 1, static_cast<std::uint8_t>(x == 0 ? 0 : 255)});
        }
    EXPECT_EQ(render::mip_levels(5, 3), 3u);
    EXPECT_EQ(render::mip_levels(1024, 1536), 11u);
    EXPECT_EQ(render::mip_levels(1, 1), 1u);
    auto l1 = render::half_level(picture(5, 3, px));
    ASSERT_EQ(l1.width, 2u);
    ASSERT_EQ(l1.height, 1u);
    // Texel (0, 0): the block of columns 0, 1 and rows 0, 1: (0 + 10 + 100 + 110 + 2) / 4 = 55.
    EXPECT_EQ(l1.rgba[0], 55);
    EXPECT_EQ(l1.rgba[1], (255 + 245 + 155 + 145 + 2) / 4);
    EXPECT_EQ(l1.rgba[2], 1);
    EXPECT_EQ(l1.rgba[3], (0 + 255 + 0 + 255 + 2) / 4);  // alpha is averaged as stored
    // Texel (1, 0): columns 2, 3: (20 + 30 + 120 + 130 + 2) / 4 = 75 (column 4 is left over).
    EXPECT_EQ(l1.rgba[4], 75);
    auto l2 = render::half_level(l1);
    ASSERT_EQ(l2.width, 1u);
    ASSERT_EQ(l2.height, 1u);
    // Row 1 is past the last row: clamped to row 0, so the block is 55, 75, 55, 75.
    EXPECT_EQ(l2.rgba[0], (55 + 75 + 55 + 75 + 2) / 4);
    EXPECT_EQ(render::half_level(l2).width, 1u);
}

TEST(RenderPaint, ImportedLevelsAverageInLinearLightWeightedByAlpha) {
    // Black and white opaque, and two cut-out red texels that must lend no colour.
    const std::vector<std::uint8_t> px = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0};
    auto l = render::half_level_weighted(picture(2, 2, px));
    ASSERT_EQ(l.rgba.size(), 4u);
    // Half of full light is 188 in sRGB, on every channel: the red is not in it.
    EXPECT_EQ(l.rgba[0], 188);
    EXPECT_EQ(l.rgba[1], 188);
    EXPECT_EQ(l.rgba[2], 188);
    EXPECT_EQ(l.rgba[3], 128);
    // All transparent: the plain mean colour.
    auto clear = render::half_level_weighted(picture(2, 1, {255, 0, 0, 0, 0, 0, 255, 0}));
    EXPECT_EQ(clear.rgba, (std::vector<std::uint8_t>{188, 0, 188, 0}));
}

TEST(RenderPaint, PicturesAreCutSideBySideLeavingTheSpareColumns) {
    // 7 columns, 3 pictures: each 2 wide, column 6 unused; every pixel names its column.
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) px.insert(px.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255});
    auto cut = render::cut_pictures(picture(7, 2, px), 3);
    ASSERT_TRUE(cut) << cut.error();
    ASSERT_EQ(cut->size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto& p = (*cut)[i];
        ASSERT_EQ(p.width, 2u);
        ASSERT_EQ(p.height, 2u);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                EXPECT_EQ(p.rgba[(y * 2 + x) * 4], 2 * i + x) << i;
                EXPECT_EQ(p.rgba[(y * 2 + x) * 4 + 1], y) << i;
            }
    }
    auto wide = render::cut_pictures(picture(1321, 1, std::vector<std::uint8_t>(1321 * 4)), 3);
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)[0].width, 440u);
    EXPECT_FALSE(render::cut_pictures(picture(7, 2, px), 0));
    EXPECT_FALSE(render::cut_pictures(picture(2, 2, std::vector<std::uint8_t>(16)), 3));
}

TEST(RenderPaint, PaintedTypesCarryTheirPicturesAndTheOthersNone) {
    struct Case {
        const char* alias;
        std::uint32_t count;  // 0: no paint
        double across;
    };
    const Case cases[] = {{"c172", 0, 0},   {"dr400", 0, 0},     {"b747", 0, 0},  {"fa18", 3, 13.2}, {"f4", 4, 13.2},
                          {"f22", 4, 14.4}, {"starship", 0, 0}, {"concorde", 4, 44}, {"sr71", 4, 24}};
    for (const Case& c : cases) {
        const aircraft::Spec* s = aircraft::find_spec(c.alias);
        ASSERT_NE(s, nullptr) << c.alias;
        if (c.count == 0) {
            EXPECT_FALSE(s->paint) << c.alias;
            continue;
        }
        ASSERT_TRUE(s->paint) << c.alias;
        EXPECT_EQ(s->paint->count, c.count) << c.alias;
        EXPECT_DOUBLE_EQ(s->paint->across, c.across) << c.alias;
        EXPECT_NEAR(s->paint->across / s->paint->fore_aft, 1024.0 / 1536.0, 1e-9) << c.alias;
        // A JPEG of count pictures of 1024 x 1536: its start-of-frame holds the size.
        const auto& b = s->paint->picture;
        ASSERT_GT(b.size(), 4u);
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[1], 0xD8);
        std::size_t i = 2;
        int w = 0, h = 0;
        while (i + 9 < b.size()) {
            if (b[i] != 0xFF) break;
            std::uint8_t m = b[i + 1];
            std::size_t len = static_cast<std::size_t>(b[i + 2]) << 8 | b[i + 3];
            if (m == 0xC0 || m == 0xC2) {
                h = b[i + 5] << 8 | b[i + 6];
                w = b[i + 7] << 8 | b[i + 8];
                break;
            }
            i += 2 + len;
        }
        EXPECT_EQ(w, static_cast<int>(1024 * c.count)) << c.alias;
        EXPECT_EQ(h, 1536) << c.alias;
    }
}

TEST(RenderVariants, TheFirstRecordNotGlassChoosesTheKind) {
    auto rec = [](float kind, std::uint8_t glass) {
        render::ObjDraw d;
        d.glow[1] = kind;
        d.glass = glass;
        return d;
    };
    struct Case {
        const char* what;
        std::vector<render::ObjDraw> draws;
        std::optional<std::uint32_t> kind;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"only glass", {rec(2, 1), rec(3, 1)}, std::nullopt},
        {"glass skipped", {rec(2, 1), rec(8, 0), rec(3, 0)}, 8u},
        {"1.4 is the airliner", {rec(1.4f, 0)}, 1u},
        {"1.6 is the Hornet", {rec(1.6f, 0)}, 2u},
        {"negative", {rec(-3, 0)}, 0u},
        {"far too large", {rec(1e30f, 0)}, std::numeric_limits<std::uint32_t>::max()},
    };
    render::Scene scene;  // no meshes: no record brings textures of its own
    for (const Case& c : cases) {
        auto key = render::wanted_variant(scene, c.draws);
        EXPECT_EQ(key ? std::optional(key->kind) : std::nullopt, c.kind) << c.what;
        if (key) {
            EXPECT_FALSE(key->textures) << c.what;
        }
    }
    scene.paint_pictures = true;
    EXPECT_TRUE(render::wanted_variant(scene, std::vector{rec(2, 0)})->pictures);
    // A paint on its way: the variant with pictures when it brings some, as the variant it
    // draws with once they come.
    scene.paint_pictures = false;
    for (const std::uint32_t count : {3u, 0u}) {
        aircraft::Paint paint;
        paint.count = count;
        auto [out, in] = Channel<render::PaintResult>::make(1);
        scene.paint_pending = render::PendingPaint{&paint, std::move(in), {}, {}};
        EXPECT_EQ(render::wanted_variant(scene, std::vector{rec(2, 0)})->pictures, count > 0) << count << " pictures";
        scene.paint_pending.reset();
    }
}

TEST(RenderVariants, TextFixesTheKindAndLeavesTheInstrumentsOutOrPutsTheTypesScreensIn) {
    const std::string module = "a\nconst uint KIND = 99u;\nconst uint INSTR = 1u;\n#define VZ_SCREENS 99\nb const uint KIND = 99u;\n";
    EXPECT_EQ(render::variant_text(module, {2, true, true}),
              "a\nconst uint KIND = 2u;\nconst uint INSTR = 0u;\n#define VZ_SCREENS 99\nb const uint KIND = 2u;\n");
    EXPECT_EQ(render::variant_text(module, {1, true, true}, true),
              "a\nconst uint KIND = 1u;\nconst uint INSTR = 1u;\n#define VZ_SCREENS 1\nb const uint KIND = 1u;\n");
    EXPECT_EQ(render::variant_text("nothing to fix", {5, false, false}), "nothing to fix");
    // An aircraft without paint pictures or textures of its own reads none.
    const std::string reads = "const uint PICTURES = 1u;\nconst uint TEXTURES = 1u;\n";
    EXPECT_EQ(render::variant_text(reads, {0, true, true}), reads);
    EXPECT_EQ(render::variant_text(reads, {0, false, true}), "const uint PICTURES = 0u;\nconst uint TEXTURES = 1u;\n");
    EXPECT_EQ(render::variant_text(reads, {0, true, false}), "const uint PICTURES = 1u;\nconst uint TEXTURES = 0u;\n");
}

// A variant is compiled for what the table's meshes wear (those not drawn this frame too), the
// skin's and the cabin's apart, and for the frame's level of detail; it draws only the meshes that
// wear nothing else, at that level; one made for more serves a request for less.
TEST(RenderVariants, AVariantLeavesOutWhatItsMeshesDoNotWearAndDrawsOnlyThoseItWasMadeFor) {
    const struct {
        float id;
        std::uint32_t bit;
    } bits[] = {{0, 1u}, {2.4f, 1u << 2}, {2.6f, 1u << 3}, {30, 1u << 30}, {31, 1u << 31}, {-1, 1u << 31}, {NAN, 1u << 31}};
    for (const auto& b : bits) EXPECT_EQ(render::wear_bit(b.id), b.bit) << b.id;

    render::Scene scene;
    scene.meshes.resize(4);
    auto wears = [&](std::size_t slot, bool skin, std::uint32_t materials, std::uint32_t patterns) {
        scene.meshes[slot].skin = skin;
        scene.meshes[slot].materials = materials;
        scene.meshes[slot].patterns = patterns;
    };
    wears(0, true, 0b11, 0b10);
    wears(1, false, 0b100000, 0b1);
    wears(2, false, 0b1000, 1u << 18);
    wears(3, true, 1u << 12, 1u << 5);  // not drawn this frame
    auto rec = [](std::size_t slot, float kind, std::uint8_t glass = 0) {
        render::ObjDraw d;
        d.slot = slot;
        d.glow[1] = kind;
        d.glass = glass;
        return d;
    };
    const std::vector draws = {rec(0, 0), rec(1, 0), rec(2, 0)};
    const auto key = render::wanted_variant(scene, draws);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->skin_materials, 0b11u | 1u << 12);
    EXPECT_EQ(key->skin_patterns, 0b10u | 1u << 5);
    EXPECT_EQ(key->cabin_materials, 0b101000u);
    EXPECT_EQ(key->cabin_patterns, 1u | 1u << 18);

    // Covering: the same kind and reads, and every bit wanted held.
    render::VariantKey more = *key;
    more.cabin_patterns |= 1u << 7;
    EXPECT_TRUE(render::variant_covers(more, *key));
    EXPECT_FALSE(render::variant_covers(*key, more));
    render::VariantKey other = *key;
    other.kind = 3;
    EXPECT_FALSE(render::variant_covers(other, *key));
    other = *key;
    other.pictures = !key->pictures;
    EXPECT_FALSE(render::variant_covers(other, *key));

    // The variant draws the meshes it was made for, not one that has come since wearing more.
    scene.variant.emplace();
    scene.variant->key = *key;
    for (std::size_t slot : {0, 1, 2, 3}) EXPECT_TRUE(render::variant_draws(scene, rec(slot, 0))) << slot;
    wears(2, false, 0b1000, 1u << 19);
    EXPECT_FALSE(render::variant_draws(scene, rec(2, 0)));
    wears(2, false, 0b10000, 1u << 18);
    EXPECT_FALSE(render::variant_draws(scene, rec(2, 0)));
    // The skin's masks say nothing for the cabin's meshes, nor the cabin's for the skin's.
    wears(2, true, 0b1000, 1u << 18);
    EXPECT_FALSE(render::variant_draws(scene, rec(2, 0)));
    // The low graphics level's detail is a variant of its own.
    scene.low_detail = true;
    EXPECT_FALSE(render::variant_draws(scene, rec(0, 0)));
    const auto low = render::wanted_variant(scene, draws);
    ASSERT_TRUE(low);
    EXPECT_TRUE(low->low);
    EXPECT_FALSE(render::variant_covers(*key, *low));
    EXPECT_EQ(render::variant_text("const uint LOW = 2u;", *low), "const uint LOW = 1u;");
    EXPECT_EQ(render::variant_text("const uint LOW = 2u;", *key, true), "const uint LOW = 0u;");
    // So are frames without the sun's shadows, which look none up.
    scene.low_detail = false;
    scene.sun_shadows = false;
    EXPECT_FALSE(render::variant_draws(scene, rec(0, 0)));
    const auto unshaded = render::wanted_variant(scene, draws);
    ASSERT_TRUE(unshaded);
    EXPECT_FALSE(unshaded->shadows);
    EXPECT_FALSE(render::variant_covers(*key, *unshaded));
    EXPECT_EQ(render::variant_text("const uint SUN_SHADOWS = 2u;", *unshaded), "const uint SUN_SHADOWS = 0u;");
    EXPECT_EQ(render::variant_text("const uint SUN_SHADOWS = 2u;", *key), "const uint SUN_SHADOWS = 1u;");

    // The texts: the airframe's and the cabin's programs each with their own masks, the
    // instruments' with all; the real module holds the lines replaced.
    const std::string module = "const uint SKIN = 1u;\nconst uint MATS = 0xffffffffu;\nconst uint PATS = 0xffffffffu;\n";
    EXPECT_EQ(render::variant_text(module, *key), "const uint SKIN = 1u;\nconst uint MATS = 0x1003u;\nconst uint PATS = 0x22u;\n");
    EXPECT_EQ(render::cabin_text(module, *key), "const uint SKIN = 0u;\nconst uint MATS = 0x28u;\nconst uint PATS = 0x40001u;\n");
    EXPECT_EQ(render::variant_text(module, *key, true), module);
    render::VariantKey none = *key;
    none.skin_materials = none.skin_patterns = 0;
    EXPECT_EQ(render::variant_text(module, none), "const uint SKIN = 1u;\nconst uint MATS = 0x0u;\nconst uint PATS = 0x0u;\n");
    const std::string_view plane = render::shaders::text("plane.glsl");
    for (std::string_view line : {"const uint MATS = 0xffffffffu;\n", "const uint PATS = 0xffffffffu;\n", "const uint LOW = 2u;\n",
                                  "const uint SUN_SHADOWS = 2u;\n"})
        EXPECT_NE(plane.find(line), std::string_view::npos) << line;
}

// The fighter's screens (display ids 40 and above) are drawn by one routine; every type whose
// cockpit lays such a screen gets it in its own instrument programs, and no other program
// (the generic ones compiled at set-up, the airframe variants) carries it.
TEST(RenderVariants, EveryCockpitThatLaysTheFightersScreensGetsThemInItsInstrumentProgramsOnly) {
    const std::string_view module = render::shaders::text("plane.glsl");
    ASSERT_NE(module.find("#define VZ_SCREENS 99\n"), std::string_view::npos);
    auto count = [](const std::string& t, std::string_view what) {
        int n = 0;
        for (auto at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(std::string(module), "#define VZ_SCREENS18"), 0) << "the generic programs";
    struct Type {
        const char* alias;
        void (*build)(std::vector<airframe::ModelPart>&);
    };
    const Type types[] = {{"c172", aircraft::c172::cabin::build},   {"747", aircraft::b747::deck::build},
                          {"fa18", aircraft::fa18::pit::build},     {"f4", aircraft::f4::pit::build},
                          {"f22", aircraft::f22::pit::build},       {"concorde", aircraft::concorde::pit::build},
                          {"sr71", aircraft::sr71::pit::build},     {"dr400", aircraft::dr400::cabin::build}};
    int fighters = 0;
    for (const Type& t : types) {
        const aircraft::Spec* spec = aircraft::find_spec(t.alias);
        ASSERT_NE(spec, nullptr) << t.alias;
        std::vector<airframe::ModelPart> parts;
        t.build(parts);
        bool lays = false;
        for (const auto& p : parts)
            for (const auto& v : p.mesh.vertices) lays |= v.mat.x == static_cast<float>(airframe::M_DISPLAY) && v.mat.w >= 40;
        const std::uint32_t kind = spec->id;
        fighters += lays;
        EXPECT_EQ(render::has_fighter_screens(kind), lays) << t.alias;
        if (lays) {
            EXPECT_TRUE(render::has_own_screens(kind)) << t.alias;
        }
        const std::string instruments = render::variant_text(module, {kind, true, false}, true);
        EXPECT_EQ(count(instruments, "#define VZ_SCREENS18"), lays ? 1 : 0) << t.alias;
        EXPECT_EQ(count(instruments, fmt::format("#define VZ_SCREENS {}\n", kind)), 1) << t.alias;
        const std::string airframe = render::variant_text(module, {kind, true, false});
        EXPECT_EQ(count(airframe, "#define VZ_SCREENS18"), 0) << t.alias;
        EXPECT_EQ(count(airframe, "#define VZ_SCREENS 99\n"), 1) << t.alias;
    }
    // The carrier fighter, the stealth fighter and the reconnaissance jet's rear seat.
    EXPECT_EQ(fighters, 3);
    EXPECT_TRUE(render::has_head_up_display(2));
    EXPECT_FALSE(render::has_head_up_display(4));
    EXPECT_FALSE(render::has_head_up_display(7));
}

// --- On the GPU ---

class RenderPaintGl : public test::RendererSuite {
    test::KeptBakes kept_bakes_;
};

TEST_F(RenderPaintGl, LightSingleFliesInItsWhiteAndNavyLiveryAtTheLowPreset) {
    main::AppState s;
    test::noon_flight(s, "c172");
    ASSERT_NE(s.flight.spec, nullptr);
    // Seen from the left and a little above, near enough to fill much of the frame.
    s.chase_yaw = 1.4;
    s.chase_pitch = 0.15;
    s.chase_distance = 9;
    main::place_camera(s, s.frame_dt);
    s.renderer = std::move(renderer);
    main::render_handoff(s, nullptr);
    auto empty = render::read_final_image(*s.renderer);
    s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
    main::render_handoff(s, nullptr);
    auto img = render::read_final_image(*s.renderer);
    // The same frame without the decal pictures: the badge on the tail cone and the logo on the
    // fin are what change.
    render::Scene& scene = render::scene_of(*s.renderer);
    gpu::Texture logos = std::move(scene.logos);
    scene.logos = gpu::make_texture({"no logos", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, 1, 1, 3, 1, 1});
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    glClearTexImage(scene.logos.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    render::make_obj_group(scene);
    main::render_handoff(s, nullptr);
    auto bare = render::read_final_image(*s.renderer);
    scene.logos = std::move(logos);
    render::make_obj_group(scene);
    renderer = std::move(s.renderer);

    // Among the aircraft's pixels (those the model changed): near-white (the base) and dark
    // blue (the navy cheat line, fin band, tips and registration, lightened by the sky the gloss
    // paint reflects).
    int white = 0, navy = 0, plane = 0;
    for (int i = 0; i < kW * kH; ++i) {
        int r = img[i * 4], g = img[i * 4 + 1], b = img[i * 4 + 2];
        int d = std::abs(r - empty[i * 4]) + std::abs(g - empty[i * 4 + 1]) + std::abs(b - empty[i * 4 + 2]);
        if (d < 30) continue;
        ++plane;
        if (r > 170 && g > 170 && b > 160 && std::abs(r - g) < 25) ++white;
        if (b > r + 20 && b > g + 15 && r + g + b < 500) ++navy;
    }
    EXPECT_GT(plane, 1500) << "the aircraft is not in the frame";
    EXPECT_GT(white, 300) << "no white paint";
    EXPECT_GT(navy, 25) << "no navy trim";
    int decal = 0;
    for (int i = 0; i < kW * kH; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(img[i * 4 + c] - bare[i * 4 + c]);
        if (d > 40) ++decal;
    }
    EXPECT_GT(decal, 60) << "no decals";
    EXPECT_LT(decal, plane / 3) << "decals all over the aircraft";
}

// One square of skin in a pattern, seen by a camera placed in the body frame: the frame without
// the aircraft, then with the square. Each frame has its own state so the upload is fresh.
struct SkinSquare {
    const char* alias;
    std::array<airframe::Vec3, 4> corners;
    airframe::Vec3 eye, target, screen_up;
};
std::vector<std::uint8_t> frame_with(std::unique_ptr<render::Renderer>& renderer, const SkinSquare& sq,
                                     std::optional<float> pattern, bool both_sides = true,
                                     airframe::Vec3 colour = {0.8f, 0.8f, 0.78f}) {
    main::AppState s;
    test::noon_flight(s, sq.alias);
    const auto& a = *s.flight.aircraft;
    auto world = [&](airframe::Vec3 v) { return plane::rotate(a.attitude, plane::V3{v.x, v.y, v.z}); };
    plane::V3 eye = a.position + world(sq.eye), f = world(sq.target - sq.eye), up = world(sq.screen_up);
    render::CameraView cam;
    cam.position = {eye.x, eye.y, eye.z};
    f = plane::normalize(f);
    cam.forward = {f.x, f.y, f.z};
    cam.up = {up.x, up.y, up.z};
    s.render_frame.flight_camera = cam;
    if (pattern) {
        airframe::ModelPart part;
        part.name = "skin";
        const airframe::Finish white{0, *pattern, colour, 0};
        const auto& c = sq.corners;
        airframe::quad(part.mesh, white, c[0], c[1], c[2], c[3]);
        if (both_sides) airframe::quad(part.mesh, white, c[3], c[2], c[1], c[0]);
        auto model = std::make_shared<airframe::AircraftModel>();
        model->parts.push_back(std::move(part));
        s.flight.model = std::move(model);
    }
    s.renderer = std::move(renderer);
    main::render_handoff(s, nullptr);
    auto img = render::read_final_image(*s.renderer);
    renderer = std::move(s.renderer);
    return img;
}

TEST_F(RenderPaintGl, OpeningsShowWhatLiesBehindTheSkinAroundThem) {
    struct Case {
        const char* what;
        SkinSquare square;
        float cut, kept;  // a pattern the opening cuts, and one it leaves whole
        int min_open;     // pixels of the opening at least
    };
    const airframe::Vec3 up{0, 1, 0}, nose{0, 0, -1};
    const Case cases[] = {
        {"light single's rear side window",
         {"c172", {{{-0.7f, -0.1f, -1.5f}, {-0.7f, -0.1f, 1.0f}, {-0.7f, 0.7f, 1.0f}, {-0.7f, 0.7f, -1.5f}}},
          {-4.0f, 0.3f, -0.25f}, {-0.7f, 0.3f, -0.25f}, up},
         airframe::P_FUSE, airframe::P_WING, 1000},
        {"light single's main-gear bay, seen from below",
         {"c172", {{{-0.8f, -0.45f, 0.0f}, {0.8f, -0.45f, 0.0f}, {0.8f, -0.45f, 1.8f}, {-0.8f, -0.45f, 1.8f}}},
          {0.25f, -3.0f, 1.3f}, {0.25f, -0.45f, 1.3f}, nose},
         airframe::P_COWL, airframe::P_LINING, 1000},
        {"airliner's first flight-deck side window",
         {"b747", {{{-1.5f, 2.2f, -27.5f}, {-1.5f, 2.2f, -24.9f}, {-1.5f, 5.6f, -24.9f}, {-1.5f, 5.6f, -27.5f}}},
          {-6.0f, 3.61f, -26.02f}, {-1.5f, 3.61f, -26.02f}, up},
         airframe::P_FUSE, airframe::P_TAIL, 800},
        {"airliner's body gear well through its lower wing skin",
         {"b747", {{{1.0f, -2.0f, -1.5f}, {6.0f, -2.0f, -1.5f}, {6.0f, -2.0f, 6.5f}, {1.0f, -2.0f, 6.5f}}},
          {1.9f, -8.0f, 1.6f}, {1.9f, -2.0f, 1.6f}, nose},
         airframe::P_WING, airframe::P_TAIL, 1500},
        {"Robin's cooling inlets in its nose bowl",
         {"dr400", {{{-0.5f, -0.5f, -1.7f}, {0.5f, -0.5f, -1.7f}, {0.5f, 0.2f, -1.7f}, {-0.5f, 0.2f, -1.7f}}},
          {0.225f, -0.19f, -2.9f}, {0.225f, -0.19f, -1.7f}, up},
         airframe::P_COWL, airframe::P_FUSE, 80},
    };
    auto diff = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int i) {
        return std::abs(a[i * 4] - b[i * 4]) + std::abs(a[i * 4 + 1] - b[i * 4 + 1]) + std::abs(a[i * 4 + 2] - b[i * 4 + 2]);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto empty = frame_with(renderer, c.square, std::nullopt);
        auto cut = frame_with(renderer, c.square, c.cut);
        auto kept = frame_with(renderer, c.square, c.kept);
        int open = 0, skin = 0;
        for (int i = 0; i < kW * kH; ++i) {
            if (diff(kept, empty, i) < 30) continue;  // not the square
            if (diff(cut, empty, i) < 12) ++open;
            else ++skin;
        }
        // The camera looks at a point inside the opening: the frame behind shows there.
        const int centre = kH / 2 * kW + kW / 2;
        EXPECT_GE(diff(kept, empty, centre), 30) << "the square is not in the middle of the frame";
        EXPECT_LT(diff(cut, empty, centre), 12) << "the opening is drawn as skin";
        EXPECT_GT(open, c.min_open);
        EXPECT_GT(skin, 1000) << "the skin round the opening is gone";
    }
}

TEST_F(RenderPaintGl, CowlInletsAndTheDecksInsulationAreDarkOnTheirSkinOnly) {
    // Each square is seen at a point of the dark area, drawn once in the pattern that darkens
    // it and once in one that does not; the pixel at the middle of the frame compares them.
    struct Case {
        const char* what;
        SkinSquare square;
        float dark, plain;
        bool both_sides;
    };
    const airframe::Vec3 up{0, 1, 0};
    const Case cases[] = {
        {"light single's left cooling inlet",
         {"c172", {{{-0.6f, -0.5f, -3.0f}, {0.6f, -0.5f, -3.0f}, {0.6f, 0.4f, -3.0f}, {-0.6f, 0.4f, -3.0f}}},
          {-0.235f, 0.05f, -5.5f}, {-0.235f, 0.05f, -3.0f}, up},
         airframe::P_COWL, airframe::P_LINING, true},
        {"light single's lower cooling inlet",
         {"c172", {{{-0.6f, -0.5f, -3.0f}, {0.6f, -0.5f, -3.0f}, {0.6f, 0.4f, -3.0f}, {-0.6f, 0.4f, -3.0f}}},
          {0.0f, -0.33f, -5.5f}, {0.0f, -0.33f, -3.0f}, up},
         airframe::P_COWL, airframe::P_LINING, true},
        // Facing out (+x), seen from inside the deck: its back face.
        {"airliner's deck skin from inside",
         {"b747", {{{1.5f, 2.5f, -22.4f}, {1.5f, 2.5f, -23.6f}, {1.5f, 3.7f, -23.6f}, {1.5f, 3.7f, -22.4f}}},
          {0.0f, 3.1f, -23.0f}, {1.5f, 3.1f, -23.0f}, up},
         airframe::P_FUSE, airframe::P_WING, false},
    };
    const int centre = (kH / 2 * kW + kW / 2) * 4;
    auto luma = [&](const std::vector<std::uint8_t>& img) { return img[centre] + img[centre + 1] + img[centre + 2]; };
    std::vector<int> dark_luma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto empty = frame_with(renderer, c.square, std::nullopt);
        auto plain = frame_with(renderer, c.square, c.plain, c.both_sides);
        auto dark = frame_with(renderer, c.square, c.dark, c.both_sides);
        EXPECT_GT(std::abs(luma(plain) - luma(empty)), 30) << "the square is not in the middle of the frame";
        // The albedo goes nearly black; the gloss still reflects the sky, so the pixel keeps
        // some light.
        EXPECT_LT(luma(dark) * 4, luma(plain) * 3) << luma(dark) << " against " << luma(plain);
        dark_luma.push_back(luma(dark));
    }
    // Outside the inlets the cowl keeps its paint.
    SkinSquare beside{"c172", {{{-0.6f, -0.5f, -3.0f}, {0.6f, -0.5f, -3.0f}, {0.6f, 0.4f, -3.0f}, {-0.6f, 0.4f, -3.0f}}},
                      {0.0f, 0.25f, -5.5f}, {0.0f, 0.25f, -3.0f}, up};
    auto cowl = frame_with(renderer, beside, airframe::P_COWL);
    auto lining = frame_with(renderer, beside, airframe::P_LINING);
    EXPECT_GT(luma(cowl) * 2, luma(lining));
    // And the same cowl skin is darker on its inlets than beside them.
    ASSERT_EQ(dark_luma.size(), 3u);
    EXPECT_LT(dark_luma[0] * 4, luma(cowl) * 3);
    EXPECT_LT(dark_luma[1] * 4, luma(cowl) * 3);
}

// The mean brightness (r + g + b) of the pixels where a square's frame differs from the
// empty one, and how many there are.
std::pair<double, int> square_light(const std::vector<std::uint8_t>& with, const std::vector<std::uint8_t>& empty) {
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < with.size() / 4 && i < empty.size() / 4; ++i) {
        int d = 0, l = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(with[i * 4 + c] - empty[i * 4 + c]), l += with[i * 4 + c];
        if (d < 30) continue;
        sum += l, ++n;
    }
    return {n ? sum / n : 0, n};
}

// The same square of cockpit paint, seen from the same offset, inside each type's cabin box and
// just outside it: inside, the baked occlusion stands in for the screen's and the cabin's fill
// light brightens it.
TEST_F(RenderPaintGl, CockpitSurfacesInsideTheCabinTakeTheCabinsFillLight) {
    struct Case {
        const char* alias;
        airframe::Vec3 inside, outside;  // the square's centre; it faces +x, 0.4 m a side
    };
    const Case cases[] = {
        {"fa18", {0.3f, 0.6f, -4.8f}, {0.3f, 0.6f, -2.4f}},
        {"f22", {0.3f, 0.6f, -5.5f}, {0.3f, 0.6f, -3.4f}},
        {"747", {1.2f, 3.0f, -26.0f}, {1.2f, 3.0f, -21.4f}},
    };
    // A mid grey, well inside the tone curve's straight part.
    const airframe::Vec3 grey{0.15f, 0.15f, 0.15f};
    auto square = [](const char* alias, airframe::Vec3 c) {
        const airframe::Vec3 d{0, 0.2f, 0}, e{0, 0, 0.2f};
        return SkinSquare{alias, {{c - d - e, c - d + e, c + d + e, c + d - e}}, c + airframe::Vec3{1.4f, 0, 0}, c, {0, 1, 0}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        const SkinSquare in = square(c.alias, c.inside), out = square(c.alias, c.outside);
        const auto lit_in = square_light(frame_with(renderer, in, 0.0f, true, grey), frame_with(renderer, in, std::nullopt));
        const auto lit_out = square_light(frame_with(renderer, out, 0.0f, true, grey), frame_with(renderer, out, std::nullopt));
        ASSERT_GT(lit_in.second, 2000) << "the square is not in the frame";
        ASSERT_GT(lit_out.second, 2000) << "the square is not in the frame";
        // About 5 % brighter in the picture (the sunlit side and the sky's reflection are alike).
        EXPECT_GT(lit_in.first, 1.025 * lit_out.first) << lit_in.first << " inside against " << lit_out.first << " outside";
    }
}

// The fighter cockpit's grey darkens toward the floor: the same square low and high, in the
// cockpit paint and plain.
TEST_F(RenderPaintGl, CockpitPaintDarkensTowardTheFloor) {
    auto square = [](float y) {
        const airframe::Vec3 c{1.2f, y, -4.8f}, d{0, 0.2f, 0}, e{0, 0, 0.2f};
        return SkinSquare{"fa18", {{c - d - e, c - d + e, c + d + e, c + d - e}}, c + airframe::Vec3{1.4f, 0, 0}, c, {0, 1, 0}};
    };
    // Wholly below the floor's height, and wholly 0.35 m above it where the grime has gone.
    const SkinSquare low = square(-0.1f), high = square(0.75f);
    // A mid grey, well inside the tone curve's straight part.
    const airframe::Vec3 grey{0.15f, 0.15f, 0.15f};
    auto light = [&](const SkinSquare& q, float pattern) {
        return square_light(frame_with(renderer, q, pattern, true, grey), frame_with(renderer, q, std::nullopt)).first;
    };
    const double pit = light(low, airframe::P_PIT) / light(high, airframe::P_PIT);
    const double plain = light(low, 0) / light(high, 0);
    // The albedo's 0.7 comes out about 5 % darker in the picture: the sky's reflection and the
    // tone curve take up the rest.
    EXPECT_LT(pit, plain - 0.025) << "low against high: " << pit << " in the cockpit paint, " << plain << " plain";
    EXPECT_NEAR(plain, 1.0, 0.01) << "the two squares are not lit alike";
}

// The light single seen from its left and a little below with its gear down, then up: the
// wheels and legs under the body are in the first picture and gone from the second.
TEST_F(RenderPaintGl, TheGearStandsDownAndFoldsAwayInThePicture) {
    // Unbaked: the picture is about where the parts stand, not their shading.
    auto model = std::make_shared<const airframe::AircraftModel>(airframe::finish_model(aircraft::c172::build_parts()));
    auto frame = [&](double gear) {
        main::AppState s;
        test::noon_flight(s, "c172");
        s.flight.aircraft->gear = gear;
        s.flight.aircraft->gear_down_cmd = gear > 0.5;
        s.chase_yaw = 1.57;
        s.chase_pitch = -0.12;
        s.chase_distance = 8;
        main::place_camera(s, s.frame_dt);
        s.flight.model = model;
        s.renderer = std::move(renderer);
        main::render_handoff(s, nullptr);
        auto img = render::read_final_image(*s.renderer);
        renderer = std::move(s.renderer);
        return img;
    };
    auto down = frame(1.0), up = frame(0.0);
    // The rows below the middle of the frame, where the gear hangs under the body.
    int changed = 0, changed_above = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int i = (y * kW + x) * 4;
            int d = std::abs(down[i] - up[i]) + std::abs(down[i + 1] - up[i + 1]) + std::abs(down[i + 2] - up[i + 2]);
            if (d < 40) continue;
            // The picture's first row is its top.
            (y > kH / 2 ? changed : changed_above) += 1;
        }
    EXPECT_GT(changed, 150) << "the gear looks the same down and up";
    EXPECT_GT(changed, 2 * changed_above) << "what changed is not under the body";
}

TEST_F(RenderPaintGl, PaintPicturesComeFromAWorkerAndOnlyTheLastAskedForIsPutOn) {
    render::Scene& scene = render::scene_of(*renderer);
    const aircraft::Paint* hornet = &*aircraft::find_spec("fa18")->paint;
    const aircraft::Paint* phantom = &*aircraft::find_spec("f4")->paint;
    // Polls as the frames do until the worker's pictures are put on.
    auto arrive = [&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (scene.paint_pending && std::chrono::steady_clock::now() < deadline) {
            if (render::poll_aircraft_paint(*renderer)) return true;
            SDL_Delay(2);
        }
        return false;
    };
    render::set_aircraft_paint(*renderer, hornet);
    // The call does not wait for the pictures: the base colours until they come.
    EXPECT_TRUE(scene.paint_pending);
    EXPECT_FALSE(scene.paint_pictures);
    EXPECT_EQ(scene.paint_array.desc.width, 1u);
    ASSERT_TRUE(arrive());
    EXPECT_TRUE(scene.paint_pictures);
    EXPECT_EQ(scene.paint_array.desc.width, 1024u);
    EXPECT_EQ(scene.paint_array.desc.height, 1536u);
    EXPECT_EQ(scene.paint_array.desc.depth, 3u);
    EXPECT_EQ(scene.paint_array.desc.levels, 11u);
    EXPECT_FALSE(render::poll_aircraft_paint(*renderer)) << "put on twice";

    // Asked for the Hornet, then the Phantom before the Hornet's came: the Phantom's four.
    render::set_aircraft_paint(*renderer, hornet);
    EXPECT_FALSE(scene.paint_pictures) << "the last type's pictures stay on the next one";
    render::set_aircraft_paint(*renderer, phantom);
    ASSERT_TRUE(arrive());
    EXPECT_EQ(scene.paint_array.desc.depth, 4u);

    // A type without paint while pictures are still being made: they are never put on.
    render::set_aircraft_paint(*renderer, hornet);
    render::set_aircraft_paint(*renderer, nullptr);
    EXPECT_FALSE(scene.paint_pending);
    EXPECT_FALSE(render::poll_aircraft_paint(*renderer));
    EXPECT_FALSE(scene.paint_pictures);
    EXPECT_EQ(scene.paint_array.desc.width, 1u);
}

TEST_F(RenderPaintGl, ThumbnailIsATextureTheMenuCanDraw) {
    const aircraft::Spec* robin = aircraft::find_spec("dr400");
    auto t = render::thumbnail_texture(*robin);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->desc.width, 680u);
    EXPECT_EQ(t->desc.height, 392u);
    EXPECT_EQ(t->desc.levels, 10u);
    // The PNG's bytes as they are: the GUI draws without colour conversion.
    auto img = gui::decode_png_rgba(robin->thumbnail);
    ASSERT_TRUE(img);
    std::vector<std::uint8_t> texels(680u * 392u * 4u);
    glGetTextureImage(t->id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size()), texels.data());
    EXPECT_EQ(texels, img->rgba);
    aircraft::Spec none;
    none.name = "no picture";
    EXPECT_FALSE(render::thumbnail_texture(none));
    none.thumbnail = {1, 2, 3};
    EXPECT_FALSE(render::thumbnail_texture(none)) << "not a PNG";
}

// The flown type's parts that wear nothing of the outer skin are drawn with its cabin program,
// which leaves the skin's code out: from the pilot's seat (the panel, the cabin, the cowl ahead)
// and from beside the aircraft (the skin, the cabin through the windows) the picture is the one
// the whole program draws. The skin's parts keep the whole program: drawn with the cabin one
// they lose their paint and marks.
TEST_F(RenderPaintGl, TheCabinProgramDrawsTheCabinAsTheWholeProgramDoes) {
    main::AppState s;
    test::noon_flight(s, "c172");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
    const auto& a = *s.flight.aircraft;
    auto world = [&](airframe::Vec3 v) { return plane::rotate(a.attitude, plane::V3{v.x, v.y, v.z}); };
    auto look = [&](airframe::Vec3 eye, airframe::Vec3 target) {
        const plane::V3 at = a.position + world(eye), f = plane::normalize(world(target - eye)), up = world({0, 1, 0});
        render::CameraView cam;
        cam.position = {at.x, at.y, at.z};
        cam.forward = {f.x, f.y, f.z};
        cam.up = {up.x, up.y, up.z};
        s.render_frame.flight_camera = cam;
    };
    const airframe::Vec3 eye = aircraft::c172::cabin::pilot_eye;
    look(eye, eye + airframe::Vec3{0, -0.3f, -1});
    s.renderer = std::move(renderer);
    render::Scene& scene = render::scene_of(*s.renderer);
    scene.variant.reset();
    scene.pending.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(scene.variant && scene.variant->key.kind == s.flight.spec->id) && std::chrono::steady_clock::now() < deadline) {
        main::render_handoff(s, nullptr);
        SDL_Delay(5);
    }
    const bool variant = scene.variant && scene.variant->key.kind == s.flight.spec->id;
    auto& slots = render::mesh_slots(*s.renderer);
    std::vector<bool> skins;
    for (const auto& m : slots) skins.push_back(m.skin);
    auto frame_with_skins = [&](std::optional<bool> all) {
        for (std::size_t i = 0; i < slots.size(); ++i) slots[i].skin = all ? *all : skins[i];
        main::render_handoff(s, nullptr);
        return render::read_final_image(*s.renderer);
    };
    struct Frames {
        std::vector<std::uint8_t> shaded, whole, cabin;
    };
    auto frames = [&] { return Frames{frame_with_skins(std::nullopt), frame_with_skins(true), frame_with_skins(false)}; };
    const Frames seat = frames();
    look({-6.5f, 1.6f, -0.8f}, {0, 0.6f, -0.8f});
    for (int i = 0; i < 3; ++i) frame_with_skins(std::nullopt);  // what eases after the move has settled
    const Frames beside = frames();
    frame_with_skins(std::nullopt);
    renderer = std::move(s.renderer);
    ASSERT_TRUE(variant) << "the light single's own programs never came";
    EXPECT_GT(std::count(skins.begin(), skins.end(), false), 10) << "no part is drawn with the cabin program";
    EXPECT_GT(std::count(skins.begin(), skins.end(), true), 5) << "no part wears the skin";
    // The pixels apart by more than `levels` in a channel. Two frames of the same scene may
    // differ by a level in a few pixels.
    auto differing = [](const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>& q, int levels) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < p.size() && i + 3 < q.size(); i += 4) {
            bool apart = false;
            for (std::size_t c = 0; c < 3; ++c) apart |= std::abs(int{p[i + c]} - int{q[i + c]}) > levels;
            n += apart;
        }
        return n;
    };
    for (const auto& [where, f] : {std::pair{"from the seat", &seat}, std::pair{"from beside", &beside}}) {
        SCOPED_TRACE(where);
        ASSERT_EQ(f->shaded.size(), f->whole.size());
        EXPECT_EQ(differing(f->shaded, f->whole, 1), 0);
        EXPECT_GT(differing(f->cabin, f->whole, 8), 200) << "the skin's parts look the same without the skin's code";
    }
}

TEST_F(RenderPaintGl, FlownTypeGetsItsOwnShaderWithoutWaitingAndGlassAsksNothing) {
    render::Scene& scene = render::scene_of(*renderer);
    scene.variant.reset();
    scene.pending.reset();
    render::ObjDraw glass;
    glass.glass = 1;
    glass.glow[1] = 3;
    const std::vector<render::ObjDraw> only_glass = {glass};
    render::request_variant(scene, only_glass);
    EXPECT_FALSE(scene.pending);
    render::ObjDraw d;
    d.glow[1] = 99;
    render::request_variant(scene, std::vector<render::ObjDraw>{d});
    EXPECT_FALSE(scene.pending) << "kind 99 gets no variant";
    // The airliner is asked for, then the Hornet: the Hornet's becomes current (whether or not
    // the airliner's arrived first).
    d.glow[1] = 1;
    render::request_variant(scene, std::vector<render::ObjDraw>{d});
    ASSERT_TRUE(scene.pending);
    EXPECT_EQ(scene.pending->key.kind, 1u);
    d.glow[1] = 2;
    std::vector<render::ObjDraw> hornet = {d};
    // Compiled in the shared context while this thread goes on asking.
    EXPECT_TRUE(scene.compiler);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(scene.variant && scene.variant->key.kind == 2) && std::chrono::steady_clock::now() < deadline) {
        render::request_variant(scene, hornet);
        SDL_Delay(5);
    }
    ASSERT_TRUE(scene.variant);
    EXPECT_EQ(scene.variant->key.kind, 2u);
    EXPECT_FALSE(scene.pending);
    EXPECT_NE(scene.variant->fs.id(), 0u);
    // Its programs keep none of their stages: a stage left attached lives as long as the program.
    for (GLuint p : {scene.variant->fs.id(), scene.variant->cabin.id(), scene.variant->glass.get()}) {
        GLint attached = -1;
        glGetProgramiv(p, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0) << "program " << p;
    }
    // The solid parts' own programs, but where the near bound has every program test depth after
    // shading (the cut parts' programs draw them there).
    EXPECT_EQ(scene.variant->fs_solid.id() != 0u, !scene.near_bound);
    // The current variant is kept while its kind is wanted.
    render::request_variant(scene, hornet);
    EXPECT_FALSE(scene.pending);
    // The shared context goes once no compile runs (the airliner's may still), and the next
    // compile makes one again.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (scene.compiler && std::chrono::steady_clock::now() < deadline) {
        render::request_variant(scene, hornet);
        SDL_Delay(5);
    }
    EXPECT_FALSE(scene.compiler) << "the context the variants compiled in is kept";
    d.glow[1] = 3;
    const std::vector<render::ObjDraw> another = {d};
    render::request_variant(scene, another);
    ASSERT_TRUE(scene.pending);
    EXPECT_TRUE(scene.pending->threaded) << "the next variant compiles on the render thread";
    render::settle_variant(scene, another, std::chrono::seconds(120));
    ASSERT_TRUE(scene.variant);
    EXPECT_EQ(scene.variant->key.kind, 3u);
    EXPECT_FALSE(scene.compiler) << "the context is kept after a compile waited for";
}

// Our shaders are part of the build: a type's own programs that do not build stop the program
// with the driver's error (what the frame throws goes to the fatal-error report), whether the
// frames ask for them each frame or wait for them, rather than leave the generic ones drawing.
TEST_F(RenderPaintGl, AFlownTypesProgramsThatDoNotBuildStopTheProgramWithTheirError) {
    render::Scene& scene = render::scene_of(*renderer);
    const std::string kept = scene.plane_text;
    struct Case {
        const char* how;
        bool wait;
        std::uint32_t kind;
    };
    for (const Case c : {Case{"asked for each frame", false, 2}, Case{"waited for", true, 3}}) {
        SCOPED_TRACE(c.how);
        scene.variant.reset();
        scene.pending.reset();
        scene.plane_text = kept + "\nconst uint BROKEN = nonsense();\n";
        render::ObjDraw d;
        d.glow[1] = static_cast<float>(c.kind);
        const std::vector<render::ObjDraw> draws = {d};
        std::string error;
        try {
            if (c.wait) {
                render::settle_variant(scene, draws, std::chrono::seconds(120));
            } else {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (std::chrono::steady_clock::now() < deadline) {
                    render::request_variant(scene, draws);
                    if (!scene.pending) break;  // taken, and nothing more asked for
                    SDL_Delay(5);
                }
            }
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        scene.plane_text = kept;
        EXPECT_NE(error.find(fmt::format("aircraft shader for kind {}: shader \"plane fast", c.kind)), std::string::npos)
            << error;
        EXPECT_NE(error.find("does not compile"), std::string::npos) << error;
        EXPECT_NE(error.find("nonsense"), std::string::npos) << "the driver's log: " << error;
        EXPECT_FALSE(scene.variant);
        EXPECT_FALSE(scene.pending);
    }
}

}  // namespace
