// The supersonic airliner's flight deck: the fuselage section functions, the lining's strips
// and the openings they leave (checked against the view test by casting rays at the lining),
// the panel fittings, the crew seat, the parts the deck appends with their order, parents
// and drives, how the controls move, and the deck inside the built model.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "aircraft/concorde/pit.h"
#include "aircraft/types.h"
#include "airframe/poses.h"
#include "mesh_ray.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_concorde_pit_test {

using namespace vz;
using namespace vz::aircraft::concorde;
using airframe::Vec3;
using namespace vz::test;

namespace {

constexpr float pi = 3.14159265f;

const std::vector<airframe::ModelPart>& deck_parts() {
    static const std::vector<airframe::ModelPart> parts = own_parts_of(appended_after_two(&pit::build));
    return parts;
}

// Whether the ray meets the mesh; a little slack, so a ray through the edge two triangles share
// meets one of them.
bool ray_hit(const airframe::PartMesh& m, Vec3 o, Vec3 d) { return std::isfinite(vz::test::ray_distance(m, o, d, 0, 1e-5f)); }


bool is(const airframe::ModelVertex& v, airframe::Material m) { return v.mat.x == static_cast<float>(m); }

}  // namespace

TEST(ConcordePit, SectionFunctionsFollowTheTable) {
    struct Case {
        const char* what;
        float z, phi;
        Vec3 want;
    };
    const Case cases[] = {
        {"nose point ahead of the nose", -40, 1.0f, {0, -0.8f, -40}},
        {"tail-cone point beyond the tail", 30, -2.0f, {0, 1.05f, 30}},
        {"cabin crown", 0, pi / 2, {0, 1.66f, 0}},
        {"cabin side", -17, 0, {1.44f, 0, -17}},
        {"on the -24 breakpoint, keel", -24, -pi / 2, {0, -1.53f, -24}},
        {"halfway between -24 and -23, left side", -23.5f, pi, {-1.085f, -0.395f, -23.5f}},
    };
    for (const Case& c : cases) expect_near3(pit::section_point(c.z, c.phi, 0), c.want, 1e-5f, c.what);
    // The inset moves the point in along both half-axes.
    expect_near3(pit::section_point(-24, pi / 2, 0.045f), {0, -0.44f + 1.2f - 0.045f, -24}, 1e-5f, "inset crown");

    EXPECT_FLOAT_EQ(pit::angle_at_height(-24, 5), pi / 2);
    EXPECT_FLOAT_EQ(pit::angle_at_height(-24, -5), -pi / 2);
    EXPECT_NEAR(pit::angle_at_height(-24, -0.73f), std::asin((-0.73f + 0.44f) / (1.09f - 0.045f)), 1e-6f);
    for (float z = -25.3f; z < -20.8f; z += 0.37f) {
        EXPECT_NEAR(pit::floor_angle_right(z) + pit::floor_angle_left(z), pi, 1e-6f);
        for (float y : {-0.73f, -0.2f, 0.4f})
            EXPECT_NEAR(pit::section_point(z, pit::angle_at_height(z, y), 0.045f).y, y, 2e-5f) << z << " " << y;
    }
}

TEST(ConcordePit, LiningStripRunsFromItsFirstToItsLastStationBetweenItsBounds) {
    airframe::PartMesh m;
    pit::lining_strip(m, -23.45f, -23.02f, &pit::floor_angle_right, &pit::side_window_low_right, 4, 6);
    ASSERT_EQ(m.vertices.size(), 5u * 7u);
    EXPECT_EQ(m.indices.size(), 4u * 6u * 6u);
    const auto& first = m.vertices.front();
    const auto& last = m.vertices.back();
    EXPECT_EQ(first.uv.x, -23.45f);
    EXPECT_NEAR(last.uv.x, -23.02f, 1e-6f);
    EXPECT_EQ(first.pos, pit::section_point(-23.45f, pit::floor_angle_right(-23.45f), 0.045f));
    EXPECT_NEAR(last.uv.y, 0.3927f, 1e-6f);
    EXPECT_NEAR(first.pos.y, pit::lining_edge_y, 1e-5f);

    // Bounds that agree give a line of points, still a whole grid.
    airframe::PartMesh line;
    pit::lining_strip(line, -22.5f, -20.9f, &pit::windscreen_edge_right, &pit::windscreen_edge_right, 3, 5);
    EXPECT_EQ(line.vertices.size(), 4u * 6u);
    for (const auto& v : line.vertices) EXPECT_EQ(v.uv.y, 0.7853982f);
}

TEST(ConcordePit, LiningLeavesOpenWhatTheViewTestCallsOpen) {
    const airframe::PartMesh& lining = deck_parts()[0].mesh;
    const Vec3 eye{pit::eye[0], pit::eye[1], pit::eye[2]};
    // Directions over the sphere every 4 degrees. Within two steps of where the view test
    // changes the ray grazes an opening: the test reads the opening's angle on the skin and
    // the lining's strips end at it 45 mm further in, so the two differ there.
    constexpr int rows = 41, cols = 90;
    auto dir = [](int i, int j) {
        const float e = (-80 + 4 * static_cast<float>(i)) * pi / 180, a = (-180 + 4 * static_cast<float>(j)) * pi / 180;
        return Vec3{std::cos(e) * std::sin(a), std::sin(e), -std::cos(e) * std::cos(a)};
    };
    std::vector<std::vector<bool>> blocked(rows, std::vector<bool>(cols));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const Vec3 d = dir(i, j);
            blocked[i][j] = pit::view_blocked(pit::eye, {d.x, d.y, d.z});
        }
    int open = 0, closed = 0;
    auto near_edge = [&](int i, int j) {
        for (int di = -2; di <= 2; ++di)
            for (int dj = -2; dj <= 2; ++dj)
                if (blocked[std::clamp(i + di, 0, rows - 1)][(j + dj + cols) % cols] != blocked[i][j]) return true;
        return false;
    };
    // Strips of different widths meet at a station with cracks under a millimetre: a ray
    // counts as meeting the lining when it or a neighbour 0.2 degrees up or down does.
    auto meets_lining = [&](Vec3 d) {
        const Vec3 side = airframe::normalized(airframe::cross(d, {0, 1, 0.001f}));
        const Vec3 up = airframe::cross(side, d);
        for (float k : {0.0f, 0.0035f, -0.0035f})
            if (ray_hit(lining, eye, airframe::normalized(d + k * up))) return true;
        return false;
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const bool b = blocked[i][j];
            if (near_edge(i, j)) continue;
            const Vec3 d = dir(i, j);
            // The aft bulkhead's top corners are cut by its rows' chords; rays out through the
            // deck's aft end are the bulkhead's, not the lining strips'.
            if (d.z > 0) {
                const Vec3 p = eye + ((-20.9f - eye.z) / d.z) * d;
                const pit::Section s = pit::section_at(-20.9f);
                const float reach = p.y < s.y_breadth ? s.y_breadth - s.y_keel : s.y_crown - s.y_breadth;
                const float u = p.x / (s.half_breadth - 0.045f), v = (p.y - s.y_breadth) / (reach - 0.045f);
                if (u * u + v * v < 1 && p.y > pit::floor_y) continue;
            }
            const bool hit = meets_lining(d);
            EXPECT_EQ(hit, b) << "elevation " << -80 + 4 * i << ", azimuth " << -180 + 4 * j;
            (b ? closed : open)++;
        }
    // The windscreen and the side windows leave a fair share of the sphere open.
    EXPECT_GT(open, 40);
    EXPECT_GT(closed, 1000);
}

TEST(ConcordePit, FittingsKeepTheirMeasures) {
    const pit::PanelFrame flat{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    {
        airframe::PartMesh m;
        pit::screwed_plate(m, flat, 0, 0, 0.2f, 0.1f, 5);
        float hi_x = -1, hi_y = -1, top = -1;
        std::set<std::pair<bool, bool>> corners;
        for (const auto& v : m.vertices) {
            if (is(v, airframe::M_PLASTIC)) hi_x = std::max(hi_x, v.pos.x), hi_y = std::max(hi_y, v.pos.y), top = std::max(top, v.pos.z);
            // The domes' apexes, 0.96 mm over their bases on the plate.
            if (is(v, airframe::M_SCREW) && v.pos.z > 0.00535f) {
                EXPECT_NEAR(std::fabs(v.pos.x - 0.1f), 0.0938f, 1e-6f);
                EXPECT_NEAR(std::fabs(v.pos.y - 0.05f), 0.0438f, 1e-6f);
                corners.insert({v.pos.x > 0.1f, v.pos.y > 0.05f});
            }
        }
        EXPECT_NEAR(hi_x - 0.1f, 0.0993f, 1e-6f);
        EXPECT_NEAR(hi_y - 0.05f, 0.0493f, 1e-6f);
        EXPECT_NEAR(top, 0.0043f, 1e-6f);
        EXPECT_EQ(corners.size(), 4u);
    }
    // Faces of 3 cm or less are the small style: square plate, no screws, 18 segments.
    for (auto [r, screws, rim] : {std::tuple{0.03f, false, 19u}, {0.031f, true, 33u}}) {
        airframe::PartMesh m;
        pit::round_gauge(m, flat, 0, 0, r, 4, 1);
        std::size_t face = 0, screw = 0;
        for (const auto& v : m.vertices) face += is(v, airframe::M_GAUGE), screw += is(v, airframe::M_SCREW);
        EXPECT_EQ(face, rim + 1) << r;
        EXPECT_EQ(screw > 0, screws) << r;
        for (const auto& v : m.vertices)
            if (is(v, airframe::M_GAUGE)) {
                EXPECT_EQ(v.mat.w, 4.0f);
            }
    }
    // Each lever leans up when the hash of its place in the row is above 0.4, else down.
    airframe::PartMesh a;
    pit::switch_row(a, flat, 0, 0.2f, 0.05f, 10, 331);
    int up = 0, down = 0;
    for (int i = 0; i < 10; ++i) {
        const bool lever_up = aircraft::fighter_pit::hash(static_cast<float>(i) * 1.7f + 331) > 0.4f;
        (lever_up ? up : down)++;
        const float x = (static_cast<float>(i) + 0.5f) * 0.02f;
        int seen = 0;
        for (const auto& v : a.vertices)
            if (is(v, airframe::M_STEEL) && v.pos.z > 0.015f && std::fabs(v.pos.x - x) < 0.005f) {
                EXPECT_EQ(v.pos.y > 0.05f, lever_up) << i;
                ++seen;
            }
        EXPECT_GT(seen, 0) << i;
    }
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);

    // A knob panel of one item: one knob in each knob row, centred between the margins.
    airframe::PartMesh k;
    pit::knob_panel(k, flat, 0, 0.1f, 1, 9, "PUMPS");
    std::set<int> rows_seen;  // in tenths of a millimetre
    for (const auto& v : k.vertices)
        if (is(v, airframe::M_PLASTIC) && v.col.x == 0.013f && std::fabs(v.pos.z - 0.0163f) < 1e-6f) {
            EXPECT_NEAR(v.pos.x, 0.05f, 1e-6f);
            rows_seen.insert(static_cast<int>(std::lround(v.pos.y * 1e4f)));
        }
    EXPECT_EQ(rows_seen, (std::set<int>{-1102, -157}));
}

TEST(ConcordePit, CrewSeatTakesItsArmrestsAndTurns) {
    struct Case {
        float armrests, lo_x, hi_x;
    };
    // The pan is 0.24 wide either side; an armrest reaches out to 0.298.
    const Case cases[] = {{0, -0.298f, 0.298f}, {-1, -0.298f, 0.24f}, {1, -0.24f, 0.298f}, {0.5f, -0.24f, 0.24f}};
    for (const Case& c : cases) {
        airframe::PartMesh m;
        pit::crew_seat(m, {0, 0, 0}, 0, c.armrests);
        float lo = 1, hi = -1;
        for (const auto& v : m.vertices) lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
        EXPECT_NEAR(lo, c.lo_x, 1e-5f) << c.armrests;
        EXPECT_NEAR(hi, c.hi_x, 1e-5f) << c.armrests;
    }
    // Turned by -pi/2 the seat faces +x: the buckle, 10 cm ahead of the seat's centre, moves
    // to +x; appended after other geometry its indices stay its own.
    airframe::PartMesh m;
    pit::crew_seat(m, {0, 0, 0}, 0, 0);
    const std::size_t before = m.vertices.size();
    pit::crew_seat(m, {0.3f, pit::floor_y, -21.62f}, -1.5707964f, 0);
    ASSERT_EQ(m.vertices.size(), 2 * before);
    for (std::size_t i = m.indices.size() / 2; i < m.indices.size(); ++i) ASSERT_GE(m.indices[i], before);
    Vec3 sum{};
    int n = 0;
    for (std::size_t i = before; i < m.vertices.size(); ++i)
        if (is(m.vertices[i], airframe::M_STEEL) && m.vertices[i].mat.w == 1) sum = sum + m.vertices[i].pos, ++n;
    ASSERT_GT(n, 0);
    expect_near3(sum / static_cast<float>(n), {0.4f, pit::floor_y + 0.48f, -21.62f}, 1e-4f, "buckle");
}

TEST(ConcordePit, AppendsItsPartsInOrderWithTheirDrives) {
    const auto& parts = deck_parts();
    ASSERT_EQ(parts.size(), pit::part_count);
    const char* statics[] = {"flight deck lining", "instrument panel", "pedestal", "overhead panel", "engineer's panel", "crew seats"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(parts[i].name, statics[i]);
        EXPECT_TRUE(std::holds_alternative<airframe::Fixed>(parts[i].motion)) << statics[i];
    }
    struct Moving {
        const char* name;
        Vec3 pivot, axis;
        std::uint8_t channel;
        float gain, offset;
        std::optional<std::size_t> parent;
    };
    const Vec3 x{1, 0, 0}, hub{0, 0.24253564f, 0.97014254f};
    const Moving moving[] = {
        {"thrust lever", {-0.066f, -0.3f, -23.55f}, x, 16, -0.55f, 0.28f, {}},
        {"thrust lever", {-0.022f, -0.3f, -23.55f}, x, 16, -0.55f, 0.28f, {}},
        {"thrust lever", {0.022f, -0.3f, -23.55f}, x, 16, -0.55f, 0.28f, {}},
        {"thrust lever", {0.066f, -0.3f, -23.55f}, x, 16, -0.55f, 0.28f, {}},
        {"control column", {-0.42f, -0.6999999f, -23.789999f}, x, 3, 0.09f, 0, {}},
        {"yoke", {-0.42f, 0.025f, -23.635f}, hub, 4, -0.8f, 0, 10},
        {"rudder pedal", {-0.52f, -0.27999994f, -24.189999f}, x, 5, -0.18f, 0, {}},
        {"rudder pedal", {-0.32f, -0.27999994f, -24.189999f}, x, 5, 0.18f, 0, {}},
        {"control column", {0.42f, -0.6999999f, -23.789999f}, x, 3, 0.09f, 0, {}},
        {"yoke", {0.42f, 0.025f, -23.635f}, hub, 4, -0.8f, 0, 14},
        {"rudder pedal", {0.32f, -0.27999994f, -24.189999f}, x, 5, -0.18f, 0, {}},
        {"rudder pedal", {0.52f, -0.27999994f, -24.189999f}, x, 5, 0.18f, 0, {}},
        {"gear lever", pit::main_panel_frame.point(0.172f, 0.105f), x, 10, 0, 0, {}},
        {"nose lever", pit::main_panel_frame.point(0.172f, -0.055f) - 0.075f * pit::main_panel_frame.normal(), x, 7, 0.8f, -0.4f, {}},
        {"tiller", {-0.84000003f, -0.119999945f, -23.529999f}, {0, 1, 0}, 14, -1.8f, 0, {}},
    };
    for (std::size_t k = 0; k < std::size(moving); ++k) {
        const auto& p = parts[6 + k];
        const Moving& w = moving[k];
        EXPECT_EQ(p.name, w.name) << k;
        expect_near3(p.pivot, w.pivot, 1e-5f, w.name);
        expect_near3(p.axis, w.axis, 1e-6f, w.name);
        EXPECT_EQ(p.parent, w.parent) << w.name;
        const auto* d = std::get_if<airframe::Driven>(&p.motion);
        ASSERT_TRUE(d) << w.name;
        EXPECT_EQ(d->swing.channel, w.channel) << w.name;
        EXPECT_EQ(d->swing.gain, w.gain) << w.name;
        EXPECT_EQ(d->swing.offset, w.offset) << w.name;
        EXPECT_EQ(d->swing2.gain, 0) << w.name;
    }
    // Only the gear lever slides: 28 mm per unit of the selector along the panel's face,
    // down the slot when the gear is selected down.
    const auto& gear = std::get<airframe::Driven>(parts[18].motion);
    EXPECT_EQ(gear.slide.channel, 11);
    EXPECT_EQ(gear.slide.gain, -0.028f);
    expect_near3(gear.slide_axis, pit::main_panel_frame.v, 0, "slide");

    for (const auto& p : parts) {
        EXPECT_EQ(p.zone, 4) << p.name;
        EXPECT_TRUE(p.occludes) << p.name;
        EXPECT_FALSE(p.apart) << p.name;
        EXPECT_FALSE(p.mesh.indices.empty()) << p.name;
        for (std::uint32_t i : p.mesh.indices) ASSERT_LT(i, p.mesh.vertices.size()) << p.name;
        for (const auto& v : p.mesh.vertices) ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x + v.nrm.y + v.nrm.z)) << p.name;
    }
    // Two builds agree to the bit: every variation comes from the hash of fixed seeds.
    std::vector<airframe::ModelPart> again;
    pit::build(again);
    ASSERT_EQ(again.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        ASSERT_EQ(again[i].mesh.vertices.size(), parts[i].mesh.vertices.size()) << parts[i].name;
        EXPECT_EQ(again[i].mesh.indices, parts[i].mesh.indices) << parts[i].name;
        for (std::size_t v = 0; v < parts[i].mesh.vertices.size(); ++v)
            ASSERT_EQ(again[i].mesh.vertices[v].pos, parts[i].mesh.vertices[v].pos) << parts[i].name;
    }
}

TEST(ConcordePit, PanelsPrintTheirTitlesLegendsKeysAndCards) {
    const auto& parts = deck_parts();
    auto one = [&](const char* name) { return std::span<const airframe::ModelPart>(&named(parts, name), 1); };
    // Both pilots' groups, the engine columns and rows, the selectors' marks.
    const LegendCount panel[] = {
        {0, "RA", 2},  {0, "TAT", 2}, {0, "CAPT", 1}, {0, "F/O", 1},  {0, "N2", 1},   {0, "EGT", 1},  {0, "FF", 1},
        {0, "NOZ", 1}, {0, "1", 1},   {0, "4", 1},    {0, "FUEL", 1}, {0, "GEAR", 1}, {0, "UP", 2},   {0, "DN", 2},
        {0, "NOSE", 1}, {0, "5", 1},  {0, "ENG START", 1},
    };
    expect_legend_counts(one("instrument panel"), panel, "instrument panel");
    const LegendCount pedestal[] = {
        {0, "INS", 2},   {0, "MAX", 1}, {0, "IDLE", 1}, {0, "VHF L", 1}, {0, "VHF R", 1}, {0, "ADF", 1}, {0, "XPDR", 1},
        {0, "INTERPHONE", 2}, {8, "1", 2}, {8, "CLR", 2}, {8, "ENT", 2}, {9, "PULL", 2},
    };
    expect_legend_counts(one("pedestal"), pedestal, "pedestal");
    const LegendCount overhead[] = {
        {0, "LANDING", 1}, {0, "ANTI-ICE", 1}, {0, "WIPER", 1}, {0, "FUEL", 1},        {0, "ENG", 1},
        {0, "HYD", 1},     {0, "ELEC", 1},     {0, "APU", 1},   {0, "PACKS", 1},       {0, "EMER LIGHTS", 1},
        {0, "IGN", 1},     {0, "WINDOW HEAT", 1}, {0, "FLOOD", 1}, {0, "PANEL", 1},    {0, "DOME", 1},
    };
    expect_legend_counts(one("overhead panel"), overhead, "overhead panel");
    const LegendCount engineer[] = {
        {0, "ELEC", 1},    {0, "HYD", 1},      {0, "BLEED", 1}, {0, "PACKS", 1},  {0, "OIL T", 1},     {0, "OIL P", 1},
        {0, "N1", 1},      {0, "FUEL", 1},     {0, "CAB ALT", 1}, {0, "RATE", 1}, {0, "PUMPS", 1},     {0, "X FEED", 1},
        {0, "TRIM AIR", 1}, {0, "ENG START", 1}, {0, "GEN CONT", 1}, {0, "ANTI-ICE", 1}, {0, "TEST", 1}, {7, "", 1},
    };
    expect_legend_counts(one("engineer's panel"), engineer, "engineer's panel");
    const LegendCount lining[] = {{9, "LOCK OVRD", 1}};
    expect_legend_counts(one("flight deck lining"), lining, "flight deck lining");
    // Each switch and knob of the system panels has its small made-up label, and each breaker
    // row its strip: the overhead's 15 groups of three rows of four switches; the engineer's
    // 4 x 16 + 27 + 3 x 30 + 30 switches, the two knob panels' 2 x 13 + 2 x 9 and 2 x 10 + 2 x 7
    // switches and knobs, and 11 strips.
    EXPECT_EQ(legend_quads(one("overhead panel"))[legend_code(0)], 15 * 3 * 4);
    EXPECT_EQ(legend_quads(one("engineer's panel"))[legend_code(0)], 64 + 27 + 90 + 30 + 44 + 34 + 11);
}

TEST(ConcordePit, PiecesMeetWhereTheirNeighboursAre) {
    const auto& parts = deck_parts();
    // The carpet runs 2 cm into the lining at every station, on both sides.
    const auto& lining = parts[0].mesh.vertices;
    std::size_t carpet = 0;
    while (carpet < lining.size() && lining[carpet].mat.y != static_cast<float>(airframe::P_CARPET)) ++carpet;
    ASSERT_LE(carpet + 9 * 31, lining.size());
    for (std::size_t edge : {carpet, carpet + 8 * 31})
        for (std::size_t j = 0; j < 31; ++j) {
            const Vec3 p = lining[edge + j].pos;
            const float w = pit::section_point(p.z, pit::angle_at_height(p.z, pit::floor_y), 0.045f).x;
            EXPECT_NEAR(std::fabs(p.x), w + 0.02f, 1e-5f) << p.z;
            EXPECT_EQ(p.y, pit::floor_y);
        }
    // The console tops reach 1 cm beyond the lining; the quadrant's slots lie under the levers.
    float console_out = 0;
    std::vector<float> slot_x;
    for (const auto& v : parts[2].mesh.vertices) {
        if (v.mat.y == static_cast<float>(airframe::P_PIT) && v.pos.y == -0.119999945f && std::fabs(v.pos.x) > 0.95f) {
            const float w = pit::section_point(v.pos.z, pit::angle_at_height(v.pos.z, v.pos.y), 0.045f).x;
            console_out = std::max(console_out, std::fabs(std::fabs(v.pos.x) - (w + 0.01f)));
        }
        if (is(v, airframe::M_BLACK)) slot_x.push_back(v.pos.x);
    }
    EXPECT_LT(console_out, 1e-5f);
    std::set<std::size_t> levers_over_slots;
    for (float s : slot_x) {
        bool under = false;
        for (std::size_t k = 0; k < 4; ++k)
            if (std::fabs(s - parts[6 + k].pivot.x) <= 0.0045f + 1e-6f) under = true, levers_over_slots.insert(k);
        EXPECT_TRUE(under) << "a slot at x = " << s << " under no lever";
    }
    EXPECT_EQ(levers_over_slots.size(), 4u);
    // The glareshield's rear edge rises just above the panel's top edge at the centre.
    float rear = 0;
    for (const auto& v : parts[1].mesh.vertices)
        if (v.mat.y == static_cast<float>(airframe::P_PIT) && std::fabs(v.pos.x) < 1e-6f && v.pos.z == -24.055f) rear = v.pos.y;
    EXPECT_NEAR(rear, 0.458f, 1e-6f);
    EXPECT_GT(rear, pit::main_panel_frame.point(0, 0.3f).y);
}

TEST(ConcordePit, ControlsMoveWithTheirChannels) {
    const std::vector<airframe::ModelPart> parts = deck_parts();
    airframe::PoseInputs in;
    in.flap_detents = 4;
    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"control column", "yoke"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"yoke"}},
        {"yaw on the ground", [](airframe::PoseInputs& p) { p.yaw_cmd = 1, p.steer_gain = 1, p.gear = 1; }, {"rudder pedal", "tiller"}},
        {"yaw in the air", [](airframe::PoseInputs& p) { p.yaw_cmd = 1, p.steer_gain = 1; }, {"rudder pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"thrust lever"}},
        {"gear down", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear lever"}},
        {"nose down", [](airframe::PoseInputs& p) { p.flap_notch = 3; }, {"nose lever"}},
    };
    expect_channels_move_only(parts, in, cases);

    const auto rest = airframe::part_poses(in, parts);
    // At rest the thrust levers stand 0.28 rad aft of their built pose and all four agree.
    const Vec3 lever = parts[6].pivot, head = lever + Vec3{0, 0.3f, 0};
    expect_near3(airframe::mat_apply(rest[6], head), lever + Vec3{0, 0.3f * std::cos(0.28f), 0.3f * std::sin(0.28f)}, 1e-5f, "idle");
    for (std::size_t k = 7; k < 10; ++k) {
        const Vec3 o{parts[k].pivot.x - lever.x, 0, 0};
        expect_near3(airframe::mat_apply(rest[k], head + o), airframe::mat_apply(rest[6], head) + o, 1e-5f, "levers together");
    }
    // The gear lever's knob ends beside the slot's marks: b = 0.133 up and 0.077 down.
    const pit::PanelFrame& f = pit::main_panel_frame;
    airframe::PoseInputs down = in;
    down.gear_down_cmd = true;
    const Vec3 g = parts[18].pivot;
    expect_near3(airframe::mat_apply(rest[18], g), f.point(0.172f, 0.133f), 1e-5f, "gear up");
    expect_near3(airframe::mat_apply(airframe::part_poses(down, parts)[18], g), f.point(0.172f, 0.077f), 1e-5f, "gear down");
    // The nose lever's knob, 0.118 out from its pivot, stands at the "UP" mark for 0 and at
    // "DN" for the last detent.
    const Vec3 knob = parts[19].pivot + 0.118f * f.normal();
    airframe::PoseInputs dn = in;
    dn.flap_notch = 3;
    const Vec3 at_up = airframe::mat_apply(rest[19], knob), at_dn = airframe::mat_apply(airframe::part_poses(dn, parts)[19], knob);
    const auto b_of = [&](Vec3 p) { return airframe::dot(p - f.origin, f.v); };
    EXPECT_NEAR(b_of(at_up), -0.01f, 2e-3f);
    EXPECT_NEAR(b_of(at_dn), -0.1f, 2e-3f);
    // One side's pedals swing in opposite senses; the yoke's roll axis pitches with its column.
    airframe::PoseInputs yaw = in, pitch = in;
    yaw.yaw_cmd = 1;
    pitch.pitch_cmd = 1;
    const auto my = airframe::part_poses(yaw, parts);
    const Vec3 foot{0, -0.24f, 0};
    const float left = airframe::mat_apply(my[12], parts[12].pivot + foot).z - parts[12].pivot.z;
    EXPECT_NEAR(left, -0.24f * std::sin(-0.18f), 1e-5f);
    EXPECT_NEAR(airframe::mat_apply(my[13], parts[13].pivot + foot).z - parts[13].pivot.z, -left, 1e-6f);
    const auto mp = airframe::part_poses(pitch, parts);
    const Vec3 y = parts[11].pivot;
    const Vec3 axis_moved = airframe::mat_apply(mp[11], y + parts[11].axis) - airframe::mat_apply(mp[11], y);
    const Vec3 col = parts[10].pivot;
    const Vec3 want = airframe::mat_apply(mp[10], col + parts[11].axis) - airframe::mat_apply(mp[10], col);
    expect_near3(axis_moved, want, 1e-5f, "yoke axis on the pitched column");
    EXPECT_GT(airframe::length(axis_moved - parts[11].axis), 0.05f);
}

TEST(ConcordePit, ModelCarriesTheDeckBakedAndTheTypeItsEye) {
    const airframe::AircraftModel model = build();
    const auto& parts = model.parts;
    const std::size_t first = index_of(parts, "flight deck lining");
    ASSERT_LT(first + pit::part_count, parts.size() + 1);
    EXPECT_EQ(parts[first + 6].name, "thrust lever");
    for (std::size_t i = first; i < first + pit::part_count; ++i)
        if (parts[i].name == "yoke") {
            ASSERT_TRUE(parts[i].parent);
            EXPECT_EQ(parts[*parts[i].parent].name, "control column");
        }
    // The bake darkens the deck's corners under the nose skin.
    std::size_t shaded = 0, total = 0;
    for (std::size_t i = first; i < first + 6; ++i)
        for (const auto& v : parts[i].mesh.vertices) shaded += v.col.w < 0.9f, ++total;
    EXPECT_GT(shaded, total / 20);
    EXPECT_LT(shaded, total);
    const aircraft::Spec* spec = aircraft::find_spec("concorde");
    ASSERT_TRUE(spec && spec->eye_point);
    EXPECT_EQ((*spec->eye_point)[0], -0.42f);
    EXPECT_EQ((*spec->eye_point)[2], -23.15f);
    EXPECT_EQ(spec->view_blocked, &pit::view_blocked);
}

}  // namespace aircraft_concorde_pit_test
