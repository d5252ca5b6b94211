// libFuzzer target for the 3D tile service's tileset documents: reading one, then laying it
// into a tile set and walking it once as the frame's selection does. Whatever the bytes, a
// document that reads stays within the document limits, every content reference is a path of
// its kind, and the walk ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tiles3d/geodesy.h"
#include "tiles3d/tileset.h"
#include "tiles3d/tileset_json.h"
#include "../fuzz_entry.h"

namespace {

using namespace vz::tiles3d;

void require(bool ok) {
    if (!ok) std::abort();
}

void check(const TilesetNode& root) {
    std::vector<const TilesetNode*> stack{&root};
    while (!stack.empty()) {
        const TilesetNode* n = stack.back();
        stack.pop_back();
        require(n->content_kind <= content_tileset);
        require((n->content_kind == content_none) == n->content_url.empty());
        const std::string_view path = std::string_view(n->content_url).substr(0, n->content_url.find('?'));
        if (n->content_kind != content_none) require((n->content_kind == content_tileset) == path.ends_with(".json"));
        for (const TilesetNode& c : n->children) stack.push_back(&c);
    }
}

}  // namespace

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto t = read_tileset_document(bytes, "/v1/3dtiles/datasets/D/files/r.json?session=S");
    if (!t) {
        require(t.error().refused && !t.error().message.empty());
        return 0;
    }
    const SubtreeSize s = subtree_size(*t);
    require(s.nodes <= document_nodes && s.depth <= static_cast<std::size_t>(document_json_depth));
    check(*t);
    auto set = new_tileset(nullptr, nullptr, 0.5, true);
    apply_reply(*set, PhotoReply{std::move(*t), 0, root_node}, 0);
    require(set->nodes.size() == s.nodes);
    set->tree_ready = true;
    set->zone_radius = 9000;
    SelectionView view;
    for (auto& p : view.planes) p = {vz::V3{0, 0, 0}, 1.0};
    view.camera = set->nodes[0].centre;
    view.camera_ecef = ecef_of_sphere(view.camera, 0);
    view.zone_centre_ecef = view.camera_ecef;
    view.pixel_scale = 1000;
    ++set->frame;
    selection_pass(*set, view);
    crossfade(*set, 0);
    for (std::uint32_t id : set->draw_list) require(id < set->nodes.size());
    return 0;
}
