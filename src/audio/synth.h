#pragma once
// The software synthesiser: every sound of a flight made sample by sample from the shared
// parameter block and event queue, mixed through an exterior and a cabin path, limited and
// soft-clipped. One record holds all its state; it is driven by one thread at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/bank.h"
#include "audio/shared.h"
#include "core/random.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vz::audio {

inline constexpr float sample_rate = 44100.0f;
inline constexpr float sample_period = 1.0f / 44100.0f;
// A phase in turns brought back into [0, 1) once it passes a whole turn.
inline float wrap(float phase) { return phase >= 1.0f ? phase - std::floor(phase) : phase; }
inline constexpr std::uint32_t block_frames = 64;

// One filter section in transposed direct form II; coefficients already divided by a0.
struct Biquad {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    float run(float x) {
        float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // New coefficients, the state kept (a redesign in flight must not click).
    void set(const Biquad& c) {
        b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    }
};

// Frequencies designed at run time stay within 5 Hz .. 0.45 of the sample rate.
float clamp_hz(float f);
Biquad low_pass(float hz, float q);
Biquad high_pass(float hz, float q);
Biquad band_pass(float hz, float q);
// Same poles as the band-pass with a fixed ±0.5 numerator: peak gain Q / sin w0.
Biquad resonator(float hz, float q);
Biquad peaking(float hz, float q, float gain_db);

// x clamped to 0..1 first.
inline float smoothstep(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

struct SynthVoice {
    float tone_start_hz = 0, tone_end_hz = 0;
    float noise_start_hz = 0, noise_end_hz = 0;
    float crackle_start_rate = 0, crackle_end_rate = 0;
    Biquad body_a, body_b;
    float body_a_gain = 0, body_b_gain = 0;
    float age = 0;
    float duration = 0;
    float pan = 0;
    float tone_amp = 0, tone_decay = 1;
    float tone_hz = 0;
    float tone_phase = 0;
    float noise_q = 1;
    float noise_amp = 0, noise_decay = 1;
    Biquad noise_filter;
    float crackle_amp = 0;
    float crackle_rate = 0;
    float crackle_phase = 0;
    float impulse = 0;
    std::uint8_t exterior = 1;
    std::uint8_t random_crackles = 0;
    // exp(-age/decay) of the tone and the noise, stepped each sample; the pan's channel gains.
    double tone_env = 1, noise_env = 1;
    double tone_step = 1, noise_step = 1;
    float gain_l = 0, gain_r = 0;
};

inline constexpr std::size_t max_voices = 32;

struct Boom {
    float age = 0;
    float strength = 0;
    // exp(-k·age) for the boom's five decay rates: in double from block to block, stepped in
    // float by their one-sample factors within a block.
    std::array<double, 5> decay{1, 1, 1, 1, 1};
};
// A boom's own terms for each sample of a block: its age, the noise filter's coefficient, the
// rumble's and the crack's decays, and its chirp.
struct BoomTerms {
    std::array<float, block_frames> age, k1, e1, chirp, e4;
};


struct ThunderArrival {
    float time = 0, amplitude = 0, coefficient = 0;
};

struct ThunderRecord {
    std::vector<ThunderArrival> arrivals;
    std::uint64_t next = 0;
    std::array<float, 4> cascade{};
    float age = 0;
    float level = 0;
    float slow_level = 0;
    float coefficient = 0;
    float crack = 0;
    Biquad crackle_filter;
    float crackle_env = 0;
    float rumble_phase = 0;
    float pan = 0;
    float gain = 0;
    float life = 0;
    // exp(-3·age), exp(-0.8·age), exp(-5·age) from the start, and the pan's channel gains.
    double env_rumble = 1, env_tone = 1, env_crackle = 1;
    float gain_l = 0, gain_r = 0;
    std::uint32_t rng = 1;  // the record's own noise generator (xorshift32, never 0)
};

inline constexpr std::size_t max_thunder = 12;

// A left and right pair of one sample.
struct Bus {
    float l = 0, r = 0;
};
inline constexpr std::size_t echo_length = 88200;
inline constexpr std::size_t reflection_length = 1024;

struct TurbineTone {
    std::array<float, 20> offsets{};  // harmonics 4..23
    std::array<float, 20> offset_cos{}, offset_sin{};
    Biquad lp240, bp650;
    float shaft_phase = 0, whine_phase = 0;
    Biquad whine;
    float fan_gate = 0;
    // The power factor depends on the block only; kept for the last power seen.
    float power_seen = -1, power_factor = 0;
};

struct Synth {
    // Recorded jet.
    std::uint64_t oneshot_active = 0;
    double oneshot_pos = 0;
    const SoundBank* bank = nullptr;
    std::array<double, 4> loop_pos{0, 31000, 97000, 203000};
    double cabin_pos = 11000;
    double rate0 = 1, rate1 = 1, rate23 = 1;
    Biquad roar1, roar2;
    std::array<float, 4> clip_gain{};
    float cabin_gain = 0, oneshot_gain = 0.9f, roar_level = 0;
    std::uint8_t afterburner_was_on = 0;

    std::vector<SynthVoice> voices;
    std::vector<Boom> booms;
    std::vector<ThunderRecord> thunder;
    std::vector<float> echo;
    std::size_t echo_write = 0;
    float boom_m1 = 0, boom_m2 = 0;
    std::uint32_t boom_rng = 0x2545f491u;  // the booms' own noise generator
    std::array<float, block_frames> boom_out{};  // this block's booms, and where the samples are
    std::uint32_t boom_pos = 0;
    std::vector<BoomTerms> boom_terms;
    std::vector<std::uint32_t> boom_sounded;
    float fire_noise = 0, fire_env = 0;
    float echo_state = 0;
    std::vector<float> reflections;

    std::array<float, 4> absorption{};  // two stages per channel
    Biquad cabin_lp650, cabin_lp900;
    std::array<float, 2> exterior_lp{};
    std::size_t reflection_write = 0;
    float absorption_coeff = 1;
    Biquad cabin_peak;
    float exterior_coeff = 0.226211369f;

    std::uint32_t right_pending = 0;
    float right_sample = 0;

    SynthParams params;
    SynthParams smoothed;
    std::shared_ptr<SynthShared> shared;

    TurbineTone turbine;

    // Airflow and ground.
    Biquad jolt_lp_l, jolt_lp_r;
    std::array<float, 2> buffet_wobble{};
    Biquad tick_a, tick_b;
    std::array<float, 2> rolling_wobble{};
    Biquad scrape_a, scrape_b;
    std::array<float, 2> scrape_wobble{}, foliage_wobble{};
    Biquad buffet_lp, buffet_bp;
    float flutter_phase = 0;
    Biquad flutter_bp;
    Biquad rolling_lp;
    Biquad brake_bp;
    Biquad foliage_hp;
    float gear_motor_phase = 0, flap_motor_phase = 0;
    Biquad gear_motor_bp;

    std::array<float, 2> thunder_lp{};
    std::array<Bus, block_frames> thunder_out{};  // this block's thunder, and where the samples are
    std::uint32_t thunder_pos = 0;
    Biquad out_hp_l, out_hp_r;

    std::uint32_t sample_counter = 0;
    std::uint32_t rng = 0x01234567u;

    // Piston engine and propeller.
    std::array<Biquad, 4> exhaust_bp;
    float firing_phase = 0, pulse = 0;
    Biquad exhaust_lp, exhaust_hp;
    float valve_env = 0;
    Biquad valve_bp, backfire;
    float gear_whine_phase = 0, blade_phase = 0;
    std::array<float, 7> prop_weights{};
    float tip_mach = 0;
    Biquad prop_noise_bp;
    float rev_phase = 0;
    float pulse_decay = 0.987481415f, valve_decay = 0.994347095f;

    // Rocket rumble.
    Biquad rocket_lp420, rocket_lp520;
    std::array<float, 2> rocket_wobble{};
    Biquad rocket_lp65, rocket_lp95;
    float rocket_level = 0, rocket_prev = 0, rocket_rattle = 0;

    // Wind.
    std::array<Biquad, 4> wind_lp;  // left 1, left 2, right 1, right 2
    Biquad hiss_l, hiss_r;
    std::array<Biquad, 2> wind_body;
    std::array<Biquad, 4> whistle;
    std::array<float, 2> gust_walk{};
    Biquad airframe_bp, cabin_hiss_hp;
    float gust = 0;

    Biquad clack_a, clack_b;

    // Warning tones.
    float warn_clock = 0, tone_phase = 0, tone_hz = 1000, tone_gate = 0;
    float warble_phase = 0, warble_gate = 0, vibrato_phase = 0;
    float clack_phase = 0;
    float gear_alert_phase = 0, gear_alert_gate = 0;
    float missile_phase = 0, missile_gate = 0;
    float gate_coeff = 0.0113333464f;

    // Rain.
    Biquad rain_res2300, rain_res4100, rain_hp1500, rain_lp9000, rain_bp900, rain_res420, rain_res3100;

    float distance_gain = 1;
    float peak = 0;
    float release = 0.999848843f;

    // Events moved out of the shared queue at a block (the storage is kept).
    std::vector<SynthEvent> event_scratch;
};

// While it lives, numbers too small for a float's normal range are taken as zero on this
// thread: filters ringing out toward silence would otherwise run on denormals, many times
// slower. The thread's previous mode comes back at the end.
class QuietDenormals {
public:
#if defined(__SSE__)
    QuietDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~QuietDenormals() { _mm_setcsr(saved_); }

private:
    unsigned int saved_;
#endif
};

std::unique_ptr<Synth> new_synth(std::shared_ptr<SynthShared> shared);
void add_voice(Synth& s, const SynthVoice& v);
// The next output sample: left, then right, interleaved; never ends.
float synth_next(Synth& s);

// The random generator (xorshift32) and its draws.
inline float uniform_from(std::uint32_t& x) {
    xorshift32(x);
    return static_cast<float>(x) * 2.3283064365386963e-10f;
}
inline float uniform(Synth& s) { return uniform_from(s.rng); }
inline float signed_draw(Synth& s) { return 2.0f * uniform(s) - 1.0f; }

// sin(2π·turns): the oscillators' sine, a polynomial good to 7.3e-7 (far below what 16-bit
// output resolves) at a fraction of the library sine's cost: the odd minimax fit of degree 7
// over a quarter turn.
inline constexpr float sin_c1 = 0.99999661590801f, sin_c3 = -0.16664828381904f, sin_c5 = 0.0083063252272660f,
                       sin_c7 = -0.00018363653979726f;
// Written without branches: the phases of a tone cross the folds every few samples, and a
// mispredicted branch there costs more than the polynomial.
inline float sin_turns(float turns) {
    float t = turns - static_cast<float>(static_cast<std::int64_t>(turns));  // -1 < t < 1
    t += t < 0 ? 1.0f : 0.0f;
    t -= 0.5f;  // sin(2π(t + 1/2)) = -sin(2πt); -0.5 <= t < 0.5
    // Folded into -0.25..0.25 about ±0.25: sin(2π(±0.5 - t)) = sin(2πt).
    const float a = std::fabs(t);
    t = std::copysign(std::min(a, 0.5f - a), t);
    const float x = 6.28318530717958647692f * t, x2 = x * x;
    return -x * (sin_c1 + x2 * (sin_c3 + x2 * (sin_c5 + x2 * sin_c7)));
}

// --- The sound families, called by the sample loop ---
struct EngineOut {
    float engine = 0, propeller = 0, exhaust = 0, valve = 0;
    float jet_l = 0, jet_r = 0, cabin_l = 0, cabin_r = 0;  // cabin loop with its roar share
    float rocket_l = 0, rocket_r = 0, rocket_cabin = 0;
};
float harmonic_tone(TurbineTone& t, const SynthParams& p, std::uint32_t& rng);
void engine_block(Synth& s);
EngineOut engine_sample(Synth& s);

struct AirflowOut {
    float wind_l = 0, wind_r = 0, hiss_l = 0, hiss_r = 0, wind_body = 0, cabin_hiss = 0;
    float wind_level = 0, hiss_level = 0, airframe = 0, overspeed_whistle = 0, cabin_whistle = 0;
};
void airflow_block(Synth& s);
void creak_spawner(Synth& s);
AirflowOut wind_sample(Synth& s);
void structure_and_exterior(Synth& s, Bus& structure, Bus& exterior);
float fire_sample(Synth& s);
// Rain outside and inside the cabin.
std::pair<float, float> rain_sample(Synth& s);

// Starts a voice: its tone, noise band-pass and crackle rate at their start values.
void start_voice(Synth& s, SynthVoice v);
void handle_event(Synth& s, const SynthEvent& e);
void voice_glides(Synth& s);
void voices_sample(Synth& s, Bus& structure, Bus& exterior);
// The booms of the 64 samples of a control block (in `boom_out`), made at the block's start
// after its events.
void boom_block(Synth& s);
// Thunder with its echo, left and right, for the 64 samples of a control block (in
// `thunder_out`), made at the block's start after its events.
void thunder_block(Synth& s);

float warnings_sample(Synth& s);

}  // namespace vz::audio
