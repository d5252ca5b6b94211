// Cockpit warning tones: one shared tone for the ground-proximity and dive alerts (in order of
// priority), and their own voices for the stall warble, the overspeed clacker, the gear alert
// and the missile seeker tone. Every one is gated, so turning it off never clicks.
#include <algorithm>
#include <cmath>

#include "audio/synth.h"

namespace vz::audio {

namespace {
// Phases only move forward by less than a turn a sample.
float frac(float x) { return x - std::floor(x); }
// The odd harmonics from the fundamental's sine s: sin 3θ = s(3 - 4s²), sin 5θ = s(5 - 20s² + 16s⁴),
// one polynomial sine in place of three.
float sin3(float s) { return s * (3 - 4 * s * s); }
float sin5(float s) {
    const float q = s * s;
    return s * (5 + q * (-20 + 16 * q));
}
}  // namespace

float warnings_sample(Synth& s) {
    const SynthParams& p = s.smoothed;
    const float k = s.gate_coeff;
    // (t + dt) mod 240 s: below 480 the subtraction is exact, as fmod is.
    s.warn_clock += sample_period;
    if (s.warn_clock >= 240.0f) s.warn_clock -= 240.0f;
    const float t = s.warn_clock;

    bool on = false;
    if (p.terrain_warning) {
        const float c = std::fmod(t, 0.24f);
        if (c < 0.09f) s.tone_hz = 1450, on = true;
        else s.tone_hz = 1050, on = c >= 0.12f && c < 0.21f;
    } else if (p.dive_warning > 0) {
        const float m = std::min(p.dive_warning, 1.0f);
        s.tone_hz = 1250 + 250 * m;
        on = frac((3 + 5 * m) * t) < 0.5f;
    } else if (p.terrain_caution) {
        const float c = std::fmod(t, 0.6f);
        s.tone_hz = 900;
        on = c < 0.13f || (c >= 0.2f && c < 0.33f);
    } else if (p.sink_rate_alert) {
        s.tone_hz = 760;
        on = std::fmod(t, 0.8f) < 0.25f;
    }
    s.tone_gate += k * ((on ? 1.0f : 0.0f) - s.tone_gate);
    float tone = 0;
    if (s.tone_gate > 1e-4f) {
        s.tone_phase = wrap(s.tone_phase + s.tone_hz * sample_period);
        const float sn = sin_turns(s.tone_phase);
        tone = s.tone_gate * (sn + 0.3f * sin3(sn)) * 0.5f;
    }

    const float warble_target = p.stall_warning > 0.02f ? 0.45f + 0.55f * std::min(p.stall_warning, 1.0f) : 0.0f;
    s.warble_gate += k * 0.5f * (warble_target - s.warble_gate);
    float warble = 0;
    if (s.warble_gate > 1e-4f) {
        s.vibrato_phase = wrap(s.vibrato_phase + 5.5f * sample_period);
        const float f = 1150 * (1 + 0.012f * sin_turns(s.vibrato_phase));
        s.warble_phase = wrap(s.warble_phase + f * sample_period);
        const float sn = sin_turns(s.warble_phase), cs = sin_turns(s.warble_phase + 0.25f);
        const float s2 = 2 * sn * cs, c2 = 1 - 2 * sn * sn;
        warble = s.warble_gate * (sn + 0.5f * s2 + 0.33f * sin3(sn) + 0.2f * (2 * s2 * c2)) * 0.32f;
    }

    float click = 0;
    if (p.overspeed_warning > 0) {
        s.clack_phase += 13 * sample_period;
        if (s.clack_phase >= 1) {
            s.clack_phase -= 1;
            click = 0.6f + 0.4f * std::min(p.overspeed_warning, 1.0f);
        }
    }
    const float clacker = 0.9f * (s.clack_a.run(click) + 0.6f * s.clack_b.run(click));

    const bool gear_on = p.gear_alert && std::fmod(t, 0.5f) < 0.3f;
    s.gear_alert_gate += k * ((gear_on ? 1.0f : 0.0f) - s.gear_alert_gate);
    float alert = 0;
    if (s.gear_alert_gate > 1e-4f) {
        s.gear_alert_phase = wrap(s.gear_alert_phase + 480 * sample_period);
        const float sn = sin_turns(s.gear_alert_phase);
        alert = s.gear_alert_gate * (sn + 0.33f * sin3(sn) + 0.2f * sin5(sn)) * 0.3f;
    }

    float missile_target = 0;
    const float mt = p.missile_tone;
    if (mt > 0.01f) {
        const float level = 0.18f + 0.2f * std::min(mt, 1.0f);
        missile_target = mt >= 0.99f || frac(3.2f * t) < 0.58f ? level : 0.0f;
    }
    s.missile_gate += k * 0.7f * (missile_target - s.missile_gate);
    float missile = 0;
    if (s.missile_gate > 1e-4f) {
        s.missile_phase = wrap(s.missile_phase + (mt >= 0.99f ? 980 : 620 + 240 * mt) * sample_period);
        const float sn = sin_turns(s.missile_phase);
        missile = s.missile_gate * (sn + 0.25f * sin3(sn)) * 0.55f;
    }
    return clacker + tone + warble + alert + missile;
}

}  // namespace vz::audio
