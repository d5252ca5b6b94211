// The stealth fighter's cockpit: the canopy, skin and sill shapes its builders follow, the
// parts it appends and their records, the square displays, the seat taken from the kit, the
// glareshield under the canopy, how the controls move, and the wiring into the model.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "aircraft/f22/pit.h"
#include "aircraft/types.h"
#include "airframe/poses.h"
#include "mesh_ray.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_f22_pit_test {

using namespace vz;
using namespace vz::aircraft::f22;
using airframe::Vec3;
using namespace vz::test;

namespace {

// The cockpit appended after two parts already in the list, as the model build does not,
// so that indices written into the list show up if they ignore its start.
const std::vector<airframe::ModelPart>& pit_parts() {
    static const std::vector<airframe::ModelPart> parts = appended_after_two(&pit::build);
    return parts;
}

const airframe::ModelPart& pit_part(std::size_t i) { return pit_parts().at(i + 2); }

bool is(const airframe::ModelVertex& v, airframe::Material m) { return v.mat.x == static_cast<float>(m); }

}  // namespace

TEST(F22Pit, CanopyAndTubFollowTheStationTableAndHoldItsEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float z, rail, apex, tub;
    };
    const Case cases[] = {
        {-8, 0.2f, 0.52f, 0.2f},           // ahead of the first station
        {-3, 0.18f, 0.72f, 0.2f},          // aft of the last, and the tub's floor width
        {nan, 0.18f, 0.72f, 0.2f},         // a NaN takes the aft end
        {-5.2f, 0.48f, 1.25f, 0.446f},     // on a station row
        {-6.28f, 0.452f, 1.108f, 0.418f},  // between rows
        {-4.72f, 0.4608f, 1.1828f, 0.4268f},
    };
    for (const Case& c : cases) {
        const pit::CanopyStation s = pit::canopy_at(c.z);
        EXPECT_NEAR(s.rail_half_width, c.rail, 1e-6f) << c.z;
        EXPECT_NEAR(s.apex_height, c.apex, 1e-5f) << c.z;
        EXPECT_NEAR(pit::tub_half_width(c.z), c.tub, 1e-6f) << c.z;
    }
}

TEST(F22Pit, SkinSillAndCanopyShapes) {
    // At the rear bulkhead's station the skin is flat across the crown out to 0.367 m.
    EXPECT_NEAR(pit::skin(0, -4.64f), 0.6645f, 1e-6f);
    EXPECT_EQ(pit::skin(0.367f, -4.64f), pit::skin(0, -4.64f));
    EXPECT_LT(pit::skin(0.5f, -4.64f), 0.6645f);
    // Out to the widest line and beyond it the contour stops at the shoulder height.
    EXPECT_NEAR(pit::skin(1.0705f, -4.64f), 0.068f, 1e-5f);
    EXPECT_EQ(pit::skin(3.0f, -4.64f), pit::skin(1.0705f, -4.64f));
    for (float z = -7.2f; z < -4.0f; z += 0.1f) {
        const pit::CanopyStation c = pit::canopy_at(z);
        EXPECT_NEAR(pit::sill_height(z), pit::skin(c.rail_half_width, z) - 0.02f, 1e-6f) << z;
        // The inside of the canopy meets the sill at the rail and the apex on the centre line.
        EXPECT_NEAR(pit::canopy_height(z, c.rail_half_width), pit::sill_height(z) - 0.006f, 1e-6f) << z;
        EXPECT_EQ(pit::canopy_height(z, -2.0f), pit::canopy_height(z, c.rail_half_width)) << z;
        EXPECT_NEAR(pit::canopy_height(z, 0), c.apex_height - 0.006f, 1e-6f) << z;
        const float half = pit::canopy_height(z, 0.5f * c.rail_half_width);
        EXPECT_GT(half, pit::canopy_height(z, 0.9f * c.rail_half_width)) << z;
        EXPECT_LT(half, pit::canopy_height(z, 0)) << z;
    }
}

TEST(F22Pit, AppendsItsPartsInOrderWithTheirRecords) {
    const auto& all = pit_parts();
    ASSERT_EQ(all.size(), 2 + pit::part_count);
    const char* order[] = {"cockpit tub", "instrument panel", "consoles", "ejection seat", "hud combiner", "stick gimbal",
                           "stick", "throttle", "gear handle", "rudder pedal", "rudder pedal", "pedal box"};
    for (std::size_t i = 0; i < pit::part_count; ++i) {
        const airframe::ModelPart& p = pit_part(i);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.name, order[i]);
        EXPECT_EQ(p.zone, 4);
        ASSERT_FALSE(p.mesh.indices.empty());
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size());
        for (const auto& v : p.mesh.vertices) ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x + v.nrm.y + v.nrm.z));
        const bool glass = p.name == "hud combiner";
        EXPECT_EQ(p.apart, glass);
        EXPECT_EQ(p.occludes, !glass);
        EXPECT_EQ(p.parent.has_value(), p.name == "stick");
        const bool moves = i >= 5 && p.name != "pedal box";
        EXPECT_EQ(std::holds_alternative<airframe::Driven>(p.motion), moves);
    }
    // The grip's parent is the gimbal's index in the list as it was given, not from zero.
    EXPECT_EQ(*pit_part(6).parent, 2u + 5u);

    // Pivots and axes of the moving parts; the pedals are the kit's, 0.9 m further forward.
    struct Hinge {
        std::size_t index;
        Vec3 pivot, axis;
    };
    const Hinge hinges[] = {
        {5, {0.345f, 0.427f, -5.74f}, {1, 0, 0}},
        {6, {0.345f, 0.427f, -5.74f}, {0, 0, 1}},
        {7, {-0.335f, 0.245f, -5.6f}, {1, 0, 0}},
        {8, {-0.372f, 0.6f - 0.04f * 0.96592593f, -6.19f + 0.04f * 0.25881907f}, {1, 0, 0}},  // in the panel's slot
        {9, {-0.125f, 0.4f, -6.56f}, {1, 0, 0}},
        {10, {0.125f, 0.4f, -6.56f}, {1, 0, 0}},
    };
    for (const Hinge& h : hinges) {
        const airframe::ModelPart& p = pit_part(h.index);
        expect_near3(p.pivot, h.pivot, 1e-6f, p.name + " pivot");
        expect_near3(p.axis, h.axis, 0, p.name + " axis");
    }
    // The kit's own stick, second throttle and gear handle are not copied.
    std::map<std::string, int> count;
    for (std::size_t i = 0; i < pit::part_count; ++i) ++count[pit_part(i).name];
    EXPECT_EQ(count["throttle"], 1);
    EXPECT_EQ(count["stick"], 1);
    EXPECT_EQ(count["gear handle"], 1);
    // The pedal box came forward with the pedals: nothing of it stays at the kit's seat.
    for (const auto& v : pit_part(11).mesh.vertices) ASSERT_LT(v.pos.z, -6.3f);
}

TEST(F22Pit, PanelCarriesEachScreenOnceAndItsGaugesAndLamps) {
    const airframe::PartMesh& panel = pit_part(1).mesh;
    std::map<int, int> screens;
    std::map<int, int> dials, lamps;
    for (const auto& v : panel.vertices) {
        if (is(v, airframe::M_DISPLAY)) ++screens[static_cast<int>(v.mat.w)];
        if (is(v, airframe::M_GAUGE)) ++dials[static_cast<int>(v.mat.w)];
        if (is(v, airframe::M_LAMP)) ++lamps[static_cast<int>(v.mat.w)];
    }
    // One four-cornered screen quad per display id.
    EXPECT_EQ(screens, (std::map<int, int>{{40, 4}, {41, 4}, {42, 4}, {43, 4}, {51, 4}, {52, 4}, {53, 4}}));
    // The standby attitude, airspeed and altimeter faces: one disc each.
    ASSERT_EQ(dials.size(), 3u);
    EXPECT_EQ(dials[0], dials[1]);
    EXPECT_EQ(dials[2], dials[1]);
    // Three green gear lights and a green HUD lamp, the amber HUD lamp, the fire and caution lights.
    EXPECT_TRUE(lamps.count(6) && lamps.count(7) && lamps.count(8));

    // The side displays lean toward the eye: their screens' normals point nearer it than the
    // panel's own normal does.
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    const Vec3 panel_n = pit::panel_frame.normal();
    for (int id : {40, 41}) {
        Vec3 centre{}, n{};
        for (const auto& v : panel.vertices)
            if (is(v, airframe::M_DISPLAY) && v.mat.w == static_cast<float>(id)) centre = centre + 0.25f * v.pos, n = v.nrm;
        const Vec3 to_eye = airframe::normalized(eye - centre);
        EXPECT_GT(airframe::dot(n, to_eye), airframe::dot(panel_n, to_eye) + 0.01f) << id;
        EXPECT_NEAR(std::fabs(centre.x), 0.215f, 0.01f) << id;
    }
}

TEST(F22Pit, PanelConsolesSeatAndTubPrintTheirLegends) {
    const auto& parts = pit_parts();
    auto one = [&](const char* name) { return std::span<const airframe::ModelPart>(&named(parts, name), 1); };
    const LegendCount panel[] = {
        {0, "MASTER ARM", 1}, {0, "EMERG JETT", 1}, {0, "LDG GEAR", 1}, {0, "FLAPS", 1},
        {0, "AUTO", 1},       {0, "LOCK", 1},       {0, "SHOOT", 1},
    };
    expect_legend_counts(one("instrument panel"), panel, "instrument panel");
    // The labelled panels' titles, the gate's detents and the canopy switch; the side-stick's
    // panel carries no switches and so no title.
    const LegendCount consoles[] = {
        {0, "ELEC", 1}, {0, "FUEL", 1},  {0, "EXT LT", 1}, {0, "APU", 1}, {0, "FCS", 1},   {0, "COMM", 1},
        {0, "ECS", 1},  {0, "INTR LT", 1}, {0, "SNSR", 1}, {0, "KY-58", 1}, {0, "DEFOG", 1}, {0, "OFF", 1},
        {0, "IDLE", 1}, {0, "MIL", 1},   {0, "MAX", 1},    {0, "CANOPY", 1},
    };
    expect_legend_counts(one("consoles"), consoles, "consoles");
    const LegendCount seat[] = {{9, "EJECTION SEAT", 2}, {7, "UPPER", 1}};
    expect_legend_counts(one("ejection seat"), seat, "ejection seat");
    const LegendCount tub[] = {{9, "DANGER", 1}};
    expect_legend_counts(one("cockpit tub"), tub, "cockpit tub");
}

TEST(F22Pit, DisplayUnitHasBezelWindowButtonsAndScrews) {
    const pit::PanelFrame f{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto unit = [&](float k) {
        airframe::PartMesh m;
        pit::display_unit(m, f, k, 0.095f, 0.012f);
        return m;
    };
    const airframe::PartMesh m = unit(42);
    float bezel = 0, key_top_row = 0, screen_z = 1;
    int screen = 0, keys = 0;
    std::vector<float> screw_rolls;
    for (const auto& v : m.vertices) {
        if (v.mat.y == static_cast<float>(airframe::P_PANEL)) bezel = std::max(bezel, v.pos.x);
        if (is(v, airframe::M_DISPLAY)) {
            ++screen;
            screen_z = v.pos.z;
            EXPECT_EQ(v.mat.w, 42);
            EXPECT_NEAR(std::fabs(v.pos.x), 0.095f, 1e-6f);
        }
        if (is(v, airframe::M_RUBBER)) {
            ++keys;
            if (v.pos.y > 0.09f) key_top_row = std::max(key_top_row, v.pos.x);
        }
    }
    EXPECT_NEAR(bezel, 0.111f, 1e-6f) << "a bezel 0.222 wide";
    EXPECT_EQ(screen, 4);
    EXPECT_NEAR(screen_z, 0.004f, 1e-6f) << "8 mm behind the bezel's front";
    // The outer buttons of a row stand 0.0684 from the centre line (pitch 0.36 s).
    EXPECT_NEAR(key_top_row, 0.0684f + 0.0056f, 1e-5f);
    // Twenty buttons of one box each.
    airframe::PartMesh one;
    airframe::rounded_box(one, {}, {}, {0.0056f, 0.0042f, 0.002f}, 0.0014f, {});
    EXPECT_EQ(keys, 20 * static_cast<int>(one.vertices.size()));
    // The screws' turns follow the id: another display turns them differently.
    auto screws = [](const airframe::PartMesh& mesh) {
        std::vector<Vec3> out;
        for (const auto& v : mesh.vertices)
            if (is(v, airframe::M_SCREW)) out.push_back(v.pos);
        return out;
    };
    const auto a = screws(m), b = screws(unit(40)), c = screws(unit(42));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size());
    bool same = true, again = true;
    for (std::size_t i = 0; i < a.size(); ++i) same = same && a[i] == b[i], again = again && a[i] == c[i];
    EXPECT_FALSE(same);
    EXPECT_TRUE(again);
}

TEST(F22Pit, SeatDropsOnlyTheCentreHandleAndFitsUnderTheCanopy) {
    // Triangles of a small fixture: all inside the handle's box, two inside and one outside,
    // and one that only touches the box's bounds.
    airframe::PartMesh fixture;
    const Vec3 pts[] = {{0, 0.3f, -4.9f},  {0.01f, 0.31f, -4.89f}, {-0.01f, 0.32f, -4.88f},  // inside
                        {0.5f, 0.3f, -4.9f},                                                  // outside
                        {0.07f, 0.3f, -4.9f}, {0, 0.27f, -4.9f},    {0, 0.3f, -4.86f}};        // on the bounds
    for (const Vec3& p : pts) fixture.push(airframe::make_vertex({}, p, {0, 1, 0}, {}));
    fixture.tri(0, 1, 2);
    fixture.tri(0, 1, 3);
    fixture.tri(4, 5, 6);
    fixture.tri(2, 1, 0);
    EXPECT_EQ(pit::keep_triangle_indices(fixture), (std::vector<std::uint32_t>{0, 1, 3, 4, 5, 6}));

    airframe::PartMesh kit;
    aircraft::fighter_pit::ejection_seat(kit);
    const airframe::PartMesh& seat = pit_part(3).mesh;
    // The kit's triangles less the handle's come first, then the side handles'.
    const std::vector<std::uint32_t> kept = pit::keep_triangle_indices(kit);
    EXPECT_LT(kept.size(), kit.indices.size());
    ASSERT_GT(seat.indices.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), seat.indices.begin()));
    EXPECT_GE(seat.vertices.size(), kit.vertices.size());
    std::vector<bool> used(seat.vertices.size());
    for (std::uint32_t k : seat.indices) used[k] = true;
    int side_handles = 0;
    for (std::size_t i = 0; i < seat.vertices.size(); ++i) {
        const Vec3 p = seat.vertices[i].pos;
        ASSERT_LE(p.y, pit::canopy_height(p.z, p.x) - 0.012f + 1e-6f) << "vertex " << i;
        if (!used[i] || seat.vertices[i].mat.y != static_cast<float>(airframe::P_STRIPE)) continue;
        // The striped handle between the knees is gone; the two beside the pan are new.
        EXPECT_GT(std::fabs(p.x), 0.1f) << "vertex " << i;
        side_handles += std::fabs(std::fabs(p.x) - 0.21f) < 0.008f && p.y > 0.37f;
    }
    EXPECT_GT(side_handles, 0);
    // The whole seat, straps and hose included, stands forward of the carrier fighter's.
    float kit_front = 0, seat_front = 0;
    for (const auto& v : kit.vertices) kit_front = std::min(kit_front, v.pos.z);
    for (const auto& v : seat.vertices) seat_front = std::min(seat_front, v.pos.z);
    EXPECT_NEAR(seat_front, kit_front - 0.9f, 1e-4f);
}

TEST(F22Pit, SurfacesStayUnderTheCanopyAndInsideTheTub) {
    // The glareshield hood runs from the coaming to the windscreen base, 20 mm under the glass.
    float hood_front = 0, hood_back = -10;
    for (const auto& v : pit_part(1).mesh.vertices) {
        if (!(is(v, airframe::M_BLACK) && v.mat.y == static_cast<float>(airframe::P_PIT))) continue;
        hood_front = std::min(hood_front, v.pos.z), hood_back = std::max(hood_back, v.pos.z);
        ASSERT_LE(v.pos.y, pit::canopy_height(v.pos.z, v.pos.x) - 0.02f + 1e-5f) << v.pos.x << " " << v.pos.z;
    }
    EXPECT_NEAR(hood_front, -7.06f, 1e-5f);
    EXPECT_NEAR(hood_back, -6.1f, 0.01f);
    // The tub's walls stand on the tub half-width and the consoles' tops reach the walls.
    for (const auto& v : pit_part(0).mesh.vertices) {
        if (v.mat.y == static_cast<float>(airframe::P_PIT) && v.pos.z > -6.85f && v.pos.z < -4.7f && v.pos.y < 0.4f &&
            v.pos.y > 0.2f && std::fabs(v.pos.x) > 0.3f) {
            ASSERT_LE(std::fabs(v.pos.x), pit::tub_half_width(v.pos.z) + 1e-5f) << v.pos.z;
        }
    }
    float console_reach = 0;
    for (const auto& v : pit_part(2).mesh.vertices)
        if (v.mat.y == static_cast<float>(airframe::P_PIT) && v.pos.y == 0.415f && v.pos.z == -6.28f)
            console_reach = std::max(console_reach, std::fabs(v.pos.x));
    EXPECT_NEAR(console_reach, pit::tub_half_width(-6.28f) + 0.004f, 1e-6f);
}

// The view test says what the cockpit's own surfaces do: a ray from the eye along a direction
// it calls open meets none of them (over the nose through the canopy, a little down included),
// one it calls blocked meets one within reach.
TEST(F22Pit, TheViewTestAgreesWithTheCockpitsSurfaces) {
    using vz::test::look;
    const vz::test::SightCase cases[] = {
        {"ahead, level", look(0, 0), false},
        {"ahead, 2 deg down", look(0, -2), false},
        {"ahead, 5 deg down", look(0, -5), false},
        {"left, 2 deg down", look(-20, -2), false},
        {"right, 2 deg down", look(20, -2), false},
        {"left abeam, 10 deg down", look(-90, -10), false},
        {"ahead, 10 deg up", look(0, 10), false},
        {"ahead, 25 deg down", look(0, -25), true},
        {"left, 24 deg down", look(-25, -24), true},
        {"right, 24 deg down", look(25, -24), true},
        {"right abeam, 50 deg down", look(90, -50), true},
        {"straight aft, level", {0, 0, 1}, true},
    };
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    for (const vz::test::SightCase& c : cases) {
        EXPECT_EQ(pit::view_blocked(pit::eye, c.d), c.blocked) << c.what;
        float hit = std::numeric_limits<float>::infinity();
        for (std::size_t i = 2; i < pit_parts().size(); ++i) {
            const airframe::ModelPart& p = pit_parts()[i];
            if (p.occludes) hit = std::min(hit, ray_distance(p.mesh, eye, {c.d[0], c.d[1], c.d[2]}, 1e-4f));
        }
        if (c.blocked) EXPECT_LT(hit, 2.0f) << c.what << ": hit at " << hit;
        else EXPECT_EQ(hit, std::numeric_limits<float>::infinity()) << c.what << ": hit at " << hit;
    }
}

TEST(F22Pit, ControlsMoveWithTheirChannels) {
    std::vector<airframe::ModelPart> parts(pit_parts().begin() + 2, pit_parts().end());
    for (auto& p : parts)
        if (p.parent) *p.parent -= 2;
    const airframe::PoseInputs in;
    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"stick gimbal", "stick"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"rudder pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"throttle"}},
        {"gear", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear handle"}},
    };
    expect_channels_move_only(parts, in, cases);

    auto at = [&](auto set, std::size_t i, Vec3 p) {
        airframe::PoseInputs s = in;
        set(s);
        return airframe::mat_apply(airframe::part_poses(s, parts)[i], p);
    };
    const Vec3 pivot{0.345f, 0.427f, -5.74f}, top{0.345f, 0.627f, -5.74f};
    // Full roll leans the grip 0.1 rad about z through the boot's pivot; the boot stays.
    const Vec3 rolled = at([](airframe::PoseInputs& s) { s.roll_cmd = 1; }, 6, top);
    expect_near3(rolled, pivot + 0.2f * Vec3{std::sin(0.1f), std::cos(0.1f), 0}, 1e-5f, "grip at full roll");
    EXPECT_TRUE(is_identity(airframe::part_poses([&] {
                                airframe::PoseInputs s = in;
                                s.roll_cmd = 1;
                                return s;
                            }(), parts)[5]));
    // Full pitch tilts boot and grip together by 0.09 rad about x.
    const Vec3 pitched = at([](airframe::PoseInputs& s) { s.pitch_cmd = 1; }, 6, top);
    expect_near3(pitched, pivot + 0.2f * Vec3{0, std::cos(0.09f), std::sin(0.09f)}, 1e-5f, "grip at full pitch");
    // Idle stands the throttle 0.3 rad aft, full throttle 0.25 rad forward.
    for (auto [lever, angle] : {std::pair{0.0, 0.3f}, {1.0, -0.25f}}) {
        const Vec3 p = parts[7].pivot, head = p + Vec3{0, 0.3f, 0};
        expect_near3(at([lever](airframe::PoseInputs& s) { s.throttle_lever = lever; }, 7, head),
                     p + Vec3{0, 0.3f * std::cos(angle), 0.3f * std::sin(angle)}, 1e-5f, "throttle");
    }
    // The gear handle slides 28 mm each way along the panel face, down it with the gear.
    const Vec3 h = parts[8].pivot;
    const Vec3 down = at([](airframe::PoseInputs& s) { s.gear_down_cmd = true; }, 8, h);
    const Vec3 up = at([](airframe::PoseInputs& s) { s.gear_down_cmd = false; }, 8, h);
    expect_near3(down - up, -0.056f * pit::panel_frame.v, 1e-5f, "gear handle travel");
    // The pedals keep the kit's opposite swings.
    const Vec3 foot{0, -0.2f, 0};
    const float left = at([](airframe::PoseInputs& s) { s.yaw_cmd = 1; }, 9, parts[9].pivot + foot).z - parts[9].pivot.z;
    const float right = at([](airframe::PoseInputs& s) { s.yaw_cmd = 1; }, 10, parts[10].pivot + foot).z - parts[10].pivot.z;
    EXPECT_NEAR(left, -0.2f * std::sin(-0.16f), 1e-5f);
    EXPECT_NEAR(right, -left, 1e-6f);
}

TEST(F22Pit, ModelCarriesTheCockpitAndTheTypeItsEye) {
    const airframe::AircraftModel a = build(), b = build();
    const auto& parts = a.parts;
    const std::size_t tub = index_of(parts, "cockpit tub");
    ASSERT_EQ(parts.size(), tub + pit::part_count);
    const std::size_t stick = index_of(parts, "stick");
    ASSERT_TRUE(parts[stick].parent);
    EXPECT_EQ(*parts[stick].parent, tub + 5);
    // The bake darkens the tub's corners, and two builds agree to the bit.
    EXPECT_GT(same_builds_shaded_share(a, b), 0.0);
    const aircraft::Spec* spec = aircraft::find_spec("f22");
    ASSERT_TRUE(spec && spec->eye_point);
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*spec->eye_point)[i], pit::eye[i]);
}

}  // namespace aircraft_f22_pit_test
