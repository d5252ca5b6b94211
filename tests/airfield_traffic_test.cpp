// The airfield traffic in the frame: the density over the day, and at an airfield with stands
// the parked aircraft's instances at the stands, the placed objects, and a frame list that is
// refilled, not grown, frame after frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "airfield/pavement.h"
#include "airports/models.h"
#include "main/airfield_traffic.h"
#include "main/app.h"
#include "main/world_frame.h"
#include "world/world.h"
#include "airfield_layouts.h"

using namespace vz;

namespace {

V3 position_of(const ObjectInstance& o) { return {o.rows[0][3], o.rows[1][3], o.rows[2][3]}; }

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
        ASSERT_EQ(s.frame_instances.size(), want) << "frame " << f;
    }
    EXPECT_LT(slot.entry->traffic->parking.parked.size(), parking.parked.size()) << "some have left their stands";
}

