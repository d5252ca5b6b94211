// The autopilot: buttons and refusals, setting commands and messages, speed limits, the control
// law's checks and captures, and closed-loop flights with the flight model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "aircraft/aircraft.h"
#include "audio/shared.h"
#include "autopilot.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "plane/plane.h"

namespace vz {
namespace {

using namespace plane;
using autopilot::Autopilot;
using autopilot::AutopilotEvent;
using autopilot::AutopilotInputs;
constexpr double kDt = 1.0 / 180.0;
constexpr double kKt = 0.514444;
constexpr double kDeg = 0.017453292519943295;

const aircraft::Spec& type(std::string_view name) {
    const aircraft::Spec* s = aircraft::find_spec(name);
    EXPECT_NE(s, nullptr) << name;
    return *s;
}

// Over the sea-level world at standard pressure.
AutopilotInputs inputs_for(const AircraftState& a) {
    AutopilotInputs in;
    in.indicated_altitude_ft = altitude_of(a) / 0.3048;
    in.height_above_ground_m = altitude_of(a);
    in.powered = autopilot::powered(a);
    return in;
}

// Banks the aircraft to the right by `deg` degrees about its own fore-aft axis.
void bank(AircraftState& a, double deg) { a.attitude = normalize(a.attitude * axis_angle(V3{0, 0, -deg * kDeg})); }

std::string_view last_text(const Autopilot& ap) { return ap.events.empty() ? std::string_view{} : ap.events.back().text; }

struct English {
    English() { set_language(Language::English); }
    ~English() { set_language(Language::Turkish); }
};

// An aircraft flown by the autopilot over flat sea-level ground.
struct Flight {
    AircraftState a;
    Autopilot ap;
    ControlInputs pilot;
    FlatWorld world;
    std::optional<autopilot::NavStation> nav1;
    double obs = 0;
    double max_bank = 0;

    Flight(std::string_view name, double altitude, double heading_deg, double speed)
        : a(new_aircraft_state(type(name), 0.7, 0.5, altitude, heading_deg * kDeg, speed)) {
        pilot.throttle_mode = 1;
        pilot.throttle = a.throttle_lever;
    }
    AutopilotInputs inputs() const {
        AutopilotInputs in = inputs_for(a);
        in.nav1 = nav1;
        in.obs_deg = obs;
        return in;
    }
    void engage() { ASSERT_TRUE(autopilot::engage(ap, a, inputs())); }
    // Runs the law and the step; stops at a crash or a disengagement.
    void fly(double seconds) {
        int n = static_cast<int>(std::lround(seconds * 180));
        for (int i = 0; i < n; ++i) {
            ControlInputs c = autopilot::control_law(ap, a, pilot, inputs());
            ASSERT_TRUE(ap.engaged) << "let go at step " << i << " reason " << int(ap.events.back().reason);
            ASSERT_FALSE(aircraft_step(a, kDt, c, world)) << "crash at step " << i;
            max_bank = std::max(max_bank, std::abs(flight_data(a).roll));
        }
    }
    double feet() const { return altitude_of(a) / 0.3048; }
    FlightData data() const { return flight_data(a); }
};

double heading_error(double target, double heading) {
    double e = std::fmod(target - heading + 540.0, 360.0) - 180.0;
    return e;
}

// --- Engaging and the buttons ---

TEST(AutopilotEngage, RefusalsComeInOrder) {
    English en;
    struct Case {
        const char* type;
        double altitude;
        bool master;
        double bank;
        const char* text;
    } cases[] = {
        {"starship", 500, false, 0, "This aircraft has no autopilot."},
        {"c172", 8, false, 40, "No electrical power (battery master?)."},
        {"c172", 8, true, 40, "Only in flight."},
        {"c172", 10, true, 40, "Level the wings and the nose first."},
        {"c172", 10, true, 30, nullptr},
    };
    for (const Case& c : cases) {
        AircraftState a = new_aircraft_state(type(c.type), 0.7, 0.5, c.altitude, 0, 50);
        if (!c.master) {
            a.master_switch = false;
            a.bus_volts = 0;
        }
        bank(a, c.bank);
        Autopilot ap;
        bool on = autopilot::engage(ap, a, inputs_for(a));
        ASSERT_EQ(ap.events.size(), 1u) << c.type << " " << c.altitude;
        if (c.text) {
            EXPECT_FALSE(on);
            EXPECT_FALSE(ap.engaged);
            EXPECT_EQ(ap.events[0].kind, AutopilotEvent::Kind::Text);
            EXPECT_EQ(ap.events[0].text, c.text);
        } else {
            EXPECT_TRUE(on);
            EXPECT_EQ(ap.events[0].kind, AutopilotEvent::Kind::Engaged);
        }
    }
    // A stalled aircraft is refused like an unusual attitude.
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 500, 0, 50);
    a.stalled = true;
    Autopilot ap;
    EXPECT_FALSE(autopilot::engage(ap, a, inputs_for(a)));
    EXPECT_EQ(last_text(ap), "Level the wings and the nose first.");
}

TEST(AutopilotEngage, EngageTakesTheCurrentFlightAndToggleLetsGo) {
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    a.velocity += normalize(a.position) * 1.7;  // 335 fpm
    Autopilot ap;
    ap.n_trim = 0.2, ap.lateral_integral = 3, ap.roll_integral = 1, ap.override_time = 0.1;
    ap.vertical_mode = 1, ap.lateral_mode = 4, ap.gs_armed = ap.nav_armed = ap.approach = ap.autothrottle = true;
    AutopilotInputs in = inputs_for(a);
    in.indicated_altitude_ft = 3287;
    autopilot::toggle(ap, a, in);
    EXPECT_TRUE(ap.engaged);
    EXPECT_DOUBLE_EQ(ap.vs_target, 300);
    EXPECT_DOUBLE_EQ(ap.held_altitude, 3287);
    EXPECT_DOUBLE_EQ(ap.at_throttle, a.throttle_lever);
    EXPECT_EQ(ap.n_trim + ap.lateral_integral + ap.roll_integral + ap.override_time, 0);
    EXPECT_FALSE(ap.gs_armed || ap.nav_armed || ap.approach || ap.autothrottle);
    EXPECT_EQ(ap.vertical_mode, 0);
    EXPECT_EQ(ap.lateral_mode, 0);
    EXPECT_EQ(ap.last_lateral_mode, 255);
    // Engaging again does nothing.
    ap.vs_target = 700;
    EXPECT_TRUE(autopilot::engage(ap, a, in));
    EXPECT_EQ(ap.vs_target, 700);
    EXPECT_EQ(ap.events.size(), 1u);

    ap.autothrottle = ap.nav_armed = true;
    autopilot::toggle(ap, a, in);
    EXPECT_FALSE(ap.engaged || ap.autothrottle || ap.nav_armed);
    ASSERT_EQ(ap.events.size(), 2u);
    EXPECT_EQ(ap.events[1].kind, AutopilotEvent::Kind::Disengaged);
    EXPECT_EQ(ap.events[1].reason, 0);
}

TEST(AutopilotButtons, HeadingAltitudeAndVerticalSpeed) {
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    a.velocity -= normalize(a.position) * 2.6;  // -512 fpm
    AutopilotInputs in = inputs_for(a);
    in.indicated_altitude_ft = 3284;
    Autopilot ap;
    autopilot::heading_button(ap, a, in);  // engages, then HDG
    EXPECT_TRUE(ap.engaged);
    EXPECT_EQ(ap.lateral_mode, 1);
    autopilot::heading_button(ap, a, in);
    EXPECT_EQ(ap.lateral_mode, 0);
    // With NAV armed, HDG keeps HDG and drops the arming.
    ap.lateral_mode = 1, ap.nav_armed = true;
    autopilot::heading_button(ap, a, in);
    EXPECT_EQ(ap.lateral_mode, 1);
    EXPECT_FALSE(ap.nav_armed);
    // Out of a glide slope HDG holds the altitude of the moment.
    ap.vertical_mode = 2;
    autopilot::heading_button(ap, a, in);
    EXPECT_EQ(ap.vertical_mode, 1);
    EXPECT_DOUBLE_EQ(ap.held_altitude, 3284);

    ap.vertical_mode = 0;
    autopilot::altitude_hold(ap, a, in);
    EXPECT_EQ(ap.vertical_mode, 1);
    EXPECT_DOUBLE_EQ(ap.held_altitude, 3280);
    autopilot::altitude_hold(ap, a, in);
    EXPECT_EQ(ap.vertical_mode, 0);
    EXPECT_DOUBLE_EQ(ap.vs_target, 0);
    autopilot::vertical_speed_mode(ap, a, in);
    EXPECT_EQ(ap.vertical_mode, 0);
    EXPECT_DOUBLE_EQ(ap.vs_target, -500);

    // A refused engage stops the button.
    Autopilot off;
    in.powered = false;
    autopilot::altitude_hold(off, a, in);
    EXPECT_FALSE(off.engaged);
    EXPECT_EQ(off.vertical_mode, 0);
}

TEST(AutopilotButtons, NavAndApproachNeedTheirStations) {
    English en;
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0.5, 50);
    AutopilotInputs in = inputs_for(a);
    Autopilot ap;
    autopilot::nav_button(ap, a, in);
    EXPECT_EQ(last_text(ap), "Tune a VOR or an ILS on NAV 1 first (Tab, Radio).");
    autopilot::approach_button(ap, a, in);
    EXPECT_EQ(last_text(ap), "Tune a VOR or an ILS on NAV 1 first (Tab, Radio).");
    ap.nav_source_gps = true;
    autopilot::nav_button(ap, a, in);
    EXPECT_EQ(last_text(ap), "No flight plan for the GPS: make one (Tab, Plan), or switch NAV to NAV 1.");
    EXPECT_FALSE(ap.engaged);

    // GPS with a leg: engages and toggles GPS and wings level.
    in.gps_leg = autopilot::GpsLeg{90, 0};
    autopilot::nav_button(ap, a, in);
    EXPECT_TRUE(ap.engaged);
    EXPECT_EQ(ap.lateral_mode, 4);
    EXPECT_EQ(ap.events.back().kind, AutopilotEvent::Kind::Captured);
    EXPECT_EQ(ap.events.back().text, "GPS");
    autopilot::nav_button(ap, a, in);
    EXPECT_EQ(ap.lateral_mode, 0);
    // Switching the source in GPS mode falls back to HDG at the heading.
    autopilot::nav_button(ap, a, in);
    EXPECT_FALSE(autopilot::toggle_nav_source(ap, a, in));
    EXPECT_EQ(ap.lateral_mode, 1);
    EXPECT_DOUBLE_EQ(ap.heading_bug, std::round(flight_data(a).heading));

    // A VOR: APR refuses and changes nothing; NAV arms, and a second NAV cancels.
    in.nav1 = autopilot::NavStation{};
    std::size_t before = ap.events.size();
    autopilot::approach_button(ap, a, in);
    EXPECT_EQ(last_text(ap), "APR needs an ILS on NAV 1.");
    EXPECT_EQ(ap.events.size(), before + 1);
    EXPECT_FALSE(ap.nav_armed);
    EXPECT_EQ(ap.lateral_mode, 1);
    autopilot::nav_button(ap, a, in);
    EXPECT_TRUE(ap.nav_armed);
    EXPECT_FALSE(ap.approach || ap.gs_armed);
    EXPECT_EQ(ap.lateral_mode, 1);
    autopilot::nav_button(ap, a, in);
    EXPECT_FALSE(ap.nav_armed);
    EXPECT_EQ(ap.lateral_mode, 0);

    // An ILS: APR arms with the glide slope; from LOC tracking NAV re-arms in HDG.
    in.nav1->ils = true;
    autopilot::approach_button(ap, a, in);
    EXPECT_TRUE(ap.nav_armed && ap.approach && ap.gs_armed);
    ap.nav_armed = false, ap.lateral_mode = 3, ap.vertical_mode = 2;
    autopilot::approach_button(ap, a, in);  // same kind: cancels
    EXPECT_EQ(ap.lateral_mode, 0);
    EXPECT_EQ(ap.vertical_mode, 1);
    EXPECT_FALSE(ap.nav_armed || ap.approach || ap.gs_armed);
    ap.lateral_mode = 3, ap.approach = true;
    autopilot::nav_button(ap, a, in);  // other kind: back to HDG, armed for NAV
    EXPECT_EQ(ap.lateral_mode, 1);
    EXPECT_TRUE(ap.nav_armed);
    EXPECT_FALSE(ap.approach || ap.gs_armed);
}

TEST(AutopilotButtons, AutothrottleOnJetsOnlyAndWithoutPower) {
    English en;
    AircraftState piston = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    Autopilot ap;
    autopilot::toggle_autothrottle(ap, piston);
    EXPECT_FALSE(ap.autothrottle);
    EXPECT_EQ(last_text(ap), "No autothrottle on this aircraft.");
    EXPECT_EQ(ap.speed_target, 0);

    AircraftState jet = new_aircraft_state(type("fa18"), 0.7, 0.5, 1000, 0, 152);
    jet.master_switch = false, jet.bus_volts = 0;
    Autopilot j;
    autopilot::toggle(j, jet, inputs_for(jet));
    EXPECT_EQ(last_text(j), "No electrical power (battery master?).");
    autopilot::toggle_autothrottle(j, jet);
    EXPECT_TRUE(j.autothrottle);
    EXPECT_FALSE(j.engaged);
    double ias = flight_data(jet).indicated_airspeed_kt;
    EXPECT_DOUBLE_EQ(j.speed_target, std::round(ias / 5) * 5);
    EXPECT_DOUBLE_EQ(j.at_throttle, jet.throttle_lever);
    // A target already set is kept.
    autopilot::toggle_autothrottle(j, jet);
    EXPECT_FALSE(j.autothrottle);
    j.speed_target = 250;
    autopilot::toggle_autothrottle(j, jet);
    EXPECT_EQ(j.speed_target, 250);
}

// --- Commands through the running state ---

struct AutopilotCommand : ::testing::Test {
    English en;
    main::AppState s;
    AutopilotCommand() {
        s.flying = true;
        s.flight.spec = &type("c172");
        s.flight.aircraft = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    }
    const std::string& msg() const { return s.message.text; }
};

TEST_F(AutopilotCommand, SettingCodesClampAndShowTheirValues) {
    s.autopilot.heading_bug = 355;
    main::autopilot_command(s, 7, 10);
    EXPECT_DOUBLE_EQ(s.autopilot.heading_bug, 5);
    EXPECT_EQ(msg(), "HDG 005°");
    main::autopilot_command(s, 7, -10);
    EXPECT_DOUBLE_EQ(s.autopilot.heading_bug, 355);
    main::autopilot_command(s, 8, 0);
    EXPECT_DOUBLE_EQ(s.autopilot.heading_bug, std::fmod(std::round(flight_data(*s.flight.aircraft).heading), 360.0));

    s.autopilot.selected_altitude = 59950;
    main::autopilot_command(s, 9, 100);
    EXPECT_DOUBLE_EQ(s.autopilot.selected_altitude, 60000);
    EXPECT_EQ(msg(), "Selected altitude 60000 ft");
    s.autopilot.selected_altitude = 50;
    main::autopilot_command(s, 9, -100);
    EXPECT_DOUBLE_EQ(s.autopilot.selected_altitude, 0);

    s.autopilot.vs_target = 5950;
    main::autopilot_command(s, 10, 100);
    EXPECT_DOUBLE_EQ(s.autopilot.vs_target, 6000);
    EXPECT_EQ(msg(), "Vertical speed +6000 fpm");
    s.autopilot.vs_target = -5950;
    main::autopilot_command(s, 10, -100);
    EXPECT_DOUBLE_EQ(s.autopilot.vs_target, -6000);
    EXPECT_EQ(msg(), "Vertical speed -6000 fpm");
    // In ALT the same keys move the held altitude by 20 ft a step.
    s.autopilot.vertical_mode = 1;
    s.autopilot.held_altitude = 3000;
    main::autopilot_command(s, 10, 100);
    main::autopilot_command(s, 10, 100);
    main::autopilot_command(s, 10, -100);
    EXPECT_DOUBLE_EQ(s.autopilot.held_altitude, 3020);
    EXPECT_EQ(msg(), "Altitude held 3020 ft");
    EXPECT_DOUBLE_EQ(s.autopilot.vs_target, -6000);

    // The first speed step starts from the airspeed rounded to 5 kt (50 m/s: 97.2 kt -> 95).
    main::autopilot_command(s, 11, 10);
    double ias = flight_data(*s.flight.aircraft).indicated_airspeed_kt;
    EXPECT_DOUBLE_EQ(s.autopilot.speed_target, std::round(ias / 5) * 5 + 10);
    EXPECT_EQ(msg(), fmt::format("Speed {:.0f} kt", s.autopilot.speed_target));
    s.autopilot.speed_target = 65;
    main::autopilot_command(s, 11, -10);
    EXPECT_DOUBLE_EQ(s.autopilot.speed_target, 60);

    s.radios.obs = 2;
    main::autopilot_command(s, 12, -5);
    EXPECT_DOUBLE_EQ(s.radios.obs, 357);
    EXPECT_EQ(msg(), "OBS 357°");

    main::autopilot_command(s, 13, 0);
    EXPECT_TRUE(s.autopilot.nav_source_gps);
    EXPECT_EQ(msg(), "NAV follows the GPS (flight plan)");
    main::autopilot_command(s, 13, 0);
    EXPECT_EQ(msg(), "NAV follows NAV 1 (VOR / ILS)");
    EXPECT_NEAR(s.message.expiry - s.real_clock, 3, 1e-9);
}

TEST_F(AutopilotCommand, ButtonsReportThroughTheDrainAndAreIgnoredOutOfFlight) {
    main::autopilot_command(s, 0, 0);
    EXPECT_TRUE(s.autopilot.engaged);
    EXPECT_TRUE(s.autopilot.events.empty());
    EXPECT_EQ(msg(), "Autopilot on");
    main::autopilot_command(s, 6, 0);
    EXPECT_EQ(msg(), "No autothrottle on this aircraft.");
    EXPECT_NEAR(s.message.expiry - s.real_clock, 5, 1e-9);
    main::autopilot_command(s, 2, 0);
    EXPECT_EQ(msg(), "Tune a VOR or an ILS on NAV 1 first (Tab, Radio).");
    main::autopilot_command(s, 0, 0);
    EXPECT_FALSE(s.autopilot.engaged);
    EXPECT_EQ(msg(), "Autopilot off");

    // Several reports in one frame: the last one shows.
    s.autopilot.events.push_back({AutopilotEvent::Kind::Captured, 0, "ALT"});
    s.autopilot.events.push_back({AutopilotEvent::Kind::Captured, 0, "GS"});
    main::autopilot_messages(s);
    EXPECT_EQ(msg(), "Autopilot: GS captured");
    EXPECT_NEAR(s.message.expiry - s.real_clock, 4, 1e-9);
    s.autopilot.events.push_back({AutopilotEvent::Kind::Captured, 0, "LOC"});
    main::autopilot_messages(s);
    EXPECT_EQ(msg(), "Autopilot: LOC captured");
    EXPECT_TRUE(s.screens.alerts.empty());  // the pilot's own disconnects are no alerts

    s.message.text.clear();
    s.crashed = true;
    main::autopilot_command(s, 0, 0);
    main::autopilot_command(s, 9, 100);
    EXPECT_FALSE(s.autopilot.engaged);
    EXPECT_EQ(s.autopilot.selected_altitude, 0);
    s.crashed = false;
    s.flying = false;
    main::autopilot_command(s, 0, 0);
    EXPECT_FALSE(s.autopilot.engaged);
    EXPECT_TRUE(msg().empty());
    main::autopilot_command(s, 14, 0);  // no window: nothing to do, and no crash
}

// A disconnect the pilot did not ask for is an alert on the flight screen, stamped with the
// clock, and the disconnect tone when there is sound; the message line is left to the rest.
TEST_F(AutopilotCommand, DisconnectsOfTheLawAreAlertsWithTheTone) {
    using audio::EventKind;
    s.audio.shared = std::make_shared<audio::SynthShared>();
    s.real_clock = 250;
    s.message.set("HDG 090°", s.real_clock, 2);
    struct Case {
        std::uint8_t reason;
        Language language;
        const char* text;
    } cases[] = {
        {1, Language::English, "AUTOPILOT OFF: PILOT ON THE CONTROLS"},
        {3, Language::French, "PA DÉSENGAGÉ : DÉCROCHAGE"},
        {4, Language::Turkish, "OTOPİLOT KAPANDI: ELEKTRİK YOK"},
        {6, Language::English, "MINIMUMS: AUTOPILOT OFF, LAND BY HAND"},
    };
    for (const Case& c : cases) {
        set_language(c.language);
        s.screens.alerts.clear();
        s.audio.shared->events.clear();
        s.autopilot.events.push_back({AutopilotEvent::Kind::Disengaged, c.reason, {}});
        main::autopilot_messages(s);
        ASSERT_EQ(s.screens.alerts.size(), 1u) << int(c.reason);
        EXPECT_EQ(s.screens.alerts[0].text, c.text);
        EXPECT_EQ(s.screens.alerts[0].posted, 250);
        ASSERT_EQ(s.audio.shared->events.size(), 1u) << int(c.reason);
        EXPECT_EQ(s.audio.shared->events[0].kind, EventKind::GearClunk);
        EXPECT_FLOAT_EQ(s.audio.shared->events[0].values[0], 0.6f);
        EXPECT_EQ(msg(), "HDG 090°");
    }
    set_language(Language::English);

    // The AP button: the message line, no alert and no tone.
    s.screens.alerts.clear();
    s.audio.shared->events.clear();
    s.autopilot.events.push_back({AutopilotEvent::Kind::Disengaged, 0, {}});
    main::autopilot_messages(s);
    EXPECT_EQ(msg(), "Autopilot off");
    EXPECT_TRUE(s.screens.alerts.empty());
    EXPECT_TRUE(s.audio.shared->events.empty());

    // Without sound the alert still shows.
    s.audio.shared.reset();
    s.autopilot.events.push_back({AutopilotEvent::Kind::Disengaged, 2, {}});
    main::autopilot_messages(s);
    ASSERT_EQ(s.screens.alerts.size(), 1u);
    EXPECT_EQ(s.screens.alerts[0].text, "AUTOPILOT OFF: UNUSUAL ATTITUDE");
}

// --- Speed limits ---

TEST(AutopilotSpeedLimits, LightSingleAndAirlinerNumbers) {
    AircraftState a = new_aircraft_state(type("c172"), 0.7, 0.5, 1000, 0, 50);
    EXPECT_NEAR(autopilot::max_speed_kt(a), 0.95 * 83.9 / kKt, 1e-6);
    // Clean: CLmax 0.25 + 5 x 0.27 = 1.6 at 1100 kg.
    double vs = std::sqrt(2 * 1100 * 9.81 / (1.6 * 16.2 * 1.225)) / kKt;
    EXPECT_NEAR(autopilot::min_speed_kt(a), 1.15 * vs, 1e-6);
    EXPECT_NEAR(autopilot::min_speed_kt(a), 58.3, 0.1);
    struct Case {
        double flaps, limit_kt;
    } cases[] = {{1.0 / 3, 110}, {0.34, 110}, {0.35, 85}, {2.0 / 3, 85}, {1.0, 85}, {0.02, 83.9 / kKt}};
    for (auto c : cases) {
        a.flaps = c.flaps;
        EXPECT_NEAR(autopilot::max_speed_kt(a), 0.95 * c.limit_kt, 1e-3) << c.flaps;
    }
    // Full flaps: CLmax 1.6 + 0.7.
    a.flaps = 1;
    EXPECT_NEAR(autopilot::min_speed_kt(a), 1.15 * std::sqrt(2 * 1100 * 9.81 / (2.3 * 16.2 * 1.225)) / kKt, 1e-6);

    // High and fast, the Mach limit rules.
    AircraftState b = new_aircraft_state(type("b747"), 0.7, 0.5, 10000, 0, 0.85 * std::sqrt(401.87 * 223.15));
    Atmosphere atm = standard_atmosphere(10000);
    double mach_eas = 0.90 * atm.sound_speed * std::sqrt(atm.sigma) / kKt;
    EXPECT_LT(mach_eas, 0.95 * 187.773 / kKt);
    EXPECT_NEAR(autopilot::max_speed_kt(b), mach_eas, 1e-6);
    // Slow, the placard.
    AircraftState c = new_aircraft_state(type("b747"), 0.7, 0.5, 1000, 0, 90);
    EXPECT_NEAR(autopilot::max_speed_kt(c), 0.95 * 187.773 / kKt, 1e-6);
}

// --- The law's checks, limits and captures ---

TEST(AutopilotLaw, StickOverrideNeedsMoreThanAQuarterSecond) {
    English en;
    for (auto [seconds, engaged] : {std::pair{0.2, true}, std::pair{0.3, false}}) {
        Flight f("c172", 1000, 0, 50);
        f.engage();
        f.pilot.pitch = 0.6;
        int steps = static_cast<int>(std::lround(seconds * 180));
        for (int i = 0; i < steps && f.ap.engaged; ++i) {
            ControlInputs c = autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
            if (f.ap.engaged) EXPECT_EQ(c.pitch, 0);
            else EXPECT_EQ(c.pitch, 0.6);  // the pilot's own inputs in the step that lets go
            aircraft_step(f.a, kDt, c, f.world);
        }
        EXPECT_EQ(f.ap.engaged, engaged) << seconds;
        if (!engaged) {
            EXPECT_EQ(f.ap.events.back().kind, AutopilotEvent::Kind::Disengaged);
            EXPECT_EQ(f.ap.events.back().reason, 1);
        }
    }
    // Through the drain the alert reads as the pilot taking over.
    main::AppState s;
    s.autopilot.events.push_back({AutopilotEvent::Kind::Disengaged, 1, {}});
    main::autopilot_messages(s);
    ASSERT_EQ(s.screens.alerts.size(), 1u);
    EXPECT_EQ(s.screens.alerts[0].text, "AUTOPILOT OFF: PILOT ON THE CONTROLS");
}

TEST(AutopilotLaw, LetsGoForPowerGroundStallAttitudeAndMinimums) {
    struct Case {
        const char* what;
        void (*spoil)(AircraftState&, Autopilot&, AutopilotInputs&);
        std::uint8_t reason;
    } cases[] = {
        {"power", [](AircraftState&, Autopilot&, AutopilotInputs& in) { in.powered = false; }, 4},
        {"ground", [](AircraftState& a, Autopilot&, AutopilotInputs&) { a.on_ground = true; }, 5},
        {"stall", [](AircraftState& a, Autopilot&, AutopilotInputs&) { a.stalled = true; }, 3},
        {"bank", [](AircraftState& a, Autopilot&, AutopilotInputs&) { bank(a, 55); }, 2},
        {"minimums", [](AircraftState&, Autopilot& ap, AutopilotInputs& in) {
             ap.vertical_mode = 2;
             in.height_above_ground_m = 55;
         }, 6},
    };
    for (const Case& c : cases) {
        Flight f("c172", 1000, 0, 50);
        f.engage();
        f.ap.autothrottle = f.ap.nav_armed = true;
        AutopilotInputs in = f.inputs();
        c.spoil(f.a, f.ap, in);
        f.pilot.roll = 0.3;
        ControlInputs out = autopilot::control_law(f.ap, f.a, f.pilot, in);
        EXPECT_FALSE(f.ap.engaged || f.ap.autothrottle || f.ap.nav_armed) << c.what;
        EXPECT_EQ(f.ap.events.back().reason, c.reason) << c.what;
        EXPECT_EQ(out.roll, 0.3) << c.what;
    }
}

TEST(AutopilotLaw, BankLimitIsARate3TurnWithin10And25Degrees) {
    EXPECT_NEAR(autopilot::bank_limit_deg(140 * kKt), 21.0, 0.1);
    EXPECT_NEAR(autopilot::bank_limit_deg(140 * kKt), std::atan(140 * kKt * 0.05235987755982989 / 9.81) / kDeg, 1e-9);
    EXPECT_DOUBLE_EQ(autopilot::bank_limit_deg(60 * kKt), 10);
    EXPECT_DOUBLE_EQ(autopilot::bank_limit_deg(300 * kKt), 25);
}

TEST(AutopilotLaw, AltitudeCaptureBandFollowsTheClimbRate) {
    for (auto [above, captured] : {std::pair{140.0, true}, std::pair{160.0, false}}) {
        Flight f("c172", 1000, 0, 50);
        f.a.velocity += normalize(f.a.position) * (1000 * 0.3048 / 60);
        f.engage();
        ASSERT_DOUBLE_EQ(f.ap.vs_target, 1000);
        f.ap.selected_altitude = f.feet() + above;
        f.ap.events.clear();
        autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
        EXPECT_EQ(f.ap.vertical_mode, captured ? 1 : 0) << above;
        if (captured) {
            EXPECT_DOUBLE_EQ(f.ap.held_altitude, f.ap.selected_altitude);
            ASSERT_EQ(f.ap.events.size(), 1u);
            EXPECT_EQ(f.ap.events[0].kind, AutopilotEvent::Kind::Captured);
            EXPECT_EQ(f.ap.events[0].text, "ALT");
        }
    }
    // A selected altitude below a climb is not captured.
    Flight f("c172", 1000, 0, 50);
    f.a.velocity += normalize(f.a.position) * 5.08;
    f.engage();
    f.ap.selected_altitude = f.feet() - 50;
    autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_EQ(f.ap.vertical_mode, 0);
}

TEST(AutopilotLaw, PitchRateDampsTheTrimTarget) {
    // A nose-up pitch rate (positive about the body's right-wing axis) asks for less angle of
    // attack than the same state without it; the trim moves at most 0.1 rad/s. (The touring
    // aircraft: the light single's own pitch damping is enough, so the law adds none to it.)
    Flight calm("dr400", 1500, 0, 55);
    calm.engage();
    Flight kicked = calm;
    kicked.a.body_rates.x += 0.1;
    double before = calm.a.trim_alpha;
    for (int i = 0; i < 18; ++i) {
        autopilot::control_law(calm.ap, calm.a, calm.pilot, calm.inputs());
        autopilot::control_law(kicked.ap, kicked.a, kicked.pilot, kicked.inputs());
    }
    EXPECT_LT(kicked.a.trim_alpha, calm.a.trim_alpha - 0.005);
    EXPECT_GE(kicked.a.trim_alpha, before - 0.1 * 0.1 - 1e-12);
}

TEST(AutopilotLaw, AutothrottleLetsGoOnTheThrottleKeys) {
    English en;
    Flight f("fa18", 3000, 0, 150);
    f.engage();
    autopilot::toggle_autothrottle(f.ap, f.a);
    ASSERT_TRUE(f.ap.autothrottle);
    ControlInputs c = autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_EQ(c.throttle_mode, 1u);
    f.pilot.throttle_mode = 0;
    f.pilot.throttle_rate = 1;
    c = autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_FALSE(f.ap.autothrottle);
    EXPECT_TRUE(f.ap.engaged);
    EXPECT_EQ(last_text(f.ap), "Autothrottle off");
    EXPECT_EQ(c.throttle_mode, 0u);
    EXPECT_EQ(c.throttle_rate, 1);
}

TEST(AutopilotLaw, CourseDeviationAndVorIntercept) {
    autopilot::NavStation vor;
    vor.position = new_aircraft_state(type("c172"), 0.7, 0.5, 0, 0, 0).position;
    V3 up, east, north;
    local_axes(vor.position, up, east, north);
    EXPECT_NEAR(autopilot::course_deviation(vor, 0, vor.position + east * 1000 + north * 5000), 1000, 1e-6);
    EXPECT_NEAR(autopilot::course_deviation(vor, 90, vor.position - north * 1000), 1000, 1e-6);
    EXPECT_NEAR(autopilot::course_deviation(vor, 270, vor.position - north * 1000), -1000, 1e-6);

    // 3 km left of the 090 radial heading 135 in HDG: NAV arms, captures inside
    // max(25 x 50 m/s, 1500 m) and tracks the line.
    Flight f("c172", 1000, 135, 50);
    const double R = earth_radius;
    f.a = new_aircraft_state(type("c172"), 0.7 + 3000 / R, 0.5 + 2000 / (R * std::cos(0.7)), 1000, 135 * kDeg, 50);
    f.nav1 = vor;
    f.obs = 90;
    f.engage();
    f.ap.heading_bug = 135;
    autopilot::heading_button(f.ap, f.a, f.inputs());
    autopilot::nav_button(f.ap, f.a, f.inputs());
    ASSERT_TRUE(f.ap.nav_armed);
    EXPECT_EQ(f.ap.lateral_mode, 1);
    EXPECT_NEAR(autopilot::course_deviation(vor, 90, f.a.position), -3000, 20);
    f.ap.vertical_mode = 1;
    f.ap.held_altitude = f.feet();
    f.fly(5);
    EXPECT_TRUE(f.ap.nav_armed);  // still beyond the capture distance
    bool captured = false;
    for (int s = 0; s < 60 && !captured; ++s) {
        f.fly(1);
        captured = !f.ap.nav_armed;
    }
    ASSERT_TRUE(captured);
    EXPECT_EQ(f.ap.lateral_mode, 2);
    EXPECT_LT(std::abs(autopilot::course_deviation(vor, 90, f.a.position)), 1500);
    f.fly(240);
    EXPECT_NEAR(autopilot::course_deviation(vor, 90, f.a.position), 0, 100);
    EXPECT_NEAR(heading_error(90, f.data().track), 0, 3);
}

TEST(AutopilotLaw, GlideSlopeGeometryAndCapture) {
    autopilot::NavStation ils;
    ils.ils = true;
    ils.course_deg = 0;
    AircraftState ref = new_aircraft_state(type("c172"), 0.7, 0.5, 0, 0, 0);
    V3 up, east, north;
    local_axes(ref.position, up, east, north);
    ils.threshold = ref.position;
    ils.position = ref.position + north * 3000;
    // On the 3 degree path 2 km out, and 30 m above it.
    V3 on_path = ils.threshold - north * 2000 + up * (2000 * 0.05240777928304121);
    EXPECT_NEAR(autopilot::glideslope_deviation(ils, on_path), 0, 0.5);
    EXPECT_NEAR(autopilot::glideslope_deviation(ils, on_path + up * 30), 30, 0.5);

    // Tracking the localizer with the glide slope armed: a needle within 0.3 dot captures it.
    Flight f("c172", 150, 0, 50);
    f.engage();
    f.ap.lateral_mode = 3;
    f.ap.approach = f.ap.gs_armed = true;
    ils.gs_deviation = 0.4;
    f.nav1 = ils;
    autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_EQ(f.ap.vertical_mode, 0);
    f.nav1->gs_deviation = -0.2;
    autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_EQ(f.ap.vertical_mode, 2);
    EXPECT_FALSE(f.ap.gs_armed);
    EXPECT_EQ(f.ap.events.back().text, "GS");
    // The station lost in GS: the altitude of the moment is held.
    f.nav1.reset();
    autopilot::control_law(f.ap, f.a, f.pilot, f.inputs());
    EXPECT_EQ(f.ap.vertical_mode, 1);
    EXPECT_NEAR(f.ap.held_altitude, f.feet(), 1);
}

// --- Closed-loop flights ---

TEST(AutopilotFlight, LightSingleHoldsLevelCruise) {
    Flight f("c172", 1500, 40, 55);
    f.engage();
    double start = f.feet();
    double worst = 0;
    for (int s = 0; s < 60; ++s) {
        f.fly(1);
        worst = std::max(worst, std::abs(f.feet() - start));
    }
    EXPECT_LT(worst, 40);
    EXPECT_LT(std::abs(f.data().roll), 2);
    EXPECT_LT(f.max_bank, 3);
    EXPECT_FALSE(f.ap.low_speed);
}

TEST(AutopilotFlight, LightSingleTurnsToTheHeadingBugBothWays) {
    for (double bug : {130.0, 310.0}) {
        Flight f("c172", 1500, 40, 55);
        f.engage();
        f.ap.heading_bug = bug;
        autopilot::heading_button(f.ap, f.a, f.inputs());
        ASSERT_EQ(f.ap.lateral_mode, 1);
        f.ap.vertical_mode = 1;
        f.ap.held_altitude = f.feet();
        f.fly(10);
        EXPECT_EQ(f.data().roll > 0, bug == 130.0) << "turns the short way";
        f.fly(80);
        EXPECT_NEAR(heading_error(bug, f.data().heading), 0, 1.5) << bug;
        EXPECT_LT(std::abs(f.data().roll), 2) << bug;
        EXPECT_LT(f.max_bank, autopilot::bank_limit_deg(55) + 2) << bug;
        EXPECT_GT(f.max_bank, 12) << bug;  // it did bank toward the limit
        EXPECT_NEAR(f.feet(), f.ap.held_altitude, 30) << bug;
    }
}

TEST(AutopilotFlight, TurnsKeepTheTypesRollRateAndBankLimits) {
    struct Case {
        const char* type;
        double speed, rate_cap;
    } cases[] = {{"c172", 55, 6}, {"fa18", 150, 4}, {"b747", 150, 4}};
    for (const Case& c : cases) {
        Flight f(c.type, 1500, 40, c.speed);
        if (f.a.spec->is_jet()) {
            autopilot::toggle_autothrottle(f.ap, f.a);
            f.ap.speed_target = std::round(f.data().indicated_airspeed_kt);
        }
        f.engage();
        f.ap.autothrottle = f.a.spec->is_jet();
        f.ap.heading_bug = 130;
        autopilot::heading_button(f.ap, f.a, f.inputs());
        autopilot::altitude_hold(f.ap, f.a, f.inputs());
        double peak_rate = 0;
        for (int i = 0; i < 10 * 180; ++i) {
            f.fly(kDt);
            peak_rate = std::max(peak_rate, -f.a.body_rates.z / kDeg);
        }
        EXPECT_LT(peak_rate, c.rate_cap + 0.3) << c.type;
        EXPECT_GT(peak_rate, c.rate_cap - 0.5) << c.type;
        f.fly(110);
        EXPECT_LT(f.max_bank, autopilot::bank_limit_deg(c.speed) + 1.5) << c.type;
        EXPECT_NEAR(heading_error(130, f.data().heading), 0, 2) << c.type;
        EXPECT_NEAR(f.feet(), f.ap.held_altitude, 50) << c.type;
    }
}

TEST(AutopilotFlight, LightSingleClimbsAndCapturesTheSelectedAltitude) {
    Flight f("c172", 1000, 0, 55);
    f.pilot.throttle = 1;
    f.engage();
    f.ap.vs_target = 500;
    double start = f.feet();
    f.ap.selected_altitude = std::round(start / 100) * 100 + 1000;
    f.fly(60);
    EXPECT_EQ(f.ap.vertical_mode, 0);
    EXPECT_NEAR(f.data().vertical_speed_fpm, 500, 100);
    f.fly(120);
    EXPECT_EQ(f.ap.vertical_mode, 1);
    EXPECT_NEAR(f.feet(), f.ap.selected_altitude, 50);
    EXPECT_NEAR(f.data().vertical_speed_fpm, 0, 100);
}

TEST(AutopilotFlight, LowSpeedProtectionTradesHeightForSpeed) {
    // Idle power and a climb asked for: the law gives up height instead of stalling.
    Flight f("c172", 1500, 0, 40);
    f.pilot.throttle = 0;
    f.engage();
    f.ap.vs_target = 500;
    bool protected_once = false;
    for (int s = 0; s < 60; ++s) {
        f.fly(1);
        protected_once = protected_once || f.ap.low_speed;
    }
    EXPECT_TRUE(protected_once);
    EXPECT_GT(f.data().indicated_airspeed_kt, autopilot::min_speed_kt(f.a) - 8);
    EXPECT_LT(f.data().vertical_speed_fpm, 0);
}

TEST(AutopilotFlight, JetAutothrottleHoldsTheSpeedTarget) {
    Flight f("fa18", 4000, 0, 180);
    f.engage();
    autopilot::altitude_hold(f.ap, f.a, f.inputs());
    autopilot::toggle_autothrottle(f.ap, f.a);
    ASSERT_TRUE(f.ap.autothrottle);
    double target = f.ap.speed_target + 30;
    f.ap.speed_target = target;
    f.fly(120);
    EXPECT_NEAR(f.data().indicated_airspeed_kt, target, 1.5);
    EXPECT_NEAR(f.feet(), f.ap.held_altitude, 100);
    EXPECT_TRUE(f.ap.autothrottle);
}

}  // namespace
}  // namespace vz
