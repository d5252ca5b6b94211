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
// ..." when it does not parse, "tileset without a root box").
std::expected<TilesetNode, std::string> read_tileset_document(std::string_view bytes, std::string_view url);

}  // namespace vz::tiles3d
