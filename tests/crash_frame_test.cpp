// The frame's share of departing parts and the crash site: what is drawn of them, and the
// globals and anchor the site sets.
#include <gtest/gtest.h>

#include <numbers>

#include "audio/shared.h"
#include "core/geo.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/particle_frame.h"
#include "tile_fixture.h"
#include "world/world.h"

namespace {
using namespace vz;

struct Frame {
    main::AppState s;
    render::CameraView cam;
    std::shared_ptr<airframe::AircraftModel> model = std::make_shared<airframe::AircraftModel>();
    Frame() {
        s.flying = true;
        model->parts.resize(3);
        render::AircraftMeshes m;
        m.model = model;
        m.spec = aircraft::find_spec("c172");
        m.part_slots = {10, 11, 12};
        m.extra_slots = {20, 21, 22, 23, 24, 25, 26, 27, 28};
        s.render_frame.aircraft = std::move(m);
        const V3 eye = geo::ecef(0, 0, 100);
        cam.position = {eye.x, eye.y, eye.z};
        main::crash_state(s) = {};
    }
};

TEST(CrashFrame, DepartingPartsNearTheCameraAreDrawnCutAtTheirPivot) {
    Frame f;
    damage::DepartingPart near;
    near.mesh = 2;
    near.pivot = {1, 2, 3};
    near.pos = geo::ecef(0, 0, 110);
    near.tears[0] = {{1, 0, 0}, 0.5f, -1, 0.2f};
    near.cut = true;
    near.raggedness = 0.2f;
    near.shader_kind = 0;
    damage::DepartingPart far = near;
    far.pos = geo::ecef(0, 0, 3200);
    main::crash_state(f.s).departing_parts = {near, far};
    std::vector<render::ObjDraw> draws;
    std::vector<ObjectInstance> instances;
    main::crash_draws(f.s, f.cam, draws, instances);
    ASSERT_EQ(draws.size(), 1u);
    const render::ObjDraw& d = draws[0];
    EXPECT_EQ(d.slot, 12u);
    EXPECT_EQ(d.cut, 1);
    EXPECT_EQ(d.dmg[0], -1);
    EXPECT_FLOAT_EQ(d.dmg[3], 0.2f);
    EXPECT_FLOAT_EQ(d.tear[0][3], 0.5f);
    // The pivot lands on the piece's position, 10 m above the camera (up is Earth x here).
    const airframe::Vec3 at = airframe::mat_apply(d.model, {1, 2, 3});
    EXPECT_NEAR(at.x, 10, 1e-4);
    EXPECT_NEAR(at.y, 0, 1e-4);
    EXPECT_NEAR(at.z, 0, 1e-4);
    EXPECT_TRUE(instances.empty());
}

TEST(CrashFrame, WreckSectionsAreDrawnWithTheirZoneMeshAndChunksAsObjects) {
    Frame f;
    crash::Crash c;
    c.site = geo::ecef(0, 0, 0);
    c.up = normalize(c.site);
    crash::CrashPiece section;
    section.tag = 1;
    section.source = {2, 2};
    section.pos = c.site;
    section.tears[0] = {{-1, 0, 0}, 1.8f, 1, 0.3f};
    crash::CrashPiece chunk;
    chunk.tag = 0;
    chunk.source = {1, 0};
    chunk.pos = c.site + c.up * 2;
    chunk.radius = 0.25;
    chunk.draw_scale = 2;
    crash::CrashPiece sunk = section;
    sunk.sunk = true;
    c.pieces = {section, chunk, sunk};
    c.scorches = {{{0, 0, 0}, 8.4f}};
    c.foam = {{0, {1, 0, 0}, 5, 0.9f, 150, 0.5f}};
    c.clock = 3;
    main::crash_state(f.s).site = c;
    std::vector<render::ObjDraw> draws;
    std::vector<ObjectInstance> instances;
    main::crash_draws(f.s, f.cam, draws, instances);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].slot, 22u);
    EXPECT_EQ(draws[0].dmg[0], 1);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].kind, 10u);
    EXPECT_NEAR(instances[0].rows[0][3], -98, 1e-3);  // 2 m over the ground, the camera at 100 m
    const float scale = std::hypot(instances[0].rows[0][0], instances[0].rows[1][0], instances[0].rows[2][0]);
    EXPECT_NEAR(scale, 0.5, 1e-5);

    render::Globals g;
    main::crash_globals(f.s, f.cam, g);
    EXPECT_NEAR(g.scorch[0][0], -100, 1e-3);
    EXPECT_FLOAT_EQ(g.scorch[0][3], 8.4f);
    EXPECT_EQ(g.scorch[1][3], 0);
    EXPECT_NEAR(g.foam[0][0], -99, 1e-3);
    EXPECT_FLOAT_EQ(g.foam[1][1], 3);  // its age
}

TEST(CrashFrame, AYoungSiteHoldsTheEffectsAnchorAndAnOldOneEndsFarFromTheAircraft) {
    Frame f;
    main::EffectsState& e = main::effects_state(f.s);
    crash::Crash c;
    c.site = geo::ecef(0, 0, 0);
    c.clock = 30;
    main::crash_state(f.s).site = c;
    e.anchor = c.site;
    e.anchor_set = true;
    f.s.flight.aircraft = plane::new_aircraft_state(*aircraft::find_spec("c172"), 0, 0.001, 500, 0, 50);
    f.s.sim_dt = 0;
    main::crash_frame(f.s);
    EXPECT_TRUE(e.held);
    main::recentre_anchor(e, f.s.flight.aircraft->position);
    EXPECT_EQ(e.anchor.x, c.site.x);  // held by the young site though the aircraft is 6 km away
    main::crash_state(f.s).site->clock = 91;
    main::crash_frame(f.s);
    EXPECT_FALSE(main::crash_state(f.s).site);
    EXPECT_FALSE(e.held);
    main::recentre_anchor(e, f.s.flight.aircraft->position);
    EXPECT_EQ(e.anchor.y, f.s.flight.aircraft->position.y);
    e = {};
}

TEST(CrashFrame, CrashesOnLandDigTheEightNewestCratersAndTheSeaNone) {
    Frame f;
    f.s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    f.s.flight.spec = aircraft::find_spec("c172");
    f.s.flight.aircraft = plane::new_aircraft_state(*f.s.flight.spec, 0, 0, 0, 0, 50);
    for (int i = 0; i < 9; ++i) {
        plane::CrashReport r;
        r.position = geo::ecef(0, 0.0001 * i, 0);
        r.velocity = {-30, 20, 0};
        f.s.flight.crash = r;
        main::start_crash_site(f.s);
        ASSERT_TRUE(main::crash_state(f.s).site);
        EXPECT_NEAR(main::crash_state(f.s).site->site.y, r.position.y, 1e-6);
    }
    const auto& craters = f.s.world->craters;
    ASSERT_EQ(craters.size(), 8u);
    EXPECT_NEAR(craters[0].centre.y, geo::ecef(0, 0.0001, 0).y, 1e-6);  // the first has gone
    EXPECT_FLOAT_EQ(craters[7].radius, crash::crater_radius(*main::crash_state(f.s).site));
    render::Globals g;
    main::crash_globals(f.s, f.cam, g);
    EXPECT_NEAR(g.crater[7][0], craters[7].centre.x - f.cam.position[0], 1e-3);
    EXPECT_NEAR(g.crater[7][1], craters[7].centre.y - f.cam.position[1], 1e-3);
    EXPECT_FLOAT_EQ(g.crater[7][3], craters[7].radius);
    // The site's particles are made near it: the effects anchor stands there.
    EXPECT_EQ(main::effects_state(f.s).anchor.y, craters[7].centre.y);

    plane::CrashReport sea;
    sea.position = geo::ecef(0, 0.01, 0);
    sea.velocity = {-30, 20, 0};
    sea.water = true;
    f.s.flight.crash = sea;
    main::start_crash_site(f.s);
    EXPECT_TRUE(main::crash_state(f.s).site->on_water);
    EXPECT_EQ(craters.size(), 8u);
    EXPECT_NEAR(craters[7].centre.y, geo::ecef(0, 0.0008, 0).y, 1e-6);
    main::effects_state(f.s) = {};
}

TEST(CrashFrame, ACrashIntoABuildingBringsItDownAndTheWreckStrikesTheNext) {
    Frame f;
    test::BuildingTileFixture tile;
    const TileId key = tile.key;
    const geo::LatLonH at = tile.inside(0);
    f.s.world = std::make_unique<world::World>(std::move(tile.w));
    f.s.flight.spec = aircraft::find_spec("c172");
    f.s.flight.aircraft = plane::new_aircraft_state(*f.s.flight.spec, at.lat, at.lon, 6, 0, 50);
    plane::CrashReport r;
    r.surface = 1;
    r.building = {key.x, key.y, key.z};
    r.building_index = 0;
    r.position = geo::ecef(at.lat, at.lon, 6);
    r.height = 6;
    r.velocity = r.position / length(r.position) * -10.0 + V3{0, 50, 0};
    f.s.flight.crash = r;
    main::destruction(f.s) = destruct::make_destruction(1);
    main::start_crash_site(f.s);
    ASSERT_TRUE(main::crash_state(f.s).site);
    const auto& fps = f.s.world->buildings.at(key)->tile->footprints;
    // The building flown into falls whatever its strength, with the one against it.
    EXPECT_FALSE(fps[0].standing);
    EXPECT_FALSE(fps[1].standing);
    EXPECT_TRUE(fps[2].standing);
    const destruct::Destruction& d = main::destruction(f.s);
    EXPECT_FALSE(d.pieces.empty());
    EXPECT_EQ(d.collapses.size(), 1u);

    // A wreck piece striking the third building: too weak, then hard enough.
    crash::Crash& c = *main::crash_state(f.s).site;
    const geo::LatLonH third = test::BuildingTileFixture{}.inside(2);
    const V3 p = geo::ecef(third.lat, third.lon, 5);
    c.building_hits.push_back({2, p, {0, 0, -10}, {key.x, key.y, key.z}, 1e3});
    main::replay_crash_hits(f.s, c);
    EXPECT_TRUE(fps[2].standing);
    c.building_hits.push_back({2, p, {0, 0, -10}, {key.x, key.y, key.z}, 1e9});
    main::replay_crash_hits(f.s, c);
    EXPECT_FALSE(fps[2].standing);
    EXPECT_TRUE(c.building_hits.empty());
    EXPECT_EQ(d.collapses.size(), 2u);
    main::effects_state(f.s) = {};
}

// A large aircraft goes down through a building that is light against its mass and strikes the
// ground under it, keeping that share of its velocity; against a heavy building it stops at
// the report's point, and a light aircraft never asks what it hit.
TEST(CrashFrame, ALargeAircraftBreaksThroughALightBuildingToTheGround) {
    struct Case {
        const char* type;
        float top, area;  // of the building flown into (the fixture's is 12 m over 100 m2)
        float share;      // 0: no break-through
    };
    const double m747 = aircraft::find_spec("b747")->reference_mass;
    const Case cases[] = {
        {"b747", 12, 100, static_cast<float>(m747 / (m747 + 12 * 100 * 36.0))},
        {"b747", 30, 2000, 0},
        {"c172", 12, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " into " + std::to_string(c.top) + " m");
        Frame f;
        test::BuildingTileFixture tile;
        const geo::LatLonH at = tile.inside(0);
        tile.w.buildings.at(tile.key)->tile->footprints[0].top = c.top;
        tile.w.buildings.at(tile.key)->tile->footprints[0].area = c.area;
        f.s.world = std::make_unique<world::World>(std::move(tile.w));
        f.s.flight.spec = aircraft::find_spec(c.type);
        f.s.flight.aircraft = plane::new_aircraft_state(*f.s.flight.spec, at.lat, at.lon, 9, 0, 80);
        plane::CrashReport r;
        r.surface = 1;
        r.building = {tile.key.x, tile.key.y, tile.key.z};
        r.building_index = 0;
        r.position = geo::ecef(at.lat, at.lon, 9);
        r.height = 9;
        r.velocity = r.position / length(r.position) * -10.0 + V3{0, 80, 0};
        const main::ImpactFrame i = main::impact_frame(f.s, *f.s.flight.spec, r);
        EXPECT_NEAR(i.break_through, c.share, 1e-6);
        // No terrain is loaded: the ground under a building is its base.
        EXPECT_NEAR(i.height, c.share > 0 ? 0.0 : 9.0, 1e-6);
        EXPECT_NEAR(length(i.point - geo::ecef(at.lat, at.lon, i.height)), 0, 1e-6);
        f.s.flight.crash = r;
        main::destruction(f.s) = destruct::make_destruction(1);
        main::start_crash_site(f.s);
        const crash::Crash& site = *main::crash_state(f.s).site;
        EXPECT_NEAR(length(site.site) - geo::earth_radius, i.height, 1e-3);
        if (c.share > 0) {
            const V3 kept{site.impact_dir[0], site.impact_dir[1], site.impact_dir[2]};
            EXPECT_NEAR(length(kept - r.velocity * static_cast<double>(c.share)), 0, 1e-3);  // the wreck keeps that share
            EXPECT_FALSE(site.delayed_fire);  // on the ground already
        }
        main::effects_state(f.s) = {};
    }
    EXPECT_GT(cases[0].share, 0.55f);
}

// The crash takes the building and the surface height its report names, not whatever the
// point of the report lies in or near: a photographed wall stands a few metres off its map
// outline, so the point where the aircraft met it lies outside the building, nearer to others.
TEST(CrashFrame, TheCrashSiteTakesTheReportsBuildingAndSurfaceHeight) {
    Frame f;
    test::BuildingTileFixture tile;
    const TileId key = tile.key;
    // 2 m east of the east wall of the fixture's third building (the 9 m one, index 2), whose
    // photographed wall the aircraft met there; the 12 m building (index 0) is the first one
    // within 40 m of that point.
    const double n = 16384, east = 0.508 + 2 * 16384 / 40075016.7;
    const double lat = tiles::row_latitude((0.502 + key.y) / n), lon = (east + key.x) / n * 2 * std::numbers::pi - std::numbers::pi;
    f.s.world = std::make_unique<world::World>(std::move(tile.w));
    ASSERT_FALSE(world::building_at(*f.s.world, lat, lon)) << "the point lies outside every outline";
    f.s.flight.spec = aircraft::find_spec("c172");
    f.s.flight.aircraft = plane::new_aircraft_state(*f.s.flight.spec, lat, lon, 5, 0, 50);
    plane::CrashReport r;
    r.surface = 1;
    r.building = {key.x, key.y, key.z};
    r.building_index = 2;
    r.position = geo::ecef(lat, lon, 5);
    r.height = 8.5;  // the photographed surface there, over the point struck
    r.velocity = V3{0, 0, 50};
    f.s.flight.crash = r;
    main::destruction(f.s) = destruct::make_destruction(1);
    main::start_crash_site(f.s);
    ASSERT_TRUE(main::crash_state(f.s).site);
    const auto& fps = f.s.world->buildings.at(key)->tile->footprints;
    EXPECT_FALSE(fps[2].standing) << "the building struck comes down";
    EXPECT_TRUE(fps[0].standing) << "not the first one near the point";
    EXPECT_NEAR(length(main::crash_state(f.s).site->site) - geo::earth_radius, 8.5, 1e-6);
    main::effects_state(f.s) = {};
}

// What the destruction brings down is heard as booms, quieter the farther the camera is from the
// crash site they come from (or at 0.7 of their strength without one).
TEST(CrashFrame, CollapsesAreBoomsFadingWithTheDistanceToTheSite) {
    struct Case {
        std::optional<double> site;  // metres below the camera
        float want;
    } cases[] = {{std::nullopt, 0.35f}, {0.0, 0.5f}, {400.0, 0.35f}, {4000.0, 0.5f * (0.6f / 101 + 0.4f)}};
    for (const Case& c : cases) {
        Frame f;
        f.s.audio.shared = std::make_shared<audio::SynthShared>();
        f.s.render_frame.flight_camera = f.cam;
        f.s.sim_dt = 0;
        if (c.site) {
            crash::Crash site;
            site.site = geo::ecef(0, 0, 100 - *c.site);
            main::crash_state(f.s).site = site;
        }
        destruct::Destruction& d = main::destruction(f.s);
        d.impact_sounds = {0.5f};
        main::destruction_frame(f.s);
        EXPECT_TRUE(d.impact_sounds.empty());
        const auto& events = f.s.audio.shared->events;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, audio::EventKind::Boom);
        EXPECT_NEAR(events[0].values[0], c.want, 1e-6) << (c.site ? *c.site : -1);
    }
}

}  // namespace
