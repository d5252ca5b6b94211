// The carrier fighter's cockpit and the fighter kit it is built from: the kit's paths,
// outlines, facing quads and hash; the tub's half-width; canted frames; the parts the
// cockpit appends, how the controls move, the combiner's place and the wiring into the model.
#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "aircraft/fa18/pit.h"
#include "aircraft/fighter_pit/kit.h"
#include "airframe/legends.h"
#include "aircraft/types.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_fa18_pit_test {

using namespace vz;
using namespace vz::aircraft::fa18;
using airframe::Vec2;
using airframe::Vec3;
using namespace vz::test;

namespace {

// Builds the cockpit once and hands the same list to each test that asks, so callers must copy it
// before changing anything. Two dummy parts go in first, so that pit::build has to append to a
// list that isn't empty.
const std::vector<airframe::ModelPart>& pit_parts() {
    static const std::vector<airframe::ModelPart> parts = [] {
        std::vector<airframe::ModelPart> p(2);
        p[0].name = "before";
        p[1].name = "before too";
        pit::build(p);
        // Dropping the dummies moves each part down by two, but parent indices keep the values
        // they got during the build. The stick at index 6 still names 7 as its parent while the
        // gimbal now sits at 5, so posing this list needs the parents lowered by 2 first.
        p.erase(p.begin(), p.begin() + 2);
        return p;
    }();
    return parts;
}

}  // namespace

// With n points and k steps the path has (n - 1) * k + 1 points: 5 for two points at 4 steps, 25
// for five points at 6.
TEST(FighterKit, CatmullRomPassesThroughItsPointsAndEasesAtTheEnds) {
    const Vec3 two[2] = {{0, 0, 0}, {1, 2, -4}};
    const auto path = aircraft::fighter_pit::catmull_rom(two, 4);
    ASSERT_EQ(path.size(), 5u);
    // These fractions fit a Catmull-Rom segment whose end points are doubled, (t + 3t² - 2t³) / 2.
    // At t = 0.25 that is (0.25 + 0.1875 - 0.03125) / 2 = 0.203125, a little behind a straight
    // line.
    const float want[5] = {0, 0.203125f, 0.5f, 0.796875f, 1};
    // The first point is the origin, so a point on the path is simply the second point scaled by
    // the fraction.
    for (int i = 0; i < 5; ++i) expect_near3(path[i], two[1] * want[i], 1e-6f, "fraction " + std::to_string(i));
    const Vec3 five[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {2, 2, 2}};
    const auto through = aircraft::fighter_pit::catmull_rom(five, 6);
    ASSERT_EQ(through.size(), 25u);
    for (int i = 0; i < 5; ++i) expect_near3(through[6 * i], five[i], 1e-6f, "control point");
    const Vec3 one[1] = {{3, 4, 5}};
    // A lone point makes no segment and comes back as a path of one, whatever the step count.
    EXPECT_EQ(aircraft::fighter_pit::catmull_rom(one, 3).size(), 1u);
}

// The arguments are the half-width, the half-height and the corner radius. Each of the four
// corners gives five points, hence 20, and the straight sides are just the gaps between one
// corner's last point and the next corner's first.
TEST(FighterKit, RoundedRectRunsClockwiseFromTheRightEdge) {
    const auto r = aircraft::fighter_pit::rounded_rect(0.02f, 0.01f, 0.004f);
    ASSERT_EQ(r.size(), 20u);
    EXPECT_NEAR(r[0].x, 0.02f, 1e-7f);
    // The right edge ends where the lower corner's arc begins, at -(0.01 - 0.004) = -0.006. Points
    // 0 to 4 turn that corner and point 5 opens the next one across the bottom.
    EXPECT_NEAR(r[0].y, -0.006f, 1e-7f);
    EXPECT_NEAR(r[4].x, 0.016f, 1e-7f);
    EXPECT_NEAR(r[4].y, -0.01f, 1e-7f);
    EXPECT_NEAR(r[5].x, -0.016f, 1e-7f);
    EXPECT_NEAR(r[19].x, 0.02f, 1e-7f);
    EXPECT_NEAR(r[19].y, 0.006f, 1e-7f);
    // The shoelace sum is twice the signed area, and with y up it is negative for a clockwise
    // outline. The index wraps at 20 so that the closing edge up the right side is counted too.
    float area = 0;
    for (std::size_t i = 0; i < r.size(); ++i) area += r[i].x * r[(i + 1) % 20].y - r[(i + 1) % 20].x * r[i].y;
    EXPECT_LT(area, 0) << "clockwise";
}

TEST(FighterKit, FacingQuadTurnsTowardThePoint) {
    const std::array<Vec3, 4> corners{Vec3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};  // faces +z as given
    for (float side : {1.0f, -1.0f}) {
        airframe::PartMesh m;
        aircraft::fighter_pit::facing_quad(m, {}, corners, {0.5f, 0.5f, 2 * side});
        ASSERT_EQ(m.vertices.size(), 4u);
        EXPECT_EQ(m.vertices[0].nrm.z, side);
        // When the point lies behind the given winding, the quad starts from corners[3], so the
        // winding turns round together with the normal and the two still agree.
        EXPECT_EQ(m.vertices[0].pos, side > 0 ? corners[0] : corners[3]);
        EXPECT_NEAR(m.vertices[2].uv.x, 1, 1e-6f);
    }
}

TEST(FighterKit, HashIsRepeatableAndSpread) {
    std::set<float> seen;
    for (int k = 0; k < 50; ++k) {
        const float h = aircraft::fighter_pit::hash(static_cast<float>(k) + 0.37f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
        EXPECT_EQ(h, aircraft::fighter_pit::hash(static_cast<float>(k) + 0.37f));
        // Sorts the values into five bins, 0 to 4. A value of exactly 1 would make a sixth bin,
        // which is why the half-open range matters here.
        seen.insert(std::floor(h * 5));
    }
    EXPECT_EQ(seen.size(), 5u) << "fifty seeds land in every fifth of [0, 1)";
}

TEST(FighterKit, LegendQuadSpansItsAspectAndCarriesItsSeedInTheFraction) {
    using aircraft::fighter_pit::legend_quad;
    const airframe::Finish legend{airframe::M_PLASTIC, airframe::P_LEGEND, {0.1f, 0.1f, 0.1f}, 37};
    airframe::PartMesh m;
    legend_quad(m, legend, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, 0.05f);
    ASSERT_EQ(m.vertices.size(), 4u);
    ASSERT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    const Vec3 corners[4] = {{-0.1f, -0.05f, 0}, {0.1f, -0.05f, 0}, {0.1f, 0.05f, 0}, {-0.1f, 0.05f, 0}};
    // The coordinates run to plus and minus the aspect across and plus and minus 1 upward. Here
    // the aspect is 0.1 / 0.05 = 2, so a unit of uv is the same length in both directions.
    const Vec2 uv[4] = {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}};
    for (int i = 0; i < 4; ++i) {
        const auto& v = m.vertices[i];
        EXPECT_EQ(v.pos, corners[i]) << i;
        EXPECT_EQ(v.nrm, (Vec3{0, 0, 1})) << i;
        EXPECT_TRUE(v.uv.x == uv[i].x && v.uv.y == uv[i].y) << i;
        EXPECT_EQ(v.mat.z, 2.0f) << "the aspect";
        EXPECT_EQ(v.mat.w, m.vertices[0].mat.w) << "one seed for the whole quad";
    }
    // The code stays whole in the floor, the seed lies in 0.05..0.95 and follows the centre.
    const float w = m.vertices[0].mat.w;
    // One float carries two values: the whole part is the legend code and the fraction is the
    // seed. A seed that reached 0 or 1 could tip the floor into a neighbouring code, so it is kept
    // away from both ends.
    EXPECT_EQ(std::floor(w), 37.0f);
    EXPECT_GE(w - 37.0f, 0.05f - 1e-4f);
    EXPECT_LE(w - 37.0f, 0.95f + 1e-4f);
    airframe::PartMesh other;
    legend_quad(other, legend, {0.3f, 0.1f, -2}, {1, 0, 0}, {0, 1, 0}, 0.1f, 0.05f);
    // The finish and size are the same and only the centre has moved, so the difference can come
    // from nowhere but the seed.
    EXPECT_NE(other.vertices[0].mat.w, w);
    EXPECT_EQ(std::floor(other.vertices[0].mat.w), 37.0f);
    // Another pattern keeps its detail as it is; parallel axes give a zero normal.
    airframe::PartMesh plain;
    legend_quad(plain, {airframe::M_PLASTIC, 0, {0, 0, 0}, 37}, {0.3f, 0.1f, -2}, {1, 0, 0}, {1, 0, 0}, 0.1f, 0.05f);
    EXPECT_EQ(plain.vertices[0].mat.w, 37.0f);
    EXPECT_EQ(plain.vertices[0].nrm, (Vec3{0, 0, 0}));
}

TEST(FighterKit, CaptionsAndButtonsPrintTheirTextOnAFaceInFront) {
    using namespace aircraft::fighter_pit;
    // The face looks along +z from z = -5, so a height above the panel reads directly as pos.z +
    // 5.
    const PanelFrame f{{0, 0.6f, -5}, {1, 0, 0}, {0, 1, 0}};
    // Picks out the printed vertices by their pattern in mat.y. The pointers lead into the mesh's
    // own vector, so they hold only while nothing more is added to that mesh.
    auto faces = [](const airframe::PartMesh& m) {
        std::vector<const airframe::ModelVertex*> out;
        for (const auto& v : m.vertices)
            if (v.mat.y == static_cast<float>(airframe::P_LEGEND)) out.push_back(&v);
        return out;
    };
    // The code is the style plus 16 times the string number, and the depth is how far the printed
    // face stands off the panel. A button laid without a text has string number 0, so its code is
    // the bare style, 2 + 16 * 0 = 2.
    struct Case {
        const char* what;
        std::function<void(airframe::PartMesh&)> lay;
        float code, depth;
    };
    const std::uint32_t caution = airframe::legend_index("MASTER CAUTION"), ent = airframe::legend_index("ENT");
    const Case cases[] = {
        {"caption", [&](auto& m) { caption_light(m, f, 0.1f, 0.02f, 0.02f, 0.01f, "MASTER CAUTION", pit::RED_LAMP); },
         static_cast<float>(2 + 16 * caution), 0.007f},
        {"key", [&](auto& m) { lit_button(m, f, 0.1f, 0.02f, 0.008f, 0.0072f, 8, "ENT"); }, static_cast<float>(8 + 16 * ent), 0.0072f},
        {"made-up button", [&](auto& m) { lit_button(m, f, 0.1f, 0.02f, 0.008f, 0.0072f, 2); }, 2.0f, 0.0072f},
    };
    for (const Case& c : cases) {
        airframe::PartMesh m;
        c.lay(m);
        const auto face = faces(m);
        ASSERT_EQ(face.size(), 4u) << c.what << ": one printed face";
        EXPECT_EQ(std::floor(face[0]->mat.w), c.code) << c.what;
        // Finds the foremost body vertex, leaving out the printed face itself. The face must be
        // strictly ahead of it, since two surfaces at the same depth would flicker through each
        // other.
        float front = -1e9f;
        for (const auto& v : m.vertices)
            if (v.mat.y != static_cast<float>(airframe::P_LEGEND)) front = std::max(front, v.pos.z);
        EXPECT_NEAR(face[0]->pos.z, -5 + c.depth, 1e-6f) << c.what;
        EXPECT_GT(face[0]->pos.z, front) << c.what << ": the face lies in front of the body";
    }
    EXPECT_THROW(airframe::legend_index("NOT A LEGEND"), std::logic_error);
    EXPECT_THROW(airframe::legend_index(""), std::logic_error);
}

TEST(FighterKit, ScrewedPlateSitsInsideItsRectangleWithFourScrews) {
    airframe::PartMesh m;
    const aircraft::fighter_pit::PanelFrame f{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    aircraft::fighter_pit::screwed_plate(m, f, 0, 0, 0.1f, 0.06f, 3);
    float lo_x = 1, hi_x = -1, hi_z = -1;
    std::vector<Vec3> screw_tops;
    for (const auto& v : m.vertices) {
        // Only the plastic panel finish counts as plate, which keeps the steel screws out of the
        // bounds.
        if (v.mat.x == static_cast<float>(airframe::M_PLASTIC) && v.mat.y == static_cast<float>(airframe::P_PANEL)) {
            lo_x = std::min(lo_x, v.pos.x), hi_x = std::max(hi_x, v.pos.x);
            hi_z = std::max(hi_z, v.pos.z);
        }
    }
    // The plate is drawn in by 0.7 mm on each side, so a 0.1 m width runs from 0.0007 to 0.1 -
    // 0.0007 = 0.0993.
    EXPECT_NEAR(lo_x, 0.0007f, 1e-6f);
    EXPECT_NEAR(hi_x, 0.0993f, 1e-6f);
    EXPECT_NEAR(hi_z, 0.0043f, 1e-6f);
    // Each screw's dome apex stands 1.4 mm over the plate's top at its corner.
    int apexes = 0;
    for (const auto& v : m.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_STEEL) && std::fabs(v.pos.z - 0.0057f) < 1e-6f) {
            // The screws sit 6.2 mm in from the rectangle's edges: 0.1 - 0.0062 = 0.0938 across
            // and 0.06 - 0.0062 = 0.0538 up. The height wanted is the plate's top plus the dome,
            // 0.0043 + 0.0014 = 0.0057.
            const bool at_corner = (std::fabs(v.pos.x - 0.0062f) < 1e-6f || std::fabs(v.pos.x - 0.0938f) < 1e-6f) &&
                                   (std::fabs(v.pos.y - 0.0062f) < 1e-6f || std::fabs(v.pos.y - 0.0538f) < 1e-6f);
            apexes += at_corner;
        }
    // This is a lower bound because a dome may have more than one vertex at its apex.
    EXPECT_GE(apexes, 4);
}

namespace {

// The legend quads of a mesh in the order they were laid: centre, half-sizes and code.
struct LaidLegend {
    Vec3 centre;
    // detail is mat.w as stored, seed fraction included, so a reader must take its floor before
    // comparing codes.
    float half_u, half_v, detail;
};
// Relies on legend_quad adding its four vertices in a row, with corner 1 along u from corner 0 and
// corner 3 along v. The half-sizes are half the lengths of those two edges.
std::vector<LaidLegend> laid_legends(const airframe::PartMesh& m) {
    std::vector<LaidLegend> out;
    // The bound is written as i + 3 < size because size - 3 would wrap round to a huge number for
    // a mesh with fewer than three vertices.
    for (std::size_t i = 0; i + 3 < m.vertices.size(); ++i) {
        const auto* q = &m.vertices[i];
        if (q[0].mat.y != static_cast<float>(airframe::P_LEGEND)) continue;
        out.push_back({(q[0].pos + q[1].pos + q[2].pos + q[3].pos) * 0.25f, airframe::length(q[1].pos - q[0].pos) / 2,
                       airframe::length(q[3].pos - q[0].pos) / 2, q[0].mat.w});
        // Skips the rest of this quad, as the loop's own step adds the fourth. Without it the next
        // three vertices would each be taken for the start of another quad.
        i += 3;
    }
    return out;
}

}  // namespace

TEST(FighterKit, LegendWidthFollowsItsCharactersAndItLiesJustProudOfTheFace) {
    using namespace aircraft::fighter_pit;
    // A tilted frame, so that the lift along the normal shows in y and z.
    const PanelFrame f{{0.1f, 0.6f, -5}, {1, 0, 0}, {0, 0.96592593f, -0.25881907f}};
    struct Case {
        const char* text;
        float h, half_u, half_v;
        int detail;
    };
    // The half-width grows by 0.3625 h for each character on top of 0.1875 h, and the half-height
    // is 0.72 h. "OFF" at h = 0.005 gives (0.1875 + 3 * 0.3625) * 0.005 = 0.006375 by 0.0036. Its
    // detail of 608 is 16 * 38, so its string number is 38. Reordering the string table changes
    // these numbers.
    const Case cases[] = {
        {"OFF", 0.005f, 0.006375f, 0.0036f, 608},
        {"X", 0.004f, 0.0022f, 0.00288f, 16 * 354},  // one character: 0.55 h
        {"EJECTION SEAT", 0.003f, 0.0147f, 0.00216f, 16 * 323},
    };
    for (const Case& c : cases) {
        airframe::PartMesh m;
        legend(m, f, 0.02f, -0.01f, c.h, c.text);
        ASSERT_EQ(m.vertices.size(), 4u) << c.text;
        ASSERT_EQ(m.indices.size(), 6u) << c.text;
        const LaidLegend l = laid_legends(m).at(0);
        expect_near3(l.centre, f.point(0.02f, -0.01f) + 0.0004f * f.normal(), 1e-6f, c.text);
        EXPECT_NEAR(l.half_u, c.half_u, 1e-7f) << c.text;
        EXPECT_NEAR(l.half_v, c.half_v, 1e-7f) << c.text;
        EXPECT_EQ(static_cast<int>(std::floor(l.detail)), c.detail) << c.text << ": style 0 and the text's string number";
        EXPECT_NEAR(m.vertices[0].mat.z, c.half_u / c.half_v, 1e-5f) << c.text << ": the aspect";
        EXPECT_EQ(m.vertices[0].col.x, 0.028f) << c.text;
    }
    // Characters are counted, not bytes; an empty text counts as one.
    const std::pair<const char*, std::size_t> counts[] = {{"", 1}, {"OFF", 3}, {"\xC3\x89T\xC3\x89", 3}, {"\xE2\x86\x92", 1}, {"\xF0\x9F\x9B\xA9X", 2}};
    // In UTF-8 a lead byte and its continuation bytes make one character, so the third text counts
    // 3 though it is five bytes long. Counting bytes would stretch the quads of accented words and
    // symbols.
    for (auto [text, n] : counts) EXPECT_EQ(legend_chars(text), n) << text;
    // The same call twice lays the same quad, seed fraction and all.
    airframe::PartMesh twice;
    legend(twice, f, 0.03f, 0.04f, 0.0028f, "FUEL");
    legend(twice, f, 0.03f, 0.04f, 0.0028f, "FUEL");
    ASSERT_EQ(twice.vertices.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(twice.vertices[i].pos, twice.vertices[i + 4].pos) << i;
        EXPECT_EQ(twice.vertices[i].mat.w, twice.vertices[i + 4].mat.w) << i;
    }
    airframe::PartMesh missing;
    // The exception is caught by hand because its message is checked as well: it has to name the
    // text that was not found.
    try {
        legend(missing, f, 0, 0, 0.003f, "NO SUCH TEXT");
        ADD_FAILURE() << "a text missing from the table must stop the build";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "no legend string \"NO SUCH TEXT\"");
    }
}

TEST(FighterKit, SwitchPanelPrintsItsTitleOverLabelledRowsAndKnobsTheirScales) {
    using namespace aircraft::fighter_pit;
    const PanelFrame f{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int title = 16 * static_cast<int>(airframe::legend_index("STORES"));
    airframe::PartMesh titled, plain;
    switch_panel(titled, f, -0.1f, -0.06f, 0.1f, 0.06f, 35, "STORES");
    switch_panel(plain, f, -0.1f, -0.06f, 0.1f, 0.06f, 35, {});
    // Sorts the quads by code: the title, labels with code 0, and other multiples of 16, which
    // would be printed strings in style 0. Quads of other styles, such as a knob's scale ring,
    // match no branch and are passed over. The highest label edge is returned so that the two
    // panels can be compared.
    auto scan = [&](const airframe::PartMesh& m, const char* what) {
        int titles = 0, labels = 0, other_text = 0;
        float highest = -1;
        for (const LaidLegend& l : laid_legends(m)) {
            const int code = static_cast<int>(std::floor(l.detail));
            if (code == title) {
                ++titles;
                // The title is centred, 7 mm below the upper edge (0.06 - 0.007 = 0.053). Its
                // height is the plate's top at 0.0043 plus the 0.0004 lift that a legend gets.
                expect_near3(l.centre, {0, 0.053f, 0.0047f}, 1e-6f, std::string(what) + ": the title");
            } else if (code == 0) {
                ++labels;
                EXPECT_NEAR(l.centre.z, 0.0047f, 1e-6f) << what << ": labels lie on the plate's top";
                EXPECT_GE(l.centre.x - l.half_u, -0.1f) << what;
                EXPECT_LE(l.centre.x + l.half_u, 0.1f) << what;
                EXPECT_GE(l.centre.y - l.half_v, -0.06f) << what;
                highest = std::max(highest, l.centre.y + l.half_v);
            } else if (code % 16 == 0) {
                ++other_text;
            }
        }
        EXPECT_GT(labels, 0) << what;
        EXPECT_EQ(other_text, 0) << what << ": no printed text but the title";
        return std::pair{titles, highest};
    };
    const auto [titles, titled_top] = scan(titled, "titled");
    const auto [no_titles, plain_top] = scan(plain, "untitled");
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(no_titles, 0);
    EXPECT_LT(titled_top, 0.06f - 0.012f) << "the rows keep out of the title's band";
    EXPECT_LT(titled_top, plain_top - 0.005f) << "the title pushes the rows down";

    // A knob's scale ring is one style-5 quad 2.7 r across under it, and only when asked for.
    airframe::PartMesh ringed, bare;
    knob(ringed, f, 0.01f, 0.02f, 0.005f, 4, true);
    knob(bare, f, 0.01f, 0.02f, 0.005f, 4);
    ASSERT_EQ(laid_legends(bare).size(), 0u);
    const auto ring = laid_legends(ringed);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(static_cast<int>(std::floor(ring[0].detail)) % 16, 5);
    EXPECT_LE(std::floor(ring[0].detail), 16 * 8 + 5) << "3 to 7 positions";
    // This is half the quad's side, 2.7 * 0.005 = 0.0135 for a knob of radius 5 mm.
    EXPECT_NEAR(ring[0].half_u, 0.0135f, 1e-7f);
    expect_near3(ring[0].centre, {0.01f, 0.02f, 0.0004f}, 1e-7f, "the ring lies on the face");
    // The ring adds its own four vertices and leaves the knob's body as it was.
    EXPECT_EQ(ringed.vertices.size(), bare.vertices.size() + 4);
}

TEST(FighterKit, ThrottleGatePrintsItsDetentsSevenCentimetresApart) {
    using namespace aircraft::fighter_pit;
    // The carrier fighter's console top: face up, b = -z.
    const PanelFrame f{{0, 0.415f, 0}, {1, 0, 0}, {0, 0, -1}};
    airframe::PartMesh m;
    throttle_gate(m, f, -0.36f, -0.268f, 4.48f, 4.92f);
    const auto laid = laid_legends(m);
    ASSERT_EQ(laid.size(), 4u);
    const char* detents[4] = {"OFF", "IDLE", "MIL", "MAX"};
    for (int k = 0; k < 4; ++k) {
        // Whole numbers of this size are exact in a float, so the codes can be compared without a
        // tolerance.
        EXPECT_EQ(std::floor(laid[k].detail), 16.0f * static_cast<float>(airframe::legend_index(detents[k]))) << detents[k];
        // Beside the slots, on the plate's top, from the aft end forward.
        expect_near3(laid[k].centre, {-0.28f, 0.415f + 0.0244f, -(4.6f + 0.07f * static_cast<float>(k))}, 1e-5f, detents[k]);
        // The lettering is 3.4 mm high, and as with other legends its half-height is 0.72 of that.
        EXPECT_NEAR(laid[k].half_v, 0.72f * 0.0034f, 1e-7f) << detents[k];
    }
}

TEST(FighterPit, TubHalfWidthFollowsTheCanopyAndTheSkin) {
    // Ahead of the first station and aft of the last the plan width is held (near the widest
    // line, where the skin leaves it room).
    EXPECT_NEAR(pit::tub_half_width(-6.4f, 0), 0.371f, 1e-6f);
    EXPECT_NEAR(pit::tub_half_width(-7.0f, 0), 0.371f, 1e-6f);
    EXPECT_NEAR(pit::tub_half_width(-2.5f, 0), 0.311f, 1e-6f);
    EXPECT_NEAR(pit::tub_half_width(-2.0f, 0), 0.311f, 1e-6f);
    // High up at the nose the skin closes in and takes over from the plan.
    EXPECT_LT(pit::tub_half_width(-7.0f, 0.3f), 0.371f);
    // Halfway between the 6 and 5.7 stations, low in the tub where the skin is wide: the plan.
    EXPECT_NEAR(pit::tub_half_width(-5.85f, 0.3f), 0.446f, 1e-5f);
    // A height above the skin is pulled down under it first.
    EXPECT_EQ(pit::tub_half_width(-4.5f, 5.0f), pit::tub_half_width(-4.5f, 50.0f));
    // Never narrower than 0.26 m, and never outside the skin less 35 mm.
    for (float z = -6.2f; z < -3.0f; z += 0.2f)
        for (float y = 0.0f; y < 0.8f; y += 0.1f) {
            // Sweeps the tub along its length and height, so that a dip or bulge between the spots
            // checked above is caught as well.
            const float w = pit::tub_half_width(z, y);
            ASSERT_GE(w, 0.26f);
            EXPECT_LE(w, pit::canopy_at(z).half_width - 0.029f + 1e-6f);
        }
}

// The last argument is the share of the lean: 0 keeps the panel's own axes, 1 points the normal
// straight at the eye, and values between give a partial turn.
TEST(FighterPit, CantedFrameLeansTowardTheEye) {
    // The panel is tilted back by 18 degrees, so its normal is (0, 0.309, 0.951).
    const pit::PanelFrame panel{{0, 0.635f, -5.27f}, {1, 0, 0}, {0, 0.95105654f, -0.309017f}};
    const auto flat = pit::canted_frame(panel, -0.2f, 0.05f, 0);
    expect_near3(flat.origin, panel.point(-0.2f, 0.05f), 1e-6f, "origin");
    expect_near3(flat.u, panel.u, 1e-6f, "u");
    expect_near3(flat.v, panel.v, 1e-6f, "v");
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    const auto full = pit::canted_frame(panel, -0.2f, 0.05f, 1);
    expect_near3(full.normal(), airframe::normalized(eye - full.origin), 1e-5f, "normal at the eye");
    // Blending two directions gives a vector that is too short and no longer square to the old
    // axes. A partly canted frame must therefore be made orthonormal again, or whatever is laid
    // out on it would be sheared and shrunk.
    for (float w : {0.3f, 0.55f, 1.0f}) {
        const auto f = pit::canted_frame(panel, 0.2f, -0.03f, w);
        EXPECT_NEAR(airframe::length(f.u), 1, 1e-6f);
        EXPECT_NEAR(airframe::length(f.v), 1, 1e-6f);
        EXPECT_NEAR(airframe::dot(f.u, f.v), 0, 1e-6f);
    }
}

// The order is part of the contract, because other tests here reach the parts by position: 4 the
// combiner, 5 the gimbal, 6 the stick, 7 and 8 the throttles, 9 the gear handle, 10 and 11 the
// pedals.
TEST(FighterPit, AppendsItsPartsInOrder) {
    const auto& parts = pit_parts();
    const char* names[] = {"cockpit tub", "instrument panel", "consoles", "ejection seat", "hud combiner", "stick gimbal", "stick",
                           "throttle", "throttle", "gear handle", "rudder pedal", "rudder pedal", "pedal box"};
    // Stops the test when the count is off, since the loop below reads names[] by the same index
    // and would run past its end.
    ASSERT_EQ(parts.size(), pit::part_count);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].name, names[i]);
        EXPECT_EQ(parts[i].zone, 4) << names[i];
        EXPECT_FALSE(parts[i].mesh.indices.empty()) << names[i];
        for (std::uint32_t k : parts[i].mesh.indices) ASSERT_LT(k, parts[i].mesh.vertices.size()) << names[i];
        // Any NaN or infinity among the terms makes the sum non-finite, so a single check covers
        // all four.
        for (const auto& v : parts[i].mesh.vertices) ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x)) << names[i];
        EXPECT_EQ(parts[i].parent.has_value(), parts[i].name == "stick") << names[i];
        // The combiner is glass, so it is the one part that must not count as blocking light.
        EXPECT_EQ(parts[i].occludes, parts[i].name != "hud combiner") << names[i];
    }
    // The stick's parent is the gimbal's index in the list the builder was given.
    EXPECT_EQ(*parts[6].parent, 2u + 5u);
    // The combiner stays inside the box where the glass pass draws the head-up symbology.
    for (const auto& v : parts[4].mesh.vertices) {
        // These limits must move together with the region used for the symbology: glass outside it
        // would show none.
        EXPECT_LT(std::fabs(v.pos.x), 0.1f);
        EXPECT_GT(v.pos.y, 0.86f);
        EXPECT_LT(v.pos.y, 1.06f);
        EXPECT_GT(v.pos.z, -5.3f);
        EXPECT_LT(v.pos.z, -5.15f);
        EXPECT_EQ(v.mat.x, static_cast<float>(airframe::M_GLASS));
    }
    // Every screen carries its display id.
    std::set<int> ids;
    // For a display surface mat.w holds the screen's id, and the set folds together the many
    // vertices of one screen. A missing, extra or wrongly numbered screen changes the set.
    for (const auto& v : parts[1].mesh.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_DISPLAY)) ids.insert(static_cast<int>(v.mat.w));
    EXPECT_EQ(ids, (std::set<int>{40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}));
    // The seat's steel stands highest in the canopy-breaker pins' tips on the headbox.
    float top = 0;
    for (const auto& v : parts[3].mesh.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_STEEL)) top = std::max(top, v.pos.y);
    EXPECT_NEAR(top, 1.1749f, 1e-4f);
    // The throttle gate's two slots lie under the levers at x = -0.352 and -0.318.
    float slot_lo = 1, slot_hi = -1;
    // The slots are told from other black parts by their exact colour value. If that colour
    // changes nothing matches, the bounds stay at 1 and -1, and the checks fail. Each slot reaches
    // 4 mm either side of its lever: -0.352 - 0.004 = -0.356 and -0.318 + 0.004 = -0.314.
    for (const auto& v : parts[2].mesh.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_BLACK) && v.col.x == 0.004f) slot_lo = std::min(slot_lo, v.pos.x), slot_hi = std::max(slot_hi, v.pos.x);
    EXPECT_NEAR(slot_lo, -0.356f, 1e-4f);
    EXPECT_NEAR(slot_hi, -0.314f, 1e-4f);
}

TEST(FighterPit, PrintsTheLegendsOfItsPanelsConsolesSeatAndTub) {
    const auto& parts = pit_parts();
    // Wraps a single named part as a span of one, so that the counts cover that part alone. The
    // span points into the shared static list and so stays valid.
    auto one = [&](const char* name) { return std::span<const airframe::ModelPart>(&named(parts, name), 1); };
    // Each row gives the style, the text and how many times it is printed. Adding, removing or
    // rewording a legend on the panel means changing its row here.
    const LegendCount panel[] = {
        {0, "NIGHT", 3},  {0, "BRT", 5},        {0, "CONT", 3},       {0, "EXTGH", 1},   {0, "MASTER ARM", 1}, {0, "EMERG JETT", 1},
        {0, "IR COOL", 1}, {0, "HMD", 1},       {0, "SPIN", 1},       {0, "LOCK", 1},    {0, "SHOOT", 1},      {0, "I/P", 1},
        {0, "ADF", 1},    {0, "VOL", 2},        {0, "COMM 1", 1},     {0, "COMM 2", 1},  {0, "EMCON", 1},      {0, "NORM", 1},
        {0, "DAY", 1},    {0, "BLK LVL", 1},    {0, "W/B", 1},        {0, "BAL", 1},     {0, "AOA", 1},        {0, "ALT", 1},
        {0, "ATT", 1},    {0, "BARO", 1},       {0, "INS", 1},        {0, "INT", 1},     {0, "CRS", 1},        {0, "ECM", 1},
        {0, "LDG GEAR", 1}, {0, "FLAPS", 1},    {0, "AUTO", 1},
    };
    expect_legend_counts(one("instrument panel"), panel, "instrument panel");
    // Titled panels, the throttle strip's "EXT LT", the gate's detents and two printed cards.
    const LegendCount consoles[] = {
        {0, "ELEC", 2}, {0, "FUEL", 1},    {0, "EXT LT", 2}, {0, "APU", 1},   {0, "FCS", 1},   {0, "COMM", 1},
        {0, "ECS", 1},  {0, "INTR LT", 1}, {0, "SNSR", 1},   {0, "KY-58", 1}, {0, "DEFOG", 1}, {0, "OFF", 1},
        {0, "IDLE", 1}, {0, "MIL", 1},     {0, "MAX", 1},    {0, "CANOPY", 1}, {7, "", 2},
    };
    expect_legend_counts(one("consoles"), consoles, "consoles");
    const LegendCount seat[] = {{9, "EJECTION SEAT", 2}, {7, "UPPER", 1}};
    expect_legend_counts(one("ejection seat"), seat, "ejection seat");
    const LegendCount tub[] = {{9, "DANGER", 1}};
    expect_legend_counts(one("cockpit tub"), tub, "cockpit tub");
}

TEST(FighterPit, ControlsMoveWithTheirChannels) {
    // Works on a copy, because the parent indices are about to be rewritten and the shared list
    // must stay as built.
    std::vector<airframe::ModelPart> parts = pit_parts();
    // Takes off the two dummy parts, so the stick's parent goes from 7 to 5, where the gimbal is
    // in this list.
    for (auto& p : parts)
        if (p.parent) *p.parent -= 2;
    airframe::PoseInputs in;
    // Each case sets one input and names the parts that may move. Pitch turns the gimbal and
    // carries the stick along as its child, while roll turns the stick alone, so the gimbal must
    // stay still for it.
    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"stick gimbal", "stick"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"rudder pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"throttle"}},
        {"gear", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear handle"}},
    };
    expect_channels_move_only(parts, in, cases);

    const Vec3 pivot{0, 0.18f, -4.99f}, crown{0, 0.568f, -5.0499997f};
    const Vec3 arm = crown - pivot;
    airframe::PoseInputs pitch = in;
    pitch.pitch_cmd = 1;
    const float c = std::cos(0.2f), s = std::sin(0.2f);
    // A turn of 0.2 rad about the x axis through the gimbal's pivot. The arm (0, 0.388, -0.06)
    // becomes about (0, 0.392, 0.018), so full pitch brings the grip's crown some 78 mm aft. The
    // stick's pose must already include its parent's turn for this to hold.
    expect_near3(airframe::mat_apply(airframe::part_poses(pitch, parts)[6], crown),
                 pivot + Vec3{0, arm.y * c - arm.z * s, arm.y * s + arm.z * c}, 1e-5f, "grip crown at full pitch");
    // Idle stands the levers 0.3 rad aft of upright, full throttle 0.25 rad forward.
    for (auto [lever, angle] : {std::pair{0.0, 0.3f}, {1.0, -0.25f}}) {
        airframe::PoseInputs t = in;
        t.throttle_lever = lever;
        const auto m = airframe::part_poses(t, parts);
        // A point 0.3 m straight above the pivot stands for the lever's head. At idle it lies 0.3
        // * sin(0.3) = 0.089 m aft, and at full throttle 0.3 * sin(0.25) = 0.074 m forward.
        const Vec3 p = parts[7].pivot, head = p + Vec3{0, 0.3f, 0};
        expect_near3(airframe::mat_apply(m[7], head), p + Vec3{0, 0.3f * std::cos(angle), 0.3f * std::sin(angle)}, 1e-5f, "throttle");
        // The levers stand at different x but can share one matrix exactly, because a turn about
        // the x axis does not depend on the pivot's x.
        EXPECT_EQ(m[7], m[8]);
    }
    // The pedals swing in opposite senses; the gear handle slides 28 mm each way.
    airframe::PoseInputs yaw = in;
    yaw.yaw_cmd = 1;
    const auto my = airframe::part_poses(yaw, parts);
    // The pedals hang from their pivots, so the foot is taken 0.2 m below. Full yaw turns
    // parts[10] by -0.16 rad and moves its foot 0.2 * sin(0.16) = 0.032 m aft, while the other
    // foot goes as far forward.
    const Vec3 foot{0, -0.2f, 0};
    const float left = airframe::mat_apply(my[10], parts[10].pivot + foot).z - parts[10].pivot.z;
    EXPECT_NEAR(left, -0.2f * std::sin(-0.16f), 1e-5f);
    EXPECT_NEAR(airframe::mat_apply(my[11], parts[11].pivot + foot).z - parts[11].pivot.z, -left, 1e-6f);
    airframe::PoseInputs down = in, up = in;
    down.gear_down_cmd = true;
    const Vec3 h = parts[9].pivot;
    // Measures from one end of the slide to the other, so the result is both halves together, 2 *
    // 0.028 = 0.056.
    const float travel = airframe::length(airframe::mat_apply(airframe::part_poses(down, parts)[9], h) -
                                          airframe::mat_apply(airframe::part_poses(up, parts)[9], h));
    EXPECT_NEAR(travel, 0.056f, 1e-5f);
}

TEST(FighterPit, ModelCarriesTheCockpitAndTheTypeItsEye) {
    const airframe::AircraftModel a = build(), b = build();
    const auto& parts = a.parts;
    // Starts at the size of the list, which serves as "not found"; the assertion after the loop
    // relies on that.
    std::size_t first = parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].name == "cockpit tub") first = std::min(first, i);
    ASSERT_LT(first, parts.size());
    const std::size_t stick = index_of(parts, "stick");
    // Must be an assertion, since the next line dereferences the parent. Comparing the parent's
    // name instead of a number keeps this true wherever the cockpit lands in the full part list.
    ASSERT_TRUE(parts[stick].parent);
    EXPECT_EQ(parts[*parts[stick].parent].name, "stick gimbal");
    // The bake darkens the tub's corners, and two builds agree to the bit.
    EXPECT_GT(same_builds_shaded_share(a, b), 0.0);
    // The lookup may give a null pointer and the eye point is optional, so both are checked before
    // the value is read.
    const aircraft::Spec* spec = aircraft::find_spec("fa18");
    ASSERT_TRUE(spec && spec->eye_point);
    EXPECT_EQ((*spec->eye_point)[2], -4.55f);
}

}  // namespace aircraft_fa18_pit_test
