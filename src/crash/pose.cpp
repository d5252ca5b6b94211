#include "crash/pose.h"

#include "airframe/model.h"

namespace vz::damage {

namespace {
constexpr float edge = 0.14f;  // raggedness of the cuts that carry none of their own

float sign_of(float v) { return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f); }

// The cut of a pair of tail surfaces at a station: both sides mirrored, or the one side.
TearPlane pair_cut(const std::array<float, 2>& values, float station) {
    const bool left = values[0] < 0.5f, right = values[1] < 0.5f;
    if (left && right) return {{1, 0, 0}, station, 2, edge};
    if (left) return {{-1, 0, 0}, station, 1, edge};
    if (right) return {{1, 0, 0}, station, 1, edge};
    return {};
}
}  // namespace

std::array<TearPlane, 2> part_pose(const plane::DamageState& d, std::uint64_t group, std::uint8_t kind) {
    std::array<TearPlane, 2> out{};
    if (d.spec == nullptr) return out;
    const aircraft::Spec& sp = *d.spec;
    // The damage parts' own faces lie a little outboard of the cut, so they cover its edge.
    const float e = kind == airframe::ROLE_WING_STRUCTURE || kind == airframe::ROLE_TAIL_STRUCTURE ? sp.semispan * 0.12f / 5.5f : 0;
    const TearPlane rudder{{0, 1, 0}, sp.rudder_cut_base + d.rudder * sp.rudder_cut_height, 1, edge};
    if (group == 2 || group == 3) {
        const int side = static_cast<int>(group - 2);
        const plane::WingCut& c = d.cut[side];
        if (c.shape[0] != 0) {
            out[0] = tear_of(c);
            out[0].offset += e * sign_of(c.shape[0]);
        } else if (d.span[side] < sp.semispan) {
            out[0] = {{side == 0 ? -1.0f : 1.0f, 0, 0}, d.span[side] + e, 1, edge};
        }
        if (kind == airframe::ROLE_RUDDER && d.rudder < 1) out[1] = rudder;
        return out;
    }
    if (group == 1) {
        if (d.tail_break.flag != 0) {
            if (kind == airframe::ROLE_TAIL_CONE) out[0] = {d.tail_break.normal, d.tail_break.offset, 1, d.tail_break.raggedness};
            return out;
        }
        switch (kind) {
            case airframe::ROLE_STABILISER:  // the elevator's role
                out[0] = pair_cut(d.elevator, sp.elevator_cut);
                break;
            case airframe::ROLE_RUDDER:
                if (d.rudder < 1) out[0] = rudder;
                break;
            case airframe::ROLE_FIN:  // the stabiliser and fin's role
            case airframe::ROLE_TAIL_STRUCTURE:
                out[0] = pair_cut(d.stabiliser, sp.stabiliser_cut);
                if (out[0].mode != 0) out[0].offset += e;
                if (d.fin < 1) out[1] = {{0, 1, 0}, sp.fin_cut_base + d.fin * sp.fin_cut_height + e, 1, edge};
                break;
            default: break;
        }
    }
    // A broken blade ends at the type's cut radius.
    if (kind == airframe::ROLE_PROPELLER && sp.is_propeller() && d.propeller > 0 && d.propeller < 1 && sp.blade_cut_radius > 0)
        out[0] = {{0, 1, 0}, sp.blade_cut_radius, 1, edge};
    return out;
}

}  // namespace vz::damage
