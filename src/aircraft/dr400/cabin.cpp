// The touring aircraft's cabin assembly: the fixed cabin mesh in its order of work, the
// moving controls, then the glass and the canopy's frame and rails.
#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

void screw(PartMesh& mesh, Vec3 at, Vec3 axis, float radius, float roll) {
    airframe::dome(mesh, SCREW, at, axis, radius, 0.32f * radius, 8, roll);
}

namespace {

// The canopy and its frame slide forward and a little up on the rails, 0.58 m when open.
ModelPart sliding(const char* name, PartMesh mesh) {
    ModelPart p = light::part(name, std::move(mesh), 0);
    airframe::ControlTerm empty;
    empty.channel = 10;
    airframe::Driven d = light::turning(empty, empty);
    d.slide = airframe::linear_drive(20, 0.58f);
    d.slide_axis = {0, 0.1676f, -0.98586f};
    p.motion = d;
    p.axis = AFT;
    return p;
}

}  // namespace

void build(std::vector<ModelPart>& parts) {
    PartMesh cabin = c172::cabin::roomy_mesh(1 << 17, 1 << 19);
    build_side_walls(cabin);
    build_floor_and_bulkheads(cabin);
    build_panel(cabin);
    build_console(cabin);
    build_seats(cabin);
    c172::cabin::trim_room(cabin);
    parts.push_back(light::part("cabin", std::move(cabin), 0));
    append_controls(parts);
    for (auto [name, mesh] : {std::pair{"windscreen", canopy_glass(-1.32f, -0.8f, 30, 1.0f)},
                              std::pair{"canopy", canopy_glass(-0.8f, 1.07f, 64, 1.01f)}}) {
        ModelPart glass = name == std::string_view("canopy") ? sliding(name, std::move(mesh))
                                                             : light::part(name, std::move(mesh), 0);
        glass.apart = true;
        glass.occludes = false;
        parts.push_back(std::move(glass));
    }
    parts.push_back(sliding("canopy frame", build_canopy_frame()));
    parts.push_back(light::part("canopy rails", build_canopy_rails(), 0));
}

}  // namespace vz::aircraft::dr400::cabin
