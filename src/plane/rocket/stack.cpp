// The staged rocket's mass properties and engine groups.
#include <stdexcept>

#include "plane/plane.h"

namespace vz::plane::rocket {

// Turns a rocket's stage data and fuel load into mass, centre of mass and inertia, and sets the
// state fields that choose stage and engines. stack_properties models a stage as a dry rod plus a
// fuel column, sums their moments, then applies the parallel-axis rule about the common centre; a
// stage above 1 gives an empty result. start_as_ship moves the state from stage 0 to 1, after
// which engine_group and next_engine_group index the second stage's groups. Both throw on a bad
// stage.
StackProperties stack_properties(double fuel, std::uint64_t stage, const aircraft::RocketData& rk) {
    struct Element {
        double mass, centre, length;
    };
    Element el[4];
    int n = 0;
    auto add_stage = [&](const aircraft::RocketStage& st, double f) {
        double len = st.aft_station - st.forward_station;
        f = std::min(f, st.fuel_capacity);
        el[n++] = {st.dry_mass, st.forward_station + 0.6 * len, len};
        // The fuel column shrinks towards its aft end, which stays a tenth of the length ahead of
        // the aft station. With length 50, capacity 1000 and 500 aboard, it is 20 long and centred
        // 15 ahead of that station.
        double c = st.fuel_capacity > 0 ? 0.8 * len * f / st.fuel_capacity : 0.0;
        el[n++] = {f, st.aft_station - 0.1 * len - c / 2, c};
    };
    if (stage == 0) {
        add_stage(rk.stages[0], fuel);
        add_stage(rk.stages[1], rk.stages[1].fuel_capacity);
    } else if (stage == 1) {
        add_stage(rk.stages[1], fuel);
    } else {
        return {};
    }
    StackProperties p;
    double moment = 0;
    for (int i = 0; i < n; ++i) p.mass += el[i].mass, moment += el[i].mass * el[i].centre;
    if (p.mass <= 0) return {};
    p.com_station = moment / p.mass;
    double r2 = rk.radius * rk.radius;
    for (int i = 0; i < n; ++i) {
        double d = el[i].centre - p.com_station;
        p.pitch_inertia += el[i].mass * (d * d + el[i].length * el[i].length / 12 + r2 / 4);
    }
    p.roll_inertia = 0.5 * p.mass * r2;
    return p;
}

double ship_centre(const aircraft::RocketData& rk) { return 0.5 * (rk.stages[1].forward_station + rk.stages[1].aft_station); }

// The attitude turns the offset from the reference station into Earth axes, so a station equal to
// reference_station gives s.position itself.
V3 station_point(const AircraftState& s, double station) {
    return s.position + rotate(s.attitude, V3{0, 0, station - s.reference_station});
}

void booster_separated(DamageState& d) {
    d.tail_break.normal = {0, 0, 1};
    d.tail_break.offset = 10000;
    d.tail_break.flag = 1;
    d.tail_break.raggedness = 0.14f;
}

void start_as_ship(AircraftState& s) {
    const auto* rk = s.spec->rocket();
    // Setting stage to 1 below makes a second call do nothing.
    if (!rk || s.stage != 0) return;
    s.stage = 1;
    s.engine_group = 0;
    s.stage_request = false;
    s.staging_timer = 0;
    s.reference_station = ship_centre(*rk);
    s.com_offset = 0;
    s.auto_land_armed = true;
    s.landing_fall = true;
    s.landing_burn = 0;
    // No booster under it from the first frame on (the drawing reads the previous step's copy);
    // and no separation either: no booster falls away, no jolt, no notice.
    booster_separated(s.damage);
    booster_separated(s.damage_prev);
    s.fuel = 60000;
    s.throttle_lever = s.throttle = 0;
    s.fuel_flow = 0;
    s.engine_output = 0;
    s.engine_running = false;
    s.rocket_cmd = s.rocket_control_integrals = {};
    s.body_rates = {};
    s.on_ground = s.held = false;
    // Position is Earth-centred, so its direction is up and this is a straight fall at 90 m/s.
    s.velocity = normalize(s.position) * -90.0;
    // Turned back from the stack's nose-up stand: the nose along the heading, the belly down.
    s.attitude = normalize(s.attitude * Quat{-0.7071067811865476, 0, 0, 0.7071067811865476});
}

std::optional<SelectedEngines> engine_group(const AircraftState& s) {
    const auto* rk = s.spec->rocket();
    if (!rk) return std::nullopt;
    if (s.stage > 1) throw std::out_of_range("rocket stage index out of range");
    const auto& st = rk->stages[s.stage];
    if (st.engine_groups.empty()) throw std::out_of_range("rocket stage without engine groups");
    std::size_t n = st.engine_groups.size();
    // A running staging timer forces the last group; otherwise a stored index past the end is held
    // to the last one, so index 5 of 3 groups gives 2.
    std::size_t i = s.staging_timer > 0 ? n - 1 : std::min<std::size_t>(s.engine_group, n - 1);
    const auto& g = st.engine_groups[i];
    return SelectedEngines{g.name, g.engines, static_cast<std::uint32_t>(st.engine_count)};
}

void next_engine_group(AircraftState& s) {
    const auto* rk = s.spec->rocket();
    if (!rk) return;
    if (s.stage > 1) throw std::out_of_range("rocket stage index out of range");
    std::size_t n = rk->stages[s.stage].engine_groups.size();
    // Checked before the remainder below, which must not divide by zero.
    if (n == 0) throw std::out_of_range("rocket stage without engine groups");
    s.engine_group = (s.engine_group + 1) % n;
}

void toggle_auto_landing(AircraftState& s) {
    if (!s.spec->is_rocket()) return;
    s.auto_land_armed = !s.auto_land_armed;
    s.messages.emplace_back(s.auto_land_armed ? "AUTOMATIC LANDING ARMED" : "AUTOMATIC LANDING OFF");
}

}  // namespace vz::plane::rocket
