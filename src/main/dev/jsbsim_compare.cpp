// The comparison of one of our built-in types with a JSBSim aircraft file: geometry, masses,
// the lift and drag curves of both, stall, glide and roll, and the numbers that would make our
// type match the file's curves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "aircraft/aircraft.h"
#include "core/num.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"
#include "main/dev/devmodes.h"
#include "plane/plane.h"

namespace vz::main {

std::string shortest(double v) {
    std::string s = fmt::format("{}", v);
    if (s.find_first_of("eE") == std::string::npos) return s;
    // Very large or small values: plain digits, as many as it takes to read back.
    for (int p = 0; p <= 340; ++p) {
        std::string f = fmt::format("{:.{}f}", v, p);
        if (std::strtod(f.c_str(), nullptr) == v) return f;
    }
    return s;
}

namespace {

constexpr double deg = 0.017453292519943295;
constexpr double to_deg = 57.29577951308232;
constexpr double sea_level_slug = 0.002377;

// The type's own lift and drag with the gear down, flap fraction f.
std::pair<double, double> our_coefficients(const aircraft::Spec& t, double alpha, double f) {
    const double s = t.stall_alpha - t.stall_flap * f;
    const double w = (s + 0.13) - s;
    const double x = std::clamp((std::fabs(alpha) - s) / w, 0.0, 1.0);
    const double h = x * x * (3 - 2 * x);
    const double cl = (1 - h) * (t.cl0 + t.flap_cl * f + t.cl_a * alpha) + h * 0.95 * std::sin(2 * alpha);
    const double sa = std::sin(alpha);
    const double cd = t.cd0 + t.k_ind * cl * cl + 1.2 * h * sa * sa + t.cd_flap * f + t.cd_flap2 * f * f + t.cd_gear;
    return {cl, cd};
}

// Our roll rate: full aileron for 4 s from level flight at 90 kt, the largest body roll rate.
double our_roll_rate(const aircraft::Spec& t) {
    plane::FlatWorld world;
    plane::AircraftState s = plane::new_aircraft_state(t, 45 * deg, 5 * deg, 1500, 0, 46.300107004691746);
    s.throttle_lever = s.throttle = 0.7;
    plane::ControlInputs in;
    in.throttle_mode = 0;
    in.throttle_rate = 0;
    in.roll = 1;
    double most = 0;
    for (int i = 0; i < 720; ++i) {
        if (plane::aircraft_step(s, 1.0 / 180.0, in, world)) break;
        most = std::max(most, std::fabs(s.body_rates.z));
    }
    return most * to_deg;
}

// Least-squares slope and intercept; slope 0 and the mean when the xs do not spread.
std::pair<double, double> line_fit(const std::vector<double>& x, const std::vector<double>& y) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= double(x.size()), my /= double(x.size());
    double num = 0, den = 0;
    for (std::size_t i = 0; i < x.size(); ++i) num += (x[i] - mx) * (y[i] - my), den += (x[i] - mx) * (x[i] - mx);
    const double slope = den != 0 ? num / den : 0;
    return {slope, my - mx * slope};
}

double stall_speed_kt(double mass, double area, double cl_max) {
    return std::sqrt(2 * mass * 9.81 / (1.225 * area * std::max(cl_max, 0.1))) * 1.94384;
}

}  // namespace

int jsbsim_compare(std::optional<std::string> file, std::optional<std::string> key) {
    if (!file) {
        std::fputs("--jsbsim-compare takes a JSBSim aircraft file (…/c172p/c172p.xml)\n", stderr);
        return 2;
    }
    auto loaded = jsbsim::load_aircraft_file(*file);
    if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", file->c_str(), loaded.error().c_str());
        return 1;
    }
    const fgmodel::FdmModel& m = *loaded;
    const std::string wanted = num::lower_ascii(key.value_or("172"));
    // The built-in types only, the first in their order whose name holds the key: the mode tunes
    // our own types, and an imported one is made from a file already.
    const std::vector<aircraft::Spec>& types = aircraft::builtin_specs();
    const aircraft::Spec* type = nullptr;
    for (const aircraft::Spec& t : types)
        if (num::lower_ascii(t.name).find(wanted) != std::string::npos) {
            type = &t;
            break;
        }
    if (type == nullptr) {
        std::vector<std::string> names;
        for (const aircraft::Spec& t : types) names.push_back(t.name);
        std::fputs(fmt::format("no aircraft of ours matches {}: {}\n", wanted, fmt::join(names, ", ")).c_str(), stderr);
        return 2;
    }
    const aircraft::Spec& t = *type;
    const double ours_roll = our_roll_rate(t);

    const auto program = m.program ? m.program : std::make_shared<const jsbsim::AeroProgram>(m);
    auto reported = program->make_scratch();  // the table's evaluations: their unset reads are listed
    auto fresh = program->make_scratch();
    const double F = t.flap_detents.empty() ? 0.0 : t.flap_detents.back();
    auto jsb = [&](double alpha_deg, double flap, auto& scratch) {
        jsbsim::FlightCondition c{90, alpha_deg, sea_level_slug, 0, 0, 0, flap, F, 0, std::nullopt};
        return program->coefficients(c, scratch);
    };

    std::string out = fmt::format("JSBSim \"{}\"  vs  {}\n\n", m.name, t.name);
    out += fmt::format("{:<28}{:>12}{:>12}\n", "", "JSBSim", "ours");
    out += fmt::format("{:<28}{:>12.1f}{:>12.1f}\n", "wing area (m²)", m.wing_area_sqft * 0.092903, t.wing_area);
    out += fmt::format("{:<28}{:>12.2f}{:>12.2f}\n", "span (m)", m.span_ft * 0.3048, t.wingspan);
    // Masses and inertias exactly as both models hold them, every digit, as the tuning needs them.
    out += fmt::format("{:<28}{:>12}{:>12}\n", "mass (kg)", shortest(m.total_lb * 0.453592), shortest(t.reference_mass));
    out += fmt::format("{:<28}{:>12}{:>12}\n", "inertia roll (kg m²)", shortest(m.ixx * 1.35582), shortest(t.inertia[2]));
    out += fmt::format("{:<28}{:>12}{:>12}\n", "inertia pitch (kg m²)", shortest(m.iyy * 1.35582), shortest(t.inertia[0]));
    out += fmt::format("{:<28}{:>12}{:>12}\n", "inertia yaw (kg m²)", shortest(m.izz * 1.35582), shortest(t.inertia[1]));

    out += "\nLift and drag (90 kt, sea level, out of ground effect; ours with the gear down)\n";
    out += fmt::format("{:>7} {:>9}{:>9} {:>9}{:>9} | {:>9}{:>9} {:>9}{:>9}\n", "alpha", "CL jsb", "CL ours", "CD jsb",
                       "CD ours", "CLf jsb", "CLf ours", "CDf jsb", "CDf ours");
    struct Row {
        double alpha, cl, cd, clf, cdf;
    };
    std::vector<Row> rows;
    for (int a = -6; a <= 24; a += 2) {
        const auto clean = jsb(a, 0, reported);
        const auto flapped = jsb(a, F, reported);
        const auto oc = our_coefficients(t, a * deg, 0), of = our_coefficients(t, a * deg, 1);
        out += fmt::format("{:>6}° {:>9.3f}{:>9.3f} {:>9.4f}{:>9.4f} | {:>9.3f}{:>9.3f} {:>9.4f}{:>9.4f}\n", a, clean[0],
                           oc.first, clean[1], oc.second, flapped[0], of.first, flapped[1], of.second);
        rows.push_back({double(a), clean[0], clean[1], flapped[0], flapped[1]});
    }
    out += fmt::format("(CLf, CDf: flaps at {}°)\n", shortest(F));

    // The summary on a fine grid of angles.
    double jc_max = -INFINITY, jc_at = 0, jf_max = -INFINITY, jf_at = 0;
    double oc_max = -INFINITY, oc_at = 0, of_max = -INFINITY, of_at = 0;
    double j_ld = 0, j_ld_cl = 0, o_ld = 0, o_ld_cl = 0;
    for (int i = -40; i <= 300; ++i) {
        const double a = i * 0.1;
        const auto c = jsb(a, 0, fresh), f = jsb(a, F, fresh);
        const auto oc = our_coefficients(t, a * deg, 0), of = our_coefficients(t, a * deg, 1);
        if (c[0] > jc_max) jc_max = c[0], jc_at = a;
        if (f[0] > jf_max) jf_max = f[0], jf_at = a;
        if (oc.first > oc_max) oc_max = oc.first, oc_at = a;
        if (of.first > of_max) of_max = of.first, of_at = a;
        if (c[0] > 0.05 && c[0] / c[1] > j_ld) j_ld = c[0] / c[1], j_ld_cl = c[0];
        if (oc.first > 0.05 && oc.first / oc.second > o_ld) o_ld = oc.first / oc.second, o_ld_cl = oc.first;
    }
    const double j_mass = m.total_lb * 0.453592, j_area = m.wing_area_sqft * 0.092903;
    std::pair<double, double> travel{-0.3, 0.3};
    if (auto it = m.surface_ranges.find("fcs/left-aileron-pos-rad"); it != m.surface_ranges.end()) travel = it->second;
    else if (auto it2 = m.surface_ranges.find("fcs/aileron-pos-rad"); it2 != m.surface_ranges.end()) travel = it2->second;
    auto roll_sum = [&](double p, double aileron) {
        jsbsim::FlightCondition c{90, 2, sea_level_slug, p, 0, 0, 0, F, aileron, std::nullopt};
        return program->sums(c, fresh)[3];
    };
    const double still = roll_sum(0, 0);
    const double damping = roll_sum(1, 0) - still;
    auto steady_roll_rate = [&](double aileron) {
        return std::fabs(damping) > 1e-9 ? -(roll_sum(0, aileron) - still) / damping : 0.0;
    };
    const double jsb_roll = (std::fabs(steady_roll_rate(travel.second)) + std::fabs(steady_roll_rate(travel.first))) / 2 * to_deg;
    const double clp = damping / (27.424032587265295 * m.wing_area_sqft * m.span_ft);

    out += fmt::format("\n{:<28}{:>12}{:>12}\n", "", "JSBSim", "ours");
    out += fmt::format("{:<28}{:>11.2f} {:>11.2f}\n", "CL max clean", jc_max, oc_max);
    out += fmt::format("{:<28}{:>11.1f}°{:>11.1f}°\n", "  at alpha", jc_at, oc_at);
    out += fmt::format("{:<28}{:>11.2f} {:>11.2f}\n", "CL max flaps", jf_max, of_max);
    out += fmt::format("{:<28}{:>11.1f}°{:>11.1f}°\n", "  at alpha", jf_at, of_at);
    out += fmt::format("{:<28}{:>9} kt{:>9} kt\n", "stall speed clean", shortest(stall_speed_kt(j_mass, j_area, jc_max)),
                       shortest(stall_speed_kt(t.reference_mass, t.wing_area, oc_max)));
    out += fmt::format("{:<28}{:>9} kt{:>9} kt\n", "stall speed flaps", shortest(stall_speed_kt(j_mass, j_area, jf_max)),
                       shortest(stall_speed_kt(t.reference_mass, t.wing_area, of_max)));
    out += fmt::format("{:<28}{:>12.1f}{:>12.1f}\n", "best L/D (clean)", j_ld, o_ld);
    out += fmt::format("{:<28}{:>12.2f}{:>12.2f}\n", "  at CL", j_ld_cl, o_ld_cl);
    out += fmt::format("{:<28}{:>8} °/s{:>8} °/s\n", "roll rate, full aileron 90kt", shortest(jsb_roll), shortest(ours_roll));
    out += fmt::format("  (JSBSim aileron travel {}° / {}°, roll damping Clp·b/2V {:.3f} per rad/s)\n",
                       shortest(travel.first * to_deg), shortest(travel.second * to_deg), clp);

    // What would match: lines through the rows from -4° to 8°.
    std::vector<double> al, cl, cl2, cd;
    double flap_cl = 0, flap_cd = 0;
    for (const Row& r : rows) {
        if (r.alpha == 0) flap_cl = r.clf - r.cl, flap_cd = r.cdf - r.cd;
        if (r.alpha < -4 || r.alpha > 8) continue;
        al.push_back(r.alpha * deg), cl.push_back(r.cl), cl2.push_back(r.cl * r.cl), cd.push_back(r.cd);
    }
    const auto [cl_a, cl0] = line_fit(al, cl);
    const auto [k_ind, cd0] = line_fit(cl2, cd);
    out += "\nOur Spec, and what would match the JSBSim curves (a start for tuning, by hand):\n";
    auto row = [&](const char* label, double now, double suggested) {
        out += fmt::format("  {:<14}{:>9.3f}  ->{:>9.3f}\n", label, now, suggested);
    };
    row("cl0", t.cl0, cl0);
    row("cl_a", t.cl_a, cl_a);
    row("cd0 (+gear)", t.cd0 + t.cd_gear, cd0);
    row("k_ind", t.k_ind, k_ind);
    row("stall_alpha", t.stall_alpha, jc_at * deg);
    row("stall_flap", t.stall_flap, jc_at * deg - jf_at * deg);
    row("flap_cl", t.flap_cl, flap_cl);
    row("cd_flap total", t.cd_flap + t.cd_flap2, flap_cd);

    const std::vector<std::string> unset = program->missing_names(reported);
    if (!unset.empty())
        out += fmt::format("\nProperties the file reads that were taken as 0: {}\n", fmt::join(unset, ", "));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace vz::main
