/*
 * Turns the shared flight parameters and queued events into interleaved stereo output, and designs
 * the filters the sounds run through. Every 64 frames a control block takes in new input, starts
 * event voices, smooths the parameters and prepares that block's booms and thunder. The mixer then
 * makes one frame at a time from the smoothed values, blending exterior and cabin sound before
 * limiting the sum. Filter states, phases and delay lines all live in one Synth record, so frames
 * must be made in sequence. The record has to come from new_synth, which sizes the delay lines the
 * mixer indexes directly.
 */
#include "audio/synth.h"

#include <algorithm>
#include <cmath>

namespace vz::audio {

namespace {

constexpr float two_pi = 6.28318530717958647692f;

struct Design {
    double cw, alpha, a0;
};
// No range check here: hz must lie between 0 and 22050 and q above 0, so that alpha is positive.
// With alpha at or below zero the poles reach the unit circle or leave it, and the filter never
// settles.
Design design(float hz, float q) {
    double w0 = 2.0 * M_PI * static_cast<double>(hz) / 44100.0;
    double alpha = std::sin(w0) / (2.0 * static_cast<double>(q));
    return {std::cos(w0), alpha, 1.0 + alpha};
}
// The result has zeroed state, so assigning it to a running filter restarts that filter;
// Biquad::set changes the coefficients alone.
Biquad make(double b0, double b1, double b2, double a1, double a2) {
    Biquad b;
    b.b0 = static_cast<float>(b0), b.b1 = static_cast<float>(b1), b.b2 = static_cast<float>(b2);
    b.a1 = static_cast<float>(a1), b.a2 = static_cast<float>(a2);
    return b;
}

// Smoothing time constants of the parameter slots; 0 means the slot is copied as it stands.
struct SlotTau {
    float SynthParams::*slot;
    float tau;
};
constexpr SlotTau slot_taus[] = {
    {&SynthParams::active, 0.12f},        {&SynthParams::volume, 0.05f},
    {&SynthParams::engine_rpm, 0.04f},    {&SynthParams::engine_power, 0.05f},
    {&SynthParams::throttle, 0.05f},      {&SynthParams::engine_health, 0.1f},
    {&SynthParams::prop_health, 0.1f},    {&SynthParams::airspeed, 0.08f},
    {&SynthParams::speed_limit, 0},       {&SynthParams::turbine, 0},
    {&SynthParams::spool, 0.12f},         {&SynthParams::jet_class, 0},
    {&SynthParams::afterburner, 0.05f},   {&SynthParams::four_engines, 0},
    {&SynthParams::rocket_thrust, 0},     {&SynthParams::air_density, 0},
    {&SynthParams::load_factor, 0.05f},   {&SynthParams::turbulence, 0.3f},
    {&SynthParams::jolt, 0.04f},          {&SynthParams::stall_buffet, 0.06f},
    {&SynthParams::flutter, 0.06f},       {&SynthParams::gear, 0.05f},
    {&SynthParams::gear_moving, 0.08f},   {&SynthParams::flaps, 0.05f},
    {&SynthParams::flaps_moving, 0.06f},  {&SynthParams::ground_speed, 0.05f},
    {&SynthParams::braking, 0.08f},       {&SynthParams::scraping, 0.06f},
    {&SynthParams::foliage, 0.08f},       {&SynthParams::windshield_cracked, 0.2f},
    {&SynthParams::in_cockpit, 0.05f},    {&SynthParams::camera_distance, 0.08f},
    {&SynthParams::fire, 0.3f},           {&SynthParams::rain, 0.6f},
    {&SynthParams::storm_core, 0.6f},     {&SynthParams::stall_warning, 0},
    {&SynthParams::dive_warning, 0},      {&SynthParams::overspeed_warning, 0},
    {&SynthParams::missile_tone, 0},
};
// The coefficient array and its loop use the same literal 39, so all of them change together when
// a slot is added.
static_assert(std::size(slot_taus) == 39);

struct SlotK {
    float SynthParams::*slot;
    float k;
};
const std::array<SlotK, 39>& slot_ks() {
    static const std::array<SlotK, 39> ks = [] {
        std::array<SlotK, 39> out{};
        for (std::size_t i = 0; i < 39; ++i) {
            float tau = slot_taus[i].tau;
            // One step spans a block of 64 samples, about 1.45 ms. A tau of 0.05 s gives k = 1 -
            // exp(-0.029), about 0.0286; a tau of 0 skips the division and gets k = 1.
            out[i] = {slot_taus[i].slot, tau > 0 ? static_cast<float>(1.0 - std::exp(-(64.0 / 44100.0) / tau)) : 1.0f};
        }
        return out;
    }();
    return ks;
}

void smooth_params(Synth& s) {
    for (const SlotK& k : slot_ks()) {
        float& sm = s.smoothed.*k.slot;
        float p = s.params.*k.slot;
        // A plain copy lands exactly on the target, with no rounding from the subtraction and
        // addition.
        if (k.k >= 1.0f) sm = p;
        else sm += (p - sm) * k.k;
    }
    // The glide only approaches zero, so a dead engine is set to exactly zero at once.
    if (s.params.engine_health <= 0) s.smoothed.engine_health = 0;
    // These four are not in the slot table and reach the smoothed set only through these copies.
    s.smoothed.terrain_warning = s.params.terrain_warning;
    s.smoothed.terrain_caution = s.params.terrain_caution;
    s.smoothed.sink_rate_alert = s.params.sink_rate_alert;
    s.smoothed.gear_alert = s.params.gear_alert;
    // Warnings are mixed outside the active factor in frame, so fading active would not quiet
    // them; they are cut here. Falling from 1, active passes 0.01 after about 0.55 s (0.12 times
    // ln 100).
    if (s.smoothed.active < 0.01f) {
        SynthParams& m = s.smoothed;
        m.stall_warning = m.dive_warning = m.overspeed_warning = m.missile_tone = 0;
        m.terrain_warning = m.terrain_caution = m.sink_rate_alert = m.gear_alert = 0;
    }
}

// Runs before the first frame of each block. Events come first, so that a boom or thunder that has
// just arrived is already in the samples boom_block and thunder_block make for this block.
void control_block(Synth& s) {
    if (s.shared) {
        SynthShared& sh = *s.shared;
        // The sample loop never waits for a lock. If this one is taken, the previous parameters
        // serve for another block; if the event lock is taken, the events stay queued for a later
        // one.
        if (sh.params_lock.try_lock()) {
            s.params = sh.params;
            sh.params_lock.unlock();
        }
        s.event_scratch.clear();
        if (sh.events_lock.try_lock()) {
            s.event_scratch.insert(s.event_scratch.end(), sh.events.begin(), sh.events.end());
            sh.events.clear();
            sh.events_lock.unlock();
        }
        // Handled after the lock is released, so whoever fills the queue is not held up while
        // voices are built.
        for (const SynthEvent& e : s.event_scratch) handle_event(s, e);
    }
    smooth_params(s);

    engine_block(s);
    airflow_block(s);
    voice_glides(s);
    // Called even when no boom is sounding: it also clears the block's output and sets the read
    // position back to 0.
    boom_block(s);
    float cd = std::max(1.0f, s.smoothed.camera_distance);
    // At a distance of 16 the gain is 24 / 24 = 1, at 100 about 0.22; nearer than 11.2 the cap of
    // 1.25 holds.
    s.distance_gain = std::min(24.0f / (cd + 8.0f), 1.25f);
    // The cutoff of the air absorption falls with distance: 10000 Hz at 70, which makes the
    // coefficient about 0.76.
    float fa = 20000.0f / (1.0f + cd / 70.0f);
    s.absorption_coeff = 1.0f - std::exp(-two_pi * fa / 44100.0f);
    if (s.smoothed.active > 0.5f) creak_spawner(s);
    thunder_block(s);
}

// tanh, as a continued fraction over the limiter's range |x| <= 0.8 (within a few units in the
// last place of the library's tanh, at a fraction of its cost); the library beyond it.
float soft_clip(float x) {
    // Written as a negated comparison so that NaN also takes the library branch.
    if (!(std::fabs(x) <= 0.8f)) return std::tanh(x);
    const float q = x * x;
    return x * (135135.0f + q * (17325.0f + q * (378.0f + q))) / (135135.0f + q * (62370.0f + q * (3150.0f + 28.0f * q)));
}

// The early reflections of the cabin: six taps of a short buffer, spread across the channels.
struct Tap {
    // In samples, and must stay below reflection_length, or the index in frame would wrap below
    // zero or read the wrong age.
    std::size_t delay;
    // The right and left shares add up to 2 and are halved in use: the first tap sends 0.22 * 0.15
    // = 0.033 to the right and 0.187 to the left.
    float gain, right, left;
};
constexpr Tap taps[] = {
    {97, 0.22f, 0.3f, 1.7f}, {131, 0.2f, 1.7f, 0.3f}, {241, 0.15f, 0.6f, 1.4f},
    {283, 0.14f, 1.5f, 0.5f}, {389, 0.1f, 0.8f, 1.2f}, {433, 0.09f, 1.3f, 0.7f},
};

// Makes one stereo frame and advances every running state by one sample, so it must run exactly
// once per frame.
void frame(Synth& s, float& out_l, float& out_r) {
    const SynthParams& p = s.smoothed;
    const EngineOut eng = engine_sample(s);
    const AirflowOut air = wind_sample(s);
    Bus structure, exterior;
    structure_and_exterior(s, structure, exterior);
    voices_sample(s, structure, exterior);

    // Exterior path: distance, then air absorption.
    const float g = s.distance_gain;
    // Wind fades with the square root of the distance gain, more slowly than the engine: where g
    // is 0.25, gs is 0.5.
    const float gs = std::min(1.0f, std::sqrt(g));
    const float rocket_gain = std::min(150.0f / (60.0f + p.camera_distance), 1.5f);
    const float shared_air = air.airframe + 0.5f * air.overspeed_whistle;
    float ext_l = g * (exterior.l + eng.engine + eng.jet_l + 0.3f * structure.l) +
                  (air.hiss_level * air.hiss_l + 0.48f * air.wind_level * air.wind_l + shared_air) * gs +
                  rocket_gain * eng.rocket_l;
    float ext_r = g * (exterior.r + eng.engine + eng.jet_r + 0.3f * structure.r) +
                  (air.hiss_level * air.hiss_r + 0.48f * air.wind_level * air.wind_r + shared_air) * gs +
                  rocket_gain * eng.rocket_r;
    const float c = s.absorption_coeff;
    // Two one-pole stages in series for each channel, 0 and 1 left, 2 and 3 right. They run in the
    // cockpit too, so their state is current when the view moves outside.
    s.absorption[0] += c * (ext_l - s.absorption[0]);
    s.absorption[1] += c * (s.absorption[0] - s.absorption[1]);
    s.absorption[2] += c * (ext_r - s.absorption[2]);
    s.absorption[3] += c * (s.absorption[2] - s.absorption[3]);
    ext_l = s.absorption[1];
    ext_r = s.absorption[3];

    // Cabin path.
    const float k = p.in_cockpit;
    float cab_l = 0, cab_r = 0;
    // Outside the cockpit this work is skipped, and the cabin filters and reflection buffer hold
    // their last state.
    if (k > 0.001f) {
        float ce = (0.3f * eng.valve + 1.5f * eng.propeller + eng.exhaust) * (p.turbine > 0.5f ? 0.18f : 1.0f) +
                   (eng.jet_l + eng.jet_r) * (p.four_engines > 0.5f ? 0.025f : 0.1f);
        ce = s.cabin_peak.run(s.cabin_lp900.run(s.cabin_lp650.run(ce)));
        s.exterior_lp[0] += s.exterior_coeff * (exterior.l - s.exterior_lp[0]);
        s.exterior_lp[1] += s.exterior_coeff * (exterior.r - s.exterior_lp[1]);
        const float common = 0.4f * air.wind_level * air.wind_body +
                             0.12f * p.windshield_cracked * air.wind_level * air.cabin_hiss + 0.75f * ce +
                             0.03f * eng.exhaust + eng.rocket_cabin;
        cab_l = air.cabin_whistle + air.overspeed_whistle + common + 0.8f * s.exterior_lp[0] + structure.l +
                eng.cabin_l;
        cab_r = 0.8f * air.cabin_whistle + 0.9f * air.overspeed_whistle + common + 0.8f * s.exterior_lp[1] +
                structure.r + eng.cabin_r;
        std::vector<float>& buf = s.reflections;
        // Stored before the taps are added, so the reflections are single echoes and never feed
        // back.
        buf[s.reflection_write] = (cab_l + cab_r) * 0.5f;
        float add_l = 0, add_r = 0;
        for (const Tap& t : taps) {
            // Adding the length before subtracting keeps the unsigned index from wrapping: at
            // write position 10 a delay of 97 reads slot 937.
            float v = buf[(s.reflection_write + reflection_length - t.delay) % reflection_length] * t.gain;
            add_r += v * 0.5f * t.right;
            add_l += v * 0.5f * t.left;
        }
        cab_l += add_l;
        cab_r += add_r;
        s.reflection_write = (s.reflection_write + 1) % reflection_length;
    }

    // Both block buffers hold 64 samples and are read without a bounds check; the control block
    // resets the positions in time.
    const float booms = s.boom_out[s.boom_pos++];
    const float fire = fire_sample(s);
    const Bus th = s.thunder_out[s.thunder_pos++];
    s.thunder_lp[0] += (th.l - s.thunder_lp[0]) * 0.09492105f;
    s.thunder_lp[1] += (th.r - s.thunder_lp[1]) * 0.09492105f;
    const auto [rain_out, rain_in] = rain_sample(s);
    const float warnings = warnings_sample(s);

    const float a = p.active;
    // Active scales only the exterior and cabin mixes. Booms and fire ignore the cockpit blend as
    // well, while thunder and rain cross over to their muffled or indoor versions.
    float l = booms + fire + a * ((1 - k) * ext_l + k * cab_l) + (1 - k) * th.l + 0.9f * k * s.thunder_lp[0] +
              (1 - k) * rain_out + k * rain_in;
    float r = booms + fire + a * ((1 - k) * ext_r + k * cab_r) + (1 - k) * th.r + 0.9f * k * s.thunder_lp[1] +
              (1 - k) * rain_out + 0.9f * k * rain_in;
    const float w = warnings * (0.55f + 0.45f * k) * 0.32f;
    l += w;
    r += w;

    // Output stage: DC blocker, volume, peak limiter, soft clip.
    l = s.out_hp_l.run(l) * p.volume * 0.8f;
    r = s.out_hp_r.run(r) * p.volume * 0.8f;
    const float m = std::max(std::fabs(l), std::fabs(r));
    // The peak rises at once and falls by a factor of e in about 0.15 s. Both channels share one
    // gain, which keeps the stereo balance: a peak of 1.6 halves both.
    if (s.peak < m) s.peak = m;
    else s.peak *= s.release;
    if (s.peak > 0.8f) {
        const float lim = 0.8f / s.peak;
        l *= lim;
        r *= lim;
    }
    out_l = soft_clip(l);
    out_r = soft_clip(r);
}

}  // namespace

// The upper limit stays clear of 22050 Hz, where alpha would reach zero.
float clamp_hz(float f) { return std::clamp(f, 5.0f, 19845.0f); }

Biquad low_pass(float hz, float q) {
    auto [cw, al, a0] = design(hz, q);
    double b0 = (1 - cw) / 2 / a0;
    return make(b0, (1 - cw) / a0, b0, -2 * cw / a0, (1 - al) / a0);
}
Biquad high_pass(float hz, float q) {
    auto [cw, al, a0] = design(hz, q);
    double b0 = (1 + cw) / 2 / a0;
    return make(b0, -(1 + cw) / a0, b0, -2 * cw / a0, (1 - al) / a0);
}
Biquad band_pass(float hz, float q) {
    auto [cw, al, a0] = design(hz, q);
    return make(al / a0, 0, -al / a0, -2 * cw / a0, (1 - al) / a0);
}
// The peak is far above 1: at 2300 Hz with q 7 it is about 21.7, so what feeds it or scales its
// output has to be small.
Biquad resonator(float hz, float q) {
    auto [cw, al, a0] = design(hz, q);
    return make(0.5 / a0, 0, -0.5 / a0, -2 * cw / a0, (1 - al) / a0);
}
Biquad peaking(float hz, float q, float gain_db) {
    auto [cw, al, a0] = design(hz, q);
    // A enters both numerator and denominator, so the gain at the centre is A squared: for 5 dB,
    // 1.334 squared, about 1.78.
    double A = std::pow(10.0, static_cast<double>(gain_db) / 40.0);
    double a0p = 1 + al / A;
    return make((1 + al * A) / a0p, -2 * cw / a0p, (1 - al * A) / a0p, -2 * cw / a0p, (1 - al / A) / a0p);
}

std::unique_ptr<Synth> new_synth(std::shared_ptr<SynthShared> shared) {
    auto s = std::make_unique<Synth>();
    s->shared = std::move(shared);
    // add_voice never exceeds this count, so its push_back does not allocate while samples are
    // being made.
    s->voices.reserve(max_voices);
    s->echo.assign(echo_length, 0.0f);
    s->reflections.assign(reflection_length, 0.0f);
    // Filters not designed in this function keep zero coefficients and put out silence until they
    // are set.
    s->cabin_lp650 = low_pass(650, 0.7f);
    s->cabin_lp900 = low_pass(900, 0.6f);
    s->cabin_peak = peaking(105, 1.3f, 5);

    TurbineTone& t = s->turbine;
    for (int n = 4; n <= 23; ++n)
    {
        auto i = static_cast<std::size_t>(n - 4);
        // Index 0 is harmonic 4, with offset 0; harmonic 7 gets 7.521 less one turn, about 1.238
        // radians.
        t.offsets[i] = static_cast<float>(std::fmod((n - 4) * 2.50699067, 2 * M_PI));
        t.offset_cos[i] = std::cos(t.offsets[i]);
        t.offset_sin[i] = std::sin(t.offsets[i]);
    }
    t.lp240 = low_pass(240, 0.7f);
    t.bp650 = band_pass(650, 0.7f);
    t.whine = band_pass(3000, 0.9f);

    s->jolt_lp_l = s->jolt_lp_r = low_pass(65, 0.8f);
    s->tick_a = resonator(2300, 7);
    s->tick_b = resonator(1150, 6);
    s->scrape_a = band_pass(1200, 1.5f);
    s->scrape_b = band_pass(3600, 4);
    s->buffet_lp = low_pass(45, 0.9f);
    s->buffet_bp = band_pass(160, 1.2f);
    s->flutter_bp = band_pass(420, 1.5f);
    s->brake_bp = band_pass(2450, 30);
    s->foliage_hp = high_pass(1600, 0.7f);
    s->gear_motor_bp = band_pass(900, 3);
    // Each channel gets its own copy, and so its own state. The filter's gain at 0 Hz is zero,
    // which keeps a constant offset from using up the limiter's range.
    s->out_hp_l = s->out_hp_r = high_pass(18, 0.7f);

    s->exhaust_bp = {band_pass(95, 1.4f), band_pass(230, 2.2f), band_pass(520, 3), band_pass(1350, 2)};
    s->exhaust_lp = low_pass(2400, 0.7f);
    s->exhaust_hp = high_pass(28, 0.7f);
    s->valve_bp = band_pass(3200, 1.3f);
    s->backfire = resonator(1750, 9);
    s->prop_noise_bp = band_pass(1100, 0.7f);

    s->rocket_lp420 = low_pass(420, 0.6f);
    s->rocket_lp520 = low_pass(520, 0.6f);
    s->rocket_lp65 = low_pass(65, 0.9f);
    s->rocket_lp95 = low_pass(95, 1.2f);

    s->hiss_l = s->hiss_r = high_pass(4500, 0.7f);
    s->airframe_bp = band_pass(180, 0.8f);
    s->cabin_hiss_hp = high_pass(2500, 0.7f);

    s->clack_a = resonator(2400, 22);
    s->clack_b = resonator(950, 14);

    s->rain_res2300 = resonator(2300, 6);
    s->rain_res4100 = resonator(4100, 5);
    s->rain_hp1500 = high_pass(1500, 0.6f);
    s->rain_lp9000 = low_pass(9000, 0.6f);
    s->rain_bp900 = band_pass(900, 0.5f);
    s->rain_res420 = resonator(420, 3);
    s->rain_res3100 = resonator(3100, 4);
    return s;
}

// Expects a voice already prepared by start_voice. With the list full, one sounding voice is cut
// off at once; a delayed voice has a negative fraction and is the last to be chosen.
void add_voice(Synth& s, const SynthVoice& v) {
    if (s.voices.size() >= max_voices) {
        // The voice nearest its end gives way; among equal fractions the last one.
        std::size_t pick = 0;
        float best = s.voices[0].age / s.voices[0].duration;
        for (std::size_t i = 1; i < s.voices.size(); ++i) {
            float f = s.voices[i].age / s.voices[i].duration;
            // Total order: NaN fractions sort above everything, as a float total order does.
            bool ge = std::isnan(f) || (!std::isnan(best) && f >= best);
            if (ge) {
                pick = i;
                best = f;
            }
        }
        // Filling the gap from the back avoids shifting the list but changes its order; if the
        // last voice is the pick, it is simply dropped.
        s.voices[pick] = s.voices.back();
        s.voices.pop_back();
    }
    s.voices.push_back(v);
}

// The left call makes the whole frame and the right call hands out the stored half, so a reader
// that stops after an odd count gets a right sample next.
float synth_next(Synth& s) {
    if (s.right_pending) {
        s.right_pending = 0;
        return s.right_sample;
    }
    // The counter starts at 0, so the block buffers are filled before the first read. It may
    // overflow freely, as 2^32 is a multiple of 64.
    if (s.sample_counter % block_frames == 0) control_block(s);
    s.sample_counter += 1;
    float l = 0, r = 0;
    frame(s, l, r);
    s.right_sample = r;
    s.right_pending = 1;
    return l;
}

}  // namespace vz::audio
