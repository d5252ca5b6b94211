// The objects an airfield build places: windsocks beside the runway ends, boarding bridges
// from the gates to the larger stands, apron light masts, and their lamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "airfield/pavement.h"
#include "airports/models.h"
#include "airfield_layouts.h"

using namespace vz;
using airports::LocalPoint;

namespace {

using test::flat_layout;
using test::layout_runway;

// An object's position back in layout-local metres.
LocalPoint local(const airports::AirportLayout& l, const airfield::AirfieldObject& o) {
    return airports::to_local(l, l.anchor + V3{o.pos[0], o.pos[1], o.pos[2]});
}

std::vector<airfield::AirfieldObject> of_kind(const airfield::AirfieldMeshes& m, std::uint32_t kind) {
    std::vector<airfield::AirfieldObject> out;
    std::copy_if(m.objects.begin(), m.objects.end(), std::back_inserter(out), [&](const auto& o) { return o.model == kind; });
    return out;
}

airfield::AirfieldMeshes place(const airports::AirportLayout& l, bool small) {
    auto b = airfield::make_builder(l);
    b.out.stand_bridges.assign(l.stands.size(), std::nullopt);
    airfield::place_objects(b, small);
    return std::move(b.out);
}

}  // namespace

TEST(AirfieldObjects, WindsocksAtTheFirstFourEndsWithRoom) {
    auto l = flat_layout();
    // Three runways: six ends, but at most four windsocks, in runway order.
    l.runways = {layout_runway({-1000, 0}, {1000, 0}, true), layout_runway({0, -1000}, {0, 1000}), layout_runway({-800, 800}, {800, -800})};
    const auto m = place(l, true);
    const auto masts = of_kind(m, airmodels::WindsockMast);
    ASSERT_EQ(masts.size(), 4u);
    ASSERT_EQ(m.windsocks.size(), 4u);
    // End A of the first runway: 0.12 L past the threshold, 45 m beyond the right edge.
    const LocalPoint p = local(l, masts[0]);
    EXPECT_NEAR(p.x, -1000 + 240, 0.05);
    EXPECT_NEAR(p.y, -(22.5 + 45), 0.05);
    // The head 6 m above the mast's foot; a lamp at 6.8 m on the lighted runway only.
    const V3 foot = l.anchor + V3{masts[0].pos[0], masts[0].pos[1], masts[0].pos[2]};
    const V3 head = l.anchor + V3{m.windsocks[0][0], m.windsocks[0][1], m.windsocks[0][2]};
    EXPECT_NEAR(length(head) - length(foot), 6.0, 1e-3);
    // A lamp on each windsock of the lighted runway (the PAPI lamp boxes come with the lights).
    EXPECT_TRUE(of_kind(m, airmodels::LampBox).empty());
    EXPECT_EQ(m.lights.size(), 2u);
    // Masts stand upright and face north.
    EXPECT_NEAR(dot(V3{masts[0].y_axis[0], masts[0].y_axis[1], masts[0].y_axis[2]}, l.up), 1.0, 1e-5);
    EXPECT_NEAR(dot(V3{masts[0].z_axis[0], masts[0].z_axis[1], masts[0].z_axis[2]}, l.north), -1.0, 1e-5);

    // Pavement within 12 m of both candidate spots: no windsock at that end.
    auto crowded = flat_layout();
    crowded.runways = {layout_runway({-1000, 0}, {1000, 0})};
    crowded.taxiways = {{{{-2000, 67.5f}, {2000, 67.5f}}, 10}, {{{-2000, -67.5f}, {2000, -67.5f}}, 10}};
    EXPECT_TRUE(place(crowded, true).windsocks.empty());
}

TEST(AirfieldObjects, BoardingBridgesServeOnlyTheLargeStandsNearAGate) {
    auto l = flat_layout();
    struct Case {
        std::uint8_t cls;
        LocalPoint gate;
        bool bridge;
    };
    // Stands at (x, 0) facing north; the door is behind the nose, the cab on the aircraft's left.
    const Case cases[] = {
        {4, {-40, -5}, true},    // wide-body, gate to the left rear
        {3, {-30, -2}, true},    // narrow-body
        {2, {-30, -2}, false},   // regional jets get none
        {4, {5, -6}, false},     // the gate 5 m to the right of the axis
        {4, {-85.7f, -6}, false},  // the gate 80 m from the cab: too long a bridge
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float x = 1000.0f * static_cast<float>(i);
        airports::Stand st;
        st.position = {x, 0};
        st.heading = {0, 1};
        st.at_gate = true;
        st.size_class = cases[i].cls;
        l.stands.push_back(st);
        l.gates.push_back({{x + cases[i].gate.x, cases[i].gate.y}, ""});
    }
    const auto m = place(l, true);
    ASSERT_EQ(m.stand_bridges.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(m.stand_bridges[i].has_value(), cases[i].bridge) << i;
    const auto tunnels = of_kind(m, airmodels::BridgeTunnel), cabs = of_kind(m, airmodels::BridgeCab);
    ASSERT_EQ(tunnels.size(), 2u);
    ASSERT_EQ(cabs.size(), 2u);
    // Wide-body: cab 6 m behind the nose and 3.1 + 2.6 m to its left; the door 2.6 m back in.
    const LocalPoint K = local(l, cabs[0]);
    EXPECT_NEAR(K.x, -5.7, 0.02);
    EXPECT_NEAR(K.y, -6.0, 0.02);
    EXPECT_NEAR((*m.stand_bridges[0])[0], -3.1, 1e-4);
    // The tunnel starts at the gate, 4.7 m up, and is stretched to the cab.
    const LocalPoint G = local(l, tunnels[0]);
    EXPECT_NEAR(G.x, -40, 0.02);
    const V3 z{tunnels[0].z_axis[0], tunnels[0].z_axis[1], tunnels[0].z_axis[2]};
    EXPECT_NEAR(length(z), std::hypot(-5.7 + 40, -6.0 + 5), 0.01);
    const V3 gate_ground = airports::local_to_ecef(l, -40, -5, 0);
    EXPECT_NEAR(length(l.anchor + V3{tunnels[0].pos[0], tunnels[0].pos[1], tunnels[0].pos[2]}) - length(gate_ground), 4.7, 1e-3);
}

TEST(AirfieldObjects, LightMastsAlongLargeApronsOnly) {
    auto apron = [](float w, float h) {
        airports::PavedArea a;
        a.rings = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
        return a;
    };
    auto l = flat_layout();
    l.paved_areas = {apron(200, 100)};
    const auto m = place(l, false);
    const auto masts = of_kind(m, airmodels::LightMast);
    // At 90, 240, 390 and 540 m along the 600 m edge, each 3 m outside toward the apron's
    // centre; neighbours stand more than 100 m apart, so all four are built.
    ASSERT_EQ(masts.size(), 4u);
    const LocalPoint first = local(l, masts[0]);
    EXPECT_NEAR(first.x, 90 - 3 * (100 - 90) / std::hypot(10.0f, 50.0f), 0.05);
    EXPECT_NEAR(first.y, 0 - 3 * 50 / std::hypot(10.0f, 50.0f), 0.05);
    EXPECT_EQ(m.lights.size(), 4u);  // a floodlight on each
    EXPECT_EQ(m.lights[0].colk[3], 2);

    l.paved_areas = {apron(100, 100)};  // 10,000 m²: too small
    EXPECT_TRUE(of_kind(place(l, false), airmodels::LightMast).empty());
    l.paved_areas = {apron(200, 100)};
    EXPECT_TRUE(of_kind(place(l, true), airmodels::LightMast).empty()) << "small airports have none";
}
