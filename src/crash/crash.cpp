#include "crash/crash.h"
#include "fluid/fire.h"

#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "airframe/model.h"
#include "crash/pose.h"

namespace vz::crash {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();


V3 horizontal(V3 v, V3 up) { return v - up * dot(v, up); }

// The point 40 % of the chord back and 2 % of the chord up at a span station, on one side.
F3 chord_point(const aircraft::Spec& sp, int side, float station) {
    const float t = std::clamp(station, 0.0f, sp.semispan);
    if (!sp.wing_station) return {side == 0 ? -t : t, 0, 0};
    const aircraft::WingStation ws = sp.wing_station(t);
    F3 p;
    for (int i = 0; i < 3; ++i) p[i] = ws.leading_edge[i] + ws.chord_dir[i] * 0.4f * ws.chord + ws.up[i] * 0.02f * ws.chord;
    if (side == 0) p[0] = -p[0];
    return p;
}

TearPlane wing_plane(const aircraft::Spec& sp, int side, float station, float tilt, float twist, float ragged) {
    if (!sp.wing_station) return {{side == 0 ? -1.0f : 1.0f, 0, 0}, station, 1, ragged};
    const plane::WingCut c = plane::wing_break_plane(sp.wing_station, sp.semispan, side, station, tilt, twist, ragged, {});
    return damage::tear_of(c);
}

TearPlane reversed(TearPlane t) {
    t.mode = -t.mode;
    return t;
}

// The wings that break at the impact, each into one or two more segments than it had.
void break_wings(std::vector<BrokenPart>& parts, const aircraft::Spec& sp, const plane::DamageState& d, double s0,
                 bool water, std::uint64_t& rng) {
    const float k = sp.semispan / 5.5f;
    for (int side = 0; side < 2; ++side) {
        const std::uint64_t group = 2 + static_cast<std::uint64_t>(side);
        const float remaining = d.span[side];
        if (remaining < 2.2f * k) continue;
        const double keep = water ? 0.6 - 0.2 * (s0 - 0.7) : 0.2;
        if (uniform(rng) < keep) continue;
        int count = 1;
        if (remaining > 3.6f * k && !water && uniform(rng) < 0.25 + 0.3 * (s0 - 0.7)) count = 2;
        // Stations from the tip inwards.
        std::vector<std::pair<float, TearPlane>> breaks;
        float previous = remaining;
        for (int b = 0; b < count; ++b) {
            const float f = 0.8f * static_cast<float>(count - 1 - b);
            const float g = previous - k * (f + 0.9f), h = (f + 0.8f) * k;
            if (g < 0.8f * k) break;
            const float station = h + (g - h) * uniform_f(rng);
            const float tilt = k * (1.4f * uniform_f(rng) - 0.7f), twist = 0.5f * uniform_f(rng) - 0.25f;
            const float ragged = (0.06f + 0.26f * uniform_f(rng)) * std::sqrt(k);
            breaks.emplace_back(station, wing_plane(sp, side, station, tilt, twist, ragged));
            previous = station;
        }
        if (breaks.empty()) continue;
        std::reverse(breaks.begin(), breaks.end());  // innermost first
        auto own = std::find_if(parts.begin(), parts.end(), [&](const BrokenPart& p) { return p.group == group; });
        if (own == parts.end()) continue;
        const TearPlane old_tip = own->tears[0];  // the wing's earlier break, if it had one
        const std::uint64_t mesh = own->mesh;
        const float c = breaks[0].first;
        own->tears[0] = breaks[0].second;
        own->pivot_hint = chord_point(sp, side, c / 2);
        own->size = std::max(c / 2, 0.5f * k);
        own->raggedness = std::max(breaks[0].second.raggedness, 0.05f);
        for (std::size_t i = 0; i < breaks.size(); ++i) {
            const float a = breaks[i].first, b = i + 1 < breaks.size() ? breaks[i + 1].first : remaining;
            BrokenPart seg;
            seg.mesh = mesh;
            seg.group = group;
            seg.tears[0] = reversed(breaks[i].second);
            seg.tears[1] = i + 1 < breaks.size() ? breaks[i + 1].second : old_tip;
            seg.pivot_hint = chord_point(sp, side, (a + b) / 2);
            seg.size = std::max((b - a) / 2, 0.4f * k);
            seg.raggedness = breaks[i].second.raggedness;
            parts.push_back(seg);
        }
    }
}

// A big crash breaks the fuselage across into two or three sections.
void cut_fuselage(std::vector<BrokenPart>& parts, const aircraft::Spec& sp, std::span<const CrashMesh> meshes,
                  double s0, double intensity, std::uint64_t& rng) {
    if (parts.empty() || meshes.empty() || parts[0].tears[0].mode != 0 || parts[0].tears[1].mode != 0) return;
    const CutBounds box = cut_bounds(meshes[0].vertices, {});
    if (!box.found) return;
    const float z0 = box.min[2], L = box.max[2] - box.min[2];
    std::vector<float> zs{z0 + L * (0.56f + 0.14f * uniform_f(rng))};
    if (uniform(rng) < 0.3 + 0.35 * (s0 - 0.7)) zs.push_back(z0 + L * (0.22f + 0.12f * uniform_f(rng)));
    std::sort(zs.begin(), zs.end());
    std::vector<TearPlane> cuts;
    for (float z : zs) {
        const V3 n = normalize(V3{0.6 * uniform(rng) - 0.3, 0.7 * uniform(rng) - 0.35, 1});
        const float y = sp.body_profile ? sp.body_profile(z).middle : 0.0f;
        const float ragged = static_cast<float>((0.1 + 0.25 * uniform(rng)) * std::sqrt(intensity));
        cuts.push_back({f3(n), static_cast<float>(n.y * y + n.z * z), 1, ragged});
    }
    const BrokenPart body = parts[0];
    parts[0].tears = {cuts[0], TearPlane{}};
    parts[0].raggedness = cuts[0].raggedness;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        BrokenPart p;
        p.tears[0] = reversed(cuts[i]);
        if (i + 1 < cuts.size()) p.tears[1] = cuts[i + 1];
        p.mesh = body.mesh;
        p.group = body.group;
        p.size = 1.0f;
        p.raggedness = cuts[i].raggedness;
        parts.push_back(p);
    }
}

struct FloatValues {
    float start, time, tilt;
};
FloatValues float_values(std::uint64_t group, double intensity, bool small_body, std::uint64_t& rng) {
    const float u1 = uniform_f(rng), u2 = uniform_f(rng), u3 = uniform_f(rng);
    switch (group) {
        case 0:
            return {2.2f + 0.6f * u1, static_cast<float>(std::sqrt(intensity) * (30 + 45 * u2)),
                    small_body ? 0.55f + 0.3f * u3 : u3 - 0.5f};
        case 1: return {1.7f + 0.5f * u1, 20 + 40 * u2, 0.6f * u3 - 0.3f};
        case 2:
        case 3: return {2.2f + 0.6f * u1, 70 + 100 * u2, 0.6f * u3 - 0.3f};
        default: return {0.2f + 0.25f * u1, 1, 0};
    }
}

void add_sections(Crash& c, const CrashStart& in, const std::vector<BrokenPart>& parts, double s0, double speed) {
    const aircraft::Spec& sp = *in.spec;
    const bool measured = c.big || c.on_water;
    const V3 impact = v3(c.impact_dir);
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const BrokenPart& bp = parts[n];
        const bool last_big = c.big && n + 1 == parts.size();
        CutBounds b;
        if (measured && bp.mesh < in.meshes.size()) b = cut_bounds(in.meshes[bp.mesh].vertices, bp.tears);
        CrashPiece p;
        p.tag = 1;
        p.source = {bp.group, bp.mesh};
        p.tears = bp.tears;
        p.raggedness = bp.raggedness;
        p.draw_scale = 1;
        p.fire_size = 1;
        p.rot = in.attitude;
        const V3 D = direction(c.rng), D2 = direction(c.rng);
        if (b.found) {
            p.boxed = true;
            for (int i = 0; i < 3; ++i) {
                p.pivot[i] = (b.min[i] + b.max[i]) / 2;
                p.half_extents[i] = std::max((b.max[i] - b.min[i]) / 2, 0.3f);
            }
            p.pos = in.position + plane::rotate(in.attitude, v3(p.pivot));
            const float zone_mass = bp.group < sp.damage_zones.size() ? sp.damage_zones[bp.group].strength : 0.0f;
            p.mass = std::max(b.share * zone_mass, 200.0f);
            const double ex = 2.0 * p.half_extents[0], ey = 2.0 * p.half_extents[1], ez = 2.0 * p.half_extents[2];
            const double m12 = 1.6 * p.mass / 12;
            p.inv_inertia = {1 / (m12 * (ey * ey + ez * ez)), 1 / (m12 * (ex * ex + ez * ez)), 1 / (m12 * (ex * ex + ey * ey))};
            const V3 r = p.pos - in.position;
            const V3 d = unit_or_zero(r);
            const V3 df = d - c.up * (0.7 * dot(d, c.up));
            p.vel = 0.5 * cross(in.angular_velocity, r) + (0.88 + 0.12 * uniform(c.rng)) * impact +
                    ((0.5 + 2.5 * uniform(c.rng)) * s0) * df + (0.02 * speed) * D;
            p.spin = 0.7 * in.angular_velocity + (0.05 + (last_big ? 0.55 : 0.25) * uniform(c.rng)) * D2;
            p.carries_blast = bp.group == 2 || bp.group == 3;
            if (!c.on_water) {
                const bool big_zone = bp.group == 0 || bp.group == 2 || bp.group == 3;
                p.fuel = big_zone ? 45 + 40 * uniform_f(c.rng) : 15 + 30 * uniform_f(c.rng);
            }
        } else {
            p.pivot = bp.pivot_hint;
            p.pos = in.position + plane::rotate(in.attitude, v3(bp.pivot_hint));
            p.radius = 0.45 * bp.size;
            const V3 d = unit_or_zero(p.pos - in.position);
            if (c.on_water) {
                p.vel = (0.6 + 0.4 * uniform(c.rng)) * impact + 2.0 * D;
            } else {
                p.vel = ((6 + 16 * uniform(c.rng)) * s0) * (d + 0.6 * c.up) + (0.5 + 0.6 * uniform(c.rng)) * impact +
                        (0.12 * speed) * D;
            }
            p.spin = (2 + 9 * uniform(c.rng)) * D2;
            if (!c.on_water) p.fuel = last_big ? 6 + 24 * uniform_f(c.rng) : 25 + 45 * uniform_f(c.rng);
        }
        p.burn = c.on_water ? 0.05f : 0.15f;
        p.last_mark = {1e6f, 1e6f, 1e6f};
        const FloatValues fv = float_values(bp.group, c.intensity, !c.big && n == 0, c.rng);
        p.float_start = p.float_level = fv.start;
        p.float_decay = std::max(fv.start - 0.85f, 0.0f) / fv.time;
        p.sink_tilt = fv.tilt;
        c.pieces.push_back(p);
    }
}

void add_chunks(Crash& c) {
    const int count = c.big ? (c.on_water ? 12 : 24) : (c.on_water ? 7 : 12);
    const double w = c.big ? std::sqrt(static_cast<double>(c.intensity)) : 1.0;
    const V3 impact = v3(c.impact_dir);
    for (int i = 0; i < count; ++i) {
        CrashPiece p;
        p.tag = 0;
        p.source = {static_cast<std::uint64_t>(i % 2), 0};
        p.pos = c.site + c.up + (2 * w) * direction(c.rng);
        const V3 D2 = direction(c.rng);
        double speed = c.on_water ? (4 + 12 * uniform(c.rng)) * w
                                  : (c.big ? 12 + 33 * uniform(c.rng) : 18 + 52 * uniform(c.rng));
        p.vel = speed * normalize(D2 + 1.1 * c.up) + (0.2 + 0.7 * uniform(c.rng)) * impact;
        const V3 axis = direction(c.rng);
        p.rot = plane::axis_angle(axis * (6 * uniform(c.rng)));
        p.spin = direction(c.rng) * ((5 + 20 * uniform(c.rng)) / w);
        p.radius = 0.25 * w;
        p.draw_scale = static_cast<float>((0.5 + 1.2 * uniform(c.rng)) * w);
        p.raggedness = 0.14f;
        p.fire_size = 0.4f + 0.6f * uniform_f(c.rng);
        if (c.on_water) {
            p.burn = 0.08f * uniform_f(c.rng);
        } else {
            p.fuel = 3 + 11 * uniform_f(c.rng);
            p.burn = 0.2f + 0.6f * uniform_f(c.rng);
        }
        if (i % 2 == 0) {
            p.float_start = 1.1f + 0.5f * uniform_f(c.rng);
            p.float_decay = (p.float_start - 0.85f) / (6 + 24 * uniform_f(c.rng));
        } else {
            p.float_start = 0.3f;
            p.float_decay = 0;
        }
        p.float_level = p.float_start;
        c.pieces.push_back(p);
    }
}

void place_domain(Crash& c, const CrashStart& in, double s0) {
    FireDomain& d = c.domain;
    d.site = c.site;
    if (c.on_water) {
        d.state = FireDomain::Heights::absent;
        return;
    }
    const double s = std::pow(static_cast<double>(c.intensity), 0.75);
    const double base = std::clamp(0.62 + 0.26 * s0, 0.78, 1.2);
    const double h = base * s;
    const V3 up = c.up;
    V3 east = up.x * up.x + up.y * up.y < 1e-12 ? V3{0, 1, 0} : normalize(V3{-up.y, up.x, 0});
    const V3 north = cross(up, east);
    const V3 t = unit_or_zero(horizontal(in.velocity, up));
    const V3 w = horizontal(in.wind, up);
    const double f = c.intensity > 2 ? 0.2 : 0.1;
    const V3 shift = f * t + (0.22 * std::min(length(w) / 6, 1.0)) * unit_or_zero(w);
    const double ox = dot(shift, east), oy = dot(shift, north);
    d.corner = c.site + east * (96 * h * ox - 48 * h) + north * (96 * h * oy - 48 * h) - up * (14 * std::sqrt(s));
    d.east = east;
    d.north = north;
    d.up = up;
    d.cell = h;
    d.state = FireDomain::Heights::uncached;
    d.grid_scale = static_cast<float>(s);
    d.ground = static_cast<float>(14 * std::sqrt(s));
    d.sim_time = 0;
    d.refresh = 0;
    d.elevation = 0;
    d.clear = true;
}

// The height of a point above the ground (or the water) under it; none where nothing is known.
std::optional<double> height_above_ground(const plane::World& world, double lat, double lon, double height) {
    auto g = plane::ground_at(world, lat, lon);
    if (!g) return std::nullopt;
    return height - g->height;
}
}  // namespace

CutBounds cut_bounds(std::span<const airframe::ModelVertex> vertices, const std::array<TearPlane, 2>& tears) {
    CutBounds out;
    const std::size_t n = vertices.size();
    const std::size_t step = std::max<std::size_t>(1, n / 6000);
    std::size_t sampled = 0, passed = 0;
    F3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < n; i += step) {
        sampled += 1;
        const airframe::Vec3 p = vertices[i].pos;
        if (!damage::keeps(tears, p)) continue;
        passed += 1;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    if (passed <= 8) return out;
    out.found = 1;
    out.min = lo;
    out.max = hi;
    out.share = static_cast<float>(passed) / static_cast<float>(sampled);
    return out;
}

Crash start_crash(const CrashStart& in, const plane::World& world) {
    Crash c;
    c.rng = in.seed != 0 ? in.seed : 1;
    const aircraft::Spec& sp = *in.spec;
    const double k = sp.semispan / 5.5;
    const double I = std::max(k, 1.0);
    c.intensity = static_cast<float>(I);
    c.big = I > 2;
    const double v = length(in.velocity);
    const double s0 = std::clamp(v / 65, 0.7, 2.2);
    c.scale = static_cast<float>(s0);
    c.site = geo::ecef(in.lat, in.lon, in.height);
    c.up = normalize(c.site);
    c.on_water = in.water;
    const double vn = dot(in.velocity, c.up);
    const V3 vh = in.velocity - c.up * vn;
    c.steepness = static_cast<float>(std::clamp(-vn / std::max(v, 1.0), 0.0, 1.0));
    V3 impact;
    if (in.water) impact = 0.7 * vh + (1 + 0.04 * std::abs(vn)) * c.up;
    else if (!c.big) impact = 0.55 * vh + (4 + 0.25 * std::abs(vn)) * c.up;
    else if (in.break_through > 0) impact = static_cast<double>(in.break_through) * in.velocity;
    else impact = 2.0 * c.up + 0.25 * vh;
    c.impact_dir = f3(impact);

    // The wreck: one section per mesh as the damage cuts it, broken further by the impact.
    const plane::DamageState fallback = plane::intact_damage(sp);
    const plane::DamageState& dmg = in.damage ? *in.damage : fallback;
    std::vector<BrokenPart> parts;
    for (std::size_t i = 0; i < in.meshes.size(); ++i) {
        const CrashMesh& m = in.meshes[i];
        BrokenPart p;
        // The tail group's mesh keeps only its stump once the tail has gone.
        p.tears = damage::part_pose(dmg, m.group, m.group == 1 ? airframe::ROLE_TAIL_CONE : airframe::ROLE_NONE);
        p.raggedness = damage::edge_raggedness(p.tears);
        p.mesh = i;
        p.group = m.group;
        p.pivot_hint = m.reference;
        p.size = m.size;
        parts.push_back(p);
    }
    break_wings(parts, sp, dmg, s0, in.water, c.rng);
    if (c.big) cut_fuselage(parts, sp, in.meshes, s0, I, c.rng);
    std::erase_if(parts, [](const BrokenPart& p) { return p.mesh == 6; });  // the gear never becomes a piece
    add_sections(c, in, parts, s0, v);
    add_chunks(c);

    place_domain(c, in, s0);

    const F3 up = f3(c.up);
    auto along_up = [&](float k) { return F3{up[0] * k, up[1] * k, up[2] * k}; };
    c.pending_blasts.push_back({0.0, in.water ? F3{} : along_up(2.5f), static_cast<float>(s0)});
    if (c.big && !in.water) {
        const F3 at_piece{static_cast<float>(nan), static_cast<float>(nan), static_cast<float>(nan)};
        c.pending_blasts.push_back({0.35 + 0.55 * uniform(c.rng), at_piece, static_cast<float>(0.55 * s0)});
        c.pending_blasts.push_back({1.3 + 1.3 * uniform(c.rng), at_piece, static_cast<float>(0.4 * s0)});
    }
    c.scorches.push_back({{}, static_cast<float>(12 * s0 * (c.big ? std::pow(I, 0.75) : 1.0))});
    c.fires.push_back({along_up(0.3f), c.big ? 85.0f : 70.0f, static_cast<float>(1.25 * s0 * (c.big ? std::pow(I, 0.8) : 1.0))});

    // A crash onto something 6 m or more high lights its ground fire a little later, below
    // (one that went through the building is on the ground already).
    if (auto e = in.break_through > 0 ? std::nullopt : height_above_ground(world, in.lat, in.lon, in.height); e && *e >= 6) {
        c.elevation = *e;
        if (c.domain.state != FireDomain::Heights::absent) c.domain.elevation = static_cast<float>(*e);
        c.scorches[0].radius = 6;
        c.fires[0].pos = along_up(static_cast<float>(-*e));
        c.delayed_fire = 4.0;
    }
    return c;
}

Crash start_blast_site(V3 point, bool ground, bool water, std::uint64_t seed) {
    Crash c;
    c.rng = seed != 0 ? seed : 1;
    // The smallest crash's box: cells of 0.8 m, some 77 m across.
    c.intensity = 1;
    c.scale = 0.7f;
    c.site = point;
    c.up = normalize(point);
    c.on_water = water;
    CrashStart in;
    in.water = water;
    place_domain(c, in, c.scale);
    if (ground && !water) c.scorches.push_back({{}, 5});
    return c;
}

bool add_detonation(Crash& c, V3 point, double intensity, bool ground) {
    const V3 rel = point - c.site;
    const double k = std::clamp(intensity, 0.3, 2.2);
    if (c.domain.state == FireDomain::Heights::absent || !contains(c.domain, rel, 3 * k)) return false;
    const V3 up = c.up;
    for (int i = 0; i < 12; ++i) {
        const V3 B = direction(c.rng) * std::cbrt(uniform(c.rng));
        TimedFireSource t;
        t.start = c.clock + 0.02 * i;
        t.end = t.start + 0.15 + 0.1 * uniform(c.rng);
        const V3 p = rel + B * (2.5 * k) + up * (ground ? 1.0 : 0.0);
        const V3 v = B * (10 * k) + up * (3 * k);
        t.source.p = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>((1.8 + 1.2 * uniform(c.rng)) * k)};
        t.source.v = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(6 * k)};
        t.source.k = {60, 8, ground ? 2.0f : 0.0f, 1.5f};
        t.source.m = {12, 30, 0, static_cast<float>(6 * k)};
        t.source.n = 0.8f;
        c.timed_sources.push_back(t);
    }
    if (ground) {
        const V3 at = rel - up * dot(rel, up);
        c.fires.push_back({f3(at), static_cast<float>(12 + 8 * k), static_cast<float>(0.5 * k), 0});
    }
    c.since_blast = 0;
    c.light_strength = static_cast<float>(0.6 * k);
    c.light_pos = f3(rel);
    return true;
}

float crater_radius(const Crash& c) {
    return (5 * c.scale + 3) * (1 + c.steepness * (std::sqrt(c.intensity) - 1));
}

bool contains(const FireDomain& d, V3 rel_pos, double margin) {
    return fluid::contains(d, f3(rel_pos), static_cast<float>(margin));
}

}  // namespace vz::crash
