// The YASim solver: a closed-form fit of a lift curve and a drag polar to the file's approach
// and cruise conditions, then mass, balance, inertia and ground contacts from the geometry.
// Internally SI; the record gets the JSBSim file units.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fgmodel/jsb_eval.h"
#include "fgmodel/text.h"
#include "fgmodel/yasim.h"

namespace vz::yasim {

using jsbsim::ExprKind;
using jsbsim::JsbExpr;

namespace {

constexpr double deg = 0.017453292519943295;
constexpr double rad_to_deg = 57.29577951308232;
constexpr double lb_kg = 0.453592;
constexpr double g0 = 9.80665;
constexpr double kt = 0.514444;

double mult(const YasimSurface& s) { return s.mirrored ? 2.0 : 1.0; }

double planform_area(const YasimSurface& s) {
    return (s.taper + 1) * std::cos(s.sweep * deg) * (mult(s) * s.length) * s.chord * 0.5;
}

double reference_area(const YasimSurface& s) {
    return mult(s) * (std::fabs(s.position[1]) * s.chord +
                      (s.taper + 1) * std::fabs(std::cos(s.dihedral * deg)) * std::cos(s.sweep * deg) *
                          s.length * s.chord * 0.5);
}

double reach(const YasimSurface& s) {
    return std::fabs(std::cos(s.dihedral * deg)) * std::cos(s.sweep * deg) * s.length + std::fabs(s.position[1]);
}

double mean_chord(const YasimSurface& s) {
    double l = s.taper;
    return s.chord * (2.0 / 3.0) * (l * l + l + 1) / std::max(l + 1, 1e-6);
}

fgmodel::Vec3 to_jsb(const Pos& p) { return {-p[0] / 0.3048, -p[1] / 0.3048, p[2] / 0.3048}; }

JsbExpr product(std::vector<JsbExpr> ops) { return JsbExpr::node(ExprKind::Product, std::move(ops)); }

template <class... T>
std::vector<JsbExpr> list(T&&... e) {
    std::vector<JsbExpr> v;
    (v.push_back(std::forward<T>(e)), ...);
    return v;
}

struct MassPoint {
    Pos p;
    double w;
};

// Mass, balance and ground contacts; writes them into the record.
void mass_and_contacts(const YasimAirplane& a, double tank_total, fgmodel::FdmModel& m) {
    double point_total = 0;
    for (const PointMass& pm : a.point_masses) point_total += std::max(pm.mass, 0.0);
    const double structure = std::max(a.empty_mass - point_total, 0.25 * a.empty_mass);

    std::vector<MassPoint> pts;
    for (const YasimFuselage& f : a.fuselages) {
        double len = std::hypot(f.b[0] - f.a[0], f.b[1] - f.a[1], f.b[2] - f.a[2]);
        for (int i = 0; i < 6; ++i) {
            double t = (2 * i + 1) / 12.0;
            pts.push_back({{f.a[0] + t * (f.b[0] - f.a[0]), f.a[1] + t * (f.b[1] - f.a[1]),
                            f.a[2] + t * (f.b[2] - f.a[2])},
                           f.width * len / 6});
        }
    }
    auto add_surface = [&](const YasimSurface& s) {
        double area = planform_area(s);
        for (const auto& st : surface_stations(s)) pts.push_back({{st[0], st[1], st[2]}, st[3] * area});
    };
    if (a.wing) add_surface(*a.wing);
    for (const YasimSurface& s : a.mstabs) add_surface(s);
    for (const YasimSurface& s : a.stabs) add_surface(s);
    double sum = 0;
    for (const MassPoint& p : pts) sum += p.w;
    if (sum > 0) {
        for (MassPoint& p : pts) p.w *= structure / sum;
    } else {
        pts.assign(1, MassPoint{{0, 0, 0}, structure});
    }
    for (const PointMass& pm : a.point_masses)
        if (pm.mass > 0) pts.push_back({pm.position, pm.mass});
    for (const YasimTank& t : a.tanks) pts.push_back({t.position, 0.5 * t.capacity});
    for (const SolveWeight& sw : a.approach.solve_weights)
        if (sw.idx < a.weights.size()) pts.push_back({a.weights[sw.idx], sw.weight});

    double wsum = 0;
    Pos cg{0, 0, 0};
    for (const MassPoint& p : pts) {
        wsum += p.w;
        for (int k = 0; k < 3; ++k) cg[k] += p.w * p.p[k];
    }
    for (int k = 0; k < 3; ++k) cg[k] /= std::max(wsum, 1e-9);

    // Keep the balance where the wheels can carry it: a propeller-strike or float point ahead
    // of the mains is no nose wheel.
    double main_x = 0;
    int mains = 0;
    std::optional<double> front, rear;
    for (const YasimGear& g : a.gears) {
        if (g.skid || g.ignored) continue;
        if (std::fabs(g.position[1]) >= 0.3) {
            main_x += g.position[0];
            ++mains;
        } else {
            front = front ? std::max(*front, g.position[0]) : g.position[0];
            rear = rear ? std::min(*rear, g.position[0]) : g.position[0];
        }
    }
    if (mains > 0 && front) {
        double xm = main_x / mains;
        if (*front > xm + 0.3) {
            double d = *front - xm;
            cg[0] = std::clamp(cg[0], xm + 0.05 * d, xm + 0.4 * d);
        } else if (*rear < xm - 0.3) {
            double d = xm - *rear;
            cg[0] = std::clamp(cg[0], xm - 0.3 * d, xm - 0.04 * d);
        }
    }

    double ixx = 0, iyy = 0, izz = 0;
    for (const MassPoint& p : pts) {
        double mk = p.w * lb_kg;
        double dx = p.p[0] - cg[0], dy = p.p[1] - cg[1], dz = p.p[2] - cg[2];
        ixx += mk * (dy * dy + dz * dz);
        iyy += mk * (dx * dx + dz * dz);
        izz += mk * (dx * dx + dy * dy);
    }
    m.ixx = ixx / 1.35582;
    m.iyy = iyy / 1.35582;
    m.izz = izz / 1.35582;
    m.cg = to_jsb(cg);
    m.vrp = fgmodel::Vec3{0, 0, 0};
    if (a.cockpit) m.eyepoint = to_jsb(*a.cockpit);

    double payload = 0;
    for (const SolveWeight& sw : a.approach.solve_weights) payload += sw.weight;
    m.empty_lb = a.empty_mass;
    m.pointmass_lb = payload;
    m.fuel_capacity_lb = tank_total;
    m.fuel_lb = 0.5 * tank_total;
    m.total_lb = a.empty_mass + payload + tank_total;

    struct Candidate {
        YasimGear g;
        double n = 1;
    };
    std::vector<Candidate> cands;
    auto is_wheel = [&](const YasimGear& g) { return !g.skid && !g.ignored && g.position[2] < cg[2]; };
    for (const YasimGear& g : a.gears)
        if (is_wheel(g)) cands.push_back({g, 1});
    while (cands.size() > 6) {
        std::size_t bi = 0, bj = 1;
        double best = INFINITY;
        for (std::size_t i = 0; i < cands.size(); ++i)
            for (std::size_t j = i + 1; j < cands.size(); ++j) {
                double d = std::hypot(cands[i].g.position[0] - cands[j].g.position[0],
                                      cands[i].g.position[1] - cands[j].g.position[1]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        Candidate& ci = cands[bi];
        const Candidate cj = cands[bj];
        double s = cj.n / (ci.n + cj.n);
        Pos& p = ci.g.position;
        p[0] += s * (cj.g.position[0] - p[0]);
        p[1] += s * (cj.g.position[1] - p[1]);
        p[2] = std::min(p[2] + s * (cj.g.position[2] - p[2]), cj.g.position[2]);
        ci.g.spring += cj.g.spring;
        ci.g.damp = std::max(ci.g.damp, cj.g.damp);
        ci.g.steer_max = std::max(ci.g.steer_max, cj.g.steer_max);
        ci.g.retractable = ci.g.retractable || cj.g.retractable;
        ci.g.brake = ci.g.brake || cj.g.brake;
        ci.n += cj.n;
        cands.erase(cands.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    const double weight_n = wsum * lb_kg * g0;
    const double share = cands.empty() ? 0 : weight_n / static_cast<double>(cands.size());
    for (std::size_t k = 0; k < cands.size(); ++k) {
        const YasimGear& g = cands[k].g;
        fgmodel::FdmContact c;
        c.name = "gear " + std::to_string(k);
        c.location = to_jsb(g.position);
        double spring = g.spring * 3 * share / g.compression;
        c.spring_coeff = spring / 14.5939;
        c.damping_coeff = g.damp * std::sqrt(share / g0 * spring) / 14.5939;
        c.max_steer = g.steer_max;
        c.is_bogey = true;
        c.has_brake = g.brake;
        c.retractable = g.retractable;
        m.contacts.push_back(std::move(c));
    }
    for (const YasimGear& g : a.gears)
        if (!is_wheel(g)) {
            fgmodel::FdmContact c;
            c.name = "structure";
            c.location = to_jsb(g.position);
            m.contacts.push_back(std::move(c));
        }
}

}  // namespace

JsbExpr force_function(std::string_view coefficient) {
    return product(list(JsbExpr::prop("aero/qbar-psf"), JsbExpr::prop("metrics/Sw-sqft"),
                        JsbExpr::prop(std::string(coefficient))));
}

std::vector<std::array<double, 4>> surface_stations(const YasimSurface& s) {
    const double sn = std::sin(s.sweep * deg), cs = std::cos(s.sweep * deg);
    const double sd = std::sin(s.dihedral * deg), cd = std::cos(s.dihedral * deg);
    const double m = mult(s);
    const double total = m * 4 * s.chord * (1 + s.taper) / 2;
    std::vector<std::array<double, 4>> out;
    for (double f : {0.125, 0.375, 0.625, 0.875}) {
        double u = s.length * f;
        double x = s.position[0] - u * sn;
        double y = s.position[1] + u * cs * cd;
        double z = s.position[2] + u * cs * sd;
        double w = s.chord * (1 - (1 - s.taper) * f) / total;
        out.push_back({x, y, z, w});
        if (s.mirrored) out.push_back({x, -y, z, w});
    }
    return out;
}

double isa_density(double alt_ft) {
    double h = std::clamp(alt_ft * 0.3048, -500.0, 30000.0);
    if (h < 11000) return 1.225 * std::pow(1 - 2.25577e-5 * h, 4.25588);
    return 0.36392 * std::exp((h - 11000) / -6341.6);
}

namespace {

// A solve condition's air density (kg/m3), true airspeed (m/s) and the weight flown there (N).
struct ConditionAir {
    double rho, v, weight;
};
ConditionAir condition_air(const YasimCondition& c, double tank_total, double empty_mass) {
    double solve = 0;
    for (const SolveWeight& w : c.solve_weights) solve += w.weight;
    return {isa_density(c.alt), c.speed * kt, (c.fuel * tank_total + empty_mass + solve) * lb_kg * g0};
}

}  // namespace

std::expected<fgmodel::FdmModel, std::string> solve(const YasimAirplane& a, std::string_view name) {
    const auto no_wing = std::unexpected(std::string("its file gives no wing"));
    if (!a.wing) return no_wing;
    const YasimSurface& wing = *a.wing;

    std::vector<const YasimSurface*> lifting{&wing};
    const double wing_p = planform_area(wing);
    for (const YasimSurface& s : a.mstabs)
        if (planform_area(s) >= 0.33 * wing_p) lifting.push_back(&s);

    double S = 0, b = 0, rm = 0;
    for (const YasimSurface* s : lifting) {
        double r = reference_area(*s);
        S += r;
        rm += r * mean_chord(*s);
        b = std::max(b, 2 * reach(*s));
    }
    if (!(S > 0.1) || !(b > 0.3)) return no_wing;
    const double cbar = rm / S;
    const double A = b * b / S;
    const double tan_sweep = std::tan(wing.sweep * deg);

    double tank_total = 0;
    for (const YasimTank& t : a.tanks) tank_total += t.capacity;

    double flap_sum = 0;
    for (const YasimSurface* s : lifting) {
        double l = s->taper, surf = 0;
        auto g = [l](double u) { return u - (1 - l) * u * u / 2; };
        for (const FlapSection& f : s->flaps) {
            double st = std::clamp(f.start, 0.0, 1.0), en = std::clamp(f.end, 0.0, 1.0);
            double q = (g(en) - g(st)) / ((1 + l) / 2);
            surf += std::max(q, 0.0) * std::max(f.lift - 1, 0.0);
        }
        flap_sum += surf * reference_area(*s);
    }
    const double F = flap_sum / S;

    // Approach: the lift the clean wing must give.
    const YasimCondition& ap = a.approach;
    const auto [rho_a, va, wa] = condition_air(ap, tank_total, a.empty_mass);
    const double cl_req = wa / (0.5 * rho_a * va * va * S);
    const double cl_clean = std::cos(ap.glide_angle * deg) * cl_req / (1 + ap.flaps * F);

    const double stall = wing.stall_aoa;
    const double alpha_e = ap.aoa + wing.incidence + std::min(0.5, std::max(wing.camber, 0.0)) * stall;
    double slope = alpha_e > 1.5 ? cl_clean / (alpha_e * deg)
                                 : 2 * std::numbers::pi * A /
                                       (2 + std::sqrt((tan_sweep * tan_sweep + 1) * A * A + 4));
    const double lift_slope = std::clamp(slope, 2.0, 6.5);
    const double cl0 = std::clamp(cl_clean - ap.aoa * deg * lift_slope, -0.3, 1.0);

    double alpha_s = std::clamp(stall - wing.incidence, 9.0, 30.0);
    double cl_max = alpha_s * deg * lift_slope + cl0;
    if (cl_max > 3) alpha_s = (3 - cl0) / lift_slope * rad_to_deg;
    else if (cl_max < 0.8) alpha_s = std::min((0.8 - cl0) / lift_slope * rad_to_deg, 30.0);
    cl_max = alpha_s * deg * lift_slope + cl0;
    const double width = std::clamp(wing.stall_width, 1.0, 15.0);
    const double peak = std::clamp(wing.stall_peak, 1.05, 3.0);
    const double cl_post = cl_max / peak;

    std::vector<double> angles;
    for (int i = 0; i <= 220; ++i) angles.push_back(-20 + 0.5 * i);
    angles.push_back(alpha_s);
    std::sort(angles.begin(), angles.end());
    std::vector<double> rows;
    for (double x : angles)
        if (rows.empty() || std::fabs(x - rows.back()) >= 1e-6) rows.push_back(x);
    std::vector<std::vector<double>> block;
    for (double al : rows) {
        double cl;
        if (al <= alpha_s) {
            cl = std::max(al, -alpha_s) * deg * lift_slope + cl0;
        } else if (al <= 45) {
            double t = std::min(1.0, (al - alpha_s) / width);
            cl = cl_max + (cl_post - cl_max) * t * t * (3 - 2 * t);
        } else {
            cl = std::max(0.0, (90 - al) / 45) * cl_post;
        }
        block.push_back({cl});
    }

    const double cl_a = std::min(std::max(cl_clean, 0.3), std::max(cl_max, 0.3));
    const double dcl_flap = F * cl_a;
    const double dcd_flap = 0.08 * dcl_flap;

    // Cruise: the drag the engines overcome, or the glide.
    const YasimCondition& cr = a.cruise;
    const auto [rho_c, vc, wc] = condition_air(cr, tank_total, a.empty_mass);
    const double qcs = 0.5 * rho_c * vc * vc * S;
    const double cl_c = wc / qcs;
    double thrust = 0;
    for (const YasimEngine& e : a.engines) {
        if (e.kind == YasimEngineKind::Jet) thrust += e.thrust * 4.44822 * cr.throttle.value_or(1.0) * rho_c / 1.225;
        else if (e.kind == YasimEngineKind::Propeller) thrust += e.cruise_power * 0.85 * 745.7 / std::max(vc, 10.0);
    }
    double drag;
    if (!a.engines.empty() && thrust > 0 && cr.glide_angle <= 0) drag = thrust;
    else drag = std::tan(std::clamp(cr.glide_angle, 1.0, 20.0) * deg) * wc;
    const double k = std::clamp(wing.idrag, 0.3, 3.0) / (A * 2.5132741228718345);
    const double cd0 = std::clamp(drag / qcs - k * cl_c * cl_c, 0.012, 0.12);
    bool retract = std::any_of(a.gears.begin(), a.gears.end(), [](const YasimGear& g) { return g.retractable; });
    const double dcd_gear = retract ? std::clamp(0.2 * cd0, 0.004, 0.025) : 0.0;

    fgmodel::FdmModel m;
    m.kind = "YASim";
    m.name = std::string(name);
    m.wing_area_sqft = S / 0.09290304;
    m.span_ft = b / 0.3048;
    m.chord_ft = cbar / 0.3048;
    mass_and_contacts(a, tank_total, m);

    JsbExpr table;
    table.kind = ExprKind::Table;
    table.table.inputs = {jsbsim::PropertyRef{"aero/alpha-deg", false}};
    table.table.row_breakpoints = rows;
    table.table.slabs.push_back(std::move(block));
    m.functions.push_back(
        {"aero/polar/cl",
         JsbExpr::node(ExprKind::Sum,
                       list(std::move(table),
                            product(list(JsbExpr::prop("fcs/flap-pos-norm"), JsbExpr::constant(dcl_flap)))))});
    m.functions.push_back(
        {"aero/polar/cd",
         JsbExpr::node(ExprKind::Sum,
                       list(JsbExpr::constant(cd0),
                            product(list(JsbExpr::constant(k), JsbExpr::prop("aero/polar/cl"),
                                         JsbExpr::prop("aero/polar/cl"))),
                            product(list(JsbExpr::prop("fcs/flap-pos-norm"), JsbExpr::constant(dcd_flap))),
                            product(list(JsbExpr::prop("gear/gear-pos-norm"), JsbExpr::constant(dcd_gear)))))});
    fgmodel::AeroAxis lift{fgmodel::AxisKind::Lift, {}};
    lift.functions.push_back({"aero/polar/lift", force_function("aero/polar/cl")});
    fgmodel::AeroAxis dragx{fgmodel::AxisKind::Drag, {}};
    dragx.functions.push_back({"aero/polar/drag", force_function("aero/polar/cd")});
    m.axes.push_back(std::move(lift));
    m.axes.push_back(std::move(dragx));
    jsbsim::prepare(m);
    return m;
}

ReadResult read_airplane(std::string_view text, std::string_view author, std::string_view description,
                         std::string_view name) {
    ReadResult out{std::unexpected(std::string()), {}};
    auto parsed = parse_airplane(text);
    if (!parsed) {
        out.model = std::unexpected(std::move(parsed.error()));
        return out;
    }
    out.engines = std::move(parsed->engines);
    out.model = solve(parsed->airplane, name);
    if (out.model) {
        out.model->author = fgmodel::collapse_whitespace(author);
        out.model->description = fgmodel::collapse_whitespace(description);
    }
    return out;
}

}  // namespace vz::yasim
