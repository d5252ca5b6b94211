// One frame of the destruction: attached pieces let go as their building comes down, loose
// pieces fly under gravity until they rest on the ground, a roof or the rubble, heavy pieces
// strike the buildings below them, and the dust, glass and rubble of all this.
#include <algorithm>
#include <cmath>
#include <limits>

#include "destruct/destruct.h"
#include "destruct/skin_plan.h"
#include "destruct/steps.h"

namespace vz::destruct {

namespace {

// What a piece leaves behind when it lets go, kept until the pass is over because the dust and
// spray drawn from it are rationed across all of the frame's releases.
struct Release {
    V3 pos;
    F3 push{};
    float size = 0;
    F3 vel{};
    bool large = false;
};
struct Glass {
    V3 pos;
    F3 half{}, push{};
    F3 vel{};
};
struct Bounce {
    V3 point;
    float size = 0, speed = 0;
};
struct Rest {
    V3 point, up;
    float size = 0;
    F3 tint{};
};
struct Heap {
    V3 pos;
    double radius = 0, top = 0;
};

enum class ReleaseKind { countdown, riding, storey };

// Half extents go in, so the result is half the longest side.
float largest(const F3& h) { return std::max({h[0], h[1], h[2]}); }
bool rounded(const WreckPiece& p) { return p.mesh >= first_rock_mesh && p.mesh < first_pattern_mesh; }
bool structural(const WreckPiece& p) {
    return !p.loose && (p.mesh == box_mesh || (p.mesh >= first_pattern_mesh && p.mesh < first_bar_mesh));
}
// Height of the centre above the surface at contact. A slab of half extents 4, 0.2 and 3 gives
// 0.2, which treats it as lying flat whatever its rotation; lay_down later turns the thinnest side
// upward to match.
float contact_radius(const WreckPiece& p) {
    return rounded(p) ? 0.7f * p.half_extent[0] : std::min({p.half_extent[0], p.half_extent[1], p.half_extent[2]});
}
// A zero query_pos is the centre of the planet, far more than 3 m from the piece, so the next call
// of ground looks everything up again.
void empty_cache(WreckPiece& p) {
    p.ground_kind = 0, p.building_index = 0, p.building_tile = {}, p.building_height = 0;
    p.query_pos = {}, p.ground_height = 0, p.roof_top = no_roof, p.on_water = 0;
}
// Grid cell of 1.5 m by 1.5 m, counted east and north from the origin. Flooring keeps cells
// equally wide on both sides of zero: 2 m east is cell 1 and 0.2 m west is cell -1, where
// truncation would give 0.
std::pair<std::int32_t, std::int32_t> cell_of(const Destruction& d, V3 p) {
    auto sat = [](double v) {
        // Converting a NaN or an out-of-range double to an integer is undefined, hence the zero
        // here and the clamp below.
        if (std::isnan(v)) return 0;
        return static_cast<std::int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
    };
    const V3 r = p - d.origin;
    return {sat(dot(r, d.east) / 1.5), sat(dot(r, d.north) / 1.5)};
}
V3 mul(V3 a, const F3& b) { return {a.x * b[0], a.y * b[1], a.z * b[2]}; }
// A horizontal direction at `up` from a random one (zero when it has none).
V3 horizontal(V3 d, V3 up) { return normalise(d - up * dot(d, up)); }
// Takes unit vectors. The cross product with 1 + dot as w is the half-angle quaternion before
// scaling, so no trigonometry is needed. For opposite vectors both parts vanish, and a half-turn
// about x stands in; that is right for the y axis, which is the one passed here.
Quat shortest_turn(V3 from, V3 to) {
    const V3 c = cross(from, to);
    const double w = 1 + dot(from, to);
    if (w < 1e-9) return {1, 0, 0, 0};
    return plane::normalize(Quat{c.x, c.y, c.z, w});
}

// The pass over the pieces and what it collects for the steps after it.
struct Pass {
    Destruction& d;
    float dt;
    const plane::World& world;
    std::vector<DebrisParticle>& out;
    // New pieces wait here because update is walking d.pieces by reference, and growing that
    // vector would invalidate the reference in use.
    std::vector<WreckPiece> fresh;
    std::vector<std::uint32_t> released;  // collapse of each released piece
    std::vector<Release> releases;
    std::vector<Glass> glass;
    std::vector<Bounce> bounces;
    std::vector<Rest> rests;
    std::vector<Heap> heaps;
    std::vector<SkinSplit> splits;
    std::size_t pushed_releases = 0;

    Pass(Destruction& d_, float dt_, const plane::World& w, std::vector<DebrisParticle>& o) : d(d_), dt(dt_), world(w), out(o) {}
    float u() { return uniform(d.rng); }
    V3 dir() { return to_v3(random_unit_vector(d.rng)); }
    // Counts the waiting pieces too, so the limits hold within a frame. They are staggered:
    // splitting stops at 6400 pieces, chunks at 6600, glass shards at 6700 and rubble rocks at
    // 6800.
    std::size_t total() const { return d.pieces.size() + fresh.size(); }

    void chunks(const WreckPiece& p) {
        // One or two chunks: a draw of 0.3 gives one, a draw of 0.7 gives two.
        const int n = 1 + static_cast<int>(2 * u());
        for (int j = 0; j < n; ++j) {
            WreckPiece c;
            const V3 d1 = dir();
            c.pos = p.pos + mul(d1, p.half_extent);
            c.prev_pos = p.pos;
            // Drawn into a name first because C++ leaves the evaluation order of the two operands
            // of a product open, and the random sequence would then depend on the compiler.
            const V3 d2 = dir();
            c.rot = plane::axis_angle(d2 * (6.0 * u()));
            c.prev_rot = c.rot;
            c.vel = p.vel + dir() * 3.0;
            const V3 d4 = dir();
            c.spin = d4 * (2 + 6.0 * u());
            const float s = 0.25f + u() * (0.12f * std::min(p.half_extent[0], p.half_extent[2]) + 0.15f);
            c.half_extent = {s, s, s};
            c.thickness = s;
            // The volume of a cube with half side s, so a chunk with s = 0.5 has mass 1.
            c.mass = 8 * s * s * s;
            const float k = 0.7f + 0.4f * u();
            c.tint = {0.27f * k, 0.26f * k, 0.245f * k};
            c.mesh = first_rock_mesh + static_cast<std::uint32_t>(j % 3);
            c.impact_distance = 0;
            // Loose pieces never count as structural: they do not split, strike buildings or leave
            // rubble rocks, and they bounce higher.
            c.loose = 1;
            c.state = 1;
            fresh.push_back(c);
        }
    }

    // Returns false when the piece is gone for this frame.
    bool release(WreckPiece& p, const Collapse& c, ReleaseKind kind) {
        // All three draws happen before the switch, so each kind of release uses up the same
        // amount of the random sequence.
        const V3 D = dir(), D2 = dir();
        const double r = u();
        const V3 push = to_v3(p.push);
        switch (kind) {
            case ReleaseKind::countdown:
                p.vel = D * 0.6 + push * (0.5 + 2.3 * r);
                p.spin = D2 * (0.2 + 1.3 * r);
                break;
            // The velocity that attached derived from the ride is kept, and scatter and push grow
            // with it. At 10 m/s the scatter is 1.8 m/s and the push factor lies between about 2.3
            // and 7.4.
            case ReleaseKind::riding: {
                const V3 v = p.vel;
                const double sv = length(v);
                p.vel = v + D * (1 + 0.08 * sv) + push * ((0.4 + 0.9 * r) * (2.5 + 0.32 * sv));
                p.spin = D2 * (0.4 + 2.1 * r);
                break;
            }
            // The storey was standing still, so its speed comes from the fall of the part above.
            // With a fall speed of 20 it gets 2.2 m/s of scatter and 6 m/s downward, besides the
            // push.
            case ReleaseKind::storey: {
                const double S = c.fall_speed;
                p.vel = D * (1.2 + 0.05 * S) + push * ((0.4 + 0.8 * r) * (2 + 0.3 * S)) - c.up * (0.3 * S);
                p.spin = D2 * (0.3 + 1.7 * r);
                break;
            }
        }
        p.state = 1;
        // Recorded before the quiet and glass exits, since a piece that vanishes must still be
        // taken off its collapse's attached count.
        released.push_back(p.collapse);
        if (p.quiet) {
            p.destroyed = 1;
            return false;
        }
        if (p.push != F3{0, 0, 0}) ++pushed_releases;
        // The collapse's width sets a floor for the size, so small pieces of a wide building still
        // raise sizeable dust.
        releases.push_back({p.pos, p.push, std::max(largest(p.half_extent), 0.12f * c.width), to_f3(p.vel), p.surface > 1.5f});
        d.activity += 0.012f * std::min(largest(p.half_extent), 5.0f);
        // The move into the pattern meshes is what makes structural true for this piece from now
        // on, whatever mesh it had while attached.
        p.mesh = p.pattern + first_pattern_mesh;
        if (p.surface > 1.5f) {
            const float code = p.ext[3];
            // The style is an integer carried in a float. The first test also catches NaN, and the
            // second saturates, as an out-of-range conversion would be undefined. Bits 8 to 11 are
            // then compared with 3.
            const std::uint32_t style = !(code > 0) ? 0u : code >= 4294967295.0f ? 0xffffffffu : static_cast<std::uint32_t>(code);
            if (((style >> 8) & 15) == 3) {
                // A glass curtain wall mostly shatters as it comes loose.
                if (u() < 0.7f) {
                    p.destroyed = 1;
                    glass.push_back({p.pos, p.half_extent, p.push, to_f3(p.vel)});
                    return false;
                }
            } else {
                // Adds bit 15 to the style code. A piece is released once, because its state
                // leaves 0 above, so the bit is not added a second time by this path.
                p.ext[3] += 32768;  // its windows are smashed
            }
        }
        if (total() < 6600 && u() < 0.55f) chunks(p);
        return true;
    }

    // Attached pieces: let go by the countdown, as the upper part rides down, or storey by storey.
    bool attached(WreckPiece& p) {
        // Returning true means the piece has just come loose and still exists; update then moves
        // it in the same frame. Everything else, a quiet or shattered piece included, returns
        // false.
        if (p.collapse >= d.collapses.size()) return false;
        const Collapse& c = d.collapses[p.collapse];
        // Pieces farther out than the collapse has reached stay untouched, and their countdown
        // does not run yet. Written as a negation so that a NaN distance also stays put.
        if (!(p.impact_distance < c.radius)) return false;
        // Before the fall begins, pieces within 1.8 blast radii may drop off at random at a rate
        // of 0.35 per second, which is a chance of about 0.6% per frame at 60 frames per second.
        const bool early = c.falling || p.impact_distance >= 1.8f * c.blast ? false : u() < 0.35f * dt;
        if (!c.toppling) {
            p.release_delay -= dt;
            return p.release_delay <= 0 && release(p, c, ReleaseKind::countdown);
        }
        if (p.above_break) {
            const V3 before = p.pos;
            // Placed afresh from prev_pos and prev_rot each frame rather than from the last
            // position, so rounding does not build up. Those two fields must therefore keep the
            // standing pose for as long as the piece is attached.
            p.pos = c.pivot + plane::rotate(c.tilt, p.prev_pos - c.pivot) - c.up * static_cast<double>(c.fall);
            p.rot = plane::normalize(c.tilt * p.prev_rot);
            // Speed from the distance covered this frame, which release reads for a riding piece.
            // It needs a dt above zero.
            p.vel = (p.pos - before) / static_cast<double>(dt);
            const bool low = dot(c.up, p.pos - c.centre) - p.thickness < c.remaining + 0.3;
            if ((c.falling && low) || early) return release(p, c, ReleaseKind::riding);
            return false;
        }
        // The storey lets go once the height still standing has dropped below its own.
        if ((c.falling && c.remaining < p.height) || early) return release(p, c, ReleaseKind::storey);
        return false;
    }

    // The ground under a piece, refreshed after 3 m of travel; false where none is known.
    bool ground(WreckPiece& p, double lat, double lon, double h) {
        // The cached answer serves while the piece is within 3 m of where it was asked for.
        // query_pos is written only at the end, so a failed lookup is tried again next frame.
        if (length2(p.pos - p.query_pos) <= 9) return true;
        const auto terrain = world.terrain_height(lat, lon);
        bool covered = false;
        if (!world.has_photoreal()) {
            if (!terrain) return false;
            p.ground_height = terrain->height;
            p.on_water = terrain->water;
        } else if (!terrain) {
            const auto ph = world.photoreal_height(lat, lon, false, 0);
            if (!ph) return false;
            p.ground_height = *ph, p.on_water = 0, covered = true;
        } else {
            p.ground_height = terrain->height, p.on_water = terrain->water;
            if (const auto ph = world.photoreal_height(lat, lon, true, terrain->height)) {
                // Over water, a photoreal surface less than 1.5 m above the water still counts as
                // water. With water at 10 m, a reading of 11.2 gives wet ground at 11.2, while 12
                // gives solid ground at 12.
                if (terrain->water && *ph < terrain->height + 1.5) p.ground_height = std::max(*ph, terrain->height), p.on_water = 1;
                else p.ground_height = *ph, p.on_water = 0;
            }
            covered = world.photoreal_height(lat, lon, false, 0).has_value();
        }
        // Cleared before the building lookup so that a roof from the last place does not linger
        // where there is no building, or where photoreal ground covers the spot and the lookup is
        // skipped.
        p.ground_kind = 0, p.roof_top = no_roof;
        if (!covered)
            if (const auto b = world.building_at(lat, lon)) {
                // Only an unflagged building gets ground_kind 1, which move requires before a
                // piece may strike it. A flagged one merely offers its roof, and only to pieces
                // above its base.
                if (!b->flag) {
                    p.ground_kind = 1;
                    p.building_height = static_cast<float>(b->roof - b->base);
                    p.building_index = b->index;
                    p.building_tile = b->key;
                    p.roof_top = b->roof;
                } else {
                    p.roof_top = h <= b->base ? no_roof : b->roof;
                }
            }
        p.query_pos = p.pos;
        return true;
    }

    // Builds the resting rotation from right to left: F perhaps turns the piece half round its own
    // x axis, B points its thinnest axis up, H gives a random heading and K tilts it by up to 0.45
    // radians, about 26 degrees.
    void lay_down(WreckPiece& p, V3 up) {
        V3 t1 = cross(V3{0, 0, 1}, up);
        // At the poles up is parallel to z and the cross product vanishes, so a fixed axis is used
        // instead.
        t1 = length2(t1) < 1e-12 ? V3{0, 1, 0} : normalise(t1);
        const V3 t2 = cross(up, t1);
        const Quat H = plane::axis_angle(up * (6.28 * u()));
        const V3 D = dir();
        const Quat K = plane::axis_angle(D * (0.9 * u() - 0.45));
        const Quat F = u() < 0.5f ? Quat{1, 0, 0, 0} : Quat{};
        const F3& e = p.half_extent;
        Quat B;
        // The three cases send local y, x or z upward, whichever half extent is smallest. The
        // minus signs keep each set of axes right-handed, which a rotation requires.
        if (e[1] <= std::min(e[0], e[2])) B = plane::quat_from_axes(t1, up, -t2);
        else if (e[0] <= e[2]) B = plane::quat_from_axes(up, t2, -t1);
        else B = plane::quat_from_axes(t1, t2, up);
        p.rot = plane::normalize(K * H * B * F);
    }

    // Cuts the piece across its longest axis; p keeps the negative end and the new piece takes the
    // positive one. With L = 4 and f = 0.4, a is 1.6 and b is 2.4: p moves back 2.4 and spans -4
    // to -0.8, n moves forward 1.6 and spans -0.8 to 4.
    void split(WreckPiece& p) {
        const F3& e = p.half_extent;
        const int axis = e[0] >= std::max(e[1], e[2]) ? 0 : e[1] >= e[2] ? 1 : 2;
        const float L = e[axis];
        if (L <= 1.2f) return;
        const float f = 0.3f + 0.4f * u();
        const float a = f * L, b = L - a;
        V3 unit{};
        (axis == 0 ? unit.x : axis == 1 ? unit.y : unit.z) = 1;
        const V3 A = plane::rotate(p.rot, unit);
        // Copied before p changes, as the position, velocity and mass of the new half are worked
        // out from the uncut values.
        WreckPiece n = p;
        const double s = 1 + 2.5 * u();
        p.half_extent[axis] = a;
        p.pos -= A * static_cast<double>(b);
        p.vel -= A * s;
        const V3 d1 = dir();
        p.spin += d1 * (0.5 + 2.0 * u());
        const float mass = n.mass;
        // The masses follow the lengths and add up to the old one: 40% and 60% in the example
        // above.
        p.mass *= 1 - b / L;
        n.half_extent[axis] = b;
        n.pos = n.pos + A * static_cast<double>(a);
        n.vel = n.vel + A * s + dir() * 1.5;
        const V3 d3 = dir();
        n.spin = d3 * (0.5 + 2.5 * u());
        const auto k = static_cast<std::uint32_t>(12 * u());
        n.pattern = k % 12;
        n.mesh = first_pattern_mesh + k % 12;
        n.mass = mass * b / L;
        // The offsets in ext shift with the two new centres, mirrored along x when ext[2] is
        // negative. The new piece's offset must be set first, because it is taken from p's old
        // value.
        if (p.ext[2] != 0) {
            const float sign = p.ext[2] > 0 ? 1.0f : -1.0f;
            if (axis == 0) n.ext[0] = p.ext[0] + a * sign, p.ext[0] -= b * sign;
            else if (axis == 2) n.ext[1] = p.ext[1] - a, p.ext[1] += b;
        }
        // The skin splits with its piece, once the pass is over.
        if (p.skin_part > 0 && p.collapse < d.collapses.size() && d.collapses[p.collapse].skin)
            splits.push_back({fresh.size(), axis, p.collapse, p.skin_part, 2 * a - L, b, a});
        // The split record above stored fresh.size() as this piece's index, so nothing may be
        // added to fresh between the two.
        fresh.push_back(n);
    }

    void contact(WreckPiece& p, V3 up, double ground, float cr, double h) {
        p.pos += up * (ground + cr - h);
        // Only open water swallows a piece; on a roof or rubble above the water it goes on to
        // bounce or rest as usual.
        if (p.on_water && ground <= p.ground_height + 0.01) {
            p.state = 2;
            p.pos -= up * (3.0 * cr);
            return;
        }
        const double vn = dot(p.vel, up);
        const V3 vt = p.vel - up * vn;
        const double lt = length(vt);
        // A hard landing bounces, three times at most. After that the piece can only roll, slide
        // or come to rest.
        if (vn < -3 && p.bounces <= 2) {
            ++p.bounces;
            const double e = p.loose ? 0.3 : 0.15;
            // Friction takes 0.6 of the normal impulse from the sliding speed. With e = 0.15, a
            // fall of 5 m/s and a slide of 10 m/s, k is 1 - 1.15 * 0.6 * 5 / 10 = 0.655, and the
            // piece rises again at 0.75 m/s.
            const double k = lt > 1e-6 ? std::clamp(1 + (e + 1) * 0.6 * vn / lt, 0.15, 0.95) : 0.0;
            p.vel = vt * k - up * (vn * e);
            const V3 vt2 = p.vel - up * dot(p.vel, up);
            const double c = rounded(p) ? 0.6 : 0.25;
            // Half the old spin stays and a roll along the direction of travel is added. The
            // radius is held at 0.2 or more so that thin slabs do not whirl.
            p.spin = p.spin * 0.5 + cross(up, vt2) * (c / std::max<double>(cr, 0.2));
            if (const double sl = length(p.spin); sl > 20) p.spin = p.spin * (20 / sl);
            if (!p.loose || u() < 0.3f) bounces.push_back({p.pos - up * static_cast<double>(cr), largest(p.half_extent), static_cast<float>(-vn)});
            d.activity += 0.03f;
            // bounces was raised above, so 1 here means the first impact; each half inherits the
            // count and cannot split again.
            if (structural(p) && vn < -6 && p.bounces == 1 && total() < 6400 && u() < 0.8f) split(p);
            return;
        }
        // Rocks roll on, losing a fifth of their sliding speed at each contact. The shared counter
        // makes the rolling end.
        if (lt > 1.5 && rounded(p) && p.bounces < 12) {
            ++p.bounces;
            p.vel = vt * 0.8;
            return;
        }
        // On rubble more than half a metre high, a slab probes eight directions for lower ground
        // and slides that way. The limit of 10 keeps it from wandering for ever.
        if (structural(p) && rubble_height(d, p.pos) > p.ground_height + 0.5 && p.bounces < 10) {
            V3 t1 = cross(V3{0, 0, 1}, up);
            t1 = length2(t1) < 1e-12 ? V3{0, 1, 0} : normalise(t1);
            const V3 t2 = cross(up, t1);
            // At least 2 m, which is longer than a 1.5 m cell, so the probes along the axes do not
            // simply read the cell under the piece.
            const double s = std::max(1.6 * std::max(p.half_extent[0], p.half_extent[2]), 2.0);
            const std::array<V3, 8> dirs{t1, -t1, t2, -t2, (t1 + t2) * 0.7071, (t1 - t2) * 0.7071, (t2 - t1) * 0.7071,
                                         (-t1 - t2) * 0.7071};
            double lowest = ground;
            const V3* best = nullptr;
            for (const V3& v : dirs) {
                const double hs = std::max(rubble_height(d, p.pos + v * s), p.ground_height);
                if (hs < lowest) lowest = hs, best = &v;
            }
            if (best && lowest < ground - 0.9 * cr) {
                ++p.bounces;
                p.vel = *best * (2 + 2.0 * u());
                return;
            }
        }
        // At rest.
        p.state = 2;
        p.vel = {};
        p.spin = {};
        // Sinks the piece by 0.4 to 1.4 contact radii into whatever it landed on, so that piled
        // slabs overlap instead of stacking in neat layers.
        if (!p.loose && ground > p.ground_height + 0.3) p.pos -= up * ((0.4 + u()) * cr);
        if (structural(p)) lay_down(p, up);
        const float k = p.loose ? 0.3f : 0.45f;
        const F3 dust{0.336f, 0.32f, 0.296f};
        for (int i = 0; i < 3; ++i) p.tint[i] += (dust[i] - p.tint[i]) * k;
        const double big = largest(p.half_extent);
        double f, a;
        if (structural(p)) {
            f = 0.85;
            // How much the piece raises the rubble: with mass 27 and a contact radius of 0.2 it is
            // 1.5 m on bare ground but 0.36 m on top of rubble or a roof, so piles grow ever more
            // slowly.
            a = 2 * std::max(0.5 * std::cbrt(static_cast<double>(p.mass)), static_cast<double>(cr)) *
                (ground <= p.ground_height + 0.3 ? 0.5 : 0.12);
        } else {
            f = 0.6;
            a = 0.5 * cr;
        }
        // Applied after the pass, so pieces landing in the same frame do not feel each other's
        // heaps. The top stays within 28 m of the ground.
        heaps.push_back({p.pos, f * big, std::min(ground + a, p.ground_height + 28)});
        if (structural(p) && u() < 0.8f) rests.push_back({p.pos - up * static_cast<double>(cr), up, largest(p.half_extent), p.tint});
    }

    void move(WreckPiece& p) {
        const V3 up = p.pos / length(p.pos);
        const double drag = p.loose ? 0.08 : 0.02;
        // Gravity and drag change the velocity first, and the new velocity then moves the piece,
        // which is steadier than the reverse order.
        p.vel = (p.vel - up * (9.81 * dt)) * (1 - drag * dt);
        p.pos += p.vel * static_cast<double>(dt);
        const V3 w = p.spin * static_cast<double>(dt);
        if (length2(w) > 1e-12) p.rot = plane::normalize(plane::axis_angle(w) * p.rot);
        const double r = length(p.pos);
        // Rounding can carry the ratio slightly past 1, where asin gives NaN.
        const double lat = std::asin(std::clamp(p.pos.z / r, -1.0, 1.0)), lon = std::atan2(p.pos.y, p.pos.x);
        const double h = r - earth_radius;
        // With no known ground the piece simply keeps falling and asks again next frame.
        if (!ground(p, lat, lon, h)) return;
        double g = std::max(p.ground_height, rubble_height(d, p.pos));
        const float cr = contact_radius(p);
        // A roof counts only for a piece higher than 4 m below it. With a roof at 30 m, a piece at
        // 27 m lands on it, while one at 25 m beside or inside the building falls on to the
        // ground.
        if (p.roof_top - 4 < h && g < p.roof_top) {
            const double v2 = length2(p.vel);
            const double B = p.building_height;
            const bool queued = std::any_of(d.building_hits.begin(), d.building_hits.end(), [&](const BuildingHit& b) {
                return b.building == p.building_index && b.tile == p.building_tile;
            });
            // Twice the kinetic energy must beat a threshold that grows with building height. For
            // B = 20 it is 2 * 20 * 3000 = 120000, so at 40 m/s the piece needs a mass above 75.
            // The cooldown, the queue of four and the queued test limit how often buildings are
            // struck.
            if (p.ground_kind == 1 && !p.loose && dot(p.vel, up) < -6 && h < p.roof_top + cr + 1 &&
                p.mass * v2 > std::max(B / 10, 1.0) * B * 3000 && d.impact_cooldown <= 0 && d.building_hits.size() < 4 && !queued) {
                d.building_hits.push_back({p.building_index, p.pos, p.vel, p.building_tile, 0.5 * p.mass * v2 * 200});
                d.impact_cooldown = 0.2f;
                // Returns without contact, so the piece carries on through the roof, and the
                // emptied cache makes it look up the ground again next frame.
                empty_cache(p);
                return;
            }
            g = std::max(g, p.roof_top);
        }
        if (h < g + cr) contact(p, up, g, cr, h);
    }
};

void impact_puff(Destruction& d, const Bounce& b, std::vector<DebrisParticle>& out) {
    std::uint64_t& g = d.rng;
    const V3 up = b.point / length(b.point);
    DebrisParticle p;
    p.position = crash::d3(b.point);
    const double rise = 0.5 + 2.5 * uniform(g);
    const V3 hd = horizontal(to_v3(random_unit_vector(g)), up);
    const double out_speed = (b.speed / 30.0 + 0.5) * (3 + 7 * uniform(g));
    p.vel = to_f3(up * rise + hd * out_speed);
    p.life = 6 + 6 * uniform(g);
    // Scales the puff by impact and piece: speed 15 and size 2 give (0.6 + 0.6) * 2 = 2.4, so it
    // starts between 1.44 and 2.4 and grows to between 7.2 and 12.
    const float F = (std::min(b.speed / 25.0f, 1.2f) + 0.6f) * std::clamp(b.size, 1.0f, 6.0f);
    p.size0 = F * (0.6f + 0.4f * uniform(g));
    p.size1 = F * (3 + 2 * uniform(g));
    p.temp = 0.1f, p.kind = 7, p.drag = 0.9f, p.buoy = 0.3f;
    p.alpha = 0.3f + 0.2f * uniform(g);
    p.seed = uniform(g);
    out.push_back(p);
}

}  // namespace

// A cell without rubble answers no_roof, which acts as a height below everything, so callers can
// take the maximum with the ground without a separate test.
double rubble_height(const Destruction& d, V3 p) {
    const auto it = d.rubble_heights.find(cell_of(d, p));
    return it == d.rubble_heights.end() ? no_roof : it->second;
}

// Drops resting pieces from the front of the list, loose ones in the first round and others in the
// second. With 50 too many and 30 resting loose ones, those 30 go and then 20 others. Attached and
// flying pieces stay, so the list can remain above max_pieces.
void cap_pieces(Destruction& d) {
    if (d.pieces.size() <= max_pieces) return;
    std::size_t excess = d.pieces.size() - max_pieces;
    for (const bool loose_only : {true, false}) {
        if (excess == 0) break;
        std::vector<WreckPiece> kept;
        kept.reserve(d.pieces.size());
        for (WreckPiece& p : d.pieces)
            if (excess > 0 && p.state == 2 && (p.loose || !loose_only)) --excess;
            else kept.push_back(std::move(p));
        d.pieces = std::move(kept);
    }
}

void update(Destruction& d, float dt, const plane::World& world, std::vector<DebrisParticle>& out) {
    // Exponential decay gives the same fading at any frame rate; activity halves in about 0.28 s.
    d.activity *= std::exp(-2.5f * dt);
    d.impact_cooldown -= dt;
    step_trees(d, dt, out);
    step_collapses(d, dt, out);

    Pass pass{d, dt, world, out};
    for (WreckPiece& p : d.pieces) {
        if (p.state == 0 && !pass.attached(p)) continue;
        if (p.state == 1 && !p.destroyed) pass.move(p);
    }
    // Waits until the loop is over, since erasing inside it would shift the pieces being walked.
    std::erase_if(d.pieces, [](const WreckPiece& p) { return p.destroyed != 0; });

    // Glass shards of the curtain walls that burst, then every new piece, then the rubble rocks.
    for (const Glass& g : pass.glass) {
        if (!(pass.u() < 0.6f) || pass.total() >= 6700) continue;
        WreckPiece s;
        const float hx = g.half[0], hz = g.half[2];
        const float size = std::min((0.3f + 0.3f * pass.u()) * std::max(hx, hz), 1.8f);
        s.pos = g.pos + mul(pass.dir(), g.half);
        const V3 d2 = pass.dir();
        s.rot = plane::axis_angle(d2 * (6.0 * pass.u()));
        s.prev_pos = s.pos, s.prev_rot = s.rot;
        const double k = 1 + 3.0 * pass.u();
        s.vel = to_v3(g.vel) + to_v3(g.push) * k + pass.dir() * 2.0;
        const V3 d4 = pass.dir();
        s.spin = d4 * (1 + 4.0 * pass.u());
        s.half_extent = {size, 0.035f, 0.07f};
        s.thickness = 0.035f;
        s.mass = 8 * size * 0.035f * 0.07f;
        s.tint = {0.2f, 0.21f, 0.22f};
        s.mesh = box_mesh;
        s.impact_distance = 0;
        s.loose = 1;
        s.state = 1;
        pass.fresh.push_back(s);
    }
    // The indices refer to fresh, so this must come before its pieces are copied into d.pieces.
    // The shards were appended behind the split halves and leave those indices valid.
    for (const SkinSplit& r : pass.splits)
        if (r.piece < pass.fresh.size() && r.collapse < d.collapses.size() && d.collapses[r.collapse].skin)
            split_skin(*d.collapses[r.collapse].skin, r, pass.fresh[r.piece]);
    d.pieces.insert(d.pieces.end(), pass.fresh.begin(), pass.fresh.end());
    for (const Rest& r : pass.rests) {
        if (d.pieces.size() >= 6800) break;
        WreckPiece k;
        const float f = (0.8f + 0.45f * pass.u()) * r.size;
        k.half_extent = {f * (0.9f + 0.4f * pass.u()), f * (0.12f + 0.13f * pass.u()), f * (0.9f + 0.4f * pass.u())};
        k.rot = plane::normalize(shortest_turn({0, 1, 0}, r.up) * plane::axis_angle(V3{0, 6.28 * pass.u(), 0}));
        // Mostly buried: with a half height of 0.4 the centre lies 0.1 above the contact point, so
        // the rock reaches from 0.3 below it to 0.5 above.
        k.pos = r.point + r.up * (0.25 * k.half_extent[1]);
        k.prev_pos = k.pos, k.prev_rot = k.rot;
        const float m = 0.8f + 0.25f * pass.u();
        k.tint = {(r.tint[0] * 0.4f + 0.12f) * m, (r.tint[1] * 0.4f + 0.115f) * m, (r.tint[2] * 0.4f + 0.11f) * m};
        k.mesh = first_rock_mesh + static_cast<std::uint32_t>(3 * pass.u()) % 3;
        k.thickness = k.half_extent[1];
        k.mass = 8 * k.half_extent[0] * k.half_extent[1] * k.half_extent[2];
        k.impact_distance = 0;
        k.state = 2;
        d.pieces.push_back(k);
    }

    for (std::uint32_t c : pass.released) {
        if (c >= d.collapses.size()) continue;
        Collapse& k = d.collapses[c];
        if (k.attached > 0) --k.attached;
        // When the last piece has gone, a negative timer is set to zero. This comes before
        // end_collapses, so that step sees this frame's counts.
        if (k.attached == 0 && k.timer < 0) k.timer = 0;
    }
    for (const Heap& h : pass.heaps) {
        const auto [ci, cj] = cell_of(d, h.pos);
        const auto n = static_cast<std::int32_t>(std::ceil(h.radius / 1.5));
        // The extra half cell rounds off the disc. A radius of 3 m gives n = 2 and a limit of
        // 6.25, so cell (2, 1) with 5 is raised and the corner (2, 2) with 8 is not.
        const double lim = (h.radius / 1.5 + 0.5) * (h.radius / 1.5 + 0.5);
        for (std::int32_t di = -n; di <= n; ++di)
            for (std::int32_t dj = -n; dj <= n; ++dj) {
                if (static_cast<double>(di) * di + static_cast<double>(dj) * dj > lim) continue;
                auto [it, made] = d.rubble_heights.try_emplace({ci + di, cj + dj}, static_cast<float>(no_roof));
                // Heaps only ever raise a cell, so the order in which they are applied does not
                // matter.
                it->second = std::max(it->second, static_cast<float>(h.top));
            }
    }
    end_collapses(d);

    // Dust and glass, within the budgets.
    d.dust_budget = std::min(d.dust_budget + 45 * dt + 0.35f * static_cast<float>(pass.pushed_releases), 10.0f);
    // Each budget refills with time up to a cap, and every emission costs 1. At 60 frames per
    // second this one gains about 0.67 a frame, and a quiet spell saves up no more than 8.
    d.spray_budget = std::min(d.spray_budget + 40 * dt, 8.0f);
    d.thud_budget = std::min(d.thud_budget + 30 * dt, 8.0f);
    if (const std::size_t n = pass.releases.size(); n > 0) {
        // Starting at a random release spreads a short budget over the building instead of
        // favouring the pieces at the front of the list. The remainder guards against a draw of
        // exactly 1.
        const auto start = static_cast<std::size_t>(static_cast<double>(n) * pass.u()) % n;
        for (std::size_t i = 0; i < n; ++i) {
            const Release& r = pass.releases[(start + i) % n];
            if (r.push != F3{0, 0, 0} && d.dust_budget >= 1) {
                d.dust_budget -= 1;
                emit_debris(d, r.pos, r.push, r.vel, std::clamp(r.size, 1.5f, 8.0f), out);
            }
            if (r.large && d.spray_budget >= 1) {
                d.spray_budget -= 1;
                emit_spray(d, r.pos, r.size, r.push, r.vel, 6, out);
            }
        }
    }
    for (std::size_t i = 0; i < pass.glass.size() && i < 30; ++i) {
        const Glass& g = pass.glass[i];
        emit_spray(d, g.pos, 0.6f * largest(g.half), g.push, g.vel, 12, out);
    }
    // The heaviest and fastest impacts come first and get the budget; the stable sort keeps equal
    // ones in a repeatable order.
    std::stable_sort(pass.bounces.begin(), pass.bounces.end(),
                     [](const Bounce& a, const Bounce& b) { return a.size * a.speed > b.size * b.speed; });
    for (const Bounce& b : pass.bounces) {
        if (d.thud_budget < 1) break;
        d.thud_budget -= 1;
        impact_puff(d, b, out);
    }
}

}  // namespace vz::destruct
