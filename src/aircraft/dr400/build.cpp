// The touring aircraft's model build: the airframe builders in their fixed order in the
// design frame, the cabin, the move into the body frame, the occlusion bake and the finish.
#include "aircraft/dr400/mod.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::dr400 {

std::vector<ModelPart> airframe_parts() {
    std::vector<ModelPart> parts;
    build_parts(parts);
    build_wings(parts);
    build_tail(parts);
    build_propeller(parts);
    build_gear(parts);
    cabin::build(parts);
    for (ModelPart& p : parts) {
        p.pivot.z += design_shift;
        for (airframe::ModelVertex& v : p.mesh.vertices) {
            v.pos.z += design_shift;
            v.nrm = airframe::normal_rule(v.nrm);
        }
    }
    return parts;
}

airframe::BakeSettings bake_settings() {
    airframe::BakeSettings settings;  // no opening: the canopy is a part of its own
    settings.rays = 28;
    settings.cell = 0.025f;
    settings.reach = 2.4f;
    return settings;
}

airframe::AircraftModel build() {
    std::vector<ModelPart> parts = airframe_parts();
    airframe::bake_occlusion(parts, bake_settings());
    return airframe::finish_model(std::move(parts));
}

}  // namespace vz::aircraft::dr400
