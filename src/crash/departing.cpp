#include "crash/departing.h"

#include <algorithm>
#include <cmath>

#include "crash/pose.h"
#include "core/atmosphere.h"

namespace vz::damage {

namespace {
using airframe::ModelPart;

bool sided(std::uint8_t kind) {
    return kind == airframe::ROLE_AILERON || kind == airframe::ROLE_FLAP || kind == airframe::ROLE_WING_STRUCTURE ||
           kind == airframe::ROLE_GEAR;
}
bool damage_part(std::uint8_t kind) {
    return kind == airframe::ROLE_WING_STRUCTURE || kind == airframe::ROLE_TAIL_STRUCTURE;
}

// Whether the part was still on the aircraft before the break.
bool was_present(const plane::DamageState& d, const ModelPart& p) {
    const int i = p.role_index < 2 ? p.role_index : 0;
    if (d.tail_break.flag != 0 && p.zone == 1 && p.damage_role != airframe::ROLE_TAIL_CONE) return false;
    switch (p.damage_role) {
        case airframe::ROLE_AILERON: return d.aileron[i] > 0;
        case airframe::ROLE_FLAP: return d.flap[i] > 0;
        case airframe::ROLE_RUDDER: return d.rudder > 0;
        case airframe::ROLE_PROPELLER: return d.propeller > 0;
        case airframe::ROLE_GEAR: return p.role_index < 6 && d.gear_present[p.role_index];
        case airframe::ROLE_WING_STRUCTURE: return d.spec != nullptr && d.span[i] < d.spec->semispan;
        case airframe::ROLE_TAIL_STRUCTURE: return d.stabiliser[0] <= 0.5f || d.stabiliser[1] <= 0.5f || d.fin < 1;
        default: return true;
    }
}

float sign_of(float v) { return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f); }

V3 v3(airframe::Vec3 v) { return {v.x, v.y, v.z}; }

// The measured share of one part: its kept vertices' count, sum and box.
struct Measure {
    std::size_t part = 0;
    std::array<TearPlane, 2> tears{};
    airframe::Mat4 matrix{};
    std::size_t count = 0;
    V3 sum, lo, hi;
};

void throw_burst(V3 at, V3 aircraft_velocity, std::uint64_t& rng, std::vector<crash::DebrisParticle>& out) {
    const V3 up = normalize(at);
    auto particle = [&](V3 vel, float kind) {
        crash::DebrisParticle d;
        d.position = crash::d3(at);
        d.vel = crash::f3(vel);
        d.kind = kind;
        return d;
    };
    for (int i = 0; i < 18; ++i) {
        const V3 r = crash::direction(rng);
        crash::DebrisParticle d = particle(0.6 * aircraft_velocity + 2.0 * up + (2 + 7 * crash::uniform(rng)) * r, 1);
        d.life = 0.4f + 0.9f * crash::uniform_f(rng);
        d.size0 = 0.04f, d.size1 = 0.02f, d.temp = 0, d.drag = 0.8f, d.buoy = 0, d.alpha = 0.9f;
        d.seed = crash::uniform_f(rng);
        out.push_back(d);
    }
    for (int i = 0; i < 6; ++i) {
        const V3 r = crash::direction(rng);
        crash::DebrisParticle d = particle(0.5 * aircraft_velocity + (1 + 3 * crash::uniform(rng)) * r, 7);
        d.life = 1.5f + 1.5f * crash::uniform_f(rng);
        d.size0 = 0.4f, d.size1 = 1.6f, d.temp = 0.1f, d.drag = 1.6f, d.buoy = 0.3f, d.alpha = 0.3f;
        d.seed = crash::uniform_f(rng);
        out.push_back(d);
    }
}

// The ground under a point: its height, and whether it is water; none where nothing is known.
std::optional<plane::GroundSample> ground_under(const plane::World& world, V3 p, double h) {
    const geo::LatLonH g = geo::lat_lon_h(p);
    auto ground = plane::ground_at(world, g.lat, g.lon);
    // A roof is the ground of a piece between the building's base and 1 m over its top (the
    // photorealistic surface already carries its buildings).
    const bool photo = world.has_photoreal() && world.photoreal_height(g.lat, g.lon, false, 0).has_value();
    if (!photo) {
        if (auto b = world.building_at(g.lat, g.lon); b && h > b->base && h < b->roof + 1)
            return plane::GroundSample{b->roof, false};
    }
    return ground;
}
}  // namespace

BreakEvent break_event(const plane::DetachedPart& p) {
    BreakEvent e;
    e.transform = p.pose;
    if (p.cut_shape[0] != 0) e.tears[0] = {p.cut_normal, p.cut_offset, p.cut_shape[0], p.cut_shape[1]};
    e.push = p.throw_velocity;
    e.spin = p.tumble_rate;
    e.rigid = p.split_by_cut != 0;
    e.own_second_tear = p.split_flag2 != 0;
    if (e.own_second_tear) e.tears[1] = tear_of(p.previous_cut);
    PartSelection& s = e.selection;
    switch (p.selector.tag) {
        case 1: s.form = 1, s.group = p.selector.group; break;
        case 2: s.form = 2, s.kind = static_cast<std::uint8_t>(p.selector.group), s.side = p.selector.side; break;
        case 3:
            s.form = 3;
            for (std::uint16_t k : p.selector.groups) s.list.emplace_back(static_cast<std::uint8_t>(k), p.selector.side);
            break;
        case 4: s.form = 2, s.kind = airframe::ROLE_GEAR, s.side = static_cast<std::uint8_t>(p.selector.group); break;
        case 5:  // the booster under a rocket's upper stage, which forms its tail group
            s.form = 0, s.group = 1;
            e.rigid = e.full_speed = true;
            e.spin = 0.12f;
            break;
        default:  // 6, the tail behind its break
            s.form = 0, s.group = 1;
            e.rigid = true;
            break;
    }
    return e;
}

bool selects(const PartSelection& sel, const ModelPart& part) {
    const std::uint8_t k = part.damage_role;
    switch (sel.form) {
        case 0: return part.zone == sel.group && !damage_part(k);
        case 1: return part.zone == sel.group;
        case 2: return k == sel.kind && (!sided(k) || part.role_index == sel.side);
        default:
            return std::any_of(sel.list.begin(), sel.list.end(), [&](const auto& pair) {
                return pair.first == k && (!sided(k) || pair.second == part.role_index);
            });
    }
}

void create_parts(std::span<const BreakEvent> events, const BreakSource& src, std::uint64_t& rng,
                  std::vector<DepartingPart>& parts, std::vector<crash::DebrisParticle>& debris) {
    if (src.model == nullptr || src.previous == nullptr || src.spec == nullptr) return;
    const aircraft::Spec& sp = *src.spec;
    const plane::DamageState& prev = *src.previous;
    const float e_shift = sp.semispan * 0.12f / 5.5f;
    for (const BreakEvent& ev : events) {
        std::vector<Measure> pieces;
        for (std::size_t i = 0; i < src.model->parts.size(); ++i) {
            const ModelPart& p = src.model->parts[i];
            if (!selects(ev.selection, p)) continue;
            const bool free_pass = ev.selection.form == 1 && damage_part(p.damage_role);
            if (!free_pass && !was_present(prev, p)) continue;
            Measure m;
            m.part = i;
            m.tears[0] = ev.tears[0];
            if (ev.own_second_tear) {
                m.tears[1] = ev.tears[1];
            } else {
                const auto pose = part_pose(prev, p.zone, p.damage_role);
                m.tears[1] = pose[0].mode != 0 ? pose[0] : pose[1];
            }
            if (damage_part(p.damage_role)) {
                m.tears[0].offset += e_shift * sign_of(m.tears[0].mode);
                if (ev.own_second_tear) m.tears[1].offset += e_shift * sign_of(m.tears[1].mode);
            }
            const airframe::Mat4& pose = i < src.poses.size() ? src.poses[i] : airframe::mat_identity();
            m.matrix = airframe::mat_mul(pose, ev.transform);
            m.lo = {1e30, 1e30, 1e30};
            m.hi = {-1e30, -1e30, -1e30};
            for (const airframe::ModelVertex& v : p.mesh.vertices) {
                const airframe::Vec3 q = airframe::mat_apply(m.matrix, v.pos);
                if (!keeps(m.tears, q)) continue;
                const V3 w = v3(q);
                m.count += 1;
                m.sum += w;
                m.lo = {std::min(m.lo.x, w.x), std::min(m.lo.y, w.y), std::min(m.lo.z, w.z)};
                m.hi = {std::max(m.hi.x, w.x), std::max(m.hi.y, w.y), std::max(m.hi.z, w.z)};
            }
            if (m.count >= 3) pieces.push_back(m);
        }
        if (pieces.empty()) continue;
        // A rigid break leaves as one body: one centre, one box and one kick for all its pieces.
        Measure all;
        all.lo = {1e30, 1e30, 1e30};
        all.hi = {-1e30, -1e30, -1e30};
        for (const Measure& m : pieces) {
            all.count += m.count;
            all.sum += m.sum;
            all.lo = {std::min(all.lo.x, m.lo.x), std::min(all.lo.y, m.lo.y), std::min(all.lo.z, m.lo.z)};
            all.hi = {std::max(all.hi.x, m.hi.x), std::max(all.hi.y, m.hi.y), std::max(all.hi.z, m.hi.z)};
        }
        V3 d1, d2;
        double u1 = 0, u2 = 0;
        auto draw = [&] {
            d1 = crash::direction(rng);
            d2 = crash::direction(rng);
            u1 = crash::uniform(rng);
            u2 = crash::uniform(rng);
        };
        if (ev.rigid) draw();
        const V3 push = crash::v3(ev.push);
        const double keep = ev.full_speed ? 1.0 : 0.97;
        for (std::size_t n = 0; n < pieces.size(); ++n) {
            const Measure& m = pieces[n];
            const Measure& body = ev.rigid ? all : m;
            if (!ev.rigid) draw();
            const V3 centre = body.sum / static_cast<double>(body.count);
            const V3 box = body.hi - body.lo;
            const double largest = std::max({box.x, box.y, box.z});
            DepartingPart d;
            d.matrix = m.matrix;
            d.rotation = src.attitude;
            d.tears = m.tears;
            d.mesh = m.part;
            d.pivot = {static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z)};
            d.pos = src.position + plane::rotate(src.attitude, centre);
            d.vel = src.velocity * keep + plane::rotate(src.attitude, 1.5 * d1 + push);
            d.omega = d2 * ((0.6 + 0.7 * u1) * ev.spin);
            d.extent = static_cast<float>(largest);
            d.size = std::clamp(largest / 2, 0.1, 3.0 * sp.semispan / 5.5);
            d.raggedness = edge_raggedness(m.tears);
            // A piece shows at least some wear from the break, more where its group was scraped.
            const std::uint64_t group = src.model->parts[m.part].zone;
            d.scuff = std::max(group < prev.scrapes.size() ? prev.scrapes[group] : 0.0f, 0.4f);
            d.phase = static_cast<float>(u2);
            d.shader_kind = static_cast<float>(sp.id);
            d.cut = m.tears[0].mode != 0 || m.tears[1].mode != 0 || (src.cut_parts && m.part < src.cut_parts->size() && (*src.cut_parts)[m.part]);
            if (n == 0) throw_burst(d.pos, src.velocity, rng, debris);
            parts.push_back(d);
        }
        if (parts.size() >= 201) parts.erase(parts.begin(), parts.begin() + 50);
    }
}

void step_parts(std::vector<DepartingPart>& parts, double dt, const plane::World& world) {
    if (!(dt > 0)) return;
    for (DepartingPart& p : parts) {
        p.age += static_cast<float>(dt);
        if (p.resting || p.gone) continue;
        const double a = p.age;
        const double r = length(p.pos);
        const double h = std::max(r - plane::earth_radius, -500.0);
        const V3 up = p.pos / r;
        const double rho = atmosphere::density(h);
        // The piece flutters like a plate: its drag and a sideways push swing with its tumble.
        const double w = length(p.omega);
        const double c = 0.5 + 0.5 * std::sin(0.7 * a * w + 6 * p.phase);
        const double m = (0.9 * c + 0.12) * std::sqrt(p.extent) * 0.7;
        const double decay = std::exp(-m * std::min(rho / 0.0880338461050872, 1.0) * dt);
        const V3 flutter = plane::rotate(p.rotation, V3{std::sin(3.1 * a + 9 * p.phase), 0, std::cos(2.3 * a)});
        p.vel = (p.vel - up * (plane::gravity * dt)) * decay + flutter * (2.5 * c * dt);
        p.pos += p.vel * dt;
        const double theta = w * dt;
        if (theta * theta > 1e-12) p.rotation = plane::normalize(plane::axis_angle(p.omega * dt) * p.rotation);
        p.omega *= std::exp(-0.12 * dt);

        const double hn = length(p.pos) - plane::earth_radius;
        const auto g = ground_under(world, p.pos, hn);
        if (!g || !(hn < g->height + 0.3 * p.size)) continue;
        if (g->water) {
            p.gone = true;
            continue;
        }
        const V3 un = normalize(p.pos);
        p.pos += un * (g->height + 0.3 * p.size - hn);
        const double n = dot(p.vel, un);
        const V3 t = p.vel - un * n;
        if (n < -2 && p.contacts < 2) {
            p.contacts += 1;
            p.vel = 0.5 * t - (0.2 * n) * un;
            p.omega *= 0.5;
        } else if (length(t) > 1 && p.contacts < 6) {
            p.contacts += 1;
            p.vel = 0.7 * t;
            p.omega *= 0.7;
        } else {
            p.resting = true;
            p.vel = {};
            p.omega = {};
        }
    }
    std::erase_if(parts, [](const DepartingPart& p) { return p.gone || p.age >= 300; });
}

}  // namespace vz::damage
