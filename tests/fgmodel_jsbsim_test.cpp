// The JSBSim aircraft reader: sections, includes, units, errors and the guards on what a
// downloaded file may make us read.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_paths.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace vz::jsbsim;
using vz::fgmodel::AxisKind;

const fs::path plane_dir = vz::test::data_dir() / "fgmodel" / "jsb" / "plane";

// A scratch folder for aircraft written by the test itself.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vz-fgmodel-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir / "Systems");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const fs::path& rel, const std::string& text) const {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
};

const std::string min_aero =
    "<aerodynamics><axis name=\"LIFT\"><function name=\"f\"><value>1</value></function></axis></aerodynamics>";

std::string doc(const std::string& body, const std::string& root_attrs = " name=\"t\"") {
    return "<fdm_config" + root_attrs + ">" + body + "</fdm_config>";
}

TEST(JsbsimReader, ReadsTheFixtureAircraft) {
    auto r = load_aircraft_file(plane_dir / "plane.xml");
    ASSERT_TRUE(r) << r.error();
    const auto& m = *r;
    EXPECT_STREQ(m.kind, "JSBSim");
    EXPECT_EQ(m.name, "Test Trainer");
    EXPECT_EQ(m.author, "A. Writer");
    EXPECT_EQ(m.description, "A small trainer");
    EXPECT_EQ(m.notes, "First note\n\nSecond note");
    ASSERT_TRUE(m.licence);
    EXPECT_EQ(m.licence->name, "GPL v2");
    EXPECT_EQ(m.licence->address, "https://example.org/gpl");

    EXPECT_DOUBLE_EQ(m.wing_area_sqft, 16.2 / 0.092903);
    EXPECT_DOUBLE_EQ(m.span_ft, 36);
    EXPECT_DOUBLE_EQ(m.chord_ft, 5);
    ASSERT_TRUE(m.eyepoint && m.vrp && m.cg);
    EXPECT_DOUBLE_EQ((*m.eyepoint)[0], 3.280839895013123);
    EXPECT_DOUBLE_EQ((*m.vrp)[0], 1);
    EXPECT_DOUBLE_EQ((*m.vrp)[2], 2);
    EXPECT_DOUBLE_EQ((*m.cg)[2], 3);

    EXPECT_DOUBLE_EQ(m.ixx, 900);
    EXPECT_NEAR(m.iyy, 1000, 1e-9);
    EXPECT_DOUBLE_EQ(m.empty_lb, 1000);
    EXPECT_DOUBLE_EQ(m.pointmass_lb, 200);
    // Fuel tanks: 100 of 150 and 50 without a capacity; the oil tank only adds its weight.
    EXPECT_DOUBLE_EQ(m.fuel_lb, 150);
    EXPECT_DOUBLE_EQ(m.fuel_capacity_lb, 200);
    EXPECT_DOUBLE_EQ(m.total_lb, 1000 + 200 + 162);
    EXPECT_DOUBLE_EQ(vz::fgmodel::flight_mass_lb(m), 1000 + 200 + 100);

    ASSERT_EQ(m.engines.size(), 2u);
    EXPECT_EQ(m.engines[0].file, "eng_test");
    EXPECT_EQ(m.engines[0].thruster_file, "prop_test");
    EXPECT_EQ(m.engines[1].file, "eng_second");
    EXPECT_FALSE(m.engines[1].thruster_file);

    ASSERT_EQ(m.contacts.size(), 3u);
    const auto& nose = m.contacts[0];
    EXPECT_EQ(nose.name, "NOSE");
    EXPECT_DOUBLE_EQ(nose.location[0], -0.5);
    EXPECT_DOUBLE_EQ(nose.spring_coeff, 12000);
    EXPECT_NEAR(nose.damping_coeff, 304.8, 1e-9);
    EXPECT_DOUBLE_EQ(nose.max_steer, 10);
    EXPECT_TRUE(nose.is_bogey);
    EXPECT_FALSE(nose.has_brake);
    EXPECT_FALSE(nose.retractable);
    const auto& tail = m.contacts[1];
    EXPECT_FALSE(tail.is_bogey);
    EXPECT_FALSE(tail.has_brake);
    EXPECT_TRUE(tail.retractable);
    EXPECT_DOUBLE_EQ(tail.location[0], 5 * 3.280839895013123);
    EXPECT_TRUE(m.contacts[2].is_bogey);
    EXPECT_TRUE(m.contacts[2].has_brake);

    // The flap channel comes from Systems/flaps.xml; the missing system file is skipped.
    ASSERT_TRUE(m.flap_max_deg);
    EXPECT_DOUBLE_EQ(*m.flap_max_deg, 20);
    EXPECT_EQ(m.surface_ranges.at("fcs/flap-pos-deg"), (std::pair{-15.0, 20.0}));
    EXPECT_EQ(m.surface_ranges.at("fcs/elevator-pos-deg"), (std::pair{-28.0, 23.0}));
    EXPECT_EQ(m.surface_ranges.size(), 2u);

    ASSERT_EQ(m.functions.size(), 1u);
    ASSERT_EQ(m.axes.size(), 3u);
    EXPECT_EQ(m.axes[0].kind, AxisKind::Lift);
    EXPECT_EQ(m.axes[0].functions.size(), 2u);
    EXPECT_EQ(m.axes[2].kind, AxisKind::Pitch);
}

TEST(JsbsimReader, CoefficientsOfTheFixture) {
    auto r = load_aircraft_file(plane_dir / "plane.xml");
    ASSERT_TRUE(r) << r.error();
    CoefficientContext ctx{&*r, 100, 0.002377, 30};
    auto c = coefficients_at(ctx, 0, 15, 1);
    EXPECT_NEAR(c[0], 0.25 + 0.5 * 0.5, 1e-12);
    EXPECT_NEAR(c[1], 0.03, 1e-12);
    auto c2 = coefficients_at(ctx, 0.1 * 57.29577951308232, 0, 1);
    EXPECT_NEAR(c2[0], 0.25 + 1.75 / 3, 1e-9);
    EXPECT_NEAR(c2[4], -0.09, 1e-9);

    auto props = set_flight_condition(*r, 100, 0, 0.002377, 0, 0, 0, 0, 30, 0);
    aero_coefficients(*r, props);
    EXPECT_TRUE(props.missing.empty()) << *props.missing.begin();
}

TEST(JsbsimCoefficients, FlightConditionAndSums) {
    vz::fgmodel::FdmModel m;
    m.wing_area_sqft = 100;
    m.span_ft = 20;
    m.chord_ft = 4;
    auto prod = [](std::vector<JsbExpr> v) { return JsbExpr::node(ExprKind::Product, std::move(v)); };
    auto lift = [&] {
        std::vector<JsbExpr> v;
        v.push_back(JsbExpr::prop("aero/qbar-psf"));
        v.push_back(JsbExpr::prop("metrics/Sw-sqft"));
        v.push_back(JsbExpr::constant(0.5));
        return prod(std::move(v));
    };
    for (int i = 0; i < 2; ++i) {
        vz::fgmodel::AeroAxis ax{AxisKind::Lift, {}};
        ax.functions.push_back({"lift" + std::to_string(i), lift()});
        m.axes.push_back(std::move(ax));
    }
    // A named function reads what an axis writes: it runs first and sees nothing.
    m.functions.push_back({"early", JsbExpr::prop("lift0")});

    auto props = set_flight_condition(m, 120, 4, 0.002377, 0, 0, 0, 15, 30, 0.1);
    EXPECT_EQ(props.values.size(), standard_input_count);
    EXPECT_DOUBLE_EQ(props.values.at("fcs/flap-pos-norm"), 0.5);
    EXPECT_DOUBLE_EQ(props.values.at("fcs/right-aileron-pos-rad"), -0.1);
    auto c = aero_coefficients(m, props);
    EXPECT_NEAR(c[0], 1.0, 1e-12);  // two LIFT axes of 0.5 each
    EXPECT_TRUE(props.missing.contains("lift0"));
    EXPECT_EQ(props.values.at("early"), 0.0);

    auto zero = set_flight_condition(m, 0, 0, 0.002377, 0, 0, 0, 15, 0, 0);
    EXPECT_DOUBLE_EQ(zero.values.at("aero/bi2vel"), 10);
    EXPECT_DOUBLE_EQ(zero.values.at("aero/ci2vel"), 2);
    EXPECT_EQ(zero.values.at("fcs/flap-pos-norm"), 0.0);

    auto still = set_flight_condition(m, 100, 0, 0.0, 0, 0, 0, 0, 30, 0);
    EXPECT_EQ(aero_coefficients(m, still)[0], 0.0);
}

TEST(JsbsimReader, IncludesAndTheirFailures) {
    Scratch s;
    s.write("aero.xml", min_aero);
    s.write(".hidden.xml", min_aero);
    s.write("Systems/bad.xml", "<system><oops></system>");
    s.write("Systems/metrics.xml", "<metrics><wingarea>170</wingarea></metrics>");

    auto with_ext = parse_fdm_config(doc("<aerodynamics file=\"aero.xml\"/>"), s.dir);
    EXPECT_TRUE(with_ext) << with_ext.error();
    auto dotted = parse_fdm_config(doc("<aerodynamics file=\".hidden\"/>"), s.dir);
    EXPECT_TRUE(dotted) << dotted.error();
    auto in_systems = parse_fdm_config(doc("<metrics file=\"metrics\"/>" + min_aero), s.dir);
    ASSERT_TRUE(in_systems) << in_systems.error();
    EXPECT_EQ(in_systems->wing_area_sqft, 170);

    auto missing = parse_fdm_config(doc("<aerodynamics file=\"nothere\"/>"), s.dir);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with((s.dir / "nothere.xml").string() + ": ")) << missing.error();

    auto bad = parse_fdm_config(doc("<system file=\"bad\"/>" + min_aero), s.dir);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with((s.dir / "Systems" / "bad.xml").string() + ": ")) << bad.error();

    auto from_file = load_aircraft_file(s.dir / "none.xml");
    ASSERT_FALSE(from_file);
    EXPECT_EQ(from_file.error(), (s.dir / "none.xml").string() + ": No such file or directory");
}

TEST(JsbsimReader, IncludesStayInsideTheAircraftFolder) {
    Scratch s;
    Scratch outside;
    outside.write("secret.xml", min_aero);
    s.write("aero.xml", min_aero);
    fs::create_symlink(outside.dir / "secret.xml", s.dir / "link.xml");
    fs::create_directory_symlink(outside.dir, s.dir / "Systems" / "out");
    const char* names[] = {"../secret", "Systems/../../secret", "/etc/hostname",
                           "link.xml", "out/secret", "..\\secret"};
    for (const char* n : names) {
        for (const char* tag : {"aerodynamics", "system"}) {
            auto r = parse_fdm_config(doc(std::string("<") + tag + " file=\"" + n + "\"/>" +
                                          (std::string(tag) == "system" ? min_aero : "")),
                                      s.dir);
            ASSERT_FALSE(r) << n;
            EXPECT_TRUE(r.error().starts_with("included file \"")) << r.error();
            EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
        }
    }
    std::string many;
    for (int i = 0; i < 70; ++i) many += "<system file=\"absent\"/>";
    auto r = parse_fdm_config(doc(many + min_aero), s.dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the aircraft includes more than 64 files");
}

TEST(JsbsimReader, DocumentErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"<PropertyList/>", "not a JSBSim aircraft (no <fdm_config>)"},
        {doc("<aerodynamics><function name=\"n\"><value>1</value></function></aerodynamics>"),
         "no <aerodynamics> axes"},
        {doc("<aerodynamics><axis name=\"DRAG\"><function name=\"aero/cd\"><frob/></function></axis>"
             "</aerodynamics>"),
         "aero/cd: unsupported operation <frob>"},
        {doc("<aerodynamics><function name=\"x\"><abs/></function>" + min_aero.substr(14)),
         "<abs> without an argument"},
    };
    for (const Case& c : cases) {
        auto r = parse_fdm_config(c.text, ".");
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
    // A malformed file names the line and column of the fault, as an editor counts them.
    auto broken = parse_fdm_config("<fdm_config>\n  <metrics>\n    <wingarea>1</wingarea>\n</fdm_config>", ".");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("at line 4, column "), std::string::npos) << broken.error();
}

TEST(JsbsimReader, SectionRules) {
    auto r = parse_fdm_config(
        doc("<metrics><wingarea>nan</wingarea><wingspan unit=\" M\">3</wingspan><chord unit=\"m\">1</chord></metrics>"
            "<system><kinematic><traverse><setting><position>0</position></setting>"
            "<setting><position>-35</position></setting><setting><position>x</position></setting></traverse>"
            "<output>fcs/flap-pos-deg</output></kinematic>"
            "<aerosurface_scale><range><min>-10</min><max>10</max></range><output>fcs/flap-pos-deg</output>"
            "</aerosurface_scale></system>"
            "<aerodynamics><axis name=\"pitch\"/><axis name=\"SPIN\"><function><frob/></function></axis>"
            "<axis/></aerodynamics>",
            ""),
        ".");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->name, "?");
    EXPECT_EQ(r->wing_area_sqft, 0);  // not a finite number: absent
    EXPECT_EQ(r->span_ft, 3);          // a unit with a blank converts nothing
    EXPECT_DOUBLE_EQ(r->chord_ft, 1 / 0.3048);
    // The kinematic channel is found after the scale in the same section and wins.
    ASSERT_TRUE(r->flap_max_deg);
    EXPECT_EQ(*r->flap_max_deg, 35);
    ASSERT_EQ(r->axes.size(), 1u);
    EXPECT_EQ(r->axes[0].kind, AxisKind::Pitch);
    EXPECT_TRUE(r->axes[0].functions.empty());
    EXPECT_FALSE(r->cg);
    EXPECT_FALSE(r->eyepoint);
    EXPECT_FALSE(r->licence);
}

// Lift 0.5 on a wing of 100 ft², drag read from the squared lift coefficient and the other
// inputs models read often: before, those read 0 and the terms built on them vanished.
TEST(JsbsimReader, StandardInputsReachTheCoefficients) {
    Scratch s;
    auto prop = [](const std::string& n) { return "<property>" + n + "</property>"; };
    auto r = parse_fdm_config(
        doc("<metrics><wingarea>100</wingarea><wingspan>20</wingspan><chord>5</chord><htailarea>20</htailarea>"
            "<htailarm>15</htailarm><vtailarea>10</vtailarea><vtailarm>16</vtailarm>"
            "<wing_incidence unit=\"DEG\">2</wing_incidence></metrics>"
            "<mass_balance><emptywt>1500</emptywt><location name=\"CG\" unit=\"IN\"><x>40</x><y>1</y><z>-3</z>"
            "</location><pointmass><weight>200</weight></pointmass><pointmass><weight unit=\"KG\">50</weight>"
            "</pointmass></mass_balance>"
            "<ground_reactions><contact name=\"fixed\"><location><x>1</x></location></contact>"
            "<contact name=\"retracts\"><location><x>2</x></location><retractable>1</retractable></contact>"
            "</ground_reactions>"
            "<aerodynamics><axis name=\"LIFT\"><function name=\"cl\"><product>" + prop("aero/qbar-psf") +
            prop("metrics/Sw-sqft") + "<value>0.5</value></product></function></axis>"
            "<axis name=\"DRAG\"><function name=\"induced\"><product>" + prop("aero/qbar-psf") +
            prop("metrics/Sw-sqft") + prop("aero/cl-squared") + "<value>0.04</value></product></function></axis>"
            "</aerodynamics>"),
        s.dir);
    ASSERT_TRUE(r) << r.error();
    auto c = coefficients_at(CoefficientContext{&*r, 90, 0.002377, 30}, 4, 15, 1);
    EXPECT_NEAR(c[0], 0.5, 1e-12);
    EXPECT_NEAR(c[1], 0.04 * 0.25, 1e-12);

    auto scratch = r->program->make_scratch();
    // At half the sea-level density, the standard atmosphere's 6663 m (21 860 ft), 244.8 K:
    // the speed of sound and the viscosity are those of that temperature, worked out here in SI.
    r->program->coefficients(FlightCondition{90, 4, 0.002377 / 2, 0, 0, 0, 15, 30, 0, 0.0}, scratch);
    const double v = 90 * 1.68781, alpha = 4 * 0.017453292519943295;
    const double height_m = 288.15 / 0.0065 * (1 - std::pow(0.5, 1 / 4.2559));
    const double kelvin = 288.15 - 0.0065 * height_m;
    auto sutherland = [](double t) { return 1.458e-6 * t * std::sqrt(t) / (t + 110.4); };
    const double sound_fps = std::sqrt(1.4 * 287.053 * kelvin) / 0.3048;
    struct Want {
        const char* name;
        double value;
        double tolerance;  // relative
    };
    const Want wants[] = {
        {"aero/Re", v * 5 * (0.002377 / 2) / (3.737e-7 * sutherland(kelvin) / sutherland(288.15)), 1e-3},
        {"velocities/mach", v / sound_fps, 1e-3},
        {"atmosphere/density-altitude", height_m / 0.3048, 1e-3},
        {"aero/alpha-wing-rad", alpha + 2 * 0.017453292519943295, 1e-12},
        {"aero/alpha-wing-deg", 6, 1e-12},
        {"velocities/u-fps", v * std::cos(alpha), 1e-12},
        {"velocities/v-fps", 0, 1e-12},
        {"velocities/w-fps", v * std::sin(alpha), 1e-12},
        {"fcs/flap-cmd-norm", 0.5, 1e-9},
        {"velocities/vc-kts", 90 * std::sqrt(0.5), 1e-9},
        {"inertia/weight-lbs", 1500 + 200 + 50 / 0.453592, 1e-9},
        {"metrics/Sh-sqft", 20, 1e-9},
        {"metrics/lv-ft", 16, 1e-9},
        {"metrics/vbarh-norm", 20.0 * 15 / (100 * 5), 1e-9},
        {"metrics/vbarv-norm", 10.0 * 16 / (100 * 20), 1e-9},
        // The gear is up: the unit that retracts is, the fixed one is down.
        {"gear/unit[0]/pos-norm", 1, 0},
        {"gear/unit[1]/pos-norm", 0, 0},
        {"inertia/pointmass-weight-lbs[0]", 200, 1e-12},
        {"inertia/pointmass-weight-lbs[1]", 50 / 0.453592, 1e-12},
        {"inertia/cg-x-in", 40, 1e-12},
        {"inertia/cg-y-in", 1, 1e-12},
        {"inertia/cg-z-in", -3, 1e-12},
    };
    for (const Want& w : wants) {
        auto got = r->program->value(scratch, w.name);
        ASSERT_TRUE(got) << w.name;
        EXPECT_NEAR(*got, w.value, w.tolerance * std::max(1.0, std::fabs(w.value))) << w.name;
    }
    // At sea level the standard atmosphere's own numbers.
    r->program->coefficients(FlightCondition{90, 4, 0.002377, 0, 0, 0, 15, 30, 0, std::nullopt}, scratch);
    EXPECT_NEAR(*r->program->value(scratch, "velocities/mach"), v / 1116.4, 1e-12);
    EXPECT_NEAR(*r->program->value(scratch, "atmosphere/density-altitude"), 0, 1e-6);
    EXPECT_EQ(*r->program->value(scratch, "gear/unit[1]/pos-norm"), 1.0);
}

// JSBSim turns the fuselage's angle of attack into the wing's by the wing's incidence, in
// radians unless the unit says degrees: a lift read from the wing's angle keeps its lift.
TEST(JsbsimReader, WingIncidenceRaisesTheWingsAngle) {
    Scratch s;
    auto lift_of = [](const std::string& reads) {
        return "<aerodynamics><axis name=\"LIFT\"><function name=\"l\"><product><property>aero/qbar-psf</property>"
               "<property>metrics/Sw-sqft</property><property>" + reads + "</property><value>0.1</value></product>"
               "</function></axis></aerodynamics>";
    };
    struct Case {
        std::string incidence, reads;
        double cl;
    } cases[] = {
        {"<wing_incidence unit=\"DEG\">2</wing_incidence>", "aero/alpha-wing-deg", 0.1 * 10},
        {"<wing_incidence unit=\"deg\">2</wing_incidence>", "aero/alpha-wing-rad", 0.1 * 10 * 0.017453292519943295},
        {"<wing_incidence>0.05</wing_incidence>", "aero/alpha-wing-rad", 0.1 * (8 * 0.017453292519943295 + 0.05)},
        {"<wing_incidence unit=\"RAD\">0.05</wing_incidence>", "aero/alpha-rad", 0.1 * 8 * 0.017453292519943295},
        {"", "aero/alpha-wing-deg", 0.1 * 8},
    };
    for (const Case& c : cases) {
        auto r = parse_fdm_config(doc("<metrics><wingarea>100</wingarea>" + c.incidence + "</metrics>" + lift_of(c.reads)),
                                  s.dir);
        ASSERT_TRUE(r) << r.error();
        EXPECT_NEAR(coefficients_at(CoefficientContext{&*r, 90, 0.002377, 30}, 8, 0, 1)[0], c.cl, 1e-12)
            << c.incidence << " " << c.reads;
    }
    // A text that is no finite number refuses the file, as it does in a table.
    for (const char* bad : {"abc", "nan", "inf", "1e400"}) {
        auto r = parse_fdm_config(doc(std::string("<metrics><wingarea>100</wingarea><wing_incidence unit=\"DEG\"> ") + bad +
                                      " </wing_incidence></metrics>" + lift_of("aero/alpha-wing-deg")),
                                  s.dir);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), fmt::format("bad number \"{}\" in <wing_incidence>", bad));
    }
}

// Body-axis forces become lift and drag by the angle of attack: a normal force of 1 and an
// axial force of 0.1 (in coefficients) at 10° give CL = cos - 0.1 sin and CD = sin + 0.1 cos;
// X and Z point forward and down, the opposite ways.
TEST(JsbsimReader, BodyAxisForcesTurnIntoLiftAndDrag) {
    Scratch s;
    auto axis = [](const std::string& name, double k) {
        return "<axis name=\"" + name + "\"><function name=\"" + name + "\"><product><property>aero/qbar-psf"
               "</property><property>metrics/Sw-sqft</property><value>" + std::to_string(k) +
               "</value></product></function></axis>";
    };
    const double a = 10 * 0.017453292519943295;
    struct Case {
        std::string axes;
        double cl, cd, cy;
    };
    const Case cases[] = {
        {axis("NORMAL", 1) + axis("AXIAL", 0.1), std::cos(a) - 0.1 * std::sin(a), std::sin(a) + 0.1 * std::cos(a), 0},
        {axis("Z", -1) + axis("X", -0.1), std::cos(a) - 0.1 * std::sin(a), std::sin(a) + 0.1 * std::cos(a), 0},
        {axis("Y", 0.2) + axis("LIFT", 0.3), 0.3, 0, 0.2},
    };
    for (const Case& c : cases) {
        auto r = parse_fdm_config(doc("<metrics><wingarea>100</wingarea></metrics><aerodynamics>" + c.axes +
                                      "</aerodynamics>"),
                                  s.dir);
        ASSERT_TRUE(r) << r.error();
        auto k = coefficients_at(CoefficientContext{&*r, 90, 0.002377, 30}, 10, 0, 1);
        EXPECT_NEAR(k[0], c.cl, 1e-12) << c.axes;
        EXPECT_NEAR(k[1], c.cd, 1e-12) << c.axes;
        EXPECT_NEAR(k[2], c.cy, 1e-12) << c.axes;
    }
}

// A function may read one defined after it, as JSBSim gives a function's value when it is
// read; a cycle still reads (0 for the part not yet evaluated) and the file still loads.
TEST(JsbsimReader, FunctionsAreEvaluatedAfterThoseTheyRead) {
    Scratch s;
    auto fn = [](const std::string& name, const std::string& body) {
        return "<function name=\"" + name + "\">" + body + "</function>";
    };
    auto r = parse_fdm_config(
        doc("<aerodynamics>" + fn("a/first", "<product><property>a/second</property><value>2</value></product>") +
            fn("a/second", "<sum><property>a/third</property><value>1</value></sum>") +
            fn("a/third", "<value>3</value>") +
            fn("c/one", "<property>c/two</property>") + fn("c/two", "<property>c/one</property>") +
            "<axis name=\"LIFT\">" +
            fn("l", "<product><property>aero/qbar-psf</property><property>metrics/Sw-sqft</property>"
                    "<property>a/first</property></product>") +
            "</axis></aerodynamics><metrics><wingarea>10</wingarea></metrics>"),
        s.dir);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> order;
    for (const auto& f : r->functions) order.push_back(f.name);
    EXPECT_EQ(order, (std::vector<std::string>{"a/third", "a/second", "a/first", "c/one", "c/two"}));
    auto props = set_flight_condition(*r, 90, 2, 0.002377, 0, 0, 0, 0, 30, 0);
    auto c = aero_coefficients(*r, props);
    EXPECT_NEAR(c[0], 8, 1e-12);
    EXPECT_FALSE(props.missing.contains("a/second"));
    EXPECT_TRUE(props.missing.contains("c/two"));  // the cycle's first function reads 0
}

// A 4-D table (tables inside a tableData) is refused naming the function and its file.
TEST(JsbsimReader, FourDimensionalTablesAreRefusedByNameAndFile) {
    Scratch s;
    const std::string four =
        "<function name=\"aero/coefficient/CD4\"><table><independentVar lookup=\"row\">aero/alpha-rad"
        "</independentVar><independentVar lookup=\"column\">velocities/mach</independentVar>"
        "<independentVar lookup=\"table\">fcs/flap-pos-deg</independentVar><tableData breakPoint=\"0\">"
        "<tableData breakPoint=\"0\">0 1\n0 0.1</tableData></tableData></table></function>";
    s.write("Aero/drag.xml", "<aerodynamics><axis name=\"DRAG\">" + four + "</axis></aerodynamics>");
    auto in_axis = parse_fdm_config(doc("<aerodynamics file=\"Aero/drag.xml\"/>"), s.dir);
    ASSERT_FALSE(in_axis);
    EXPECT_EQ(in_axis.error(), "aero/coefficient/CD4: " + std::string(four_d_table) + " in " +
                                   (s.dir / "Aero/drag.xml").string());
    s.write("plane.xml", doc("<aerodynamics>" + four + "</aerodynamics>" + min_aero));
    auto top = load_aircraft_file(s.dir / "plane.xml");
    ASSERT_FALSE(top);
    EXPECT_EQ(top.error(), "aero/coefficient/CD4: " + std::string(four_d_table) + " in " + (s.dir / "plane.xml").string());
}

// FlightGear resolves a model's includes from the aircraft's folder (the one with the
// -set.xml), so a model kept in a subfolder finds its systems there.
TEST(JsbsimReader, IncludesResolveFromTheAircraftFolder) {
    Scratch s;
    s.write("plane-set.xml", "<PropertyList/>");
    s.write("Systems/flaps.xml", "<system><aerosurface_scale><range><min>0</min><max>25</max></range>"
                                 "<output>fcs/flap-pos-deg</output></aerosurface_scale></system>");
    s.write("Aero/lift.xml", min_aero);
    s.write("FDM/plane.xml", doc("<system file=\"flaps\"/><aerodynamics file=\"Aero/lift.xml\"/>"));
    s.write("FDM/own.xml", "<metrics><wingarea>99</wingarea></metrics>");
    s.write("FDM/own-include.xml", doc("<metrics file=\"own\"/>" + min_aero));
    auto r = load_aircraft_file(s.dir / "FDM" / "plane.xml");
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->flap_max_deg);
    EXPECT_EQ(*r->flap_max_deg, 25);
    // Beside the model file is still looked in last.
    auto own = load_aircraft_file(s.dir / "FDM" / "own-include.xml");
    ASSERT_TRUE(own) << own.error();
    EXPECT_EQ(own->wing_area_sqft, 99);
}

// Constants declared in the aerodynamics section give their value.
TEST(JsbsimReader, DeclaredConstantsOfTheAerodynamicsHaveTheirValue) {
    Scratch s;
    auto r = parse_fdm_config(
        doc("<metrics><wingarea>10</wingarea></metrics><aerodynamics><property value=\"0.3\">aero/k</property>"
            "<axis name=\"LIFT\"><function name=\"l\"><product><property>aero/qbar-psf</property>"
            "<property>metrics/Sw-sqft</property><property>aero/k</property></product></function></axis>"
            "</aerodynamics>"),
        s.dir);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(coefficients_at(CoefficientContext{&*r, 90, 0.002377, 30}, 2, 0, 1)[0], 0.3, 1e-12);
}

TEST(JsbsimReader, RefusesHugeDocuments) {
    std::string body;
    body.reserve(3'000'000);
    for (int i = 0; i < 210'000; ++i) body += "<a/>";
    auto r = parse_fdm_config(doc(body + min_aero), ".");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the document has more than 200000 elements");
}

TEST(JsbsimReader, RealAircraft) {
    const fs::path dir = vz::test::shared_data_dir() / "fg-c172p";
    if (!fs::exists(dir / "c172p.xml")) GTEST_SKIP() << "no real aircraft at " << dir;
    auto r = load_aircraft_file(dir / "c172p.xml");
    ASSERT_TRUE(r) << r.error();
    const auto& m = *r;
    EXPECT_EQ(m.name, "c172");
    EXPECT_GT(m.wing_area_sqft, 150);
    EXPECT_GT(m.empty_lb, 1000);
    EXPECT_GE(m.engines.size(), 1u);
    EXPECT_GE(m.contacts.size(), 3u);
    EXPECT_GE(m.axes.size(), 6u);
    ASSERT_TRUE(m.flap_max_deg);
    EXPECT_NEAR(*m.flap_max_deg, 30, 1e-9);
    CoefficientContext ctx{&m, 90, 0.002377, *m.flap_max_deg};
    double last = -1;
    for (double alpha : {0.0, 4.0, 8.0, 12.0}) {
        auto c = coefficients_at(ctx, alpha, 0, 1);
        for (double v : c) EXPECT_TRUE(std::isfinite(v)) << alpha;
        EXPECT_GT(c[0], last) << alpha;
        EXPECT_GE(c[1], 0.0) << alpha;
        last = c[0];
    }
    // Its drag reads factors that its system switches give at rest (1 for the standard wheels):
    // they take those defaults, so the drag is not zero.
    auto props = set_flight_condition(m, 90, 4, 0.002377, 0, 0, 0, 0, 30, 0);
    aero_coefficients(m, props);
    EXPECT_FALSE(props.missing.contains("gear/drag-coef[1]"));
    EXPECT_DOUBLE_EQ(get_property(props, "gear/drag-coef[1]"), 1.0);
    auto c = coefficients_at(ctx, 4, 0, 1);
    EXPECT_GT(c[1], 0.02);
    EXPECT_GT(c[0], 0.3);
    EXPECT_LT(c[0], 1.2);
    EXPECT_GT(coefficients_at(ctx, 4, 30, 1)[0], c[0]);  // flaps add lift
}

}  // namespace

TEST(JsbsimReader, SystemDefaultsGiveTheirPropertiesAValue) {
    Scratch s;
    auto r = parse_fdm_config(
        doc(min_aero + "<system name=\"s\"><property value=\"2\">a/b</property><property>a/none</property>"
                       "<channel name=\"c\"><switch name=\"x\"><default value=\"3\"/><test value=\"5\">a/b EQ 1</test>"
                       "<output>c/d</output></switch></channel></system>"),
        s.dir);
    ASSERT_TRUE(r) << r.error();
    // The switch's value is its own property's too, named after it.
    EXPECT_EQ(r->property_defaults,
              (std::map<std::string, double, std::less<>>{{"a/b", 2.0}, {"c/d", 3.0}, {"fcs/x", 3.0}}));
    auto props = set_flight_condition(*r, 90, 4, 0.002377, 0, 0, 0, 0, 30, 0);
    EXPECT_DOUBLE_EQ(get_property(props, "c/d"), 3.0);
}

// A switch without an output still has its value, under its name: "fcs/" and the name in lower
// case with dashes for blanks, or the name itself when it holds a "/". Lift scaled by such
// switches keeps its lift.
TEST(JsbsimReader, SwitchesWithoutAnOutputGiveTheirNameTheirDefault) {
    Scratch s;
    auto r = parse_fdm_config(
        doc("<metrics><wingarea>100</wingarea></metrics>"
            "<system name=\"s\"><channel name=\"c\">"
            "<switch name=\" Lift Factor \"><default value=\"0.5\"/><test value=\"0\">a/b EQ 1</test></switch>"
            "<switch name=\"aero/lift-gain\"><default value=\"4\"/></switch>"
            "<switch name=\"no-default\"><test value=\"2\">a/b EQ 0</test></switch>"
            "</channel></system>"
            "<aerodynamics><axis name=\"LIFT\"><function name=\"l\"><product><property>aero/qbar-psf</property>"
            "<property>metrics/Sw-sqft</property><property>fcs/lift-factor</property>"
            "<property>aero/lift-gain</property><value>0.1</value></product></function></axis></aerodynamics>"),
        s.dir);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->property_defaults,
              (std::map<std::string, double, std::less<>>{{"aero/lift-gain", 4.0}, {"fcs/lift-factor", 0.5}}));
    EXPECT_NEAR(coefficients_at(CoefficientContext{&*r, 90, 0.002377, 30}, 4, 0, 1)[0], 0.2, 1e-12);
}
