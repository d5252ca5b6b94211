// The six types whose exterior comes from an embedded model file: the committed files
// against the generator, their pieces against the piece tables, the parts of each build
// (order, parents, roles, motions and poses), the shared build's failures and cockpit
// handling, and the types' wing-station functions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "aircraft/types.h"
#include "airframe/embedded_build.h"
#include "airframe/model_format.h"
#include "airframe/poses.h"
#include "airframe/primitives.h"
#include "../tools/embedded_models/model_gen.h"
#include "mesh_ray.h"
#include "model_parts.h"

using namespace vz;
using airframe::ControlTerm;
using airframe::Driven;
using airframe::ModelPart;
using airframe::Vec3;

namespace {

// One row per aircraft type. build gives the description that the shared builder works from, model
// the finished aircraft with bake and cockpit, and table the rows that name the exterior pieces.
struct Type {
    const char* name;
    // Exterior pieces only. It is compared with the number of distinct names in the table, so a
    // repeated row makes the count fall short; cockpit parts are added separately where a finished
    // model is counted.
    std::size_t parts;
    airframe::EmbeddedBuild (*build)();
    airframe::AircraftModel (*model)();
    std::span<const airframe::PieceRow> (*table)();
};

// The name serves both as the key for type() and as the short name of the model file, so the two
// must agree. A model that the generator makes but that has no row here ends the file comparison
// with an exception.
const Type types[] = {
    {"f4", 42, &aircraft::f4::embedded_build, &aircraft::f4::build, &aircraft::f4::piece_table},
    {"f22", 41, &aircraft::f22::embedded_build, &aircraft::f22::build, &aircraft::f22::piece_table},
    {"fa18", 51, &aircraft::fa18::embedded_build, &aircraft::fa18::build, &aircraft::fa18::piece_table},
    {"sr71", 38, &aircraft::sr71::embedded_build, &aircraft::sr71::build, &aircraft::sr71::piece_table},
    {"concorde", 44, &aircraft::concorde::embedded_build, &aircraft::concorde::build, &aircraft::concorde::piece_table},
    {"starship", 17, &aircraft::starship::embedded_build, &aircraft::starship::build, &aircraft::starship::piece_table},
};

// Compares by content, since the left side becomes a string_view. An unknown name throws, which
// gtest reports as a failure of the calling test, so callers need no null check.
const Type& type(std::string_view name) {
    for (const Type& t : types)
        if (t.name == name) return t;
    throw std::runtime_error("no type");
}

// The raw parts of a type's build (no bake), made once.
const std::vector<ModelPart>& raw(std::string_view name) { return vz::test::raw_parts_of(name); }

// Returns a reference into the shared vector of raw parts, not a copy: the pose test subtracts
// addresses to turn a part into its index. The first part with the name wins.
const ModelPart& part(std::string_view type_name, std::string_view part_name) {
    for (const ModelPart& p : raw(type_name))
        if (p.name == part_name) return p;
    throw std::runtime_error("no part " + std::string(part_name));
}

// Throws when the motion is any alternative other than Driven, so a part that lost its rule fails
// by name instead of being read through a null pointer.
const Driven& driven(std::string_view type_name, std::string_view part_name) {
    const auto* d = std::get_if<Driven>(&part(type_name, part_name).motion);
    if (d == nullptr) throw std::runtime_error(std::string(part_name) + " is not driven");
    return *d;
}

// Turns the outcome of a call into text, so one string comparison checks both that it failed and
// why. Only airframe::Fault is caught; any other exception leaves the helper and fails the test.
std::string fault_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const airframe::Fault& e) {
        // The message is copied into the returned string before the exception object goes away at
        // the end of the handler.
        return e.what();
    }
    return "no fault";
}

// Reflects across the plane x = 0, the plane between left and right. Applied to the edges of a
// triangle, a reflection also reverses their cross product, which the twin test relies on.
Vec3 mirrored(Vec3 v) { return {-v.x, v.y, v.z}; }

// The generator runs on the first call and its result is kept for the tests that follow. The
// vector is const and never rebuilt, so pointers to its pieces stay valid.
const std::vector<modelgen::ModelFile>& generated() {
    static const std::vector<modelgen::ModelFile> files = modelgen::make_all();
    return files;
}

}  // namespace

// --- The model files ---

TEST(EmbeddedModelFiles, TheCommittedFilesAreWhatTheGeneratorMakes) {
    for (const modelgen::ModelFile& made : generated()) {
        SCOPED_TRACE(made.short_name);
        // The file is read through the same member that the type's build uses, so the comparison
        // covers the data the aircraft is really built from.
        airframe::QfacPieces held = airframe::load_model_pieces(made.short_name, type(made.short_name).build().member);
        // Equal counts together with every made name being found below mean that the file holds no
        // extra piece either.
        ASSERT_EQ(held.size(), made.pieces.size());
        for (const modelgen::Piece& p : made.pieces) {
            auto it = held.find(p.name);
            // Must stop the test here, because the next line dereferences the iterator.
            ASSERT_NE(it, held.end()) << p.name;
            const airframe::QfacPiece& h = it->second;
            // Indices are integers and must match exactly; positions, normals, travel and pivot
            // are floats and get a tolerance.
            EXPECT_EQ(h.mesh.indices, p.mesh.indices) << p.name;
            // Has to be fatal: the loop below reads both vertex lists with one index.
            ASSERT_EQ(h.mesh.vertices.size(), p.mesh.vertices.size()) << p.name;
            EXPECT_NEAR(h.max_deflection, p.travel, 1e-6f) << p.name;
            EXPECT_NEAR(length(h.pivot - p.pivot), 0.0f, 1e-5f) << p.name;
            for (std::size_t i = 0; i < p.mesh.vertices.size(); ++i) {
                const auto &a = h.mesh.vertices[i], &b = p.mesh.vertices[i];
                // Position and normal errors are added, so the two share one tolerance. Being
                // fatal, the check reports the first differing vertex and not thousands of them.
                ASSERT_LT(length(a.pos - b.pos) + length(a.nrm - b.nrm), 1e-4f)
                    << p.name << " vertex " << i << ": make the files again (README, Data)";
            }
        }
    }
}

TEST(EmbeddedModelFiles, EachFileHoldsExactlyThePiecesOfItsTable) {
    for (const Type& t : types) {
        SCOPED_TRACE(t.name);
        airframe::QfacPieces held = airframe::load_model_pieces(t.name, t.build().member);
        std::set<std::string> in_file, in_table;
        for (const auto& [name, piece] : held) {
            in_file.insert(name);
            // The file's conventions: triangle lists within their vertices, wear 0.3, the
            // patterns and materials the shader knows for these models.
            ASSERT_EQ(piece.mesh.indices.size() % 3, 0u) << name;
            // Checked on the loaded data because later code indexes the vertex list straight from
            // these numbers.
            for (std::uint32_t i : piece.mesh.indices) ASSERT_LT(i, piece.mesh.vertices.size()) << name;
            for (const auto& v : piece.mesh.vertices) {
                ASSERT_FLOAT_EQ(v.mat.z, 0.3f) << name;
                ASSERT_TRUE(v.mat.y == 0.0f || v.mat.y == 17.0f) << name;
                // Exact comparison of floats works here since the codes are small whole numbers,
                // which a float holds exactly.
                ASSERT_TRUE(std::set<float>({0, 2, 3, 4, 6, 7, 8, 10, 11, 15, 17}).contains(v.mat.x)) << name;
                ASSERT_NEAR(length(v.nrm), 1.0f, 1e-3f) << name;
            }
            // The loops above pass without checking anything when a piece has no vertices, so
            // emptiness needs its own test.
            EXPECT_FALSE(piece.mesh.vertices.empty()) << name;
        }
        for (const airframe::PieceRow& row : t.table()) in_table.insert(row.name);
        // The set drops repeated names, so this catches a duplicate row as well as a missing or
        // surplus one.
        EXPECT_EQ(in_table.size(), t.parts);
        EXPECT_EQ(in_file, in_table);
    }
}

TEST(EmbeddedModelFiles, FacesPointOutOfTheBodyAndLeftTwinsMirrorTheirRightOnes) {
    for (const modelgen::ModelFile& m : generated()) {
        SCOPED_TRACE(m.short_name);
        std::map<std::string, const modelgen::Piece*> by_name;
        // Holds pointers into the vector kept by generated(), which outlives the map.
        for (const auto& p : m.pieces) by_name[p.name] = &p;
        const char* body = m.short_name == "starship" ? "ship body" : "fuselage";
        // at() throws if the body piece was renamed, so the test cannot pass by looking at
        // nothing.
        const auto& mesh = by_name.at(body)->mesh;
        std::size_t out = 0, tris = mesh.indices.size() / 3;
        for (std::size_t t = 0; t < tris; ++t) {
            const auto& a = mesh.vertices[mesh.indices[3 * t]].pos;
            const auto& b = mesh.vertices[mesh.indices[3 * t + 1]].pos;
            const auto& c = mesh.vertices[mesh.indices[3 * t + 2]].pos;
            Vec3 centre = (a + b + c) / 3.0f;
            // The height of the body's centre line at this station. The starship's runs along y =
            // 0; the others take it from their profile, because measuring from y = 0 would give
            // wrong outward directions where the body rises or droops.
            float middle = m.short_name == "starship" ? 0.0f : aircraft::find_spec(m.short_name)->body_profile(centre.z).middle;
            // Has no z component, so outward is judged within the cross-section. A face that looks
            // almost straight fore or aft gives a product near zero and may fall either way.
            Vec3 radial{centre.x, centre.y - middle, 0};
            // Adds one when the winding normal points away from the centre line. Only the sign
            // counts, so the normal is not made unit length; a triangle of no area adds nothing.
            out += dot(cross(b - a, c - a), radial) > 0;
        }
        // Integer arithmetic with a strict comparison: of 200 triangles, 200 * 95 / 100 = 190, so
        // at least 191 must face outward. A body without triangles fails too, as 0 is not greater
        // than 0.
        EXPECT_GT(out, tris * 95 / 100) << "faces of the " << body << " turned inward";

        for (const auto& p : m.pieces) {
            // Only names that begin with "left " are paired; lights are passed over.
            if (!p.name.starts_with("left ") || p.name.find("light") != std::string::npos) continue;
            // Dropping the five characters of "left " turns "left flap" into "right flap". A left
            // piece without a right twin makes at() throw.
            const modelgen::Piece& r = *by_name.at("right " + p.name.substr(5));
            ASSERT_EQ(p.mesh.indices.size(), r.mesh.indices.size()) << p.name;
            for (std::size_t t = 0; t + 2 < p.mesh.indices.size(); t += 3) {
                // The cross product of two edges: its direction follows the winding and its length
                // is twice the area. The parameter t is the position of the triangle's first
                // index, not the triangle's number.
                auto face = [](const airframe::PartMesh& k, std::size_t t) {
                    const auto& v = k.vertices;
                    const auto& ix = k.indices;
                    return cross(v[ix[t + 1]].pos - v[ix[t]].pos, v[ix[t + 2]].pos - v[ix[t]].pos);
                };
                // Mirroring positions alone would turn the faces inward. Edges (1,0,0) and (0,1,0)
                // give the normal (0,0,1); with x negated they give (0,0,-1), while the mirrored
                // normal is still (0,0,1). The product is then -1, and it becomes +1 once the left
                // piece also swaps two indices of each triangle.
                Vec3 l = face(p.mesh, t), want = mirrored(face(r.mesh, t));
                ASSERT_GE(dot(l, want), 0.0f) << p.name << " triangle " << t / 3;
            }
        }
    }
}

// --- The builds ---

TEST(EmbeddedBuilds, PartsFollowTheTableWithParentsRolesAndDrawingFlags) {
    for (const Type& t : types) {
        SCOPED_TRACE(t.name);
        // The finished model, unlike the raw parts used by the motion and pose tests.
        airframe::AircraftModel model = t.model();
        auto table = t.table();
        // A type with a cockpit carries its cockpit's parts after the exterior's.
        const std::size_t cockpit = t.name == std::string_view("fa18")       ? aircraft::fa18::pit::part_count
                                    : t.name == std::string_view("f4")       ? aircraft::f4::pit::part_count
                                    : t.name == std::string_view("sr71")     ? aircraft::sr71::pit::part_count
                                    : t.name == std::string_view("f22")      ? aircraft::f22::pit::part_count
                                    : t.name == std::string_view("concorde") ? aircraft::concorde::pit::part_count
                                                                             : 0;
        // Fatal, because the loop below takes the same index into the table and the model.
        // Exterior parts must keep the table's order and come first.
        ASSERT_EQ(model.parts.size(), table.size() + cockpit);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ModelPart& p = model.parts[i];
            EXPECT_EQ(p.name, table[i].name);
            EXPECT_EQ(p.zone, table[i].zone) << p.name;
            EXPECT_EQ(p.damage_role, table[i].damage_role) << p.name;
            EXPECT_EQ(p.role_index, table[i].role_index) << p.name;
            // A null parent in the table marks a root, which must have no parent index in the
            // model. Otherwise the index is turned back into a name, so the check does not depend
            // on where the parent ended up.
            if (table[i].parent == nullptr) {
                EXPECT_FALSE(p.parent) << p.name;
            } else {
                ASSERT_TRUE(p.parent) << p.name;
                EXPECT_EQ(model.parts[*p.parent].name, table[i].parent);
            }
            // These parts are kept out of the merged zone meshes, as the vertex count further down
            // confirms. A new part that is drawn by itself must be added to this condition.
            bool apart = p.name == "canopy" || p.name == "afterburner" || p.name == "visor" || p.name.ends_with("plume");
            EXPECT_EQ(p.apart, apart) << p.name;
        }
        // Baked: the body shades the wing roots and the gear.
        std::size_t shaded = 0;
        // col.w is 1 on a vertex that the bake left alone and smaller where it darkened one, so
        // this counts clearly shaded vertices over the whole model, cockpit included.
        for (const ModelPart& p : model.parts)
            for (const auto& v : p.mesh.vertices) shaded += v.col.w < 0.9f;
        EXPECT_GT(shaded, 100u);
        std::size_t drawn = 0;
        // Merging by zone must neither lose nor repeat a vertex: the total equals that of the
        // parts that are not apart and are not shown only with the drag device.
        for (const auto& z : airframe::zone_meshes_of(model.parts)) drawn += z.vertices.size();
        std::size_t expected = 0;
        for (const ModelPart& p : model.parts)
            if (!p.apart && p.visibility != airframe::VIS_DRAG_DEVICE) expected += p.mesh.vertices.size();
        EXPECT_EQ(drawn, expected);
        // name is a plain character pointer, so the comparison goes through string_view; comparing
        // the pointers would test addresses instead of text.
        if (t.name != std::string_view("sr71")) continue;
        // The chute closes the exterior; the cockpit follows it.
        const ModelPart& chute = model.parts[table.size() - 1];
        EXPECT_EQ(chute.name, "drag chute");
        EXPECT_FALSE(chute.occludes);
        EXPECT_EQ(chute.visibility, airframe::VIS_DRAG_DEVICE);
        for (const auto& v : chute.mesh.vertices) ASSERT_EQ(v.col.w, 1.0f);  // never baked
    }
}

TEST(EmbeddedBuilds, TheBlackbirdMovesItsWholeModelTowardTheNose) {
    airframe::QfacPieces file = airframe::load_model_pieces("sr71", aircraft::sr71::embedded_build().member);
    for (const char* name : {"nose leg", "right fin", "fuselage"}) {
        const ModelPart& p = part("sr71", name);
        const airframe::QfacPiece& f = file.at(name);
        // z grows toward the tail, so moving toward the nose subtracts. Pivot and vertices must
        // move by the same amount, or a leg or fin would swing about a point off its hinge.
        EXPECT_FLOAT_EQ(p.pivot.z, f.pivot.z - 3.3f) << name;
        EXPECT_FLOAT_EQ(p.mesh.vertices[0].pos.z, f.mesh.vertices[0].pos.z - 3.3f) << name;
        EXPECT_FLOAT_EQ(p.mesh.vertices[0].pos.x, f.mesh.vertices[0].pos.x) << name;
    }
    // In the flown frame the body runs from the nose at -20 m to the tail at 11.44 m.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& v : part("sr71", "radome").mesh.vertices) lo = std::min(lo, v.pos.z);
    for (const auto& v : part("sr71", "tail cone").mesh.vertices) hi = std::max(hi, v.pos.z);
    EXPECT_NEAR(lo, -20.0f, 1e-3f);
    EXPECT_NEAR(hi, 11.44f, 1e-3f);
}

TEST(EmbeddedBuilds, MotionsTakeTheirChannelsAndGainsFromTheNames) {
    // One expected term of one part. In the rows with a nonzero k, left parts have -1 and right
    // parts +1, which makes a pair move against each other on the same channel. The wheel and
    // bogie rows use index 0 for the nose, 1 for the left and 2 for the right.
    struct Case {
        const char* type;
        const char* part;
        int which;  // 0 swing, 1 swing2, 2 slide
        std::uint32_t curve;
        std::uint8_t channel;
        // The chute row shows how gain and offset combine: with 15 and -15, a drag device at 0
        // gives 15 * 0 - 15 = -15 m and at 1 gives 15 - 15 = 0, the two positions that the pose
        // test checks.
        float gain, offset, k;
        // Defaults to 0, so rows that need no index leave it out.
        std::uint8_t index = 0;
    } cases[] = {
        {"fa18", "right aileron", 0, 0, 0, 0.4f, 0, 1},
        {"fa18", "left aileron", 0, 0, 0, 0.4f, 0, -1},
        {"fa18", "left le flap", 0, 0, 8, -0.55f, 0, 0},
        {"fa18", "left flap", 0, 0, 6, 0.785398f, 0, 0},
        {"fa18", "left stabilator", 1, 0, 0, 0.1f, 0, -1},
        {"fa18", "speedbrake", 0, 0, 9, -1.1f, 0, 0},
        {"fa18", "nose fork", 0, 0, 14, 1, 0, 0},
        {"fa18", "nose fork", 2, 0, 12, 1, 0, 0, 0},
        {"fa18", "left main wheel", 0, 0, 13, -1, 0, 0, 1},
        {"fa18", "right main wheel", 2, 0, 12, 1, 0, 0, 2},
        {"f4", "left stabilator", 0, 0, 1, 0.26f, -0.105f, 0},
        {"f4", "left inner le flap", 0, 0, 8, -0.52f, 0, 0},
        {"f4", "rudder", 0, 0, 2, 0.52f, 0, 0},
        {"f4", "right speedbrake", 0, 0, 9, 0.87f, 0, 0},
        {"f22", "left rudder", 1, 0, 9, -0.45f, 0, 0},
        {"f22", "right rudder", 1, 0, 9, 0.45f, 0, 0},
        {"f22", "left aileron", 1, 0, 9, -0.5f, 0, 0},
        {"f22", "right flap", 1, 0, 0, 0.3f, 0, 1},
        {"f22", "left nozzle", 0, 0, 1, 0.35f, 0, 0},
        {"sr71", "left outer elevon", 1, 0, 0, 0.26f, 0, -1},
        {"sr71", "right fin", 0, 0, 2, 0.35f, 0, 0},
        {"sr71", "left spike", 2, 1, 19, 0.66f, 0, 0},
        {"sr71", "drag chute", 2, 0, 9, 15, -15, 0},
        {"concorde", "left inner elevon", 1, 0, 0, 0.12f, 0, -1},
        {"concorde", "right middle elevon", 1, 0, 0, 0.26f, 0, 1},
        {"concorde", "upper rudder", 0, 0, 2, 0.52f, 0, 0},
        {"concorde", "left main bogie", 2, 0, 12, 1, 0, 0, 1},
        {"concorde", "right rear main wheel", 0, 0, 13, -1, 0, 0, 2},
        {"concorde", "left main strut", 0, 0, 10, 0, 0, 0},
        {"starship", "ship left aft flap", 0, 0, 3, 0.45f, 0.5f, 0},
        {"starship", "ship left aft flap", 1, 0, 0, -0.25f, 0, -1},
        {"starship", "ship right forward flap", 0, 0, 3, -0.45f, 0.5f, 0},
        {"starship", "booster grid fin 3", 0, 0, 4, 0.35f, 0, 0},
        {"starship", "booster centre engines", 0, 0, 3, -0.15f, 0, 0},
    };
    for (const Case& c : cases) {
        // A part carries up to three terms at once: two swings and a slide. The nose fork appears
        // twice in the table for this reason, once for its swing and once for its slide.
        const Driven& d = driven(c.type, c.part);
        const ControlTerm& t = c.which == 0 ? d.swing : c.which == 1 ? d.swing2 : d.slide;
        // Names the row in each failure, since the line number is the same for all of them.
        std::string what = std::string(c.type) + " " + c.part + " term " + std::to_string(c.which);
        EXPECT_EQ(t.curve, c.curve) << what;
        EXPECT_EQ(t.channel, c.channel) << what;
        EXPECT_FLOAT_EQ(t.gain, c.gain) << what;
        EXPECT_FLOAT_EQ(t.offset, c.offset) << what;
        EXPECT_FLOAT_EQ(t.k, c.k) << what;
        EXPECT_EQ(t.index, c.index) << what;
    }
    // Parts that no rule moves, and rules that only some types have.
    for (auto [type_name, name] : {std::pair{"sr71", "left strut door"}, {"fa18", "radome"}, {"starship", "ship plume"},
                                   {"f4", "left nav light"}})
        EXPECT_TRUE(std::holds_alternative<airframe::Fixed>(part(type_name, name).motion)) << type_name << " " << name;
    // Calls the rule function directly with a bare "flap", which carries no side. The flap rule
    // must not pick up such a name by accident.
    EXPECT_TRUE(std::holds_alternative<airframe::Fixed>(type("fa18").build().motion("flap", 0, {})));
    EXPECT_EQ(driven("fa18", "left main door").swing.curve, 2u);   // shut with the gear up and down
    EXPECT_EQ(driven("f4", "left main door").swing.curve, 1u);     // open while the gear is down
    EXPECT_EQ(driven("f22", "left strut door").swing.curve, 1u);   // an ordinary door there
    EXPECT_EQ(driven("concorde", "left main wheel").slide.gain, 0.0f);  // the bogie rides instead
    Vec3 visor_axis = part("concorde", "visor").axis;
    EXPECT_EQ(driven("concorde", "visor frame").slide_axis, part("concorde", "visor frame").axis);
    // Slides are given in metres along this axis, so it must have unit length for the distance to
    // come out right.
    EXPECT_NEAR(length(visor_axis), 1.0f, 1e-6f);
}

TEST(EmbeddedBuilds, PosesOfGearDoorsAileronsVisorAndChute) {
    // Starts from default inputs with the gear down, lets the caller change what the case needs,
    // and poses the raw parts. The result has one matrix per part, in the order of raw().
    auto poses = [](std::string_view t, const std::function<void(airframe::PoseInputs&)>& set) {
        airframe::PoseInputs in;
        in.gear = 1;
        set(in);
        return airframe::part_poses(in, raw(t));
    };
    // The subtraction is valid only because part() returns an element of the very vector that
    // raw() returns.
    auto index = [](std::string_view t, std::string_view name) {
        return static_cast<std::size_t>(&part(t, name) - raw(t).data());
    };
    auto moved = [](const airframe::Mat4& m, Vec3 p) { return airframe::mat_apply(m, p); };

    // Half way through the travel a leg has swung half its travel, and the F/A-18's main
    // door stands fully open (its modelled pose).
    {
        auto half = poses("fa18", [](auto& in) { in.gear = 0.5; });
        const ModelPart& leg = part("fa18", "left main leg");
        Vec3 foot = leg.mesh.vertices.back().pos;
        // The leg's full swing in radians, about 94 degrees. Half the gear travel should therefore
        // turn it 0.823 rad, about 47 degrees.
        float d = 1.646f;
        // Works out the expected foot independently of the matrices: shift the pivot to the
        // origin, turn about the leg's axis, shift back.
        Vec3 want = airframe::rotate(airframe::quat_axis_angle(leg.axis, d / 2), foot - leg.pivot) + leg.pivot;
        EXPECT_LT(length(moved(half[index("fa18", "left main leg")], foot) - want), 1e-4f);
        Vec3 door = part("fa18", "left main door").mesh.vertices[2].pos;  // the free edge
        // Doors are modelled open, so at half travel the door's matrix must leave the point where
        // it is.
        EXPECT_LT(length(moved(half[index("fa18", "left main door")], door) - door), 1e-5f);
        auto down = poses("fa18", [](auto&) {});
        EXPECT_GT(length(moved(down[index("fa18", "left main door")], door) - door), 0.05f);  // shut again
        auto up = poses("fa18", [](auto& in) { in.gear = 0; });
        // Gear up: the wheel rides its strut and leg into the body, well above the ground line.
        Vec3 hub = part("fa18", "left main wheel").pivot;
        // The wheel's own pivot is used because its spin cannot move that point; any rise comes
        // from the parts that carry the wheel.
        EXPECT_GT(moved(up[index("fa18", "left main wheel")], hub).y, hub.y + 0.6f);
    }
    // Ailerons move against each other; the stabilators add a tenth of the roll.
    {
        auto roll = poses("fa18", [](auto& in) { in.roll_cmd = 0.5; });
        // Measures how far a point half a metre behind the hinge rises or falls. The point need
        // not lie on the mesh; the matrix moves it as if it were fixed to the surface.
        auto trailing = [&](const char* name) {
            const ModelPart& p = part("fa18", name);
            Vec3 te = p.pivot + Vec3{0, 0, 0.5f};
            return moved(roll[index("fa18", name)], te).y - te.y;
        };
        float l = trailing("left aileron"), r = trailing("right aileron");
        // A gain of 0.4 on a roll of 0.5 is 0.2 rad, which moves a point 0.5 m behind the hinge by
        // about 0.1 m, well over the limit. The stabilators get a quarter of that, so for them
        // only the opposite signs are tested.
        EXPECT_GT(std::fabs(l), 0.05f);
        // A negative product means opposite directions; it also fails if either side did not move.
        EXPECT_LT(l * r, 0.0f);
        EXPECT_LT(trailing("left stabilator") * trailing("right stabilator"), 0.0f);
    }
    // Concorde at 15 % flap: the visor has slid half its travel, the nose not yet drooped.
    {
        auto flap = poses("concorde", [](auto& in) { in.flaps = 0.15; });
        const ModelPart& visor = part("concorde", "visor");
        Vec3 p = visor.mesh.vertices[0].pos;
        Vec3 shift = moved(flap[index("concorde", "visor")], p) - p;
        // The whole slide is 0.45 m along the visor's axis, so half of it is 0.225 m.
        EXPECT_LT(length(shift - visor.axis * (0.5f * 0.45f)), 1e-4f);
        Vec3 tip = part("concorde", "nose").mesh.vertices[0].pos;
        EXPECT_LT(length(moved(flap[index("concorde", "nose")], tip) - tip), 1e-5f);
        auto full = poses("concorde", [](auto& in) { in.flaps = 1; });
        // At 12.5 degrees a point drops about 0.216 of its distance ahead of the hinge, so a drop
        // of 1 m needs a vertex some 4.6 m in front of it.
        EXPECT_LT(moved(full[index("concorde", "nose")], tip).y, tip.y - 1.0f);  // drooped 12.5 degrees
    }
    // The SR-71's chute sits 15 m forward until the drag device deploys.
    {
        // One vertex is enough, since the chute only slides and every point of it shifts alike.
        Vec3 c = part("sr71", "drag chute").mesh.vertices[0].pos;
        auto stowed = poses("sr71", [](auto&) {});
        EXPECT_LT(length(moved(stowed[index("sr71", "drag chute")], c) - (c + Vec3{0, 0, -15})), 1e-4f);
        auto out = poses("sr71", [](auto& in) { in.drag_device = 1; });
        EXPECT_LT(length(moved(out[index("sr71", "drag chute")], c) - c), 1e-4f);
    }
}

// --- The shared build on small files ---

namespace {

// A single triangle in the plane z = z0 with corners at x, y of (0,0), (1,0) and (0,1), hinged at
// its first corner. It is the least geometry that can pass through encoding, loading and building.
modelgen::Piece small_piece(std::string name, float z0, Vec3 axis = {1, 0, 0}) {
    modelgen::Piece p{std::move(name), {}, {0, 0, z0}, axis, 0.5f};
    for (int i = 0; i < 3; ++i)
        p.mesh.push(airframe::make_vertex(modelgen::METAL, {static_cast<float>(i == 1), static_cast<float>(i == 2), z0},
                                          {0, 0, -1}, {}));
    p.mesh.tri(0, 1, 2);
    return p;
}

// Keeps the packed bytes and the table rows in one object with the build that is set from them, so
// they last as long as the build is used.
struct SmallBuild {
    std::vector<std::uint8_t> member;
    std::vector<airframe::PieceRow> rows;
    airframe::EmbeddedBuild build;
};

// Packs the pieces with the generator's own encoder and gzip step, so a small build takes the same
// loading path as a real model. Each part stays fixed unless a test replaces the motion.
SmallBuild small_build(std::vector<modelgen::Piece> pieces, std::vector<airframe::PieceRow> rows) {
    SmallBuild s;
    s.member = modelgen::gzip_member(modelgen::encode({"test", std::move(pieces)}), "test.bin");
    s.rows = std::move(rows);
    // Faults begin with this name, which is why the expected text below reads "test model has no
    // piece called b".
    s.build.short_name = "test";
    s.build.member = s.member;
    s.build.table = s.rows;
    s.build.motion = [](std::string_view, float, Vec3) { return airframe::PartMotion{airframe::Fixed{}}; };
    s.build.bake.cell = 0.1f;
    return s;
}

}  // namespace

TEST(EmbeddedBuilds, BrokenTablesFailWithTheirMessages) {
    auto missing = small_build({small_piece("a", 0)}, {{"a", 0}, {"b", 0}});
    EXPECT_EQ(fault_of([&] { airframe::build_embedded(missing.build); }), "test model has no piece called b");
    // Both pieces exist and both have rows, but a names b as its parent one row too early. Parents
    // have to come before their children in a table.
    auto later_parent = small_build({small_piece("a", 0), small_piece("b", 1)}, {{"a", 0, 0, 0, "b"}, {"b", 0}});
    EXPECT_EQ(fault_of([&] { airframe::build_embedded(later_parent.build); }), "no entry found for key");
    auto chute = small_build({small_piece("drag chute", 0), small_piece("b", 1)}, {{"drag chute", 1}, {"b", 0}});
    // The rule about the chute's place is asked for by this flag, and here the chute is the first
    // of two rows.
    chute.build.drag_chute_last = true;
    EXPECT_EQ(fault_of([&] { airframe::build_embedded(chute.build); }), "the drag chute comes last");
    // A hinge axis of no length becomes the zero axis; others are made unit length.
    auto axes = small_build({small_piece("a", 0, {0, 0, 0}), small_piece("b", 0, {0, 3, 4})}, {{"a", 0}, {"b", 0}});
    // Looks at the parts before the bake, as only the axes matter here. The axis (0, 3, 4) has
    // length 5 and becomes (0, 0.6, 0.8). For the zero axis the exact comparison also rules out
    // the NaN that dividing by its length would give.
    std::vector<ModelPart> parts = airframe::embedded_parts(axes.build);
    EXPECT_EQ(parts[0].axis, (Vec3{0, 0, 0}));
    EXPECT_NEAR(length(parts[1].axis - Vec3{0, 0.6f, 0.8f}), 0.0f, 1e-6f);
}

TEST(EmbeddedBuilds, CockpitPartsFollowTheExteriorAndTheOccludersStayOut) {
    auto b = small_build({small_piece("nose section", -4), small_piece("canopy frame", -3), small_piece("tail", 5)},
                         {{"nose section", 4}, {"canopy frame", 4}, {"tail", 1}});
    // The range from -5 to -2 takes in the nose section at -4 and the canopy frame at -3, but not
    // the tail at 5.
    b.build.occluder_z_lo = -5;
    b.build.occluder_z_hi = -2;
    // Built once before the cockpit is set, so the later count of five shows that the difference
    // comes from the callback.
    EXPECT_EQ(airframe::build_embedded(b.build).parts.size(), 3u);  // no cockpit: the exterior alone
    b.build.cockpit = [](std::vector<ModelPart>& pit) {
        for (int i = 0; i < 2; ++i) {
            ModelPart p;
            p.name = "seat " + std::to_string(i);
            p.mesh = small_piece("", -3.5f).mesh;
            p.zone = 4;
            // The parent index counts within the cockpit's own list. The builder must shift it by
            // the number of exterior parts: 0 + 3 = 3, as checked below.
            if (i == 1) p.parent = 0;
            pit.push_back(std::move(p));
        }
    };
    airframe::AircraftModel m = airframe::build_embedded(b.build);
    ASSERT_EQ(m.parts.size(), 5u);
    EXPECT_EQ(m.parts[3].name, "seat 0");
    EXPECT_EQ(m.parts[4].parent, std::optional<std::size_t>(3));
    // Skin brought in to shade the cockpit serves the bake alone and must not be left in the
    // finished part list.
    for (const ModelPart& p : m.parts) EXPECT_NE(p.name, "skin (occluder)");
}

// --- Wing stations and profiles ---

TEST(EmbeddedGeometry, WingStationsAtTheirBreaksAndClamps) {
    using namespace aircraft;
    // A span position with the leading edge and chord expected there. The expectations are written
    // as the formulas themselves, so a changed law can be traced to its term. For the Concorde the
    // chord is trailing edge minus leading edge: at 0.5 m, 18.945 - (-19.8) = 38.745. A span of -1
    // on the F-4 and of 10 on the SR-71 are held to 0 and 8.47.
    struct Case {
        WingStationFn fn;
        float span;
        F3 le;
        float chord;
    } cases[] = {
        {&f4::wing_station, -1, {0, -0.78f, -4.3f}, 7},
        // 4.05 m still takes the inner panel's law; just past it the outer panel's.
        {&f4::wing_station, 4.05f, {4.05f, -0.78f, 0.77303f}, 7 - 5.6f * 4.05f / 5.85f},
        {&f4::wing_station, 5.0f, {5.0f, -0.78f + 0.21255706f * 0.95f, 1.963f - 0.1f * (7 - 5.6f * 5 / 5.85f)},
         1.1f * (7 - 5.6f * 5 / 5.85f)},
        {&f22::wing_station, 8, {8, 0.28f - 0.0568f * 8, 0.9004f * 8 - 3.6f}, 9.85f - 1.2061f * 6.78f},
        {&fa18::wing_station, 0.5f, {0.5f, 0.12f, -1}, 4.15f},
        {&fa18::wing_station, 7, {7, 0.12f - 0.052f * 6.1f, 0.503f * 6.1f - 1}, 1.65f},
        {&sr71::wing_station, 10, {8.47f, -0.1f, -3.3f - (4.2f - 1.732f * 8.47f)},
         4.2f - 1.732f * 8.47f + 11.6f - 3.52f * 0.70000076f / 3.5200005f},
        {&sr71::wing_station, 2, {2, -0.1f, -3.3f - (4.2f - 3.464f)}, 4.2f - 3.464f + 11.6f},
        {&concorde::wing_station, 14, {14, -1.05f - 0.03f * 12.56f, 16.8f}, -16.8f + 19 - 0.11f * 12.8f},
        {&concorde::wing_station, 0.5f, {0.5f, -1.05f, -19.8f}, 19.8f + 19 - 0.055f},
        {&starship::wing_station, -3, {0, 0, -36}, 12},
    };
    for (const Case& c : cases) {
        WingStation w = c.fn(c.span);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.leading_edge[i], c.le[i], 2e-4f) << c.span << " axis " << i;
        EXPECT_NEAR(w.chord, c.chord, 2e-4f) << c.span;
        EXPECT_EQ(w.chord_dir, (F3{0, 0, 1}));
        EXPECT_EQ(w.thickness_scale, 1.0f);
        // The squared length is enough to show that up is a unit vector, including on panels that
        // are tilted.
        EXPECT_NEAR(w.up[0] * w.up[0] + w.up[1] * w.up[1] + w.up[2] * w.up[2], 1.0f, 1e-6f);
    }
    // The F-4's outer panel rises at 12 degrees. Its height grows by tan 12 = 0.2126 per metre in
    // the table above, and its up vector leans toward the body by sin 12 = 0.2079. At the break
    // itself the inner panel still counts, so up is exactly vertical there.
    EXPECT_NEAR(f4::wing_station(5.0f).up[0], -0.20791216f, 1e-7f);
    EXPECT_EQ(f4::wing_station(4.05f).up, (F3{0, 1, 0}));
    // The leading-edge law and its slope are continuous at every knot.
    for (float q : {1.44f, 2.0f, 3.0f, 4.0f, 5.5f, 7.0f, 9.0f, 11.0f, 12.2f}) {
        const float h = 1e-3f;
        EXPECT_NEAR(concorde::leading_edge_law(q - h), concorde::leading_edge_law(q + h), 0.03f) << q;
        // One-sided slopes over a centimetre on each side of the knot. The wide tolerance allows
        // for the curve bending within that centimetre, yet a sharp kink still fails.
        float left = (concorde::leading_edge_law(q) - concorde::leading_edge_law(q - 0.01f)) / 0.01f;
        float right = (concorde::leading_edge_law(q + 0.01f) - concorde::leading_edge_law(q)) / 0.01f;
        EXPECT_NEAR(left, right, 0.6f) << q;
    }
    fa18::BodySection nose = fa18::body_section(12.0f);
    // Here the section has closed to zero width, but it must still carry a usable exponent.
    EXPECT_EQ(nose.half_width, 0.0f);
    EXPECT_EQ(nose.exponent, 2.0f);
    f22::BodySection aft = f22::body_section(-5.5f);
    EXPECT_NEAR(aft.half_width, 1.95f, 1e-5f);
    EXPECT_NEAR(aft.top_flat, 1.18f, 1e-5f);
    EXPECT_FALSE(starship::view_blocked({0, 0, -60}, {0, 0, -1}));
    // The spec must point to the same function as the one called directly above, so that result
    // holds for callers that go through the spec.
    EXPECT_EQ(find_spec("starship")->view_blocked, &starship::view_blocked);
}

// --- The skin opened over a cockpit tub ---

namespace {
// Area of a triangle seen from above, from the y component of the cross product of its edges. For
// (x, z) corners (-1,0), (1,0), (1,-2) it is 0.5 * (0 * 2 - 2 * -2) = 2. A vertical face gives 0.
// The argument t is the position of the first index, so callers step it by three.
double plan_area(const airframe::PartMesh& m, std::size_t t) {
    const Vec3 a = m.vertices[m.indices[t]].pos, b = m.vertices[m.indices[t + 1]].pos, c = m.vertices[m.indices[t + 2]].pos;
    return 0.5 * ((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z));  // signed: + for a face turned up
}
}  // namespace

TEST(EmbeddedBuilds, TheSkinOverTheTubIsCutAlongItsTaperingEdge) {
    // A lid at 0.6 over x -1..1, z -2..0, and a belly under it at -0.5, each two triangles
    // facing out of the body (the lid up, the belly down).
    airframe::PartMesh sheet;
    for (float y : {0.6f, -0.5f}) {
        // Taken before the four corners are added, so the belly's indices start at 4 and not at
        // the lid's corners.
        const auto base = static_cast<std::uint32_t>(sheet.vertices.size());
        for (Vec3 p : {Vec3{-1, y, 0}, Vec3{1, y, 0}, Vec3{1, y, -2}, Vec3{-1, y, -2}})
            sheet.vertices.push_back(airframe::make_vertex(modelgen::METAL, p, {0, y > 0 ? 1.0f : -1.0f, 0}, {p.x, p.z}));
        // The same two triangles with two corners swapped in each, which turns their faces from up
        // to down.
        const std::uint32_t up[6] = {0, 1, 2, 0, 2, 3}, down[6] = {0, 2, 1, 0, 3, 2};
        for (std::uint32_t k : y > 0 ? up : down) sheet.indices.push_back(base + k);
    }
    // Open from -1.5 to -0.5, 0.3 wide each side at the front widening to 0.4 at the back.
    airframe::SkinOpening o{-1.5f, -0.5f, 0.05f, 0.0f, [](float z) { return 0.3f + 0.1f * (z + 1.5f); }};
    // The result is a new mesh; the sheet stays as it was and serves as the reference for the
    // belly at the end.
    const airframe::PartMesh cut = airframe::cut_opening(sheet, o);
    double lid = 0, belly = 0;
    for (std::size_t t = 0; t + 2 < cut.indices.size(); t += 3) {
        const double a = plan_area(cut, t);
        const Vec3 c = (cut.vertices[cut.indices[t]].pos + cut.vertices[cut.indices[t + 1]].pos + cut.vertices[cut.indices[t + 2]].pos) *
                       (1.0f / 3);
        // The height of the centroid tells the lid at 0.6 from the belly at -0.5.
        if (c.y > 0) {
            // Every piece keeps its face turned up and none lies in the hole.
            EXPECT_GE(a, -1e-7) << "a lid piece turned over at " << c.x << ", " << c.z;
            // Tests the centroid and narrows the hole by 0.1 mm, so slivers lying along the cut
            // edge do not count as left inside.
            const bool in_hole = c.z > o.z_front && c.z < o.z_back && std::fabs(c.x) < o.half_width(c.z) - 1e-4f;
            EXPECT_FALSE(in_hole) << "a lid piece left in the opening at " << c.x << ", " << c.z;
            // Signed areas are summed, so the total shows skin left over, too much cut away and
            // overlapping pieces alike.
            lid += a;
        } else {
            belly += a;
        }
        // Interpolated attributes stay on the sheet: uv follows the position.
        for (int k = 0; k < 3; ++k) {
            // uv was set to (x, z) on the sheet, so a corner made by cutting must still satisfy
            // this; a wrong interpolation weight would show at once.
            const airframe::ModelVertex& v = cut.vertices[cut.indices[t + k]];
            EXPECT_NEAR(v.uv.x, v.pos.x, 1e-5f);
            EXPECT_NEAR(v.uv.y, v.pos.z, 1e-5f);
        }
    }
    // The hole is the trapezoid of 2 x (0.3 + 0.4) / 2 x 1 = 0.7 m²; the belly is left whole.
    EXPECT_NEAR(lid, 4.0 - 0.7, 1e-4);
    // Negative because the belly faces down: two triangles of -2 each.
    EXPECT_NEAR(belly, -4.0, 1e-6);
    // The belly's triangles are the same ones, in their order.
    const std::vector<std::uint32_t> belly_indices(sheet.indices.begin() + 6, sheet.indices.end());
    // Looks for 4, 6, 5, 4, 7, 6 as one unbroken run. That requires the cut to keep the sheet's
    // vertices at their old numbers as well as leaving these triangles whole.
    EXPECT_NE(std::search(cut.indices.begin(), cut.indices.end(), belly_indices.begin(), belly_indices.end()), cut.indices.end());
}

TEST(EmbeddedBuilds, FromTheEyeTheStickAndThrottleAreSeenUnderTheCanopy) {
    // A sight line from the pilot's eye to a point of the grip or the throttle a little below
    // its top meets that part first, not the skin over the cockpit.
    for (const char* alias : {"fa18", "f4", "sr71", "f22"}) {
        SCOPED_TRACE(alias);
        const aircraft::Spec* spec = aircraft::find_spec(alias);
        // Fatal, because both the spec and its eye point are dereferenced next.
        ASSERT_TRUE(spec && spec->eye_point);
        const airframe::AircraftModel model = spec->build();
        const Vec3 eye{(*spec->eye_point)[0], (*spec->eye_point)[1], (*spec->eye_point)[2]};
        for (const char* name : {"stick", "throttle"}) {
            // A model can hold several parts of this name, so the one whose pivot lies nearest the
            // pilot's eye is taken.
            const ModelPart* part = nullptr;
            for (const ModelPart& p : model.parts)
                if (p.name == name && (!part || length(p.pivot - eye) < length(part->pivot - eye))) part = &p;
            ASSERT_TRUE(part) << name;
            // Starts at the pivot and moves to the vertex farthest from it, which is the free end
            // of the stick or throttle.
            Vec3 tip = part->pivot;
            for (const airframe::ModelVertex& v : part->mesh.vertices)
                if (length(v.pos - part->pivot) > length(tip - part->pivot)) tip = v.pos;
            // Aims 30 % of the way back from the tip toward the pivot: on a 0.5 m stick, 0.15 m
            // below the top. Aiming at the tip itself could graze past the mesh. With d of unit
            // length, ray distances come out in metres.
            const Vec3 target = tip + (part->pivot - tip) * 0.3f, d = normalized(target - eye);
            float nearest = std::numeric_limits<float>::infinity();
            std::string first;
            // Tries every part of the model, not just the skin, so a panel or seat in the way is
            // found too. The name of the nearest hit is kept for the message.
            for (const ModelPart& p : model.parts)
                if (const float t = test::ray_distance(p.mesh, eye, d); t < nearest) nearest = t, first = p.name;
            EXPECT_EQ(first, name) << "at " << nearest << " m of " << length(target - eye);
        }
    }
}
