#pragma once
// The rotation of a placement frame given by its right and up axes, as the cockpit builders
// orient their instruments, panels and boxes. Single precision, no state.
#include <cmath>

#include "airframe/mesh.h"
#include "airframe/primitives.h"

namespace vz::cockpit {

// A frame on a panel: its origin (not used for the rotation), right axis x and up axis y.
struct AxisFrame {
    airframe::Vec3 origin, x, y;
};

// The unit quaternion (x, y, z, w) that turns X onto the frame's x, Y onto y and Z onto their
// cross product. x and y are taken as they are (the caller gives them at right angles and of
// unit length); only the third axis is normalised. The branch follows the largest diagonal
// term so the square root never meets a small number.
inline airframe::Quat quat_from_axes(const AxisFrame& f) {
    const airframe::Vec3 x = f.x, y = f.y;
    airframe::Vec3 z{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    const float len = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    z = {z.x / len, z.y / len, z.z / len};
    const float m00 = x.x, m01 = x.y, m02 = x.z, m10 = y.x, m11 = y.y, m12 = y.z, m20 = z.x, m21 = z.y, m22 = z.z;
    if (m22 <= 0) {
        if (m11 - m00 <= 0) {
            const float t = 1 - m22 - (m11 - m00), k = 0.5f / std::sqrt(t);
            return {t * k, (m01 + m10) * k, (m02 + m20) * k, (m12 - m21) * k};
        }
        const float t = 1 - m22 + (m11 - m00), k = 0.5f / std::sqrt(t);
        return {(m01 + m10) * k, t * k, (m12 + m21) * k, (m20 - m02) * k};
    }
    if (m11 + m00 <= 0) {
        const float t = 1 + m22 - (m11 + m00), k = 0.5f / std::sqrt(t);
        return {(m02 + m20) * k, (m12 + m21) * k, t * k, (m01 - m10) * k};
    }
    const float t = 1 + m22 + (m11 + m00), k = 0.5f / std::sqrt(t);
    return {(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, t * k};
}

}  // namespace vz::cockpit
