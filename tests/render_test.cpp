// Renderer: GL layer checks, shader composition, frame globals layout, title, screenshots,
// stage timing, camera maths, and small offscreen frames probed pixel by pixel.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <string>
#include <unordered_map>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airframe/primitives.h"
#include "core/files.h"
#include "gpu/gpu.h"
#include "gpu/programs.h"
#include "gui/gui.h"
#include "gui/image.h"
#include "main/scene/aircraft_draw.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/frame/render_handoff.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"
#include "render/composite_classes.h"
#include "render/gputime.h"
#include "render/lettering.h"
#include "render/logo.h"
#include "render/meshes.h"
#include "render/photo.h"
#include "render/scene.h"
#include "render/sky_view.h"
#include "render/shadows.h"
#include "render/render.h"
#include "render/screenshot.h"
#include "render/shaders.h"
#include "render/view.h"
#include "world/world.h"
#include "scenery/pool.h"
#include "core/channel.h"
#include "buildings/tile.h"
#include "render/buildings.h"
#include "render/ground_materials.h"
#include "render/terrain.h"
#include "scenery/terrain_tile.h"
#include "scenery/tile_id.h"
#include "gl_fixture.h"
#include "terrain_fixture.h"
#include "test_env.h"

namespace {

using namespace vz;

// --- GL layer: data from outside is checked before it reaches the GPU ---

TEST(GpuChecks, IndicesMustNameExistingVerticesInWholeTriangles) {
    struct Case {
        std::vector<std::uint32_t> idx;
        std::size_t vertices;
        bool ok;
    };
    const Case cases[] = {
        {{0, 1, 2}, 3, true},
        {{}, 0, true},
        {{0, 1, 3}, 3, false},            // one past the end
        {{0, 1, 0xFFFFFFFFu}, 3, false},  // garbage from a file
        {{0, 1}, 3, false},               // half a triangle
    };
    for (const Case& c : cases) EXPECT_EQ(gpu::check_indices(c.idx, c.vertices).has_value(), c.ok);
}

TEST(GpuChecks, SquareMipLevelsMustHaveTheirExactSizes) {
    std::vector<std::vector<std::uint8_t>> levels;
    for (std::uint32_t s = 256; s >= 1; s /= 2) levels.emplace_back(std::size_t{s} * s * 4, 0);
    ASSERT_EQ(levels.size(), 9u);
    std::vector<std::span<const std::uint8_t>> v(levels.begin(), levels.end());
    EXPECT_TRUE(gpu::check_square_levels(256, 4, v, 8192));
    EXPECT_FALSE(gpu::check_square_levels(256, 4, v, 128));  // above the device
    auto short_level = v;
    short_level[3] = std::span(levels[3]).first(levels[3].size() - 1);
    EXPECT_FALSE(gpu::check_square_levels(256, 4, short_level, 8192));
    auto too_many = v;
    too_many.push_back(v.back());
    EXPECT_FALSE(gpu::check_square_levels(256, 4, too_many, 8192));
    EXPECT_FALSE(gpu::check_square_levels(256, 4, {}, 8192));
    EXPECT_FALSE(gpu::check_range(10, 7, 16));
    EXPECT_TRUE(gpu::check_range(10, 6, 16));
    EXPECT_FALSE(gpu::check_range(std::size_t{1} << 40, 1, 16));
}

// --- Shader composition ---

TEST(RenderShaders, LibraryModulesAreLibraryNewlineText) {
    EXPECT_EQ(render::shaders::with_library("a", "b"), "a\nb");
    EXPECT_EQ(render::shaders::with_library("a\n", "b"), "a\n\nb");
    EXPECT_EQ(render::shaders::fill("//@insert\nrest", "SKY"), "SKY\nrest");
    EXPECT_EQ(render::shaders::fill("no marker", "SKY"), "no marker");
    auto lib = render::shaders::common();
    ASSERT_FALSE(lib.empty());
    for (const auto& m : render::shaders::modules()) {
        if (m.library) {
            ASSERT_GT(m.text.size(), lib.size());
            EXPECT_EQ(std::string_view(m.text).substr(0, lib.size()), lib) << m.label;
            EXPECT_EQ(m.text[lib.size()], '\n') << m.label;
        } else {
            EXPECT_EQ(m.text.find("GlobalsBlock"), std::string::npos) << m.label << " must stand alone";
        }
        EXPECT_EQ(m.text.find(render::shaders::insert_marker), std::string::npos) << m.label;
    }
}

TEST(RenderShaders, ModulesComeInSetUpOrderWithTheirInsertions) {
    namespace sh = render::shaders;
    std::vector<std::string_view> labels;
    for (const auto& m : sh::modules()) labels.push_back(m.label);
    const std::vector<std::string_view> order = {"lut", "terrain", "photo", "buildings", "plane", "composite", "clouds",
                                                 "post", "roads", "airfield", "lights", "trees", "inst", "ao", "taa",
                                                 "precip", "psim", "pdraw", "vol", "resolve", "ocean", "shore", "csmix"};
    EXPECT_EQ(labels, order);
    const std::string lib(sh::common());
    // The templates: the inserted text right after the library's newline, the pass after it.
    struct Case {
        const char* label;
        std::string_view inserted, pass;
    };
    auto body = [](std::string_view t) { return t.substr(std::string_view("//@insert").size()); };
    const std::string table = render::string_table_text();
    const Case cases[] = {
        {"buildings", sh::text("facade.glsl"), body(sh::text("buildings.glsl"))},
        {"inst", sh::text("facade.glsl"), body(sh::text("inst.glsl"))},
        {"composite", sh::text("sky.glsl"), {}},
        {"clouds", sh::text("sky.glsl"), {}},
        {"pdraw", sh::text("psim.glsl"), {}},
        {"vol", sh::text("psim.glsl"), {}},
    };
    for (const Case& c : cases) {
        auto m = sh::module_text(c.label);
        ASSERT_TRUE(m) << c.label;
        EXPECT_EQ(m->substr(0, lib.size() + 1), lib + "\n") << c.label;
        EXPECT_EQ(m->substr(lib.size() + 1, c.inserted.size()), c.inserted) << c.label;
        if (!c.pass.empty()) { EXPECT_EQ(m->substr(lib.size() + 1 + c.inserted.size()), c.pass) << c.label; }
    }
    // The aircraft module: library, the aircraft text up to its insertion point, the string table
    // and the lettering that reads it, the airliner's and the fighter's displays that print with it, then the rest
    // of the aircraft text.
    auto plane = sh::module_text("plane");
    ASSERT_TRUE(plane);
    std::string_view pt = sh::text("plane.glsl");
    auto marker = pt.find("//@insert");
    ASSERT_NE(marker, std::string_view::npos);
    ASSERT_FALSE(sh::text("lettering.glsl").empty());
    EXPECT_EQ(sh::lettering_text(), table + std::string(sh::text("lettering.glsl")));
    ASSERT_FALSE(sh::text("deck747.glsl").empty());
    ASSERT_FALSE(sh::text("pit18.glsl").empty());
    EXPECT_EQ(*plane, lib + "\n" + std::string(pt.substr(0, marker)) + sh::lettering_text() + std::string(sh::text("deck747.glsl")) +
              std::string(sh::text("pit18.glsl")) +
                          std::string(pt.substr(marker + 9)));
    EXPECT_FALSE(sh::module_text("no such module"));
}

// A module that calls the hash has it exactly once: twice does not compile, nor does none.
TEST(RenderShaders, EveryModuleThatHashesHasTheSharedHashOnce) {
    namespace sh = render::shaders;
    auto count = [](std::string_view t, std::string_view what) {
        std::size_t n = 0;
        for (auto at = t.find(what); at != std::string_view::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };
    const std::string_view def = "uint pcg(uint v)";
    ASSERT_EQ(count(sh::text("hash.glsl"), def), 1u);
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto& m : sh::modules()) texts.emplace_back(std::string(m.label), std::move(m.text));
    for (const char* f : {"detail.glsl", "noise3d.glsl"}) {
        texts.emplace_back(f, sh::compute_text(f, 32));
        EXPECT_TRUE(texts.back().second.starts_with("const int SIDE = 32;\n" + std::string(sh::text("hash.glsl")))) << f;
    }
    std::size_t hashing = 0;
    for (const auto& [label, t] : texts) {
        if (count(t, "pcg(") == count(t, def)) continue;  // calls none
        ++hashing;
        EXPECT_EQ(count(t, def), 1u) << label;
    }
    EXPECT_GE(hashing, 5u);  // terrain, composite, precip, the ground materials and the cloud noise at least
}

// The modules whose own text looks the sun's shadows up are built for the switch's side, the
// rest without it: a text that differed by the switch alone would be compiled twice for nothing.
TEST(RenderShaders, TheModulesThatLookUpTheSunsShadowsAreBuiltForTheSwitchsSide) {
    namespace sh = render::shaders;
    std::set<std::string> taking;
    for (const auto& m : sh::modules())
        if (sh::takes_sun_shadows(m.text)) taking.insert(std::string(m.label));
    EXPECT_EQ(taking, (std::set<std::string>{"airfield", "buildings", "composite", "inst", "plane", "roads", "terrain", "trees"}));
    const std::string line(gpu::switch_line(gpu::switch_on()));
    const std::string roads = sh::stage_source(*sh::module_text("roads"), "fs", sh::EntryKind::Fragment, 4);
    // Among the defines ahead of the module's own text (the near bound's too, where a software
    // renderer's set-up asked for it in this process), which keeps the line numbers.
    ASSERT_NE(roads.find(line), std::string::npos);
    EXPECT_LT(roads.find(line), roads.find("#line 1\n"));
    // A module's text with a define ahead of it, as the composite's classes are made.
    EXPECT_NE(sh::stage_source("#define X 1\n" + *sh::module_text("composite"), "fs", sh::EntryKind::Color, 4).find(line),
              std::string::npos);
    for (bool on : {false, true}) {
        const std::string either(gpu::switch_line(on));
        EXPECT_EQ(sh::stage_source(*sh::module_text("post"), "fs_final", sh::EntryKind::Color, 4).find(either), std::string::npos);
        EXPECT_EQ(sh::stage_source(sh::common(), "vs_full", sh::EntryKind::VertexFull, 4).find(either), std::string::npos);
    }
}

// The shader compiler writes a function out at every call: a second call of the water or the
// haze in the composite made a software renderer's compile of it eight times as long.
TEST(RenderShaders, TheCompositeCallsItsLargestFunctionsOnce) {
    const std::string_view t = render::shaders::text("composite.glsl");
    auto calls = [&](std::string_view name) {
        std::size_t n = 0;
        const std::string what = std::string(name) + "(";
        for (auto at = t.find(what); at != std::string_view::npos; at = t.find(what, at + 1)) {
            const char before = at > 0 ? t[at - 1] : ' ';
            const bool part_of_a_name = std::isalnum(static_cast<unsigned char>(before)) || before == '_';
            const bool definition = at >= 5 && t.substr(at - 5, 5) == "vec3 ";
            if (!part_of_a_name && !definition) ++n;
        }
        return n;
    };
    for (const char* f : {"water", "haze", "sky_color", "composite_sample"}) EXPECT_EQ(calls(f), 1u) << f;
}

TEST(RenderLettering, StringTablePacksGlyphsAndNamesEachTextOnce) {
    ASSERT_EQ(render::cockpit_strings().size(), 396u);
    EXPECT_EQ(render::cockpit_strings()[0], "IAS/MACH");
    EXPECT_EQ(render::cockpit_strings()[395], "MAP PROJ");
    // "OIL P": O 28, I 23, L 26, space, P 29; the rest spaces; length 5 in the top byte.
    const std::array<std::uint32_t, 4> oil_p = {28u | 23u << 8 | 26u << 16 | 15u << 24, 29u | 15u << 8 | 15u << 16 | 15u << 24,
                                                0x0F0F0F0Fu, 0x0F0F0Fu | 5u << 24};
    EXPECT_EQ(render::pack_string("OIL P"), oil_p);
    // Fifteen glyphs at most.
    EXPECT_EQ(render::pack_string("0123456789NESW.XYZ")[3] >> 24, 15u);
    EXPECT_EQ(render::pack_string("")[0], 0x0F0F0F0Fu);
    struct Name {
        const char* text;
        const char* name;
    };
    for (auto [text, name] : {Name{"OIL P", "S_OIL_P"}, Name{"A/A", "S_A_A"}, Name{"2219.0Z", "S_2219_0Z"},
                              Name{"ANTI-ICE", "S_ANTI_ICE"}})
        EXPECT_EQ(render::string_name(text), name);
    const std::string t = render::string_table_text();
    EXPECT_NE(t.find("const uvec4 STRS[397] = uvec4[397]("), std::string::npos);
    EXPECT_NE(t.find("const uint S_SPD = 154u;"), std::string::npos);
    EXPECT_EQ(t.find("= 213u;"), std::string::npos) << "a repeated name names its first string";
    EXPECT_NE(t.find("const uint S_MAP_PROJ = 396u;"), std::string::npos);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 397 + 2 + 396 - 3) << "SPD, SAT and CARPE are named once";
}

// --- Pure rules ---

TEST(RenderSetupRules, SampleCountAndTimingSwitch) {
    auto all = +[](std::uint32_t) { return true; };
    auto none = +[](std::uint32_t) { return false; };
    struct Case {
        std::uint32_t req;
        bool (*sup)(std::uint32_t);
        std::uint32_t want;
    } cases[] = {{4, none, 4}, {2, all, 2}, {8, all, 8}, {16, all, 16}, {8, none, 4}, {3, all, 4}, {32, all, 4}, {1, all, 4}, {0, all, 4}};
    for (const auto& c : cases) EXPECT_EQ(render::settle_samples(c.req, c.sup), c.want) << c.req;
    EXPECT_TRUE(render::gpu_times_requested("1"));
    for (const char* v : {"true", "01", "1 ", "", "0"}) EXPECT_FALSE(render::gpu_times_requested(v)) << v;
    EXPECT_FALSE(render::gpu_times_requested(nullptr));
    EXPECT_EQ(render::adapter_type_of("llvmpipe (LLVM 15.0.6, 256 bits)"), render::AdapterType::Cpu);
    EXPECT_EQ(render::adapter_type_of("Mesa Intel(R) UHD Graphics 620"), render::AdapterType::IntegratedGpu);
    EXPECT_EQ(render::adapter_type_of("NVIDIA GeForce RTX 3060/PCIe/SSE2"), render::AdapterType::DiscreteGpu);
}

TEST(RenderSetupRules, RenderSizeFollowsTheScaleWithinLimits) {
    struct Case {
        std::uint32_t w, h;
        float scale;
        std::int32_t max;
        std::uint32_t rw, rh;
    } cases[] = {
        {1920, 1080, 1.5f, 8192, 2880, 1620},
        {1, 1, 0.5f, 8192, 1, 1},  // rounds to 1 (half away from zero), never 0
        {3, 3, 0.5f, 8192, 2, 2},
        {6000, 100, 2.0f, 8192, 8192, 200},  // capped per side
        {100, 100, std::nanf(""), 8192, 1, 1},
    };
    for (const auto& c : cases) {
        auto s = render::render_size_for(c.w, c.h, c.scale, c.max);
        EXPECT_EQ(s.width, c.rw);
        EXPECT_EQ(s.height, c.rh);
    }
}

TEST(RenderGpuTime, IntervalsAreChargedToTheLaterStampAndReportedEvery60Frames) {
    render::gputime::Sums t;
    const char* labels[] = {"start", "compute", "prep", "shadows", "gbuffer", "resolve+ao", "composite",
                            "lights+clouds+particles", "fire", "glass", "post+ui"};
    std::optional<std::string> line;
    for (int f = 0; f < 60; ++f) {
        std::vector<std::uint64_t> ticks;
        for (int i = 0; i < 11; ++i) {
            ASSERT_TRUE(t.stamp(labels[i]));
            ticks.push_back(1000000u * static_cast<std::uint64_t>(i));  // 1 ms apart
        }
        ticks[3] = 0;  // a clock reset before "shadows": adds nothing, and "gbuffer" gets 4 ms
        line = t.finish_frame(ticks);
        if (f < 59) { EXPECT_FALSE(line); }
    }
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "gpu ms: compute 1.0, prep 1.0, shadows 0.0, gbuffer 4.0, resolve+ao 1.0, composite 1.0, "
                     "lights+clouds+particles 1.0, fire 1.0, glass 1.0, post+ui 1.0");
    EXPECT_EQ(t.frames, 0u);
    // A single stamp measures nothing; the 33rd stamp of a frame is dropped.
    t.stamp("start");
    EXPECT_FALSE(t.finish_frame({5}));
    EXPECT_EQ(t.frames, 0u);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(t.stamp("x"));
    EXPECT_FALSE(t.stamp("y"));
}

TEST(RenderGpuTime, TheFrameLineGivesEachStageItsMsAndItsCounts) {
    render::gputime::Sums t;
    for (const char* l : {"start", "compute", "gbuffer", "post+ui"}) t.stamp(l);
    const std::vector<std::uint64_t> ticks = {1000000, 1250000, 901000000, 0};
    // Entry 0 stands before the first stamp and is never read; the last stage has no counts.
    const std::vector<std::array<std::uint64_t, 3>> counts = {{9, 9, 9}, {0, 0, 4096}, {293231, 57600, 0}};
    EXPECT_EQ(t.frame_line(ticks, counts), "gpu frame: compute 0.25 0 0 4096, gbuffer 899.75 293231 57600 0, post+ui 0.00");
    EXPECT_EQ(t.frame_line(ticks, {}), "gpu frame: compute 0.25, gbuffer 899.75, post+ui 0.00");
    // The line leaves the frame's sums to finish_frame.
    EXPECT_EQ(t.labels.size(), 4u);
}

TEST(RenderScreenshot, RowsArePaddedTo256BytesAndEncodedByExtension) {
    EXPECT_EQ(render::screenshot::row_pitch(64), 256u);
    EXPECT_EQ(render::screenshot::row_pitch(65), 512u);
    EXPECT_EQ(render::screenshot::row_pitch(1), 256u);
    // 2 x 2 RGBA with padding, distinct values, into RGB.
    std::vector<std::uint8_t> padded(512, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) padded[static_cast<std::size_t>(y * 256 + x * 4 + c)] = static_cast<std::uint8_t>(y * 40 + x * 10 + c);
    auto rgb = render::screenshot::unpad_to_rgb(padded, 2, 2, 256);
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0, 1, 2, 10, 11, 12, 40, 41, 42, 50, 51, 52}));

    vz::test::TempHome home;
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vz_shot_{}", ::getpid());
    std::filesystem::create_directories(dir);
    auto png = dir / "a.PNG";
    ASSERT_TRUE(render::screenshot::save(png, rgb, 2, 2));
    auto bytes = files::read_all(png);
    ASSERT_TRUE(bytes);
    auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->rgba[4 * 3 + 0], 50);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.PNG.tmp"));
    for (const char* bad : {"a.txt", "noext"}) {
        EXPECT_FALSE(render::screenshot::save(dir / bad, rgb, 2, 2)) << bad;
        EXPECT_FALSE(std::filesystem::exists(dir / bad));
    }
    auto jpg = render::screenshot::encode(dir / "a.jpeg", rgb, 2, 2);
    ASSERT_TRUE(jpg);
    EXPECT_EQ((*jpg)[0], 0xFF);
    auto bmp = render::screenshot::encode(dir / "a.bmp", rgb, 2, 2);
    ASSERT_TRUE(bmp);
    EXPECT_EQ((*bmp)[0], 'B');
    EXPECT_EQ(bmp->size(), 54u + 8u * 2u);
    std::filesystem::remove_all(dir);
}

TEST(RenderLogo, FontsAreRecognisedByTheirFirstBytes) {
    using render::logo::font_parses;
    auto pad = [](std::string s) { return s + std::string(12, '\0'); };
    EXPECT_TRUE(font_parses(pad(std::string("\x00\x01\x00\x00", 4))));
    EXPECT_TRUE(font_parses(pad("OTTO")));
    EXPECT_TRUE(font_parses(pad("true")));
    EXPECT_TRUE(font_parses(std::string("ttcf\0\1\0\0\0\0\0\1", 12)));
    EXPECT_FALSE(font_parses(std::string("ttcf\0\1\0\0\0\0\0\0", 12)));  // a collection of no faces
    EXPECT_FALSE(font_parses(pad("wOFF")));
    EXPECT_FALSE(font_parses("OT"));
}

// Rows and columns that hold ink in a mask.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
};
Ink ink_in(const std::vector<std::uint8_t>& m, std::uint32_t w, int y0, int y1) {
    Ink k;
    for (int y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (m[static_cast<std::size_t>(y) * w + x] > 127) {
                if (k.top < 0) k.top = y;
                k.bottom = y;
                int xi = static_cast<int>(x);
                k.left = k.left < 0 ? xi : std::min(k.left, xi);
                k.right = std::max(k.right, xi);
            }
    return k;
}

TEST(RenderLogo, TitleLinesStandAtTheirHeightsCentred) {
    auto font = render::logo::find_title_font();
    if (!font) GTEST_SKIP() << "no bold sans font installed";
    for (float s : {1.0f, 1.5f}) {
        const std::uint32_t w = 1600, h = 900;
        auto m = render::logo::title_mask(font, w, h, s);
        Ink a = ink_in(m, w, 0, static_cast<int>(68 * s));
        // FLIGHT has no descender (the Q's tail hangs below the baseline).
        std::vector<std::uint8_t> right(m);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w / 2 + 20; ++x) right[y * w + x] = 0;
        Ink flight = ink_in(right, w, 0, static_cast<int>(68 * s));
        Ink b = ink_in(m, w, static_cast<int>(68 * s), static_cast<int>(100 * s));
        EXPECT_NEAR(a.top, 30 * s, 1.5) << s;
        EXPECT_NEAR(flight.bottom + 1, 60 * s, 1.5) << s;
        EXPECT_NEAR(b.top, 74 * s, 1.5) << s;
        EXPECT_NEAR(b.bottom + 1, 86 * s, 1.5) << s;
        EXPECT_NEAR((a.left + a.right + 1) / 2.0, 800.0, 3.0) << s;
        EXPECT_NEAR((b.left + b.right + 1) / 2.0, 800.0, 3.0) << s;
        EXPECT_EQ(ink_in(m, w, static_cast<int>(100 * s), static_cast<int>(h)).top, -1) << "ink below the title";
    }
    // Wider than the mask: clipped on both sides, still drawn, nothing out of bounds.
    std::vector<std::uint8_t> small(40 * 40, 0);
    render::logo::draw_logo_text(*font, small, 40, 40, "QUORL FLIGHT", 20, 5);
    Ink k = ink_in(small, 40, 0, 40);
    EXPECT_EQ(k.left, 0);
    EXPECT_EQ(k.right, 39);
    // Not a font: the mask stays empty.
    std::vector<std::uint8_t> m2(100 * 50, 0);
    render::logo::draw_logo_text("not a font at all", m2, 100, 50, "QUORL", 20, 5);
    EXPECT_EQ(std::accumulate(m2.begin(), m2.end(), 0u), 0u);
}

TEST(RenderView, ReverseZProjectionAndSubPixelOffsets) {
    auto o1 = render::taa_offset(0, 100, 50);  // i = 1: (1/2, 1/3)
    EXPECT_NEAR(o1[0], 0.0, 1e-12);
    EXPECT_NEAR(o1[1], (2.0 / 3.0 - 1.0) / 50.0, 1e-12);
    auto o2 = render::taa_offset(1, 100, 50);  // i = 2: (1/4, 2/3)
    EXPECT_NEAR(o2[0], -0.5 / 100.0, 1e-12);
    EXPECT_NEAR(o2[1], (4.0 / 3.0 - 1.0) / 50.0, 1e-12);
    EXPECT_EQ(render::taa_offset(8, 100, 50), o1);  // eight-frame cycle

    render::Globals g = render::initial_globals();
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = render::camera_at(10, 20, 1000, 90, 0);
    vi.render_w = 320;
    vi.render_h = 180;
    vi.taa = false;
    render::fill_view(g, vi, prev);
    // A point 400 m straight ahead: centre of the screen at depth near / 400.
    std::array<double, 4> p{vi.camera.forward[0] * 400, vi.camera.forward[1] * 400, vi.camera.forward[2] * 400, 1};
    auto c = render::transform(g.view_proj, p);
    EXPECT_NEAR(c[0] / c[3], 0, 1e-5);
    EXPECT_NEAR(c[1] / c[3], 0, 1e-5);
    EXPECT_NEAR(c[2] / c[3], 0.25 / 400.0, 1e-7);
    // Heading 90 looks east; up is the local vertical.
    EXPECT_NEAR(g.east[0] * vi.camera.forward[0] + g.east[1] * vi.camera.forward[1] + g.east[2] * vi.camera.forward[2], 1.0, 1e-6);
    EXPECT_NEAR(g.up[3], 1000.0, 0.5);
    EXPECT_EQ(g.cam_delta[3], 0.0f);  // no history on the first frame
    vi.camera.position[0] += 3;
    render::fill_view(g, vi, prev);
    EXPECT_EQ(g.cam_delta[3], 1.0f);
    EXPECT_NEAR(g.cam_delta[0], 3.0, 1e-3);
    // The sun at noon UTC over longitude 0 near an equinox.
    auto sun = render::sun_direction(12.0, 80.0);
    EXPECT_GT(sun[0], 0.99);
    // 6 x 12^-d by the daylight factor d: 0.5 in full day, 6 at night, 6 / sqrt(12) with the
    // sun on the horizon; a storm's full shade opens it by 1.3 stops, further stops add.
    EXPECT_NEAR(render::exposure_for(0.5), 0.5f, 1e-6);
    EXPECT_NEAR(render::exposure_for(-0.5), 6.0f, 1e-5);
    EXPECT_NEAR(render::exposure_for(0.0), 6.0 / std::sqrt(12.0), 1e-5);
    EXPECT_DOUBLE_EQ(render::daylight_factor(0.0), 0.5);
    EXPECT_NEAR(render::scene_exposure(1.0, 1.0), 0.5 * std::exp2(1.3), 1e-5);
    EXPECT_NEAR(render::scene_exposure(0.0, 0.0, 1.0), 12.0, 1e-4);
}

// --- Offscreen GL ---

class RenderGl : public test::RendererSuite {
protected:
    // The globals of a camera at (lat, lon) on the ground, looking along a heading.
    static render::Globals flight(double utc, double heading, double pitch, bool taa = false) {
        render::Globals g = render::initial_globals();
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = render::camera_at(0, 0, 450, heading, pitch);
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        vi.taa = taa;
        render::fill_view(g, vi, prev);
        auto s = render::sun_direction(utc, 80);
        g.sun_dir = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), 10};
        double mu = s[0] * g.up[0] + s[1] * g.up[1] + s[2] * g.up[2];
        g.time[2] = render::exposure_for(mu);
        return g;
    }
    static std::vector<std::uint8_t> frame(const render::FrameInputs& in) {
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    static std::array<int, 3> px(const std::vector<std::uint8_t>& img, int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
        return {img[i], img[i + 1], img[i + 2]};
    }
    static double mean_luma(const std::vector<std::uint8_t>& img, int y0, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; ++x) {
                auto p = px(img, x, y);
                s += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            }
        return s / ((y1 - y0) * kW);
    }
};

TEST_F(RenderGl, GlobalsBlockOffsetsAgreeWithTheCppRecord) {
    std::string mod = render::shaders::with_library(render::shaders::common(),
                                                    "vec4 fs_probe(vec2 uv) { return G.nav + G.view_proj[0]; }");
    auto fs = gpu::compile_shader(gpu::Stage::Fragment, "probe",
                                  render::shaders::stage_source(mod, "fs_probe", render::shaders::EntryKind::Color, 4));
    ASSERT_TRUE(fs) << fs.error();
    auto vs = gpu::compile_shader(gpu::Stage::Vertex, "probe vs",
                                  render::shaders::stage_source(render::shaders::common(), "vs_full",
                                                                render::shaders::EntryKind::VertexFull, 4));
    ASSERT_TRUE(vs) << vs.error();
    GLuint objs[2] = {vs->get(), fs->get()};
    auto prog = gpu::link_program("probe", objs);
    ASSERT_TRUE(prog) << prog.error();
    GLuint block = glGetProgramResourceIndex(prog->get(), GL_UNIFORM_BLOCK, "GlobalsBlock");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLenum size_prop = GL_BUFFER_DATA_SIZE;
    GLint size = 0;
    glGetProgramResourceiv(prog->get(), GL_UNIFORM_BLOCK, block, 1, &size_prop, 1, nullptr, &size);
    EXPECT_EQ(size, 6336);
    for (const auto& f : render::globals_fields) {
        std::string name = fmt::format("GlobalsBlock.{}{}", f.name, f.array_size ? "[0]" : "");
        GLuint idx = glGetProgramResourceIndex(prog->get(), GL_UNIFORM, name.c_str());
        ASSERT_NE(idx, GL_INVALID_INDEX) << name;
        GLenum props[2] = {GL_OFFSET, GL_ARRAY_SIZE};
        GLint v[2] = {0, 0};
        glGetProgramResourceiv(prog->get(), GL_UNIFORM, idx, 2, props, 2, nullptr, v);
        EXPECT_EQ(static_cast<std::size_t>(v[0]), f.offset) << f.name;
        EXPECT_EQ(v[1], f.array_size ? static_cast<GLint>(f.array_size) : 1) << f.name;
    }
}

TEST_F(RenderGl, StartScreenShowsTheTitleInvertedOverDeepSpace) {
    render::FrameInputs in;
    render::Globals g = render::initial_globals();
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera.position = {3.2 * render::planet_radius, 0, 0};
    vi.camera.forward = {0, 1, 0};
    vi.render_w = kW;
    vi.render_h = kH;
    vi.taa = false;
    render::fill_view(g, vi, prev);
    g.start[0] = 1;
    g.time[2] = 1;
    g.sun_dir = {1, 0, 0, 10};
    in.globals = g;
    in.title = false;
    auto bare = frame(in);
    in.title = true;
    auto titled = frame(in);
    // Deep space: dark on the whole, a few stars.
    EXPECT_LT(mean_luma(bare, 0, kH), 20.0);
    int bright = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (px(bare, x, y)[1] > 60) ++bright;
    EXPECT_GT(bright, 0) << "no stars";
    EXPECT_LT(bright, kW * kH / 20);
    // The title's capitals sit at 30..60 px: inverted space there is bright; below the second
    // line nothing changed.
    EXPECT_GT(mean_luma(titled, 30, 60) - mean_luma(bare, 30, 60), 40.0);
    EXPECT_NEAR(mean_luma(titled, 100, kH), mean_luma(bare, 100, kH), 0.5);
}

TEST_F(RenderGl, SkyFollowsTheSun) {
    render::FrameInputs in;
    // Noon over the equator: a blue zenith.
    in.globals = flight(12.0, 0, 60);
    auto day = frame(in);
    auto zen = px(day, kW / 2, 10);
    EXPECT_GT(zen[2], zen[0] + 30) << zen[0] << " " << zen[1] << " " << zen[2];
    EXPECT_GT(mean_luma(day, 0, kH), 60.0);
    // The sun a few degrees above the western horizon: looking west, the horizon reddens.
    in.globals = flight(17.75, 270, 0);
    auto dusk = frame(in);
    auto hz = px(dusk, kW / 4, kH / 2 - 6);
    EXPECT_GT(hz[0], hz[2]) << hz[0] << " " << hz[1] << " " << hz[2];
    // Midnight: dark with stars.
    in.globals = flight(0.0, 0, 60);
    auto night = frame(in);
    double m = mean_luma(night, 0, kH);
    EXPECT_LT(m, 45.0);
    EXPECT_LT(m, mean_luma(day, 0, kH) / 2);
    int stars = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (px(night, x, y)[1] > m + 30) ++stars;
    EXPECT_GT(stars, 0);
}

// The sky table is made again only when what it shows has moved on past a step; one kept
// over a move within the steps is, as far as a picture can tell, the one made afresh.
TEST_F(RenderGl, TheSkyTableIsMadeAgainOnlyPastAStepAndAKeptOneIsTheFreshOne) {
    auto at = [](double lat, double lon, double alt, double utc) {
        render::Globals g = render::initial_globals();
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = render::camera_at(lat, lon, alt, 0, 30);
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        vi.taa = false;
        render::fill_view(g, vi, prev);
        auto s = render::sun_direction(utc, 80);
        g.sun_dir = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), 10};
        g.time[2] = 0.5f;
        return g;
    };
    render::FrameInputs in;
    in.globals = at(0, 0, 450, 9.0);
    frame(in);
    const std::uint64_t n = render::sky_views_made(*renderer);
    const auto first = render::read_sky_view(*renderer);
    frame(in);
    EXPECT_EQ(render::sky_views_made(*renderer), n) << "the same frame again";
    // 300 m on, 4 m up and five seconds later: kept.
    in.globals = at(0, 0.0027, 454, 9.0 + 5.0 / 3600);
    frame(in);
    EXPECT_EQ(render::sky_views_made(*renderer), n);
    EXPECT_EQ(render::read_sky_view(*renderer), first);
    render::forget_sky_view(*renderer);
    frame(in);
    EXPECT_EQ(render::sky_views_made(*renderer), n + 1);
    const auto fresh = render::read_sky_view(*renderer);
    // Above the horizon (rows 0..63), every texel within 1 % of the fresh one.
    double worst = 0;
    for (std::size_t i = 0; i < fresh.size() / 2; ++i)
        worst = std::max(worst, std::abs(static_cast<double>(first[i]) - fresh[i]) / (std::abs(fresh[i]) + 1e-3));
    EXPECT_LT(worst, 0.01);
    // Each of these is past a step and makes it again.
    struct Case {
        const char* what;
        render::Globals g;
    };
    auto hazier = at(0, 0.0027, 454, 9.0 + 5.0 / 3600);
    hazier.weather[3] = 1.4f;
    auto shaded = at(0, 0.0027, 454, 9.0 + 5.0 / 3600);
    shaded.stormfx[3] = 0.3f;
    const Case cases[] = {
        {"a minute later", at(0, 0.0027, 454, 9.0 + 65.0 / 3600)},
        {"600 m on", at(0, 0.008, 454, 9.0 + 65.0 / 3600)},
        {"20 m up", at(0, 0.008, 474, 9.0 + 65.0 / 3600)},
        {"hazier", hazier},
        {"under a storm", shaded},
    };
    std::uint64_t made = render::sky_views_made(*renderer);
    for (const Case& c : cases) {
        in.globals = c.g;
        frame(in);
        EXPECT_EQ(render::sky_views_made(*renderer), made + 1) << c.what;
        made = render::sky_views_made(*renderer);
    }
}

// The passes a frame runs, as the debug groups that every pass opens name them.
std::vector<std::string> passes_of_one_frame(render::Renderer& r, const render::FrameInputs& in) {
    std::vector<std::string> seen;
    auto cb = [](GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* text, const void* user) {
        if (type == GL_DEBUG_TYPE_PUSH_GROUP)
            static_cast<std::vector<std::string>*>(const_cast<void*>(user))->emplace_back(text, static_cast<std::size_t>(length));
    };
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(cb, &seen);
    render::render_frame(r, in);
    glFinish();
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
    return seen;
}

TEST_F(RenderGl, OcclusionPassesRunOnlyOverDrawnGeometry) {
    auto has = [](const std::vector<std::string>& v, std::string_view name) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 10);
    renderer->ao_on = true;
    auto empty = passes_of_one_frame(*renderer, in);
    ASSERT_TRUE(has(empty, "composite")) << "no debug groups seen";
    EXPECT_FALSE(has(empty, "gtao"));
    EXPECT_FALSE(has(empty, "ao blur"));
    in.has_geometry = true;
    auto drawn = passes_of_one_frame(*renderer, in);
    EXPECT_TRUE(has(drawn, "gtao"));
    EXPECT_TRUE(has(drawn, "ao blur"));
}

// Under an opaque screen the frame keeps its masks and the window's copy but draws nothing of the
// scene; the frame after it starts its histories afresh instead of blending in stale ones.
TEST_F(RenderGl, AFrameUnderAnOpaqueScreenDrawsNoScenePassAndRestartsTheHistories) {
    auto has = [](const std::vector<std::string>& v, std::string_view name) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 10, true);
    in.has_geometry = true;
    frame(in);
    ASSERT_TRUE(renderer->history_valid);
    in.scene_hidden = true;
    in.globals = flight(12.5, 0, 10, true);  // a sky that has moved on is still made
    auto hidden = passes_of_one_frame(*renderer, in);
    ASSERT_TRUE(has(hidden, "blit")) << "no debug groups seen";
    EXPECT_TRUE(has(hidden, "sky"));
    for (const char* pass : {"gbuffer", "composite", "taa", "final", "bloom down"}) EXPECT_FALSE(has(hidden, pass)) << pass;
    EXPECT_FALSE(renderer->history_valid);
    in.scene_hidden = false;
    auto shown = passes_of_one_frame(*renderer, in);
    for (const char* pass : {"gbuffer", "composite", "final"}) EXPECT_TRUE(has(shown, pass)) << pass;
    EXPECT_TRUE(renderer->history_valid);
}

// The start screen shows no clouds: none of the cloud passes runs for it, while a flight's
// frame with the same sky runs them all.
TEST_F(RenderGl, TheStartScreenRunsNoCloudPass) {
    auto count = [](const std::vector<std::string>& v, std::string_view name) { return std::count(v.begin(), v.end(), name); };
    const char* clouds[] = {"cloud", "cloud temporal", "cloud apply"};
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 10);
    auto flying = passes_of_one_frame(*renderer, in);
    ASSERT_EQ(count(flying, "composite"), 1) << "no debug groups seen";
    for (const char* pass : clouds) EXPECT_EQ(count(flying, pass), 1) << pass;
    in.globals.start[0] = 1;
    auto start = passes_of_one_frame(*renderer, in);
    ASSERT_EQ(count(start, "composite"), 1);
    EXPECT_EQ(count(start, "final"), 1);
    for (const char* pass : clouds) EXPECT_EQ(count(start, pass), 0) << pass;
}

TEST_F(RenderGl, AntiAliasingHistoryIsGatedAndCaptureMatchesTheFrame) {
    render::resize(*renderer);
    EXPECT_FALSE(renderer->history_valid);
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 30, true);
    auto idx = renderer->taa_index;
    auto a = frame(in);
    EXPECT_TRUE(renderer->history_valid);
    EXPECT_TRUE(renderer->taa_ran_last_frame);
    EXPECT_NE(renderer->taa_index, idx);
    in.globals.cam_delta[3] = 1;
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vz_render_{}", ::getpid());
    std::filesystem::create_directories(dir);
    in.capture_path = dir / "shot.png";
    auto b = frame(in);
    // A still camera converges: the second frame differs little from the first.
    EXPECT_NEAR(mean_luma(a, 0, kH), mean_luma(b, 0, kH), 3.0);
    auto bytes = files::read_all(dir / "shot.png");
    ASSERT_TRUE(bytes);
    auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, kW);
    ASSERT_EQ(img->height, kH);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 5}, std::pair{kW / 2, kH - 1}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(img->rgba[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)],
                      b[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)]);
    // Turning the anti-aliasing off: the pass does not run.
    in.capture_path.reset();
    in.globals.taa[2] = 0;
    frame(in);
    EXPECT_FALSE(renderer->taa_ran_last_frame);
    std::filesystem::remove_all(dir);
}

}  // namespace

TEST_F(RenderGl, QueuedScreenshotIsTakenByTheNextFrame) {
    main::AppState s;
    s.flying = true;
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vz_keyshot_{}", ::getpid());
    std::filesystem::create_directories(dir);
    s.screenshot_queue = {dir / "first.png", dir / "second.png"};
    s.renderer = std::move(renderer);
    main::render_handoff(s, nullptr);
    renderer = std::move(s.renderer);
    EXPECT_TRUE(std::filesystem::exists(dir / "first.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "second.png"));
    ASSERT_EQ(s.screenshot_queue.size(), 1u);
    EXPECT_FALSE(s.exit_request);  // not a scripted shot: the program goes on
    std::filesystem::remove_all(dir);
}

TEST_F(RenderGl, TheFlightScreenIsDrawnOverTheFrameWhileTheHudIsOn) {
    test::TempHome home;  // the frame's autosave writes the settings
    main::AppState s;
    s.window = window;
    main::StartConfig c;
    c.agl = 500;
    main::start_aircraft(s, c);
    s.flying = true;
    s.renderer = std::move(renderer);
    s.gui = gui::create_context(1.0f);
    auto painted = render::attach_gui(*s.renderer);
    ASSERT_TRUE(painted) << painted.error();
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vz_screen_{}", ::getpid());
    std::filesystem::create_directories(dir);
    auto shot = [&](const char* name) {
        s.screenshot_queue.push_back(dir / name);
        main::run_frame(s);
        auto bytes = files::read_all(dir / name);
        EXPECT_TRUE(bytes);
        auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        EXPECT_TRUE(img);
        return *img;
    };
    main::run_frame(s);  // a new box takes its size on its first frame and shows from the next
    auto with = shot("with.png");
    // With the HUD hidden (the key, or a copilot screenshot asked without it) nothing is drawn
    // over the sky: two such frames are the same picture.
    s.hud = false;
    auto hidden = shot("hidden.png");
    auto hidden_again = shot("hidden_again.png");
    auto diff = [&](const gui::Image& a, const gui::Image& b) {
        double d = 0;
        for (std::size_t i = 0; i < a.rgba.size(); ++i)
            if (i % 4 != 3) d += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        return d / (a.rgba.size() / 4 * 3);
    };
    EXPECT_GT(diff(with, hidden), 10.0);
    EXPECT_LT(diff(hidden, hidden_again), 3.0);
    s.renderer->gui_painter.reset();
    renderer = std::move(s.renderer);
    std::filesystem::remove_all(dir);
}

// --- Mesh table and aircraft draws ---

namespace {

airframe::ModelVertex vtx(float material, float pattern = 0, airframe::Vec3 pos = {}, float detail = 0) {
    airframe::ModelVertex v{};
    v.pos = pos;
    v.mat = {material, pattern, 0, detail};
    return v;
}

}  // namespace

TEST(RenderMeshes, InstrumentTrianglesMoveToTheEndByTheirFirstVertex) {
    // Vertex 0 paint, 1 gauge face, 2 display, 3 paint, 4 lamp.
    const std::vector<airframe::ModelVertex> v = {vtx(0), vtx(9), vtx(14), vtx(0.0f / 0.0f), vtx(8)};
    struct Case {
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;
        std::uint32_t opaque;
    };
    const Case cases[] = {
        {{0, 1, 2, 1, 0, 3}, {0, 1, 2, 1, 0, 3}, 3},             // only the first vertex decides
        {{1, 0, 3, 0, 1, 3, 2}, {0, 1, 3, 2, 1, 0, 3}, 4},       // the stray index stays before the tail
        {{2, 0, 1, 1, 2, 3}, {2, 0, 1, 1, 2, 3}, 0},             // only displays and gauges
        {{3, 0, 1}, {3, 0, 1}, 3},                               // NaN material counts as 0
        {{4, 0, 3, 0, 4, 3}, {0, 4, 3, 4, 0, 3}, 3},             // a lamp goes with the instruments
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        auto s = render::instruments_last(v, c.in);
        EXPECT_EQ(s.indices, c.out);
        EXPECT_EQ(s.opaque, c.opaque);
    }
}

TEST(RenderMeshes, PartFlagsSpheresBoxAndLamps) {
    airframe::ModelPart skin, cabin, mixed, glass;
    skin.mesh.vertices = {vtx(0, 2), vtx(0, 4)};
    cabin.mesh.vertices = {vtx(5, 8), vtx(5, 10)};
    mixed.mesh.vertices = {vtx(5, 8), vtx(0, 1)};
    glass.mesh.vertices = {vtx(5, 8)};
    glass.apart = true;
    EXPECT_TRUE(render::part_cut(skin.mesh, 0));  // the cowling carries openings
    EXPECT_FALSE(render::part_cut(cabin.mesh, 0));
    airframe::ModelPart wing;
    wing.mesh.vertices = {vtx(0, 2)};
    EXPECT_FALSE(render::part_cut(wing.mesh, 0));
    EXPECT_TRUE(render::part_cut(wing.mesh, 1)) << "the airliner's wing gear passes through its wing skin";
    EXPECT_FALSE(render::part_interior(skin));
    EXPECT_TRUE(render::part_interior(cabin));
    EXPECT_FALSE(render::part_interior(mixed));  // a skin pattern makes it outside
    EXPECT_FALSE(render::part_interior(glass));
    EXPECT_FALSE(render::part_interior(airframe::ModelPart{}));

    airframe::PartMesh m;
    m.vertices = {vtx(0, 0, {-1, 0, 0}), vtx(0, 0, {3, 0.5f, 0})};
    auto sp = render::extra_sphere(m);
    EXPECT_FLOAT_EQ(sp[0], 1.0f);
    EXPECT_FLOAT_EQ(sp[3], 1.4f);
    EXPECT_FLOAT_EQ(render::extra_sphere({})[3], 0.5f);

    // The box leaves out see-through parts and drag devices; its margin grows with the span.
    airframe::ModelPart a, chute;
    a.mesh.vertices = {vtx(0, 0, {-2, 0, -4}), vtx(0, 0, {2, 1, 4})};
    chute.mesh.vertices = {vtx(0, 0, {0, 0, 40})};
    chute.visibility = airframe::VIS_DRAG_DEVICE;
    render::Vec4 c{}, h{};
    render::overall_box(std::vector{a, chute}, 11.0f, c, h);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(h[0], 2.5f);
    EXPECT_FLOAT_EQ(h[1], 1.0f);

    // Lamps: one part and channel within 0.6 m are one light; channel 6 is no lamp.
    airframe::ModelPart lamps;
    lamps.mesh.vertices = {vtx(8, 0, {0, 0, 0}, 1), vtx(8, 0, {0.59f, 0, 0}, 1), vtx(8, 0, {0, 0, 5}, 1),
                           vtx(8, 0, {5.61f, 0, 5}, 1), vtx(8, 0, {0, 0, 0}, 2), vtx(8, 0, {0, 9, 0}, 6)};
    auto l = render::collect_lights(std::vector{lamps});
    ASSERT_EQ(l.size(), 4u);
    EXPECT_FLOAT_EQ(l[0].position[0], 0.295f);
    EXPECT_EQ(l[3].channel, 2u);
    EXPECT_FLOAT_EQ(l[2].position[0], 5.61f);
}

TEST(RenderMeshes, ObjUniformIsInTheShadersOrder) {
    render::ObjDraw d;
    d.model[12] = 1;
    d.tint = {2, 0, 0, 0};
    d.glow = {0, 3, 0, 0};
    d.params[5] = {4, 0, 0, 0};
    d.tear[1] = {5, 0, 0, 0};
    d.dmg2 = {6, 0, 0, 0};
    auto u = render::obj_uniform(d);
    auto at = [&](std::size_t off) {
        float f;
        std::memcpy(&f, u.data() + off, 4);
        return f;
    };
    EXPECT_EQ(at(48), 1);
    EXPECT_EQ(at(64), 2);
    EXPECT_EQ(at(84), 3);
    EXPECT_EQ(at(96 + 80), 4);
    EXPECT_EQ(at(192 + 16), 5);
    EXPECT_EQ(at(240), 6);
}

namespace {

// A red box of 2 m on a side, a dark grey fin on its top.
std::vector<airframe::ModelPart> box_parts() {
    airframe::ModelPart body;
    body.name = "body";
    airframe::rounded_box(body.mesh, {0, 0, {0.7f, 0.05f, 0.04f}, 0}, {0, 0, 0}, {1, 1, 1}, 0.1f, {});
    airframe::ModelPart fin;
    fin.name = "fin";
    airframe::rounded_box(fin.mesh, {15, 0, {0.18f, 0.18f, 0.18f}, 0}, {0, 1.6f, 0}, {0.1f, 0.6f, 0.6f}, 0.02f, {});
    std::vector<airframe::ModelPart> parts;
    parts.push_back(std::move(body));
    parts.push_back(std::move(fin));
    return parts;
}

std::shared_ptr<const airframe::AircraftModel> box_model() {
    return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(box_parts()));
}

// The box with a gauge on its body: a part with an instrument range.
std::shared_ptr<const airframe::AircraftModel> box_model_with_gauge() {
    std::vector<airframe::ModelPart> parts = box_parts();
    airframe::ModelPart gauge;
    gauge.name = "gauge";
    airframe::rounded_box(gauge.mesh, {static_cast<float>(airframe::M_GAUGE), 0, {0.1f, 0.1f, 0.1f}, 0}, {0, 0.6f, 1.2f}, {0.1f, 0.1f, 0.02f}, 0.01f, {});
    parts.push_back(std::move(gauge));
    return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
}

}  // namespace

TEST_F(RenderGl, AircraftMeshesAreDrawnIntoTheGBufferAgainstTheSky) {
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    std::size_t before = render::mesh_table(*renderer).size();
    auto meshes = render::upload_aircraft(*spec, box_model(), *renderer);
    ASSERT_EQ(meshes.part_slots.size(), 2u);
    EXPECT_TRUE(meshes.extra_slots.empty()) << "the zone meshes wait for a crash";
    EXPECT_EQ(render::mesh_table(*renderer).size(), before + 2);
    render::upload_extra_meshes(meshes, *renderer);
    ASSERT_EQ(meshes.extra_slots.size(), airframe::zone_count + 2);
    render::upload_extra_meshes(meshes, *renderer);
    EXPECT_EQ(render::mesh_table(*renderer).size(), before + 2 + airframe::zone_count + 2) << "uploaded once";
    // The box's two parts are both in zone 0.
    EXPECT_EQ(render::mesh_table(*renderer)[meshes.extra_slots[0]].total,
              render::mesh_table(*renderer)[meshes.part_slots[0]].total + render::mesh_table(*renderer)[meshes.part_slots[1]].total);
    EXPECT_GT(render::mesh_table(*renderer)[meshes.part_slots[0]].total, 0u);

    // The camera looks north along the horizon at noon; the box stands 10 m ahead.
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 0);
    auto sky = frame(in);
    const double fwd[3] = {0, 0, 1};  // north at (0, 0)
    for (std::size_t i = 0; i < meshes.part_slots.size(); ++i) {
        render::ObjDraw d;
        // Columns: body x to the east (+y here), body y to the local up (+x), body z to the
        // south (the nose points north), then the place 10 m ahead of the camera.
        d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        d.model[12] = static_cast<float>(10 * fwd[0]);
        d.model[14] = static_cast<float>(10 * fwd[2]);
        d.slot = meshes.part_slots[i];
        d.cut = meshes.cut[i] ? 1 : 0;
        in.objects.push_back(d);
    }
    auto img = frame(in);
    struct Probe {
        const char* what;
        int x, y;
        bool red;   // the paint: red well above green and blue
        bool same;  // as the sky frame
    };
    const Probe probes[] = {
        {"box centre", kW / 2, kH / 2 + 4, true, false},
        {"left of the box", kW / 2 - 60, kH / 2 + 4, false, true},
        {"right of the box", kW / 2 + 60, kH / 2 + 4, false, true},
        {"sky above the fin", kW / 2, 20, false, true},
    };
    for (const Probe& p : probes) {
        auto c = px(img, p.x, p.y), s = px(sky, p.x, p.y);
        if (p.red) { EXPECT_GT(c[0], c[1] + 40) << p.what << " " << c[0] << " " << c[1] << " " << c[2]; }
        if (p.red) { EXPECT_GT(c[0], c[2] + 40) << p.what; }
        int d = std::abs(c[0] - s[0]) + std::abs(c[1] - s[1]) + std::abs(c[2] - s[2]);
        if (p.same) EXPECT_LT(d, 12) << p.what;
        else EXPECT_GT(d, 60) << p.what;
    }
    // The fin stands above the box: not red, not sky.
    bool fin = false;
    for (int y = kH / 2 - 40; y < kH / 2 - 10 && !fin; ++y) {
        auto c = px(img, kW / 2, y), s = px(sky, kW / 2, y);
        int d = std::abs(c[0] - s[0]) + std::abs(c[1] - s[1]) + std::abs(c[2] - s[2]);
        fin = d > 60 && c[0] < c[1] + 20;
    }
    EXPECT_TRUE(fin) << "no fin above the box";

    // Glass records and the records past the 256th draw nothing.
    render::FrameInputs glass = in;
    for (auto& d : glass.objects) d.glass = 1;
    auto g = frame(glass);
    auto gc = px(g, kW / 2, kH / 2 + 4), sc = px(sky, kW / 2, kH / 2 + 4);
    EXPECT_LT(std::abs(gc[0] - sc[0]) + std::abs(gc[1] - sc[1]) + std::abs(gc[2] - sc[2]), 12);
    render::FrameInputs late = in;
    late.objects.assign(256, render::ObjDraw{});  // slot 0 far behind the camera
    for (auto& d : late.objects) {
        d.model = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1000, 1};
        d.slot = meshes.part_slots[0];
    }
    late.objects.insert(late.objects.end(), in.objects.begin(), in.objects.end());
    auto l = frame(late);
    auto lc = px(l, kW / 2, kH / 2 + 4);
    EXPECT_LT(std::abs(lc[0] - sc[0]) + std::abs(lc[1] - sc[1]) + std::abs(lc[2] - sc[2]), 12);
}

namespace {

// One round instrument face of the given id, 2 m in radius, in the body's x-y plane facing
// both ways, its face coordinates running with body x and y.
std::shared_ptr<const airframe::AircraftModel> dial_model(int id) {
    airframe::ModelPart face;
    face.name = "face";
    for (int i = 0; i < 4; ++i) {
        const float x = i == 1 || i == 2 ? 1.0f : -1.0f, y = i >= 2 ? 1.0f : -1.0f;
        airframe::ModelVertex v{};
        v.pos = {2 * x, 2 * y, 0};
        v.nrm = {0, 0, 1};
        v.col = {1, 1, 1, 1};
        v.uv = {x, y};
        v.mat = {static_cast<float>(airframe::M_GAUGE), 0, 0, static_cast<float>(id)};
        face.mesh.push(v);
    }
    face.mesh.tri(0, 1, 2);
    face.mesh.tri(0, 2, 3);
    face.mesh.tri(0, 2, 1);
    face.mesh.tri(0, 3, 2);
    std::vector<airframe::ModelPart> parts;
    parts.push_back(std::move(face));
    return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
}

}  // namespace

// The composite shades each class of pixel with a program that leaves out what the class never
// takes. Near paint, the sky, paint far enough for haze and the sea must come out as the one
// program with every part shades them.
TEST_F(RenderGl, TheCompositesPixelClassesShadeAsTheOneFullProgram) {
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    auto meshes = render::upload_aircraft(*spec, box_model(), *renderer);
    // Looking north and 12 degrees down from 450 m over the sea at noon: a box 10 m ahead, one
    // forty times its size 1.5 km ahead and 300 m to the east, in haze, the sea below the
    // horizon and the sky above it.
    render::FrameInputs in;
    in.globals = flight(12.0, 0, -12);
    auto sea = frame(in);
    struct At {
        float up, east, north, size;
    };
    for (const At at : {At{-2, 0, 10, 1}, At{-250, 300, 1500, 40}})
        for (std::size_t i = 0; i < meshes.part_slots.size(); ++i) {
            render::ObjDraw d;
            const float k = at.size;
            d.model = {0, k, 0, 0, k, 0, 0, 0, 0, 0, -k, 0, at.up, at.east, at.north, 1};
            d.slot = meshes.part_slots[i];
            d.cut = meshes.cut[i] ? 1 : 0;
            in.objects.push_back(d);
        }
    auto split = frame(in);
    render::shade_composite_in_one_draw(*renderer, true);
    auto one = frame(in);
    render::shade_composite_in_one_draw(*renderer, false);

    // The scene holds every class: red paint near, the far box off the sea, sea and sky apart.
    auto c = px(split, kW / 2, kH / 2);
    EXPECT_GT(c[0], c[2] + 40) << c[0] << " " << c[1] << " " << c[2];
    int far_box = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2 + 10; x < kW; ++x) {
            auto a = px(split, x, y), b = px(sea, x, y);
            far_box += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
        }
    EXPECT_GT(far_box, 0) << "no far box";
    EXPECT_GT(std::abs(mean_luma(split, 0, 10) - mean_luma(split, kH - 10, kH)), 10);

    // Programs compiled apart may round a last bit apart; nothing more.
    int off = 0, largest = 0;
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (i % 4 == 3) continue;
        const int d = std::abs(split[i] - one[i]);
        off += d > 0;
        largest = std::max(largest, d);
    }
    EXPECT_LE(largest, 1) << off << " channel values differ";
    EXPECT_LT(off, kW * kH / 50);
}

// The airspeed and vertical speed needles of each type point where the type's own scale puts
// the reading: the light aircraft's 0 to 200 kt and 2000 fpm, the airliner's standby 60 to
// 450 kt, the fighters' and Concorde's 50 to 850 kt and 6000 fpm.
// Each type's dials draw with that type's own programs, which a cold driver cache compiles for
// seconds each on the software renderer: the types are read in three groups, each a test of its
// own, so that no one test compiles them all.
class RoundDialsGl : public RenderGl, public testing::WithParamInterface<int> {};

TEST_P(RoundDialsGl, ReadOnTheScaleOfTheirType) {
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    struct Case {
        int group;
        const char* what;
        int id;
        float kind;
        float reading;
        double degrees;  // the needle's angle, clockwise from straight up
    };
    const Case all[] = {
        {0, "light single, 100 kt", 0, 0, 100, 165},
        {0, "Robin, 150 kt", 0, 8, 150, 247.5},
        {0, "747 standby, 255 kt", 0, 1, 255, 170},
        {0, "747 standby, 100 kt", 0, 1, 100, 42.8},
        {1, "Hornet, 450 kt", 0, 2, 450, 170},
        {1, "Hornet, 120 kt", 0, 2, 120, 38},
        {1, "Phantom, 650 kt", 0, 3, 650, 250},
        {1, "Raptor, 320 kt", 0, 4, 320, 118},
        {2, "Concorde, 250 kt", 0, 6, 250, 90},
        {2, "Blackbird, 1000 kt at the stop", 0, 7, 1000, 330},
        {0, "light single, climbing 1000 fpm", 5, 0, 1000, -5},
        {1, "Hornet, climbing 1500 fpm", 5, 2, 1500, -47.5},
        {2, "Concorde, descending 3000 fpm", 5, 6, -3000, -175},
        {0, "747, climbing 1000 fpm", 5, 1, 1000, -5},
    };
    std::vector<Case> cases;
    for (const Case& c : all)
        if (c.group == GetParam()) cases.push_back(c);
    ASSERT_FALSE(cases.empty());
    render::FrameInputs in;
    in.globals = flight(12.0, 0, 0);
    const auto sky = frame(in);
    auto differs = [&](const std::vector<std::uint8_t>& img, int x, int y) {
        const auto c = px(img, x, y), s = px(sky, x, y);
        return std::abs(c[0] - s[0]) + std::abs(c[1] - s[1]) + std::abs(c[2] - s[2]) > 60;
    };
    const render::AircraftMeshes airspeed = render::upload_aircraft(*spec, dial_model(0), *renderer);
    const render::AircraftMeshes climb = render::upload_aircraft(*spec, dial_model(5), *renderer);
    ASSERT_EQ(airspeed.part_slots.size(), 1u);
    ASSERT_EQ(climb.part_slots.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const render::AircraftMeshes& meshes = c.id == 5 ? climb : airspeed;
        render::ObjDraw d;
        // As the box above: body x to the east, y up, 5 m north of the camera.
        d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 5, 1};
        d.slot = meshes.part_slots[0];
        d.glow[1] = c.kind;
        d.params[0] = {c.reading, 0, c.id == 5 ? c.reading : 0, 0};
        in.objects = {d};
        const auto img = frame(in);
        // The face's edges on the middle row and column, against the sky.
        int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
        for (int x = 0; x < kW; ++x)
            if (differs(img, x, kH / 2)) x0 = std::min(x0, x), x1 = std::max(x1, x);
        ASSERT_LT(x0, x1) << "no face";
        const int cx = (x0 + x1) / 2;
        for (int y = 0; y < kH; ++y)
            if (differs(img, cx, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_LT(y0, y1);
        const double fx = 0.5 * (x0 + x1), fy = 0.5 * (y0 + y1), half = 0.25 * ((x1 - x0) + (y1 - y0));
        ASSERT_GT(half, 50) << "the face is too small to read";
        // The brightness round a circle at 0.4 of the radius, inside the numbers and marks;
        // the needle is where it is brightest, weighed over the samples near the peak.
        constexpr int N = 720;
        std::array<double, N> ring{};
        int peak = 0;
        for (int k = 0; k < N; ++k) {
            const double a = k * 2 * std::acos(-1.0) / N;
            const int x = static_cast<int>(std::lround(fx + 0.4 * half * std::sin(a)));
            const int y = static_cast<int>(std::lround(fy - 0.4 * half * std::cos(a)));
            const auto p = px(img, x, y);
            ring[k] = p[0] + p[1] + p[2];
            if (ring[k] > ring[peak]) peak = k;
        }
        double sum = 0, weight = 0;
        for (int j = -N / 24; j <= N / 24; ++j) {
            const double w = std::max(ring[(peak + j + N) % N] - 0.5 * ring[peak], 0.0);
            sum += w * j;
            weight += w;
        }
        const double angle = (peak + sum / weight) * 360.0 / N;
        double off = std::fmod(angle - c.degrees + 720.0, 360.0);
        if (off > 180) off -= 360;
        EXPECT_LT(std::abs(off), 1.5) << "the needle points at " << angle << " degrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, RoundDialsGl, testing::Range(0, 3));

TEST_F(RenderGl, MeshUploadRefusesIndicesPastTheVerticesAndReplaceKeepsTheSharedGroup) {
    const std::vector<airframe::ModelVertex> v = {vtx(0), vtx(9), vtx(0)};
    const std::vector<std::uint32_t> bad = {0, 1, 3};
    auto m = render::upload_mesh(*renderer, v, bad);
    EXPECT_EQ(m.total, 0u);
    auto empty = render::upload_mesh(*renderer, {}, {});
    EXPECT_EQ(empty.total, 0u);
    EXPECT_EQ(empty.vertices.size, 64u);
    EXPECT_EQ(empty.indices.size, 4u);

    auto shared = std::make_shared<gpu::BindGroup>();
    const std::vector<std::uint32_t> good = {1, 0, 2, 0, 1, 2};
    auto& table = render::mesh_slots(*renderer);
    table.push_back(render::upload_mesh(*renderer, v, good, shared));
    std::size_t slot = table.size() - 1;
    EXPECT_EQ(table[slot].opaque, 3u);
    render::replace_mesh(*renderer, slot, v, std::vector<std::uint32_t>{0, 1, 2});
    EXPECT_EQ(table[slot].total, 3u);
    EXPECT_EQ(table[slot].opaque, 3u);
    EXPECT_EQ(table[slot].shared, shared);
    EXPECT_THROW(render::replace_mesh(*renderer, table.size(), v, good), std::out_of_range);
}

TEST(RenderAircraftDraw, PartsShowByTheirVisibilityKind) {
    struct Case {
        std::uint8_t kind;
        float control;
        double chute;
        bool drawn;
    };
    const Case cases[] = {
        {airframe::VIS_ALWAYS, 0, 0, true},
        {airframe::VIS_SLOW_PROP, 0.5f, 0, true},
        {airframe::VIS_SLOW_PROP, 1.0f, 0, false},   // the blades vanish into the full blur
        {airframe::VIS_FAST_PROP, 0.0f, 0, false},   // no disc while stopped
        {airframe::VIS_FAST_PROP, 0.01f, 0, true},
        {airframe::VIS_DRAG_DEVICE, 0, 0.019, false},
        {airframe::VIS_DRAG_DEVICE, 0, 0.02, true},
    };
    for (const Case& c : cases) EXPECT_EQ(main::part_drawn(c.kind, c.control, c.chute), c.drawn) << int(c.kind);
    EXPECT_EQ(main::propeller_disc(0), 0.0f);
    EXPECT_EQ(main::propeller_disc(200), 1.0f);
}

TEST(RenderAircraftDraw, DryPowerRunsFromAJetsIdleToItsFullDrySpool) {
    const aircraft::Spec* f22 = aircraft::find_spec("f22");
    const aircraft::Spec* c172 = aircraft::find_spec("c172");
    const aircraft::Spec* rocket = aircraft::find_spec("starship");
    ASSERT_TRUE(f22 && c172 && rocket);
    ASSERT_TRUE(f22->jet());
    const double idle = f22->jet()->idle_spool;
    ASSERT_GT(idle, 0.1);
    ASSERT_LT(idle, 0.9);
    struct Case {
        double spool;
        float dry;
    };
    const Case cases[] = {
        {idle, 0}, {1, 1}, {idle + 0.5 * (1 - idle), 0.5f},
        // Starting or winding down reads idle, an overspeed full power.
        {0.5 * idle, 0}, {0, 0}, {1.05, 1}, {std::nan(""), 0},
    };
    plane::AircraftState a = plane::new_aircraft_state(*f22, 0, 0, 3000, 0, 200);
    for (const Case& c : cases) {
        a.spool = c.spool;
        EXPECT_NEAR(main::dry_power(a, *f22), c.dry, 1e-6) << "spool " << c.spool;
    }
    // A piston aircraft and the rocket have none.
    plane::AircraftState piston = plane::new_aircraft_state(*c172, 0, 0, 1000, 0, 50);
    piston.spool = 1;
    EXPECT_EQ(main::dry_power(piston, *c172), 0.0f);
    plane::AircraftState ship = plane::new_aircraft_state(*rocket, 0, 0, 1000, 0, 50);
    ship.spool = 1;
    EXPECT_EQ(main::dry_power(ship, *rocket), 0.0f);
}

namespace {
// The light single flying level at noon 450 m up, the camera placed for it; false without its
// type.
bool fly_the_light_single(main::AppState& s) {
    s.flying = true;
    s.time_of_day = 12;
    s.day_of_year = 80;
    s.graphics.taa = false;
    s.flight.spec = aircraft::find_spec("c172");
    if (s.flight.spec == nullptr) return false;
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
    main::place_camera(s, s.frame_dt);
    return true;
}
}  // namespace

TEST_F(RenderGl, ChaseViewDrawsTheFlownAircraftsModelInItsPose) {
    main::AppState s;
    ASSERT_TRUE(fly_the_light_single(s));
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vz_chase_{}", ::getpid());
    std::filesystem::create_directories(dir);
    s.renderer = std::move(renderer);
    auto shot = [&](const char* name) {
        s.screenshot_queue.push_back(dir / name);
        main::render_handoff(s, nullptr);
        auto bytes = files::read_all(dir / name);
        EXPECT_TRUE(bytes);
        auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        EXPECT_TRUE(img);
        return img->rgba;
    };
    auto without = shot("without.png");
    s.flight.model = box_model();
    auto with = shot("with.png");
    ASSERT_TRUE(s.render_frame.aircraft);
    EXPECT_EQ(s.render_frame.aircraft->model, s.flight.model);
    // A new model replaces the flown one; the old one's meshes stay with the earlier aircraft.
    s.flight.model = box_model();
    (void)shot("again.png");
    EXPECT_EQ(s.render_frame.earlier_aircraft.size(), 1u);
    renderer = std::move(s.renderer);
    std::filesystem::remove_all(dir);

    auto at = [&](const std::vector<std::uint8_t>& img, int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
        return std::array<int, 3>{img[i], img[i + 1], img[i + 2]};
    };
    // The aircraft stands in the middle of the chase view, in its red paint; the sky around it
    // is as it was.
    auto c = at(with, kW / 2, kH / 2), o = at(without, kW / 2, kH / 2);
    EXPECT_GT(c[0], c[2] + 40) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_GT(std::abs(c[0] - o[0]) + std::abs(c[2] - o[2]), 60);
    auto e = at(with, 10, 10), eo = at(without, 10, 10);
    EXPECT_LT(std::abs(e[0] - eo[0]) + std::abs(e[1] - eo[1]) + std::abs(e[2] - eo[2]), 12);
}

// A renderer of its own, which has drawn nothing before the test.
class RenderFirstFrames : public test::RendererSuite {
protected:
    // The start menu's frame as shown, read back from a screenshot of it.
    std::vector<std::uint8_t> menu_frame(main::AppState& s) {
        const auto path = std::filesystem::temp_directory_path() / fmt::format("vz_first_menu_{}.png", ::getpid());
        s.screenshot_queue.push_back(path);
        main::render_handoff(s, nullptr);
        auto bytes = files::read_all(path);
        std::filesystem::remove(path);
        if (!bytes) return {};
        auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        return img ? img->rgba : std::vector<std::uint8_t>{};
    }
};

// Each screen draws once, unseen, before its first frame shown: the start menu at the start, a
// flight before its first frame. The first frames shown then draw with no program that was not
// drawn with before (a software rasteriser compiles a program on its first draw, which on a
// cold shader cache made those frames outlast a tool call's wait), and the start draws unseen
// nothing of a flight, which the start menu does not show.
TEST_F(RenderFirstFrames, EachScreenDrawsOnceUnseenBeforeItsFirstFrameShown) {
    struct Case {
        const char* name;
        bool taa;
        float clouds, haze;
    };
    main::AppState s;
    s.renderer = std::move(renderer);
    s.time_of_day = 9;
    s.day_of_year = 80;
    auto label_of = [](gpu::GLuint_t p) {
        char label[128] = {};
        glGetObjectLabel(GL_PROGRAM, p, sizeof label, nullptr, label);
        return std::string(label);
    };
    for (const Case& c : {Case{"anti-aliased, clear", true, 0.0f, 1.0f}, Case{"cloudy and hazy", false, 0.7f, 2.5f}}) {
        SCOPED_TRACE(c.name);
        s.flying = false;
        s.graphics.taa = c.taa;
        s.weather.cloud_cover = c.clouds;
        s.weather.haze = c.haze;
        s.render_frame = {};
        s.renderer->history_valid = false;
        gpu::record_programs(true);
        main::compile_first_frames(s);  // as the start does, on the start menu
        const std::vector<gpu::GLuint_t> unseen = gpu::recorded_programs();
        const auto first_menu = menu_frame(s);
        const std::vector<gpu::GLuint_t> menu = gpu::recorded_programs();
        EXPECT_FALSE(menu.empty());
        for (gpu::GLuint_t p : unseen)
            EXPECT_NE(std::find(menu.begin(), menu.end(), p), menu.end())
                << "the start drew \"" << label_of(p) << "\", which the start menu does not draw";
        s.flying = true;
        main::render_handoff(s, nullptr);  // the flight, before its scenery has come
        main::render_handoff(s, nullptr);
        const std::vector<gpu::GLuint_t> first_shown = gpu::recorded_programs(true);
        gpu::record_programs(false);
        for (gpu::GLuint_t p : first_shown) ADD_FAILURE() << "\"" << label_of(p) << "\" is first drawn with in a frame shown";
        // The unseen frames drew their first pixel only: the first menu shown is the menu the
        // renderer draws with its atmosphere tables made afresh.
        s.flying = false;
        s.renderer->atmosphere_haze = -1;
        const auto fresh_menu = menu_frame(s);
        ASSERT_EQ(first_menu.size(), fresh_menu.size());
        long diff = 0;
        for (std::size_t i = 0; i < first_menu.size(); ++i) diff += std::abs(int(first_menu[i]) - int(fresh_menu[i]));
        // (A menu drawn with the unseen frames' tables of a first pixel differs by 0.07 a channel.)
        EXPECT_LT(double(diff) / double(first_menu.size()), 0.01) << "the first menu shown differs from a fresh one";
    }
    renderer = std::move(s.renderer);
}

// A flight's unseen frames wait for the flown type's own programs and draw the aircraft with
// them: the frames shown draw it with the same programs, so a software rasteriser compiles the
// aircraft once, before the first frame, and not the generic programs as well (on a cold shader
// cache that was 15 s of the start and 8 s of the first frame on two cores).
TEST_F(RenderFirstFrames, AFlightsUnseenFramesDrawTheAircraftWithItsOwnPrograms) {
    main::AppState s;
    ASSERT_TRUE(fly_the_light_single(s));
    s.flight.model = box_model_with_gauge();
    s.renderer = std::move(renderer);
    auto label_of = [](gpu::GLuint_t p) {
        char label[128] = {};
        glGetObjectLabel(GL_PROGRAM, p, sizeof label, nullptr, label);
        return std::string(label);
    };
    gpu::record_programs(true);
    main::compile_first_frames(s);  // as the start does for a direct flight
    const std::vector<gpu::GLuint_t> unseen = gpu::recorded_programs();
    const render::Scene& scene = render::scene_of(*s.renderer);
    ASSERT_TRUE(scene.variant) << "the unseen frames did not wait for the aircraft's own programs";
    EXPECT_FALSE(scene.compiler) << "the context the aircraft's programs compiled in outlives the unseen frames";
    auto drawn = [&](const gpu::Pipeline& p) { return std::find(unseen.begin(), unseen.end(), p.program.get()) != unseen.end(); };
    const render::Variant& v = *scene.variant;
    EXPECT_TRUE(drawn(v.fs) || drawn(v.fs_solid) || drawn(v.cabin) || drawn(v.cabin_solid))
        << "the unseen frames drew the aircraft with the generic programs";
    // The light single has no screens of its own: its instrument range too is drawn with its
    // kind's programs, and the generic ones (every type's code) are never drawn.
    ASSERT_TRUE(v.instruments);
    EXPECT_TRUE(drawn(*v.instruments) || drawn(*v.instruments_solid)) << "the gauge was not drawn with the type's programs";
    EXPECT_FALSE(drawn(scene.obj) || drawn(scene.obj_solid)) << "the generic programs drew the instrument range";
    main::render_handoff(s, nullptr);
    main::render_handoff(s, nullptr);
    const std::vector<gpu::GLuint_t> shown = gpu::recorded_programs();
    gpu::record_programs(false);
    for (gpu::GLuint_t p : shown)
        EXPECT_NE(std::find(unseen.begin(), unseen.end(), p), unseen.end())
            << "\"" << label_of(p) << "\" is first drawn with in a frame shown";
    renderer = std::move(s.renderer);
}

TEST_F(RenderGl, GraphicsSwitchesInFlightLeaveNoGlObjectsBehind) {
    auto live = [] {
        std::array<int, 3> n{};
        for (GLuint i = 1; i < 20000; ++i) {
            n[0] += glIsTexture(i) == GL_TRUE;
            n[1] += glIsBuffer(i) == GL_TRUE;
            n[2] += glIsFramebuffer(i) == GL_TRUE;
        }
        return n;
    };
    main::AppState s;
    s.flying = true;
    s.renderer = std::move(renderer);
    auto switch_to = [&](float scale, bool ao, std::uint8_t shadows) {
        s.graphics.scale = scale;
        s.graphics.ao = ao;
        s.graphics.shadows = static_cast<decltype(s.graphics.shadows)>(shadows);
        main::render_handoff(s, nullptr);
    };
    // The shore field's first build holds its masks and seeds over its ten frames and lets them
    // go with its last: the count is taken once it is made (the next is forty frames away).
    auto made = [&] { return s.renderer->shore_field.valid && !s.renderer->shore_field.building; };
    for (int i = 0; i < 8 && !made(); ++i) {
        switch_to(0.5f, false, 1);
        switch_to(1.0f, true, 3);
    }
    ASSERT_TRUE(made());
    auto settled = live();
    for (int i = 0; i < 4; ++i) {
        switch_to(0.5f, false, 1);
        EXPECT_EQ(s.renderer->render_width, kW / 2);
        switch_to(1.0f, true, 3);
    }
    EXPECT_EQ(s.renderer->render_width, static_cast<std::uint32_t>(kW));
    EXPECT_EQ(live(), settled);
    renderer = std::move(s.renderer);
}

// --- Terrain ---

namespace {

using test::flat_tile;

}  // namespace

namespace {
// A building tile of 12 MiB of vertices, every byte from `seed`, and a small roof atlas: more
// than one slice, handed over in one step.
std::shared_ptr<buildings::BuildingTile> patterned_tile(TileId key, std::uint8_t seed) {
    auto t = std::make_shared<buildings::BuildingTile>();
    t->key = key;
    t->vertices.resize(12 * 1048576 / sizeof(buildings::BuildingVertex));
    auto* bytes = reinterpret_cast<std::uint8_t*>(t->vertices.data());
    for (std::size_t i = 0; i < t->vertices.size() * sizeof(buildings::BuildingVertex); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    t->atlas_size = 4;
    t->atlas = {std::vector<std::uint8_t>(64, 90), std::vector<std::uint8_t>(16, 90), std::vector<std::uint8_t>(4, 90)};
    return t;
}
// The tile's records hold its vertices, and its roof atlas bound for its draws.
bool holds_tile_vertices(const render::Renderer& r, TileId key, const buildings::BuildingTile& like) {
    const auto g = render::building_mesh(r, key);
    if (!g || !g->vertices.handle || !g->atlas.handle) return false;
    if (std::none_of(g->group.entries.begin(), g->group.entries.end(),
                     [&](const gpu::BindEntry& e) { return e.binding == 1 && e.object == g->atlas.id(); }))
        return false;
    if (g->atlas.desc.width != like.atlas_size) return false;
    const std::size_t n = like.vertices.size() * sizeof(buildings::BuildingVertex);
    if (g->vertices.size != n) return false;
    std::vector<std::uint8_t> back(n);
    glGetNamedBufferSubData(g->vertices.id(), 0, static_cast<GLsizeiptr>(n), back.data());
    return std::memcmp(back.data(), like.vertices.data(), n) == 0;
}
}  // namespace

// The building tiles' bytes are copied into their buffers off the frame's thread. A tile is
// taken in only once its copies are done, with its buffers holding its bytes. A tile dropped
// while its copies run, or whose World is let go of, leaves no buffers behind and is itself let
// go of once the copy running for it is done; asked for again at once, it comes in whole, with
// the bytes of the new tile, not the old.
TEST_F(RenderGl, BuildingTileCopiesLandWhateverBecomesOfTheTileMeanwhile) {
    enum class Then { Finish, Drop, Reset };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {{"copies left to finish", Then::Finish},
                          {"the tile dropped while copied", Then::Drop},
                          {"the World let go of while copying", Then::Reset}};
    const TileId key{14, 8795, 5294};
    render::drop_building_tiles(*renderer, [](TileId) { return false; });
    render::finish_building_copies(*renderer);
    const std::size_t before = gpu::buffer_bytes();
    for (const Case& c : cases) {
        auto [results, received] = Channel<sources::TileResult>::make();
        sources::TilePool pool;
        pool.results = std::move(received);
        auto w = std::make_unique<world::World>(world::new_world(std::move(pool), 17));
        w->release_uploaded_copies = true;
        world::TileUploads& gpu = render::building_uploads(*renderer);
        auto send = [&](world::World& to, std::shared_ptr<buildings::BuildingTile> t) {
            to.buildings[key] = nullptr;
            ++to.in_flight;
            (void)results.send(sources::BuildingResult{key, std::move(t)});
        };
        std::shared_ptr<buildings::BuildingTile> first = patterned_tile(key, 1);
        const std::weak_ptr<buildings::BuildingTile> watched = first;
        send(*w, std::move(first));
        world::take_results(*w, &gpu);
        ASSERT_TRUE(w->uploads.empty() || w->uploads.front().stage == world::tile_buffers) << c.what << ": one step's bytes";
        // A loaded machine may let the copier finish before the step ends: then taking it in is right.
        if (gpu.copying(key)) EXPECT_FALSE(w->buildings.at(key)) << c.what << ": taken in while its bytes were being copied";
        if (c.then == Then::Finish) {
            render::finish_building_copies(*renderer);
            world::take_results(*w, &gpu);
            ASSERT_TRUE(w->buildings.at(key)) << c.what;
            const auto fresh = patterned_tile(key, 1);
            EXPECT_TRUE(holds_tile_vertices(*renderer, key, *fresh)) << c.what;
            EXPECT_EQ(w->buildings.at(key)->tile->vertices.capacity(), 0u) << c.what << ": held twice";
        } else {
            if (c.then == Then::Drop) render::drop_building_tiles(*renderer, [](TileId) { return false; });
            else w.reset();
            // Asked for again by a new World at once: its records made anew, the old copies
            // not begun let go of.
            auto again_pool = sources::TilePool{};
            auto [again_tx, again_rx] = Channel<sources::TileResult>::make();
            again_pool.results = std::move(again_rx);
            world::World w2 = world::new_world(std::move(again_pool), 17);
            w2.buildings[key] = nullptr;
            ++w2.in_flight;
            (void)again_tx.send(sources::BuildingResult{key, patterned_tile(key, 2)});
            for (int step = 0; step < 20 && !w2.buildings.at(key); ++step) {
                world::take_results(w2, &gpu);
                render::finish_building_copies(*renderer);
            }
            ASSERT_TRUE(w2.buildings.at(key)) << c.what;
            EXPECT_TRUE(holds_tile_vertices(*renderer, key, *patterned_tile(key, 2))) << c.what << ": the old tile's bytes";
            w.reset();
        }
        w.reset();
        render::finish_building_copies(*renderer);
        EXPECT_TRUE(watched.expired()) << c.what << ": the tile outlived its copies";
        render::drop_building_tiles(*renderer, [](TileId) { return false; });
        EXPECT_EQ(gpu::buffer_bytes(), before) << c.what << ": buffers left behind";
    }
}

TEST_F(RenderGl, AStepsTerrainTilesAreLetGoOneByOneAsTheGpuTakesThemIn) {
    // Each tile's own copy goes as soon as the driver holds its textures: when the first goes,
    // the second's are not made yet, so a step's tiles are never all held twice.
    main::AppState s;
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    const std::size_t before = gpu::texture_bytes();
    std::vector<std::size_t> held_when_let_go;
    auto watched = [&](TileId id) {
        std::shared_ptr<sources::TerrainTile> made = flat_tile(id, {40, 140, 40});
        return std::shared_ptr<const sources::TerrainTile>(made.get(), [made, &held_when_let_go](const sources::TerrainTile*) mutable {
            held_when_let_go.push_back(gpu::texture_bytes());
            made.reset();
        });
    };
    const TileId a{10, 511, 511}, b{10, 512, 511};
    for (TileId id : {a, b}) {
        s.world->terrain[id].state = world::SlotState::Ready;  // kept once in
        s.world->terrain_uploads.push_back({id, watched(id)});
    }
    s.renderer = std::move(renderer);
    main::upload_world_tiles(s);
    const std::size_t one = gpu::texture_bytes() - before;
    ASSERT_NE(render::terrain_tile(*s.renderer, a), nullptr);
    ASSERT_NE(render::terrain_tile(*s.renderer, b), nullptr);
    renderer = std::move(s.renderer);
    EXPECT_TRUE(s.world->terrain_uploads.empty());
    ASSERT_EQ(held_when_let_go.size(), 2u);
    EXPECT_EQ(held_when_let_go[0] - before, one / 2) << "the first tile outlived the second's upload";
    EXPECT_EQ(held_when_let_go[1] - before, one);
}

TEST_F(RenderGl, TerrainTilesAreDrawnIntoTheGBufferWithoutGaps) {
    // The camera 450 m over (0, 0), where four zoom-10 tiles meet, looks south-east and down:
    // the lower part of the view spans all but the north-western one.
    const TileId nw{10, 511, 511}, ne{10, 512, 511}, sw{10, 511, 512}, se{10, 512, 512};
    const TileId parent{9, 256, 256};  // se is its north-western quadrant
    V3 cam = geo::ecef(0, 0, 450);
    auto tc = render::terrain_camera(cam, 0);
    std::unordered_map<TileId, render::TerrainDraw> draw;
    auto upload = [&](TileId id, std::shared_ptr<sources::TerrainTile> tile) {
        ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *tile));
        V3 origin{tile->origin[0], tile->origin[1], tile->origin[2]};
        draw[id] = {render::terrain_tile(*renderer, id), render::tile_uniform(id, origin, cam, tc)};
        ASSERT_NE(draw[id].tile, nullptr);
    };
    for (TileId id : {nw, ne, sw, se}) upload(id, flat_tile(id, {40, 140, 40}));
    // The coarser parent is brown and stands 5 m higher: wherever it is drawn over its child, it hides it.
    upload(parent, flat_tile(parent, {150, 80, 40}, false, 5));
    ASSERT_GE(draw[se].u.tess[2], 1) << "450 m over a zoom-10 tile: a tessellated block";
    render::FrameInputs in;
    in.globals = flight(12.0, 135, -25);
    auto sky = frame(in);

    auto without_block = [](render::TerrainDraw d) {
        d.u.tess = {};
        return d;
    };
    auto in_quadrants = [](render::TerrainDraw d, std::uint8_t q) {
        d.quadrants = q;
        return d;
    };
    enum class Expect { Green, Ground, Bare };
    struct Case {
        const char* what;
        std::vector<render::TerrainDraw> draws;
        bool listed;      // has_geometry set
        Expect lower;     // the lower quarter
        bool brown_below; // the ground straight ahead at the bottom is the parent's
    };
    const std::vector<render::TerrainDraw> neighbours = {without_block(draw[nw]), without_block(draw[ne]),
                                                         without_block(draw[sw])};
    auto with = [&](std::initializer_list<render::TerrainDraw> more) {
        auto v = neighbours;
        v.insert(v.end(), more);
        return v;
    };
    const Case cases[] = {
        {"plain tiles", with({without_block(draw[se])}), true, Expect::Green, false},
        {"tessellated block and cells", with({draw[se], draw[nw], draw[ne], draw[sw]}), true, Expect::Green, false},
        {"the parent's other quadrants beside its child",
         with({in_quadrants(draw[parent], 0b1110), without_block(draw[se])}), true, Expect::Green, false},
        {"the parent where its child is missing", with({in_quadrants(draw[parent], 0b0001)}), true, Expect::Ground, true},
        {"not flagged as geometry", with({without_block(draw[se])}), false, Expect::Bare, false},
    };
    for (const Case& c : cases) {
        render::FrameInputs t = in;
        t.terrain = c.draws;
        t.has_geometry = c.listed;
        auto img = frame(t);
        int green = 0, ground = 0, same = 0, n = 0;
        for (int y = kH * 3 / 4; y < kH; y += 4)
            for (int x = 0; x < kW; x += 4) {
                auto p = px(img, x, y), q = px(sky, x, y);
                int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
                green += p[1] > p[0] + 10 && p[1] > p[2] + 10;
                ground += d > 30;
                same += d < 12;
                ++n;
            }
        // Every probe is ground: no crack or missing tile shows the backdrop through.
        if (c.lower == Expect::Green) { EXPECT_EQ(green, n) << c.what; }
        if (c.lower == Expect::Ground) { EXPECT_EQ(ground, n) << c.what; }
        if (c.lower == Expect::Bare) { EXPECT_EQ(same, n) << c.what; }
        auto below = px(img, kW / 2, kH - 3);
        EXPECT_EQ(below[0] > below[1] + 10, c.brown_below) << c.what << ": " << below[0] << " " << below[1];
        auto top = px(img, kW / 2, 4), sky_top = px(sky, kW / 2, 4);
        EXPECT_LT(std::abs(top[0] - sky_top[0]) + std::abs(top[1] - sky_top[1]) + std::abs(top[2] - sky_top[2]), 12)
            << c.what;
    }
    // The nearer ground drawn first or last gives the same picture: a software rasteriser drops
    // what the parent hides before shading it (the near bound), and only that.
    {
        render::FrameInputs near_first = in, near_last = in;
        near_first.has_geometry = near_last.has_geometry = true;
        near_first.terrain = with({without_block(draw[se])});
        near_first.terrain.insert(near_first.terrain.begin(), without_block(draw[parent]));
        near_last.terrain = with({without_block(draw[se]), without_block(draw[parent])});
        const auto first = frame(near_first), last = frame(near_last);
        EXPECT_TRUE(first == last) << "the parent drawn first and last differ";
        auto below = px(first, kW / 2, kH - 3);
        EXPECT_GT(below[0], below[1] + 10) << "the parent shows over its children";
    }
    auto kept = draw[se].tile;
    draw.clear();
    render::drop_terrain_tiles(*renderer, [&](TileId k) { return k.z <= 10; });
    EXPECT_EQ(render::terrain_tile(*renderer, se), nullptr);
    // The draw list still holds its reference: the tile's GL objects live until it is let go.
    EXPECT_NE(kept->vertices.id(), 0u);
}

// On a plain day the tiles whose town lights are out take the program without the terms such
// a frame never adds: the same ground as the whole program's, to a rounding.
TEST_F(RenderGl, ThePlainDaysGroundIsTheWholeProgramsGround) {
    V3 cam = geo::ecef(0, 0, 450);
    auto tc = render::terrain_camera(cam, 0);
    render::FrameInputs in;
    in.globals = flight(12.0, 135, -25);
    in.has_geometry = true;
    for (TileId id : {TileId{10, 511, 511}, TileId{10, 512, 511}, TileId{10, 511, 512}, TileId{10, 512, 512}}) {
        auto tile = flat_tile(id, {60, 130, 50});
        ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *tile));
        V3 origin{tile->origin[0], tile->origin[1], tile->origin[2]};
        render::TerrainDraw d{render::terrain_tile(*renderer, id), render::tile_uniform(id, origin, cam, tc)};
        d.u.tess = {};
        d.radius = 30000;
        ASSERT_TRUE(render::lights_out(in.globals, d)) << "noon: every tile's lights are out";
        in.terrain.push_back(d);
    }
    ASSERT_TRUE(render::plain_day(in.globals));
    render::FrameInputs bare;
    bare.globals = in.globals;
    const auto sky = frame(bare);
    const auto day = frame(in);
    render::shade_terrain_whole(*renderer, true);
    const auto whole = frame(in);
    render::shade_terrain_whole(*renderer, false);
    int ground = 0, largest = 0;
    for (std::size_t i = 0; i < day.size(); ++i) {
        if (i % 4 == 3) continue;
        largest = std::max(largest, std::abs(day[i] - whole[i]));
        ground += std::abs(day[i] - sky[i]) > 20;
    }
    EXPECT_GT(ground, kW * kH / 4) << "the ground is drawn";
    EXPECT_LE(largest, 1);
    render::drop_terrain_tiles(*renderer, [](TileId k) { return k.z <= 10; });
}

TEST_F(RenderGl, TerrainUploadRefusesMisSizedLevelsAndReplacesByKey) {
    TileId id{10, 3, 4};
    auto good = flat_tile(id, {10, 20, 30});
    struct Case {
        const char* what;
        void (*spoil)(sources::TerrainTile&);
        const char* error;
    };
    const Case cases[] = {
        {"short imagery level", [](sources::TerrainTile& t) { t.imagery[1].pop_back(); }, "imagery"},
        {"mask of 128", [](sources::TerrainTile& t) { t.mask.erase(t.mask.begin()); }, "mask"},
        {"missing skirt", [](sources::TerrainTile& t) { t.vertices.resize(65 * 65); }, "vertices"},
    };
    std::size_t before = render::terrain_tile_count(*renderer);
    for (const Case& c : cases) {
        sources::TerrainTile bad = *good;
        c.spoil(bad);
        auto r = render::upload_terrain_tile(*renderer, id, bad);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    }
    EXPECT_EQ(render::terrain_tile_count(*renderer), before);
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *good));
    auto first = render::terrain_tile(*renderer, id);
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *good));
    EXPECT_NE(render::terrain_tile(*renderer, id), first);
    EXPECT_EQ(render::terrain_tile_count(*renderer), before + 1);
    render::drop_terrain_tiles(*renderer, [](TileId) { return true; });
    EXPECT_EQ(render::terrain_tile_count(*renderer), 0u);
}

TEST_F(RenderGl, GroundMaterialLibraryTilesAndHoldsItsMeansOnTop) {
    const std::uint32_t side = 64;
    auto m = render::make_ground_materials(side);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->levels, 7u);
    auto layer = [&](const gpu::Texture& t, std::uint32_t l, std::uint32_t level) {
        std::uint32_t n = std::max(side >> level, 1u);
        std::vector<std::uint8_t> px(std::size_t{n} * n * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureSubImage(t.id(), static_cast<GLint>(level), 0, 0, static_cast<GLint>(l), static_cast<GLsizei>(n),
                             static_cast<GLsizei>(n), 1, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
        return px;
    };
    for (std::uint32_t l = 0; l < render::ground_layers; ++l) {
        auto a = layer(m->albedo, l, 0);
        // Across the wrap the height changes no more than between neighbours inside.
        double wrap = 0, inside = 0;
        for (std::uint32_t y = 0; y < side; ++y) {
            wrap += std::abs(a[(y * side + side - 1) * 4 + 3] - a[(y * side) * 4 + 3]);
            inside += std::abs(a[(y * side + side / 2) * 4 + 3] - a[(y * side + side / 2 + 1) * 4 + 3]);
        }
        EXPECT_LE(wrap, 2.0 * inside + 2.0 * side) << "layer " << l;
        // The top level is the layer's mean colour.
        double mean = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) mean += a[i];
        mean /= side * side;
        EXPECT_NEAR(layer(m->albedo, l, m->levels - 1)[0], mean, 3.0) << "layer " << l;
    }
    // A blank layer points straight up with cavity 1.
    auto blank = layer(m->normal, 9, 0);
    EXPECT_NEAR(blank[0], 128, 1);
    EXPECT_NEAR(blank[1], 128, 1);
    EXPECT_EQ(blank[2], 255);
    EXPECT_NEAR(blank[3], 128, 1);
    // The grass is green and not flat.
    auto grass = layer(m->albedo, 0, m->levels - 1);
    EXPECT_GT(grass[1], grass[2]);
    EXPECT_EQ(m->table[0], (render::Vec4{1, 0.05f, 1, 0}));
    EXPECT_EQ(m->table[12], (render::Vec4{20, 0, 1, 0}));

    // Two scans in one frame land in their layers and rows; a layer outside the table is refused.
    const std::size_t bytes = std::size_t{render::ground_scan_side} * render::ground_scan_side * 4;
    std::vector<render::GroundScanUpload> scans(3);
    scans[0] = {8, std::vector<std::uint8_t>(bytes, 200), std::vector<std::uint8_t>(bytes, 100), {15, 0.15f, 0.3f, 0.55f}};
    scans[1] = {1, std::vector<std::uint8_t>(bytes, 50), std::vector<std::uint8_t>(bytes, 60), {1.3f, 0.05f, 0.5f, 0.9f}};
    scans[2] = {13, std::vector<std::uint8_t>(bytes, 1), std::vector<std::uint8_t>(bytes, 1), {}};
    auto r = render::apply_ground_scans(*m, scans);
    EXPECT_FALSE(r);
    EXPECT_EQ(layer(m->albedo, 8, 0)[0], 200);
    EXPECT_EQ(layer(m->albedo, 8, m->levels - 1)[0], 200);  // the mip chains were rebuilt
    EXPECT_EQ(layer(m->normal, 1, 2)[3], 60);
    EXPECT_EQ(m->table[8], scans[0].row);
    EXPECT_EQ(m->table[1], scans[1].row);
}

// --- The photorealistic zone and the masks seen from above ---

namespace photo_zone {

constexpr double pi = 3.14159265358979323846;

struct Scene {
    TileId id{12, 2050, 2050};
    V3 ground{};                 // Earth-centred ground point under the camera
    render::CameraView cam;
    render::Globals g{};
    render::Mat4 top{};          // straight down over the mask's square around `ground`
    render::TerrainDraw draw;
};

// The camera 2,000 m over the middle of a zoom-12 tile, looking straight down, north up.
Scene make_scene(render::Renderer& r, bool water) {
    Scene s;
    auto b = tiles::tile_bounds(s.id);
    double lat = (b.north + b.south) / 2, lon = (b.west + b.east) / 2;
    s.ground = geo::ecef(lat, lon, 0);
    s.cam = render::camera_at(lat * 180 / pi, lon * 180 / pi, 2000, 0, -89.9);
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = s.cam;
    vi.render_w = r.render_width;
    vi.render_h = r.render_height;
    s.g = render::initial_globals();
    render::fill_view(s.g, vi, prev);
    auto sun = render::sun_direction(12.0, 80);
    s.g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    s.g.time[2] = 1;
    const V3 eye{s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    const V3 up = normalize(s.ground);
    s.top = render::light_matrix({up.x, up.y, up.z}, {eye.x, eye.y, eye.z}, {s.ground.x, s.ground.y, s.ground.z},
                                 render::photo_mask_half, 0, 30000, 30000);
    auto tile = test::flat_tile(s.id, {40, 140, 40}, water);
    EXPECT_TRUE(render::upload_terrain_tile(r, s.id, *tile));
    V3 origin{tile->origin[0], tile->origin[1], tile->origin[2]};
    s.draw = {render::terrain_tile(r, s.id), render::tile_uniform(s.id, origin, eye, render::terrain_camera(eye, 0))};
    return s;
}

// A flat photo mesh over the ground east of `from_east` .. `to_east` metres of the camera's
// ground point, 8 km north to south.
render::PhotoDraw photo_quad(const Scene& s, double from_east, double to_east) {
    const V3 up = normalize(s.ground);
    const V3 east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
    std::vector<render::PhotoVertex> v;
    const std::pair<double, double> corners[] = {{from_east, -4000.0}, {to_east, -4000.0}, {from_east, 4000.0}, {to_east, 4000.0}};
    for (auto [e, n] : corners) {
        V3 p = east * e + north * n;
        v.push_back({{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}, {0, 0}, {0, 0, 127, 0}});
    }
    const std::uint32_t idx[] = {0, 1, 2, 2, 1, 3};
    auto mesh = render::make_photo_mesh(v, idx);
    EXPECT_TRUE(mesh);
    render::PhotoDraw d;
    d.mesh = mesh ? *mesh : nullptr;
    const V3 o = s.ground - V3{s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    d.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 1};
    d.u.lod = {1, 0, 0, 0};
    return d;
}

// The zone over the camera's ground point: 9 km across, a 500 m band, the mask valid.
void zone_on(Scene& s) {
    const V3 o = s.ground - V3{s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    s.g.photo = {9000, 500, 1, 0};
    s.g.photo_c = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
    s.g.photo_vp = s.top;
}

// Pixels that differ by more than a rounding step between two pictures.
int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int{a[i + c]} - int{b[i + c]}));
        n += d > 3;
    }
    return a.size() == b.size() ? n : -1;
}

// Texels (r, g) of the mask at (u, v).
std::array<float, 2> mask_at(render::Renderer& r, double u, double v) {
    std::array<float, 4> px{};
    auto x = static_cast<GLint>(u * render::photo_mask_side), y = static_cast<GLint>(v * render::photo_mask_side);
    glGetTextureSubImage(render::photo_pass(r).mask_texture.id(), 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof px, px.data());
    return {px[0], px[1]};
}

}  // namespace photo_zone

TEST_F(RenderGl, PhotoZoneHidesTheCoveredLandAndNeverTheWater) {
    using namespace photo_zone;
    // No tiles have come: no mask exists, every pass reads the placeholder.
    ASSERT_EQ(render::photo_pass(*renderer).mask_texture.id(), 0u);
    for (bool water : {false, true}) {
        SCOPED_TRACE(water ? "water" : "land");
        Scene s = make_scene(*renderer, water);
        render::FrameInputs in;
        in.globals = s.g;
        in.terrain = {s.draw};
        in.has_geometry = true;
        in.cascades[render::photo_mask_slot] = s.top;
        auto base = frame(in);
        // The zone's numbers alone, with no mesh drawn, change nothing.
        zone_on(s);
        in.globals = s.g;
        EXPECT_EQ(differing(frame(in), base), 0);

        // A mesh over the western half of the view.
        in.photo_tiles = {photo_quad(s, -4000, 0)};
        auto img = frame(in);
        int changed_west = 0, west = 0, changed_east = 0, east = 0, farthest = 0;
        for (int y = 8; y < kH - 8; y += 4)
            for (int x = 4; x < kW - 4; x += 4) {
                // The occlusion and the bloom reach a few pixels across the edge.
                if (std::abs(x - kW / 2) < 24) continue;
                auto p = px(img, x, y), q = px(base, x, y);
                int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
                (x < kW / 2 ? west : east) += 1;
                (x < kW / 2 ? changed_west : changed_east) += d > 30;
                if (x > kW / 2 && d > 30) farthest = std::max(farthest, x - kW / 2);
            }
        EXPECT_EQ(changed_east, 0) << "ground beside the mesh stays; changed up to " << farthest << " px east of the edge";
        EXPECT_EQ(changed_west, water ? 0 : west) << "land under the mesh gives way, water never";
        // The mask: red where the mesh stands; green our water's height (or none on land).
        auto under = mask_at(*renderer, 0.5 - 1000.0 / 23000, 0.5), beside = mask_at(*renderer, 0.5 + 1000.0 / 23000, 0.5);
        EXPECT_EQ(under[0], 1.0f);
        EXPECT_EQ(beside[0], 0.0f);
        for (auto t : {under, beside}) {
            if (water) { EXPECT_NEAR(t[1], 0.0, 2.0); }
            else { EXPECT_EQ(t[1], -10000.0f); }
        }
        // The tiles gone: the mask is cleared once, and the ground is whole again.
        in.photo_tiles.clear();
        EXPECT_EQ(differing(frame(in), base), 0);
        EXPECT_EQ(mask_at(*renderer, 0.5 - 1000.0 / 23000, 0.5)[0], 0.0f);
        EXPECT_FALSE(render::photo_pass(*renderer).drawn_last_frame);
    }
    render::drop_terrain_tiles(*renderer, [](TileId k) { return k.z == 12; });
}

TEST_F(RenderGl, PhotoTilesShowTheirPhotographAndFadeByDither) {
    using namespace photo_zone;
    Scene s = make_scene(*renderer, false);
    zone_on(s);
    render::FrameInputs in;
    in.globals = s.g;
    in.terrain = {s.draw};
    in.has_geometry = true;
    in.cascades[render::photo_mask_slot] = s.top;
    // The same quad over the western half, first without a photograph (only its mask).
    render::PhotoDraw bare = photo_quad(s, -4000, 0);
    in.photo_tiles = {bare};
    auto hidden = frame(in);
    // With a red photograph, the western half shows it lit by our sun; the east stays.
    std::vector<render::PhotoVertex> v;
    {
        const V3 up = normalize(s.ground);
        const V3 east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
        for (auto [e, n] : {std::pair{-4000.0, -4000.0}, {0.0, -4000.0}, {-4000.0, 4000.0}, {0.0, 4000.0}}) {
            V3 p = east * e + north * n;
            v.push_back({{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}, {0.5f, 0.5f}, {0, 0, 127, 0}});
        }
    }
    const std::uint32_t idx[] = {0, 1, 2, 2, 1, 3};
    std::vector<std::uint8_t> red(2 * 2 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 220, red[i + 1] = 30, red[i + 2] = 30, red[i + 3] = 255;
    std::vector<std::uint8_t> red1(red.begin(), red.begin() + 4);
    const render::PhotoLevel levels[] = {{2, 2, red}, {1, 1, red1}};
    auto mesh = render::make_photo_tile(v, idx, levels);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    const render::PhotoLevel wrong[] = {{2, 2, red}, {2, 2, red}};
    EXPECT_FALSE(render::make_photo_tile(v, idx, wrong).has_value());
    render::PhotoDraw shown = bare;
    shown.mesh = *mesh;
    in.photo_tiles = {shown};
    auto img = frame(in);
    int west = 0, reddish = 0, east_changed = 0;
    for (int y = 8; y < kH - 8; y += 4)
        for (int x = 4; x < kW - 4; x += 4) {
            if (std::abs(x - kW / 2) < 24) continue;
            auto p = px(img, x, y), q = px(hidden, x, y);
            if (x < kW / 2) {
                ++west;
                reddish += p[0] > p[1] + 20 && p[0] > p[2] + 20;
            } else {
                east_changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
            }
        }
    EXPECT_EQ(reddish, west);
    EXPECT_EQ(east_changed, 0);
    // A tile that has not begun to fade in shows no pixel of itself.
    shown.u.lod = {0, 0, 0, 0};
    in.photo_tiles = {shown};
    EXPECT_EQ(differing(frame(in), hidden), 0);
    render::drop_terrain_tiles(*renderer, [](TileId k) { return k.z == 12; });
}

TEST_F(RenderGl, TilesSeenFromAboveMarkGroundInRedAndWaterHeightInGreen) {
    using namespace photo_zone;
    Scene land = make_scene(*renderer, false);
    // A lake tile beside it, to the east.
    const TileId lake_id{12, 2051, 2050};
    auto lake = test::flat_tile(lake_id, {20, 40, 90}, true, 3);
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, lake_id, *lake));
    const V3 eye{land.cam.position[0], land.cam.position[1], land.cam.position[2]};
    render::TerrainDraw lake_draw{render::terrain_tile(*renderer, lake_id),
                                  render::tile_uniform(lake_id, V3{lake->origin[0], lake->origin[1], lake->origin[2]}, eye,
                                                       render::terrain_camera(eye, 0))};
    render::FrameInputs in;
    in.globals = land.g;
    (void)frame(in);  // the frame's globals

    auto& terrain = render::terrain_pass(*renderer);
    auto& stage = render::shadow_stage(*renderer);
    std::array<render::Mat4, render::cascade_slots> slots{};
    slots[5] = land.top;
    render::upload_cascades(stage, slots);
    // The land tile in the main list, the lake in the far list (slots follow the main list).
    const std::vector<render::TerrainDraw> main_list = {land.draw}, far = {lake_draw};
    render::upload_terrain_frame(terrain, main_list, far, {});
    constexpr std::uint32_t n = 64;
    auto target = gpu::make_texture({"top test", gpu::Dim::D2, gpu::Format::Rgba16F, n, n, 1, 1, 1});
    auto draw = [&](const std::function<bool(const render::TerrainDraw&)>& keep) {
        gpu::PassDesc d;
        d.label = "top test";
        gpu::Attachment a;
        a.texture = target.id();
        a.clear = true;
        a.clear_value[1] = -10000;
        d.colors = {a};
        d.width = d.height = n;
        gpu::begin_pass(d);
        for (auto which : {render::TopMask::ShoreCover, render::TopMask::WaterTop}) {
            gpu::bind(render::prep_globals(*renderer));
            gpu::bind_uniform(2, 0, stage.cascades.id(), 5 * render::cascade_stride, sizeof(render::Mat4));
            render::draw_terrain_top(terrain, main_list, far, which, keep);
        }
        gpu::end_pass();
        std::vector<float> px(n * n * 4);
        glGetTextureImage(target.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
        return px;
    };
    // Texel columns: the land tile's middle, the lake's middle (one tile, about 9.8 km, east),
    // and far beyond both (the square spans 23 km).
    const double tile_w = tiles::tile_ground_width(12, 2050);
    auto at = [&](const std::vector<float>& px, double east_m) {
        auto x = static_cast<std::size_t>((0.5 + east_m / 23000) * n);
        std::size_t i = (std::size_t{n / 2} * n + x) * 4;
        return std::array<float, 2>{px[i], px[i + 1]};
    };
    auto all = draw({});
    auto on_land = at(all, 0), on_lake = at(all, tile_w), past = at(all, -8000);
    EXPECT_EQ(on_land[0], 1.0f);
    EXPECT_EQ(on_land[1], -10000.0f) << "land has no water surface";
    EXPECT_EQ(on_lake[0], 1.0f);
    EXPECT_NEAR(on_lake[1], 3.0, 1.0) << "the lake's surface stands 3 m up";
    EXPECT_EQ(past[0], 0.0f) << "nothing drawn there";
    // A filter leaves the tiles it turns down out of both masks.
    auto no_lake = draw([&](const render::TerrainDraw& d) { return d.tile != lake_draw.tile; });
    EXPECT_EQ(at(no_lake, tile_w)[0], 0.0f);
    EXPECT_EQ(at(no_lake, tile_w)[1], -10000.0f);
    EXPECT_EQ(at(no_lake, 0)[0], 1.0f);
    render::drop_terrain_tiles(*renderer, [](TileId k) { return k.z == 12; });
}
