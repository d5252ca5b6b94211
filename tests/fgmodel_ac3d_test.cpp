// AC3D geometry files: the header, the object tree with its placements and names, surfaces,
// and what hostile files (huge counts, garbage) are cut to or refused with.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>


#include <gtest/gtest.h>

#include "fgmodel_files.h"
#include "fgmodel/ac3d.h"
#include "fgmodel/fg_parts.h"
#include "hangar/fg_model_ref.h"

namespace {

using namespace vz::fgmodel;
namespace fs = std::filesystem;

using TempDir = vz::test::ModelFolder;

const Mat4 identity = vz::airframe::mat_identity();

// The magic is case-sensitive and must be whole, but a CRLF line end is accepted, and a header
// with no object after it still reads. A refused file leaves exactly one warning and adds nothing
// to load.files.
TEST(Ac3dReader, HeaderAndMissingFile) {
    TempDir t;
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"", false}, {"AC3", false}, {"ac3db\n", false}, {"AC3Db\n", true}, {"AC3Db\r\nOBJECT world\r\nkids 0\r\n", true},
    };
    for (const Case& c : cases) {
        // A fresh load for each case, since warnings and files add up in it.
        FgModelLoad load;
        fs::path p = t.write("m.ac", c.text);
        auto r = read_ac3d(load, p, identity);
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        if (!c.ok) {
            ASSERT_EQ(load.warnings.size(), 1u);
            EXPECT_EQ(load.warnings[0], p.generic_string() + ": not an AC3D file");
            EXPECT_TRUE(load.files.empty());
        }
    }
    FgModelLoad load;
    EXPECT_FALSE(read_ac3d(load, t.dir / "none.ac", identity));
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0], (t.dir / "none.ac").generic_string() + ": missing");
}

TEST(Ac3dReader, ObjectTreePlacementsAndNames) {
    TempDir t;
    // The world group claims two kids, "left" and "plain", so the third poly falls outside it. Odd
    // input is mixed in on purpose: a material with no values, a MATERIAL line inside an object, a
    // data block, malformed flags, an empty rot and a vertex list that the file ends before.
    const std::string text =
        "AC3Db\n"
        "MATERIAL \"red\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0.5 0 0  spec 0 0 0  shi 64  trans 0.25\n"
        "MATERIAL \"bare\"\n"
        "OBJECT world\n"
        "name \"group\"\n"
        "loc 1 2 3\n"
        "kids 2\n"
        "OBJECT poly\n"
        "name \"left\"\n"
        "MATERIAL ignored inside an object\n"
        "data 10\n"
        "1234\n"
        "12345\n"
        "numvert 2\n"
        "0 0 0\n"
        "1 0 0\n"
        "numsurf 3\n"
        "SURF 0x30\n"
        "mat 1\n"
        "refs 2\n"
        "0 0.5 0.25\n"
        "1 1 1\n"
        "SURF 0x0x10\n"
        "refs 0\n"
        "SURF zz\n"
        "refs 0\n"
        "kids 0\n"
        "OBJECT poly\n"
        "name plain\n"
        "loc 5 0 0\n"
        "rot\n"
        "numvert 1\n"
        "7 8 9\n"
        "kids 0\n"
        "OBJECT poly\n"
        "name \"left\"\n"
        "texture \"skin.png\"\n"
        "texrep 2 3\n"
        "crease 30\n"
        "numvert 3\n";  // ends before its vertices
    FgModelLoad load;
    // Four nodes in place make the new ids start at 4, which tells a node id apart from an index
    // into the file's objects.
    load.nodes.resize(4);  // ids continue after the nodes already in the load
    auto r = read_ac3d(load, t.write("sub/m.ac", text), identity);
    ASSERT_TRUE(r);
    ASSERT_EQ(load.files.size(), 1u);
    const AcFile& f = load.files[0];
    EXPECT_EQ(f.directory, t.dir / "sub");
    ASSERT_EQ(f.materials.size(), 2u);
    EXPECT_EQ(f.materials[0].rgb, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(f.materials[0].emis, (std::array<float, 3>{0.5f, 0, 0}));
    EXPECT_EQ(f.materials[0].shi, 64);
    EXPECT_EQ(f.materials[0].trans, 0.25f);
    // The "bare" material gives no values, so these are the reader's defaults: white, with a
    // shininess of 32.
    EXPECT_EQ(f.materials[1].rgb, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(f.materials[1].shi, 32);

    ASSERT_EQ(f.objects.size(), 4u);
    const AcObject &group = f.objects[0], &left = f.objects[1], &plain = f.objects[2], &top = f.objects[3];
    EXPECT_FALSE(group.parent);
    EXPECT_EQ(left.parent, 0u);
    EXPECT_EQ(left.depth, 1u);
    EXPECT_EQ(plain.depth, 1u);
    EXPECT_FALSE(top.parent) << "after the group's two kids a new top object starts";
    EXPECT_EQ(top.depth, 0u);
    // The kid's vertices carry the group's location.
    ASSERT_EQ(left.vertices.size(), 2u);
    // The file's (1, 0, 0) plus the group's loc (1, 2, 3).
    EXPECT_EQ(left.vertices[1], (std::array<float, 3>{2, 2, 3}));
    // An empty rot collapses every vertex onto the location (the parent's added).
    ASSERT_EQ(plain.vertices.size(), 1u);
    // The vertex (7, 8, 9) is lost to the empty rot; what is left is (5, 0, 0) + (1, 2, 3).
    EXPECT_EQ(plain.vertices[0], (std::array<float, 3>{6, 2, 3}));
    // Without quotes the whole line becomes the name, keyword included.
    EXPECT_EQ(plain.name, "name plain");
    // The data block of 10 bytes took two lines (5 + 6); numvert was read after it.
    ASSERT_EQ(left.surfaces.size(), 3u);
    EXPECT_EQ(left.surfaces[0].flags, 48u);
    EXPECT_EQ(left.surfaces[0].mat, 1u);
    ASSERT_EQ(left.surfaces[0].refs.size(), 2u);
    EXPECT_EQ(left.surfaces[0].refs[0].u, 0.5f);
    EXPECT_EQ(left.surfaces[0].refs[1].index, 1u);
    // "0x0x10" still reads as hexadecimal 10, and "zz" below as 0: bad flags neither drop the
    // surface nor stop the file.
    EXPECT_EQ(left.surfaces[1].flags, 16u);
    EXPECT_EQ(left.surfaces[2].flags, 0u);
    EXPECT_EQ(top.texture, "skin.png");
    EXPECT_EQ(top.texrep, (std::array<float, 2>{2, 3}));
    EXPECT_EQ(top.crease, 30);
    // The three vertices the file promised but never gave are kept as zeros, so the count stays as
    // declared.
    EXPECT_EQ(top.vertices, (std::vector<std::array<float, 3>>(3, {0, 0, 0})));

    EXPECT_EQ(r->ids, (std::vector<std::uint64_t>{4, 5, 6, 7}));
    // A name maps to its object and everything below it, so "group" covers its two kids as well.
    // "left" is used twice and lists both objects.
    EXPECT_EQ(r->names.at("group"), (std::vector<std::uint64_t>{4, 5, 6}));
    EXPECT_EQ(r->names.at("left"), (std::vector<std::uint64_t>{5, 7}));
    ASSERT_EQ(load.nodes.size(), 8u);
    // Node 7 is the fourth one added by this file, hence object 3 within it.
    EXPECT_EQ(load.nodes[7].object, 3u);

    // A file point (x, y, z) stands at (x, -z, y) in our frame.
    vz::airframe::Vec3 p = vz::airframe::mat_apply(f.transform, {1, 2, 3});
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, -3);
    EXPECT_EQ(p.z, 2);
}

TEST(Ac3dReader, CountsPastTheFileAreCutWithTheirLine) {
    TempDir t;
    fs::path p = t.write("huge.ac",
                         "AC3Db\nOBJECT poly\nnumvert 4000000000\n0 0 0\nnumsurf 1\nSURF 0\nrefs 99999999999\n0 0 0\n"
                         "kids 0\n");
    FgModelLoad load;
    auto r = read_ac3d(load, p, identity);
    ASSERT_TRUE(r);
    // Just one warning: the numsurf and refs lines are consumed as vertices, so the second huge
    // count is never read as a count.
    ASSERT_EQ(load.warnings.size(), 1u);
    // rfind from position 0 is a prefix test, so wording after this part may vary. The 3 is the
    // line numvert stands on.
    EXPECT_EQ(load.warnings[0].rfind(p.generic_string() + ":3: numvert 4000000000 is more than the file holds", 0), 0u)
        << load.warnings[0];
    // Every line after numvert was eaten as a vertex: the cut count, not four billion.
    EXPECT_LE(load.files[0].objects[0].vertices.size(), ac_limits::missing_lines + 8);

    // The same cut for refs, in a file of its own so that nothing eats the line first. No line
    // follows it, so exactly ac_limits::missing_lines refs remain.
    FgModelLoad refs;
    fs::path q = t.write("refs.ac", "AC3Db\nOBJECT poly\nnumsurf 1\nSURF 0\nrefs 16777216\n");
    ASSERT_TRUE(read_ac3d(refs, q, identity));
    ASSERT_EQ(refs.warnings.size(), 1u);
    EXPECT_EQ(refs.warnings[0].rfind(q.generic_string() + ":5: refs 16777216 is more than the file holds", 0), 0u)
        << refs.warnings[0];
    EXPECT_EQ(refs.files[0].objects[0].surfaces[0].refs.size(), ac_limits::missing_lines);
}

TEST(Ac3dReader, MangledFilesNeverCrashReaderOrBuilder) {
    // Every mutation of one small valid file, bounded by its size: each either reads or
    // leaves a message, and what it reads builds.
    TempDir t;
    // Even unmutated, it holds references that lead nowhere: material 7 of one, vertex 9 of four,
    // and a texture path climbing out of the folder. The builder therefore meets them in many
    // rounds, not only when an edit happens to make one.
    const std::string good =
        "AC3Db\nMATERIAL \"m\" rgb 0.5 0.5 0.5 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 10 trans 0\n"
        "OBJECT world\nkids 1\nOBJECT poly\nname \"box\"\ntexture \"../../../etc/x.png\"\nloc 0 1 0\n"
        "numvert 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nnumsurf 2\nSURF 0x10\nmat 0\nrefs 4\n0 0 0\n1 1 0\n2 1 1\n3 0 1\n"
        "SURF 0x10\nmat 7\nrefs 3\n0 0 0\n2 1 1\n9 0 0\nkids 0\n";
    vz::hangar::FgModelRef ref;
    ref.folder = t.dir;
    // A fixed seed gives the same mutations on every run, so a failure can be repeated. It must
    // not be zero, since the xorshift below would then return zero forever.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    // Mostly characters the format itself uses, so that many edits give a different number or
    // keyword instead of plain garbage. The "sizeof - 1" below leaves out the terminating null.
    const char alphabet[] = "0123456789 \n-+.xeAOBJECTkidsrefnumvertSURF\"\r\t\xff";
    std::size_t built = 0;
    for (std::size_t round = 0; round < good.size() * 4; ++round) {
        std::string s = good;
        const std::size_t edits = 1 + next() % 4;
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = next() % s.size();
            // Overwrites one character, erases up to eight, or inserts one character up to three
            // times.
            switch (next() % 3) {
                case 0: s[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                case 1: s.erase(at, 1 + next() % 8); break;
                default: s.insert(at, std::string(1 + next() % 3, alphabet[next() % (sizeof alphabet - 1)])); break;
            }
            // An empty string would make the next "% s.size()" divide by zero.
            if (s.empty()) s = "A";
        }
        FgModelLoad load;
        load.aircraft = &ref;
        auto r = read_ac3d(load, t.write("f.ac", s), identity);
        if (!r) {
            // A refused file must say why; refusing silently fails the test.
            EXPECT_FALSE(load.warnings.empty());
            continue;
        }
        auto model = build_from_load(load, ref);
        for (const auto& part : model.parts)
            for (std::uint32_t i : part.mesh.indices) ASSERT_LT(i, part.mesh.vertices.size());
        ++built;
    }
    // Without this the test would also pass if every mutation were refused and nothing was ever
    // built.
    EXPECT_GT(built, 0u);
}

}  // namespace
