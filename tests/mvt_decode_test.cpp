// Vector tile decoding: the public fixture suite (valid cases decode to their expected JSON,
// invalid ones are refused by the strict check and never crash the decoder), real tiles made
// from OpenStreetMap extracts, and hand-written wire-format cases.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "test_paths.h"
#include "mvt/mvt.h"
#include "mvt_builder.h"
#include "test_env.h"

namespace {

using namespace vz::mvt;
namespace w = vz::test::mvtw;
namespace fs = std::filesystem;

const fs::path data_dir = vz::test::data_dir() / "scenery";

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

MvtTile decode(const std::string& bytes, std::vector<std::string_view> layers) {
    return decode_tile(std::string_view(bytes), layers);
}

// An independent reading of the fixture's command integers.
std::vector<Part> reference_geometry(const nlohmann::json& g) {
    std::vector<Part> parts;
    Part cur;
    std::int64_t x = 0, y = 0;
    std::vector<std::uint32_t> v;
    for (auto& e : g) v.push_back(e.get<std::uint32_t>());
    std::size_t i = 0;
    // Undoes zigzag in unsigned arithmetic: the bracket is 0 for even input and all ones for odd,
    // so 3 gives 1 ^ 0xffffffff, which is -2.
    auto zz = [](std::uint32_t p) { return static_cast<std::int32_t>((p >> 1) ^ (~(p & 1) + 1)); };
    while (i < v.size()) {
        std::uint32_t id = v[i] & 7, count = v[i] >> 3;
        ++i;
        // ClosePath has no parameters, so no integers are consumed. It ends the part without
        // adding the first point again, which leaves rings open. The clear after the move makes
        // the moved-from vector usable for the next part.
        if (id == 7) {
            if (!cur.empty()) parts.push_back(std::move(cur)), cur.clear();
            continue;
        }
        // The count is only an upper limit; the loop also stops when no full x, y pair is left.
        for (std::uint32_t k = 0; k < count && i + 1 < v.size(); ++k) {
            // The sum is taken modulo 2^32 and then read as signed, so extreme offsets wrap
            // instead of overflowing.
            x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(zz(v[i])));
            y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(zz(v[i + 1])));
            i += 2;
            // Each MoveTo point starts a new part, so a MoveTo of three points yields three parts,
            // while LineTo keeps extending the current one.
            if (id == 1 && !cur.empty()) parts.push_back(std::move(cur)), cur.clear();
            cur.push_back({static_cast<float>(x), static_cast<float>(y)});
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Numbers of every kind become doubles, the one numeric form compared here. A float is narrowed to
// float first so that it carries the same rounding as four bytes on the wire. Unsigned values pass
// through a signed 64-bit integer, so those of 2^63 and above are expected as negative.
MvtValue reference_value(const nlohmann::json& v) {
    auto [k, val] = *v.items().begin();
    if (k == "string_value") return val.is_string() ? val.get<std::string>() : val.dump();
    if (k == "bool_value") return val.get<bool>();
    if (k == "float_value") return static_cast<double>(val.get<float>());
    if (k == "sint_value" || k == "int_value") return static_cast<double>(val.get<std::int64_t>());
    if (k == "uint_value") return static_cast<double>(static_cast<std::int64_t>(val.get<std::uint64_t>()));
    return val.get<double>();
}

TEST(MvtFixtures, ValidCasesDecodeToTheirExpectedContent) {
    int checked = 0;
    for (auto& dir : fs::directory_iterator(data_dir / "mvt-fixtures")) {
        if (!dir.is_directory()) continue;
        auto info = nlohmann::json::parse(vz::test::read_file(dir.path() / "info.json"));
        if (!info["validity"]["v2"].get<bool>()) continue;
        SCOPED_TRACE(dir.path().filename().string());
        std::string bytes = vz::test::read_file(dir.path() / "tile.mvt");
        // 057 carries the same over-long MoveTo as the invalid 051; the suite counts one as
        // valid and the other not, so only the decoding of 057 is held to its JSON.
        auto check = validate_tile(as_bytes(bytes));
        if (dir.path().filename() != "057") {
            EXPECT_FALSE(check.has_value()) << check.value_or("");
        }

        auto expect = nlohmann::json::parse(vz::test::read_file(dir.path() / "tile.json"));
        // The views made below point into these strings, so the vector must be complete before
        // they are taken and must outlive the decode call.
        std::vector<std::string> names;
        for (auto& l : expect["layers"]) names.push_back(l["name"].get<std::string>());
        std::vector<std::string_view> wanted(names.begin(), names.end());
        MvtTile tile = decode(bytes, wanted);
        // Together with the lookup of each expected name, the equal size shows that no extra layer
        // was returned.
        EXPECT_EQ(tile.size(), expect["layers"].size());
        for (auto& l : expect["layers"]) {
            auto it = tile.find(l["name"].get<std::string>());
            ASSERT_NE(it, tile.end());
            const MvtLayer& got = it->second;
            EXPECT_EQ(got.extent, l.contains("extent") ? l["extent"].get<float>() : 4096.0f);
            ASSERT_EQ(got.features.size(), l["features"].size());
            for (std::size_t f = 0; f < got.features.size(); ++f) {
                auto& ef = l["features"][f];
                const MvtFeature& gf = got.features[f];
                // A feature without a type in the JSON is expected to decode as type 0.
                EXPECT_EQ(gf.geom_type, ef.value("type", 0u));
                EXPECT_EQ(gf.geometry, reference_geometry(ef["geometry"]));
                auto& tags = ef["tags"];
                // Assigning through the map lets a later tag replace an earlier one with the same
                // key, and the loop bound drops an odd last tag.
                std::map<std::string, MvtValue> want;
                for (std::size_t t = 0; t + 1 < tags.size(); t += 2)
                    want[l["keys"][tags[t].get<std::size_t>()].get<std::string>()] =
                        reference_value(l["values"][tags[t + 1].get<std::size_t>()]);
                EXPECT_EQ(gf.properties.size(), want.size());
                for (auto& [k, v] : want) {
                    const MvtValue* g = gf.properties.find(k);
                    // This must be an ASSERT: the next line dereferences the pointer.
                    ASSERT_NE(g, nullptr) << k;
                    EXPECT_EQ(*g, v) << k;
                }
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 46);  // every valid case of the suite was found
}

TEST(MvtFixtures, InvalidCasesAreRefusedAndDecodeWithoutHarm) {
    // Some invalid cases are byte for byte a valid one (003, a missing type, is 016, an
    // UNKNOWN type written as the default): no reader can refuse those.
    std::set<std::string> valid_bytes;
    // A first pass collects the valid tiles, because directory order is unspecified and an invalid
    // case may be visited before its valid copy.
    for (auto& dir : fs::directory_iterator(data_dir / "mvt-fixtures")) {
        if (!dir.is_directory()) continue;
        auto info = nlohmann::json::parse(vz::test::read_file(dir.path() / "info.json"));
        if (info["validity"]["v2"].get<bool>()) valid_bytes.insert(vz::test::read_file(dir.path() / "tile.mvt"));
    }
    int checked = 0;
    for (auto& dir : fs::directory_iterator(data_dir / "mvt-fixtures")) {
        if (!dir.is_directory()) continue;
        auto info = nlohmann::json::parse(vz::test::read_file(dir.path() / "info.json"));
        if (info["validity"]["v2"].get<bool>()) continue;
        SCOPED_TRACE(dir.path().filename().string());
        std::string bytes = vz::test::read_file(dir.path() / "tile.mvt");
        auto check = validate_tile(as_bytes(bytes));
        // Only tiles whose bytes match no valid case must be refused; the others are still decoded
        // below.
        if (!valid_bytes.contains(bytes)) {
            EXPECT_TRUE(check.has_value());
        }
        // Whenever a refusal is given, it has to carry a message.
        if (check) {
            EXPECT_FALSE(check->empty());
        }
        // Layers that were not asked for are skipped, so the names include the empty one, which
        // reaches layers that have no name field.
        std::vector<std::string_view> any = {"hello", "", "water"};
        MvtTile tile = decode(bytes, any);  // degrades, never throws or crashes
        for (auto& [name, layer] : tile)
            for (auto& f : layer.features)
                for (auto& p : f.geometry) EXPECT_FALSE(p.empty());
        ++checked;
    }
    // The fixed count makes the test fail if the suite is incomplete, where the loop alone would
    // pass over an empty directory.
    EXPECT_EQ(checked, 28);
}

TEST(MvtRealTiles, StreetTilesFromOsmExtractsDecode) {
    struct Case { const char* file; std::size_t buildings, transport; };
    // Counts read from the tiles with an independent script when they were made.
    for (Case c : {Case{"west-oakland-14-2625-6330.pbf", 20, 22}, Case{"west-oakland-14-2626-6330.pbf", 5, 18},
                   Case{"extract-14-8650-5686.pbf", 32, 6}, Case{"dense-synthetic-14-2625-6330.pbf", 4096, 129}}) {
        SCOPED_TRACE(c.file);
        std::string bytes = vz::test::read_file(data_dir / "osm" / c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(validate_tile(as_bytes(bytes)), std::nullopt);
        std::vector<std::string_view> want = {"building", "transportation"};
        MvtTile t = decode(bytes, want);
        // Checked before the indexing below, because operator[] on a map inserts an empty layer
        // for a missing name.
        ASSERT_TRUE(t.contains("building"));
        EXPECT_EQ(t["building"].features.size(), c.buildings);
        EXPECT_EQ(t["transportation"].features.size(), c.transport);
        // The layer was not requested, so it must not appear whether or not the tile holds it.
        EXPECT_FALSE(t.contains("poi"));
        for (auto& f : t["building"].features) {
            EXPECT_EQ(f.geom_type, 3u);
            ASSERT_FALSE(f.geometry.empty());
            for (auto& ring : f.geometry) {
                EXPECT_GE(ring.size(), 3u);
                EXPECT_NE(ring.front(), ring.back());  // stored open
                // Geometry may reach past the tile's edge. The bounds leave 1000 units on either
                // side of a 4096-wide tile, and only x is held to them.
                for (auto p : ring) {
                    EXPECT_GT(p.x, -1000);
                    EXPECT_LT(p.x, 5096);
                }
            }
        }
        for (auto& f : t["transportation"].features) {
            EXPECT_EQ(f.geom_type, 2u);
            // Asserted first because the next line dereferences the same lookup.
            ASSERT_NE(f.properties.find("class"), nullptr);
            EXPECT_TRUE(std::holds_alternative<std::string>(*f.properties.find("class")));
        }
    }
}

// Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own. compressBound
// allows for the smaller zlib wrapper, and the 32 extra bytes cover the difference. With that much
// room a single deflate call with Z_FINISH completes the stream, and total_out then gives its true
// length.
std::string gzip(const std::string& in) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(in.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = in.size();
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = out.size();
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A layer with one point feature at (1, 2), enough for tests that care about layers or properties
// and not about geometry.
w::Layer point_layer(std::string name, std::vector<std::pair<std::string, w::Value>> props = {}) {
    return w::Layer{std::move(name), {w::Feature{1, {{{1, 2}}}, std::move(props)}}};
}

TEST(MvtDecode, GzipAndLayerSelection) {
    std::string plain = w::tile({point_layer("water"), point_layer("poi")});
    std::vector<std::string_view> want = {"water"};
    MvtTile a = decode(gzip(plain), want);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a["water"].features.size(), 1u);
    // Two bytes 1f 8b are not gzip; a corrupt gzip stream gives no layers.
    EXPECT_TRUE(decode(std::string("\x1f\x8b", 2), want).empty());
    std::string bad = gzip(plain);
    // Half the stream keeps a valid gzip header but loses the end of the data, so inflation starts
    // and then cannot finish.
    bad.resize(bad.size() / 2);
    EXPECT_TRUE(decode(bad, want).empty());
    // The hex escape ends at the letter g, so the string starts with the gzip magic and the
    // deflate method, followed by nonsense.
    std::string garbage = "\x1f\x8b\x08garbage";
    EXPECT_TRUE(decode(garbage, want).empty());
}

TEST(MvtDecode, UnwantedMalformedLayerIsSkippedAndDuplicatesReplace) {
    std::string t = w::tile({point_layer("water", {{"n", std::string("first")}})});
    // A layer "junk" whose inside is an unskippable wire type.
    std::string junk;
    w::bytes(junk, 1, "junk");
    // These two bytes are keys of field 1 with wire types 3 and 4. The name stands before them, so
    // the decoder can tell that the layer is unwanted.
    junk += "\x0b\x0c";
    w::bytes(t, 3, junk);
    // Layers are a repeated field of the tile, so appending a second tile's bytes simply adds its
    // layers to the first.
    t += w::tile({point_layer("water", {{"n", std::string("second")}})});
    std::vector<std::string_view> want = {"water"};
    MvtTile d = decode(t, want);
    ASSERT_EQ(d.size(), 1u);
    // The later layer replaces the earlier one as a whole; if the features were joined, index 0
    // would still say "first".
    EXPECT_EQ(std::get<std::string>(*d["water"].features[0].properties.find("n")), "second");

    // Without a name field the layer is wanted only under the empty name.
    std::string unnamed_layer;
    // The layer holds a version field and nothing else.
    w::key(unnamed_layer, 15, 0);
    w::varint(unnamed_layer, 2);
    std::string unnamed;
    w::bytes(unnamed, 3, unnamed_layer);
    EXPECT_TRUE(decode(unnamed, want).empty());
    std::vector<std::string_view> empty_name = {""};
    EXPECT_EQ(decode(unnamed, empty_name).size(), 1u);
}

TEST(MvtDecode, ExtentAndValues) {
    w::Layer l = point_layer("a");
    // Leaves the extent field out, so the decoder has to fall back to 4096.
    l.write_extent = false;
    w::Layer l512 = point_layer("b");
    l512.extent = 512;
    std::vector<std::string_view> want = {"a", "b"};
    MvtTile d = decode(w::tile({l, l512}), want);
    EXPECT_EQ(d["a"].extent, 4096.0f);
    EXPECT_EQ(d["b"].extent, 512.0f);

    // Values written by hand: a string then a double; empty; sint 3; float; bool.
    auto with_value = [&](std::string value) {
        // Wraps a raw value message in a layer with one point feature whose only tag pairs key 0
        // with value 0. The geometry 9, 2, 4 is one MoveTo to (1, 2). The decoded value is
        // returned as a copy, because the tile it came from ends with the call.
        std::string layer;
        w::bytes(layer, 1, "v");
        std::string feat;
        w::bytes(feat, 2, w::packed({0, 0}));
        w::key(feat, 3, 0);
        w::varint(feat, 1);
        w::bytes(feat, 4, w::packed({9, 2, 4}));
        w::bytes(layer, 2, feat);
        w::bytes(layer, 3, "k");
        w::bytes(layer, 4, value);
        std::string t;
        w::bytes(t, 3, layer);
        std::vector<std::string_view> v = {"v"};
        MvtTile r = decode(t, v);
        return *r["v"].features.at(0).properties.find("k");
    };
    // Two fields inside one value message: the last one read wins, even though its type differs.
    std::string sd = w::value_msg(std::string("text")) + w::value_msg(2.5);
    EXPECT_EQ(with_value(sd), MvtValue(2.5));
    EXPECT_EQ(with_value(""), MvtValue(false));
    std::string sint;
    // Field 6 is zigzag coded, so the raw 3 means -2.
    w::key(sint, 6, 0);
    w::varint(sint, 3);
    EXPECT_EQ(with_value(sint), MvtValue(-2.0));
    std::string flt;
    w::key(flt, 2, 5);
    float f = 1.5f;
    flt.append(reinterpret_cast<const char*>(&f), 4);
    EXPECT_EQ(with_value(flt), MvtValue(1.5));
    std::string shortf;
    w::key(shortf, 2, 5);
    // One byte stands where the float needs four; the expected result is zero and the feature is
    // kept.
    shortf += "\x01";
    EXPECT_EQ(with_value(shortf), MvtValue(0.0));
    std::string neg;
    w::key(neg, 4, 0);
    // Field 4 is not zigzag coded: -7 is sent as its 64-bit two's complement, which takes ten
    // bytes.
    w::varint(neg, static_cast<std::uint64_t>(-7));
    EXPECT_EQ(with_value(neg), MvtValue(-7.0));
    // The literal is split because a hex escape would otherwise swallow the following b as another
    // digit. The byte ff is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
    std::string bad_text = w::value_msg(std::string("a\xff" "b"));
    EXPECT_EQ(with_value(bad_text), MvtValue(std::string("a\xEF\xBF\xBD" "b")));
}

TEST(MvtDecode, TagsOutOfRangeAndRepeatedKeys) {
    std::string layer;
    w::bytes(layer, 1, "t");
    std::string feat;
    w::bytes(feat, 2, w::packed({0, 5, 1, 0, 1, 1, 1}));  // (0,5) out of range, key 1 twice, odd tail
    w::key(feat, 3, 0);
    w::varint(feat, 1);
    w::bytes(layer, 2, feat);
    w::bytes(layer, 3, "a");
    w::bytes(layer, 3, "b");
    w::bytes(layer, 4, w::value_msg(std::string("x")));
    w::bytes(layer, 4, w::value_msg(std::string("y")));
    w::bytes(layer, 4, w::value_msg(std::string("z")));
    std::string t;
    w::bytes(t, 3, layer);
    std::vector<std::string_view> want = {"t"};
    MvtTile d = decode(t, want);
    auto& props = d["t"].features.at(0).properties;
    // The pairs are (0,5), (1,0) and (1,1), then a lone 1. The first drops out with key "a"; the
    // other two both set "b", first to "x", then to "y", so one property is left.
    EXPECT_EQ(props.size(), 1u);
    EXPECT_EQ(props.find("a"), nullptr);
    EXPECT_EQ(std::get<std::string>(*props.find("b")), "y");
}

// Runs raw command integers through the decoder as a single feature. Its type is polygon whatever
// the commands say, so these cases test the command reader and not rules for each type. The at(0)
// also requires that a feature is kept when its geometry comes out empty.
std::vector<Part> geom(std::vector<std::uint64_t> cmds) {
    std::string layer;
    w::bytes(layer, 1, "g");
    std::string feat;
    w::key(feat, 3, 0);
    w::varint(feat, 3);
    w::bytes(feat, 4, w::packed(cmds));
    w::bytes(layer, 2, feat);
    std::string t;
    w::bytes(t, 3, layer);
    std::vector<std::string_view> want = {"g"};
    MvtTile d = decode(t, want);
    return d["g"].features.at(0).geometry;
}

TEST(MvtDecode, GeometryCommands) {
    using P = std::vector<Part>;
    // A command integer is the count shifted left by 3 plus the command: 9 is one MoveTo, to
    // (1,2); 18 is two LineTo, to (1,3) and (2,4); 15 is ClosePath, which adds no point.
    EXPECT_EQ(geom({9, 2, 4, 18, 0, 2, 2, 2, 15}), (P{{{1, 2}, {1, 3}, {2, 4}}}));
    // MoveTo of three points: three single-point parts.
    EXPECT_EQ(geom({25, 2, 2, 2, 2, 2, 2}), (P{{{1, 1}}, {{2, 2}}, {{3, 3}}}));
    // Ending in the middle of a LineTo keeps what was read.
    EXPECT_EQ(geom({9, 2, 2, 26, 2, 2, 2}), (P{{{1, 1}, {2, 2}}}));
    // Negative and beyond-extent coordinates stay; count 0 commands are ignored.
    EXPECT_EQ(geom({9, 3, 3, 2, 10, 20000, 0}), (P{{{-2, -2}, {9998, -2}}}));
    // A MoveTo with too few parameters does nothing; an unknown command ends the geometry.
    EXPECT_EQ(geom({9, 2}), P{});
    // 12 is command 4 with count 1. The LineTo behind it would add (2,2) if reading went on.
    EXPECT_EQ(geom({9, 2, 2, 12, 10, 2, 2}), (P{{{1, 1}}}));
    // A huge count with few parameters neither loops nor allocates for the count.
    EXPECT_EQ(geom({(0x1fffffffull << 3) | 1, 2, 2}), (P{{{1, 1}}}));
}

}  // namespace
