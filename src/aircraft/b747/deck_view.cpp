// Whether the airliner's flight deck hides a direction from the captain's eye: a march along
// the sight line through a coarse model of the deck (a few boxes, the panel's tilted plane and
// the lining's section), ended by the window openings where the line leaves the lining.
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::b747::deck {

float lining_half_width(float z, float y) {
    Section c = section(z + 31.6f);
    c.half_width -= 0.1f;
    c.top -= 0.1f;
    c.bottom += 0.1f;
    if (y >= c.top) return 0.0f;
    float lo = 0.0f, hi = light::pi;
    for (int i = 0; i < 30; ++i) {
        const float mid = (lo + hi) / 2.0f;
        if (outline(c, mid).y > y) lo = mid;
        else hi = mid;
    }
    return outline(c, (lo + hi) / 2.0f).x;
}

namespace {

bool in_structure(Vec3 p) {
    if (p.y < 2.11f) return true;  // the floor
    // The panel leans back 9.74 degrees; the glareshield's top falls away forward of z = -26.65.
    const bool behind_panel = (p.y - 2.93f) * 0.16918235f + (p.z + 26.77f) * 0.9855848f < 0.02f;
    if (behind_panel && p.y < 3.23f - 0.2f * std::max(-26.65f - p.z, 0.0f)) return true;
    if (p.y < 2.62f && std::fabs(p.x) < 0.3f && p.z < -25.09f) return true;                        // the pedestal
    return p.y > 3.82f && p.z > -26.38f && p.z < -25.0f && std::fabs(p.x) < 0.41f;                // the overhead panel
}

}  // namespace

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    const Vec3 e{eye[0], eye[1], eye[2]}, d{dir[0], dir[1], dir[2]};
    for (float t = 0.02f; t < 4.0f; t += 0.012f * t + 0.02f) {
        const Vec3 p = e + d * t;
        if (in_structure(p)) return true;
        const bool out = p.y >= section_at(2, p.z + 31.6f) - 5.0f - 0.1f || std::fabs(p.x) >= lining_half_width(p.z, p.y) ||
                         p.z < -27.75f || p.z > -23.75f;
        // Open only where the line leaves inside a window or within 1.5 cm of its edge.
        if (out) return window(p) >= 0.015f;
    }
    return true;  // 4 m inside the deck
}

}  // namespace vz::aircraft::b747::deck
