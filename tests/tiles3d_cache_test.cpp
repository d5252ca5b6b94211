// The photoreal meshes' disk cache: one file per mesh path whatever the session, an expiry
// stamp ahead of the body, bad files removed when met, and the start-up's trimming pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "test_env.h"
#include "tiles3d/disk_cache.h"

namespace vz::tiles3d {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t now = 1'800'000'000;

TEST(TileDiskCache, OneFilePerMeshPath) {
    const fs::path g3d = "/c/g3d";
    auto a = cache_file(g3d, "/v1/3dtiles/datasets/x/files/t.glb?session=1");
    auto b = cache_file(g3d, "/v1/3dtiles/datasets/x/files/t.glb?session=2&key=k");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    // FNV-1a 64 of the path: its top byte names the folder, all 16 digits the file.
    const std::uint64_t k = cache_key("/v1/3dtiles/datasets/x/files/t.glb");
    EXPECT_EQ(k, cache_key("/v1/3dtiles/datasets/x/files/t.glb?session=9"));
    EXPECT_EQ(cache_key(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(cache_key("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(a->parent_path().filename().string().size(), 2u);
    EXPECT_EQ(a->filename().string().size(), 16u + 4u);
    for (const char* none : {"/v1/3dtiles/root.json", "/a/t.GLB", "glb", "/x.glb/y"})
        EXPECT_FALSE(cache_file(g3d, none).has_value()) << none;
    EXPECT_TRUE(cache_file(g3d, ".glb").has_value());
}

TEST(TileDiskCache, StoresAndFindsABodyUntilItExpires) {
    test::TempHome home;
    const fs::path file = *cache_file(home.root() / "g3d", "/m/t.glb");
    store_cached(file, now + 60, "GLB BODY");
    EXPECT_EQ(read_cached(file, now), "GLB BODY");
    EXPECT_EQ(read_cached(file, now + 59), "GLB BODY");
    // A stamp equal to the current second has run out: the file is removed.
    EXPECT_EQ(read_cached(file, now + 60), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    // A file of only its stamp is bad and removed too; no file reads as nothing.
    home.write(file, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    EXPECT_EQ(read_cached(file, now), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_cached(file, now), std::nullopt);
    // No temporary file is left beside the stored one.
    store_cached(file, now + 60, "x");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(TileDiskCache, TrimRemovesStaleAndStrayFilesThenTheEarliestToExpire) {
    test::TempHome home;
    const fs::path g3d = home.root() / "g3d";
    auto stamped = [&](const char* url, std::uint64_t expiry, std::size_t body) {
        fs::path f = *cache_file(g3d, url);
        store_cached(f, expiry, std::string(body, 'b'));
        return f;
    };
    const fs::path late = stamped("/late.glb", now + 300, 92);
    const fs::path early = stamped("/early.glb", now + 100, 92);
    const fs::path mid = stamped("/mid.glb", now + 200, 92);
    const fs::path stale = stamped("/stale.glb", now, 92);
    const fs::path stray = home.write(mid.parent_path() / "notes.txt", "x");
    const fs::path tmp = home.write(mid.parent_path() / "0123456789abcdef.tmp77", "x");
    const fs::path shorty = home.write(g3d / "00" / "00000000000000aa.glb", "abc");
    const fs::path top = home.write(g3d / "readme.txt", "kept");
    // Three valid files of 100 bytes each against a limit of 250: the earliest goes.
    trim_disk_cache(g3d, now, 250);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(shorty));
    EXPECT_TRUE(fs::exists(top));
    EXPECT_FALSE(fs::exists(early));
    EXPECT_TRUE(fs::exists(mid));
    EXPECT_TRUE(fs::exists(late));
    // Exactly at the limit nothing more goes.
    trim_disk_cache(g3d, now, 200);
    EXPECT_TRUE(fs::exists(mid));
    EXPECT_TRUE(fs::exists(late));
    trim_disk_cache(home.root() / "absent", now);  // nothing to list: nothing happens
}

// The pass deletes: a link in the cache, to a folder or to a file, leads it nowhere else.
TEST(TileDiskCache, TrimFollowsNoLinks) {
    test::TempHome home;
    const fs::path g3d = home.root() / "g3d";
    const fs::path outside = home.root() / "photos";
    const fs::path precious = home.write(outside / "holiday.jpg", "x");
    const fs::path precious_glb = home.write(outside / "0000000000000001.glb", "x");
    fs::create_directories(g3d / "ab");
    fs::create_directory_symlink(outside, g3d / "cd");
    fs::create_symlink(precious_glb, g3d / "ab" / "00000000000000ab.glb");
    trim_disk_cache(g3d, now);
    EXPECT_TRUE(fs::exists(precious));
    EXPECT_TRUE(fs::exists(precious_glb));
    EXPECT_TRUE(fs::is_symlink(g3d / "cd"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(g3d / "ab" / "00000000000000ab.glb")));
}

}  // namespace
}  // namespace vz::tiles3d
