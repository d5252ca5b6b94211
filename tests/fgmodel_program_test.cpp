// The resolved program of a model's aerodynamics against the property-map evaluation it
// replaces: the same coefficients, bit for bit, and the same unset names, on real files and
// on random trees of every kind of node.
#include <bit>
#include <cmath>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "test_paths.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace vz::jsbsim;
using vz::fgmodel::AxisKind;
using vz::fgmodel::FdmModel;

// Equal as numbers, or both not-a-number.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Both evaluations at one condition: the six coefficients and the unset names agree.
void expect_same_at(const FdmModel& m, const AeroProgram& program, const FlightCondition& c, const std::string& where) {
    JsbProperties props = set_flight_condition(m, c.airspeed_kt, c.alpha_deg, c.density, c.p, c.q, c.r, c.flap_deg,
                                               c.flap_full_deg, c.aileron_rad);
    const auto mapped = aero_coefficients(m, props);
    auto scratch = program.make_scratch();
    const auto fast = program.coefficients(c, scratch);
    for (std::size_t i = 0; i < 6; ++i)
        ASSERT_TRUE(same(mapped[i], fast[i])) << where << " coefficient " << i << ": " << mapped[i] << " vs " << fast[i];
    const std::vector<std::string> missing(props.missing.begin(), props.missing.end());
    ASSERT_EQ(program.missing_names(scratch), missing) << where;
}

// Conditions over the range the fit checks and the comparison use, and beyond.
std::vector<FlightCondition> conditions() {
    std::vector<FlightCondition> out;
    for (double kt : {0.0, 60.0, 90.0, 160.0, 450.0})
        for (double alpha = -12; alpha <= 40; alpha += 3.25)
            for (double flap : {0.0, 10.0, 30.0})
                out.push_back({kt, alpha, 0.002377, alpha / 40, 0.1, -0.05, flap, 30, alpha / 100, std::nullopt});
    out.push_back({90, 5, 0.0, 0, 0, 0, 0, 0, 0, std::nullopt});  // no air: qbar 0
    return out;
}

TEST(JsbsimProgram, RealAircraftGiveTheSameCoefficientsAsThePropertyMap) {
    std::vector<fs::path> files = {vz::test::data_dir() / "fgmodel" / "jsb" / "plane" / "plane.xml"};
    const fs::path c172p = vz::test::shared_data_dir() / "fg-c172p" / "c172p.xml";
    if (fs::exists(c172p)) files.push_back(c172p);
    else std::cout << "no real aircraft at " << c172p << ": only the fixture is compared\n";
    for (const fs::path& f : files) {
        auto m = load_aircraft_file(f);
        ASSERT_TRUE(m) << m.error();
        ASSERT_TRUE(m->program) << "the reader prepares the program";
        for (const FlightCondition& c : conditions())
            expect_same_at(*m, *m->program, c, f.filename().string() + " at " + std::to_string(c.alpha_deg));
        // The fit checks' series: one context, many calls, the same as a fresh map each time.
        CoefficientContext fast{&*m, 90, 0.002377, m->flap_max_deg.value_or(30)};
        CoefficientContext mapped{&*m, 90, 0.002377, m->flap_max_deg.value_or(30)};
        for (double alpha = -4; alpha <= 30; alpha += 0.7)
            for (double gear : {0.0, 1.0}) {
                const auto a = coefficients_at(fast, alpha, 10, gear), b = coefficients_at_mapped(mapped, alpha, 10, gear);
                for (std::size_t i = 0; i < 6; ++i) ASSERT_TRUE(same(a[i], b[i])) << f << " " << alpha << " " << i;
            }
    }
}

// Random trees over every kind of node, reading set, unset and computed properties.
struct TreeMaker {
    std::mt19937 rng;
    std::vector<std::string> names = {"aero/alpha-rad", "aero/qbar-psf", "fcs/flap-pos-norm", "velocities/vt-fps",
                                      "aero/cl-squared", "gear/gear-pos-norm", "sys/never-set", "f0", "f1", "f2",
                                      "lift0", "drag0", "", "gear/unit[1]/pos-norm", "inertia/cg-x-in",
                                      "inertia/pointmass-weight-lbs[0]", "aero/alpha-wing-rad"};
    double number() {
        std::uniform_int_distribution<int> pick(0, 9);
        switch (pick(rng)) {
            case 0: return 0;
            case 1: return -0.0;
            case 2: return std::nan("");
            default: return std::uniform_real_distribution<double>(-3, 3)(rng);
        }
    }
    PropertyRef ref() {
        return {names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)],
                std::bernoulli_distribution(0.3)(rng)};
    }
    std::vector<double> breakpoints(std::size_t n) {
        std::vector<double> v;
        double x = std::uniform_real_distribution<double>(-2, 0)(rng);
        for (std::size_t i = 0; i < n; ++i) {
            v.push_back(x);
            x += std::bernoulli_distribution(0.1)(rng) ? 0.0 : std::uniform_real_distribution<double>(0.01, 1)(rng);
        }
        if (std::bernoulli_distribution(0.1)(rng)) std::shuffle(v.begin(), v.end(), rng);  // out of order
        return v;
    }
    JsbExpr table() {
        JsbExpr e;
        e.kind = ExprKind::Table;
        const std::size_t dims = std::uniform_int_distribution<std::size_t>(1, 3)(rng);
        for (std::size_t i = 0; i < dims; ++i) e.table.inputs.push_back(ref());
        std::uniform_int_distribution<std::size_t> size(1, 6);
        e.table.row_breakpoints = breakpoints(size(rng));
        if (dims > 1) e.table.column_breakpoints = breakpoints(size(rng));
        const std::size_t blocks = dims == 3 ? size(rng) : 1;
        // A 3-D table read from a file has breakpoints for each block.
        const bool own_breakpoints = dims == 3 && std::bernoulli_distribution(0.7)(rng);
        for (std::size_t b = 0; b < blocks; ++b) {
            if (own_breakpoints) {
                e.table.block_row_breakpoints.push_back(breakpoints(size(rng)));
                e.table.block_column_breakpoints.push_back(breakpoints(size(rng)));
            }
            std::vector<std::vector<double>> block(size(rng));  // rows need not match the breakpoints
            for (auto& row : block) {
                row.resize(dims == 1 ? 1 : std::uniform_int_distribution<std::size_t>(0, 6)(rng));
                for (double& v : row) v = number();
            }
            e.table.slabs.push_back(std::move(block));
        }
        if (dims == 3) e.table.table_breakpoints = breakpoints(size(rng));
        return e;
    }
    JsbExpr tree(int depth) {
        std::uniform_int_distribution<int> kind(0, static_cast<int>(ExprKind::Table));
        const auto k = depth >= 4 ? (std::bernoulli_distribution(0.5)(rng) ? ExprKind::Constant : ExprKind::Property)
                                  : static_cast<ExprKind>(kind(rng));
        if (k == ExprKind::Constant) return JsbExpr::constant(number());
        if (k == ExprKind::Property) {
            PropertyRef r = ref();
            return JsbExpr::prop(r.name, r.negated);
        }
        if (k == ExprKind::Table) return table();
        const bool single = k == ExprKind::Abs || k == ExprKind::Sin || k == ExprKind::Cos || k == ExprKind::Tan ||
                            k == ExprKind::Sqrt;
        std::vector<JsbExpr> ops;
        const int n = single ? 1 : std::uniform_int_distribution<int>(0, 10)(rng);  // past 8 as well
        for (int i = 0; i < n; ++i) ops.push_back(tree(depth + 1));
        JsbExpr e = JsbExpr::node(k, std::move(ops));
        e.compare = static_cast<CompareOp>(std::uniform_int_distribution<int>(0, 5)(rng));
        e.call = static_cast<CallOp>(std::uniform_int_distribution<int>(0, static_cast<int>(CallOp::RoundMultiple))(rng));
        return e;
    }
};

TEST(JsbsimProgram, RandomTreesOfEveryKindGiveTheSameResults) {
    TreeMaker make{std::mt19937(20261216)};
    for (int model = 0; model < 200; ++model) {
        FdmModel m;
        m.wing_area_sqft = 174, m.span_ft = 36, m.chord_ft = 4.9;
        m.htail_area_sqft = 21.9, m.htail_arm_ft = 15.7;
        m.empty_lb = 1500;
        m.property_defaults = {{"f2", 0.5}, {"sys/default", 2.0}};
        // The model's own inputs: gear units (one retracts), a point mass, its centre of gravity.
        m.wing_incidence_rad = 0.03;
        m.contacts.resize(2);
        m.contacts[1].retractable = true;
        m.pointmass_weights_lb = {180};
        if (model % 2 == 0) m.cg = vz::fgmodel::Vec3{3.2, 0, 1.1};
        for (int i = 0; i < 3; ++i) m.functions.push_back({"f" + std::to_string(i), make.tree(0)});
        const AxisKind kinds[] = {AxisKind::Drag, AxisKind::Lift, AxisKind::Pitch, AxisKind::Normal, AxisKind::X};
        for (AxisKind k : kinds) {
            vz::fgmodel::AeroAxis axis{k, {}};
            const std::string prefix = k == AxisKind::Lift ? "lift" : k == AxisKind::Drag ? "drag" : "other";
            for (int i = 0; i < 2; ++i) axis.functions.push_back({prefix + std::to_string(i), make.tree(0)});
            m.axes.push_back(std::move(axis));
        }
        const AeroProgram program(m);
        for (const FlightCondition& c : {FlightCondition{90, 4, 0.002377, 0, 0, 0, 10, 30, 0.05, std::nullopt},
                                         FlightCondition{0, -8, 0.002377, 1, 0, 0, 0, 0, 0, std::nullopt},
                                         FlightCondition{250, 17, 0.0012, 0, 0.2, 0, 30, 30, -0.1, std::nullopt}})
            expect_same_at(m, program, c, "model " + std::to_string(model));
        // The fit checks' condition, with the gear that the retracting unit follows.
        CoefficientContext fast{&m, 90, 0.002377, 30}, mapped{&m, 90, 0.002377, 30};
        for (double gear : {0.0, 1.0}) {
            const auto a = coefficients_at(fast, 6, 10, gear), b = coefficients_at_mapped(mapped, 6, 10, gear);
            for (std::size_t i = 0; i < 6; ++i) ASSERT_TRUE(same(a[i], b[i])) << "model " << model << " gear " << gear;
        }
    }
}

}  // namespace
