// The Earth every module shares: positions, frames, bearings and distances on the sphere.
#include <cmath>

#include <gtest/gtest.h>

#include "core/geo.h"

namespace {

using namespace vz;

TEST(Geo, PositionsRoundTripThroughEarthCentredMetres) {
    for (auto [lat, lon, h] : {std::tuple{0.0, 0.0, 0.0}, {47.5, -122.3, 1234.5}, {-89.9, 179.9, 30000.0}}) {
        V3 p = geo::ecef_deg(lat, lon, h);
        EXPECT_NEAR(length(p), geo::earth_radius + h, 1e-6);
        geo::LatLonH g = geo::lat_lon_h(p);
        EXPECT_NEAR(g.lat / geo::deg, lat, 1e-9);
        EXPECT_NEAR(g.lon / geo::deg, lon, 1e-9);
        EXPECT_NEAR(g.h, h, 1e-6);
    }
    EXPECT_EQ(geo::ecef(0, 0).x, geo::earth_radius);
    EXPECT_EQ(geo::lat_lon_h({}).lat, 0.0);  // the centre has no direction
}

// The airframe's points taken relative to the aircraft agree with the full conversion to the
// last few units in the last place: at mid latitudes, on the equator, across the date line
// (where the longitude wraps), in the south, near a pole and far from the reference (where the
// full conversion itself is used).
TEST(Geo, NearbyPointsConvertAsTheFullConversionDoes) {
    const std::tuple<double, double, double> refs[] = {
        {47.5, 8.5, 20}, {0, 0, 3}, {-33.9, 179.99995, 400}, {12, -179.99999, 0}, {-71, -60, 1500}, {89.99999, 10, 5}};
    const V3 offsets[] = {{0, 0, 0}, {5.5, -1.2, 0.3}, {-12, 20, -9}, {0, -30, 30}, {300, 200, -150}, {40e3, -25e3, 10e3}};
    for (const auto& [lat, lon, h] : refs) {
        const V3 ref = geo::ecef_deg(lat, lon, h);
        const geo::NearbyLatLon near(ref);
        for (V3 d : offsets) {
            const V3 p = ref + d;
            const geo::LatLonH a = near(p), b = geo::lat_lon_h(p);
            EXPECT_NEAR(a.lat, b.lat, 1e-15) << lat << " " << lon << " + " << d.x << " " << d.y << " " << d.z;
            EXPECT_NEAR(std::remainder(a.lon - b.lon, 2 * geo::pi), 0.0, 1e-15) << lat << " " << lon << " + " << d.x;
            EXPECT_LE(std::abs(a.lon), geo::pi);
            EXPECT_EQ(a.h, b.h);
        }
    }
}

TEST(Geo, LocalFrameAndBearings) {
    geo::LocalFrame f = geo::local_frame(geo::ecef_deg(0, 0));
    EXPECT_NEAR(f.up.x, 1.0, 1e-15);
    EXPECT_NEAR(f.east.y, 1.0, 1e-15);
    EXPECT_NEAR(f.north.z, 1.0, 1e-15);
    const std::pair<V3, double> dirs[] = {{{0, 0, 1}, 0}, {{0, 1, 0}, 90}, {{0, 0, -1}, 180}, {{0, -1, -1}, 225}};
    for (auto [d, b] : dirs) EXPECT_NEAR(geo::bearing_deg(f, d), b, 1e-12);
    // Over a pole east falls back to +Y and the frame stays right-handed.
    geo::LocalFrame pole = geo::local_frame({0, 0, geo::earth_radius});
    EXPECT_EQ(pole.east.y, 1.0);
    EXPECT_NEAR(dot(cross(pole.east, pole.north), pole.up), 1.0, 1e-12);
}

TEST(Geo, GreatCircleAndChordDistances) {
    const double quarter = geo::pi / 2 * geo::earth_radius;
    EXPECT_NEAR(geo::great_circle_m(0, 0, 0, 90), quarter, 1e-6);
    EXPECT_NEAR(geo::great_circle_m(0, 0, 90, 0), quarter, 1e-6);
    // Antipodes: the haversine form loses digits there (asin near 1), still well within a metre.
    EXPECT_NEAR(geo::great_circle_m(10, 20, -10, -160), 2 * quarter, 0.5);
    EXPECT_NEAR(geo::chord_m(0, 0, 0, 90), std::sqrt(2.0) * geo::earth_radius, 1e-6);
    // The radar's 6371 km sphere: the same formula on another radius.
    EXPECT_NEAR(geo::great_circle(0, 0, 0, 1, 6371.0), 6371.0 * geo::deg, 1e-9);
    EXPECT_EQ(geo::great_circle(1, 2, 1, 2, 6371.0), 0.0);
}

}  // namespace
