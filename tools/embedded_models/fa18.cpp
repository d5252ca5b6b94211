// The carrier fighter: twin canted fins, leading-edge extensions, wingtip missile rails.
#include <cmath>

#include "aircraft/types.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

// body_section counts z the other way, positive toward the nose, so the radome's tip at -8.9 is
// looked up as 8.9. Here the exponent varies with the station too.
Section body(float z) {
    aircraft::fa18::BodySection b = aircraft::fa18::body_section(-z);
    return {b.half_width, b.top, b.middle, b.bottom, b.exponent};
}

const Finish SKIN = paint({0.56f, 0.59f, 0.61f}, P_HORNET);
const Finish RADOME = paint({0.46f, 0.48f, 0.5f});

}  // namespace

// Works from nose to tail cone, then the wing and what hangs on its tip, the tail, the gear with
// its doors, and the plumes. Paired pieces are modelled on the right and mirrored by add_pair; the
// lamps and centreline pieces are added singly. Several positions are repeated as plain numbers
// between pieces that touch, so a moved part often needs its neighbour moved as well.
ModelFile make_fa18() {
    ModelFile m{"fa18", {}};
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    // The lofts meet at -7.2, -3.0 and 5.0 with equal ring counts, which keeps the skin closed
    // across pieces. The cap at 7.4 shuts the open tail end.
    add("radome", [](PartMesh& k) { body_loft(k, RADOME, body, -8.9f, -7.2f, 10, 32); });
    add("nose section", [](PartMesh& k) { body_loft(k, SKIN, body, -7.2f, -3.0f, 14, 32); });
    add("fuselage", [](PartMesh& k) { body_loft(k, SKIN, body, -3.0f, 5.0f, 20, 32); });
    add("tail cone", [](PartMesh& k) {
        body_loft(k, SKIN, body, 5.0f, 7.4f, 8, 32);
        body_cap(k, DARK, body, 7.4f, 32, true);
    });
    add("spine", [](PartMesh& k) {
        const float z0 = -3.0f, z1 = 3.5f;
        SectionFn ridge = [=](float z) {
            // At the middle, z = 0.25, t is 1 and the ridge stands 0.13 above the body; a tenth of
            // the way along it already has 0.7 of that. The max keeps a slightly negative sine at
            // z1 away from pow, which would return NaN.
            float t = std::pow(std::max(std::sin(3.14159265f * (z - z0) / (z1 - z0)), 0.0f), 0.3f);
            float top = body(z).top;
            // The added 0.01 keeps the ends from shrinking to zero width, and the bottom 0.2 below
            // the body's top buries the ridge's underside.
            return Section{0.3f * t + 0.01f, top + 0.13f * t, top - 0.04f, top - 0.2f, 2.5f};
        };
        body_loft(k, SKIN, ridge, z0, z1, 14, 16);
    });

    Piece intake{"right intake", {}, {}, {1, 0, 0}, 0};
    rounded_box(intake.mesh, SKIN, {1.02f, -0.42f, -0.4f}, {0.3f, 0.34f, 1.9f}, 0.08f, Quat{});
    // One centimetre ahead of the box's front at -0.4 - 1.9 = -2.3 and 0.04 inside its edges, so a
    // rim of skin frames the dark mouth.
    panel(intake.mesh, DARK, {0.76f, -0.12f, -2.31f}, {1.28f, -0.12f, -2.31f}, {1.28f, -0.72f, -2.31f},
          {0.76f, -0.72f, -2.31f}, 0.01f);
    add_pair(m, std::move(intake));

    Piece lex{"right lex", {}, {}, {1, 0, 0}, 0};
    // Corners are (x, z), as the two direction vectors passed below map them; the plate lies flat
    // at y = -0.02.
    const Vec2 lex_outline[] = {{0.45f, -6.2f}, {1.1f, -3.5f}, {1.45f, -1.0f}, {0.9f, -0.6f}, {0.5f, -3.0f}};
    extruded_polygon(lex.mesh, SKIN, lex_outline, {}, {0, -0.02f, 0}, {1, 0, 0}, {0, 0, 1}, 0.05f);
    add_pair(m, std::move(lex));

    Piece nozzle{"right nozzle", {}, {}, {1, 0, 0}, 0};
    // The lip is at z = 6.5 + 1.2 = 7.7, the plume's exit below. The last two points share that z
    // and form the rim from radius 0.37 in to 0.3.
    const Vec2 nozzle_profile[] = {{0.44f, 0}, {0.42f, 0.6f}, {0.37f, 1.2f}, {0.3f, 1.2f}};
    round_nozzle(nozzle.mesh, {0.48f, -0.08f, 6.5f}, nozzle_profile, 0.58f, 24);
    add_pair(m, std::move(nozzle));

    add("canopy", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -6.0f, -3.2f, 0.42f, 0.45f, 0.05f); });
    add("canopy frame", [](PartMesh& k) {
        const float bows[] = {-5.55f, -4.6f, -3.6f};
        // The stations and sizes repeat the canopy's so that the bows follow the same arch.
        canopy_bows(k, FRAME, body, -6.0f, -3.2f, 0.42f, 0.45f, 0.05f, bows);
    });

    // The wing: its box between the leading-edge flap (15 % chord) and the flaps and ailerons
    // (75 %), out to the tip rail.
    Wing wing = wing_from(&aircraft::fa18::wing_station, 0.05f, 0.0f);
    // Flap and aileron meet at 3.5 and together span 1.3 to 5.55, behind the box. Inboard of
    // flap_root the wing part takes the full chord, and from there to le_root it keeps its own
    // leading edge.
    const float root = 0.75f, flap_root = 1.3f, le_root = 1.62f, aileron = 3.5f, tip = 5.55f;
    Piece right_wing{"right wing", {}, {}, {1, 0, 0}, 0};
    wing_part(right_wing.mesh, wing, SKIN, root, flap_root, 2, at(0), at(1), false, true, false);
    wing_part(right_wing.mesh, wing, SKIN, flap_root, le_root, 2, at(0), at(0.75f), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, le_root, tip, 10, at(0.15f), at(0.75f), false, false, true);
    add_pair(m, std::move(right_wing));
    add_pair(m, surface("right le flap", wing, SKIN, le_root, tip, at(0), at(0.15f), at(0.15f), false));
    add_pair(m, surface("right flap", wing, SKIN, flap_root, aileron, at(0.75f), at(1), at(0.75f), true));
    add_pair(m, surface("right aileron", wing, SKIN, aileron, tip, at(0.75f), at(1), at(0.75f), true));

    aircraft::WingStation t = aircraft::fa18::wing_station(tip);
    Piece rail{"right tip rail", {}, {}, {1, 0, 0}, 0};
    // The height and fore-and-aft place follow the wing's tip station, but x = 5.62 and the
    // missile's position are fixed numbers. A changed tip needs those edited by hand.
    rounded_box(rail.mesh, SKIN, {5.62f, t.leading_edge[1], t.leading_edge[2] + 0.9f}, {0.05f, 0.06f, 1.0f}, 0.02f,
                Quat{});
    add_pair(m, std::move(rail));
    Piece missile{"right sidewinder", {}, {5.8f, -0.2f, 1.32f}, {1, 0, 0}, 0};
    // Radius 0 at both ends closes the body. It is 2.9 long, from z = 0.9 to 3.8, with a flat disc
    // at the tail.
    const Vec2 missile_profile[] = {{0, 0}, {0.045f, 0.12f}, {0.064f, 0.3f}, {0.064f, 2.8f}, {0.05f, 2.9f}, {0, 2.9f}};
    round_along_z(missile.mesh, paint({0.85f, 0.85f, 0.83f}), {5.8f, -0.2f, 0.9f}, missile_profile, 12);
    // Each panel runs right through the body, 0.22 to either side, so two crossed panels make four
    // fins at each of the two stations.
    for (float a : {0.0f, 1.5707964f}) {
        Vec3 d{std::cos(a), std::sin(a), 0};
        for (float z : {1.2f, 3.3f}) {
            Vec3 c{5.8f, -0.2f, z};
            panel(missile.mesh, METAL, c - d * 0.22f, c + d * 0.22f, c + d * 0.22f + Vec3{0, 0, 0.3f},
                  c - d * 0.22f + Vec3{0, 0, 0.3f}, 0.006f);
        }
    }
    add_pair(m, std::move(missile));
    // Set 0.08 up, the lamp clears the rail's top, which is 0.06 above the leading edge.
    m.pieces.push_back(lamp("left nav light", {-5.6f, t.leading_edge[1] + 0.08f, t.leading_edge[2] + 0.3f},
                            {-1, 0, 0}, {1.0f, 0.08f, 0.05f}, 0.045f));
    m.pieces.push_back(lamp("right nav light", {5.6f, t.leading_edge[1] + 0.08f, t.leading_edge[2] + 0.3f},
                            {1, 0, 0}, {0.1f, 1.0f, 0.25f}, 0.045f));

    // All-moving stabilators with their slight anhedral.
    Wing stab{planform({0.85f, -0.12f, 5.05f}, 2.6f, {3.3f, -0.2f, 6.55f}, 0.9f, 2.45f, {0.033f, 0.9995f, 0}),
              0.045f, 0.0f};
    Piece right_stab{"right stabilator", {}, {0.85f, -0.12f, 6.15f}, {0.9995f, -0.03298f, 0}, 0};
    wing_part(right_stab.mesh, stab, SKIN, 0, 2.45f, 6, at(0), at(1), false, true, true);
    add_pair(m, std::move(right_stab));

    // The twin fins lean out by 20 degrees; the rudders fill the lower trailing edges.
    const float lean = 0.349066f, height = 2.75f, rudder_top = 1.55f;
    // With a lean of 20 degrees this is (0.342, 0.940, 0), which puts the fin's tip at x = 0.75 +
    // 0.342 * 2.75 = 1.69. The planform's side vector is the same pair turned square to it; keep
    // both tied to lean.
    Vec3 span_dir{std::sin(lean), std::cos(lean), 0};
    Vec3 fin_root{0.75f, 0.3f, 3.9f};
    Wing fin{planform(fin_root, 2.9f, fin_root + span_dir * height + Vec3{0, 0, 2.0f}, 1.2f, height,
                      {std::cos(lean), -std::sin(lean), 0}),
             0.05f, 0.0f};
    Piece right_fin{"right fin", {}, {}, {1, 0, 0}, 0};
    wing_part(right_fin.mesh, fin, SKIN, 0, rudder_top, 5, at(0), at(0.7f), false, true, false);
    wing_part(right_fin.mesh, fin, SKIN, rudder_top, height, 5, at(0), at(1), false, false, true);
    add_pair(m, std::move(right_fin), true);
    // The true marks an upright hinge, so one travel turns both rudders the same way instead of
    // mirroring them.
    add_pair(m, surface("right rudder", fin, SKIN, 0.05f, rudder_top, at(0.7f), at(1), at(0.7f), true, 5), true);

    // The pivot lies at the front edge, z = 4.25 - 0.65 = 3.6, and the axis stays the default +x.
    add("speedbrake", [](PartMesh& k) {
        rounded_box(k, SKIN, {0, 0.56f, 4.25f}, {0.4f, 0.03f, 0.65f}, 0.02f, Quat{});
    }).pivot = {0, 0.5653f, 3.6f};
    m.pieces.push_back(lamp("tail light", {0, 0.1f, 7.42f}, {0, 0, 1}, {1, 1, 0.95f}, 0.04f));

    // Nose gear: leg, steering fork, wheel; it folds forward.
    Piece nose_leg{"nose leg", {}, {0, -0.42f, -5.02f}, {1, 0, 0}, 1.879f};
    strut(nose_leg.mesh, GEAR_STEEL, {0, -0.42f, -5.02f}, {0, -1.45f, -4.84f}, 0.07f);
    strut(nose_leg.mesh, GEAR_STEEL, {0, -0.5f, -4.3f}, {0, -1.2f, -4.88f}, 0.035f);
    m.pieces.push_back(std::move(nose_leg));
    // The steering axis runs down the slanted leg rather than straight down. The side tubes at
    // 0.14 leave 2 cm beside the wheel, whose half-width is 0.09.
    Piece fork{"nose fork", {}, {0, -1.67f, -4.8f}, {0, -0.9849f, 0.1733f}, 0};
    strut(fork.mesh, GEAR_STEEL, {0, -1.4f, -4.85f}, {0, -1.52f, -4.82f}, 0.06f);
    for (float x : {-0.14f, 0.14f}) strut(fork.mesh, GEAR_STEEL, {x, -1.5f, -4.82f}, {x, -1.67f, -4.8f}, 0.03f);
    strut(fork.mesh, GEAR_STEEL, {-0.14f, -1.5f, -4.82f}, {0.14f, -1.5f, -4.82f}, 0.03f);
    m.pieces.push_back(std::move(fork));
    add("nose wheel", [](PartMesh& k) { gear_wheel(k, {0, -1.67f, -4.8f}, 0.28f, 0.09f); }).pivot = {0, -1.67f, -4.8f};

    // Main gear: the leg swings aft and turns, the strut folds against it.
    Piece leg{"right main leg", {}, {0.84f, -0.2f, 0.24f}, {-0.9222f, -0.3104f, -0.2305f}, 1.646f};
    strut(leg.mesh, GEAR_STEEL, {0.84f, -0.2f, 0.24f}, {1.45f, -1.25f, 0.5f}, 0.09f);
    strut(leg.mesh, GEAR_STEEL, {0.9f, -0.45f, 0.9f}, {1.35f, -1.05f, 0.55f}, 0.04f);
    // It shares the leg's pivot but has its own axis and travel. Its top starts 5 cm inside the
    // leg's end, which hides the joint.
    Piece main_strut{"right main strut", {}, {0.84f, -0.2f, 0.24f}, {0.2923f, -0.95f, 0.1096f}, -1.85f};
    strut(main_strut.mesh, GEAR_STEEL, {1.45f, -1.2f, 0.5f}, {1.5f, -1.57f, 0.6f}, 0.07f);
    strut(main_strut.mesh, GEAR_STEEL, {1.4f, -1.57f, 0.6f}, {1.6f, -1.57f, 0.6f}, 0.05f);
    Piece wheel{"right main wheel", {}, {1.57f, -1.57f, 0.6f}, {1, 0, 0}, 0};
    gear_wheel(wheel.mesh, {1.57f, -1.57f, 0.6f}, 0.38f, 0.13f);
    add_pair(m, std::move(leg));
    add_pair(m, std::move(main_strut));
    add_pair(m, std::move(wheel));

    Vec3 nose_hinge{0.25f, -0.5032f, -6.615f}, nose_axis{0, -0.06202f, 0.9981f};
    add_pair(m, door("right nose door", SKIN, nose_hinge, nose_hinge + nose_axis * 1.3f, {0, -0.35f, 0}, nose_axis,
                     -1.501f));
    // This axis points forward, unlike the nose door's, so the same negative travel shuts the door
    // outward. Subtracting it runs the hinge aft to z = 0.605, 2 cm short of the main door's start
    // at 0.625.
    Vec3 strut_hinge{0.14f, -0.7341f, 0.055f}, strut_axis{0, 0.0106f, -0.9999f};
    add_pair(m, door("right strut door", SKIN, strut_hinge, strut_hinge - strut_axis * 0.55f, {0, -0.55f, 0},
                     strut_axis, -1.606f));
    Vec3 main_hinge{0.14f, -0.74f, 0.625f}, main_axis{0, -0.001655f, -1};
    add_pair(m, door("right main door", SKIN, main_hinge, main_hinge - main_axis * 0.875f, {0, -0.5f, 0}, main_axis,
                     -1.606f));

    add("afterburner", [](PartMesh& k) {
        for (float x : {-0.48f, 0.48f}) jet_plume(k, {{x, -0.08f, 7.7f}});
    });
    return m;
}

}  // namespace vz::modelgen
