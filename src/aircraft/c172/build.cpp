// The light single's model build: the airframe builders in their fixed order, the cabin,
// the occlusion bake through its windows and wells, and the finished model.
#include "airframe/bake.h"
#include "aircraft/c172/mod.h"

namespace vz::aircraft::c172 {

std::vector<ModelPart> build_parts() {
    std::vector<ModelPart> parts;
    build_fuselage(parts);
    build_wings(parts);
    build_tail(parts);
    build_propeller(parts);
    build_main_gear(parts);
    build_nose_gear(parts);
    cabin::build(parts);
    return parts;
}

airframe::BakeSettings bake_settings() {
    airframe::BakeSettings settings;
    settings.cut = [](Vec3 p, float pattern) { return skin_mask(p, pattern); };
    settings.rays = 28;
    settings.cell = 0.025f;
    settings.reach = 2.6f;
    return settings;
}

airframe::AircraftModel build() {
    std::vector<ModelPart> parts = build_parts();
    airframe::bake_occlusion(parts, bake_settings());
    return airframe::finish_model(std::move(parts));
}

}  // namespace vz::aircraft::c172
