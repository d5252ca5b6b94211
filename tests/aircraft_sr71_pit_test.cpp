// The reconnaissance jet's tandem cockpit: the section functions its walls and glareshield
// are placed by, the parts it appends and how its controls move, the seats kept under the
// canopy, the panels' screens and dials, and the view-blocked test agreeing with the
// geometry seen from the pilot's eye; and the wiring into the model and the type.
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "aircraft/types.h"
#include "airframe/poses.h"
#include "mesh_ray.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_sr71_pit_test {

using namespace vz;
using namespace vz::aircraft::sr71;
using airframe::Vec3;
using namespace vz::test;

namespace {

constexpr std::size_t before = 2;

// The cockpit built into a list that already holds two parts, so parent indices must count
// them; the copy handed out has them removed and its parents shifted back.
const std::vector<airframe::ModelPart>& pit_parts() {
    static const std::vector<airframe::ModelPart> parts = appended_after_two(&pit::build);
    return parts;
}
std::vector<airframe::ModelPart> own_parts() { return own_parts_of(pit_parts()); }

bool is(const airframe::ModelVertex& v, airframe::Material m) { return v.mat.x == static_cast<float>(m); }

}  // namespace

TEST(Sr71PitSections, TablesAreReadByStationWithTheirEndsHeld) {
    const pit::BodySection row12 = pit::body_section(-15.3f);
    EXPECT_EQ(row12.station, 12.0f);
    EXPECT_EQ(row12.chine_half_span, 0.88f);
    EXPECT_EQ(row12.y_crown, 0.6f);
    EXPECT_EQ(row12.y_chine, -0.1f);
    EXPECT_EQ(row12.y_keel, -0.63f);
    EXPECT_EQ(row12.half_breadth, 0.58f);
    EXPECT_EQ(pit::body_section(-25).station, 16.7f);
    EXPECT_EQ(pit::body_section(-25).chine_half_span, 0.0f);
    EXPECT_EQ(pit::body_section(20).station, -14.74f);
    EXPECT_EQ(pit::body_section(20).half_breadth, 0.02f);
    // Halfway between the stations 12 and 11 every column is the mean.
    const pit::BodySection mid = pit::body_section(-14.8f);
    EXPECT_NEAR(mid.station, 11.5f, 1e-5f);
    EXPECT_NEAR(mid.chine_half_span, 0.93f, 1e-5f);
    EXPECT_NEAR(mid.y_keel, -0.66f, 1e-5f);
    // The canopy at the aft wall, and held beyond its ends.
    EXPECT_NEAR(pit::canopy_at(-12.34f).rail_half_width, 0.388f, 1e-4f);
    EXPECT_NEAR(pit::canopy_at(-12.34f).apex_height, 1.052f, 1e-4f);
    EXPECT_EQ(pit::canopy_at(-16).rail_half_width, 0.2f);
    EXPECT_EQ(pit::canopy_at(-16).apex_height, 0.6f);
    EXPECT_EQ(pit::canopy_at(-11).rail_half_width, 0.22f);
    EXPECT_EQ(pit::canopy_at(-11).apex_height, 0.86f);
}

TEST(Sr71PitSections, SillAndCanopyFollowTheSkin) {
    // At the aft wall: the cube root of 0.4248582, less the chine's 0.1 and the sill's 0.02.
    EXPECT_NEAR(pit::sill_height(-12.34f), std::cbrt(0.4248582f) - 0.12f, 1e-5f);
    for (float z = -15.6f; z <= -12.4f; z += 0.2f) {
        const pit::CanopyStation c = pit::canopy_at(z);
        EXPECT_NEAR(pit::sill_height(z), pit::upper_surface(z, c.rail_half_width) - 0.02f, 1e-6f) << z;
        EXPECT_NEAR(pit::canopy_height(z, 0), c.apex_height - 0.006f, 1e-5f) << z;
        EXPECT_NEAR(pit::canopy_height(z, c.rail_half_width), pit::sill_height(z) - 0.006f, 1e-6f) << z;
        EXPECT_EQ(pit::canopy_height(z, -2 * c.rail_half_width), pit::canopy_height(z, c.rail_half_width)) << z;
        // Halfway out the canopy stands on its quarter circle's chord at 60 degrees.
        const float sill = pit::sill_height(z);
        EXPECT_NEAR(pit::canopy_height(z, 0.5f * c.rail_half_width), sill + (c.apex_height - sill) * 0.8660254f - 0.006f, 1e-5f) << z;
    }
    // The skin rises from the chines to the crown.
    const pit::BodySection s = pit::body_section(-14.3f);
    EXPECT_EQ(pit::upper_offset(s, s.chine_half_span), 0.0f);
    // The chine wedge adds a little at the centre line (the sum of cubes).
    EXPECT_NEAR(pit::upper_offset(s, 0), s.y_crown - s.y_chine, 0.005f);
    EXPECT_GT(pit::upper_offset(s, 0), s.y_crown - s.y_chine);
    EXPECT_GT(pit::upper_offset(s, 0.3f), pit::upper_offset(s, 0.6f));
}

TEST(Sr71PitSections, HalfWidthsStayInsideTheSkinAndTheCanopy) {
    for (float z = -16.4f; z <= -11.8f; z += 0.1f) {
        const float sill = pit::sill_height(z), rail = pit::canopy_at(z).rail_half_width;
        const bool opening = -15.3f < z && z < -12.3f;
        for (float y = 0.01f; y < 1.2f; y += 0.05f) {
            const float w = pit::tub_half_width(z, y);
            EXPECT_LE(w, opening ? rail - 0.034f : 0.3f) << z << ", " << y;
            // Where the skin sets the width, the wall stands 35 mm inside it at the held height.
            const float held = std::min(y, sill - 0.04f);
            if (w < (opening ? rail - 0.034f : 0.3f) && w > 0 && held > -0.1f) {
                EXPECT_NEAR(pit::upper_surface(z, w + 0.035f), held, 2e-4f) << z << ", " << y;
            }
            const float inner = pit::inner_half_width(z, y);
            if (y <= sill) {
                EXPECT_EQ(inner, w) << z << ", " << y;
            } else if (y < pit::canopy_height(z, 0)) {
                EXPECT_NEAR(pit::canopy_height(z, inner + 0.015f), y, 2e-3f) << z << ", " << y;
            } else {
                EXPECT_EQ(inner, -0.015f) << z << ", " << y;
            }
        }
    }
}

TEST(Sr71Pit, AppendsItsPartsInOrder) {
    const auto& all = pit_parts();
    ASSERT_EQ(all.size(), before + pit::part_count);
    const std::vector<airframe::ModelPart> parts = own_parts();
    const char* names[] = {"cockpit tub", "instrument panel", "consoles", "ejection seat", "rear ejection seat", "stick gimbal", "stick",
                           "throttle", "throttle", "rudder pedal", "rudder pedal", "pedal box", "gear handle"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const airframe::ModelPart& p = parts[i];
        EXPECT_EQ(p.name, names[i]);
        EXPECT_EQ(p.zone, 4) << names[i];
        EXPECT_TRUE(p.occludes) << names[i];
        EXPECT_FALSE(p.apart) << names[i];
        EXPECT_FALSE(p.mesh.indices.empty()) << names[i];
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << names[i];
        for (const auto& v : p.mesh.vertices)
            ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x + v.nrm.y + v.nrm.z)) << names[i];
        const bool moves = i >= 5 && p.name != "pedal box";
        EXPECT_EQ(std::holds_alternative<airframe::Driven>(p.motion), moves) << names[i];
        EXPECT_EQ(p.parent.has_value(), p.name == "stick") << names[i];
    }
    // The stick's parent is the gimbal's index in the list the builder was given.
    EXPECT_EQ(*all[before + 6].parent, before + 5);

    // The kit's controls are moved to the front seat and keep their axes, slides and drives.
    std::vector<airframe::ModelPart> kit;
    aircraft::fa18::pit::flight_controls(kit);
    std::size_t k = 0;
    for (std::size_t i = 5; i + 1 < parts.size(); ++i, ++k) {
        if (kit[k].name == "gear handle") ++k;
        ASSERT_EQ(parts[i].name, kit[k].name);
        expect_near3(parts[i].pivot, kit[k].pivot + Vec3{0, -0.13f, -9.75f}, 1e-6f, parts[i].name + " pivot");
        EXPECT_EQ(parts[i].axis, kit[k].axis) << parts[i].name;
        expect_near3(parts[i].mesh.vertices[0].pos, kit[k].mesh.vertices[0].pos + Vec3{0, -0.13f, -9.75f}, 1e-6f, parts[i].name);
        EXPECT_EQ(parts[i].mesh.indices, kit[k].mesh.indices) << parts[i].name;
        if (const auto* d = std::get_if<airframe::Driven>(&kit[k].motion)) {
            const auto& m = std::get<airframe::Driven>(parts[i].motion);
            EXPECT_EQ(m.swing.channel, d->swing.channel) << parts[i].name;
            EXPECT_EQ(m.swing.gain, d->swing.gain) << parts[i].name;
            EXPECT_EQ(m.slide.channel, d->slide.channel) << parts[i].name;
            EXPECT_EQ(m.slide_axis, d->slide_axis) << parts[i].name;
        }
    }
}

TEST(Sr71Pit, ControlsMoveWithTheirChannels) {
    const std::vector<airframe::ModelPart> parts = own_parts();
    airframe::PoseInputs in;
    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"stick gimbal", "stick"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"rudder pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"throttle"}},
        {"gear", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear handle"}},
        {"gear travel alone", [](airframe::PoseInputs& p) { p.gear = 1; }, {}},
    };
    expect_channels_move_only(parts, in, cases);

    // The gear handle stands on its slot in the front panel and slides 28 mm down the face
    // when the gear is selected down, as far up it when up.
    const airframe::ModelPart& gear = parts.back();
    expect_near3(gear.pivot, {-0.292f, 0.4825556f, -14.98059f}, 1e-6f, "gear handle on its slot");
    airframe::PoseInputs down = in, up = in;
    down.gear_down_cmd = true;
    const std::size_t g = parts.size() - 1;
    const Vec3 at_down = airframe::mat_apply(airframe::part_poses(down, parts)[g], gear.pivot);
    const Vec3 at_up = airframe::mat_apply(airframe::part_poses(up, parts)[g], gear.pivot);
    expect_near3(at_down - gear.pivot, Vec3{0, 0.9659258f, -0.2588191f} * -0.028f, 1e-6f, "gear down");
    expect_near3(at_up - gear.pivot, Vec3{0, 0.9659258f, -0.2588191f} * 0.028f, 1e-6f, "gear up");
    // Its stem comes out of the face along the panel's normal.
    expect_near3(gear.mesh.vertices[0].pos, Vec3{-0.292f, 0.4799674f, -14.99025f}, 0.0046f, "stem's foot");
}

TEST(Sr71Pit, SeatsStayUnderTheCanopyOneSeatApart) {
    const std::vector<airframe::ModelPart> parts = own_parts();
    const auto& front = parts[3].mesh.vertices;
    const auto& rear = parts[4].mesh.vertices;
    ASSERT_EQ(front.size(), rear.size());
    std::size_t same = 0, clamped = 0;
    for (std::size_t i = 0; i < front.size(); ++i) {
        for (const auto* v : {&front[i], &rear[i]})
            ASSERT_LE(v->pos.y, pit::canopy_height(v->pos.z, v->pos.x) - 0.03f + 1e-6f) << "vertex " << i;
        EXPECT_EQ(rear[i].pos.x, front[i].pos.x);
        EXPECT_NEAR(rear[i].pos.z - front[i].pos.z, 1.35f, 1e-5f);
        if (std::fabs(rear[i].pos.y - front[i].pos.y) < 1e-6f) ++same;
        clamped += rear[i].pos.y == pit::canopy_height(rear[i].pos.z, rear[i].pos.x) - 0.03f;
    }
    // The rear canopy is lower over the headbox: the clamp cuts the rear seat, not all of it.
    EXPECT_GT(clamped, 0u);
    EXPECT_GT(same, front.size() / 2);
    // The pan centres over the stations the cockpit puts them at.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& v : front)
        if (v.mat.y == static_cast<float>(airframe::P_MESH) && v.pos.y < 0.2f) lo = std::min(lo, v.pos.z), hi = std::max(hi, v.pos.z);
    EXPECT_NEAR((lo + hi) / 2, -14.39f, 0.02f);
}

TEST(Sr71Pit, PanelsCarryTheirScreensDialsAndLamps) {
    const std::vector<airframe::ModelPart> parts = own_parts();
    std::set<int> screens, dials, lamps;
    std::size_t gauge_vertices = 0;
    for (const auto& v : parts[1].mesh.vertices) {
        if (is(v, airframe::M_DISPLAY)) screens.insert(static_cast<int>(v.mat.w));
        if (is(v, airframe::M_GAUGE)) dials.insert(static_cast<int>(std::lround(v.mat.w))), ++gauge_vertices;
        if (is(v, airframe::M_LAMP)) lamps.insert(static_cast<int>(v.mat.w));
    }
    // The rear seat's sensor view and map; the flight, engine, inlet and fuel dials of both.
    EXPECT_EQ(screens, (std::set<int>{41, 42}));
    EXPECT_EQ(dials, (std::set<int>{0, 1, 2, 4, 5, 14, 22, 23, 24, 25, 26, 27, 28, 29}));
    // 8 flight, 8 engine and 3 inlet gauges in front and 6 at the rear, 38 face vertices each.
    EXPECT_EQ(gauge_vertices, 25u * 38u);
    // Green gear lights follow the gear; red fire and amber caution lamps glow.
    EXPECT_EQ(lamps, (std::set<int>{6, 8}));

    // Every dial faces its seat: the front ones the pilot, the rear ones the rear crew member.
    const Vec3 pilot{pit::eye[0], pit::eye[1], pit::eye[2]}, rear_eye{0, 0.95f, -12.95f};
    for (const auto& v : parts[1].mesh.vertices)
        if (is(v, airframe::M_GAUGE)) {
            const Vec3 seat = v.pos.z < -14.5f ? pilot : rear_eye;
            ASSERT_GT(airframe::dot(v.nrm, airframe::normalized(seat - v.pos)), 0.7f) << v.pos.z;
        }
}

TEST(Sr71Pit, PanelsConsolesSeatsAndTubPrintTheirLegends) {
    const auto& parts = pit_parts();
    auto one = [&](const char* name) { return std::span<const airframe::ModelPart>(&named(parts, name), 1); };
    // "SPIKE" and "SAS" stand both as printed legends and on caption lights (style 2).
    const LegendCount panel[] = {
        {0, "RPM", 1},      {0, "TEMP", 1}, {0, "NOZ", 1},  {0, "FF", 1},       {0, "SPIKE", 1},     {2, "SPIKE", 1},
        {0, "L", 1},        {0, "R", 1},    {0, "CIT", 1},  {0, "LDG GEAR", 1}, {0, "AUTOPILOT", 1}, {0, "SAS", 1},
        {2, "SAS", 1},      {0, "VIEWSIGHT", 1},
    };
    expect_legend_counts(one("instrument panel"), panel, "instrument panel");
    const LegendCount consoles[] = {
        {0, "TEB", 1},    {0, "FUEL", 1},   {0, "OXY", 1},   {0, "UHF", 1},      {0, "LIGHTS", 1}, {0, "INS", 2},
        {0, "TACAN", 1},  {0, "DEF", 1},    {0, "IFF", 1},   {0, "SENSOR", 1},   {0, "ECM", 1},    {0, "MAP PROJ", 1},
        {0, "NAV", 1},    {0, "RADAR", 1},  {0, "OFF", 1},   {0, "MAX", 1},      {7, "", 2},
    };
    expect_legend_counts(one("consoles"), consoles, "consoles");
    const LegendCount seat[] = {{9, "EJECTION SEAT", 2}, {7, "UPPER", 1}};
    expect_legend_counts(one("ejection seat"), seat, "ejection seat");
    expect_legend_counts(one("rear ejection seat"), seat, "rear ejection seat");
    const LegendCount tub[] = {{9, "DANGER", 1}};
    expect_legend_counts(one("cockpit tub"), tub, "cockpit tub");
}

TEST(Sr71Pit, ConsolesStayOnTheirDecksWithTheThrottleGateUnderTheLevers) {
    const std::vector<airframe::ModelPart> parts = own_parts();
    float slot_lo = 1, slot_hi = -1, slot_z0 = 0, slot_z1 = -20;
    for (const auto& v : parts[2].mesh.vertices) {
        // Nothing stands outboard of the deck it is laid on.
        if (v.pos.y > 0.2849f) {
            ASSERT_LE(std::fabs(v.pos.x), pit::tub_half_width(v.pos.z, 0.285f) + 0.0041f) << v.pos.z;
        }
        if (is(v, airframe::M_BLACK) && v.col.x == 0.004f) {
            slot_lo = std::min(slot_lo, v.pos.x), slot_hi = std::max(slot_hi, v.pos.x);
            slot_z0 = std::min(slot_z0, v.pos.z), slot_z1 = std::max(slot_z1, v.pos.z);
        }
    }
    // One gate, on the pilot's left, its slots at the levers' x and round their pivots' z.
    EXPECT_NEAR(slot_lo, -0.356f, 1e-4f);
    EXPECT_NEAR(slot_hi, -0.314f, 1e-4f);
    const float lever_z = parts[7].pivot.z;
    EXPECT_LT(slot_z0, lever_z - 0.05f);
    EXPECT_GT(slot_z1, lever_z + 0.05f);
    EXPECT_GT(slot_z0, -14.67f);
    EXPECT_LT(slot_z1, -14.23f);
}

TEST(Sr71Pit, ViewBlockedTestAgreesWithTheAirframeSeenFromTheEye) {
    // What a view meets: the cockpit, or the opaque skin round it (the canopy's glass lets the
    // view through).
    std::vector<const airframe::PartMesh*> solid;
    const std::vector<airframe::ModelPart> parts = own_parts();
    for (const auto& p : parts) solid.push_back(&p.mesh);
    for (const auto& p : raw_parts_of("sr71"))
        if (p.name != "canopy") solid.push_back(&p.mesh);
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    struct View {
        const char* what;
        float az, el;
        bool cockpit;  // blocked by the cockpit itself, within arm's reach
    };
    const View views[] = {
        {"ahead, 20 deg up", 0, 20, false},        {"ahead, level", 0, 0, false},
        {"right, 10 deg up", 20, 10, false},       {"left, 5 deg up", -30, 5, false},
        {"abeam right, level", 90, 0, false},      {"ahead, 30 deg down", 0, -30, true},
        {"left, 50 deg down", -40, -50, true},     {"right, 50 deg down", 40, -50, true},
        {"straight aft, level", 180, 0, true},     {"aft, 10 deg up", 175, 10, true},
        {"abeam left, 60 deg down", -90, -60, true},
    };
    for (const View& v : views) {
        const auto d = look(v.az, v.el);
        const Vec3 dir{d[0], d[1], d[2]};
        float cockpit = std::numeric_limits<float>::infinity(), any = cockpit;
        for (std::size_t i = 0; i < solid.size(); ++i) {
            const float t = vz::test::ray_distance(*solid[i], eye, dir, 0.01f);
            any = std::min(any, t);
            if (i < parts.size()) cockpit = std::min(cockpit, t);
        }
        const bool blocked = pit::view_blocked(pit::eye, d);
        EXPECT_EQ(std::isfinite(any), blocked) << v.what << ": nearest " << any;
        if (v.cockpit) {
            EXPECT_LT(cockpit, 1.2f) << v.what;
        }
    }
}

TEST(Sr71Pit, ModelCarriesTheCockpitAndTheTypeItsEye) {
    const airframe::AircraftModel a = build(), b = build();
    const auto& parts = a.parts;
    const std::size_t tub = index_of(parts, "cockpit tub");
    EXPECT_EQ(parts[tub + 1].name, "instrument panel");
    EXPECT_EQ(index_of(parts, "gear handle") - tub, pit::part_count - 1);
    const std::size_t stick = index_of(parts, "stick");
    ASSERT_TRUE(parts[stick].parent);
    EXPECT_EQ(parts[*parts[stick].parent].name, "stick gimbal");
    // The bake darkens the tub's corners, and two builds agree to the bit.
    EXPECT_GT(same_builds_shaded_share(a, b), 0.0);
    const aircraft::Spec* spec = aircraft::find_spec("sr71");
    ASSERT_TRUE(spec && spec->eye_point);
    EXPECT_EQ(*spec->eye_point, (aircraft::F3{0, 0.95f, -14.3f}));
    EXPECT_EQ(spec->view_blocked, &pit::view_blocked);
}

}  // namespace aircraft_sr71_pit_test
