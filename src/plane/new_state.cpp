// New states, placing on the ground and trimming for steady flight.
#include <cmath>
#include <cstring>

#include "plane/plane.h"
#include "core/atmosphere.h"

namespace vz::plane {

Atmosphere standard_atmosphere(double altitude) {
    Atmosphere a;
    a.temperature = atmosphere::temperature(altitude);
    a.sigma = atmosphere::density_ratio(altitude);
    a.density = atmosphere::sea_level_density * a.sigma;
    a.sound_speed = atmosphere::sound_speed(altitude);
    a.pressure_ratio = atmosphere::pressure_ratio(altitude);
    return a;
}

DamageState intact_damage(const aircraft::Spec& spec) {
    DamageState d;
    d.spec = &spec;
    d.span = {spec.semispan, spec.semispan};
    for (std::size_t i = 0; i < d.zone_strength.size() && i < spec.damage_zones.size(); ++i)
        d.zone_strength[i] = spec.damage_zones[i].strength;
    return d;
}

void local_axes(V3 p, V3& up, V3& east, V3& north) {
    geo::LocalFrame f = geo::local_frame(p);
    up = f.up;
    east = f.east;
    north = f.north;
}

namespace {

double mass_of(const AircraftState& s) { return total_mass(s); }

// Steady shaft speed of the piston engine and propeller for a throttle setting.
double prop_speed(const aircraft::PropellerEngine& p, double throttle, double rho, double airspeed) {
    const double two_pi = 6.283185307179586;
    double sigma_p = std::max((rho / 1.225 - 0.12) / 0.88, 0.0);
    double t = clamp(throttle, 0.0, 1.0);
    double v = std::max(airspeed, 0.0);
    auto qf = [&](double w) {
        double r = w / p.rated_speed;
        return p.friction_const + p.friction_quad * r * r;
    };
    double available = (0.89 * t + 0.11) * sigma_p * (qf(p.rated_speed) + p.rated_power / p.rated_speed);
    double d5 = std::pow(p.prop_diameter, 5);
    double adv = v / (p.prop_diameter * p.prop_torque_advance);
    double lo = 0, hi = 2.0 * p.rated_speed;
    for (int i = 0; i < 50; ++i) {
        double m = 0.5 * (lo + hi);
        double n = m / two_pi;
        double qe = available - qf(m);
        double qp = rho * p.prop_torque_coeff * d5 / two_pi * (n * n - adv * adv);
        if (qe > qp)
            lo = m;
        else
            hi = m;
    }
    return 0.5 * (lo + hi);
}

double wave_drag(const aircraft::Spec& sp, double mach) {
    if (sp.mach_drag > 0) return sp.mach_drag * smoothstep((mach - sp.mach_crit) / 0.25);
    if (sp.mach_crit > 0 && mach > sp.mach_crit) {
        double d = mach - sp.mach_crit;
        return 20.0 * d * d * d * d;
    }
    return 0;
}

double jet_thrust_fraction(const aircraft::JetEngine& j, double n) {
    if (n < j.idle_spool) {
        double r = n / j.idle_spool;
        return j.idle_thrust * r * r;
    }
    return j.idle_thrust + (1.0 - j.idle_thrust) * std::pow((n - j.idle_spool) / (1.0 - j.idle_spool), 1.7);
}

}  // namespace

double trim_alpha(const AircraftState& s, double airspeed, double density, double extra_cl) {
    const aircraft::Spec& sp = *s.spec;
    double qs = 0.5 * density * airspeed * airspeed * sp.wing_area;
    double cl = mass_of(s) * gravity / std::max(qs, 1.0);
    double a = (cl - sp.cl0 - extra_cl) / sp.cl_a;
    return clamp(a, -0.05, sp.max_trim_alpha);
}

namespace {

// The steady thrust (N) at a throttle setting, with the engine at the speed it settles to.
double steady_thrust(const aircraft::Spec& sp, double t, const Atmosphere& atm, double v) {
    const double mach = v / atm.sound_speed;
    if (const auto* j = sp.jet()) {
        double n = t * (1.0 - j->idle_spool) + j->idle_spool;
        double f = jet_thrust_fraction(*j, n);
        double lapse = std::max(1.0 - j->mach_lapse_lin * mach + j->mach_lapse_quad * mach * mach, 0.05);
        double limit = 1.0;
        if (sp.inlet_mach > 0) limit = 1.0 - 0.65 * smoothstep((mach - sp.inlet_mach + 0.05) / 0.2);
        if (sp.ram_mach > 0)
            lapse = (1.0 - 0.97 * smoothstep((mach - 0.4 * sp.ram_mach) / (0.6 * sp.ram_mach))) *
                    (1.0 - 0.18 * std::min(mach, 1.0));
        return static_cast<double>(j->engine_count) * j->rated_thrust * std::pow(atm.sigma, 0.8) * f * lapse * limit;
    }
    const auto* p = sp.propeller();
    if (!p) return 0;
    double w = prop_speed(*p, t, atm.density, v);
    double n = w / 6.283185307179586;
    double d = p->prop_diameter;
    double adv = v / (d * p->prop_thrust_advance);
    return std::max(atm.density * p->prop_thrust_coeff * d * d * d * d * (n * n - adv * adv), -0.14 * atm.density * v * v);
}

// The throttle whose steady thrust, `along` of it acting along the path, meets the drag at the
// lift coefficient cl, less gravity's pull along a descent of sink_rate.
double throttle_for(const AircraftState& s, double v, double altitude, double flaps, double gear, double sink_rate,
                    double cl, double along) {
    const aircraft::Spec& sp = *s.spec;
    Atmosphere atm = standard_atmosphere(altitude);
    double qs = 0.5 * atm.density * v * v * sp.wing_area;
    double cd = sp.cd0 + sp.k_ind * cl * cl + sp.cd_gear * gear + sp.cd_flap * flaps + sp.cd_flap2 * flaps * flaps +
                wave_drag(sp, v / atm.sound_speed);
    double required = (qs * cd - mass_of(s) * gravity * sink_rate / std::max(v, 1.0)) / along;
    if (sp.is_rocket()) return required > 0 ? 1.0 : 0.0;
    double lo = 0, hi = 1;
    for (int i = 0; i < 30; ++i) {
        double mid = 0.5 * (lo + hi);
        if (steady_thrust(sp, mid, atm, v) >= required)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}

struct LevelTrim {
    double alpha = 0, throttle = 0;
};

// The angle of attack and throttle at which the step flies on unaccelerated: its thrust acts
// along the body axis, so at an angle of attack it carries part of the weight (and pulls the
// less along the path), and a path that keeps its height over the round Earth curves with it,
// which takes less lift than the weight (v^2 / r of it, 1 % at three times the speed of sound).
// Trimmed on the weight alone the aircraft starts with more lift than it needs and swings
// through a long climb and dive (a fighter at its cruise 120 ft in the first minute).
LevelTrim level_trim(const AircraftState& s, double v, double altitude, double extra_cl, double flaps, double gear,
                     double sink_rate, bool powered) {
    const aircraft::Spec& sp = *s.spec;
    const Atmosphere atm = standard_atmosphere(altitude);
    const double m = mass_of(s);
    const double qs = std::max(0.5 * atm.density * v * v * sp.wing_area, 1.0);
    const V3 up = normalize(s.position);
    const V3 horizontal = s.velocity - up * dot(s.velocity, up);
    const double curve = m * dot(horizontal, horizontal) / std::max(length(s.position), 1.0);
    const double gamma = std::asin(clamp(sink_rate / std::max(v, 1.0), -1.0, 1.0));
    LevelTrim t;
    t.alpha = trim_alpha(s, v, atm.density, extra_cl);
    double thrust = 0;
    for (int i = 0; i < 4; ++i) {
        // What the wing itself carries, and the lift coefficient that takes.
        const double lift = m * gravity * std::cos(gamma) - curve - thrust * std::sin(t.alpha);
        const double relief = (m * gravity - lift) / qs;
        t.alpha = trim_alpha(s, v, atm.density, extra_cl + relief);
        t.throttle = powered ? throttle_for(s, v, altitude, flaps, gear, sink_rate, lift / qs, std::cos(t.alpha)) : 0.0;
        thrust = steady_thrust(sp, t.throttle, atm, v);
    }
    return t;
}

}  // namespace

double trim_throttle(const AircraftState& s, double airspeed, double altitude, double flaps, double gear,
                     double sink_rate) {
    const Atmosphere atm = standard_atmosphere(altitude);
    const double qs = 0.5 * atm.density * airspeed * airspeed * s.spec->wing_area;
    return throttle_for(s, airspeed, altitude, flaps, gear, sink_rate, mass_of(s) * gravity / std::max(qs, 1.0), 1.0);
}

void settle_engine(AircraftState& s, double airspeed, double altitude) {
    const aircraft::Spec& sp = *s.spec;
    if (const auto* p = sp.propeller()) {
        s.engine_speed = prop_speed(*p, s.throttle_lever, standard_atmosphere(altitude).density, airspeed);
    } else if (const auto* j = sp.jet()) {
        double n = clamp(s.throttle_lever, 0.0, 1.0) * (1.0 - j->idle_spool) + j->idle_spool;
        s.spool = n;
        s.engine_speed = n * j->max_rpm * 6.283185307179586 / 60.0;
    }
}

AircraftState new_aircraft_state(const aircraft::Spec& spec, double lat, double lon, double altitude, double heading,
                                 double speed) {
    AircraftState s;
    s.spec = &spec;
    s.position = geo::ecef(lat, lon, altitude);
    s.start_position = s.position;
    std::uint64_t bits;
    std::memcpy(&bits, &s.position.x, sizeof bits);
    s.rng = bits | 1u;
    s.damage = intact_damage(spec);
    s.damage_prev = s.damage;
    s.fuel = 0.5 * spec.fuel_capacity;
    s.payload = spec.reference_payload;
    bool fixed_gear = spec.gear_rate <= 0;
    s.gear = fixed_gear ? 1.0 : 0.0;
    s.gear_down_cmd = fixed_gear;

    V3 up, east, north;
    local_axes(s.position, up, east, north);
    V3 dir = east * std::sin(heading) + north * std::cos(heading);
    s.velocity = dir * speed;
    V3 right = cross(dir, up);
    Quat base = quat_from_axes(right, up, -dir);

    if (const auto* rk = spec.rocket()) {
        s.fuel = rk->stages[0].fuel_capacity;
        s.attitude = normalize(base * Quat{0.7071067811865476, 0, 0, 0.7071067811865476});
        s.velocity = up * speed;
        s.throttle_lever = s.throttle = 1.0;
        s.gear = 1.0;
        s.gear_down_cmd = true;
        s.specific_force = {0, 0, -gravity};
        return s;
    }
    const LevelTrim t = level_trim(s, speed, altitude, 0, s.flaps, s.gear, 0, speed > 20);
    s.trim_alpha = t.alpha;
    s.throttle_lever = s.throttle = t.throttle;
    settle_engine(s, speed, altitude);
    double half = 0.5 * s.trim_alpha;
    s.attitude = normalize(base * Quat{std::sin(half), 0, 0, std::cos(half)});
    return s;
}

void configure_and_trim(AircraftState& s, std::uint8_t notch, bool gear_down, double sink_rate) {
    const aircraft::Spec& sp = *s.spec;
    std::size_t n = sp.flap_detents.size();
    s.flap_notch = n == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::size_t>(notch, n - 1));
    s.flaps = n == 0 ? 1.0 : sp.flap_detents[s.flap_notch] / std::max(sp.flap_detents.back(), 1e-6);
    s.slats = s.flap_notch >= sp.slat_notch ? 1.0 : 0.0;
    if (gear_down) {
        s.gear_down_cmd = true, s.gear = 1;
    } else if (sp.gear_rate > 0) {
        s.gear_down_cmd = false, s.gear = 0;
    } else if (sp.is_rocket()) {
        s.gear = 0;
    } else {
        s.gear_down_cmd = true, s.gear = 1;
    }
    double h = length(s.position) - earth_radius;
    V3 air = s.velocity - s.wind - s.gust;
    double v = length(air);
    V3 up = normalize(s.position);
    V3 d = air - up * sink_rate;
    double dl = length(d);
    if (dl > 0) s.velocity = s.wind + d * (v / dl);
    const LevelTrim t = level_trim(s, v, h, sp.flap_cl * s.flaps, s.flaps, s.gear, sink_rate, true);
    double old_alpha = s.trim_alpha;
    s.trim_alpha = t.alpha;
    double gamma = v > 0 ? std::asin(clamp(sink_rate / v, -1.0, 1.0)) : 0.0;
    s.attitude = normalize(s.attitude * axis_angle(V3{t.alpha - old_alpha - gamma, 0, 0}));
    s.throttle_lever = s.throttle = t.throttle;
    settle_engine(s, v, h);
}

double rest_pitch(const aircraft::Spec& spec) {
    // The line through a wheel ahead of the centre of gravity and one behind it with no wheel
    // below it: the aircraft sits on that pair. A tail wheel standing higher than the mains
    // gives the nose-up attitude of a tail-dragger at rest.
    const auto& legs = spec.gear_legs;
    for (const auto& a : legs)
        for (const auto& b : legs) {
            if (!(a.pos[2] < 0 && b.pos[2] > 0)) continue;
            const double slope = (b.pos[1] - a.pos[1]) / (b.pos[2] - a.pos[2]);
            bool below = false;
            for (const auto& c : legs)
                below = below || c.pos[1] < a.pos[1] + slope * (c.pos[2] - a.pos[2]) - 1e-9;
            if (!below) return std::atan(slope);
        }
    return 0;
}

AircraftState spawn_on_ground(const aircraft::Spec& spec, double lat, double lon, double ground_height, double heading,
                              double slope) {
    if (const auto* rk = spec.rocket()) {
        AircraftState s = new_aircraft_state(spec, lat, lon, ground_height + rk->pad_height, heading, 0);
        s.velocity = {};
        s.throttle_lever = s.throttle = 0;
        s.on_ground = s.held = true;
        return s;
    }
    // Resting on its wheels, the lowest of them touching the ground. A built-in type stands
    // level; an imported one, whose gear may be a tail-dragger's, on the pair that carries it.
    const double rest = spec.imported_source ? rest_pitch(spec) : 0.0;
    double y_low = 0;
    for (const auto& g : spec.gear_legs)
        y_low = std::min(y_low, g.pos[1] * std::cos(rest) - g.pos[2] * std::sin(rest));
    AircraftState s = new_aircraft_state(spec, lat, lon, ground_height - y_low, heading, 0);
    V3 up, east, north;
    local_axes(s.position, up, east, north);
    V3 dir = east * std::sin(heading) + north * std::cos(heading);
    Quat base = quat_from_axes(cross(dir, up), up, -dir);
    s.attitude = normalize(base * axis_angle(V3{slope + rest, 0, 0}));
    s.velocity = {};
    s.gear = 1;
    s.gear_down_cmd = true;
    s.throttle_lever = s.throttle = 0;
    if (const auto* j = spec.jet())
        s.engine_speed = j->idle_spool * j->max_rpm * 6.283185307179586 / 60.0, s.spool = j->idle_spool;
    else
        s.engine_speed = 65;
    s.trim_alpha = 0.08;
    s.on_ground = s.held = true;
    return s;
}

}  // namespace vz::plane
