// The hangar's reading of imported aircraft: property lists with includes, engine files, the
// fit of our flight model, the conversion onto a built-in body and the loading of installed
// folders into aircraft types.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "test_env.h"
#include "test_paths.h"
#include "aircraft/aircraft.h"
#include "damage.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"
#include "hangar/convert.h"
#include "hangar/engines.h"
#include "hangar/fit.h"
#include "hangar/folders.h"
#include "hangar/load.h"
#include "hangar/preview.h"
#include "hangar/set_xml.h"
#include "gui/image.h"
#include "plane/plane.h"

namespace {

namespace fs = std::filesystem;
using namespace vz::hangar;

// A folder of files written by the test, inside a private home of its own.
struct Scratch {
    vz::test::TempHome home;
    fs::path dir = home.root() / "files";
    Scratch() { fs::create_directories(dir); }
    void write(const fs::path& rel, const std::string& text) const { home.write(dir / rel, text); }
};

// An aircraft whose files live in a map, as a remote zip would give them.
AircraftFileReader map_reader(const std::map<std::string, std::string>& files) {
    return [files](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        auto it = files.find(std::string(path));
        if (it == files.end()) return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    };
}

SetXmlInfo read_ok(const std::map<std::string, std::string>& files) {
    auto r = read_set_xml(map_reader(files), "a", "a");
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : SetXmlInfo{};
}

// The limits a property list states: the never-exceed speed, and the loading envelope's
// forward and aft ends in feet from the positions in the unit the list names (inches by
// default); an unknown unit, a list without the limits or a nonsense speed gives none.
TEST(SetXml, TheLimitsThePropertyListStates) {
    const std::string envelope = "<limits><vne>158</vne><mass-and-balance><cg>{}"
                                 "<limit><entry><position>35</position></entry><entry><position>41</position></entry>"
                                 "<entry><position>47.2</position></entry><entry><position>x</position></entry></limit>"
                                 "</cg></mass-and-balance></limits>";
    auto with = [&](const std::string& dimension) {
        std::string limits = envelope;
        limits.replace(limits.find("{}"), 2, dimension);
        return read_ok({{"a-set.xml", "<PropertyList>" + limits + "</PropertyList>"}}).limits;
    };
    const TypeLimits inches = with("");
    ASSERT_TRUE(inches.vne_kt);
    EXPECT_DOUBLE_EQ(*inches.vne_kt, 158);
    ASSERT_TRUE(inches.cg_x_ft);
    EXPECT_NEAR((*inches.cg_x_ft)[0], 35 / 12.0, 1e-12);
    EXPECT_NEAR((*inches.cg_x_ft)[1], 47.2 / 12.0, 1e-12);
    const TypeLimits metres = with("<dimension>m</dimension>");
    ASSERT_TRUE(metres.cg_x_ft);
    EXPECT_NEAR((*metres.cg_x_ft)[1], 47.2 / 0.3048, 1e-9);
    EXPECT_FALSE(with("<dimension>furlong</dimension>").cg_x_ft);
    const TypeLimits none = read_ok({{"a-set.xml", "<PropertyList><limits><vne>-3</vne></limits></PropertyList>"}}).limits;
    EXPECT_FALSE(none.vne_kt);
    EXPECT_FALSE(none.cg_x_ft);
}

TEST(SetXml, PathRuleKeepsEveryPathInsideTheAircraft) {
    struct Case {
        const char* current;
        const char* value;
        std::optional<std::string> want;
    } cases[] = {
        {"c172p-set.xml", "Aircraft/C172P/Models/c172p.xml", "Models/c172p.xml"},
        {"c172p-set.xml", "Aircraft/other/Models/x.xml", std::nullopt},
        {"c172p-set.xml", "Aircraft/c172p", std::nullopt},
        {"c172p-set.xml", "Aircraft/c172px/a.xml", std::nullopt},
        {"Models/b.xml", "../Systems/a.xml", "Systems/a.xml"},
        {"Models/b.xml", "../../a.xml", std::nullopt},
        {"c172p-set.xml", "./a//b.xml", "a/b.xml"},
        {"c172p-set.xml", "  Systems/x.xml ", "Systems/x.xml"},
        {"c172p-set.xml", "/etc/passwd", "etc/passwd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_aircraft_path(c.current, c.value, "c172p"), c.want) << c.current << " + " << c.value;
}

TEST(SetXml, OwnValuesWinOverIncludesAndTheFirstIncludeWins) {
    auto info = read_ok({
        {"a-set.xml", "<PropertyList include=\"last.xml\"><sim include=\"Systems/sim.xml\">"
                      "<aero>own</aero></sim></PropertyList>"},
        {"Systems/sim.xml", "<PropertyList><aero>included</aero><author>Sys</author>"
                            "<flight-model>JSB</flight-model></PropertyList>"},
        {"last.xml", "<PropertyList><sim><author>Last</author><description>D</description>"
                     "<model><path>Aircraft/a/Models/m.xml</path></model></sim></PropertyList>"},
    });
    EXPECT_EQ(info.aero, "own");
    EXPECT_EQ(info.author, "Sys");
    EXPECT_EQ(info.flight_model, "jsb");
    EXPECT_EQ(info.description, "D");
    EXPECT_EQ(info.model_path, "Models/m.xml");
}

TEST(SetXml, IndexAttributeDecidesThePathWhenValid) {
    // The first sim is sim[7]; the second lands on "sim" only when its index reads as 0, else it
    // takes the running count, 1; the third takes 2.
    struct Case {
        const char* n;
        const char* aero;
    } cases[] = {{" +0 ", "second"}, {"0", "second"}, {"-0", ""}, {"", ""}, {"+", ""}, {"0a", ""},
                 {"99999999999999999999", ""}};
    for (const Case& c : cases) {
        auto info = read_ok({{"a-set.xml", std::string("<PropertyList><sim n=\"7\"><aero>first</aero></sim>"
                                                       "<sim n=\"") + c.n + "\"><aero>second</aero></sim>"
                                                       "<sim><aero>third</aero></sim></PropertyList>"}});
        EXPECT_EQ(info.aero, c.aero) << '"' << c.n << '"';
    }
    // An include under the third a element is read under sim/a[2], not under sim.
    auto nested = read_ok({{"a-set.xml", "<PropertyList><sim><a/><a/><a include=\"i.xml\"/></sim></PropertyList>"},
                           {"i.xml", "<PropertyList><aero>second</aero></PropertyList>"}});
    EXPECT_TRUE(nested.aero.empty());
}

TEST(SetXml, EyePointNeedsAllThreeOffsets) {
    const std::string view = "<PropertyList><sim><view><config><x-offset-m>0.5</x-offset-m><y-offset-m>1</y-offset-m>";
    EXPECT_FALSE(read_ok({{"a-set.xml", view + "</config></view></sim></PropertyList>"}}).eye_point);
    EXPECT_FALSE(read_ok({{"a-set.xml", view + "<z-offset-m>x</z-offset-m></config></view></sim></PropertyList>"}})
                     .eye_point);
    auto info = read_ok({{"a-set.xml", view + "<z-offset-m> -2.25 </z-offset-m></config></view></sim></PropertyList>"}});
    ASSERT_TRUE(info.eye_point);
    EXPECT_EQ(*info.eye_point, (std::array<float, 3>{0.5f, 1.0f, -2.25f}));
}

TEST(SetXml, ActiveEngineNamesTheAlternativeFlown) {
    EXPECT_EQ(read_ok({{"a-set.xml", "<PropertyList/>"}}).active_engine, 0u);
    EXPECT_EQ(read_ok({{"a-set.xml", "<PropertyList><controls><engines><active-engine type=\"int\"> 2 </active-engine>"
                                     "</engines></controls></PropertyList>"}})
                  .active_engine,
              2u);
    EXPECT_EQ(read_ok({{"a-set.xml", "<PropertyList><controls><engines><active-engine>-1</active-engine>"
                                     "</engines></controls></PropertyList>"}})
                  .active_engine,
              0u);
}

TEST(SetXml, SelfIncludeEndsAndOnlyTheSetFileItselfFails) {
    auto info = read_ok({{"a-set.xml", "<PropertyList include=\"a-set.xml\"><sim><aero>c172</aero></sim></PropertyList>"}});
    EXPECT_EQ(info.aero, "c172");
    EXPECT_TRUE(info.flight_model.empty());
    EXPECT_FALSE(info.eye_point);

    auto missing = read_set_xml(map_reader({}), "c172p", "c172p");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "its c172p-set.xml can't be read");
    // A -set.xml that does not parse says so; a broken include adds nothing, silently.
    auto broken = read_set_xml(map_reader({{"a-set.xml", "<PropertyList><sim>"}}), "a", "a");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("its a-set.xml is damaged: ")) << broken.error();
    EXPECT_NE(broken.error().find("line 1, column"), std::string::npos) << broken.error();
    auto include = read_ok({{"a-set.xml", "<PropertyList><sim include=\"b.xml\"><aero>c172</aero></sim></PropertyList>"},
                            {"b.xml", "<PropertyList><flight-model>yasim"}});
    EXPECT_EQ(include.aero, "c172");
    EXPECT_TRUE(include.flight_model.empty());
}

// A file that includes itself k times once cost some k^6 reads at every start (k = 10: about
// a minute before the window opened). Each file is read once; walking it again under the same
// path adds nothing and is skipped; the aircraft's walks are capped.
TEST(SetXml, RepeatedIncludesReadEachFileOnce) {
    std::size_t reads = 0;
    auto counted = [&](std::map<std::string, std::string> files) {
        AircraftFileReader inner = map_reader(files);
        return AircraftFileReader([&reads, inner](std::string_view path) {
            ++reads;
            return inner(path);
        });
    };
    std::string same = "<PropertyList><sim><aero>c172</aero></sim>";
    for (int k = 0; k < 6; ++k) same += "<sim n=\"0\" include=\"a-set.xml\"/>";
    auto r = read_set_xml(counted({{"a-set.xml", same + "</PropertyList>"}}), "a", "a");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->aero, "c172");
    EXPECT_EQ(reads, 1u);

    // Under six different paths the walks multiply until the cap ends them, with one read still.
    reads = 0;
    std::string spread = "<PropertyList><sim><aero>c172</aero></sim>";
    for (int k = 0; k < 6; ++k) spread += "<p" + std::to_string(k) + " include=\"a-set.xml\"/>";
    r = read_set_xml(counted({{"a-set.xml", spread + "</PropertyList>"}}), "a", "a");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "its a-set.xml includes more than 256 property files");
    EXPECT_EQ(reads, 1u);

    // One file included under two paths gives its values under each.
    auto two = read_ok({{"a-set.xml", "<PropertyList><p include=\"x.xml\"/><sim include=\"x.xml\"/></PropertyList>"},
                        {"x.xml", "<PropertyList><model><path>Models/a.xml</path></model></PropertyList>"}});
    EXPECT_EQ(two.model_path, "Models/a.xml");
}

TEST(SetXml, DecodesLatin1AndDropsMarksAndDeclaration) {
    EXPECT_EQ(decode_xml_text(std::string_view("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>")),
              "<a>\xC3\xA9</a>");
    EXPECT_EQ(decode_xml_text(std::string_view("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>")), "\n<a/>");
    EXPECT_EQ(flight_model_kind("JSBSim"), FlightModelKind::Jsbsim);
    EXPECT_EQ(flight_model_kind("Custom (jsb)"), FlightModelKind::Jsbsim);
    EXPECT_EQ(flight_model_kind("YASim"), FlightModelKind::Yasim);
    EXPECT_EQ(flight_model_kind("jsb"), FlightModelKind::Other);
    EXPECT_EQ(flight_model_kind(""), FlightModelKind::Other);
}

// Latin Extended-A pairs most capitals with the next code point, but not all: Y with diaeresis
// (U+0178) once became Ź, taken for the even capital of a pair by a rule that came first.
TEST(SetXml, LowerCaseOfTheLettersAroundTheIrregularOnes) {
    const struct {
        const char* text;
        const char* lower;
    } cases[] = {
        {"\u0178", "\u00FF"},  // Ÿ -> ÿ (the small letter is in Latin-1)
        {"\u00FF", "\u00FF"},  {"\u0176", "\u0177"},  {"\u0177", "\u0177"},  // Ŷ ŷ
        {"\u0179", "\u017A"},  {"\u017A", "\u017A"},  {"\u017B", "\u017C"},  // Ź ź Ż
        {"\u017D", "\u017E"},  {"\u017E", "\u017E"},  {"\u017F", "\u017F"},  // Ž ž ſ
        {"\u0139", "\u013A"},  {"\u0147", "\u0148"},  {"\u0148", "\u0148"},  // Ĺ Ň ň
        {"\u014A", "\u014B"},  {"\u0100", "\u0101"},  {"\u0137", "\u0137"},  // Ŋ Ā ķ
        {"\u0138", "\u0138"},  {"\u0149", "\u0149"},  {"\u0130", "i"},       // ĸ ŉ İ
        {"\u00DE", "\u00FE"},  {"\u00D7", "\u00D7"},  {"\u00C0", "\u00E0"},  // Þ × À
        {"YASim \u0178", "yasim \u00FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_text(c.text), c.lower) << c.text;
}

TEST(EngineFiles, FiguresComeFromDirectChildrenOnly) {
    struct Case {
        const char* text;
        double power, thrust, max_thrust;
        bool augmented;
    } cases[] = {
        {"<piston_engine><maxhp>180</maxhp></piston_engine>", 180, 0, 0, false},
        {"<piston_engine><maxhp/><maxpower>200</maxpower></piston_engine>", 200, 0, 0, false},
        {"<electric_engine><power>7457</power><maxhp>99</maxhp></electric_engine>", 10, 0, 0, false},
        {"<electric_engine><maxhp>99</maxhp></electric_engine>", 0, 0, 0, false},
        {"<turbine_engine><milthrust>5000</milthrust><maxthrust>8000</maxthrust><augmented>1</augmented>"
         "</turbine_engine>", 0, 5000, 8000, true},
        {"<turbine_engine><milthrust>5000</milthrust><maxthrust>4000</maxthrust><augmented>0.5</augmented>"
         "</turbine_engine>", 0, 5000, 5000, false},
        {"<piston_engine><x><maxhp>180</maxhp></x></piston_engine>", 0, 0, 0, false},
        {"<piston_engine><maxhp>many</maxhp><maxhp>180</maxhp></piston_engine>", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        auto v = engine_file_values(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_DOUBLE_EQ(v->power, c.power) << c.text;
        EXPECT_DOUBLE_EQ(v->thrust, c.thrust) << c.text;
        EXPECT_DOUBLE_EQ(v->max_thrust, c.max_thrust) << c.text;
        EXPECT_EQ(v->augmented, c.augmented) << c.text;
    }
    EXPECT_FALSE(engine_file_values("<a>"));
}

TEST(EngineFiles, InstalledLookupPrefersEnginesAndKeepsOneEntryPerEngine) {
    Scratch s;
    s.write("Engines/e.xml", "<piston_engine><maxhp>100</maxhp></piston_engine>");
    s.write("engine/e.xml", "<piston_engine><maxhp>200</maxhp></piston_engine>");
    s.write("engine/p.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><propeller><!-- \xE9 --></propeller>");
    s.write("Engines/bad.xml", "<propeller>");
    s.write("engine/bad.xml", "<propeller/>");
    auto list = engines_from_jsbsim({{"e", "p"}, {"gone", std::nullopt}, {"e", "bad"}}, s.dir);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_DOUBLE_EQ(list[0].engine->power, 100);
    ASSERT_TRUE(list[0].thruster);
    EXPECT_EQ(list[0].thruster->kind, "propeller");
    EXPECT_FALSE(list[1].engine);
    EXPECT_FALSE(list[1].thruster);
    EXPECT_FALSE(list[2].thruster);  // found but broken: the next folder is not tried
    // The developer lookup takes UTF-8 files only.
    EXPECT_FALSE(engine_values_from_dir(s.dir, "p"));
}

// A small JSBSim aircraft: CL = 5 alpha (+0.01 per flap degree), CD = 0.03 + 1.25 alpha^2
// (+0.02 with the gear down), so that the fit has known answers.
const char* trainer_fdm = R"(<fdm_config name="Trainer">
  <fileheader><author>Ann</author><description>A trainer...</description></fileheader>
  <metrics><wingarea>174</wingarea><wingspan>36</wingspan><chord>4.9</chord></metrics>
  <mass_balance><ixx>948</ixx><iyy>1346</iyy><izz>1967</izz><emptywt>1500</emptywt></mass_balance>
  <propulsion><engine file="eng"><thruster file="prop"/></engine>
    <tank><capacity>300</capacity></tank></propulsion>
  <aerodynamics>
    <axis name="LIFT"><function name="aero/lift"><product><property>aero/qbar-psf</property>
      <property>metrics/Sw-sqft</property><sum><product><value>5</value><property>aero/alpha-rad</property></product>
      <product><value>0.01</value><property>fcs/flap-pos-deg</property></product></sum></product></function></axis>
    <axis name="DRAG"><function name="aero/drag"><product><property>aero/qbar-psf</property>
      <property>metrics/Sw-sqft</property><sum><value>0.03</value>
      <product><value>1.25</value><property>aero/alpha-rad</property><property>aero/alpha-rad</property></product>
      <product><value>0.02</value><property>gear/gear-pos-norm</property></product></sum></product></function></axis>
  </aerodynamics></fdm_config>)";

struct Trainer {
    Scratch s;
    fs::path folder;
    explicit Trainer(const std::string& name = "trainer") : folder(s.dir / name) {
        s.write(name + "/source.json", R"({"id": "trainer", "name": "Club Trainer"})");
        s.write(name + "/trainer-set.xml", "<PropertyList><sim><flight-model>jsb</flight-model><aero>trainer</aero>"
                                           "</sim></PropertyList>");
        s.write(name + "/trainer.xml", trainer_fdm);
        s.write(name + "/Engines/eng.xml", "<piston_engine><maxhp>160</maxhp></piston_engine>");
        s.write(name + "/Engines/prop.xml", "<propeller/>");
    }
    vz::fgmodel::FdmModel model() const {
        auto m = vz::jsbsim::load_aircraft_file(folder / "trainer.xml");
        EXPECT_TRUE(m) << (m ? "" : m.error());
        return *m;
    }
};


std::vector<vz::fgmodel::EngineDesc> piston(double hp = 160) {
    return {{vz::fgmodel::EngineFileValues{"piston_engine", hp, 0, 0, false},
             vz::fgmodel::EngineFileValues{"propeller", 0, 0, 0, false}}};
}

std::vector<vz::fgmodel::EngineDesc> jet(double thrust, double max_thrust, bool augmented) {
    return {{vz::fgmodel::EngineFileValues{"turbine_engine", 0, thrust, max_thrust, augmented}, std::nullopt}};
}

TEST(FitChecks, MeasuresTheKnownCurves) {
    Trainer t;
    auto m = t.model();
    auto fit = fit_checks(m, 90);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_NEAR(fit->cl_a, 5.0, 1e-9);
    EXPECT_NEAR(fit->cl0, 0.0, 1e-9);
    EXPECT_NEAR(fit->k_ind, 0.05, 1e-9);
    EXPECT_NEAR(fit->cd0, 0.03, 1e-9);
    EXPECT_NEAR(fit->cd_gear, 0.02, 1e-9);
    EXPECT_NEAR(fit->flap_cl, 0.3, 1e-9);
    // Lift rising to 45 degrees: the fixed stall angles of a slow aircraft.
    EXPECT_NEAR(fit->stall_alpha, 16 * M_PI / 180, 1e-12);
    EXPECT_NEAR(fit->stall_flap, 2 * M_PI / 180, 1e-12);
    auto fast = fit_checks(m, 160);
    ASSERT_TRUE(fast) << fast.error();
    EXPECT_NEAR(fast->stall_alpha, 30 * M_PI / 180, 1e-12);
    EXPECT_TRUE(fit->unset.empty());
}

// A drag term scaled by a property that only a system we do not run would set is named,
// not silently taken as 0.
TEST(FitChecks, NamesThePropertiesNothingSets) {
    Trainer t;
    std::string text = trainer_fdm;
    const std::string gear = "<property>gear/gear-pos-norm</property>";
    text.replace(text.find(gear), gear.size(), gear + "<property>gear/wheel-fairing-drag</property>");
    auto m = vz::jsbsim::parse_fdm_config(text, t.folder);
    ASSERT_TRUE(m) << m.error();
    auto fit = fit_checks(*m, 90);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_EQ(fit->unset, std::vector<std::string>{"gear/wheel-fairing-drag"});
}

TEST(FitChecks, RefusesCurvesOurModelCannotFly) {
    Trainer t;
    struct Case {
        const char* from;
        const char* to;
        const char* want;
    } cases[] = {
        {"<value>5</value>", "<value>0.99</value>", "its lift curve doesn't fit ours (slope 0.99 per radian)"},
        {"<value>5</value>", "<value>9.01</value>", "its lift curve doesn't fit ours (slope 9.01 per radian)"},
        {"<value>0.03</value>", "<value>0.0079</value>", "its drag doesn't fit ours (CD0 0.008)"},
        {"<value>0.03</value>", "<value>0.25</value>", "its drag doesn't fit ours (CD0 0.250)"},
    };
    for (const Case& c : cases) {
        std::string text = trainer_fdm;
        text.replace(text.find(c.from), std::string_view(c.from).size(), c.to);
        auto m = vz::jsbsim::parse_fdm_config(text, t.folder);
        ASSERT_TRUE(m) << m.error();
        auto fit = fit_checks(*m, 90);
        ASSERT_FALSE(fit) << c.to;
        EXPECT_EQ(fit.error(), c.want);
    }
}

// A lift table that bends over to its stall at 16 degrees, falls, and rises again towards 40
// degrees as a flat plate's does: the stall is the first maximum, and the type, whose lift is a
// straight line, stalls where that line reaches the table's largest lift.
TEST(FitChecks, StallIsTheFirstMaximumOfTheLift) {
    Trainer t;
    std::string text = trainer_fdm;
    const std::string line = "<product><value>5</value><property>aero/alpha-rad</property></product>";
    text.replace(text.find(line), line.size(),
                 "<table><independentVar>aero/alpha-deg</independentVar><tableData>-10 -1.0  8 0.8  16 1.3  21 1.05"
                 "  40 1.6  90 0</tableData></table>");
    auto m = vz::jsbsim::parse_fdm_config(text, t.folder);
    ASSERT_TRUE(m) << m.error();
    auto fit = fit_checks(*m, 90);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_NEAR(fit->stall_alpha, 16 * M_PI / 180, 1e-9);
    EXPECT_NEAR(fit->cl_max, 1.3, 1e-9);
    EXPECT_NEAR(fit->cl_max_flaps, 1.6, 1e-9);  // 0.01 per flap degree, 30 degrees
    EXPECT_NEAR(fit->cl_a, 0.1 * 180 / M_PI, 1e-9);
    auto c = convert_aircraft(*m, piston(), "Trainer", "", std::nullopt);
    ASSERT_TRUE(c) << c.error();
    const auto& s = c->spec;
    EXPECT_NEAR(s.stall_alpha, 13 * M_PI / 180, 1e-9);
    EXPECT_NEAR(s.cl0 + s.cl_a * s.stall_alpha, 1.3, 1e-9);
    EXPECT_NEAR(s.cl0 + s.flap_cl + s.cl_a * (s.stall_alpha - s.stall_flap), 1.6, 1e-9);
    EXPECT_NEAR(c->stall_kt, std::sqrt(2 * c->mass_kg * 9.81 / (1.225 * s.wing_area * 1.3)) / 0.514444, 1e-9);
}

// Declared limits of 1e308 multiplied together overflow: a side force that comes out infinite
// refuses the model by its function's name although its lift and drag are finite.
TEST(FitChecks, RefusesACoefficientThatIsNotFinite) {
    Trainer t;
    std::string text = trainer_fdm;
    const std::string side =
        "<property value=\"1e308\">aero/limit</property><axis name=\"SIDE\"><function name=\"aero/side\">"
        "<product><property>aero/limit</property><property>aero/limit</property><property>aero/beta-rad</property>"
        "</product></function></axis>";
    text.replace(text.find("<axis name=\"LIFT\">"), 0, side);
    auto m = vz::jsbsim::parse_fdm_config(text, t.folder);
    ASSERT_TRUE(m) << m.error();
    auto fit = fit_checks(*m, 90);
    ASSERT_FALSE(fit);
    EXPECT_EQ(fit.error(), "its function aero/side comes out infinite or not a number");
}

TEST(Conversion, PutsTheTrainerOnTheLightSingle) {
    Trainer t;
    auto m = t.model();
    auto c = convert_aircraft(m, piston(), "Trainer", "", std::nullopt);
    ASSERT_TRUE(c) << c.error();
    const auto& s = c->spec;
    const double mass = 0.453592 * (1500 + 150);
    EXPECT_DOUBLE_EQ(c->mass_kg, mass);
    EXPECT_DOUBLE_EQ(s.reference_mass, mass);
    EXPECT_EQ(c->base, vz::aircraft::find_spec("c172")->name);
    EXPECT_EQ(s.name, "Trainer");
    EXPECT_EQ(s.aliases, std::vector<std::string>{"fg:trainer"});
    EXPECT_EQ(c->kind, "Propeller single");
    EXPECT_EQ(c->power, "160 hp");
    EXPECT_EQ(s.description, "A trainer. Propeller single, 0.7 t, 160 hp. JSBSim flight model fitted to ours; drawn as the " +
                                 c->base + ".");
    EXPECT_NEAR(s.wing_area, 174 * 0.09290304, 1e-9);
    EXPECT_NEAR(s.inertia[0], 1346 * 1.35582, 1e-9);
    EXPECT_NEAR(s.inertia[2], 948 * 1.35582, 1e-9);
    EXPECT_NEAR(s.fuel_capacity, 300 * 0.453592, 1e-9);
    ASSERT_TRUE(s.propeller());
    EXPECT_NEAR(s.propeller()->rated_power, 160 * 745.7, 1e-6);
    // Speeds stay usable: never-exceed at least 1.9 stall, cruise between 1.4 stall and 0.85 vne.
    const double vs = c->stall_kt * 0.514444;
    EXPECT_GE(s.flutter_eas, 1.9 * vs - 1e-9);
    EXPECT_GE(s.cruise_speed, 1.4 * vs - 1e-9);
    EXPECT_LE(s.cruise_speed, 0.85 * s.flutter_eas + 1e-9);
    EXPECT_LE(c->top_kt * 0.514444, s.flutter_eas + 1e-9);
    const ImportNote* note = import_note(s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->author, "Ann");
    EXPECT_EQ(note->license, "GNU GPL v2 or later");
    EXPECT_FALSE(s.imported_model);
}

// A ground contact of the trainer's file, in inches (x aft, y right, z up).
std::string contact(const char* name, double x, double y, double z, double steer, bool retract, const char* type = "BOGEY") {
    return fmt::format("<contact type=\"{}\" name=\"{}\"><location unit=\"IN\"><x>{}</x><y>{}</y><z>{}</z></location>"
                       "<spring_coeff unit=\"LBS/FT\">5400</spring_coeff><damping_coeff unit=\"LBS/FT/SEC\">1600"
                       "</damping_coeff><max_steer unit=\"DEG\">{}</max_steer><brake_group>NONE</brake_group>"
                       "<retractable>{}</retractable></contact>",
                       type, name, x, y, z, steer, retract ? 1 : 0);
}

// The legs are the wheels the file's aircraft stands on, whether it is drawn with its own model
// or not: a float variant's retractable wheels and the skis listed after the land gear are not
// the land aircraft's, wheels level with the resting ones are, and each is named by where it
// stands. Only an aircraft whose legs retract gets a gear rate.
TEST(Conversion, StandsOnTheWheelsItsFileStandsOn) {
    Trainer t;
    const std::string land = contact("NOSE", -40, 0, -30, 30, false) + contact("LEFT_MAIN", 20, -45, -25, 0, false) +
                             contact("RIGHT_MAIN", 20, 45, -25, 0, false);
    const std::string variants = contact("LFFloat", -78, -57, 0, 360, true) + contact("RFFloat", -78, 57, 0, 360, true) +
                                 contact("LMFloat", 40, -57, 0, 0, true) + contact("RMFloat", 40, 57, 0, 0, true) +
                                 contact("NOSE_SKI", -20, 0, -20, 10, false) +
                                 contact("LEFT_SKI", 30, -50, -22.5, 0, false) +
                                 contact("RIGHT_SKI", 30, 50, -22.5, 0, false) +
                                 contact("TAIL_SKID", 180, 0, 10, 0, false, "STRUCTURE");
    struct Case {
        const char* what;
        std::string contacts;
        std::vector<std::string> names;
        bool retracts;
    } cases[] = {
        {"land gear, then floats and skis", land + variants, {"Nose", "Left", "Right"}, false},
        {"retractable tricycle", contact("N", -40, 0, -30, 30, true) + contact("L", 20, -45, -25, 0, true) +
                                     contact("R", 20, 45, -25, 0, true),
         {"Nose", "Left", "Right"}, true},
        {"retractable mains on a fixed tail wheel",
         contact("L", -20, -45, -40, 0, true) + contact("R", -20, 45, -40, 0, true) + contact("T", 200, 0, -2, 20, false),
         {"Left", "Right", "Tail"}, true},
        {"wing and body mains level with each other",
         contact("N", -200, 0, -55, 60, true) + contact("LW", 40, -150, -55, 0, true) +
             contact("RW", 40, 150, -55, 0, true) + contact("LB", 60, -60, -55.3, 0, true) +
             contact("RB", 60, 60, -55.3, 0, true),
         {"Nose", "Left", "Right", "Left", "Right"}, true},
    };
    for (const Case& c : cases) {
        std::string text = trainer_fdm;
        text.replace(text.find("<propulsion>"), 0, "<ground_reactions>" + c.contacts + "</ground_reactions>");
        const std::string gear_drag = "<product><value>0.02</value><property>gear/gear-pos-norm</property></product>";
        text.erase(text.find(gear_drag), gear_drag.size());
        auto m = vz::jsbsim::parse_fdm_config(text, t.folder);
        ASSERT_TRUE(m) << m.error();
        auto r = convert_aircraft(*m, piston(), "Trainer", "", std::nullopt);
        ASSERT_TRUE(r) << r.error();
        const auto& legs = r->spec.gear_legs;
        std::vector<std::string> names;
        for (const auto& l : legs) names.push_back(l.name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(r->spec.gear_rate > 0, c.retracts) << c.what;
        // The file gives its gear no drag of its own: a fixed gear adds none, a retractable one
        // the least a gear down adds.
        EXPECT_EQ(r->spec.cd_gear, c.retracts ? 0.004 : 0.0) << c.what;
        // Each leg stands at one of the file's wheels (body axes: x right, y up, z aft of the balance).
        for (const auto& l : legs) {
            bool found = false;
            for (const auto& k : m->contacts)
                found = found || (k.is_bogey && std::abs(l.pos[0] - k.location[1] * 0.3048) < 1e-9 &&
                                  std::abs(l.pos[1] - k.location[2] * 0.3048) < 1e-9 &&
                                  std::abs(l.pos[2] - k.location[0] * 0.3048) < 1e-9);
            EXPECT_TRUE(found) << c.what << " " << l.name;
        }
        EXPECT_FALSE(r->spec.imported_model) << c.what;
    }
}

// An imported propeller aircraft is scaled from the light single's numbers as the type was first
// given them, whatever its own tuning to its handbook: the trainer on the base's gear and the real
// c172p on its own three wheels convert to the numbers they always had. Tuned numbers of the light
// single (its elevator's reference, its flaps' lift and drag, its clean drag and propeller, its
// braking) each moved some of these.
TEST(Conversion, PropellerAircraftAreScaledFromTheLightSinglesFirstNumbers) {
    struct Expected {
        double q_ref, gear_rate, cd_flap, approach, flap_limit, cruise, vne_margin, thrust_coeff, thrust_advance,
            torque_advance;
        int nose_brake;  // the nose leg's brake flag
    };
    auto check = [](const vz::aircraft::Spec& s, const Expected& e) {
        const auto* p = s.propeller();
        ASSERT_TRUE(p);
        auto near = [](double got, double want) { return std::abs(got - want) <= 1e-6 * std::abs(want); };
        EXPECT_PRED2(near, s.q_ref, e.q_ref);
        EXPECT_PRED2(near, s.gear_rate, e.gear_rate);
        EXPECT_PRED2(near, s.cd_flap, e.cd_flap);
        EXPECT_EQ(s.cd_flap2, 0);
        EXPECT_PRED2(near, s.approach_speed, e.approach);
        ASSERT_EQ(s.flap_limit_speeds.size(), 4u);
        EXPECT_PRED2(near, s.flap_limit_speeds[1], e.flap_limit);
        EXPECT_PRED2(near, s.cruise_speed, e.cruise);
        EXPECT_PRED2(near, s.flutter_eas_max - s.flutter_eas, e.vne_margin);
        EXPECT_PRED2(near, p->prop_thrust_coeff, e.thrust_coeff);
        EXPECT_PRED2(near, p->prop_thrust_advance, e.thrust_advance);
        EXPECT_PRED2(near, p->prop_torque_advance, e.torque_advance);
        ASSERT_EQ(s.gear_legs.size(), 3u);
        EXPECT_EQ(s.gear_legs[0].has_brake, e.nose_brake);
        for (const auto& l : s.gear_legs) EXPECT_EQ(l.braking[1], 0.55) << l.name;
    };
    {
        SCOPED_TRACE("trainer");
        Trainer t;
        auto c = convert_aircraft(t.model(), piston(), "Trainer", "", std::nullopt);
        ASSERT_TRUE(c) << c.error();
        check(c->spec, {1718.9680125, 0.166667, 0, 30.2858446, 52.8963671, 55.2060871, 11.1415921, 0.0851581628,
                        1.05393439, 1.50562056, 1});
        EXPECT_NEAR(c->spec.cd_gear, 0.02, 1e-12);
    }
    const fs::path src = vz::test::shared_data_dir() / "fg-c172p";
    if (!fs::exists(src / "c172p-set.xml")) GTEST_SKIP() << "no real aircraft at " << src;
    SCOPED_TRACE("c172p");
    Scratch s;
    fs::copy(src, s.dir / "c172p", fs::copy_options::recursive);
    s.write("c172p/source.json", R"({"id": "c172p"})");
    auto r = load_installed_aircraft(s.dir / "c172p");
    ASSERT_TRUE(r) << r.error();
    check(**r, {1961.2621117, 0, 0.0427, 30.3493861, 53.0073468, 56.9944488, 11.5025160, 0.0824860851, 1.08807584,
                1.55439406, 0});
    EXPECT_EQ((*r)->cd_gear, 0);
}

TEST(Conversion, RefusesInTheirOrder) {
    Trainer t;
    auto m = t.model();
    auto no_wing = m;
    no_wing.span_ft = 0;
    auto light = m;
    light.empty_lb = 10, light.fuel_capacity_lb = 0, light.pointmass_lb = 0;
    auto rotor = piston();
    rotor[0].thruster->kind = "rotor";
    auto rocket = jet(1000, 1000, false);
    rocket[0].engine->kind = "rocket_engine";
    rocket.push_back(rotor[0]);
    auto electric = piston();
    electric[0].engine->kind = "electric_engine";
    std::vector<vz::fgmodel::EngineDesc> missing{{std::nullopt, vz::fgmodel::EngineFileValues{"rotor"}}};
    struct Case {
        const vz::fgmodel::FdmModel* model;
        std::vector<vz::fgmodel::EngineDesc> engines;
        const char* want;
    } cases[] = {
        {&no_wing, {}, "its file gives no wing"},
        {&m, {}, "it has no engine: gliders, balloons and the like can't be flown yet"},
        {&m, missing, "one of its engine files is missing"},
        {&m, rocket, "it is a helicopter: rotors can't be flown yet"},
        {&m, {rocket[0]}, "it is rocket powered: rockets can't be flown yet"},
        {&m, electric, "electric engines can't be flown yet"},
        {&m, piston(0), "its engines give no power our model can use"},
        {&m, jet(0, 0, false), "its engines give no power our model can use"},
        {&light, piston(), "its file gives no mass"},
    };
    for (const Case& c : cases) {
        auto r = convert_aircraft(*c.model, c.engines, "k", "", std::nullopt);
        ASSERT_FALSE(r) << c.want;
        EXPECT_EQ(r.error(), c.want);
    }
}

// Two engines placed where one sits are alternatives of each other: the aircraft flies one
// of them, the one its property list names, the first by default. Engines in places of their
// own add up.
TEST(Conversion, EnginesAtOnePlaceAreAlternatives) {
    Trainer t;
    using vz::fgmodel::EngineFileRef;
    const vz::fgmodel::Vec3 nose{-3, 0, 1}, left{2, -6, 0}, right{2, 6, 0};
    auto with = [&](std::vector<EngineFileRef> refs) {
        auto m = t.model();
        m.engines = std::move(refs);
        return m;
    };
    auto engines = [](std::vector<double> hp) {
        std::vector<vz::fgmodel::EngineDesc> out;
        for (double p : hp) out.push_back(piston(p)[0]);
        return out;
    };
    struct Case {
        vz::fgmodel::FdmModel model;
        std::vector<vz::fgmodel::EngineDesc> engines;
        std::uint64_t active;
        std::string kind, power;
    } cases[] = {
        {with({{"a", "p", nose}, {"b", "p", nose}}), engines({160, 180}), 0, "Propeller single", "160 hp"},
        {with({{"a", "p", nose}, {"b", "p", nose}}), engines({160, 180}), 1, "Propeller single", "180 hp"},
        {with({{"a", "p", nose}, {"b", "p", nose}}), engines({160, 180}), 7, "Propeller single", "180 hp"},
        {with({{"a", "p", left}, {"b", "p", right}}), engines({160, 180}), 0, "Propeller twin", "340 hp"},
        {with({{"a", "p", left}, {"b", "p", right}, {"c", "p", left}, {"d", "p", right}}),
         engines({100, 100, 150, 150}), 1, "Propeller twin", "300 hp"},
        {with({{"a", "p"}, {"b", "p"}}), engines({160, 180}), 0, "Propeller twin", "340 hp"},  // no places
    };
    for (const Case& c : cases) {
        auto r = convert_aircraft(c.model, c.engines, "alt", "", std::nullopt, c.active);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->kind, c.kind) << c.power << " " << c.active;
        EXPECT_EQ(r->power, c.power) << c.kind << " " << c.active;
    }
    // The alternative not flown may lack its file.
    auto missing = engines({160});
    missing.push_back({std::nullopt, std::nullopt});
    EXPECT_TRUE(convert_aircraft(with({{"a", "p", nose}, {"b", "p", nose}}), missing, "alt", "", std::nullopt, 0));
}

TEST(Conversion, JetsGoOnTheFighterOrTheAirliner) {
    Trainer t;
    auto heavy = [&](double kg) {
        auto m = t.model();
        m.empty_lb = 0, m.total_lb = kg / 0.453592;
        return m;
    };
    const std::string fighter = vz::aircraft::find_spec("fa18")->name, airliner = vz::aircraft::find_spec("b747")->name;
    struct Case {
        double kg;
        std::vector<vz::fgmodel::EngineDesc> engines;
        std::string base, power;
    } cases[] = {
        {25'000, jet(20'000, 20'000, false), airliner, "89 kN"},
        {24'999, jet(20'000, 20'000, false), fighter, "89 kN"},
        {200'000, jet(20'000, 24'000, true), fighter, "89 kN (107 kN with afterburner)"},
        {200'000, jet(20'000, 21'000, true), airliner, "89 kN"},
    };
    for (const Case& c : cases) {
        auto r = convert_aircraft(heavy(c.kg), c.engines, "jet", "", std::nullopt);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->base, c.base) << c.kg;
        EXPECT_EQ(r->power, c.power) << c.kg;
        EXPECT_EQ(r->kind, "Jet");
        // Its engines sound as its base's: the fighter's jet or the airliner's turbines.
        EXPECT_EQ(r->spec.engine_sound, c.base == fighter ? 2 : 1) << c.kg;
        ASSERT_TRUE(r->spec.jet());
        EXPECT_NEAR(r->spec.jet()->rated_thrust * double(r->spec.jet()->engine_count), 20'000 * 4.44822, 1e-6);
    }
}

TEST(Conversion, NamesDigitsAndLicences) {
    struct Name {
        const char* model;
        const char* key;
        const char* want;
    } names[] = {
        {"NONE", "c172p", "c172p"},
        {"?", "c172p", "c172p"},
        {"  Skyhawk  ", "c172p", "Skyhawk"},
        {"C172", "c172p", "c172p"},
        {"Cessna 172P Skyhawk with a very long name!", "c172p", "c172p"},  // 42 bytes
        {"c172p", "c172p", "c172p"},
    };
    for (const Name& n : names) EXPECT_EQ(display_name(n.model, n.key), n.want) << n.model;
    EXPECT_EQ(group_digits(999.4), "999");
    EXPECT_EQ(group_digits(999.6), "1\u202F000");
    EXPECT_EQ(group_digits(1234567), "1\u202F234\u202F567");
    EXPECT_EQ(import_alias("C172P"), "fg:c172p");

    std::string gpl2 = "GNU General Public License ... version 2 of the License";
    EXPECT_EQ(classify_license(gpl2, nullptr).name, "GNU GPL v2 or later");
    EXPECT_EQ(classify_license(gpl2, nullptr).license_class, LicenseClass::Found);
    EXPECT_EQ(classify_license(std::string(12'000, 'x') + gpl2, nullptr).license_class, LicenseClass::Assumed);
    EXPECT_EQ(classify_license("GNU LGPL", nullptr).name, "GNU LGPL");
    vz::fgmodel::FdmModel stated;
    stated.licence = vz::fgmodel::FdmLicence{"", "https://example.org/l"};
    EXPECT_EQ(classify_license(gpl2, &stated).name, "https://example.org/l");
    EXPECT_EQ(classify_license(gpl2, &stated).license_class, LicenseClass::Stated);
}

TEST(Preview, CropIsCentredAtTheThumbnailProportions) {
    struct Case {
        std::uint32_t w, h, x, y, cw, ch;
    } cases[] = {
        {1920, 1080, 23, 0, 1873, 1080},
        {400, 300, 0, 34, 400, 230},
        {392, 680, 0, 227, 392, 225},
        {680, 392, 0, 0, 680, 392},
    };
    for (const Case& c : cases) {
        CropRect r = thumbnail_crop(c.w, c.h);
        EXPECT_EQ(r.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.ch) << c.w << "x" << c.h;
    }
}

TEST(Preview, TakesTheFirstPictureThatDecodesElseNone) {
    Scratch s;
    vz::gui::Image red{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 0)};
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 255, red.rgba[i + 3] = 255;
    auto png = vz::gui::encode_png_rgba(red);
    ASSERT_TRUE(png);
    s.write("Previews/A.jpg", "not a picture");
    s.write("Previews/b.png", std::string(png->begin(), png->end()));
    s.write("Previews/c.jpeg", std::string(png->begin(), png->end()));
    FgModelFiles f = load_preview(s.dir, std::nullopt, s.dir / "m.xml");
    ASSERT_TRUE(f.thumbnail);
    auto img = vz::gui::decode_png_rgba(*f.thumbnail);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 680);
    EXPECT_EQ(img->height, 392);
    EXPECT_EQ(img->rgba[(200 * 680 + 340) * 4], 255);
    EXPECT_EQ(img->rgba[(200 * 680 + 340) * 4 + 1], 0);

    Scratch none;
    none.write("Previews/a.jpeg", std::string(png->begin(), png->end()));
    EXPECT_FALSE(load_preview(none.dir, std::nullopt, none.dir / "m.xml").thumbnail);
}

TEST(LoadInstalled, RegistersAFolderOnceAndReplacesItOnReload) {
    vz::test::TempHome home;
    Trainer t;
    fs::create_directories(aircraft_dir());
    fs::copy(t.folder, aircraft_dir() / "Trainer", fs::copy_options::recursive);
    fs::create_directories(aircraft_dir() / "no-source");
    // A staging folder left by an install that failed late holds a source.json too.
    fs::copy(t.folder, aircraft_dir() / ".Trainer.part", fs::copy_options::recursive);
    EXPECT_EQ(installed_folders(), std::vector<std::string>{"Trainer"});

    load_installed();
    const vz::aircraft::Spec* spec = vz::aircraft::find_spec("fg:trainer");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->name, "Club Trainer");
    const std::size_t count = vz::aircraft::all_specs().size();
    auto again = load_installed_aircraft(aircraft_dir() / "Trainer");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(vz::aircraft::all_specs().size(), count);
    EXPECT_EQ(vz::aircraft::find_spec("fg:trainer"), *again);
}

TEST(LoadInstalled, EachFaultIsOneText) {
    struct Case {
        const char* file;
        const char* text;
        std::string want;
    } cases[] = {
        {"source.json", "not json", "its source.json names no package"},
        {"source.json", R"({"id": 3})", "its source.json names no package"},
        {"trainer-set.xml", "<PropertyList/>", "it flies on an unknown flight model, not JSBSim or YASim"},
        {"trainer-set.xml", "<PropertyList><sim><flight-model>JSBSim</flight-model></sim></PropertyList>",
         "it flies on jsbsim, not JSBSim or YASim"},
        {"Engines/eng.xml", "<piston_engine", "one of its engine files is missing"},
        {"source.json", R"({"id": "other"})", "its other-set.xml can't be read"},
        // Cut short: damaged, not "an unknown flight model", and where the reader stopped.
        {"trainer-set.xml", "<PropertyList>\n  <sim>\n    <flight-model>yasim</flight-model>\n    <aer",
         "its trainer-set.xml is damaged: Error parsing start element tag at line 4, column 8"},
    };
    for (const Case& c : cases) {
        Trainer t;
        t.s.write(fs::path("trainer") / c.file, c.text);
        auto r = load_installed_aircraft(t.folder);
        ASSERT_FALSE(r) << c.want;
        EXPECT_EQ(r.error(), c.want);
    }
    Trainer yasim;
    yasim.s.write("trainer/trainer-set.xml",
                  "<PropertyList><sim><flight-model>YASim</flight-model><aero>gone</aero></sim></PropertyList>");
    auto r = load_installed_aircraft(yasim.folder);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with((yasim.folder / "gone.xml").string() + ": ")) << r.error();
}

// The flight model, engine and thruster names of an aircraft's files stay inside its folder:
// a working aircraft elsewhere on the disk is not reached by "..", nor by an absolute name.
TEST(LoadInstalled, FileNamesStayInsideTheFolder) {
    Trainer t;
    t.s.write("elsewhere/trainer.xml", trainer_fdm);
    t.s.write("elsewhere/eng.xml", "<piston_engine><maxhp>160</maxhp></piston_engine>");
    const std::string outside_fdm = (t.s.dir / "elsewhere/trainer").string();
    struct Case {
        std::string aero, engine;
        std::string want;
    } cases[] = {
        {"../elsewhere/trainer", "eng", "included file \"../elsewhere/trainer.xml\" refused: it leads out of the aircraft's folder"},
        {outside_fdm, "eng", "included file \"" + outside_fdm + ".xml\" refused: an absolute path"},
        {"trainer", "../../elsewhere/eng", "one of its engine files is missing"},
        {"trainer", (t.s.dir / "elsewhere/eng").string(), "one of its engine files is missing"},
    };
    for (const Case& c : cases) {
        Trainer u;
        u.s.write("elsewhere/trainer.xml", trainer_fdm);
        u.s.write("elsewhere/eng.xml", "<piston_engine><maxhp>160</maxhp></piston_engine>");
        u.s.write("trainer/trainer-set.xml", "<PropertyList><sim><flight-model>jsb</flight-model><aero>" + c.aero +
                                                 "</aero></sim></PropertyList>");
        std::string fdm = trainer_fdm;
        fdm.replace(fdm.find("file=\"eng\""), 10, "file=\"" + c.engine + "\"");
        u.s.write("trainer/trainer.xml", fdm);
        auto r = load_installed_aircraft(u.folder);
        ASSERT_FALSE(r) << c.aero << " " << c.engine;
        EXPECT_EQ(r.error(), c.want);
    }
}

TEST(LoadInstalled, SourceLicenceReplacesTheNoteButKeepsTheAuthor) {
    vz::test::TempHome home;
    Trainer t("lic");
    t.s.write("lic/source.json", R"({"id": "trainer", "license": "CC-BY", "author": ""})");
    auto r = load_installed_aircraft(t.folder);
    ASSERT_TRUE(r) << r.error();
    const ImportNote* note = import_note(**r);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->license, "CC-BY");
    EXPECT_EQ(note->author, "Ann");
}

TEST(LoadInstalled, TheRealC172pFliesOnTheLightSingle) {
    const fs::path src = vz::test::shared_data_dir() / "fg-c172p";
    if (!fs::exists(src / "c172p-set.xml")) GTEST_SKIP() << "no real aircraft at " << src;
    Scratch s;
    fs::copy(src, s.dir / "c172p", fs::copy_options::recursive);
    s.write("c172p/source.json", R"({"id": "c172p"})");
    auto r = load_installed_aircraft(s.dir / "c172p");
    ASSERT_TRUE(r) << r.error();
    const vz::aircraft::Spec& spec = **r;
    EXPECT_EQ(spec.aliases.front(), "fg:c172p");
    ASSERT_TRUE(spec.propeller());
    // Its file places two alternative engines (160 and 180 hp) at one place, and its -set.xml
    // names the first as the one it flies with.
    EXPECT_NEAR(spec.propeller()->rated_power / 745.7, 160, 1e-9);
    EXPECT_NE(spec.description.find("Propeller single, "), std::string::npos) << spec.description;
    // Chosen the other way, it flies with the 180 hp engine.
    std::string set = vz::test::read_file(s.dir / "c172p" / "c172p-set.xml");
    const std::string active = "<active-engine type=\"int\">0</active-engine>";
    ASSERT_NE(set.find(active), std::string::npos);
    set.replace(set.find(active), active.size(), "<active-engine type=\"int\">1</active-engine>");
    fs::permissions(s.dir / "c172p" / "c172p-set.xml", fs::perms::owner_write, fs::perm_options::add);
    s.write("c172p/c172p-set.xml", set);
    auto other = load_installed_aircraft(s.dir / "c172p");
    ASSERT_TRUE(other) << other.error();
    EXPECT_NEAR((*other)->propeller()->rated_power / 745.7, 180, 1e-9);
    EXPECT_NEAR(spec.reference_mass, 1000, 250);
    // Its own limits: Vne 158 kt from its property list, and the loading envelope's ends at 35
    // and 47.2 in, on a 58.8 in mean chord whose leading edge stands a quarter chord ahead of
    // the aerodynamic reference point (40.6 in); the balance starts from the empty weight's 39.06 in.
    EXPECT_NEAR(spec.flutter_eas / 0.514444, 158, 1e-6);
    EXPECT_NEAR(spec.cg_forward, (35 - 25.9) / 58.8, 1e-9);
    EXPECT_NEAR(spec.cg_aft, (47.2 - 25.9) / 58.8, 1e-9);
    EXPECT_NEAR(spec.cg_ref, (39.06 - 25.9) / 58.8, 1e-9);
    // It stands on its three wheels, which do not retract: the floats and skis its file lists
    // after them belong to its variants.
    auto m = vz::jsbsim::load_aircraft_file(s.dir / "c172p" / "c172p.xml");
    ASSERT_TRUE(m) << m.error();
    std::vector<std::string> legs;
    for (const auto& l : spec.gear_legs) legs.push_back(l.name);
    EXPECT_EQ(legs, (std::vector<std::string>{"Nose", "Left", "Right"}));
    EXPECT_EQ(spec.gear_rate, 0);
    const auto cg = *m->cg;
    ASSERT_EQ(spec.gear_legs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(spec.gear_legs[i].pos[1], (m->contacts[i].location[2] - cg[2]) * 0.3048, 1e-9) << legs[i];
    // Its lift table rises past 16 degrees again towards 40; it stalls at 16 degrees, within 3 kt
    // of the speed its table's lift gives at that weight.
    vz::jsbsim::CoefficientContext ctx{&*m, 90, 0.002377, 30};
    double cl_max = 0;
    for (int a = 0; a <= 250; ++a) cl_max = std::max(cl_max, vz::jsbsim::coefficients_at(ctx, a * 0.1, 0, 0)[0]);
    auto stall_kt = [&](double cl) {
        return std::sqrt(2 * spec.reference_mass * 9.81 / (1.225 * spec.wing_area * cl)) / 0.514444;
    };
    EXPECT_NEAR(stall_kt(spec.cl0 + spec.cl_a * spec.stall_alpha), stall_kt(cl_max), 3);
    EXPECT_LE(spec.stall_alpha, 16.05 * M_PI / 180);
}

// Two aircraft of our own making, laid out as the repository lays out its aircraft, each with
// a folder for its own 3D model: a low-wing tourer on a short tricycle gear (JSBSim) and a
// high-wing spotter on a tail wheel (YASim).
const vz::aircraft::Spec& installed(Scratch& s, const std::string& name) {
    fs::copy(vz::test::data_dir() / "aircraft" / name, s.dir / name, fs::copy_options::recursive);
    s.write(name + "/source.json", "{\"id\": \"" + name + "\"}");
    auto r = load_installed_aircraft(s.dir / name);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? **r : *vz::aircraft::find_spec("c172");
}

// Set on the ground, the aircraft stands on all its own wheels (a tail-dragger nose-up on its
// tail wheel), and nothing of its body touches the ground: the propeller, nose and belly keep
// their height above the wheels on the aircraft's own gear, whatever its span. The fighter has
// no 3D model of its own and a propeller-strike point ahead of its mains that is no wheel.
TEST(ImportedOnTheGround, StandsOnItsWheelsWithTheBodyClear) {
    struct Case {
        const char* name;
        bool own_model;
        std::vector<std::string> legs;
    } cases[] = {
        {"tourer", true, {"Nose", "Left", "Right"}},
        {"spotter", true, {"Left", "Right", "Tail"}},
        {"fighter", false, {"Left", "Right", "Tail"}},
    };
    for (const Case& c : cases) {
        const char* name = c.name;
        Scratch s;
        const vz::aircraft::Spec& spec = installed(s, name);
        EXPECT_EQ(bool(spec.imported_model), c.own_model) << name;
        std::vector<std::string> legs;
        for (const auto& l : spec.gear_legs) legs.push_back(l.name);
        ASSERT_EQ(legs, c.legs) << name;
        auto st = vz::plane::spawn_on_ground(spec, 0.6, -2.1, 0, 0.5, 0);
        auto height = [&](const vz::aircraft::D3& p) {
            const vz::V3 w = st.position + vz::plane::rotate(st.attitude, vz::V3{p[0], p[1], p[2]});
            return vz::length(w) - vz::plane::earth_radius;
        };
        if (c.legs.back() == "Tail") { EXPECT_GT(height({0, 0, -3}), height({0, 0, 3})) << name << ": nose-up"; }
        for (const auto& leg : spec.gear_legs) EXPECT_NEAR(height(leg.pos), 0, 1e-3) << name << " " << leg.name;
        for (const auto& c : spec.contact_points) EXPECT_GT(height(c.pos), 0.1) << name << " kind " << c.kind;
        for (const auto& h : spec.hull_points) EXPECT_GT(height(h), 0.1) << name << " hull";
        EXPECT_GT(height(spec.impact_points[0]), 0.1) << name << " spinner";
        EXPECT_GT(height(spec.impact_points[6]), 0.1) << name << " propeller tip";
        // Left to settle on its legs at idle for three seconds, it only sinks onto its springs
        // (level, a tail-dragger's tail wheel would stand 0.85 to 1.1 m up and the tail drop onto
        // it at 3 to 4.3 m/s, jolting the aircraft by up to 3.5 g) and nothing of it breaks.
        st.held = false, st.age = 2;
        const vz::plane::FlatWorld world;
        double jolt = 1;
        for (int i = 0; i < 3 * 180; ++i) {
            vz::plane::aircraft_step(st, 1.0 / 180, vz::plane::ControlInputs{}, world);
            jolt = std::max(jolt, st.load_factor);
        }
        EXPECT_LT(jolt, 1.5) << name;
        EXPECT_TRUE(st.on_ground) << name;
        const auto hurt = vz::damage::messages(st.damage);
        EXPECT_TRUE(hurt.empty()) << name << ": " << hurt.front();
    }
}


// What an aircraft of the given type does that no flight survives: a figure of its type or its
// view that is not finite, or a state that is not finite within four seconds on the ground or
// in the air at full throttle. Empty when none.
std::string harm_of(const vz::aircraft::Spec& spec) {
    std::string harm;
    auto figure = [&](double v, const char* what) {
        if (!std::isfinite(v)) harm += fmt::format("{} {}; ", what, v);
    };
    if (spec.eye_point)
        for (float v : *spec.eye_point) figure(v, "eye");
    for (double v : spec.inertia) figure(v, "inertia");
    for (const auto& l : spec.gear_legs) figure(l.damping, "gear damping");
    const vz::plane::FlatWorld world;
    for (bool air : {false, true}) {
        auto st = air ? vz::plane::new_aircraft_state(spec, 0.6, -2.1, 1000, 0.5, 50)
                      : vz::plane::spawn_on_ground(spec, 0.6, -2.1, 0, 0.5, 0);
        st.held = false, st.age = 2;
        vz::plane::ControlInputs full;
        full.throttle_mode = 1, full.throttle = 1;
        for (int i = 0; i < 4 * 180; ++i) {
            vz::plane::aircraft_step(st, 1.0 / 180, full, world);
            const vz::V3 p = st.position, v = st.velocity;
            if (!std::isfinite(p.x + p.y + p.z + v.x + v.y + v.z)) {
                harm += fmt::format("a state that is not finite after {} steps {}; ", i + 1, air ? "in the air" : "on the ground");
                break;
            }
        }
    }
    return harm;
}

// A size, mass, position, spring or power beyond any aircraft in one of its files refuses the
// aircraft with the file, the figure and the value: taken, each gave a type or a flight with
// infinities in it.
TEST(LoadInstalled, AFigureBeyondAnyAircraftIsRefusedWithTheFileAndTheValue) {
    const std::string view = "<view><config><x-offset-m>0</x-offset-m><y-offset-m>1e300</y-offset-m>"
                             "<z-offset-m>0.3</z-offset-m></config></view>";
    struct Case {
        const char* aircraft;
        const char* file;
        std::string from, to, want;
    } cases[] = {
        {"tourer", "tourer.xml", "<wingarea unit=\"FT2\"> 145 ", "<wingarea unit=\"FT2\"> 1e300 ",
         "tourer.xml: <wingarea> 1e+300 is beyond any aircraft (its figures are read from -1e+10 to 1e+10)"},
        {"tourer", "tourer.xml", "<x> 96 </x> <y> -14 </y> <z> 62 </z>", "<x> -1e300 </x> <y> -14 </y> <z> 62 </z>",
         "tourer.xml: <x> -1e+300 is beyond any aircraft"},
        {"tourer", "tourer.xml", "<x> 100 </x> <y> 0 </y> <z> 30 </z>", "<x> 100 </x> <y> 0 </y> <z> 3e300 </z>",
         "tourer.xml: <z> 3e+300 is beyond any aircraft"},
        {"tourer", "tourer.xml", "<spring_coeff unit=\"LBS/FT\"> 2400 ", "<spring_coeff unit=\"LBS/FT\"> 1e300 ",
         "tourer.xml: <spring_coeff> 1e+300 is beyond any aircraft"},
        {"tourer", "Engines/eng_io360.xml", "<maxhp> 180 ", "<maxhp> 1e300 ",
         "Engines/eng_io360.xml: <maxhp> 1e+300 is beyond any aircraft"},
        {"tourer", "tourer-set.xml", "<aero>", view + "<aero>", "its tourer-set.xml: sim/view/config/y-offset-m 1e+300 is beyond any aircraft"},
        {"spotter", "spotter-yasim.xml", "mass=\"750\"", "mass=\"1e300\"",
         "our reader can't read its YASim file: <airplane> mass 1e+300 is beyond any aircraft"},
        {"spotter", "spotter-yasim.xml", "length=\"5.05\"", "length=\"1e300\"", "<wing> length 1e+300"},
        {"spotter", "spotter-yasim.xml", "<cockpit x=\"0.0\" y=\"0\" z=\"0.75\"", "<cockpit x=\"0.0\" y=\"0\" z=\"1e300\"",
         "<cockpit> z 1e+300"},
        {"spotter", "spotter-yasim.xml", "eng-power=\"65\"", "eng-power=\"1e300\"", "<piston-engine> eng-power 1e+300"},
    };
    for (const Case& c : cases) {
        Scratch s;
        fs::copy(vz::test::data_dir() / "aircraft" / c.aircraft, s.dir / c.aircraft, fs::copy_options::recursive);
        s.write(fs::path(c.aircraft) / "source.json", fmt::format(R"({{"id": "{}"}})", c.aircraft));
        const fs::path file = s.dir / c.aircraft / c.file;
        std::string text = vz::test::read_file(file);
        ASSERT_NE(text.find(c.from), std::string::npos) << c.file << " " << c.from;
        text.replace(text.find(c.from), c.from.size(), c.to);
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        s.write(fs::path(c.aircraft) / c.file, text);
        auto r = load_installed_aircraft(s.dir / c.aircraft);
        if (r) {
            ADD_FAILURE() << c.to << " was taken; the aircraft has " << harm_of(**r);
            continue;
        }
        EXPECT_NE(r.error().find(c.want), std::string::npos) << r.error();
    }
    // The figures of the files as they are fly.
    for (const char* name : {"tourer", "spotter"}) {
        Scratch s;
        EXPECT_EQ(harm_of(installed(s, name)), "") << name;
    }
}

}  // namespace
