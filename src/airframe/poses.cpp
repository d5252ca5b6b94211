/*
 * Turns the aircraft's state into one matrix per model part. The values shared by all parts are
 * worked out once, then the parts are walked in order: a driven part gets its angle and slide from
 * control terms, a mechanism from built-in linkage geometry, and a fixed part starts from the
 * identity. A control term picks a raw channel value, shapes it with a curve, scales and shifts
 * it, and may add buffet. Each result is multiplied by its parent's finished matrix, so parents
 * must come before their children. Matrices act on column vectors, so in a product the right-hand
 * one is applied first.
 */
#include "airframe/poses.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airframe/primitives.h"

namespace vz::airframe {
namespace {

constexpr double two_pi = 6.283185307179586;

double smooth01(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
// The same ease over lo..hi, which must differ because their distance is the divisor.
float smoothstep_f(float v, float lo, float hi) {
    float t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Full steering up to 3 m/s, easing down to a fifth at the fade speed. With a fade speed of 23
// m/s, rolling at 13 m/s is halfway and gives 0.2 + 0.8 * 0.5 = 0.6.
double steer_fade(const PoseInputs& in) {
    if (in.steer_fade_speed <= 0) return 1.0;
    return 0.2 + 0.8 * (1.0 - smooth01((in.ground_speed - 3.0) / (in.steer_fade_speed - 3.0)));
}

Mat4 translation(Vec3 t) {
    Mat4 m = mat_identity();
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    return m;
}

// Needs a unit quaternion; any other length would scale the part as well as turn it.
Mat4 rotation(Quat q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Mat4 m = mat_identity();
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

// Rotation about a line through `pivot`.
Mat4 about(Vec3 pivot, const Mat4& r) { return mat_mul(translation(pivot), mat_mul(r, translation(-pivot))); }

// The rotation taking one unit vector to another. The cross product with 1 + dot as w, once
// normalised, already holds the half angle: for perpendicular vectors w becomes 0.707, the cosine
// of 45 degrees, which is a turn of 90.
Quat shortest_arc(Vec3 from, Vec3 to) {
    float d = dot(from, to);
    if (d > 0.9999998f) return Quat{};
    // Opposite vectors have a zero cross product and so no axis; a half turn about any
    // perpendicular does the job.
    if (d < -0.9999998f) {
        Vec3 t = perpendicular_pair(from).t;
        return Quat{t.x, t.y, t.z, 0.0f};
    }
    Vec3 c = cross(from, to);
    float w = 1.0f + d;
    float inv = 1.0f / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + w * w);
    return Quat{c.x * inv, c.y * inv, c.z * inv, w * inv};
}

// From a (at 0) to b (at 1), the shorter way round.
Quat slerp(Quat a, Quat b, float s) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping one keeps the blend on the
    // shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    // Nearly equal rotations would divide by a sine close to 0, so they are blended linearly and
    // normalised afterwards.
    if (d > 0.9999999f) {
        wa = 1 - s;
        wb = s;
    } else {
        float th = std::acos(d);
        float sn = std::sin(th);
        wa = std::sin((1 - s) * th) / sn;
        wb = std::sin(s * th) / sn;
    }
    Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    if (d > 0.9999999f) {
        float inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
    }
    return q;
}

double channel_value(const PoseContext& ctx, const ControlTerm& term) {
    const PoseInputs& in = ctx.in;
    const double k = term.k;
    auto leg = [&](const std::array<double, 6>& a) {
        // Only the two gear-leg channels use the index, so a bad one is a Fault for them alone.
        if (term.index >= 6) throw Fault(fmt::format("control term on gear leg {} of 6", term.index));
        return a[term.index];
    };
    switch (term.channel) {
        case 0: return -k * in.roll_cmd;
        case 1: return in.pitch_cmd;
        case 2: return in.yaw_cmd;
        case 3: return in.pitch_cmd;
        case 4: return in.roll_cmd;
        case 5: return in.yaw_cmd;
        case 6: return in.flaps;
        case 7:
            // Notch 2 of 5 detents is 2 / 4 = 0.5. The divisor is at least 1, so a type with no
            // detents or just one does not divide by zero.
            return static_cast<double>(in.flap_notch) /
                   static_cast<double>(std::max<std::size_t>(1, in.flap_detents > 0 ? in.flap_detents - 1 : 0));
        case 8: return in.slats;
        case 9: {
            double s = in.roll_spoilers ? 0.55 : 0.0;
            // Roll adds spoiler only where k and the command share a sign, on top of the drag
            // setting and capped at 1. With k = 1, roll 0.8 and drag 0.3 this is 0.3 + 0.8 * 0.55
            // = 0.74.
            return std::min(in.drag_device + std::max(k * in.roll_cmd, 0.0) * s, 1.0);
        }
        case 10: return in.gear;
        case 11: return in.gear_down_cmd ? 1.0 : -1.0;
        case 12: return leg(in.gear_compression);
        case 13: return leg(in.wheel_angle);
        case 14: return in.yaw_cmd * in.steer_gain * steer_fade(in) * in.gear;
        // Wrapped while still a double: the angle keeps growing, and as a float it would lose the
        // fine steps of the rotation.
        case 15: return std::fmod(in.engine_angle, two_pi);
        case 16: return in.throttle_lever;
        case 17: return in.trim_alpha;
        case 18: return in.reverser;
        case 19: return in.mach;
        case 20: return in.canopy;
        default: return in.yaw_cmd;
    }
}

}  // namespace

Mat4 mat_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Applies b first and then a. The product is built in a separate array, so the result may be
// assigned to either operand.
Mat4 mat_mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

// Takes p as a point, so the translation counts; the bottom row is not used.
Vec3 mat_apply(const Mat4& m, Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// How hard the surfaces shake, from the excess over the flutter limits. It begins 5 m/s past the
// limit and is full at 30: an excess of 17.5 gives 0.12 * 0.5 = 0.06. The Mach excess is put on
// the same scale, 0.1 Mach counting as 30 m/s, and the larger of the two wins.
float buffet_amount(const PoseInputs& in) {
    double eas = std::sqrt(in.air_density / 1.225) * in.air_speed;
    double x = eas - in.flutter_eas;
    if (in.flutter_mach > 0) x = std::max(eas - in.flutter_eas, 300.0 * (in.mach - in.flutter_mach));
    return static_cast<float>(0.12 * smooth01((x - 5.0) / 25.0));
}

// The context keeps a reference to the inputs, so they must outlive it.
PoseContext make_pose_context(const PoseInputs& in) {
    PoseContext ctx{in, static_cast<float>(in.age), buffet_amount(in), {}};
    for (int i = 0; i < 4; ++i) ctx.compression[i] = static_cast<float>(in.gear_compression[i]);
    return ctx;
}

float control_term_value(const PoseContext& ctx, const ControlTerm& term) {
    // Read before the zero-gain exit, so a bad leg index is a Fault even in a term that would only
    // give its offset.
    auto v = static_cast<float>(channel_value(ctx, term));
    if (term.gain == 0.0f) return term.offset;
    if (term.channel == 0) {
        std::size_t side = term.k < 0 ? 0 : 1;
        double h = ctx.in.aileron_health[side];
        // A damaged but not lost aileron stops following the command and flaps between 0.41 and
        // 0.69; gain, offset and buffet are skipped.
        if (h > 0.0 && h < 1.0) return 0.55f + 0.14f * std::sin(term.k + 27.0f * ctx.t);
    }
    float c;
    // Curve 0 passes the value on, 1 ramps up over a..b, and the rest ramp up over a..b and down
    // again over c..d. With 0.1, 0.3, 0.7 and 0.9 a value of 0.5 gives 1 and 0.9 gives 0.
    switch (term.curve) {
        case 0: c = v; break;
        case 1: c = smoothstep_f(v, term.a, term.b); break;
        default: c = smoothstep_f(v, term.a, term.b) * (1.0f - smoothstep_f(v, term.c, term.d)); break;
    }
    float r = c * term.gain + term.offset;
    const float B = ctx.buffet;
    // Only channels 0 to 2 shake. Channels 3 to 5 carry the same commands without it, and k shifts
    // the phase of channel 0 so that terms with different k do not move in step.
    switch (term.channel) {
        case 0: r += std::sin(term.k + 41.0f * ctx.t) * B; break;
        case 1: r += std::sin(37.0f * ctx.t) * 0.7f * B; break;
        case 2: r += std::sin(43.0f * ctx.t) * B; break;
        default: break;
    }
    return r;
}

std::vector<Mat4> part_poses(const PoseInputs& in, std::span<const ModelPart> parts) {
    const PoseContext ctx = make_pose_context(in);
    std::vector<Mat4> out;
    out.reserve(parts.size());
    // Leg travel is confined to the middle of the gear's range: 0 up to 0.15 and 1 from 0.85.
    const float sr = static_cast<float>(smooth01((in.gear - 0.15) / 0.7));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ModelPart& p = parts[i];
        Mat4 own = mat_identity();
        if (const auto* d = std::get_if<Driven>(&p.motion)) {
            float angle = control_term_value(ctx, d->swing) + control_term_value(ctx, d->swing2);
            own = about(p.pivot, rotation(quat_axis_angle(p.axis, angle)));
            // The slide comes after the swing, so its axis is not turned by the part's own angle.
            if (d->slide.gain != 0.0f || d->slide.offset != 0.0f)
                own = mat_mul(translation(d->slide_axis * control_term_value(ctx, d->slide)), own);
        } else if (const auto* m = std::get_if<Mechanism>(&p.motion)) {
            switch (m->kind) {
                case 5: {
                    // Steering fades in over the last tenth of the gear's travel, so the wheel
                    // stays straight while the leg is folding.
                    float g = static_cast<float>(smooth01((in.gear - 0.9) / 0.1));
                    auto steer = static_cast<float>(in.yaw_cmd * in.steer_gain * steer_fade(in) * in.gear) * g;
                    Mat4 retract = rotation(quat_axis_angle({1, 0, 0}, -1.487f * (1.0f - sr)));
                    Mat4 turn = rotation(quat_axis_angle({0, 1, 0}, -steer));
                    // The steering turn is applied first, about the upright axis, and the
                    // retraction then tilts the turned leg.
                    own = about(p.pivot, mat_mul(retract, turn));
                    break;
                }
                case 6:
                case 7: {
                    // Half the closing distance and the link length 0.095 form a right triangle,
                    // with h as its third side. At zero compression c = 0.08 and h = 0.0512, so
                    // atan2 gives -0.5696 and the added constant brings the angle to 0, the
                    // modelled position. The max keeps the root real when c is longer than the
                    // link.
                    float c = (0.16f - ctx.compression[0]) / 2.0f;
                    float h = std::sqrt(std::max(0.095f * 0.095f - c * c, 0.0f));
                    float angle = m->kind == 7 ? -(std::atan2(-h, c) + 0.5696213f) : -(std::atan2(-h, -c) + 2.5719714f);
                    own = about(p.pivot, rotation(quat_axis_angle(p.axis, angle)));
                    break;
                }
                case 8: {
                    float n = m->value;
                    Vec3 H{0.45f * n, -0.6f, 0.3f};
                    float k = n >= 0 ? ctx.compression[2] : ctx.compression[1];
                    // Compression is turned into an angle over an arm of 1.07: 0.107 m swings the
                    // leg 0.1 rad, mirrored by the sign of n.
                    Mat4 rz = rotation(quat_axis_angle({0, 0, 1}, n * k / 1.07f));
                    Quat up = shortest_arc(normalized(Vec3{1.25f * n, -1.31f, 0.3f} - H),
                                           normalized(Vec3{0.235f * n, -0.46f, 1.338f} - H));
                    // At sr = 1 the leg stands as modelled, at 0 it is fully swung up. The
                    // compression swing is applied before this one.
                    Quat q = slerp(up, Quat{}, sr);
                    own = about(H, mat_mul(rotation(q), rz));
                    break;
                }
                default: throw Fault(fmt::format("part \"{}\": unknown mechanism {}", p.name, m->kind));
            }
        }
        if (p.parent) {
            // A later parent has no matrix in out yet. The parent's matrix already includes its
            // own parents, so one product is enough.
            if (*p.parent >= i) throw Fault(fmt::format("part \"{}\" (number {}) names part {} as its parent", p.name, i, *p.parent));
            own = mat_mul(out[*p.parent], own);
        }
        out.push_back(own);
    }
    return out;
}

}  // namespace vz::airframe
