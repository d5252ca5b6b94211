#pragma once
// A break plane through an aircraft model, and the test of which side of it a model point
// lies on. The stump on the aircraft and the piece that left share the plane with opposite
// signs, so both are drawn with the same ragged edge.
#include <array>

#include "airframe/mesh.h"
#include "plane/state.h"

namespace vz::damage {

struct TearPlane {
    std::array<float, 3> normal{};  // unit, model frame
    float offset = 0;               // points with dot(p, normal) > offset lie beyond
    float mode = 0;                 // 0 none, +1 removes beyond, -1 removes the near side; |mode| > 1.5 mirrors x
    float raggedness = 0;           // m
};

// Whether a model point is kept by the plane: with mode > 0 the near side, with mode < 0 the
// far side, always with mode 0; a mirrored plane measures |x|.
inline bool keeps(const TearPlane& t, airframe::Vec3 p) {
    if (t.mode == 0) return true;
    const float x = t.mode > 1.5f || t.mode < -1.5f ? (p.x < 0 ? -p.x : p.x) : p.x;
    const float d = t.normal[0] * x + t.normal[1] * p.y + t.normal[2] * p.z;
    return (t.mode > 0) == (t.offset > d);
}
inline bool keeps(const std::array<TearPlane, 2>& t, airframe::Vec3 p) { return keeps(t[0], p) && keeps(t[1], p); }

// The raggedness a part cut by two planes is drawn with: the larger of theirs, 0.14 m when
// neither has any. The stump and the piece that left share it, so their edges match.
inline float edge_raggedness(const std::array<TearPlane, 2>& t) {
    const float r = t[0].raggedness > t[1].raggedness ? t[0].raggedness : t[1].raggedness;
    return r > 0 ? r : 0.14f;
}

// The plane of a broken wing as the flight model keeps it (its mode and raggedness in shape).
inline TearPlane tear_of(const plane::WingCut& c) { return {c.normal, c.offset, c.shape[0], c.shape[1]}; }

}  // namespace vz::damage
