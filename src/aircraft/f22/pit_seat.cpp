// The stealth fighter's ejection seat: the kit's seat without its firing handle between the
// knees, moved forward to this cockpit's seat station, squeezed under the canopy and given
// two side firing handles.
#include <cmath>

#include "aircraft/f22/pit.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;

namespace {

// The kit seat's centre firing handle and its base lie strictly inside this box.
bool in_handle_box(Vec3 p) {
    return std::fabs(p.x) < 0.07f && p.y > 0.27f && p.y < 0.38f && p.z > -4.92f && p.z < -4.86f;
}

}  // namespace

std::vector<std::uint32_t> keep_triangle_indices(const PartMesh& seat) {
    std::vector<std::uint32_t> kept;
    kept.reserve(seat.indices.size());
    for (std::size_t t = 0; t + 2 < seat.indices.size(); t += 3) {
        const std::uint32_t* tri = &seat.indices[t];
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && in_handle_box(seat.vertices.at(tri[k]).pos);
        if (!inside) kept.insert(kept.end(), tri, tri + 3);
    }
    return kept;
}

void build_seat(PartMesh& mesh) {
    fighter_pit::ejection_seat(mesh);
    mesh.indices = keep_triangle_indices(mesh);
    for (ModelVertex& v : mesh.vertices) {
        v.pos.z -= 0.9f;
        v.nrm = normal_rule(v.nrm);
        // Nothing of the seat comes within 18 mm of the glass.
        v.pos.y = min_or(v.pos.y, canopy_height(v.pos.z, v.pos.x) - 0.012f);
    }
    const float pi = 3.14159265f;
    for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec3> loop;
        for (int k = 0; k <= 14; ++k) {
            const float th = pi * static_cast<float>(k) / 14;
            loop.push_back({side * (0.2f + 0.01f * std::sin(th)), 0.318f + 0.058f * std::sin(th), -5.7f + 0.042f * std::cos(th)});
        }
        fighter_pit::tube(mesh, fighter_pit::stripe(-0.014f), loop, 0.0075f, 10, true);
        rounded_box(mesh, SEAT_DARK, {side * 0.2f, 0.314f, -5.7f}, {0.012f, 0.01f, 0.055f}, 0.004f, {0.0499792f, 0, 0, 0.99875f});
    }
}

}  // namespace vz::aircraft::f22::pit
