// Evaluation never fails: every variant has a result for missing operands, zero divisors
// and values outside a table.
#include "fgmodel/jsb_eval.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

double interpolate_1d(std::span<const double> xs, std::span<const double> ys, double x) {
    std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return 0;
    if (n == 1 || x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    std::size_t i = 0;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (xs[k] <= x && x <= xs[k + 1]) {
            i = k;
            break;
        }
    double d = xs[i + 1] - xs[i];
    if (!(d > 1e-12)) d = 1e-12;
    return ys[i] + (ys[i + 1] - ys[i]) * ((x - xs[i]) / d);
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
    for (const auto& block : t.slabs)
        out.push_back(interpolate_2d(t.row_breakpoints, t.column_breakpoints, block, row_x, col_x));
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
        return interpolate_1d(t.row_breakpoints, first_column(t.slabs[0]), x0);
    double x1 = table_input(t.inputs, 1, props);
    if (t.inputs.size() == 2)
        return interpolate_2d(t.row_breakpoints, t.column_breakpoints, t.slabs[0], x0, x1);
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
            double sel = a0 > 0 ? std::trunc(a0) : 0.0;
            auto idx = num::sat_cast<std::size_t>(sel);
            if (!a.empty() && idx < a.size() - 1) return a[idx + 1];
            return 0.0;
        }
        case CallOp::Interpolate1d: {
            if (a.size() < 3) return 0.0;
            auto [xs, ys] = split_pairs(a.subspan(1));
            return interpolate_1d(xs, ys, a0);
        }
    }
    return 0.0;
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
    const std::size_t n = a.size();
    switch (e.kind) {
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
            switch (e.compare) {
                case CompareOp::Lt: r = x < y; break;
                case CompareOp::Le: r = x <= y; break;
                case CompareOp::Gt: r = x > y; break;
                case CompareOp::Ge: r = x >= y; break;
                case CompareOp::Eq: r = x == y; break;
                case CompareOp::Nt: r = x != y; break;
            }
            return r ? 1.0 : 0.0;
        }
        case ExprKind::IfThen: {
            if (n == 0) return 0.0;
            if (a[0] != 0.0) return n > 1 ? a[1] : 0.0;
            return n > 2 ? a[2] : 0.0;
        }
        case ExprKind::Call: return eval_call(e.call, a);
        default: return 0.0;
    }
}

JsbProperties set_flight_condition(const fgmodel::FdmModel& m, double airspeed_kt, double alpha_deg,
                                   double density, double p, double q, double r, double flap_deg,
                                   double flap_full_deg, double aileron) {
    JsbProperties props;
    for (const auto& [name, value] : m.property_defaults) set_property(props, name, value);
    const double v = airspeed_kt * 1.68781;
    const double alpha = alpha_deg * 0.017453292519943295;
    const double qbar = 0.5 * density * v * v;
    auto set = [&](std::string_view name, double value) { set_property(props, name, value); };
    set("velocities/vt-fps", v);
    set("velocities/u-aero-fps", v * std::cos(alpha));
    set("velocities/v-aero-fps", 0);
    set("velocities/w-aero-fps", v * std::sin(alpha));
    set("velocities/mach", v / 1116.4);
    set("velocities/p-aero-rad_sec", p);
    set("velocities/q-aero-rad_sec", q);
    set("velocities/r-aero-rad_sec", r);
    set("velocities/p-rad_sec", p);
    set("velocities/q-rad_sec", q);
    set("velocities/r-rad_sec", r);
    set("atmosphere/rho-slugs_ft3", density);
    set("aero/qbar-psf", qbar);
    set("aero/qbarUW-psf", qbar);
    set("aero/alpha-rad", alpha);
    set("aero/alpha-wing-rad", alpha);
    set("aero/qbar-area", qbar * m.wing_area_sqft);
    set("aero/qbarUV-psf", qbar);
    set("aero/alpha-deg", alpha_deg);
    set("aero/mag-alpha-rad", std::fabs(alpha));
    for (std::string_view n : {"aero/beta-rad", "aero/beta-deg", "aero/mag-beta-rad", "aero/mag-beta-deg",
                               "aero/alphadot-rad_sec", "aero/betadot-rad_sec"})
        set(n, 0);
    set("aero/bi2vel", m.span_ft / (2 * std::max(v, 1.0)));
    set("aero/ci2vel", m.chord_ft / (2 * std::max(v, 1.0)));
    set("aero/h_b-mac-ft", 10);
    set("aero/h_b-cg-ft", 10);
    set("aero/stall-hyst-norm", 0);
    set("fcs/flap-pos-deg", flap_deg);
    set("fcs/flap-pos-norm", flap_full_deg > 0 ? flap_deg / flap_full_deg : 0.0);
    set("fcs/elevator-pos-rad", 0);
    set("fcs/elevator-pos-deg", 0);
    set("fcs/mag-elevator-pos-rad", 0);
    set("fcs/left-aileron-pos-rad", aileron);
    set("fcs/right-aileron-pos-rad", -aileron);
    set("fcs/aileron-pos-rad", aileron);
    set("fcs/effective-aileron-pos", aileron);
    for (std::string_view n : {"fcs/rudder-pos-rad", "fcs/rudder-pos-deg", "fcs/speedbrake-pos-norm",
                               "fcs/spoiler-pos-norm"})
        set(n, 0);
    set("gear/gear-pos-norm", 1);
    set("propulsion/engine/prop-induced-velocity_fps", 0);
    return props;
}

std::array<double, 6> sum_axes(const fgmodel::FdmModel& m, JsbProperties& props) {
    set_property(props, "metrics/Sw-sqft", m.wing_area_sqft);
    set_property(props, "metrics/bw-ft", m.span_ft);
    set_property(props, "metrics/cbarw-ft", m.chord_ft);
    for (const JsbFunction& f : m.functions) set_property(props, f.name, eval_function(f.expr, props));
    std::array<double, 6> sums{};
    for (const fgmodel::AeroAxis& axis : m.axes) {
        double total = 0;
        for (const JsbFunction& f : axis.functions) {
            double v = eval_function(f.expr, props);
            set_property(props, f.name, v);
            total += v;
        }
        sums[static_cast<std::size_t>(axis.kind)] += total;
    }
    return sums;
}

std::array<double, 6> aero_coefficients(const fgmodel::FdmModel& m, JsbProperties& props) {
    auto s = sum_axes(m, props);
    double x = get_property(props, "aero/qbar-psf") * m.wing_area_sqft;
    if (std::fabs(x) < 1e-9) x = 1;
    return {s[0] / x, s[1] / x, s[2] / x, s[3] / (x * m.span_ft), s[4] / (x * m.chord_ft),
            s[5] / (x * m.span_ft)};
}

std::array<double, 6> coefficients_at(const CoefficientContext& ctx, double alpha_deg, double flap_deg,
                                      double gear_pos) {
    JsbProperties props = set_flight_condition(*ctx.model, ctx.airspeed_kt, alpha_deg, ctx.density, 0, 0,
                                               0, flap_deg, ctx.flap_full_deg, 0);
    set_property(props, "gear/gear-pos-norm", gear_pos);
    set_property(props, "gear/gear-cmd-norm", gear_pos);
    set_property(props, "aero/h_b-mac-ft", 1000);
    set_property(props, "aero/h_b-cg-ft", 1000);
    set_property(props, "position/h-agl-ft", 5000);
    set_property(props, "position/h-sl-ft", 5000);
    return aero_coefficients(*ctx.model, props);
}

}  // namespace vz::jsbsim
