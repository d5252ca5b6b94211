// Event voices (reports, jolts, touchdowns, gear clunks, impacts, splashes, launches), booms,
// thunder with its arrivals, and the two-second echo line that thunder feeds.
#include <algorithm>
#include <cmath>

#include "audio/synth.h"

namespace vz::audio {

namespace {

constexpr float two_pi = 6.28318530717958647692f;
// Phases only move forward by less than a turn a sample.
float wrap(float phase) { return phase >= 1.0f ? phase - std::floor(phase) : phase; }

struct Tone {
    float start, end, amp, decay;
};
struct Noise {
    float start, end, q, amp, decay;
};
struct Body {
    float a_hz, a_q, a_gain, b_hz, b_q, b_gain;
};

SynthVoice voice(float duration, Tone t, Noise n, float pan, bool exterior) {
    SynthVoice v;
    v.duration = duration;
    v.tone_start_hz = t.start, v.tone_end_hz = t.end, v.tone_amp = t.amp, v.tone_decay = t.decay;
    v.noise_start_hz = n.start, v.noise_end_hz = n.end, v.noise_q = n.q, v.noise_amp = n.amp, v.noise_decay = n.decay;
    v.pan = pan;
    v.exterior = exterior ? 1 : 0;
    return v;
}
void body(SynthVoice& v, Body b) {
    v.body_a = resonator(clamp_hz(b.a_hz), b.a_q);
    v.body_b = resonator(clamp_hz(b.b_hz), b.b_q);
    v.body_a_gain = b.a_gain, v.body_b_gain = b.b_gain;
}
void crackles(SynthVoice& v, float from, float to, float amp) {
    v.crackle_start_rate = from, v.crackle_end_rate = to, v.crackle_amp = amp;
    v.random_crackles = 1;
}
constexpr Tone no_tone{50, 50, 0, 0.1f};

float absorption_coefficient(float r) {
    return 1 - std::exp(-two_pi * (9000 / (1 + r / 350)) / 44100.0f);
}

void add_thunder(Synth& s, const SynthEvent& e) {
    if (s.thunder.size() >= max_thunder) s.thunder.erase(s.thunder.begin());
    const float d = std::max(e.values[1], 30.0f);
    const float D = std::max(e.values[2], d + 50);
    const float S = std::min(e.values[3], 2.0f);
    const float T = (D - d) / 343;
    const auto n = static_cast<std::size_t>(std::min(25 + 14 * T, 300.0f));
    ThunderRecord r;
    r.arrivals.reserve(n + 1);
    r.arrivals.push_back({0, 1.6f, absorption_coefficient(d)});
    for (std::size_t i = 0; i < n; ++i) {
        // Arrivals crowd toward the near end of the channel.
        const float u = uniform(s);
        const float R = d + (D - d) * std::pow(u, 1.6f);
        const float u2 = uniform(s);
        r.arrivals.push_back({(R - d) / 343, (1.5f * u2 * u2 * u2 + 0.2f) * std::pow(d / R, 0.7f),
                              absorption_coefficient(R)});
    }
    std::stable_sort(r.arrivals.begin(), r.arrivals.end(),
                     [](const ThunderArrival& a, const ThunderArrival& b) { return a.time < b.time; });
    r.age = -e.values[0];
    r.coefficient = absorption_coefficient(d);
    r.crack = S * (1 - smoothstep((d - 400) / 3100));
    r.crackle_filter = high_pass(1800, 0.7f);
    r.pan = 0.7f * std::clamp(e.values[4], -1.0f, 1.0f);
    r.gain = S * std::min(std::pow(4000 / (d + 1500), 0.45f), 1.6f);
    r.life = 6 + T + d / 2500;
    r.gain_l = std::sqrt((1 - r.pan) / 2);
    r.gain_r = std::sqrt((1 + r.pan) / 2);
    s.thunder.push_back(std::move(r));
}

}  // namespace

void start_voice(Synth& s, SynthVoice v) {
    v.tone_hz = v.tone_start_hz;
    v.noise_filter = band_pass(clamp_hz(v.noise_start_hz), std::max(v.noise_q, 0.05f));
    v.crackle_rate = v.crackle_start_rate;
    v.tone_phase = v.crackle_phase = 0;
    v.tone_env = v.noise_env = 1;
    v.tone_step = std::exp(-1.0 / 44100.0 / v.tone_decay);
    v.noise_step = std::exp(-1.0 / 44100.0 / v.noise_decay);
    v.gain_r = std::sqrt((1 + v.pan) / 2);
    v.gain_l = std::sqrt((1 - v.pan) / 2);
    add_voice(s, v);
}

void handle_event(Synth& s, const SynthEvent& e) {
    const float v0 = e.values[0];
    switch (e.kind) {
    case EventKind::Boom:
        s.booms.push_back({0, v0});
        break;
    case EventKind::Report: {
        const float st = std::min(v0, 2.0f);
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s);
        SynthVoice v = voice(0.45f, {55, 38, 0.7f * st, 0.12f}, {2800, 1100, 0.8f, 1.6f * st, 0.1f}, 1.2f * u1 - 0.6f, true);
        crackles(v, 300, 30, 0.35f * st);
        body(v, {500 + 400 * u2, 35, 0.35f, 1300 + 1300 * u3, 45, 0.25f});
        v.impulse = 0.9f * st;
        start_voice(s, v);
        break;
    }
    case EventKind::Jolt: {
        const float st = std::min(v0, 3.0f);
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s), u4 = uniform(s);
        SynthVoice v = voice(0.3f, {50 + 20 * u2, 40, 0.35f * st, 0.07f}, {260, 180, 1, 0.9f * st, 0.03f},
                             0.6f * u1 - 0.3f, false);
        crackles(v, 70, 10, 0.6f * std::min(st, 1.5f));
        body(v, {1900 + 700 * u3, 7, 0.05f, 3000 + 800 * u4, 8, 0.035f});
        start_voice(s, v);
        break;
    }
    case EventKind::Touchdown: {
        const float st = std::clamp(v0 / 2.5f, 0.15f, 2.0f);
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s);
        const float f1 = 2200 + 500 * u2, f2 = 2200 + 500 * u3;
        SynthVoice a = voice(0.28f, {62, 42, 0.45f * st, 0.09f}, {f1, 0.6f * f1, 3.5f, 2.5f * st, 0.08f}, -0.4f, true);
        SynthVoice b = voice(0.28f, {62, 42, 0.45f * st, 0.09f}, {f2, 0.6f * f2, 3.5f, 2.5f * st, 0.08f}, 0.4f, true);
        b.age = -(0.01f + 0.05f * u1);  // the second wheel a moment later
        start_voice(s, a);
        start_voice(s, b);
        break;
    }
    case EventKind::GearClunk: {
        const float st = v0;
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s);
        SynthVoice v = voice(0.2f, {88, 70, 0.4f * st, 0.05f}, {900, 700, 1.2f, st, 0.012f}, 0.4f * u1 - 0.2f, false);
        body(v, {600 + 100 * u2, 10, 0.08f, 1350 + 150 * u3, 12, 0.05f});
        v.impulse = 0.5f * st;
        start_voice(s, v);
        break;
    }
    case EventKind::Impact: {
        const float st = std::min(v0, 2.0f);
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s);
        SynthVoice v = voice(0.6f, {70, 45, 0.5f * st, 0.06f}, {4200, 3000, 0.7f, 0.8f * st, 0.25f}, u1 - 0.5f, true);
        crackles(v, 160, 15, 0.9f * st);
        body(v, {800 + 300 * u2, 3, 0.4f, 2200 + 800 * u3, 4, 0.25f});
        start_voice(s, v);
        break;
    }
    case EventKind::Splash: {
        const float st = std::min(v0, 2.0f);
        const float u1 = uniform(s), u2 = uniform(s), u3 = uniform(s), u4 = uniform(s), u5 = uniform(s);
        const float pan = 0.6f * u1 - 0.3f;
        SynthVoice thump = voice(1.4f, {42 + 13 * u2, 28, 0.9f * st, 0.2f}, {1100, 240, 0.6f, 2.4f * st, 0.3f}, pan, true);
        SynthVoice wash = voice(2.6f, no_tone, {2400, 650, 0.5f, 1.3f * st, 0.8f}, -pan, true);
        SynthVoice spray = voice(3.6f, no_tone, {5200, 2600, 0.6f, 0.55f * st, 1.6f}, pan / 2, true);
        spray.age = -(0.7f + 0.4f * u3) * std::sqrt(st);
        crackles(spray, 900, 60, 0.5f * st);
        body(spray, {2600 + 800 * u4, 2.5f, 0.12f, 5000 + 1500 * u5, 3, 0.08f});
        start_voice(s, thump);
        start_voice(s, wash);
        start_voice(s, spray);
        break;
    }
    case EventKind::Thunder:
        add_thunder(s, e);
        break;
    case EventKind::MissileLaunch: {
        const float st = std::clamp(v0, 0.2f, 2.0f);
        const float u1 = uniform(s);
        SynthVoice v = voice(1.6f, {95, 55, 0.7f * st, 0.18f}, {2600, 700, 0.9f, 1.3f * st, 0.32f}, 0.5f * u1 - 0.25f, true);
        start_voice(s, v);
        break;
    }
    }
}

void voice_glides(Synth& s) {
    for (SynthVoice& v : s.voices) {
        if (v.age < 0) continue;
        const float q = std::min(1.0f, v.age / v.duration);
        v.tone_hz = v.tone_start_hz * std::pow(v.tone_end_hz / v.tone_start_hz, q);
        if (v.noise_amp > 0)
            v.noise_filter.set(band_pass(clamp_hz(v.noise_start_hz * std::pow(v.noise_end_hz / v.noise_start_hz, q)),
                                         std::max(v.noise_q, 0.05f)));
        v.crackle_rate = v.crackle_start_rate + q * (v.crackle_end_rate - v.crackle_start_rate);
    }
}

void voices_sample(Synth& s, Bus& structure, Bus& exterior) {
    std::size_t i = 0;
    while (i < s.voices.size()) {
        SynthVoice& v = s.voices[i];
        const float a = v.age;
        v.age += sample_period;
        if (a >= 0) {
            float y = 0;
            const float g = std::min(1.0f, a / 0.0015f);
            // The decays exp(-a/decay) step with the age.
            if (v.tone_amp > 0) {
                v.tone_phase = wrap(v.tone_phase + v.tone_hz * sample_period);
                y += g * v.tone_amp * sin_turns(v.tone_phase) * static_cast<float>(v.tone_env);
            }
            if (v.noise_amp > 0)
                y += g * v.noise_amp * v.noise_filter.run(signed_draw(s)) * static_cast<float>(v.noise_env);
            v.tone_env *= v.tone_step;
            v.noise_env *= v.noise_step;
            if (v.body_a_gain > 0) {
                float x = a < sample_period ? v.impulse : 0.0f;
                if (v.crackle_amp > 0 && a < v.duration) {
                    bool fire = false;
                    if (v.random_crackles) {
                        fire = uniform(s) < v.crackle_rate * sample_period;
                    } else {
                        v.crackle_phase += v.crackle_rate * sample_period;
                        if (v.crackle_phase >= 1) {
                            v.crackle_phase -= std::floor(v.crackle_phase);
                            fire = true;
                        }
                    }
                    if (fire) x += v.crackle_amp * std::sin(3.14159265f * a / v.duration) * (0.5f + 0.5f * uniform(s));
                }
                y += v.body_a_gain * v.body_a.run(x) + v.body_b_gain * v.body_b.run(x);
            }
            Bus& bus = v.exterior ? exterior : structure;
            bus.r += y * v.gain_r;
            bus.l += y * v.gain_l;
        }
        if (v.age > v.duration) {
            // The last voice takes the place and is processed next in the same sample.
            v = s.voices.back();
            s.voices.pop_back();
            continue;
        }
        ++i;
    }
}

// One sample's decay factors of a boom's exp(-2.2a), exp(-1.1a), exp(-3.5a), exp(-6a), exp(-38a).
const std::array<double, 5>& boom_steps() {
    static const std::array<double, 5> steps = [] {
        std::array<double, 5> k{2.2, 1.1, 3.5, 6, 38};
        for (double& x : k) x = std::exp(-x / 44100.0);
        return k;
    }();
    return steps;
}

float booms_sample(Synth& s) {
    const auto& steps = boom_steps();
    float sum = 0;
    std::size_t i = 0;
    while (i < s.booms.size()) {
        Boom& b = s.booms[i];
        const float a = b.age;
        const float n = signed_draw(s);
        const auto& e = b.decay;
        s.boom_m1 += (n - s.boom_m1) * (0.07f * static_cast<float>(e[0]) + 0.004f);
        s.boom_m2 += (s.boom_m1 - s.boom_m2) * 0.2f;
        // A rumble of low noise, a chirp falling from 52 to 30 Hz, and the crack of the front.
        sum += (9 * s.boom_m2 * static_cast<float>(e[1]) +
                1.3f * static_cast<float>(e[2]) * sin_turns(30 * a + 22 * (1 - static_cast<float>(e[3])) / 6) +
                0.9f * n * static_cast<float>(e[4])) *
               std::min(b.strength, 2.0f) * 0.55f;
        b.age += sample_period;
        for (std::size_t k = 0; k < 5; ++k) b.decay[k] *= steps[k];
        if (a > 6) {
            b = s.booms.back();
            s.booms.pop_back();
            continue;
        }
        ++i;
    }
    return sum;
}

Bus thunder_sample(Synth& s) {
    static const std::array<double, 3> thunder_steps{std::exp(-3 / 44100.0), std::exp(-0.8 / 44100.0),
                                                     std::exp(-5 / 44100.0)};
    Bus out;
    std::size_t i = 0;
    while (i < s.thunder.size()) {
        ThunderRecord& r = s.thunder[i];
        const float a = r.age;
        r.age += sample_period;
        if (a >= 0) {
            while (r.next < r.arrivals.size() && r.arrivals[r.next].time <= a) {
                const ThunderArrival& ar = r.arrivals[r.next++];
                r.level += ar.amplitude;
                r.coefficient = std::max(r.coefficient, (0.4f + 0.6f * std::min(1.0f, ar.amplitude / 1.6f)) * ar.coefficient);
            }
            r.level *= 0.9998256f;
            r.slow_level += (r.level - r.slow_level) * 0.00008547306f;
            r.coefficient += (0.015550196f - r.coefficient) * 0.00011396408f;
            float x = signed_draw(s) * (r.level + 2 * r.slow_level);
            for (float& st : r.cascade) {
                st += r.coefficient * (x - st);
                x = st;
            }
            const float body = r.cascade[3] * std::min(1 + 0.15f / std::sqrt(r.coefficient), 14.0f);
            // exp(-3a), exp(-0.8a) and exp(-5a) step with the age.
            r.rumble_phase = wrap(r.rumble_phase + (38 + 25 * static_cast<float>(r.env_rumble)) * sample_period);
            float o = body + std::min(r.level, 2.0f) * 0.35f * sin_turns(r.rumble_phase) * static_cast<float>(r.env_tone);
            r.env_rumble *= thunder_steps[0];
            r.env_tone *= thunder_steps[1];
            if (r.crack > 0) {
                if (a < 0.0025f) o += 1.8f * r.crack;
                else if (a < 0.005f) o -= 1.8f * r.crack;
                if (a < 0.7f) {
                    if (uniform(s) < static_cast<float>(r.env_crackle) * 900 / 44100.0f)
                        r.crackle_env += r.crack * (0.3f + 0.7f * uniform(s));
                    r.env_crackle *= thunder_steps[2];
                }
                r.crackle_env *= 0.99811214f;
                o += 2.2f * r.crackle_filter.run(r.crackle_env * signed_draw(s));
            }
            o *= r.gain;
            out.l += o * r.gain_l;
            out.r += o * r.gain_r;
        }
        if (r.age > r.life) {
            if (i + 1 != s.thunder.size()) r = std::move(s.thunder.back());
            s.thunder.pop_back();
            continue;
        }
        ++i;
    }

    // The echo of the hills: three taps of a two-second line fed by a 500 Hz one-pole.
    if (s.thunder.empty() && std::fabs(s.echo_state) < 1e-5f) return out;
    auto tap = [&](std::size_t back) {
        std::size_t at = s.echo_write >= back ? s.echo_write - back : s.echo_write + echo_length - back;
        return s.echo[at];
    };
    const float e = 0.3f * tap(18963) + 0.22f * tap(42777) + 0.2f * tap(75411);
    s.echo_state += ((out.l + out.r) / 2 + 0.45f * e - s.echo_state) * 0.06875968f;
    s.echo[s.echo_write] = s.echo_state;
    if (++s.echo_write == echo_length) s.echo_write = 0;
    out.l += e;
    out.r += e;
    return out;
}

}  // namespace vz::audio
