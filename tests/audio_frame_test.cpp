// What the frame step tells the synthesiser: the events it makes from the flight and the
// parameter block it writes.
#include <chrono>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "audio/synth.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/sound_frame.h"

namespace {

using vz::audio::EventKind;
using vz::audio::SynthEvent;
using vz::audio::SynthParams;
using vz::main::AppState;

// Every test starts from the same place on the globe with a fixed frame of 1/60 s and the
// simulation clock at 10 s, so hold times and event spacing can be worked out exactly.
void start(AppState& s, const char* type, double agl) {
    vz::main::StartConfig c;
    c.lat = 39.6453, c.lon = 27.8833, c.heading = 0;
    c.agl = agl;
    c.aircraft = type;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    s.sim_dt = 1.0 / 60;
    s.sim_seconds = 10;
}

// One frame later: the clock moves on and the parameters are worked out.
SynthParams step(AppState& s, std::vector<SynthEvent>& events) {
    // Both clocks move by the same step here; a test that needs them to disagree moves one of them
    // by hand before calling this.
    s.sim_seconds += s.sim_dt;
    s.wall_clock += s.sim_dt;
    // The event list belongs to the caller and is carried from frame to frame, so a test clears it
    // before it counts the events of one frame.
    return vz::main::sound_params(s, events);
}

std::vector<SynthEvent> of_kind(const std::vector<SynthEvent>& all, EventKind k) {
    std::vector<SynthEvent> out;
    for (const SynthEvent& e : all)
        if (e.kind == k) out.push_back(e);
    return out;
}

TEST(SoundFrame, EnginesAndSpeedsFollowTheAircraftAndTheMenuIsQuiet) {
    AppState s;
    start(s, "c172", 500);
    std::vector<SynthEvent> ev;
    SynthParams p = step(s, ev);
    const auto& a = *s.flight.aircraft;
    EXPECT_EQ(p.active, 1.0f);
    // Engine speed is held in radians per second: 251.3 rad/s x 60 / 2π gives 2400 rpm.
    EXPECT_NEAR(p.engine_rpm, a.engine_speed * 60 / (2 * M_PI), 0.01);
    EXPECT_EQ(p.turbine, 0.0f);
    // Airspeed is measured against the moving air, so wind and gust are both taken off the
    // velocity before its length is taken.
    EXPECT_NEAR(p.airspeed, vz::plane::length(a.velocity - a.wind - a.gust), 0.01);
    EXPECT_NEAR(p.speed_limit, 83.9f, 1e-3);
    EXPECT_GT(p.air_density, 0.9f);

    s.weapons.state.seeker_tone = 0.6f;
    EXPECT_FLOAT_EQ(step(s, ev).missile_tone, 0.6f);
    s.flying = false;  // the start menu
    s.camera = 1;
    // The rain set here and the seeker tone of 0.6 set above stay nonzero, so the zeros below come
    // from the flight being off and not from idle inputs.
    s.weather.rain_camera = 0.7f;
    p = step(s, ev);
    EXPECT_EQ(p.active, 0.0f);
    EXPECT_EQ(p.in_cockpit, 0.0f);
    EXPECT_EQ(p.rain, 0.0f);
    // One sum checks four levels at once, which holds as long as none of them is negative.
    EXPECT_EQ(p.stall_warning + p.dive_warning + p.overspeed_warning + p.missile_tone, 0.0f);
    EXPECT_GT(p.engine_rpm, 100.0f);  // still the aircraft's
    // The list has been through all three frames without being cleared, so neither the flight nor
    // the menu made an event.
    EXPECT_TRUE(ev.empty());

    s.sound_on = false;
    EXPECT_EQ(step(s, ev).volume, 0.0f);
}

TEST(SoundFrame, EngineVoicesOfTheTypes) {
    struct Case {
        const char* type;
        float turbine, jet_class, four;
        // Tells which airspeed the type reports: true for the scaled equivalent airspeed, false
        // for the plain true airspeed.
        bool eas;
    };
    for (Case c : {Case{"747", 1, 0, 1, true}, Case{"f4", 1, 2, 0, true}, Case{"f22", 1, 1, 0, true},
                   Case{"dr400", 0, 0, 0, false}, Case{"starship", 0, 0, 0, false}}) {
        AppState s;
        start(s, c.type, 3000);
        std::vector<SynthEvent> ev;
        SynthParams p = step(s, ev);
        EXPECT_EQ(p.turbine, c.turbine) << c.type;
        EXPECT_EQ(p.jet_class, c.jet_class) << c.type;
        EXPECT_EQ(p.four_engines, c.four) << c.type;
        const auto& a = *s.flight.aircraft;
        double tas = vz::plane::length(a.velocity - a.wind - a.gust);
        // For example 200 m/s true at a density of 0.74 gives 0.45 x 200 x 0.86, about 77.
        if (c.eas) EXPECT_NEAR(p.airspeed, 0.45 * tas * std::sqrt(p.air_density), 0.05) << c.type;
        else EXPECT_NEAR(p.airspeed, tas, 0.05) << c.type;
        if (std::string(c.type) == "starship") EXPECT_EQ(p.rocket_thrust, p.spool);
        else EXPECT_EQ(p.rocket_thrust, 0.0f);
    }
}

TEST(SoundFrame, JoltsComeAtMostEveryFifteenHundredthsAndNeverOnTheGround) {
    AppState s;
    start(s, "c172", 500);
    std::vector<SynthEvent> ev;
    // A frame at the starting load factor of 1 comes first, so that the 1.5 set next is a change
    // of 0.5.
    step(s, ev);
    s.flight.aircraft->load_factor = 1.5;  // a jump of 0.5
    SynthParams p = step(s, ev);
    auto jolts = of_kind(ev, EventKind::Jolt);
    ASSERT_EQ(jolts.size(), 1u);
    // The event carries 0.45 for the jump of 0.5, while the continuous parameter below carries the
    // jump itself.
    EXPECT_NEAR(jolts[0].values[0], 0.45f, 1e-5);
    EXPECT_NEAR(p.jolt, 0.5f, 1e-5);
    ev.clear();
    // This jump of 1.0 is larger than the first one, so only the time since the last jolt can hold
    // it back.
    s.flight.aircraft->load_factor = 2.5;
    step(s, ev);  // 1/60 s later: too soon
    EXPECT_TRUE(of_kind(ev, EventKind::Jolt).empty());
    // With the step's own 1/60 s this makes about 0.22 s since the last frame, past the 0.15 s
    // spacing.
    s.sim_seconds += 0.2;
    s.flight.aircraft->load_factor = 4;
    step(s, ev);
    EXPECT_EQ(of_kind(ev, EventKind::Jolt).size(), 1u);

    s.flight.aircraft->on_ground = true;
    // A drop from 4 to 0 and an angle of attack of 1 radian would be violent in the air; on the
    // ground both must leave the parameters at zero.
    s.flight.aircraft->load_factor = 0;
    s.flight.aircraft->alpha = 1;
    ev.clear();
    p = step(s, ev);
    EXPECT_EQ(p.jolt, 0.0f);
    EXPECT_EQ(p.stall_buffet, 0.0f);
    EXPECT_TRUE(of_kind(ev, EventKind::Jolt).empty());
}

TEST(SoundFrame, TouchdownsAndGearClunks) {
    AppState s;
    start(s, "747", 500);
    auto& a = *s.flight.aircraft;
    std::vector<SynthEvent> ev;
    // The gear is put just short of its stop, so the next frame's move of 0.05 to 1.0 counts as
    // arriving there and not as a jump.
    a.gear = 0.95;
    step(s, ev);
    a.gear = 1.0;
    a.on_ground = true;
    // The sink of the frame before the touchdown is what the touchdown reports.
    ev.clear();
    step(s, ev);
    auto clunks = of_kind(ev, EventKind::GearClunk);
    ASSERT_EQ(clunks.size(), 1u);
    EXPECT_EQ(clunks[0].values[0], 1.0f);
    auto touch = of_kind(ev, EventKind::Touchdown);
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_GE(touch[0].values[0], 0.5f);

    // A slow touchdown still carries 0.5; a gear jump of more than 0.1 gives no clunk.
    AppState t;
    start(t, "747", 500);
    auto& b = *t.flight.aircraft;
    b.gear = 0;
    // Position is measured from the earth's centre, so its direction is the local up; the whole
    // velocity is replaced by a sink of 0.2 m/s.
    b.velocity = vz::plane::normalize(b.position) * -0.2;
    // This airborne frame must run before the touchdown, because it is the one that records the
    // sink of 0.2 m/s.
    step(t, ev);
    ev.clear();
    b.gear = 1;
    b.on_ground = true;
    step(t, ev);
    EXPECT_TRUE(of_kind(ev, EventKind::GearClunk).empty());
    touch = of_kind(ev, EventKind::Touchdown);
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_FLOAT_EQ(touch[0].values[0], 0.5f);
    ASSERT_TRUE(t.sound.landing_rate);
    // 196.85 turns metres per second into feet per minute: 0.2 m/s is 39.37. The landing rate
    // keeps the real sink, without the floor of 0.5 that the event has.
    EXPECT_NEAR(*t.sound.landing_rate, 0.2 * 196.85, 1e-6);
}

TEST(SoundFrame, TheStallHornAndTheAlertsHoldAsLongAsTheyShould) {
    AppState s;
    start(s, "c172", 300);
    auto& a = *s.flight.aircraft;
    const auto& spec = *a.spec;
    std::vector<SynthEvent> ev;
    a.alpha = spec.stall_alpha + 0.2;
    SynthParams p = step(s, ev);
    EXPECT_FLOAT_EQ(p.stall_warning, 1.0f);
    a.alpha = 0;
    // Unlike the sink-rate alert below, the horn has no hold and is silent on the very next frame.
    EXPECT_EQ(step(s, ev).stall_warning, 0.0f);

    // Sinking fast near the ground: the sink-rate alert, held 0.6 s after the sink ends.
    const auto up = vz::plane::normalize(a.position);
    // Only the vertical part is replaced and the horizontal speed stays: with a climb of 2 m/s
    // this adds -17 along up, which leaves -15.
    a.velocity = a.velocity + up * (-15.0 - vz::plane::dot(a.velocity, up));
    p = step(s, ev);
    EXPECT_EQ(p.sink_rate_alert, 1);
    // The hold runs on the simulation clock: a long real moment between two frames changes nothing.
    a.velocity = a.velocity - up * vz::plane::dot(a.velocity, up);
    s.wall_clock += 5;
    s.sim_seconds += 0.4;
    EXPECT_EQ(step(s, ev).sink_rate_alert, 1);
    // The last sinking frame is now 0.4 + 0.3 s plus two steps back, about 0.73 s, so the hold of
    // 0.6 s has run out; at the check before it was 0.42 s.
    s.sim_seconds += 0.3;
    EXPECT_EQ(step(s, ev).sink_rate_alert, 0);

    // A rocket never raises the warning block.
    AppState r;
    start(r, "starship", 300);
    r.flight.aircraft->alpha = 1.2;
    p = step(r, ev);
    EXPECT_EQ(p.stall_warning, 0.0f);
}

TEST(SoundFrame, TheFireSlotBurnsOnlyAtACrashSiteAndOnlyWhileTheSimulationRuns) {
    AppState s;
    start(s, "c172", 500);
    const vz::V3 at = s.flight.aircraft->position, up = vz::normalize(at);
    // Six fires at the site's first moment burn at a fifth of the full crackle: 0.5 x 6 x 0.8 / 12.
    struct Case {
        const char* what;
        bool site, water;
        double distance, running;
        float activity, want;
    } cases[] = {
        {"no site", false, false, 0, 1, 1.0f, 0},
        {"at the site", true, false, 0, 1, 0.5f, 0.7f},
        {"held", true, false, 0, 0, 0.5f, 0},
        {"250 m off", true, false, 250, 1, 0.5f, 0.35f},
        {"in the water", true, true, 0, 1, 0.5f, 0.5f},
        {"the roar is capped", true, false, 0, 1, 3.0f, 1.2f},
    };
    // The wanted values add the activity to the 0.2 from the fires: 0.5 + 0.2 = 0.7 at the site,
    // half of that at 250 m, 0.5 alone on water, where the fires add nothing, and 1 + 0.2 for an
    // activity of 3.
    for (const Case& c : cases) {
        // The site of the previous case has to go first, or the case without a site would still
        // find one.
        vz::main::crash_state(s) = {};
        if (c.site) {
            vz::crash::Crash site;
            site.site = at;
            site.up = up;
            site.on_water = c.water;
            site.fires.resize(6);
            vz::main::crash_state(s).site = site;
        }
        vz::render::CameraView cam;
        // The eye is moved straight up from the site, so its distance is exactly the one in the
        // table.
        const vz::V3 eye = at + up * c.distance;
        cam.position = {eye.x, eye.y, eye.z};
        s.render_frame.flight_camera = cam;
        s.running = c.running;
        vz::main::destruction(s).activity = c.activity;
        std::vector<SynthEvent> ev;
        EXPECT_NEAR(step(s, ev).fire, c.want, 1e-5) << c.what;
    }
    vz::main::crash_state(s) = {};
    vz::main::destruction(s).activity = 0;
}

// An imported type flies with its own record: a jet converted on the fighter keeps the fighter's
// voice and is warned at its own never-exceed speed, whatever its name.
TEST(SoundFrame, AnImportedJetHasItsOwnVoiceAndSpeedLimit) {
    AppState s;
    start(s, "fa18", 3000);
    vz::aircraft::Spec imported = *vz::aircraft::find_spec("fa18");
    imported.name = "Trainer Jet";
    imported.aliases = {"trainer-jet"};
    imported.flutter_eas = 150;
    // With a Mach limit of 0 the expected speed limit comes from the equivalent airspeed alone,
    // 0.45 x 150 = 67.5.
    imported.flutter_mach = 0;
    auto& a = *s.flight.aircraft;
    // The aircraft keeps a pointer to the record, so the local copy has to outlive every frame
    // stepped below.
    a.spec = &imported;
    const vz::V3 up = vz::normalize(a.position);
    std::vector<SynthEvent> ev;
    for (auto [over, level] : {std::pair{13.0, 1.0f}, std::pair{-1.0, 0.0f}}) {
        // Level flight at that equivalent airspeed.
        const double sigma = std::pow(1 - 2.25577e-5 * 3000, 4.2559);
        const vz::V3 east = vz::normalize(vz::cross(vz::V3{0, 0, 1}, up));
        // Wind and gust are added because the frame takes them off again, which leaves exactly the
        // wanted speed through the air.
        a.velocity = a.wind + a.gust + east * ((150 + over) / std::sqrt(sigma));
        SynthParams p = step(s, ev);
        EXPECT_NEAR(p.overspeed_warning, level, 1e-3) << over;
        EXPECT_NEAR(p.speed_limit, 0.45f * 150, 1e-3);
        EXPECT_EQ(p.jet_class, 1.0f);
    }
}

TEST(SoundFrame, WithoutAnOutputNothingIsSentButTheThunderQueueEmpties) {
    AppState s;
    start(s, "c172", 500);
    s.weather.lightning.thunder.push_back({5, 1700, 2500, 1, {1, 0, 0}});
    vz::main::thunder_to_sound(s);
    EXPECT_TRUE(s.weather.lightning.thunder.empty());
    vz::main::sound_frame(s);  // no shared block: nothing to write, nothing fails
    EXPECT_EQ(s.audio.kind, vz::audio::AudioOutput::Kind::None);

    // With an output the claps and the frame's parameters reach the shared block.
    s.audio.shared = std::make_shared<vz::audio::SynthShared>();
    s.weather.lightning.thunder.push_back({5, 1700, 2500, 1, {1, 0, 0}});
    vz::main::thunder_to_sound(s);
    vz::main::sound_frame(s);
    // Exactly one event shows that the clap queued without an output was dropped and not kept for
    // later.
    ASSERT_EQ(s.audio.shared->events.size(), 1u);
    EXPECT_EQ(s.audio.shared->events[0].kind, EventKind::Thunder);
    EXPECT_EQ(s.audio.shared->events[0].values[1], 1700.0f);
    EXPECT_EQ(s.audio.shared->params.active, 1.0f);
}

}  // namespace
