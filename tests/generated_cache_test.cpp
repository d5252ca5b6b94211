// The generated textures kept between runs: a missing, stale or damaged file is made again and
// gives what a fresh generation gives, and the file written then serves the next start.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "render/generated_cache.h"
#include "render/ground_materials.h"
#include "render/impostors.h"
#include "render/ocean.h"
#include "render/trees.h"
#include "trees/primitives.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
namespace gen = render::generated;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("vz-generated-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary | std::ios::trunc) << s; }

// The ways a kept file is spoilt that both kinds of file must notice.
void flip_middle_byte(const fs::path& f) {
    auto s = read(f);
    s[s.size() / 2] ^= 0x10;
    write(f, s);
}
void cut_last_byte(const fs::path& f) {
    auto s = read(f);
    write(f, s.substr(0, s.size() - 1));
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

TEST(GeneratedCache, ASpoiltFileIsMadeAgainAndTheNewFileServesTheNextRead) {
    const std::size_t n = 4096;
    const auto kept = pattern(n, 1), fresh = pattern(n, 2);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::string key = "k 1";
        std::size_t bytes = 4096;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& f) { fs::remove(f); }},
        {"one byte of the data changed", flip_middle_byte},
        {"cut short", cut_last_byte},
        {"a byte too many", [](const fs::path& f) { write(f, read(f) + "x"); }},
        {"header damaged", [](const fs::path& f) {
             auto s = read(f);
             s[0] = 'X';
             write(f, s);
         }},
        {"made under another key", [](const fs::path&) {}, "k 2"},
        {"another size asked for", [](const fs::path&) {}, "k 1", 2048},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(gen::store(dir.path, "noise", "k 1", kept));
        ASSERT_EQ(gen::load(dir.path, "noise", "k 1", n), kept) << c.what;
        c.spoil(dir.path / "noise.bin");
        EXPECT_FALSE(gen::load(dir.path, "noise", c.key, c.bytes)) << c.what;
        int made = 0;
        auto make = [&] {
            ++made;
            return pattern(c.bytes, 2);
        };
        EXPECT_EQ(gen::load_or_make(dir.path, "noise", c.key, c.bytes, make), pattern(c.bytes, 2)) << c.what;
        EXPECT_EQ(made, 1) << c.what;
        // The file is now the fresh data and is used without making it again.
        EXPECT_EQ(gen::load_or_make(dir.path, "noise", c.key, c.bytes, make), pattern(c.bytes, 2)) << c.what;
        EXPECT_EQ(made, 1) << c.what;
    }
    // Without a folder everything is made every time, and nothing is written anywhere.
    int made = 0;
    auto make = [&] {
        ++made;
        return fresh;
    };
    EXPECT_EQ(gen::load_or_make(std::nullopt, "noise", "k 1", n, make), fresh);
    EXPECT_EQ(gen::load_or_make(std::nullopt, "noise", "k 1", n, make), fresh);
    EXPECT_EQ(made, 2);
}

// Packed data comes back byte for byte, or not at all when its file or the size asked for does
// not match what was kept.
TEST(GeneratedCache, PackedDataComesBackWholeOrNotAtAll) {
    std::vector<std::uint8_t> kept(1 << 20, 0);  // mostly alike, as the trees' pictures are
    for (std::size_t i = 0; i < kept.size(); i += 97) kept[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::size_t bytes = 1 << 20;
        bool found = false;
    };
    const Case cases[] = {
        {"as kept", [](const fs::path&) {}, 1 << 20, true},
        {"one byte of the packed data changed", flip_middle_byte},
        {"cut short", cut_last_byte},
        {"more unpacked bytes asked for", [](const fs::path&) {}, (1 << 20) + 1},
        {"fewer unpacked bytes asked for", [](const fs::path&) {}, (1 << 20) - 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(gen::store_packed(dir.path, "pictures", "k 1", kept));
        EXPECT_LT(fs::file_size(dir.path / "pictures.bin"), kept.size() / 4) << "kept packed";
        c.spoil(dir.path / "pictures.bin");
        const auto back = gen::load_packed(dir.path, "pictures", "k 1", c.bytes);
        EXPECT_EQ(back.has_value(), c.found) << c.what;
        if (back) {
            EXPECT_EQ(*back, kept) << c.what;
        }
        EXPECT_FALSE(gen::load_packed(dir.path, "pictures", "k 2", c.bytes)) << c.what << ": another key";
    }
}

TEST(GeneratedCache, WaveImageFromADamagedFileEqualsAFreshOne) {
    TempDir dir;
    const auto fresh = render::wave_noise_image();
    EXPECT_EQ(render::wave_noise_image(dir.path), fresh);  // made and kept
    ASSERT_TRUE(fs::exists(dir.path / "wave.bin"));
    auto s = read(dir.path / "wave.bin");
    s[s.size() - 3] ^= 0x55;
    write(dir.path / "wave.bin", s);
    EXPECT_EQ(render::wave_noise_image(dir.path), fresh);
    EXPECT_NE(read(dir.path / "wave.bin"), s);  // written anew
    EXPECT_EQ(render::wave_noise_image(dir.path), fresh);  // read
}

class GeneratedCacheGl : public test::RendererSuite {};

// Every level of both arrays, as the GPU holds them.
std::vector<std::uint8_t> library_texels(const render::GroundMaterials& m) {
    std::vector<std::uint8_t> out;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const gpu::Texture* t : {&m.albedo, &m.normal})
        for (std::uint32_t l = 0; l < m.levels; ++l) {
            const std::uint32_t s = std::max(m.side >> l, 1u);
            std::vector<std::uint8_t> px(std::size_t{s} * s * render::ground_layers * 4);
            glGetTextureImage(t->id(), static_cast<GLint>(l), GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// Every level of the far trees' two picture arrays.
std::vector<std::uint8_t> impostor_texels(const render::ImpostorPass& p) {
    std::vector<std::uint8_t> out;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const std::uint32_t side = p.cell * render::imp_grid;
    for (const gpu::Texture* t : {&p.albedo, &p.normal})
        for (std::uint32_t l = 0; (side >> l) >= 2 * render::imp_grid; ++l) {
            std::vector<std::uint8_t> px(std::size_t{side >> l} * (side >> l) * render::imp_species * 4);
            glGetTextureImage(t->id(), static_cast<GLint>(l), GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// The far trees' pictures a software rasteriser takes many seconds to bake: a start that finds
// them kept for the same models reads them, with the very texels of the bake at every level;
// trees whose models changed are baked anew.
TEST_F(GeneratedCacheGl, TreeImpostorsAreReadWhenKeptForTheSameModels) {
    TempDir dir;
    const gen::Cache cache{dir.path, "test adapter"};
    render::TreePass trees;
    ASSERT_TRUE(render::make_tree_pass(trees, 4));
    const std::uint32_t cell = 16;
    render::ImpostorPass baked;
    ASSERT_TRUE(render::bake_impostors(baked, trees, cell, 4, cache));
    ASSERT_TRUE(baked.bake.program.get() != 0);
    const auto want = impostor_texels(baked);
    ASSERT_TRUE(fs::exists(dir.path / "tree impostors 16 species 0.bin"));

    render::ImpostorPass read_back;
    ASSERT_TRUE(render::bake_impostors(read_back, trees, cell, 4, cache));
    EXPECT_TRUE(read_back.baked);
    EXPECT_EQ(read_back.bake.program.get(), 0u) << "kept pictures are read, not baked";
    EXPECT_TRUE(read_back.draw.program.get() != 0) << "and can be drawn";
    EXPECT_EQ(impostor_texels(read_back), want);

    // One species' model moved a little: its pictures are no longer those kept.
    const render::TreeModelRange& m = trees.table[render::tree_model(7, 0)];
    trees::TreeVertex v;
    glGetNamedBufferSubData(trees.vertices.id(), static_cast<GLintptr>(m.base_vertex * sizeof v), sizeof v, &v);
    v.pos[1] += 0.25f;
    glNamedBufferSubData(trees.vertices.id(), static_cast<GLintptr>(m.base_vertex * sizeof v), sizeof v, &v);
    render::ImpostorPass remade;
    ASSERT_TRUE(render::bake_impostors(remade, trees, cell, 4, cache));
    EXPECT_TRUE(remade.bake.program.get() != 0) << "pictures of other models are not taken";
}

TEST_F(GeneratedCacheGl, GroundLibraryReadFromTheCacheOrMadeAfterDamageEqualsAFreshOne) {
    const std::uint32_t side = 32;
    TempDir dir;
    const gen::Cache cache{dir.path, "test adapter"};
    auto fresh = render::make_ground_materials(side);
    ASSERT_TRUE(fresh) << fresh.error();
    const auto want = library_texels(*fresh);

    auto made = render::make_ground_materials(side, cache);
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(made->gen.program.get() != 0) << "a library not yet kept is made";
    EXPECT_EQ(library_texels(*made), want);
    const fs::path file = dir.path / "ground materials 32.bin";
    ASSERT_TRUE(fs::exists(file));

    auto read_back = render::make_ground_materials(side, cache);
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(read_back->gen.program.get(), 0u) << "a kept library is read, not made";
    EXPECT_EQ(library_texels(*read_back), want);

    auto s = read(file);
    s[s.size() / 3] ^= 0x01;
    write(file, s);
    auto remade = render::make_ground_materials(side, cache);
    ASSERT_TRUE(remade) << remade.error();
    EXPECT_TRUE(remade->gen.program.get() != 0) << "a damaged file is not used";
    EXPECT_EQ(library_texels(*remade), want);
    EXPECT_EQ(read(file).size(), s.size());
    EXPECT_NE(read(file), s);

    // Another adapter's library is not taken.
    auto other = render::make_ground_materials(side, gen::Cache{dir.path, "another adapter"});
    ASSERT_TRUE(other) << other.error();
    EXPECT_TRUE(other->gen.program.get() != 0);

    // One left unpainted holds nothing, and is kept nowhere, until it is painted.
    TempDir later_dir;
    const gen::Cache later_cache{later_dir.path, "test adapter"};
    auto blank = render::make_ground_materials(side, later_cache, false);
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_FALSE(blank->painted);
    EXPECT_NE(library_texels(*blank), want);
    EXPECT_FALSE(fs::exists(later_dir.path / "ground materials 32.bin"));
    ASSERT_TRUE(render::paint_ground_materials(*blank, later_cache));
    EXPECT_TRUE(blank->painted);
    EXPECT_EQ(library_texels(*blank), want);
    EXPECT_TRUE(fs::exists(later_dir.path / "ground materials 32.bin"));
    // A kept one comes painted.
    auto kept = render::make_ground_materials(side, later_cache, false);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(kept->painted);
    EXPECT_EQ(library_texels(*kept), want);
}

}  // namespace
}  // namespace vz
