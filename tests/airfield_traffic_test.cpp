// The airfield traffic in the frame: the density over the day, and at an airfield with stands
// the parked aircraft's instances at the stands, the placed objects, and a frame list that is
// refilled, not grown, frame after frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "airfield/pavement.h"
#include "core/geo.h"
#include "airports/models.h"
#include "main/frame/airfield_traffic.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "world/world.h"
#include "airfield_layouts.h"

using namespace vz;

namespace {

V3 position_of(const ObjectInstance& o) { return {o.rows[0][3], o.rows[1][3], o.rows[2][3]}; }

bool is_equipment(std::uint32_t kind) {
    return kind >= airmodels::BaggageTractor && kind <= airmodels::Cone && kind != airmodels::PushbackTractor;
}

}  // namespace

TEST(AirportTraffic, DensityFollowsTheLocalSolarHour) {
    struct Case {
        double utc, lon, density;
    };
    for (const Case& c : {Case{3, 0, 0.25}, Case{8.3, 0, 1.0}, Case{7.3, 15, 1.0}, Case{23.3, -225, 1.0}, Case{17.5, 0, 1.0}}) {
        EXPECT_NEAR(main::traffic_density(c.utc, c.lon), c.density, 1e-6) << c.utc << " " << c.lon;
    }
    // Between the peaks it falls, but stays above the floor.
    const float noon = main::traffic_density(13, 0), late = main::traffic_density(22, 0);
    EXPECT_LT(noon, 1.0f);
    EXPECT_GT(noon, late);
    EXPECT_GE(late, 0.25f);
}

TEST(AirportTraffic, ParkedAircraftStandAtTheStandsAndTheListIsRefilledEachFrame) {
    // A 3 km runway and a row of stands of every class on the apron north of it.
    auto layout = test::flat_layout();
    layout.runways = {test::layout_runway({-1500, 0}, {1500, 0}, true)};
    for (int i = 0; i < 10; ++i) {
        airports::Stand st;
        st.position = {-600.0f + 75.0f * static_cast<float>(i), 400};
        st.heading = {0, -1};
        st.at_gate = i % 2 == 0;
        st.size_class = static_cast<std::uint8_t>(i % 5);
        layout.stands.push_back(st);
    }
    const auto l = std::make_shared<const airports::AirportLayout>(layout);
    ASSERT_FALSE(l->stands.empty());
    const traffic::Parking parking = main::park_layout(*l);
    ASSERT_FALSE(parking.parked.empty());

    main::AppState s;
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    auto& slot = s.world->airfields[l->airport];
    slot.state = world::SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = l;
    slot.entry->mesh = std::make_shared<const airfield::AirfieldMeshes>(airfield::build_pavement(*l));
    // The frame's camera 300 m over the first parked aircraft's stand.
    const airports::Stand& first = l->stands[parking.parked[0].stand];
    auto [lat, lon] = airports::local_to_lat_lon({l->origin, l->east, l->north, l->up}, first.position);
    s.flying = true;
    s.config.lat = lat;
    s.config.lon = lon;
    s.config.alt = l->ref_height + 300.0;
    s.time_of_day = 8;
    const render::CameraView cam = main::frame_camera(s);
    const V3 camera{cam.position[0], cam.position[1], cam.position[2]};

    main::airport_traffic_frame(s);
    ASSERT_TRUE(slot.entry->traffic);
    const auto& parked = slot.entry->traffic->parking.parked;
    ASSERT_EQ(parked.size(), parking.parked.size()) << "parked as the layout says, once";
    for (const traffic::ParkedAircraft& p : parked) {
        SCOPED_TRACE(p.stand);
        const airports::Stand& st = l->stands[p.stand];
        const float back = traffic::AIRCRAFT_CLASSES[p.size_class].v[traffic::NoseToRef];
        const float x = st.position.x - st.heading.x * back, y = st.position.y - st.heading.y * back;
        const V3 want = airports::local_to_ecef(*l, x, y, airports::layout_height_at(*l, x, y)) - camera;
        // Body, tail paint and gear, all at the reference point behind the stand, facing along it.
        int parts = 0;
        for (const ObjectInstance& o : s.frame_instances) {
            if (o.kind < traffic::body_kind(p.size_class) || o.kind > traffic::body_kind(p.size_class) + 2) continue;
            if (length(position_of(o) - want) > 0.05) continue;
            const V3 back_axis{o.rows[0][2], o.rows[1][2], o.rows[2][2]};
            const V3 nose = l->east * st.heading.x + l->north * st.heading.y;
            EXPECT_NEAR(dot(back_axis, nose), -1.0, 1e-4);
            ++parts;
        }
        EXPECT_EQ(parts, 3);
    }
    // The airfield's placed objects come along: at least one windsock mast and its sock.
    const auto& mesh = *slot.entry->mesh;
    ASSERT_FALSE(mesh.windsocks.empty());
    auto count_kind = [&](std::uint32_t k) {
        return std::count_if(s.frame_instances.begin(), s.frame_instances.end(), [&](const ObjectInstance& o) { return o.kind == k; });
    };
    EXPECT_EQ(count_kind(airmodels::WindsockMast), static_cast<long>(mesh.windsocks.size()));
    EXPECT_EQ(count_kind(airmodels::WindsockSock), static_cast<long>(mesh.windsocks.size()));

    // Ten simulated minutes: aircraft leave and arrive, and each frame's list holds exactly that
    // frame's objects and aircraft; nothing piles up from the frames before.
    for (int f = 0; f < 1200; ++f) {
        s.sim_dt = 0.5;
        s.sim_seconds += 0.5;
        main::airport_traffic_frame(s);
        const auto& t = *slot.entry->traffic;
        std::size_t want = mesh.objects.size() + mesh.windsocks.size() + 3 * t.parking.parked.size();
        for (const auto& a : t.moving) want += a.gear ? 3 : 2;
        // The ground equipment by the parked aircraft is counted apart.
        const auto aircraft_and_objects = std::count_if(s.frame_instances.begin(), s.frame_instances.end(),
                                                        [](const ObjectInstance& o) { return !is_equipment(o.kind); });
        ASSERT_EQ(static_cast<std::size_t>(aircraft_and_objects), want) << "frame " << f;
        if (!t.parking.parked.empty()) {
            ASSERT_GT(s.frame_instances.size(), want) << "frame " << f;
        }
    }
    EXPECT_LT(slot.entry->traffic->parking.parked.size(), parking.parked.size()) << "some have left their stands";
}


TEST(AirportTraffic, GroundEquipmentByTheParkedAircraftAndLightsOnTheMovingOnes) {
    auto layout = test::flat_layout();
    layout.runways = {test::layout_runway({-1500, 0}, {1500, 0}, true)};
    airports::Stand st;
    st.position = {0, 400};
    st.heading = {0, -1};
    st.at_gate = true;
    layout.stands = {st};
    const auto l = std::make_shared<const airports::AirportLayout>(layout);
    auto near_camera = airports::local_to_ecef(*l, 50, 450, 40);

    struct Case {
        std::uint8_t cls;
        bool bridge;
        std::size_t loaders, stairs;
    };
    // The wide-body has a second belt loader; stairs stand at the door only where no bridge does.
    for (const Case& c : {Case{4, false, 2, 2}, Case{4, true, 2, 0}, Case{1, true, 1, 2}, Case{2, true, 1, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.cls));
        world::AirfieldEntry e;
        e.layout = l;
        airfield::AirfieldMeshes mesh;
        mesh.stand_bridges = {c.bridge ? std::optional<std::array<float, 2>>(std::array<float, 2>{-5, 380}) : std::nullopt};
        e.mesh = std::make_shared<const airfield::AirfieldMeshes>(mesh);
        e.traffic.emplace();
        traffic::ParkedAircraft p;
        p.stand = 0;
        p.size_class = c.cls;
        e.traffic->parking.parked = {p};
        std::vector<ObjectInstance> out;
        std::vector<airfield::Light> lights;
        main::push_airfield_instances(e, {near_camera, 0, 0, 0, std::nullopt}, out);
        main::push_traffic_lights(e, near_camera, lights);
        auto count = [&](std::uint32_t kind) {
            return static_cast<std::size_t>(std::count_if(out.begin(), out.end(), [&](const ObjectInstance& o) { return o.kind == kind; }));
        };
        EXPECT_EQ(count(airmodels::BeltLoader), c.loaders);
        EXPECT_EQ(count(airmodels::StairsTruck), c.stairs);
        EXPECT_EQ(count(airmodels::BaggageTractor), 1u);
        EXPECT_GE(count(airmodels::BaggageCart), 2u);
        EXPECT_LE(count(airmodels::BaggageCart), 4u);
        EXPECT_EQ(count(airmodels::Cone), 3u);
        const traffic::TrafficType t = traffic::traffic_type(c.cls);
        for (const ObjectInstance& o : out) {
            if (!is_equipment(o.kind)) continue;
            // On the ground, round the aircraft: within its length and span of the stand.
            const V3 at = position_of(o) + near_camera;
            EXPECT_NEAR(length(at) - geo::earth_radius, 0, 1e-2) << o.kind;
            const airports::LocalPoint q = airports::to_local(*l, at);
            // The aircraft faces south from its stand point: its body lies north of it.
            EXPECT_LT(std::abs(q.x), std::max(t.span * 0.5f + 1.5f, t.body_radius + 10.0f)) << o.kind;
            EXPECT_GT(q.y, 400 - 2.0f) << o.kind;
            EXPECT_LT(q.y, 400 + t.length + 10) << o.kind;
        }
        EXPECT_TRUE(lights.empty()) << "parked aircraft are dark";

        // Beyond 2.5 km the aircraft is still drawn but without its equipment.
        out.clear();
        main::push_airfield_instances(e, {airports::local_to_ecef(*l, 0, 3400, 100), 0, 0, 0, std::nullopt}, out);
        EXPECT_EQ(out.size(), 3u);
    }

    // Moving aircraft: position lights and beacons always, strobes in the take-off and landing
    // states, landing lights low down, a taxi light while taxiing along.
    world::AirfieldEntry e;
    e.layout = l;
    e.traffic.emplace();
    auto moving = [](std::uint8_t state, float height, float movement) {
        traffic::TrafficAircraft a;
        a.size_class = 3;
        a.state = state;
        a.height = height;
        a.movement = movement;
        a.x = 200;
        a.heading = 270;
        return a;
    };
    e.traffic->moving = {moving(traffic::TakeOff, 0, 1), moving(traffic::Climb, 1200, 1), moving(traffic::TaxiOut, 0, 0.8f),
                         moving(traffic::TaxiIn, 0, 0.2f)};
    std::vector<ObjectInstance> out;
    std::vector<airfield::Light> lights;
    main::push_airfield_instances(e, {near_camera, 0, 0, 0, std::nullopt}, out);
    main::push_traffic_lights(e, near_camera, lights);
    ASSERT_EQ(lights.size(), 9u + 7u + 8u + 7u);
    auto white_strobes = std::count_if(lights.begin(), lights.end(), [](const airfield::Light& x) { return x.inten == 1600; });
    EXPECT_EQ(white_strobes, 4);
    // The second aircraft's beacon flashes out of step with the first's, the strobes after it.
    EXPECT_EQ(lights[3].fx, (std::array<std::uint8_t, 4>{12, 0, 25, 1}));
    EXPECT_EQ(lights[9 + 3].fx, (std::array<std::uint8_t, 4>{12, 37, 25, 1}));
    EXPECT_EQ(lights[9 + 5].fx, (std::array<std::uint8_t, 4>{11, 97, 7, 1}));
    // The red light on the left wing tip, the green on the right, seen from the aircraft flying west.
    const V3 nose = -l->east, left_dir = -l->north;
    const V3 red{lights[0].pos[0], lights[0].pos[1], lights[0].pos[2]}, green{lights[1].pos[0], lights[1].pos[1], lights[1].pos[2]};
    EXPECT_EQ(lights[0].colk[0], 255);
    EXPECT_EQ(lights[1].colk[1], 255);
    EXPECT_GT(dot(red - green, left_dir), 30);
    // Landing lights shine ahead.
    EXPECT_NEAR(dot(V3{lights[7].dir[0], lights[7].dir[1], lights[7].dir[2]}, nose), 1, 1e-5);

    // The placed objects of the field: those more than 40 m behind the view's side planes are
    // left out when the view's planes are given, and listed when they are not.
    {
        world::AirfieldEntry f;
        f.layout = l;
        auto mesh = std::make_shared<airfield::AirfieldMeshes>();
        const V3 up = normalize(l->anchor);
        const V3 cam = l->anchor + up * 10.0;
        airfield::AirfieldObject ahead{}, behind{}, edge{};
        ahead.pos = {0, 0, 500};    // +z: in front of the test's view
        behind.pos = {0, 0, -500};
        edge.pos = {0, 0, -30};     // behind, but within the 40 m margin
        for (auto* o : {&ahead, &behind, &edge}) o->model = 7;
        mesh->objects = {ahead, behind, edge};
        f.mesh = mesh;
        main::InstanceView view{cam, 0, 0, 0, std::nullopt};
        std::vector<ObjectInstance> all;
        main::push_airfield_instances(f, view, all);
        EXPECT_EQ(all.size(), 3u) << "without planes nothing is culled";
        world::Frustum planes;
        planes.fill(world::Plane{{0, 0, 1}, 0});  // every plane: keep what lies ahead along +z
        view.frustum = planes;
        std::vector<ObjectInstance> seen;
        main::push_airfield_instances(f, view, seen);
        ASSERT_EQ(seen.size(), 2u);
        for (const ObjectInstance& o : seen) EXPECT_GT(position_of(o).z, -40.0);
    }

    // A full list takes no more lights, and the aircraft are still drawn.
    lights.assign(main::max_traffic_lights - 2, airfield::Light{});
    out.clear();
    main::push_airfield_instances(e, {near_camera, 0, 0, 0, std::nullopt}, out);
    main::push_traffic_lights(e, near_camera, lights);
    EXPECT_EQ(lights.size(), main::max_traffic_lights);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const ObjectInstance& o) { return o.kind == traffic::body_kind(3); }), 4);
}
