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

double trim_throttle(const AircraftState& s, double airspeed, double altitude, double flaps, double gear,
                     double sink_rate) {
    const aircraft::Spec& sp = *s.spec;
    Atmosphere atm = standard_atmosphere(altitude);
    double v = airspeed;
    double mach = v / atm.sound_speed;
    double rho = atm.density;
    double qs = 0.5 * rho * v * v * sp.wing_area;
    double m = mass_of(s);
    double cl = m * gravity / std::max(qs, 1.0);
    double cd = sp.cd0 + sp.k_ind * cl * cl + sp.cd_gear * gear + sp.cd_flap * flaps + sp.cd_flap2 * flaps * flaps +
                wave_drag(sp, mach);
    double required = qs * cd - m * gravity * sink_rate / std::max(v, 1.0);
    if (sp.is_rocket()) return required > 0 ? 1.0 : 0.0;

    auto thrust = [&](double t) -> double {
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
        const auto& p = *sp.propeller();
        double w = prop_speed(p, t, rho, v);
        double n = w / 6.283185307179586;
        double d = p.prop_diameter;
        double adv = v / (d * p.prop_thrust_advance);
        return std::max(rho * p.prop_thrust_coeff * d * d * d * d * (n * n - adv * adv), -0.14 * rho * v * v);
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 30; ++i) {
        double mid = 0.5 * (lo + hi);
        if (thrust(mid) >= required)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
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
    double rho = standard_atmosphere(altitude).density;
    s.trim_alpha = trim_alpha(s, speed, rho, 0);
    double t = speed > 20 ? trim_throttle(s, speed, altitude, s.flaps, s.gear, 0) : 0.0;
    s.throttle_lever = s.throttle = t;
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
    double rho = standard_atmosphere(h).density;
    V3 air = s.velocity - s.wind - s.gust;
    double v = length(air);
    double new_alpha = trim_alpha(s, v, rho, sp.flap_cl * s.flaps);
    double old_alpha = s.trim_alpha;
    s.trim_alpha = new_alpha;
    V3 up = normalize(s.position);
    V3 d = air - up * sink_rate;
    double dl = length(d);
    if (dl > 0) s.velocity = s.wind + d * (v / dl);
    double gamma = v > 0 ? std::asin(clamp(sink_rate / v, -1.0, 1.0)) : 0.0;
    s.attitude = normalize(s.attitude * axis_angle(V3{new_alpha - old_alpha - gamma, 0, 0}));
    s.throttle_lever = s.throttle = trim_throttle(s, v, h, s.flaps, s.gear, sink_rate);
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
