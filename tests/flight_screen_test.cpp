// The flight screen's texts: the status box, the warnings and damage lines, the info box, the
// notices, the warning cues behind them, and what a GUI frame draws in each state and language.
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "core/lang.h"
#include "damage.h"
#include "gui/gui.h"
#include "i18n.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/flight_screen.h"
#include "main/screens/pause_screen.h"
#include "fake_service.h"
#include "net/http.h"
#include "scenery/sources.h"
#include "test_env.h"

namespace {

using vz::main::AppState;
using vz::main::FlightScreenArgs;
using vz::main::ScreenLine;
namespace palette = vz::main::palette;

// Puts the state into flight without the menu or a frame loop. The non-zero step matters because
// warning_cues gives no cue at a step of 0, and the clock of 100 is the fixed moment from which
// the tests count message expiries, notice ages and the crash prompt. Heading 90 sends the
// aircraft east, which the building test relies on.
void start(AppState& s, const char* type, double agl) {
    vz::main::StartConfig c;
    c.lat = 39.6453, c.lon = 27.8833, c.heading = 90;
    c.agl = agl;
    c.aircraft = type;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    s.sim_dt = 1.0 / 60;
    s.wall_clock = s.real_clock = 100;
}

// Matches only the start of a line and returns the first hit, or null. The pointer reaches into
// the vector passed in, so with a temporary list it may be used only within the same full
// expression; a test that needs the line longer keeps the list in a variable.
const ScreenLine* find_line(const std::vector<ScreenLine>& lines, std::string_view starts) {
    for (const ScreenLine& l : lines)
        if (l.text.starts_with(starts)) return &l;
    return nullptr;
}

std::vector<std::string> texts(const std::vector<ScreenLine>& lines) {
    std::vector<std::string> out;
    for (const ScreenLine& l : lines) out.push_back(l.text);
    return out;
}

// Flies the aircraft level at this equivalent airspeed (m/s) in still air.
void set_eas(vz::plane::AircraftState& a, double eas) {
    // With wind and gust at zero, the velocity alone decides the airspeed, so scaling it is enough
    // to hit the wanted value.
    a.wind = a.gust = {0, 0, 0};
    a.velocity = vz::plane::normalize(a.velocity) * 100.0;
    // The first pass at 100 m/s measures how much equivalent airspeed one metre per second of true
    // speed gives at this height. If limit_air_data answered 97, the ratio would be 0.97 and a
    // wanted 83.9 would need 83.9 / 0.97, about 86.5 m/s. The direction is kept, so the velocity
    // must not be zero on entry.
    double ratio = vz::main::limit_air_data(a).eas / 100.0;
    a.velocity = vz::plane::normalize(a.velocity) * (eas / ratio);
}

TEST(HudStatus, LinesFollowTheirThresholds) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    FlightScreenArgs f = vz::main::flight_screen_args(s);
    // The arguments are in metres, metres per second and degrees while the lines print knots and
    // feet; dividing by 1.94384 and 3.28084 makes the printed figures come out round.
    f.ias = 100 / 1.94384, f.altitude = 1500 / 3.28084, f.heading = 90, f.vertical_speed = 0;
    auto lines = vz::main::hud_status_lines(s, f);
    EXPECT_EQ(lines[0].text, "IAS  100 kt");
    EXPECT_EQ(lines[0].size, 20);
    EXPECT_EQ(lines[1].text, "ALT  1500 ft");
    EXPECT_EQ(lines[3].text, "HDG   90°   VS     +0 fpm");

    // The wind joins the TAS line from half a knot up: 0.49 leaves it out and 0.5 shows it, while
    // the line itself is there either way.
    f.wind_kt = 0.49;
    EXPECT_TRUE(find_line(vz::main::hud_status_lines(s, f), "TAS "));
    EXPECT_EQ(find_line(vz::main::hud_status_lines(s, f), "TAS ")->text.find("WIND"), std::string::npos);
    f.wind_kt = 0.5;
    EXPECT_NE(find_line(vz::main::hud_status_lines(s, f), "TAS ")->text.find("WIND"), std::string::npos);

    // The engine speed is held in radians per second, hence the factor 2π/60: 2710 rpm is about
    // 283.8 rad/s. That figure is still drawn dim, and one revolution more turns the line amber.
    for (auto [rpm, colour] : {std::pair{2710.0, palette::dim}, std::pair{2711.0, palette::amber}}) {
        a.engine_speed = rpm * 2 * M_PI / 60;
        EXPECT_EQ(find_line(vz::main::hud_status_lines(s, f), "THR ")->colour, colour) << rpm;
    }
    // The stall line follows the aircraft's flag only while it is whole; the crash below hides it
    // although the flag stays set.
    a.stalled = true;
    EXPECT_TRUE(find_line(vz::main::hud_status_lines(s, f), "STALL"));
    s.crashed = true;
    EXPECT_FALSE(find_line(vz::main::hud_status_lines(s, f), "STALL"));
}

// The air data and engine lines in each language's own words, for a light single and a jet in
// a wind; only the figures' N1 and G stay the same everywhere.
TEST(HudStatus, TheAirDataAndEngineLinesSpeakEachLanguage) {
    // One language's expected texts. The two lists differ only in the engine line, where the light
    // single shows revolutions and the jet its N1.
    struct Case {
        vz::Language lang;
        std::vector<std::string> light, jet;  // lines 3 to 6 of each
    };
    const Case cases[] = {
        {vz::Language::English,
         {"AGL  1200 ft", "HDG   90°   VS   +500 fpm", "TAS 110  GS 100 kt   WIND 270°/10", "THR  60%   2400 rpm   G  1.0"},
         {"AGL  1200 ft", "HDG   90°   VS   +500 fpm", "TAS 110  GS 100 kt   WIND 270°/10", "THR  60%   N1  50%   G  1.0"}},
        {vz::Language::French,
         {"HAUT.  1200 ft", "CAP   90°   VZ   +500 ft/min", "VP 110  VSOL 100 kt   VENT 270°/10", "GAZ  60%   2400 tr/min   G  1.0"},
         {"HAUT.  1200 ft", "CAP   90°   VZ   +500 ft/min", "VP 110  VSOL 100 kt   VENT 270°/10", "GAZ  60%   N1  50%   G  1.0"}},
        {vz::Language::Turkish,
         {"YERDEN  1200 ft", "YÖN   90°   DİKEY   +500 ft/dk", "GERÇEK 110  YER 100 kt   RÜZGÂR 270°/10", "GAZ  60%   2400 dev/dk   G  1.0"},
         {"YERDEN  1200 ft", "YÖN   90°   DİKEY   +500 ft/dk", "GERÇEK 110  YER 100 kt   RÜZGÂR 270°/10", "GAZ  60%   N1  50%   G  1.0"}},
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        for (const char* type : {"c172", "747"}) {
            AppState s;
            start(s, type, 500);
            auto& a = *s.flight.aircraft;
            // The lever gives the THR figure (0.6 is 60%) and the spool gives N1 (0.5 is 50%).
            // Both types get the same values, so the difference in the engine line comes from the
            // type alone.
            a.throttle_lever = 0.6, a.spool = 0.5, a.load_factor = 1;
            a.engine_speed = 2400 * 2 * M_PI / 60;
            // The wind line takes its direction from the weather and its speed from the arguments,
            // so the two are set in different places.
            s.weather.wind_from = 270;
            FlightScreenArgs f = vz::main::flight_screen_args(s);
            f.height_agl = 1200 / 3.28084, f.heading = 90, f.vertical_speed = 500 / 196.85;
            f.tas = 110 / 1.94384, f.ground_speed = 100 / 1.94384, f.wind_kt = 10;
            const auto lines = texts(vz::main::hud_status_lines(s, f));
            ASSERT_GE(lines.size(), 6u);
            // The first two lines, airspeed and altitude, are left out of the comparison. The size
            // check before this must stay fatal, since the iterators would run past the end of a
            // shorter list.
            const std::vector<std::string> got(lines.begin() + 2, lines.begin() + 6);
            // The string_view makes this compare characters; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(got, std::string_view(type) == "c172" ? c.light : c.jet) << type << " " << static_cast<int>(c.lang);
        }
    }
    // The language is shared by the whole process, so a test that changes it puts English back for
    // the ones that compare English texts after it.
    vz::set_language(vz::Language::English);
}

TEST(HudStatus, TheFightersWeaponsLinesFollowTheSwitchThePowerAndTheLock) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "fa18", 1500);
    auto& a = *s.flight.aircraft;
    auto& w = s.weapons.state;
    FlightScreenArgs f = vz::main::flight_screen_args(s);
    // Builds the lines afresh on each call, so it sees whatever the test has just changed in the
    // weapons or the aircraft. It hands back a copy because the list dies with the call, and an
    // empty optional when no line starts that way.
    auto line = [&](std::string_view starts) {
        const auto lines = vz::main::hud_status_lines(s, f);
        const ScreenLine* l = find_line(lines, starts);
        return l != nullptr ? std::optional<ScreenLine>(*l) : std::nullopt;
    };
    ASSERT_TRUE(line("MASTER ARM OFF"));
    EXPECT_EQ(line("MASTER ARM")->colour, palette::dim);
    EXPECT_EQ(line("AIM-9")->text, "AIM-9  L 1  R 1");
    EXPECT_EQ(line("SEEKER")->text, "SEEKER  SAFE");
    w.master_arm = true;
    // Armed on a weak bus: at 12 V the switch line turns to the caution colour and the seeker
    // reports no power instead of searching. At 28 V both come alive.
    a.bus_volts = 12;
    EXPECT_EQ(line("MASTER ARM")->colour, palette::caution);
    EXPECT_EQ(line("SEEKER")->text, "SEEKER  NO POWER");
    a.bus_volts = 28;
    EXPECT_EQ(line("MASTER ARM ON")->colour, palette::green);
    EXPECT_EQ(line("SEEKER")->text, "SEEKER  SEARCH");
    // The range is in metres and is printed in kilometres to one decimal, so 4260 reads 4.3 km.
    // What tells tracking from a full lock is lock_progress: 0.5 is TRACK in the caution colour, 1
    // is the lock in green.
    w.lock = vz::weapons::LockTarget{"t", {}, 4260, 0};
    w.lock_progress = 0.5;
    EXPECT_EQ(line("SEEKER")->text, "SEEKER  TRACK  4.3 km");
    EXPECT_EQ(line("SEEKER")->colour, palette::caution);
    w.lock_progress = 1;
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(line("ARAYICI")->text, "ARAYICI  KİLİT  4.3 km");
    EXPECT_EQ(line("ARAYICI")->colour, palette::green);
    vz::set_language(vz::Language::English);
    // The first hardpoint is the left one: emptying it changes L from 1 to 0 and leaves R alone.
    w.hardpoints[0].loaded = false;
    EXPECT_EQ(line("AIM-9")->text, "AIM-9  L 0  R 1");

    // A type without weapons gets no switch line at all, not even one that reads OFF.
    AppState light;
    start(light, "c172", 500);
    EXPECT_FALSE(find_line(vz::main::hud_status_lines(light, vz::main::flight_screen_args(light)), "MASTER ARM"));
}

TEST(HudStatus, GearLineAndTheGearUpAlert) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "747", 500);
    auto& a = *s.flight.aircraft;
    FlightScreenArgs f = vz::main::flight_screen_args(s);
    // Half-way between up (0) and down (1), the gear part of the FLAPS line reads transit and the
    // whole line turns amber.
    a.gear = 0.5;
    auto lines = vz::main::hud_status_lines(s, f);
    const ScreenLine* gear = find_line(lines, "FLAPS");
    ASSERT_TRUE(gear);
    EXPECT_NE(gear->text.find("GEAR transit"), std::string::npos);
    EXPECT_EQ(gear->colour, palette::amber);

    // One combination of height, gear, lever and crash state. Against the first row, which alerts,
    // most of the others change a single value to show that it alone silences the alert: the lever
    // at 0.35, the gear at 1, the height at 150 m, or a crash.
    struct Case {
        double agl, gear, throttle;
        bool crashed, shown;
    };
    const Case cases[] = {
        {100, 0, 0.2, false, true}, {0, 0, 0, false, true},      {100, 0, 0.35, false, false},
        {100, 1, 0.2, false, false}, {150, 0, 0.2, false, false}, {100, 0, 0.2, true, false},
    };
    for (const Case& c : cases) {
        f.height_agl = c.agl, a.gear = c.gear, a.throttle_lever = c.throttle, s.crashed = c.crashed;
        lines = vz::main::hud_status_lines(s, f);
        // The search is by the start of the line, so the gear text inside the FLAPS line cannot be
        // taken for the alert.
        const ScreenLine* up = find_line(lines, "GEAR UP");
        EXPECT_EQ(up != nullptr, c.shown) << c.agl << " " << c.gear << " " << c.throttle << " " << c.crashed;
        if (up) {
            EXPECT_EQ(up->colour, palette::danger);
        }
    }
    // The light single's gear retracts too: started in the air it flies with the gear up, and
    // throttled back low over the ground it is warned.
    AppState light;
    start(light, "c172", 100);
    FlightScreenArgs lf = vz::main::flight_screen_args(light);
    // The height is set by hand so that the case does not hang on what the start made of its 100
    // m. The throttle below matters as much, since the alert needs a lever well back.
    lf.height_agl = 100;
    light.flight.aircraft->throttle_lever = 0.2;
    EXPECT_TRUE(find_line(vz::main::hud_status_lines(light, lf), "GEAR UP"));

    // The jet's reverser suffix.
    a.reverser = 0.95;
    // The last case above left this state crashed; the THR line is still drawn then. The suffix is
    // in small letters while the reverser is still travelling, up to 0.95 here, and in capitals at
    // 0.96.
    EXPECT_TRUE(find_line(vz::main::hud_status_lines(s, f), "THR ")->text.ends_with("   rev"));
    a.reverser = 0.96;
    EXPECT_TRUE(find_line(vz::main::hud_status_lines(s, f), "THR ")->text.ends_with("   REV"));
}

TEST(FlightWarnings, SpeedLimitsAndFlaps) {
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    FlightScreenArgs f = vz::main::flight_screen_args(s);
    // The limit in m/s of equivalent airspeed that the cases are offset from. With 13.001 added
    // the aircraft flies at 96.901, which is past the 13 m/s margin where the warning turns from a
    // plain overspeed into a breaking airframe.
    const double vne = 83.9;
    struct Case {
        double over;
        const char* text;
    };
    // At the limit, just within it (floating point) and just past each threshold.
    for (const Case& c : {Case{-1e-6, nullptr}, Case{12.999, "OVERSPEED"}, Case{13.001, "OVERSPEED  AIRFRAME BREAKING UP"}}) {
        set_eas(a, vne + c.over);
        auto w = vz::main::flight_warnings(s, f);
        // The start of the line is the same for both stages of the warning, so the full text is
        // compared further down. The flap warning begins with another word and is not caught by
        // this search.
        const ScreenLine* line = find_line(w, "OVERSPEED");
        if (!c.text) {
            EXPECT_FALSE(line) << c.over;
            continue;
        }
        ASSERT_TRUE(line) << c.over;
        EXPECT_EQ(line->text, c.text);
        EXPECT_EQ(line->colour, c.over > 13 ? palette::alert_red : palette::caution);
    }
    // A Mach-limited type 0.05 past its Mach limit, well below its speed limit.
    AppState j;
    start(j, "f4", 500);
    auto& b = *j.flight.aircraft;
    b.position = vz::plane::normalize(b.position) * (vz::geo::earth_radius + 11000);
    b.wind = b.gust = {0, 0, 0};
    // The square root is the speed of sound in the standard atmosphere at 11 km, about 295 m/s, so
    // this flies at a true speed of the Mach limit plus 0.05. The position must be raised first,
    // as the velocity only stands for that Mach number in the cold air up there.
    b.velocity = vz::plane::normalize(b.velocity) * ((b.spec->flutter_mach + 0.05) * std::sqrt(216.65 * 401.87));
    auto air = vz::main::limit_air_data(b);
    EXPECT_LT(air.eas, b.spec->flutter_eas);
    // A Mach excess is put on the same scale as a speed excess: 0.05 over counts as 15, that is
    // 300 for a whole Mach number. As 15 is beyond 13, the warning below is already the one for
    // the airframe.
    EXPECT_NEAR(air.excess, 15, 1e-6);
    EXPECT_TRUE(find_line(vz::main::flight_warnings(j, vz::main::flight_screen_args(j)), "OVERSPEED  AIRFRAME"));

    // Flaps at 0.25 never warn; further out, faster than the detent's limit does.
    set_eas(a, 40);
    // The arguments are a snapshot taken before the speed was changed, and set_eas touches only
    // the aircraft, so the indicated speed for the flap check has to be written here.
    f.ias = 200;
    a.flaps = 0.25;
    EXPECT_FALSE(find_line(vz::main::flight_warnings(s, f), "FLAPS OVERSPEED"));
    a.flaps = 0.6;
    EXPECT_TRUE(find_line(vz::main::flight_warnings(s, f), "FLAPS OVERSPEED"));
    // At 0.25 there is no limit to exceed, which is why even 200 m/s raised no flap warning above.
    EXPECT_FALSE(vz::main::flap_limit(*a.spec, 0.25));
}

TEST(FlightWarnings, FuelEngineElectricsAndTheTerrainLine) {
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    FlightScreenArgs f = vz::main::flight_screen_args(s);
    // Both helpers ask for the warnings again on each call, while the changes to the aircraft pile
    // up from step to step. An earlier fault therefore stays in the list unless a later step
    // removes it.
    auto list = [&] { return texts(vz::main::flight_warnings(s, f)); };
    auto has = [&](std::string_view t) {
        auto l = list();
        return std::find(l.begin(), l.end(), t) != l.end();
    };
    EXPECT_TRUE(list().empty());
    // An empty tank replaces the low-fuel warning rather than adding to it; at a twentieth of the
    // capacity the low-fuel text is the one shown.
    a.fuel = 0;
    EXPECT_TRUE(has("NO FUEL"));
    EXPECT_FALSE(has("LOW FUEL"));
    a.fuel = 0.05 * a.spec->fuel_capacity;
    EXPECT_TRUE(has("LOW FUEL"));
    a.engine_running = false;
    EXPECT_TRUE(has("ENGINE OFF"));
    // An engine at rest is worth a warning only in the air; on the ground the same state is
    // silent.
    a.on_ground = true;
    EXPECT_FALSE(has("ENGINE OFF"));
    a.bus_volts = 12;
    EXPECT_TRUE(has("LOW VOLTS"));
    // With the master switch off a low bus is expected, so the voltage warning goes although the
    // bus still reads 12 V.
    a.master_switch = false;
    EXPECT_FALSE(has("LOW VOLTS"));
    a.fail_vacuum = true;
    EXPECT_TRUE(has("VACUUM"));
    // Only one terrain line, the strongest first.
    s.screens.cues.alerts = {1, 1, 1, 0};
    s.screens.cues.dive = 0.5f;
    auto l = list();
    // The fuel and vacuum warnings from the steps above are still in the list, so being at the
    // front also shows that the terrain line comes before them.
    EXPECT_EQ(l.front(), "PULL UP");
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& t) { return t == "TOO LOW  TERRAIN" || t == "SINK RATE" || t == "NOSE DIVE"; }), 0);
    s.screens.cues.alerts = {0, 0, 1, 0};
    s.screens.cues.dive = 0;
    EXPECT_EQ(list().front(), "SINK RATE");
}

// The centre of gravity against the type's limits: the warning, the Flight page's row and the
// menu's line all read the one mass and balance.
TEST(FlightWarnings, TheCentreOfGravityOutsideItsLimits) {
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    const FlightScreenArgs f = vz::main::flight_screen_args(s);
    auto has_cg_line = [&] {
        auto l = texts(vz::main::flight_warnings(s, f));
        return std::find(l.begin(), l.end(), "CG LIMIT") != l.end();
    };
    // Payload in kilograms and fuel as a share of the tank. The second row changes only the load
    // against the first, the third only the fuel, so the limit is seen to be crossed by the load.
    struct Case {
        double payload, fuel_share;
        bool outside;
    } cases[] = {
        {a.spec->reference_payload, 0.5, false},  // the reference load sits at the reference centre
        {a.spec->payload_max, 0.5, true},         // a full cabin and baggage bay goes past the aft limit
        {a.spec->reference_payload, 1.0, false},
    };
    for (const Case& c : cases) {
        a.payload = c.payload;
        a.fuel = c.fuel_share * a.spec->fuel_capacity;
        // The warning reads payload and fuel from the aircraft itself, which is why the arguments
        // taken once at the top serve for all the rows.
        const vz::main::MassBalance mb = vz::main::mass_balance(a);
        EXPECT_EQ(mb.out_of_limits, c.outside) << c.payload << " kg, cg " << mb.cg;
        EXPECT_EQ(has_cg_line(), c.outside) << c.payload << " kg";
    }
}

TEST(DamageLines, EachPartOfTheAirframeInWords) {
    const auto& c172 = *vz::aircraft::find_spec("c172");
    const auto& f4 = *vz::aircraft::find_spec("f4");
    using Edit = void (*)(vz::plane::DamageState&);
    struct Case {
        const vz::aircraft::Spec* spec;
        Edit edit;
        std::vector<std::string> lines;
    };
    // Some rows tell which damage hides which. A wing span of 4.3 is worded as the 1.2 m that is
    // lost. A broken tail speaks for the fin and rudder too, and a lost stabiliser for its
    // elevator. Lost oil gets no line of its own, and a damaged propeller on the jet gives none
    // either.
    const Case cases[] = {
        {&c172, [](vz::plane::DamageState&) {}, {}},
        {&c172, [](vz::plane::DamageState& d) { d.aileron[0] = 0.5f; }, {"L AILERON HANGING"}},
        {&c172, [](vz::plane::DamageState& d) { d.aileron[0] = 0; }, {"L AILERON GONE"}},
        {&c172, [](vz::plane::DamageState& d) { d.span[0] = 4.3f; }, {"L WING  -1.2 m"}},
        {&c172, [](vz::plane::DamageState& d) { d.engine = 0.4f; }, {"ENGINE 40%  OIL LEAK"}},
        {&f4, [](vz::plane::DamageState& d) { d.engine = 0.4f; }, {"ENGINES 40%"}},
        {&f4, [](vz::plane::DamageState& d) { d.propeller = 0.5f; }, {}},
        {&c172, [](vz::plane::DamageState& d) { d.tail_break.flag = 1, d.fin = 0.3f, d.rudder = 0; }, {"TAIL BROKEN OFF"}},
        {&c172, [](vz::plane::DamageState& d) { d.oil = 0.25f, d.dent_total = 0.5f; }, {"FUSELAGE DENTED"}},
        {&c172,
         [](vz::plane::DamageState& d) { d.stabiliser = {0, 0}, d.elevator = {0, 0}; },
         {"L STABILISER GONE", "R STABILISER GONE"}},
    };
    for (const Case& c : cases) {
        // Each row starts from the undamaged state of its own type, because what counts as whole,
        // such as the wing span, depends on the type.
        vz::plane::DamageState d = vz::plane::intact_damage(*c.spec);
        c.edit(d);
        EXPECT_EQ(vz::damage::messages(d), c.lines) << (c.lines.empty() ? "intact" : c.lines[0]);
    }
}

TEST(DamageLines, ShownInThePlayersLanguageAndNotForAWreck) {
    AppState s;
    start(s, "c172", 500);
    s.flight.aircraft->damage.tail_break.flag = 1;
    // The language is switched only around the one call and put back before the checks, so a
    // failed check cannot leave French behind. The texts are copied out, so the switch back does
    // not alter them.
    vz::set_language(vz::Language::French);
    auto lines = texts(vz::main::damage_lines(s));
    vz::set_language(vz::Language::English);
    EXPECT_EQ(lines, (std::vector<std::string>{"DÉGÂTS", "QUEUE ARRACHÉE"}));
    // A wreck loses the heading as well as the damage lines, so no empty box is left.
    s.crashed = true;
    EXPECT_TRUE(vz::main::damage_lines(s).empty());
}

TEST(InfoBox, MessagePositionAndLocalTime) {
    vz::set_language(vz::Language::English);
    AppState s;
    start(s, "c172", 500);
    FlightScreenArgs f;
    // Latitude and longitude are in radians, and the sign turns into the letter S. The hour is cut
    // down to the minute, not rounded: 0.999 of an hour is 59.94 minutes and shows as 09:59.
    f.latitude = -33.5 * M_PI / 180, f.longitude = 0, f.local_hours = 9.999;
    s.message.set(std::string(100, 'x'), s.real_clock, 0);
    auto lines = vz::main::info_lines(s, f);
    ASSERT_EQ(lines.size(), 2u);  // an expiry at the present moment has passed
    EXPECT_EQ(lines[0].text, "33.5000°S  0.0000°E   09:59 local");
    // One second still to run, so the message comes first and pushes the position line down. The
    // 100 letters are cut to 70.
    s.message.set(std::string(100, 'x'), s.real_clock, 1);
    lines = vz::main::info_lines(s, f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, std::string(70, 'x'));
    EXPECT_TRUE(lines[2].text.ends_with("Tab panel   Esc menu"));
}

TEST(FlashNotices, FadeAfterTwoAndAHalfSeconds) {
    EXPECT_EQ(vz::main::notice_alpha(1), 1.0);
    EXPECT_EQ(vz::main::notice_alpha(2.5), 1.0);
    // After 2.5 s the opacity falls evenly to nothing at 4 s, so 3.25 s is half-way: 1 - 0.75 /
    // 1.5 = 0.5.
    EXPECT_DOUBLE_EQ(vz::main::notice_alpha(3.25), 0.5);
    EXPECT_EQ(vz::main::notice_alpha(4), 0.0);
}

TEST(WarningCues, StallOverspeedAndWhenThereAreNone) {
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    const auto& spec = *a.spec;
    // Flaps and slats are in, so the angle below is measured against the type's plain stall angle.
    // The cue begins before the stall: 0.04 rad short of it already reads one half.
    a.flaps = a.slats = 0;
    a.alpha = spec.stall_alpha - 0.04;
    vz::main::warning_cues(s);
    EXPECT_NEAR(s.screens.cues.stall, 0.5f, 1e-6);
    a.alpha = 0;
    // The cue grows with the excess in m/s: half a metre per second over gives 0.1, 13 over gives
    // the full 1, and a speed below the limit gives 0. The angle of attack was set to 0 first so
    // that the stall plays no part.
    for (auto [over, level] : {std::pair{13.0, 1.0f}, std::pair{0.5, 0.1f}, std::pair{-1.0, 0.0f}}) {
        set_eas(a, 83.9 + over);
        vz::main::warning_cues(s);
        EXPECT_NEAR(s.screens.cues.overspeed, level, 1e-5) << over;
    }
    // Paused, on the ground or a rocket: no cue at all.
    a.alpha = spec.stall_alpha + 0.1;
    s.sim_dt = 0;
    vz::main::warning_cues(s);
    EXPECT_EQ(s.screens.cues.stall, 0.0f);
    // The step is restored before the aircraft is put on the ground, so that the ground alone, and
    // not the pause, is what silences the cue.
    s.sim_dt = 1.0 / 60;
    a.on_ground = true;
    vz::main::warning_cues(s);
    EXPECT_EQ(s.screens.cues.stall, 0.0f);
    AppState r;
    start(r, "starship", 500);
    r.flight.aircraft->alpha = 1.2;
    vz::main::warning_cues(r);
    EXPECT_EQ(r.screens.cues.stall, 0.0f);
}

TEST(WarningCues, SinkingWithTheGearUpNearTheGround) {
    AppState s;
    start(s, "747", 8);
    auto& a = *s.flight.aircraft;
    const auto up = vz::plane::normalize(a.position);
    a.gear = 0;
    // Taking away the present climb plus 2 leaves exactly 2 m/s of sink, whatever the climb was,
    // and keeps the horizontal speed. From a start at 8 m that is 4 s to the ground.
    a.velocity = a.velocity - up * (vz::plane::dot(a.velocity, up) + 2.0);  // 2 m/s down
    vz::main::warning_cues(s);
    EXPECT_EQ(s.screens.cues.alerts[0], 1);  // 4 s to the ground
    EXPECT_EQ(s.screens.cues.alerts[1], 1);  // below 46 m with the gear up
    // The same with the gear down is a landing (once the alerts' hold on the simulation clock is over).
    s.sim_seconds += 1;
    a.gear = 1;
    vz::main::warning_cues(s);
    EXPECT_EQ(s.screens.cues.alerts[0], 0);
    EXPECT_EQ(s.screens.cues.alerts[1], 0);
}

// Flat ground at sea level, with one tall block standing from a longitude eastward.
class BlockAhead final : public vz::plane::World {
public:
    // The longitude is in radians, as lat_lon_height gives it. The block has no end to the north,
    // south or east, so an aircraft flying east meets it whatever its exact track.
    BlockAhead(double from_lon, double top) : from_lon_(from_lon), top_(top) {}
    std::optional<vz::plane::GroundSample> terrain_height(double, double) const override {
        return vz::plane::GroundSample{0, false};
    }
    std::optional<vz::plane::BuildingFootprint> building_at(double, double lon) const override {
        // West of the edge there is no building; from the edge on, the block stands on the ground
        // at 0 and reaches up to the given top.
        if (lon < from_lon_) return std::nullopt;
        return vz::plane::BuildingFootprint{0, top_, {1, 2, 14}, 3, true};
    }

private:
    double from_lon_, top_;
};

// The ground-proximity look-ahead meets buildings too, and a building ahead is never taken
// for an expected landing.
TEST(WarningCues, ABuildingAheadRaisesTheTerrainAlerts) {
    // The distance to the block, its top, the sink rate and the gear, with the two alerts
    // expected. The aircraft starts at 60 m, so a top of 80 stands in its way and one of 40 lies
    // beneath it.
    struct Case {
        double metres_ahead, top, sink;
        float gear;
        bool warning, caution;
    };
    const Case cases[] = {
        {340, 80, 0, 0, false, true},     // reached in 7 s: the caution only
        {190, 80, 0, 0, true, true},      // in 4 s: the warning as well
        {340, 40, 0, 0, false, false},    // its roof passes more than 3 m below
        {340, 80, 1, 1, false, true},     // gear down and a gentle descent: still a building
        {1e5, 80, 1, 1, false, false},    // the same approach with nothing ahead
    };
    for (const Case& c : cases) {
        AppState s;
        start(s, "c172", 60);
        auto& a = *s.flight.aircraft;
        const auto up = vz::plane::normalize(a.position);
        // The climb is taken out so that what remains is horizontal. As the flight starts on
        // heading 90, its direction is east, towards the side where the block stands.
        auto level = a.velocity - up * vz::plane::dot(a.velocity, up);
        const auto east = vz::plane::normalize(level);
        // At 50 m/s distance turns directly into time: 340 m is 6.8 s and 190 m is 3.8 s.
        a.velocity = east * 50.0 - up * c.sink;
        a.gear = c.gear;
        a.alpha = 0;
        double lat = 0, lon = 0, h = 0;
        vz::plane::lat_lon_height(a.position + east * c.metres_ahead, lat, lon, h);
        // The edge is placed at the longitude of the point that many metres ahead. The world has
        // to be swapped before the cues are worked out, since they look for ground and buildings
        // in it.
        s.flight.world = std::make_unique<BlockAhead>(lon, c.top);
        vz::main::warning_cues(s);
        EXPECT_EQ(s.screens.cues.alerts[0], c.warning ? 1 : 0) << c.metres_ahead << " m, top " << c.top;
        EXPECT_EQ(s.screens.cues.alerts[1], c.caution ? 1 : 0) << c.metres_ahead << " m, top " << c.top;
    }
}

TEST(PauseScreen, ClockTextWrapsIntoTheDay) {
    // Minutes are cut down, so 23.999 stays on 23:59 and does not spill into the next day. A
    // negative hour comes round from the top: -1.5 + 24 is 22.5, shown as 22:30.
    EXPECT_EQ(vz::main::clock_text(23.999), "23:59");
    EXPECT_EQ(vz::main::clock_text(-1.5), "22:30");
    EXPECT_EQ(vz::main::clock_text(24.0), "00:00");
    vz::set_language(vz::Language::English);
    EXPECT_EQ(vz::main::minutes_text(5.4), "5 min");
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(vz::main::minutes_text(30), "30 dk");
    vz::set_language(vz::Language::English);
}

// --- Random failures ---

// The seven failure flags in their order.
std::array<bool*, 7> failure_flags(vz::plane::AircraftState& a) {
    // The pointers lead into the aircraft passed in, so they hold only while that object lives.
    // The order counts: the zero-draw test expects the first entry, the engine, to fail.
    return {&a.fail_engine, &a.fail_alternator, &a.fail_battery, &a.fail_vacuum,
            &a.fail_pitot,  &a.fail_static, &a.fail_fuel_leak};
}
int failures_set(vz::plane::AircraftState& a) {
    int n = 0;
    for (bool* f : failure_flags(a)) n += *f;
    return n;
}

// The xorshift64 state whose next step gives `x` (each of the three shifts undone).
std::uint64_t state_before(std::uint64_t x) {
    // Undoes y = x ^ (x << k) by xoring y with its own shifts by k, 2k, 3k and so on, where the
    // neighbouring terms cancel. For x = 1 and k = 13, y is 8193; xoring in its shifts by 13, 26,
    // 39 and 52 leaves 1, as the last remainder falls off the top of the 64 bits.
    auto undo_left = [](std::uint64_t y, int k) {
        std::uint64_t out = y;
        for (int shift = k; shift < 64; shift += k) out ^= y << shift;
        return out;
    };
    auto undo_right = [](std::uint64_t y, int k) {
        std::uint64_t out = y;
        for (int shift = k; shift < 64; shift += k) out ^= y >> shift;
        return out;
    };
    // A step shifts left by 13, right by 7 and left by 17, so the undoing runs the other way
    // round, beginning with 17.
    return undo_left(undo_right(undo_left(x, 17), 7), 13);
}

TEST(RandomFailures, TheWaitRunsOnTheComputersClockAndGoesWhenSwitchedOff) {
    AppState s;
    start(s, "c172", 500);
    auto& a = *s.flight.aircraft;
    s.screens.random_failures = true;
    // A fixed state makes the draws repeatable. It must not be zero, because a xorshift generator
    // never leaves zero.
    s.screens.failure_rng = 0x9E3779B97F4A7C15ull;
    // With no time set, the first frame only draws one; the failure itself waits until the clock
    // reaches it.
    vz::main::random_failures_frame(s);
    ASSERT_TRUE(s.screens.next_failure_at);
    const double due = *s.screens.next_failure_at;
    EXPECT_GT(due, s.real_clock);
    // Simulated time (a held or sped-up flight) does not bring it closer.
    s.sim_seconds += 1e7;
    vz::main::random_failures_frame(s);
    EXPECT_EQ(failures_set(a), 0);
    // The pause menu stops the firing but keeps the time.
    s.real_clock = due;
    vz::main::set_pause_menu(s, true);
    vz::main::random_failures_frame(s);
    EXPECT_EQ(failures_set(a), 0);
    EXPECT_EQ(s.screens.next_failure_at, due);
    vz::main::set_pause_menu(s, false);
    vz::main::random_failures_frame(s);
    EXPECT_EQ(failures_set(a), 1);
    EXPECT_FALSE(s.screens.next_failure_at);

    // Switched off, the next time goes at once, even out of flight; on again, a fresh one.
    vz::main::random_failures_frame(s);
    ASSERT_TRUE(s.screens.next_failure_at);
    const double second = *s.screens.next_failure_at;
    s.screens.random_failures = false;
    s.flying = false;
    vz::main::random_failures_frame(s);
    EXPECT_FALSE(s.screens.next_failure_at);
    s.screens.random_failures = true;
    s.flying = true;
    vz::main::random_failures_frame(s);
    ASSERT_TRUE(s.screens.next_failure_at);
    // The clock has not moved between the two draws, so the difference comes from the generator
    // having gone on, not from a later start.
    EXPECT_NE(*s.screens.next_failure_at, second);

    // With every system failed, a due failure only clears its time.
    for (bool* f : failure_flags(a)) *f = true;
    // The notice of the first failure is cleared away, so an empty list afterwards shows that
    // nothing was posted when no system was left to fail.
    s.screens.flash_notices.clear();
    s.real_clock = *s.screens.next_failure_at;
    vz::main::random_failures_frame(s);
    EXPECT_FALSE(s.screens.next_failure_at);
    EXPECT_TRUE(s.screens.flash_notices.empty());
}

TEST(RandomFailures, AZeroDrawFiresAtOnceAndTheNoticeNamesTheFailure) {
    struct Case {
        vz::Language language;
        const char* engine;
        const char* vacuum;
    } cases[] = {
        {vz::Language::English, "FAILURE: Engine failure", "FAILURE: Vacuum pump (attitude and heading gyros)"},
        {vz::Language::French, "PANNE : Panne moteur", "PANNE : Pompe à vide (horizon et conservateur de cap)"},
        {vz::Language::Turkish, "ARIZA: Motor arızası", "ARIZA: Vakum pompası (ufuk ve yön cayroları)"},
    };
    for (const Case& c : cases) {
        vz::set_language(c.language);
        AppState s;
        start(s, "c172", 500);
        auto& a = *s.flight.aircraft;
        s.screens.random_failures = true;
        // The wait's draw gives 0 and so does the choice's: the first system fails in this frame.
        s.screens.failure_rng = state_before(1);
        // A wait of 0 is due in the very frame that drew it, so one call draws the time, fails the
        // system, posts the notice and leaves the time empty again.
        vz::main::random_failures_frame(s);
        EXPECT_FALSE(s.screens.next_failure_at);
        EXPECT_TRUE(a.fail_engine);
        EXPECT_EQ(failures_set(a), 1);
        ASSERT_EQ(s.screens.flash_notices.size(), 1u);
        EXPECT_EQ(s.screens.flash_notices[0].text, c.engine);
        EXPECT_EQ(s.screens.flash_notices[0].posted, s.real_clock);
        // Only the vacuum pump left: whatever the draw, it is the one that fails.
        for (bool* f : failure_flags(a)) *f = true;
        a.fail_vacuum = false;
        // Setting the time by hand skips the draw of a wait, so this frame goes straight to the
        // choice among the systems still working.
        s.screens.next_failure_at = s.real_clock;
        vz::main::random_failures_frame(s);
        EXPECT_TRUE(a.fail_vacuum);
        ASSERT_EQ(s.screens.flash_notices.size(), 2u);
        EXPECT_EQ(s.screens.flash_notices[1].text, c.vacuum);
    }
    vz::set_language(vz::Language::English);
}

TEST(RandomFailures, EachRunDrawsFromItsOwnClockSeed) {
    // The clock is read on both sides of the construction, which is when the state takes its seed,
    // so the seed's time must lie between the two readings.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    AppState s;
    const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::uint64_t seed = s.screens.failure_rng;
    // The lowest bit is set so that the seed can never be zero, from which the generator would
    // give nothing but zeros.
    EXPECT_EQ(seed & 1, 1u);
    // The seed is the bit pattern of the seconds as a double. Clearing the forced bit may lower
    // the value by one unit in its last place, about 2.4e-7 s for a present-day time, and the
    // slack of 1e-6 below covers that.
    const double seconds = std::bit_cast<double>(seed & ~std::uint64_t{1});
    EXPECT_GE(seconds, before - 1e-6);
    EXPECT_LE(seconds, after + 1e-6);
}

// --- What a GUI frame draws ---

class ScreenFrame : public ::testing::Test {
protected:
    // No window or platform layer feeds ImGui here, so the display size and the frame time must be
    // set by hand before the first frame.
    void SetUp() override {
        vz::set_language(vz::Language::English);
        ctx_ = vz::gui::create_context(1.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60;
        start(s_, "c172", 500);
    }
    void TearDown() override {
        ImGui::DestroyContext(ctx_);
        vz::set_language(vz::Language::English);
    }
    // Runs one whole GUI frame and returns the texts it drew. NewFrame and Render have to enclose
    // the screen's calls. The list belongs to the state and describes the latest frame, so the
    // reference should be read before the next one.
    const std::vector<std::string>& frame() {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s_);
        ImGui::Render();
        return s_.screens.drawn;
    }
    // Looks at the latest frame only and by the start of a text. "IAS" therefore finds both the
    // status line and the flight display's "IAS KT", while "IAS" with two blanks finds the status
    // line alone.
    bool drew(std::string_view prefix) {
        const auto& d = s_.screens.drawn;
        return std::any_of(d.begin(), d.end(), [&](const std::string& t) { return t.starts_with(prefix); });
    }
    vz::test::TempHome home_;
    ImGuiContext* ctx_ = nullptr;
    AppState s_;
};

// A state gone out of every range (a placement at 1e308 ft once made one) draws a frame like any
// other: the flight display's tapes, whose marks stepped from an infinite or a huge value and never
// reached its end, and its heading tape, which indexed a letter by a number past any integer.
TEST_F(ScreenFrame, AStateBeyondEveryRangeStillDrawsTheFlightDisplay) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const vz::plane::AircraftState flown = *s_.flight.aircraft;
    const vz::main::InstrumentState needles = s_.screens.instruments;
    struct Case {
        const char* what;
        // The changes capture the infinity and the not-a-number from the test, so a plain function
        // pointer would not hold them.
        std::function<void(vz::plane::AircraftState&, vz::main::InstrumentState&)> spoil;
    };
    const Case cases[] = {
        {"altitude infinite", [&](auto&, auto& i) { i.altitude_ft = inf; }},
        {"altitude huge", [&](auto&, auto& i) { i.altitude_ft = 1e300; }},
        {"airspeed huge", [&](auto&, auto& i) { i.airspeed_kt = -1e300; }},
        {"airspeed not a number", [&](auto&, auto& i) { i.airspeed_kt = nan; }},
        {"climb infinite", [&](auto&, auto& i) { i.vertical_speed_fpm = -inf; }},
        {"position infinite", [&](auto& a, auto&) { a.position = {inf, 0, 0}; }},
        {"position huge", [&](auto& a, auto&) { a.position = a.position * 1e300; }},
        {"velocity not a number", [&](auto& a, auto&) { a.velocity = {nan, nan, nan}; }},
        {"attitude not a number", [&](auto& a, auto&) { a.attitude = {nan, nan, nan, nan}; }},
        {"throttle not a number", [&](auto& a, auto&) { a.throttle_lever = nan; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *s_.flight.aircraft = flown;
        // The aircraft and its needles are both put back before each case, so that one spoilt
        // value at a time meets the screen and none carries over to the next case.
        s_.screens.instruments = needles;
        c.spoil(*s_.flight.aircraft, s_.screens.instruments);
        frame();
        // The display's last words drawn, and a tape's few marks, not an endless run of them.
        EXPECT_TRUE(drew("ALT FT"));
        EXPECT_TRUE(drew("THR"));
        EXPECT_LT(s_.screens.drawn.size(), 400u);
    }
}

TEST_F(ScreenFrame, PausedOnlyThePauseScreenIsDrawn) {
    s_.flight.aircraft->damage.crack_size = 1;
    s_.screens.flash_notices.push_back({"BIRD STRIKE", s_.real_clock});
    frame();
    EXPECT_TRUE(drew("IAS  "));
    EXPECT_TRUE(drew("WINDSHIELD CRACKED"));
    EXPECT_TRUE(drew("BIRD STRIKE"));
    // A leftover page outside the tabs 8 to 13: by the first paused frame it has become 8, the
    // first tab, so opening the menu does not land on a page that is not there.
    s_.screens.pause_page = 3;
    vz::main::set_pause_menu(s_, true);
    frame();
    EXPECT_EQ(s_.screens.pause_page, 8);
    EXPECT_TRUE(drew("PAUSED"));
    EXPECT_TRUE(drew("RESUME"));
    EXPECT_FALSE(drew("IAS"));
    EXPECT_FALSE(drew("WINDSHIELD"));
    EXPECT_FALSE(drew("BIRD STRIKE"));
}

TEST_F(ScreenFrame, WithoutTheHudTheNoticesPromptsAndKeysHelpStay) {
    s_.hud = false;
    s_.screens.flash_notices.push_back({"BIRD STRIKE", s_.real_clock});
    s_.keys_help_open = true;
    frame();
    EXPECT_FALSE(drew("IAS"));
    EXPECT_FALSE(drew("ALT FT"));
    EXPECT_TRUE(drew("BIRD STRIKE"));
    EXPECT_TRUE(drew("Controls"));
    // A crash shows its prompt only after 3.5 s.
    s_.crashed = true;
    s_.screens.crash_time = s_.real_clock;
    // The notice is as fresh as before, since the clock has not moved, but a crash hides it even
    // with the HUD off.
    frame();
    EXPECT_FALSE(drew("R  respawn"));
    EXPECT_FALSE(drew("BIRD STRIKE"));
    s_.real_clock += 3.6;
    frame();
    EXPECT_TRUE(drew("R  respawn"));
    EXPECT_FALSE(drew("AIRCRAFT WRECKED"));
}

TEST_F(ScreenFrame, EveryPauseTabIsTranslated) {
    vz::main::set_pause_menu(s_, true);
    const char* english[] = {"Game", "Settings", "Graphics", "Controls", "Bindings", "Failures"};
    struct Lang {
        vz::Language lang;
        std::vector<std::string> tabs;
        std::string failure;
    };
    const Lang langs[] = {
        {vz::Language::French, {"Jeu", "Réglages", "Graphismes", "Commandes", "Assignations", "Pannes"}, "Panne moteur"},
        {vz::Language::Turkish, {"Oyun", "Ayarlar", "Grafik", "Kontroller", "Atamalar", "Arızalar"}, "Motor arızası"},
    };
    for (const Lang& l : langs) {
        vz::set_language(l.lang);
        // The six tabs are the pages 8 to 13. Each page draws the names of all six, so every page
        // is checked against the whole list.
        for (std::uint8_t page = 8; page <= 13; ++page) {
            s_.screens.pause_page = page;
            frame();
            // The page is a one-byte number and would be printed as a character without the
            // conversion.
            for (const std::string& t : l.tabs) EXPECT_TRUE(drew(t)) << t << " on page " << int(page);
            // An English word is only forbidden where the translation is a different word, so a
            // language may share one with English.
            for (const char* e : english)
                if (std::find(l.tabs.begin(), l.tabs.end(), e) == l.tabs.end()) {
                    EXPECT_FALSE(drew(e)) << e;
                }
        }
        EXPECT_TRUE(drew(l.failure));  // the last page walked is the Failures page
    }
}

TEST_F(ScreenFrame, TheFailuresPageListsTheFailuresAndTheFrameDrawsThemAtRandom) {
    vz::main::set_pause_menu(s_, true);
    s_.screens.pause_page = 13;
    auto& a = *s_.flight.aircraft;
    a.fail_engine = a.fail_fuel_leak = true;
    frame();
    EXPECT_TRUE(drew("Engine failure"));
    EXPECT_TRUE(drew("30 min"));
    // The frame step draws a time while random failures are on, and a failure when it comes.
    s_.screens.random_failures = true;
    vz::main::set_pause_menu(s_, false);
    // The two failures set for the page are cleared, so the count further down can only come from
    // the random one.
    a.fail_engine = a.fail_fuel_leak = false;
    s_.screens.failure_rng = 0x9E3779B97F4A7C15ull;  // a first wait of some minutes
    vz::main::random_failures_frame(s_);
    ASSERT_TRUE(s_.screens.next_failure_at);
    ASSERT_GT(*s_.screens.next_failure_at, s_.real_clock);
    s_.real_clock = *s_.screens.next_failure_at;
    vz::main::random_failures_frame(s_);
    EXPECT_FALSE(s_.screens.next_failure_at);
    int set = a.fail_engine + a.fail_alternator + a.fail_battery + a.fail_vacuum + a.fail_pitot + a.fail_static + a.fail_fuel_leak;
    EXPECT_EQ(set, 1);
    ASSERT_EQ(s_.screens.flash_notices.size(), 1u);
    frame();
    // Only the start is checked, because which system fails depends on the draw.
    EXPECT_TRUE(drew("FAILURE: "));
}

TEST_F(ScreenFrame, AutopilotAlertsShowUnderTheNoticesUntilTheirTimeIsUp) {
    s_.screens.flash_notices.push_back({"BIRD STRIKE", s_.real_clock});
    s_.autopilot.events.push_back({vz::autopilot::AutopilotEvent::Kind::Disengaged, 3, {}});
    // Turns the queued autopilot events into the alerts the screen draws; the event's 3 comes out
    // as the reason STALL. Without this call the frame would have no alert to show.
    vz::main::autopilot_messages(s_);
    s_.hud = false;  // shown with or without the HUD, as the notices are
    frame();
    EXPECT_TRUE(drew("BIRD STRIKE"));
    EXPECT_TRUE(drew("AUTOPILOT OFF: STALL"));
    s_.real_clock += 4.5;  // the notice has gone, the alert stays
    frame();
    EXPECT_FALSE(drew("BIRD STRIKE"));
    EXPECT_TRUE(drew("AUTOPILOT OFF: STALL"));
    // Together with the 4.5 s already gone, this brings the alert's age to alert_seconds plus 0.1,
    // just past its end. The frame then also removes it from the list, not only from the picture.
    s_.real_clock += vz::main::alert_seconds - 4.5 + 0.1;
    frame();
    EXPECT_FALSE(drew("AUTOPILOT OFF"));
    EXPECT_TRUE(s_.screens.alerts.empty());
}

}  // namespace

namespace {

TEST_F(ScreenFrame, ThePlaceSearchWindowPostsTheTrimmedTextAndClosesOnEscape) {
    vz::main::open_goto(s_);
    ImGuiIO& io = ImGui::GetIO();
    // A key is noticed when it goes from up to down, so it is held for one frame and released for
    // the next. Without the second frame a repeated Return would look like one long press.
    auto press = [&](int scancode) {
        io.KeysDown[scancode] = true;
        frame();
        io.KeysDown[scancode] = false;
        frame();
    };
    frame();  // the field takes the focus
    EXPECT_TRUE(drew("City, landmark"));
    // Typed characters wait in ImGui's queue until a frame hands them to the field, so a frame
    // runs before Return is pressed.
    io.AddInputCharactersUTF8("   ");
    frame();
    press(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(s_.screens.goto_query);  // only blanks: nothing is asked
    io.AddInputCharactersUTF8("LHR  ");
    frame();
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(s_.screens.goto_query, "LHR");
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(s_.screens.goto_done);
}

// Back to the globe: the globe looks at where the flight ended, close by, and a start from the
// menu begins there at the flight's local hour; the flight's last message goes with it.
TEST_F(ScreenFrame, BackToTheGlobeLooksAtWhereTheFlightEnded) {
    // The local hour is UTC plus one hour for every 15 degrees east: 23 + 27.8833 / 15 is about
    // 24.86, and less a whole day the menu's clock reads about 0.86.
    s_.time_of_day = 23;  // UTC: almost an hour past midnight at 27.9° E
    s_.menu.chosen_airport = 7;
    s_.start_pending = true;
    s_.message.set("Circuit: line up on runway 27", s_.real_clock, 10);
    // The choice is kept as a plain number, so the enumerator is converted to its underlying type
    // first.
    s_.screens.choice = std::to_underlying(vz::main::ScreenChoice::BackToGlobe);
    vz::main::apply_screen_choice(s_);
    EXPECT_FALSE(s_.flying);
    EXPECT_FALSE(s_.start_pending);
    EXPECT_TRUE(s_.message.text.empty());  // the flight's last message is not left in the start panel
    ASSERT_TRUE(s_.menu.start_point);
    EXPECT_NEAR(s_.menu.start_point->first, 39.6453, 1e-3);
    EXPECT_NEAR(s_.menu.start_point->second, 27.8833, 1e-3);
    EXPECT_FALSE(s_.menu.chosen_airport);
    EXPECT_NEAR(s_.menu.globe_lat, 39.6453, 1e-3);
    EXPECT_NEAR(s_.menu.globe_lon, 27.8833, 1e-3);
    EXPECT_EQ(s_.menu.globe_distance, 60'000);
    EXPECT_EQ(s_.menu.target_distance, 60'000);
    EXPECT_NEAR(s_.menu.time_of_day, 23 + 27.8833 / 15 - 24, 1e-3);
}

TEST_F(ScreenFrame, ASearchedPlaceFliesTheAircraftThereAndAnAirportCodeIsPrepared) {
    auto answer = [](int status, std::string body) {
        vz::test::FakeResponse r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    // A local of the test, so it is gone before the fixture's state is destroyed. Nothing may
    // still be asking it when the test ends, which is why the last search is waited for below.
    vz::test::FakeService svc;
    svc.route("geo", [&](const vz::test::FakeRequest& r) {
        if (r.query.ends_with("q=Neubrandenburg"))
            return answer(200, R"([{"lat": "53.5574", "lon": "13.2603", "display_name": "Neubrandenburg"}])");
        return answer(200, "[]");
    });
    // Elevation and map tiles answer 404, so the flight is moved without any terrain or layout
    // data arriving.
    svc.route("el", [&](const vz::test::FakeRequest&) { return answer(404, ""); });
    svc.route("vec", [&](const vz::test::FakeRequest&) { return answer(404, ""); });
    s_.sources = vz::sources::new_without_maptiles(vz::net::new_client(home_.local(), false), "");
    s_.sources->geocoder_base_url = svc.base_url("geo");
    s_.sources->elevation_base_url = svc.base_url("el");
    s_.sources->tilejson_url = svc.base_url("vec");
    s_.goto_input_open = true;
    s_.screens.goto_query = "Neubrandenburg";
    // The position is measured from the centre of the Earth, so the longitude follows from x and y
    // alone. It has to be read before the search moves the aircraft.
    const double lon_before = std::atan2(s_.flight.aircraft->position.y, s_.flight.aircraft->position.x) * 180 / M_PI;
    s_.time_of_day = 10;
    vz::main::place_search_frame(s_);
    EXPECT_FALSE(s_.goto_input_open);
    EXPECT_EQ(s_.message.text, "Searching for Neubrandenburg…");
    EXPECT_NEAR(s_.message.expiry - s_.real_clock, 30, 1e-9);
    // The search runs beside the frames, and each call looks whether its answer has come. The loop
    // gives up after 1000 tries of 10 ms, about ten seconds, and the check after it fails if the
    // search is still open.
    for (int i = 0; i < 1000 && s_.screens.place_search; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vz::main::place_search_frame(s_);
    }
    ASSERT_FALSE(s_.screens.place_search);
    EXPECT_EQ(s_.message.text, "Neubrandenburg");
    double lat, lon, h;
    vz::plane::lat_lon_height(s_.flight.aircraft->position, lat, lon, h);
    EXPECT_NEAR(lat * 180 / M_PI, 53.5574, 1e-3);
    EXPECT_NEAR(h, 450, 1);
    // The pilot's local time is the same there: the clock moved by the change of longitude.
    EXPECT_NEAR(s_.time_of_day, std::fmod(10 - (13.2603 - lon_before) / 15 + 48, 24.0), 1e-6);

    // The geocoder answers this name with an empty list and status 200, so a good answer without a
    // hit also ends as a place not found.
    s_.screens.goto_query = "Atlantis";
    vz::main::place_search_frame(s_);
    for (int i = 0; i < 1000 && s_.screens.place_search; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vz::main::place_search_frame(s_);
    }
    EXPECT_EQ(s_.message.text, "Place not found");
    // An airport code goes to the airport's preparation, not to the geocoder, and keeps the
    // pilot's local time.
    auto asked = svc.count("geo");
    s_.screens.goto_query = "lhr";
    vz::main::place_search_frame(s_);
    EXPECT_TRUE(s_.airport_rx);
    ASSERT_TRUE(s_.pending_place);
    EXPECT_TRUE(s_.pending_place->keep_local_time);
    EXPECT_EQ(svc.count("geo"), asked);
    // The preparation's answer (no map tiles from the fake) before the fake service goes.
    vz::main::AirportAnswer got;
    EXPECT_EQ(s_.airport_rx->recv_for(got, std::chrono::seconds(60)), vz::Channel<vz::main::AirportAnswer>::Status::Ok);
    EXPECT_EQ(got.layout, nullptr);
}

}  // namespace
