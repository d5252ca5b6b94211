// The two-seat fighter: long nose, dog-toothed outer wing panels with dihedral, anhedral
// stabilators, a single fin.
#include <cmath>

#include "aircraft/types.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

// Rows are (z, half-width) with z rising from nose to tail. table_at interpolates between
// neighbours: z = -1.3, midway from -2.6 to 0, gives 1.075.
const Vec2 half_widths[] = {{-9.8f, 0},     {-9.55f, 0.14f}, {-9.1f, 0.25f}, {-8.5f, 0.34f}, {-7.9f, 0.4f},
                            {-7.2f, 0.46f}, {-6.5f, 0.52f},  {-5.8f, 0.6f},  {-5.0f, 0.7f},  {-4.0f, 0.9f},
                            {-2.6f, 1.05f}, {0, 1.1f},       {3.0f, 1.0f},   {3.7f, 0.95f},  {4.05f, 0.85f},
                            {6.0f, 0.7f},   {8.0f, 0.45f},   {8.9f, 0.15f}};

Section body(float z) {
    aircraft::BodyProfile p = aircraft::f4::body_profile(z);
    return {table_at(half_widths, z), p.top, p.middle, p.bottom, 2.3f};
}

const Finish SKIN = paint({0.42f, 0.45f, 0.42f});
const Finish RADOME = paint({0.16f, 0.17f, 0.17f});

}  // namespace

// Builds the pieces in file order, with -z forward, +y up and +x right. Paired pieces are modelled
// on the right and add_pair appends them with their mirrored twin. The gear is modelled down;
// pivot, axis and travel say how it folds from there.
ModelFile make_f4() {
    ModelFile m{"f4", {}};
    // The returned reference points into the m.pieces vector, so use it before the next append, as
    // the nose wheel does for its pivot.
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    // Neighbouring lofts share an end station (-7.9, -3.2, 4.05) and 32 points per ring, so their
    // edge rings coincide. Move both ends together.
    add("radome", [](PartMesh& k) { body_loft(k, RADOME, body, -9.8f, -7.9f, 10, 32); });
    add("nose section", [](PartMesh& k) { body_loft(k, SKIN, body, -7.9f, -3.2f, 16, 32); });
    add("fuselage", [](PartMesh& k) { body_loft(k, SKIN, body, -3.2f, 4.05f, 22, 32); });
    add("tail cone", [](PartMesh& k) {
        body_loft(k, SKIN, body, 4.05f, 8.9f, 14, 32);
        body_cap(k, DARK, body, 8.9f, 32, true);
    });
    add("spine", [](PartMesh& k) {
        const float z0 = -2.4f, z1 = 3.8f;
        SectionFn ridge = [=](float z) {
            // The sine arch to the power 0.3 rises steeply at the ends and stays nearly flat
            // between: 0 at z0, 0.9 a quarter of the way along, 1 in the middle. Rounding can make
            // the sine slightly negative at z1, and pow would then give NaN, hence the max.
            float t = std::pow(std::max(std::sin(3.14159265f * (z - z0) / (z1 - z0)), 0.0f), 0.3f);
            float top = body(z).top;
            return Section{0.28f * t + 0.01f, top + 0.1f * t, top - 0.04f, top - 0.2f, 2.5f};
        };
        body_loft(k, SKIN, ridge, z0, z1, 14, 16);
    });

    Piece intake{"right intake", {}, {}, {1, 0, 0}, 0};
    rounded_box(intake.mesh, SKIN, {1.02f, -0.25f, -3.2f}, {0.26f, 0.45f, 2.2f}, 0.08f, Quat{});
    // The dark mouth sits 1 cm ahead of the box's front face, which is at -3.2 - 2.2 = -5.4, so
    // the skin does not hide it.
    panel(intake.mesh, DARK, {0.8f, 0.15f, -5.41f}, {1.24f, 0.15f, -5.41f}, {1.24f, -0.65f, -5.41f},
          {0.8f, -0.65f, -5.41f}, 0.01f);
    add_pair(m, std::move(intake));
    Piece nozzle{"right nozzle", {}, {}, {1, 0, 0}, 0};
    // The lip lies at z = 3.75 + 0.85 = 4.6, where the afterburner plumes start; move both
    // together.
    const Vec2 nozzle_profile[] = {{0.45f, 0}, {0.44f, 0.5f}, {0.4f, 0.85f}, {0.34f, 0.85f}};
    round_nozzle(nozzle.mesh, {0.55f, -0.42f, 3.75f}, nozzle_profile, 0.58f, 24);
    add_pair(m, std::move(nozzle));

    add("canopy", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -6.6f, -2.4f, 0.42f, 0.5f, 0.05f); });
    add("canopy frame", [](PartMesh& k) {
        const float bows[] = {-6.2f, -5.0f, -4.2f, -3.0f};
        // These numbers must equal the canopy's, or the bows leave the glass.
        canopy_bows(k, FRAME, body, -6.6f, -2.4f, 0.42f, 0.5f, 0.05f, bows);
    });

    // The inner panel carries the flap, aileron and inner leading-edge flap; the outer panel
    // (past 4.05 m, raised 12 degrees) its own leading-edge flap.
    Wing wing = wing_from(&aircraft::f4::wing_station, 0.05f, 0.0f);
    // outer lies just past fold so that pieces starting there sample the raised outer panel, not
    // the end of the inner one.
    const float root = 0.95f, flap_root = 1.1f, le_root = 1.8f, aileron = 2.82f, fold = 4.05f, outer = 4.0501f,
                tip = 5.85f;
    Piece right_wing{"right wing", {}, {}, {1, 0, 0}, 0};
    wing_part(right_wing.mesh, wing, SKIN, root, flap_root, 1, at(0), at(1), false, true, false);
    // The box stops at 0.78 of the chord where the flap and aileron fill the rest, and from
    // le_root starts at 0.12 behind the leading-edge flaps. A changed fraction must change in the
    // surfaces too.
    wing_part(right_wing.mesh, wing, SKIN, flap_root, le_root, 2, at(0), at(0.78f), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, le_root, fold, 6, at(0.12f), at(0.78f), false, false, true);
    wing_part(right_wing.mesh, wing, SKIN, outer, tip, 6, at(0.12f), at(1), false, true, true);
    add_pair(m, std::move(right_wing));
    add_pair(m, surface("right inner le flap", wing, SKIN, le_root, fold, at(0), at(0.12f), at(0.12f), false));
    add_pair(m, surface("right le flap", wing, SKIN, outer, tip, at(0), at(0.12f), at(0.12f), false));
    add_pair(m, surface("right flap", wing, SKIN, flap_root, aileron, at(0.78f), at(1), at(0.78f), true));
    add_pair(m, surface("right aileron", wing, SKIN, aileron, fold, at(0.78f), at(1), at(0.78f), true));

    // Speedbrakes under the inner wing, hinged at their fronts.
    Piece brake{"right speedbrake", {}, {}, {1, 0, 0}, 0};
    // A point on the wing's lower side at span s and chord fraction u, dropped 12 mm so the panel
    // does not coincide with the skin.
    auto under = [&](float s, float u) {
        return section_point(wing, wing.station(s), -1.0f, u, false, 0.0f) + Vec3{0, -0.012f, 0};
    };
    panel(brake.mesh, SKIN, under(1.4f, 0.3f), under(2.3f, 0.3f), under(2.3f, 0.5f), under(1.4f, 0.5f), 0.02f);
    brake.pivot = under(1.4f, 0.3f);
    brake.axis = normalized(under(2.3f, 0.3f) - under(1.4f, 0.3f));
    add_pair(m, std::move(brake));

    aircraft::WingStation t = aircraft::f4::wing_station(tip);
    // The lamps are added singly because a mirrored twin would keep the same colour: red left,
    // green right.
    m.pieces.push_back(lamp("left nav light", {-tip, t.leading_edge[1] + 0.02f, t.leading_edge[2] + 0.3f}, {-1, 0, 0},
                            {1.0f, 0.08f, 0.05f}, 0.045f));
    m.pieces.push_back(lamp("right nav light", {tip, t.leading_edge[1] + 0.02f, t.leading_edge[2] + 0.3f}, {1, 0, 0},
                            {0.1f, 1.0f, 0.25f}, 0.045f));

    // The last vector is square to the span line, which drops 0.55 over 2.2 (14 degrees). The
    // pivot axis below follows that same line.
    Wing stab{planform({0.4f, 0.55f, 6.4f}, 2.3f, {2.6f, 0.0f, 7.7f}, 0.85f, 2.2f, {0.243f, 0.97f, 0}), 0.045f, 0};
    Piece right_stab{"right stabilator", {}, {0.4f, 0.55f, 7.2f}, normalized({2.2f, -0.55f, 0}), 0};
    wing_part(right_stab.mesh, stab, SKIN, 0, 2.2f, 6, at(0), at(1), false, true, true);
    add_pair(m, std::move(right_stab));

    Wing fin{planform({0, 0.85f, 4.9f}, 3.7f, {0, 2.95f, 7.5f}, 1.2f, 2.1f, {1, 0, 0}), 0.05f, 0};
    const float rudder_top = 1.24f;
    add("fin", [&](PartMesh& k) {
        wing_part(k, fin, SKIN, 0, rudder_top, 4, at(0), at(0.72f), false, true, false);
        wing_part(k, fin, SKIN, rudder_top, 2.1f, 4, at(0), at(1), false, false, true);
    });
    m.pieces.push_back(surface("rudder", fin, SKIN, 0.05f, rudder_top, at(0.72f), at(1), at(0.72f), true, 4));
    m.pieces.push_back(lamp("tail light", {0, 0.64f, 8.95f}, {0, 0, 1}, {1, 1, 0.95f}, 0.04f));

    // Nose gear folds aft; the twin nose wheels turn on the fork.
    Piece nose_leg{"nose leg", {}, {0, -0.85f, -6.45f}, {1, 0, 0}, -1.6f};
    strut(nose_leg.mesh, GEAR_STEEL, {0, -0.85f, -6.45f}, {0, -1.62f, -6.32f}, 0.07f);
    m.pieces.push_back(std::move(nose_leg));
    Piece fork{"nose fork", {}, {0, -1.82f, -6.3f}, {0, -1, 0}, 0};
    strut(fork.mesh, GEAR_STEEL, {0, -1.55f, -6.32f}, {0, -1.82f, -6.3f}, 0.055f);
    strut(fork.mesh, GEAR_STEEL, {-0.2f, -1.82f, -6.3f}, {0.2f, -1.82f, -6.3f}, 0.035f);
    m.pieces.push_back(std::move(fork));
    add("nose wheel", [](PartMesh& k) {
        for (float x : {-0.13f, 0.13f}) gear_wheel(k, {x, -1.82f, -6.3f}, 0.23f, 0.06f);
    }).pivot = {0, -1.82f, -6.3f};

    // Turning about +z by -1.5 rad swings the foot inward, from x = 2.55 to about 1.73.
    Piece leg{"right main leg", {}, {2.55f, -0.85f, 0.55f}, {0, 0, 1}, -1.5f};
    strut(leg.mesh, GEAR_STEEL, {2.55f, -0.85f, 0.55f}, {2.55f, -1.67f, 0.8f}, 0.08f);
    strut(leg.mesh, GEAR_STEEL, {2.55f, -1.67f, 0.8f}, {2.72f, -1.67f, 0.8f}, 0.05f);
    Piece wheel{"right main wheel", {}, {2.72f, -1.67f, 0.8f}, {1, 0, 0}, 0};
    gear_wheel(wheel.mesh, {2.72f, -1.67f, 0.8f}, 0.38f, 0.12f);
    add_pair(m, std::move(leg));
    add_pair(m, std::move(wheel));

    add_pair(m, door("right nose door", SKIN, {0.22f, -0.86f, -6.9f}, {0.22f, -0.87f, -5.9f}, {0, -0.4f, 0}, {0, 0, 1},
                     -1.5f));
    // Hinged on its inboard edge, this door shuts outward toward the leg, so its travel has the
    // opposite sign to the nose door's.
    add_pair(m, door("right main door", SKIN, {2.05f, -0.9f, 0.2f}, {2.05f, -0.9f, 1.4f}, {0, -0.45f, 0}, {0, 0, 1},
                     1.5f));

    add("afterburner", [](PartMesh& k) {
        for (float x : {-0.55f, 0.55f}) jet_plume(k, {{x, -0.42f, 4.6f}});
    });
    return m;
}

}  // namespace vz::modelgen
