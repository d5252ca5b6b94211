#include "damage.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vz::damage {

namespace {
// Whole percent, a half going to the even neighbour as every number shown does.
double percent(float v) { return std::nearbyint(static_cast<double>(v) * 100.0); }
}  // namespace

std::vector<std::string> messages(const plane::DamageState& d) {
    std::vector<std::string> out;
    if (d.spec == nullptr) return out;
    const aircraft::Spec& spec = *d.spec;
    for (int side = 0; side < 2; ++side) {
        const char* s = side == 0 ? "L" : "R";
        if (d.hanging[side].pending) out.push_back(fmt::format("{} WING BUCKLED, HANGING", s));
        else if (d.span[side] < spec.semispan)
            out.push_back(fmt::format("{} WING  -{:.1f} m", s, spec.semispan - d.span[side]));
        if (d.span[side] < spec.fuel_tank_station) out.push_back(fmt::format("{} TANK RUPTURED", s));
        if (d.aileron[side] <= 0) out.push_back(fmt::format("{} AILERON GONE", s));
        else if (d.aileron[side] < 1) out.push_back(fmt::format("{} AILERON HANGING", s));
        if (d.flap[side] <= 0) {
            if (spec.flap_names) out.push_back(fmt::format("{} GONE", (*spec.flap_names)[side]));
            else out.push_back(fmt::format("{} FLAP GONE", s));
        }
        if (d.stabiliser[side] < 0.5f) out.push_back(fmt::format("{} STABILISER GONE", s));
        else if (d.elevator[side] < 0.5f) out.push_back(fmt::format("{} ELEVATOR GONE", s));
    }
    if (d.tail_break.flag != 0) {
        out.emplace_back(spec.is_rocket() ? "BOOSTER SEPARATED" : "TAIL BROKEN OFF");
    } else {
        if (d.fin < 1) out.push_back(fmt::format("FIN {:.0f}%", percent(d.fin)));
        if (d.rudder <= 0) out.emplace_back("RUDDER GONE");
        else if (d.rudder < 1) out.push_back(fmt::format("RUDDER {:.0f}%", percent(d.rudder)));
    }
    if (!spec.is_jet()) {
        if (d.propeller <= 0) out.emplace_back("PROPELLER GONE");
        else if (d.propeller < 1) out.emplace_back("PROP BLADE BROKEN");
        if (d.engine <= 0) out.emplace_back("ENGINE DEAD");
        else if (d.engine < 1) out.push_back(fmt::format("ENGINE {:.0f}%  OIL LEAK", percent(d.engine)));
    } else {
        if (d.engine <= 0) out.emplace_back("ENGINES DEAD");
        else if (d.engine < 1) out.push_back(fmt::format("ENGINES {:.0f}%", percent(d.engine)));
    }
    std::size_t legs = std::min<std::size_t>(spec.gear_legs.size(), d.gear_present.size());
    for (std::size_t i = 0; i < legs; ++i)
        if (!d.gear_present[i]) out.push_back(fmt::format("{} GONE", spec.gear_legs[i].name));
    if (d.oil > 0.25f) out.emplace_back("OIL ON WINDSHIELD");
    if (d.crack_size > 0) out.emplace_back("WINDSHIELD CRACKED");
    if (d.dent_total > 0.5f) out.emplace_back("FUSELAGE CRUMPLED");
    else if (d.dent_total > 0.15f) out.emplace_back("FUSELAGE DENTED");
    return out;
}

}  // namespace vz::damage
