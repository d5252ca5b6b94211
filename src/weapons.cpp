#include "weapons.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"

namespace vz::weapons {

namespace {

constexpr double gravity = 9.80665;
constexpr double boost_accel = 170;
constexpr double drag_k = 6e-5;
constexpr double lose_angle = 1.1344640137963142;  // 65 degrees
constexpr double launch_push = 12;

double angle_between(V3 a, V3 b) {
    const double la = length(a), lb = length(b);
    if (la <= 0 || lb <= 0) return 0;
    return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
}

// Turns `v` toward `dir` by at most `max_angle` about the axis perpendicular to both.
V3 turn_toward(V3 v, V3 dir, double max_angle) {
    const double speed = length(v);
    if (speed <= 0) return v;
    const V3 u = v * (1.0 / speed), d = normalize(dir);
    const double between = angle_between(u, d);
    const double a = std::min(max_angle, between);
    if (a <= 0) return v;
    V3 axis = cross(u, d);
    const double al = length(axis);
    if (al < 1e-12) return v;  // straight ahead or straight behind: no plane to turn in
    axis = axis * (1.0 / al);
    // Rodrigues' rotation of u about the axis (perpendicular to u) by a.
    const V3 turned = u * std::cos(a) + cross(axis, u) * std::sin(a);
    return turned * speed;
}

plane::Quat facing(V3 velocity, plane::Quat keep) {
    const double s = length(velocity);
    if (s <= 1e-9) return keep;
    const V3 back = velocity * (-1.0 / s);  // body z points backwards
    const V3 up_guess = std::abs(back.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 right = normalize(cross(up_guess, back));
    const V3 up = cross(back, right);
    return plane::quat_from_axes(right, up, back);
}

const Target* find(const std::vector<Target>& targets, const std::optional<TargetId>& id) {
    if (!id) return nullptr;
    for (const Target& t : targets)
        if (t.id == *id) return &t;
    return nullptr;
}

void drop_lock(WeaponsState& w) {
    w.candidate.reset();
    w.lock.reset();
    w.lock_progress = 0;
    w.lock_announced = false;
}

bool ready(const WeaponsState& w, const plane::AircraftState& a) {
    return powered(a) && w.master_arm && !w.hardpoints.empty();
}

// The refusal a request gets before anything else is looked at, if any.
std::optional<Refusal> refused(const WeaponsState& w, const plane::AircraftState& a) {
    if (!w.master_arm) return Refusal::MasterArmOff;
    if (!powered(a)) return Refusal::NoPower;
    if (w.hardpoints.empty()) return Refusal::NoWeapons;
    return std::nullopt;
}

}  // namespace

double class_wingspan(std::uint8_t size_class) {
    constexpr double spans[5] = {11.0, 15.9, 23.2, 35.8, 60.9};
    return spans[std::min<std::uint8_t>(size_class, 4)];
}

double lock_range(std::uint8_t size_class) { return 10000 + 1500 * std::min<int>(size_class, 4); }

void reset_for_aircraft(WeaponsState& w, const aircraft::Spec* spec, const airframe::AircraftModel* model) {
    w.hardpoints.clear();
    const bool fighter = spec != nullptr && std::ranges::find(spec->aliases, "fa18") != spec->aliases.end();
    if (fighter) {
        struct Station {
            const char* part_name;
            const char* label;
            std::uint64_t side;
        };
        for (const Station& st : {Station{"left sidewinder", "L WINGTIP", 0}, Station{"right sidewinder", "R WINGTIP", 1}}) {
            Hardpoint h;
            h.part_name = st.part_name;
            h.label = st.label;
            h.side = st.side;
            h.loaded = true;
            if (model != nullptr)
                for (std::size_t i = 0; i < model->parts.size(); ++i)
                    if (model->parts[i].name == st.part_name) {
                        h.present = true;
                        h.part = i;
                        const auto& p = model->parts[i].pivot;
                        h.pivot = V3{p.x, p.y, p.z};
                        break;
                    }
            w.hardpoints.push_back(h);
        }
    }
    w.master_arm = false;
    drop_lock(w);
    w.missiles.clear();
    w.lock_request = w.fire_request = false;
    w.seeker_tone = 0;
    w.model = model;
}

bool fired_store(const WeaponsState& w, std::size_t part) {
    for (const Hardpoint& h : w.hardpoints)
        if (h.present && h.part == part && !h.loaded) return true;
    return false;
}

bool toggle_master_arm(WeaponsState& w) {
    w.master_arm = !w.master_arm;
    if (!w.master_arm) drop_lock(w);
    return w.master_arm;
}

Geometry target_geometry(const plane::AircraftState& a, const Target& t) {
    const V3 los = t.position - a.position;
    const V3 nose = plane::rotate(a.attitude, V3{0, 0, -1});
    return {length(los), angle_between(nose, los)};
}

bool in_envelope(const Geometry& g, std::uint8_t size_class) {
    return g.range >= min_range && g.range <= lock_range(size_class) && g.off_boresight <= max_off_boresight;
}

void update_lock(LockTarget& lock, const Target& t, const plane::AircraftState& a) {
    const V3 los = t.position - a.position;
    const double r = length(los);
    lock.name = t.name;
    lock.position = t.position;
    lock.range = r;
    lock.range_rate = r > 0 ? dot(los * (1.0 / r), t.velocity - a.velocity) : 0;
}

bool powered(const plane::AircraftState& a) { return a.bus_volts > 18 && a.master_switch; }

void step_missile(Missile& m, const Target* target) {
    const double dt = step_seconds;
    double speed = length(m.velocity);
    if (target != nullptr && m.target) {
        const V3 los = target->position - m.position;
        const double range = length(los);
        if (range <= 1 || speed <= 1 || angle_between(m.velocity, los) > lose_angle) {
            m.target.reset();
        } else {
            const double closing = std::max(speed + dot(target->velocity, los * (1.0 / range)), 150.0);
            double t = range / closing;
            for (int i = 0; i < 3; ++i) t = length(target->position + target->velocity * t - m.position) / closing;
            t = std::min(t, 15.0);
            const V3 aim = target->position + target->velocity * t - m.position;
            const double rate = 313.8128 / std::max(speed, 100.0);
            m.velocity = turn_toward(m.velocity, aim, rate * dt);
        }
    }
    speed = length(m.velocity);
    V3 accel{0, 0, 0};
    if (speed > 0) {
        const V3 along = m.velocity * (1.0 / speed);
        if (m.time < boost_seconds) accel = accel + along * boost_accel;
        if (speed > 1) accel = accel - along * (drag_k * speed * speed);
    }
    const double r = length(m.position);
    if (r > 0) accel = accel - m.position * (gravity / r);
    m.velocity = m.velocity + accel * dt;
    speed = length(m.velocity);
    if (speed > max_speed) m.velocity = m.velocity * (max_speed / speed);
    m.position = m.position + m.velocity * dt;
    m.attitude = facing(m.velocity, m.attitude);
}

void shake_from_blast(plane::AircraftState& a, const Detonation& d) {
    if (!(length(d.position - a.position) <= blast_shake_reach)) return;
    a.shake = std::max(a.shake, static_cast<float>(1.5 * d.intensity));
}

void step(WeaponsState& w, const plane::AircraftState& a, const std::vector<Target>& targets, const GroundHeight& ground,
          StepEvents& ev) {
    // 1. Without power, the switch or a station nothing stays designated.
    if (!ready(w, a)) drop_lock(w);

    // 2. The next target.
    if (w.lock_request) {
        w.lock_request = false;
        if (auto r = refused(w, a)) {
            ev.refusals.push_back(*r);
        } else {
            struct Candidate {
                const Target* t;
                double off;
            };
            std::vector<Candidate> cands;
            for (const Target& t : targets) {
                const Geometry g = target_geometry(a, t);
                if (in_envelope(g, t.size_class)) cands.push_back({&t, g.off_boresight});
            }
            std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) { return x.off < y.off; });
            if (cands.empty()) {
                ev.refusals.push_back(Refusal::NoTarget);
                drop_lock(w);
            } else {
                std::size_t next = 0;
                if (w.candidate)
                    for (std::size_t i = 0; i < cands.size(); ++i)
                        if (cands[i].t->id == *w.candidate) {
                            next = (i + 1) % cands.size();
                            break;
                        }
                const Target& chosen = *cands[next].t;
                if (!w.candidate || !(*w.candidate == chosen.id)) {
                    w.lock_progress = 0;
                    w.lock_announced = false;
                }
                w.candidate = chosen.id;
                if (!w.lock) w.lock.emplace();
                update_lock(*w.lock, chosen, a);
            }
        }
    }

    // 3. The lock on the designated target.
    if (w.candidate) {
        const Target* t = find(targets, w.candidate);
        if (t == nullptr) {
            drop_lock(w);
            ev.lost = true;
        } else {
            if (!w.lock) w.lock.emplace();
            if (in_envelope(target_geometry(a, *t), t->size_class)) {
                w.lock_progress = std::min(w.lock_progress + lock_gain, 1.0);
                update_lock(*w.lock, *t, a);
                if (w.lock_progress >= 1 && !w.lock_announced) {
                    w.lock_announced = true;
                    ev.locked = true;
                }
            } else {
                w.lock_progress = std::max(w.lock_progress - lock_fade, 0.0);
                update_lock(*w.lock, *t, a);
                if (w.lock_progress <= 0) {
                    drop_lock(w);
                    ev.lost = true;
                }
            }
        }
    }

    // 4. Fire.
    if (w.fire_request) {
        w.fire_request = false;
        if (auto r = refused(w, a)) {
            ev.refusals.push_back(*r);
        } else if (w.lock_progress < 1 || !w.candidate) {
            ev.refusals.push_back(Refusal::NoLock);
        } else {
            std::optional<std::size_t> station;
            for (std::size_t i = 0; i < w.hardpoints.size() && !station; ++i) {
                const Hardpoint& h = w.hardpoints[i];
                const double reach = a.damage.span[h.side == 0 ? 0 : 1] + 0.5;
                if (h.present && h.loaded && reach >= std::abs(h.pivot.x)) station = i;
            }
            if (!station) {
                ev.refusals.push_back(Refusal::NoMissiles);
            } else {
                Hardpoint& h = w.hardpoints[*station];
                h.loaded = false;
                Missile m;
                m.target = w.candidate;
                m.station = *station;
                m.position = a.position + plane::rotate(a.attitude, h.pivot);
                // Forward of the rail and a little down and out, clear of the wing tip.
                const double out = h.side == 0 ? -0.2 : 0.2;
                const V3 push = normalize(V3{out, -0.3, -1.0}) * launch_push;
                const V3 spin = plane::rotate(a.attitude, cross(a.body_rates, h.pivot));
                m.velocity = a.velocity + spin + plane::rotate(a.attitude, push);
                m.attitude = facing(m.velocity, a.attitude);
                w.missiles.push_back(m);
                ev.launched = *station;
            }
        }
    }

    // 5. The missiles and their fuses.
    for (Missile& m : w.missiles) {
        if (!m.active) continue;
        m.time += step_seconds;
        if (m.time >= life_seconds) {
            m.active = false;
            ev.detonations.push_back({m.position, 0.4, std::nullopt, {}});
            continue;
        }
        const Target* t = m.target ? find(targets, m.target) : nullptr;
        step_missile(m, t);
        if (t != nullptr && m.target) {
            const double fuse = std::max(0.5 * class_wingspan(t->size_class), 5.0) + 12;
            if (length(t->position - m.position) <= fuse) {
                m.active = false;
                ev.detonations.push_back({m.position, std::min(1 + 0.25 * t->size_class, 2.2), t->id, t->name});
                continue;
            }
        }
        if (ground) {
            const double height = length(m.position) - plane::earth_radius;
            if (auto g = ground(m.position); g && height <= *g) {
                m.active = false;
                ev.detonations.push_back({m.position, 0.4, std::nullopt, {}});
            }
        }
    }
    // 6. Spent missiles leave the list; the others keep their order.
    std::erase_if(w.missiles, [](const Missile& m) { return !m.active; });

    // 7. The seeker tone.
    if (!ready(w, a)) w.seeker_tone = 0;
    else w.seeker_tone = w.candidate ? static_cast<float>(0.25 + 0.75 * w.lock_progress) : 0.1f;
}

}  // namespace vz::weapons
