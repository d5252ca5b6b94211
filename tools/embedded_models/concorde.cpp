// The supersonic airliner: slender body with the drooping nose and sliding visor, ogival
// delta wing with six elevons, paired engine nacelles, the tall four-wheel main gear.
#include <algorithm>
#include <cmath>

#include "aircraft/types.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

Section body(float z) {
    aircraft::BodyProfile p = aircraft::concorde::body_profile(z);
    return {0.875f * (p.top - p.bottom) * 0.5f, p.top, p.middle, p.bottom, 2.0f};
}

const Finish SKIN = paint({0.9f, 0.9f, 0.89f});
const Finish NACELLE = paint({0.82f, 0.82f, 0.81f});

}  // namespace

ModelFile make_concorde() {
    ModelFile m{"concorde", {}};
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    // The nose droops about its lower hinge ahead of the flight deck, 12.5 degrees down.
    Piece& nose = add("nose", [](PartMesh& k) { body_loft(k, SKIN, body, -33.0f, -24.0f, 24, 32); });
    nose.pivot = {0, -1.5f, -24.0f};
    nose.travel = -0.2182f;
    // The visor slides forward and down along its guide, 0.45 m.
    Vec3 guide = normalized({0, -0.25f, -0.968f});
    Piece& visor = add("visor", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -27.0f, -24.1f, 0.55f, 0.12f, 0.1f); });
    visor.pivot = {0, 0.6f, -25.5f};
    visor.axis = guide;
    visor.travel = 0.45f;
    Piece& visor_frame = add("visor frame", [](PartMesh& k) {
        const float bows[] = {-26.4f, -25.3f, -24.3f};
        canopy_bows(k, SKIN, body, -27.0f, -24.1f, 0.55f, 0.12f, 0.1f, bows);
    });
    visor_frame.pivot = {0, 0.6f, -25.5f};
    visor_frame.axis = guide;
    visor_frame.travel = 0.45f;

    add("nose section", [](PartMesh& k) { body_loft(k, SKIN, body, -24.0f, -18.0f, 12, 32); });
    add("fuselage", [](PartMesh& k) { body_loft(k, SKIN, body, -18.0f, 18.0f, 36, 32); });
    add("tail cone", [](PartMesh& k) { body_loft(k, SKIN, body, 18.0f, 28.66f, 16, 32); });
    add("canopy", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -23.8f, -21.0f, 0.75f, 0.3f, 0.1f); });
    add("canopy frame", [](PartMesh& k) {
        const float bows[] = {-23.4f, -22.4f, -21.4f};
        canopy_bows(k, FRAME, body, -23.8f, -21.0f, 0.75f, 0.3f, 0.1f, bows);
    });

    // The elevons take the last 1.7 m of the chord along the whole trailing edge.
    Wing wing = wing_from(&aircraft::concorde::wing_station, 0.03f, 0.004f);
    ChordFn hinge = [](float s) {
        return std::max(1.0f - 1.7f / aircraft::concorde::wing_station(s).chord, 0.45f);
    };
    Piece right_wing{"right wing", {}, {}, {1, 0, 0}, 0};
    wing_part(right_wing.mesh, wing, SKIN, 0.9f, 1.8f, 2, at(0), at(1), false, true, false);
    wing_part(right_wing.mesh, wing, SKIN, 1.8f, 12.3f, 16, at(0), hinge, false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, 12.3f, 12.8f, 2, at(0), at(1), false, false, true);
    add_pair(m, std::move(right_wing));

    Piece intake{"right intake", {}, {}, {1, 0, 0}, 0};
    rounded_box(intake.mesh, NACELLE, {3.9f, -1.95f, 8.0f}, {1.45f, 0.55f, 6.5f}, 0.12f, Quat{});
    for (float x : {3.2f, 4.6f})
        panel(intake.mesh, DARK, {x - 0.6f, -1.5f, 1.49f}, {x + 0.6f, -1.5f, 1.49f}, {x + 0.6f, -2.4f, 1.49f},
              {x - 0.6f, -2.4f, 1.49f}, 0.01f);
    add_pair(m, std::move(intake));
    Piece nozzle{"right nozzle", {}, {}, {1, 0, 0}, 0};
    const Vec2 nozzle_profile[] = {{0.5f, 0}, {0.46f, 1.8f}, {0.4f, 1.8f}};
    for (float x : {3.2f, 4.6f}) round_nozzle(nozzle.mesh, {x, -1.95f, 14.5f}, nozzle_profile, 1.2f, 24);
    add_pair(m, std::move(nozzle));

    add_pair(m, surface("right inner elevon", wing, SKIN, 1.8f, 4.6f, hinge, at(1), hinge, true, 4));
    add_pair(m, surface("right middle elevon", wing, SKIN, 4.6f, 8.4f, hinge, at(1), hinge, true, 5));
    add_pair(m, surface("right outer elevon", wing, SKIN, 8.4f, 12.3f, hinge, at(1), hinge, true, 5));
    aircraft::WingStation t = aircraft::concorde::wing_station(12.8f);
    m.pieces.push_back(lamp("left nav light", {-12.8f, t.leading_edge[1] + 0.03f, t.leading_edge[2] + 0.2f},
                            {-1, 0, 0}, {1.0f, 0.08f, 0.05f}, 0.06f));
    m.pieces.push_back(lamp("right nav light", {12.8f, t.leading_edge[1] + 0.03f, t.leading_edge[2] + 0.2f},
                            {1, 0, 0}, {0.1f, 1.0f, 0.25f}, 0.06f));

    Wing fin{planform({0, 1.45f, 15.5f}, 11.5f, {0, 6.6f, 24.2f}, 3.6f, 5.15f, {1, 0, 0}), 0.035f, 0};
    add("fin", [&](PartMesh& k) {
        wing_part(k, fin, SKIN, 0, 0.26f, 1, at(0), at(1), false, true, false);
        wing_part(k, fin, SKIN, 0.26f, 4.58f, 8, at(0), at(0.75f), false, false, false);
        wing_part(k, fin, SKIN, 4.58f, 5.15f, 1, at(0), at(1), false, false, true);
    });
    m.pieces.push_back(surface("lower rudder", fin, SKIN, 0.26f, 2.5f, at(0.75f), at(1), at(0.75f), true, 4));
    m.pieces.push_back(surface("upper rudder", fin, SKIN, 2.5f, 4.58f, at(0.75f), at(1), at(0.75f), true, 4));
    m.pieces.push_back(lamp("tail light", {0, 1.05f, 28.7f}, {0, 0, 1}, {1, 1, 0.95f}, 0.05f));

    Piece nose_leg{"nose leg", {}, {0, -1.5f, -15.7f}, {1, 0, 0}, 1.55f};
    strut(nose_leg.mesh, GEAR_STEEL, {0, -1.5f, -15.7f}, {0, -4.8f, -15.35f}, 0.12f);
    strut(nose_leg.mesh, GEAR_STEEL, {0, -1.6f, -14.6f}, {0, -3.6f, -15.45f}, 0.05f);
    m.pieces.push_back(std::move(nose_leg));
    Piece fork{"nose fork", {}, {0, -5.2f, -15.3f}, {0, -1, 0}, 0};
    strut(fork.mesh, GEAR_STEEL, {0, -4.7f, -15.35f}, {0, -5.2f, -15.3f}, 0.09f);
    strut(fork.mesh, GEAR_STEEL, {-0.45f, -5.2f, -15.3f}, {0.45f, -5.2f, -15.3f}, 0.06f);
    m.pieces.push_back(std::move(fork));
    add("nose wheel", [](PartMesh& k) {
        for (float x : {-0.28f, 0.28f}) gear_wheel(k, {x, -5.2f, -15.3f}, 0.4f, 0.12f);
    }).pivot = {0, -5.2f, -15.3f};

    // Main gear: leg, shock strut, the bogie that rides on it and its two wheel pairs.
    Piece leg{"right main leg", {}, {3.86f, -1.4f, 2.4f}, {0, 0, 1}, -1.55f};
    strut(leg.mesh, GEAR_STEEL, {3.86f, -1.4f, 2.4f}, {3.86f, -4.0f, 2.55f}, 0.16f);
    strut(leg.mesh, GEAR_STEEL, {2.9f, -1.45f, 2.3f}, {3.8f, -3.2f, 2.5f}, 0.06f);
    Piece shock{"right main strut", {}, {3.86f, -1.4f, 2.4f}, {1, 0, 0}, 0};
    strut(shock.mesh, CHROME, {3.86f, -3.9f, 2.55f}, {3.86f, -4.95f, 2.6f}, 0.11f);
    Piece bogie{"right main bogie", {}, {3.86f, -5.0f, 2.6f}, {1, 0, 0}, 0};
    strut(bogie.mesh, GEAR_STEEL, {3.86f, -5.0f, 1.8f}, {3.86f, -5.0f, 3.4f}, 0.09f);
    for (float z : {1.95f, 3.25f}) strut(bogie.mesh, GEAR_STEEL, {3.4f, -5.0f, z}, {4.32f, -5.0f, z}, 0.06f);
    Piece front{"right main wheel", {}, {3.86f, -5.0f, 1.95f}, {1, 0, 0}, 0};
    Piece rear{"right rear main wheel", {}, {3.86f, -5.0f, 3.25f}, {1, 0, 0}, 0};
    for (float x : {3.51f, 4.21f}) {
        gear_wheel(front.mesh, {x, -5.0f, 1.95f}, 0.6f, 0.17f);
        gear_wheel(rear.mesh, {x, -5.0f, 3.25f}, 0.6f, 0.17f);
    }
    add_pair(m, std::move(leg));
    add_pair(m, std::move(shock));
    add_pair(m, std::move(bogie));
    add_pair(m, std::move(front));
    add_pair(m, std::move(rear));
    add_pair(m, door("right nose door", SKIN, {0.3f, -1.62f, -16.3f}, {0.3f, -1.62f, -14.6f}, {0, -0.6f, 0},
                     {0, 0, 1}, -1.5f));
    add_pair(m, door("right main door", SKIN, {2.0f, -1.35f, 1.6f}, {2.0f, -1.35f, 3.6f}, {0, -0.9f, 0}, {0, 0, 1},
                     1.5f));

    add("afterburner", [](PartMesh& k) {
        for (float x : {-4.6f, -3.2f, 3.2f, 4.6f}) jet_plume(k, {{x, -1.95f, 16.3f}, {1.4f, 1.4f}, 1.4f});
    });
    return m;
}

}  // namespace vz::modelgen
