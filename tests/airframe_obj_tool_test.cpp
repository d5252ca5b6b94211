// The OBJ dev tool writes every built-in type whole: one group per part of the finished
// model, its vertices with their occlusion as colour and faces that name only them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        // Its count on the standard output, its log (the bakes it made or read back) on the error.
        const fs::path obj = dir / (std::string(alias) + ".obj"), log = dir / "log.txt", errors = dir / "errors.txt";
        const std::string cmd = tool.string() + " type " + alias + " " + obj.string() + " > " + log.string() + " 2> " + errors.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(log).rdbuf() << std::ifstream(errors).rdbuf();
        // The tool's own count of what it wrote, and every part of the type before its finish.
        std::size_t parts = 0, vertices = 0;
        {
            std::ifstream said(log);
            std::string first;
            std::getline(said, first);
            ASSERT_EQ(std::sscanf(first.c_str(), "%zu parts, %zu vertices", &parts, &vertices), 2) << first;
        }
        EXPECT_GE(parts, vz::test::raw_parts_of(alias).size());
        // Read whole and walked with pointers: the largest type's file has millions of lines.
        std::string text;
        {
            std::ifstream in(obj, std::ios::binary);
            in.seekg(0, std::ios::end);
            text.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
            in.seekg(0);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
        }
        std::size_t groups = 0, v = 0, vn = 0, faces = 0, bad = 0;
        const char* at = text.c_str();
        const char* const end_of_text = at + text.size();
        while (at < end_of_text) {
            const char* eol = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end_of_text - at)));
            if (eol == nullptr) eol = end_of_text;
            if (at[0] == 'g' && at[1] == ' ') ++groups;
            else if (at[0] == 'v' && at[1] == ' ') ++v;
            else if (at[0] == 'v' && at[1] == 'n' && at[2] == ' ') ++vn;
            else if (at[0] == 'f' && at[1] == ' ') {
                ++faces;
                // Each corner "k//k": the vertex number before the first slash.
                const char* c = at + 2;
                while (c < eol) {
                    while (c < eol && *c == ' ') ++c;
                    if (c == eol) break;
                    char* end = nullptr;
                    const unsigned long k = std::strtoul(c, &end, 10);
                    if (end == c || k < 1 || k > v) ++bad;  // a face names only vertices written before it
                    while (end < eol && *end != ' ') ++end;
                    c = end;
                }
            }
            at = eol + 1;
        }
        EXPECT_EQ(groups, parts);
        EXPECT_EQ(v, vertices);
        EXPECT_EQ(vn, vertices);
        EXPECT_GT(faces, 1000u);
        EXPECT_EQ(bad, 0u);
    }
    fs::remove_all(dir);
}
