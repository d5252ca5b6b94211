// Which nodes are drawn, which are fetched and in what order, which meshes stay in memory, and
// how a tile and the tiles that replace it blend into each other.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "scenery/pool.h"
#include "tiles3d/tileset.h"

namespace vz::tiles3d {

namespace {

constexpr double near_distance = 400;
constexpr double coarse_error = 140;
constexpr std::uint32_t readiness_depth = 4;
constexpr std::size_t requests_per_frame = 64;

std::int64_t total_key(double d) {
    std::int64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
}

using Stamp = std::uint64_t PhotoNode::*;

// Up through the parents, stamping each, until the root or an ancestor already stamped.
void stamp_ancestors(PhotorealTileset& s, std::uint32_t id, Stamp stamp) {
    std::uint32_t p = s.nodes[id].parent;
    while (p != root_node && p < s.nodes.size()) {
        PhotoNode& a = s.nodes[p];
        if (a.*stamp == s.frame) break;
        a.*stamp = s.frame;
        p = a.parent;
    }
}

bool outside(const PhotorealTileset& s, const PhotoNode& n, const SelectionView& v) {
    const double d = node_distance(n.bounds, v.zone_centre_ecef);
    return d > v.radius || (d > near_distance && !node_in_frustum(v, n));
}

double screen_error(const PhotoNode& n, const SelectionView& v) {
    return n.geometric_error * v.pixel_scale / std::max(node_distance(n.bounds, v.camera_ecef), 1.0);
}

void traverse_children(PhotorealTileset& s, std::uint32_t n, const SelectionView& v) {
    for (std::size_t i = 0; i < s.nodes[n].children.size(); ++i) traverse(s, s.nodes[n].children[i], v);
}

bool children_ready(PhotorealTileset& s, std::uint32_t n, const SelectionView& v, std::uint32_t depth) {
    for (std::size_t i = 0; i < s.nodes[n].children.size(); ++i)
        if (!is_ready(s, s.nodes[n].children[i], v, depth)) return false;
    return true;
}

}  // namespace

double node_distance(const std::array<double, 12>& b, V3 p) {
    const V3 d = p - V3{b[0], b[1], b[2]};
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const V3 h{b[3 + 3 * i], b[4 + 3 * i], b[5 + 3 * i]};
        const double l = length(h);
        if (!(l > 1e-9)) continue;
        const double e = std::fabs(dot(h, d)) / l - l;
        if (e > 0) sum += e * e;
    }
    return std::sqrt(sum);
}

bool node_in_frustum(const SelectionView& v, const PhotoNode& n) {
    const double l = length(n.centre);
    const V3 c = l > 0 ? n.centre + n.centre * (v.datum / l) : n.centre;
    const V3 rel = c - v.camera;
    for (const FramePlane& p : v.planes)
        if (!(dot(p.normal, rel) + p.offset > -n.radius)) return false;
    return true;
}

void traverse(PhotorealTileset& s, std::uint32_t n, const SelectionView& v) {
    if (outside(s, s.nodes[n], v)) return;
    s.nodes[n].visited_frame = s.frame;
    const std::uint64_t kind = s.nodes[n].content_kind;
    if (kind == content_none || (kind == content_tileset && s.nodes[n].state == NodeState::Expanded)) {
        traverse_children(s, n, v);
        return;
    }
    if (kind == content_tileset) {
        request(s, n, v);
        return;
    }
    if (s.nodes[n].geometric_error > coarse_error) {
        traverse_children(s, n, v);
        return;
    }
    const bool has_children = !s.nodes[n].children.empty();
    const bool refine = has_children && screen_error(s.nodes[n], v) > s.error_target;
    const bool ready = has_children && children_ready(s, n, v, 0);
    const PhotoNode& node = s.nodes[n];
    const bool fading = node.drawn_frame == s.frame - 1 && node.leaving == 0 && node.fade < 1;
    const bool loaded = node.state == NodeState::Loaded;
    if (refine && ready && !(fading && loaded)) {
        traverse_children(s, n, v);
        return;
    }
    if (refine) {
        for (std::size_t i = 0; i < s.nodes[n].children.size(); ++i) hold(s, s.nodes[n].children[i], v, 0);
    } else if (s.nodes[n].hold_stamp == s.frame && ready) {
        traverse_children(s, n, v);
        return;
    }
    if (s.nodes[n].state == NodeState::Loaded) {
        s.draw_list.push_back(n);
    } else {
        request(s, n, v);
        if (ready) traverse_children(s, n, v);
    }
}

void hold(PhotorealTileset& s, std::uint32_t n, const SelectionView& v, std::uint32_t depth) {
    if (outside(s, s.nodes[n], v)) return;
    PhotoNode& node = s.nodes[n];
    node.visited_frame = s.frame;
    if (node.content_kind == content_mesh ||
        (node.content_kind == content_tileset && node.state != NodeState::Expanded)) {
        request(s, n, v);
        return;
    }
    if (depth >= readiness_depth) return;
    for (std::size_t i = 0; i < s.nodes[n].children.size(); ++i) hold(s, s.nodes[n].children[i], v, depth + 1);
}

bool is_ready(PhotorealTileset& s, std::uint32_t n, const SelectionView& v, std::uint32_t depth) {
    const PhotoNode& node = s.nodes[n];
    if (outside(s, node, v)) return true;
    if (node.content_kind == content_mesh)
        return node.state == NodeState::Loaded || (node.state == NodeState::Failed && node.failures >= give_up_failures);
    if (depth >= readiness_depth) return false;
    if (node.content_kind == content_tileset && node.state != NodeState::Expanded) return false;
    return children_ready(s, n, v, depth + 1);
}

void request(PhotorealTileset& s, std::uint32_t n, const SelectionView& v) {
    const PhotoNode& node = s.nodes[n];
    if (node.state == NodeState::Decoded || node.state == NodeState::Loaded || node.state == NodeState::Expanded) return;
    if (node.state == NodeState::Failed) {
        if (node.refused) return;
        const auto now = retry::now(s.time_source);
        if (node.retry.waiting(now, s.health) && !s.health.take_probe(now)) return;
    }
    float priority = static_cast<float>(1.0 / std::max(screen_error(node, v), 0.001));
    if (!node_in_frustum(v, node)) priority *= 4;
    s.candidates.emplace_back(priority, n);
}

bool subtree_recent(const PhotorealTileset& s, std::uint32_t n, std::uint64_t frame) {
    std::vector<std::uint32_t> stack{n};
    while (!stack.empty()) {
        const PhotoNode& node = s.nodes[stack.back()];
        stack.pop_back();
        if (node.visited_frame + 3600 >= frame) return true;
        stack.insert(stack.end(), node.children.begin(), node.children.end());
    }
    return false;
}

void selection_pass(PhotorealTileset& s, SelectionView& v) {
    v.radius = s.zone_radius > 0 ? s.zone_radius : std::min(s.detail_radius, 2500.0);
    for (std::uint32_t id : s.drawn)
        if (id < s.nodes.size() && s.nodes[id].leaving == 0 && s.nodes[id].fade < 1)
            stamp_ancestors(s, id, &PhotoNode::hold_stamp);
    if (!s.nodes.empty()) traverse(s, 0, v);
    v.radius = s.zone_radius;
    if (s.zone_radius <= 0) s.draw_list.clear();
}

void crossfade(PhotorealTileset& s, double now) {
    // 1. One step of fade for the real time since the last update, at most a quarter second.
    float step = 1;
    if (s.fade_time > 0)
        step = static_cast<float>(std::max(std::min(std::max(now - s.last_update, 0.0), 0.25) / s.fade_time, 0.0001));
    s.last_update = now;
    const std::uint64_t f = s.frame;
    // 2-4.
    std::vector<std::uint32_t> prev = std::move(s.drawn);
    s.drawn.clear();
    for (std::uint32_t id : prev) stamp_ancestors(s, id, &PhotoNode::above_drawn_stamp);
    for (std::uint32_t id : s.draw_list) s.nodes[id].selected_stamp = f;
    // 5. A tile that replaces tiles drawn last frame fades in; one next to nothing shows at once.
    for (std::uint32_t id : s.draw_list) {
        PhotoNode& n = s.nodes[id];
        if (n.drawn_frame != f - 1) {
            bool blend = n.above_drawn_stamp == f;
            for (std::uint32_t p = n.parent; !blend && p != root_node; p = s.nodes[p].parent)
                blend = s.nodes[p].drawn_frame == f - 1;
            n.fade = blend ? 0.0f : 1.0f;
        }
        n.leaving = 0;
    }
    // 6.
    for (std::uint32_t id : s.draw_list)
        if (s.nodes[id].fade < 1) stamp_ancestors(s, id, &PhotoNode::above_fading_stamp);
    // 7. Tiles drawn last frame stay, leaving, while something fades in over them.
    std::vector<std::uint32_t> leaving;
    for (std::uint32_t id : prev) {
        PhotoNode& n = s.nodes[id];
        if (n.selected_stamp == f) continue;
        bool stays = false;
        if (n.state == NodeState::Loaded) {
            stays = n.above_fading_stamp == f;
            for (std::uint32_t p = n.parent; !stays && p != root_node; p = s.nodes[p].parent)
                stays = s.nodes[p].selected_stamp == f && s.nodes[p].fade < 1;
        }
        if (stays) {
            leaving.push_back(id);
        } else {
            n.fade = 0;
            n.leaving = 0;
        }
    }
    // 8.
    for (std::uint32_t id : leaving) {
        s.nodes[id].leaving = 1;
        stamp_ancestors(s, id, &PhotoNode::above_leaving_stamp);
    }
    // 9. A tile fading in over nothing that leaves shows at once.
    for (std::uint32_t id : s.draw_list) {
        PhotoNode& n = s.nodes[id];
        if (!(n.fade < 1) || n.above_leaving_stamp == f) continue;
        bool goes_on = false;
        for (std::uint32_t p = n.parent; !goes_on && p != root_node; p = s.nodes[p].parent) {
            const PhotoNode& a = s.nodes[p];
            goes_on = a.leaving == 1 && a.selected_stamp != f && a.drawn_frame == f - 1;
        }
        if (!goes_on) n.fade = 1;
    }
    // 10.
    for (std::uint32_t id : s.draw_list) {
        PhotoNode& n = s.nodes[id];
        n.fade = std::min(n.fade + step, 1.0f);
        n.drawn_frame = f;
        s.draw_items.push_back({id, n.fade, 0});
        s.drawn.push_back(id);
    }
    // 11.
    for (std::uint32_t id : leaving) {
        PhotoNode& n = s.nodes[id];
        n.leaving = 1;
        n.fade -= step;
        if (n.fade > 0) {
            n.drawn_frame = f;
            n.visited_frame = f;
            s.draw_items.push_back({id, n.fade, 1});
            s.drawn.push_back(id);
        } else {
            n.fade = 0;
            n.leaving = 0;
        }
    }
}

void build_ground_list(PhotorealTileset& s, const SelectionView& v) {
    s.ground_nodes.clear();
    for (std::uint32_t id = 0; id < s.nodes.size(); ++id) {
        const PhotoNode& n = s.nodes[id];
        if (n.state == NodeState::Loaded && n.geometric_error <= 70 && n.visited_frame + 2 >= s.frame &&
            node_distance(n.bounds, v.zone_centre_ecef) < 3000)
            s.ground_nodes.push_back(id);
    }
    std::stable_sort(s.ground_nodes.begin(), s.ground_nodes.end(), [&](std::uint32_t a, std::uint32_t b) {
        return total_key(s.nodes[a].geometric_error) < total_key(s.nodes[b].geometric_error);
    });
}

void rebuild_requests(PhotorealTileset& s) {
    {
        std::lock_guard l(s.fetch_queue->mutex);
        std::vector<PhotoRequest> kept;
        for (PhotoRequest& r : s.fetch_queue->pending) {
            if (r.node == root_node) {
                kept.push_back(std::move(r));
                continue;
            }
            if (r.node < s.nodes.size() && s.nodes[r.node].state == NodeState::Queued)
                s.nodes[r.node].state = NodeState::Unrequested;
        }
        s.fetch_queue->pending = std::move(kept);
        std::stable_sort(s.candidates.begin(), s.candidates.end(), [](const auto& a, const auto& b) {
            return sources::priority_key(a.first) < sources::priority_key(b.first);
        });
        std::vector<std::pair<float, std::uint32_t>> unique;
        for (const auto& c : s.candidates)
            if (unique.empty() || unique.back().second != c.second) unique.push_back(c);
        s.candidates = std::move(unique);
        for (std::size_t i = 0; i < s.candidates.size() && i < requests_per_frame; ++i) {
            const auto [priority, id] = s.candidates[i];
            PhotoNode& n = s.nodes[id];
            if (n.content_kind == content_none ||
                (n.state != NodeState::Unrequested && n.state != NodeState::Failed))
                continue;
            n.state = NodeState::Queued;
            s.fetch_queue->pending.push_back(
                {priority, n.content_url, s.generation, id, static_cast<std::uint8_t>(n.content_kind != content_mesh)});
        }
    }
    s.fetch_queue->cv.notify_all();
}

void evict(PhotorealTileset& s) {
    if (s.bytes_in_memory <= s.memory_budget) return;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> old;
    for (std::uint32_t id = 0; id < s.nodes.size(); ++id)
        if (s.nodes[id].state == NodeState::Loaded && s.nodes[id].visited_frame + 2 < s.frame)
            old.emplace_back(s.nodes[id].visited_frame, id);
    std::sort(old.begin(), old.end());
    const std::uint64_t limit = s.memory_budget * 9 / 10;
    for (const auto& [visited, id] : old) {
        if (s.bytes_in_memory <= limit) break;
        PhotoNode& n = s.nodes[id];
        const std::uint64_t b = n.loaded ? n.loaded->bytes : 0;
        n.loaded.reset();
        n.state = NodeState::Unrequested;
        s.bytes_in_memory -= std::min(s.bytes_in_memory, b);
    }
}

void compact(PhotorealTileset& s) {
    if (s.nodes.empty()) return;
    // 1. External tilesets long out of sight give their subtrees back.
    for (PhotoNode& n : s.nodes) {
        if (n.content_kind != content_tileset || n.state != NodeState::Expanded || n.visited_frame + 3600 >= s.frame)
            continue;
        bool recent = false;
        for (std::uint32_t c : n.children) recent = recent || subtree_recent(s, c, s.frame);
        if (recent) continue;
        n.children.clear();
        n.state = NodeState::Unrequested;
    }
    // 2. Breadth first from the root; what is not reached goes.
    const std::uint32_t none = root_node;
    std::vector<std::uint32_t> new_id(s.nodes.size(), none), order{0};
    new_id[0] = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::uint32_t c : s.nodes[order[i]].children)
            if (c < s.nodes.size() && new_id[c] == none) {
                new_id[c] = static_cast<std::uint32_t>(order.size());
                order.push_back(c);
            }
    for (std::uint32_t id = 0; id < s.nodes.size(); ++id)
        if (new_id[id] == none && s.nodes[id].state == NodeState::Loaded && s.nodes[id].loaded)
            s.bytes_in_memory -= std::min(s.bytes_in_memory, s.nodes[id].loaded->bytes);
    std::vector<PhotoNode> kept;
    kept.reserve(order.size());
    for (std::uint32_t old : order) {
        PhotoNode n = std::move(s.nodes[old]);
        for (std::uint32_t& c : n.children) c = new_id[c];
        n.parent = n.parent == root_node ? root_node : new_id[n.parent];
        if (n.state == NodeState::Queued || n.state == NodeState::Decoded) {
            n.decoded.reset();
            n.state = NodeState::Unrequested;
        }
        kept.push_back(std::move(n));
    }
    s.nodes = std::move(kept);
    std::vector<std::uint32_t> drawn;
    for (std::uint32_t id : s.drawn)
        if (id < new_id.size() && new_id[id] != none) drawn.push_back(new_id[id]);
    s.drawn = std::move(drawn);
    ++s.generation;
    s.upload_queue.clear();
    {
        std::lock_guard l(s.fetch_queue->mutex);
        s.fetch_queue->pending.clear();
    }
    log::get("verozeraz::tiles3d")->info("3D tiles: kept {} nodes", s.nodes.size());
    const std::uint64_t twice = 2 * s.nodes.size();
    s.compact_above = twice < 60002 ? 60000 : twice;
}

}  // namespace vz::tiles3d
