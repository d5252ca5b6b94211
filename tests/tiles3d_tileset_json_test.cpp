// Reading the 3D tile service's tileset documents: the node tree, content kinds, references
// resolved against the document's URL with the session carried on, and refused documents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tiles3d/tileset_json.h"

namespace vz::tiles3d {
namespace {

nlohmann::json box(double c) { return {c, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

TEST(TilesetJson, ReadsTheTreeAndDropsChildrenWithoutABox) {
    nlohmann::json doc = {
        {"asset", {{"version", "1.0"}}},
        {"root",
         {{"boundingVolume", {{"box", box(1)}}},
          {"geometricError", 5000},
          {"refine", "REPLACE"},
          {"transform", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
          {"children",
           {{{"boundingVolume", {{"box", box(10)}}}, {"geometricError", 140.5}, {"content", {{"uri", "a/b.glb"}}},
             {"children", {{{"boundingVolume", {{"box", box(11)}}}, {"content", {{"uri", "/v1/3dtiles/c.json"}}}}}}},
            {{"boundingVolume", {{"box", {1, 2, 3}}}}, {"children", {{{"boundingVolume", {{"box", box(99)}}}}}}},
            {{"boundingVolume", {{"box", {1, "x", 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}}}}, {"geometricError", "big"}}}}}},
    };
    auto t = read_tileset_document(doc.dump(), "/v1/3dtiles/root.json");
    ASSERT_TRUE(t.has_value()) << t.error().message;
    EXPECT_EQ(t->content_kind, content_none);
    EXPECT_EQ(t->geometric_error, 5000);
    EXPECT_EQ(t->bounds[0], 1);  // no transform is applied
    ASSERT_EQ(t->children.size(), 2u);  // the 3-number box took its subtree with it
    const TilesetNode& a = t->children[0];
    EXPECT_EQ(a.content_kind, content_mesh);
    EXPECT_EQ(a.content_url, "/v1/3dtiles/a/b.glb");
    EXPECT_DOUBLE_EQ(a.geometric_error, 140.5);
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].content_kind, content_tileset);
    EXPECT_EQ(a.children[0].bounds[0], 11);
    const TilesetNode& odd = t->children[1];
    EXPECT_EQ(odd.bounds[1], 0);  // a string in the box reads 0
    EXPECT_EQ(odd.geometric_error, 0);
    EXPECT_EQ(odd.content_kind, content_none);
    EXPECT_TRUE(odd.content_url.empty());
}

TEST(TilesetJson, ResolvesReferencesAgainstTheDocument) {
    struct Case {
        const char* ref;
        const char* base;
        std::optional<std::string> session;
        const char* want;
        std::uint64_t kind;
    };
    const Case cases[] = {
        {"https://tile.example.com/v1/3dtiles/a/b.glb?session=S", "/v1/3dtiles/root.json", std::nullopt,
         "/v1/3dtiles/a/b.glb?session=S", content_mesh},
        {"https://tile.example.com", "/v1/3dtiles/root.json", std::nullopt, "/", content_mesh},
        {"files/t.glb", "/v1/3dtiles/datasets/D/files/r.json?session=S1", "S1",
         "/v1/3dtiles/datasets/D/files/files/t.glb?session=S1", content_mesh},
        {"files/t.glb", "r.json?session=S1", "S1", "files/t.glb?session=S1", content_mesh},
        {"files/t.glb", "r.json", std::nullopt, "files/t.glb", content_mesh},
        {"x.glb?v=2", "/d/r.json?session=S2", "S2", "/d/x.glb?v=2&session=S2", content_mesh},
        {"x.glb?session=own", "/d/r.json?session=S2", "S2", "/d/x.glb?session=own", content_mesh},
        {"sub.json?v=1", "/d/r.json", std::nullopt, "/d/sub.json?v=1", content_tileset},
        {"sub.JSON", "/d/r.json", std::nullopt, "/d/sub.JSON", content_mesh},
        {"e.glb", "/d/r.json?session=", "", "/d/e.glb?session=", content_mesh},
    };
    for (const Case& c : cases) {
        nlohmann::json node = {{"boundingVolume", {{"box", box(0)}}}, {"content", {{"uri", c.ref}}}};
        auto t = parse_tileset(node, c.base, c.session);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->content_url, c.want) << c.ref << " under " << c.base;
        EXPECT_EQ(t->content_kind, c.kind) << c.ref;
    }
    EXPECT_EQ(session_param("/a?x=1&session=abc&session=d"), "abc");
    EXPECT_EQ(session_param("/a?sessions=1"), std::nullopt);
    EXPECT_EQ(session_param("/a/session=1"), std::nullopt);
}

TEST(TilesetJson, ContentTakesUriBeforeUrlWhenBothAreText) {
    auto read = [](nlohmann::json content) {
        nlohmann::json node = {{"boundingVolume", {{"box", box(0)}}}, {"content", content}};
        return parse_tileset(node, "/d/r.json", std::nullopt)->content_url;
    };
    EXPECT_EQ(read({{"uri", 7}, {"url", "u.glb"}}), "/d/u.glb");
    EXPECT_EQ(read({{"uri", "i.glb"}, {"url", "u.glb"}}), "/d/i.glb");
}

TEST(TilesetJson, RefusesDocumentsWithoutARootBox) {
    for (const char* doc : {"[]", "{}", R"({"root": {"boundingVolume": {"sphere": [0, 0, 0, 1]}}})",
                            R"({"root": {"boundingVolume": {"box": [1,2,3,4,5,6,7,8,9,10,11,12,13]}}})"})
        EXPECT_EQ(read_tileset_document(doc, "/v1/3dtiles/root.json").error().message, "tileset without a root box") << doc;
    auto bad = read_tileset_document("{\"root\": ", "/v1/3dtiles/root.json");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().message.starts_with("tileset json: ")) << bad.error().message;
    EXPECT_TRUE(bad.error().refused);
}

// A document nested `levels` deep: each node the only child of the one above.
std::string nested_document(std::size_t levels) {
    const std::string node = R"({"boundingVolume":{"box":[1,2,3,1,0,0,0,1,0,0,0,1]},"children":[)";
    std::string doc = R"({"root":)";
    for (std::size_t i = 0; i < levels; ++i) doc += node;
    doc += R"({"boundingVolume":{"box":[1,2,3,1,0,0,0,1,0,0,0,1]}})";
    for (std::size_t i = 0; i < levels; ++i) doc += "]}";
    return doc + "}";
}

TEST(TilesetJson, RefusesDocumentsTooDeepOrTooLargeToWalk) {
    // Some sixty tree levels fit in the reader's depth; 16,000 (1.7 MB) once overflowed the
    // fetch thread's stack.
    auto fine = read_tileset_document(nested_document(50), "/r.json");
    ASSERT_TRUE(fine.has_value()) << fine.error().message;
    EXPECT_EQ(subtree_size(*fine).depth, 51u);
    EXPECT_EQ(subtree_size(*fine).nodes, 51u);
    for (std::size_t levels : {std::size_t(70), std::size_t(16000)}) {
        auto deep = read_tileset_document(nested_document(levels), "/r.json");
        ASSERT_FALSE(deep.has_value()) << levels;
        EXPECT_EQ(deep.error().message, "tileset json: JSON nested deeper than 128 levels");
        EXPECT_TRUE(deep.error().refused);
    }
    // A flat document of more nodes than one document may hold.
    std::string wide = R"({"root":{"boundingVolume":{"box":[1,2,3,1,0,0,0,1,0,0,0,1]},"children":[)";
    for (std::size_t i = 0; i < document_nodes; ++i) wide += R"({"boundingVolume":{"box":[0,0,0,0,0,0,0,0,0,0,0,0]}},)";
    wide.back() = ']';
    wide += "}}";
    auto large = read_tileset_document(wide, "/r.json");
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error().message, "tileset with more than 65536 nodes");
}

}  // namespace
}  // namespace vz::tiles3d
