// Damage to the airframe: torn-off surfaces, engine pods, wing breaks and their geometry,
// hanging wings, and the over-g, flutter and flap-overspeed limits.
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "plane/step_internal.h"

namespace vz::plane {

using detail::c3_of;
using detail::side_word;
using detail::uniform;

namespace {

void check_side(int side) {
    if (side < 0 || side > 1) throw std::out_of_range("wing side out of range");
}

V3 to_v3(const aircraft::F3& f) { return {f[0], f[1], f[2]}; }
F3 to_f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// Rotation matrix (row-major) about a unit axis.
struct Mat3 {
    double m[3][3];
    V3 apply(V3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};
Mat3 rotation(V3 a, double angle) {
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{{t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
             {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
             {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c}}};
}

// The load point of a hanging piece in the body frame (before the fold).
V3 piece_point(const aircraft::Spec& sp, int side, float station) {
    auto ws = sp.wing_station(clamp(station, 0.0f, sp.semispan));
    V3 p = to_v3(ws.leading_edge) + to_v3(ws.chord_dir) * (0.4 * ws.chord) + to_v3(ws.up) * (0.02 * ws.chord);
    if (side == 0) p.x = -p.x;
    return p;
}

}  // namespace

namespace detail {

const char* side_word(int side) { return side == 0 ? "LEFT" : "RIGHT"; }

double c3_of(const aircraft::Spec& sp) { return std::cbrt(1100.0 / sp.reference_mass); }

void body_kick(AircraftState& s, V3 impulse) { s.body_rates += impulse * c3_of(*s.spec); }

void engine_damage(AircraftState& s, float amount, std::string_view cause) {
    DamageState& d = s.damage;
    if (d.engine <= 0) return;
    bool first = d.engine >= 1;
    d.engine = std::max(0.0f, d.engine - amount);
    if (first)
        s.messages.push_back(s.spec->is_jet() ? fmt::format("ENGINE DAMAGED ({})", cause)
                                               : fmt::format("ENGINE DAMAGED, LOSING OIL ({})", cause));
}

void propeller_strike(AircraftState& s, std::string_view cause) {
    if (!s.spec->is_propeller()) return;
    DamageState& d = s.damage;
    if (d.propeller > 0.75f) {
        d.propeller = 0.5f;
        DetachedPart part;
        part.selector.tag = 2, part.selector.group = 6;
        part.throw_velocity = {0, 2, -2};
        part.tumble_rate = 20;
        s.detached_parts.push_back(part);
        s.messages.push_back(fmt::format("PROPELLER BLADE BROKEN ({})", cause));
    }
    if (s.engine_speed > 40 && d.engine >= 1) {
        d.engine = 0;
        d.engine_seized = true;
        s.messages.emplace_back("ENGINE SEIZED");
    }
    d.dents[4] = std::min(1.0f, d.dents[4] + 0.6f);
}

void windshield_crack(AircraftState& s, std::string_view cause) {
    DamageState& d = s.damage;
    if (d.crack_size > 0) return;
    float u1 = static_cast<float>(uniform(s)), u2 = static_cast<float>(uniform(s)), u3 = static_cast<float>(uniform(s));
    // Somewhere on the windshield in front of the pilots: across and up in the body frame.
    d.crack_position = {0.3f * (u1 * 2 - 1), 0.45f + 0.15f * (u2 * 2 - 1), 0};
    d.crack_size = 0.14f + 0.16f * u3;
    s.messages.push_back(fmt::format("WINDSHIELD CRACKED ({})", cause));
}

void gear_leg_torn_off(AircraftState& s, int leg, std::string_view cause) {
    if (leg < 0 || leg > 5) throw std::out_of_range("gear leg index out of range");
    if (static_cast<std::size_t>(leg) >= s.spec->gear_legs.size() || !s.damage.gear_present[leg]) return;
    s.damage.gear_present[leg] = false;
    const auto& g = s.spec->gear_legs[leg];
    DetachedPart part;
    part.selector.tag = 4, part.selector.group = static_cast<std::uint64_t>(leg);
    part.throw_velocity = {static_cast<float>(g.kick[0]), 1.0f, 2.0f};
    part.tumble_rate = 6;
    s.detached_parts.push_back(part);
    s.messages.push_back(fmt::format("{} TORN OFF ({})", g.name, cause));
}

void tail_break(AircraftState& s, float station, std::string_view cause) {
    DamageState& d = s.damage;
    if (d.tail_loss != 0) return;
    const aircraft::Spec& sp = *s.spec;
    float scale = sp.semispan / 5.5f;
    // A plane leaning a little either way across the fuselage, with a ragged edge that grows
    // with the aircraft's size.
    const double u1 = uniform(s), u2 = uniform(s), u3 = uniform(s), u4 = uniform(s);
    aircraft::BodyProfile bp = sp.body_profile ? sp.body_profile(station) : aircraft::BodyProfile{};
    V3 n = normalize(V3{0.7 * u1 - 0.35, 0.9 * u2 - 0.45, 1});
    d.tail_break.normal = to_f3(n);
    d.tail_break.offset = static_cast<float>(station * n.z + n.y * bp.middle);
    d.tail_break.station = station;
    d.tail_break.flag = 1;
    d.tail_break.size = bp.top - bp.bottom;
    d.tail_break.raggedness = static_cast<float>((0.18 * u3 + 0.06) * std::sqrt(scale));
    d.tail_loss = 1;
    d.elevator = {0, 0};
    d.stabiliser = {0, 0};
    d.rudder = 0, d.fin = 0;
    d.dent_total = std::min(1.0f, d.dent_total + 0.2f);
    s.body_rates.x += 0.8 * c3_of(sp);
    DetachedPart part;
    part.cut_normal = d.tail_break.normal;
    part.cut_offset = d.tail_break.offset;
    part.cut_shape = {-1.0f, d.tail_break.raggedness};
    part.selector.tag = 6;
    part.selector.groups = {3, 4, 5};
    part.throw_velocity = {static_cast<float>(2 * u4 - 1), 1.5f, 3.0f};
    part.tumble_rate = 4 / scale;
    s.detached_parts.push_back(part);
    s.messages.push_back(fmt::format("TAIL BROKEN OFF ({})", cause));
}

}  // namespace detail

double outboard_load(const aircraft::Spec& sp, double remaining) {
    if (!(remaining < sp.semispan) || !sp.wing_station) return 0;
    double lo = std::max(remaining, 0.0), width = (sp.semispan - lo) / 16;
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += sp.wing_station(static_cast<float>(lo + (i + 0.5) * width)).chord;
    return sum * width;
}

void tear_off_hanging_wing(AircraftState& s, int side, std::string_view cause) {
    check_side(side);
    const aircraft::Spec& sp = *s.spec;
    HangingWing& hw = s.damage.hanging[side];
    if (!hw.pending) return;
    hw.pending = 0;
    V3 pivot = to_v3(hw.pivot), axis = to_v3(hw.axis);
    Mat3 r = rotation(axis, hw.angle);
    V3 t = pivot - r.apply(pivot);
    DetachedPart part;
    part.pose = {static_cast<float>(r.m[0][0]), static_cast<float>(r.m[1][0]), static_cast<float>(r.m[2][0]), 0,
                 static_cast<float>(r.m[0][1]), static_cast<float>(r.m[1][1]), static_cast<float>(r.m[2][1]), 0,
                 static_cast<float>(r.m[0][2]), static_cast<float>(r.m[1][2]), static_cast<float>(r.m[2][2]), 0,
                 static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.z), 1};
    float mid = clamp((hw.break_station + hw.span_before) / 2, 0.0f, sp.semispan);
    V3 p = r.apply(piece_point(sp, side, mid) - pivot) + pivot;
    V3 v = cross(axis, p - pivot) * hw.rate;
    part.cut_normal = hw.cut.normal;
    part.cut_offset = hw.cut.offset;
    part.cut_shape = {-hw.cut.shape[0], hw.cut.shape[1]};
    part.previous_cut = hw.previous_cut;
    part.selector.tag = 1, part.selector.group = side == 0 ? 2 : 3;
    part.throw_velocity = {static_cast<float>(v.x), static_cast<float>(v.y + 0.5), static_cast<float>(v.z + 1.5)};
    part.tumble_rate = (std::abs(hw.rate) + 2) / (sp.semispan / 5.5f);
    part.split_by_cut = part.split_flag2 = 1;
    s.detached_parts.push_back(part);
    if (0.05f * sp.semispan + sp.aileron_inner > hw.break_station) s.damage.aileron[side] = 0;
    if (!cause.empty()) s.messages.push_back(fmt::format("{} WING TORN AWAY ({})", side_word(side), cause));
}

void tail_surface_failure(AircraftState& s, int side, bool stabiliser, std::string_view cause) {
    check_side(side);
    DamageState& d = s.damage;
    const aircraft::Spec& sp = *s.spec;
    float sg = side == 0 ? -1.0f : 1.0f;
    float scale = sp.semispan / 5.5f;
    double c3 = c3_of(sp);
    if (stabiliser && d.stabiliser[side] > 0.5f) {
        d.stabiliser[side] = 0, d.elevator[side] = 0;
        DetachedPart part;
        part.cut_normal = {sg, 0, 0};
        part.cut_offset = sp.stabiliser_cut;
        part.cut_shape = {-1.0f, 0.14f};
        part.selector.tag = 3, part.selector.groups = {5, 3};
        part.throw_velocity = {2 * sg, 0.5f, 2.0f};
        part.tumble_rate = 6 / scale;
        s.detached_parts.push_back(part);
        s.body_rates.x += -0.5 * c3;
        s.body_rates.z += 0.3 * sg * c3;
        s.messages.push_back(fmt::format("{} STABILISER TORN OFF ({})", side_word(side), cause));
        return;
    }
    if (d.elevator[side] > 0.5f) {
        d.elevator[side] = 0;
        DetachedPart part;
        part.cut_normal = {sg, 0, 0};
        part.cut_offset = sp.elevator_cut;
        part.cut_shape = {-1.0f, 0.14f};
        part.selector.tag = 2, part.selector.group = 3, part.selector.side = static_cast<std::uint8_t>(side);
        part.throw_velocity = {sg, 1.0f, 3.0f};
        part.tumble_rate = 9 / scale;
        s.detached_parts.push_back(part);
        s.messages.push_back(fmt::format("{} ELEVATOR TORN OFF ({})", side_word(side), cause));
    }
}

void rudder_fin_damage(AircraftState& s, float rudder, float fin, std::string_view cause) {
    DamageState& d = s.damage;
    const aircraft::Spec& sp = *s.spec;
    float scale = sp.semispan / 5.5f;
    float r = std::isnan(rudder) ? rudder : std::min(rudder, d.rudder);
    if (std::isnan(r) || r < d.rudder - 0.01f) {
        DetachedPart part;
        part.selector.tag = 2, part.selector.group = 4;
        if (!(r > 0)) {
            part.throw_velocity = {1, 1, 3};
            part.tumble_rate = 7 / scale;
            s.messages.push_back(fmt::format("RUDDER TORN OFF ({})", cause));
        } else {
            part.cut_normal = {0, 1, 0};
            part.cut_offset = sp.rudder_cut_base + sp.rudder_cut_height * r;
            part.cut_shape = {-1.0f, 0.14f};
            part.throw_velocity = {1, 1.5f, 3};
            part.tumble_rate = 8 / scale;
            s.messages.push_back(fmt::format("RUDDER DAMAGED ({})", cause));
        }
        s.detached_parts.push_back(part);
        d.rudder = std::isnan(r) ? 0.0f : std::max(r, 0.0f);
    }
    float f = std::isnan(fin) ? fin : std::min(fin, d.fin);
    if (std::isnan(f) || f < d.fin - 0.01f) {
        if (std::isnan(f)) f = 0;
        DetachedPart part;
        part.cut_normal = {0, 1, 0};
        part.cut_offset = sp.fin_cut_base + sp.fin_cut_height * f;
        part.cut_shape = {-1.0f, 0.14f};
        part.selector.tag = 2, part.selector.group = 5;
        part.throw_velocity = {1, 2, 2};
        part.tumble_rate = 6 / scale;
        s.detached_parts.push_back(part);
        s.messages.push_back(fmt::format("FIN BROKEN ({})", cause));
        d.fin = std::max(f, 0.0f);
    }
}

void aileron_failure(AircraftState& s, int side, bool hinge_only, std::string_view cause) {
    check_side(side);
    float& a = s.damage.aileron[side];
    if (a <= 0) return;
    if (!hinge_only) {
        a = 0;
        DetachedPart part;
        part.selector.tag = 2, part.selector.group = 1, part.selector.side = static_cast<std::uint8_t>(side);
        part.throw_velocity = {0, 1, 3};
        part.tumble_rate = 9 / (s.spec->semispan / 5.5f);
        s.detached_parts.push_back(part);
        s.messages.push_back(fmt::format("{} AILERON TORN OFF ({})", side_word(side), cause));
    } else if (a >= 1) {
        a = 0.5f;
        s.messages.push_back(fmt::format("{} AILERON HINGE BROKEN ({})", side_word(side), cause));
    }
}

void engine_pod_strike(AircraftState& s, int side, float severity, std::string_view cause) {
    if (side < 0 || side > 3) throw std::out_of_range("engine pod side out of range");
    if (s.impact_cooldown[side] > 0) return;
    s.impact_cooldown[side] = 0.4;
    float& dent = s.damage.dents[side == 0 ? 2 : 3];
    dent = std::min(1.0f, dent + 0.5f);
    detail::engine_damage(s, 0.2f * severity + 0.12f, cause);
    s.damage.engine_hit = true;
    s.messages.push_back(fmt::format("{} ENGINE POD STRUCK ({})", side == 0 ? "LEFT" : "RIGHT", cause));
}

WingCut wing_break_plane(aircraft::WingStationFn wsf, float semispan, int side, float t, float tilt, float twist,
                         float ragged, const WingCut& prev) {
    float sg = side == 0 ? -1.0f : 1.0f;
    float u = semispan / 5.5f;
    aircraft::WingStation ws = wsf(clamp(t, 0.0f, semispan));
    float py = ws.leading_edge[1] + 0.45f * ws.chord * ws.chord_dir[1] + 0.02f * ws.chord * ws.up[1];
    float pz = ws.leading_edge[2] + 0.45f * ws.chord * ws.chord_dir[2] + 0.02f * ws.chord * ws.up[2];
    float px = sg * t;
    auto candidate = [&](float k, F3& n, float& d) {
        float l = std::sqrt(1 + twist * twist + k * k);
        n = {sg / l, twist / l, k / l};
        d = n[0] * px + n[1] * py + n[2] * pz;
    };
    WingCut out;
    out.shape = {1.0f, ragged};
    float E = prev.shape[0];
    if (E == 0) {
        candidate(tilt, out.normal, out.offset);
        return out;
    }
    float k = tilt;
    for (int i = 0; i < 5; ++i, k /= 2) {
        F3 n;
        float d;
        candidate(k, n, d);
        bool ok = true;
        float zs[2] = {ws.leading_edge[2] - 0.05f * u, ws.leading_edge[2] + ws.chord + 0.05f * u};
        for (float z : zs) {
            float X = (d - n[1] * py - n[2] * z) / n[0] + 0.2f * sg * u;
            if (std::abs(E) > 1.5f) X = std::abs(X);
            float v = prev.normal[0] * X + prev.normal[1] * py + prev.normal[2] * z;
            if ((v < prev.offset) != (E > 0)) ok = false;
        }
        if (ok) {
            out.normal = n, out.offset = d;
            return out;
        }
    }
    candidate(0, out.normal, out.offset);
    float l = std::sqrt(1 + twist * twist);
    out.normal = {sg / l, twist / l, 0};
    out.offset = out.normal[0] * px + out.normal[1] * py + out.normal[2] * pz;
    return out;
}

HangingWing wing_break_fold(aircraft::WingStationFn wsf, float semispan, float t, const WingCut& cut,
                            const WingCut& prev, float span_before, bool fold_up, float strength) {
    aircraft::WingStation ws = wsf(clamp(t, 0.0f, semispan));
    float h = (fold_up ? 0.06f : -0.06f) * ws.chord * ws.thickness_scale * 0.96f;
    float y = ws.leading_edge[1] + 0.4f * ws.chord * ws.chord_dir[1] + (0.02f * ws.chord + h) * ws.up[1];
    float z = ws.leading_edge[2] + 0.4f * ws.chord * ws.chord_dir[2] + (0.02f * ws.chord + h) * ws.up[2];
    const F3& n = cut.normal;
    float x = (cut.offset - n[1] * y - n[2] * z) / n[0];
    float al = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    HangingWing hw;
    hw.pivot = {x, y, z};
    hw.axis = {-n[2] / al, 0, n[0] / al};
    hw.angle = 0;
    hw.rate = fold_up ? 0.6f : -0.6f;
    hw.cut = cut;
    hw.previous_cut = prev;
    hw.break_station = t;
    hw.span_before = span_before;
    hw.fatigue = 0;
    hw.strength = strength;
    hw.pending = 1;
    return hw;
}

void wing_failure(AircraftState& s, int side, float station, float severity, float buckle_chance, bool fold_up,
                  std::string_view cause) {
    check_side(side);
    const aircraft::Spec& sp = *s.spec;
    DamageState& d = s.damage;
    if (d.hanging[side].pending) tear_off_hanging_wing(s, side, "");
    float scale = sp.semispan / 5.5f;
    float t = std::isnan(station) ? station : std::max(station, 0.3f * scale);
    if (!(t < d.span[side] - 0.05f * scale)) return;
    float sg = side == 0 ? -1.0f : 1.0f;
    float u1 = static_cast<float>(uniform(s)), u2 = static_cast<float>(uniform(s)), u3 = static_cast<float>(uniform(s));
    float u4 = static_cast<float>(uniform(s)), u5 = static_cast<float>(uniform(s));
    float tilt = (0.6f * severity + 0.12f) * (2 * u1 - 1) * scale;
    float twist = (0.22f * severity + 0.04f) * (2 * u2 - 1);
    float ragged = std::sqrt(scale) * (0.65f * u3 + 0.6f) * (0.26f * severity + 0.04f);
    WingCut prev;
    if (d.cut[side].shape[0] != 0)
        prev = d.cut[side];
    else if (d.span[side] < sp.semispan)
        prev = WingCut{{sg, 0, 0}, d.span[side], {1.0f, 0.14f}};
    WingCut cut = sp.wing_station ? wing_break_plane(sp.wing_station, sp.semispan, side, t, tilt, twist, ragged, prev)
                                  : WingCut{{sg, 0, 0}, t, {1.0f, ragged}};
    float old = d.span[side];
    d.span[side] = t;
    d.cut[side] = cut;
    float& dent = d.dents[side == 0 ? 2 : 3];
    dent = std::min(1.0f, dent + 0.5f);
    double k = (s.on_ground || s.airframe_contact) ? 0.3 * sg : sg;
    double lost = (old - t) / scale;
    double c3 = c3_of(sp);
    if (buckle_chance <= u4 || old - t <= 0.7f * scale || !sp.wing_station) {
        DetachedPart part;
        part.cut_normal = cut.normal;
        part.cut_offset = cut.offset;
        part.cut_shape = {-cut.shape[0], cut.shape[1]};
        part.previous_cut = prev;
        part.selector.tag = 1, part.selector.group = side == 0 ? 2 : 3;
        part.throw_velocity = {2.5f * sg, 1.5f, 2.0f};
        part.tumble_rate = 5 / scale;
        part.split_by_cut = part.split_flag2 = 1;
        s.detached_parts.push_back(part);
        if (t < 0.05f * sp.semispan + sp.aileron_inner) d.aileron[side] = 0;
        s.body_rates += V3{0.3 * c3, -0.6 * c3 * k * lost, -(0.9 * lost + 0.8) * k * c3};
        s.messages.push_back(fmt::format("{} WING TORN OFF ({})", side_word(side), cause));
    } else {
        float zs = sp.damage_zones.size() > 2 ? sp.damage_zones[2].strength : 170.0f;
        d.hanging[side] = wing_break_fold(sp.wing_station, sp.semispan, t, cut, prev, old, fold_up,
                                          scale * (zs / 170) * (500 + 2100 * u5));
        s.body_rates += V3{0.15 * c3, -0.3 * c3 * k * lost, -(0.4 * lost + 0.4) * k * c3};
        s.messages.push_back(fmt::format("{} WING BUCKLED ({})", side_word(side), cause));
    }
    if (t < sp.fuel_tank_station && sp.fuel_tank_station <= old)
        s.messages.push_back(fmt::format("{} FUEL TANK RUPTURED", side_word(side)));
}

void finish_crash(std::optional<CrashReport>& result, AircraftState& s, const CrashReport& data, const char* cause) {
    // The position already is the reference point (the rocket keeps it there every step); the
    // wreck has no stack whose centre of mass the offset would describe.
    s.com_offset = 0;
    s.crash_cause = cause;
    tear_off_hanging_wing(s, 0, "");
    tear_off_hanging_wing(s, 1, "");
    result = data;
}

namespace detail {

void hanging_wings(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    if (!sp.wing_station) return;
    for (int side = 0; side < 2; ++side) {
        HangingWing& hw = s.damage.hanging[side];
        if (!hw.pending) continue;
        const double dt = c.dt;
        double t = hw.break_station, s0 = hw.span_before;
        double L = std::max(s0 - t, 0.3);
        double zs = sp.damage_zones.size() > 2 ? sp.damage_zones[2].strength : 170.0;
        double mu = 24 * (5.5 / sp.semispan) * (zs / 170);
        double K = (mu / 24) * (sp.semispan / 5.5) * (sp.semispan / 5.5);
        double I = mu * L * L * L / 3 + 2 * K;
        double m = mu * L;
        V3 pivot = to_v3(hw.pivot), axis = to_v3(hw.axis);
        Mat3 rot = rotation(axis, hw.angle);
        V3 p = rot.apply(piece_point(sp, side, static_cast<float>((t + s0) / 2)) - pivot) + pivot;
        V3 r = p - pivot;
        aircraft::WingStation ws = sp.wing_station(clamp(static_cast<float>((t + s0) / 2), 0.0f, sp.semispan));
        V3 n = to_v3(ws.up);
        if (side == 0) n.x = -n.x;
        n = rot.apply(n);
        V3 w = -(c.air_body + cross(s.body_rates, p) + cross(axis, r) * hw.rate);
        V3 F{};
        double wl = length(w);
        if (wl > 0.5) {
            double a = std::asin(clamp(dot(n, w) / wl, -1.0, 1.0));
            double cl = clamp(sp.cl_a * a + std::max(1 - 2 * std::abs(a), 0.0) * sp.cl0, -1.2, 1.2);
            double area = outboard_load(sp, t) - outboard_load(sp, s0);
            F = n * (cl * 0.5 * c.rho * wl * wl * area);
            s.velocity += rotate(s.attitude, F) * (dt / c.mass);
            V3 tq = cross(p, F);
            s.body_rates += V3{tq.x / sp.inertia[0], tq.y / sp.inertia[1], tq.z / sp.inertia[2]} * dt;
        }
        V3 weight = s.specific_force * (-m);
        double M = dot(cross(r, F + weight), axis);
        double om = hw.rate, th = hw.angle;
        double extra = s.hanging_wing_torque[side];
        om += (M - 350 * K * th - 220 * K * om - 0.25 * 1.68 * 0.5 * c.rho * std::sqrt(mu / 24) * L * L * L * L * std::abs(om) * om +
               extra) /
              I * dt;
        th += om * dt;
        if (th < -1.75 || th > 2.7) {
            th = clamp(th, -1.75, 2.7);
            hw.fatigue += static_cast<float>(std::min(0.04 * std::abs(om), 0.3));
            om = -0.2 * om;
        }
        hw.angle = static_cast<float>(th);
        hw.rate = static_cast<float>(om);
        double str = std::max(static_cast<double>(hw.strength), 1e-6);
        hw.fatigue += static_cast<float>((0.1 * std::max(std::abs(om) - 4, 0.0) +
                                          std::min(4 * std::max(std::abs(M + extra) - str, 0.0) / str, 5.0) + 0.01 +
                                          0.5 * std::pow(c.q / 600, 1.5)) *
                                         dt);
        s.damage.buffet += static_cast<float>(std::min(0.05 * std::abs(om), 1.0));
        if (hw.fatigue >= 1) tear_off_hanging_wing(s, side, (s.on_ground || s.airframe_contact) ? "GROUND" : "AIRFLOW");
    }
}

void structural_limits(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    DamageState& d = s.damage;
    const double dt = c.dt;
    if (!s.on_ground) {
        double n = std::abs(s.load_factor);
        double excess = std::max(n - sp.limit_g, 0.0);
        double acc = std::max(d.over_g + (1.5 * excess - 0.3) * dt, -1.5);
        if (acc < 0) acc = std::min(acc + dt, 0.0);
        if (acc > 2.2 || (n > sp.ultimate_g && acc >= 0)) {
            d.over_g = -1.5f;
            wing_failure(s, uniform(s) < 0.5 ? 0 : 1, 0.64f * sp.semispan, 0.5f, 0.5f, true, "OVER G");
        } else {
            d.over_g = static_cast<float>(acc);
        }
    }
    {
        double x = c.eas - sp.flutter_eas;
        if (sp.flutter_mach > 0) x = std::max(x, 300 * (c.mach - sp.flutter_mach));
        double y = std::max(x - (sp.flutter_eas_max - sp.flutter_eas), 0.0);
        d.flutter = static_cast<float>(std::max(d.flutter + (0.035 * y - 0.25) * dt, 0.0));
        d.buffet += static_cast<float>(0.6 * smoothstep((x - 5) / 25));
        if (d.flutter > 1) {
            int side = uniform(s) < 0.5 ? 0 : 1;
            if (d.aileron[side] > 0) {
                aileron_failure(s, side, !(uniform(s) > 0.6), "FLUTTER");
            } else if (d.aileron[1 - side] > 0) {
                aileron_failure(s, 1 - side, !(uniform(s) > 0.6), "FLUTTER");
            } else if (d.rudder > 0.5f) {
                rudder_fin_damage(s, 0, d.fin * 0.5f, "FLUTTER");
            } else if (d.elevator[side] > 0.5f) {
                tail_surface_failure(s, side, false, "FLUTTER");
            } else if (d.elevator[1 - side] > 0.5f) {
                tail_surface_failure(s, 1 - side, false, "FLUTTER");
            } else {
                wing_failure(s, side, 0.78f * sp.semispan, 0.5f, 0.5f, true, "FLUTTER");
            }
            d.flutter = 0.35f;
        }
    }
    {
        const auto& det = sp.flap_detents;
        double last = det.empty() ? 1.0 : std::max(det.back(), 1e-6);
        std::size_t cur = 0;
        while (cur + 1 < det.size() && det[cur] / last < s.flaps - 0.01) ++cur;
        double limit = cur < sp.flap_limit_speeds.size() ? sp.flap_limit_speeds[cur] : 1e9;
        double threshold = det.size() >= 2 ? 0.25 * (det[1] / last) : 0.25;
        if (c.eas <= limit || s.flaps <= threshold)
            d.flap_overspeed = static_cast<float>(std::max(d.flap_overspeed - 0.3 * dt, 0.0));
        else
            d.flap_overspeed += static_cast<float>(std::max(s.flaps, 0.3) * dt * (c.eas - limit) * 0.06);
        if (d.flap_overspeed > 1) {
            int side = uniform(s) < 0.5 ? 0 : 1;
            if (d.flap[side] <= 0) side = 1 - side;
            if (d.flap[side] > 0) {
                d.flap[side] = 0;
                DetachedPart part;
                part.selector.tag = 2, part.selector.group = 2, part.selector.side = static_cast<std::uint8_t>(side);
                part.throw_velocity = {side == 0 ? -1.0f : 1.0f, 1.0f, 3.0f};
                part.tumble_rate = 8 / (sp.semispan / 5.5f);
                s.detached_parts.push_back(part);
                s.body_rates.z += (side == 0 ? -0.4 : 0.4) * c3_of(sp);
                if (sp.flap_names)
                    s.messages.push_back(fmt::format("{} TORN OFF ({})", (*sp.flap_names)[side], "OVERSPEED"));
                else
                    s.messages.push_back(fmt::format("{} FLAP TORN OFF ({})", side_word(side), "OVERSPEED"));
            }
            d.flap_overspeed = 0.3f;
        }
    }
}

}  // namespace detail
}  // namespace vz::plane
