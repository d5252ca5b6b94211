// One fixed step of an aircraft: controls, atmosphere, turbulence, aerodynamics, engine,
// contacts, hanging wings, integration and structural limits.
#include <cmath>

#include "plane/step_internal.h"
#include "core/atmosphere.h"

namespace vz::plane {

// Moves an aircraft through one time step and returns a crash report if contact ends it. step_once
// gathers air data, mass and the ground sample from ground_at into a StepContext; aerodynamics and
// engine_step write forces and angular accelerations there, contact code follows, and the sums are
// integrated into AircraftState. aerodynamics must run before engine_step, since it clears the
// angular acceleration that propeller effects are added to. Held aircraft and rockets leave
// step_once early, and aircraft_step settles the view shake in either case.
std::optional<GroundSample> ground_at(const World& world, double lat, double lon) {
    std::optional<GroundSample> t = world.terrain_height(lat, lon);
    if (!world.has_photoreal()) return t;
    if (!t) {
        // With no terrain sample the photoreal height stands alone and is reported as dry.
        if (auto p = world.photoreal_height(lat, lon, false, 0)) return GroundSample{*p, false};
        return std::nullopt;
    }
    if (auto p = world.photoreal_height(lat, lon, true, t->height)) {
        // A photoreal surface less than 1.5 above terrain water still counts as water, never below
        // the terrain's level. With water at 10, a photoreal 11 gives water at 11, 9 gives water
        // at 10, and 12 gives dry ground at 12.
        if (t->water && *p < t->height + 1.5) return GroundSample{std::max(*p, t->height), true};
        return GroundSample{*p, false};
    }
    return t;
}

namespace detail {

// Forces are in body axes: x right, y up, z aft. s.on_ground still holds the previous step's value
// here, because step_once clears it only after the engine step.
void aerodynamics(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    const DamageState& d = s.damage;
    c.aero_force = {};
    c.ang_acc = {};
    V3 b = c.air_body;
    double v = length(b);
    c.q = 0.5 * c.rho * v * v;
    // Nearly still air leaves zero force and keeps the last alpha and stall flag; it also keeps
    // the divisions by v below from blowing up.
    if (v <= 0.5) return;
    const double q = c.q;
    const double S = sp.wing_area;
    // The nose points along -z, so sinking through the air gives a positive angle: an air velocity
    // of (0, -5, -50) yields about 0.1 rad.
    double alpha = std::atan2(-b.y, -b.z);
    s.alpha = alpha;
    double beta = std::asin(clamp(b.x / v, -1.0, 1.0));

    double loss_l = outboard_load(sp, d.span[0]);
    double loss_r = outboard_load(sp, d.span[1]);
    // The floor of a quarter of the wing area keeps the later divisions by s_eff finite when both
    // wings are gone.
    double s_eff = std::max(S - loss_l - loss_r, 0.25 * S);
    double dcl = sp.flap_cl * s.flaps * (static_cast<double>(d.flap[0]) + d.flap[1]) / 2;
    double a_s = sp.stall_alpha - sp.stall_flap * s.flaps + sp.stall_slat * s.slats;
    // st runs from 0 in attached flow to 1 fully stalled over 0.13 rad past the stall angle. It
    // later blends the linear lift curve into the sin(2 alpha) one, so lift has no jump.
    double st = smoothstep((std::abs(alpha) - a_s) / 0.13);
    s.stalled = v > 8 && st > 0.5;

    double g = 1;
    if (c.ground && (v > 5 || !s.on_ground)) {
        double h = std::max(c.alt - c.ground->height - 0.5, 0.2);
        double x = 16.0 * h / sp.wingspan;
        // Ground effect: g tends to 1 high up and falls near the surface. With a span of 16 and a
        // height of 1, x is 1 and g is 0.5, which halves induced drag and raises lift by 6
        // percent.
        g = x * x / (x * x + 1);
    }
    double cl = (1 + 0.12 * (1 - g)) * (0.95 * st * std::sin(2 * alpha) + (1 - st) * (sp.cl_a * alpha + sp.cl0 + dcl)) -
                sp.cl_spoiler * s.drag_device;
    double mach_term = 0;
    // A positive mach_drag selects a rise that levels off a quarter Mach past mach_crit. Otherwise
    // the fourth-power law applies, adding 0.002 at 0.1 past it.
    if (sp.mach_drag > 0)
        mach_term = sp.mach_drag * smoothstep((c.mach - sp.mach_crit) / 0.25);
    else if (sp.mach_crit > 0 && sp.mach_crit < c.mach) {
        double m = c.mach - sp.mach_crit;
        mach_term = 20 * m * m * m * m;
    }
    double scale = sp.semispan / 5.5;
    double missing = (sp.semispan - d.span[0]) + (sp.semispan - d.span[1]);
    double stab = (static_cast<double>(d.stabiliser[0]) + d.stabiliser[1]) / 2;
    double damage_term = 0.01 * (1 - d.rudder) + 0.03 * (1 - stab) + 0.02 * missing / scale;
    // Divided by s_eff because the drag coefficient is multiplied by it again below, so the
    // chute's pull depends on its own area and not on how much wing is left.
    double chute = sp.drag_chute ? sp.drag_chute->area * s.drag_device / s_eff : 0.0;
    double sa = std::sin(alpha);
    double cd = 0.03 * s.canopy + sp.cd_spoiler * s.drag_device + sp.cd_gear * s.gear + sp.cd_flap2 * s.flaps * s.flaps +
                sp.cd_flap * s.flaps + 0.6 * beta * beta + 1.2 * st * sa * sa + sp.k_ind * cl * cl * g + sp.cd0 + chute +
                mach_term + damage_term;

    V3 u = b / v;
    // Lift is square to the airflow in the body's pitch plane; for air met straight along the nose
    // it points to +y.
    V3 l = normalize(cross(V3{1, 0, 0}, u));
    c.aero_force = l * (cl * q * s_eff) - u * (cd * q * s_eff) + V3{-0.9 * beta * q * S, 0, 0};

    double ctrl = clamp(q / sp.q_ref, 0.0, sp.ctrl_max);
    double D = std::max(sp.damp_min, sp.damp_gain * ctrl / std::max(v, 20.0));
    double Dp = std::min(sp.damp_max, D);

    // Buffet warns of the stall: it begins 0.07 rad before the stall angle, reaches its full share
    // 0.03 rad after it, and halves as the stall becomes complete.
    double buffet = std::min(q / (0.7 * sp.q_ref), 1.0) * (1 - 0.5 * st) *
                    smoothstep((std::abs(alpha) - (a_s - 0.07)) / 0.1) * 0.9;
    if (sp.mach_crit > 0) buffet += 0.8 * smoothstep((c.mach - (sp.flutter_mach - 0.02)) / 0.07);

    auto aileron_side = [&](int side) {
        double e = d.aileron[side] * clamp((d.span[side] - sp.aileron_inner) / (sp.aileron_outer - sp.aileron_inner), 0.0, 1.0);
        // Control is all or nothing per side: a partly lost aileron gives none. With the aileron
        // from 3 to 5 m and the wing cut at 4 m, e is 0.5 and becomes 0.
        return (e > 0 && e < 0.99) ? 0.0 : e;
    };
    double a_avg = (aileron_side(0) + aileron_side(1)) / 2;
    double e_elev = (static_cast<double>(d.elevator[0]) * d.stabiliser[0] + static_cast<double>(d.elevator[1]) * d.stabiliser[1]) / 2;
    double fin = 0.6 * d.fin + 0.4 * d.rudder;

    double dcg = ((s.payload - sp.reference_payload) * sp.cg_payload_arm + (s.fuel - 0.5 * sp.fuel_capacity) * sp.cg_fuel_arm) /
                 c.mass / sp.mac;
    // dcg is the shift of the centre of gravity in mean chords from the reference loading. At 0
    // both factors are 1; at 0.05 stick authority E grows to 1.075 while pitch stiffness K drops
    // to 0.8.
    double E = clamp(1 + 1.5 * dcg, 0.5, 1.4);
    double K = clamp(0.4 + 4 * (0.15 - dcg), 0.15, 1.8);

    V3 body_up = rotate(s.attitude, V3{0, 1, 0});
    V3 body_x = rotate(s.attitude, V3{1, 0, 0});
    double up_y = dot(c.up, body_up), up_x = dot(c.up, body_x);
    double qs = std::max(q * s_eff, 1.0);
    // The trim angle follows the level-flight angle only while the stick is deflected and the
    // elevator works; with the stick released it stays where it was.
    if (e_elev > 0.05 && std::abs(s.pitch_cmd) > 0.06) {
        double target = (sp.cl_spoiler * s.drag_device + std::max(up_y, 0.0) * c.mass * gravity / qs - sp.cl0 - dcl) / sp.cl_a;
        target = clamp(target, -0.05, sp.max_trim_alpha);
        s.trim_alpha += std::min(0.5 * c.dt, 1.0) * (target - s.trim_alpha);
    }
    // Dividing by K offsets the weaker stiffness that multiplies this angle in the pitch sum; the
    // cap of 2.5 takes over once K is below 0.4.
    double alpha_d = s.trim_alpha + sp.alpha_per_stick * s.pitch_cmd * e_elev * E * std::min(1 / K, 2.5);
    if (sp.max_g > 0) {
        double w = c.mass * gravity, n = sp.max_g;
        // The wanted angle is held to what gives between -0.4 and 1 times max_g at this speed and
        // weight, for example -3.6 to 9 for a limit of 9.
        double lo = (-0.4 * n * w / qs - sp.cl0 - dcl) / sp.cl_a;
        double hi = (n * w / qs - sp.cl0 - dcl) / sp.cl_a;
        alpha_d = clamp(alpha_d, lo, hi);
    }
    double sw = st * smoothstep((ctrl - 0.02) / 0.08);
    {
        double r1 = 2 * uniform(s) - 1, r2 = 2 * uniform(s) - 1, r3 = 2 * uniform(s) - 1;
        // A random walk that decays towards zero and stays within -1 and 1; it feeds the wing
        // rocking in a stall.
        s.aero_noise = clamp(s.aero_noise + (-0.4 * s.aero_noise + 1.2 * (r1 + r2 + r3)) * c.dt, -1.0, 1.0);
    }
    // Damping works on rotation relative to the air, so a turning gust drags the aircraft round
    // with it.
    const V3 rates = s.body_rates - s.gust_rates;
    // As the stabiliser is lost the restoring term shrinks and then changes sign through
    // pitch_unstab, so the nose diverges. The stall term pushes the nose back towards zero alpha
    // from either side.
    double pitch = ctrl * ((alpha_d - alpha) * K * (stab * sp.pitch_stab - (1 - stab) * sp.pitch_unstab) +
                           D * e_elev * s.pitch_cmd * sp.pitch_rate_ctrl) -
                   rates.x * (0.7 * stab + 0.3) * sp.pitch_damp * Dp - sign(alpha) * sw * sp.stall_pitch;
    // The arm is the middle of the missing piece: a wing cut at 4 m of 6 gives 5.
    double arm_l = (d.span[0] + sp.semispan) / 2, arm_r = (d.span[1] + sp.semispan) / 2;
    double yaw = ctrl * (-sp.yaw_ctrl * s.yaw_cmd * d.rudder - beta * sp.yaw_beta * fin) -
                 rates.y * (0.75 * fin + 0.25) * sp.yaw_damp * Dp +
                 std::min(std::max(cl, 0.0), 1.6) * a_avg * s.roll_cmd * ctrl * sp.yaw_adverse -
                 q * (arm_r * loss_r - arm_l * loss_l) * 0.06 / sp.inertia[1];
    // Past two thirds of a full stall the roll damping factor turns negative, down to -0.35, so a
    // roll feeds itself. Uneven wings, flaps or ailerons also enter here, as does a levelling term
    // that acts only while upright.
    double roll = (arm_l * loss_l - arm_r * loss_r) * q * (std::max(cl, 0.05) + 0.1) * 0.6 / sp.inertia[2] +
                  (s.aero_noise * sp.stall_roll_noise + sp.stall_roll_yaw * rates.y) * std::max(ctrl, 0.25) * sw +
                  ctrl * ((sp.roll_ctrl_clean + (1 - sp.roll_ctrl_clean) * smoothstep(s.flaps / 0.1)) * (-sp.roll_ctrl) *
                              s.roll_cmd * a_avg -
                          sp.roll_beta * beta) -
                  rates.z * sp.roll_damp * Dp * std::max(1 - 1.5 * st, -0.35) - sp.roll_level * ctrl * std::max(up_y, 0.0) * up_x +
                  scale * S * s.flaps * (static_cast<double>(d.flap[1]) - d.flap[0]) * q * 0.17325 / sp.inertia[2];
    // A damaged but still attached aileron flutters: the factor swings between 0.1 and 0.8, so it
    // pulls to one side without ever reversing.
    if (d.aileron[0] > 0 && d.aileron[0] < 1) {
        roll += (0.35 * std::sin(23 * s.age) + 0.45) * ctrl * sp.roll_ctrl * -0.25;
        buffet += 0.12 * ctrl;
    }
    if (d.aileron[1] > 0 && d.aileron[1] < 1) {
        roll += (0.35 * std::sin(23 * s.age + 1) + 0.45) * ctrl * sp.roll_ctrl * 0.25;
        buffet += 0.12 * ctrl;
    }
    // Added to, not set: step_once zeroes the buffet at the start of the step and other parts add
    // their share.
    s.damage.buffet += static_cast<float>(buffet);
    c.ang_acc = {pitch, yaw, roll};
}

void engine_step(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    const ControlInputs& in = *c.in;
    DamageState& d = s.damage;
    const double dt = c.dt;
    const double two_pi = 6.283185307179586;
    c.engine_force = {};
    if (d.engine > 0 && d.engine < 1) {
        // Damage feeds on itself: at 0.5 the engine loses 0.007 a second, and more as it worsens.
        // Reaching 0 closes the outer test, so the message is sent once.
        d.engine = std::max(0.0f, d.engine - static_cast<float>(((1 - d.engine) * 0.01 + 0.002) * dt));
        if (d.engine <= 0) s.messages.emplace_back(sp.is_jet() ? "ENGINES FAILED" : "ENGINE FAILED");
    }
    double h = std::pow(std::max(static_cast<double>(d.engine), 0.0), 0.6);
    s.throttle += std::min(4 * dt, 1.0) * (s.throttle_lever - s.throttle);
    bool alternator = false;
    bool starter_load = in.starter || s.starter_timer > 0;

    if (const auto* p = sp.propeller()) {
        double omega = s.engine_speed;
        double v_ax = std::max(-c.air_body.z, 0.0);
        double n = omega / two_pi;
        double pf = d.propeller > 0.75f ? 1.0 : (d.propeller > 0.25f ? 0.45 : 0.0);
        bool starter = (s.starter_timer > 0 || in.starter) && s.master_switch && s.bus_volts > 18;
        s.starter_engaged = starter;
        double starter_torque = starter ? 120 * std::max(1 - omega / 25, 0.0) : 0.0;
        // The shaft must already turn at more than 8 rad/s, so a stopped engine needs the starter
        // or a windmilling propeller to fire.
        bool firing = s.engine_on && s.fuel > 0 && h > 0 && omega > 8 && s.mixture > 0.08 && !s.fail_engine;
        s.engine_running = firing;
        double combustion = 0;
        // Sized on rated torque plus friction at rated speed, so a healthy engine at full throttle
        // and sea level nets its rated torque. Closed throttle keeps 11 percent, and power ends at
        // a density ratio of 0.12.
        if (firing)
            combustion = smoothstep((s.mixture - 0.08) / 0.37) * (in.boost ? 1.35 : 1.0) * h *
                         (0.11 + 0.89 * std::min(s.throttle, 1.0)) * std::max((c.sigma - 0.12) / 0.88, 0.0) *
                         (p->rated_power / p->rated_speed + p->friction_const + p->friction_quad);
        if (s.starter_timer > 0) s.starter_timer = std::max(s.starter_timer - dt, 0.0);
        if (firing && omega > 50) s.starter_timer = 0;
        double d5 = std::pow(p->prop_diameter, 5);
        double adv_q = v_ax / (p->prop_diameter * p->prop_torque_advance);
        // The load turns negative when the airspeed term exceeds n squared; the propeller then
        // windmills and drives the engine.
        double load = p->prop_torque_coeff * c.rho * d5 * (n * n - adv_q * adv_q) / two_pi * pf;
        double torque = combustion + starter_torque - load;
        auto friction = [&](double w) {
            double r = w / p->rated_speed;
            return p->friction_const + p->friction_quad * r * r;
        };
        double omega_old = omega;
        // With the propeller gone the shaft just runs down, whether or not the engine fires.
        if (pf == 0) {
            omega -= std::min(2 * dt, 1.0) * omega;
        } else if (omega > 1 || torque > 40) {
            // A dead engine meets extra drag that fades out at 90 rad/s. A nearly stopped shaft
            // needs more than 40 of torque to break loose, otherwise it is set to exactly 0.
            double drag = firing ? 0.0 : 40 * clamp(1 - omega / 90, 0.0, 1.0);
            omega = std::max(omega + (torque - friction(omega) - drag) / p->shaft_inertia * dt, 0.0);
        } else {
            omega = 0;
        }
        s.engine_speed = omega;
        // Uses the speed from before the update, the one the torques were worked out for.
        s.engine_output = std::max((combustion + starter_torque - friction(omega_old)) * omega_old / p->rated_power, 0.0);
        s.fuel_flow = firing ? (0.3 * s.mixture + 0.7) *
                                   (std::min(s.engine_output, 1.0) * (sp.fuel_flow_max - sp.fuel_flow_idle) +
                                    sp.fuel_flow_idle + (in.boost ? sp.fuel_flow_boost - sp.fuel_flow_max : 0.0))
                             : 0.0;
        double thrust = 0;
        if (pf > 0.25) {
            double d4 = p->prop_diameter * p->prop_diameter * p->prop_diameter * p->prop_diameter;
            double adv_t = v_ax / (p->prop_diameter * p->prop_thrust_advance);
            // Fast flight at low revs makes thrust negative; the floor limits that windmilling
            // drag.
            thrust = pf * std::max(p->prop_thrust_coeff * c.rho * d4 * (n * n - adv_t * adv_t), -0.14 * c.rho * v_ax * v_ax);
        }
        c.engine_force = {0, 0, -thrust};
        if (c.airspeed > 2) {
            // On its wheels the nose wheel, held straight by the pedals, keeps the aircraft on its
            // line and takes all but a twentieth of the slipstream's yaw, as the wheels take most
            // of its roll: the tyres' side force, a damper on their sideways speed, would let a
            // steady yaw turn the aircraft at a steady rate (the whole of it swung the light single
            // 15 degrees off its heading and 44 m off the centre line by the rotation speed, the
            // tourer 47 degrees, and in gusts at idle turned them 8 to 33 degrees in four minutes).
            double P = std::max(thrust, 0.0) / p->torque_effect * std::max(1 - c.airspeed / 60, 0.0);
            c.ang_acc.y += P * (0.25 * std::max(s.alpha, 0.0) + 0.22) * (s.on_ground ? 0.05 : 1.0);
            c.ang_acc.z += P * 0.12 * (s.on_ground ? 0.3 : 1.0);
        }
        float prop = d.propeller;
        // A bent propeller shakes the airframe and wears the engine by 0.06 a second at 250 rad/s.
        if (prop > 0.25f && prop < 0.75f) {
            d.buffet += static_cast<float>(1.4 * omega / 250);
            d.engine = std::max(0.0f, d.engine - static_cast<float>(0.06 * dt * omega / 250));
        }
        if (d.engine > 0 && d.engine < 1)
            d.oil = std::min(1.0f, d.oil + static_cast<float>((omega / 250) * (1 - d.engine) * 0.04 * dt));
        d.smoke = d.engine >= 1 ? 0.0f
                                : static_cast<float>((0.7 * omega / 250 + 0.3) * (1 - d.engine) * (d.engine > 0 ? 1.0 : 0.5));
        alternator = firing && omega > 95;
        starter_load = starter_load || (s.starter_engaged && !firing);
    } else if (const auto* j = sp.jet()) {
        double idle = j->idle_spool;
        // Reversers open only on the ground with the lever closed; losing either condition starts
        // stowing them.
        if (in.reversers && s.on_ground && s.throttle_lever < 0.05)
            s.reverser = std::min(s.reverser + dt / j->reverser_time, 1.0);
        else
            s.reverser = std::max(s.reverser - dt / j->reverser_time, 0.0);
        double sp_ = s.spool;
        bool possible = s.engine_on && h > 0 && s.fuel > 0 && !s.fail_engine;
        if (!possible) s.engine_running = false;
        // Lights at 40 percent of idle spool, which the starter's target of half idle exceeds. In
        // flight, windmilling can do it as well: with idle at 0.25, light-off needs 0.1, reached
        // above 72 m/s.
        if (possible && !s.engine_running && sp_ > 0.4 * idle) s.engine_running = true;
        if (s.starter_timer > 0) {
            s.starter_timer = std::max(s.starter_timer - dt, 0.0);
            s.starter_engaged = true;
        }
        if (s.engine_running && sp_ > 0.95 * idle && s.starter_engaged) {
            s.starter_engaged = false;
            s.starter_timer = 0;
        }
        double target;
        if (s.engine_running) {
            target = std::min(s.throttle_lever * (1 - idle) + idle, h * (1 - idle) + idle);
            // Open reversers override the lever, which must be closed for them to open, and call
            // for high power up to what engine health allows.
            if (s.reverser > 0.95) target = std::min(0.84, h * (1 - idle) + idle);
        } else if ((s.starter_engaged || in.starter) && s.master_switch && s.bus_volts > 18) {
            target = 0.5 * idle;
        } else {
            target = std::min(c.airspeed / 900 + 0.02, 0.8 * idle);
        }
        // Spooling up is slow from low speed: the factor is 0.3 at rest and 1 at full spool.
        double rate = target > sp_ ? (0.7 * sp_ + 0.3) * j->spool_up_rate : j->spool_down_rate;
        sp_ += std::min(rate * dt, 1.0) * (target - sp_);
        s.spool = sp_;
        s.engine_speed = j->max_rpm * sp_ * two_pi / 60;
        // Both branches give idle_thrust at exactly idle, so thrust has no step there.
        double f = sp_ > idle ? j->idle_thrust + (1 - j->idle_thrust) * std::pow((sp_ - idle) / (1 - idle), 1.7)
                              : (sp_ / idle) * (sp_ / idle) * j->idle_thrust;
        double M = c.mach;
        double lapse = std::max(j->mach_lapse_quad * M * M + 1 - j->mach_lapse_lin * M, 0.05);
        double thrust = lapse * std::pow(c.sigma, 0.8) * static_cast<double>(j->engine_count) * j->rated_thrust * f;
        if (sp.inlet_mach > 0) thrust *= 1 - 0.65 * smoothstep((M - (sp.inlet_mach - 0.05)) / 0.2);
        bool has_reheat = j->reheat_factor > 1.2;
        if (!in.boost) {
            // For ram_mach types without boost, lapse is divided out again and replaced by a fade
            // that starts at 0.4 of ram_mach.
            if (sp.ram_mach > 0)
                thrust *= (1 - 0.97 * smoothstep((M - 0.4 * sp.ram_mach) / (0.6 * sp.ram_mach))) * (1 - 0.18 * std::min(M, 1.0)) /
                          std::max(lapse, 0.05);
            s.reheat = approach(s.reheat, 0.0, 8 * dt);
        } else {
            thrust *= j->reheat_factor;
            if (has_reheat && h > 0)
                s.reheat = sp_ > 0.9 * idle ? approach(s.reheat, 1.0, 5 * dt) : approach(s.reheat, 0.0, 8 * dt);
        }
        double rated = static_cast<double>(j->engine_count) * j->rated_thrust;
        s.engine_output = thrust / rated;
        if (s.engine_running) {
            // Boost thrust is scaled back to its dry share, since reheat fuel is added as a
            // separate term.
            double x = clamp(s.engine_output / (in.boost ? j->reheat_factor : 1.0), 0.0, 1.2);
            if (sp.inlet_mach > 0) x = std::min(x, 1.0);
            s.fuel_flow = sp.fuel_flow_idle + (sp.fuel_flow_max - sp.fuel_flow_idle) * x + s.reheat * (sp.fuel_flow_boost - sp.fuel_flow_max);
        } else {
            s.fuel_flow = 0;
        }
        d.smoke = d.engine >= 1 ? 0.0f : static_cast<float>((0.7 * sp_ + 0.3) * (1 - d.engine));
        // Partly open reversers first cancel thrust, then turn it round: with reverse_fraction
        // 0.4, half open leaves 0.3 and fully open gives -0.4.
        thrust *= 1 - s.reverser * (j->reverse_fraction + 1);
        c.engine_force = {0, 0, -thrust};
        alternator = s.engine_running && sp_ > 0.8 * idle;
        starter_load = starter_load || (s.starter_engaged && !s.engine_running);
    }
    s.engine_angle += s.engine_speed * dt;
    s.fuel = std::max(s.fuel - s.fuel_flow * dt, 0.0);
    if (s.fail_fuel_leak) s.fuel = std::max(s.fuel - 0.4 * sp.fuel_flow_max * dt, 0.0);

    double load = starter_load ? 129.0 : 9.0;
    if (s.fail_battery) s.battery_charge = 0;
    if (!s.master_switch) {
        s.bus_volts = 0, s.battery_amps = 0;
    } else if (alternator && !s.fail_alternator) {
        // The alternator supplies 60 A and the battery gets what the load leaves. At half charge
        // it takes 15 A; with the starter's 129 A load it gets none and gives 69 A itself.
        double charge = s.fail_battery ? 0.0 : std::min(std::max(1 - s.battery_charge, 0.05) * 30, std::max(60 - load, 0.0));
        s.battery_amps = charge - std::max(load - 60, 0.0);
        s.bus_volts = 28.0;
    } else {
        s.battery_amps = -load;
        // On battery alone a full charge gives about 24.8 V, or 21.8 V under the starter. An empty
        // battery gives 0, below the 18 V the starter needs.
        s.bus_volts = std::max((s.battery_charge > 0 ? 2 * s.battery_charge + 23 : 0.0) - 0.025 * load, 0.0);
    }
    if (!s.fail_battery) s.battery_charge = clamp(s.battery_charge + s.battery_amps * dt / 3600 / 24, 0.0, 1.0);
}

}  // namespace detail

namespace {

std::optional<CrashReport> step_once(AircraftState& s, double dt, const ControlInputs& in, const World& world) {
    using namespace detail;
    const aircraft::Spec& sp = *s.spec;
    StepContext c;
    c.dt = dt;
    c.in = &in;
    c.world = &world;
    c.mass = total_mass(s);
    s.age += dt;
    // A held aircraft is frozen apart from its age and propeller, so it burns no fuel and its
    // controls do not move.
    if (s.held) {
        s.velocity = {};
        s.body_rates = {};
        if (!sp.is_jet()) {
            double target = s.engine_running ? 65.0 : 0.0;
            s.engine_speed += std::min(2 * dt, 1.0) * (target - s.engine_speed);
            s.engine_angle += dt * s.engine_speed;
        }
        return std::nullopt;
    }
    // Rockets branch off here, with only the step length, inputs, world and mass filled in the
    // context.
    if (sp.is_rocket()) return rocket_step(s, c);

    // The copy is taken before the buffet is zeroed, so it keeps the finished state of the last
    // step.
    s.damage_prev = s.damage;
    s.damage.buffet = 0;
    for (double& t : s.impact_cooldown) t -= dt;
    s.hanging_wing_torque = {0, 0};

    move_throttle_lever(s, in, dt);

    // The cap of 1 stops a long step from overshooting the stick.
    double k = std::min(7 * dt, 1.0);
    s.pitch_cmd += k * (in.pitch - s.pitch_cmd);
    s.roll_cmd += k * (in.roll - s.roll_cmd);
    s.yaw_cmd += k * (in.yaw - s.yaw_cmd);

    double flap_target = 1.0;
    // The notch becomes a fraction of the last detent: 20 of 40 gives 0.5. An empty list fails
    // this test, so back() is not called on it.
    if (s.flap_notch < sp.flap_detents.size())
        flap_target = sp.flap_detents[s.flap_notch] / std::max(sp.flap_detents.back(), 1e-6);
    s.flaps = approach(s.flaps, flap_target, sp.flap_rate * dt);
    s.slats = approach(s.slats, s.flap_notch >= sp.slat_notch ? 1.0 : 0.0, 0.12 * dt);

    if (s.on_ground) s.gear_down_cmd = true;
    if (sp.gear_rate <= 0) {
        s.gear = 1, s.gear_down_cmd = true;
    } else {
        s.gear = clamp(s.gear + (s.gear_down_cmd ? 1 : -1) * sp.gear_rate * dt, 0.0, 1.0);
    }
    s.canopy = clamp(s.canopy + (s.canopy_cmd ? 0.5 : -0.5) * dt, 0.0, 1.0);

    double r = length(s.position);
    c.up = s.position / r;
    c.alt = r - earth_radius;
    c.lat = std::asin(clamp(s.position.z / r, -1.0, 1.0));
    c.lon = std::atan2(s.position.y, s.position.x);
    double h = std::max(c.alt, -500.0);
    c.sigma = atmosphere::density_ratio(h);
    c.rho = atmosphere::sea_level_density * c.sigma;
    c.sound_speed = atmosphere::sound_speed(h);
    c.ground = ground_at(world, c.lat, c.lon);

    // Runs before s.gust is read below, and takes the speed against the steady wind alone.
    update_turbulence(s, dt, length(s.velocity - s.wind), c.up);
    c.air_velocity = s.velocity - s.wind - s.gust;
    c.airspeed = length(c.air_velocity);
    c.air_body = unrotate(s.attitude, c.air_velocity);
    c.mach = c.airspeed / c.sound_speed;
    c.eas = c.airspeed * std::sqrt(c.sigma);
    V3 horiz = s.velocity - c.up * dot(s.velocity, c.up);
    c.ground_speed = length(horiz);

    {
        // Spoilers deploy by themselves when rolling faster than 15 m/s with the lever closed.
        double demand = (s.on_ground && s.throttle_lever < 0.08 && c.ground_speed > 15 && sp.cd_spoiler > 0) ? 1.0 : s.drag_device_cmd;
        s.drag_device = approach(s.drag_device, demand, 0.8 * dt);
        if (sp.drag_chute && s.drag_device_cmd > 0) {
            double eas_w = length(s.velocity - s.wind) * std::sqrt(c.sigma);
            if (eas_w > 1.05 * sp.drag_chute->tear_eas) {
                // Clearing both the command and the position removes the chute's drag in this same
                // step, since aerodynamics runs later.
                s.drag_device_cmd = s.drag_device = 0;
                s.chute_spent = true;
                s.messages.emplace_back("DRAG CHUTE TORN AWAY (OVERSPEED)");
            } else if (s.on_ground && eas_w < sp.drag_chute->release_eas) {
                s.drag_device_cmd = s.drag_device = 0;
                s.chute_spent = true;
            }
        }
    }

    aerodynamics(s, c);
    engine_step(s, c);
    // Body-axis forces are turned to Earth axes before weight is added along the local vertical.
    c.force = rotate(s.attitude, c.aero_force + c.engine_force) - c.up * (c.mass * gravity);
    s.on_ground = false;
    s.airframe_contact = false;
    c.contact_torque = {};

    std::optional<CrashReport> result;
    // Contacts are ignored for the first 1.5 s of age, and time spent held counts towards it.
    if (s.age > 1.5) {
        double height_above = c.ground ? c.alt - c.ground->height : 1e9;
        bool high = !c.ground || height_above >= 2 * sp.wingspan + 60;
        // High up, contact work is skipped unless a building stands below; a span of 11 m sets the
        // limit at 82 m. Photoreal worlds skip it without asking for buildings.
        bool skip = high && (world.has_photoreal() || !world.building_at(c.lat, c.lon));
        if (skip) {
            s.gear_compression = {};
        } else if (contacts(s, c, result)) {
            // A crash returns before integration, so position and attitude stay as they were
            // before the step.
            return result;
        }
    }
    wheels(s, c);
    hanging_wings(s, c);

    // Integration.
    V3 a = c.force / c.mass;
    // Gravity is taken back out to get what an accelerometer would read: level, steady flight
    // gives a load factor of 1.
    V3 sf_earth = a + c.up * gravity;
    s.specific_force = unrotate(s.attitude, sf_earth);
    s.load_factor = s.specific_force.y / gravity;
    {
        double f[3] = {s.specific_force.x, s.specific_force.y - gravity, s.specific_force.z};
        double* hv[3] = {&s.head_velocity.x, &s.head_velocity.y, &s.head_velocity.z};
        double* ho[3] = {&s.head_offset.x, &s.head_offset.y, &s.head_offset.z};
        // The pilot's head is a damped spring at 11 rad/s, whose square is the 121. Subtracting
        // gravity above makes it rest at zero in level flight.
        for (int i = 0; i < 3; ++i) *hv[i] += dt * (-0.35 * f[i] - 2 * 0.55 * 11 * *hv[i] - 121 * *ho[i]);
        if (s.on_ground) {
            // The square root of dt keeps the spread of the random jolts the same for different
            // step lengths.
            double sh = std::sqrt(dt) * smoothstep((c.ground_speed - 0.5) / 34.5) * 0.375;
            const double w[3] = {1.0, 1.0, 0.2};
            for (int i = 0; i < 3; ++i) *hv[i] += sh * (2 * uniform(s) - 1) * 0.35 * w[i];
        }
        s.head_offset += s.head_velocity * dt;
        double hl = length(s.head_offset);
        if (hl > 0.09) s.head_offset *= 0.09 / hl;
    }
    s.damage.buffet += static_cast<float>(smoothstep((c.airspeed - 10) / 30) * std::max(s.turbulence_intensity[0] - 0.6, 0.0) * 0.07);
    s.velocity += a * dt;
    // Contact torques still need dividing by inertia, while ang_acc is already an acceleration.
    V3 ang{c.ang_acc.x + c.contact_torque.x / sp.inertia[0], c.ang_acc.y + c.contact_torque.y / sp.inertia[1],
           c.ang_acc.z + c.contact_torque.z / sp.inertia[2]};
    s.body_rates += ang * dt;
    double rl = length(s.body_rates);
    if (rl > 6) s.body_rates *= 6 / rl;
    // Position uses the velocity just updated, which keeps the stiff contact springs steadier than
    // the old one would.
    s.position += s.velocity * dt;
    // Rates are in body axes, so the small turn multiplies on the right; normalising stops
    // rounding drift.
    s.attitude = normalize(s.attitude * axis_angle(s.body_rates * dt));

    structural_limits(s, c);
    return std::nullopt;
}

}  // namespace

// The larger of fading shake and buffet wins; they are not summed. A shake of 1 with a buffet of
// 0.3 fades to 0.3 and stays there.
void settle_shake(AircraftState& s, double dt, bool stepped) {
    // A blast's jolt dies away within about a second; the airframe's own buffet of the step
    // holds the level up for as long as it lasts. A held aircraft does not step, so the buffet
    // of its last step is not taken again.
    float level = s.shake * static_cast<float>(std::exp(-dt / shake_fade_seconds));
    if (stepped) level = std::max(level, s.damage.buffet);
    s.shake = level < 1e-4f ? 0.0f : level;
}

std::optional<CrashReport> aircraft_step(AircraftState& s, double dt, const ControlInputs& in, const World& world) {
    // Read before the step, so the shake follows the held state the step began with.
    const bool held = s.held;
    auto crash = step_once(s, dt, in, world);
    settle_shake(s, dt, !held);
    return crash;
}

}  // namespace vz::plane
