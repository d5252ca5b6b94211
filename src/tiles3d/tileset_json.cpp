#include "tiles3d/tileset_json.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.h"

namespace vz::tiles3d {

namespace {

double number_or_zero(const nlohmann::json& v) { return v.is_number() ? v.get<double>() : 0.0; }

const nlohmann::json* member(const nlohmann::json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> session_param(std::string_view url) {
    auto q = url.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(q + 1);
    while (true) {
        auto amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        if (piece.starts_with("session=")) return std::string(piece.substr(8));
        if (amp == std::string_view::npos) return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

std::string resolve_reference(std::string_view reference, std::string_view base_url,
                              const std::optional<std::string>& session) {
    std::string ref(reference);
    if (auto s = ref.find("://"); s != std::string::npos) {
        auto slash = ref.find('/', s + 3);
        ref = slash == std::string::npos ? std::string("/") : ref.substr(slash);
    }
    std::string url;
    if (ref.starts_with('/')) {
        url = ref;
    } else {
        std::string_view dir = base_url.substr(0, base_url.find('?'));
        auto last = dir.rfind('/');
        dir = last == std::string_view::npos ? std::string_view{} : dir.substr(0, last + 1);
        url = std::string(dir) + ref;
    }
    if (session && !session_param(url)) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += "session=";
        url += *session;
    }
    return url;
}

std::optional<TilesetNode> parse_tileset(const nlohmann::json& node, std::string_view base_url,
                                         const std::optional<std::string>& session) {
    const nlohmann::json* volume = member(node, "boundingVolume");
    const nlohmann::json* box = volume ? member(*volume, "box") : nullptr;
    if (!box || !box->is_array() || box->size() != 12) return std::nullopt;
    TilesetNode t;
    for (std::size_t i = 0; i < 12; ++i) t.bounds[i] = number_or_zero((*box)[i]);
    if (const nlohmann::json* content = member(node, "content"); content && content->is_object()) {
        const nlohmann::json* uri = member(*content, "uri");
        if (!uri || !uri->is_string()) uri = member(*content, "url");
        if (uri && uri->is_string()) {
            t.content_url = resolve_reference(uri->get_ref<const std::string&>(), base_url, session);
            std::string_view path = std::string_view(t.content_url).substr(0, t.content_url.find('?'));
            t.content_kind = path.ends_with(".json") ? content_tileset : content_mesh;
        }
    }
    if (const nlohmann::json* children = member(node, "children"); children && children->is_array())
        for (const auto& c : *children)
            if (auto child = parse_tileset(c, base_url, session)) t.children.push_back(std::move(*child));
    if (const nlohmann::json* e = member(node, "geometricError")) t.geometric_error = number_or_zero(*e);
    return t;
}

std::expected<TilesetNode, PhotoError> read_tileset_document(std::string_view bytes, std::string_view url) {
    // The reader's own depth limit: the tree below is walked recursively.
    auto doc = json_read::parse(bytes, document_json_depth);
    if (!doc) return std::unexpected(PhotoError{"tileset json: " + doc.error().message, true});
    const nlohmann::json* root = member(*doc, "root");
    static const nlohmann::json null_root;
    auto t = parse_tileset(root ? *root : null_root, url, session_param(url));
    if (!t) return std::unexpected(PhotoError{"tileset without a root box", true});
    if (const SubtreeSize size = subtree_size(*t); size.nodes > document_nodes)
        return std::unexpected(PhotoError{fmt::format("tileset with more than {} nodes", document_nodes), true});
    return std::move(*t);
}

SubtreeSize subtree_size(const TilesetNode& root) {
    SubtreeSize size;
    std::vector<std::pair<const TilesetNode*, std::size_t>> stack{{&root, 1}};
    while (!stack.empty()) {
        auto [n, level] = stack.back();
        stack.pop_back();
        ++size.nodes;
        size.depth = std::max(size.depth, level);
        for (const TilesetNode& c : n->children) stack.emplace_back(&c, level + 1);
    }
    return size;
}

}  // namespace vz::tiles3d
