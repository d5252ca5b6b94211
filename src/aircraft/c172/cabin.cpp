// The light single's cabin assembly: the fixed cabin mesh in its order of work, the moving
// controls and the window glass; and the line-of-sight test over a coarse cabin model.
#include <cmath>
#include <mutex>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

void build(std::vector<ModelPart>& parts) {
    PartMesh cabin = roomy_mesh(1 << 18, 3 << 18);
    build_lining(cabin);
    build_floor(cabin);
    build_seat_rails(cabin);
    build_side_fittings(cabin);
    build_window_trims(cabin);
    build_door_furniture(cabin);
    build_panel(cabin);
    build_glareshield(cabin);
    build_instruments(cabin);
    build_seats(cabin);
    build_compass(cabin);
    build_extinguisher(cabin);
    build_thermometer(cabin);
    build_overhead(cabin);
    build_headset(cabin);
    build_lower_controls(cabin);
    trim_room(cabin);
    parts.push_back(light::part("cabin", std::move(cabin), 0));
    append_controls(parts);
    ModelPart windows = light::part("windows", build_window_glass(), 0);
    windows.apart = true;
    windows.occludes = false;
    parts.push_back(std::move(windows));
}

const WidthMask& width_mask() {
    static std::once_flag once;
    static WidthMask mask;
    std::call_once(once, [] {
        mask.values.resize(static_cast<std::size_t>(WidthMask::rows * WidthMask::columns));
        for (int i = 0; i < WidthMask::rows; ++i) {
            const float z = WidthMask::z0 + WidthMask::cell * static_cast<float>(i);
            const light::Section c = lining_section(z);
            for (int j = 0; j < WidthMask::columns; ++j) {
                const float y = WidthMask::y0 + WidthMask::cell * static_cast<float>(j);
                mask.values[static_cast<std::size_t>(WidthMask::columns * i + j)] =
                    y >= c.top ? -1.0f : light::outline(c, light::angle_at_height(c, y)).x;
            }
        }
    });
    return mask;
}

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    const WidthMask& mask = width_mask();
    const Vec3 e{eye[0], eye[1], eye[2]}, d{dir[0], dir[1], dir[2]};
    float s = 0.02f;
    Vec3 p{};
    for (;;) {
        p = e + d * s;
        if (p.y < -0.575f) return true;  // the floor
        if (p.z < -1.29f) {
            // The panel and the cowling line rising ahead of it.
            const float v = std::clamp((-1.275f - p.z) / 0.46f, 0.0f, 1.0f);
            if (p.y < 0.185f + 0.12f * v * v * v) return true;
        }
        const long i = std::lround((p.z - WidthMask::z0) / WidthMask::cell);
        const long j = std::lround((p.y - WidthMask::y0) / WidthMask::cell);
        if (i < 0 || i >= WidthMask::rows || j >= WidthMask::columns) break;
        // j < 0 lies below the floor, which has already stopped the ray.
        if (std::fabs(p.x) > mask.at(static_cast<int>(i), static_cast<int>(std::max(j, 0L)))) break;
        if (p.z > 1.55f || p.z < -2.03f) break;
        s += 0.015f + 0.01f * s;
        if (s >= 3.5f) return true;
    }
    return window(p) >= 0.0f;
}

}  // namespace vz::aircraft::c172::cabin
