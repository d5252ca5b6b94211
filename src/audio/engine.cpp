// Engine sounds: a piston engine with its propeller from firing pulses through resonant
// filters, a turbine from a shaft tone with its harmonics and filtered noise, recorded jet loops
// with an afterburner roar and light-off, and a rocket rumble.
#include <algorithm>
#include <cmath>

#include "audio/synth.h"

namespace vz::audio {

namespace {

constexpr float cylinder_weight[4] = {1.0f, 0.84f, 1.1f, 0.93f};

// Phases only move forward by less than a turn a sample.

struct Piston {
    float propeller = 0, exhaust = 0, valve = 0;
};

Piston piston_sample(Synth& s) {
    const SynthParams& p = s.smoothed;
    const float u = p.engine_rpm / 60.0f;
    const bool alive = p.engine_health > 0;
    const int before = static_cast<int>(std::floor(4.0f * s.firing_phase));
    s.firing_phase = wrap(s.firing_phase + 0.5f * u * sample_period);
    const int after = static_cast<int>(std::floor(4.0f * s.firing_phase));
    float excite = 0;
    if (u > 1 && after != before) {
        const float u1 = uniform(s), u2 = uniform(s);
        const float strength = alive ? 0.3f + 0.7f * p.engine_power : 0.1f;
        float pulse = strength * cylinder_weight[after % 4] * (1 + 0.1f * (2 * u1 - 1)) *
                      (1 + 1.5f * std::max(0.0f, 1 - u / 40));
        if (alive && (1 - p.engine_health) * 0.35f + 0.003f > u2) pulse *= 0.12f;  // misfire
        if (alive) {
            // A pop when the throttle is chopped at speed, and the damaged engine's backfires.
            const float d = std::max(0.0f, p.engine_power - p.throttle);
            if (u > 25 && d > 0.12f) {
                if (uniform(s) < 0.3f * d) pulse *= 2.5f + 2 * uniform(s);
            }
            if ((1 - p.engine_health) * 0.6f > uniform(s)) excite = 0.5f + 0.5f * uniform(s);
        }
        s.valve_env = 1;
        s.pulse = pulse + s.pulse;
    }
    const float h = s.pulse * (0.6f + 0.8f * uniform(s));
    s.pulse *= s.pulse_decay;

    float sum = s.exhaust_bp[0].run(h) + 0.75f * s.exhaust_bp[1].run(h) + 0.5f * s.exhaust_bp[2].run(h) +
                0.3f * (p.engine_power + 0.4f) * s.exhaust_bp[3].run(h) + 0.35f * s.exhaust_lp.run(h);
    Piston out;
    out.exhaust = 0.55f * s.exhaust_hp.run(sum);

    const float res = s.backfire.run(excite);
    const float speed = std::min(u / 45, 1.3f);
    const float valve_noise = s.valve_bp.run(signed_draw(s)) * (s.valve_env + 0.2f) * speed * 0.1f;
    s.valve_env *= s.valve_decay;
    s.gear_whine_phase = wrap(s.gear_whine_phase + 16 * u * sample_period);
    out.valve = 0.2f * res + valve_noise + speed * sin_turns(s.gear_whine_phase) * 0.01f;

    // Two blades: seven harmonics, each from the blade angle by recurrence.
    s.blade_phase = wrap(s.blade_phase + 2 * u * sample_period);
    const float d = s.blade_phase;
    const float c1 = sin_turns(d + 0.25f), s1 = sin_turns(d);
    static const std::array<std::array<float, 2>, 7> offset = [] {
        std::array<std::array<float, 2>, 7> o{};
        for (int n = 1; n <= 7; ++n) o[static_cast<std::size_t>(n - 1)] = {std::cos(1.3f * n), std::sin(1.3f * n)};
        return o;
    }();
    float tone = 0, cr = c1, si = s1;
    for (std::size_t n = 0; n < 7; ++n) {
        // sin(2π (n+1) d + 1.3 (n+1))
        tone += s.prop_weights[n] * (si * offset[n][0] + cr * offset[n][1]);
        const float nc = cr * c1 - si * s1, ns = si * c1 + cr * s1;
        cr = nc, si = ns;
    }
    const float noise = s.prop_noise_bp.run(signed_draw(s));
    const float b = 0.5f + 0.5f * c1;
    const float a = std::min((u / 40) * (u / 40), 1.6f) * (alive ? 0.3f + 0.7f * p.engine_power : 0.15f);
    s.rev_phase = wrap(s.rev_phase + u * sample_period);
    const float depth = std::clamp(1 - p.prop_health, 0.0f, 1.0f) * 1.4f;
    out.propeller = (1 + depth * sin_turns(s.rev_phase)) * a *
                    (0.1f * tone + b * b * noise * (0.28f + 0.6f * s.tip_mach));
    return out;
}

void recorded_jet_block(Synth& s) {
    const SynthParams& p = s.smoothed;
    if (p.jet_class < 0.5f) {
        s.clip_gain = {};
        s.cabin_gain = s.roar_level = 0;
        s.afterburner_was_on = 0;
        return;
    }
    if (s.bank == nullptr) s.bank = &sound_bank();
    const float n = std::max(p.spool, 0.0f), ab = p.afterburner;
    const float level = p.active * smoothstep((n - 0.02f) / 0.28f) * (p.engine_health > 0 ? 1.0f : 0.2f);
    const float r = std::clamp((n - 0.6f) / 0.4f, 0.0f, 1.0f);
    const float z = 1 - smoothstep((r - 0.3f) / 0.65f);
    s.clip_gain = {0.07f * z * level, 0.31f * (0.95f * std::pow(r, 1.6f) + 0.05f) * level, 0.42f * ab * level,
                   0.5f * ab * level};
    s.cabin_gain = level * (0.7f * r + 0.3f + 0.5f * ab) * 0.13f;
    s.rate0 = std::clamp(1 + 0.9 * (n - 0.62), 0.4, 1.5);
    s.rate1 = 0.86 + 0.14 * r;
    s.rate23 = 1.0;
    s.oneshot_gain = 0.9f;
    s.roar_level = 0;
    if (p.jet_class > 1.5f) {
        s.clip_gain[0] *= 0.55f, s.clip_gain[1] *= 1.3f, s.clip_gain[2] *= 1.25f, s.clip_gain[3] *= 1.4f;
        s.cabin_gain *= 1.15f;
        s.rate0 *= 0.8, s.rate1 *= 0.84, s.rate23 = 0.88;
        s.oneshot_gain = 1.25f;
        const float f = 330 * (1 + 1.1f * (n - 0.8f));
        s.roar1.set(band_pass(clamp_hz(f), 28));
        s.roar2.set(band_pass(clamp_hz(1.5f * f), 34));
        s.roar_level = level * (1 - smoothstep((n - 0.86f) / 0.1f)) * smoothstep((n - 0.64f) / 0.12f);
    }
    const bool lit = s.params.afterburner > 0.5f;
    if (level > 0.5f && lit && !s.afterburner_was_on) {
        s.oneshot_active = 1;
        s.oneshot_pos = 0;
    }
    s.afterburner_was_on = lit ? 1 : 0;
}

void recorded_jet_sample(Synth& s, EngineOut& out) {
    const SynthParams& p = s.smoothed;
    const float noise = p.jet_class > 1.5f ? signed_draw(s) : 0.0f;
    if (s.bank == nullptr) return;
    const auto& clips = s.bank->clips;
    const double rates[4] = {s.rate0, s.rate1, s.rate23, s.rate23};
    for (std::size_t i = 0; i < 4; ++i) {
        const SoundClip& c = clips[i];
        double frames = static_cast<double>(std::max<std::size_t>(c.frames(), 1));
        s.loop_pos[i] += c.rate_ratio * rates[i];
        if (s.loop_pos[i] >= frames) s.loop_pos[i] = std::fmod(s.loop_pos[i], frames);
        if (s.clip_gain[i] > 1e-4f) {
            auto [l, r] = loop_sample_at(c, s.loop_pos[i]);
            out.jet_l += s.clip_gain[i] * l;
            out.jet_r += s.clip_gain[i] * r;
        }
    }
    if (s.oneshot_active) {
        const SoundClip& c = clips[4];
        const double step = c.rate_ratio;
        auto [l, r] = loop_sample_at(c, s.oneshot_pos);
        const float t = static_cast<float>(s.oneshot_pos / step / 44100.0);
        const float g = s.oneshot_gain * std::exp(-2 * t);
        out.jet_l += l * g;
        out.jet_r += r * g;
        s.oneshot_active = static_cast<double>(c.frames()) - 1 > s.oneshot_pos + step ? 1 : 0;
        s.oneshot_pos += step;
    }
    {
        const SoundClip& c = clips[5];
        auto [l, r] = loop_sample_at(c, s.cabin_pos);
        out.cabin_l = l * s.cabin_gain;
        out.cabin_r = r * s.cabin_gain;
        const double frames = static_cast<double>(std::max<std::size_t>(c.frames(), 1));
        s.cabin_pos += c.rate_ratio;
        if (s.cabin_pos >= frames) s.cabin_pos = std::fmod(s.cabin_pos, frames);
    }
    if (s.roar_level > 1e-4f) {
        const float roar = s.roar_level * (s.roar1.run(noise) + 0.45f * s.roar2.run(noise)) * 5;
        out.jet_l += roar;
        out.jet_r += roar;
        out.cabin_l += 0.12f * roar;
        out.cabin_r += 0.12f * roar;
    }
    if (p.four_engines > 0.5f) {
        out.jet_l *= 1.41f;
        out.jet_r *= 1.41f;
        out.cabin_l *= 0.35f;
        out.cabin_r *= 0.35f;
    }
}

void rocket_sample(Synth& s, EngineOut& out) {
    if (!(s.rocket_level > 1e-4f || s.rocket_rattle > 0.001f)) return;
    const float na = signed_draw(s), nb = signed_draw(s);
    auto& w = s.rocket_wobble;
    w[0] += 0.004f * (signed_draw(s) - w[0]);
    w[1] += 0.004f * (w[0] - w[1]);
    const float a = s.rocket_lp65.run(na + nb);
    const float b = s.rocket_lp420.run(na);
    const float c = s.rocket_lp520.run(nb);
    const float lv = std::sqrt(s.rocket_level);
    const float g = (0.5f * s.rocket_rattle +
                     lv * (0.9f * s.rocket_level * std::min(std::fabs(26.879358f * w[1]), 2.5f) + 0.55f)) *
                    2.2f * std::sqrt(std::clamp(s.smoothed.air_density, 0.0f, 1.0f));
    out.rocket_l = (3 * a + 1.6f * b) * g;
    out.rocket_r = (3 * a + 1.6f * c) * g;
    out.rocket_cabin = 0.9f * s.rocket_lp95.run(3 * a) * (lv + 0.5f * s.rocket_rattle);
}

}  // namespace

float harmonic_tone(TurbineTone& t, const SynthParams& p, std::uint32_t& rng) {
    const float n = std::max(p.spool, 0.0f);
    t.shaft_phase = wrap(t.shaft_phase + 60 * n * sample_period);
    t.whine_phase = wrap(t.whine_phase + (4200 + 3600 * n) * sample_period);
    float fan = 0;
    if (t.fan_gate > 0) {
        // The fan's harmonics 4..23 by rotating the fundamental (one sine and cosine per sample):
        // four interleaved rotations by four times the angle (harmonics 4+j, 8+j, ... 20+j),
        // so that the sums do not wait on one another.
        const float c1 = sin_turns(t.shaft_phase + 0.25f), s1 = sin_turns(t.shaft_phase);
        const float c2 = c1 * c1 - s1 * s1, s2 = 2 * s1 * c1;
        const float c4 = c2 * c2 - s2 * s2, s4 = 2 * s2 * c2;
        std::array<float, 4> c = {c4, c4 * c1 - s4 * s1, c4 * c2 - s4 * s2, 0};
        std::array<float, 4> si = {s4, s4 * c1 + c4 * s1, s4 * c2 + c4 * s2, 0};
        c[3] = c[2] * c1 - si[2] * s1, si[3] = si[2] * c1 + c[2] * s1;
        static const std::array<float, 20> inv_sqrt = [] {
            std::array<float, 20> v{};
            for (int k = 4; k <= 23; ++k) v[static_cast<std::size_t>(k - 4)] = 1.0f / std::sqrt(static_cast<float>(k));
            return v;
        }();
        std::array<float, 4> sum{};
        for (std::size_t i = 0; i < 20; i += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                sum[j] += (si[j] * t.offset_cos[i + j] + c[j] * t.offset_sin[i + j]) * inv_sqrt[i + j];
                const float nc = c[j] * c4 - si[j] * s4, ns = si[j] * c4 + c[j] * s4;
                c[j] = nc, si[j] = ns;
            }
        }
        fan = 0.018f * ((sum[0] + sum[1]) + (sum[2] + sum[3]));
    }
    const float noise = 2 * uniform_from(rng) - 1;
    const float blade = 38 * t.shaft_phase;  // turns; 0.7 rad is 0.11140846 turn
    const float h = (0.6f * sin_turns(blade) + 0.25f * sin_turns(2 * blade + 0.11140846f)) * (0.1f * n + 0.03f) +
                    0.012f * n * sin_turns(t.whine_phase) + t.fan_gate * fan;
    const float r = t.lp240.run(noise), q = t.bp650.run(noise), v = t.whine.run(noise);
    if (p.engine_power != t.power_seen) {
        t.power_seen = p.engine_power;
        t.power_factor = 1.6f * std::pow(std::max(p.engine_power, 0.0f), 1.3f) + 0.1f;
    }
    const float x = (0.8f * q + 1.3f * r) * t.power_factor + v * (0.25f * n + 0.05f);
    return (x + h) * (p.engine_health > 0 ? 1.0f : 0.25f) * smoothstep((n - 0.02f) / 0.18f);
}

void engine_block(Synth& s) {
    const SynthParams& p = s.smoothed;
    // Propeller harmonics: a faster tip flattens the roll-off.
    const float mach = p.engine_rpm * 6.28318530717958647692f / 60 * 0.95f / 340;
    s.tip_mach = smoothstep(std::clamp((mach - 0.42f) / 0.38f, 0.0f, 1.0f));
    const float e = 2.1f - 1.3f * s.tip_mach;
    for (std::size_t n = 1; n <= 7; ++n) s.prop_weights[n - 1] = std::pow(static_cast<float>(n), -e);
    // Turbine fan gate and whine.
    s.turbine.fan_gate = smoothstep(std::clamp((p.spool - 0.8f) / 0.17f, 0.0f, 1.0f));
    s.turbine.whine.set(band_pass(clamp_hz(1200 + 3400 * p.spool), 0.9f));
    recorded_jet_block(s);
    // Rocket level, and a rattle on every change of thrust.
    const float x = p.active * s.params.rocket_thrust;
    s.rocket_rattle = std::min(0.985f * s.rocket_rattle + 6 * std::fabs(x - s.rocket_prev), 2.5f);
    s.rocket_prev = x;
    s.rocket_level += 0.2f * (x - s.rocket_level);
}

EngineOut engine_sample(Synth& s) {
    const SynthParams& p = s.smoothed;
    EngineOut out;
    if (p.active > 0.001f) {
        const bool turbine = p.turbine > 0.5f;
        if (p.engine_rpm > 1 && p.jet_class <= 0.5f) {
            if (!turbine) {
                Piston pi = piston_sample(s);
                out.propeller = pi.propeller, out.exhaust = pi.exhaust, out.valve = pi.valve;
            } else {
                out.exhaust = harmonic_tone(s.turbine, p, s.rng);
            }
            out.engine = (1.1f * out.propeller + out.exhaust + 0.6f * out.valve) * (turbine ? 3.2f : 1.0f);
        } else if (p.jet_class > 0.5f) {
            recorded_jet_sample(s, out);
            if (p.engine_rpm > 1) {
                SynthParams quiet = p;
                quiet.engine_power = std::min(p.engine_power, 1.0f) * 0.12f;
                out.exhaust = harmonic_tone(s.turbine, quiet, s.rng) * (p.jet_class > 1.5f ? 0.12f : 0.3f);
                out.engine = out.exhaust * (turbine ? 3.2f : 1.0f);
            }
        }
    }
    rocket_sample(s, out);
    return out;
}

}  // namespace vz::audio
