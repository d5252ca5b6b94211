// Every fuzz target's entry point, compiled into the test program under a name of its own, run
// over the target's seeds (the inputs its fuzzing starts from): a target that no longer builds
// or that stops on one of its own seeds fails here, without a second compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_paths.h"

#define VZ_DECLARE_FUZZ_ENTRY(name) extern "C" int fuzz_entry_##name(const std::uint8_t* data, std::size_t size);
VZ_DECLARE_FUZZ_ENTRY(airframe_model_format_fuzz)
VZ_DECLARE_FUZZ_ENTRY(airframe_triangulate_fuzz)
VZ_DECLARE_FUZZ_ENTRY(fgmodel_fuzz)
VZ_DECLARE_FUZZ_ENTRY(geocoder_fuzz)
VZ_DECLARE_FUZZ_ENTRY(livedata_fuzz)
VZ_DECLARE_FUZZ_ENTRY(mcp_line_fuzz)
VZ_DECLARE_FUZZ_ENTRY(fuzz_mvt)
VZ_DECLARE_FUZZ_ENTRY(terrarium_fuzz)
VZ_DECLARE_FUZZ_ENTRY(tileset_json_fuzz)
VZ_DECLARE_FUZZ_ENTRY(glb_fuzz)

namespace {

namespace fs = std::filesystem;
using Entry = int (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* name;
    Entry entry;
    std::vector<fs::path> seeds;  // folders, walked whole; those that are absent are passed over
};

std::vector<Target> targets() {
    const fs::path data = vz::test::data_dir(), root = data.parent_path().parent_path(), fuzz = root / "tools/fuzz";
    return {
        {"airframe_model_format", fuzz_entry_airframe_model_format_fuzz, {root / "data/models"}},
        {"airframe_triangulate", fuzz_entry_airframe_triangulate_fuzz, {fuzz / "airframe/seeds/triangulate"}},
        {"fgmodel", fuzz_entry_fgmodel_fuzz, {data / "fgmodel"}},
        {"geocoder", fuzz_entry_geocoder_fuzz, {fuzz / "geocoder/seeds"}},
        {"livedata", fuzz_entry_livedata_fuzz, {fuzz / "livedata/seeds"}},
        {"mcp_line", fuzz_entry_mcp_line_fuzz, {fuzz / "mcp/seeds"}},
        {"mvt", fuzz_entry_fuzz_mvt, {data / "scenery/mvt-fixtures", data / "scenery/osm"}},
        {"terrarium", fuzz_entry_terrarium_fuzz, {vz::test::shared_data_dir() / "worldbox/terrarium/14/8797"}},
        {"tileset_json", fuzz_entry_tileset_json_fuzz, {fuzz / "tiles3d/seeds/tileset"}},
        {"glb", fuzz_entry_glb_fuzz, {fuzz / "tiles3d/seeds/glb"}},
    };
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FuzzTargets, EveryEntryPointTakesItsSeeds) {
    for (const Target& t : targets()) {
        std::size_t seeds = 0;
        bool shared_only = true;
        for (const fs::path& folder : t.seeds) {
            shared_only = shared_only && folder.string().starts_with(vz::test::shared_data_dir().string());
            if (!fs::is_directory(folder)) continue;
            for (const auto& e : fs::recursive_directory_iterator(folder)) {
                if (!e.is_regular_file()) continue;
                const std::string bytes = read(e.path());
                // A target stops the program on a fault: getting here at all is the check.
                EXPECT_EQ(t.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << e.path();
                ++seeds;
            }
        }
        // Seeds in the source tree must be there; the shared data sets may be absent.
        if (!shared_only) {
            EXPECT_GT(seeds, 0u) << t.name;
        }
        // The empty input, which libFuzzer always tries first.
        EXPECT_EQ(t.entry(nullptr, 0), 0) << t.name;
    }
}

}  // namespace
