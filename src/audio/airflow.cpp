// The continuous noises that do not come from the engine: wind, whistles and gusts, buffet,
// flutter, jolts, airframe ticks and creaks, gear and flap motors, rolling, brakes, scraping,
// foliage, rain on the airframe and the canopy, and the crackle of a fire.
#include <algorithm>
#include <cmath>

#include "audio/synth.h"

namespace vz::audio {

namespace {
// Phases only move forward by less than a turn a sample.
float speed_scale(const SynthParams& p) { return p.speed_limit > 0 ? p.speed_limit : 83.9f; }

// A slow random walk of two one-pole stages, driven by one draw.
void walk(Synth& s, std::array<float, 2>& w, float k) {
    // The output is w[1], which follows the freshly updated w[0]. A smaller k makes the walk
    // slower and also weaker, which is why the callers multiply it by large factors; changing a k
    // calls for a new factor.
    w[0] += k * (signed_draw(s) - w[0]);
    w[1] += k * (w[0] - w[1]);
}
}  // namespace

// Retunes the filters that wind_sample and the rolling noise run for each sample; until it is
// called again they keep the pitch of the old speed. At an airspeed of 50 the wind's cut-off is
// 220 + 1400 = 1620 Hz and the body's 580 Hz, the latter capped at 900 from about 103 on.
void airflow_block(Synth& s) {
    const SynthParams& p = s.smoothed;
    const float v = p.airspeed;
    const Biquad lp = low_pass(clamp_hz(220 + 28 * v), 0.6f);
    for (Biquad& b : s.wind_lp) b.set(lp);
    const Biquad body = low_pass(clamp_hz(std::min(280 + 6 * v, 900.0f)), 0.7f);
    for (Biquad& b : s.wind_body) b.set(body);
    s.whistle[0].set(band_pass(clamp_hz(1850 + 9 * v), 9));
    s.whistle[1].set(band_pass(clamp_hz(2900 + 11 * v), 12));
    s.whistle[2].set(band_pass(clamp_hz(520 + 8 * v), 16));
    s.whistle[3].set(band_pass(clamp_hz(780 + 10 * v), 20));
    s.rolling_lp.set(low_pass(clamp_hz(70 + 5 * p.ground_speed), 0.8f));
}

// Draws once per call for a new creak. The chance holds the factor 64 / 44100, so one call every
// 64 samples at 44100 Hz gives 1.6 * rate creaks a second: stall_buffet at 1 with the other terms
// at 0 makes that 1.28.
void creak_spawner(Synth& s) {
    const SynthParams& p = s.smoothed;
    const float v = p.airspeed, sl = speed_scale(p), n = p.load_factor;
    const float rate = 0.8f * p.stall_buffet +
                       2.5f * (smoothstep(-0.5f * (0.5f + n)) + smoothstep((std::fabs(n) - 2.8f) / 2.7f)) +
                       2.5f * smoothstep((v - 0.82f * sl) / (0.18f * sl + 15)) +
                       0.5f * smoothstep((p.turbulence - 0.5f) / 3.5f) * smoothstep((v - 20) / 40) +
                       2 * std::min(p.jolt, 2.0f) + 2 * std::min(p.flutter, 1.0f);
    // The negated test makes a NaN rate return here too, without starting a voice.
    if (!(uniform(s) < 1.6f * rate * 64.0f / 44100.0f)) return;
    // Each draw gets a name because the order in which function arguments are evaluated is not
    // fixed; drawn inline, the same random sequence could give other sounds.
    const float u2 = uniform(s), u3 = uniform(s), u4 = uniform(s), u5 = uniform(s), u6 = uniform(s);
    const float k = (0.5f + 0.5f * u2) * std::min(0.3f + 0.35f * rate, 1.2f);
    SynthVoice c;
    c.pan = 1.6f * u3 - 0.8f;
    if (u4 < 0.6f) {  // a rattle
        const float u7 = uniform(s), u8 = uniform(s), u9 = uniform(s), u10 = uniform(s);
        const float start = 40 + 140 * u5;
        c.crackle_start_rate = start;
        c.duration = 0.12f + 0.48f * u6;
        c.crackle_end_rate = (u7 + 0.6f) * start;
        c.body_a = resonator(clamp_hz(450 + 1050 * u8), std::max(10 + 5 * u10, 0.05f));
        c.body_b = resonator(clamp_hz(1600 + 1000 * u9), 12);
        c.body_a_gain = 0.09f, c.body_b_gain = 0.04f;
        c.crackle_amp = k;
    } else {  // a knock
        const float u7 = uniform(s), u8 = uniform(s);
        const float fa = 150 + 270 * u6;
        c.body_a = resonator(clamp_hz(fa), 7);
        c.duration = 0.4f + 0.8f * u7;
        c.crackle_start_rate = 12 + 23 * u5;
        c.crackle_end_rate = (12 + 23 * u5) * (0.7f + 0.7f * u8);
        c.body_b = resonator(clamp_hz(2.4f * fa), 9);
        c.body_a_gain = 0.16f, c.body_b_gain = 0.07f;
        c.crackle_amp = 1.3f * k;
    }
    // Zero amplitudes silence the voice's tone and noise, so what is heard is the crackle through
    // the two resonators.
    c.tone_start_hz = c.tone_end_hz = 50, c.tone_amp = 0, c.tone_decay = 0.1f;
    c.noise_start_hz = c.noise_end_hz = 1000, c.noise_q = 1, c.noise_amp = 0, c.noise_decay = 0.1f;
    c.age = 0;
    c.random_crackles = 0;
    c.impulse = 0;
    c.exterior = 0;
    start_voice(s, c);
}

// Both ears share na at 0.6 and add a noise of their own at 0.4, which makes the sides alike but
// not equal. Wind and hiss are returned with their levels still to be applied. Each call also
// moves the gust walk on by one sample.
AirflowOut wind_sample(Synth& s) {
    const SynthParams& p = s.smoothed;
    const float na = signed_draw(s), nb = signed_draw(s), nc = signed_draw(s);
    AirflowOut o;
    o.wind_l = s.wind_lp[1].run(s.wind_lp[0].run(0.6f * na + 0.4f * nb));
    o.wind_r = s.wind_lp[3].run(s.wind_lp[2].run(0.6f * na + 0.4f * nc));
    const float airframe_source = s.airframe_bp.run(na);
    o.hiss_l = s.hiss_l.run(nb);
    o.hiss_r = s.hiss_r.run(nc);
    o.wind_body = s.wind_body[1].run(s.wind_body[0].run(na));
    const float w1 = s.whistle[0].run(nb), w2 = s.whistle[1].run(nc), w3 = s.whistle[2].run(nb),
                w4 = s.whistle[3].run(nc);
    o.cabin_hiss = s.cabin_hiss_hp.run(nc);
    s.gust_walk[0] += 0.0004f * (signed_draw(s) - s.gust_walk[0]);
    s.gust_walk[1] += 0.0004f * (s.gust_walk[0] - s.gust_walk[1]);
    s.gust = 60 * s.gust_walk[1];

    const float v = p.airspeed;
    const float g = 1 + (0.06f + 0.25f * smoothstep((p.turbulence - 0.2f) / 2.8f)) * s.gust;
    // The level is 1 at an airspeed of 60 and reaches its cap of 2.6 near 97, before gusts. The
    // floor of 0.2 keeps a deep lull from silencing the wind or turning its sign.
    o.wind_level = std::min((v / 60) * (v / 60), 2.6f) * std::max(g, 0.2f);
    o.hiss_level = std::min((v / 80) * (v / 80) * (v / 80), 3.0f) * 0.09f;
    o.airframe = (0.8f * p.gear + 0.6f * p.flaps) * airframe_source * std::min((v / 50) * (v / 50), 2.5f) * 0.5f;
    const float sl = speed_scale(p);
    const float ramp = smoothstep((v - 0.85f * sl) / (0.15f * sl + 15));
    o.overspeed_whistle = (0.7f * w4 + w3) * ramp * ramp * 2;
    const float cw = smoothstep((v - 25) / 70);
    o.cabin_whistle = std::max(g, 0.0f) * cw * cw * (0.45f * w2 + 0.7f * w1) * (1 + 4 * p.windshield_cracked);
    return o;
}

// Adds to both buses and does not clear them. A sound at rest skips its block, so its filters,
// walk and phase stand still and it uses no draws: which random numbers a later sound gets depends
// on what else is active.
void structure_and_exterior(Synth& s, Bus& st, Bus& ext) {
    const SynthParams& p = s.smoothed;
    const float v = p.airspeed;
    // Jolt rumble.
    const float j = std::min(p.jolt, 2.0f) * 0.5f +
                    smoothstep((v - 10) / 40) * smoothstep((p.turbulence - 0.25f) / 2.75f);
    if (j > 0.001f) {
        const float n1 = signed_draw(s), n2 = signed_draw(s);
        st.r += 0.9f * j * s.jolt_lp_r.run(n1);
        st.l += 0.9f * j * s.jolt_lp_l.run(n2);
    }
    // Ticks of the airframe.
    const float pt = (60 * std::min(p.flutter, 1.0f) + 25 * j + 40 * p.stall_buffet +
                      6 * smoothstep((p.ground_speed - 2) / 18)) / 44100.0f;
    // A tick is an impulse of one sample with a random height. The filters also run on zero input,
    // or their ringing would stop dead. With flutter at 1 and the other terms at 0, pt is 60 /
    // 44100, about 60 ticks a second in each filter.
    float xa = 0, xb = 0;
    if (uniform(s) < pt) xa = 0.2f + 0.8f * uniform(s);
    const float a = s.tick_a.run(xa);
    if (pt > uniform(s)) xb = 0.2f + 0.8f * uniform(s);
    const float b = s.tick_b.run(xb);
    st.r += 0.02f * a + 0.05f * b;
    st.l += 0.05f * a + 0.02f * b;
    // Stall buffet.
    if (p.stall_buffet > 0.001f) {
        walk(s, s.buffet_wobble, 0.004f);
        const float n1 = signed_draw(s), n2 = signed_draw(s);
        // The max turns the walk's low swings into silence, which breaks the buffet up into
        // bursts.
        const float x = std::max(0.5f + 0.5f * 26.879358f * s.buffet_wobble[1], 0.0f) * p.stall_buffet *
                        (2.5f * s.buffet_lp.run(n1) + 0.5f * s.buffet_bp.run(n2));
        st.l += x;
        st.r += x;
    }

    float x = 0;
    if (p.flutter > 0.001f) {
        // The step is 21 / 44100 of a turn, so 21 cycles a second at that sample rate. Each cycle
        // opens with noise that fades as the cube of 1 - f, its factor going from 3 to 0.375
        // halfway.
        s.flutter_phase = wrap(s.flutter_phase + 0.00047619047f);
        const float f = s.flutter_phase;
        x += (3 * (1 - f) * (1 - f) * (1 - f) * s.flutter_bp.run(signed_draw(s)) + 0.4f * sin_turns(f)) *
             std::min(p.flutter, 1.5f) * 0.7f;
    }
    if (p.ground_speed > 0.3f) {
        walk(s, s.rolling_wobble, 0.002f);
        const float n1 = signed_draw(s), n2 = signed_draw(s);
        x += 0.5f * std::min(p.ground_speed / 30, 1.2f) * (1 + 15.205263f * s.rolling_wobble[1]) * s.rolling_lp.run(n1) +
             1.2f * p.braking * smoothstep((p.ground_speed - 3) / 22) * s.brake_bp.run(n2);
    }
    if (p.scraping > 0.001f) {
        walk(s, s.scrape_wobble, 0.02f);
        const float n1 = signed_draw(s), n2 = signed_draw(s);
        x += std::max(0.6f + 6.0104085f * s.scrape_wobble[1], 0.0f) * p.scraping *
             (1.4f * s.scrape_a.run(n1) + s.scrape_b.run(n2));
    }
    if (p.foliage > 0.001f) {
        walk(s, s.foliage_wobble, 0.03f);
        // With no constant term, unlike the scraping above, the foliage is silent while the walk
        // is below zero.
        x += std::max(9.814955f * s.foliage_wobble[1], 0.0f) * p.foliage * s.foliage_hp.run(signed_draw(s)) * 0.25f;
    }
    ext.l += x;
    ext.r += x;

    if (p.gear_moving > 0.001f) {
        s.gear_motor_phase = wrap(s.gear_motor_phase + 370 * sample_period);
        const float ph = s.gear_motor_phase;
        const float m = p.gear_moving *
                        (0.03f * (sin_turns(ph) + 0.5f * sin_turns(2 * ph)) + 0.08f * s.gear_motor_bp.run(signed_draw(s)));
        st.l += m;
        st.r += m;
    }
    if (p.flaps_moving > 0.001f) {
        const float n = signed_draw(s);
        s.flap_motor_phase = wrap(s.flap_motor_phase + 610 * (1 + 0.01f * n) * sample_period);
        const float ph = s.flap_motor_phase;
        const float sn = sin_turns(ph);  // sin 3φ = s(3 - 4s²)
        const float f = p.flaps_moving * (sn + 0.3f * (sn * (3 - 4 * sn * sn))) * 0.025f;
        st.r += f;
        st.l += 0.6f * f;
    }
}

float fire_sample(Synth& s) {
    const float fire = s.smoothed.fire;
    if (!(fire > 0.01f)) return 0;
    s.fire_noise += 0.02f * (signed_draw(s) - s.fire_noise);
    // A crackle starts with a chance of 0.00035 a sample, about 15 a second at 44100 Hz. The
    // envelope then loses 0.5% a sample and halves in some 138 samples.
    if (uniform(s) > 0.99965f) s.fire_env = 0.995f;
    else s.fire_env *= 0.995f;
    return fire * (0.25f * s.fire_env * signed_draw(s) + 0.5f * s.fire_noise);
}

std::pair<float, float> rain_sample(Synth& s) {
    const SynthParams& p = s.smoothed;
    if (!(p.rain >= 0.002f)) return {0.0f, 0.0f};
    const float w = std::max(p.airspeed, 0.0f), h = std::clamp(p.storm_core, 0.0f, 1.0f), k = p.in_cockpit;
    const float n = signed_draw(s);
    const float hiss = s.rain_lp9000.run(s.rain_hp1500.run(n));
    float drop = 0;
    if (h > 0.002f) {
        // With storm_core at 1 and an airspeed of 50 this is 1340 drops a second, a chance of 0.03
        // a sample.
        if (uniform(s) < std::min(h * (90 + 25 * w) / 44100.0f, 1.0f)) {
            const float u1 = uniform(s), u2 = uniform(s);
            drop = (0.4f + 0.6f * u1) * (u2 < 0.15f ? 2.5f : 1.0f);
        }
    }
    // in_cockpit moves the heavy drops from this resonator to the three inside, where they enter
    // as 3 * k * drop. It runs on samples without a drop as well, so that the last one can ring
    // out.
    const float d = s.rain_res3100.run(drop * (1 - k));
    const float outside = 0.5f * std::sqrt(h) * d + 0.09f * std::sqrt(p.rain) * hiss;
    float inside = 0;
    if (k >= 0.001f) {
        float in_drop = 0;
        if (uniform(s) < std::min(p.rain * (250 + 60 * w) / 44100.0f, 1.0f)) {
            const float u1 = uniform(s), u2 = uniform(s);
            in_drop = (0.2f + 0.8f * u1) * (u2 < 0.1f ? 2.0f : 1.0f);
        }
        const float e = in_drop + 3 * k * drop;
        const float r1 = s.rain_res4100.run(e), r2 = s.rain_res2300.run(e), r3 = s.rain_res420.run(e);
        inside = std::sqrt(p.rain) * (0.1f * r1 + 0.16f * r2 + 0.12f * r3) +
                 smoothstep((w - 15) / 75) * p.rain * 0.05f * s.rain_bp900.run(n) + 0.05f * p.rain * hiss;
    }
    return {outside, inside};
}

}  // namespace vz::audio
