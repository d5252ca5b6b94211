// FlightGear model files: paths, nested models with their placements and skip words, the
// condition and animation records, and files that include themselves or nest without end.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "fgmodel_files.h"
#include "fgmodel/model_xml.h"
#include "hangar/fg_model_ref.h"

namespace {

using namespace vz::fgmodel;
namespace fs = std::filesystem;

using TempDir = vz::test::ModelFolder;

const Mat4 identity = vz::airframe::mat_identity();

// One object "name" holding one triangle.
std::string ac_of(const std::string& name) {
    return "AC3Db\nOBJECT poly\nname \"" + name + "\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n";
}

TEST(FgModelPaths, AircraftPrefixBaseAndEscapes) {
    TempDir t;
    t.write("c172p/Models/a.ac", "x");
    t.write("c172p/Models/sub/b.ac", "x");
    t.write("c172p/AIRCRAFT/c172p/c.ac", "x");
    t.write("other/x.ac", "x");
    vz::hangar::FgModelRef ref;
    ref.folder = t.dir / "c172p";
    const fs::path base = ref.folder / "Models" / "sub";
    struct Case {
        std::string text;
        std::optional<fs::path> want;
        bool refused;
    };
    const Case cases[] = {
        {"Aircraft/c172p/Models/a.ac", ref.folder / "Models/a.ac", false},
        {"  Aircraft/C172P/Models/a.ac ", ref.folder / "Models/a.ac", false},
        {"Aircraft/other/x.ac", std::nullopt, false},
        {"AIRCRAFT/c172p/c.ac", std::nullopt, false},  // not the prefix: joined to the base, absent there
        {"b.ac", base / "b.ac", false},
        {"../a.ac", base / "../a.ac", false},
        {"../../../other/x.ac", std::nullopt, true},
        {(t.dir / "other/x.ac").string(), std::nullopt, true},
        {"missing.ac", std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::string why;
        auto r = resolve_path(ref, base, c.text, &why);
        EXPECT_EQ(r, c.want) << c.text;
        EXPECT_EQ(!why.empty(), c.refused) << c.text << ": " << why;
    }
}

TEST(FgModelElements, TextNumbersOffsetsAndRows) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<m><path> a b </path><path>second</path><e></e><n>1e2</n><u>3 m</u>"
                                "<offsets><z-m>1.5</z-m></offsets><o><heading-deg>90</heading-deg></o>"
                                "<interpolation><entry><ind>0</ind><dep>0</dep></entry><entry><ind>1</ind></entry>"
                                "<entry><ind>1</ind><dep>20</dep></entry></interpolation></m>",
                                pugi::parse_default | pugi::parse_ws_pcdata));
    pugi::xml_node m = doc.child("m");
    EXPECT_EQ(child_text(m, "path"), "a b");
    EXPECT_EQ(child_text(m, "e"), std::nullopt);
    EXPECT_EQ(child_number(m, "n"), 100.0f);
    EXPECT_EQ(child_number(m, "u"), std::nullopt);
    Mat4 z = read_offsets(m.child("offsets"));
    EXPECT_EQ(z, (Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1.5f, 1}));
    vz::airframe::Vec3 x = vz::airframe::mat_apply(read_offsets(m.child("o")), {1, 0, 0});
    EXPECT_NEAR(x.x, 0, 1e-6);
    EXPECT_NEAR(x.y, 1, 1e-6);
    EXPECT_EQ(read_offsets(pugi::xml_node()), identity);
    EXPECT_EQ(interpolation_rows(m.child("interpolation")),
              (std::vector<std::pair<float, float>>{{0, 0}, {1, 20}}));
}

TEST(FgModelElements, Conditions) {
    struct Case {
        std::string xml;
        bool result;
        std::uint8_t note;
    };
    const std::string rpm = "<property>engines/engine/rpm</property>";
    const Case cases[] = {
        {"<less-than>" + rpm + "<value>100</value></less-than>", true, 0},
        {"<greater-than>" + rpm + "<value>100</value></greater-than>", false, 1},
        {"<not><equals><property>a</property><value>0</value></equals></not>", false, 2},
        {"<and><less-than>" + rpm + "<value>1</value></less-than><greater-than>" + rpm +
             "<value>1</value></greater-than></and>",
         false, 1},
        {"<equals><property>a</property><value>True</value></equals>", false, 2},
        {"<equals><property>a</property><property>b</property><value>5</value></equals>", true, 2},
        {"<less-than><property>a</property><property>b</property><value>5</value></less-than>", false, 2},
        {"<condition><property>a</property></condition>", false, 2},
        {"<or/>", false, 2},
        {"<and/>", true, 2},
        {"<not/>", false, 2},
        {"<something/>", true, 2},
        {"<greater-than><property>gear/gear/position-norm</property><value>0.5</value></greater-than>", false, 2},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml.c_str()));
        std::uint8_t note = 2;
        EXPECT_EQ(eval_condition(doc.document_element(), note), c.result) << c.xml;
        EXPECT_EQ(note, c.note) << c.xml;
    }
}

AnimationRead animation(const std::string& body, const vz::hangar::FgModelRef& ref = {}, const NameMap& names = {}) {
    static pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(("<animation>" + body + "</animation>").c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
    return read_animation(doc.child("animation"), names, identity, ref);
}

TEST(FgAnimations, DriversAndMappings) {
    constexpr float u = 0.017453292f;
    auto a = animation("<type>rotate</type><property>surface-positions/left-aileron-pos-norm</property><factor>20</factor>"
                       "<axis><x>0</x><y>2</y><z>0</z></axis>");
    ASSERT_TRUE(a.record);
    EXPECT_EQ(a.record->driver, AileronSurface);
    EXPECT_EQ(a.record->side, -1);
    EXPECT_EQ(a.record->mapping, 0);
    EXPECT_FLOAT_EQ(a.record->factor, 20 * u);
    EXPECT_EQ(a.record->surface, 1);
    EXPECT_EQ(a.record->right_side, 0);
    EXPECT_EQ(a.record->axis, (std::array<float, 3>{0, 1, 0}));

    vz::hangar::FgModelRef one_leg;
    one_leg.leg_travel = {0.3f};
    struct Case {
        std::string property;
        std::uint8_t driver;
        float scale_factor;  // factor of the record with factor 1, rotations
    };
    const Case cases[] = {
        {"/controls/flight/rudder", RudderControl, u},
        {"/Controls/Flight/Rudder", NoDriver, 1},
        {"controls/engines/engine[1]/throttle", NoDriver, 1},
        {"controls/engines/engine[0]/throttle", Throttle, u},
        {"engines/engine[1]/n2", EngineSpeed, u},
        {"gear/gear[1]/compression-norm", GearCompression, u / 0.2f},
        {"gear/gear[0]/compression-norm", GearCompression, u / 0.3f},
        {"gear/gear[2]/compression-ft", GearCompression, u * 3.2808399f},
        {"gear/gear[1]/position-norm", GearPosition, u},
    };
    for (const Case& c : cases) {
        auto r = animation("<type>rotate</type><property>" + c.property + "</property>", one_leg);
        ASSERT_TRUE(r.record) << c.property;
        EXPECT_EQ(r.record->driver, c.driver) << c.property;
        EXPECT_EQ(r.record->mapping, c.driver == NoDriver ? -1 : 0) << c.property;
        EXPECT_FLOAT_EQ(r.record->factor, c.scale_factor) << c.property;
    }
    auto g = animation("<type>translate</type><property>gear/gear[1]/compression-norm</property>");
    ASSERT_TRUE(g.record);
    EXPECT_EQ(g.record->gear_index, 1);
    EXPECT_EQ(g.record->has_gear, 1);
    EXPECT_EQ(g.record->gear, 1);
    EXPECT_EQ(g.record->kind, 1);

    auto bump = animation("<type>rotate</type><property>surface-positions/flap-pos-norm</property><interpolation>"
                          "<entry><ind>0</ind><dep>0</dep></entry><entry><ind>0.5</ind><dep>30</dep></entry>"
                          "<entry><ind>1</ind><dep>0</dep></entry></interpolation>");
    ASSERT_TRUE(bump.record);
    EXPECT_EQ(bump.record->mapping, 2);
    EXPECT_EQ(bump.record->rise, (std::array<float, 2>{0, 0.5f}));
    EXPECT_EQ(bump.record->fall, (std::array<float, 2>{0.5f, 1}));
    EXPECT_FLOAT_EQ(bump.record->factor, 30 * u);

    auto ramp = animation("<type>rotate</type><property>surface-positions/flap-pos-norm</property><interpolation>"
                          "<entry><ind>0</ind><dep>0</dep></entry><entry><ind>0.2</ind><dep>0</dep></entry>"
                          "<entry><ind>1</ind><dep>90</dep></entry></interpolation>");
    ASSERT_TRUE(ramp.record);
    EXPECT_EQ(ramp.record->mapping, 1);
    EXPECT_EQ(ramp.record->rise, (std::array<float, 2>{0.2f, 1}));
    EXPECT_FLOAT_EQ(ramp.record->factor, 90 * u);

    auto falling = animation("<type>translate</type><property>surface-positions/flap-pos-norm</property><interpolation>"
                             "<entry><ind>1</ind><dep>0</dep></entry><entry><ind>0</ind><dep>1</dep></entry>"
                             "</interpolation>");
    ASSERT_TRUE(falling.record);
    EXPECT_FLOAT_EQ(falling.record->factor, 1 / 1e-6f);

    auto spin = animation("<type>spin</type><property>engines/engine/rpm</property><factor>-3</factor>");
    ASSERT_TRUE(spin.record);
    EXPECT_EQ(spin.record->factor, -1);
    EXPECT_EQ(spin.record->engine_speed, 1);
    auto idle = animation("<type>spin</type><property>sim/whatever</property><offset-deg>40</offset-deg>");
    ASSERT_TRUE(idle.record);
    EXPECT_EQ(idle.record->mapping, -1);
    EXPECT_EQ(idle.record->rest, 0);

    auto fixed = animation("<type>rotate</type><offset-deg>12</offset-deg>"
                           "<axis><x1-m>0</x1-m><y1-m>0</y1-m><z1-m>0</z1-m><x2-m>0</x2-m><y2-m>0</y2-m><z2-m>2</z2-m></axis>");
    ASSERT_TRUE(fixed.record);
    EXPECT_EQ(fixed.record->rest, 12);
    EXPECT_EQ(fixed.record->centre, (std::array<float, 3>{0, 0, 1})) << "the midpoint of the axis points";
    EXPECT_FALSE(animation("<type>rotate</type><axis><x1-m>1</x1-m><x2-m>1</x2-m></axis>").record);
    EXPECT_FALSE(animation("<type>blend</type>").record);
    EXPECT_FALSE(animation("<type>select</type>").record);

    auto prop = animation("<type>select</type><condition><greater-than><property>engines/engine/rpm</property>"
                          "<value>100</value></greater-than></condition>");
    ASSERT_TRUE(prop.record);
    EXPECT_EQ(prop.record->visible, 1);
    EXPECT_EQ(prop.record->engine_speed, 1);
    EXPECT_EQ(prop.record->speed_test, 2);
    auto hidden = animation("<type>select</type><condition><greater-than><property>gear/gear/position-norm</property>"
                            "<value>0.5</value></greater-than></condition>");
    ASSERT_TRUE(hidden.record);
    EXPECT_EQ(hidden.record->visible, 0);
    EXPECT_EQ(hidden.record->speed_test, 255);
}

TEST(FgModelReader, NestedModelsNamesSkipsAndAnimations) {
    TempDir t;
    vz::hangar::FgModelRef ref;
    ref.folder = t.dir / "plane";
    t.write("plane/Models/body.ac", ac_of("fuselage"));
    t.write("plane/Models/wheel.ac", ac_of("tyre"));
    t.write("plane/Models/Lighting/beacon.ac", ac_of("beacon"));
    t.write("plane/Models/Firewall.xml", "<PropertyList><path>body.ac</path></PropertyList>");
    t.write("plane/Models/wheel.xml",
            "<PropertyList><path>wheel.ac</path><animation><type>rotate</type><object-name>tyre</object-name>"
            "<property>gear/gear/rollspeed-ms</property></animation></PropertyList>");
    fs::path top = t.write(
        "plane/Models/plane.xml",
        "<?xml version=\"1.0\"?>\n<PropertyList>\n"
        "<animation><type>rotate</type><object-name>wheels</object-name><object-name>fuselage</object-name>"
        "<property>controls/flight/rudder</property><name>all</name></animation>\n"
        "<path>body.ac</path>\n"
        "<offsets><x-m>1</x-m></offsets>\n"
        "<model><path>wheel.xml</path><name>wheels</name><offsets><heading-deg>90</heading-deg></offsets></model>\n"
        "<model><path>Aircraft/plane/Models/wheel.xml</path><name>wheels</name></model>\n"
        "<model><path>Lighting/beacon.ac</path><name>beacon</name></model>\n"
        "<model><path>Firewall.xml</path></model>\n"
        "<model><path>WHEEL.AC</path></model>\n"
        "<animation><type>translate</type><object-name>all</object-name><property>gear/gear/position-norm</property>"
        "</animation>\n"
        "</PropertyList>\n");
    FgModelLoad load;
    load.aircraft = &ref;
    auto ids = read_model_xml(load, top, identity, 0);
    EXPECT_TRUE(load.warnings.empty()) << load.warnings.front();
    // Own geometry first, then the two wheel models; beacon and firewall skipped, WHEEL.AC absent.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2}));
    ASSERT_EQ(load.files.size(), 3u);
    // The model's offsets move its geometry; the first wheel is also turned a quarter about z.
    vz::airframe::Vec3 p = vz::airframe::mat_apply(load.files[0].transform, {0, 0, 0});
    EXPECT_EQ(p.x, 1);
    vz::airframe::Vec3 w = vz::airframe::mat_apply(load.files[1].transform, {1, 0, 0});
    EXPECT_NEAR(w.x, 1, 1e-6);
    EXPECT_NEAR(w.y, 1, 1e-6);

    // Each wheel's own spin, then the rudder on all three nodes, then the translation on "all".
    ASSERT_EQ(load.animations.size(), 4u);
    EXPECT_EQ(load.animation_count, 4u);
    ASSERT_EQ(load.nodes[1].animations.size(), 3u);
    EXPECT_EQ(load.nodes[1].animations[0].model_depth, 1u);
    EXPECT_EQ(load.nodes[1].animations[0].number, 1u);
    EXPECT_EQ(load.nodes[1].animations[1].model_depth, 0u);
    EXPECT_EQ(load.animations[load.nodes[1].animations[1].animation].driver, RudderControl);
    EXPECT_EQ(load.nodes[1].animations[2].number, 4u);
    EXPECT_EQ(load.animations[load.nodes[0].animations[1].animation].driver, GearPosition);
}

TEST(FgModelReader, RefusedFilesSayWhereAndWhy) {
    TempDir t;
    vz::hangar::FgModelRef ref;
    ref.folder = t.dir / "plane";
    fs::path self = t.write("plane/self.xml", "<PropertyList>\n\n<model><path>self.xml</path></model></PropertyList>");
    fs::path bad = t.write("plane/bad.xml", "<PropertyList><model></PropertyList>");
    fs::path latin = t.write("plane/latin.xml", "<PropertyList><name>caf\xe9</name></PropertyList>");
    fs::path out = t.write("plane/out.xml", "<PropertyList><path>../../etc/passwd.ac</path></PropertyList>");
    for (int i = 0; i < 12; ++i)
        t.write("plane/chain" + std::to_string(i) + ".xml",
                "<PropertyList><path>leaf.ac</path><model><path>chain" + std::to_string(i + 1) +
                    ".xml</path></model></PropertyList>");
    t.write("plane/leaf.ac", ac_of("leaf"));
    struct Case {
        fs::path file;
        std::string warning;
    };
    const Case cases[] = {
        {self, self.generic_string() + ":3: \"self.xml\" includes itself"},
        {bad, bad.generic_string() + ": bad XML"},
        {latin, latin.generic_string() + ": unreadable"},
        {out, out.generic_string() + ":1: the path \"../../etc/passwd.ac\" leads out of the aircraft folder"},
    };
    for (const Case& c : cases) {
        FgModelLoad load;
        load.aircraft = &ref;
        EXPECT_TRUE(read_model_xml(load, c.file, identity, 0).empty());
        ASSERT_EQ(load.warnings.size(), 1u) << c.file;
        EXPECT_EQ(load.warnings[0], c.warning);
    }
    // A select condition of 150,000 nested <and> (1.65 MB) once overflowed the stack; one of
    // 60 levels is evaluated as any other.
    auto select = [](int levels) {
        std::string cond;
        for (int i = 0; i < levels; ++i) cond += "<and>";
        cond += "<equals><property>a</property><value>0</value></equals>";
        for (int i = 0; i < levels; ++i) cond += "</and>";
        return "<PropertyList><path>leaf.ac</path>\n<animation><type>select</type><object-name>leaf</object-name>"
               "<condition>" + cond + "</condition></animation></PropertyList>";
    };
    fs::path deep = t.write("plane/deep.xml", select(150000));
    {
        FgModelLoad load;
        load.aircraft = &ref;
        EXPECT_EQ(read_model_xml(load, deep, identity, 0).size(), 1u);
        EXPECT_TRUE(load.animations.empty());
        ASSERT_EQ(load.warnings.size(), 1u);
        EXPECT_EQ(load.warnings[0], deep.generic_string() +
                                        ":2: a select condition nested more than 64 deep; the animation is left out");
    }
    {
        FgModelLoad load;
        load.aircraft = &ref;
        read_model_xml(load, t.write("plane/fine.xml", select(60)), identity, 0);
        EXPECT_TRUE(load.warnings.empty());
        ASSERT_EQ(load.animations.size(), 1u);
        EXPECT_EQ(load.animations[0].visible, 1u);
    }
    // Nine levels are read (depths 0 to 8); the ninth file's include is refused with its line.
    FgModelLoad load;
    load.aircraft = &ref;
    EXPECT_EQ(read_model_xml(load, t.dir / "plane/chain0.xml", identity, 0).size(), 9u);
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0], (t.dir / "plane/chain8.xml").generic_string() +
                                    ":1: models nested more than 8 deep; \"chain9.xml\" is not read");
}

}  // namespace
