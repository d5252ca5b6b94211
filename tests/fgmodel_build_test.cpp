// An imported aircraft's own FlightGear model built into our aircraft model: textures, axes,
// baked and hinged animations, left-out objects, SGI pictures, and the model build's fallback.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airframe/texture_set.h"
#include "fgmodel_files.h"
#include "fgmodel/fg_parts.h"
#include "fgmodel/model_xml.h"
#include "gui/image.h"
#include "hangar/fg_model_ref.h"
#include "main/scene/aircraft_models.h"
#include "test_paths.h"

namespace {

using namespace vz::fgmodel;
using vz::airframe::ModelPart;
namespace fs = std::filesystem;

using TempDir = vz::test::ModelFolder;

std::string png_bytes(int w, int h) {
    // Every byte is 200, alpha included, so the picture has one uniform colour.
    vz::gui::Image img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 200)};
    auto png = vz::gui::encode_png_rgba(img);
    EXPECT_TRUE(png);
    return std::string(png->begin(), png->end());
}

// A file triangle in the y-up frame whose first corner is (x, y, z).
std::string tri(const std::string& name, const std::string& extra, float x, float y, float z, int mat = 0) {
    // The other two corners lie 0.1 up in y and 0.1 back in z. "extra" lands between the name and
    // numvert, so it must be empty or made of whole lines ending in a newline.
    return "OBJECT poly\nname \"" + name + "\"\n" + extra + "numvert 3\n" + std::to_string(x) + " " + std::to_string(y) +
           " " + std::to_string(z) + "\n" + std::to_string(x) + " " + std::to_string(y + 0.1f) + " " +
           std::to_string(z) + "\n" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z - 0.1f) +
           "\nnumsurf 1\nSURF 0\nmat " + std::to_string(mat) + "\nrefs 3\n0 0 0\n1 1 0\n2 0 1\nkids 0\n";
}

// A small aircraft written afresh into a temporary folder for each test, so a test may edit its
// files without touching another's. Each object in it exercises one rule of the build.
struct Fixture {
    TempDir t;
    vz::hangar::FgModelRef ref;
    Fixture() {
        // One level below the temporary folder, so the window's "../../../outside.png", taken from
        // Models, climbs out of the aircraft folder.
        ref.folder = t.dir / "plane";
        ref.model = ref.folder / "Models/plane.xml";
        ref.span = 10;
        t.write("plane/Models/skin.png", png_bytes(8, 4));
        // "kids 6" must match the body and the five tri() objects that follow it. The body has a
        // pentagon, a two-point line and a surface using vertex 9 of five. It names skin.bmp while
        // only skin.png exists, and the disc names material 7 of two.
        const std::string ac =
            "AC3Db\n"
            "MATERIAL \"paint\" rgb 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 128 trans 0\n"
            "MATERIAL \"glass\" rgb 0.5 0.5 0.5 amb 0 0 0 emis 0.31 0 0 spec 0 0 0 shi 0 trans 0.5\n"
            "OBJECT world\nkids 6\n"
            "OBJECT poly\nname \"body\"\ntexture \"skin.bmp\"\nnumvert 5\n0 0 0\n-4 0 0\n-4 1 0\n-2 1.5 0\n0 1 0\n"
            "numsurf 3\nSURF 0\nmat 0\nrefs 5\n0 0 0.25\n1 1 0\n2 1 1\n3 0.5 1\n4 0 1\n"
            "SURF 0x02\nmat 0\nrefs 2\n0 0 0\n1 0 0\n"
            "SURF 0\nmat 0\nrefs 3\n0 0 0\n1 0 0\n9 0 0\n"
            "kids 0\n" +
            tri("aileron-left", "", 1, 0, 3) + tri("Shadow_Main", "", 0, -1, 0) + tri("turned", "", 3, 5, 0) +
            tri("window", "texture \"../../../outside.png\"\n", -1, 1, 0, 1) + tri("disc", "", -6, 0.5f, 0, 7);
        t.write("plane/Models/plane.ac", ac);
        t.write("plane/Models/plane.xml",
                "<PropertyList><path>plane.ac</path>"
                "<animation><type>rotate</type><object-name>aileron-left</object-name>"
                "<property>surface-positions/left-aileron-pos-norm</property><factor>20</factor>"
                "<center><x-m>1</x-m><y-m>-2</y-m><z-m>0</z-m></center><axis><x>0</x><y>1</y><z>0</z></axis></animation>"
                "<animation><type>rotate</type><object-name>turned</object-name><offset-deg>90</offset-deg>"
                "<axis><x>0</x><y>0</y><z>1</z></axis></animation>"
                "<animation><type>select</type><object-name>disc</object-name><condition><greater-than>"
                "<property>engines/engine/rpm</property><value>500</value></greater-than></condition></animation>"
                "</PropertyList>");
    }
};

std::size_t triangles(const vz::airframe::AircraftModel& m) {
    std::size_t n = 0;
    for (const ModelPart& p : m.parts) n += p.mesh.indices.size() / 3;
    return n;
}

// The parts holding a vertex within 1 mm of the body point.
std::vector<const ModelPart*> parts_at(const vz::airframe::AircraftModel& m, vz::airframe::Vec3 at) {
    std::vector<const ModelPart*> out;
    for (const ModelPart& p : m.parts)
        for (const auto& v : p.mesh.vertices)
            if (vz::airframe::length(v.pos - at) < 1e-3f) {
                out.push_back(&p);
                // One vertex is enough; going on could list the same part twice.
                break;
            }
    return out;
}

TEST(FgModelBuild, PartsHingesTexturesAndLeftOutObjects) {
    Fixture f;
    auto built = build_fg_model(f.ref);
    ASSERT_TRUE(built) << built.error();
    const auto& m = *built;

    ASSERT_TRUE(m.textures);
    ASSERT_EQ(m.textures->layers.size(), 1u) << "skin.bmp is missing: skin.png is read in its place";
    EXPECT_EQ(m.textures->size, 2048u);
    // Four bytes a pixel: the 8 x 4 picture has been scaled up to the full layer.
    EXPECT_EQ(m.textures->layers[0].size(), 2048u * 2048u * 4u);

    // Pentagon 3, aileron, turned, window and disc one each; the line, the surface with a
    // missing vertex and the shadow give none.
    EXPECT_EQ(triangles(m), 7u);
    EXPECT_TRUE(parts_at(m, {0, -1, 0}).empty()) << "the shadow object is left out";

    // The aileron: a hinge part driven by the left aileron channel, its mesh riding on it.
    // FlightGear (x aft, y right, z up) is body (y, z, x).
    auto ail = parts_at(m, {-3, 0, 1});
    ASSERT_EQ(ail.size(), 1u);
    ASSERT_TRUE(ail[0]->parent);
    // The parent is an index into m.parts, so the parts' order matters to whoever rearranges them.
    const ModelPart& hinge = m.parts[*ail[0]->parent];
    EXPECT_EQ(hinge.name, "fg");
    const auto* d = std::get_if<vz::airframe::Driven>(&hinge.motion);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->swing.channel, 0);
    EXPECT_EQ(d->swing.k, -1);
    // The factor of 20 is in degrees; the model wants radians, so it is multiplied by pi / 180.
    EXPECT_FLOAT_EQ(d->swing.gain, 20 * 0.017453292f);
    EXPECT_EQ(d->swing2.gain, 0);
    // The centre (1, -2, 0) and the axis (0, 1, 0) from the XML go through the same (y, z, x)
    // reordering as the vertices.
    EXPECT_EQ(hinge.pivot, (vz::airframe::Vec3{-2, 0, 1}));
    EXPECT_EQ(hinge.axis, (vz::airframe::Vec3{1, 0, 0}));
    EXPECT_EQ(hinge.damage_role, vz::airframe::ROLE_AILERON);
    // The mesh carries the role as well as its hinge, so damage finds the part that is drawn.
    EXPECT_EQ(ail[0]->damage_role, vz::airframe::ROLE_AILERON);
    EXPECT_EQ(ail[0]->role_index, 0);

    // The fixed quarter turn about z is baked: FlightGear (3, 0, 5) turns to (0, 3, 5).
    auto turned = parts_at(m, {3, 5, 0});
    ASSERT_EQ(turned.size(), 1u);
    // No property drives the turn, so no hinge part is made for it.
    EXPECT_FALSE(turned[0]->parent);

    // The body: textured layer 0, white paint, shiny, v flipped.
    auto body = parts_at(m, {0, 0, 0});
    ASSERT_FALSE(body.empty());
    // Proves that the loop met the corner at the origin; otherwise its checks could all be skipped
    // unnoticed.
    bool seen = false;
    for (const auto& v : body[0]->mesh.vertices)
        if (vz::airframe::length(v.pos) < 1e-6f) {
            EXPECT_EQ(v.mat.x, 18.0f);
            EXPECT_EQ(v.mat.y, 24.0f);
            EXPECT_FLOAT_EQ(v.mat.z, 0.25f);
            // The texture layer's number; the window below, with no layer, has -1.
            EXPECT_EQ(v.mat.w, 0.0f);
            // The file gives v = 0.25 at this corner, and 1 - 0.25 = 0.75.
            EXPECT_FLOAT_EQ(v.uv.y, 0.75f);
            EXPECT_EQ(v.col.x, 1.0f);
            seen = true;
        }
    EXPECT_TRUE(seen);

    // The window: see-through at alpha 0.5, glowing, its texture refused (no layer).
    auto window = parts_at(m, {0, 1, -1});
    ASSERT_EQ(window.size(), 1u);
    EXPECT_TRUE(window[0]->apart);
    EXPECT_FALSE(window[0]->occludes);
    // Opacity is one minus the material's trans of 0.5.
    EXPECT_FLOAT_EQ(window[0]->mesh.vertices[0].col.w, 0.5f);
    EXPECT_FLOAT_EQ(window[0]->mesh.vertices[0].mat.z, 3.0f);
    EXPECT_EQ(window[0]->mesh.vertices[0].mat.w, -1.0f);

    // The disc shows only at speed: see-through, the propeller row and role; material 7 is
    // past the list and takes the plain default.
    auto disc = parts_at(m, {0, 0.5f, -6});
    ASSERT_EQ(disc.size(), 1u);
    // The select animation's condition, rpm greater than 500, is recognised as "propeller turning
    // fast" and becomes a visibility class instead of hiding the disc for good.
    EXPECT_EQ(disc[0]->visibility, vz::airframe::VIS_FAST_PROP);
    EXPECT_EQ(disc[0]->zone, 5);
    EXPECT_TRUE(disc[0]->apart);
    EXPECT_EQ(disc[0]->damage_role, vz::airframe::ROLE_PROPELLER);
    EXPECT_FLOAT_EQ(disc[0]->mesh.vertices[0].mat.z, 0.8125f);
}

TEST(FgModelBuild, WarningsAndNothingToDraw) {
    Fixture f;
    // Reading and building are called separately here because the test needs the load, which
    // collects the warnings; build_fg_model returns only a model or an error.
    FgModelLoad load;
    load.aircraft = &f.ref;
    read_model_xml(load, f.ref.model, vz::airframe::mat_identity(), 0);
    (void)build_from_load(load, f.ref);
    // Exactly one: the line, the surface with a missing vertex, the material past the list and the
    // skin.bmp replaced by skin.png all pass without a message.
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_NE(load.warnings[0].find("outside.png refused: it leads out of the aircraft folder"), std::string::npos)
        << load.warnings[0];

    vz::hangar::FgModelRef none = f.ref;
    none.model = f.ref.folder / "Models/none.xml";
    auto r = build_fg_model(none);
    ASSERT_FALSE(r);
    // A model file that is missing gives an error with its path, not an empty model.
    EXPECT_EQ(r.error(), "its model " + none.model.generic_string() + " has nothing in it");
}

// What of a built model is not finite: a vertex's place, normal, colour or texture
// coordinates, or a part's pivot or axis. Empty when all is.
std::string infinities(const vz::airframe::AircraftModel& m) {
    // Returns text instead of a bool so that a failed comparison prints which parts are affected.
    // NaN counts as not finite too.
    std::string out;
    auto fine = [](std::initializer_list<float> v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
    };
    for (const ModelPart& p : m.parts) {
        for (const auto& v : p.mesh.vertices)
            if (!fine({v.pos.x, v.pos.y, v.pos.z, v.nrm.x, v.nrm.y, v.nrm.z, v.col.x, v.col.y, v.col.z, v.uv.x, v.uv.y})) {
                out += "a vertex of " + p.name + "; ";
                // One entry per part is enough, however many of its vertices are bad.
                break;
            }
        if (!fine({p.pivot.x, p.pivot.y, p.pivot.z, p.axis.x, p.axis.y, p.axis.z})) out += "the pivot or axis of " + p.name + "; ";
    }
    return out;
}

// A number beyond any aircraft in a model file leaves that file out with a warning that names
// it, the line and the value: taken, each put an infinity into the drawn model.
TEST(FgModelBuild, ANumberBeyondAnyAircraftLeavesItsFileOut) {
    // Each case replaces one piece of text in one fixture file and names the warning expected.
    // 1e39 is just past the largest float, about 3.4e38, yet fits a double, so it catches a check
    // made only on the wider type.
    struct Case {
        const char* file;
        std::string from, to, warning;
    } cases[] = {
        {"plane.ac", "-4 1 0\n", "-4 1e300 0\n", "plane.ac:12: the number 1e+300 is beyond what a float holds"},
        {"plane.ac", "rgb 1 1 1", "rgb 1e39 1 1", "plane.ac:2: the number 1e+39 is beyond what a float holds"},
        // Within the figures' range each, but multiplied down the tree past a float's.
        {"plane.ac", "OBJECT world\n", "OBJECT world\nrot 1e10 0 0 0 1e10 0 0 0 1e10\n",
         "object \"body\" places a vertex at infinity"},
        {"plane.xml", "<path>plane.ac</path>", "<path>plane.ac</path><offsets><z-m>1e300</z-m></offsets>",
         "plane.xml:1: <z-m> 1e+300 is beyond any aircraft"},
        {"plane.xml", "<x-m>1</x-m>", "<x-m>1e300</x-m>", "plane.xml:1: <x-m> 1e+300 is beyond any aircraft"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const fs::path file = f.ref.folder / "Models" / c.file;
        std::string text = vz::test::read_file(file);
        // Stops the test if the fixture's text has changed, since replace() at npos would throw
        // and hide the reason.
        ASSERT_NE(text.find(c.from), std::string::npos) << c.to;
        text.replace(text.find(c.from), c.from.size(), c.to);
        if (c.warning.find("at infinity") != std::string::npos) {
            // Four scalings of 1e10 deep: the world's, two groups' below it and the body's own.
            const std::string body = "OBJECT poly\nname \"body\"\n", scale = "rot 1e10 0 0 0 1e10 0 0 0 1e10\n";
            // 1e10 four times over is 1e40, past a float, where three levels would still fit at
            // 1e30. The groups wrap the body in its old place, so the world still has six kids.
            text.replace(text.find(body), body.size(),
                         "OBJECT group\n" + scale + "kids 1\nOBJECT group\n" + scale + "kids 1\n" + body + scale);
        }
        f.t.write("plane/Models/" + std::string(c.file), text);
        FgModelLoad load;
        load.aircraft = &f.ref;
        read_model_xml(load, f.ref.model, vz::airframe::mat_identity(), 0);
        const vz::airframe::AircraftModel m = build_from_load(load, f.ref);
        EXPECT_EQ(infinities(m), "") << c.to;
        bool warned = false;
        // Searches all warnings for a fragment, because the fixture brings a warning of its own
        // and paths come before the file name.
        for (const std::string& w : load.warnings) warned = warned || w.find(c.warning) != std::string::npos;
        EXPECT_TRUE(warned) << c.to << ": " << (load.warnings.empty() ? "no warning" : load.warnings.back());
    }
    // The untouched fixture as a control: it must be finite without any number being refused.
    Fixture f;
    FgModelLoad load;
    load.aircraft = &f.ref;
    read_model_xml(load, f.ref.model, vz::airframe::mat_identity(), 0);
    EXPECT_EQ(infinities(build_from_load(load, f.ref)), "");
}

TEST(FgModelBuild, TextureSides) {
    // The sides step down just after 3 and 12 pictures. At both steps the layers take the same
    // memory: 3 x 2048 x 2048 x 4 bytes equals 12 x 1024 x 1024 x 4, which is 48 MiB. No pictures
    // at all still gives a small side of 4, not 0.
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 4}, {1, 2048}, {3, 2048}, {4, 1024}, {12, 1024}, {13, 512}};
    for (auto [n, side] : cases) EXPECT_EQ(texture_side(n), side) << n;
}

std::vector<std::uint8_t> sgi(std::uint8_t storage, std::uint16_t w, std::uint16_t h, std::uint16_t ch,
                              const std::vector<std::uint8_t>& body) {
    // An SGI file has a 512-byte header with big-endian fields, then the data. Only the fields set
    // here are filled in: magic, storage (0 plain, 1 run-length), one byte per channel, width,
    // height and channel count.
    std::vector<std::uint8_t> b(512 + body.size(), 0);
    b[0] = 0x01, b[1] = 0xDA, b[2] = storage, b[3] = 1;
    b[6] = w >> 8, b[7] = w & 0xff, b[8] = h >> 8, b[9] = h & 0xff, b[10] = ch >> 8, b[11] = ch & 0xff;
    for (std::size_t i = 0; i < body.size(); ++i) b[512 + i] = body[i];
    return b;
}

TEST(FgModelBuild, SgiPictures) {
    // 1 x 2, three planes: the file's first row is the picture's last.
    auto rgb = decode_sgi(sgi(0, 1, 2, 3, {10, 20, 30, 40, 50, 60}));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->rgba, (std::vector<std::uint8_t>{20, 40, 60, 255, 10, 30, 50, 255}));
    // Two planes are grey and alpha: the 90 is copied to red, green and blue, and the 7 is kept as
    // alpha.
    auto ga = decode_sgi(sgi(0, 1, 1, 2, {90, 7}));
    ASSERT_TRUE(ga);
    EXPECT_EQ(ga->rgba, (std::vector<std::uint8_t>{90, 90, 90, 7}));
    // 2 x 2 pixels in three planes need 12 bytes and only 3 are there. The next one claims 192
    // run-length rows with 4 bytes to hold their tables. Both must be refused, not read past the
    // end.
    EXPECT_FALSE(decode_sgi(sgi(0, 2, 2, 3, {1, 2, 3})));
    EXPECT_FALSE(decode_sgi(sgi(1, 64, 64, 3, {0, 0, 0, 0})));
    // Run-length rows: start table, then one repeated run of 3 and a copied run of 2.
    std::vector<std::uint8_t> rle_body(8, 0);
    // Offsets count from the start of the file: the header, then one start and one length entry of
    // 4 bytes each for the single row, so the data begins at 520. The length entry stays zero.
    const std::uint32_t start = 512 + 8;
    rle_body[0] = start >> 24, rle_body[1] = (start >> 16) & 0xff, rle_body[2] = (start >> 8) & 0xff, rle_body[3] = start & 0xff;
    // The high bit tells the runs apart: 0x03 repeats the next byte three times, 0x82 copies the
    // next two as they are, and 0x00 ends the row. That makes 9 9 9 4 5, the five pixels of the
    // width.
    rle_body.insert(rle_body.end(), {0x03, 9, 0x82, 4, 5, 0x00});
    auto rle = decode_sgi(sgi(1, 5, 1, 1, rle_body));
    ASSERT_TRUE(rle);
    EXPECT_EQ(rle->rgba, (std::vector<std::uint8_t>{9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 4, 4, 4, 255, 5, 5, 5, 255}));
}

TEST(FgModelBuild, AircraftModelBuildFallsBackToTheTypesBody) {
    Fixture f;
    vz::aircraft::Spec spec = vz::aircraft::builtin_specs().at(0);
    // Counted before imported_model is set, so it is the size of the type's own body, to compare
    // with the fallback below.
    const std::size_t own_parts = spec.build().parts.size();
    spec.imported_model = std::make_shared<vz::hangar::FgModelRef>(f.ref);
    auto m = vz::main::build_aircraft_model(spec);
    ASSERT_TRUE(m.textures);
    ASSERT_FALSE(m.parts.empty());
    EXPECT_TRUE(m.parts[0].name == "fg" || m.parts[0].name == "fg mesh") << m.parts[0].name;

    // A copy, so the reference already given to the spec stays intact; only the path to the model
    // is broken.
    auto broken = *spec.imported_model;
    broken.model = f.ref.folder / "Models/plane.ac.missing";
    spec.imported_model = std::make_shared<vz::hangar::FgModelRef>(broken);
    auto stand_in = vz::main::build_aircraft_model(spec);
    // No textures and the same number of parts show that the type's own body was built in place of
    // the import, without an error reaching the caller.
    EXPECT_FALSE(stand_in.textures);
    EXPECT_EQ(stand_in.parts.size(), own_parts);
}

TEST(FgModelBuild, TheC172pOwnModel) {
    const fs::path dir = vz::test::shared_data_dir() / "fg-c172p";
    const fs::path model = dir / "Models" / "c172p.xml";
    // The model files are optional data, so their absence skips the test instead of failing it.
    if (!fs::exists(model)) GTEST_SKIP() << model << " is absent: the shared c172p has no 3D model files";
    vz::hangar::FgModelRef ref;
    ref.folder = dir;
    ref.name = "c172p";
    ref.model = model;
    ref.span = 11;
    // Read by hand first, to count nodes and animations; build_fg_model below reads the files
    // again for itself.
    FgModelLoad load;
    load.aircraft = &ref;
    read_model_xml(load, model, vz::airframe::mat_identity(), 0);
    EXPECT_GT(load.nodes.size(), 50u);
    EXPECT_GT(load.animations.size(), 10u);
    auto m = build_fg_model(ref);
    ASSERT_TRUE(m) << m.error();
    ASSERT_TRUE(m->textures);
    EXPECT_FALSE(m->textures->layers.empty());
    bool aileron = false, elevator = false, rudder = false;
    for (const ModelPart& p : m->parts) {
        // Fixed parts may carry these roles too, so only driven ones count: the test is that the
        // surfaces move. One match for each role is enough, whichever part it comes from.
        if (!std::holds_alternative<vz::airframe::Driven>(p.motion)) continue;
        aileron |= p.damage_role == vz::airframe::ROLE_AILERON;
        elevator |= p.damage_role == vz::airframe::ROLE_STABILISER;
        rudder |= p.damage_role == vz::airframe::ROLE_RUDDER;
    }
    EXPECT_TRUE(aileron && elevator && rudder);
}

}  // namespace
