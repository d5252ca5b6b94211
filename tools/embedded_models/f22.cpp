// The stealth fighter: flat-topped chined body, caret intakes, diamond wing, canted fins and
// two-dimensional vectoring nozzles.
#include <cmath>

#include "aircraft/types.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

Section body(float z) {
    aircraft::f22::BodySection b = aircraft::f22::body_section(-z);
    return {b.half_width, b.top, b.middle, b.bottom, 2.0f, b.top_flat, b.top_exponent};
}

const Finish SKIN = paint({0.5f, 0.53f, 0.56f});
const Finish RADOME = paint({0.44f, 0.47f, 0.5f});

}  // namespace

ModelFile make_f22() {
    ModelFile m{"f22", {}};
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    add("radome", [](PartMesh& k) { body_loft(k, RADOME, body, -9.9f, -7.6f, 10, 36); });
    add("nose section", [](PartMesh& k) { body_loft(k, SKIN, body, -7.6f, -3.6f, 14, 36); });
    add("fuselage", [](PartMesh& k) { body_loft(k, SKIN, body, -3.6f, 3.5f, 18, 36); });
    add("tail cone", [](PartMesh& k) {
        body_loft(k, SKIN, body, 3.5f, 6.2f, 8, 36);
        body_cap(k, DARK, body, 6.2f, 36, true);
    });

    Piece intake{"right intake", {}, {}, {1, 0, 0}, 0};
    rounded_box(intake.mesh, SKIN, {1.35f, -0.3f, -4.0f}, {0.3f, 0.45f, 1.2f}, 0.05f, Quat{});
    panel(intake.mesh, DARK, {1.07f, 0.13f, -5.21f}, {1.63f, 0.13f, -5.21f}, {1.63f, -0.73f, -5.21f},
          {1.07f, -0.73f, -5.21f}, 0.01f);
    add_pair(m, std::move(intake));
    // The nozzles pitch about their fronts.
    Piece nozzle{"right nozzle", {}, {0.62f, 0.05f, 6.15f}, {1, 0, 0}, 0};
    rounded_box(nozzle.mesh, NOZZLE, {0.62f, 0.05f, 6.6f}, {0.42f, 0.32f, 0.45f}, 0.06f, Quat{});
    // The flat exit's dark inside, just aft of the box's end.
    panel(nozzle.mesh, NOZZLE_INSIDE, {0.30f, 0.29f, 7.056f}, {0.94f, 0.29f, 7.056f}, {0.94f, -0.19f, 7.056f},
          {0.30f, -0.19f, 7.056f}, 0.002f);
    add_pair(m, std::move(nozzle));

    add("canopy", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -7.4f, -4.0f, 0.45f, 0.5f, 0.05f); });
    add("canopy frame", [](PartMesh& k) {
        const float bows[] = {-7.0f, -4.3f};
        canopy_bows(k, FRAME, body, -7.4f, -4.0f, 0.45f, 0.5f, 0.05f, bows);
    });

    Wing wing = wing_from(&aircraft::f22::wing_station, 0.045f, 0.0f);
    const float root = 1.7f, inner = 2.0f, aileron = 4.3f, outer = 6.4f, tip = 6.78f;
    Piece right_wing{"right wing", {}, {}, {1, 0, 0}, 0};
    wing_part(right_wing.mesh, wing, SKIN, root, inner, 1, at(0), at(1), false, true, false);
    wing_part(right_wing.mesh, wing, SKIN, inner, outer, 10, at(0.12f), at(0.8f), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, outer, tip, 2, at(0.12f), at(1), false, false, true);
    add_pair(m, std::move(right_wing));
    add_pair(m, surface("right le flap", wing, SKIN, inner, tip, at(0), at(0.12f), at(0.12f), false, 10));
    add_pair(m, surface("right flap", wing, SKIN, inner, aileron, at(0.8f), at(1), at(0.8f), true));
    add_pair(m, surface("right aileron", wing, SKIN, aileron, outer, at(0.8f), at(1), at(0.8f), true));
    aircraft::WingStation t = aircraft::f22::wing_station(tip);
    m.pieces.push_back(lamp("left nav light", {-tip, t.leading_edge[1] + 0.03f, t.leading_edge[2] + 0.4f}, {-1, 0, 0},
                            {1.0f, 0.08f, 0.05f}, 0.04f));
    m.pieces.push_back(lamp("right nav light", {tip, t.leading_edge[1] + 0.03f, t.leading_edge[2] + 0.4f}, {1, 0, 0},
                            {0.1f, 1.0f, 0.25f}, 0.04f));

    Wing stab{planform({1.6f, 0.05f, 3.7f}, 2.6f, {3.4f, 0.05f, 5.1f}, 0.95f, 1.8f, {0, 1, 0}), 0.045f, 0};
    Piece right_stab{"right stabilator", {}, {1.6f, 0.05f, 4.9f}, {1, 0, 0}, 0};
    wing_part(right_stab.mesh, stab, SKIN, 0, 1.8f, 6, at(0), at(1), false, true, true);
    add_pair(m, std::move(right_stab));

    // Fins leaning out 28 degrees, rudders on their lower trailing edges.
    const float lean = 0.488692f, height = 3.0f, rudder_top = 1.78f;
    Vec3 span_dir{std::sin(lean), std::cos(lean), 0};
    Vec3 fin_root{1.25f, 0.42f, 2.6f};
    Wing fin{planform(fin_root, 2.9f, fin_root + span_dir * height + Vec3{0, 0, 2.2f}, 1.25f, height,
                      {std::cos(lean), -std::sin(lean), 0}),
             0.045f, 0.0f};
    Piece right_fin{"right fin", {}, {}, {1, 0, 0}, 0};
    wing_part(right_fin.mesh, fin, SKIN, 0, rudder_top, 5, at(0), at(0.7f), false, true, false);
    wing_part(right_fin.mesh, fin, SKIN, rudder_top, height, 5, at(0), at(1), false, false, true);
    add_pair(m, std::move(right_fin), true);
    add_pair(m, surface("right rudder", fin, SKIN, 0.08f, rudder_top, at(0.7f), at(1), at(0.7f), true, 5), true);
    m.pieces.push_back(lamp("tail light", {0, 0.2f, 6.22f}, {0, 0, 1}, {1, 1, 0.95f}, 0.04f));

    Piece nose_leg{"nose leg", {}, {0, -0.9f, -5.2f}, {1, 0, 0}, 1.7f};
    strut(nose_leg.mesh, GEAR_STEEL, {0, -0.9f, -5.2f}, {0, -1.5f, -5.02f}, 0.07f);
    m.pieces.push_back(std::move(nose_leg));
    Piece fork{"nose fork", {}, {0, -1.7f, -5.0f}, {0, -1, 0}, 0};
    strut(fork.mesh, GEAR_STEEL, {0, -1.45f, -5.02f}, {0, -1.52f, -5.01f}, 0.06f);
    for (float x : {-0.15f, 0.15f}) strut(fork.mesh, GEAR_STEEL, {x, -1.5f, -5.01f}, {x, -1.7f, -5.0f}, 0.03f);
    strut(fork.mesh, GEAR_STEEL, {-0.15f, -1.5f, -5.01f}, {0.15f, -1.5f, -5.01f}, 0.03f);
    m.pieces.push_back(std::move(fork));
    add("nose wheel", [](PartMesh& k) { gear_wheel(k, {0, -1.7f, -5.0f}, 0.3f, 0.1f); }).pivot = {0, -1.7f, -5.0f};

    Piece leg{"right main leg", {}, {1.35f, -0.95f, 0.6f}, {0, 0, 1}, -1.5f};
    strut(leg.mesh, GEAR_STEEL, {1.35f, -0.95f, 0.6f}, {1.45f, -1.64f, 0.92f}, 0.08f);
    strut(leg.mesh, GEAR_STEEL, {1.45f, -1.64f, 0.92f}, {1.615f, -1.64f, 0.95f}, 0.05f);
    Piece wheel{"right main wheel", {}, {1.615f, -1.64f, 0.95f}, {1, 0, 0}, 0};
    gear_wheel(wheel.mesh, {1.615f, -1.64f, 0.95f}, 0.36f, 0.12f);
    add_pair(m, std::move(leg));
    add_pair(m, std::move(wheel));

    add_pair(m, door("right nose door", SKIN, {0.25f, -0.85f, -5.8f}, {0.25f, -0.86f, -4.6f}, {0, -0.38f, 0},
                     {0, 0, 1}, -1.5f));
    add_pair(m, door("right strut door", SKIN, {1.5f, -0.92f, 0.1f}, {1.5f, -0.92f, 0.8f}, {0.05f, -0.5f, 0},
                     {0, 0, 1}, 1.5f));
    add_pair(m, door("right main door", SKIN, {0.45f, -0.99f, 0.0f}, {0.45f, -0.99f, 1.6f}, {0, -0.5f, 0}, {0, 0, 1},
                     1.5f));

    add("afterburner", [](PartMesh& k) {
        // Flat jets: wider across, lower.
        for (float x : {-0.62f, 0.62f}) jet_plume(k, {{x, 0.05f, 7.06f}, {1.30f, 0.65f}, 1});
    });
    return m;
}

}  // namespace vz::modelgen
