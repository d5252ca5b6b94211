// The airliner's model build: the airframe builders in their fixed order, the occlusion bake
// through its windows and wells, the flight deck baked apart under the nose skin, and the
// finished model.
#include <string_view>

#include "aircraft/b747/mod.h"
#include "airframe/bake.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

std::vector<ModelPart> build_parts() {
    std::vector<ModelPart> parts;
    build_fuselage(parts);
    build_wings(parts);
    build_engines(parts);
    build_tail(parts);
    build_nose_gear(parts);
    build_gear_doors(parts, false);
    build_gear_leg(parts, {{"left wing gear leg", "right wing gear leg", "left wing gear oleo", "right wing gear oleo",
                            "left wing gear truck", "right wing gear truck", "left wing gear front wheels",
                            "right wing gear front wheels", "left wing gear rear wheels", "right wing gear rear wheels"},
                           {5.62f, -1.5f, 0.72f},
                           {5.5f, -4.65f, 0.22f},
                           {2.58f, -1.34f, -0.24f},
                           1,
                           2,
                           1.35f,
                           {{{5.621143f, 0, 1.186149f}, {2.621143f, 0, 0.036149f}, {2.878857f, 0, -0.636149f},
                             {5.878857f, 0, 0.513851f}}}});
    build_gear_leg(parts, {{"left body gear leg", "right body gear leg", "left body gear oleo", "right body gear oleo",
                            "left body gear truck", "right body gear truck", "left body gear front wheels",
                            "right body gear front wheels", "left body gear rear wheels", "right body gear rear wheels"},
                           {1.92f, -1.4f, 5.45f},
                           {1.92f, -4.65f, 3.29f},
                           {1.92f, -1.4f, 1.55f},
                           3,
                           4,
                           -1.2142f,
                           {{{1.6f, 0, 5.75f}, {1.6f, 0, 3.0f}, {2.24f, 0, 3.0f}, {2.24f, 0, 5.75f}}}});
    build_gear_doors(parts, true);
    return parts;
}

namespace {

BakeSettings settings(bool (*cut)(Vec3, float), std::uint32_t rays, float cell, float reach) {
    BakeSettings s;
    s.cut = cut;
    s.rays = rays;
    s.cell = cell;
    s.reach = reach;
    return s;
}

// The deck is baked finely: 48 rays per vertex over 4.5 m reach across the whole deck, so that
// the panels are shaded by the nose skin and the far side as well as by what stands next to them.
BakeSettings deck_bake_settings() { return settings(&deck_mask, 48, 0.02f, 4.5f); }

}  // namespace

BakeSettings bake_settings() { return settings(&skin_mask, 20, 0.14f, 14.0f); }

namespace {

// The nose skin ahead of station 9.5, which shades the deck where it hides it.
ModelPart deck_occluder(const ModelPart& section) {
    ModelPart o;
    o.name = "skin (occluder)";
    o.zone = 4;
    o.mesh.vertices = section.mesh.vertices;
    const auto& v = section.mesh.vertices;
    const auto& ix = section.mesh.indices;
    for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
        if (v.at(ix[t]).pos.z < -22.1f && v.at(ix[t + 1]).pos.z < -22.1f && v.at(ix[t + 2]).pos.z < -22.1f)
            o.mesh.tri(ix[t], ix[t + 1], ix[t + 2]);
    }
    return o;
}

}  // namespace

std::vector<ModelPart> baked_deck(const std::vector<ModelPart>& airframe, unsigned workers) {
    std::vector<ModelPart> deck_parts;
    deck::build(deck_parts, workers);
    // The nose skin only shades the deck; it is not drawn with it.
    std::vector<ModelPart> occluder;
    for (const ModelPart& p : airframe)
        if (p.name == "flight deck section") {
            occluder.push_back(deck_occluder(p));
            break;
        }
    if (workers == 0) bake_occlusion(deck_parts, occluder, deck_bake_settings());
    else bake_occlusion(deck_parts, occluder, deck_bake_settings(), workers);
    return deck_parts;
}

AircraftModel build() {
    std::vector<ModelPart> parts = build_parts();
    bake_occlusion(parts, bake_settings());

    std::vector<ModelPart> deck_parts = baked_deck(parts, 0);
    std::size_t shift = parts.size();
    for (ModelPart& p : deck_parts) {
        if (p.parent) *p.parent += shift;
        parts.push_back(std::move(p));
    }

    for (ModelPart& p : parts) {
        if (!std::string_view(p.name).ends_with("gear leg")) continue;
        for (ModelVertex& v : p.mesh.vertices)
            if (v.mat.x == static_cast<float>(M_LIVERY)) v.col.w = 0.9f;
    }
    return finish_model(std::move(parts));
}

}  // namespace vz::aircraft::b747
