// Trees knocked over, swinging down about their foot like a falling pole, and buildings that
// lean about a hinge on their break line while their storeys drop, with the leaves and dust.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "destruct/steps.h"

namespace vz::destruct {

namespace {

// Trees and buildings are moved by simple angular motion, and the moments that matter, such as
// starting, landing or coming down, are noted during the pass and turned into particles after it.
// fell_tree only queues a tree; step_trees then waits out its delay, swings it to its rest angle
// and lets it bounce until it is still. step_collapses leans a building, then drops it, and
// end_collapses clears the list. All of them share d.rng, so the order of draws shapes what
// follows, and they raise d.activity as things hit the ground.
struct Burst {
    V3 pos;
    float crown = 0;
    bool landing = false;
};

}  // namespace

void fell_tree(Destruction& d, const StandingTree& tree, V3 push_dir, float push, float delay, float scorch) {
    std::uint64_t& g = d.rng;
    V3 up, east, north;
    local_frame(tree.base, up, east, north);
    // Only the horizontal part of the push steers the fall. A vertical or zero push leaves 0, 0,
    // and the random shift below then chooses the direction alone.
    double e = dot(push_dir, east), n = dot(push_dir, north);
    const double l = std::hypot(e, n);
    if (l > 0 && std::isfinite(l)) e /= l, n /= l;
    else e = n = 0;
    e += 0.7 * uniform(g) - 0.35;
    n += 0.7 * uniform(g) - 0.35;
    const double l2 = std::hypot(e, n);
    FallingTree t;
    t.fall_dir = l2 > 0 && std::isfinite(l2) ? std::array<float, 2>{static_cast<float>(e / l2), static_cast<float>(n / l2)}
                                            : std::array<float, 2>{1, 0};
    t.base = tree.base;
    t.mesh = tree.mesh;
    t.instance = tree.instance;
    t.height = tree.height;
    t.crown = tree.crown;
    // The crown props the trunk up, so it stops short of level: height 10 and crown 4 give 90
    // minus about 12.4 degrees, give or take 0.05 radians.
    t.rest_angle = static_cast<float>(std::numbers::pi / 2 - std::atan(0.55 * tree.crown / std::max(tree.height, 1.0f)) +
                                      (0.1 * uniform(g) - 0.05));
    // The constant 0.2 sets a tree moving even when the push is zero.
    t.rate = (0.6f + 0.5f * uniform(g)) * push + 0.2f;
    t.delay = delay;
    // Full scorch leaves a quarter of the brightness; the fourth value is passed on untouched.
    for (int i = 0; i < 3; ++i)
        t.colour[i] = static_cast<std::uint8_t>(std::clamp(tree.colour[i] * (1 - 0.75f * scorch), 0.0f, 255.0f));
    t.colour[3] = tree.colour[3];
    d.falling_trees.push_back(t);
    // Dropping the 600 oldest at once, from 3601 to 3001, spares shifting the list for every new
    // tree. Positions in the list do not survive this.
    if (d.falling_trees.size() >= 3601) d.falling_trees.erase(d.falling_trees.begin(), d.falling_trees.begin() + 600);
}

void step_trees(Destruction& d, float dt, std::vector<DebrisParticle>& out) {
    std::vector<Burst> bursts;
    for (FallingTree& t : d.falling_trees) {
        if (t.done) continue;
        if (t.delay > 0) {
            // The step in which the delay runs out does nothing more; the swing starts with the
            // next one.
            t.delay -= dt;
            continue;
        }
        V3 up, east, north;
        local_frame(t.base, up, east, north);
        if (!t.started) {
            t.started = 1;
            bursts.push_back({t.base + up * (0.6 * t.height), t.crown, false});
        }
        // An upright tree has no sideways pull, so the angle counts as at least 0.04 to get it
        // going. Taller trees gather speed more slowly, and the length is held at 1.5 or more so
        // that saplings do not whip over.
        t.rate += std::sin(std::max(t.angle, 0.04f)) * (16.677f / std::max(0.55f * t.height, 1.5f)) * dt;
        t.angle += t.rate * dt;
        if (t.angle >= t.rest_angle) {
            t.angle = t.rest_angle;
            // Later bounces reach the rest angle again, but only the first contact makes a burst
            // and adds activity.
            if (!t.landed) {
                t.landed = 1;
                bursts.push_back({t.base + (east * t.fall_dir[0] + north * t.fall_dir[1]) * (0.7 * t.height), t.crown, true});
                d.activity += 0.15f;
            }
            // Each bounce keeps 22% of the speed: 2 radians a second rebounds at 0.44. A contact
            // at 0.5 or less ends the motion, and the tree is skipped from then on.
            if (t.rate <= 0.5f) t.rate = 0, t.done = 1;
            else t.rate = -0.22f * t.rate;
        }
    }
    std::uint64_t& g = d.rng;
    // The bursts wait until the loop over the trees is done, because emit_puffs is handed the
    // whole record.
    for (const Burst& b : bursts) {
        emit_puffs(d, b.pos, b.crown, b.landing ? 16 : 9, out);
        if (!b.landing) continue;
        const V3 up = b.pos / length(b.pos);
        const double R = b.crown / 2;
        for (int i = 0; i < 2; ++i) {
            const V3 D = to_v3(random_unit_vector(g));
            // The random direction flattened to the horizontal. If it was vertical this is zero,
            // and the puff just rises.
            const V3 H = normalise(D - up * dot(D, up));
            DebrisParticle p;
            p.position = crash::d3(b.pos + D * (0.4 * R));
            const double rise = 0.3 + 2.2 * uniform(g), side = 1 + 5 * uniform(g);
            p.vel = to_f3(up * rise + H * side);
            p.life = 3 + 4.5f * uniform(g);
            p.size0 = static_cast<float>(R * (0.5 + 0.4 * uniform(g)));
            p.size1 = static_cast<float>(R * (2.2 + 1.4 * uniform(g)));
            p.temp = 0.2f, p.kind = 2, p.drag = 1.4f, p.buoy = 0.5f;
            p.alpha = 0.25f + 0.2f * uniform(g);
            p.seed = uniform(g);
            out.push_back(p);
        }
    }
}

void step_collapses(Destruction& d, float dt, std::vector<DebrisParticle>& out) {
    std::vector<std::size_t> down;
    for (std::size_t i = 0; i < d.collapses.size(); ++i) {
        Collapse& c = d.collapses[i];
        // A timer of 0 or more means the motion is over and only the time since is counted;
        // end_collapses reads it.
        if (c.timer >= 0) {
            c.timer += dt;
            continue;
        }
        c.clock += dt;
        if (!c.toppling) continue;
        const float t = c.clock;
        // With a delay of 5 s the lean starts at 3 s with 12% of the pull, and the full pull comes
        // after 5 s.
        if (t > 0.6f * c.delay) {
            // The length that swings is the part above the break line, taken as at least 6 so that
            // a short top does not tip at once.
            const float L = std::max(c.height - c.standing, 6.0f);
            const float f = t > c.delay ? 1.0f : 0.12f;
            c.rate += std::sin(std::max(c.angle, 0.06f)) * (21.582f / L) * dt * f;
            c.angle += c.rate * dt;
            if (c.angle >= c.max_tilt) c.angle = c.max_tilt, c.rate = 0;
            // A quaternion holds half the rotation angle, and the hinge must be a unit vector for
            // the result to be a pure rotation.
            const double s = std::sin(c.angle / 2.0);
            c.tilt = {c.hinge.x * s, c.hinge.y * s, c.hinge.z * s, std::cos(c.angle / 2.0)};
        }
        if (t > c.delay) {
            // Runs once, as the drop begins. A height of 100 standing at 20 gives a kick of 0.05 +
            // 0.05 * 40 / 80 = 0.075.
            if (!c.falling) {
                c.falling = 1;
                c.rate += 0.05f + 0.05f * std::min(40 / std::max(c.height - c.standing, 10.0f), 1.0f);
                d.impact_sounds.push_back(std::min(c.height / 150, 1.0f) + 0.8f);
                d.activity += 0.8f;
            }
            // The drop gains speed more slowly while storeys below still resist, and faster once
            // they are used up.
            const float a = c.remaining > 0 ? 5.3955f : 7.848f;
            c.fall_speed = std::min(c.fall_speed + a * dt, 55.0f);
            c.fall += c.fall_speed * dt;
            // Each metre fallen crushes 0.7 m of what stood below, so 21 m are gone after a fall
            // of 30 m.
            c.remaining = std::max(c.standing - 0.7f * c.fall, 0.0f);
            if (c.remaining <= 0 && !c.down) {
                c.down = 1;
                // Indices are noted here and the dust is made after the loop, once for each
                // building, guarded by c.down.
                down.push_back(i);
                d.impact_sounds.push_back(std::min(c.height / 120, 1.5f) + 1.2f);
            }
            // Takes the larger value instead of adding, so a long fall holds the activity up
            // without piling it higher each step.
            d.activity = std::max(d.activity, std::min(c.fall_speed / 30, 1.5f));
        }
    }
    std::uint64_t& g = d.rng;
    auto u = [&] { return static_cast<double>(uniform(g)); };
    for (std::size_t i : down) {
        const Collapse& c = d.collapses[i];
        // Size factor for the dust: 1 at a height of 100, held between 0.6 and 2.5 for heights
        // below 60 and above 250.
        const double k = std::clamp(c.height / 100.0, 0.6, 2.5);
        const double W = c.width, H = c.height;
        V3 up, t1, t2;
        local_frame(c.centre, up, t1, t2);
        // A width of 30 with k = 1 gives 185 puffs; the cap of 320 bounds the cost of a large
        // building.
        const int ring = static_cast<int>(std::min(110 + 2.5 * W * k, 320.0));
        for (int j = 0; j < ring; ++j) {
            // Steps by the golden angle, which spreads any number of puffs evenly around the
            // circle; the random part hides the regularity.
            const double a = 2.39996 * j + u();
            const V3 radial = t1 * std::cos(a) + t2 * std::sin(a);
            DebrisParticle p;
            const double r = W * (0.5 + 0.5 * u()), lift = 1 + 7 * u();
            p.position = crash::d3(c.centre + radial * r + up * lift);
            const double rise = 0.5 + 4.5 * u(), speed = (10 + 16 * u()) * std::sqrt(k);
            p.vel = to_f3(up * rise + radial * speed);
            p.life = static_cast<float>(14 + 12 * u());
            p.size0 = static_cast<float>(5 + 4 * u());
            p.size1 = static_cast<float>((22 + 18 * u()) * std::sqrt(k));
            p.temp = 0.08f, p.kind = 7;
            p.drag = static_cast<float>(0.3 + 0.15 * u());
            p.buoy = 0.12f;
            p.alpha = static_cast<float>(0.35 + 0.2 * u());
            p.seed = uniform(g);
            out.push_back(p);
        }
        const int column = static_cast<int>(24 * k);
        for (int j = 0; j < column; ++j) {
            const V3 D = to_v3(random_unit_vector(g));
            const V3 Hd = normalise(D - up * dot(D, up));
            DebrisParticle p;
            // The product of two draws favours small values, so this dust is thickest low down and
            // thins out toward 0.3 of the height.
            const double lift = u() * u() * 0.3 * H;
            p.position = crash::d3(c.centre + D * W + up * lift);
            const double side = 3 + 5 * u(), rise = 1 + 3 * u();
            p.vel = to_f3(Hd * side + up * rise);
            p.life = static_cast<float>(12 + 8 * u());
            p.size0 = static_cast<float>(6 + 4 * u());
            p.size1 = static_cast<float>(22 + 16 * u());
            p.temp = 0.1f, p.kind = 7, p.drag = 0.6f, p.buoy = 0.2f;
            p.alpha = static_cast<float>(0.18 + 0.14 * u());
            p.seed = uniform(g);
            out.push_back(p);
        }
        d.activity += 1;
    }
}

void end_collapses(Destruction& d) {
    if (d.collapses.empty()) return;
    const bool over = std::all_of(d.collapses.begin(), d.collapses.end(), [](const Collapse& c) { return c.timer > 15; });
    const bool none = std::none_of(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) { return p.state == 0; });
    // The whole list goes at once because pieces refer to collapses by index, and removing one
    // would shift the others. Any piece still in state 0 holds everything back.
    if (over && none) d.collapses.clear();
}

}  // namespace vz::destruct
