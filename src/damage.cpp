#include "damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/num.h"
#include "plane/plane.h"

namespace vz::damage {

namespace {
// Whole percent, a half going to the even neighbour as every number shown does.
double percent(float v) { return std::nearbyint(static_cast<double>(v) * 100.0); }

// A preset wing break at station v: the same text always breaks the wing the same way, so the
// draws come from a generator seeded by the value and the side alone.
void break_wing(plane::DamageState& d, int side, float v, bool fold) {
    if (d.spec == nullptr) return;
    const aircraft::Spec& sp = *d.spec;
    std::uint64_t x = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)) * 7919u +
                      static_cast<std::uint64_t>(side) + 1u;
    const float r1 = static_cast<float>(plane::next_uniform(x)), r2 = static_cast<float>(plane::next_uniform(x)),
                r3 = static_cast<float>(plane::next_uniform(x));
    const float s = sp.semispan / 5.5f;
    const float tilt = (r1 - 0.5f) * s, twist = r2 * 0.4f - 0.2f, ragged = std::sqrt(s) * (r3 * 0.24f + 0.06f);
    const float sign = side == 0 ? -1.0f : 1.0f;
    const plane::WingCut none;
    plane::WingCut cut = sp.wing_station ? plane::wing_break_plane(sp.wing_station, sp.semispan, side, v, tilt, twist, ragged, none)
                                         : plane::WingCut{{sign, 0, 0}, v, {1.0f, ragged}};
    const float before = d.span[side];
    d.cut[side] = cut;
    d.span[side] = v;
    if (fold && sp.wing_station) {
        const bool up = plane::next_uniform(x) < 0.5;
        d.hanging[side] = plane::wing_break_fold(sp.wing_station, sp.semispan, v, cut, none, before, up, 2500 * s * s * s);
    }
}

// The tail cut off behind station v, the plane leaning back a little as it rises.
void break_tail(plane::DamageState& d, float v) {
    const aircraft::BodyProfile bp = d.spec && d.spec->body_profile ? d.spec->body_profile(v) : aircraft::BodyProfile{};
    plane::TailBreak& t = d.tail_break;
    t.normal = {0.0990148f, -0.0990148f, 0.990148f};
    t.offset = 0.990148f * v - 0.0990148f * bp.middle;
    t.station = v;
    t.size = bp.top - bp.bottom;
    t.flag = 1;
    t.raggedness = 0.2f;
    d.tail_loss = 1;
}

bool apply_item(plane::DamageState& d, std::string_view name, float v) {
    auto side_of = [&](std::string_view left, std::string_view right) { return name == left ? 0 : name == right ? 1 : -1; };
    if (int i = side_of("lwing", "rwing"); i >= 0) d.span[i] = v;
    else if (int i = side_of("laileron", "raileron"); i >= 0) d.aileron[i] = v;
    else if (int i = side_of("lflap", "rflap"); i >= 0) d.flap[i] = v;
    else if (int i = side_of("lelevator", "relevator"); i >= 0) d.elevator[i] = v;
    else if (int i = side_of("lstab", "rstab"); i >= 0) d.stabiliser[i] = v;
    else if (name == "rudder") d.rudder = v;
    else if (name == "fin") d.fin = v;
    else if (name == "prop") d.propeller = v;
    else if (name == "engine") d.engine = v;
    else if (name == "oil") d.oil = v;
    else if (name == "crack") {
        d.crack_position = {-0.15f, 0.45f, 0};  // across and up, in front of the left seat
        d.crack_size = 0.22f * v;
    } else if (name == "scuff") {
        d.scrapes.fill(v);
    } else if (name == "tail") break_tail(d, v);
    else if (int i = side_of("lsnap", "rsnap"); i >= 0) break_wing(d, i, v, false);
    else if (int i = side_of("lfold", "rfold"); i >= 0) break_wing(d, i, v, true);
    else {
        constexpr std::string_view legs[] = {"nosegear", "lgear", "rgear", "lbodygear", "rbodygear"};
        auto leg = std::find(std::begin(legs), std::end(legs), name);
        if (leg == std::end(legs)) return false;
        d.gear_present[static_cast<std::size_t>(leg - std::begin(legs))] = v > 0.5f;
    }
    return true;
}

// Calls `take` with each comma-separated item's name and value text (no "=": no value text)
// until it returns false; says whether every item was taken.
template <class Take> bool each_item(std::string_view text, Take take) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t eq = item.find('=');
        const std::string_view name = num::trim_ascii(item.substr(0, eq));
        const std::optional<std::string_view> value =
            eq == std::string_view::npos ? std::nullopt : std::optional(num::trim_ascii(item.substr(eq + 1)));
        if (!take(name, value, num::trim_ascii(item))) return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}
}  // namespace

std::optional<std::string> option_fault(std::string_view text) {
    std::optional<std::string> fault;
    each_item(text, [&](std::string_view name, std::optional<std::string_view> value, std::string_view item) {
        if (value) {
            const auto v = num::parse_f64(*value);
            if (!v || !(std::abs(*v) <= std::numeric_limits<float>::max())) {
                fault = fmt::format("{} is not a finite number", item);
                return false;
            }
        }
        // Tried on a state of no type: a name is known when some part takes it.
        plane::DamageState scratch;
        if (!apply_item(scratch, name, 0)) {
            fault = fmt::format("{} names no part", name.empty() ? "an empty item" : name);
            return false;
        }
        return true;
    });
    return fault;
}

void apply_option(plane::DamageState& d, std::string_view text) {
    each_item(text, [&](std::string_view name, std::optional<std::string_view> value, std::string_view) {
        const float v = static_cast<float>(num::parse_f64(value.value_or("0")).value_or(0.0));
        // "nan", "inf" or a number too large for a float would carry into the flight model and
        // the sound: such an item is refused like one that names nothing.
        if (!std::isfinite(v) || !apply_item(d, name, v)) log::get("verozeraz::damage")->warn("unknown damage item {}", name);
        return true;
    });
}

void preset(plane::AircraftState& a, const std::optional<std::string>& text) {
    if (!text) return;
    apply_option(a.damage, *text);
    a.damage_prev = a.damage;
}

bool part_gone(const plane::DamageState& d, const airframe::ModelPart& part) {
    const int i = part.role_index;
    if (d.tail_break.flag != 0 && part.zone == 1 && part.damage_role != airframe::ROLE_TAIL_CONE) return true;
    switch (part.damage_role) {
        case airframe::ROLE_AILERON: return i < 2 && d.aileron[i] <= 0;
        case airframe::ROLE_FLAP: return i < 2 && d.flap[i] <= 0;
        case airframe::ROLE_RUDDER: return d.rudder <= 0;
        case airframe::ROLE_PROPELLER: return d.propeller <= 0;
        case airframe::ROLE_WING_STRUCTURE: return i < 2 && d.spec && d.span[i] >= d.spec->semispan;
        case airframe::ROLE_TAIL_STRUCTURE: return d.stabiliser[0] > 0.5f && d.stabiliser[1] > 0.5f && d.fin >= 1;
        case airframe::ROLE_GEAR: return i < 6 && !d.gear_present[i];
        default: return false;
    }
}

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
