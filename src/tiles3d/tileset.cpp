#include "tiles3d/tileset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include "core/log.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "tiles3d/geodesy.h"

namespace vz::tiles3d {

namespace {

auto logger() { return log::get("verozeraz::tiles3d"); }

constexpr double root_age_limit = 9900;
constexpr std::uint64_t upload_budget = 12582912;

void drop_payload(PhotoNode& n) {
    n.decoded.reset();
    n.loaded.reset();
}

// The cache's load state counts in the budget only while Loaded.
void unload(PhotorealTileset& s, PhotoNode& n) {
    if (n.state == NodeState::Loaded && n.loaded) s.bytes_in_memory -= std::min(s.bytes_in_memory, n.loaded->bytes);
    drop_payload(n);
}

std::uint64_t mesh_size(const PhotoMesh& m) {
    std::uint64_t b = 0;
    for (const MipLevel& l : m.mips) b += l.rgba.size();
    return b + 24 * m.vertices.size() + 4 * m.indices.size();
}

V3 on_sphere(double lat, double lon, double h) {
    const double r = sphere_radius + h;
    return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
}

}  // namespace

PhotorealTileset::~PhotorealTileset() {
    if (fetch_queue) {
        {
            std::lock_guard l(fetch_queue->mutex);
            fetch_queue->closed = true;
            fetch_queue->pending.clear();
        }
        fetch_queue->cv.notify_all();
    }
}

std::unique_ptr<PhotorealTileset> new_tileset(std::shared_ptr<maptiles::MapTilesState> maptiles,
                                              std::shared_ptr<sources::Sources> sources, double fade_time, bool relit) {
    auto s = std::make_unique<PhotorealTileset>();
    s->maptiles = std::move(maptiles);
    s->sources = std::move(sources);
    s->offline = s->sources && s->sources->client && s->sources->client->offline;
    s->fetch_queue = std::make_shared<PhotoFetchQueue>();
    auto [tx, rx] = Channel<PhotoReply>::make();
    s->reply_sender = std::move(tx);
    s->replies = std::move(rx);
    s->fade_time = fade_time;
    s->relit = relit;
    s->clock = std::chrono::steady_clock::now();
    return s;
}

double seconds(const PhotorealTileset& s) {
    return std::chrono::duration<double>(retry::now(s.time_source) - s.clock).count();
}

void reset(PhotorealTileset& s) {
    ++s.generation;
    s.nodes.clear();
    s.compact_above = 60000;
    s.upload_queue.clear();
    s.draw_list.clear();
    s.draw_items.clear();
    s.drawn.clear();
    s.ground_nodes.clear();
    s.bytes_in_memory = 0;
    s.tree_ready = false;
    s.root_fetched_at.reset();
    if (s.fetch_queue) {
        std::lock_guard l(s.fetch_queue->mutex);
        s.fetch_queue->pending.clear();
    }
}

std::uint32_t add_subtree(PhotorealTileset& s, const TilesetNode& tile, std::uint32_t parent) {
    const auto id = static_cast<std::uint32_t>(s.nodes.size());
    PhotoNode n;
    n.content_kind = tile.content_kind;
    n.content_url = tile.content_url;
    n.bounds = tile.bounds;
    n.geometric_error = tile.geometric_error;
    n.parent = parent;
    n.centre = sphere_of_ecef({tile.bounds[0], tile.bounds[1], tile.bounds[2]});
    double r2 = 0;
    for (int i = 3; i < 12; ++i) r2 += tile.bounds[i] * tile.bounds[i];
    n.radius = std::sqrt(r2);
    s.nodes.push_back(std::move(n));
    std::vector<std::uint32_t> children;
    children.reserve(tile.children.size());
    for (const TilesetNode& c : tile.children) children.push_back(add_subtree(s, c, id));
    s.nodes[id].children = std::move(children);
    return id;
}

namespace {

// A refused node is not asked for again: the same content would be refused again.
void fail_node(PhotorealTileset& s, std::uint32_t id, const PhotoError& e) {
    if (s.tile_warnings < 20) {
        ++s.tile_warnings;
        logger()->warn("3D tile: {}", e.message);
    }
    PhotoNode& n = s.nodes[id];
    if (e.refused) {
        n.refused = true;
        n.failures = std::max(n.failures, give_up_failures);
    } else if (n.failures < 255) {
        ++n.failures;
    }
    unload(s, n);
    n.state = NodeState::Failed;
    const auto now = retry::now(s.time_source);
    n.retry.failed(now, s.health);
    // A refusal of what the service sent is no outage of the service: it answered.
    if (!e.refused) s.health.failed(now);
}

void node_answered(PhotorealTileset& s, PhotoNode& n) {
    n.failures = 0;
    n.retry = {};
    s.health.succeeded(retry::now(s.time_source));
}

}  // namespace

void apply_reply(PhotorealTileset& s, PhotoReply reply, double now) {
    if (reply.generation != s.generation) return;
    if (reply.node == root_node) {
        if (auto* t = std::get_if<TilesetNode>(&reply.payload)) {
            s.nodes.clear();
            s.upload_queue.clear();
            s.bytes_in_memory = 0;
            s.drawn.clear();
            add_subtree(s, *t, root_node);
            s.tree_ready = true;
            s.root_failures = 0;
            s.root_waiting = false;
            s.health.succeeded(retry::now(s.time_source));
        } else if (auto* e = std::get_if<PhotoError>(&reply.payload)) {
            if (e->refused) {
                // The same root would be refused again (or, off line, cannot come): told once.
                logger()->warn("3D tiles root: {}; not asked for again in this run", e->message);
                s.root_refused = true;
                s.root_waiting = false;
                return;
            }
            logger()->warn("3D tiles root: {}", e->message);
            ++s.root_failures;
            s.root_waiting = true;
            // Asked again after the wait of its failures (step 9 drops the set and asks again).
            s.root_fetched_at = now + std::chrono::duration<double>(retry::wait_after(s.root_failures)).count() - root_age_limit;
            s.health.failed(retry::now(s.time_source));
        }
        return;
    }
    if (reply.node >= s.nodes.size()) return;
    const std::uint32_t id = reply.node;
    if (auto* m = std::get_if<std::unique_ptr<PhotoMesh>>(&reply.payload)) {
        PhotoNode& n = s.nodes[id];
        unload(s, n);
        n.decoded = std::move(*m);
        n.state = NodeState::Decoded;
        node_answered(s, n);
        s.upload_queue.push_back(id);
    } else if (auto* t = std::get_if<TilesetNode>(&reply.payload)) {
        // Documents chain below each other: the tree as a whole stays within its bounds.
        std::size_t depth = 1;
        for (std::uint32_t p = s.nodes[id].parent; p != root_node && p < s.nodes.size(); p = s.nodes[p].parent) ++depth;
        const SubtreeSize size = subtree_size(*t);
        if (depth + size.depth > tree_depth || s.nodes.size() + size.nodes > tree_nodes) {
            const std::string why =
                depth + size.depth > tree_depth
                    ? fmt::format("a tileset document would make the tree deeper than {} levels", tree_depth)
                    : fmt::format("a tileset document would make the tree larger than {} nodes", tree_nodes);
            fail_node(s, id, PhotoError{why, true});
            return;
        }
        const std::uint32_t child = add_subtree(s, *t, id);
        PhotoNode& n = s.nodes[id];
        n.children = {child};
        unload(s, n);
        n.state = NodeState::Expanded;
        node_answered(s, n);
    } else if (auto* e = std::get_if<PhotoError>(&reply.payload)) {
        fail_node(s, id, *e);
    }
}

namespace {

constexpr std::size_t resample_per_frame = 8;  // loaded tiles measured again per frame at most

// The datum samples of a mesh's ground points where our terrain is ready; false when it is
// ready at none of them.
bool take_datum_samples(PhotorealTileset& s, const UpdateInput& in, const std::vector<std::array<double, 3>>& ground,
                        double geometric_error) {
    std::vector<std::pair<std::size_t, float>> ready;
    for (std::size_t i = 0; i < ground.size(); ++i) {
        const auto& g = ground[i];
        TerrainReady t = in.terrain(g[0], g[1]);
        if (t.code == 1) ready.emplace_back(i, static_cast<float>(t.height - g[2]));
    }
    if (ready.empty()) return false;
    const std::size_t k = std::max<std::size_t>(ready.size() / 16, 1);
    for (std::size_t j = 0; j < ready.size(); j += k) {
        const auto& g = ground[ready[j].first];
        s.datum_samples.push_back({on_sphere(g[0], g[1], 0), ready[j].second, static_cast<float>(geometric_error)});
    }
    while (s.datum_samples.size() > 3000) s.datum_samples.pop_front();
    return true;
}

}  // namespace

void resample_datum(PhotorealTileset& s, const UpdateInput& in) {
    // Tiles that came before our terrain under them gave no samples at upload; until a datum
    // exists, nothing else would ever open the zone over a set whose tiles have all come. The
    // walk goes on from where the last one stopped, so tiles whose terrain never comes do not
    // hold back those after them.
    if (s.datum || !in.terrain || s.nodes.empty()) return;
    const std::size_t n = s.nodes.size();
    std::size_t tried = 0, at = s.resample_cursor % n;
    for (std::size_t step = 0; step < n && tried < resample_per_frame; ++step, at = (at + 1) % n) {
        PhotoNode& node = s.nodes[at];
        if (node.state != NodeState::Loaded || !node.loaded || node.loaded->unsampled.empty()) continue;
        if (take_datum_samples(s, in, node.loaded->unsampled, node.geometric_error)) node.loaded->unsampled = {};
        ++tried;
    }
    s.resample_cursor = at;
}

void upload_meshes(PhotorealTileset& s, const UpdateInput& in, double now) {
    std::uint64_t budget = upload_budget;
    while (!s.upload_queue.empty()) {
        const std::uint32_t id = s.upload_queue.front();
        if (id >= s.nodes.size() || s.nodes[id].state != NodeState::Decoded || !s.nodes[id].decoded) {
            s.upload_queue.pop_front();
            continue;
        }
        PhotoNode& n = s.nodes[id];
        PhotoMesh& m = *n.decoded;
        const std::uint64_t size = mesh_size(m);
        if (size > budget && budget < upload_budget) break;
        budget = size > budget ? 0 : budget - size;
        s.upload_queue.pop_front();

        auto l = std::make_unique<LoadedPhotoMesh>();
        if (in.upload) l->gpu = in.upload(m);
        l->index_count = static_cast<std::uint32_t>(m.indices.size());
        float radius = 0;
        for (const PhotoVertex& v : m.vertices)
            radius = std::max(radius, std::sqrt(v.position[0] * v.position[0] + v.position[1] * v.position[1] +
                                                v.position[2] * v.position[2]));
        l->mesh_radius = radius;
        if (n.geometric_error <= 140 && in.terrain && !take_datum_samples(s, in, m.ground_samples, n.geometric_error))
            l->unsampled = std::move(m.ground_samples);
        auto thumb = std::make_shared<Thumbnail>();
        const MipLevel* pick = m.mips.empty() ? nullptr : &m.mips.back();
        for (const MipLevel& lv : m.mips)
            if (lv.width <= 64 && lv.height <= 64) {
                pick = &lv;
                break;
            }
        if (pick) *thumb = {pick->width, pick->height, pick->rgba};
        l->thumbnail = std::move(thumb);
        l->local_positions = std::move(m.local_positions);
        l->triangles = std::move(m.triangles);
        l->cell_starts = std::move(m.cell_starts);
        l->cell_triangles = std::move(m.cell_triangles);
        l->centre = m.centre;
        l->east = m.east;
        l->north = m.north;
        l->up = m.up;
        l->grid_min = m.grid_min;
        l->grid_max = m.grid_max;
        l->grid_nx = m.grid_nx;
        l->grid_ny = m.grid_ny;
        l->grid_cell = m.grid_cell;
        l->attributions = std::move(m.attributions);
        l->sun_hint = m.sun_hint;
        l->roof_lights = std::move(m.roof_lights);
        l->uvs.reserve(m.vertices.size());
        for (const PhotoVertex& v : m.vertices) l->uvs.push_back(v.uv);
        l->bytes = size;
        l->loaded_at = now;
        n.decoded.reset();
        n.loaded = std::move(l);
        n.state = NodeState::Loaded;
        s.bytes_in_memory += size;
    }
}

void update(PhotorealTileset& s, const UpdateInput& in) {
    // 1.
    ++s.frame;
    const bool enabled = s.maptiles && s.maptiles->photoreal_enabled.load();
    if (!enabled && (s.root_fetched_at || !s.nodes.empty())) reset(s);
    // 2.
    double now = seconds(s);
    while (auto r = s.replies.try_recv()) apply_reply(s, std::move(*r), now);
    // 3.
    const DetailLevel& d = detail_level(s.maptiles ? s.maptiles->photoreal_detail.load() : 2);
    s.error_target = d.error_target;
    s.detail_radius = d.detail_radius;
    s.memory_budget = d.memory_budget;
    s.max_active = d.max_active;
    bool rose = false;
    {
        std::lock_guard l(s.fetch_queue->mutex);
        if (s.fetch_queue->max_active != s.max_active) {
            rose = s.max_active > s.fetch_queue->max_active;
            s.fetch_queue->max_active = s.max_active;
        }
    }
    if (rose) s.fetch_queue->cv.notify_all();
    // 4.
    const bool active = in.activity > 0 && enabled;
    const double target = s.datum && active ? std::min(in.activity, 1.0) * s.detail_radius : 0.0;
    s.zone_radius += (target - s.zone_radius) * std::min(0.8 * in.dt, 1.0);
    if (target == 0 && s.zone_radius < 50) s.zone_radius = 0;
    // 5.
    s.candidates.clear();
    s.draw_list.clear();
    s.draw_items.clear();
    s.ground_nodes.clear();
    s.active = active;
    // 6.
    const double fr = length(in.focus);
    const double lat = std::asin(fr > 0 ? std::clamp(in.focus.z / fr, -1.0, 1.0) : 0.0);
    const double lon = std::atan2(in.focus.y, in.focus.x);
    double ground = 0;
    if (in.terrain) {
        TerrainReady t = in.terrain(lat, lon);
        if (t.code != 2) ground = t.height;
    }
    s.zone_centre = on_sphere(lat, lon, ground);
    // 7.
    auto count_loaded = [&] {
        return static_cast<std::uint64_t>(
            std::count_if(s.nodes.begin(), s.nodes.end(), [](const PhotoNode& n) { return n.state == NodeState::Loaded; }));
    };
    if (!active) {
        s.drawn.clear();
        s.drawn_count = 0;
        s.loaded_count = count_loaded();
        s.loading_count = 0;
        return;
    }
    // 8.
    if (!s.workers_started) {
        s.workers_started = true;
        for (std::size_t i = 0; i < fetch_threads; ++i) {
            try {
                std::thread(fetch_thread, FetchContext{s.reply_sender, s.fetch_queue, s.maptiles, s.sources, s.offline})
                    .detach();
            } catch (const std::exception& e) {
                logger()->warn("3D tiles: a fetch thread could not be started: {}", e.what());
            }
        }
    }
    // 9.
    now = seconds(s);
    // A root that failed while the service is away is its probe: asked again now and then,
    // whatever its own wait.
    if (s.root_waiting && s.root_fetched_at && s.health.take_probe(retry::now(s.time_source)))
        s.root_fetched_at = now - root_age_limit - 1;
    if (s.root_fetched_at && now - *s.root_fetched_at > root_age_limit && !s.root_refused) {
        const std::uint32_t failures = s.root_failures;
        reset(s);
        s.root_failures = failures;
    }
    if (!s.root_fetched_at && !s.root_refused) {
        s.root_fetched_at = now;
        s.root_waiting = false;
        {
            std::lock_guard l(s.fetch_queue->mutex);
            s.fetch_queue->pending.push_back({0.0f, std::string(root_path), s.generation, root_node, 1});
        }
        s.fetch_queue->cv.notify_one();
    }
    // 10.
    upload_meshes(s, in, now);
    // 11.
    if (s.nodes.size() > s.compact_above) compact(s);
    // 12.
    if (s.nodes.empty() || !s.tree_ready) {
        s.drawn.clear();
        s.drawn_count = 0;
        s.loaded_count = 0;
        s.loading_count = s.root_refused ? 0 : 1;  // a refused root brings nothing more
        return;
    }
    // 13.
    SelectionView view;
    view.planes = in.planes;
    view.camera = in.camera;
    view.datum = s.datum.value_or(0);
    view.camera_ecef = ecef_of_sphere(in.camera, view.datum);
    view.zone_centre_ecef = ecef_of_sphere(on_sphere(lat, lon, ground), view.datum);
    view.pixel_scale = in.pixel_scale;
    selection_pass(s, view);
    crossfade(s, now);
    build_ground_list(s, view);
    rebuild_requests(s);
    evict(s);
    // 14.
    resample_datum(s, in);
    estimate_datum(s, now, in.dt);
    estimate_sun(s, in.dt);
    // 15. Attribution: the notices of the drawn tiles, the most frequent first.
    std::map<std::string, std::uint64_t> counts;
    for (std::uint32_t id : s.draw_list)
        if (s.nodes[id].state == NodeState::Loaded && s.nodes[id].loaded)
            for (const std::string& a : s.nodes[id].loaded->attributions) ++counts[a];
    std::vector<std::pair<std::string, std::uint64_t>> order(counts.begin(), counts.end());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    s.attribution.clear();
    for (const auto& [text, c] : order) {
        if (!s.attribution.empty()) s.attribution += "; ";
        s.attribution += text;
    }
    // 16.
    s.drawn_count = s.draw_list.size();
    s.loaded_count = count_loaded();
    const auto queued = static_cast<std::uint64_t>(
        std::count_if(s.nodes.begin(), s.nodes.end(), [](const PhotoNode& n) { return n.state == NodeState::Queued; }));
    std::uint64_t pending = 0;
    {
        std::lock_guard l(s.fetch_queue->mutex);
        pending = s.fetch_queue->pending.size();
    }
    s.loading_count = std::max(queued, pending);
    s.memory_bytes = s.bytes_in_memory;
}

}  // namespace vz::tiles3d
