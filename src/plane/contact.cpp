// Contact with the ground, water, buildings and trees: airframe probes, gear legs, wheels.
#include <cmath>

#include <fmt/format.h>

#include "plane/step_internal.h"

namespace vz::plane {

using namespace detail;

namespace {

V3 to_v3(const aircraft::D3& d) { return {d[0], d[1], d[2]}; }
V3 to_v3f(const aircraft::F3& f) { return {f[0], f[1], f[2]}; }

int region_of(const ContactProbe& p) {
    switch (p.kind) {
        case 3: case 4: case 5: case 10: return 0;
        case 6: case 7: case 8: return 1;
        case 2: case 9: return p.side == 0 ? 2 : 3;
        default: return 4;
    }
}

CrashReport crash_data(const AircraftState& s, V3 point, double height, bool water) {
    CrashReport r;
    r.position = point;
    r.velocity = s.velocity;
    r.height = height;
    r.water = water;
    return r;
}

}  // namespace

void lat_lon_height(V3 p, double& lat, double& lon, double& h) {
    geo::LatLonH g = geo::lat_lon_h(p);
    lat = g.lat;
    lon = g.lon;
    h = g.h;
}

SurfaceHit surface_probe(V3 point, const World& world) { return surface_probe(geo::lat_lon_h(point), world); }

SurfaceHit surface_probe(const geo::LatLonH& where, const World& world) {
    const double lat = where.lat, lon = where.lon, h = where.h;
    SurfaceHit hit;
    bool photo_zone = world.has_photoreal() && world.photoreal_height(lat, lon, false, 0).has_value();
    if (!photo_zone) {
        if (auto b = world.building_at(lat, lon)) {
            double base = b->flag ? b->base : b->base - 3.0;
            if (h < b->roof && h > base) {
                hit.kind = SurfaceKind::Building;
                hit.depth = b->roof - h;
                hit.building = b->key;
                hit.building_index = b->index;
                return hit;
            }
        }
    }
    auto g = ground_at(world, lat, lon);
    if (!g) return hit;
    if (h < g->height) {
        if (auto b = world.building_below(lat, lon)) {
            hit.kind = SurfaceKind::Building;
            hit.depth = g->height - h;
            hit.building = b->key;
            hit.building_index = b->index;
            return hit;
        }
    }
    hit.kind = SurfaceKind::Ground;
    hit.depth = g->height - h;
    hit.water = g->water;
    return hit;
}

void wing_points(std::vector<ContactProbe>& list, const aircraft::Spec& sp, int side, float station, bool tip) {
    if (!sp.wing_station) return;
    aircraft::WingStation ws = sp.wing_station(clamp(station, 0.0f, sp.semispan));
    V3 le = to_v3f(ws.leading_edge), cd = to_v3f(ws.chord_dir), up = to_v3f(ws.up);
    double c = ws.chord;
    double h = 0.06 * c * ws.thickness_scale;
    V3 base = le + up * (0.02 * c);
    auto add = [&](double frac, double lift) {
        V3 p = base + cd * (frac * c) + up * lift;
        if (side == 0) p.x = -p.x;
        list.push_back({p, 9, station, static_cast<std::uint64_t>(side)});
    };
    add(0.35, 0.99 * h);
    add(0.35, -0.99 * h);
    add(0.0, 0.64 * h);
    if (tip) add(0.92, 0.15 * h);
}

namespace detail {

namespace {

// What the probe list is made from. A hanging wing swings every step, so its probes are made
// afresh while it hangs.
ContactProbeSource probe_source(const AircraftState& s) {
    const DamageState& d = s.damage;
    ContactProbeSource k;
    k.spec = s.spec;
    k.fixed = !d.hanging[0].pending && !d.hanging[1].pending;
    k.propeller = d.propeller > 0;
    k.span = d.span;
    k.stabiliser = {d.stabiliser[0] > 0.5f, d.stabiliser[1] > 0.5f};
    k.tail_loss = d.tail_loss;
    k.fin = d.fin;
    k.tail_offset = d.tail_break.offset;
    k.tail_normal = d.tail_break.normal[2];
    return k;
}

void build_probes(AircraftState& s) {
    const aircraft::Spec& sp = *s.spec;
    const DamageState& d = s.damage;
    auto& list = s.contact_probes;
    ContactProbeSource source = probe_source(s);
    if (source.fixed && source == s.contact_probe_source) return;
    s.contact_probe_source = source;
    list.clear();
    float scale = sp.semispan / 5.5f;
    if (d.propeller > 0 && !sp.is_jet()) {
        list.push_back({to_v3(sp.impact_points[0]), 1, 0, 0});
        list.push_back({to_v3(sp.impact_points[6]), 1, 0, 0});
    }
    for (const auto& cp : sp.contact_points) {
        if (cp.kind == 2) {
            int side = cp.side == 0 ? 0 : 1;
            if (std::abs(cp.pos[0]) > d.span[side] - 0.3 || d.hanging[side].pending) continue;
        }
        list.push_back({to_v3(cp.pos), cp.kind, 0, cp.side});
    }
    if (d.tail_loss != 0) {
        const TailBreak& tb = d.tail_break;
        float z = tb.offset / std::max(tb.normal[2], 0.5f) - 0.15f * scale;
        aircraft::BodyProfile bp = sp.body_profile ? sp.body_profile(z) : aircraft::BodyProfile{};
        list.push_back({{0, bp.bottom, z}, 3, 0, 0});
        list.push_back({{0, bp.top, z}, 5, 0, 0});
    } else {
        for (const auto& h : sp.hull_points) list.push_back({to_v3(h), 6, 0, 0});
        float f = d.fin;
        if (f > 0.05f) {
            V3 a = to_v3(sp.tail_points[0]), b = to_v3(sp.tail_points[1]);
            list.push_back({a + (b - a) * f, 7, 0, 0});
            list.push_back({a + (b - a) * (0.52 * f), 7, 0, 0});
        }
        for (int side = 0; side < 2; ++side) {
            if (d.stabiliser[side] > 0.5f) {
                V3 p = to_v3(sp.stabiliser_tip);
                if (side == 0) p.x = -std::abs(p.x);
                else p.x = std::abs(p.x);
                list.push_back({p, 8, 0, static_cast<std::uint64_t>(side)});
            }
        }
    }
    for (int side = 0; side < 2; ++side) {
        float span = d.span[side];
        for (float frac : sp.wing_probe_fractions) {
            float st = frac * sp.semispan;
            if (st < span - 0.3f * scale) wing_points(list, sp, side, st, false);
        }
        if (span > 0.4f * scale) wing_points(list, sp, side, span - 0.08f * scale, true);
        const HangingWing& hw = d.hanging[side];
        if (hw.pending && sp.wing_station) {
            // Four points of the hanging piece along its mid-chord, carried through the fold.
            V3 pivot = to_v3f(hw.pivot), axis = to_v3f(hw.axis);
            Quat q = axis_angle(axis * static_cast<double>(hw.angle));
            for (int i = 0; i < 4; ++i) {
                float st = hw.break_station + (hw.span_before - hw.break_station) * (0.125f + 0.25f * i);
                aircraft::WingStation ws = sp.wing_station(clamp(st, 0.0f, sp.semispan));
                V3 p = to_v3f(ws.leading_edge) + to_v3f(ws.chord_dir) * (0.5 * ws.chord);
                if (side == 0) p.x = -p.x;
                p = rotate(q, p - pivot) + pivot;
                list.push_back({p, 10, st, static_cast<std::uint64_t>(side)});
            }
        }
    }
}

bool trees(AircraftState& s, StepContext& c, std::optional<CrashReport>& result) {
    const aircraft::Spec& sp = *s.spec;
    double speed = length(s.velocity);
    if (s.step_counter == 0) {
        s.nearby_trees.clear();
        c.world->trees_within(s.position, 0.2 * speed + 0.5 * sp.wingspan + 30, s.nearby_trees);
        double keep = speed + sp.wingspan + 60;
        std::erase_if(s.struck_trees, [&](const StruckTree& st) {
            for (const auto& t : s.nearby_trees)
                if (t.key == st.key) return length(t.base - s.position) > keep;
            return true;
        });
    }
    s.step_counter = (s.step_counter + 1) % 12;
    if (s.nearby_trees.empty()) return false;
    s.tree_strikes = std::max(s.tree_strikes - 0.5 * c.dt, 0.0);
    double c3 = c3_of(sp);
    for (std::size_t ti = 0; ti < s.nearby_trees.size(); ++ti) {
        TreeHit tree = s.nearby_trees[ti];
        V3 axis = normalize(tree.base);
        double crown_c = (tree.crown_top + tree.trunk_top) / 2;
        double crown_h = std::max((tree.crown_top - tree.trunk_top) / 2, 0.5);
        int level = 0, point = -1;
        for (int i = 0; i < 7; ++i) {
            V3 wp = s.position + rotate(s.attitude, to_v3(sp.impact_points[i]));
            V3 rel = wp - tree.base;
            double along = dot(rel, axis);
            if (along < -1 || along > tree.crown_top + 1) continue;
            double radial = length(rel - axis * along);
            int lv = 0;
            if ((i == 0 || i == 5 || i == 6) && radial < tree.trunk_radius + 0.35 && along < crown_c) lv = 2;
            double nd = std::sqrt((radial / std::max(tree.crown_radius, 0.1)) * (radial / std::max(tree.crown_radius, 0.1)) +
                                  ((along - crown_c) / crown_h) * ((along - crown_c) / crown_h));
            if (nd < 1) lv = std::max(lv, nd < 0.45 ? 2 : 1);
            if (lv > level) level = lv, point = i;
        }
        if (level == 0) continue;
        bool trunk_contact = level == 2;
        StruckTree* known = nullptr;
        for (auto& st : s.struck_trees)
            if (st.key == tree.key) known = &st;
        if (known && known->level >= level) {
            if (trunk_contact && (point == 0 || point == 5 || point == 6)) {
                V3 into = normalize(tree.base - s.position);
                into = into - axis * dot(into, axis);
                into = normalize(into);
                double v_in = dot(s.velocity, into);
                if (v_in > 0) s.velocity -= into * v_in;
            }
            continue;
        }
        double v2 = dot(s.velocity, s.velocity);
        double f = 0.03;
        if (trunk_contact) f = (point == 1 || point == 2) ? 0.6 : (point == 3 || point == 4) ? 0.4 : 1.0;
        double energy = c.mass * 0.5 * v2 * f;
        double tr4 = 4 * tree.trunk_radius;
        double strength = clamp(tree.trunk_top / 15, 0.6, 1.4) * tr4 * tr4 * tr4 * 300000;
        bool breaks = energy >= strength;
        if (known)
            known->level = static_cast<std::uint8_t>(level);
        else
            s.struck_trees.push_back({tree.key, static_cast<std::uint8_t>(level)});
        if (breaks) {
            s.broken_trees.push_back(tree);
            double nv2 = std::max(v2 - 2 * strength / c.mass, 0.36 * v2);
            if (v2 > 0) s.velocity *= std::sqrt(nv2 / v2);
            s.nearby_trees.erase(s.nearby_trees.begin() + static_cast<std::ptrdiff_t>(ti));
            --ti;
        }
        s.tree_strikes += 1;
        double v = length(s.velocity);
        if (trunk_contact) {
            double k = breaks ? 1.0 : 1.7;
            if (point == 1 || point == 2) {
                int side = point == 1 ? 0 : 1;
                double sg = point == 1 ? -1 : 1;
                wing_failure(s, side, sp.semispan * (v > 45 ? 0.64f : 0.78f), 0.6f, 0.3f, true, "TREE");
                s.velocity *= breaks ? 0.9 : 0.72;
                s.body_rates += V3{0.2, -0.7 * sg, -1.5 * sg} * (k * c3);
            } else if (point == 3 || point == 4) {
                double u = uniform(s);
                rudder_fin_damage(s, std::max(s.damage.rudder - 0.5f, 0.0f), std::max(s.damage.fin - 0.4f, 0.0f), "TREE");
                tail_surface_failure(s, u < 0.5 ? 0 : 1, true, "TREE");
                s.velocity *= breaks ? 0.92 : 0.8;
                s.body_rates += V3{-0.8, 0.6, 0.4} * (k * c3);
            } else if (v > 18) {
                double lat, lon, h;
                lat_lon_height(s.position, lat, lon, h);
                finish_crash(result, s, crash_data(s, s.position, h + 0.2, false), "tree");
                return true;
            } else {
                propeller_strike(s, "TREE");
                windshield_crack(s, "TREE");
                s.damage.dent_total = std::min(1.0f, s.damage.dent_total + 0.2f);
                s.velocity *= breaks ? 0.4 : 0.1;
                s.body_rates *= 0.3;
            }
        } else {
            if (!breaks) s.velocity *= 1 - 0.08 * c3;
            double n = s.step_counter;
            double k = breaks ? 1.0 : 1.7;
            s.body_rates += V3{0.25 * std::sin(2.4 * n), 0.5 * std::sin(2.4 * n), 0.9 * std::cos(1.7 * n)} * (c3 * std::sqrt(k));
            double u = uniform(s);
            DamageState& d = s.damage;
            if (u < 0.35) {
                if (point == 1 || point == 2) {
                    int side = point == 1 ? 0 : 1;
                    d.dents[side == 0 ? 2 : 3] = std::min(1.0f, d.dents[side == 0 ? 2 : 3] + 0.35f);
                    if (uniform(s) < 0.5) aileron_failure(s, side, true, "TREE");
                } else if (point == 3 || point == 4) {
                    d.dents[1] = std::min(1.0f, d.dents[1] + 0.35f);
                    if (uniform(s) < 0.5) rudder_fin_damage(s, d.rudder - 0.3f, d.fin - 0.2f, "TREE");
                    else tail_surface_failure(s, uniform(s) < 0.5 ? 0 : 1, false, "TREE");
                } else if (point == 0 || point == 6) {
                    d.dents[4] = std::min(1.0f, d.dents[4] + 0.4f);
                    if (uniform(s) < 0.5) propeller_strike(s, "TREE");
                    else engine_damage(s, 0.1f, "TREE");
                    windshield_crack(s, "TREE");
                } else {
                    d.dents[0] = std::min(1.0f, d.dents[0] + 0.3f);
                    if (s.gear > 0.5 && !sp.gear_legs.empty())
                        gear_leg_torn_off(s, static_cast<int>(uniform(s) * static_cast<double>(sp.gear_legs.size())) %
                                                 static_cast<int>(sp.gear_legs.size()),
                                          "TREE");
                }
            }
        }
    }
    return false;
}

double nose_wheel_command(const AircraftState& s, const StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    double fade = 1;
    if (sp.steer_fade_speed > 0)
        fade = 0.2 + 0.8 * (1 - smoothstep((c.ground_speed - 3) / (sp.steer_fade_speed - 3)));
    return s.yaw_cmd * sp.steer_gain * fade * s.gear;
}

}  // namespace

bool contacts(AircraftState& s, StepContext& c, std::optional<CrashReport>& result) {
    const aircraft::Spec& sp = *s.spec;
    const World& world = *c.world;
    const double dt = c.dt;
    const V3 up = c.up;
    float scale = sp.semispan / 5.5f;

    if (trees(s, c, result)) return true;

    build_probes(s);
    // Probes well above the ground under the aircraft cannot touch the ground: it would have to
    // rise faster than 45 degrees across the airframe. Saves the surface queries; a probe over a
    // building footprint (or over the photoreal surface) is always asked.
    const double clear = c.ground && !world.has_photoreal() ? c.ground->height + 0.6 * sp.wingspan + 5.0 : 1e300;
    const bool footprints = world.has_buildings();
    const geo::NearbyLatLon geodetic(s.position);
    V3 push{};  // position correction, Earth frame
    std::array<bool, 2> tips{};  // the wing tips touching the ground in this step
    // Most probes are passed over, and those tests read the pose from these copies, taken again
    // after each probe that went further (it may move the aircraft). Read from the state each
    // time, a load could wait behind the stores of the last probe's work on the stack, whenever
    // the two addresses share their place within a page.
    const ContactProbe* const probes = s.contact_probes.data();
    const std::size_t probe_count = s.contact_probes.size();
    V3 pose_position = s.position;
    Quat pose_attitude = s.attitude;
    bool pose_moved = false;
    for (std::size_t pi = 0; pi < probe_count; ++pi) {
        if (pose_moved) pose_position = s.position, pose_attitude = s.attitude, pose_moved = false;
        const ContactProbe& probe = probes[pi];
        V3 wp = pose_position + rotate(pose_attitude, probe.point);
        if (!footprints && length(wp) - earth_radius > clear) continue;
        const geo::LatLonH ll = geodetic(wp);
        if (ll.h > clear && !world.building_at(ll.lat, ll.lon)) continue;
        pose_moved = true;
        SurfaceHit hit = surface_probe(ll, world);
        if (hit.kind == SurfaceKind::None) continue;
        double depth = hit.depth;
        bool water = hit.kind == SurfaceKind::Ground && hit.water;
        bool building = hit.kind == SurfaceKind::Building;
        if (water) depth -= s.water_settle;
        if (depth <= 0) continue;
        V3 rates = s.body_rates;
        V3 vc = s.velocity + rotate(s.attitude, cross(rates, probe.point));
        if (probe.kind == 10) {
            const HangingWing& hw = s.damage.hanging[probe.side ? 1 : 0];
            vc += rotate(s.attitude, cross(to_v3f(hw.axis), probe.point - to_v3f(hw.pivot)) * static_cast<double>(hw.rate));
        }
        double sink = std::max(-dot(up, vc), 0.0);
        double speed = length(vc);
        int side = probe.side ? 1 : 0;
        const double h = ll.h;
        std::string_view cause = water ? "WATER" : "GROUND";

        if (building && depth > 1) {
            switch (probe.kind) {
                case 2: engine_pod_strike(s, static_cast<int>(probe.side), 1.0f, "BUILDING"); break;
                case 6:
                    if (speed > 12) tail_break(s, sp.tail_break_min + static_cast<float>(uniform(s)) * (sp.tail_break_max - sp.tail_break_min), "BUILDING");
                    break;
                case 7: rudder_fin_damage(s, 0, s.damage.fin * 0.5f, "BUILDING"); break;
                case 8: tail_surface_failure(s, side, true, "BUILDING"); break;
                case 9:
                    if (speed > 28 && s.damage.span[side] < 0.33f * sp.semispan) {
                        CrashReport cr = crash_data(s, wp, h, false);
                        cr.surface = 1, cr.building = hit.building, cr.building_index = hit.building_index;
                        finish_crash(result, s, cr, "wing root into building");
                        return true;
                    }
                    if (s.impact_cooldown[side] <= 0) {
                        wing_failure(s, side, probe.station, 0.6f, 0.3f, true, "BUILDING");
                        s.impact_cooldown[side] = 0.25;
                        s.velocity *= 0.85;
                    }
                    break;
                case 10: tear_off_hanging_wing(s, side, "BUILDING"); break;
                default: {
                    if (speed > 18) {
                        CrashReport cr = crash_data(s, wp, h, false);
                        cr.surface = 1, cr.building = hit.building, cr.building_index = hit.building_index;
                        finish_crash(result, s, cr, "building");
                        return true;
                    }
                    propeller_strike(s, "BUILDING");
                    if (speed > 8) {
                        engine_damage(s, 0.2f, "BUILDING");
                        windshield_crack(s, "BUILDING");
                    }
                    DamageState& d = s.damage;
                    d.dent_total = std::min(1.0f, d.dent_total + static_cast<float>(0.03 * speed));
                    int reg = region_of(probe);
                    d.dents[reg] = std::min(1.0f, d.dents[reg] + 0.6f);
                    V3 hv = s.velocity - up * dot(s.velocity, up);
                    s.position -= normalize(hv) * 0.25;
                    s.velocity *= -0.15;
                    s.body_rates *= 0.4;
                    d.buffet += 2;
                }
            }
            continue;
        }

        if (water && (probe.kind == 0 || probe.kind == 1 || probe.kind == 3 || probe.kind == 4 || probe.kind == 5)) {
            if (sink > 9 || (speed > 42 && sink > 4)) {
                finish_crash(result, s, crash_data(s, wp, h, true), "water");
                return true;
            }
        }
        DamageState& d = s.damage;
        // A wing tip that comes down on the ground scrapes its wing once for each strike.
        if (probe.kind == 9 && !water && probe.station >= d.span[side] - 0.1f * scale) {
            if (!s.tip_down[side] && !tips[side]) {
                d.scrapes[2 + static_cast<std::size_t>(side)] = std::min(d.scrapes[2 + static_cast<std::size_t>(side)] + 0.5f, 1.0f);
                d.tip_struck = true;
            }
            tips[side] = true;
        }
        switch (probe.kind) {
            case 0:
            case 1:
                if (d.propeller > 0.25f && (probe.kind == 1 || s.engine_speed > 30) && (speed > 3 || s.engine_speed > 5))
                    propeller_strike(s, cause);
                if (sink > 15 || (speed > 50 && sink > 7.5)) {
                    finish_crash(result, s, crash_data(s, wp, h, water), water ? "water" : "hard landing");
                    return true;
                }
                if (sink > 6 && s.impact_cooldown[3] <= 0) {
                    s.impact_cooldown[3] = 0.3;
                    engine_damage(s, static_cast<float>(0.15 + 0.05 * (sink - 6)), "NOSE IMPACT");
                    windshield_crack(s, "NOSE IMPACT");
                    d.dent_total = std::min(1.0f, d.dent_total + static_cast<float>(0.04 * (sink - 6)));
                    if (sink > 8.5) {
                        for (std::size_t g = 0; g < sp.gear_legs.size(); ++g)
                            if (sp.gear_legs[g].steering != 0) gear_leg_torn_off(s, static_cast<int>(g), "NOSE IMPACT");
                    }
                }
                break;
            case 2:
                if (!water && sink > 14) {
                    finish_crash(result, s, crash_data(s, wp, h, false), "engine");
                    return true;
                }
                if (sink > 0.5 || speed > 5)
                    engine_pod_strike(s, static_cast<int>(probe.side), static_cast<float>(std::min(sink / 6, 1.0)), cause);
                break;
            case 3:
            case 4:
            case 5: {
                double limit = probe.kind == 3 ? 15 : 12;
                if (sink > limit || (speed > 55 && sink > 0.55 * limit)) {
                    finish_crash(result, s, crash_data(s, wp, h, water), "cabin");
                    return true;
                }
                if (sink > 4.5 && s.impact_cooldown[3] <= 0) {
                    s.impact_cooldown[3] = 0.3;
                    d.dent_total = std::min(1.0f, d.dent_total + static_cast<float>(0.05 * (sink - 4.5)));
                    d.buffet += 3;
                    if (sink > 6.5 || probe.kind != 3) windshield_crack(s, probe.kind == 5 ? "ROLLED OVER" : "HARD IMPACT");
                    if (probe.kind == 3 && sink > 7 && s.gear > 0.5)
                        for (std::size_t g = 0; g < sp.gear_legs.size(); ++g) gear_leg_torn_off(s, static_cast<int>(g), "HARD IMPACT");
                }
                break;
            }
            case 6:
                if (sink > 7.5 || (sink > 4 && speed > 25))
                    tail_break(s, sp.tail_break_min + static_cast<float>(uniform(s)) * (sp.tail_break_max - sp.tail_break_min), "GROUND");
                break;
            case 7:
                if (s.impact_cooldown[2] <= 0 && (sink > 2.5 || (depth > 0.04 && speed > 7))) {
                    s.impact_cooldown[2] = 0.35;
                    float u = static_cast<float>(uniform(s));
                    float f = std::max(d.fin - (0.2f + 0.3f * u), 0.0f);
                    float rr = std::min(std::max(d.rudder - 0.4f, 0.0f), f + 0.1f);
                    rudder_fin_damage(s, rr, f, "GROUND");
                }
                break;
            case 8:
                if (sink > 3 || (depth > 0.06 && speed > 12)) tail_surface_failure(s, side, true, "GROUND");
                break;
            case 9:
                if (s.impact_cooldown[side] <= 0 && (sink > 3.5 || (depth > 0.1 && speed > 14) || (sink > 2 && speed > 25))) {
                    double e = clamp(0.25 * sink + speed / 45 - 1, 0.0, 3.0);
                    double u1 = uniform(s), u2 = uniform(s);
                    double cut = (0.05 + 0.45 * u1) + (0.2 + 0.4 * u2) * e;
                    float t = static_cast<float>(std::max(probe.station - cut * scale, 0.3 * scale));
                    if (!water && sink > 8 && speed > 32 && t < sp.fuel_tank_station) {
                        finish_crash(result, s, crash_data(s, wp, h, false), "wing tank");
                        return true;
                    }
                    double u3 = uniform(s);
                    float buckle = water ? 0.2f : (speed < 30 ? 0.5f : 0.25f);
                    bool fold_up = dot(rotate(s.attitude, V3{0, 1, 0}), up) > 0;
                    wing_failure(s, side, t, static_cast<float>(0.35 + 0.65 * u3), buckle, fold_up, cause);
                    s.impact_cooldown[side] = 0.3;
                    s.velocity *= 0.94;
                }
                break;
            default: break;
        }

        // Contact force.
        double k = sp.contact_stiffness * (water ? 0.42 : 1.0);
        double cdamp = sp.contact_damping * (water ? 0.67 : 1.0);
        double n = std::min(std::max(k * depth - cdamp * dot(vc, up), 0.0), sp.contact_max_force);
        V3 vt = vc - up * dot(vc, up);
        double vtl = length(vt);
        double mu = water ? 0.9 : 0.45;
        double fr = std::min(mu * n, sp.contact_drag * vtl);
        V3 force = up * n - normalize(vt) * fr;
        c.force += force;
        c.contact_torque += cross(probe.point, unrotate(s.attitude, force));
        V3 dp = up * (water ? 0.3 * depth : depth);
        if (dot(dp, up) > dot(push, up)) push = dp;
        if (probe.kind == 10) {
            const HangingWing& hw = s.damage.hanging[side];
            V3 fb = unrotate(s.attitude, force);
            s.hanging_wing_torque[side] += dot(cross(probe.point - to_v3f(hw.pivot), fb), to_v3f(hw.axis));
        }
        s.airframe_contact = true;
        if (!water) {
            int reg = region_of(probe);
            d.dents[reg] = std::min(1.0f, d.dents[reg] + static_cast<float>(0.04 * vtl * dt));
            // Sliding on the ground scrapes the group that slides (the nose is the fuselage's).
            float& scr = d.scrapes[reg < 4 ? static_cast<std::size_t>(reg) : 0];
            scr = std::min(1.0f, scr + static_cast<float>(0.04 * vtl * dt));
            d.buffet += static_cast<float>(0.03 * vtl);
            if (vtl > 3) s.sparks.push_back({wp, vt * 0.5});
            if (vtl > 1.5 && !building) s.dust_puffs.push_back({wp, vt * 0.45 + up * (0.12 * vtl + 2), 2.5f});
        } else {
            s.water_settle = std::min(s.water_settle + 0.03 * dt, 1.6 * scale);
            if (vtl > 4) s.spray.push_back({wp, vt * 0.4 + up * (0.15 * vtl)});
        }
    }
    s.position += push;
    s.tip_down = tips;

    // Gear legs.
    if (s.gear > 0.999) {
        V3 body_fwd = rotate(s.attitude, V3{0, 0, -1});
        V3 body_side = rotate(s.attitude, V3{1, 0, 0});
        std::size_t legs = std::min<std::size_t>(sp.gear_legs.size(), 6);
        for (std::size_t i = 0; i < legs; ++i) {
            const aircraft::GearLeg& g = sp.gear_legs[i];
            if (!s.damage.gear_present[i]) continue;
            V3 attach = to_v3(g.pos);
            V3 wp = s.position + rotate(s.attitude, attach);
            // A wheel well above the ground under the aircraft is out of reach, as the probes are.
            bool contact = false;
            SurfaceHit hit;
            if (footprints || length(wp) - earth_radius <= clear) {
                const geo::LatLonH ll = geodetic(wp);
                if (ll.h <= clear || world.building_at(ll.lat, ll.lon)) {
                    hit = surface_probe(ll, world);
                    contact = hit.kind != SurfaceKind::None && !(hit.kind == SurfaceKind::Ground && hit.water) && hit.depth > 0;
                }
            }
            if (!contact) {
                s.gear_compression[i] *= std::max(1 - 12 * dt, 0.0);
                s.tread_skid[i] = 0;
                continue;
            }
            V3 vc = s.velocity + rotate(s.attitude, cross(s.body_rates, attach));
            double vs = -dot(up, vc);
            double depth = hit.depth;
            if ((hit.kind == SurfaceKind::Building && depth > 1) || depth > 4 * g.max_travel + 0.8) {
                gear_leg_torn_off(s, static_cast<int>(i), hit.kind == SurfaceKind::Building ? "BUILDING" : "HARD LANDING");
                continue;
            }
            if (vs > g.sink_rate_limit) {
                // A harder touchdown is never milder: the kick and the crack come with every
                // leg broken by its sink rate.
                gear_leg_torn_off(s, static_cast<int>(i), "HARD LANDING");
                body_kick(s, to_v3(g.kick));
                windshield_crack(s, "HARD LANDING");
                continue;
            }
            s.on_ground = true;
            s.gear_compression[i] = std::min(depth, g.max_travel);
            double n = clamp(depth * g.spring + g.damping * vs, 0.0, g.max_force);
            V3 fwd = normalize(body_fwd - up * dot(body_fwd, up));
            if (g.steering != 0) {
                double ang = -(g.steering * nose_wheel_command(s, c));
                fwd = rotate(axis_angle(up * ang), fwd);
            }
            V3 side = cross(fwd, up);
            (void)body_side;
            double fs = clamp(-dot(vc, side) * g.cornering_stiffness, -g.side_friction * n, g.side_friction * n);
            const auto& pair = (c.in->brakes && g.has_brake) ? g.braking : g.rolling;
            double fr = clamp(-dot(vc, fwd) * pair[0], -pair[1] * n, pair[1] * n);
            V3 force = up * n + side * fs + fwd * fr;
            c.force += force;
            c.contact_torque += cross(attach, unrotate(s.attitude, force));
            // The tread's skid: a wheel touching down slower than the ground runs under it slides
            // until it has spun up (the skid fades over about a tenth of a second, as a tyre's
            // spin-up takes), and a tyre pushed past its side grip slides sideways.
            const double v_fwd = dot(vc, fwd);
            const double spin = std::abs(v_fwd - s.wheel_speed[i] * g.wheel_radius) / std::max(std::abs(v_fwd), 1.0);
            s.tread_skid[i] = std::max(std::min(spin, 1.0), s.tread_skid[i] * std::max(1 - 10 * dt, 0.0));
            const double side_need = std::abs(dot(vc, side)) * g.cornering_stiffness, side_grip = g.side_friction * n;
            const double side_skid = side_need > side_grip && side_need > 0 ? 1 - side_grip / side_need : 0.0;
            const double skid = std::max(s.tread_skid[i], side_skid);
            if (skid > 0.02 && hit.kind != SurfaceKind::Building) {
                const V3 hv = vc - up * dot(vc, up);
                s.wheel_contacts.push_back({wp, hv, static_cast<float>(length(hv)), static_cast<float>(skid)});
            }
            s.wheel_speed[i] = v_fwd / g.wheel_radius;
            if (hit.kind != SurfaceKind::Building && c.ground_speed > 3) {
                V3 hv = vc - up * dot(vc, up);
                s.dust_puffs.push_back({wp, hv * 0.3 + up * 1.5, 1.0f});
            }
        }
    } else {
        for (auto& cmp : s.gear_compression) cmp *= std::max(1 - 12 * dt, 0.0);
    }
    return false;
}

void wheels(AircraftState& s, StepContext& c) {
    const aircraft::Spec& sp = *s.spec;
    std::size_t legs = std::min<std::size_t>(sp.gear_legs.size(), 6);
    for (std::size_t i = 0; i < legs; ++i) {
        const auto& g = sp.gear_legs[i];
        if (!s.on_ground) {
            double k = (g.has_brake && g.steering == 0 && c.in->brakes) ? 8.0 : 0.25;
            s.wheel_speed[i] *= std::max(1 - k * c.dt, 0.0);
        }
        s.wheel_angle[i] = std::fmod(s.wheel_angle[i] + s.wheel_speed[i] * c.dt, 6.283185307179586);
    }
}

}  // namespace detail
}  // namespace vz::plane
