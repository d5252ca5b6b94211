// The flight model: atmosphere, type records, trimming, the step in closed-loop runs, contacts
// and damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "aircraft/types.h"
#include "core/geo.h"
#include "core/lang.h"
#include "flight_pilot.h"
#include "hangar/load.h"
#include "plane/plane.h"
#include "test_env.h"
#include "test_paths.h"

namespace vz {
namespace {

using namespace plane;
using namespace test_pilot;

// A world with a tree standing at one place, ground at sea level.
class TreeWorld : public World {
public:
    TreeHit tree;
    std::optional<GroundSample> terrain_height(double, double) const override { return GroundSample{0, false}; }
    void trees_within(V3 p, double r, std::vector<TreeHit>& out) const override {
        if (length(tree.base - p) < r) out.push_back(tree);
    }
};

// Terrain and a photographed surface as the test gives them; the hint each photo query got.
class PhotoWorld : public World {
public:
    std::optional<GroundSample> terrain;
    bool photoreal = false;
    std::optional<double> photo;
    mutable std::optional<std::optional<double>> hint;  // the last query's hint, if one was asked
    std::optional<GroundSample> terrain_height(double, double) const override { return terrain; }
    bool has_photoreal() const override { return photoreal; }
    std::optional<double> photoreal_height(double, double, bool use_hint, double h) const override {
        hint = use_hint ? std::optional<double>(h) : std::nullopt;
        return photo;
    }
};

// --- Atmosphere ---

TEST(Atmosphere, StandardValues) {
    struct Case {
        double h, temperature, density;
    } cases[] = {{0, 288.15, 1.225}, {11000, 216.65, 0.3639}, {-1000, 291.4, 1.225 * std::pow(1 + 2.25577e-5 * 500, 4.2559)}};
    for (auto c : cases) {
        Atmosphere a = standard_atmosphere(c.h);
        EXPECT_NEAR(a.temperature, c.temperature, 1e-6 + 0.01 * (c.h < 0)) << c.h;
        EXPECT_NEAR(a.density, c.density, 2e-4) << c.h;
    }
    // Above the tropopause the temperature holds and the density falls exponentially.
    Atmosphere hi = standard_atmosphere(17341.6);
    EXPECT_DOUBLE_EQ(hi.temperature, 216.65);
    EXPECT_NEAR(hi.density / standard_atmosphere(11000).density, std::exp(-1.0), 1e-9);
    EXPECT_NEAR(standard_atmosphere(0).sound_speed, std::sqrt(401.87 * 288.15), 1e-9);
}

// --- Type records ---

TEST(AircraftRegistry, BuiltInOrderTablesAndAliases) {
    auto all = aircraft::all_specs();
    ASSERT_GE(all.size(), 9u);
    const char* order[] = {"c172", "dr400", "747", "fa18", "f4", "f22", "starship", "concorde", "sr71"};
    const std::size_t contacts[] = {14, 14, 22, 18, 18, 18, 5, 21, 19};
    const std::size_t legs[] = {3, 3, 5, 3, 3, 3, 0, 3, 3};
    for (int i = 0; i < 9; ++i) {
        const aircraft::Spec& s = *all[i];
        EXPECT_EQ(s.aliases.front(), order[i]);
        EXPECT_EQ(s.contact_points.size(), contacts[i]) << s.name;
        EXPECT_EQ(s.gear_legs.size(), legs[i]) << s.name;
        EXPECT_EQ(s.hull_points.size(), i == 8 ? 3u : 4u) << s.name;
        EXPECT_EQ(s.damage_zones.size(), 7u);
        EXPECT_EQ(s.flap_limit_speeds.size(), s.flap_detents.size()) << s.name;
        EXPECT_NE(s.wing_station, nullptr);
        EXPECT_NE(s.body_profile, nullptr);
        EXPECT_NE(s.build, nullptr) << s.name;  // in code or from an embedded file
        for (const auto& cp : s.contact_points)
            if (cp.kind == 2) {
                EXPECT_EQ(cp.side, cp.pos[0] < 0 ? 0u : 1u) << s.name;
            }
    }
    struct Case {
        const char* query;
        const char* name;
    } cases[] = {{"HORNET", "F/A-18C Hornet"}, {"F/A-18", "F/A-18C Hornet"}, {"hornet", "F/A-18C Hornet"},
                 {"f-18", nullptr},           {"Jumbo", "Boeing 747-400"},  {"CESSNA", "Cessna 172RG"}, {"", nullptr}};
    for (auto c : cases) {
        const aircraft::Spec* s = aircraft::find_spec(c.query);
        if (!c.name)
            EXPECT_EQ(s, nullptr) << c.query;
        else {
            ASSERT_NE(s, nullptr) << c.query;
            EXPECT_EQ(s->name, c.name);
        }
    }
    const aircraft::Spec& c172 = type("c172");
    EXPECT_FLOAT_EQ(c172.semispan / 5.5f, 1.0f);
    EXPECT_DOUBLE_EQ(std::cbrt(1100 / c172.reference_mass), 1.0);
    EXPECT_NEAR(type("sr71").drag_chute->tear_eas, 108.0336, 1e-3);
    EXPECT_NEAR(c172.flap_limit_speeds[1], 110 * kt, 1e-12);
}

// Each built-in type loaded as the menu loads it by default (its reference payload), from a
// nearly empty tank to a full one, stands inside its own loading envelope: the limits taken
// from the published envelopes agree with the types' own balance.
TEST(AircraftRegistry, TheReferenceLoadingStaysInsideEachTypesCgLimits) {
    for (const aircraft::Spec& spec : aircraft::builtin_specs()) {
        EXPECT_LT(spec.cg_forward, spec.cg_aft) << spec.name;
        plane::AircraftState a = plane::new_aircraft_state(spec, 0, 0, 1000, 0, 60);
        a.payload = spec.reference_payload;
        const double capacity = spec.rocket() ? spec.rocket()->stages[0].fuel_capacity : spec.fuel_capacity;
        for (double fraction : {0.05, 0.5, 1.0}) {
            a.fuel = fraction * capacity;
            const double cg = plane::cg_percent_mac(a);
            EXPECT_GE(cg, spec.cg_forward) << spec.name << " with " << fraction * 100 << "% fuel";
            EXPECT_LE(cg, spec.cg_aft) << spec.name << " with " << fraction * 100 << "% fuel";
        }
    }
}

TEST(AircraftGeometry, WorkedStationsAndProfiles) {
    using namespace aircraft;
    struct Wing {
        WingStationFn fn;
        float s;
        F3 le;
        float chord, thickness;
    } wings[] = {
        {&c172::wing_station, 0, {0, 0.7f, -0.97f}, 1.65f, 1},
        {&c172::wing_station, 4, {4, 0.8208f, -0.7242f}, 1.4042f, 1},
        {&c172::wing_station, 5.5f, {5.5f, 0.8161f, -0.125f}, 0.805f, 0},
        {&dr400::wing_station, 3.0f, {2.9675f, -0.4009f, -0.9747f}, 1.4739f, 0.9367f},
        {&dr400::wing_station, 4.44f, {4.363f, -0.0457f, -0.5375f}, 0.6325f, 0},
        {&b747::wing_station, 13.4f, {13.4f, -0.2259f, -1.3996f}, 8.9506f, 0.694f},
        {&b747::wing_station, 33, {33, 1.3453f, 15.578f}, 3.341f, 0.597f},
        {&b747::wing_station, -1, {0, -1.3106f, -13.54f}, 16.87f, 1},
    };
    for (const auto& w : wings) {
        WingStation st = w.fn(w.s);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(st.leading_edge[i], w.le[i], 6e-4) << w.s;
        EXPECT_NEAR(st.chord, w.chord, 6e-4) << w.s;
        EXPECT_NEAR(st.thickness_scale, w.thickness, 6e-4) << w.s;
    }
    EXPECT_EQ(dr400::body_wing_station(2.0f).leading_edge[2], dr400::wing_station(2.0f).leading_edge[2] + 0.55f);

    struct Profile {
        BodyProfileFn fn;
        float z;
        BodyProfile p;
    } profiles[] = {
        {&c172::body_profile, 0, {0.64f, -0.04f, -0.73f}},
        {&b747::body_profile, -40, {0.36f, 0.3f, 0.24f}},
        {&b747::body_profile, 40, {3.82f, 3.8f, 3.79f}},
        {&f4::body_profile, -20, {-0.33f, -0.33f, -0.33f}},
        {&fa18::body_profile, 2.0f, {0.60f, -0.12f, -0.74f}},  // the section 2 m aft
        {&fa18::body_profile, -8.9f, {-0.03f, -0.03f, -0.03f}},  // the nose tip
        {&sr71::body_profile, -20, {-0.1f, -0.1f, -0.1f}},
        {&starship::body_profile, -73, {0, 0, 0}},
        {&starship::body_profile, 48.5f, {0, 0, 0}},
        {&starship::body_profile, -55, {4.5f, 0, -4.5f}},
    };
    for (const auto& p : profiles) {
        BodyProfile b = p.fn(p.z);
        EXPECT_NEAR(b.top, p.p.top, 1e-5) << p.z;
        EXPECT_NEAR(b.middle, p.p.middle, 1e-5) << p.z;
        EXPECT_NEAR(b.bottom, p.p.bottom, 1e-5) << p.z;
    }
    EXPECT_NEAR(f4::body_profile(3.875f).bottom, -0.35f, 1e-5);
    EXPECT_FLOAT_EQ(concorde::leading_edge_law(0.9f), 19.8f);
    EXPECT_FLOAT_EQ(concorde::leading_edge_law(12.8f), -16.8f);
    // Monotone sections: no overshoot between rows, flat runs stay flat.
    for (float z = -1.35f; z <= -0.97f; z += 0.01f) EXPECT_LE(c172::section_at(2, z), 0.655f + 1e-6f);
    for (float st = 14; st <= 44; st += 0.5f) EXPECT_FLOAT_EQ(b747::section_at(1, st), 3.25f);
}

// --- Trimming and steady flight ---

TEST(FlightTrim, LightSingleHoldsTrimmedCruiseFor60s) {
    const aircraft::Spec& c172 = type("c172");
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 1500, 1.0, 55);
    EXPECT_NEAR(s.trim_alpha, 0.0333, 0.0005);
    EXPECT_NEAR(s.throttle_lever, 0.62, 0.03);
    EXPECT_EQ(s.gear, 0.0);  // retractable: starts with the gear up
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = s.throttle_lever;
    for (int i = 0; i < 60 * 180; ++i) ASSERT_FALSE(aircraft_step(s, kDt, in, world));
    EXPECT_NEAR(altitude_of(s), 1500, 30);
    EXPECT_NEAR(airspeed(s), 55, 2);
    EXPECT_TRUE(s.messages.empty());
}

// The light single with a retractable gear, whose drag the trim counts while it is down.
const aircraft::Spec& light_single_retractable() {
    static const aircraft::Spec rg = [] {
        aircraft::Spec s = type("c172");
        s.name += " with a retractable gear";
        s.gear_rate = 0.166667;
        s.cd_gear = 0.009;
        return s;
    }();
    return rg;
}

// An imported type, loaded from its own folder as the hangar installs it.
const aircraft::Spec& imported_tourer() {
    static test::TempHome home;
    static const aircraft::Spec* spec = [] {
        namespace fs = std::filesystem;
        const fs::path dir = home.root() / "aircraft" / "tourer";
        fs::create_directories(dir.parent_path());
        fs::copy(test::data_dir() / "aircraft" / "tourer", dir, fs::copy_options::recursive);
        home.write(dir / "source.json", R"({"id": "tourer"})");
        auto r = hangar::load_installed_aircraft(dir);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : &type("c172");
    }();
    return *spec;
}

// Placed in the air, a winged type flies on level at its speed with the controls neutral: the
// trim balances the forces the step applies (the thrust along the body axis at the angle of
// attack, the Earth's curve under a level path), not the weight and drag alone. What is left
// is the slow climb of the fuel burnt off.
TEST(FlightTrim, EveryWingedTypeHoldsItsHeightAndSpeedAfterAPlacementInTheAir) {
    struct Case {
        const aircraft::Spec* spec;
        double speed_kt;  // 0: the type's cruise speed
    };
    std::vector<Case> cases;
    for (const aircraft::Spec* spec : aircraft::all_specs())
        if (!spec->is_rocket()) cases.push_back({spec, 0});
    cases.push_back({&type("c172"), 107});
    cases.push_back({&type("dr400"), 107});
    cases.push_back({&type("f22"), 300});
    cases.push_back({&light_single_retractable(), 0});
    cases.push_back({&light_single_retractable(), 107});
    cases.push_back({&imported_tourer(), 0});
    for (const Case& c : cases) {
        const double speed = c.speed_kt > 0 ? c.speed_kt * kt : c.spec->cruise_speed;
        SCOPED_TRACE(fmt::format("{} at {:.0f} kt", c.spec->name, speed / kt));
        AircraftState s = new_aircraft_state(*c.spec, 0, -30 * geo::deg, 1500, 90 * geo::deg, speed);
        FlatWorld world;
        ControlInputs in;
        in.throttle_mode = 1;
        in.throttle = s.throttle_lever;
        double low = 1500, high = 1500, slow = speed, fast = speed;
        for (int i = 0; i < 60 * 180; ++i) {
            ASSERT_FALSE(aircraft_step(s, kDt, in, world));
            low = std::min(low, altitude_of(s)), high = std::max(high, altitude_of(s));
            slow = std::min(slow, airspeed(s)), fast = std::max(fast, airspeed(s));
        }
        EXPECT_GT(low, 1500 - 50 * ft);
        EXPECT_LT(high, 1500 + 50 * ft);
        EXPECT_GT(slow, speed - 3 * kt);
        EXPECT_LT(fast, speed + 3 * kt);
        EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    }
}

// Configured for the approach and re-trimmed on a 3 m/s descent, a winged type holds the
// descent and its speed with the controls neutral.
TEST(FlightTrim, EveryWingedTypeHoldsItsDescentAfterTheApproachRetrim) {
    std::vector<const aircraft::Spec*> specs;
    for (const aircraft::Spec* spec : aircraft::all_specs())
        if (!spec->is_rocket()) specs.push_back(spec);
    specs.push_back(&light_single_retractable());
    specs.push_back(&imported_tourer());
    for (const aircraft::Spec* spec : specs) {
        SCOPED_TRACE(spec->name);
        AircraftState s = new_aircraft_state(*spec, 0.7, 0.5, 600, 0, spec->approach_speed);
        configure_and_trim(s, spec->approach_flap_notch, true, 3.0);
        FlatWorld world;
        ControlInputs in;
        in.throttle_mode = 1;
        in.throttle = s.throttle_lever;
        double sink_off = 0, speed_off = 0;  // the largest departures from the trimmed values
        for (int i = 0; i < 30 * 180; ++i) {
            ASSERT_FALSE(aircraft_step(s, kDt, in, world));
            sink_off = std::max(sink_off, std::abs(vertical_speed(s) + 3.0));
            speed_off = std::max(speed_off, std::abs(airspeed(s) - spec->approach_speed));
        }
        EXPECT_LT(sink_off, 0.5);
        EXPECT_LT(speed_off, 3 * kt);
    }
}

TEST(FlightTrim, EdgeCasesOfNewStates) {
    // At the pole east falls back to the fixed axis and the attitude stays finite.
    AircraftState pole = new_aircraft_state(type("c172"), 1.5707963267948966, 0, 1000, 0, 50);
    EXPECT_TRUE(std::isfinite(pole.attitude.w) && std::isfinite(pole.attitude.x));
    EXPECT_EQ(new_aircraft_state(type("c172"), 0.7, 0.5, 500, 0, 19).throttle_lever, 0.0);
    EXPECT_GT(new_aircraft_state(type("c172"), 0.7, 0.5, 500, 0, 21).throttle_lever, 0.0);
    AircraftState slow = new_aircraft_state(type("c172"), 0.7, 0.5, 500, 0, 0);
    EXPECT_DOUBLE_EQ(slow.trim_alpha, type("c172").max_trim_alpha);
    AircraftState robin = new_aircraft_state(type("dr400"), 0.7, 0.5, 500, 0, 50);
    EXPECT_EQ(robin.gear, 1.0);
    EXPECT_TRUE(robin.gear_down_cmd);
    configure_and_trim(robin, 9, false, 0);  // past the last detent; fixed gear stays down
    EXPECT_EQ(robin.flap_notch, 2);
    EXPECT_DOUBLE_EQ(robin.flaps, 1.0);
    EXPECT_EQ(robin.gear, 1.0);
    // Two states made at the same place draw the same random sequence.
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 500, 0, 50);
    AircraftState b = new_aircraft_state(type("b747"), 0.7, 0.5, 500, 0, 150);
    EXPECT_EQ(a.rng, b.rng);
    EXPECT_EQ(next_uniform(a.rng), next_uniform(b.rng));
}

// Holds an airspeed with the elevator (a simple closed loop) and returns the mean climb rate.
double climb_at(const aircraft::Spec& spec, double speed, double seconds) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, 20, 0, speed);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    SpeedHold hold{speed};
    double sum = 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(seconds * 180); ++i) {
        in.pitch = hold.pitch(s);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
        if (i > 20 * 180) sum += vertical_speed(s), ++n;
    }
    return sum / n;
}

TEST(FlightTrim, LightSinglePerformance) {
    const aircraft::Spec& c172 = type("c172");
    // The steady climb at 40 m/s with full throttle, from the trim balance and in a closed loop.
    AircraftState t = new_aircraft_state(c172, 0.7, 0.5, 0, 0, 40);
    double clo = 0, chi = 10;
    for (int i = 0; i < 40; ++i) {
        double mid = 0.5 * (clo + chi);
        (trim_throttle(t, 40, 0, 0, 0, -mid) < 0.999 ? clo : chi) = mid;
    }
    EXPECT_NEAR(clo, 4.7, 0.2);
    // Flown: the same climb, once the pilot keeps the propeller from rolling it into a bank.
    EXPECT_NEAR(climb_at(c172, 40, 50), clo, 0.25);
    // Top level speed at sea level, gear up: the fastest speed whose trim throttle is still
    // below 1, near the 145 kt the published-figure tests fly.
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 0, 0, 55);
    double lo = 40, hi = 100;
    for (int i = 0; i < 40; ++i) {
        double mid = 0.5 * (lo + hi);
        (trim_throttle(s, mid, 0, 0, 0, 0) < 0.999 ? lo : hi) = mid;
    }
    EXPECT_NEAR(lo / kt, 145, 8);
}

TEST(FlightTrim, LightSingleStallsNear50Knots) {
    // Slow down at idle holding the height with the elevator until the wing stalls.
    const aircraft::Spec& c172 = type("c172");
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 1500, 0, 40);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 0;
    double stall_speed = 0;
    for (int i = 0; i < 90 * 180 && stall_speed == 0; ++i) {
        in.pitch = clamp(-0.3 * vertical_speed(s) - 0.01 * (altitude_of(s) - 1500), -1.0, 1.0);
        aircraft_step(s, kDt, in, world);
        if (s.stalled) stall_speed = airspeed(s) * std::sqrt(standard_atmosphere(altitude_of(s)).sigma);
    }
    EXPECT_NEAR(stall_speed / kt, 50, 6);
}

TEST(FlightStep, SameInputsGiveTheSameTrajectory) {
    auto run = [] {
        AircraftState s = new_aircraft_state(type("c172"), 0.7, 0.5, 800, 0.3, 50);
        s.turbulence_intensity = {3, 2};
        FlatWorld world;
        ControlInputs in;
        in.throttle_mode = 1;
        in.throttle = 0.7;
        in.roll = 0.2;
        for (int i = 0; i < 10 * 180; ++i) aircraft_step(s, kDt, in, world);
        return s;
    };
    AircraftState a = run(), b = run();
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.attitude.w, b.attitude.w);
    EXPECT_EQ(a.rng, b.rng);
    EXPECT_GT(length(a.gust), 0.0);  // the turbulence did act
}

TEST(FlightStep, TurbulenceAndLimits) {
    AircraftState s = new_aircraft_state(type("c172"), 0.7, 0.5, 800, 0.3, 50);
    std::uint64_t before = s.rng;
    update_turbulence(s, kDt, 50, normalize(s.position));
    EXPECT_EQ(length(s.gust), 0.0);
    EXPECT_EQ(length(s.gust_rates), 0.0);
    std::uint64_t x = before;
    for (int i = 0; i < 30; ++i) next_uniform(x);
    EXPECT_EQ(s.rng, x);  // thirty draws per call
    // The rate limit scales a fast rotation back to 6 rad/s.
    s.body_rates = {10, 0, 0};
    FlatWorld world;
    aircraft_step(s, kDt, ControlInputs{1, s.throttle_lever}, world);
    EXPECT_NEAR(length(s.body_rates), 6.0, 1e-9);
}

// --- Ground, water and trees ---

AircraftState standing(const aircraft::Spec& spec) {
    AircraftState s = spawn_on_ground(spec, 0.7, 0.5, 0, 0.4, 0);
    s.held = false;
    s.age = 2;
    return s;
}

// The nose's direction along the ground.
V3 ahead_on_ground(const AircraftState& s) {
    const V3 up = normalize(s.position);
    V3 fwd = rotate(s.attitude, V3{0, 0, -1});
    return normalize(fwd - up * dot(fwd, up));
}

// Height of a gear leg's wheel point above the flat ground at sea level.
double wheel_height(const AircraftState& s, int leg) {
    const auto& p = s.spec->gear_legs[leg].pos;
    return length(s.position + rotate(s.attitude, V3{p[0], p[1], p[2]})) - earth_radius;
}

// The ground under a point: the terrain, where the photographed tiles are loaded their surface
// (asked with the terrain as the hint), kept at the water line at sea.
TEST(FlightContact, TheGroundIsTheTerrainOrThePhotographedSurface) {
    struct Case {
        const char* what;
        std::optional<GroundSample> terrain;
        bool photoreal;
        std::optional<double> photo;
        std::optional<double> height;
        bool water;
    };
    const Case cases[] = {
        {"nothing known", std::nullopt, false, std::nullopt, std::nullopt, false},
        {"terrain, no tiles loaded", GroundSample{120, false}, false, 99.0, 120.0, false},
        {"the tiles' surface over the terrain", GroundSample{120, false}, true, 99.0, 99.0, false},
        {"terrain where the tiles have no surface", GroundSample{120, false}, true, std::nullopt, 120.0, false},
        {"a surface under the sea's water line", GroundSample{0, true}, true, -3.0, 0.0, true},
        {"a surface less than 1.5 m over the sea", GroundSample{0, true}, true, 1.0, 1.0, true},
        {"a surface 1.6 m over the sea is land", GroundSample{0, true}, true, 1.6, 1.6, false},
        {"tiles where there is no terrain", std::nullopt, true, 50.0, 50.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoWorld w;
        w.terrain = c.terrain, w.photoreal = c.photoreal, w.photo = c.photo;
        const auto g = ground_at(w, 0.1, 0.2);
        ASSERT_EQ(g.has_value(), c.height.has_value());
        if (!g) continue;
        EXPECT_EQ(g->height, *c.height);
        EXPECT_EQ(g->water, c.water);
        if (c.photoreal) {
            ASSERT_TRUE(w.hint);
            EXPECT_EQ(*w.hint, c.terrain ? std::optional<double>(c.terrain->height) : std::nullopt);
        }
    }
}

// A built-in type set down on level ground stands level, its lowest wheel on the ground, and on
// a slope takes the slope's pitch; only an imported type rests on the pair of wheels that
// carries it.
TEST(FlightContact, BuiltInTypesStandLevelOrAlongTheSlope) {
    for (const aircraft::Spec* spec : aircraft::all_specs()) {
        if (spec->is_rocket() || spec->imported_source || spec->gear_legs.empty()) continue;
        for (const double slope : {0.0, 0.02}) {
            SCOPED_TRACE(fmt::format("{} on a slope of {}", spec->name, slope));
            const AircraftState s = spawn_on_ground(*spec, 0.7, 0.5, 0, 0.4, slope);
            const V3 nose = rotate(s.attitude, V3{0, 0, -1});
            EXPECT_NEAR(std::asin(dot(nose, normalize(s.position))), slope, 1e-9);
            if (slope != 0) continue;
            double lowest = 1e9;
            for (int leg = 0; leg < static_cast<int>(spec->gear_legs.size()); ++leg) lowest = std::min(lowest, wheel_height(s, leg));
            EXPECT_NEAR(lowest, 0, 1e-4);
        }
    }
}

// The light single (also with a retractable gear) and the tourer, standing on the runway's
// heading of 266 degrees with the brakes off.
std::vector<AircraftState> propeller_singles_on_the_runway() {
    std::vector<AircraftState> out;
    for (const aircraft::Spec* spec : {&type("c172"), &light_single_retractable(), &type("dr400")}) {
        AircraftState s = spawn_on_ground(*spec, 0.7, 0.5, 0, 266 * geo::deg, 0);
        s.held = false;
        s.age = 2;
        out.push_back(s);
    }
    return out;
}

double heading_change(const AircraftState& s, double from) {
    return std::remainder(flight_data(s).heading - from, 360.0);
}

// At idle the propeller's slipstream and torque, on whenever the air flows by at more than
// 2 m/s, are small: with a breeze from ahead or in a sunny day's gusts the aircraft creeps on
// along its heading. (Gusts weathervane the tourer, on its short wheelbase, a few degrees either
// way in four minutes: it is held to the breeze.)
TEST(FlightContact, AtIdleAPropellerTypeCreepsOnAlongItsHeading) {
    struct Air {
        const char* what;
        double gusts;   // m/s
        double breeze;  // m/s, from ahead
    };
    for (const Air air : {Air{"a breeze of 3 m/s from ahead", 0.0, 3.0}, Air{"gusts of 1 m/s", 1.0, 0.0}}) {
        for (AircraftState s : propeller_singles_on_the_runway()) {
            if (air.gusts > 0 && s.spec == &type("dr400")) continue;
            SCOPED_TRACE(fmt::format("{} in {}", s.spec->name, air.what));
            s.turbulence_intensity = {air.gusts, air.gusts};
            s.turbulence_scale = {12, 40};
            s.wind = ahead_on_ground(s) * -air.breeze;
            FlatWorld world;
            ControlInputs in;
            in.throttle_mode = 1;
            for (int i = 0; i < 240 * 180; ++i) aircraft_step(s, kDt, in, world);
            EXPECT_TRUE(s.on_ground);
            EXPECT_GT(length(s.velocity), 0.5) << "it did not creep";
            EXPECT_LT(std::abs(heading_change(s, 266)), 3);
        }
    }
}

// On the take-off roll at full throttle with the rudder neutral the swing is a few degrees at
// most, and the aircraft keeps to the runway's centre line until the rotation speed.
TEST(FlightContact, ANeutralRudderTakeOffRollKeepsToTheCentreLine) {
    for (AircraftState s : propeller_singles_on_the_runway()) {
        SCOPED_TRACE(s.spec->name);
        const V3 start = s.position, across = cross(ahead_on_ground(s), normalize(s.position));
        FlatWorld world;
        ControlInputs in;
        in.throttle_mode = 1;
        in.throttle = 1;
        for (int i = 0; i < 60 * 180 && indicated(s) < 55 * kt; ++i) aircraft_step(s, kDt, in, world);
        EXPECT_GE(indicated(s), 55 * kt);
        EXPECT_TRUE(s.on_ground);
        EXPECT_LT(std::abs(dot(s.position - start, across)), 5);
        EXPECT_LT(std::abs(heading_change(s, 266)), 3);
    }
}

TEST(FlightContact, HardLandingsTearGearAndCrackTheWindshield) {
    // Sink 1 m/s over a leg's limit, and far over it: the result is never milder.
    for (double over : {1.0, 6.0}) {
        const aircraft::Spec& c172 = type("c172");
        AircraftState s = standing(c172);
        s.position += normalize(s.position) * 0.3;
        s.velocity = normalize(s.position) * -(c172.gear_legs[1].sink_rate_limit + over);
        FlatWorld world;
        for (int i = 0; i < 90; ++i) aircraft_step(s, kDt, ControlInputs{}, world);
        std::vector<std::string> want = {"LEFT MAIN GEAR TORN OFF (HARD LANDING)", "WINDSHIELD CRACKED (HARD LANDING)",
                                         "RIGHT MAIN GEAR TORN OFF (HARD LANDING)"};
        for (const auto& w : want)
            EXPECT_NE(std::find(s.messages.begin(), s.messages.end(), w), s.messages.end()) << w << " at +" << over;
        EXPECT_FALSE(s.damage.gear_present[1]);
    }
}

TEST(FlightContact, TyresSkidWhileTheySpinUpAtTouchdownAndRollCleanOnceTheyTurn) {
    const aircraft::Spec& c172 = type("c172");
    FlatWorld world;
    const AircraftState rest = standing(c172);
    const V3 up = normalize(rest.position);
    const V3 fwd = ahead_on_ground(rest);
    struct Case {
        const char* what;
        double drop;      // m above the resting height
        bool wheels_turn;  // the wheels already turn with the ground
        bool skids;
    };
    for (const Case c : {Case{"a touchdown at 30 m/s with still wheels", 0.1, false, true},
                         Case{"a roll at 30 m/s on turning wheels", 0.0, true, false}}) {
        SCOPED_TRACE(c.what);
        AircraftState s = rest;
        s.position += up * c.drop;
        s.velocity = fwd * 30.0 - up * (c.drop > 0 ? 1.0 : 0.0);
        if (c.wheels_turn)
            for (std::size_t i = 0; i < c172.gear_legs.size() && i < 6; ++i) s.wheel_speed[i] = 30.0 / c172.gear_legs[i].wheel_radius;
        float first = 0;
        int last_step = -1;
        for (int i = 0; i < 180; ++i) {
            s.wheel_contacts.clear();
            aircraft_step(s, kDt, ControlInputs{}, world);
            for (const WheelContact& w : s.wheel_contacts) {
                if (first == 0) first = w.skid;
                last_step = i;
                EXPECT_NEAR(w.speed, 30.0, 2.0);
                EXPECT_NEAR(length(w.velocity), w.speed, 1e-3);
                EXPECT_LE(w.skid, 1.0f);
            }
        }
        if (c.skids) {
            EXPECT_GT(first, 0.9f);
            // The skid fades within about half a second of the wheels touching.
            EXPECT_GE(last_step, 5);
            EXPECT_LT(last_step, 130);
        } else {
            EXPECT_EQ(last_step, -1);
        }
    }
}

// Placed in the air 30 ft over the ground at its approach speed, power off, as the copilot
// places it: the light single's retractable gear starts up, so left up the aircraft lands on its
// belly; lowered at once, it locks down in time and the wheels, still in the air, skid as they
// meet the ground. The touring aircraft's fixed gear is down whatever the command, and it lands on it.
TEST(FlightContact, ALowPlacementLandsOnItsWheelsOnlyWithTheGearLowered) {
    const struct {
        const char* type;
        bool lowered, on_wheels;
    } cases[] = {{"c172", true, true}, {"c172", false, false}, {"dr400", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << (c.lowered ? ", gear lowered" : ", gear left up"));
        const aircraft::Spec& spec = type(c.type);
        AircraftState s = new_aircraft_state(spec, 0.7, 0.5, 30 * 0.3048, 0, spec.approach_speed);
        ASSERT_EQ(s.gear, spec.gear_rate > 0 ? 0.0 : 1.0) << "a retractable gear starts up in the air, a fixed one down";
        s.age = 2;
        s.throttle_lever = s.throttle = 0;
        s.gear_down_cmd = c.lowered;
        FlatWorld world;
        std::vector<std::string> messages;
        float first_skid = 0;
        for (int i = 0; i < 12 * 180; ++i) {
            s.wheel_contacts.clear();
            ASSERT_FALSE(aircraft_step(s, kDt, ControlInputs{}, world));
            messages.insert(messages.end(), s.messages.begin(), s.messages.end());
            s.messages.clear();
            if (first_skid == 0 && !s.wheel_contacts.empty()) first_skid = s.wheel_contacts[0].skid;
        }
        if (c.on_wheels) {
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_GT(first_skid, 0.9f);
            EXPECT_TRUE(s.on_ground);
        } else {
            EXPECT_TRUE(s.airframe_contact) << "not on its belly";
            EXPECT_EQ(first_skid, 0.0f);
            EXPECT_FALSE(s.on_ground);
        }
    }
}

TEST(FlightContact, NoseCrashOnLandIsNotWater) {
    const aircraft::Spec& c172 = type("c172");
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 3, 0, 60);
    s.age = 2;
    // Nose down 40 degrees into the ground at 60 m/s.
    s.attitude = normalize(s.attitude * axis_angle(V3{-0.7, 0, 0}));
    s.velocity = rotate(s.attitude, V3{0, 0, -60});
    FlatWorld world;
    std::optional<CrashReport> crash;
    for (int i = 0; i < 180 && !crash; ++i) crash = aircraft_step(s, kDt, ControlInputs{}, world);
    ASSERT_TRUE(crash);
    EXPECT_FALSE(crash->water);
    EXPECT_STRNE(s.crash_cause, "water");
}

TEST(FlightContact, DitchingAndFloating) {
    const aircraft::Spec& c172 = type("c172");
    FlatWorld sea(0, true);
    // A gentle ditching floats and settles; the gear never holds it on water.
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 1.2, 0, 25);
    s.age = 2;
    std::optional<CrashReport> crash;
    for (int i = 0; i < 10 * 180 && !crash; ++i) crash = aircraft_step(s, kDt, ControlInputs{1, 0}, sea);
    EXPECT_FALSE(crash);
    EXPECT_GT(s.water_settle, 0.0);
    EXPECT_FALSE(s.on_ground);
    EXPECT_GT(altitude_of(s), -3.0);
    // Hitting the water fast and steep is a crash on water.
    AircraftState f = new_aircraft_state(c172, 0.7, 0.5, 2, 0, 50);
    f.age = 2;
    f.velocity = f.velocity + normalize(f.position) * -12;
    crash.reset();
    for (int i = 0; i < 180 && !crash; ++i) crash = aircraft_step(f, kDt, ControlInputs{}, sea);
    ASSERT_TRUE(crash);
    EXPECT_TRUE(crash->water);
    EXPECT_STREQ(f.crash_cause, "water");
}

TEST(FlightContact, TreeStrikes) {
    const aircraft::Spec& c172 = type("c172");
    struct Case {
        double speed;
        bool crash;
    } cases[] = {{15, false}, {40, true}};
    for (auto c : cases) {
        AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 2.0, 0, c.speed);
        s.age = 2;
        TreeWorld world;
        V3 up = normalize(s.position);
        V3 ahead = normalize(s.velocity);
        // A stout trunk straight ahead at the height of the nose.
        world.tree.base = (s.position - up * 2.0) + ahead * (c.speed * 0.3);
        world.tree.key = {42, 1, 2, 3};
        world.tree.trunk_radius = 0.5;
        world.tree.trunk_top = 12;
        world.tree.crown_radius = 4;
        world.tree.crown_top = 18;
        std::optional<CrashReport> crash;
        for (int i = 0; i < 180 && !crash; ++i) crash = aircraft_step(s, kDt, ControlInputs{1, 0}, world);
        EXPECT_EQ(crash.has_value(), c.crash) << c.speed;
        if (c.crash) {
            EXPECT_STREQ(s.crash_cause, "tree");
        } else {
            EXPECT_GE(s.tree_strikes, 0.5);
            EXPECT_NE(std::find(s.messages.begin(), s.messages.end(), "WINDSHIELD CRACKED (TREE)"), s.messages.end());
            EXPECT_EQ(s.struck_trees.size(), 1u);  // remembered, not struck again at that level
        }
    }
}

// --- Structure ---

TEST(FlightDamage, WingFailureRules) {
    const aircraft::Spec& c172 = type("c172");
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 1000, 0, 50);
    std::uint64_t rng = s.rng;
    wing_failure(s, 0, 5.46f, 0.5f, 0, true, "OVER G");  // within 0.05 m of the tip: nothing
    EXPECT_EQ(s.rng, rng);
    EXPECT_TRUE(s.messages.empty());
    wing_failure(s, 0, 0.0f, 0.5f, 0, true, "OVER G");  // never at the root
    EXPECT_FLOAT_EQ(s.damage.span[0], 0.3f);
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0], "LEFT WING TORN OFF (OVER G)");
    EXPECT_EQ(s.messages[1], "LEFT FUEL TANK RUPTURED");
    EXPECT_EQ(s.damage.aileron[0], 0.0f);
    EXPECT_EQ(s.detached_parts.size(), 1u);
    // A break that hangs: buckle chance 1 with more than 0.7 m lost.
    wing_failure(s, 1, 3.0f, 0.5f, 1, true, "GROUND");
    EXPECT_TRUE(s.damage.hanging[1].pending);
    EXPECT_EQ(s.messages.back(), "RIGHT WING BUCKLED (GROUND)");
    EXPECT_TRUE(is_wrecked(s));
    // Wing-break plane of a whole wing without tilt or twist: the plane x = s t.
    WingCut cut = wing_break_plane(c172.wing_station, 5.5f, 1, 2.0f, 0, 0, 0.1f, WingCut{});
    EXPECT_FLOAT_EQ(cut.normal[0], 1);
    EXPECT_FLOAT_EQ(cut.offset, 2.0f);
    WingCut left = wing_break_plane(c172.wing_station, 5.5f, 0, 2.0f, 0, 0, 0.1f, WingCut{});
    EXPECT_FLOAT_EQ(left.normal[0], -1);
}

// The airframe's probe list is kept from step to step: after each kind of damage that changes
// it, a step gives what a step with the list made afresh gives, probe for probe and force for
// force (the left wing tip is down in the ground, so the contacts count).
TEST(FlightContact, TheKeptProbeListFollowsTheDamage) {
    const aircraft::Spec& c172 = type("c172");
    FlatWorld world;
    const std::pair<const char*, void (*)(DamageState&)> cases[] = {
        {"right wing shortened", [](DamageState& d) { d.span[1] = 3.0f; }},
        {"propeller gone", [](DamageState& d) { d.propeller = 0; }},
        {"fin bent", [](DamageState& d) { d.fin = 0.5f; }},
        {"right stabiliser gone", [](DamageState& d) { d.stabiliser[1] = 0; }},
        {"tail gone", [](DamageState& d) {
             d.tail_loss = 1;
             d.tail_break.normal = {0, 0, 1};
             d.tail_break.offset = 2.5f;
         }},
        {"left wing hanging", [](DamageState& d) {
             HangingWing& h = d.hanging[0];
             h.pending = 1, h.break_station = 2.5f, h.span_before = d.span[0];
             h.pivot = {-2.5f, 0, 0}, h.axis = {0, 0, 1}, h.angle = 0.3f;
             d.span[0] = 2.5f;
         }},
    };
    for (const auto& [name, hurt] : cases) {
        AircraftState s = standing(c172);
        const V3 at = s.position;
        const Quat banked = normalize(s.attitude * axis_angle(V3{0, 0, 0.45}));
        // Back in place and still before every step, the tip in the ground again.
        auto place = [&](AircraftState& a) {
            a.position = at;
            a.attitude = banked;
            a.velocity = a.body_rates = V3{};
        };
        for (int i = 0; i < 3; ++i) place(s), aircraft_step(s, kDt, ControlInputs{}, world);  // the whole airframe's list
        hurt(s.damage);
        AircraftState fresh = s;
        fresh.contact_probes.clear();
        fresh.contact_probe_source = {};
        bool touched = false;
        for (int i = 0; i < 3; ++i) {
            place(s), place(fresh);
            aircraft_step(s, kDt, ControlInputs{}, world);
            aircraft_step(fresh, kDt, ControlInputs{}, world);
            touched = touched || s.airframe_contact;
        }
        ASSERT_EQ(s.contact_probes.size(), fresh.contact_probes.size()) << name;
        for (std::size_t i = 0; i < s.contact_probes.size(); ++i) {
            const ContactProbe &a = s.contact_probes[i], &b = fresh.contact_probes[i];
            EXPECT_TRUE(a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z && a.kind == b.kind)
                << name << ", probe " << i;
        }
        for (auto [a, b] : {std::pair{s.position, fresh.position}, {s.velocity, fresh.velocity}, {s.body_rates, fresh.body_rates}})
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << name;
        EXPECT_TRUE(touched) << name;
    }
}

// A wing tip that comes down on the ground scrapes that wing by a half for each strike, not
// for every step it stays down; the other wing keeps its paint.
TEST(FlightDamage, WingTipStrikesScrapeTheirWing) {
    const aircraft::Spec& c172 = type("c172");
    FlatWorld world;
    AircraftState s = standing(c172);
    const Quat level = s.attitude;
    const V3 at = s.position;
    // Banked about the body's fore-and-aft axis, back in place and still.
    auto bank = [&](double a) {
        s.attitude = normalize(level * axis_angle(V3{0, 0, a}));
        s.position = at;
        s.velocity = s.body_rates = V3{};
    };
    bank(0.6);  // the left wing down, its tip in the ground
    aircraft_step(s, kDt, ControlInputs{}, world);
    EXPECT_TRUE(s.damage.tip_struck);
    EXPECT_FLOAT_EQ(s.damage.scrapes[2], 0.5f);
    EXPECT_EQ(s.damage.scrapes[3], 0.0f);
    bank(0.6);
    aircraft_step(s, kDt, ControlInputs{}, world);
    EXPECT_NEAR(s.damage.scrapes[2], 0.5f, 0.01f) << "the tip stayed down: no second strike";
    bank(0);
    aircraft_step(s, kDt, ControlInputs{}, world);
    bank(0.6);
    aircraft_step(s, kDt, ControlInputs{}, world);
    EXPECT_NEAR(s.damage.scrapes[2], 1.0f, 0.01f);
    EXPECT_EQ(s.damage.scrapes[3], 0.0f);
}

TEST(FlightDamage, OverGAndFlutterAccumulators) {
    const aircraft::Spec& c172 = type("c172");
    AircraftState s = new_aircraft_state(c172, 0.7, 0.5, 1000, 0, 130);
    // Flutter: far past the never-exceed speed a surface fails and the accumulator restarts.
    FlatWorld world;
    for (int i = 0; i < 10 * 180 && s.messages.empty(); ++i) {
        s.velocity = normalize(s.velocity) * 130;  // held in the overspeed
        aircraft_step(s, kDt, ControlInputs{1, 0.0}, world);
    }
    ASSERT_FALSE(s.messages.empty());
    EXPECT_NE(s.messages.front().find("(FLUTTER)"), std::string::npos);
    EXPECT_NEAR(s.damage.flutter, 0.35f, 0.05f);
    // Over-g: pulling hard past the ultimate load breaks a wing at once.
    AircraftState g = new_aircraft_state(c172, 0.7, 0.5, 1000, 0, 100);
    for (int i = 0; i < 3 * 180 && g.messages.empty(); ++i) aircraft_step(g, kDt, ControlInputs{1, 1.0, 1.0}, world);
    ASSERT_FALSE(g.messages.empty());
    EXPECT_NE(g.messages.front().find("(OVER G)"), std::string::npos) << g.messages.front();
}

TEST(FlightDamage, SurfaceOperationsFailOnce) {
    AircraftState s = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    tail_surface_failure(s, 1, true, "TREE");
    tail_surface_failure(s, 1, true, "TREE");
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], "RIGHT STABILISER TORN OFF (TREE)");
    EXPECT_EQ(s.damage.elevator[1], 0.0f);
    aileron_failure(s, 0, true, "FLUTTER");
    aileron_failure(s, 0, true, "FLUTTER");  // already loose: nothing more
    EXPECT_EQ(s.messages.back(), "LEFT AILERON HINGE BROKEN (FLUTTER)");
    EXPECT_EQ(s.messages.size(), 2u);
    rudder_fin_damage(s, 0.995f, 1, "GROUND");  // less than 0.01: ignored
    EXPECT_EQ(s.messages.size(), 2u);
    engine_pod_strike(s, 1, 1, "GROUND");
    engine_pod_strike(s, 1, 1, "GROUND");  // within 0.4 s: once
    EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), "RIGHT ENGINE POD STRUCK (GROUND)"), 1);
}

// --- Rocket stack and readings ---

TEST(FlightRocket, StackPropertiesAndGroups) {
    const aircraft::Spec& rocket = type("starship");
    const auto& rk = *rocket.rocket();
    auto full = rocket::stack_properties(3.4e6, 0, rk);
    EXPECT_DOUBLE_EQ(full.mass, 275000 + 3.4e6 + 100000 + 1.2e6);
    EXPECT_DOUBLE_EQ(rocket::stack_properties(9e9, 0, rk).mass, full.mass);  // capped at the capacity
    EXPECT_DOUBLE_EQ(rocket::stack_properties(0, 0, rk).mass, 275000 + 100000 + 1.2e6);  // the ship stays full
    EXPECT_EQ(rocket::stack_properties(0, 2, rk).mass, 0.0);
    EXPECT_DOUBLE_EQ(full.roll_inertia, 0.5 * full.mass * 4.5 * 4.5);
    AircraftState s = spawn_on_ground(rocket, 0.5, 0.5, 0, 0, 0);
    EXPECT_TRUE(s.held);
    s.stage = 1;
    EXPECT_STREQ(rocket::engine_group(s)->name, "ALL 6");
    rocket::next_engine_group(s);
    EXPECT_STREQ(rocket::engine_group(s)->name, "SEA LEVEL 3");
    rocket::next_engine_group(s);
    EXPECT_STREQ(rocket::engine_group(s)->name, "ALL 6");
    s.stage = 0;
    s.staging_timer = 0.1;
    EXPECT_STREQ(rocket::engine_group(s)->name, "CENTRE 3");
    rocket::toggle_auto_landing(s);
    rocket::toggle_auto_landing(s);
    EXPECT_FALSE(s.auto_land_armed);
    EXPECT_EQ(s.messages.size(), 2u);
    EXPECT_FALSE(rocket::engine_group(new_aircraft_state(type("c172"), 0, 0, 10, 0, 50)));
}

TEST(FlightRocket, LiftsOffOnFullThrottle) {
    AircraftState s = spawn_on_ground(type("starship"), 0.5, 0.5, 0, 0, 0);
    s.held = false;
    s.age = 2;
    FlatWorld world;
    double h0 = altitude_of(s);
    for (int i = 0; i < 20 * 180; ++i) ASSERT_FALSE(aircraft_step(s, kDt, ControlInputs{1, 1.0}, world));
    EXPECT_GT(altitude_of(s), h0 + 200);
    EXPECT_LT(s.fuel, 3.4e6);
}

TEST(FlightRocket, CentreOfMassIsKeptAndFollowsTheVelocity) {
    const aircraft::Spec& ship = type("starship");
    const auto& rk = *ship.rocket();
    AircraftState s = spawn_on_ground(ship, 0.5, 0.5, 0, 0, 0);
    s.held = false;
    s.age = 2;
    FlatWorld world;
    for (int i = 0; i < 10 * 180; ++i) ASSERT_FALSE(aircraft_step(s, kDt, ControlInputs{1, 1.0}, world));
    ASSERT_FALSE(s.on_ground);
    // The offset is where this step's load puts the centre of mass.
    double z_cm = rocket::stack_properties(s.fuel, s.stage, rk).com_station;
    EXPECT_NEAR(s.com_offset, z_cm, 0.05);
    EXPECT_NE(s.com_offset, 0.0);
    // The centre of mass moves with the velocity, wherever the burn moves it along the stack.
    V3 before = s.position + rotate(s.attitude, V3{0, 0, s.com_offset});
    aircraft_step(s, kDt, ControlInputs{1, 1.0}, world);
    V3 after = s.position + rotate(s.attitude, V3{0, 0, s.com_offset});
    EXPECT_NEAR(length(after - before - s.velocity * kDt), 0, 1e-3);

    // A crash leaves the wreck where the stack was.
    V3 at = s.position;
    s.velocity = s.velocity - normalize(s.position) * 400;
    std::optional<CrashReport> crash;
    for (int i = 0; i < 60 * 180 && !crash; ++i) crash = aircraft_step(s, kDt, ControlInputs{1, 0.0}, world);
    ASSERT_TRUE(crash);
    EXPECT_EQ(s.com_offset, 0.0);
    EXPECT_LT(length(s.position - crash->position), 1.5 * (rk.stages[0].aft_station - rk.stages[1].forward_station));
    EXPECT_LT(length(s.position - at), 400 * 60.0);
}

// Hot staging drops the booster: the ship flies on from where it was on the stack, its
// reference point now its own centre, not 48 m further along.
TEST(FlightRocket, TheShipFliesOnFromWhereItStoodOnTheStack) {
    const aircraft::Spec& rocket = type("starship");
    const auto& rk = *rocket.rocket();
    AircraftState s = new_aircraft_state(rocket, 0.5, 0.5, 3000, 0, 200);
    s.age = 2;
    FlatWorld world;
    s.stage_request = true;
    V3 ship = rocket::station_point(s, rocket::ship_centre(rk));
    int steps = 0;
    for (; steps < 2 * 180 && s.stage == 0; ++steps) {
        ship = rocket::station_point(s, rocket::ship_centre(rk));
        ASSERT_FALSE(aircraft_step(s, kDt, ControlInputs{1, 1.0}, world));
    }
    ASSERT_EQ(s.stage, 1u) << "no separation";
    EXPECT_EQ(s.reference_station, rocket::ship_centre(rk));
    EXPECT_LT(length(s.position - ship), length(s.velocity) * kDt + 0.5) << "the ship moved on by one step only";
    EXPECT_NEAR(length(rocket::station_point(s, rocket::ship_centre(rk)) - s.position), 0, 1e-9);

    // A start as the ship alone has the booster gone as this separation leaves it, but without
    // the separation itself: no booster leaving, no notice.
    EXPECT_EQ(s.detached_parts.size(), 1u);
    EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), "STAGE SEPARATION"), 1);
    AircraftState alone = new_aircraft_state(rocket, 0.5, 0.5, 3000, 0, 200);
    rocket::start_as_ship(alone);
    for (const DamageState* d : {&alone.damage, &alone.damage_prev}) {
        EXPECT_EQ(d->tail_break.flag, s.damage.tail_break.flag);
        EXPECT_EQ(d->tail_break.normal, s.damage.tail_break.normal);
        EXPECT_EQ(d->tail_break.offset, s.damage.tail_break.offset);
        EXPECT_EQ(d->tail_break.raggedness, s.damage.tail_break.raggedness);
    }
    EXPECT_NE(alone.damage.tail_break.flag, 0);
    EXPECT_TRUE(alone.detached_parts.empty());
    EXPECT_TRUE(alone.messages.empty());
}

// With the nose 10 degrees off the flight path (above it, or to its side) and no demand from
// the pilot, the booster and the ship under power turn into the airflow, where holding their
// attitude would leave the angle (or let gravity bend the path further away); the ship without
// power holds its attitude.
TEST(FlightRocket, PoweredStackTurnsItsNoseIntoTheAirflow) {
    const aircraft::Spec& rocket = type("starship");
    FlatWorld world;
    struct Case {
        int stage;
        double throttle;
        bool sideways;
        bool turns;
    } cases[] = {{0, 1.0, false, true}, {0, 1.0, true, true}, {1, 1.0, false, true}, {1, 1.0, true, true},
                 {1, 0.0, false, false}};
    for (const Case& c : cases) {
        const std::string what = fmt::format("stage {} throttle {} {}", c.stage, c.throttle, c.sideways ? "side" : "up");
        AircraftState s = new_aircraft_state(rocket, 0.5, 0.5, 3000, 0, 200);
        s.stage = c.stage;
        s.fuel = rocket.rocket()->stages[c.stage].fuel_capacity;
        s.throttle = s.throttle_lever = c.throttle;
        s.wind = s.gust = {};
        s.body_rates = {};
        s.age = 2;
        V3 up, east, north;
        local_axes(s.position, up, east, north);
        s.velocity = north * 200.0;
        const double tilt = 10 * 3.141592653589793 / 180;
        const V3 nose = north * std::cos(tilt) + (c.sideways ? east : up) * std::sin(tilt);
        const V3 right = normalize(cross(nose, up));
        s.attitude = quat_from_axes(right, cross(right, nose), nose * -1.0);
        auto off_flow = [&] {
            const V3 n = rotate(s.attitude, V3{0, 0, -1});
            return std::acos(clamp(dot(n, normalize(s.velocity - s.wind - s.gust)), -1.0, 1.0));
        };
        ASSERT_NEAR(off_flow(), tilt, 1e-6) << what;
        ControlInputs hold{1, c.throttle};
        for (int i = 0; i < 3 * 180; ++i) ASSERT_FALSE(aircraft_step(s, kDt, hold, world)) << what << " step " << i;
        if (c.turns) EXPECT_LT(off_flow(), 0.65 * tilt) << what;
        else EXPECT_GT(off_flow(), tilt) << what;
    }
}

// The ship alone, level and falling belly first through still air.
AircraftState belly_flop(double sink) {
    const aircraft::Spec& ship = type("starship");
    AircraftState s = new_aircraft_state(ship, 0.5, 0.5, 3000, 0, 10);
    s.stage = 1;
    s.fuel = ship.rocket()->stages[1].fuel_capacity;
    s.throttle = s.throttle_lever = 0;
    V3 up = normalize(s.position), east, north;
    local_axes(s.position, up, east, north);
    s.attitude = quat_from_axes(cross(north, up), up, -north);  // nose north, belly down
    s.velocity = up * -sink;
    s.wind = {};
    s.body_rates = {};
    s.age = 2;
    return s;
}

TEST(FlightRocket, ShipFlapsSteerTheBellyFlop) {
    FlatWorld world;
    // No demand: the flaps trim out the pitching of the falling body, the engines stay idle.
    AircraftState s = belly_flop(80);
    ControlInputs idle{1, 0.0};
    aircraft_step(s, kDt, idle, world);
    EXPECT_GT(std::abs(s.pitch_cmd), 0.01);
    EXPECT_LE(std::abs(s.pitch_cmd), 0.45);
    EXPECT_NEAR(s.roll_cmd, 0, 1e-9);
    for (int i = 0; i < 5 * 180; ++i) aircraft_step(s, kDt, idle, world);
    V3 nose = rotate(s.attitude, V3{0, 0, -1});
    EXPECT_LT(std::abs(dot(nose, normalize(s.position))), std::sin(5 * 3.141592653589793 / 180));
    EXPECT_LT(length(s.body_rates), 0.02);

    // A yaw demand turns the left-right flap difference, within what the fore-aft one leaves.
    AircraftState t = belly_flop(80);
    ControlInputs turn{1, 0.0};
    turn.roll = 1;
    for (int i = 0; i < 90; ++i) aircraft_step(t, kDt, turn, world);
    EXPECT_GT(std::abs(t.roll_cmd), 0.05);
    EXPECT_LE(std::abs(t.roll_cmd), 3.6 * (0.5 - std::abs(t.pitch_cmd)) + 1e-9);
}

// The ship upright, its landing armed by the pilot, coming down with a drift across the ground:
// the landing tilts the thrust against the drift, whichever way it goes, and sets the ship down
// upright on the spot it brakes to.
TEST(FlightRocket, TheArmedLandingTiltsAgainstTheDriftAndSetsTheShipDownUpright) {
    const aircraft::Spec& ship = type("starship");
    FlatWorld world;
    for (const double bearing : {0.0, 90.0, 225.0}) {
        SCOPED_TRACE(fmt::format("drifting toward {} degrees", bearing));
        AircraftState s = new_aircraft_state(ship, 0.5, 0.5, 500, 0, 10);
        s.stage = 1;
        s.reference_station = rocket::ship_centre(*ship.rocket());
        s.fuel = 60000;
        s.throttle = s.throttle_lever = 0;
        V3 up, east, north;
        local_axes(s.position, up, east, north);
        s.attitude = quat_from_axes(east, north * -1.0, up * -1.0);  // nose up
        const double b = bearing * 3.141592653589793 / 180;
        const V3 drift = (north * std::cos(b) + east * std::sin(b)) * 12.0;
        s.velocity = up * -30.0 + drift;
        s.wind = {};
        s.body_rates = {};
        s.age = 2;
        s.auto_land_armed = true;
        std::optional<CrashReport> crash;
        double sink = 0;
        V3 along;  // the ground speed at touchdown
        for (int i = 0; i < 60 * 180 && !crash && !s.on_ground; ++i) {
            sink = -dot(s.velocity, normalize(s.position));
            along = s.velocity - normalize(s.position) * dot(s.velocity, normalize(s.position));
            crash = aircraft_step(s, kDt, ControlInputs{1, 0.0}, world);
        }
        ASSERT_FALSE(crash) << s.crash_cause;
        ASSERT_TRUE(s.on_ground);
        EXPECT_LT(sink, 6);
        EXPECT_LT(length(along), 2) << "the drift was not braked";
        EXPECT_GT(dot(rotate(s.attitude, V3{0, 0, -1}), normalize(s.position)), std::cos(5 * 3.141592653589793 / 180));
        ASSERT_FALSE(aircraft_step(s, kDt, ControlInputs{1, 0.0}, world));  // the step after touchdown sees it
        EXPECT_FALSE(s.auto_land_armed);
        EXPECT_EQ(s.messages.back(), "LANDED");
    }
}

TEST(FlightReadings, DataGaugesAndFailures) {
    // Level flight east at the equator.
    AircraftState s = new_aircraft_state(type("c172"), 0, 0, 1000, 1.5707963267948966, 50);
    FlightData f = flight_data(s);
    EXPECT_NEAR(f.heading, 90, 1e-6);
    EXPECT_NEAR(f.track, 90, 1e-6);
    s.velocity = {};
    f = flight_data(s);
    EXPECT_EQ(f.track, f.heading);
    EXPECT_EQ(f.flight_path_angle, 0);
    s.engine_speed = 0;
    s.position = normalize(s.position) * earth_radius;
    GaugeReadings g = gauge_readings(s);
    EXPECT_NEAR(g.manifold_inhg, 29.92, 1e-9);
    EXPECT_NEAR(g.temperature_gauge, 120, 1e-9);
    s.fail_pitot = s.fail_fuel_leak = true;
    set_language(Language::English);
    FailureIterator it{&s};
    EXPECT_EQ(next_failure_text(it), "Pitot tube blocked (airspeed)");
    EXPECT_EQ(next_failure_text(it), "Fuel leak");
    EXPECT_FALSE(next_failure_text(it));
}

}  // namespace
}  // namespace vz
