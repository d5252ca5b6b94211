// The staged rocket's branch of the step: throttle, staging, thrust with altitude, its own
// aerodynamics and breakup, attitude control, leg contact and integration about the centre
// of mass.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "plane/step_internal.h"

namespace vz::plane::detail {

namespace {
// The ship's landing: the seconds of fall its turn from belly first to upright is given, the
// steepest tilt of its thrust against the horizontal velocity (rad), the command a radian of aim
// error gives, the aim within which the ship counts as turned upright (the cosine of about 20
// degrees), and the turn's top rate (rad/s) and its rate a radian off the aim.
constexpr double turn_seconds = 4, max_tilt = 0.3, aim_gain = 4, turned_cos = 0.94, turn_rate = 0.8, turn_gain = 1.2;
}  // namespace

std::optional<CrashReport> rocket_step(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    const aircraft::RocketData& rk = *sp.rocket();
    const ControlInputs& in = *c.in;
    const double dt = c.dt;
    if (s.stage > 1) throw std::out_of_range("rocket stage index out of range");
    s.damage_prev = s.damage;
    s.damage.buffet = 0;

    move_throttle_lever(s, in, dt);
    double k = std::min(7 * dt, 1.0);
    s.rocket_cmd += (V3{in.pitch, in.yaw, in.roll} - s.rocket_cmd) * k;

    double r = length(s.position);
    c.up = s.position / r;
    c.alt = r - earth_radius;
    c.lat = std::asin(clamp(s.position.z / r, -1.0, 1.0));
    c.lon = std::atan2(s.position.y, s.position.x);
    Atmosphere atm = standard_atmosphere(c.alt);
    c.rho = atm.density, c.sigma = atm.sigma, c.sound_speed = atm.sound_speed;
    c.ground = ground_at(*c.world, c.lat, c.lon);

    // Staging.
    if (s.stage_request) {
        s.stage_request = false;
        if (s.stage == 0 && s.staging_timer <= 0) {
            if (s.on_ground) {
                s.messages.emplace_back("NO STAGING ON THE GROUND");
            } else {
                s.staging_timer = 1e-6;
                s.messages.emplace_back("HOT STAGING");
            }
        }
    }
    if (s.staging_timer > 0) {
        s.staging_timer += dt;
        if (s.staging_timer > 0.8) {
            DetachedPart part;
            part.selector.tag = 5;
            part.throw_velocity = {0, 0, 2};
            s.detached_parts.push_back(part);
            rocket::booster_separated(s.damage);
            s.stage = 1;
            s.engine_group = 0;
            s.fuel = rk.stages[1].fuel_capacity;
            s.rocket_control_integrals = {};
            s.staging_timer = 0;
            // The reference point moves to the ship's centre, the ship staying where it was.
            const double centre = rocket::ship_centre(rk);
            V3 shift = rotate(s.attitude, V3{0, 0, centre - s.reference_station});
            s.velocity += cross(rotate(s.attitude, s.body_rates), shift);
            s.position += shift;
            s.reference_station = centre;
            s.damage.buffet += 4;
            s.messages.emplace_back("STAGE SEPARATION");
        }
    }
    const aircraft::RocketStage& st = rk.stages[s.stage];
    rocket::StackProperties props = rocket::stack_properties(s.fuel, s.stage, rk);
    c.mass = props.mass;
    // Stations along the stack (body z) counted from the reference point.
    const double r0 = s.reference_station;
    double base_h = c.ground ? c.alt - c.ground->height - (st.aft_station - r0) : 1e9;

    // Automatic landing of the ship. While it turns the ship upright it asks the attitude
    // control for these body rates in place of the commands' (rad/s about body x, y, z).
    std::optional<V3> turn_rates;
    if (s.auto_land_armed && s.stage == 1) {
        double hb = c.alt - (c.ground ? c.ground->height : 0) - (st.aft_station - r0);
        double v_up = dot(s.velocity, c.up);
        if (s.on_ground) {
            s.auto_land_armed = false;
            s.landing_fall = false;
            s.landing_burn = 0;
            s.throttle_lever = 0;
            s.messages.emplace_back("LANDED");
        } else {
            // Falling belly first, the ship turns upright on its engines while there is room for
            // the turn at its fall speed and for the burn below 620 m.
            if (s.landing_fall && hb < 620 + turn_seconds * std::max(-v_up, 0.0)) {
                s.landing_fall = false;
                s.landing_burn = 1e-6;
            }
            if (s.landing_burn > 0) s.landing_burn += dt;
            if (!s.landing_fall && (s.landing_burn > 0 || (hb < 620 && (v_up < 0 || s.throttle > 0.02)))) {
                s.engine_group = 1;
                // The thrust's aim: up, tilted against the horizontal velocity.
                V3 hv = s.velocity - c.up * v_up;
                V3 tilt = hv * -0.03;
                if (length(tilt) > max_tilt) tilt *= max_tilt / length(tilt);
                const V3 aim = unrotate(s.attitude, normalize(c.up + tilt));
                // The commands turn the nose (body -z) toward the aim: about body y for its x part,
                // about body x for its y part; more than a right angle off, at the full rate.
                double ax = aim.x, ay = aim.y;
                const double across = std::sqrt(ax * ax + ay * ay);
                if (aim.z > 0) {
                    if (across > 1e-9) ax /= across, ay /= across;
                    else ax = 0, ay = 1;
                }
                s.rocket_cmd.x = approach(s.rocket_cmd.x, clamp(aim_gain * ax, -1.0, 1.0), 6 * dt);
                s.rocket_cmd.y = approach(s.rocket_cmd.y, clamp(aim_gain * ay, -1.0, 1.0), 6 * dt);
                s.rocket_cmd.z = 0;
                double w = std::max(std::sqrt(9 * std::max(hb - 1, 0.0)), 1.5);
                double lever = v_up < -w ? clamp((-v_up - std::sqrt(9 * std::max(hb - 1, 0.0))) * 0.08, 0.03, 1.0) : 0.0;
                const double facing = -aim.z;  // cosine of the nose's angle off the aim
                if (facing < turned_cos) {
                    // Still turning: faster than the commands could (the fall leaves a few
                    // seconds), slowing as the nose comes to the aim, the roll held. The engines
                    // burn for the gimbals, pushing the harder the more the nose points up.
                    const double off = std::acos(clamp(facing, -1.0, 1.0));
                    const double rate = std::min(turn_rate, turn_gain * off);
                    const double norm = std::sqrt(ax * ax + ay * ay);
                    turn_rates = V3{ay / norm * rate, -ax / norm * rate, 0};
                    lever = std::max(lever * std::max(facing, 0.0), 0.03);
                }
                s.throttle_lever = lever;
            }
        }
    }

    auto group = rocket::engine_group(s);
    double engines = group ? group->engines : 0;
    double target = (s.damage.engine > 0 && s.engine_on && s.fuel > 0 && s.throttle_lever > 0.02)
                        ? rk.min_throttle + (1 - rk.min_throttle) * s.throttle_lever
                        : 0.0;
    s.throttle = target > s.throttle ? std::min(s.throttle + 2.5 * dt, target) : std::max(s.throttle - 6 * dt, target);
    s.engine_running = s.throttle > 0.02;
    double tv = st.max_thrust / static_cast<double>(st.engine_count);
    double ratio = st.isp_vacuum / st.isp_sea_level;
    // The pressure ratio below 11 km times the density lapse above it.
    double thrust = (ratio - atm.pressure_ratio * (ratio - 1)) * tv * s.throttle * engines;
    s.fuel_flow = tv * engines * s.throttle / (st.isp_sea_level * 9.80665);
    s.fuel = std::max(s.fuel - s.fuel_flow * dt, 0.0);
    s.engine_output = thrust / st.max_thrust;

    update_turbulence(s, dt, length(s.velocity - s.wind), c.up);
    V3 air = s.velocity - s.wind - s.gust;
    V3 b = unrotate(s.attitude, air);
    double V = length(b);
    V3 force_b{0, 0, -thrust};
    V3 moment{};
    double q = 0.5 * c.rho * V * V;
    double L = st.aft_station - rk.stages[1].forward_station;
    double z_cm = props.com_station;
    if (V > 0.5) {
        double cross_speed = std::sqrt(b.x * b.x + b.y * b.y);
        double ca = -b.z / V, sa = cross_speed / V;
        double A = 3.141592653589793 * rk.radius * rk.radius;
        double M = V / c.sound_speed;
        double CA = 0.28 + 0.32 * smoothstep((M - 0.8) / 0.3) * (1 - 0.55 * smoothstep((M - 1.2) / 1.8));
        force_b.z += CA * q * A * ca * std::abs(ca);
        if (cross_speed > 0) {
            double nf = q * (2 * A * sa * std::abs(ca) + rk.radius * L * sa * sa);
            V3 nforce = V3{-b.x, -b.y, 0} * (nf / cross_speed);
            force_b += nforce;
            double z_cp = rk.stages[1].forward_station + st.cp_fraction * L;
            moment += cross(V3{0, 0, z_cp - z_cm}, nforce);
        }
        double D = L * L * L * q * rk.radius / (3 * std::max(V, 30.0));
        moment.x -= s.body_rates.x * D;
        moment.y -= s.body_rates.y * D;
        s.alpha = std::atan2(-b.y, -b.z);
        double lambda = q * sa / st.q_alpha_limit;
        s.damage.buffet += static_cast<float>(c.rho / 1.225 * s.throttle * 0.25 * engines / static_cast<double>(st.engine_count) + 1.5 * lambda);
        s.damage.breakup = std::max(0.0f, s.damage.breakup + static_cast<float>(dt * (lambda > 1 ? 2.5 * lambda : -1.0)));
        if (s.damage.breakup > 1) {
            s.messages.emplace_back("BROKEN UP BY THE AIRSTREAM");
            std::optional<CrashReport> result;
            CrashReport cr;
            cr.position = s.position, cr.velocity = s.velocity, cr.height = c.alt;
            finish_crash(result, s, cr, "aerodynamic loads");
            return result;
        }
    }

    // Attitude control: rate demands, integrals, limited torques from gimbal and fins.
    if (!s.on_ground) {
        double p = s.rocket_cmd.x, y = s.rocket_cmd.y, rl = s.rocket_cmd.z;
        V3 demand = s.stage == 0 ? V3{-0.035 * p, 0.035 * y, -0.1 * rl}
                                 : (s.throttle > 0.02 ? V3{-0.3 * p, 0.3 * y, -0.3 * rl} : V3{-0.15 * p, 0.15 * y, -0.3 * rl});
        if (turn_rates) demand = V3{turn_rates->y, turn_rates->x, turn_rates->z};
        // demand.x: pitch rate about body y; demand.y: yaw rate about body x.
        // Fast enough and under power (the booster always), the stack weathervanes: with its nose
        // within some 37 degrees of the motion through thick enough air, it turns into the airflow.
        if ((s.stage == 0 || s.throttle > 0.02) && V > 40) {
            const double u = b.z / V;
            const double w = 0.5 * smoothstep((-0.8 - u) / 0.12) * smoothstep((q - 150) / 650);
            demand.x -= w * b.x / V;
            demand.y += w * b.y / V;
        }
        V3 err{demand.y - s.body_rates.x, demand.x - s.body_rates.y, demand.z - s.body_rates.z};
        s.rocket_control_integrals.x = clamp(s.rocket_control_integrals.x + dt * err.x, -0.15, 0.15);
        s.rocket_control_integrals.y = clamp(s.rocket_control_integrals.y + dt * err.y, -0.15, 0.15);
        s.rocket_control_integrals.z = clamp(s.rocket_control_integrals.z + dt * err.z, -0.15, 0.15);
        V3 tq{(6 * s.rocket_control_integrals.x + 4 * err.x) * props.pitch_inertia,
              (6 * s.rocket_control_integrals.y + 4 * err.y) * props.pitch_inertia,
              (6 * s.rocket_control_integrals.z + 4 * err.z) * props.roll_inertia};
        // The ship alone falling belly first steers with its four flaps; the engines only make up
        // what the flaps cannot give.
        std::optional<std::pair<double, double>> flaps;  // fore-aft and left-right differences
        const double belly_q = 1.3 * 0.5 * c.rho * b.y * b.y;
        if (s.stage == 1 && belly_q > 1) {
            const double sg = b.y > 0 ? -1.0 : 1.0;
            const double ff = rk.forward_flap_area * (rk.forward_flap_station - z_cm);
            const double fa = rk.aft_flap_area * (rk.aft_flap_station - z_cm);
            const double m0 = -sg * belly_q * (ff + fa), md = -2 * sg * belly_q * (ff - fa);
            const double rr = 2 * sg * belly_q *
                              (rk.forward_flap_lever * rk.forward_flap_area + rk.aft_flap_lever * rk.aft_flap_area);
            const double d = md != 0 ? clamp((tq.x - moment.x - m0) / md, -0.45, 0.45) : 0.0;
            const double lr = rr != 0 ? clamp(tq.z / rr, std::abs(d) - 0.5, 0.5 - std::abs(d)) : 0.0;
            force_b.y += sg * belly_q * ((1 + 2 * d) * rk.forward_flap_area + (1 - 2 * d) * rk.aft_flap_area);
            tq.x -= moment.x + m0 + md * d;
            tq.z -= rr * lr;
            moment.x += m0 + md * d;
            moment.z += rr * lr;
            flaps = {d, lr};
        }
        double steering = 0;
        for (const auto& g : st.engine_groups)
            if (group && std::string_view(g.name) == group->name) steering = g.steering_engines;
        double F = 0.02 * props.mass + tv * s.throttle * steering * std::sin(rk.gimbal_angle) + q * st.fin_area + 30000;
        double arm = std::max(st.aft_station - z_cm, 1.0);
        double lim = F * arm, rlim = 0.4 * F * rk.radius;
        tq.x = clamp(tq.x, -lim, lim);
        tq.y = clamp(tq.y, -lim, lim);
        tq.z = clamp(tq.z, -rlim, rlim);
        moment += tq;
        force_b += V3{tq.y / arm, -tq.x / arm, 0};
        s.pitch_cmd = tq.x / lim, s.yaw_cmd = -tq.y / lim, s.roll_cmd = -tq.z / rlim;
        if (flaps) s.pitch_cmd = flaps->first, s.roll_cmd = -3.6 * flaps->second;
    } else {
        s.rocket_control_integrals = {};
        s.pitch_cmd = s.yaw_cmd = s.roll_cmd = 0;
    }

    V3 force = rotate(s.attitude, force_b);
    s.on_ground = false;
    // The centre of mass of this step's load; the burn moves it along the stack.
    V3 com = s.position + rotate(s.attitude, V3{0, 0, z_cm - r0});
    if (s.age > 1.5 && c.ground && base_h < 50) {
        // Side points: tipping over onto the body is a crash.
        double height = st.aft_station - rk.stages[1].forward_station;
        for (double f : {0.25, 0.6}) {
            double z = st.aft_station - f * height;
            for (int i = 0; i < 4; ++i) {
                double a = i * 1.5707963267948966;
                V3 p{rk.radius * std::cos(a), rk.radius * std::sin(a), z - r0};
                const V3 side = s.position + rotate(s.attitude, p);
                SurfaceHit hit = surface_probe(side, *c.world);
                if (hit.kind != SurfaceKind::None && hit.depth > 0) {
                    std::optional<CrashReport> result;
                    CrashReport cr;
                    cr.position = side, cr.velocity = s.velocity, cr.height = length(side) - earth_radius;
                    finish_crash(result, s, cr, "fell over");
                    return result;
                }
            }
        }
        for (int i = 0; i < 8; ++i) {
            double a = i * 0.7853981633974483;
            V3 p{rk.radius * std::cos(a), rk.radius * std::sin(a), st.aft_station};
            V3 rr = rotate(s.attitude, p - V3{0, 0, r0});
            SurfaceHit hit = surface_probe(s.position + rr, *c.world);
            if (hit.kind == SurfaceKind::None || hit.depth <= 0) continue;
            V3 vc = s.velocity + cross(rotate(s.attitude, s.body_rates), rr);
            double sink = -dot(vc, c.up);
            if (sink > 6) {
                std::optional<CrashReport> result;
                CrashReport cr;
                cr.position = s.position + rr, cr.velocity = s.velocity, cr.height = length(cr.position) - earth_radius;
                finish_crash(result, s, cr, "hard landing");
                return result;
            }
            s.on_ground = true;
            double n = std::max(sp.contact_stiffness / 8 * hit.depth - sp.contact_damping / 8 * dot(vc, c.up), 0.0);
            V3 vt = vc - c.up * dot(vc, c.up);
            double fr = std::min(0.7 * n, length(vt) * props.mass / 8 / std::max(dt, 1e-6) * 0.5);
            V3 f = c.up * n - normalize(vt) * fr;
            force += f;
            V3 arm_b = p - V3{0, 0, z_cm};
            moment += cross(arm_b, unrotate(s.attitude, f));
        }
    }

    double g = gravity * (earth_radius / length(com)) * (earth_radius / length(com));
    V3 a = force / props.mass - c.up * g;
    s.specific_force = unrotate(s.attitude, a + c.up * g);
    s.load_factor = -s.specific_force.z / gravity;
    s.body_rates += V3{moment.x / props.pitch_inertia, moment.y / props.pitch_inertia, moment.z / props.roll_inertia} * dt;
    double rl = length(s.body_rates);
    if (rl > 3) s.body_rates *= 3 / rl;
    s.velocity += a * dt;
    com += s.velocity * dt;
    s.attitude = normalize(s.attitude * axis_angle(s.body_rates * dt));
    s.com_offset = z_cm - r0;
    s.position = com - rotate(s.attitude, V3{0, 0, s.com_offset});
    return std::nullopt;
}

}  // namespace vz::plane::detail
