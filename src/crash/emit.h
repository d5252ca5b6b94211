#pragma once
// The crash site's particle maker, shared by the update and the wreck pieces: draws from the
// crash's own generator and new particles at points given from the site.
#include <cmath>
#include <vector>

#include "crash/crash.h"

namespace vz::crash {

struct Emit {
    Crash& c;
    std::vector<DebrisParticle>& out;
    double u() { return uniform(c.rng); }
    float uf() { return uniform_f(c.rng); }
    V3 dir() { return direction(c.rng); }
    V3 ball() { return dir() * std::cbrt(u()); }
    DebrisParticle& put(V3 rel_pos, V3 vel, float kind) {
        DebrisParticle d;
        d.position = d3(c.site + rel_pos);
        d.vel = f3(vel);
        d.kind = kind;
        d.seed = uf();
        out.push_back(d);
        return out.back();
    }
};

}  // namespace vz::crash
