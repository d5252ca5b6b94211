// The two-seat fighter's tandem cockpit: the section functions it is fitted by, the parts it
// appends and their records, how the controls move, where the seats, gauges and console
// panels stand, that the built cockpit blocks the views its view test calls blocked, and
// the wiring into the type's model.
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/types.h"
#include "airframe/poses.h"
#include "mesh_ray.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_f4_pit_test {

using namespace vz;
using namespace vz::aircraft::f4;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec3;
using namespace vz::test;

namespace {

// The builder's parts, appended after two parts already in the list.
const std::vector<ModelPart>& pit_parts() {
    static const std::vector<ModelPart> parts = appended_after_two(&pit::build);
    return parts;
}

// The cockpit's own list, parent indices counted from its first part.
std::vector<ModelPart> own_parts() { return own_parts_of(pit_parts()); }

bool is(const airframe::ModelVertex& v, airframe::Material m, std::uint8_t pattern) {
    return v.mat.x == static_cast<float>(m) && v.mat.y == static_cast<float>(pattern);
}

float ray_hit(const PartMesh& m, Vec3 o, Vec3 d) { return vz::test::ray_distance(m, o, d, 1e-4f); }

}  // namespace

TEST(F4PitSections, FollowTheFuselageAndTheCanopy) {
    struct Case {
        const char* what;
        float got, want, tol;
    };
    const Case cases[] = {
        {"crown at -6.5", pit::top_height(-6.5f, 0), 0.42f, 1e-6f},
        {"at the widest line", pit::top_height(-6.5f, 0.5f), -0.25f, 1e-6f},
        {"beyond the widest line", pit::top_height(-6.5f, 0.7f), -0.25f, 1e-6f},
        {"halfway between rows", pit::crown(-5.4f), 0.56f, 1e-6f},
        {"nose held", pit::crown(-20.0f), -0.33f, 0},
        {"tail held", pit::crown(20.0f), 0.66f, 0},
        {"no station: the last row", pit::crown(std::nanf("")), 0.66f, 0},
        {"canopy ahead: forward", pit::canopy_section(-7).forward, 6.55f, 0},
        {"canopy ahead: rail", pit::canopy_section(-7).rail_half_width, 0.36f, 0},
        {"canopy ahead: apex", pit::canopy_section(-7).apex_height, 0.48f, 0},
        {"canopy aft: forward", pit::canopy_section(-1).forward, 2.4f, 0},
        {"canopy aft: rail", pit::canopy_section(-1).rail_half_width, 0.46f, 0},
        {"canopy aft: apex", pit::canopy_section(-1).apex_height, 1.34f, 0},
        {"canopy on a station", pit::canopy_section(-3.6f).apex_height, 1.39f, 1e-6f},
        {"canopy at -5.8: forward", pit::canopy_section(-5.8f).forward, 5.8f, 1e-6f},
        {"canopy at -5.8: rail", pit::canopy_section(-5.8f).rail_half_width, 0.4786f, 5e-5f},
        {"canopy at -5.8: apex", pit::canopy_section(-5.8f).apex_height, 1.1057f, 5e-5f},
        {"room at -5.8, console top", pit::inner_half_width(-5.8f, 0.495f), 0.4366f, 5e-5f},
        {"room at -5.8, the sill", pit::inner_half_width(-5.8f, 0.1972f), 0.4366f, 5e-5f},
        {"room at -5.8, far above the sill", pit::inner_half_width(-5.8f, 3), 0.4366f, 5e-5f},
        {"room below the keel", pit::inner_half_width(-5.8f, -5), 0.26f, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
    // Both intervals agree on a breakpoint.
    for (float z : {-6.5f, -5.0f, -4.2f, 3.7f}) {
        EXPECT_NEAR(pit::crown(std::nextafter(z, -10.0f)), pit::crown(z), 1e-5f) << z;
        EXPECT_NEAR(pit::crown(std::nextafter(z, 10.0f)), pit::crown(z), 1e-5f) << z;
    }
    // Never narrower than 0.26, never wider than 29 mm inside the canopy rail, and the same
    // at every height from the sill up.
    for (float z = -6.6f; z < -2.4f; z += 0.1f) {
        const float at_top = pit::inner_half_width(z, 1.5f);
        for (float y = -1.2f; y < 1.5f; y += 0.05f) {
            const float w = pit::inner_half_width(z, y);
            ASSERT_GE(w, 0.26f) << z << " " << y;
            ASSERT_LE(w, std::max(pit::canopy_section(z).rail_half_width - 0.029f, 0.26f) + 1e-6f) << z << " " << y;
        }
        EXPECT_EQ(pit::inner_half_width(z, 0.9f), at_top) << z;
    }
}

TEST(F4PitParts, AppendsItsPartsInOrderWithTheirRecords) {
    const auto& all = pit_parts();
    ASSERT_EQ(all.size(), 2 + pit::part_count);
    EXPECT_EQ(all[0].name, "before");
    const std::vector<ModelPart> parts(all.begin() + 2, all.end());
    struct Row {
        const char* name;
        bool moves;
        const char* parent;
    };
    const Row rows[pit::part_count] = {
        {"cockpit tub", false, nullptr},  {"instrument panel", false, nullptr}, {"consoles", false, nullptr},
        {"ejection seat", false, nullptr}, {"rear ejection seat", false, nullptr}, {"sight glass", false, nullptr},
        {"stick gimbal", true, nullptr},  {"stick", true, "stick gimbal"},       {"throttle", true, nullptr},
        {"throttle", true, nullptr},      {"rudder pedal", true, nullptr},       {"rudder pedal", true, nullptr},
        {"pedal box", false, nullptr},    {"gear handle", true, nullptr},
    };
    int gear_handles = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ModelPart& p = parts[i];
        const Row& r = rows[i];
        EXPECT_EQ(p.name, r.name) << i;
        EXPECT_EQ(p.zone, 4) << r.name;
        EXPECT_EQ(std::holds_alternative<airframe::Driven>(p.motion), r.moves) << r.name;
        EXPECT_EQ(p.apart, p.name == "sight glass") << r.name;
        EXPECT_EQ(p.occludes, p.name != "sight glass") << r.name;
        ASSERT_FALSE(p.mesh.indices.empty()) << r.name;
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << r.name;
        for (const auto& v : p.mesh.vertices)
            ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x + v.nrm.y + v.nrm.z)) << r.name;
        if (r.parent) {
            ASSERT_TRUE(p.parent) << r.name;
            // The index counts in the list the builder was given.
            EXPECT_EQ(all[*p.parent].name, r.parent);
            EXPECT_LT(*p.parent, i + 2);
        } else {
            EXPECT_FALSE(p.parent) << r.name;
        }
        // The cockpit's own static parts; the kit's pedal box keeps its moved pivot.
        if (i < 6) {
            EXPECT_EQ(p.pivot, (Vec3{0, 0, 0})) << r.name;
            EXPECT_EQ(p.axis, (Vec3{1, 0, 0})) << r.name;
        }
        gear_handles += p.name == "gear handle";
    }
    EXPECT_EQ(gear_handles, 1);
    // The sight's glass is glass only.
    for (const auto& v : parts[5].mesh.vertices) EXPECT_EQ(v.mat.x, static_cast<float>(airframe::M_GLASS));

    // Two builds give the same meshes to the bit.
    std::vector<ModelPart> again;
    pit::build(again);
    ASSERT_EQ(again.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        ASSERT_EQ(again[i].mesh.vertices.size(), parts[i].mesh.vertices.size()) << parts[i].name;
        for (std::size_t k = 0; k < parts[i].mesh.vertices.size(); ++k)
            ASSERT_EQ(std::memcmp(&again[i].mesh.vertices[k], &parts[i].mesh.vertices[k], sizeof(airframe::ModelVertex)), 0)
                << parts[i].name << " vertex " << k;
        EXPECT_EQ(again[i].mesh.indices, parts[i].mesh.indices) << parts[i].name;
    }
}

TEST(F4PitParts, ControlsAreTheKitsMovedToTheFrontSeat) {
    const std::vector<ModelPart> parts = own_parts();
    std::vector<ModelPart> kit;
    aircraft::fa18::pit::flight_controls(kit);
    const Vec3 seat{0, 0.08f, -0.55f};
    std::size_t k = 0;
    for (std::size_t i = 6; i < 13; ++i, ++k) {
        if (kit[k].name == "gear handle") ++k;
        const ModelPart& p = parts[i];
        ASSERT_EQ(p.name, kit[k].name);
        EXPECT_EQ(p.axis, kit[k].axis) << p.name;
        expect_near3(p.pivot, kit[k].pivot + seat, 1e-6f, p.name + " pivot");
        ASSERT_EQ(p.mesh.vertices.size(), kit[k].mesh.vertices.size()) << p.name;
        for (std::size_t v = 0; v < p.mesh.vertices.size(); v += 7)
            expect_near3(p.mesh.vertices[v].pos, kit[k].mesh.vertices[v].pos + seat, 1e-6f, p.name + " vertex");
        const auto* a = std::get_if<airframe::Driven>(&p.motion);
        const auto* b = std::get_if<airframe::Driven>(&kit[k].motion);
        ASSERT_EQ(a != nullptr, b != nullptr) << p.name;
        if (a) {
            EXPECT_EQ(a->swing.channel, b->swing.channel) << p.name;
            EXPECT_EQ(a->swing.gain, b->swing.gain) << p.name;
            EXPECT_EQ(a->swing.offset, b->swing.offset) << p.name;
        }
    }

    airframe::PoseInputs rest;
    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"stick gimbal", "stick"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"rudder pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"throttle"}},
        {"gear selected down", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear handle"}},
        {"gear extended", [](airframe::PoseInputs& p) { p.gear = 1; }, {}},
    };
    expect_channels_move_only(parts, rest, cases);

    // The stick's grip swings about the moved pivot.
    const Vec3 pivot = Vec3{0, 0.18f, -4.99f} + seat, crown = Vec3{0, 0.568f, -5.0499997f} + seat;
    airframe::PoseInputs pitch = rest;
    pitch.pitch_cmd = 1;
    const Vec3 arm = crown - pivot;
    const float c = std::cos(0.2f), s = std::sin(0.2f);
    expect_near3(airframe::mat_apply(airframe::part_poses(pitch, parts)[7], crown),
                 pivot + Vec3{0, arm.y * c - arm.z * s, arm.y * s + arm.z * c}, 1e-5f, "grip crown at full pitch");

    // The gear handle slides 28 mm down the panel face when the gear is selected down and as
    // far up it when selected up.
    const Vec3 v{0, 0.96592593f, -0.25881907f};
    const Vec3 base = Vec3{0, 0.665f, -5.82f} - 0.345f * Vec3{1, 0, 0} - 0.015f * v;
    expect_near3(parts[13].pivot, base, 1e-6f, "gear handle pivot");
    airframe::PoseInputs down = rest;
    down.gear_down_cmd = true;
    expect_near3(airframe::mat_apply(airframe::part_poses(down, parts)[13], base), base - 0.028f * v, 1e-6f, "gear handle down");
    expect_near3(airframe::mat_apply(airframe::part_poses(rest, parts)[13], base), base + 0.028f * v, 1e-6f, "gear handle up");
}

TEST(F4PitParts, SeatsStandAtTheirStationsWithFaceCurtainHandles) {
    const auto parts = own_parts();
    const PartMesh& front = parts[3].mesh;
    const PartMesh& rear = parts[4].mesh;
    ASSERT_EQ(front.vertices.size(), rear.vertices.size());
    for (std::size_t i = 0; i < front.vertices.size(); ++i) {
        expect_near3(rear.vertices[i].pos, front.vertices[i].pos + Vec3{0, 0.02f, 1.45f}, 2e-6f, "rear seat vertex");
        ASSERT_EQ(rear.vertices[i].nrm, front.vertices[i].nrm);
    }
    PartMesh kit;
    aircraft::fighter_pit::ejection_seat(kit);
    ASSERT_GT(front.vertices.size(), kit.vertices.size());
    // The two handle loops come after the kit's seat, striped, on top of the headbox and
    // either side of the centre line.
    float lo_x = 1, hi_x = -1, lo_y = 9;
    for (std::size_t i = kit.vertices.size(); i < front.vertices.size(); ++i) {
        const auto& v = front.vertices[i];
        ASSERT_TRUE(is(v, airframe::M_PAINT, airframe::P_STRIPE));
        lo_x = std::min(lo_x, v.pos.x), hi_x = std::max(hi_x, v.pos.x), lo_y = std::min(lo_y, v.pos.y);
    }
    EXPECT_NEAR(lo_x, -0.091f - 0.006f, 1e-3f);
    EXPECT_NEAR(hi_x, 0.091f + 0.006f, 1e-3f);
    EXPECT_NEAR(lo_y, 1.1333631f + 0.08f - 0.006f, 1e-3f);
    // The front seat pan's centre moved from the kit's seat by the front station.
    expect_near3(front.vertices[0].pos, kit.vertices[0].pos + Vec3{0, 0.08f, -0.55f}, 1e-6f, "first seat vertex");
}

TEST(F4PitItems, RoundGaugeMeasures) {
    const aircraft::fighter_pit::PanelFrame f{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    PartMesh m;
    pit::round_gauge(m, f, 0.1f, 0.2f, 0.041f, 2, 7);
    float plate_lo = 1, plate_hi = -1, plate_top = 0, face_z = -1;
    std::vector<Vec3> screws;
    for (const auto& v : m.vertices) {
        if (v.mat.x == static_cast<float>(airframe::M_GAUGE)) {
            face_z = v.pos.z;
            EXPECT_EQ(v.mat.w, 2);
        } else if (v.mat.x == static_cast<float>(airframe::M_SCREW)) {
            screws.push_back(v.pos);
        }
    }
    // The plate is the first item: a 0.098 m square 0.01 m thick on the face.
    for (std::size_t i = 0; i < m.vertices.size() && m.vertices[i].mat.x == static_cast<float>(airframe::M_PLASTIC); ++i) {
        plate_lo = std::min(plate_lo, m.vertices[i].pos.x), plate_hi = std::max(plate_hi, m.vertices[i].pos.x);
        plate_top = std::max(plate_top, m.vertices[i].pos.z);
    }
    EXPECT_NEAR(plate_hi - plate_lo, 0.098f, 1e-5f);
    EXPECT_NEAR(plate_top, 0.01f, 1e-6f);
    EXPECT_NEAR(face_z, 0.0105f, 1e-6f);
    // Four screw heads 0.0455 from the centre along u and v, on the plate's top.
    ASSERT_EQ(screws.size() % 4, 0u);
    std::set<std::pair<int, int>> corners;
    for (const Vec3& p : screws)
        if (std::fabs(std::fabs(p.x - 0.1f) - 0.0455f) < 1e-6f && std::fabs(std::fabs(p.y - 0.2f) - 0.0455f) < 1e-6f) {
            // The head's apex on its axis, 0.576 mm over the plate's top.
            EXPECT_NEAR(p.z, 0.01f + 0.00057599996f, 1e-6f);
            corners.insert({p.x > 0.1f, p.y > 0.2f});
        }
    EXPECT_EQ(corners.size(), 4u);
}

TEST(F4PitItems, ConsolePanelsKeepInsideTheWalls) {
    PartMesh m;
    pit::consoles(m, 0.495f, 0.24f, -5.8f, -4.42f, 60, pit::front_left_panels, pit::front_right_panels);
    // The plates stand 0.7 mm inside each panel's rectangle: the outer edge of the "ELEC"
    // panel is 4 mm inside the narrowest room along it, the throttle group's switch strip is
    // 9 cm wide outboard and its inboard plate 3 cm.
    auto plate_span = [&](float z0, float z1) {
        std::pair<float, float> span{1, -1};
        for (const auto& v : m.vertices)
            if (is(v, airframe::M_PLASTIC, airframe::P_PANEL) && v.pos.x < 0 && v.pos.z > z0 && v.pos.z < z1 && v.pos.y < 0.5f)
                span = {std::min(span.first, v.pos.x), std::max(span.second, v.pos.x)};
        return span;
    };
    const auto elec = plate_span(-5.8f, -5.63f);
    EXPECT_NEAR(elec.first, -0.4326f + 0.0007f, 1e-4f);
    EXPECT_NEAR(elec.second, -0.238f - 0.0007f, 1e-4f);
    const auto throttle = plate_span(-5.47f, -5.03f);
    EXPECT_NEAR(throttle.first, -0.4559f + 0.0007f, 1e-4f);
    EXPECT_NEAR(throttle.second, -0.238f - 0.0007f, 1e-4f);
    // The shell's front end reaches the wall.
    float front_end = 0;
    for (const auto& v : m.vertices)
        if (v.pos.z == -5.8f && v.pos.y <= 0.495f && is(v, airframe::M_SATIN, airframe::P_PIT)) front_end = std::max(front_end, std::fabs(v.pos.x));
    EXPECT_NEAR(front_end, 0.4406f, 1e-4f);
    // Nothing of either seat's consoles pokes through the wall at the console top.
    pit::consoles(m, 0.515f, 0.26f, -4.18f, -3.05f, 160, pit::rear_left_panels, pit::rear_right_panels);
    for (const auto& v : m.vertices) {
        if (v.pos.y <= 0.52f) {
            ASSERT_LE(std::fabs(v.pos.x), pit::inner_half_width(v.pos.z, 0.52f) + 0.0045f) << v.pos.z;
        }
    }
}

TEST(F4PitItems, PanelsConsolesSeatsAndTubPrintTheirLegends) {
    const auto& parts = pit_parts();
    auto one = [&](const char* name) { return std::span<const ModelPart>(&named(parts, name), 1); };
    // The front panel's legends beside its instruments and the stores panel's title; the rear
    // panel prints none of its own.
    const LegendCount panel[] = {
        {0, "FUEL", 1}, {0, "RPM", 1},   {0, "TEMP", 1}, {0, "NOZ", 1},    {0, "FF", 1},
        {0, "LDG GEAR", 1}, {0, "FLAPS", 1}, {0, "GUN", 1}, {0, "STORES", 1}, {0, "MASTER ARM", 1},
    };
    expect_legend_counts(one("instrument panel"), panel, "instrument panel");
    // Both seats' titles ("COMM" and "NAV" on both), the throttle group's strip and detents, and
    // the rear consoles' two cards.
    const LegendCount consoles[] = {
        {0, "ELEC", 1},  {0, "FUEL", 1}, {0, "EXT LT", 1}, {0, "COMM", 2}, {0, "FCS", 1}, {0, "OIL", 1}, {0, "INTR LT", 1},
        {0, "IFF", 1},   {0, "NAV", 2},  {0, "TCN", 1},    {0, "ILS", 1},  {0, "DEFOG", 1}, {0, "SNSR", 1}, {0, "INS", 1},
        {0, "OFF", 1},   {0, "IDLE", 1}, {0, "MIL", 1},    {0, "MAX", 1},  {7, "", 2},
    };
    expect_legend_counts(one("consoles"), consoles, "consoles");
    const LegendCount seat[] = {{9, "EJECTION SEAT", 2}, {7, "UPPER", 1}};
    expect_legend_counts(one("ejection seat"), seat, "ejection seat");
    expect_legend_counts(one("rear ejection seat"), seat, "rear ejection seat");
    const LegendCount tub[] = {{9, "DANGER", 1}};
    expect_legend_counts(one("cockpit tub"), tub, "cockpit tub");
}

TEST(F4PitItems, CockpitStaysUnderTheCanopyAndBlocksWhatTheViewTestBlocks) {
    const auto parts = own_parts();
    for (const ModelPart& p : parts) {
        if (p.name == "sight glass") continue;
        for (const auto& v : p.mesh.vertices) {
            ASSERT_GT(v.pos.z, -6.6f) << p.name;
            ASSERT_LT(v.pos.z, -2.7f) << p.name;
            ASSERT_LT(std::fabs(v.pos.x), 0.56f) << p.name;
            ASSERT_LT(v.pos.y, pit::canopy_section(v.pos.z).apex_height) << p.name << " at z " << v.pos.z;
        }
    }
    // A ray from the eye meets the cockpit within 1.5 m where the view test says blocked,
    // and nothing where it says open (directions well clear of the sill's edge).
    using vz::test::look;
    const vz::test::SightCase cases[] = {
        {"ahead, 10 deg up", look(0, 10), false},         {"left, level", look(-50, 0), false},
        {"right, 10 deg up", look(60, 10), false},      {"straight up", {0, 1, 0}, false},
        {"ahead, 30 deg down", look(0, -30), true},     {"left, 35 deg down", look(-35, -35), true},
        {"right abeam, 60 deg down", look(90, -60), true}, {"straight aft, level", {0, 0, 1}, true},
    };
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    for (const vz::test::SightCase& c : cases) {
        EXPECT_EQ(pit::view_blocked(pit::eye, c.d), c.blocked) << c.what;
        float hit = std::numeric_limits<float>::infinity();
        for (const ModelPart& p : parts)
            if (p.occludes) hit = std::min(hit, ray_hit(p.mesh, eye, {c.d[0], c.d[1], c.d[2]}));
        EXPECT_EQ(hit < 1.5f, c.blocked) << c.what << ": hit at " << hit;
    }
}

TEST(F4PitModel, TheTypesModelCarriesTheCockpitBakedAndItsEye) {
    const airframe::AircraftModel model = build();
    const auto& parts = model.parts;
    const std::size_t tub = index_of(parts, "cockpit tub");
    EXPECT_EQ(parts[tub + 1].name, "instrument panel");
    const std::size_t stick = index_of(parts, "stick");
    ASSERT_TRUE(parts[stick].parent);
    EXPECT_EQ(parts[*parts[stick].parent].name, "stick gimbal");
    EXPECT_EQ(parts[index_of(parts, "gear handle")].pivot, own_parts()[13].pivot);
    // The bake darkens part of the tub, under the skin, and leaves every value in range.
    std::size_t shaded = 0;
    for (const auto& v : parts[tub].mesh.vertices) {
        ASSERT_GE(v.col.w, 0.0f);
        ASSERT_LE(v.col.w, 1.0f);
        shaded += v.col.w < 0.9f;
    }
    EXPECT_GT(shaded, parts[tub].mesh.vertices.size() / 10);
    const aircraft::Spec* spec = aircraft::find_spec("f4");
    ASSERT_TRUE(spec && spec->eye_point);
    EXPECT_EQ((*spec->eye_point)[1], 1.08f);
    EXPECT_EQ((*spec->eye_point)[2], -5.1f);
}

}  // namespace aircraft_f4_pit_test
