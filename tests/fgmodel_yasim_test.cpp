// YASim airplane files: the reader's rules, the solver's aerodynamic fit, mass, balance and
// ground contacts.
#include <cmath>
#include <filesystem>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_paths.h"
#include "core/files.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/yasim.h"

namespace {

using namespace vz::yasim;
namespace fs = std::filesystem;

const std::string prefix = "our reader can't read its YASim file: ";

// A valid airplane around the given elements.
std::string plane(const std::string& body, const std::string& mass = "mass=\"1000\"") {
    return "<airplane " + mass + "><approach speed=\"60\"/><cruise speed=\"120\"/>" + body + "</airplane>";
}

const std::string wing = "<wing x=\"0\" y=\"0.5\" z=\"0\" length=\"5\" chord=\"1.5\"/>";

ParsedAirplane parse_ok(const std::string& text) {
    auto r = parse_airplane(text);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::move(*r) : ParsedAirplane{};
}

TEST(YasimReader, Refusals) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"<PropertyList/>", prefix + "not a YASim aircraft (no <airplane>)"},
        {plane("", "mass=\"0\""), prefix + "its file gives no mass"},
        {plane(""), ""},
        {"<airplane><cruise speed=\"1\"/></airplane>", prefix + "its file gives no mass"},
        {plane("", "mass=\"nan\""), prefix + "its file gives no mass"},
        {plane("", "mass=\"inf\""), prefix + "its file gives no mass"},
        {"<airplane mass=\"10\"><approach speed=\"60\"/></airplane>", prefix + "its file gives no approach or cruise"},
        {plane("<jet thrust=\"100\"/><rotor/>"),
         "it flies on rotors (a helicopter or an autogyro): rotors can't be flown yet"},
    };
    for (const Case& c : cases) {
        auto r = parse_airplane(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.text;
            continue;
        }
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
    auto rotor = read_airplane(plane("<jet thrust=\"100\"/><rotor/>"), "", "", "x");
    EXPECT_FALSE(rotor.model);
    EXPECT_TRUE(rotor.engines.empty());
    auto broken = parse_airplane("<airplane");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with(prefix));
    EXPECT_GT(broken.error().size(), prefix.size());
}

TEST(YasimReader, ConditionsAndSurfaces) {
    auto p = parse_ok(
        "<airplane mass=\"900\"><approach aoa=\"3\"/><approach speed=\"70\" fuel=\"1.7\">"
        "<control-setting axis=\"/controls/engines/engine[0]/throttle\" value=\"0.8\"/>"
        "<control-setting axis=\" /controls/engines/engine[1]/throttle \" value=\"0.6\"/>"
        "<control-setting axis=\"/throttle/flaps\" value=\"0.5\"/>"
        "<solve-weight idx=\"-2\" weight=\"10\"/><solve-weight idx=\"1.9\" weight=\"-5\"/></approach>"
        "<approach speed=\"80\"/><cruise speed=\"100\"/>"
        "<wing length=\"4\" chord=\"1\" taper=\"3\" sweep=\"-90\">"
        "<control-input axis=\"/controls/flight/flaps\" control=\"flap0\"/>"
        "<control-input axis=\"/controls/flight/spoilers\" control=\"FLAP1\"/>"
        "<flap0 start=\"0.1\" end=\"0.6\" lift=\"1.4\"/><flap1 end=\"1\" lift=\"1.2\"/><slat/></wing>"
        "<wing length=\"2\" chord=\"0.5\"/><vstab length=\"1\" chord=\"1\"/></airplane>");
    const auto& ap = p.airplane.approach;
    EXPECT_EQ(ap.speed, 70);
    EXPECT_EQ(ap.fuel, 1);
    ASSERT_TRUE(ap.throttle);
    EXPECT_DOUBLE_EQ(*ap.throttle, 0.7);
    EXPECT_EQ(ap.flaps, 0.5);
    ASSERT_EQ(ap.solve_weights.size(), 2u);
    EXPECT_EQ(ap.solve_weights[0].idx, 0u);
    EXPECT_EQ(ap.solve_weights[1].idx, 1u);
    EXPECT_EQ(ap.solve_weights[1].weight, 0);
    EXPECT_EQ(p.airplane.cruise.fuel, 0.5);
    ASSERT_TRUE(p.airplane.wing);
    const auto& w = *p.airplane.wing;
    EXPECT_EQ(w.taper, 2);
    EXPECT_EQ(w.sweep, -80);
    ASSERT_EQ(w.flaps.size(), 1u);  // only flap0 has a flap control
    EXPECT_EQ(w.flaps[0].start, 0.1);
    ASSERT_EQ(p.airplane.mstabs.size(), 1u);  // the second wing
    EXPECT_TRUE(p.airplane.mstabs[0].mirrored);
    ASSERT_EQ(p.airplane.stabs.size(), 1u);
    EXPECT_FALSE(p.airplane.stabs[0].mirrored);
    EXPECT_EQ(p.airplane.stabs[0].dihedral, 90);
}

TEST(YasimReader, GearEnginesAndMasses) {
    auto p = parse_ok(plane(
        "<gear compression=\"0\" spring=\"-1\"/>"
        "<gear castering=\"YES\"><control-input axis=\"a\" control=\"steer\"/></gear>"
        "<gear retract-time=\"0\"><control-input axis=\"a\" control=\"EXTEND\"/>"
        "<control-input axis=\"b\" control=\" brake \"/><control-input control=\"STEER\"/></gear>"
        "<gear skid=\"1\" retract-time=\"2\"/>"
        "<propeller x=\"1\" mass=\"200\"><piston-engine eng-power=\"180\"/></propeller>"
        "<propeller mass=\"50\"/>"
        "<propeller cruise-power=\"500\"><turbine-engine eng-power=\"600\"/></propeller>"
        "<jet thrust=\"5000\" afterburner=\"8000\" mass=\"10\"/><jet thrust=\"5000\" afterburner=\"3000\"/>"
        "<thruster thrust=\"77\"/><ballast mass=\"-3\"/><tank capacity=\"-4\"/><weight x=\"2\"/>"));
    const auto& g = p.airplane.gears;
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].compression, 0.02);
    EXPECT_EQ(g[0].spring, 0.05);
    EXPECT_EQ(g[0].damp, 1.0);
    EXPECT_EQ(g[1].steer_max, 360);
    EXPECT_TRUE(g[2].retractable);
    EXPECT_TRUE(g[2].brake);
    EXPECT_EQ(g[2].steer_max, 0);  // a control-input without an axis does not count
    EXPECT_TRUE(g[3].skid);
    EXPECT_TRUE(g[3].retractable);

    // The thruster (a pushback or a reverser) is no engine.
    const auto& e = p.airplane.engines;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].cruise_power, 135);
    EXPECT_EQ(e[1].cruise_power, 500);
    EXPECT_TRUE(e[1].turbine);
    ASSERT_EQ(p.engines.size(), 4u);
    EXPECT_EQ(p.engines[0].engine->kind, "piston_engine");
    EXPECT_EQ(p.engines[0].engine->power, 180);
    EXPECT_EQ(p.engines[0].thruster->kind, "propeller");
    EXPECT_EQ(p.engines[1].engine->kind, "turboprop_engine");
    EXPECT_EQ(p.engines[2].engine->kind, "turbine_engine");
    EXPECT_EQ(p.engines[2].engine->max_thrust, 8000);
    EXPECT_TRUE(p.engines[2].engine->augmented);
    EXPECT_EQ(p.engines[3].engine->max_thrust, 5000);
    EXPECT_FALSE(p.engines[3].engine->augmented);
    for (const auto& d : p.engines) EXPECT_NE(d.engine->thrust, 77);

    // Three propellers, two jets and the ballast carry mass; the thruster does not.
    EXPECT_EQ(p.airplane.point_masses.size(), 6u);
    EXPECT_EQ(p.airplane.tanks.at(0).capacity, 0);
    EXPECT_EQ(p.airplane.weights.at(0)[0], 2);
}

TEST(YasimReader, RefusesTooManyElements) {
    std::string gears;
    for (int i = 0; i < 70; ++i) gears += "<gear/>";
    auto r = parse_airplane(plane(gears));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), prefix + "it has more than 64 gears");
}

TEST(YasimSolver, SurfaceStations) {
    YasimSurface s;
    s.length = 8;
    s.chord = 1;
    s.mirrored = false;
    auto st = surface_stations(s);
    ASSERT_EQ(st.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(st[i][1], 1 + 2 * i);
        EXPECT_DOUBLE_EQ(st[i][3], 0.25);
    }
    s.mirrored = true;
    st = surface_stations(s);
    ASSERT_EQ(st.size(), 8u);
    EXPECT_DOUBLE_EQ(st[1][1], -1);
    EXPECT_DOUBLE_EQ(st[7][1], -7);
    for (const auto& p : st) EXPECT_DOUBLE_EQ(p[3], 0.125);
    s.mirrored = false;
    s.taper = 0;
    st = surface_stations(s);
    const double want[] = {7.0 / 16, 5.0 / 16, 3.0 / 16, 1.0 / 16};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(st[i][3], want[i]);
    s.taper = 1;
    s.dihedral = 90;
    s.position = {0, 2, 0};
    st = surface_stations(s);
    EXPECT_NEAR(st[3][1], 2, 1e-12);
    EXPECT_DOUBLE_EQ(st[3][2], 7);
}

// The fitted lift coefficient of a solved model at an angle of attack, flaps up.
double polar_cl(const vz::fgmodel::FdmModel& m, double alpha_deg, double flap_norm = 0) {
    vz::jsbsim::JsbProperties props;
    vz::jsbsim::set_property(props, "aero/alpha-deg", alpha_deg);
    vz::jsbsim::set_property(props, "fcs/flap-pos-norm", flap_norm);
    return vz::jsbsim::eval_function(m.functions.at(0).expr, props);
}

const std::vector<std::vector<double>>& lift_rows(const vz::fgmodel::FdmModel& m) {
    return m.functions.at(0).expr.operands.at(0).table.slabs.at(0);
}

TEST(YasimSolver, SmallAirplaneMeetsItsApproach) {
    auto text = vz::files::read_all(vz::test::data_dir() / "fgmodel" / "yasim" / "small.xml");
    ASSERT_TRUE(text);
    auto r = read_airplane(*text, "  Some   One ", "A  trainer", "Small");
    ASSERT_TRUE(r.model) << r.model.error();
    const auto& m = *r.model;
    EXPECT_STREQ(m.kind, "YASim");
    EXPECT_EQ(m.name, "Small");
    EXPECT_EQ(m.author, "Some One");
    EXPECT_EQ(m.description, "A trainer");
    ASSERT_EQ(r.engines.size(), 1u);

    // Masses: the payload is the approach solve weight; fuel is half the capacity.
    EXPECT_EQ(m.empty_lb, 1500);
    EXPECT_EQ(m.pointmass_lb, 180);
    EXPECT_EQ(m.fuel_capacity_lb, 240);
    EXPECT_EQ(m.fuel_lb, 120);
    EXPECT_EQ(m.total_lb, 1500 + 180 + 240);
    ASSERT_TRUE(m.vrp && m.cg && m.eyepoint);
    EXPECT_EQ(*m.vrp, (vz::fgmodel::Vec3{0, 0, 0}));
    EXPECT_DOUBLE_EQ((*m.eyepoint)[0], 0.3 / 0.3048);
    EXPECT_DOUBLE_EQ((*m.eyepoint)[1], -0.25 / 0.3048);
    EXPECT_GT(m.ixx, 0);
    EXPECT_GT(m.iyy, 0);
    EXPECT_GT(m.izz, m.ixx * 0.5);

    // At the approach speed, angle and full flaps the fitted lift carries the approach weight.
    const double approach_lb = 0.4 * 240 + 1500 + 180;
    vz::jsbsim::CoefficientContext ctx{&m, 55, 1.225 / 515.3788184, 30};
    auto c = vz::jsbsim::coefficients_at(ctx, 4, 30, 1);
    auto props = vz::jsbsim::set_flight_condition(m, 55, 4, ctx.density, 0, 0, 0, 30, 30, 0);
    auto sums = vz::jsbsim::sum_axes(m, props);
    EXPECT_NEAR(sums[0], approach_lb, approach_lb * 1e-3);
    EXPECT_NEAR(c[0] * 0.5 * ctx.density * std::pow(55 * 1.68781, 2) * m.wing_area_sqft, approach_lb,
                approach_lb * 1e-3);
    EXPECT_GT(c[1], 0.012);
    EXPECT_TRUE(props.missing.empty());

    // The lift table holds the stall angle, and drag terms stay within their bounds.
    EXPECT_TRUE(lift_rows(m).size() == 221 || lift_rows(m).size() == 222);
    const auto& cd = m.functions.at(1).expr;
    ASSERT_EQ(cd.operands.size(), 4u);
    EXPECT_GE(cd.operands[0].value, 0.012);
    EXPECT_LE(cd.operands[0].value, 0.12);
    EXPECT_EQ(cd.operands[3].operands[1].value, 0.0);  // fixed gear: no gear drag

    // Three wheels below the balance point, the tail skid a structure contact.
    ASSERT_EQ(m.contacts.size(), 4u);
    EXPECT_EQ(m.contacts[0].name, "gear 0");
    EXPECT_EQ(m.contacts[0].max_steer, 60);
    EXPECT_TRUE(m.contacts[1].has_brake);
    EXPECT_GT(m.contacts[1].spring_coeff, 0);
    EXPECT_EQ(m.contacts[3].name, "structure");
    EXPECT_EQ(m.contacts[3].spring_coeff, 0);
    EXPECT_FALSE(m.contacts[3].is_bogey);
    // Tricycle: the balance point lies ahead of the main wheels (x aft in the record).
    EXPECT_LT((*m.cg)[0], 0.4 / 0.3048);
}

TEST(YasimSolver, WingAndLiftingSet) {
    auto no_wing = read_airplane(plane("<hstab length=\"3\" chord=\"1\"/>"), "", "", "n");
    ASSERT_FALSE(no_wing.model);
    EXPECT_EQ(no_wing.model.error(), "its file gives no wing");
    auto zero_wing = read_airplane(plane("<wing/>"), "", "", "n");
    ASSERT_FALSE(zero_wing.model);
    EXPECT_EQ(zero_wing.model.error(), "its file gives no wing");

    auto area = [](const std::string& extra) {
        auto r = read_airplane(plane("<wing length=\"5\" chord=\"1\"/>" + extra), "", "", "n");
        EXPECT_TRUE(r.model) << (r.model ? "" : r.model.error());
        return r.model ? r.model->wing_area_sqft : 0.0;
    };
    const double alone = area("");
    EXPECT_NEAR(alone, 10 / 0.09290304, 1e-9);
    EXPECT_NEAR(area("<mstab length=\"2\" chord=\"1\"/>"), 14 / 0.09290304, 1e-9);  // 40 %
    EXPECT_NEAR(area("<mstab length=\"1.5\" chord=\"1\"/>"), alone, 1e-9);          // 30 %
}

TEST(YasimSolver, LiftCurveFit) {
    // No angle at approach: the slope comes from the aspect ratio.
    auto flat = read_airplane(plane("<wing length=\"5\" chord=\"1\"/>"), "", "", "n");
    ASSERT_TRUE(flat.model);
    const double A = 100.0 / 10.0;
    const double a = 2 * std::numbers::pi * A / (2 + std::sqrt(A * A + 4));
    EXPECT_NEAR(polar_cl(*flat.model, 1) - polar_cl(*flat.model, 0), a * 0.017453292519943295, 1e-9);

    // A steep approach angle: the slope comes from the required lift (CL0 clamped at -0.3).
    auto steep = read_airplane("<airplane mass=\"200\"><approach speed=\"60\" aoa=\"8\"/><cruise speed=\"120\"/>"
                               "<wing length=\"5\" chord=\"1\"/></airplane>",
                               "", "", "n");
    ASSERT_TRUE(steep.model);
    double slope = (polar_cl(*steep.model, 1) - polar_cl(*steep.model, 0)) / 0.017453292519943295;
    EXPECT_NE(std::round(slope * 1e6), std::round(a * 1e6));
    EXPECT_GE(slope, 2 - 1e-9);

    // A heavy, slow airplane with a late stall: the stall angle is lowered to CLmax = 3.
    auto heavy = read_airplane("<airplane mass=\"20000\"><approach speed=\"40\" aoa=\"10\"/><cruise speed=\"120\"/>"
                               "<wing length=\"5\" chord=\"1\"><stall aoa=\"30\"/></wing></airplane>",
                               "", "", "n");
    ASSERT_TRUE(heavy.model);
    double top = -1e9;
    for (const auto& row : lift_rows(*heavy.model)) top = std::max(top, row[0]);
    EXPECT_NEAR(top, 3, 1e-9);

    // A light airplane of low aspect ratio (slope 2, CL0 about 0): the stall angle is raised
    // until CLmax is 0.8.
    auto top_of = [](const std::string& text) {
        auto r = read_airplane(text, "", "", "n");
        EXPECT_TRUE(r.model) << (r.model ? "" : r.model.error());
        double t = -1e9;
        for (const auto& row : lift_rows(*r.model)) t = std::max(t, row[0]);
        return t;
    };
    EXPECT_NEAR(top_of("<airplane mass=\"1\"><approach speed=\"300\"/><cruise speed=\"300\"/>"
                       "<wing length=\"1\" chord=\"5\"><stall aoa=\"9\"/></wing></airplane>"),
                0.8, 1e-9);
    // With CL0 clamped at -0.3 that would need more than 30 degrees: the stall stays at 30.
    EXPECT_NEAR(top_of("<airplane mass=\"1\"><approach speed=\"300\" aoa=\"10\"/><cruise speed=\"300\"/>"
                       "<wing length=\"1\" chord=\"5\"><stall aoa=\"9\"/></wing></airplane>"),
                30 * 0.017453292519943295 * 2 - 0.3, 1e-9);
}

TEST(YasimSolver, DragPolarAndGear) {
    auto cd_terms = [](const std::string& text) {
        auto r = read_airplane(text, "", "", "n");
        EXPECT_TRUE(r.model) << (r.model ? "" : r.model.error());
        const auto& cd = r.model->functions.at(1).expr;
        return std::pair{cd.operands[0].value, cd.operands[3].operands[1].value};
    };
    const std::string w = "<wing length=\"5\" chord=\"1\"/>";
    // A glider with no glide angle glides at one degree; huge thrust still leaves CD0 bounded.
    auto [glider_cd0, glider_gear] = cd_terms(plane(w));
    EXPECT_GE(glider_cd0, 0.012);
    EXPECT_LE(glider_cd0, 0.12);
    EXPECT_EQ(glider_gear, 0);
    auto [strong_cd0, strong_gear] = cd_terms(plane(w + "<jet thrust=\"1e7\"/><gear retract-time=\"3\"/>"));
    EXPECT_EQ(strong_cd0, 0.12);
    EXPECT_GE(strong_gear, 0.004);
    EXPECT_LE(strong_gear, 0.025);
    // A powered airplane with a glide angle uses the glide, not its thrust.
    auto glide = [&](const std::string& engine) {
        return cd_terms("<airplane mass=\"1000\"><approach speed=\"60\"/><cruise speed=\"120\" glide-angle=\"3\"/>" +
                        w + engine + "</airplane>")
            .first;
    };
    EXPECT_EQ(glide(""), glide("<jet thrust=\"1e7\"/>"));
}

TEST(YasimSolver, MassAndContacts) {
    const std::string w = "<wing length=\"5\" chord=\"1\"/>";
    // Point masses above 75 % of the empty mass still leave a structure of 25 %.
    auto heavy = read_airplane(plane(w + "<ballast x=\"0\" mass=\"900\"/><gear z=\"-1\"/>"), "", "", "n");
    ASSERT_TRUE(heavy.model);
    ASSERT_EQ(heavy.model->contacts.size(), 1u);
    const double weight_n = (900 + 250) * 0.453592 * 9.80665;
    EXPECT_NEAR(heavy.model->contacts[0].spring_coeff, 3 * weight_n / 14.5939, 1e-6);
    // Seven wheels below the balance point merge into six; the closest pair merges.
    std::string gears;
    for (int i = 0; i < 5; ++i) gears += "<gear x=\"" + std::to_string(i * 2.0) + "\" y=\"1\" z=\"-1\"/>";
    gears += "<gear x=\"20\" y=\"1\" z=\"-1.2\" spring=\"2\"/><gear x=\"20\" y=\"1.1\" z=\"-1\" spring=\"3\"/>";
    auto merged = read_airplane(plane(w + gears), "", "", "n");
    ASSERT_TRUE(merged.model);
    const auto& k = merged.model->contacts;
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(k[5].name, "gear 5");
    EXPECT_NEAR(k[5].location[1], -1.05 / 0.3048, 1e-9);
    EXPECT_NEAR(k[5].location[2], -1.1 / 0.3048, 1e-9);  // the lower of the blended and the second
    // Five times the spring of one wheel, spread over the same weight share.
    EXPECT_NEAR(k[5].spring_coeff, 5 * k[0].spring_coeff, 1e-6 * k[0].spring_coeff);

    // A solve weight past the last weight element adds to the payload only.
    auto sw = read_airplane("<airplane mass=\"1000\"><approach speed=\"60\"><solve-weight idx=\"3\" weight=\"500\"/>"
                            "</approach><cruise speed=\"120\"/>" + w + "<weight x=\"100\"/></airplane>",
                            "", "", "n");
    ASSERT_TRUE(sw.model);
    EXPECT_EQ(sw.model->pointmass_lb, 500);
    auto without = read_airplane(plane(w + "<weight x=\"100\"/>"), "", "", "n");
    ASSERT_TRUE(without.model);
    EXPECT_EQ(*sw.model->cg, *without.model->cg);  // nothing placed at x = 100 m
    EXPECT_FALSE(sw.model->eyepoint);

    // A tail-dragger balanced ahead of its main wheels is moved behind them.
    auto tail = read_airplane(plane(w + "<ballast x=\"3\" mass=\"500\"/>"
                                        "<gear x=\"0\" y=\"1\" z=\"-1\"/><gear x=\"0\" y=\"-1\" z=\"-1\"/>"
                                        "<gear x=\"-5\" y=\"0\" z=\"-0.5\"/>"),
                              "", "", "n");
    ASSERT_TRUE(tail.model);
    EXPECT_NEAR((*tail.model->cg)[0], 0.04 * 5 / 0.3048, 1e-9);
    // A tricycle balanced behind its main wheels is moved ahead of them.
    auto tri = read_airplane(plane(w + "<ballast x=\"-3\" mass=\"500\"/>"
                                       "<gear x=\"0\" y=\"1\" z=\"-1\"/><gear x=\"0\" y=\"-1\" z=\"-1\"/>"
                                       "<gear x=\"2\" y=\"0\" z=\"-1\"/>"),
                             "", "", "n");
    ASSERT_TRUE(tri.model);
    EXPECT_NEAR((*tri.model->cg)[0], -0.05 * 2 / 0.3048, 1e-9);
}

// Gear points the file tells the solver to ignore mark where a propeller or a float would strike.
// They are no wheels: a tail-wheel fighter's propeller-strike point ahead of its mains is taken
// neither as a nose wheel by the balance nor as a leg, and an amphibian's float points do not
// blend into its wheels when there are more points than legs.
TEST(YasimSolver, PointsTheSolverIgnoresAreNoWheels) {
    auto text = vz::files::read_all(vz::test::data_dir() / "aircraft" / "fighter" / "fighter-yasim.xml");
    ASSERT_TRUE(text);
    auto parsed = parse_airplane(*text);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->airplane.gears.size(), 4u);
    EXPECT_FALSE(parsed->airplane.gears[0].ignored);
    EXPECT_TRUE(parsed->airplane.gears[3].ignored);
    auto r = read_airplane(*text, "", "", "fighter");
    ASSERT_TRUE(r.model) << r.model.error();
    const auto& m = *r.model;
    // Balanced behind the mains (1.3 m forward, x aft in the record), ahead of the tail wheel.
    EXPECT_GT((*m.cg)[0], -1.3 / 0.3048);
    EXPECT_LT((*m.cg)[0], 6.0 / 0.3048);
    ASSERT_EQ(m.contacts.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.contacts[i].is_bogey) << i;
    EXPECT_EQ(m.contacts[3].name, "structure");
    EXPECT_FALSE(m.contacts[3].is_bogey);
    EXPECT_NEAR(m.contacts[3].location[0], -3.6 / 0.3048, 1e-9);

    // Four wheels in the floats and a float point beside each: eight points, four legs, each
    // at its wheel's own height.
    std::string gears;
    for (double x : {1.5, -0.5})
        for (double y : {1.2, -1.2}) {
            gears += fmt::format("<gear x=\"{}\" y=\"{}\" z=\"-1.2\"/>", x, y);
            gears += fmt::format("<gear x=\"{}\" y=\"{}\" z=\"-0.6\" ignored-by-solver=\"1\"/>", x + 0.1, y);
        }
    auto amphibian = read_airplane(plane("<wing length=\"5\" chord=\"1\"/>" + gears), "", "", "n");
    ASSERT_TRUE(amphibian.model) << amphibian.model.error();
    const auto& k = amphibian.model->contacts;
    ASSERT_EQ(k.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(k[i].is_bogey) << i;
        EXPECT_NEAR(k[i].location[2], -1.2 / 0.3048, 1e-9) << i;
    }
    for (int i = 4; i < 8; ++i) EXPECT_FALSE(k[i].is_bogey) << i;
}

}  // namespace
