// The weather record: presets, cell placement, start-up, the wind profile and the rain deck.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "weather/weather.h"

using namespace vz::weather;

namespace {

// Exercises the weather record through its free functions: presets and start options fill it,
// placement adds cells, wind_at and the deck queries read it, and easing changes it over time. Two
// length scales meet here: positions, heights and drift are in metres, while cell and deck centres
// are in kilometres from the Earth's centre, on a sphere of 6371. A vector must be rescaled before
// it crosses from one to the other.
const Vec3 kStart = vz::geo::ecef_deg(39.6453, 27.8833, 450);

Vec3 centre_of(const StormCell& c) { return {c.centre[0], c.centre[1], c.centre[2]}; }

}  // namespace

// The table fixes the matching rule by example: a full name matches in lower or upper case, and a
// missing or surplus lower-case s is forgiven, so Clearss finds Clear. Capitals get no such help:
// STORMS matches, but STORM and OVERCASTS do not.
TEST(WeatherPresets, NameMatching) {
    struct Case { const char* name; const char* preset; };
    const Case cases[] = {
        {"overcast", "Overcast"}, {"OVERCAST", "Overcast"}, {"storms", "Storms"}, {"storm", "Storms"},
        {"Fairs", "Fair"}, {"Clears", "Clear"}, {"clears", "Clear"}, {"STORM", nullptr}, {"", nullptr}, {"sunny", nullptr},
        {"Clearss", "Clear"}, {"fairs", "Fair"}, {"STORMS", "Storms"}, {"Overcasts", "Overcast"}, {"OVERCASTS", nullptr},
    };
    for (const Case& c : cases) {
        Weather w;
        w.wind_from = 123;
        w.rain_target = 0.4f;
        bool hit = preset_by_name(w, c.name);
        ASSERT_EQ(hit, c.preset != nullptr) << c.name;
        if (!c.preset) {
            EXPECT_EQ(w.wind_speed, Weather{}.wind_speed) << c.name;
            EXPECT_EQ(w.cloud_cover, Weather{}.cloud_cover) << c.name;
            continue;
        }
        const WeatherPreset* p = nullptr;
        for (const auto& q : presets) if (q.name == c.preset) p = &q;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w.wind_speed, p->wind_speed) << c.name;
        EXPECT_EQ(w.cloud_base, p->cloud_base) << c.name;
        EXPECT_EQ(w.haze, p->haze) << c.name;
        EXPECT_EQ(w.gustiness, p->gustiness) << c.name;
        // A preset leaves the direction and the rain alone.
        EXPECT_EQ(w.wind_from, 123);
        EXPECT_EQ(w.rain_target, 0.4f);
    }
}

TEST(WeatherCells, PlacementGeometryAndKinds) {
    Weather w;
    w.drift = {3000, -2000, 1000};
    place_storm_cells(w, kStart, 0, 0, 6, Severe);
    ASSERT_EQ(w.cells.size(), 1u);
    // Drift is in metres, so it becomes (3, -2, 1) km before it is added to the start point. The
    // sum leaves the sphere, hence the second normalise back to 6371.
    Vec3 expect = normalise(w.drift / 1000.0 + normalise(kStart) * 6371.0) * 6371.0;
    Vec3 got = centre_of(w.cells[0]);
    EXPECT_NEAR(length(got - expect), 0, 1e-3);
    EXPECT_NEAR(length(got), 6371.0, 1e-2);

    // 30 km north-east lies at that great-circle distance.
    Weather v;
    place_storm_cells(v, kStart, 30, 45, 5, Ordinary);
    double ang = std::acos(dot(normalise(centre_of(v.cells[0])), normalise(kStart)));
    EXPECT_NEAR(ang * 6371.0, 30.0, 1e-3);
    EXPECT_FLOAT_EQ(v.cells[0].maturity, 0.75f);
    EXPECT_FLOAT_EQ(v.cells[0].top, 11500);
    EXPECT_NEAR(v.cells[0].overshoot, 720 * sm(0.6), 1e-3);

    // A shower under a 1500 m base reaches 6000 m with its tower.
    Weather s;
    place_storm_cells(s, kStart, 10, 90, 2, Shower);
    // The stored top is worked backwards from the height reached: 4500 m of tower is 0.6976 of the
    // stored height, so 4500 / 0.6976 + 1500 gives about 7951.
    EXPECT_NEAR(s.cells[0].top, (6000 - 1500) / 0.6975957926371149 + 1500, 0.01);
    EXPECT_NEAR(s.cells[0].top, 7951, 1);
    EXPECT_FLOAT_EQ(s.cells[0].maturity, 0.3f);

    Weather sc;
    place_storm_cells(sc, kStart, 10, 90, 9, Supercell);
    EXPECT_FLOAT_EQ(sc.cells[0].maturity, 2.0f);
    EXPECT_FLOAT_EQ(sc.cells[0].overshoot, 2300);
    Weather other;
    place_storm_cells(other, kStart, 10, 90, 7, 255);
    EXPECT_FLOAT_EQ(other.cells[0].maturity, 1.0f);
    EXPECT_NEAR(other.cells[0].overshoot, 1800, 1e-3);
}

// The whole part of a seed carries the length of a squall line, so a lone cell must stay within
// [0, 1) or it would read as a line. Negative bearings are included because a fraction taken from
// a negative number can itself be negative.
TEST(WeatherCells, SeedStaysALoneCellForAnyBearing) {
    for (double bearing : {-170.0, -45.0, 0.0, 85.0, 359.0}) {
        Weather w;
        place_storm_cells(w, kStart, 12, bearing, 4, Ordinary);
        EXPECT_GE(w.cells[0].seed, 0.0f) << bearing;
        EXPECT_LT(w.cells[0].seed, 1.0f) << bearing;
    }
}

TEST(WeatherCells, SquallLineLengthIsClamped) {
    Weather w;
    place_squall_line(w, kStart, 40, 270, 500);
    place_squall_line(w, kStart, 40, 270, 3);
    place_squall_line(w, kStart, 40, 270, 120);
    // Lengths are held to 10..400 km: 500 becomes 400, 3 becomes 10 and 120 passes. floor drops
    // the fraction of the seed.
    EXPECT_EQ(std::floor(w.cells[0].seed), 400);
    EXPECT_EQ(std::floor(w.cells[1].seed), 10);
    EXPECT_EQ(std::floor(w.cells[2].seed), 120);
    double ang = std::acos(dot(normalise(centre_of(w.cells[0])), normalise(kStart)));
    EXPECT_NEAR(ang * 6371.0, 49.1, 1e-3);
    EXPECT_FLOAT_EQ(w.cells[0].radius, 6.5f);
    EXPECT_FLOAT_EQ(w.cells[0].overshoot, 1440);
}

TEST(WeatherCells, PoleUsesTheFallbackAxis) {
    Weather w;
    // On the axis, up is parallel to Z, so their cross product is zero and normalising it would
    // give NaN, which would spread to the cell's centre.
    Vec3 pole{0, 0, earth_radius_m + 100};
    place_storm_cells(w, pole, 20, 90, 5, Ordinary);
    Vec3 c = centre_of(w.cells[0]);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    // Bearing 90 at the pole goes along the fallback east axis (+Y).
    EXPECT_GT(c.y, 19.0);
}

// preset_by_name rejects STORM in capitals, yet start_up accepts it as the storm word. An explicit
// wind has to win over whatever the word sets.
TEST(WeatherStart, StormWordWithWindKeepsThatWind) {
    Weather w;
    StartOptions o;
    o.weather_word = "STORM";
    o.wind = std::pair{20.0, 270.0};
    start_up(w, o, kStart);
    EXPECT_FLOAT_EQ(w.storms, 0.85f);
    EXPECT_FLOAT_EQ(w.cloud_cover, 0.6f);
    EXPECT_FLOAT_EQ(w.cloud_base, 1300);
    EXPECT_DOUBLE_EQ(w.gustiness, 0.5);
    EXPECT_NEAR(w.wind_speed, 20 / 1.94384, 1e-12);
    EXPECT_EQ(w.wind_from, 270);
    ASSERT_EQ(w.cells.size(), 5u);
    // The first cell lies 8 km ahead along the start heading.
    LocalFrame f = local_frame(kStart);
    Vec3 d = normalise(centre_of(w.cells[0])) - f.up;
    double bearing = std::atan2(dot(d, f.east), dot(d, f.north)) * 180 / 3.14159265358979323846;
    EXPECT_NEAR(bearing, 130, 0.01);
    // The aircraft starts with the wind at 300 m, blowing toward the east.
    EXPECT_NEAR(dot(w.aircraft_air.wind, f.east), w.wind_speed * 1.6256135930564983, 1e-9);
}

TEST(WeatherStart, OptionsAndDefaults) {
    Weather w;
    w.clock_speed = 60;
    w.live_weather = true;
    StartOptions o;
    o.clouds = 0.8f;
    // This value and the next two lie outside their ranges: 3 is cut to 1, -1 is raised to 0 and
    // 100 is cut to 40.
    o.storms = 3.0f;
    o.alto = -1.0f;
    o.haze = 100.0f;
    o.rain = 0.6f;
    o.storm_at.push_back({15, 200, 40, 0});
    o.squall_at.push_back({60, -90, 100});
    start_up(w, o, kStart);
    EXPECT_EQ(w.clock_speed, 60);
    EXPECT_TRUE(w.live_weather);
    EXPECT_FLOAT_EQ(w.cloud_cover, 0.8f);
    EXPECT_FLOAT_EQ(w.storms, 1.0f);
    EXPECT_FLOAT_EQ(w.alto, 0.0f);
    EXPECT_FLOAT_EQ(w.haze, 40.0f);
    // The deck stands over the aircraft with its full rain at once.
    ASSERT_TRUE(w.rain_deck.has_value());
    EXPECT_FLOAT_EQ(w.rain, 0.6f);
    EXPECT_NEAR(w.rain_here, 0.6f, 1e-6);
    // x is 0.027, so the glass starts at 0.027 / (0.027 + 0.00333), about 0.89 wet, instead of
    // having to build up from dry.
    double x = 0.045 * 0.6;
    EXPECT_NEAR(w.windscreen.wetness, x / (x + 1.0 / 300), 1e-6);
    // Radius clamped to 12 km; squall line sets the wind from its bearing.
    ASSERT_EQ(w.cells.size(), 2u);
    EXPECT_FLOAT_EQ(w.cells[0].radius, 12);
    // -90 wraps to 270. The speed is 8 because no wind option was given; without a squall line it
    // would stay at the default 4.
    EXPECT_EQ(w.wind_from, 270);
    EXPECT_EQ(w.wind_speed, 8);

    Weather plain;
    start_up(plain, StartOptions{}, kStart);
    EXPECT_FLOAT_EQ(plain.cloud_cover, 0.5f);
    EXPECT_FALSE(plain.rain_deck.has_value());
    EXPECT_EQ(plain.windscreen.wetness, 0.0f);
    EXPECT_EQ(plain.wind_from, 248);
}

// NaN fails every ordered comparison, so a clamp alone could let it through into the record; such
// options must be dropped. One NaN in the wind pair is enough to discard the speed.
TEST(WeatherStart, NonFiniteOptionsChangeNothing) {
    Weather w;
    StartOptions o;
    o.clouds = std::nanf("");
    o.haze = std::nanf("");
    o.rain = std::nanf("");
    o.wind = std::pair{std::nan(""), 90.0};
    start_up(w, o, kStart);
    EXPECT_FLOAT_EQ(w.cloud_cover, 0.5f);
    EXPECT_FLOAT_EQ(w.haze, 1.0f);
    EXPECT_FALSE(w.rain_target.has_value());
    EXPECT_EQ(w.wind_speed, 4.0);
}

TEST(WeatherStart, SameSettingsGiveIdenticalCells) {
    auto run = [] {
        Weather w;
        StartOptions o;
        o.weather_word = "storm";
        o.squall_at.push_back({80, 300, 150});
        start_up(w, o, kStart);
        pick_storm_cells(w, kStart);
        return w.storm_cells;
    };
    auto a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    // The storm word places five cells and the option one line; more than six shows that
    // procedural cells are compared as well.
    ASSERT_GT(a.size(), 6u);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(StormCell)), 0);
}

TEST(WeatherWind, ProfileAndDirection) {
    Weather w;
    w.gustiness = 0;
    w.wind_speed = 10;
    w.wind_from = 248;
    LocalFrame f = local_frame(kStart);
    struct Case { double h, factor; };
    // Speed follows (h / 10)^(1/7). Heights under 2 m count as 2, giving 0.2^(1/7), about 0.795,
    // and the factor stops at 2, which is reached at 10 * 2^7 = 1280 m.
    for (Case c : {Case{0, std::pow(0.2, 1.0 / 7)}, Case{-5, std::pow(0.2, 1.0 / 7)}, Case{10, 1}, Case{1280, 2},
                   Case{5000, 2}}) {
        Vec3 v = wind_at(w, kStart, c.h, 12.3);
        EXPECT_NEAR(length(v), 10 * c.factor, 1e-9) << c.h;
    }
    EXPECT_NEAR(std::pow(0.2, 1.0 / 7), 0.7946, 1e-4);
    Vec3 v = wind_at(w, kStart, 10, 0);
    double toward = std::atan2(dot(v, f.east), dot(v, f.north)) * 180 / 3.14159265358979323846;
    // Wind from 248 blows toward 248 - 180 = 68.
    EXPECT_NEAR(toward, 68, 1e-9);
    EXPECT_NEAR(dot(v, f.up), 0, 1e-9);
}

TEST(WeatherWind, GustsDependOnHeightNotPlace) {
    Weather w;
    w.wind_speed = 10;
    w.gustiness = 0.5;
    Weather calm = w;
    calm.gustiness = 0;
    auto gust = [&](Vec3 p, double h, double t) { return wind_at(w, p, h, t) - wind_at(calm, p, h, t); };
    double t = 7.7;
    double g30 = length(gust(kStart, 30, t));
    EXPECT_GT(g30, 0);
    // The gust grows as h / 30 up to 30 m with a floor of 0.2: 3 m would give 0.1 but is held at
    // 0.2, while 15 m gives 0.5.
    EXPECT_NEAR(length(gust(kStart, 3, t)), 0.2 * g30, 1e-9);
    EXPECT_NEAR(length(gust(kStart, 15, t)), 0.5 * g30, 1e-9);
    EXPECT_NEAR(length(gust(kStart, 300, t)), g30, 1e-9);
    // The same gust strength everywhere at one moment.
    EXPECT_NEAR(length(gust(vz::geo::ecef_deg(-20, 100, 0), 30, t)), g30, 1e-9);
}

TEST(WeatherDeck, AreaAndRainByHeight) {
    Weather w;
    w.rain = 0.5f;
    w.rain_deck = normalise(kStart) * 6371.0;
    EXPECT_NEAR(deck_base(w), 775, 1e-3);
    Vec3 ground = normalise(kStart) * earth_radius_m;
    EXPECT_DOUBLE_EQ(deck_area(w, ground), 1.0);
    EXPECT_NEAR(deck_rain_at(w, ground), 0.5, 1e-6);
    // Half the rain at the top of the deck, none above it.
    Vec3 top = normalise(kStart) * (earth_radius_m + 3375);
    EXPECT_EQ(deck_rain_at(w, top), 0.0);
    Vec3 above = normalise(kStart) * (earth_radius_m + 4000);
    EXPECT_EQ(deck_rain_at(w, above), 0.0);
    // 60 km away nothing rains.
    Vec3 far = point_at(kStart, 60, 10) * earth_radius_m;
    EXPECT_EQ(deck_area(w, far), 0.0);
    EXPECT_EQ(deck_rain_at(w, far), 0.0);
    // Ground offset raises the deck.
    w.ground_offset = 200;
    EXPECT_NEAR(deck_base(w), 975, 1e-3);
    // No rain: no deck.
    w.rain = 0;
    EXPECT_EQ(deck_area(w, ground), 0.0);
}

TEST(WeatherDeck, EasingPlacesMovesAndFades) {
    Weather w;
    w.rain_target = 0.7f;
    w.rain_at = std::pair{20.0, 90.0};
    // With a step of 0 nothing can ease, yet the first deck appears at full rain. The requested
    // place is used once and then cleared, so later frames don't place the deck there again.
    ease_toward_targets(w, 0, kStart, false, 0);
    ASSERT_TRUE(w.rain_deck);
    EXPECT_FLOAT_EQ(w.rain, 0.7f);
    EXPECT_FALSE(w.rain_at);
    double ang = std::acos(dot(normalise(*w.rain_deck), normalise(kStart)));
    EXPECT_NEAR(ang * 6371.0, 20, 1e-6);

    // The ground offset is taken at once, then eased over 90 s.
    ease_toward_targets(w, 1, kStart, true, 300);
    EXPECT_EQ(*w.ground_offset, 300);
    ease_toward_targets(w, 45, kStart, true, 500);
    // 45 of 90 s covers half the gap: 300 + 0.5 * 200 = 400.
    EXPECT_NEAR(*w.ground_offset, 400, 1e-9);

    // No rain wanted: it fades with the easing time and the deck goes below 0.003.
    w.rain_target.reset();
    for (int i = 0; i < 200 && w.rain_deck; ++i) ease_toward_targets(w, 1, kStart, false, 0);
    EXPECT_FALSE(w.rain_deck);
    EXPECT_EQ(w.rain, 0.0f);

    // A radar target far away: the deck fades where it is; then it is placed at the target.
    Weather r;
    r.rain_target = 0.5f;
    ease_toward_targets(r, 0, kStart, false, 0);
    Vec3 target = point_at(kStart, 100, 0) * 6371.0;
    r.deck_target = target;
    for (int i = 0; i < 300 && r.rain_deck && length(*r.rain_deck - target) > 1; ++i) ease_toward_targets(r, 1, kStart, false, 0);
    ease_toward_targets(r, 1, kStart, false, 0);
    ASSERT_TRUE(r.rain_deck);
    EXPECT_NEAR(length(*r.rain_deck - target), 0, 1e-9);
    // A near target is approached with a 50 s fraction.
    Vec3 near = point_at(kStart, 110, 0) * 6371.0;
    r.deck_target = near;
    Vec3 before = *r.rain_deck;
    ease_toward_targets(r, 5, kStart, false, 0);
    // 5 s of 50 is a tenth, so the deck covers about 1 km of the 10 km gap.
    EXPECT_NEAR(length(*r.rain_deck - before), 0.1 * length(near - before), 1e-6);
}

TEST(WeatherDeck, ChangedTargetReplacesADeckTheAircraftLeft) {
    Weather w;
    w.rain_target = 0.4f;
    w.rain_at = std::pair{80.0, 0.0};
    ease_toward_targets(w, 0, kStart, false, 0);
    Vec3 first = *w.rain_deck;
    w.rain_target = 0.6f;
    // rain_at was consumed above, so the changed amount has no place of its own. The jump of about
    // 80 km in 0.1 s shows a fresh placement, not easing.
    ease_toward_targets(w, 0.1, kStart, false, 0);
    // Now over the aircraft.
    EXPECT_GT(length(first - *w.rain_deck), 50);
    EXPECT_NEAR(length(*w.rain_deck - normalise(kStart) * 6371.0), 0, 1e-9);
}

// The panel, the live readers and the copilot all go through this one pair.
TEST(WeatherHaze, VisibilityAndHazeAreOneRelationBothWays) {
    // Higher haze means shorter sight. The distances are rounded to one decimal, hence the 0.05
    // tolerance, while the round trip must return the same haze to 1e-9.
    const std::pair<double, double> cases[] = {{40.0, 11.2}, {0.2, 256.7}, {1.0, 178.2}};
    for (auto [haze, km] : cases) {
        EXPECT_NEAR(visibility_km(haze), km, 0.05) << haze;
        EXPECT_NEAR(haze_for_visibility(visibility_km(haze)), haze, 1e-9) << haze;
    }
    EXPECT_NEAR(haze_for_visibility(15.0), 29.4, 0.05);
}
