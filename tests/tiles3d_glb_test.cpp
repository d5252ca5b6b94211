// Decoding the photoreal tiles' GLB files: the container, the node graph, primitives and
// accessors, the texture with its mip chain (and the atlas of several), the tile's frame on the
// sphere and its triangle grid, and the files that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "glb_builder.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/glb.h"

namespace vz::tiles3d {
namespace {

using test::make_glb;
using test::put;

// One triangle far out on the +x axis (glTF x is ECEF x), indices (0, 1, 2) as u16.
struct Triangle {
    nlohmann::json doc;
    std::string bin;
};
Triangle triangle(std::vector<std::uint16_t> idx = {0, 1, 2}) {
    Triangle t;
    put(t.bin, std::vector<float>{0, 0, 0, 0, 10, 0, 0, 0, -10});
    const std::size_t at = t.bin.size();
    put(t.bin, idx);
    t.doc = {
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}, {"translation", {6378137.0, 0, 0}}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", idx.size()}}}},
        {"bufferViews", {{{"byteOffset", 0}, {"byteLength", at}}, {{"byteOffset", at}, {"byteLength", idx.size() * 2}}}},
    };
    return t;
}

std::expected<PhotoMesh, std::string> decode(const Triangle& t) { return decode_glb_tile(make_glb(t.doc.dump(), t.bin), nullptr); }

TEST(GlbTile, DecodesASquareTileOntoTheSphere) {
    const double lat = 48.85 * (3.14159265358979323846 / 180), lon = 2.35 * (3.14159265358979323846 / 180), h = 60;
    test::SquareTile tile = test::square_tile(lat, lon, h, 100, 8);
    auto m = decode_glb_tile(tile.glb, nullptr);
    ASSERT_TRUE(m.has_value()) << m.error();
    ASSERT_EQ(m->vertices.size(), 81u);
    EXPECT_EQ(m->indices.size(), 8u * 8u * 6u);
    EXPECT_EQ(m->triangles.size(), 128u);
    // Every vertex keeps its geodetic place and height: on the sphere it lies at R + h.
    for (std::size_t i = 0; i < m->vertices.size(); ++i) {
        const auto& p = m->vertices[i].position;
        const V3 s = m->centre + V3{p[0], p[1], p[2]};
        const Geodetic g = geodetic_of_ecef({tile.corners[i].x, tile.corners[i].y, tile.corners[i].z});
        const V3 want = sphere_of_geodetic(g);
        ASSERT_LT(length(s - want), 0.01) << i;
        EXPECT_NEAR(length(s) - sphere_radius, h, 0.01);
    }
    EXPECT_NEAR(std::asin(m->up.z), lat, 1e-5);
    // A flat square: the up components are nearly the sphere's curvature, the grid spans it.
    EXPECT_NEAR(m->grid_min[0], -100, 0.5);
    EXPECT_NEAR(m->grid_max[1], 100, 0.5);
    EXPECT_EQ(m->cell_starts.size(), m->grid_nx * m->grid_ny + 1);
    EXPECT_EQ(m->cell_starts.back(), m->cell_triangles.size());
    // Normals point up (the triangles wind counter-clockwise seen from above).
    const auto& nv = m->vertices[40].normal;
    const double up_dot = (nv[0] * m->up.x + nv[1] * m->up.y + nv[2] * m->up.z) / 127.0;
    EXPECT_GT(up_dot, 0.99);
    EXPECT_FLOAT_EQ(m->vertices[80].uv[0], 1.0f);
    // The PNG became level 0, its chain goes to 1 x 1.
    ASSERT_EQ(m->mips.size(), 3u);
    EXPECT_EQ(m->mips[0].width, 4u);
    EXPECT_EQ(m->mips[0].rgba[0], 200);
    EXPECT_EQ(m->mips[2].width, 1u);
    EXPECT_EQ(m->attributions, (std::vector<std::string>{"Provider A", "Provider B"}));
    EXPECT_EQ(m->ground_samples.size(), 81u);  // 81 / 64 = 1: every vertex
    EXPECT_NEAR(m->ground_samples[40][2], h, 0.01);
}

TEST(GlbTile, TurnsGltfUpAxisIntoEcefNorthAxis) {
    // glTF y is ECEF z: a node at glTF (0, 0, a) lies at ECEF (0, -a, 0), longitude -90.
    Triangle t = triangle();
    t.doc["nodes"][0]["translation"] = {0, 0, 6378137.0};
    auto m = decode(t);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_NEAR(std::atan2(m->centre.y, m->centre.x), -3.14159265358979323846 / 2, 1e-6);
    EXPECT_NEAR(m->centre.z, 0, 5);
    // A matrix of 12 numbers is no matrix: the translation holds.
    t.doc["nodes"][0]["matrix"] = std::vector<double>(12, 0.0);
    auto m2 = decode(t);
    ASSERT_TRUE(m2.has_value()) << m2.error();
    EXPECT_NEAR(length(m2->centre - m->centre), 0, 1e-6);
}

TEST(GlbTile, KeepsOnlyWholeTrianglesOfValidIndices) {
    auto m = decode(triangle({0, 1, 7, 2}));
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    m = decode(triangle({0, 1, 2, 0}));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->indices.size(), 3u);
    // A second primitive's indices follow the first's vertices; a strip is skipped.
    Triangle two = triangle();
    auto prim = two.doc["meshes"][0]["primitives"][0];
    two.doc["meshes"][0]["primitives"].push_back(prim);
    prim["mode"] = 5;
    two.doc["meshes"][0]["primitives"].push_back(prim);
    m = decode(two);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m->vertices.size(), 6u);
    // Two primitives share the one grey texture of the no-texture key.
    ASSERT_EQ(m->mips.size(), 1u);
    EXPECT_EQ(m->mips[0].rgba, (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

TEST(GlbTile, RefusesBrokenFiles) {
    const std::string good = make_glb(triangle().doc.dump(), triangle().bin);
    ASSERT_TRUE(decode_glb_tile(good, nullptr).has_value());
    struct Case {
        std::string bytes;
        std::string want;
    };
    auto edited = [](auto edit) {
        Triangle t = triangle();
        edit(t);
        return make_glb(t.doc.dump(), t.bin);
    };
    std::string lying = good;
    lying[12] = '\x7f';  // the JSON chunk claims more bytes than the file has
    lying[13] = '\x7f';
    std::vector<Case> cases = {
        {"glT", "short glb"},
        {"gltf" + std::string(20, '\0'), "not a glb"},
        {"glTF" + std::string(15, '\0'), "glb without json"},
        {good.substr(0, good.size() - 5), "short chunk"},
        {lying, "short chunk"},
        {make_glb(triangle().doc.dump(), "", false), "accessor out of range"},
        {edited([](Triangle& t) { t.doc["meshes"][0]["primitives"][0]["extensions"] = {{"KHR_draco_mesh_compression", {{"bufferView", 0}}}}; }),
         "Draco-compressed tile (not supported)"},
        {edited([](Triangle& t) { t.doc["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); }), "no positions"},
        {edited([](Triangle& t) { t.doc["accessors"][0].erase("bufferView"); }), "sparse accessor"},
        {edited([](Triangle& t) { t.doc["accessors"][0]["componentType"] = 5125; }), "component type 5125"},
        {edited([](Triangle& t) { t.doc["accessors"][1]["componentType"] = 5126; }), "index type Some(5126)"},
        {edited([](Triangle& t) { t.doc["accessors"][1].erase("componentType"); }), "index type None"},
        {edited([](Triangle& t) { t.doc["accessors"][1].erase("bufferView"); }), "sparse indices"},
        {edited([](Triangle& t) { t.doc["accessors"][1]["count"] = 1000; }), "indices out of range"},
        {edited([](Triangle& t) { t.doc["scene"] = 1; }), "empty tile"},
        {edited([](Triangle& t) {
             t.doc["meshes"][0]["primitives"][0]["material"] = 0;
             t.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
             t.doc["textures"] = {{{"source", 0}}};
             t.doc["images"] = {{{"bufferView", 2}}};
             t.doc["bufferViews"].push_back({{"byteOffset", 0}, {"byteLength", 100000}});
         }),
         "image out of range"},
    };
    for (const Case& c : cases) {
        auto m = decode_glb_tile(c.bytes, nullptr);
        ASSERT_FALSE(m.has_value()) << c.want;
        EXPECT_EQ(m.error(), c.want);
    }
    // A node among its own children ends the walk with an error instead of looping.
    auto cyclic = edited([](Triangle& t) { t.doc["nodes"][0]["children"] = {0}; });
    EXPECT_EQ(decode_glb_tile(cyclic, nullptr).error(), "node 0 is reached twice (two parents or a cycle)");
    // Trailing bytes too short for a chunk header are ignored; a null Draco entry is no Draco.
    EXPECT_TRUE(decode_glb_tile(good + "12345", nullptr).has_value());
    EXPECT_TRUE(decode_glb_tile(edited([](Triangle& t) {
                                    t.doc["meshes"][0]["primitives"][0]["extensions"] = {{"KHR_draco_mesh_compression", nullptr}};
                                    t.doc["meshes"][0]["primitives"][0]["mode"] = 4.0;
                                }),
                                nullptr)
                    .has_value());
}

// A float of the file that is NaN or infinite, or a node's matrix of enormous numbers, refuses
// the tile as a broken one: decoded, its centre and so every vertex were not finite.
TEST(GlbTile, RefusesNumbersThatMakeTheTileNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto position = [](float v) {
        Triangle t = triangle();
        std::vector<float> p{0, 0, 0, 0, v, 0, 0, 0, -10};
        std::memcpy(t.bin.data(), p.data(), p.size() * sizeof(float));
        return t;
    };
    auto node = [](const char* key, nlohmann::json value) {
        Triangle t = triangle();
        t.doc["nodes"][0][key] = std::move(value);
        return t;
    };
    Triangle uv = triangle();
    {
        const std::size_t at = uv.bin.size();
        put(uv.bin, std::vector<float>{0, 0, 1, nan, 0, 1});
        uv.doc["accessors"].push_back({{"bufferView", 2}, {"componentType", 5126}, {"count", 3}});
        uv.doc["bufferViews"].push_back({{"byteOffset", at}, {"byteLength", 24}});
        uv.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = 2;
    }
    const std::pair<Triangle, std::string> cases[] = {
        {position(nan), "positions off the Earth (not finite or beyond 100000 km)"},
        {position(inf), "positions off the Earth (not finite or beyond 100000 km)"},
        {position(-inf), "positions off the Earth (not finite or beyond 100000 km)"},
        {node("translation", {1e300, 0, 0}), "positions off the Earth (not finite or beyond 100000 km)"},
        {node("scale", {1e200, 1e200, 1e200}), "positions off the Earth (not finite or beyond 100000 km)"},
        {node("matrix", {1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1e300, 0, 6378137.0, 0, 0, 1}), "positions off the Earth (not finite or beyond 100000 km)"},
        {uv, "texture coordinates that are not finite"},
    };
    for (const auto& [t, want] : cases) {
        auto m = decode(t);
        if (m) {
            ADD_FAILURE() << want << ": decoded, centre (" << m->centre.x << ", " << m->centre.y << ", " << m->centre.z
                          << "), first vertex east " << m->vertices[0].position[0] << ", u " << m->vertices[1].uv[1];
            continue;
        }
        EXPECT_EQ(m.error(), want);
    }
}

// A few hundred bytes of node graph can name more paths than the tile could ever be walked
// along, or more vertices than memory holds: each node is visited once, and what a tile makes
// is capped before anything is read.
TEST(GlbTile, RefusesGraphsAndSizesBeyondATile) {
    auto edited = [](auto edit) {
        Triangle t = triangle();
        edit(t);
        return make_glb(t.doc.dump(), t.bin);
    };
    // Node k lists node k + 1 twice: 2^22 paths down to the one mesh.
    const std::string diamond = edited([](Triangle& t) {
        nlohmann::json nodes = nlohmann::json::array();
        for (int k = 0; k < 22; ++k) nodes.push_back({{"children", {k + 1, k + 1}}});
        nodes.push_back({{"mesh", 0}, {"translation", {6378137.0, 0, 0}}});
        t.doc["nodes"] = nodes;
    });
    struct Case {
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {diamond, "node 1 is reached twice (two parents or a cycle)"},
        {edited([](Triangle& t) { t.doc["scenes"][0]["nodes"] = {0, 0}; }), "node 0 is reached twice (two parents or a cycle)"},
        // Every vertex read from the same 12 bytes: a stride of 0 and two million of them.
        {edited([](Triangle& t) {
             t.doc["bufferViews"][0]["byteStride"] = 0;
             t.doc["accessors"][0]["count"] = 2'000'000;
             t.doc["meshes"][0]["primitives"][0].erase("indices");
         }),
         "tile with more than 1048576 vertices"},
        // Each of 70 primitives with a texture of its own (grey, given by an address).
        {edited([](Triangle& t) {
             nlohmann::json prims = nlohmann::json::array(), mats = nlohmann::json::array(), texs = nlohmann::json::array(),
                            imgs = nlohmann::json::array();
             for (int k = 0; k < 70; ++k) {
                 nlohmann::json p = t.doc["meshes"][0]["primitives"][0];
                 p["material"] = k;
                 prims.push_back(p);
                 mats.push_back({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", k}}}}}});
                 texs.push_back({{"source", k}});
                 imgs.push_back({{"uri", "x.png"}});
             }
             t.doc["meshes"][0]["primitives"] = prims;
             t.doc["materials"] = mats;
             t.doc["textures"] = texs;
             t.doc["images"] = imgs;
         }),
         "tile with more than 64 textures"},
        // Two primitives that both read one index accessor of 3.2 million entries, nearly all
        // beyond their three vertices: what is read counts, not only what is kept (65,536 such
        // primitives took minutes).
        {edited([](Triangle& t) {
             t.bin.resize(36);
             std::string idx(3'200'000, '\xff');
             idx[0] = 0, idx[1] = 1, idx[2] = 2;
             t.bin += idx;
             t.doc["accessors"][1] = {{"bufferView", 1}, {"componentType", 5121}, {"count", idx.size()}};
             t.doc["bufferViews"][1] = {{"byteOffset", 36}, {"byteLength", idx.size()}};
             t.doc["meshes"][0]["primitives"].push_back(t.doc["meshes"][0]["primitives"][0]);
         }),
         "tile with more than 6291456 indices"},
        // Texture coordinates for more vertices than the positions: a broken file, refused
        // before either list is read.
        {edited([](Triangle& t) {
             t.doc["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 4}});
             t.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = 2;
         }),
         "texture coordinates for 4 vertices, positions for 3"},
    };
    for (const Case& c : cases) {
        auto m = decode_glb_tile(c.bytes, nullptr);
        ASSERT_FALSE(m.has_value()) << c.want;
        EXPECT_EQ(m.error(), c.want);
    }
    // A tree of nodes sharing one mesh is decoded: two instances, two triangles.
    auto tree = decode_glb_tile(edited([](Triangle& t) {
                                    t.doc["nodes"] = {{{"children", {1, 2}}},
                                                      {{"mesh", 0}, {"translation", {6378137.0, 0, 0}}},
                                                      {{"mesh", 0}, {"translation", {6378137.0, 0, 20}}}};
                                }),
                                nullptr);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->triangles.size(), 2u);
    // The JSON chunk is read with the same nesting limit as every downloaded document.
    const std::string deep = "{\"asset\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(decode_glb_tile(make_glb(deep, ""), nullptr).error(), "JSON nested deeper than 128 levels");
}

TEST(GlbTile, ReadsAccessorsOfEveryComponentType) {
    std::string bin;
    put(bin, std::vector<std::uint16_t>{65535, 0});
    put(bin, std::vector<std::int8_t>{-128, 127, 0, 0});
    put(bin, std::vector<float>{1, 2, 3, 99, 4, 5, 6, 99});
    nlohmann::json root = {
        {"bufferViews",
         {{{"byteOffset", 0}}, {{"byteOffset", 4}}, {{"byteOffset", 8}, {"byteStride", 16}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5123}, {"count", 1}, {"normalized", true}},
          {{"bufferView", 1}, {"componentType", 5120}, {"count", 1}, {"normalized", true}},
          {{"bufferView", 2}, {"componentType", 5126}, {"count", 2}},
          {{"bufferView", 2}, {"componentType", 5126}, {"count", 3}}}},
    };
    EXPECT_EQ(*read_accessor(root, bin, 0, 2), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(*read_accessor(root, bin, 1, 2), (std::vector<float>{-1.0f, 1.0f}));
    EXPECT_EQ(*read_accessor(root, bin, 2, 3), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read_accessor(root, bin, 3, 3).error(), "accessor out of range");
    EXPECT_EQ(read_accessor(root, bin, 9, 3).error(), "sparse accessor");
    EXPECT_EQ(json_numbers(nlohmann::json{{"t", {1, 2}}}, "t", {0, 0, 0}), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(json_numbers(nlohmann::json{{"t", {1, "x", 3}}}, "t", {0, 0, 0}), (std::vector<double>{1, 0, 3}));
}

TEST(GlbTile, TileOfDegenerateTrianglesGetsTheSmallestGrid) {
    Triangle t = triangle();
    t.bin.replace(0, 36, std::string(36, '\0'));
    auto m = decode(t);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->grid_nx, 1u);
    EXPECT_EQ(m->grid_ny, 1u);
    EXPECT_FLOAT_EQ(m->grid_cell, 0.5f);
}

TEST(TileAtlas, PacksImagesLargestFirstAndGrowsTheCheaperWay) {
    auto img = [](std::uint32_t w, std::uint32_t h, std::uint8_t v) {
        return AtlasImage{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, v)};
    };
    {
        std::vector<AtlasImage> images{img(128, 128, 7), img(256, 256, 9)};
        std::vector<std::array<float, 2>> uvs{{1.5f, 0}, {0, 0}};
        std::vector<PrimitiveRange> ranges{{0, 0, 1}, {1, 1, 2}};
        PackedAtlas a = pack_atlas(images, ranges, uvs);
        EXPECT_EQ(a.atlas.width, 264u);
        EXPECT_EQ(a.atlas.height, 400u);
        EXPECT_EQ(a.places[1], (std::array<std::int32_t, 2>{0, 0}));
        EXPECT_EQ(a.places[0], (std::array<std::int32_t, 2>{0, 264}));
        // 1.5 is clamped onto the small image's right edge; the border repeats its edge pixel.
        EXPECT_FLOAT_EQ(a.uvs[0][0], (128.0f + 4.0f) / 264.0f);
        EXPECT_FLOAT_EQ(a.uvs[0][1], (264.0f + 4.0f) / 400.0f);
        EXPECT_EQ(a.atlas.rgba[(264 * 264 + 0) * 4], 7);
        EXPECT_EQ(a.atlas.rgba[(300 * 264 + 200) * 4], 0);  // the free corner stays empty
    }
    {
        std::vector<AtlasImage> images{img(100, 100, 1), img(100, 100, 2), img(50, 50, 3)};
        PackedAtlas a = pack_atlas(images, {}, {});
        EXPECT_EQ(a.places[1], (std::array<std::int32_t, 2>{0, 108}));
        EXPECT_EQ(a.places[2], (std::array<std::int32_t, 2>{0, 216}));
        EXPECT_EQ(a.atlas.width, 108u);
        EXPECT_EQ(a.atlas.height, 274u);
    }
}

TEST(TileAtlas, MipChainAveragesBlocksAndDropsTheOddEdge) {
    std::vector<std::uint8_t> px(5 * 3 * 4);
    for (std::size_t i = 0; i < 5 * 3; ++i) px[i * 4] = static_cast<std::uint8_t>(i % 5 == 4 ? 250 : 10 * (i % 5));
    auto chain = build_mip_chain(5, 3, px);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1].width, 2u);
    EXPECT_EQ(chain[1].height, 1u);
    EXPECT_EQ(chain[1].rgba[0], 5);   // (0 + 10 + 0 + 10 + 2) >> 2
    EXPECT_EQ(chain[1].rgba[4], 25);  // columns 2 and 3; the last column (250) is not read
    EXPECT_EQ(chain[2].width, 1u);
    EXPECT_EQ(build_mip_chain(1, 1, {1, 2, 3, 4}).size(), 1u);
}

}  // namespace
}  // namespace vz::tiles3d
