// The OBJ dev tool writes every built-in type whole: one group per part of the finished
// model, its vertices with their occlusion as colour and faces that name only them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "model_parts.h"
#include "test_paths.h"

namespace fs = std::filesystem;

TEST(AirframeObjTool, WritesEveryBuiltInTypeWhole) {
    const fs::path tool = fs::path(vz::test::program_path()).parent_path() / "airframe_obj";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    const fs::path dir = fs::temp_directory_path() / ("vz_obj_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* alias : {"c172", "dr400", "747", "fa18", "f4", "f22", "starship", "concorde", "sr71"}) {
        SCOPED_TRACE(alias);
        const vz::aircraft::Spec* spec = vz::aircraft::find_spec(alias);
        ASSERT_NE(spec, nullptr);
        const fs::path obj = dir / (std::string(alias) + ".obj"), log = dir / "log.txt";
        const std::string cmd = tool.string() + " type " + alias + " " + obj.string() + " > " + log.string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(log).rdbuf();
        // The tool's own count of what it wrote, and every part of the type before its finish.
        std::size_t parts = 0, vertices = 0;
        {
            std::ifstream said(log);
            std::string first;
            std::getline(said, first);
            ASSERT_EQ(std::sscanf(first.c_str(), "%zu parts, %zu vertices", &parts, &vertices), 2) << first;
        }
        EXPECT_GE(parts, vz::test::raw_parts_of(alias).size());
        std::ifstream in(obj);
        std::string line;
        std::size_t groups = 0, v = 0, vn = 0, faces = 0, bad = 0;
        while (std::getline(in, line)) {
            if (line.starts_with("g ")) ++groups;
            else if (line.starts_with("v ")) ++v;
            else if (line.starts_with("vn ")) ++vn;
            else if (line.starts_with("f ")) {
                ++faces;
                // Each corner "k//k": the vertex number before the first slash. Read in place,
                // since the file has millions of them.
                const char* c = line.c_str() + 2;
                while (*c != '\0') {
                    while (*c == ' ') ++c;
                    if (*c == '\0') break;
                    char* end = nullptr;
                    const unsigned long k = std::strtoul(c, &end, 10);
                    if (end == c || k < 1 || k > v) ++bad;  // a face names only vertices written before it
                    while (*end != '\0' && *end != ' ') ++end;
                    c = end;
                }
            }
        }
        EXPECT_EQ(groups, parts);
        EXPECT_EQ(v, vertices);
        EXPECT_EQ(vn, vertices);
        EXPECT_GT(faces, 1000u);
        EXPECT_EQ(bad, 0u);
    }
    fs::remove_all(dir);
}
