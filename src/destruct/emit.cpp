// The debris that breaking things throws off: masonry dust out of broken walls, glass shards
// and the leaves and splinters of trees, drawn from the destruction's generator.
#include <cmath>

#include "destruct/destruct.h"

namespace vz::destruct {

namespace {

// The returned reference points into `out`, so it holds only until the next particle is added.
// Callers fill in the remaining fields at once, before they call this again.
DebrisParticle& put(std::vector<DebrisParticle>& out, V3 pos, V3 vel, float kind) {
    DebrisParticle p;
    p.position = crash::d3(pos);
    p.vel = to_f3(vel);
    p.kind = kind;
    out.push_back(p);
    return out.back();
}

}  // namespace

// The three particles share one direction and one speed but take 0.35, 0.68 and 1.01 of that
// speed, so the dust strings out into a trail instead of moving as one ball. `pos` must be
// Earth-centred, since its direction from the origin serves as up.
void emit_debris(Destruction& d, V3 pos, F3 dir, F3 piece_velocity, float size, std::vector<DebrisParticle>& out) {
    std::uint64_t& g = d.rng;
    const V3 up = pos / length(pos);
    const V3 n = normalise(to_v3(dir) + to_v3(random_unit_vector(g)) * 0.3);
    const double speed = 9 + 11 * uniform(g);
    for (int i = 0; i < 3; ++i) {
        const V3 a = to_v3(random_unit_vector(g)), b = to_v3(random_unit_vector(g));
        const double lift = 2 * uniform(g) - 0.5;
        const V3 vel = up * lift + n * ((0.35 + 0.33 * i) * speed) + b * 1.5 + to_v3(piece_velocity) * 0.25;
        DebrisParticle& p = put(out, pos + a * (0.5 * size), vel, 7);
        p.life = 7 + 6 * uniform(g);
        p.size0 = size * (0.6f + 0.3f * uniform(g));
        p.size1 = size * (3 + 2 * uniform(g));
        p.temp = 0.1f;
        p.drag = 0.7f + 0.3f * uniform(g);
        p.buoy = 0.25f;
        p.seed = uniform(g);
        p.alpha = 0.14f + 0.1f * uniform(g);
    }
}

// Shards start on a sphere of `radius` around `pos`; the direction they fly in is a separate draw,
// so a shard may cross the middle.
void emit_spray(Destruction& d, V3 pos, float radius, F3 dir, F3 base_velocity, std::uint64_t count,
                std::vector<DebrisParticle>& out) {
    std::uint64_t& g = d.rng;
    const V3 up = pos / length(pos);
    for (std::uint64_t i = 0; i < count; ++i) {
        const V3 a = to_v3(random_unit_vector(g)), b = to_v3(random_unit_vector(g));
        // The random part outweighs a unit `dir` (1 against 0.8), so the spray leans towards `dir`
        // while some shards still fly backwards, and the sum cannot cancel to zero.
        const V3 n = normalise(a + to_v3(dir) * 0.8);
        const double speed = 2 + 12 * uniform(g);
        const double rise = 4 * uniform(g);
        DebrisParticle& p = put(out, pos + b * static_cast<double>(radius), up * rise + n * speed + to_v3(base_velocity), 9);
        p.life = 4 + 7 * uniform(g);
        p.size0 = 0.12f + 0.23f * uniform(g);
        p.size1 = 0.1f + 0.2f * uniform(g);
        p.drag = 0.15f + 0.3f * uniform(g);
        p.seed = uniform(g);
        p.alpha = 0.6f + 0.4f * uniform(g);
    }
}

// One random vector gives both the starting offset and the direction of flight, so the puff opens
// outwards from `pos` with an added rise.
void emit_puffs(Destruction& d, V3 pos, float scale, std::uint64_t count, std::vector<DebrisParticle>& out) {
    std::uint64_t& g = d.rng;
    const V3 up = pos / length(pos);
    for (std::uint64_t i = 0; i < count; ++i) {
        const V3 b = to_v3(random_unit_vector(g));
        const double r1 = uniform(g);
        const double speed = 1 + 6 * uniform(g);
        const double rise = 5 * uniform(g);
        DebrisParticle& p = put(out, pos + b * (r1 * scale), up * rise + b * speed, 6);
        p.life = 2.5f + 3.5f * uniform(g);
        p.size0 = 0.1f + 0.12f * uniform(g);
        p.size1 = 0.12f;
        p.drag = 1.4f;
        p.seed = uniform(g);
        p.alpha = 1;
    }
}

}  // namespace vz::destruct
