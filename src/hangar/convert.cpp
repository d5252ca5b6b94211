#include "hangar/convert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/types.h"
#include "core/num.h"
#include "core/utf8.h"
#include "fgmodel/text.h"
#include "hangar/fg_model_ref.h"
#include "hangar/fit.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

namespace {

constexpr double ft = 0.3048, sqft = 0.09290304, lb = 0.453592, lbf = 4.44822, hp = 745.7;
constexpr double slugft2 = 1.35582, lbf_per_ft = 14.5939, knot = 0.514444, g = 9.81, rho = 1.225;

struct Totals {
    bool propeller = false;
    double p_hp = 0, t_n = 0, a_n = 0;
    bool afterburner = false;
};

Totals engine_totals(const std::vector<fgmodel::EngineDesc>& engines) {
    Totals t;
    for (const fgmodel::EngineDesc& e : engines) {
        if (e.thruster && e.thruster->kind == "propeller") t.propeller = true;
        const fgmodel::EngineFileValues& v = *e.engine;
        t.p_hp += v.power > 0 ? v.power : v.thrust / 2.2;
        t.t_n += v.thrust * lbf;
        t.a_n += v.max_thrust * lbf;
        if (v.augmented && v.max_thrust > 1.05 * v.thrust) t.afterburner = true;
    }
    return t;
}

std::optional<std::string> refusal(const fgmodel::FdmModel& m, const std::vector<fgmodel::EngineDesc>& engines) {
    if (m.wing_area_sqft <= 0 || m.span_ft <= 0) return "its file gives no wing";
    if (engines.empty()) return "it has no engine: gliders, balloons and the like can't be flown yet";
    for (const auto& e : engines)
        if (!e.engine) return "one of its engine files is missing";
    for (const auto& e : engines) {
        if (!e.engine->fault.empty()) return e.engine->fault;
        if (e.thruster && !e.thruster->fault.empty()) return e.thruster->fault;
    }
    for (const auto& e : engines)
        if (e.thruster && e.thruster->kind == "rotor") return "it is a helicopter: rotors can't be flown yet";
    for (const auto& e : engines)
        if (e.engine->kind == "rocket_engine") return "it is rocket powered: rockets can't be flown yet";
    for (const auto& e : engines)
        if (e.engine->kind == "electric_engine") return "electric engines can't be flown yet";
    Totals t = engine_totals(engines);
    if ((t.propeller && !(t.p_hp > 0)) || (!t.propeller && !(t.t_n > 0)))
        return "its engines give no power our model can use";
    if (!(fgmodel::flight_mass_lb(m) * lb >= 50)) return "its file gives no mass";
    return std::nullopt;
}

double stall_speed(double mass, double area, double cl) { return std::sqrt(2 * mass * g / (rho * area * std::max(cl, 0.2))); }

double top_speed(bool propeller, double propulsion, double area, double cd0) {
    if (propeller) return std::cbrt(1.6 * propulsion / (rho * area * cd0));
    return std::min(std::sqrt(1.7 * propulsion / (rho * area * cd0)), 320.0);
}

aircraft::D3 body_point(const std::optional<fgmodel::Vec3>& p, const fgmodel::Vec3& cg) {
    fgmodel::Vec3 v = p.value_or(fgmodel::Vec3{});
    return {(v[1] - cg[1]) * ft, (v[2] - cg[2]) * ft, (v[0] - cg[0]) * ft};
}

// How far the lowest wheel stands below the centre of gravity.
double gear_height(const std::vector<aircraft::GearLeg>& legs) {
    double low = 0;
    for (const auto& l : legs) low = std::min(low, l.pos[1]);
    return std::max(-low, 1e-3);
}

// The plane the aircraft rests on: through three wheels whose triangle holds the centre of
// gravity in plan, with no wheel below it. Heights as z = a x + b y + c in the file's axes (ft).
struct RestingPlane {
    std::array<std::size_t, 3> wheels{};
    double a = 0, b = 0, c = 0;
    double height(const fgmodel::Vec3& p) const { return p[2] - (a * p[0] + b * p[1] + c); }
};

std::optional<RestingPlane> resting_plane(const std::vector<const fgmodel::FdmContact*>& w, const fgmodel::Vec3& cg) {
    // Which side of the line from o through p the point (x, y) lies, seen from above.
    auto side = [](const fgmodel::Vec3& o, const fgmodel::Vec3& p, double x, double y) {
        return (p[0] - o[0]) * (y - o[1]) - (p[1] - o[1]) * (x - o[0]);
    };
    for (std::size_t i = 0; i < w.size(); ++i)
        for (std::size_t j = i + 1; j < w.size(); ++j)
            for (std::size_t k = j + 1; k < w.size(); ++k) {
                const fgmodel::Vec3 &p = w[i]->location, &q = w[j]->location, &r = w[k]->location;
                const double d = side(p, q, r[0], r[1]);
                if (std::abs(d) < 1e-6) continue;  // in a line seen from above
                const double e0 = side(p, q, cg[0], cg[1]) / d, e1 = side(q, r, cg[0], cg[1]) / d,
                             e2 = side(r, p, cg[0], cg[1]) / d;
                if (e0 < -1e-9 || e1 < -1e-9 || e2 < -1e-9) continue;
                const double ux = q[0] - p[0], uy = q[1] - p[1], uz = q[2] - p[2];
                const double vx = r[0] - p[0], vy = r[1] - p[1], vz = r[2] - p[2];
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                RestingPlane plane{{i, j, k}, -nx / nz, -ny / nz, 0};
                plane.c = p[2] - plane.a * p[0] - plane.b * p[1];
                bool lowest = true;
                for (const auto* o : w) lowest = lowest && plane.height(o->location) > -1e-3;
                if (lowest) return plane;
            }
    return std::nullopt;
}

// The wheels the aircraft stands on, in file order, at most six. A file may list the wheels of
// its variants after its own (floats, skis, bush wheels): where fixed wheels carry the aircraft by
// themselves, retractable ones beside them belong to a float variant; of the rest, the legs are
// the wheels on the plane the aircraft rests on, within half a strut's static compression. A
// file whose wheels carry no resting plane (two wheels, a balance outside them) keeps its first six.
// Only the first 32 wheels are looked at: the search goes through every three of them.
std::vector<const fgmodel::FdmContact*> standing_wheels(const fgmodel::FdmModel& m, double mass) {
    std::vector<const fgmodel::FdmContact*> wheels, fixed;
    for (const auto& c : m.contacts)
        if (c.is_bogey && wheels.size() < 32) {
            wheels.push_back(&c);
            if (!c.retractable) fixed.push_back(&c);
        }
    const fgmodel::Vec3 cg = m.cg.value_or(fgmodel::Vec3{});
    if (fixed.size() < wheels.size() && resting_plane(fixed, cg)) wheels = fixed;
    auto plane = resting_plane(wheels, cg);
    if (!plane) {
        if (wheels.size() > 6) wheels.resize(6);
        return wheels;
    }
    double spring = 0;
    for (std::size_t i : plane->wheels) spring += wheels[i]->spring_coeff * lbf_per_ft / 3;
    const double compression = spring > 0 ? mass * g / (3 * spring) : 0.06;
    const double reach = std::clamp(0.5 * compression, 0.02, 0.15) / ft;
    std::vector<bool> take(wheels.size(), false);
    std::size_t taken = 0;
    for (std::size_t i : plane->wheels) take[i] = true, ++taken;
    for (std::size_t i = 0; i < wheels.size() && taken < 6; ++i)
        if (!take[i] && plane->height(wheels[i]->location) <= reach) take[i] = true, ++taken;
    std::vector<const fgmodel::FdmContact*> out;
    for (std::size_t i = 0; i < wheels.size(); ++i)
        if (take[i]) out.push_back(wheels[i]);
    return out;
}

struct OwnGear {
    std::vector<aircraft::GearLeg> legs;
    std::vector<float> travel;
    bool retractable = false;
};

// The legs of the wheels the file's aircraft stands on, each on a base leg as its template and
// named by where it stands; none when fewer than two wheels stand.
std::optional<OwnGear> own_gear(const aircraft::Spec& base, const fgmodel::FdmModel& m, double mass, double h) {
    const std::vector<const fgmodel::FdmContact*> used = standing_wheels(m, mass);
    if (used.size() < 2) return std::nullopt;
    const fgmodel::Vec3 cg = m.cg.value_or(fgmodel::Vec3{});
    const double cube = std::cbrt(h);
    OwnGear out;
    for (const auto* c : used) {
        const bool steer = std::abs(c->max_steer) > 0.5;
        const aircraft::GearLeg* tpl = nullptr;
        for (const auto& b : base.gear_legs)
            if (!tpl && (steer ? b.steering > 0 : b.steering == 0)) tpl = &b;
        if (!tpl) tpl = steer ? &base.gear_legs.front() : &base.gear_legs.back();
        aircraft::GearLeg leg = *tpl;
        leg.pos = body_point(c->location, cg);
        leg.name = leg.pos[0] < -0.2 ? "Left" : leg.pos[0] > 0.2 ? "Right" : leg.pos[2] < 0 ? "Nose" : "Tail";
        leg.wheel_radius = std::clamp(tpl->wheel_radius * cube, 0.1, 0.7);
        leg.spring = c->spring_coeff > 0 ? c->spring_coeff * lbf_per_ft : tpl->spring * h;
        leg.damping = c->damping_coeff > 0 ? c->damping_coeff * lbf_per_ft : tpl->damping * h;
        leg.max_travel =
            std::clamp(std::max(tpl->max_travel * cube, 2.5 * mass * g / (double(used.size()) * leg.spring)), 0.05, 0.8);
        leg.max_force = std::max(tpl->max_force * h, leg.spring * leg.max_travel * 1.5);
        leg.steering = steer ? 1.0 : 0.0;
        leg.braking[0] = tpl->braking[0] * h;
        leg.cornering_stiffness = tpl->cornering_stiffness * h;
        leg.rolling[0] = tpl->rolling[0] * h;
        leg.has_brake = c->has_brake ? 1 : 0;
        out.retractable = out.retractable || c->retractable;
        out.travel.push_back(float(leg.max_travel));
        out.legs.push_back(leg);
    }
    return out;
}

// The body's probes follow the span (o), except below the centre of gravity: there the body
// keeps its height above the wheels, whatever the span, so that the propeller, the nose and the
// belly clear the ground on the aircraft's own gear as they do on the base's.
void fit_body_probes(aircraft::Spec& s, const aircraft::Spec& base, double o) {
    const double below = std::clamp(gear_height(s.gear_legs) / gear_height(base.gear_legs), 0.2, 8.0);
    auto scaled = [&](aircraft::D3 p) { return aircraft::D3{p[0] * o, p[1] * (p[1] < 0 ? below : o), p[2] * o}; };
    for (auto& c : s.contact_points) c.pos = scaled(c.pos);
    for (auto& p : s.hull_points) p = scaled(p);
    for (auto& p : s.impact_points) p = scaled(p);
}

void fit_to_own_model(aircraft::Spec& s, const aircraft::Spec& base, const fgmodel::FdmModel& m,
                      const FgModelFiles& files, std::string_view key_name, double span, std::vector<float> leg_travel) {
    const fgmodel::Vec3 cg = m.cg.value_or(fgmodel::Vec3{});
    const aircraft::D3 vrp = body_point(m.vrp, cg);
    const double o = std::clamp(span / base.wingspan, 0.2, 8.0);

    if (files.eye_point) {
        const auto& e = *files.eye_point;
        s.eye_point = aircraft::F3{float(vrp[0] + e[0]), float(vrp[1] + e[1]), float(vrp[2] + e[2])};
    } else if (m.eyepoint) {
        aircraft::D3 e = body_point(m.eyepoint, cg);
        s.eye_point = aircraft::F3{float(e[0]), float(e[1]), float(e[2])};
    } else if (base.eye_point) {
        s.eye_point = aircraft::F3{float((*base.eye_point)[0] * o), float((*base.eye_point)[1] * o),
                                   float((*base.eye_point)[2] * o)};
    }
    s.chase_distance = base.chase_distance * std::clamp(o, 0.4, 4.0);
    fit_body_probes(s, base, o);

    auto ref = std::make_shared<FgModelRef>();
    ref->leg_travel = std::move(leg_travel);
    ref->folder = files.folder;
    ref->name = key_name;
    ref->model = files.model;
    ref->offset = {float(vrp[0]), float(vrp[1]), float(vrp[2])};
    ref->nose_steer_max = float(s.steer_gain);
    ref->span = float(span);
    s.imported_model = std::move(ref);
    if (files.thumbnail) s.thumbnail = *files.thumbnail;
}

// Our lift is a straight line up to the stall angle. Where the file's lift bends over before its
// stall, the line reaches the file's largest lift sooner: the type stalls there, so that it
// stalls at the file's lift and speed, clean and with full flaps. Never past the file's own
// stall angles, nor below 5 degrees where the file's stall lies above them.
std::pair<double, double> record_stall(const FitResult& f) {
    constexpr double five = 5 * std::numbers::pi / 180;
    const double clean_file = f.stall_alpha, flaps_file = f.stall_alpha - f.stall_flap;
    auto at_lift = [&](double cl, double file) {
        const double line = f.cl_a > 0 ? cl / f.cl_a : file;
        return std::clamp(line, std::min(five, file), file);
    };
    const double clean = at_lift(f.cl_max - f.cl0, clean_file);
    const double flaps = at_lift(f.cl_max_flaps - f.cl0 - f.flap_cl, flaps_file);
    return {clean, std::max(clean - flaps, 0.0)};
}

// The loading envelope's forward and aft ends as fractions of the mean chord, from the mean
// chord's leading edge a quarter chord ahead of the aerodynamic reference point. The balance
// starts from the file's empty-weight centre of gravity; where that falls outside the envelope
// the file's frame is not the one its limits were written in, and the base's limits stay.
void own_cg_limits(aircraft::Spec& s, const fgmodel::FdmModel& m, const TypeLimits& limits) {
    if (!limits.cg_x_ft || !m.aerorp || !m.cg || !(m.chord_ft > 0)) return;
    const double leading_edge = (*m.aerorp)[0] - m.chord_ft / 4;
    const double forward = ((*limits.cg_x_ft)[0] - leading_edge) / m.chord_ft;
    const double aft = ((*limits.cg_x_ft)[1] - leading_edge) / m.chord_ft;
    const double empty = ((*m.cg)[0] - leading_edge) / m.chord_ft;
    if (!(forward > -0.5 && aft < 1.5 && forward < aft && empty >= forward && empty <= aft)) return;
    s.cg_forward = forward, s.cg_aft = aft, s.cg_ref = empty;
}

}  // namespace

std::string group_digits(double value) {
    std::string digits = fmt::format("{:.0f}", std::round(value));
    std::string out;
    std::size_t start = digits.starts_with('-') ? 1 : 0;
    out.append(digits, 0, start);
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (i > start && (digits.size() - i) % 3 == 0) out += "\u202F";
        out += digits[i];
    }
    return out;
}

std::string import_alias(std::string_view key_name) { return "fg:" + lower_text(key_name); }

std::string display_name(std::string_view model_name, std::string_view key_name) {
    std::string_view n = fgmodel::trim_ws(model_name);
    if (n.empty() || n == "?" || num::lower_ascii(n) == "none" || n.size() >= 41 ||
        (n.size() < key_name.size() && num::lower_ascii(n) == num::lower_ascii(key_name.substr(0, n.size()))))
        return std::string(key_name);
    return std::string(n);
}

std::vector<aircraft::GearLeg> scale_gear_legs(const std::vector<aircraft::GearLeg>& legs, double h) {
    std::vector<aircraft::GearLeg> out = legs;
    for (auto& l : out) {
        // Forces scale with the mass; the friction coefficients (second of each pair) do not.
        l.spring *= h, l.damping *= h, l.max_force *= h;
        l.braking[0] *= h, l.cornering_stiffness *= h, l.rolling[0] *= h;
    }
    return out;
}

std::vector<double> scale_speeds(const std::vector<double>& speeds, double factor) {
    std::vector<double> out = speeds;
    for (double& v : out) v *= factor;
    return out;
}

std::string gpl2_url() { return fmt::format("{}/licenses/old-licenses/gpl-2.0.html", license_host); }

LicenseInfo classify_license(std::string_view text, const fgmodel::FdmModel* model) {
    const std::string gpl = gpl2_url();
    if (model && model->licence) {
        const auto& l = *model->licence;
        return {l.name.empty() ? l.address : l.name, l.address, LicenseClass::Stated};
    }
    std::string_view head = utf8::prefix(text, 12'000);
    if (head.find("GNU General Public License") != std::string_view::npos)
        return {head.find("version 2 of the License") != std::string_view::npos ? std::string(repository_license) : "GNU GPL",
                gpl, LicenseClass::Found};
    if (head.find("GNU Lesser General Public License") != std::string_view::npos ||
        head.find("GNU LGPL") != std::string_view::npos)
        return {"GNU LGPL", fmt::format("{}/licenses/lgpl.html", license_host), LicenseClass::Found};
    return {std::string(repository_license), gpl, LicenseClass::Assumed};
}

const ImportNote* import_note(const aircraft::Spec& spec) {
    return static_cast<const ImportNote*>(spec.imported_source.get());
}

std::vector<fgmodel::EngineDesc> placed_engines(const fgmodel::FdmModel& m,
                                                const std::vector<fgmodel::EngineDesc>& engines,
                                                std::uint64_t active_engine) {
    if (m.engines.size() != engines.size()) return engines;
    // The places in the order they first appear, each with its alternatives in file order.
    std::vector<std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const auto& at = m.engines[i].location;
        auto same = std::find_if(places.begin(), places.end(), [&](const std::vector<std::size_t>& p) {
            return at && m.engines[p.front()].location == at;
        });
        if (same == places.end()) places.push_back({i});
        else same->push_back(i);
    }
    std::vector<fgmodel::EngineDesc> out;
    out.reserve(places.size());
    for (const auto& p : places) out.push_back(engines[p[std::min<std::uint64_t>(active_engine, p.size() - 1)]]);
    return out;
}

std::expected<ConvertedAircraft, std::string> convert_aircraft(const fgmodel::FdmModel& m,
                                                               const std::vector<fgmodel::EngineDesc>& all_engines,
                                                               std::string_view key_name,
                                                               std::string_view display,
                                                               const std::optional<FgModelFiles>& own_model,
                                                               std::uint64_t active_engine,
                                                               const TypeLimits& limits) {
    const std::vector<fgmodel::EngineDesc> engines = placed_engines(m, all_engines, active_engine);
    if (auto r = refusal(m, engines)) return std::unexpected(*r);
    const Totals t = engine_totals(engines);
    const double mass = fgmodel::flight_mass_lb(m) * lb;
    const char* base_alias = t.propeller ? "c172" : (t.afterburner || mass < 25'000) ? "fa18" : "b747";
    aircraft::Spec base = *aircraft::find_spec(base_alias);
    // The light single's flying numbers as it was first given them: its own tuning to its
    // handbook is no part of what an imported propeller aircraft is scaled from.
    if (t.propeller) aircraft::c172::set_base_numbers(base);
    auto fit = fit_checks(m, t.propeller ? 90 : 160);
    if (!fit) return std::unexpected(fit.error());

    const double S = m.wing_area_sqft * sqft, b = m.span_ft * ft, H = mass / base.reference_mass;
    const double vs = stall_speed(mass, S, fit->cl_max), vf = stall_speed(mass, S, fit->cl_max_flaps);
    const double vs_b = stall_speed(base.reference_mass, base.wing_area, base.cl0 + base.cl_a * base.stall_alpha);
    const double vf_b = stall_speed(base.reference_mass, base.wing_area,
                                    base.cl0 + base.cl_a * (base.stall_alpha - base.stall_flap) + base.flap_cl);
    const bool prop_base = base.is_propeller();
    const double prop_model = prop_base ? hp * t.p_hp : t.t_n;
    const double prop_base_v = prop_base ? base.propeller()->rated_power
                                         : double(base.jet()->engine_count) * base.jet()->rated_thrust;
    const double R = prop_model / prop_base_v;
    const double v_model = top_speed(prop_base, prop_model, S, fit->cd0);
    const double v_base = top_speed(prop_base, prop_base_v, base.wing_area, base.cd0);
    const double K = std::clamp(v_model / v_base, 0.35, 3.0);
    const double Kf = vf / vf_b;

    aircraft::Spec s = base;
    s.reference_mass = mass;
    s.fuel_capacity = m.fuel_capacity_lb > 0 ? m.fuel_capacity_lb * lb : base.fuel_capacity * H;
    s.reference_payload = base.reference_payload * H;
    s.payload_max = base.payload_max * H;
    s.mac = m.chord_ft > 0 ? m.chord_ft * ft : S / b;
    if (m.ixx > 0 && m.iyy > 0 && m.izz > 0)
        s.inertia = {m.iyy * slugft2, m.izz * slugft2, m.ixx * slugft2};
    else
        s.inertia = {base.inertia[0] * H, base.inertia[1] * H, base.inertia[2] * H};
    for (auto& z : s.damage_zones) z.strength = float(z.strength * H);
    s.wing_area = S, s.wingspan = b;
    s.cl0 = fit->cl0, s.cl_a = fit->cl_a, s.cd0 = fit->cd0, s.k_ind = fit->k_ind;
    if (double sum = base.cd_flap + base.cd_flap2; sum > 0) {
        s.cd_flap = base.cd_flap * fit->flap_cd / sum;
        s.cd_flap2 = base.cd_flap2 * fit->flap_cd / sum;
    }
    s.flap_cl = fit->flap_cl;
    std::tie(s.stall_alpha, s.stall_flap) = record_stall(*fit);
    s.max_trim_alpha = std::min(base.max_trim_alpha, 0.85 * s.stall_alpha);
    // The type's own never-exceed speed where its property list states one (indicated, taken as
    // equivalent airspeed), else the base's scaled; the dive margin above it is the base's scaled.
    s.flutter_eas = limits.vne_kt ? std::max(*limits.vne_kt * knot, 1.2 * vs) : std::max(base.flutter_eas * K, 1.9 * vs);
    s.flutter_eas_max = (base.flutter_eas_max - base.flutter_eas) * K + s.flutter_eas;
    own_cg_limits(s, m, limits);
    s.cruise_speed = std::clamp(base.cruise_speed * K, 1.4 * vs, 0.85 * s.flutter_eas);
    s.flap_limit_speeds = scale_speeds(base.flap_limit_speeds, Kf);
    s.approach_speed = std::max(1.3 * vf, 0.9 * Kf * base.approach_speed);
    s.q_ref = base.q_ref * (vs / vs_b) * (vs / vs_b);
    // The file's own wheels, drawn with its own model or not; the base's scaled where it has
    // none to stand on. A fixed gear keeps the file's own gear drag, with no floor.
    s.gear_legs = scale_gear_legs(base.gear_legs, H);
    std::vector<float> leg_travel;
    if (auto own = own_gear(base, m, mass, H)) {
        s.gear_legs = std::move(own->legs);
        s.gear_rate = own->retractable ? std::max(base.gear_rate, 1.0 / 6.0) : 0.0;
        leg_travel = std::move(own->travel);
    }
    s.cd_gear = s.gear_rate > 0 ? std::max(fit->cd_gear, 0.004) : fit->cd_gear;
    s.contact_stiffness *= H, s.contact_damping *= H, s.contact_max_force *= H, s.contact_drag *= H;
    s.fuel_flow_idle = base.fuel_flow_idle * R;
    s.fuel_flow_max = base.fuel_flow_max * R;
    s.fuel_flow_boost = t.afterburner ? base.fuel_flow_max * R * (1 + 2.5 * (t.a_n / t.t_n - 1)) : base.fuel_flow_max * R;
    if (auto* p = std::get_if<aircraft::PropellerEngine>(&s.powerplant)) {
        p->rated_power = hp * t.p_hp;
        p->prop_thrust_coeff *= R / K;
        p->prop_torque_coeff *= R;
        p->prop_thrust_advance *= K;
        p->prop_torque_advance *= K;
        p->shaft_inertia *= std::sqrt(R);
        p->torque_effect *= R / K;
        p->friction_const *= R;
        p->friction_quad *= R;
    } else if (auto* j = std::get_if<aircraft::JetEngine>(&s.powerplant)) {
        j->rated_thrust = t.t_n / double(j->engine_count);
        j->reheat_factor = t.afterburner ? t.a_n / t.t_n : 1.0;
    }

    const std::size_t n = engines.size();
    std::string kind = t.propeller ? (n == 1   ? std::string("Propeller single")
                                      : n == 2 ? std::string("Propeller twin")
                                               : fmt::format("Propeller, {} engines", n))
                                   : (n == 1 ? std::string("Jet") : fmt::format("Jet, {} engines", n));
    std::string power = t.propeller      ? fmt::format("{} hp", group_digits(t.p_hp))
                        : !t.afterburner ? fmt::format("{} kN", group_digits(t.t_n / 1000))
                                         : fmt::format("{} kN ({} kN with afterburner)", group_digits(t.t_n / 1000),
                                                       group_digits(t.a_n / 1000));
    std::string drawing =
        own_model ? std::string("its own FlightGear 3D model") : fmt::format("drawn as the {}", base.name);
    std::string prefix;
    if (!m.description.empty() && m.description.size() <= 90) {
        std::string_view d = m.description;
        while (d.ends_with('.')) d.remove_suffix(1);
        prefix = fmt::format("{}. ", d);
    }
    s.name = display.empty() ? display_name(m.name, key_name) : std::string(display);
    s.aliases = {import_alias(key_name)};
    s.description = fmt::format("{}{}, {:.1f} t, {}. {} flight model fitted to ours; {}.", prefix, kind, mass / 1000,
                                power, m.kind, drawing);
    s.imported_source = std::make_shared<ImportNote>(ImportNote{classify_license("", &m).name, m.author, base.name});
    s.imported_model.reset();
    if (own_model) fit_to_own_model(s, base, m, *own_model, key_name, b, std::move(leg_travel));
    else fit_body_probes(s, base, 1.0);

    ConvertedAircraft out;
    out.top_kt = std::min(v_model, s.flutter_eas) / knot;
    out.spec = std::move(s);
    out.kind = std::move(kind);
    out.power = std::move(power);
    out.base = base.name;
    out.model_word = m.kind;
    out.mass_kg = mass;
    out.span_m = b;
    out.stall_kt = vs / knot;
    out.own_model = own_model.has_value();
    return out;
}

}  // namespace vz::hangar
