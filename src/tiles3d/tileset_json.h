#pragma once
// Tileset documents of the 3D tile service: a tree of nodes with an oriented box (ECEF), a
// geometric error and optional content, a mesh or another document that continues the tree.
// Content references are resolved into request paths on the service, carrying its session.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vz::tiles3d {

inline constexpr std::uint64_t content_none = 0, content_mesh = 1, content_tileset = 2;

// What the service's documents may build. Every tree level takes two levels of JSON (the node
// and its children array), so one document holds about 60 levels; documents chain below each
// other, so the whole tree is bounded too: the selection walks it recursively every frame.
inline constexpr int document_json_depth = 128;
inline constexpr std::size_t document_nodes = 65536;
inline constexpr std::size_t tree_depth = 256;
inline constexpr std::size_t tree_nodes = 400000;

// An error with the chain of its causes, shown as one line ("outer: inner"). A refused one
// comes from content that was read and judged: asking for it again brings the same answer.
struct PhotoError {
    std::string message;
    bool refused = false;
};

struct TilesetNode {
    std::uint64_t content_kind = content_none;
    std::string content_url;
    std::vector<TilesetNode> children;
    std::array<double, 12> bounds{};  // centre, then three half-axis vectors
    double geometric_error = 0;
};

// The node and its children; none when it has no box of 12 numbers.
std::optional<TilesetNode> parse_tileset(const nlohmann::json& node, std::string_view base_url,
                                         const std::optional<std::string>& session);
// The "session" query parameter of a URL.
std::optional<std::string> session_param(std::string_view url);
// A reference resolved against the document's URL, with the session appended when it has none.
std::string resolve_reference(std::string_view reference, std::string_view base_url,
                              const std::optional<std::string>& session);

// A whole downloaded document, requested as `url`: its root node, or why not ("tileset json:
// ..." when it does not parse or nests too deep, "tileset without a root box", "tileset with
// more than N nodes"). Every such failure is refused.
std::expected<TilesetNode, PhotoError> read_tileset_document(std::string_view bytes, std::string_view url);

// The levels of a subtree (1 for a node alone) and its nodes, counted without recursion.
struct SubtreeSize {
    std::size_t depth = 0, nodes = 0;
};
SubtreeSize subtree_size(const TilesetNode& root);

}  // namespace vz::tiles3d
