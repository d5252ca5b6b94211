// The wreck pieces at the crash site: box pieces probed at twelve points in substeps, sphere
// pieces once per update, floating and sinking, striking buildings, laying fire trails, and
// their flames, smoke, sparks, dust and spray.
#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "crash/crash.h"
#include "crash/emit.h"

namespace vz::crash {

namespace {

// What lies under a point: a surface height and whether that surface is water. The steps compare
// this height with the point's own height, so a positive difference means the point is below the
// surface.
struct Ground {
    double height = 0;
    bool water = false;
};
// Writes the point's own height to h even when there is no ground answer, so callers can still
// test h against a building's roof after a nullopt.
std::optional<Ground> ground_at(const plane::World& w, V3 p, double& h) {
    const geo::LatLonH g = geo::lat_lon_h(p);
    h = g.h;
    auto s = plane::ground_at(w, g.lat, g.lon);
    if (!s) return std::nullopt;
    return Ground{s->height, s->water};
}
// True where the photoreal surface gives a height at this point. Both callers then skip the
// building footprints and use the plain ground answer.
bool photo_answers(const plane::World& w, V3 p) {
    if (!w.has_photoreal()) return false;
    const geo::LatLonH g = geo::lat_lon_h(p);
    return w.photoreal_height(g.lat, g.lon, false, 0).has_value();
}

// A water entry noted while the pieces move. The movement steps only record it; splash_effects
// turns the records into particles, foam and sound once the pieces have moved.
struct Splash {
    V3 pos, vel;  // pos from the site
    double size = 0, speed = 0;
};

// One update's working set: the crash, its particles and its splashes.
struct Step : Emit {
    double dt;
    const plane::World& world;
    std::vector<Splash> splashes;

    // Binds the crash and the particle list by reference, so put() appends straight to the
    // caller's vector and the random draws advance the crash's own generator.
    Step(Crash& crash, double step, const plane::World& w, std::vector<DebrisParticle>& particles)
        : Emit{crash, particles}, dt(step), world(w) {}
    // Throws a spark along the travel direction, tilted upward and scattered at random. The sizes
    // are not set here: the callers set size0 and size1 through out.back() right after the call,
    // before anything else is appended.
    void spark(V3 at, V3 vh_unit, double speed) {
        const V3 d = normalize(0.6 * vh_unit + c.up + 0.7 * dir());
        DebrisParticle& p = put(at, d * speed, 1);
        p.life = 0.3f + 0.8f * uf();
        p.temp = 0, p.drag = 0.6f, p.buoy = 0, p.alpha = 0.8f;
    }
};

// Applies the inverse inertia to a planet-frame vector. The inertia is stored as three values
// along the piece's own axes, so the vector is turned into the model frame, scaled per axis and
// turned back.
V3 inv_inertia_apply(const CrashPiece& p, V3 x) {
    const V3 b = plane::unrotate(p.rot, x);
    return plane::rotate(p.rot, V3{b.x * p.inv_inertia.x, b.y * p.inv_inertia.y, b.z * p.inv_inertia.z});
}

// Ties go to the lower index: {2, 2, 1} gives 0 and {1, 2, 2} gives 1.
int longest_axis(const F3& h) {
    if (h[0] >= h[1] && h[0] >= h[2]) return 0;
    return h[2] > h[1] ? 2 : 1;
}

// The twelve probe points of a box piece in its model frame.
std::array<V3, 12> probes(const CrashPiece& p, std::array<int, 12>& along) {
    // L is the long axis, and a and b are the other two. Each of three stations along L (one end,
    // the middle, the other end) gets the four corners of the cross-section. along[] keeps the
    // station as -1, 0 or 1, which floating_box_step needs to lift one end more than the other.
    const int L = longest_axis(p.half_extents);
    const int a = (L + 1) % 3, b = (L + 2) % 3;
    std::array<V3, 12> out;
    int n = 0;
    for (int w = -1; w <= 1; ++w)
        for (int sa = -1; sa <= 1; sa += 2)
            for (int sb = -1; sb <= 1; sb += 2) {
                double q[3];
                q[L] = w * p.half_extents[L];
                q[a] = sa * p.half_extents[a];
                q[b] = sb * p.half_extents[b];
                along[n] = w;
                out[n++] = {q[0], q[1], q[2]};
            }
    return out;
}

// Moves a piece by h seconds under gravity and slight drag. Velocity is updated before position,
// so the new speed already carries the move. Up is taken at the piece's own position, not at the
// site.
void free_flight(CrashPiece& p, double h) {
    const V3 up = normalize(p.pos);
    p.vel = (p.vel - up * (9.81 * h)) * (1 - 0.01 * h);
    p.pos += p.vel * h;
    const double theta = length(p.spin) * h;
    // The turn is multiplied on the left because spin is in the planet frame. Tiny angles are
    // skipped, since a zero spin has no axis; normalizing keeps rounding from building up in the
    // quaternion.
    if (theta * theta > 1e-14) p.rot = plane::normalize(plane::axis_angle(p.spin * h) * p.rot);
}

// An impulse at offset r from the piece's centre.
void apply_impulse(CrashPiece& p, V3 r, V3 j) {
    // The push changes the velocity by j / mass, and its lever arm r changes the spin. Both r and
    // j are in the planet frame, and the mass must not be zero.
    p.vel += j / static_cast<double>(p.mass);
    p.spin += inv_inertia_apply(p, cross(r, j));
}
// How much the speed of the point at r changes along the unit vector n for a unit impulse along n,
// counting both shift and turn. Dividing a wanted speed change by this gives the impulse.
double impulse_denominator(const CrashPiece& p, V3 r, V3 n) {
    return 1.0 / p.mass + dot(n, cross(inv_inertia_apply(p, cross(r, n)), r));
}

// The first wall hit of an update, with the probe's Earth-centred position. It is held back until
// the substeps are done, so one update handles at most one building.
struct Struck {
    plane::BuildingFootprint b;
    V3 point;
};

// Does not limit the list itself. Callers check c.fires.size() first, each with its own limit, and
// those limits count the same shared list.
void light_fire(Crash& c, V3 at, float remaining, float strength) { c.fires.push_back({f3(at), remaining, strength, 0}); }

// Moves a box piece that is not yet afloat. Contacts are solved probe by probe as impulses, each
// seeing the velocity and spin left by the one before. Building damage, sparks, dust and trail
// fires follow after the substeps, from the worst scrape and the first wall hit.
void ground_box_step(Step& st, CrashPiece& p) {
    Crash& c = st.c;
    const V3 start = p.pos;
    // Substeps aim at 1/120 s: a dt of 0.02 gives 2.4, so 3 steps. The cap of 4 bounds the cost,
    // so a dt of 0.1 runs as 4 steps of 0.025.
    const int n = std::clamp(static_cast<int>(std::ceil(st.dt * 120)), 1, 4);
    const double h = st.dt / n;
    std::array<int, 12> along{};
    const auto pts = probes(p, along);
    double scrape = 0;
    V3 scrape_point;
    std::optional<Struck> struck;
    for (int s = 0; s < n && !p.resting; ++s) {
        free_flight(p, h);
        bool contact = false;
        double deepest = 0;
        for (const V3& q : pts) {
            const V3 r = plane::rotate(p.rot, q);
            const V3 w = p.pos + r;
            const V3 up = normalize(w);
            double ph = 0;
            auto g = ground_at(st.world, w, ph);
            // One probe under water is enough to hand the piece over to floating_box_step from the
            // next update on. The return also drops the building, scrape and fire work of this
            // update.
            if (g && g->water && ph < g->height) {
                const double vu = dot(p.vel, up);
                const V3 vt = p.vel - up * vu;
                // Recorded before the velocity is cut below, so the splash gets the entry speed.
                // Falling at 20 m/s with 50 m/s sideways gives 20 + 5 = 25.
                st.splashes.push_back({p.pos - c.site, p.vel, *std::max_element(p.half_extents.begin(), p.half_extents.end()),
                                       std::max(-vu, 0.0) + 0.1 * length(vt)});
                // Setting wet here keeps floating_box_step from adding a second entry splash for
                // the same plunge. Zero fuel puts the piece's fire out.
                p.afloat = p.wet = true;
                p.fuel = 0;
                p.vel -= up * (0.6 * vu);
                return;
            }
            std::optional<double> ground = g ? std::optional<double>(g->height) : std::nullopt;
            if (!photo_answers(st.world, w)) {
                const geo::LatLonH ll = geo::lat_lon_h(w);
                if (auto b = st.world.building_at(ll.lat, ll.lon)) {
                    const StruckBuilding key{b->key, b->index};
                    // Buildings already broken through are ignored, so a piece can pass through
                    // the rest of the footprint without being stopped again.
                    const bool fresh = std::find(c.hit_buildings.begin(), c.hit_buildings.end(), key) == c.hit_buildings.end();
                    if (fresh && ph > b->base - 3 && ph < b->roof) {
                        // Separates wall from roof. With a roof at 30, a probe at 28 has hit the
                        // wall and takes no ground contact, while one at 29 is treated as 1 m deep
                        // in the roof and pushed up.
                        if (ph <= b->roof - 1.5) {
                            if (!struck) struck = Struck{*b, w};
                            continue;
                        }
                        ground = b->roof;
                    }
                }
            }
            if (!ground) continue;
            const double d = *ground - ph;
            if (!(d > 0)) continue;
            contact = true;
            deepest = std::max(deepest, d);
            V3 vp = p.vel + cross(p.spin, r);
            const double vn = dot(vp, up);
            double j = 0;
            if (vn < 0) {
                // The factor 1.1 stops the probe and returns a tenth of its speed: arriving at -10
                // m/s, it leaves at +1. A probe already moving away gets no impulse.
                j = -1.1 * vn / impulse_denominator(p, r, up);
                apply_impulse(p, r, up * j);
            }
            // Read again because the normal impulse has changed both velocity and spin.
            vp = p.vel + cross(p.spin, r);
            const V3 vt = vp - up * dot(vp, up);
            const double lt = length(vt);
            if (lt > 1e-4) {
                const V3 t = vt / lt;
                // Friction takes at most what would stop the sliding, and at most 0.7 of the
                // normal impulse. With j at 0 there is no friction, so a separating probe is not
                // held back.
                const double jt = std::min(lt / impulse_denominator(p, r, t), 0.7 * j);
                apply_impulse(p, r, t * -jt);
            }
            if (lt > scrape) scrape = lt, scrape_point = w;
        }
        if (contact) {
            // Lifts the piece by 60% of its deepest penetration rather than all of it, so contact
            // persists and the rest timer can run. A depth of 0.5 m gives 0.3 m, and the most per
            // substep is 0.9 m.
            p.pos += normalize(p.pos) * (std::min(deepest, 1.5) * 0.6);
            p.spin *= 1 - std::min(0.6 * h, 0.5);
            // Rest needs more than 0.6 s of unbroken slow contact. A faster substep or one without
            // contact restarts the timer, so a piece at the top of a bounce does not freeze.
            if (length(p.vel) < 0.4 && length(p.spin) < 0.25) {
                p.rest_time += static_cast<float>(h);
                if (p.rest_time > 0.6f) {
                    p.resting = true;
                    p.vel = {};
                    p.spin = {};
                }
            } else {
                p.rest_time = 0;
            }
        } else {
            p.rest_time = 0;
        }
    }
    const V3 up = c.up;
    if (struck) {
        const plane::BuildingFootprint& b = struck->b;
        const double S = 25, H = std::max(b.roof - b.base, 3.0);  // the footprint carries no strength value: the least
        // Share of the speed kept when breaking through, m / (m + 900 H). A 9000 kg piece against
        // a 10 m building keeps half.
        const double ratio = p.mass / (p.mass + S * H * 36);
        const V3 u = normalize(p.pos);
        // Too little speed would remain, so the wall holds. The piece returns to where the update
        // began, drifts back at 15% of its horizontal speed and loses any climb. The building is
        // not listed as hit and stays solid.
        if (length(p.vel) * ratio <= 4) {
            p.pos = start;
            const double vu = dot(p.vel, u);
            p.vel = -0.15 * (p.vel - u * vu) + u * std::min(vu, 0.0);
            p.spin *= 0.5;
        } else {
            c.hit_buildings.push_back({b.key, b.index});
            // Velocity and energy are stored before the slowdown below, so the record holds the
            // impact values.
            c.building_hits.push_back({b.index, struck->point, p.vel, b.key, 0.5 * p.mass * dot(p.vel, p.vel)});
            p.vel *= ratio;
            p.spin *= std::sqrt(ratio);
            if (p.fuel > 0 && c.fires.size() < 24) {
                const V3 foot = struck->point - c.site;
                // Keeps the hit's horizontal place but swaps its height for half a metre above the
                // building's base. Subtracting the site's own height over the sphere makes that
                // height relative to the site.
                const V3 base = foot - up * dot(foot, up) + up * (b.base + 0.5 - (length(c.site) - geo::earth_radius));
                light_fire(c, base, static_cast<float>(30 + 40 * st.u()), static_cast<float>(std::clamp(std::sqrt(S) / 7, 1.0, 3.5)));
            }
            // The flag is cleared only when a blast is really queued. If six are already waiting,
            // the piece keeps its charge for a later building.
            if (p.carries_blast && p.fuel > 0 && c.pending_blasts.size() < 6) {
                p.carries_blast = false;
                c.pending_blasts.push_back({c.clock + 0.05, f3(p.pos - c.site + 2.0 * up), 0.4f * c.scale});
            }
        }
    }
    const V3 vh = p.vel - up * dot(p.vel, up);
    const V3 th = unit_or_zero(vh);
    if (scrape > 4) {
        const V3 at = scrape_point - c.site;
        for (int i = 0; i < 4; ++i) {
            st.spark(at, th, 4 + 18 * st.u());
            DebrisParticle& s = st.out.back();
            s.size0 = 0.08f, s.size1 = 0.03f;
        }
        // Counts down in ones, so a fraction still yields a particle: a scrape of 30 m/s gives 2.5
        // and so 3 puffs. The number never exceeds 3.
        for (double left = std::min(scrape / 12, 3.0); left > 0; left -= 1) {
            const V3 D = st.dir();
            DebrisParticle& d = st.put(at, (2 + 4 * st.u()) * up + (0.3 + 0.5 * st.u()) * vh + (2 + 0.15 * scrape) * D, 2);
            d.life = 3 + 4 * st.uf();
            d.size0 = 1 + st.uf();
            d.size1 = 5 + 6 * st.uf();
            d.temp = 0, d.drag = 1.2f, d.buoy = 0.2f;
            d.alpha = 0.45f + 0.25f * st.uf();
        }
    }
    if (scrape > 1 && p.fuel > 5 && p.source[0] != 5 && p.mass > 3000) {
        const V3 rel_pos = p.pos - c.site, sp = scrape_point - c.site;
        // The mark takes the piece's horizontal place and the scrape point's height, so the fire
        // lies at the contact rather than at the piece's centre.
        const V3 mark = rel_pos + up * (dot(sp, up) - dot(rel_pos, up));
        // Spacing grows with intensity: 9 m at 1, 18 m at 4. last_mark moves only when a fire is
        // lit, so a full list does not use up the distance.
        if (length(mark - v3(p.last_mark)) > 9 * std::sqrt(c.intensity) && c.fires.size() < 40) {
            p.last_mark = f3(mark);
            const double si = std::sqrt(c.intensity);
            light_fire(c, mark, static_cast<float>(20 + 35 * st.u()), static_cast<float>(si * (0.8 + st.u())));
            if (c.scorches.size() < 8) c.scorches.push_back({f3(mark), static_cast<float>(si * (3.5 + 3 * st.u()))});
        }
    }
}

// Moves a sphere piece in one step, whether it is flying, bouncing or afloat. Ground and water
// exclude each other here, because a roof found under the piece clears the water answer.
void sphere_step(Step& st, CrashPiece& p) {
    Crash& c = st.c;
    const double dt = st.dt, r = p.radius;
    const bool section = p.tag == 1;
    const V3 u = normalize(p.pos);
    p.vel = (p.vel - u * (9.81 * dt)) * (1 - (section ? 0.02 : 0.27) * dt);
    p.pos += p.vel * dt;
    const double theta = length(p.spin) * dt;
    if (theta * theta > 1e-14) p.rot = plane::normalize(plane::axis_angle(p.spin * dt) * p.rot);
    double h = 0;
    auto g = ground_at(st.world, p.pos, h);
    std::optional<double> ground;
    bool water = false;
    double water_level = 0;
    if (g) {
        if (g->water) water = true, water_level = g->height;
        else ground = g->height;
    }
    if (!photo_answers(st.world, p.pos)) {
        const geo::LatLonH ll = geo::lat_lon_h(p.pos);
        // There is no wall test for spheres: below roof height plus 1 m inside a footprint, the
        // roof becomes the ground and the piece is lifted onto it. A flagged building is skipped
        // when the piece is at or below its base.
        if (auto b = st.world.building_at(ll.lat, ll.lon); b && h < b->roof + 1 && !(b->flag && h <= b->base)) {
            ground = b->roof;
            water = false;
        }
    }
    const V3 un = normalize(p.pos);
    if (!ground && !water) p.wet = false;
    if (ground && h < *ground + r) {
        p.pos += un * (*ground + r - h);
        const double vn = dot(p.vel, un);
        const V3 vt = p.vel - un * vn;
        if (vn < 0) {
            // Returns 28% of the falling speed, so -10 becomes +2.8, and takes a tenth of the
            // sliding speed at a dt of 1/60, at most 60% however long the step.
            p.vel = un * (-0.28 * vn) + vt * (1 - std::min(6 * dt, 0.6));
            p.spin *= 0.82;
            if (length(vt) > 6) {
                const V3 at = p.pos - c.site;
                for (int i = 0; i < 3; ++i) {
                    st.spark(at, unit_or_zero(vt), 4 + 14 * st.u());
                    DebrisParticle& s = st.out.back();
                    s.size0 = 0.05f, s.size1 = 0.02f;
                }
            }
        }
        // vn is the speed before the bounce. Unlike box pieces, a sphere rests at once, without a
        // timer.
        if (std::abs(vn) < 1 && length(p.vel) < 0.8) {
            p.resting = true;
            p.vel = {};
        }
        if (section && p.source[0] != 5 && p.fuel > 5) {
            const V3 mark = p.pos - c.site - c.up * r;
            // The trail mark belongs to the crash, not the piece, so pieces with this tag share
            // one spacing. The limit of 8 counts fires lit by other pieces and buildings too.
            if (length(mark - v3(c.trail_mark)) > 9 && c.fires.size() < 8) {
                c.trail_mark = f3(mark);
                light_fire(c, mark, static_cast<float>(14 + 26 * st.u()), static_cast<float>(0.8 + st.u()));
                if (c.scorches.size() < 8) c.scorches.push_back({f3(mark), static_cast<float>(3.5 + 3 * st.u())});
            }
        }
        p.wet = false;
    } else if (!water) {
        p.wet = false;
    }
    if (water && h < water_level + r) {
        const double rr = std::max(r, 0.1);
        // Fraction under water: 0.5 with the centre at the surface, 1 with the centre one radius
        // below. The 0.1 floor on the radius prevents a division by zero.
        const double f = std::clamp((water_level + rr - h) / (2 * rr), 0.0, 1.0);
        const double vn = dot(p.vel, un);
        // Must come before wet is set. A piece that bobs clear of the water keeps wet and so does
        // not splash again; touching ground clears it.
        if (vn < -1.5 && !p.wet) st.splashes.push_back({p.pos - c.site, p.vel, 2 * rr, -vn});
        p.afloat = p.wet = true;
        p.fuel = 0;
        // Balances gravity when float_level times f is 1, so a level of 2 floats half submerged.
        // Once the level has decayed below 1, even full submersion cannot hold the piece up.
        p.vel += un * (p.float_level * 9.81 * f * dt);
        p.vel -= un * (std::min(4 * f * dt, 0.9) * dot(p.vel, un));
        p.vel *= 1 - std::min((0.1 * length(p.vel) + 1) * f * dt, 0.9);
        p.spin *= 1 - std::min(2.5 * f * dt, 0.9);
        if (h + rr < water_level - 0.6 && p.float_level < 1) p.sunk = true;
    }
}

// Moves a floating box piece. Each probe stands for a twelfth of the mass and adds lift, drag or
// ground support. The forces of a substep are summed and applied together, unlike the impulses of
// ground_box_step. Afterwards come sinking, splash, spray, foam and bubbles.
void floating_box_step(Step& st, CrashPiece& p) {
    Crash& c = st.c;
    const int n = std::clamp(static_cast<int>(std::ceil(st.dt * 120)), 1, 4);
    const double h = st.dt / n;
    std::array<int, 12> along{};
    const auto pts = probes(p, along);
    const double m12 = std::max(static_cast<double>(p.mass), 1.0) / 12;
    const double a = std::max(static_cast<double>(*std::min_element(p.half_extents.begin(), p.half_extents.end())), 0.15);
    // Progress of the loss of lift, from 0 at float_start to 1. Starting at 1.35 and now at 1.10,
    // it is 0.25 / 0.5 = 0.5.
    const double sigma = std::clamp((p.float_start - p.float_level) / std::max(p.float_start - 0.85f, 0.1f), 0.0f, 1.0f);
    double wet_sum = 0, closing = 0;
    bool under = false;
    for (int s = 0; s < n; ++s) {
        free_flight(p, h);
        V3 force, torque;
        double land_depth = 0;
        wet_sum = 0;
        // Assumes the piece is under until a probe disproves it: one without a ground answer, over
        // land, or less than a + 0.8 below the surface.
        under = true;
        for (int i = 0; i < 12; ++i) {
            const V3 r = plane::rotate(p.rot, pts[i]);
            const V3 w = p.pos + r;
            const V3 up = normalize(w);
            double ph = 0;
            auto g = ground_at(st.world, w, ph);
            if (!g) {
                under = false;
                continue;
            }
            const V3 vp = p.vel + cross(p.spin, r);
            const double vn = dot(vp, up);
            const V3 vt = vp - up * vn;
            V3 f;
            const double d = g->height - ph;
            if (!g->water) {
                under = false;
                if (d > 0) {
                    // A spring with damping that acts only on the way down. At 0.5 m deep and
                    // falling at 2 m/s, it gives 30 + 16 = 46 m/s² on this probe's share of the
                    // mass.
                    f = up * (m12 * (60 * d - 8 * std::min(vn, 0.0))) - vt * (3 * m12);
                    land_depth = std::max(land_depth, d);
                }
            } else {
                // Spreads the surface crossing over the piece's thickness: 0 at a above the water,
                // 0.5 at the surface, 1 at a below. This avoids a jump in lift as a probe crosses.
                const double share = std::clamp(d / (2 * a) + 0.5, 0.0, 1.0);
                if (d < a + 0.8) under = false;
                if (share > 0) {
                    // Ends get unequal lift as the piece sinks: a tilt of 0.2 at sigma 0.5 gives
                    // factors of 1.1 and 0.9, so one end dips first.
                    f = up * ((1 + along[i] * p.sink_tilt * sigma) * p.float_level * 9.81 * share * m12) -
                        (vt * (0.07 * length(vt) + 0.6) + up * ((std::abs(vn) + 4) * vn)) * (share * m12);
                    wet_sum += share;
                    // Taken from the first substep only, before the water has slowed the piece.
                    if (s == 0 && !p.wet) closing = std::max(closing, -vn);
                }
            }
            force += f;
            torque += cross(r, f);
        }
        p.vel += force * (h / p.mass);
        p.spin = (p.spin + inv_inertia_apply(p, torque) * h) * (1 - std::min(0.8 * h * wet_sum / 12, 0.5));
        if (land_depth > 0) p.pos += normalize(p.pos) * (std::min(land_depth, 0.5) * 0.5);
        if (under) break;
    }
    const double L = *std::max_element(p.half_extents.begin(), p.half_extents.end());
    // Deep enough at all twelve probes, the piece leaves the simulation for good with a last small
    // splash.
    if (under) {
        p.sunk = true;
        st.splashes.push_back({p.pos - c.site, {}, 0.6 * L, 2.5});
        return;
    }
    const double W = wet_sum / 12;
    const V3 up = c.up;
    const V3 vh = p.vel - up * dot(p.vel, up);
    const double Vh = length(vh);
    // Tests wet as the previous update left it, so it must stay ahead of the next assignment.
    if (W > 0 && !p.wet && closing > 1.5) st.splashes.push_back({p.pos - c.site, p.vel, L, closing});
    p.wet = W > 0;
    if (W <= 0.02 || Vh <= 3) {
        p.emit_acc = 0;
    } else {
        // Counts droplets owed and carries the fraction to the next update, so the rate does not
        // depend on the frame rate. At 10 m/s and L = 4 this is 120 a second.
        p.emit_acc += static_cast<float>(Vh * std::sqrt(L) * 6 * st.dt);
        const V3 side = unit_or_zero(cross(vh, normalize(p.pos))), t = unit_or_zero(vh);
        const double ms = std::min(std::sqrt(L), 2.5);
        while (p.emit_acc >= 1) {
            p.emit_acc -= 1;
            const double sg = st.u() < 0.5 ? -1.0 : 1.0;
            const V3 at = p.pos - c.site + side * (sg * (0.3 + 0.6 * st.u()) * L) - t * (st.u() * L);
            const V3 vel = side * (sg * (1 + st.u() * (0.15 * Vh + 1))) + (0.2 + 0.4 * st.u()) * vh +
                           normalize(p.pos) * (1 + st.u() * (0.3 * Vh + 1));
            DebrisParticle& d = st.put(at, vel, 10);
            d.life = 2 + 2 * st.uf();
            d.size0 = static_cast<float>((0.2 + 0.25 * st.u()) * ms);
            d.size1 = static_cast<float>((0.6 + 0.8 * st.u()) * ms);
            d.temp = 0, d.drag = 0.1f + 0.6f * st.uf(), d.buoy = 0, d.alpha = 0.3f + 0.3f * st.uf();
        }
        const V3 rp = p.pos - c.site;
        const V3 wake = rp - up * dot(rp, up);
        // Drops a foam patch each time the piece has moved its half-length plus 4 m, while fewer
        // than 24 exist. last_mark is the same field the fire trail uses on land.
        if (length(wake - v3(p.last_mark)) > L + 4 && c.foam.size() < 24) {
            p.last_mark = f3(wake);
            c.foam.push_back({c.clock, f3(wake), static_cast<float>(0.9 * L + 1), 0.6f, 70, st.uf()});
        }
    }
    // Bubbles come from a piece that is well immersed and has lost its full buoyancy, in bursts
    // 0.4 to 2.2 s apart. With L = 4 a burst has 28.
    if (W > 0.25 && p.float_level < 1) {
        p.bubble_timer -= static_cast<float>(st.dt);
        if (p.bubble_timer <= 0) {
            p.bubble_timer = 0.4f + 1.8f * st.uf();
            const V3 from = p.pos - c.site + plane::rotate(p.rot, V3{0, 0, (2 * st.u() - 1) * 0.8 * p.half_extents[2]});
            const int count = static_cast<int>(std::floor(10 * std::sqrt(L) + 8));
            for (int i = 0; i < count; ++i) {
                const V3 D = st.dir();
                DebrisParticle& d = st.put(from + (D - up * dot(D, up)) * (0.6 * st.u()), 0.8 * D + (1 + 3.5 * st.u()) * up, 10);
                d.life = 1 + st.uf();
                d.size0 = 0.1f + 0.15f * st.uf();
                d.size1 = 0.3f + 0.4f * st.uf();
                d.temp = 0, d.drag = 0.3f, d.buoy = 0, d.alpha = 0.3f + 0.3f * st.uf();
            }
        }
    }
}

// Burns fuel as seconds left and gives off fire in one of two ways: as sources for the fire grid
// where it covers the piece, else as flame and smoke particles. Resting pieces burn too.
void burn(Step& st, CrashPiece& p) {
    if (!(p.fuel > 0)) return;
    Crash& c = st.c;
    const double dt = st.dt;
    p.fuel -= static_cast<float>(dt);
    p.burn = std::min(p.burn + 0.08f * static_cast<float>(dt), 1.0f);
    // Holds at 1.4 while 8 s or more remain, then fades toward 0.4: 4 s left gives 0.9.
    const double k = std::min(p.fuel / 8.0, 1.0) + 0.4;
    const bool chunk = p.tag == 0;
    const double q0 = chunk ? p.fire_size * 9 * k : 20 * k;
    const double qv = chunk ? 1.2 * p.fire_size : 0.8;
    const double g = p.boxed ? std::sqrt(static_cast<double>(c.intensity)) : 1.0;
    const double speed = length(p.vel);
    p.emit_acc += static_cast<float>((q0 + qv * speed) * dt * g);
    const V3 rel_pos = p.pos - c.site;
    if (c.grid_running && contains(c.domain, rel_pos, 3)) {
        // Drops the particles owed, so none burst out when the piece later leaves the grid.
        p.emit_acc = 0;
        auto put = [&](V3 at, float radius, float out_speed, std::array<float, 4> kk, std::array<float, 4> mm) {
            FireSource s;
            s.p = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), radius};
            s.v = {static_cast<float>(p.vel.x), static_cast<float>(p.vel.y), static_cast<float>(p.vel.z), out_speed};
            s.k = kk;
            s.m = mm;
            c.sources.push_back(s);
        };
        const float kf = static_cast<float>(k);
        if (chunk) {
            put(rel_pos, 1.2f, 0, {0.3f * p.fire_size * kf, 1.4f * p.fire_size * kf, 0, 0.8f}, {6, 8, 0, 0});
        } else if (p.boxed) {
            const int L = longest_axis(p.half_extents);
            const float hl = p.half_extents[L], hs = std::max(p.half_extents[(L + 1) % 3], p.half_extents[(L + 2) % 3]);
            const float radius = std::clamp(1.3f * hs, 1.6f, 9.0f);
            V3 axis;
            (L == 0 ? axis.x : L == 1 ? axis.y : axis.z) = 1;
            axis = plane::rotate(p.rot, axis);
            const std::array<float, 4> kk{1.6f * kf, 0.4f * kf, 0, 1.3f}, mm{5, 8, 0.7f, 0};
            // A long piece gets three sources so that flames cover its length. With hl = 10 and hs
            // = 2 they sit at -6.5, 0 and 6.5 m along the axis.
            if (hl > 2.5f * hs) {
                for (double f : {-0.65, 0.0, 0.65}) put(rel_pos + axis * (f * hl), radius, 0.5f, kk, mm);
            } else {
                put(rel_pos, radius, 0.5f, kk, mm);
            }
        } else {
            put(rel_pos, std::max(1.6f * static_cast<float>(p.radius), 1.6f), 0.5f, {1.6f * kf, 0.35f * kf, 0, 1.3f}, {5, 8, 0.7f, 0});
        }
        return;
    }
    const double G = chunk ? 0.45 : g;
    // Fast pieces emit more particles, so each is made fainter to balance it. With q0 = 28, qv =
    // 0.8 and 105 m/s, the rate is four times higher and the opacity halves.
    const double a = std::sqrt(q0 / (q0 + qv * speed));
    const double flame_chance = chunk ? 0.03 : 0.45;
    while (p.emit_acc >= 1) {
        p.emit_acc -= 1;
        V3 offset;
        if (p.boxed) {
            offset = plane::rotate(p.rot, V3{(2 * st.u() - 1) * p.half_extents[0], (2 * st.u() - 1) * p.half_extents[1],
                                             (2 * st.u() - 1) * p.half_extents[2]});
        } else {
            offset = st.dir() * (0.8 * p.radius);
        }
        // Moves the birth point back along the path by a random part of the step, so a fast piece
        // leaves a continuous trail rather than one clump per update.
        const V3 at = rel_pos + offset - p.vel * (st.u() * dt);
        const V3 vel = (0.5 + 2.5 * st.u()) * c.up + 1.2 * st.dir() + 0.25 * p.vel;
        const bool flame = st.u() < flame_chance;
        DebrisParticle& d = st.put(at, vel, flame ? 0 : 8);
        const double grow = 1 + 0.01 * speed;
        if (flame) {
            d.life = static_cast<float>((0.6 + 0.9 * st.u()) * (0.6 + 0.4 * G));
            d.size1 = static_cast<float>((1.6 + 1.4 * st.u()) * G * grow);
            d.temp = 1.3f + 0.7f * st.uf();
            d.buoy = 7;
            d.alpha = static_cast<float>(0.85 * a);
        } else {
            d.life = static_cast<float>((2.5 + 4 * st.u()) * (0.6 + 0.4 * G));
            d.size1 = static_cast<float>((3.5 + 4 * st.u()) * G * grow);
            d.temp = 0.3f + 0.3f * st.uf();
            d.buoy = 4;
            d.alpha = static_cast<float>(0.5 * a);
        }
        d.size0 = static_cast<float>((0.5 + 0.6 * st.u()) * G);
        d.drag = 1;
    }
}

void splash_effects(Step& st) {
    Crash& c = st.c;
    const V3 up = c.up;
    for (const Splash& s : st.splashes) {
        const double S = s.size, V = std::min(s.speed, 25.0);
        const V3 vt = s.vel - up * dot(s.vel, up);
        // Size 2 at 10 m/s gives 180 droplets; size 3 at 25 m/s would give 675 and is held to 500.
        const int n = static_cast<int>(std::clamp(std::floor(std::max(S, 0.3) * V * 9), 4.0, 500.0));
        const double q = std::clamp(std::sqrt(S), 0.4, 2.5);
        for (int i = 0; i < n; ++i) {
            const V3 D = st.dir();
            const V3 dh = unit_or_zero(D - up * dot(D, up));
            const V3 at = s.pos + dh * ((0.2 + 0.8 * st.u()) * S);
            const V3 vel = up * ((0.3 + 0.6 * st.u()) * (0.8 * V + 2)) + dh * ((1 + 3 * st.u()) * std::sqrt(V)) + vt * (0.1 + 0.4 * st.u());
            DebrisParticle& d = st.put(at, vel, 10);
            d.life = 1 + 2.5f * st.uf();
            d.size0 = static_cast<float>((0.15 + 0.3 * st.u()) * q);
            d.size1 = static_cast<float>((0.5 + 0.9 * st.u()) * q);
            d.temp = 0, d.drag = 0.1f + 0.7f * st.uf(), d.buoy = 0, d.alpha = 0.3f + 0.35f * st.uf();
        }
        if (V > 6 && S > 1) {
            const int mist = static_cast<int>(std::floor(std::min(2 * S, 14.0)));
            for (int i = 0; i < mist; ++i) {
                const V3 D = st.dir();
                DebrisParticle& d = st.put(s.pos + (D - up * dot(D, up)) * (0.6 * S), 2.0 * D + 0.15 * vt + (0.5 + 2 * st.u()) * up, 5);
                d.life = 3 + 3 * st.uf();
                d.size0 = static_cast<float>(0.5 * S);
                d.size1 = static_cast<float>((1.2 + st.u()) * S);
                d.temp = 0, d.drag = 1.5f, d.buoy = 0.3f, d.alpha = 0.08f + 0.08f * st.uf();
            }
        }
        if (S > 0.6 && c.foam.size() < 24) {
            // Removes the height, so foam positions lie in the horizontal plane through the site.
            const V3 w = s.pos - up * dot(s.pos, up);
            c.foam.push_back({c.clock, f3(w), static_cast<float>(1.3 * S + 0.25 * V), 0.8f, static_cast<float>(3 * V + 50), st.uf()});
        }
        // Loudness rises with speed and size up to 1: size 4 gives 0.4 at 10 m/s and 1 at 25 m/s.
        if (V > 4 && S > 1.5) c.splash_sounds.push_back(static_cast<float>(std::min(V / 25 * std::sqrt(S) * 0.5, 1.0)));
    }
}
}  // namespace

void step_pieces(Crash& c, double dt, const plane::World& world, std::vector<DebrisParticle>& out) {
    Step st(c, dt, world, out);
    for (CrashPiece& p : c.pieces) {
        if (p.sunk) continue;
        if (p.afloat) {
            // Lift drains only while afloat and stops at 0.35. Lowering it before the move lets
            // this update already use the new level.
            p.float_level = std::max(p.float_level - p.float_decay * static_cast<float>(dt), 0.35f);
            if (p.boxed) floating_box_step(st, p);
            else sphere_step(st, p);
        } else if (!p.resting) {
            if (p.boxed) ground_box_step(st, p);
            else sphere_step(st, p);
        }
        // Runs after the move, so flames start from the new position. sunk is tested again because
        // the step above may just have set it.
        if (!p.sunk) burn(st, p);
    }
    // Runs once after the loop, when the splashes of all pieces are known.
    splash_effects(st);
}

}  // namespace vz::crash
