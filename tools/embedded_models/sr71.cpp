// The Mach 3 reconnaissance aircraft: chined body, delta wing with the engine nacelles at
// mid-span, inlet spikes, inward-canted all-moving fins and the drag chute. Shaped in the
// flown frame and written 3.3 m further aft, in the file's own frame.
#include <cmath>

#include "aircraft/types.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

const Vec2 half_widths[] = {{-20.0f, 0},    {-19.0f, 0.25f}, {-17.5f, 0.45f}, {-16.0f, 0.62f},
                            {-14.0f, 0.8f}, {-12.0f, 0.9f},  {-10.0f, 0.95f}, {3.0f, 0.95f},
                            {6.0f, 0.85f},  {9.0f, 0.6f},    {11.44f, 0.2f}};

Section body(float z) {
    aircraft::BodyProfile p = aircraft::sr71::body_profile(z);
    return {table_at(half_widths, z), p.top, p.middle, p.bottom, 1.6f};
}

const Finish SKIN = paint({0.05f, 0.05f, 0.06f});
constexpr float nacelle_x = 4.12f, nacelle_y = -0.25f;

}  // namespace

ModelFile make_sr71() {
    ModelFile m{"sr71", {}};
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    add("radome", [](PartMesh& k) { body_loft(k, SKIN, body, -20.0f, -17.5f, 10, 32); });
    add("nose section", [](PartMesh& k) { body_loft(k, SKIN, body, -17.5f, -10.5f, 18, 32); });
    add("fuselage", [](PartMesh& k) { body_loft(k, SKIN, body, -10.5f, 6.0f, 30, 32); });
    add("tail cone", [](PartMesh& k) {
        body_loft(k, SKIN, body, 6.0f, 11.44f, 10, 32);
        body_cap(k, SKIN, body, 11.44f, 32, true);
    });
    add("canopy", [](PartMesh& k) { canopy_bubble(k, GLASS, body, -15.6f, -11.8f, 0.38f, 0.32f, 0.04f); });
    add("canopy frame", [](PartMesh& k) {
        const float bows[] = {-15.2f, -14.0f, -12.6f};
        canopy_bows(k, FRAME, body, -15.6f, -11.8f, 0.38f, 0.32f, 0.04f, bows);
    });

    Wing wing = wing_from(&aircraft::sr71::wing_station, 0.03f, 0.0f);
    Piece right_wing{"right wing", {}, {}, {1, 0, 0}, 0};
    wing_part(right_wing.mesh, wing, SKIN, 0.8f, 1.2f, 1, at(0), at(1), false, true, false);
    wing_part(right_wing.mesh, wing, SKIN, 1.2f, 3.3f, 4, at(0), at(0.9f), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, 3.3f, 5.02f, 4, at(0), at(1), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, 5.02f, 8.2f, 6, at(0), at(0.88f), false, false, false);
    wing_part(right_wing.mesh, wing, SKIN, 8.2f, 8.47f, 1, at(0), at(1), false, false, true);
    add_pair(m, std::move(right_wing));

    Piece nacelle{"right nacelle", {}, {}, {1, 0, 0}, 0};
    const Vec2 nacelle_profile[] = {{0.52f, 0}, {0.6f, 0.3f}, {0.72f, 1.5f}, {0.78f, 4.0f}, {0.78f, 9.0f}, {0.68f, 10.5f}};
    round_along_z(nacelle.mesh, SKIN, {nacelle_x, nacelle_y, -4.0f}, nacelle_profile, 28);
    add_pair(m, std::move(nacelle));
    Piece spike{"right spike", {}, {}, {1, 0, 0}, 0};
    const Vec2 spike_profile[] = {{0, 0}, {0.2f, 1.0f}, {0.42f, 2.5f}, {0.5f, 3.3f}, {0.45f, 3.6f}};
    round_along_z(spike.mesh, paint({0.09f, 0.09f, 0.1f}), {nacelle_x, nacelle_y, -7.0f}, spike_profile, 20);
    add_pair(m, std::move(spike));
    Piece nozzle{"right nozzle", {}, {}, {1, 0, 0}, 0};
    const Vec2 nozzle_profile[] = {{0.68f, 0}, {0.62f, 1.0f}, {0.55f, 1.0f}};
    round_nozzle(nozzle.mesh, {nacelle_x, nacelle_y, 6.5f}, nozzle_profile, 1.0f, 28);
    add_pair(m, std::move(nozzle));

    add_pair(m, surface("right inner elevon", wing, SKIN, 1.2f, 3.3f, at(0.9f), at(1), at(0.9f), true, 4));
    add_pair(m, surface("right outer elevon", wing, SKIN, 5.02f, 8.2f, at(0.88f), at(1), at(0.88f), true, 6));

    // All-moving fins on the nacelles, leaning in 15 degrees, turning on their spindles.
    const float lean = 0.261799f, height = 2.5f;
    Vec3 span_dir{-std::sin(lean), std::cos(lean), 0};
    Vec3 fin_root{nacelle_x, 0.5f, 4.8f};
    Wing fin{planform(fin_root, 3.4f, fin_root + span_dir * height + Vec3{0, 0, 1.8f}, 1.6f, height,
                      {std::cos(lean), std::sin(lean), 0}),
             0.04f, 0.0f};
    Piece right_fin{"right fin", {}, fin_root + Vec3{0, 0, 1.53f}, span_dir, 0};
    wing_part(right_fin.mesh, fin, SKIN, 0, height, 6, at(0), at(1), false, true, true);
    add_pair(m, std::move(right_fin), true);

    aircraft::WingStation t = aircraft::sr71::wing_station(8.47f);
    m.pieces.push_back(lamp("left nav light", {-8.47f, -0.08f, t.leading_edge[2] + 0.15f}, {-1, 0, 0},
                            {1.0f, 0.08f, 0.05f}, 0.04f));
    m.pieces.push_back(lamp("right nav light", {8.47f, -0.08f, t.leading_edge[2] + 0.15f}, {1, 0, 0},
                            {0.1f, 1.0f, 0.25f}, 0.04f));
    m.pieces.push_back(lamp("tail light", {0, -0.1f, 11.5f}, {0, 0, 1}, {1, 1, 0.95f}, 0.04f));

    Piece nose_leg{"nose leg", {}, {0, -0.75f, -11.0f}, {1, 0, 0}, 1.6f};
    strut(nose_leg.mesh, GEAR_STEEL, {0, -0.75f, -11.0f}, {0, -1.85f, -10.78f}, 0.07f);
    m.pieces.push_back(std::move(nose_leg));
    Piece fork{"nose fork", {}, {0, -2.06f, -10.75f}, {0, -1, 0}, 0};
    strut(fork.mesh, GEAR_STEEL, {0, -1.8f, -10.78f}, {0, -2.06f, -10.75f}, 0.055f);
    strut(fork.mesh, GEAR_STEEL, {-0.22f, -2.06f, -10.75f}, {0.22f, -2.06f, -10.75f}, 0.035f);
    m.pieces.push_back(std::move(fork));
    add("nose wheel", [](PartMesh& k) {
        for (float x : {-0.15f, 0.15f}) gear_wheel(k, {x, -2.06f, -10.75f}, 0.24f, 0.06f);
    }).pivot = {0, -2.06f, -10.75f};

    // Main gear: three wheels abreast; the strut door rides on the leg.
    Piece leg{"right main leg", {}, {2.55f, -0.55f, 0.5f}, {0, 0, 1}, -1.55f};
    strut(leg.mesh, GEAR_STEEL, {2.55f, -0.55f, 0.5f}, {2.55f, -1.85f, 0.88f}, 0.09f);
    strut(leg.mesh, GEAR_STEEL, {2.12f, -1.95f, 0.9f}, {2.98f, -1.95f, 0.9f}, 0.05f);
    Piece wheel{"right main wheel", {}, {2.55f, -1.95f, 0.9f}, {1, 0, 0}, 0};
    for (float x : {2.2f, 2.55f, 2.9f}) gear_wheel(wheel.mesh, {x, -1.95f, 0.9f}, 0.35f, 0.11f);
    Piece strut_door{"right strut door", {}, {}, {1, 0, 0}, 0};
    panel(strut_door.mesh, SKIN, {2.72f, -0.62f, 0.2f}, {2.72f, -0.62f, 1.2f}, {2.72f, -1.5f, 1.25f},
          {2.72f, -1.5f, 0.25f}, 0.02f);
    add_pair(m, std::move(leg));
    add_pair(m, std::move(wheel));
    add_pair(m, std::move(strut_door));
    add_pair(m, door("right nose door", SKIN, {0.2f, -0.76f, -11.6f}, {0.2f, -0.77f, -10.3f}, {0, -0.4f, 0}, {0, 0, 1},
                     -1.5f));
    add_pair(m, door("right main door", SKIN, {1.6f, -0.75f, 0.0f}, {1.6f, -0.75f, 1.6f}, {0, -0.5f, 0}, {0, 0, 1},
                     1.5f));

    add("afterburner", [](PartMesh& k) {
        for (float x : {-nacelle_x, nacelle_x}) jet_plume(k, {{x, nacelle_y, 7.5f}, {1.853f, 1.853f}, 2.5f});
    });

    // The chute as it streams behind the tail; stowed it sits 15 m further forward, unseen.
    add("drag chute", [](PartMesh& k) {
        const Vec3 riser{0, 0.3f, 14.5f};
        dome(k, CHUTE, {0, 0.3f, 28.5f}, {0, 0, 1}, 3.2f, 2.4f, 24, 0);
        for (int i = 0; i < 8; ++i) {
            float a = static_cast<float>(i) * 0.785398f;
            strut(k, CHUTE, riser, {3.2f * std::cos(a), 0.3f + 3.2f * std::sin(a), 28.5f}, 0.015f);
        }
        strut(k, CHUTE, {0, 0.3f, 11.2f}, riser, 0.03f);
    });

    for (Piece& p : m.pieces) {
        for (ModelVertex& v : p.mesh.vertices) v.pos.z += 3.3f;
        if (!(p.pivot == Vec3{})) p.pivot.z += 3.3f;
    }
    return m;
}

}  // namespace vz::modelgen
