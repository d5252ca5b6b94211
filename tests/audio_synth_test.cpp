// The synthesiser tested on the samples it produces: the mix for a table of flight situations,
// the event voices, the voice list, the filters and the random generator.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/shared.h"
#include "audio/synth.h"

namespace {

using namespace vz::audio;

// Both channels grow in pairs, so they have the same length; peak() depends on that when it
// indexes the right channel by the left one's size.
struct Rendered {
    std::vector<float> left, right;
    float peak() const {
        float m = 0;
        for (std::size_t i = 0; i < left.size(); ++i) m = std::max({m, std::fabs(left[i]), std::fabs(right[i])});
        return m;
    }
};

// The synthesiser runs on the test's own thread: nothing is rendered until run() pulls samples, so
// parameters and events written beforehand are waiting at a known moment.
struct Rig {
    std::shared_ptr<SynthShared> shared = std::make_shared<SynthShared>();
    // Members are built in the order they are declared, so the shared block has to stay above the
    // synthesiser that is made from it.
    std::unique_ptr<Synth> synth = new_synth(shared);

    void params(const SynthParams& p) { write_params(*shared, p); }
    // Values that are not listed keep the defaults of SynthEvent. The list's length is not
    // checked, so it must fit into the values array.
    void event(EventKind k, std::initializer_list<float> v) {
        SynthEvent e;
        e.kind = k;
        std::copy(v.begin(), v.end(), e.values);
        push_event(*shared, e);
    }
    Rendered run(double seconds) {
        Rendered r;
        auto n = static_cast<std::size_t>(seconds * 44100);
        r.left.reserve(n);
        r.right.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The synthesiser gives one sample at a time, left then right. Frames are therefore
            // pulled in pairs; an odd number of calls would swap the channels for everything after
            // it.
            r.left.push_back(synth_next(*synth));
            r.right.push_back(synth_next(*synth));
        }
        return r;
    }
};

// A flight in the air at `airspeed` m/s, heard from outside at 15 m.
SynthParams flying(float airspeed = 50) {
    // Engine speed, power and the warnings are left at their defaults, so each test switches on
    // only what it wants to hear.
    SynthParams p;
    p.active = 1;
    p.volume = 1;
    p.engine_health = p.prop_health = 1;
    p.air_density = 1;
    p.load_factor = 1;
    p.gear = 1;
    p.airspeed = airspeed;
    p.speed_limit = 83.9f;
    p.camera_distance = 15;
    return p;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    // The divisor is at least 1, so an empty range gives 0 and not a division by zero.
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

// Magnitude of the component at `hz` (Goertzel), normalised by the length.
double magnitude_at(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
    double w = 2 * M_PI * hz / 44100, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A steady sine of amplitude 1 at this frequency gives about 0.5, whatever the length. The
    // range must not be empty, since the length divides the result.
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(to - from);
}

// The fundamental that best explains the spectrum: the candidate whose first four harmonics
// carry the most.
double fundamental(const std::vector<float>& x, double lo, double hi) {
    // The first quarter is skipped so that the start of the sound does not colour the spectrum; of
    // 1.5 s the last 1.1 s or so are measured.
    std::size_t from = x.size() / 4, to = x.size();
    double best = lo, best_score = -1;
    for (double f = lo; f <= hi; f += 0.5) {
        double score = 0;
        for (int k = 1; k <= 4; ++k) score += magnitude_at(x, from, to, f * k);
        // The strict comparison keeps the lowest of equally good candidates.
        if (score > best_score) best_score = score, best = f;
    }
    return best;
}

// Samples the band at 24 equal steps, every 250 Hz for 2000 to 8000. The points are counted
// because rounding may drop the last one. hi must be above lo: with both equal the step is 0 and
// the loop does not end.
double band_rms(const std::vector<float>& x, std::size_t from, std::size_t to, double lo, double hi) {
    double sum = 0;
    int n = 0;
    for (double f = lo; f <= hi; f += (hi - lo) / 24, ++n) sum += std::pow(magnitude_at(x, from, to, f), 2);
    return std::sqrt(sum / n);
}

TEST(SynthMix, SilentWithoutParametersAndWithVolumeZero) {
    Rig quiet;
    Rendered r = quiet.run(0.2);
    EXPECT_EQ(r.peak(), 0.0f);

    Rig muted;
    SynthParams p = flying(90);
    p.engine_rpm = 2400;
    p.engine_power = 0.8f;
    p.rain = 1;
    p.stall_warning = 1;
    // Everything else is left loud, a boom included, and the peak must still be exactly zero: the
    // volume has to act on event voices as well as on the continuous sounds.
    p.volume = 0;
    muted.params(p);
    muted.event(EventKind::Boom, {2});
    EXPECT_EQ(muted.run(0.5).peak(), 0.0f);
}

// The piston engine's firing rate is two pulses per revolution: the fundamental follows the
// engine speed when the throttle moves it.
TEST(SynthMix, TheEngineFundamentalFollowsTheRpm) {
    struct Case {
        float rpm, power;
    };
    for (Case c : {Case{1200, 0.3f}, Case{1800, 0.5f}, Case{2600, 0.9f}}) {
        Rig rig;
        SynthParams p = flying(0);
        p.engine_rpm = c.rpm;
        p.engine_power = p.throttle = c.power;
        rig.params(p);
        Rendered r = rig.run(1.5);
        // 1200 rpm is 20 revolutions a second and so 40 Hz; 2600 rpm gives 86.7 Hz. Both lie
        // inside the 20 to 120 Hz that is searched.
        double expected = c.rpm / 60.0 * 2;
        EXPECT_NEAR(fundamental(r.left, 20, 120), expected, expected * 0.04) << c.rpm << " rpm";
    }
}

TEST(SynthMix, TheStallWarningSoundsOnlyWhileTheFlightIsActiveAndAboveItsThreshold) {
    struct Case {
        float stall, active;
        bool heard;
    };
    // The threshold lies between 0.015, which must be silent, and 0.3. The last case has the full
    // warning with the flight off.
    for (Case c : {Case{1, 1, true}, Case{0.3f, 1, true}, Case{0.015f, 1, false}, Case{1, 0, false}}) {
        Rig rig;
        SynthParams p;
        p.volume = 1;
        p.active = c.active;
        p.stall_warning = c.stall;
        rig.params(p);
        Rendered r = rig.run(0.6);
        // Measuring starts at sample 13230, which is 0.3 s in, and looks only at the 1150 Hz part
        // of the warning.
        double tone = magnitude_at(r.left, 13230, r.left.size(), 1150);
        if (c.heard) EXPECT_GT(tone, 0.001) << c.stall;
        else EXPECT_LT(tone, 1e-4) << c.stall << " active " << c.active;
    }
}

TEST(SynthMix, AStrikeThreeKilometresAwayIsHeardAboutNineSecondsLater) {
    Rig rig;
    rig.params(flying(40));
    // A second rig with the same flight and no strike is the reference; the random generator
    // repeats itself, so the two mixes can be compared window by window.
    Rig calm;
    calm.params(flying(40));
    // delay, near and far distance, strength, side
    rig.event(EventKind::Thunder, {3000.0f / 343.0f, 3000, 4200, 1, 0.3f});
    Rendered r = rig.run(11);
    Rendered q = calm.run(11);
    auto at = [](double s) { return static_cast<std::size_t>(s * 44100); };
    // Before the sound arrives the mix is the flight's own; after it the thunder is far louder.
    EXPECT_NEAR(rms(r.left, at(7), at(8.6)), rms(q.left, at(7), at(8.6)), 0.05 * rms(q.left, at(7), at(8.6)));
    EXPECT_GT(rms(r.left, at(8.8), at(10.5)), 3 * rms(q.left, at(8.8), at(10.5)));
    // The flash was to the right: the right channel carries more of it.
    EXPECT_GT(rms(r.right, at(8.8), at(10.5)), rms(r.left, at(8.8), at(10.5)));
}

TEST(SynthMix, RainOnTheAirframeRaisesTheBroadbandLevel) {
    for (float in_cockpit : {0.0f, 1.0f}) {
        Rig dry, wet;
        SynthParams p = flying(60);
        p.in_cockpit = in_cockpit;
        dry.params(p);
        p.rain = 1;
        p.storm_core = 0.5f;
        wet.params(p);
        Rendered a = dry.run(3), b = wet.run(3);
        // Only the third second is compared, when the levels have had time to settle.
        std::size_t from = 2 * 44100, to = 3 * 44100;
        EXPECT_GT(band_rms(b.left, from, to, 2000, 8000), 2 * band_rms(a.left, from, to, 2000, 8000))
            << "in cockpit " << in_cockpit;
    }
}

TEST(SynthMix, TheLimiterKeepsTheBusiestMixBelowFullScale) {
    Rig rig;
    SynthParams p = flying(200);
    p.turbine = 1;
    p.spool = 1;
    p.engine_rpm = 8000;
    p.engine_power = 1;
    p.four_engines = 1;
    p.rain = 1;
    p.storm_core = 1;
    p.stall_warning = 1;
    p.overspeed_warning = 1;
    p.terrain_warning = 1;
    p.gear_alert = 1;
    p.jolt = 2;
    p.flutter = 1.5f;
    p.in_cockpit = 0.5f;
    rig.params(p);
    // The booms, a thunderclap with no delay and the impact are all queued before the first
    // sample, so they fall together on top of the full mix.
    for (int i = 0; i < 4; ++i) rig.event(EventKind::Boom, {2});
    rig.event(EventKind::Thunder, {0, 40, 900, 2, 0});
    rig.event(EventKind::Impact, {2});
    Rendered r = rig.run(2);
    // The limiter holds the peak at 0.8 before the soft clip: tanh(0.8) is the ceiling.
    EXPECT_GT(r.peak(), 0.5f);
    // tanh(0.8) is about 0.664. The lower bound of 0.5 above makes sure that the mix is really
    // loud and does not pass by being quiet.
    EXPECT_LE(r.peak(), std::tanh(0.8f) + 1e-4f);
}

TEST(SynthMix, AVoicePannedFullyRightIsHeardOnlyOnTheRight) {
    Rig rig;
    SynthParams p;
    p.volume = 1;
    p.active = 1;
    rig.params(p);
    // A short run lets the synthesiser take up the volume before the first voice starts.
    rig.run(0.01);
    for (std::uint8_t exterior : {0, 1}) {
        SynthVoice v;
        v.duration = 0.3f;
        v.tone_start_hz = v.tone_end_hz = 200;
        v.tone_amp = 1;
        v.tone_decay = 1;
        v.pan = 1;
        v.exterior = exterior;
        // The voice is handed over directly and not through an event, so its pan and its exterior
        // flag are exactly those set here.
        start_voice(*rig.synth, v);
        Rendered r = rig.run(0.3);
        EXPECT_LT(rms(r.left, 0, r.left.size()), 1e-4) << "exterior " << int(exterior);
        EXPECT_GT(rms(r.right, 0, r.right.size()), 0.01) << "exterior " << int(exterior);
    }
}

TEST(SynthMix, AHeldParameterLockKeepsThePreviousBlockForAnotherBlock) {
    Rig rig;
    SynthParams p;
    p.volume = 1;
    rig.params(p);
    rig.run(64.0 / 44100);
    // The test takes the lock as a writer would. The synthesiser runs on this same thread, so it
    // must go on without the lock; waiting for it would never end.
    rig.shared->params_lock.lock();
    rig.shared->params.volume = 0.25f;
    // Two calls make a stereo frame, so 2 x 64 calls are one block of 64 frames, enough to reach
    // the next attempt to read the parameters.
    for (int i = 0; i < 2 * 64; ++i) synth_next(*rig.synth);
    EXPECT_EQ(rig.synth->params.volume, 1.0f);
    rig.shared->params_lock.unlock();
    for (int i = 0; i < 2 * 64; ++i) synth_next(*rig.synth);
    EXPECT_EQ(rig.synth->params.volume, 0.25f);
}

TEST(SynthEvents, VoicesAreMadeAsTheirKindsSay) {
    Rig rig;
    auto& v = rig.synth->voices;
    // Events are handled directly here, without the queue, so the voices can be looked at before
    // any sample has aged them.
    handle_event(*rig.synth, {EventKind::Touchdown, {1, 0, 0, 0, 0}});
    ASSERT_EQ(v.size(), 2u);
    for (const SynthVoice& t : v) {
        EXPECT_NEAR(t.tone_amp, 0.18f, 1e-6);
        EXPECT_NEAR(t.noise_amp, 1.0f, 1e-6);
    }
    EXPECT_EQ(v[0].age, 0.0f);
    // A negative age is the time left before a voice starts: the second one of the touchdown
    // follows 10 to 60 ms after the first.
    EXPECT_LE(v[1].age, -0.01f);
    EXPECT_GE(v[1].age, -0.06f);
    EXPECT_EQ(v[0].pan, -0.4f);

    handle_event(*rig.synth, {EventKind::GearClunk, {6, 0, 0, 0, 0}});
    // The tone is 0.4 x 6 = 2.4.
    EXPECT_NEAR(v.back().tone_amp, 2.4f, 1e-5);  // not clamped
    EXPECT_EQ(v.back().exterior, 0);

    handle_event(*rig.synth, {EventKind::Splash, {1, 0, 0, 0, 0}});
    // Two voices from the touchdown and one from the clunk were there already, so the splash adds
    // three.
    EXPECT_EQ(v.size(), 6u);
    EXPECT_LT(v.back().age, 0);  // the spray comes down later

    handle_event(*rig.synth, {EventKind::Boom, {1.5f, 0, 0, 0, 0}});
    // The voice count stays at six because a boom is kept in a list of its own.
    EXPECT_EQ(v.size(), 6u);
    ASSERT_EQ(rig.synth->booms.size(), 1u);
    // A boom sounds for six seconds and is then gone.
    rig.run(5.9);
    EXPECT_EQ(rig.synth->booms.size(), 1u);
    rig.run(0.2);
    EXPECT_TRUE(rig.synth->booms.empty());
}

TEST(SynthEvents, ThunderRecordsClampTheirDistancesAndKeepTwelve) {
    Rig rig;
    Synth& s = *rig.synth;
    handle_event(s, {EventKind::Thunder, {1, 0, 0, 1, 0}});
    ASSERT_EQ(s.thunder.size(), 1u);
    // This refers into the list itself, so it may be used only until the next thunder event, which
    // can move or remove the records.
    const ThunderRecord& near = s.thunder[0];
    EXPECT_EQ(near.arrivals.size(), 28u);  // the first and 27 more over 50 m
    EXPECT_FLOAT_EQ(near.crack, 1.0f);     // closer than 400 m: the full crack
    EXPECT_TRUE(std::is_sorted(near.arrivals.begin(), near.arrivals.end(),
                               [](const ThunderArrival& a, const ThunderArrival& b) { return a.time < b.time; }));
    EXPECT_EQ(near.age, -1.0f);
    handle_event(s, {EventKind::Thunder, {1, 4000, 9000, 1, 0}});
    EXPECT_EQ(s.thunder[1].crack, 0.0f);  // beyond 3500 m none
    for (int i = 0; i < 12; ++i) handle_event(s, {EventKind::Thunder, {static_cast<float>(i + 2), 500, 900, 1, 0}});
    ASSERT_EQ(s.thunder.size(), 12u);
    // Fourteen claps were sent and twelve are kept. Both with a delay of 1 s are gone, so the
    // first one left is that with a delay of 2 s.
    EXPECT_EQ(s.thunder[0].age, -2.0f);  // the two oldest went first
}

TEST(SynthVoices, TheVoiceNearestItsEndGivesWayAndAWaitingOneNever) {
    Rig rig;
    Synth& s = *rig.synth;
    for (int i = 0; i < 32; ++i) {
        SynthVoice v;
        v.duration = 1;
        // Voices 5 and 9 are equally near their end at 0.9, voice 0 still waits, and the others
        // are at 0.1. The pan serves only as a label to find each voice again.
        v.age = i == 5 || i == 9 ? 0.9f : (i == 0 ? -0.5f : 0.1f);
        v.pan = static_cast<float>(i);
        add_voice(s, v);
    }
    SynthVoice extra;
    extra.duration = 1;
    extra.pan = 100;
    add_voice(s, extra);
    ASSERT_EQ(s.voices.size(), 32u);
    auto has = [&](float pan) {
        return std::any_of(s.voices.begin(), s.voices.end(), [&](const SynthVoice& v) { return v.pan == pan; });
    };
    EXPECT_TRUE(has(5));   // of two equal fractions the later one goes
    EXPECT_FALSE(has(9));
    EXPECT_TRUE(has(100));
    EXPECT_TRUE(has(0));   // the voice that has not started stays
}

TEST(SynthFilters, DesignsAndGeneratorBehaveAsBuilt) {
    Biquad zero;
    // A filter without a design has all its coefficients at zero and so gives silence, not the
    // input.
    for (float x : {1.0f, -0.5f, 0.25f}) EXPECT_EQ(zero.run(x), 0.0f);

    // A resonator's peak gain is Q / sin w0; a band-pass peaks at 1.
    auto gain_at = [](Biquad b, double hz) {
        // The filter is taken by value, so each measurement starts from its own state. Only the
        // second half second counts, after the start has died away.
        double peak = 0;
        for (int i = 0; i < 44100; ++i) {
            double y = b.run(static_cast<float>(std::sin(2 * M_PI * hz * i / 44100)));
            if (i > 22050) peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    double w0 = 2 * M_PI * 1000 / 44100;
    // At 1000 Hz sin w0 is about 0.142, so a Q of 10 gives a peak gain of about 70.
    EXPECT_NEAR(gain_at(resonator(1000, 10), 1000), 10 / std::sin(w0), 1.0);
    EXPECT_NEAR(gain_at(band_pass(1000, 2), 1000), 1.0, 0.01);
    EXPECT_LT(gain_at(low_pass(200, 0.7f), 5000), 0.01);
    EXPECT_LT(gain_at(high_pass(18, 0.7f), 2), 0.02);

    // The generator is the same on every run and stays in 0..1.
    Rig a, b;
    for (int i = 0; i < 16; ++i) {
        float u = uniform(*a.synth);
        // Two separate synthesisers must draw the same numbers in the same order; tests that
        // compare two rigs rely on this.
        EXPECT_EQ(u, uniform(*b.synth));
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    EXPECT_NE(a.synth->rng, 0x01234567u);
}

TEST(SynthEngine, TurbineFanHarmonicsComeInWithTheSpool) {
    Rig rig;
    SynthParams p = flying(0);
    p.turbine = 1;
    p.engine_rpm = 5000;
    for (float spool : {0.5f, 0.8f, 0.9f, 0.97f}) {
        p.spool = spool;
        rig.params(p);
        rig.run(1.5);  // the spool's smoothing settles
        // The gate stays shut up to a spool of 0.8 and is fully open at 0.97; at 0.9 the argument
        // is 0.1 / 0.17, about 0.59.
        float expected = smoothstep((spool - 0.8f) / 0.17f);
        EXPECT_NEAR(rig.synth->turbine.fan_gate, expected, 1e-3) << spool;
    }
    EXPECT_EQ(smoothstep(-1), 0.0f);
}

TEST(SynthEngine, TheAfterburnerLightsOnceAsItCrossesHalf) {
    Rig rig;
    SynthParams p = flying(100);
    p.turbine = 1;
    p.jet_class = 2;
    p.spool = 1;
    p.engine_rpm = 9000;
    p.engine_power = 1;
    rig.params(p);
    // Full power with the afterburner still off must not start the one-shot, so the count of 0
    // below is the state before the crossing.
    rig.run(0.5);
    ASSERT_NE(rig.synth->bank, nullptr);  // the first jet flight decodes the sounds
    EXPECT_EQ(rig.synth->oneshot_active, 0u);
    p.afterburner = 1;
    rig.params(p);
    rig.run(0.05);
    EXPECT_EQ(rig.synth->oneshot_active, 1u);
    // The afterburner is still at 1 during this run; the sound depends on the crossing and not on
    // the level, so it ends and does not start again.
    rig.run(2.1);  // played once to its end, not restarted while held
    EXPECT_EQ(rig.synth->oneshot_active, 0u);
    rig.run(0.2);
    EXPECT_EQ(rig.synth->oneshot_active, 0u);
}

}  // namespace
