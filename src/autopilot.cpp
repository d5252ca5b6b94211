// The autopilot: its buttons with their refusals, the speed limits it keeps to, and the control
// law that turns the selected modes into the controls of each fixed step. The inner loops
// invert the type's own flight-model numbers, so one law flies every type.
#include "autopilot.h"

#include <algorithm>
#include <cmath>

#include "core/lang.h"
#include "core/num.h"
#include "plane/plane.h"

namespace vz::autopilot {
namespace {

using plane::V3;

// control_law advances its integrators and override timer by this much per call, so their rates
// hold only if it runs once per fixed step, 180 times a simulated second.
constexpr double dt = 1.0 / 180.0;
constexpr double deg = 0.017453292519943295;
constexpr double kt = 0.514444;
// Tangent of the 3-degree glide path: 1000 m from the threshold the path is about 52.4 m up.
constexpr double tan3 = 0.05240777928304121;

// Turns a difference of angles into the shortest signed turn, positive to the right: bug 350 minus
// heading 10 gives 340, which becomes -20. Exactly 180 stays positive.
double wrap180(double d) {
    d = num::wrap_360(d);
    return d > 180.0 ? d - 360.0 : d;
}

double indicated_heading(const plane::FlightData& fd, const AutopilotInputs& in) {
    return num::wrap_360(fd.heading + in.heading_offset_deg);
}
double round_to(double v, double step) { return std::round(v / step) * step; }

void push_text(Autopilot& ap, std::string_view en, std::string_view fr, std::string_view tr) {
    ap.events.push_back({AutopilotEvent::Kind::Text, 0, pick(en, fr, tr)});
}
void push_captured(Autopilot& ap, std::string_view what) {
    ap.events.push_back({AutopilotEvent::Kind::Captured, 0, what});
}

// Leaves the lateral and vertical modes alone, so a caller that also wants to stop tracking must
// set those itself.
void clear_arming(Autopilot& ap) { ap.nav_armed = ap.approach = ap.gs_armed = false; }

// The selected modes keep their last values here; engage() resets them. Reason 0 is the toggle
// button, 1 to 6 come from the checks at the top of control_law.
void disengage(Autopilot& ap, std::uint8_t reason) {
    ap.engaged = false;
    clear_arming(ap);
    ap.autothrottle = false;
    ap.events.push_back({AutopilotEvent::Kind::Disengaged, reason, {}});
}

// A GS vertical mode falls back to holding the altitude the aircraft is at.
void leave_glideslope(Autopilot& ap, const AutopilotInputs& in) {
    if (ap.vertical_mode == 2) {
        ap.vertical_mode = 1;
        ap.held_altitude = in.indicated_altitude_ft;
    }
}

void no_station_text(Autopilot& ap) {
    push_text(ap, "Tune a VOR or an ILS on NAV 1 first (Tab, Radio).", "Réglez d'abord un VOR ou un ILS sur NAV 1 (Tab, Radio).",
              "Önce NAV 1'e bir VOR ya da ILS ayarlayın (Tab, Telsiz).");
}

// NAV or APR with a station tuned: arms the capture, or cancels an arming or a tracking of the
// same kind.
void arm(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in, bool approach) {
    // engage() returns true at once when already on, so a mode button also switches the autopilot
    // on, and a refusal leaves the modes untouched.
    if (!engage(ap, a, in)) return;
    bool tracking = ap.lateral_mode == 2 || ap.lateral_mode == 3;
    // ap.approach stays set after the capture, which is how a second press of the same button is
    // recognised while tracking. NAV pressed during an APR tracking fails this test and re-arms
    // instead.
    if ((ap.nav_armed || tracking) && ap.approach == approach) {
        ap.lateral_mode = 0;
        clear_arming(ap);
        leave_glideslope(ap, in);
        return;
    }
    // Changing from one kind of tracking to the other holds the present heading, to the whole
    // degree, until control_law captures again.
    if (tracking) {
        ap.lateral_mode = 1;
        ap.heading_bug = num::wrap_360(std::round(indicated_heading(plane::flight_data(a), in)));
    }
    ap.nav_armed = true;
    ap.approach = approach;
    ap.gs_armed = approach;
}

double smooth01(double x) {
    double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

}  // namespace

bool powered(const plane::AircraftState& a) { return a.bus_volts > 18 && a.master_switch; }

bool engage(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (ap.engaged) return true;
    const aircraft::Spec& sp = *a.spec;
    plane::FlightData fd = plane::flight_data(a);
    if (sp.is_rocket()) {
        push_text(ap, "This aircraft has no autopilot.", "Cet appareil n'a pas de pilote automatique.", "Bu araçta otopilot yok.");
        return false;
    }
    if (!in.powered) {
        push_text(ap, "No electrical power (battery master?).", "Pas d'alimentation électrique (batterie ?).",
                  "Elektrik yok (akü ana şalteri?).");
        return false;
    }
    // 9.144 m is 30 ft.
    if (a.on_ground || in.height_above_ground_m < 9.144) {
        push_text(ap, "Only in flight.", "Seulement en vol.", "Yalnızca uçuşta.");
        return false;
    }
    // These limits lie within the ones at which control_law lets go (50 degrees of roll, 30 up, 25
    // down), so engaging near them does not drop out on the next step for attitude.
    if (std::abs(fd.roll) > 35 || std::abs(fd.pitch) > 25 || a.stalled) {
        push_text(ap, "Level the wings and the nose first.", "Remettez d'abord les ailes et le nez à plat.",
                  "Önce kanatları ve burnu düzeltin.");
        return false;
    }
    // Starts in vertical-speed mode at the present rate, rounded (1234 becomes 1200 ft/min), with
    // wings level, so engaging asks for no sudden change of path.
    ap.vs_target = round_to(fd.vertical_speed_fpm, 100);
    ap.held_altitude = in.indicated_altitude_ft;
    ap.n_trim = ap.lateral_integral = ap.roll_integral = ap.override_time = 0;
    ap.at_throttle = a.throttle_lever;
    ap.engaged = true;
    clear_arming(ap);
    ap.autothrottle = false;
    ap.low_speed = false;
    ap.vertical_mode = 0;
    ap.lateral_mode = 0;
    // 255 matches no lateral mode, so the first step of control_law sees a change and clears the
    // lateral integral.
    ap.last_lateral_mode = 255;
    ap.events.push_back({AutopilotEvent::Kind::Engaged, 0, {}});
    return true;
}

void toggle(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (ap.engaged)
        disengage(ap, 0);
    else
        engage(ap, a, in);
}

void heading_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (!engage(ap, a, in)) return;
    // A second press goes back to wings level, but while a capture is armed the press only cancels
    // the arming and stays on the heading bug.
    if (ap.lateral_mode == 1 && !ap.nav_armed)
        ap.lateral_mode = 0;
    else
        ap.lateral_mode = 1;
    clear_arming(ap);
    leave_glideslope(ap, in);
}

void nav_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (ap.nav_source_gps) {
        // Checked before engage(), so a missing plan does not switch the autopilot on.
        if (!in.gps_leg) {
            push_text(ap, "No flight plan for the GPS: make one (Tab, Plan), or switch NAV to NAV 1.",
                      "Pas de plan de vol pour le GPS : créez-en un (Tab, Plan), ou passez la NAV sur NAV 1.",
                      "GPS için uçuş planı yok: bir plan yapın (Tab, Plan) ya da NAV kaynağını NAV 1'e alın.");
            return;
        }
        if (!engage(ap, a, in)) return;
        if (ap.lateral_mode == 4) {
            ap.lateral_mode = 0;
        } else {
            // GPS tracking has no armed stage: it starts at once, whatever the distance from the
            // leg.
            ap.lateral_mode = 4;
            push_captured(ap, "GPS");
        }
        clear_arming(ap);
        return;
    }
    if (!in.nav1) {
        no_station_text(ap);
        return;
    }
    arm(ap, a, in, false);
}

void approach_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (!in.nav1) {
        no_station_text(ap);
        return;
    }
    if (!in.nav1->ils) {
        push_text(ap, "APR needs an ILS on NAV 1.", "APR demande un ILS sur NAV 1.", "APR için NAV 1'de bir ILS gerekir.");
        return;
    }
    arm(ap, a, in, true);
}

void altitude_hold(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (!engage(ap, a, in)) return;
    // Leaving the hold sets a zero rate. The altitude capture in control_law needs a nonzero
    // target, so the aircraft stays level until a new one is chosen.
    if (ap.vertical_mode == 1) {
        ap.vertical_mode = 0;
        ap.vs_target = 0;
    } else {
        ap.vertical_mode = 1;
        ap.held_altitude = round_to(in.indicated_altitude_ft, 10);
        // Without this an armed glide slope could take the vertical mode away from the hold just
        // selected.
        ap.gs_armed = false;
    }
}

void vertical_speed_mode(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    if (!engage(ap, a, in)) return;
    ap.vertical_mode = 0;
    ap.vs_target = round_to(plane::flight_data(a).vertical_speed_fpm, 100);
}

void toggle_autothrottle(Autopilot& ap, const plane::AircraftState& a) {
    if (!a.spec->is_jet()) {
        push_text(ap, "No autothrottle on this aircraft.", "Pas d'automanette sur cet appareil.", "Bu uçakta otomatik gaz yok.");
        return;
    }
    ap.autothrottle = !ap.autothrottle;
    if (ap.autothrottle) {
        ap.at_throttle = a.throttle_lever;
        // An earlier target is kept; only a missing one is filled from the present speed, to the
        // nearest 5 kt (253 becomes 255).
        if (ap.speed_target <= 0) ap.speed_target = round_to(plane::flight_data(a).indicated_airspeed_kt, 5);
    }
}

bool toggle_nav_source(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in) {
    ap.nav_source_gps = !ap.nav_source_gps;
    // Both modes follow the selected source, so switching it would steer to a different line at
    // once; the present heading is held instead.
    if (ap.engaged && (ap.lateral_mode == 2 || ap.lateral_mode == 4)) {
        ap.lateral_mode = 1;
        ap.heading_bug = num::wrap_360(std::round(indicated_heading(plane::flight_data(a), in)));
        ap.nav_armed = false;
    }
    return ap.nav_source_gps;
}

// Works in m/s of equivalent airspeed and converts to knots only on return. The result is 95% of
// the lower of the flap and flutter speeds, cut further by the Mach limit.
double max_speed_kt(const plane::AircraftState& a) {
    const aircraft::Spec& sp = *a.spec;
    double placard = sp.flutter_eas;
    if (a.flaps > 0.02 && !sp.flap_detents.empty()) {
        // Detents are scaled by the last one to compare with the 0 to 1 flap position, and the
        // first detent at or beyond it sets the limit. With detents 10, 20, 40 and flaps at 0.4,
        // the fractions are 0.25, 0.5, 1, so the second applies. The floor avoids dividing by
        // zero.
        double last = std::max(sp.flap_detents.back(), 1e-6);
        std::size_t i = sp.flap_detents.size() - 1;
        for (std::size_t k = 0; k < sp.flap_detents.size(); ++k) {
            if (sp.flap_detents[k] / last >= a.flaps - 0.01) {
                i = k;
                break;
            }
        }
        // A detent without a listed speed gets a huge limit, which leaves the flutter speed in
        // charge.
        double limit = i < sp.flap_limit_speeds.size() ? sp.flap_limit_speeds[i] : 1e9;
        placard = std::min(limit, sp.flutter_eas);
    }
    double result = 0.95 * placard;
    // A type without a Mach limit of its own (flutter Mach 0) has none here either.
    if (sp.flutter_mach > 0.02 && plane::mach_number(a) > 0.3) {
        const plane::Atmosphere atm = plane::standard_atmosphere(plane::altitude_of(a));
        // Converts the Mach limit, less a 0.02 margin, to equivalent airspeed. For a limit of
        // 0.82, a sound speed of 300 m/s and sigma 0.3, that is 0.80 * 300 * 0.548, about 131 m/s.
        result = std::min(result, (sp.flutter_mach - 0.02) * atm.sound_speed * std::sqrt(atm.sigma));
    }
    return result / kt;
}

double min_speed_kt(const plane::AircraftState& a) {
    const aircraft::Spec& sp = *a.spec;
    double m = plane::total_mass(a);
    // Lift coefficient at the stall angle: flaps lower that angle but add lift of their own, slats
    // raise it. The 0.3 floor keeps the square root below finite.
    double cl_max = std::max(0.3, sp.cl0 + sp.cl_a * (sp.stall_alpha - sp.stall_flap * a.flaps + sp.stall_slat * a.slats) +
                                      sp.flap_cl * a.flaps);
    // Speed at which maximum lift equals the weight at 1 g. Sea-level density makes it an
    // equivalent airspeed; bank is not counted, only the 15% margin added on return.
    double vs = std::sqrt(2 * m * plane::gravity / (cl_max * sp.wing_area * 1.225));
    return 1.15 * vs / kt;
}

double course_deviation(const NavStation& st, double course_deg, V3 p) {
    V3 up, east, north;
    plane::local_axes(st.position, up, east, north);
    V3 r = p - st.position;
    double e = dot(r, east), n = dot(r, north);
    double c = course_deg * deg;
    // Right of the course line is the direction (cos c, -sin c) in (east, north).
    return e * std::cos(c) - n * std::sin(c);
}

// Metres above (positive) or below the 3-degree path. Height is the difference of distances from
// the world's centre, so it follows the curve of the ground. At 5000 m out the path is at 262 m,
// so 300 m gives +38.
double glideslope_deviation(const NavStation& st, V3 p) {
    V3 up = normalize(st.threshold);
    V3 r = p - st.threshold;
    double height = length(p) - length(st.threshold);
    V3 horiz = r - up * dot(r, up);
    return height - length(horiz) * tan3;
}

// Bank for a 3 degrees per second turn at v m/s, held between 10 and 25 degrees: 50 m/s gives
// about 15, and from about 87 m/s the upper limit applies.
double bank_limit_deg(double v) {
    return std::clamp(std::atan(v * 0.05235987755982989 / 9.81) / deg, 10.0, 25.0);
}

plane::ControlInputs control_law(Autopilot& ap, plane::AircraftState& a, const plane::ControlInputs& pilot,
                                 const LawInputs& in) {
    if (!ap.engaged) return pilot;
    const aircraft::Spec& sp = *a.spec;
    const bool jet = sp.is_jet();
    const plane::FlightData fd = plane::flight_data(a);

    // 1, 2. Letting go.
    ap.low_speed = false;
    // The stick must stay past half travel for a quarter second, about 45 steps in a row; one step
    // below it restarts the count.
    if (std::abs(pilot.pitch) > 0.5 || std::abs(pilot.roll) > 0.5)
        ap.override_time += dt;
    else
        ap.override_time = 0;
    std::optional<std::uint8_t> reason;
    // The first match wins, so the order decides which reason is reported. The last check, 60.96 m
    // (200 ft), applies only on the glide slope.
    if (ap.override_time > 0.25) reason = 1;
    else if (!in.powered) reason = 4;
    else if (a.on_ground) reason = 5;
    else if (a.stalled) reason = 3;
    else if (std::abs(fd.roll) > 50 || fd.pitch > 30 || fd.pitch < -25) reason = 2;
    else if (ap.vertical_mode == 2 && in.height_above_ground_m < 60.96) reason = 6;
    if (reason) {
        disengage(ap, *reason);
        return pilot;
    }

    const V3 air = a.velocity - a.wind - a.gust;
    const double V = length(air);
    const double gs = fd.ground_speed;
    const double phi_max = bank_limit_deg(V);
    // With GPS as the source there is no station here, so the VOR, ILS and glide-slope branches
    // below see none even if NAV 1 is tuned. The reference keeps the temporary copy alive to the
    // end of the function.
    const std::optional<NavStation>& st = ap.nav_source_gps ? std::nullopt : in.nav1;
    const double course = st ? (st->ils ? st->course_deg : in.obs_deg) : in.obs_deg;
    // Seconds of flight at ground speed, with a floor: at 70 m/s, 980 m for an ILS and 1750 m
    // otherwise. The same distance is the full scale in track_course, so a capture starts at no
    // more than the full intercept angle.
    auto capture_distance = [&](bool ils) { return ils ? std::max(14 * gs, 500.0) : std::max(25 * gs, 1500.0); };

    // 3. Course capture.
    if (ap.nav_armed && st && st->received) {
        double d = course_deviation(*st, course, a.position);
        if (std::abs(d) < capture_distance(st->ils)) {
            ap.nav_armed = false;
            ap.lateral_mode = ap.approach ? 3 : 2;
            push_captured(ap, st->ils ? "LOC" : "NAV");
        }
    }

    // 4. Lateral mode -> bank command.
    if (ap.lateral_mode == 4 && !in.gps_leg) {
        ap.lateral_mode = 1;
        ap.heading_bug = num::wrap_360(std::round(indicated_heading(fd, in)));
    }
    if (ap.lateral_mode != ap.last_lateral_mode) {
        ap.lateral_integral = 0;
        ap.last_lateral_mode = ap.lateral_mode;
    }
    // Steers for a track that cuts back to the line: d metres right of it turns the wanted track
    // left, up to A degrees at distance D. On course 90 with d 875, D 1750 and A 45 the aim is
    // 67.5. Using ground track corrects for wind drift; the integral grows only near the line so a
    // long intercept cannot wind it up.
    auto track_course = [&](double c_line, double d, double D, double A) {
        double c = c_line - A * std::clamp(d / D, -1.0, 1.0);
        double e = wrap180(c - fd.track);
        if (std::abs(d) < 0.3 * D) ap.lateral_integral = std::clamp(ap.lateral_integral + dt * 0.05 * e, -5.0, 5.0);
        return std::clamp(ap.lateral_integral + 1.6 * e, -phi_max, phi_max);
    };
    double phi_c = 0;
    switch (ap.lateral_mode) {
        case 1: {
            double e = wrap180(ap.heading_bug - indicated_heading(fd, in));
            if (std::abs(e) < 5) ap.lateral_integral = std::clamp(ap.lateral_integral + dt * 0.05 * e, -5.0, 5.0);
            phi_c = std::clamp(ap.lateral_integral + 1.5 * e, -phi_max, phi_max);
            break;
        }
        case 2:
        case 3:
            if (!st) {
                phi_c = 0;
            } else if (!st->received) {
                // With the signal lost, only the course direction is held, with no pull toward the
                // line.
                phi_c = std::clamp(1.6 * wrap180(course - fd.track), -phi_max, phi_max);
            } else {
                double A = st->ils ? 30.0 : (ap.lateral_mode == 2 ? 45.0 : 30.0);
                phi_c = track_course(course, course_deviation(*st, course, a.position), capture_distance(st->ils), A);
            }
            break;
        case 4:
            phi_c = track_course(in.gps_leg->desired_track_deg, in.gps_leg->cross_track_m, std::max(25 * gs, 1500.0), 45.0);
            break;
        default: phi_c = 0;
    }

    // 5. Glide-slope capture.
    if (st && ap.gs_armed && ap.lateral_mode == 3 && st->gs_deviation && std::abs(*st->gs_deviation) < 0.3) {
        ap.gs_armed = false;
        ap.vertical_mode = 2;
        push_captured(ap, "GS");
    }

    // 6. Vertical mode -> vertical-speed command (ft/min).
    double c = 0;
    if (ap.vertical_mode == 0) {
        c = ap.vs_target;
        double gap = ap.selected_altitude - in.indicated_altitude_ft;
        // Captures only when the set rate leads toward the selected altitude. At 1000 ft/min it
        // starts 150 ft early, where the hold below asks for 750 ft/min, so the level-off is
        // gradual; below 400 ft/min the 60 ft floor applies.
        if (gap * ap.vs_target > 0 && std::abs(gap) < std::max(0.15 * std::abs(fd.vertical_speed_fpm), 60.0)) {
            ap.vertical_mode = 1;
            ap.held_altitude = ap.selected_altitude;
            push_captured(ap, "ALT");
        }
    }
    // Protects the dereference of st in the glide-slope branch below, for example after the source
    // changes to GPS.
    if (ap.vertical_mode == 2 && !st) {
        ap.vertical_mode = 1;
        ap.held_altitude = in.indicated_altitude_ft;
    }
    if (ap.vertical_mode == 1) {
        double L = std::max(std::abs(ap.vs_target), jet ? 2500.0 : 800.0);
        c = std::clamp(5 * (ap.held_altitude - in.indicated_altitude_ft), -L, L);
    } else if (ap.vertical_mode == 2) {
        double w0 = -gs * tan3;
        double h = glideslope_deviation(*st, a.position);
        // Adds a correction for height error to the 3-degree sink rate, between twice that rate
        // and a climb at half of it. At 70 m/s and 20 m high, a jet gets -3.67 - 2 = -5.67 m/s,
        // about -1116 ft/min.
        double w = std::clamp(w0 - h / (jet ? 10.0 : 6.0), 2 * w0, -0.5 * w0);
        c = w / 0.3048 * 60;
    }

    // 7. Flight-path command.
    double gamma_c = std::asin(std::clamp(c * 0.3048 / 60 / std::max(length(a.velocity), 10.0), -0.5, 0.5));
    gamma_c = std::clamp(gamma_c, -0.2617993877991494, 0.2617993877991494);

    // 8. Speed protection.
    const double v = fd.indicated_airspeed_kt;
    const double vmin = min_speed_kt(a), vmax = max_speed_kt(a);
    // Applied after the 15-degree clamp, so it can go past it and overrides every vertical mode:
    // 10 kt too slow lowers the path by 0.04 rad, about 2.3 degrees.
    if (v < vmin) {
        ap.low_speed = true;
        gamma_c -= 0.004 * (vmin - v);
    } else if (v > vmax) {
        gamma_c += 0.004 * (v - vmax);
    }

    // 9. Speed on pitch when the throttle is already at its stop.
    if (ap.autothrottle) {
        double delta = v - ap.speed_target;
        // With the throttle unable to help, the path gives way to speed, but only as far as level:
        // a descent does not become a climb, nor a climb a descent.
        if (gamma_c < 0 && delta > 3 && ap.at_throttle <= 0.01)
            gamma_c = std::min(0.0, gamma_c + 0.006 * (delta - 3));
        else if (gamma_c > 0 && delta < -3 && ap.at_throttle >= 0.99)
            gamma_c = std::max(0.0, gamma_c + 0.006 * (delta + 3));
    }

    // 10. Load factor.
    const double gamma = fd.flight_path_angle;
    const double phi = fd.roll * deg;
    const double tau = jet ? 4.0 : 2.5;
    const double dg = gamma_c - gamma;
    if (std::abs(dg) < 0.012) ap.n_trim = std::clamp(ap.n_trim + dt * dg * V / (tau * 9.81 * 15), -0.3, 0.3);
    // The cosines give the load for steady flight in the bank, about 1.15 at 30 degrees; the last
    // term bends the path by dg in roughly tau seconds.
    double nc = std::clamp(ap.n_trim + std::cos(gamma) / std::max(std::cos(phi), 0.6) + V * dg / (9.81 * tau), 0.3, 2.0);

    // 11. Angle of attack through the automatic pitch trim.
    const double rho = plane::standard_atmosphere(plane::altitude_of(a)).density;
    const double q = 0.5 * rho * V * V;
    const double m = plane::total_mass(a);
    const double cl_req = m * 9.81 * nc / std::max(q * sp.wing_area, 1.0);
    const double flap_factor = (static_cast<double>(a.damage.flap[0]) + a.damage.flap[1]) / 2;
    // Solves the linear lift formula for the angle that gives cl_req, after removing flap lift and
    // adding back what the drag device takes away.
    const double alpha_c = (cl_req - sp.cl0 - sp.flap_cl * a.flaps * flap_factor + sp.cl_spoiler * a.drag_device) / sp.cl_a;
    const double k = std::clamp(q / sp.q_ref, 0.0, sp.ctrl_max);
    const double damp = std::clamp(k * sp.damp_gain / std::max(V, 20.0), sp.damp_min, sp.damp_max);
    const double cg = plane::cg_percent_mac(a);
    const double stiff = std::clamp(0.4 + 4 * (sp.cg_ref - cg + 0.15), 0.15, 1.8) * sp.pitch_stab * k;
    const double turn_rate = std::min(std::abs(std::tan(phi)), 1.0) * 9.81 / std::max(V, 10.0) * std::abs(std::sin(phi));
    double g1 = 0, g2 = 0;
    if (stiff > 0.001) {
        // Aims for a total pitch damping of 1.4 times the root of the stiffness, a damping ratio
        // of 0.7, and supplies only what the airframe's own damping lacks.
        g1 = std::max(1.4 * std::sqrt(stiff) - damp * sp.pitch_damp, 0.0) / stiff;
        g2 = turn_rate * damp * sp.pitch_damp / stiff;
    }
    const double alpha_max = std::min(sp.max_trim_alpha, 0.85 * (sp.stall_alpha - sp.stall_flap * a.flaps + sp.stall_slat * a.slats));
    const double pitch_rate = a.body_rates.x - a.gust_rates.x;
    double alpha_t = g2 + alpha_c - g1 * (pitch_rate - turn_rate - dg / tau);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    alpha_t = std::clamp(alpha_t, -0.08, std::max(alpha_max, -0.08));
    // Pitch is flown by moving the aircraft's trim itself, at most 0.1 rad per second, which is
    // why the stick output below is zero.
    a.trim_alpha += std::clamp(alpha_t - a.trim_alpha, -1.0 / 1800, 1.0 / 1800);

    plane::ControlInputs out = pilot;
    out.pitch = 0;

    // 12. Roll: a bank loop around a roll-rate loop that inverts the type's roll moments.
    const double e_bank = phi_c - fd.roll;
    if (std::abs(e_bank) < 3) ap.roll_integral = std::clamp(ap.roll_integral + dt * 0.3 * e_bank, -2.0, 2.0);
    const double p_max = jet ? 4.0 : 6.0;
    // Wanted roll rate is 0.6 degrees per second for each degree of bank error: 10 degrees off
    // asks for 6, which a jet limits to 4.
    const double p_cmd = std::clamp(ap.roll_integral + 0.6 * e_bank, -p_max, p_max) * deg;
    const double f = std::min(a.flaps / 0.1, 1.0);
    const double authority = (sp.roll_ctrl_clean + (1 - sp.roll_ctrl_clean) * smooth01(f)) * k * sp.roll_ctrl;
    // The step's roll axis is body Z (aft), so a roll to the right is a negative rate about it.
    const double roll_rate = -a.body_rates.z;
    const V3 b = plane::unrotate(a.attitude, air);
    const double beta = V > 0.5 ? std::asin(std::clamp(b.x / V, -1.0, 1.0)) : 0.0;
    const V3 up = normalize(a.position);
    const double up_x = dot(up, plane::body_x_axis(a)), up_y = dot(up, plane::body_y_axis(a));
    if (authority > 1e-4) {
        // Takes the wanted roll acceleration, removes the moments from sideslip, damping and
        // self-levelling, and divides by the control power left at this speed and flap setting.
        out.roll = std::clamp((3 * (p_cmd - roll_rate) - beta * k * sp.roll_beta + roll_rate * damp * sp.roll_damp -
                               sp.roll_level * k * up_x * std::max(up_y, 0.0)) /
                                  authority,
                              -1.0, 1.0);
    } else {
        out.roll = 0;
    }

    // 13. Yaw: sideslip and adverse yaw.
    if (sp.yaw_ctrl > 1e-6)
        out.yaw = std::clamp((beta * sp.yaw_beta + out.roll * sp.yaw_adverse * std::min(std::max(cl_req, 0.0), 1.6)) / sp.yaw_ctrl,
                             -0.5, 0.5);
    else
        out.yaw = 0;

    // 14. Autothrottle.
    if (ap.autothrottle) {
        // Any throttle movement by the pilot wins, and the pilot's own throttle controls pass
        // through from this same step.
        if (pilot.throttle_rate != 0) {
            ap.autothrottle = false;
            push_text(ap, "Autothrottle off", "Automanette désengagée", "Otomatik gaz kapandı");
        } else {
            double e = std::min(ap.speed_target, vmax) - v;
            ap.at_throttle = std::clamp(ap.at_throttle + dt * 0.006 * e, 0.0, 1.0);
            out.throttle_mode = 1;
            // The integral finds the steady setting and the proportional part reacts at once: 10
            // kt short adds 0.3 immediately, while at_throttle climbs 0.06 per second.
            out.throttle = std::clamp(ap.at_throttle + 0.03 * e, 0.0, 1.0);
            out.throttle_rate = 0;
            if (jet && sp.flutter_mach > 1.5 && sp.fuel_capacity > 50000) {
                double mach = plane::mach_number(a);
                if (e > 5 && ap.at_throttle >= 0.99 && mach >= 0.93 && mach < 1.7) out.boost = true;
            }
        }
    }
    return out;
}

}  // namespace vz::autopilot
