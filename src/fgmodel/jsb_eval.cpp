// Evaluation never fails: every variant has a result for missing operands, zero divisors
// and values outside a table.
#include "fgmodel/jsb_eval.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/num.h"

namespace vz::jsbsim {

double get_property(JsbProperties& props, std::string_view name) {
    auto it = props.values.find(name);
    if (it != props.values.end()) return it->second;
    if (props.missing.find(name) == props.missing.end()) props.missing.emplace(name);
    return 0.0;
}

void set_property(JsbProperties& props, std::string_view name, double value) {
    auto it = props.values.find(name);
    if (it != props.values.end()) it->second = value;
    else props.values.emplace(std::string(name), value);
}

namespace {

// The interpolation of one table dimension, over breakpoints and values given by index so
// that table rows and pairs of operands need no copies.
template <class X, class Y>
double interp(std::size_t n, X xs, Y ys, double x) {
    if (n == 0) return 0;
    if (n == 1 || x <= xs(0)) return ys(0);
    if (x >= xs(n - 1)) return ys(n - 1);
    std::size_t i = 0;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (xs(k) <= x && x <= xs(k + 1)) {
            i = k;
            break;
        }
    double d = xs(i + 1) - xs(i);
    if (!(d > 1e-12)) d = 1e-12;
    const double y0 = ys(i), y1 = ys(i + 1);
    return y0 + (y1 - y0) * ((x - xs(i)) / d);
}

}  // namespace

double interpolate_1d(std::span<const double> xs, std::span<const double> ys, double x) {
    return interp(std::min(xs.size(), ys.size()), [&](std::size_t i) { return xs[i]; },
                  [&](std::size_t i) { return ys[i]; }, x);
}

double interpolate_2d(std::span<const double> row_bps, std::span<const double> col_bps,
                      const std::vector<std::vector<double>>& block, double row_x, double col_x) {
    std::vector<double> per_row;
    per_row.reserve(block.size());
    for (const auto& row : block) {
        std::size_t m = std::min(row.size(), col_bps.size());
        per_row.push_back(interpolate_1d(col_bps.first(m), std::span<const double>(row).first(m), col_x));
    }
    return interpolate_1d(row_bps, per_row, row_x);
}

std::vector<double> first_column(const std::vector<std::vector<double>>& block) {
    std::vector<double> out;
    out.reserve(block.size());
    for (const auto& row : block) out.push_back(row.empty() ? 0.0 : row[0]);
    return out;
}

std::vector<double> slab_values(const JsbTable& t, double row_x, double col_x) {
    std::vector<double> out;
    out.reserve(t.slabs.size());
    for (std::size_t b = 0; b < t.slabs.size(); ++b)
        out.push_back(interpolate_2d(t.rows_of(b), t.columns_of(b), t.slabs[b], row_x, col_x));
    return out;
}

double table_input(std::span<const PropertyRef> inputs, std::size_t index, JsbProperties& props) {
    if (inputs.empty()) return 0;
    const PropertyRef& r = inputs[std::min(index, inputs.size() - 1)];
    double v = get_property(props, r.name);
    return r.negated ? -v : v;
}

namespace {

double eval_table(const JsbTable& t, JsbProperties& props) {
    if (t.inputs.empty() || t.slabs.empty()) return 0;
    double x0 = table_input(t.inputs, 0, props);
    if (t.inputs.size() == 1)
        return interpolate_1d(t.rows_of(0), first_column(t.slabs[0]), x0);
    double x1 = table_input(t.inputs, 1, props);
    if (t.inputs.size() == 2)
        return interpolate_2d(t.rows_of(0), t.columns_of(0), t.slabs[0], x0, x1);
    double x2 = table_input(t.inputs, 2, props);
    return interpolate_1d(t.table_breakpoints, slab_values(t, x0, x1), x2);
}

double sum_from(std::span<const double> v) {
    double s = -0.0;
    for (double x : v) s += x;
    return s;
}

double eval_call(CallOp op, std::span<const double> a) {
    double a0 = a.size() > 0 ? a[0] : 0.0;
    double a1 = a.size() > 1 ? a[1] : 0.0;
    switch (op) {
        case CallOp::Ln: return a0 > 0 ? std::log(a0) : 0.0;
        case CallOp::Log2: return a0 > 0 ? std::log2(a0) : 0.0;
        case CallOp::Log10: return a0 > 0 ? std::log10(a0) : 0.0;
        case CallOp::Exp: return std::exp(a0);
        case CallOp::Or:
            for (double x : a)
                if (x != 0.0) return 1.0;
            return 0.0;
        case CallOp::And:
            for (double x : a)
                if (x == 0.0) return 0.0;
            return 1.0;
        case CallOp::Not: return a0 == 0.0 ? 1.0 : 0.0;
        case CallOp::Avg: return a.empty() ? 0.0 : sum_from(a) / static_cast<double>(a.size());
        case CallOp::Mod:
        case CallOp::Fmod: return a1 == 0.0 ? 0.0 : std::fmod(a0, a1);
        case CallOp::Atan: return std::atan(a0);
        case CallOp::Asin: return std::isnan(a0) ? a0 : std::asin(std::clamp(a0, -1.0, 1.0));
        case CallOp::Acos: return std::isnan(a0) ? a0 : std::acos(std::clamp(a0, -1.0, 1.0));
        case CallOp::Atan2: return std::atan2(a0, a1);
        case CallOp::Ceil: return std::ceil(a0);
        case CallOp::Floor: return std::floor(a0);
        case CallOp::Sign: return a0 < 0 ? -1.0 : 1.0;
        case CallOp::Integer: return std::trunc(a0);
        case CallOp::Fraction: return a0 - std::trunc(a0);
        case CallOp::ToRadians: return a0 * 0.017453292519943295;
        case CallOp::ToDegrees: return a0 * 57.29577951308232;
        case CallOp::Switch: {
            // The case nearest the selector, as JSBSim picks it.
            double sel = a0 > 0 ? std::trunc(a0 + 0.5) : 0.0;
            auto idx = num::sat_cast<std::size_t>(sel);
            if (!a.empty() && idx < a.size() - 1) return a[idx + 1];
            return 0.0;
        }
        case CallOp::RoundMultiple:
            // To the nearest whole number, or to the nearest multiple of the second operand.
            if (a.size() < 2) return std::round(a0);
            return a1 == 0.0 ? a0 : std::round(a0 / a1) * a1;
        case CallOp::Interpolate1d: {
            if (a.size() < 3) return 0.0;
            // The pairs after the input, read in place.
            const std::span<const double> v = a.subspan(1);
            return interp(v.size() / 2, [&](std::size_t i) { return v[2 * i]; },
                          [&](std::size_t i) { return v[2 * i + 1]; }, a0);
        }
    }
    return 0.0;
}

// What an operator node gives for its evaluated operands.
double apply_operator(ExprKind kind, CompareOp cmp, CallOp call, std::span<const double> a) {
    const std::size_t n = a.size();
    switch (kind) {
        case ExprKind::Product: {
            double p = 1.0;
            for (double x : a) p *= x;
            return p;
        }
        case ExprKind::Sum: return sum_from(a);
        case ExprKind::Difference: return n == 0 ? 0.0 : a[0] - sum_from(a.subspan(1));
        case ExprKind::Quotient: {
            if (n == 0) return 0.0;
            double d = n > 1 ? a[1] : 1.0;
            return d == 0.0 ? 0.0 : a[0] / d;
        }
        case ExprKind::Pow: return n == 0 ? 0.0 : std::pow(a[0], n > 1 ? a[1] : 1.0);
        case ExprKind::Abs: return n ? std::fabs(a[0]) : 0.0;
        case ExprKind::Sin: return n ? std::sin(a[0]) : 0.0;
        case ExprKind::Cos: return n ? std::cos(a[0]) : 1.0;
        case ExprKind::Tan: return n ? std::tan(a[0]) : 0.0;
        case ExprKind::Sqrt: return n && a[0] > 0 ? std::sqrt(a[0]) : 0.0;
        case ExprKind::Min: {
            double m = std::numeric_limits<double>::infinity();
            for (double x : a)
                if (!std::isnan(x) && x < m) m = x;
            return m;
        }
        case ExprKind::Max: {
            double m = -std::numeric_limits<double>::infinity();
            for (double x : a)
                if (!std::isnan(x) && x > m) m = x;
            return m;
        }
        case ExprKind::Compare: {
            double x = n > 0 ? a[0] : 0.0, y = n > 1 ? a[1] : 0.0;
            bool r = false;
            switch (cmp) {
                case CompareOp::Lt: r = x < y; break;
                case CompareOp::Le: r = x <= y; break;
                case CompareOp::Gt: r = x > y; break;
                case CompareOp::Ge: r = x >= y; break;
                case CompareOp::Eq: r = x == y; break;
                case CompareOp::Nq: r = x != y; break;
            }
            return r ? 1.0 : 0.0;
        }
        case ExprKind::IfThen: {
            if (n == 0) return 0.0;
            if (a[0] != 0.0) return n > 1 ? a[1] : 0.0;
            return n > 2 ? a[2] : 0.0;
        }
        case ExprKind::Call: return eval_call(call, a);
        default: return 0.0;
    }
}

}  // namespace

double eval_function(const JsbExpr& e, JsbProperties& props) {
    switch (e.kind) {
        case ExprKind::Constant: return e.value;
        case ExprKind::Property: {
            double v = get_property(props, e.property.name);
            return e.property.negated ? -v : v;
        }
        case ExprKind::Table: return eval_table(e.table, props);
        default: break;
    }
    // Every operand is evaluated first, whether the result needs it or not, so that every
    // property the tree reads is read (and recorded when missing).
    double small[8];
    std::vector<double> big;
    std::span<double> a;
    if (e.operands.size() <= 8) {
        a = std::span<double>(small, e.operands.size());
    } else {
        big.resize(e.operands.size());
        a = big;
    }
    for (std::size_t i = 0; i < e.operands.size(); ++i) a[i] = eval_function(e.operands[i], props);
    return apply_operator(e.kind, e.compare, e.call, a);
}

namespace {

constexpr std::array<std::string_view, standard_input_count> input_names = {
    "velocities/vt-fps", "velocities/u-aero-fps", "velocities/v-aero-fps", "velocities/w-aero-fps",
    "velocities/mach", "velocities/p-aero-rad_sec", "velocities/q-aero-rad_sec", "velocities/r-aero-rad_sec",
    "velocities/p-rad_sec", "velocities/q-rad_sec", "velocities/r-rad_sec", "atmosphere/rho-slugs_ft3",
    "aero/qbar-psf", "aero/qbarUW-psf", "aero/alpha-rad", "aero/alpha-wing-rad", "aero/qbar-area",
    "aero/qbarUV-psf", "aero/alpha-deg", "aero/mag-alpha-rad", "aero/beta-rad", "aero/beta-deg",
    "aero/mag-beta-rad", "aero/mag-beta-deg", "aero/alphadot-rad_sec", "aero/betadot-rad_sec", "aero/bi2vel",
    "aero/ci2vel", "aero/h_b-mac-ft", "aero/h_b-cg-ft", "aero/stall-hyst-norm", "fcs/flap-pos-deg",
    "fcs/flap-pos-norm", "fcs/elevator-pos-rad", "fcs/elevator-pos-deg", "fcs/mag-elevator-pos-rad",
    "fcs/left-aileron-pos-rad", "fcs/right-aileron-pos-rad", "fcs/aileron-pos-rad", "fcs/effective-aileron-pos",
    "fcs/rudder-pos-rad", "fcs/rudder-pos-deg", "fcs/speedbrake-pos-norm", "fcs/spoiler-pos-norm",
    "gear/gear-pos-norm", "propulsion/engine/prop-induced-velocity_fps",
    // Inputs that models read as often as the ones above; left unset they read 0 and silently
    // take terms (Reynolds number, tail volumes, flap command) out of the coefficients.
    "aero/Re", "fcs/flap-cmd-norm", "velocities/vc-kts", "velocities/ve-kts", "inertia/weight-lbs",
    "inertia/mass-slugs", "metrics/Sh-sqft", "metrics/lh-ft", "metrics/Sv-sqft", "metrics/lv-ft",
    "metrics/vbarh-norm", "metrics/vbarv-norm",
    // The wing's own angle (the fuselage's plus the incidence), the height the density stands
    // for, and the body velocities (no wind: those of the air).
    "aero/alpha-wing-deg", "atmosphere/density-altitude", "velocities/u-fps", "velocities/v-fps", "velocities/w-fps"};

// The names the fit checks' condition writes after the flight condition.
constexpr std::array<std::string_view, 6> ground_names = {"gear/gear-pos-norm", "gear/gear-cmd-norm", "aero/h_b-mac-ft",
                                                          "aero/h_b-cg-ft",     "position/h-agl-ft",  "position/h-sl-ft"};

// Dynamic viscosity of air at the standard sea-level temperature (Sutherland), slug/(ft s).
constexpr double sea_level_viscosity = 3.737e-7;
constexpr double sea_level_sound_fps = 1116.4;
constexpr double sea_level_density = 0.002377;  // slug/ft^3
constexpr double sea_level_rankine = 518.67;
constexpr double sutherland_rankine = 198.72;
constexpr double tropopause_ft = 36089.24, tropopause_rankine = 389.97;

double ratio(double a, double b) { return b != 0 ? a / b : 0.0; }

// The standard atmosphere where it has this density: the height (ft) and the temperature
// (degrees Rankine). In the troposphere the density ratio is (T / T0)^4.25611; above it the
// temperature stays and the density falls by e every 20806 ft.
struct AirAtDensity {
    double height_ft, rankine;
};
AirAtDensity air_at_density(double density) {
    const double sigma = std::max(density / sea_level_density, 1e-6);
    const double t_ratio = std::pow(sigma, 1 / 4.25611);
    const double tropo = sea_level_rankine / 0.00356616 * (1 - t_ratio);
    if (tropo <= tropopause_ft) return {tropo, sea_level_rankine * t_ratio};
    const double sigma_tropopause = std::pow(tropopause_rankine / sea_level_rankine, 4.25611);
    return {tropopause_ft + 20805.8 * std::log(sigma_tropopause / sigma), tropopause_rankine};
}

}  // namespace

std::array<std::string_view, standard_input_count> standard_input_names() { return input_names; }

void standard_input_values(const fgmodel::FdmModel& m, const FlightCondition& c,
                           std::array<double, standard_input_count>& o) {
    const double v = c.airspeed_kt * 1.68781;
    const double alpha = c.alpha_deg * 0.017453292519943295;
    const double qbar = 0.5 * c.density * v * v;
    const double p = c.p, q = c.q, r = c.r, aileron = c.aileron_rad;
    const double flap_norm = c.flap_full_deg > 0 ? c.flap_deg / c.flap_full_deg : 0.0;
    const double eas_kt = c.airspeed_kt * std::sqrt(std::max(c.density, 0.0) / sea_level_density);
    const double weight = fgmodel::flight_mass_lb(m);
    const double alpha_wing = alpha + m.wing_incidence_rad;
    // The speed of sound and the viscosity at the temperature of the height the density gives.
    const AirAtDensity air = air_at_density(c.density);
    const double t_ratio = air.rankine / sea_level_rankine;
    const double sound = sea_level_sound_fps * std::sqrt(t_ratio);
    const double viscosity = sea_level_viscosity * t_ratio * std::sqrt(t_ratio) *
                             (sea_level_rankine + sutherland_rankine) / (air.rankine + sutherland_rankine);
    const double u = v * std::cos(alpha), w = v * std::sin(alpha);
    o = {v, u, 0, w, v / sound, p, q, r, p, q, r, c.density, qbar, qbar, alpha,
         alpha_wing, qbar * m.wing_area_sqft, qbar, c.alpha_deg, std::fabs(alpha), 0, 0, 0, 0, 0, 0,
         m.span_ft / (2 * std::max(v, 1.0)), m.chord_ft / (2 * std::max(v, 1.0)), 10, 10, 0, c.flap_deg, flap_norm,
         0, 0, 0, aileron, -aileron, aileron, aileron, 0, 0, 0, 0, 1, 0,
         v * m.chord_ft * c.density / viscosity, flap_norm, eas_kt, eas_kt, weight, weight / 32.174049,
         m.htail_area_sqft, m.htail_arm_ft, m.vtail_area_sqft, m.vtail_arm_ft,
         ratio(m.htail_area_sqft * m.htail_arm_ft, m.wing_area_sqft * m.chord_ft),
         ratio(m.vtail_area_sqft * m.vtail_arm_ft, m.wing_area_sqft * m.span_ft),
         alpha_wing * 57.29577951308232, air.height_ft, u, 0, w};
}

std::vector<ModelInput> model_inputs(const fgmodel::FdmModel& m) {
    std::vector<ModelInput> out;
    // A retractable unit is where the gear is; a fixed one is always down.
    for (std::size_t i = 0; i < m.contacts.size(); ++i)
        out.push_back({fmt::format("gear/unit[{}]/pos-norm", i), 1.0, m.contacts[i].retractable});
    for (std::size_t i = 0; i < m.pointmass_weights_lb.size(); ++i)
        out.push_back({fmt::format("inertia/pointmass-weight-lbs[{}]", i), m.pointmass_weights_lb[i], false});
    if (m.cg) {
        const char* axes[3] = {"inertia/cg-x-in", "inertia/cg-y-in", "inertia/cg-z-in"};
        for (std::size_t i = 0; i < 3; ++i) out.push_back({axes[i], (*m.cg)[i] * 12, false});
    }
    return out;
}

namespace {

std::array<double, 6> ground_values(double gear) { return {gear, gear, 1000, 1000, 5000, 5000}; }

using fgmodel::AxisKind;

bool body_axis(AxisKind k) { return static_cast<int>(k) >= static_cast<int>(AxisKind::X); }

// Axes whose forces give lift: these run before the others, which may read aero/cl-squared.
bool gives_lift(AxisKind k) {
    return k == AxisKind::Lift || k == AxisKind::X || k == AxisKind::Z || k == AxisKind::Axial ||
           k == AxisKind::Normal;
}

// An axis total into the six sums; a body force is turned into lift and drag by the angle of
// attack (no sideslip), with x forward and z down.
void add_axis_total(std::array<double, 6>& sums, AxisKind k, double total, double alpha) {
    if (!body_axis(k)) {
        sums[static_cast<std::size_t>(k)] += total;
        return;
    }
    double fx = 0, fz = 0;
    switch (k) {
        case AxisKind::X: fx = total; break;
        case AxisKind::Axial: fx = -total; break;
        case AxisKind::Z: fz = total; break;
        case AxisKind::Normal: fz = -total; break;
        default: sums[2] += total; return;  // Y is the side force
    }
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    sums[0] += fx * sa - fz * ca;
    sums[1] += -fx * ca - fz * sa;
}

}  // namespace

JsbProperties set_flight_condition(const fgmodel::FdmModel& m, double airspeed_kt, double alpha_deg,
                                   double density, double p, double q, double r, double flap_deg,
                                   double flap_full_deg, double aileron) {
    JsbProperties props;
    for (const auto& [name, value] : m.property_defaults) set_property(props, name, value);
    FlightCondition c{airspeed_kt, alpha_deg, density, p, q, r, flap_deg, flap_full_deg, aileron, std::nullopt};
    std::array<double, standard_input_count> values;
    standard_input_values(m, c, values);
    for (std::size_t i = 0; i < standard_input_count; ++i) set_property(props, input_names[i], values[i]);
    for (const ModelInput& in : model_inputs(m)) set_property(props, in.name, in.value);
    return props;
}

std::array<double, 6> sum_axes(const fgmodel::FdmModel& m, JsbProperties& props) {
    set_property(props, "metrics/Sw-sqft", m.wing_area_sqft);
    set_property(props, "metrics/bw-ft", m.span_ft);
    set_property(props, "metrics/cbarw-ft", m.chord_ft);
    // Induced drag reads the square of the lift coefficient: the lift axes run first, and the
    // other axes see the lift they gave.
    set_property(props, "aero/cl-squared", 0);
    for (const JsbFunction& f : m.functions) set_property(props, f.name, eval_function(f.expr, props));
    std::array<double, 6> sums{};
    auto run_axis = [&](const fgmodel::AeroAxis& axis) {
        double total = 0;
        for (const JsbFunction& f : axis.functions) {
            double v = eval_function(f.expr, props);
            set_property(props, f.name, v);
            total += v;
        }
        add_axis_total(sums, axis.kind, total, body_axis(axis.kind) ? get_property(props, "aero/alpha-rad") : 0.0);
    };
    for (const fgmodel::AeroAxis& axis : m.axes)
        if (gives_lift(axis.kind)) run_axis(axis);
    double x = get_property(props, "aero/qbar-psf") * m.wing_area_sqft;
    if (std::fabs(x) < 1e-9) x = 1;
    set_property(props, "aero/cl-squared", (sums[0] / x) * (sums[0] / x));
    for (const fgmodel::AeroAxis& axis : m.axes)
        if (!gives_lift(axis.kind)) run_axis(axis);
    return sums;
}

std::array<double, 6> aero_coefficients(const fgmodel::FdmModel& m, JsbProperties& props) {
    auto s = sum_axes(m, props);
    double x = get_property(props, "aero/qbar-psf") * m.wing_area_sqft;
    if (std::fabs(x) < 1e-9) x = 1;
    return {s[0] / x, s[1] / x, s[2] / x, s[3] / (x * m.span_ft), s[4] / (x * m.chord_ft),
            s[5] / (x * m.span_ft)};
}

std::array<double, 6> coefficients_at_mapped(const CoefficientContext& ctx, double alpha_deg, double flap_deg,
                                             double gear_pos) {
    JsbProperties props = set_flight_condition(*ctx.model, ctx.airspeed_kt, alpha_deg, ctx.density, 0, 0,
                                               0, flap_deg, ctx.flap_full_deg, 0);
    const auto g = ground_values(gear_pos);
    for (std::size_t i = 0; i < g.size(); ++i) set_property(props, ground_names[i], g[i]);
    for (const ModelInput& in : model_inputs(*ctx.model))
        if (in.follows_gear) set_property(props, in.name, gear_pos);
    return aero_coefficients(*ctx.model, props);
}

// ---- The resolved program ----

std::uint32_t AeroProgram::slot_of(std::string_view name) {
    auto it = slots_.find(name);
    if (it != slots_.end()) return it->second;
    const auto slot = static_cast<std::uint32_t>(names_.size());
    slots_.emplace(std::string(name), slot);
    names_.emplace_back(name);
    init_values_.push_back(0);
    init_set_.push_back(0);
    return slot;
}

void AeroProgram::emit(const JsbExpr& e, int depth) {
    Op op;
    op.kind = e.kind;
    switch (e.kind) {
        case ExprKind::Constant: op.value = e.value; break;
        case ExprKind::Property:
            op.arg = slot_of(e.property.name);
            op.negated = e.property.negated;
            break;
        case ExprKind::Table: {
            const JsbTable& t = e.table;
            Table c;
            c.dims = static_cast<std::uint32_t>(std::min<std::size_t>(t.inputs.size(), 3));
            for (std::uint32_t i = 0; i < c.dims; ++i) {
                c.inputs[i] = slot_of(t.inputs[i].name);
                c.negated[i] = t.inputs[i].negated;
            }
            auto put = [&](const std::vector<double>& v, std::uint32_t& at, std::uint32_t& n) {
                at = static_cast<std::uint32_t>(data_.size());
                n = static_cast<std::uint32_t>(v.size());
                data_.insert(data_.end(), v.begin(), v.end());
            };
            put(t.table_breakpoints, c.tbps_at, c.tbps);
            for (std::size_t b = 0; b < t.slabs.size(); ++b) {
                Table::Block k;
                k.first_row = static_cast<std::uint32_t>(c.row_refs.size());
                k.rows = static_cast<std::uint32_t>(t.slabs[b].size());
                put(t.rows_of(b), k.rows_at, k.row_bps);
                put(t.columns_of(b), k.cols_at, k.col_bps);
                for (const auto& row : t.slabs[b]) {
                    std::uint32_t at = 0, n = 0;
                    put(row, at, n);
                    c.row_refs.emplace_back(at, n);
                }
                c.blocks.push_back(k);
            }
            op.arg = static_cast<std::uint32_t>(tables_.size());
            tables_.push_back(std::move(c));
            break;
        }
        default:
            for (const JsbExpr& o : e.operands) emit(o, depth + 1);
            op.count = static_cast<std::uint32_t>(e.operands.size());
            op.sub = e.kind == ExprKind::Compare ? static_cast<std::uint8_t>(e.compare)
                                                 : static_cast<std::uint8_t>(e.call);
            break;
    }
    ops_.push_back(op);
}

AeroProgram::Code AeroProgram::compile(const JsbFunction& f) {
    Code c;
    c.begin = static_cast<std::uint32_t>(ops_.size());
    emit(f.expr, 0);
    c.end = static_cast<std::uint32_t>(ops_.size());
    c.target = slot_of(f.name);
    // The deepest the value stack gets in this function.
    std::size_t depth = 0, deepest = 1;
    for (std::uint32_t i = c.begin; i < c.end; ++i) {
        const Op& op = ops_[i];
        if (op.kind == ExprKind::Constant || op.kind == ExprKind::Property || op.kind == ExprKind::Table) ++depth;
        else depth = depth - op.count + 1;
        deepest = std::max(deepest, depth);
    }
    stack_size_ = std::max(stack_size_, deepest);
    return c;
}

AeroProgram::AeroProgram(const fgmodel::FdmModel& m) {
    wing_area_ = m.wing_area_sqft, span_ = m.span_ft, chord_ = m.chord_ft;
    for (std::size_t i = 0; i < standard_input_count; ++i) standard_slots_[i] = slot_of(input_names[i]);
    for (std::size_t i = 0; i < ground_names.size(); ++i) ground_slots_[i] = slot_of(ground_names[i]);
    sw_ = slot_of("metrics/Sw-sqft"), bw_ = slot_of("metrics/bw-ft"), cbarw_ = slot_of("metrics/cbarw-ft");
    qbar_ = slot_of("aero/qbar-psf"), cl_squared_ = slot_of("aero/cl-squared");
    alpha_ = slot_of("aero/alpha-rad");
    for (const auto& [name, value] : m.property_defaults) {
        const std::uint32_t s = slot_of(name);
        init_values_[s] = value;
        init_set_[s] = 1;
    }
    for (const ModelInput& in : model_inputs(m)) model_inputs_.push_back({slot_of(in.name), in.value, in.follows_gear});
    for (const JsbFunction& f : m.functions) functions_.push_back(compile(f));
    for (int lift = 1; lift >= 0; --lift)
        for (const fgmodel::AeroAxis& axis : m.axes) {
            if (gives_lift(axis.kind) != (lift == 1)) continue;
            Axis a{axis.kind, static_cast<std::uint32_t>(axis_code_.size()), 0};
            for (const JsbFunction& f : axis.functions) axis_code_.push_back(compile(f));
            a.end = static_cast<std::uint32_t>(axis_code_.size());
            axes_.push_back(a);
            if (lift == 1) ++lift_axes_;
        }
    dims_.wing_area_sqft = m.wing_area_sqft, dims_.span_ft = m.span_ft, dims_.chord_ft = m.chord_ft;
    dims_.wing_incidence_rad = m.wing_incidence_rad;
    dims_.htail_area_sqft = m.htail_area_sqft, dims_.htail_arm_ft = m.htail_arm_ft;
    dims_.vtail_area_sqft = m.vtail_area_sqft, dims_.vtail_arm_ft = m.vtail_arm_ft;
    dims_.total_lb = m.total_lb, dims_.empty_lb = m.empty_lb, dims_.pointmass_lb = m.pointmass_lb;
    dims_.fuel_capacity_lb = m.fuel_capacity_lb;
}

AeroProgram::Scratch AeroProgram::make_scratch() const {
    Scratch s;
    s.values = init_values_;
    s.set = init_set_;
    s.missing.assign(names_.size(), 0);
    s.stack.assign(stack_size_, 0.0);
    return s;
}

double AeroProgram::read(std::uint32_t slot, Scratch& s) const {
    if (s.set[slot]) return s.values[slot];
    s.missing[slot] = 1;
    return 0.0;
}

double AeroProgram::eval_table(const Table& t, Scratch& s) const {
    if (t.dims == 0 || t.blocks.empty()) return 0;
    auto input = [&](std::uint32_t i) {
        i = std::min(i, t.dims - 1);
        const double v = read(t.inputs[i], s);
        return t.negated[i] ? -v : v;
    };
    const double* d = data_.data();
    const double x0 = input(0);
    if (t.dims == 1) {
        const Table::Block& k = t.blocks[0];
        return interp(std::min(k.row_bps, k.rows), [&](std::size_t i) { return d[k.rows_at + i]; },
                      [&](std::size_t i) {
                          const auto [at, len] = t.row_refs[k.first_row + i];
                          return len == 0 ? 0.0 : d[at];
                      },
                      x0);
    }
    const double x1 = input(1);
    // A block at (x0, x1): only the rows the interpolation reaches are interpolated along
    // their columns, each as the whole-table interpolation would.
    auto block_value = [&](const Table::Block& k) {
        auto along = [&](std::size_t row) {
            const auto [at, len] = t.row_refs[k.first_row + row];
            return interp(std::min(len, k.col_bps), [&](std::size_t i) { return d[k.cols_at + i]; },
                          [&](std::size_t i) { return d[at + i]; }, x1);
        };
        return interp(std::min(k.row_bps, k.rows), [&](std::size_t i) { return d[k.rows_at + i]; }, along, x0);
    };
    if (t.dims == 2) return block_value(t.blocks[0]);
    const double x2 = input(2);
    return interp(std::min<std::size_t>(t.tbps, t.blocks.size()), [&](std::size_t i) { return d[t.tbps_at + i]; },
                  [&](std::size_t i) { return block_value(t.blocks[i]); }, x2);
}

double AeroProgram::run(const Code& c, Scratch& s) const {
    double* base = s.stack.data();
    double* sp = base;
    for (std::uint32_t i = c.begin; i < c.end; ++i) {
        const Op& op = ops_[i];
        switch (op.kind) {
            case ExprKind::Constant: *sp++ = op.value; break;
            case ExprKind::Property: {
                const double v = read(op.arg, s);
                *sp++ = op.negated ? -v : v;
                break;
            }
            case ExprKind::Table: *sp++ = eval_table(tables_[op.arg], s); break;
            default: {
                double* a = sp - op.count;
                const double r = apply_operator(op.kind, static_cast<CompareOp>(op.sub), static_cast<CallOp>(op.sub),
                                                std::span<const double>(a, op.count));
                sp = a;
                *sp++ = r;
                break;
            }
        }
    }
    return sp > base ? sp[-1] : 0.0;
}

void AeroProgram::evaluate(const FlightCondition& c, Scratch& s, std::array<double, 6>& sums) const {
    std::copy(init_values_.begin(), init_values_.end(), s.values.begin());
    std::copy(init_set_.begin(), init_set_.end(), s.set.begin());
    auto write = [&](std::uint32_t slot, double v) {
        s.values[slot] = v;
        s.set[slot] = 1;
    };
    std::array<double, standard_input_count> in;
    standard_input_values(dims_, c, in);
    for (std::size_t i = 0; i < standard_input_count; ++i) write(standard_slots_[i], in[i]);
    if (c.out_of_ground_effect_gear) {
        const auto g = ground_values(*c.out_of_ground_effect_gear);
        for (std::size_t i = 0; i < g.size(); ++i) write(ground_slots_[i], g[i]);
    }
    const double gear = c.out_of_ground_effect_gear.value_or(1.0);
    for (const SlotInput& in : model_inputs_) write(in.slot, in.follows_gear ? gear : in.value);
    write(sw_, wing_area_);
    write(bw_, span_);
    write(cbarw_, chord_);
    write(cl_squared_, 0);
    for (const Code& f : functions_) write(f.target, run(f, s));
    sums = {};
    auto run_axis = [&](const Axis& a) {
        double total = 0;
        for (std::uint32_t k = a.begin; k < a.end; ++k) {
            const double v = run(axis_code_[k], s);
            write(axis_code_[k].target, v);
            if (!std::isfinite(v) && s.nonfinite == no_slot) s.nonfinite = axis_code_[k].target;
            total += v;
        }
        add_axis_total(sums, a.kind, total, body_axis(a.kind) ? read(alpha_, s) : 0.0);
    };
    std::size_t i = 0;
    for (; i < lift_axes_; ++i) run_axis(axes_[i]);
    double x = read(qbar_, s) * wing_area_;
    if (std::fabs(x) < 1e-9) x = 1;
    write(cl_squared_, (sums[0] / x) * (sums[0] / x));
    for (; i < axes_.size(); ++i) run_axis(axes_[i]);
}


std::array<double, 6> AeroProgram::sums(const FlightCondition& c, Scratch& s) const {
    std::array<double, 6> out{};
    evaluate(c, s, out);
    return out;
}

std::array<double, 6> AeroProgram::coefficients(const FlightCondition& c, Scratch& s) const {
    std::array<double, 6> m{};
    evaluate(c, s, m);
    double x = read(qbar_, s) * wing_area_;
    if (std::fabs(x) < 1e-9) x = 1;
    return {m[0] / x, m[1] / x, m[2] / x, m[3] / (x * span_), m[4] / (x * chord_), m[5] / (x * span_)};
}

std::vector<std::string> AeroProgram::missing_names(const Scratch& s) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names_.size() && i < s.missing.size(); ++i)
        if (s.missing[i]) out.push_back(names_[i]);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> AeroProgram::nonfinite_function(const Scratch& s) const {
    if (s.nonfinite == no_slot || s.nonfinite >= names_.size()) return std::nullopt;
    return names_[s.nonfinite];
}

std::optional<double> AeroProgram::value(const Scratch& s, std::string_view name) const {
    auto it = slots_.find(name);
    if (it == slots_.end() || !s.set[it->second]) return std::nullopt;
    return s.values[it->second];
}

void prepare(fgmodel::FdmModel& model) {
    model.program.reset();
    model.program = std::make_shared<const AeroProgram>(model);
}

std::array<double, 6> coefficients_at(const CoefficientContext& ctx, double alpha_deg, double flap_deg,
                                      double gear_pos) {
    if (!ctx.program) ctx.program = ctx.model->program ? ctx.model->program : std::make_shared<const AeroProgram>(*ctx.model);
    if (!ctx.scratch) ctx.scratch = ctx.program->make_scratch();
    FlightCondition c{ctx.airspeed_kt, alpha_deg, ctx.density, 0, 0, 0, flap_deg, ctx.flap_full_deg, 0, gear_pos};
    return ctx.program->coefficients(c, *ctx.scratch);
}

}  // namespace vz::jsbsim
