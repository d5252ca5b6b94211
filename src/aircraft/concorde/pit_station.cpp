// The flight engineer's station on the right wall (gauge blocks, system panels, the table
// with its lamp), the circuit-breaker panel on the left wall, and the three crew seats.
#include <cmath>

#include "aircraft/concorde/pit.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;
using fighter_pit::lathe;

namespace {

constexpr const Finish& panel_finish = fighter_pit::PLATE;
constexpr const Finish& breaker_knob = fighter_pit::BLACK_PLASTIC;
constexpr const Finish& breaker_band = fighter_pit::WHITE_PLASTIC;

constexpr Finish seat_shell{M_PLASTIC, 0, {0.1f, 0.095f, 0.09f}, 0};
constexpr Finish fleece{M_FABRIC, P_FLEECE, {0.36f, 0.34f, 0.31f}, 0};
constexpr Finish upholstery{M_FABRIC, P_SEAT, {0.05f, 0.05f, 0.055f}, 0};
constexpr Finish rail_steel{M_STEEL, 0, {0.3f, 0.3f, 0.31f}, 0};
constexpr Finish webbing{M_FABRIC, 0, {0.08f, 0.07f, 0.05f}, 0};

// The two frames mirror each other. u runs aft on the right wall and forward on the left, so that
// both normals point into the cabin, and v leans inboard as it rises. u and v are unit vectors at
// right angles, which an edit has to preserve.
const PanelFrame engineer_frame{{0.895f, 0.45f, -21.6f}, {0.16602059f, 0, 0.98612237f}, {-0.3996574f, 0.9141918f, 0.06728512f}};
const PanelFrame breaker_frame{{-0.905f, 0.45f, -21.55f}, {0.16602059f, 0, -0.98612237f}, {0.3996574f, 0.9141918f, 0.06728512f}};

void slab(PartMesh& m, const PanelFrame& f, float half_w, float half_h) {
    extruded_polygon(m, panel_finish, clockwise_rounded_rect(half_w, half_h, 0.015f), {}, f.origin, f.u, f.v, 0.03f);
}

// Covers the left wall's slab with 11 rows of 24 breakers and a thin label strip 26 mm above each
// row. Rows run from b = 0.385 down to -0.365 and columns from a = -0.46 to 0.46, inside the
// slab's half sizes of 0.44 and 0.5.
void breakers(PartMesh& m) {
    const PanelFrame& f = breaker_frame;
    slab(m, f, 0.5f, 0.44f);
    const Vec3 n = f.normal();
    for (int r = 0; r <= 10; ++r) {
        const float b = 0.385f - 0.075f * static_cast<float>(r);
        fighter_pit::legend_quad(m, fighter_pit::LABEL, f.point(0, b + 0.026f) + 0.0004f * n, f.u, f.v, 0.46f, 0.003f);
        for (int k = 0; k < 24; ++k) {
            const Vec3 p = f.point(-0.46f + 0.04f * static_cast<float>(k), b);
            // About one breaker in twenty-five stands popped, showing its white band.
            const bool popped = fighter_pit::hash(7.3f * static_cast<float>(k) + 31 * static_cast<float>(r)) > 0.96f;
            const float t = popped ? 0.014f : 0.007f;
            // The profile pairs a radius with a distance along the normal: a straight side up to
            // t, then a bevel and a flat end 2 mm higher. A breaker ends 9 mm from the slab, or 16
            // mm when popped.
            lathe(m, breaker_knob, p, n, {{0.0075f, 0}, {0.0075f, t}, {0.0055f, t + 0.002f}, {0, t + 0.002f}}, 6, true);
            if (popped) lathe(m, breaker_band, p, n, {{0.005f, 0}, {0.005f, 0.006f}}, 6, true);
        }
    }
}

}  // namespace

// Besides the engineer's panel this builds the table, the lamp and, in its last call, the breaker
// panel on the opposite wall. The panel's parts are placed in engineer_frame, but the table and
// the lamp use the model's axes and do not follow a change to that frame.
void build_engineer_panel(PartMesh& m) {
    const PanelFrame& f = engineer_frame;
    slab(m, f, 0.6f, 0.5f);
    switch_panel(m, f, -0.59f, 0.345f, -0.29999998f, 0.49f, 2, 8, 700, "ELEC");
    switch_panel(m, f, -0.29299998f, 0.345f, -0.0029999912f, 0.49f, 2, 8, 723, "HYD");
    switch_panel(m, f, 0.004000008f, 0.345f, 0.294f, 0.49f, 2, 8, 746, "BLEED");
    switch_panel(m, f, 0.301f, 0.345f, 0.59099996f, 0.49f, 2, 8, 769, "PACKS");

    // Legends lie on the face lifted 0.4 mm, 0.8 mm proud with their own lift.
    const PanelFrame printed = f.raised(0.0004f);
    const float engine_ids[3] = {23, 21, 22}, fuel_ids[3] = {26, 26, 24};
    constexpr std::string_view engine_rows[3] = {"OIL T", "OIL P", "N1"};
    // Each row holds four gauges for the engines, its legend, and five fuel gauges from a = -0.215
    // to 0.041. All gauges of one group in a row share an id, taken from the table by r, so the
    // ids and the legends must stay in the same order.
    for (int r = 0; r < 3; ++r) {
        const float b = 0.285f - 0.066f * static_cast<float>(r);
        for (float a : {-0.545f, -0.481f, -0.417f, -0.353f}) round_gauge(m, f, a, b, 0.025f, engine_ids[r], 0);
        fighter_pit::legend(m, printed, -0.305f, b, 0.0028f, engine_rows[r]);
        for (int k = 0; k < 5; ++k) round_gauge(m, f, -0.215f + 0.064f * static_cast<float>(k), b, 0.025f, fuel_ids[r], 0);
    }
    fighter_pit::legend(m, printed, -0.087f, 0.327f, 0.003f, "FUEL");

    round_gauge(m, f, 0.235f, 0.255f, 0.042f, 2, 760);
    round_gauge(m, f, 0.345f, 0.255f, 0.042f, 5, 761);
    fighter_pit::legend(m, printed, 0.235f, 0.309f, 0.0028f, "CAB ALT");
    fighter_pit::legend(m, printed, 0.345f, 0.309f, 0.0028f, "RATE");
    const float temps[3][2] = {{0.455f, 0.275f}, {0.53000003f, 0.24000001f}, {0.455f, 0.20500001f}};
    for (int i = 0; i < 3; ++i) round_gauge(m, f, temps[i][0], temps[i][1], 0.028f, 20, 762 + static_cast<float>(i));
    const float pressures[4] = {0.215f, 0.28100002f, 0.347f, 0.413f};
    for (int i = 0; i < 4; ++i) round_gauge(m, f, pressures[i], 0.15f, 0.026f, 21, 766 + static_cast<float>(i));

    knob_panel(m, f, -0.59f, -0.1f, 13, 770, "PUMPS");
    switch_panel(m, f, -0.095f, -0.13f, 0.205f, 0.075f, 3, 9, 771, "X FEED");
    knob_panel(m, f, 0.21f, 0.59f, 10, 772, "TRIM AIR");
    switch_panel(m, f, -0.59f, -0.3f, -0.2f, -0.137f, 3, 10, 780, "ENG START");
    switch_panel(m, f, -0.195f, -0.3f, 0.195f, -0.137f, 3, 10, 781, "GEN CONT");
    switch_panel(m, f, 0.2f, -0.3f, 0.59f, -0.137f, 3, 10, 782, "ANTI-ICE");

    // The eight gauges stand 0.15 apart, evenly about the panel's middle.
    const float row_a[8] = {-0.525f, -0.37499997f, -0.22499996f, -0.07499996f, 0.07500005f, 0.22500002f, 0.37500006f, 0.5250001f};
    const float row_ids[8] = {22, 25, 23, 14, 27, 21, 20, 26};
    for (int k = 0; k < 8; ++k) round_gauge(m, f, row_a[k], -0.355f, 0.03f, row_ids[k], 790 + static_cast<float>(k));
    switch_panel(m, f, -0.59f, -0.49f, 0.59f, -0.398f, 1, 30, 795, "TEST");

    rounded_box(m, DECK_DARK, {0.88482875f, -0.027095903f, -21.633642f}, {0.15f, 0.012f, 0.54f}, 0.008f,
                {0, -0.083403f, 0, 0.9965159f});
    // The sheet lies 0.5 mm above the table's top, whose height is the box's centre plus its half
    // thickness of 12 mm. Raising the table means raising this point too.
    fighter_pit::legend_quad(m, {M_PLASTIC, P_LEGEND, {0.75f, 0.74f, 0.68f}, 7}, {0.88482875f, -0.014595903f, -21.583643f}, {0, 0, 1},
                             {-1, 0, 0}, 0.15f, 0.1f);
    const Vec3 neck[3] = {{0.62046206f, 0.9070959f, -22.010113f}, {0.5303116f, 0.8865677f, -21.994936f},
                          {0.44016105f, 0.7960396f, -21.979757f}};
    // Three points are enough to shape the neck, since the spline fills in the bend between them.
    const std::vector<Vec3> path = fighter_pit::catmull_rom(neck, 5);
    fighter_pit::tube(m, fighter_pit::BRIGHT_STEEL, path, 0.005f, 8, false);
    // The shade hangs from the last point of the neck's path, so it stays attached when the neck
    // is reshaped. Its profile widens downward from 12 to 22 mm, then turns back up inside to the
    // axis, which leaves it hollow below.
    lathe(m, panel_finish, path.back(), {0, -1, 0}, {{0.012f, 0}, {0.022f, 0.03f}, {0.02f, 0.03f}, {0, 0.004f}}, 14, false);

    breakers(m);
}

// Builds one seat about its own origin on the floor, facing -z, then turns it by yaw, moves it to
// position and appends it to mesh. armrests is 0 for both sides, or -1 or 1 for the one on that
// side.
void crew_seat(PartMesh& mesh, Vec3 position, float yaw, float armrests) {
    // The cushion is tilted by about 3.4 degrees and the back by about 8, both around the x axis.
    // The back's top leans aft.
    const Quat cushion{-0.0299955f, 0, 0, 0.99955004f}, recline{0.06994285f, 0, 0, 0.997551f}, none{};
    struct Box {
        Vec3 centre, half;
        float corner;
        Quat q;
        const Finish* finish;
    };
    const Box body[8] = {
        {{0, 0.13f, 0.05f}, {0.17f, 0.12f, 0.22f}, 0.03f, none, &seat_shell},
        {{0, 0.3f, 0.02f}, {0.24f, 0.05f, 0.25f}, 0.03f, none, &seat_shell},
        {{0, 0.415f, -0.02f}, {0.23f, 0.06f, 0.24f}, 0.05f, cushion, &fleece},
        {{-0.14f, 0.012f, 0.1f}, {0.02f, 0.012f, 0.42f}, 0.004f, none, &rail_steel},
        {{0.14f, 0.012f, 0.1f}, {0.02f, 0.012f, 0.42f}, 0.004f, none, &rail_steel},
        {{0, 0.82f, 0.345f}, {0.24f, 0.37f, 0.04f}, 0.035f, recline, &seat_shell},
        {{0, 0.82f, 0.29f}, {0.225f, 0.35f, 0.05f}, 0.045f, recline, &fleece},
        {{0, 1.26f, 0.345f}, {0.13f, 0.085f, 0.045f}, 0.04f, recline, &upholstery},
    };
    // The seat gets a mesh of its own because mesh may already hold other geometry, which the turn
    // and move below must not touch.
    PartMesh m;
    for (const Box& b : body) rounded_box(m, *b.finish, b.centre, b.half, b.corner, b.q);
    for (float side : {-1.0f, 1.0f}) {
        // With armrests = -1 the left side passes and the right is skipped. The comparison is
        // exact, so a value other than -1, 0 or 1 gives no armrest at all.
        if (!(armrests == 0 || armrests == side)) continue;
        rounded_box(m, upholstery, {side * 0.265f, 0.62f, 0.02f}, {0.033f, 0.033f, 0.17f}, 0.03f, none);
        rounded_box(m, seat_shell, {side * 0.265f, 0.54f, 0.16f}, {0.024f, 0.08f, 0.03f}, 0.015f, none);
    }
    for (float side : {-1.0f, 1.0f}) {
        // The strap runs from high on the back down its front, then forward along the cushion,
        // spreading from 0.09 to 0.144 on the way. Its last two points lie at 0.478, just above
        // the untilted cushion's top at 0.475.
        const Vec3 strap[6] = {{side * 0.09f, 1.1800001f, 0.26999998f},        {side * 0.09f, 1.1650001f, 0.20799997f},
                               {side * 0.09000001f, 0.5310286f, 0.19070452f}, {side * 0.10800001f, 0.485f, 0.17f},
                               {side * 0.14400001f, 0.478f, 0},                {side * 0.14400001f, 0.478f, -0.08f}};
        sweep_tube(m, webbing, strap, &rod_radius, 6, true);
    }
    rounded_box(m, fighter_pit::BRIGHT_STEEL, {0, 0.48f, -0.1f}, {0.05f, 0.008f, 0.04f}, 0.008f, none);

    const float c = std::cos(yaw), s = std::sin(yaw);
    // Turns a vector about the vertical axis. With yaw at minus a quarter turn, c is about 0 and s
    // is -1, so the forward direction (0, 0, -1) becomes (1, 0, 0), towards the right wall.
    auto turn = [&](Vec3 v) { return Vec3{c * v.x + s * v.z, v.y, -s * v.x + c * v.z}; };
    // Must be read before the first push. The seat's indices count from 0, and base moves them
    // past the vertices already in mesh.
    const std::uint32_t base = mesh.base();
    for (ModelVertex v : m.vertices) {
        v.pos = turn(v.pos) + position;
        // A normal is a direction, so it is turned but not moved by position.
        v.nrm = normal_rule(turn(v.nrm));
        mesh.push(v);
    }
    for (std::uint32_t i : m.indices) mesh.indices.push_back(i + base);
}

void build_crew_seats(PartMesh& m) {
    // The pilots' seats keep yaw 0 and have only their outboard armrest, which leaves the side
    // towards the pedestal open.
    crew_seat(m, {-0.42f, floor_y, -23.15f}, 0, -1);
    crew_seat(m, {0.42f, floor_y, -23.15f}, 0, 1);
    // The engineer sits aft, turned to face the panel on the right wall.
    crew_seat(m, {0.3f, floor_y, -21.62f}, -1.5707964f, 0);
}

}  // namespace vz::aircraft::concorde::pit
