// Event voices (reports, jolts, touchdowns, gear clunks, impacts, splashes, launches), booms,
// thunder with its arrivals, and the two-second echo line that thunder feeds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/synth.h"

namespace vz::audio {

namespace {

constexpr float two_pi = 6.28318530717958647692f;
// Phases only move forward by less than a turn a sample.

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
    // The record's noise comes from a generator of its own, seeded from the synthesiser's:
    // the records then run side by side instead of one after another on a single sequence.
    uniform(s);
    r.rng = s.rng ^ 0x9e3779b9u;
    if (r.rng == 0) r.rng = 1;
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

// Four samples or records side by side.
namespace {
using v4 = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));
using v4u = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t thunder_lanes = (max_thunder + 3) / 4;

v4 splat(float x) { return v4{x, x, x, x}; }
v4 select(v4i mask, v4 a, v4 b) {
    return reinterpret_cast<v4>((reinterpret_cast<v4i>(a) & mask) | (reinterpret_cast<v4i>(b) & ~mask));
}
v4i select(v4i mask, v4i a, v4i b) { return (a & mask) | (b & ~mask); }
// 1/sqrt(x): the processor's estimate refined by one Newton step (to a few units in the last
// place), far cheaper than a square root and a division.
v4 vrsqrt(v4 x) {
#if defined(__SSE__)
    const v4 y = __builtin_ia32_rsqrtps(x);
    return y * (splat(1.5f) - splat(0.5f) * x * y * y);
#else
    return v4{1 / std::sqrt(x[0]), 1 / std::sqrt(x[1]), 1 / std::sqrt(x[2]), 1 / std::sqrt(x[3])};
#endif
}
v4 vmin(v4 a, v4 b) { return select(a < b, a, b); }
// The records' generators (xorshift32) side by side; a draw in [0, 1) of 24 bits.
v4 draw(v4u& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return __builtin_convertvector(reinterpret_cast<v4i>(x >> 8), v4) * splat(5.9604644775390625e-8f);
}
// sin(2π·t) for 0 <= t < 1, as `sin_turns` computes it.
v4 sin_unit(v4 t) {
    t -= splat(0.5f);
    const v4 a = reinterpret_cast<v4>(reinterpret_cast<v4i>(t) & v4i{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
    const v4i sign = reinterpret_cast<v4i>(t) & v4i{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    t = reinterpret_cast<v4>(reinterpret_cast<v4i>(vmin(a, splat(0.5f) - a)) | sign);
    const v4 x = splat(6.28318530717958647692f) * t, x2 = x * x;
    return -x * (splat(sin_c1) + x2 * (splat(sin_c3) + x2 * (splat(sin_c5) + x2 * splat(sin_c7))));
}
bool any(v4i m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
}  // namespace

namespace {

// One sample's decay factors of a boom's exp(-2.2a), exp(-1.1a), exp(-3.5a), exp(-6a), exp(-38a),
// and their powers up to a block, by the same repeated multiplication.
struct BoomSteps {
    std::array<double, 5> one{};
    std::array<float, 5> one_f{};
    std::array<std::array<double, block_frames + 1>, 5> powers{};
};
const BoomSteps& boom_steps() {
    static const BoomSteps steps = [] {
        BoomSteps b;
        const std::array<double, 5> k{2.2, 1.1, 3.5, 6, 38};
        for (std::size_t i = 0; i < 5; ++i) {
            b.one[i] = std::exp(-k[i] / 44100.0);
            b.one_f[i] = static_cast<float>(b.one[i]);
            b.powers[i][0] = 1;
            for (std::size_t c = 1; c <= block_frames; ++c) b.powers[i][c] = b.powers[i][c - 1] * b.one[i];
        }
        return b;
    }();
    return steps;
}

}  // namespace

// Booms, a control block at a time. Each boom's own terms (its decays, its chirp) are worked
// out for the block's samples first, side by side; then the shared noise states run through the
// booms sample by sample in list order. Their noise has a generator of its own.
void boom_block(Synth& s) {
    const auto& steps = boom_steps();
    s.boom_pos = 0;
    std::array<float, block_frames>& out = s.boom_out;
    out.fill(0);
    const std::size_t n = s.booms.size();
    if (n == 0) return;
    using Terms = BoomTerms;
    std::vector<Terms>& pre = s.boom_terms;
    pre.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Boom& b = s.booms[i];
        Terms& t = pre[i];
        std::array<float, 5> e{};
        for (std::size_t k = 0; k < 5; ++k) e[k] = static_cast<float>(b.decay[k]);
        std::array<float, block_frames> e2{}, e3{};
        float a = b.age;
        for (std::uint32_t k = 0; k < block_frames; ++k) {
            t.age[k] = a;
            t.k1[k] = 0.07f * e[0] + 0.004f;
            t.e1[k] = e[1], e2[k] = e[2], e3[k] = e[3], t.e4[k] = e[4];
            a += sample_period;
            for (std::size_t j = 0; j < 5; ++j) e[j] *= steps.one_f[j];
        }
        // The chirp falling from 52 to 30 Hz, four samples at a time.
        for (std::uint32_t k = 0; k < block_frames; k += 4) {
            const v4 age{t.age[k], t.age[k + 1], t.age[k + 2], t.age[k + 3]};
            const v4 f3{e3[k], e3[k + 1], e3[k + 2], e3[k + 3]};
            v4 turns = splat(30.0f) * age + splat(22.0f) * (splat(1.0f) - f3) / splat(6.0f);
            turns -= __builtin_convertvector(__builtin_convertvector(turns, v4i), v4);
            turns += select(turns < splat(0.0f), splat(1.0f), splat(0.0f));
            const v4 c = splat(1.3f) * v4{e2[k], e2[k + 1], e2[k + 2], e2[k + 3]} * sin_unit(turns);
            for (std::uint32_t j = 0; j < 4; ++j) t.chirp[k + j] = c[j];
        }
    }
    // The samples: the shared noise states through every boom in list order; a boom is gone after
    // the sample at whose start it was older than 6 s, the last taking its place and being next.
    std::array<std::size_t, 64> small{};
    std::vector<std::size_t> big;
    std::size_t* order = small.data();
    if (n > small.size()) {
        big.resize(n);
        order = big.data();
    }
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::size_t size = n;
    std::vector<std::uint32_t>& sounded = s.boom_sounded;
    sounded.assign(n, 0);
    float m1 = s.boom_m1, m2 = s.boom_m2;
    for (std::uint32_t k = 0; k < block_frames; ++k) {
        float sum = 0;
        std::size_t i = 0;
        while (i < size) {
            const std::size_t j = order[i];
            const Terms& t = pre[j];
            const float x = 2 * uniform_from(s.boom_rng) - 1;
            m1 += (x - m1) * t.k1[k];
            m2 += (m1 - m2) * 0.2f;
            // A rumble of low noise, the chirp, and the crack of the front.
            sum += (9 * m2 * t.e1[k] + t.chirp[k] + 0.9f * x * t.e4[k]) * std::min(s.booms[j].strength, 2.0f) * 0.55f;
            sounded[j] = k + 1;
            if (t.age[k] > 6) {
                order[i] = order[size - 1];
                --size;
                continue;
            }
            ++i;
        }
        out[k] = sum;
    }
    s.boom_m1 = m1, s.boom_m2 = m2;
    // Ages and decays of the booms that remain, carried on in double by the samples they sounded.
    std::vector<Boom> kept;
    kept.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        Boom b = s.booms[order[i]];
        const std::uint32_t c = sounded[order[i]];
        b.age = c > 0 ? pre[order[i]].age[c - 1] + sample_period : b.age;
        for (std::size_t k = 0; k < 5; ++k) b.decay[k] *= steps.powers[k][c];
        kept.push_back(b);
    }
    s.booms = std::move(kept);
}

// Thunder, a control block at a time: the records run side by side in lanes of four, each with
// its own noise, so that the block's 64 samples of every record are worked out together.

void thunder_block(Synth& s) {
    // One sample's factors of exp(-3a), exp(-0.8a) and exp(-5a), and of a whole block.
    static const std::array<double, 3> steps{std::exp(-3 / 44100.0), std::exp(-0.8 / 44100.0), std::exp(-5 / 44100.0)};
    // Their powers 0..64, by the same repeated multiplication the samples would make.
    static const auto powers = [] {
        std::array<std::array<double, block_frames + 1>, 3> p{};
        for (std::size_t e = 0; e < 3; ++e) {
            p[e][0] = 1;
            for (std::size_t c = 1; c <= block_frames; ++c) p[e][c] = p[e][c - 1] * steps[e];
        }
        return p;
    }();
    const std::size_t n = s.thunder.size();
    std::array<Bus, block_frames>& out = s.thunder_out;
    s.thunder_pos = 0;
    if (n == 0 && std::fabs(s.echo_state) < 1e-5f) {
        out.fill({});
        return;
    }

    // The records' state in lanes; empty lanes are not alive and add nothing.
    struct Lanes {
        v4 age, level, slow, coeff, c0, c1, c2, c3, phase, env_rumble, env_tone, env_crackle, crack, crackle_env, z1, z2;
        v4 gain_l, gain_r, life, next_time;
        v4i alive, started, young;  // started, young: samples of this block counted (negated)
        v4i died;                   // the sample of this block after which the record is gone
        v4u rng;
    };
    std::array<Lanes, thunder_lanes> L{};
    const float inf = std::numeric_limits<float>::infinity();
    auto next_time = [](const ThunderRecord& r) {
        return r.next < r.arrivals.size() ? r.arrivals[r.next].time : std::numeric_limits<float>::infinity();
    };
    for (std::size_t i = 0; i < thunder_lanes * 4; ++i) {
        Lanes& l = L[i / 4];
        const std::size_t j = i % 4;
        if (i >= n) {
            l.life[j] = l.next_time[j] = inf;
            l.rng[j] = 1;
            l.died[j] = -1;
            continue;
        }
        const ThunderRecord& r = s.thunder[i];
        l.age[j] = r.age, l.level[j] = r.level, l.slow[j] = r.slow_level, l.coeff[j] = r.coefficient;
        l.c0[j] = r.cascade[0], l.c1[j] = r.cascade[1], l.c2[j] = r.cascade[2], l.c3[j] = r.cascade[3];
        l.phase[j] = r.rumble_phase;
        l.env_rumble[j] = static_cast<float>(r.env_rumble), l.env_tone[j] = static_cast<float>(r.env_tone);
        l.env_crackle[j] = static_cast<float>(r.env_crackle);
        l.crack[j] = r.crack, l.crackle_env[j] = r.crackle_env;
        l.z1[j] = r.crackle_filter.z1, l.z2[j] = r.crackle_filter.z2;
        l.gain_l[j] = r.gain * r.gain_l, l.gain_r[j] = r.gain * r.gain_r;
        l.life[j] = r.life, l.next_time[j] = next_time(r);
        l.alive[j] = -1;
        l.died[j] = -1;
        l.rng[j] = r.rng;
    }
    // The crackle high-pass is the same for every record.
    const Biquad hp = n > 0 ? s.thunder[0].crackle_filter : Biquad{};

    for (std::uint32_t k = 0; k < block_frames; ++k) {
        v4 sum_l{}, sum_r{};
        bool exists = false;
        for (std::size_t g = 0; g < thunder_lanes && g * 4 < n; ++g) {
            Lanes& l = L[g];
            const v4 a = l.age;
            l.age = select(l.alive, a + splat(sample_period), a);
            const v4i on = l.alive & (a >= splat(0.0f));
            // Arrivals due by this age, taken in order (rare: a handful per record per second).
            if (any(on & (l.next_time <= a))) {
                for (std::size_t j = 0; j < 4; ++j) {
                    if (!on[j] || !(l.next_time[j] <= a[j])) continue;
                    ThunderRecord& r = s.thunder[g * 4 + j];
                    while (r.next < r.arrivals.size() && r.arrivals[r.next].time <= a[j]) {
                        const ThunderArrival& ar = r.arrivals[r.next++];
                        l.level[j] += ar.amplitude;
                        l.coeff[j] = std::max(l.coeff[j], (0.4f + 0.6f * std::min(1.0f, ar.amplitude / 1.6f)) * ar.coefficient);
                    }
                    l.next_time[j] = next_time(r);
                }
            }
            const v4 level = l.level * splat(0.9998256f);
            const v4 slow = l.slow + (level - l.slow) * splat(0.00008547306f);
            const v4 coeff = l.coeff + (splat(0.015550196f) - l.coeff) * splat(0.00011396408f);
            v4 x = (splat(2.0f) * draw(l.rng) - splat(1.0f)) * (level + splat(2.0f) * slow);
            const v4 c0 = l.c0 + coeff * (x - l.c0);
            const v4 c1 = l.c1 + coeff * (c0 - l.c1);
            const v4 c2 = l.c2 + coeff * (c1 - l.c2);
            const v4 c3 = l.c3 + coeff * (c2 - l.c3);
            const v4 body = c3 * vmin(splat(1.0f) + splat(0.15f) * vrsqrt(coeff), splat(14.0f));
            v4 phase = l.phase + (splat(38.0f) + splat(25.0f) * l.env_rumble) * splat(sample_period);
            phase -= select(phase >= splat(1.0f), splat(1.0f), splat(0.0f));
            v4 o = body + vmin(level, splat(2.0f)) * splat(0.35f) * sin_unit(phase) * l.env_tone;
            // The crack: a pulse, then crackles while it is young (the high-pass of nothing is nothing).
            o += select(a < splat(0.0025f), splat(1.8f) * l.crack,
                        select(a < splat(0.005f), splat(-1.8f) * l.crack, splat(0.0f)));
            const v4 u = draw(l.rng), u2 = draw(l.rng);
            const v4i young = a < splat(0.7f);
            const v4i fires = young & (u < l.env_crackle * splat(900.0f) / splat(44100.0f));
            v4 env = l.crackle_env + select(fires, l.crack * (splat(0.3f) + splat(0.7f) * u2), splat(0.0f));
            env *= splat(0.99811214f);
            const v4 cin = env * (splat(2.0f) * draw(l.rng) - splat(1.0f));
            const v4 cy = splat(hp.b0) * cin + l.z1;
            const v4 z1 = splat(hp.b1) * cin - splat(hp.a1) * cy + l.z2;
            const v4 z2 = splat(hp.b2) * cin - splat(hp.a2) * cy;
            o += splat(2.2f) * cy;
            // Records that have not started keep their state.
            l.level = select(on, level, l.level), l.slow = select(on, slow, l.slow), l.coeff = select(on, coeff, l.coeff);
            l.c0 = select(on, c0, l.c0), l.c1 = select(on, c1, l.c1), l.c2 = select(on, c2, l.c2), l.c3 = select(on, c3, l.c3);
            l.phase = select(on, phase, l.phase);
            l.crackle_env = select(on, env, l.crackle_env);
            l.z1 = select(on, z1, l.z1), l.z2 = select(on, z2, l.z2);
            l.env_rumble = select(on, l.env_rumble * splat(static_cast<float>(steps[0])), l.env_rumble);
            l.env_tone = select(on, l.env_tone * splat(static_cast<float>(steps[1])), l.env_tone);
            l.env_crackle = select(on & young, l.env_crackle * splat(static_cast<float>(steps[2])), l.env_crackle);
            l.started += on;
            l.young += on & young;
            o = select(on, o, splat(0.0f));
            sum_l += o * l.gain_l;
            sum_r += o * l.gain_r;
            // A record is gone after the sample in which its age passes its life.
            const v4i ends = l.alive & (l.age > l.life);
            if (any(ends)) {
                l.alive &= ~ends;
                l.died = select(ends, v4i{} + static_cast<std::int32_t>(k), l.died);
            }
            exists = exists || any(l.alive);
        }
        Bus th{(sum_l[0] + sum_l[1]) + (sum_l[2] + sum_l[3]), (sum_r[0] + sum_r[1]) + (sum_r[2] + sum_r[3])};

        // The echo of the hills: three taps of a two-second line fed by a 500 Hz one-pole.
        if (exists || std::fabs(s.echo_state) >= 1e-5f) {
            auto tap = [&](std::size_t back) {
                std::size_t at = s.echo_write >= back ? s.echo_write - back : s.echo_write + echo_length - back;
                return s.echo[at];
            };
            const float e = 0.3f * tap(18963) + 0.22f * tap(42777) + 0.2f * tap(75411);
            s.echo_state += ((th.l + th.r) / 2 + 0.45f * e - s.echo_state) * 0.06875968f;
            s.echo[s.echo_write] = s.echo_state;
            if (++s.echo_write == echo_length) s.echo_write = 0;
            th.l += e;
            th.r += e;
        }
        out[k] = th;
    }

    // Back into the records. The envelopes carry on in double from block to block (within one
    // they step in float), by as many samples as each record sounded.
    std::array<std::int32_t, max_thunder> died{};
    bool any_died = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Lanes& l = L[i / 4];
        const std::size_t j = i % 4;
        ThunderRecord& r = s.thunder[i];
        r.age = l.age[j], r.level = l.level[j], r.slow_level = l.slow[j], r.coefficient = l.coeff[j];
        r.cascade = {l.c0[j], l.c1[j], l.c2[j], l.c3[j]};
        r.rumble_phase = l.phase[j];
        r.crackle_env = l.crackle_env[j];
        r.crackle_filter.z1 = l.z1[j], r.crackle_filter.z2 = l.z2[j];
        r.rng = l.rng[j];
        const auto started = static_cast<std::size_t>(-l.started[j]), young = static_cast<std::size_t>(-l.young[j]);
        r.env_rumble *= powers[0][started];
        r.env_tone *= powers[1][started];
        r.env_crackle *= powers[2][young];
        died[i] = l.died[j];
        any_died = any_died || died[i] >= 0;
    }
    if (!any_died) return;
    // The records whose life is over go in the order the samples met them: within a sample in
    // list order, the last record taking the place of a removed one and being looked at next.
    std::array<std::size_t, max_thunder> order{};
    std::size_t size = n;
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(block_frames); ++k) {
        std::size_t i = 0;
        while (i < size) {
            if (died[order[i]] == k) {
                order[i] = order[size - 1];
                --size;
                continue;
            }
            ++i;
        }
    }
    std::vector<ThunderRecord> kept;
    kept.reserve(max_thunder);
    for (std::size_t i = 0; i < size; ++i) kept.push_back(std::move(s.thunder[order[i]]));
    s.thunder = std::move(kept);
}

}  // namespace vz::audio
