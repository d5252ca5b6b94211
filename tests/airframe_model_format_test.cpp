// The embedded model format reader, on small model files made here.
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "airframe/model_format.h"

using namespace vz::airframe;

namespace {

struct FileWriter {
    std::vector<std::uint8_t> bytes;
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void raw(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void header(std::uint32_t pieces, std::string_view magic = "QFAC", std::uint32_t version = 1) {
        raw(magic);
        u32(version);
        u32(pieces);
    }
    // A piece of `vertices` vertices numbered in their fields, and the given indices.
    void piece(std::string_view name, std::uint32_t vertices, std::vector<std::uint32_t> indices, float deflection = 0) {
        u32(static_cast<std::uint32_t>(name.size()));
        raw(name);
        for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, deflection}) f32(f);
        u32(vertices);
        for (std::uint32_t v = 0; v < vertices; ++v)
            for (int k = 0; k < 13; ++k) f32(static_cast<float>(v * 100 + k));
        u32(static_cast<std::uint32_t>(indices.size()));
        for (std::uint32_t i : indices) u32(i);
    }
};

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& in) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header head{};
    char name[] = "test.bin";
    head.name = reinterpret_cast<Bytef*>(name);
    deflateSetHeader(&zs, &head);
    std::vector<std::uint8_t> out(deflateBound(&zs, in.size()) + 64);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string failure(std::span<const std::uint8_t> file) {
    try {
        read_model_file("fa18", file);
    } catch (const Fault& f) {
        return f.what();
    }
    return "no failure";
}

}  // namespace

TEST(ModelFormat, ReadsPiecesThroughGzip) {
    FileWriter w;
    w.header(3);
    w.piece("right main leg", 3, {0, 1, 2}, 1.646f);
    w.piece("empty", 0, {});
    w.piece("canopy", 2, {1, 0, 1});
    w.raw("trailing bytes are not read");
    QfacPieces pieces = load_model_pieces("fa18", gzip(w.bytes));
    ASSERT_EQ(pieces.size(), 3u);
    const QfacPiece& leg = pieces.at("right main leg");
    EXPECT_EQ(leg.pivot, (Vec3{1, 2, 3}));
    EXPECT_EQ(leg.hinge_axis, (Vec3{0, 1, 0}));
    EXPECT_EQ(leg.max_deflection, 1.646f);
    ASSERT_EQ(leg.mesh.vertices.size(), 3u);
    EXPECT_EQ(leg.mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    const ModelVertex& v = leg.mesh.vertices[2];
    EXPECT_EQ(v.pos, (Vec3{200, 201, 202}));
    EXPECT_EQ(v.nrm, (Vec3{203, 204, 205}));
    EXPECT_EQ(v.col.x, 206);
    EXPECT_EQ(v.col.z, 208);
    EXPECT_EQ(v.col.w, 1.0f);  // alpha as built, whatever the file
    EXPECT_EQ(v.uv.x, 0.0f);
    EXPECT_EQ(v.uv.y, 0.0f);
    EXPECT_EQ(v.mat.x, 209);
    EXPECT_EQ(v.mat.w, 212);
    EXPECT_TRUE(pieces.at("empty").mesh.vertices.empty());
    EXPECT_TRUE(pieces.at("empty").mesh.indices.empty());
    EXPECT_EQ(pieces.at("canopy").mesh.indices.size(), 3u);
}

TEST(ModelFormat, HeaderOnlyDuplicatesAndNames) {
    FileWriter empty;
    empty.header(0);
    EXPECT_EQ(empty.bytes.size(), 12u);
    EXPECT_TRUE(read_model_file("f4", empty.bytes).empty());

    // A repeated name is refused rather than replacing the first piece.
    FileWriter dup;
    dup.header(3);
    dup.piece("nose wheel", 1, {});
    dup.piece("nose leg", 1, {});
    dup.piece("nose wheel", 2, {});
    EXPECT_EQ(failure(dup.bytes), "fa18 model: piece \"nose wheel\" appears twice");

    FileWriter bad_utf8;
    bad_utf8.header(1);
    bad_utf8.piece("left\xFF" "flap", 0, {});
    auto b = read_model_file("f4", bad_utf8.bytes);
    EXPECT_EQ(b.count("left\xEF\xBF\xBD" "flap"), 1u);
}

TEST(ModelFormat, LossyUtf8ReplacesEachBadSequence) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\x80", "\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},                      // truncated three-byte sequence
        {"\xE2\x82" "b", "\xEF\xBF\xBD" "b"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong: two bad bytes
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> b(c.in.begin(), c.in.end());
        EXPECT_EQ(utf8_lossy(b), c.out);
    }
}

TEST(ModelFormat, FailuresGiveTheirMessages) {
    FileWriter wrong_magic;
    wrong_magic.header(0, "QFAX");
    std::string m = failure(wrong_magic.bytes);
    EXPECT_NE(m.find("fa18 model: not a model file"), std::string::npos) << m;
    EXPECT_NE(m.find("[81, 70, 65, 88]"), std::string::npos) << m;
    EXPECT_NE(m.find("[81, 70, 65, 67]"), std::string::npos) << m;

    FileWriter v2;
    v2.header(0, "QFAC", 2);
    m = failure(v2.bytes);
    EXPECT_NE(m.find("fa18 model: unknown version"), std::string::npos) << m;
    EXPECT_NE(m.find("left: 2"), std::string::npos) << m;

    // Too short for the magic: the reader's index failure, not the magic test.
    std::vector<std::uint8_t> three{'Q', 'F', 'A'};
    m = failure(three);
    EXPECT_NE(m.find("out of range"), std::string::npos) << m;
    EXPECT_EQ(m.find("not a model file"), std::string::npos) << m;

    // Every field of a piece is bounds-checked.
    FileWriter full;
    full.header(1);
    full.piece("left aileron", 4, {0, 1, 2, 2, 3, 0});
    for (std::size_t cut : {std::size_t{7}, std::size_t{11}, std::size_t{14}, std::size_t{20}, std::size_t{60},
                            full.bytes.size() - 30, full.bytes.size() - 1}) {
        std::vector<std::uint8_t> part(full.bytes.begin(), full.bytes.begin() + cut);
        m = failure(part);
        EXPECT_NE(m.find("out of range"), std::string::npos) << cut << ": " << m;
    }
    // A vertex count far beyond the data fails before anything is reserved.
    FileWriter huge;
    huge.header(1);
    huge.u32(1);
    huge.raw("x");
    for (int i = 0; i < 7; ++i) huge.f32(0);
    huge.u32(0xFFFFFFFFu);
    m = failure(huge.bytes);
    EXPECT_NE(m.find("out of range"), std::string::npos) << m;
}

TEST(ModelFormat, GzipFailuresAndTheFirstMemberOnly) {
    FileWriter w;
    w.header(1);
    w.piece("speedbrake", 1, {});
    auto gz = gzip(w.bytes);
    auto expect_model_fault = [](std::span<const std::uint8_t> d) {
        try {
            load_model_pieces("sr71", d);
            ADD_FAILURE() << "no failure";
        } catch (const Fault& f) {
            EXPECT_STREQ(f.what(), "sr71 model");
        }
    };
    std::vector<std::uint8_t> truncated(gz.begin(), gz.end() - 6);
    expect_model_fault(truncated);
    std::vector<std::uint8_t> bad_crc = gz;
    bad_crc[bad_crc.size() - 6] ^= 0x55;
    expect_model_fault(bad_crc);
    expect_model_fault(std::vector<std::uint8_t>{1, 2, 3, 4, 5});

    // A member that inflates past the cap stops there (zeros compress about a thousandfold).
    try {
        load_model_pieces("sr71", gzip(std::vector<std::uint8_t>(max_model_bytes + 1)));
        ADD_FAILURE() << "no failure";
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(), "sr71 model: inflates past 16 MiB");
    }
    std::vector<std::uint8_t> at_cap(max_model_bytes);
    std::copy(w.bytes.begin(), w.bytes.end(), at_cap.begin());
    EXPECT_EQ(load_model_pieces("sr71", gzip(at_cap)).count("speedbrake"), 1u);

    FileWriter other;
    other.header(0, "JUNK");
    auto second = gzip(other.bytes);
    std::vector<std::uint8_t> two = gz;
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(load_model_pieces("sr71", two).count("speedbrake"), 1u);
}
