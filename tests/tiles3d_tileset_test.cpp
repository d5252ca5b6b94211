// The photoreal tile set on the main thread: the node tree, the selection of drawn and fetched
// tiles with its cross-fade, the request queue, the memory budget, the update's replies and
// uploads, the vertical datum and the ground height over loaded meshes.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "glb_builder.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/glb.h"
#include "tiles3d/tileset.h"

namespace vz::tiles3d {
namespace {

constexpr double deg = 3.14159265358979323846 / 180;
const double lat0 = 48.85 * deg, lon0 = 2.35 * deg;

std::array<double, 12> box_at(double lat, double lon, double h, double half) {
    auto j = test::square_box(lat, lon, h, half);
    std::array<double, 12> b{};
    for (int i = 0; i < 12; ++i) b[i] = j[i].get<double>();
    return b;
}

TilesetNode mesh_node(double lat, double lon, double half, double error, std::string url) {
    TilesetNode t;
    t.content_kind = content_mesh;
    t.content_url = std::move(url);
    t.bounds = box_at(lat, lon, 50, half);
    t.geometric_error = error;
    return t;
}

std::unique_ptr<PhotorealTileset> empty_set(double fade_time = 0.5) { return new_tileset(nullptr, nullptr, fade_time, true); }

// Every node in view: planes that every point passes.
SelectionView view_from(double height) {
    SelectionView v;
    for (auto& p : v.planes) p = {V3{0, 0, 0}, 1.0};
    v.camera = sphere_of_geodetic({lat0, lon0, 50 + height});
    v.camera_ecef = ecef_of_sphere(v.camera, 0);
    v.zone_centre_ecef = ecef_of_sphere(sphere_of_geodetic({lat0, lon0, 50}), 0);
    v.pixel_scale = 1000;
    return v;
}

void load(PhotorealTileset& s, std::uint32_t id) {
    s.nodes[id].state = NodeState::Loaded;
    s.nodes[id].loaded = std::make_unique<LoadedPhotoMesh>();
}

// One frame of the selection: the frame counter, the pass, the cross-fade and the ground list.
void frame(PhotorealTileset& s, SelectionView v, double now) {
    ++s.frame;
    s.candidates.clear();
    s.draw_list.clear();
    s.draw_items.clear();
    selection_pass(s, v);
    crossfade(s, now);
}

// Root (no content) > A (mesh, 100 m) > B1, B2 (meshes, 10 m), the halves of A.
struct Tree {
    std::unique_ptr<PhotorealTileset> s = empty_set();
    Tree() {
        TilesetNode root;
        root.bounds = box_at(lat0, lon0, 50, 4000);
        root.geometric_error = 1000;
        TilesetNode a = mesh_node(lat0, lon0, 1000, 100, "/a.glb");
        a.children.push_back(mesh_node(lat0, lon0 - 0.005 * deg, 500, 10, "/b1.glb"));
        a.children.push_back(mesh_node(lat0, lon0 + 0.005 * deg, 500, 10, "/b2.glb"));
        root.children.push_back(std::move(a));
        add_subtree(*s, root, root_node);
        s->tree_ready = true;
        s->zone_radius = 9000;
    }
};

TEST(PhotoTileset, NumbersSubtreesDepthFirstAndPlacesCentresOnTheSphere) {
    auto s = empty_set();
    TilesetNode root, c1, c2, c11;
    c1.children.push_back(c11);
    root.children = {c1, c2};
    // A box on the polar axis, 100 m above the ellipsoid's pole, half axes (3, 4, 0), (0, 0, 12).
    root.bounds = {0, 0, wgs84_b + 100, 3, 4, 0, 0, 0, 0, 0, 0, 12};
    EXPECT_EQ(add_subtree(*s, root, root_node), 0u);
    ASSERT_EQ(s->nodes.size(), 4u);
    EXPECT_EQ(s->nodes[0].children, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(s->nodes[1].children, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(s->nodes[2].parent, 1u);
    EXPECT_EQ(s->nodes[3].parent, 0u);
    EXPECT_NEAR(s->nodes[0].centre.z, sphere_radius + 100, 1e-6);
    EXPECT_NEAR(std::hypot(s->nodes[0].centre.x, s->nodes[0].centre.y), 0, 1e-6);
    EXPECT_DOUBLE_EQ(s->nodes[0].radius, 13);
    // A reset drops the tree and the queue, even when there is nothing else to drop.
    s->fetch_queue->pending.push_back({});
    reset(*s);
    EXPECT_EQ(s->generation, 1u);
    EXPECT_TRUE(s->nodes.empty());
    EXPECT_TRUE(s->fetch_queue->pending.empty());
    reset(*s);
    EXPECT_EQ(s->generation, 2u);
    EXPECT_EQ(detail_level(7).error_target, 11);
}

TEST(PhotoTileset, HighCameraDrawsTheCoarseTileLowCameraItsChildren) {
    Tree t;
    PhotorealTileset& s = *t.s;
    for (std::uint32_t id : {1u, 2u, 3u}) load(s, id);
    frame(s, view_from(30000), 0.0);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{1}));
    ASSERT_EQ(s.draw_items.size(), 1u);
    EXPECT_EQ(s.draw_items[0].fade, 1.0f);  // shown at once next to nothing drawn before
    frame(s, view_from(400), 0.1);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{2, 3}));
    // The children fade in over the parent, which stays as a leaving tile meanwhile.
    ASSERT_EQ(s.draw_items.size(), 3u);
    EXPECT_FLOAT_EQ(s.draw_items[0].fade, 0.2f);
    EXPECT_EQ(s.draw_items[2].node, 1u);
    EXPECT_EQ(s.draw_items[2].leaving, 1u);
    EXPECT_FLOAT_EQ(s.draw_items[2].fade, 0.8f);
    for (double now = 0.2; now < 0.75; now += 0.1) frame(s, view_from(400), now);
    EXPECT_EQ(s.draw_items.size(), 2u);  // faded out
    EXPECT_EQ(s.draw_items[0].fade, 1.0f);
    // With the zone closed nothing is drawn, though the tiles are still visited.
    s.zone_radius = 0;
    frame(s, view_from(400), 1.0);
    EXPECT_TRUE(s.draw_list.empty());
    EXPECT_EQ(s.nodes[2].visited_frame, s.frame);
}

TEST(PhotoTileset, UnreadyChildrenLeaveTheParentDrawnAndGetRequested) {
    Tree t;
    PhotorealTileset& s = *t.s;
    load(s, 1);
    load(s, 2);
    frame(s, view_from(400), 0.0);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{1}));
    ASSERT_EQ(s.candidates.size(), 1u);
    EXPECT_EQ(s.candidates[0].second, 3u);
    rebuild_requests(s);
    EXPECT_EQ(s.nodes[3].state, NodeState::Queued);
    ASSERT_EQ(s.fetch_queue->pending.size(), 1u);
    EXPECT_EQ(s.fetch_queue->pending[0].url, "/b2.glb");
    EXPECT_EQ(s.fetch_queue->pending[0].is_tileset, 0u);
    // A failed node is asked for again after its wait, in seconds of the set's clock however
    // many frames go by: 2 s after one failure, doubling with each further one.
    // Other tiles keep coming meanwhile: the service is up, and only the node's own wait counts.
    auto clock = std::chrono::steady_clock::now();
    s.time_source = [&clock] { return clock; };
    s.health.succeeded(clock);
    auto asked_after = [&](std::chrono::milliseconds wait) {
        for (auto t = std::chrono::milliseconds(0); t < wait; t += std::chrono::milliseconds(100)) {
            frame(s, view_from(400), 0.1);
            if (!s.candidates.empty()) return false;
            s.frame += 1000;
            clock += std::chrono::milliseconds(100);
            s.health.succeeded(clock);
        }
        frame(s, view_from(400), 0.1);
        return s.candidates.size() == 1;
    };
    apply_reply(s, {PhotoError{"HTTP 500"}, 0, 3}, 0);
    EXPECT_EQ(s.nodes[3].state, NodeState::Failed);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{1}));  // the parent stays meanwhile
    EXPECT_TRUE(asked_after(std::chrono::milliseconds(2000)));
    apply_reply(s, {PhotoError{"HTTP 500"}, 0, 3}, 0);
    EXPECT_TRUE(asked_after(std::chrono::milliseconds(4000)));
    // Four failures in a row: it no longer holds the parent on the screen, and is still asked
    // for again (8 s, 16 s ...), since a service that failed may come back.
    apply_reply(s, {PhotoError{"HTTP 500"}, 0, 3}, 0);
    apply_reply(s, {PhotoError{"HTTP 500"}, 0, 3}, 0);
    frame(s, view_from(400), 0.1);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(asked_after(std::chrono::milliseconds(16000)));
}

TEST(PhotoTileset, CoarseMeshesAreNeverDrawn) {
    Tree t;
    PhotorealTileset& s = *t.s;
    s.nodes[1].geometric_error = 141;
    for (std::uint32_t id : {1u, 2u, 3u}) load(s, id);
    frame(s, view_from(30000), 0.0);
    EXPECT_EQ(s.draw_list, (std::vector<std::uint32_t>{2, 3}));
}

TEST(PhotoTileset, RequestRebuildQueuesTheBestSixtyFour) {
    auto s = empty_set();
    TilesetNode root;
    root.bounds = box_at(lat0, lon0, 50, 4000);
    for (int i = 0; i < 100; ++i) root.children.push_back(mesh_node(lat0, lon0, 10, 10, "/t" + std::to_string(i) + ".glb"));
    add_subtree(*s, root, root_node);
    for (std::uint32_t i = 1; i <= 100; ++i) s->candidates.emplace_back(1.0f, i);
    s->candidates.emplace_back(0.5f, 100u);  // the best one, listed last
    s->nodes[100].state = NodeState::Queued;
    s->fetch_queue->pending.push_back({9, "/t99.glb", 0, 100, 0});
    s->fetch_queue->pending.push_back({9, std::string(root_path), 0, root_node, 1});
    rebuild_requests(*s);
    auto& q = s->fetch_queue->pending;
    ASSERT_EQ(q.size(), 1u + 64u);  // the root request stays
    EXPECT_EQ(q[1].node, 100u);
    EXPECT_EQ(q[1].priority, 0.5f);
    EXPECT_EQ(q.back().node, 63u);
    EXPECT_EQ(s->nodes[64].state, NodeState::Unrequested);
}

TEST(PhotoTileset, EvictionSparesWhatWasJustVisited) {
    Tree t;
    PhotorealTileset& s = *t.s;
    for (std::uint32_t id : {1u, 2u, 3u}) {
        load(s, id);
        s.nodes[id].loaded->bytes = 100;
        s.nodes[id].visited_frame = 10;
    }
    s.bytes_in_memory = 300;
    s.memory_budget = 150;
    s.frame = 12;
    evict(s);
    EXPECT_EQ(s.bytes_in_memory, 300u);
    s.nodes[2].visited_frame = 5;
    s.frame = 13;
    evict(s);  // the least recently visited go first, down to 135 bytes
    EXPECT_EQ(s.bytes_in_memory, 100u);
    EXPECT_EQ(s.nodes[2].state, NodeState::Unrequested);
    EXPECT_EQ(s.nodes[1].state, NodeState::Unrequested);
    EXPECT_EQ(s.nodes[3].state, NodeState::Loaded);
}

TEST(PhotoTileset, CompactionKeepsWhatIsReachable) {
    auto s = empty_set();
    TilesetNode root;
    root.bounds = box_at(lat0, lon0, 50, 4000);
    root.children.assign(60000, mesh_node(lat0, lon0, 10, 10, "/t.glb"));
    add_subtree(*s, root, root_node);
    s->nodes[7].state = NodeState::Queued;
    compact(*s);
    EXPECT_EQ(s->nodes.size(), 60001u);
    EXPECT_EQ(s->compact_above, 120002u);
    EXPECT_EQ(s->generation, 1u);
    EXPECT_EQ(s->nodes[7].state, NodeState::Unrequested);
    // An external tileset not seen for an hour of frames gives its subtree back.
    auto t = empty_set();
    TilesetNode r2;
    r2.bounds = root.bounds;
    TilesetNode ext = mesh_node(lat0, lon0, 10, 10, "/x.json");
    ext.content_kind = content_tileset;
    ext.children = {mesh_node(lat0, lon0, 10, 10, "/a.glb"), mesh_node(lat0, lon0, 10, 10, "/b.glb")};
    r2.children = {ext, mesh_node(lat0, lon0, 10, 10, "/c.glb")};
    add_subtree(*t, r2, root_node);
    t->nodes[1].state = NodeState::Expanded;
    load(*t, 4);
    t->nodes[4].loaded->bytes = 10;
    t->bytes_in_memory = 10;
    t->frame = 5000;
    t->drawn = {4, 2};
    compact(*t);
    ASSERT_EQ(t->nodes.size(), 3u);
    EXPECT_EQ(t->nodes[1].state, NodeState::Unrequested);
    EXPECT_TRUE(t->nodes[1].children.empty());
    EXPECT_EQ(t->nodes[2].content_url, "/c.glb");
    EXPECT_EQ(t->drawn, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(t->bytes_in_memory, 10u);
}

TEST(PhotoTileset, RepliesOfAnOlderTreeAreDropped) {
    Tree t;
    PhotorealTileset& s = *t.s;
    reset(s);
    TilesetNode r;
    r.bounds = box_at(lat0, lon0, 50, 10);
    apply_reply(s, {r, 0, root_node}, 0);
    EXPECT_TRUE(s.nodes.empty());
    apply_reply(s, {r, 1, root_node}, 0);
    ASSERT_EQ(s.nodes.size(), 1u);
    EXPECT_TRUE(s.tree_ready);
    apply_reply(s, {std::make_unique<PhotoMesh>(), 1, 17}, 0);  // no node 17: dropped
    // The root fails: asked again 2 s after the first failure, 4 s after the second.
    apply_reply(s, {PhotoError{"HTTP 500"}, 1, root_node}, 100);
    EXPECT_DOUBLE_EQ(*s.root_fetched_at, 100 + 2 - 9900);
    apply_reply(s, {PhotoError{"HTTP 500"}, 1, root_node}, 200);
    EXPECT_DOUBLE_EQ(*s.root_fetched_at, 200 + 4 - 9900);
    for (int i = 0; i < 25; ++i) apply_reply(s, {PhotoError{"bad"}, 1, 0}, 0);
    EXPECT_EQ(s.tile_warnings, 20u);
    EXPECT_EQ(s.nodes[0].failures, 25u);
    EXPECT_EQ(s.nodes[0].state, NodeState::Failed);
}

// A document of `levels` nodes in a line, the last one pointing at a further document.
TilesetNode chain(std::size_t levels) {
    TilesetNode leaf;
    leaf.bounds = box_at(lat0, lon0, 50, 100);
    leaf.content_kind = content_tileset;
    leaf.content_url = "/next.json";
    for (std::size_t i = 1; i < levels; ++i) {
        TilesetNode up;
        up.bounds = leaf.bounds;
        up.geometric_error = 10;
        up.children.push_back(std::move(leaf));
        leaf = std::move(up);
    }
    return leaf;
}

std::uint32_t last_node(const PhotorealTileset& s) { return static_cast<std::uint32_t>(s.nodes.size() - 1); }

// Documents that each read fine chain below each other; the whole tree stays shallow enough
// for the selection's walk, and a document that would go deeper is refused once, for good.
TEST(PhotoTileset, ChainedDocumentsStopAtTheTreeDepth) {
    auto s = empty_set();
    apply_reply(*s, {chain(60), 0, root_node}, 0);
    s->tree_ready = true;
    s->zone_radius = 9000;
    while (s->nodes.size() + 60 <= tree_depth) apply_reply(*s, {chain(60), 0, last_node(*s)}, 0);
    const std::size_t kept = s->nodes.size();
    const std::uint32_t refused = last_node(*s);
    apply_reply(*s, {chain(60), 0, refused}, 0);
    EXPECT_EQ(s->nodes.size(), kept);
    EXPECT_EQ(s->nodes[refused].state, NodeState::Failed);
    EXPECT_EQ(s->tile_warnings, 1u);
    // Not asked for again, however long the flight goes on; the walk over the rest goes on.
    for (int i = 0; i < 3; ++i) {
        s->frame += 10000;
        frame(*s, view_from(400), i);
        EXPECT_TRUE(s->candidates.empty());
    }
    EXPECT_EQ(s->tile_warnings, 1u);
    // A document that fits below a shallower node is still taken.
    s->nodes[60].content_kind = content_tileset;
    s->nodes[60].children.clear();
    apply_reply(*s, {chain(3), 0, 60}, 0);
    EXPECT_EQ(s->nodes[60].state, NodeState::Expanded);
}

// Refused content is not asked for again; any other failure is retried.
TEST(PhotoTileset, RefusedNodesAreGivenUpAtOnce) {
    Tree t;
    PhotorealTileset& s = *t.s;
    load(s, 1);
    auto clock = std::chrono::steady_clock::now();
    s.time_source = [&clock] { return clock; };
    apply_reply(s, {PhotoError{"HTTP 500"}, 0, 3}, 0);
    EXPECT_EQ(s.nodes[3].failures, 1u);
    apply_reply(s, {PhotoError{"tileset json: JSON nested deeper than 128 levels", true}, 0, 2}, 0);
    EXPECT_EQ(s.nodes[2].failures, give_up_failures);
    clock += std::chrono::hours(1);
    frame(s, view_from(400), 0.1);
    ASSERT_EQ(s.candidates.size(), 1u);
    EXPECT_EQ(s.candidates[0].second, 3u);
}

TEST(PhotoTileset, UploadsWithinTheFrameBudget) {
    auto s = empty_set();
    TilesetNode root;
    root.bounds = box_at(lat0, lon0, 50, 4000);
    for (int i = 0; i < 4; ++i) root.children.push_back(mesh_node(lat0, lon0, 10, 10, "/t.glb"));
    add_subtree(*s, root, root_node);
    auto mesh_of = [](std::size_t bytes) {
        auto m = std::make_unique<PhotoMesh>();
        m->mips.push_back({1, 1, std::vector<std::uint8_t>(bytes)});
        return m;
    };
    for (std::uint32_t id = 1; id <= 3; ++id) apply_reply(*s, {mesh_of(5u << 20), 0, id}, 0);
    apply_reply(*s, {mesh_of(20u << 20), 0, 4}, 0);
    UpdateInput in;
    upload_meshes(*s, in, 1.0);
    EXPECT_EQ(s->nodes[2].state, NodeState::Loaded);
    EXPECT_EQ(s->nodes[3].state, NodeState::Decoded);
    upload_meshes(*s, in, 2.0);
    EXPECT_EQ(s->nodes[3].state, NodeState::Loaded);
    EXPECT_EQ(s->nodes[4].state, NodeState::Decoded);
    upload_meshes(*s, in, 3.0);  // an oversized mesh goes alone in its frame
    EXPECT_EQ(s->nodes[4].state, NodeState::Loaded);
    EXPECT_EQ(s->bytes_in_memory, 35ull << 20);
    EXPECT_DOUBLE_EQ(s->nodes[4].loaded->loaded_at, 3.0);
}

TEST(PhotoDatum, FirstEstimateSetsItAndAStableOneLocksIt) {
    auto s = empty_set();
    s->zone_centre = sphere_of_geodetic({lat0, lon0, 0});
    auto add = [&](float offset, float error, int n) {
        for (int i = 0; i < n; ++i) s->datum_samples.push_back({s->zone_centre, offset, error});
    };
    add(-30, 10, 50);
    add(2.2f, 10, 70);
    estimate_datum(*s, 0, 0.02);
    ASSERT_TRUE(s->datum.has_value());
    EXPECT_NEAR(*s->datum, 2.2, 1e-6);  // the median's half, around its mode
    EXPECT_FALSE(s->datum_lock.has_value());
    estimate_datum(*s, 3, 0.02);
    EXPECT_NEAR(s->datum_lock.value_or(0), 2.2, 1e-6);
    // Locked, an estimate 2 m off is followed slowly; one 4 m off is ignored.
    s->datum_samples.clear();
    add(4.2f, 10, 120);
    estimate_datum(*s, 4, 0.02);
    EXPECT_NEAR(*s->datum, 2.22, 1e-6);
    s->datum_samples.clear();
    add(12.2f, 10, 120);
    estimate_datum(*s, 5, 0.02);
    EXPECT_NEAR(*s->datum, 2.22, 1e-6);
    estimate_datum(*s, 26, 0.02);  // held for 20 s: taken over
    EXPECT_NEAR(*s->datum, 12.2, 1e-5);
    EXPECT_NEAR(*s->datum_lock, 12.2, 1e-5);
    // Too few samples near the zone: nothing changes.
    auto few = empty_set();
    few->zone_centre = s->zone_centre;
    for (int i = 0; i < 59; ++i) few->datum_samples.push_back({few->zone_centre, 5, 100});
    few->datum_samples.push_back({few->zone_centre * 2.0, 5, 100});
    estimate_datum(*few, 0, 0.02);
    EXPECT_FALSE(few->datum.has_value());
}

struct GroundFixture {
    std::unique_ptr<PhotorealTileset> s = empty_set();
    GroundFixture() {
        // Two flat tiles over the same place, 60 m and 64 m above the ellipsoid; the finer first.
        TilesetNode root;
        root.bounds = box_at(lat0, lon0, 50, 9000);
        root.children = {mesh_node(lat0, lon0, 200, 10, "/fine.glb"), mesh_node(lat0, lon0, 200, 40, "/coarse.glb")};
        add_subtree(*s, root, root_node);
        s->tree_ready = true;
        int id = 1;
        for (double h : {60.0, 64.0}) {
            auto m = decode_glb_tile(test::square_tile(lat0, lon0, h, 200, 4).glb, nullptr);
            EXPECT_TRUE(m.has_value());
            apply_reply(*s, {std::make_unique<PhotoMesh>(std::move(*m)), 0, static_cast<std::uint32_t>(id++)}, 0);
        }
        upload_meshes(*s, UpdateInput{}, -10);
        s->ground_nodes = {1, 2};
        s->zone_centre = sphere_of_geodetic({lat0, lon0, 0});
        s->zone_radius = 9000;
        s->datum = 40;
    }
};

// Tiles loaded before our terrain under them are measured again a few at a time; tiles whose
// terrain never comes must not keep the later ones waiting.
TEST(PhotoDatum, LaterTilesGetMeasuredWhileEarlierOnesStayUnsampled) {
    auto s = empty_set();
    constexpr std::size_t count = 12, measured = 10;
    for (std::size_t i = 0; i < count; ++i) {
        s->nodes.emplace_back();
        load(*s, static_cast<std::uint32_t>(i));
        // Each tile's ground samples at its own latitude, one hundredth of a degree apart.
        s->nodes[i].loaded->unsampled = {{lat0 + static_cast<double>(i) * 0.01 * deg, lon0, 60.0}};
        s->nodes[i].geometric_error = 20;
    }
    UpdateInput in;
    std::vector<std::size_t> asked;
    // Our terrain is ready only under tile 10.
    in.terrain = [&](double lat, double) {
        const auto i = static_cast<std::size_t>(std::lround((lat - lat0) / (0.01 * deg)));
        asked.push_back(i);
        return TerrainReady{static_cast<std::uint8_t>(i == measured ? 1 : 0), 100};
    };
    resample_datum(*s, in);
    EXPECT_EQ(asked.size(), 8u);
    EXPECT_TRUE(s->datum_samples.empty());
    asked.clear();
    resample_datum(*s, in);
    // The second walk takes up the tiles after the first eight, then the first ones again.
    ASSERT_EQ(asked.size(), 8u);
    EXPECT_EQ(asked.front(), 8u);
    ASSERT_EQ(s->datum_samples.size(), 1u);
    EXPECT_NEAR(s->datum_samples[0].offset, 40, 1e-3);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(s->nodes[i].loaded->unsampled.size(), i == measured ? 0u : 1u) << "tile " << i;
    // Once a datum exists nothing is measured again.
    s->datum = 40.0;
    asked.clear();
    resample_datum(*s, in);
    EXPECT_TRUE(asked.empty());
}

TEST(PhotoGround, HeightOfTheFinestTileAboveTheDatum) {
    GroundFixture f;
    PhotorealTileset& s = *f.s;
    auto h = ground_height(s, lat0, lon0, false, 0);
    ASSERT_TRUE(h.has_value());
    EXPECT_NEAR(*h, 100, 0.01);
    EXPECT_EQ(ground_height(s, lat0 + 0.01 * deg, lon0, false, 0), std::nullopt);  // beside the tiles
    // The usable zone stops in the middle of the dissolve band (800 m wide at half of 1,600).
    s.zone_radius = 900;
    const double metre_east = 1 / (6371008.8 * std::cos(lat0));
    EXPECT_EQ(ground_height(s, lat0, lon0 + 150 * metre_east, false, 0), std::nullopt);
    EXPECT_NEAR(ground_height(s, lat0, lon0 + 50 * metre_east, false, 0).value_or(0), 100, 0.01);
    s.zone_radius = 9000;
    s.datum.reset();
    EXPECT_EQ(ground_height(s, lat0, lon0, false, 0), std::nullopt);
    s.datum = 40;
    // A cut-out building hides the tiles.
    Cut c;
    c.floor_middle = sphere_of_geodetic({lat0, lon0, 60});
    const TileFrame fr = tile_frame(c.floor_middle);
    c.east = fr.east;
    c.north = fr.north;
    c.outline = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    c.radius = 15;
    EXPECT_TRUE(cut_contains(c, c.floor_middle));
    EXPECT_FALSE(cut_contains(c, c.floor_middle + fr.east * 12.0));
    s.cuts.push_back(c);
    EXPECT_EQ(ground_height(s, lat0, lon0, false, 0), std::nullopt);
    c.radius = 12;  // inside the square's corner, outside the radius
    EXPECT_FALSE(cut_contains(c, c.floor_middle + fr.east * 9.5 + fr.north * 9.5));
}

TEST(PhotoGround, NewTilesFadeInOverTheHintOrTheCoarserTile) {
    GroundFixture f;
    PhotorealTileset& s = *f.s;
    const double now = seconds(s);
    s.nodes[1].loaded->loaded_at = now - 1.0;  // weight 0.4
    auto h = ground_height(s, lat0, lon0, true, 100);
    ASSERT_TRUE(h.has_value());
    EXPECT_NEAR(*h, 102.4, 0.05);  // from the coarser tile's 104 toward the finer one's 100
    s.ground_nodes = {1};
    EXPECT_NEAR(*ground_height(s, lat0, lon0, true, 80), 80 + 0.4 * 20, 0.05);
    EXPECT_NEAR(*ground_height(s, lat0, lon0, false, 80), 100, 0.05);
    // The vertical hits of one mesh: with limits, the surfaces below and above a height.
    const LoadedPhotoMesh& m = *s.nodes[1].loaded;
    const V3 p = sphere_of_geodetic({lat0, lon0, 0});
    EXPECT_NEAR(mesh_vertical_hits(m, p, 1e300, 1e300).below.value_or(0), 60, 0.01);
    VerticalHits under = mesh_vertical_hits(m, p, 30, 100);
    EXPECT_FALSE(under.below.has_value());
    EXPECT_NEAR(under.above.value_or(0), 60, 0.01);
    // The finest loaded tiles around a vertical.
    std::vector<std::uint32_t> near;
    EXPECT_TRUE(loaded_nodes_near(s, 0, {m.up, 0, p, 5}, near, 0));
    EXPECT_EQ(near, (std::vector<std::uint32_t>{1, 2}));
    near.clear();
    EXPECT_TRUE(loaded_nodes_near(s, 0, {m.up, 0, sphere_of_geodetic({lat0 + 1 * deg, lon0, 0}), 5}, near, 0));
    EXPECT_TRUE(near.empty());
}

}  // namespace
}  // namespace vz::tiles3d
