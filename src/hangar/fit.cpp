#include "hangar/fit.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.h"
#include "fgmodel/jsb_eval.h"

namespace vz::hangar {

namespace {

constexpr double deg = std::numbers::pi / 180.0;

// Least-squares slope and intercept; a slope of 0 when the xs do not spread.
std::pair<double, double> line_fit(std::span<const double> x, std::span<const double> y) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= double(x.size()), my /= double(x.size());
    double num = 0, den = 0;
    for (std::size_t i = 0; i < x.size(); ++i) num += (x[i] - mx) * (y[i] - my), den += (x[i] - mx) * (x[i] - mx);
    double slope = den > 0 ? num / den : 0;
    return {slope, my - mx * slope};
}

}  // namespace

std::expected<FitResult, std::string> fit_checks(const fgmodel::FdmModel& model, double airspeed_kt) {
    jsbsim::CoefficientContext ctx{&model, airspeed_kt, 0.002377, model.flap_max_deg.value_or(30)};
    auto at = [&](double alpha_deg, double flap_deg, double gear) {
        auto c = jsbsim::coefficients_at(ctx, alpha_deg, flap_deg, gear);
        return std::pair{c[0], c[1]};
    };

    std::array<double, 7> alpha{}, cl{}, cd{}, cl2{};
    for (int i = 0; i < 7; ++i) {
        double a = -4.0 + 2.0 * i;
        auto [l, d] = at(a, 0, 0);
        alpha[i] = a * deg, cl[i] = l, cd[i] = d, cl2[i] = l * l;
    }
    FitResult r;
    std::tie(r.cl_a, r.cl0) = line_fit(alpha, cl);
    auto [k, cd0_raw] = line_fit(cl2, cd);
    double aspect = model.span_ft * model.span_ft / std::max(model.wing_area_sqft, 0.000001);
    r.k_ind = (k >= 0.01 && k < 0.4) ? k : 1.0 / (0.75 * std::numbers::pi * std::max(aspect, 1.0));

    const double fallback_deg = airspeed_kt <= 120 ? 16.0 : 30.0;
    // The stall is the lift curve's first maximum: the first angle after which the lift falls.
    // Past it a table may rise again (a flat plate's lift towards 45 degrees), which no wing
    // flies on.
    auto stall_scan = [&](double flap_deg, double fallback) {
        double best = -INFINITY, best_deg = 0;
        for (int n = -20; n <= 450; ++n) {
            double a = n * 0.1;
            double l = at(a, flap_deg, 0).first;
            if (l > best) best = l, best_deg = a;
            else if (l < best) break;
        }
        if (best_deg >= 44.0) best_deg = fallback, best = at(fallback, flap_deg, 0).first;
        return std::pair{best, best_deg};
    };
    auto [cl_max, stall_deg] = stall_scan(0, fallback_deg);
    auto [cl_flaps, flap_stall_deg] = stall_scan(ctx.flap_full_deg, fallback_deg - (ctx.flap_full_deg > 0 ? 2.0 : 0.0));

    auto clean = at(0, 0, 0);
    auto flaps = at(0, ctx.flap_full_deg, 0);
    auto gear = at(0, 0, 1);
    r.cd_gear = std::min(std::max(gear.second - clean.second, 0.0), 0.05);
    r.flap_cl = std::max(flaps.first - clean.first, 0.0);
    r.flap_cd = std::max(flaps.second - clean.second, 0.0);
    r.cd0 = std::max(cd0_raw, 0.008);
    r.cl_max = cl_max;
    r.cl_max_flaps = std::max(cl_flaps, cl_max);
    r.stall_alpha = stall_deg * deg;
    r.stall_flap = std::max(stall_deg * deg - flap_stall_deg * deg, 0.0);
    if (ctx.scratch) r.unset = ctx.program->missing_names(*ctx.scratch);
    if (!r.unset.empty())
        log::get("verozeraz::hangar")
            ->warn("{}: its coefficients read properties that nothing here sets, taken as 0: {}", model.name,
                   fmt::join(r.unset, ", "));

    // A coefficient that overflows (declared limits of 1e308 multiplied together) or divides
    // zero by zero flies nothing, whether or not the lift and drag come out finite.
    if (ctx.scratch)
        if (auto f = ctx.program->nonfinite_function(*ctx.scratch))
            return std::unexpected(fmt::format("its function {} comes out infinite or not a number",
                                               f->empty() ? std::string("without a name") : *f));
    if (!std::isfinite(r.cl_a) || r.cl_a < 1 || r.cl_a > 9)
        return std::unexpected(fmt::format("its lift curve doesn't fit ours (slope {:.2f} per radian)", r.cl_a));
    if (!(cd0_raw >= 0.008 && cd0_raw <= 0.2))
        return std::unexpected(fmt::format("its drag doesn't fit ours (CD0 {:.3f})", cd0_raw));
    if (!(cl_max >= 0.5 && cl_max <= 3.5) || r.stall_alpha > 44 * deg || r.stall_alpha < 5 * deg)
        return std::unexpected(fmt::format("its stall doesn't fit ours (CL max {:.2f} at {:.0f}°)", cl_max, stall_deg));
    return r;
}

}  // namespace vz::hangar
