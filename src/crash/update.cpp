// The crash site's update of one frame: the clock, timed sources, the blasts that are due on
// land and in water, the wreck pieces, foam, fires and the smoke over the site.
#include <algorithm>
#include <cmath>

#include "crash/crash.h"
#include "crash/emit.h"

namespace vz::crash {

namespace {
constexpr double two_pi = 6.283185307179586;

// A count from a float product: truncated, 0 when negative or not finite, saturating.
int count_of(double v, int cap = std::numeric_limits<int>::max()) {
    if (!(v > 0)) return 0;
    return v >= cap ? cap : static_cast<int>(v);
}


// The horizontal direction at an angle, in the plane of two axes made from up by the
// branchless orthonormal basis.
V3 level_direction(V3 up, double angle) {
    const double sign = up.z >= 0 ? 1.0 : -1.0;
    const double a = -1 / (sign + up.z), b = up.x * up.y * a;
    const V3 t1{1 + sign * up.x * up.x * a, sign * b, -sign * up.x}, t2{b, sign + up.y * up.y * a, -up.y};
    return std::sin(angle) * t1 + std::cos(angle) * t2;
}

V3 blast_centre(const Crash& c, const PendingBlast& b) {
    if (!std::isnan(b.offset[0])) return v3(b.offset);
    static constexpr std::size_t order[3] = {2, 3, 0};
    const std::size_t i = order[static_cast<std::size_t>(std::floor(c.clock * 7)) % 3];
    if (i < c.pieces.size() && !c.pieces[i].sunk) return c.pieces[i].pos - c.site + c.up;
    return 2.0 * c.up;
}

void water_blast(Emit& e, V3 centre, double s) {
    Crash& c = e.c;
    const V3 up = c.up;
    const double I = c.intensity, E = c.steepness, pw = std::pow(I, 0.9), sI = std::sqrt(I), q4 = std::pow(I, 0.25);
    const V3 v = v3(c.impact_dir);
    const V3 vh = v - up * dot(v, up);
    const double lvh = length(vh);
    const V3 hdir = unit_or_zero(vh);
    auto d_at = [&](double angle) { return level_direction(up, angle); };
    const int thrown = count_of(s * 1100 * sI, 4000);
    for (int i = 0; i < thrown; ++i) {
        const V3 d = d_at(two_pi * e.u());
        const double f = std::max(dot(d, hdir), 0.0);
        const double g = e.u();
        const double speed = std::min((1 - 0.45 * f * (1 - E)) * (5 + 14 * e.u()) * (0.75 + 0.5 * g) * std::sqrt(s), 30.0);
        const double kick = f * f * lvh * (0.2 + 0.6 * e.u()) * (1.2 - E) + std::sqrt(s) * (2 + 7 * e.u());
        const V3 at = centre + ((0.8 + 2.7 * e.u()) * pw) * d + (4 * e.u() * pw) * hdir + (0.9 * e.u() - 0.3) * up;
        DebrisParticle& p = e.put(at, (kick * d + speed * up) * q4, 10);
        p.life = static_cast<float>((4 + 3 * e.u()) * sI);
        p.size0 = static_cast<float>((0.35 + 0.45 * e.u()) * q4);
        p.size1 = static_cast<float>((1 + 1.6 * e.u()) * q4);
        p.temp = 0, p.buoy = 0;
        p.drag = g < 0.3 ? 0.8f + 0.8f * e.uf() : 0.05f + 0.3f * e.uf();
        p.alpha = 0.25f + 0.4f * e.uf();
    }
    const int column = count_of((E + 0.25) * s * 450 * sI, 2400);
    for (int i = 0; i < column; ++i) {
        const V3 D1 = e.dir(), D2 = e.dir();
        const V3 vel = normalize(up + 0.15 * hdir + (0.05 + 0.3 * e.u()) * D1) * ((8 + 24 * e.u()) * (E + 0.5) * std::sqrt(s) * q4);
        DebrisParticle& p = e.put(centre + (2 * e.u() * pw) * D2, vel, 10);
        p.life = static_cast<float>((4 + 3 * e.u()) * sI);
        p.size0 = static_cast<float>((0.4 + 0.5 * e.u()) * q4);
        p.size1 = static_cast<float>((1.2 + 1.8 * e.u()) * q4);
        p.temp = 0, p.drag = 0.1f + 0.8f * e.uf(), p.buoy = 0, p.alpha = 0.35f + 0.35f * e.uf();
    }
    const int mist = count_of(std::sqrt(s) * 18 * I);
    for (int i = 0; i < mist; ++i) {
        const V3 D = e.dir();
        const V3 Dh = D - up * dot(D, up);
        const double lift = 0.2 + 0.8 * e.u();
        const V3 at = centre + pw * (3 * lift * up + (1 + 5 * e.u()) * Dh + 6 * e.u() * hdir);
        DebrisParticle& p = e.put(at, (3 * D + (0.05 + 0.15 * e.u()) * vh + (3 + 8 * e.u()) * lift * up) * sI, 5);
        p.life = static_cast<float>((3.5 + 3.5 * e.u()) * sI);
        p.size0 = static_cast<float>((1.5 + 1.5 * e.u()) * sI);
        p.size1 = static_cast<float>((5 + 5 * e.u()) * sI);
        p.temp = 0, p.drag = static_cast<float>((1.2 + 0.8 * e.u()) / sI), p.buoy = 0.4f, p.alpha = 0.07f + 0.08f * e.uf();
    }
    const int circle = count_of(std::sqrt(s) * 26 * I);
    for (int i = 0; i < circle; ++i) {
        const V3 di = d_at(e.u() + 2.399 * i);
        const double f = std::max(dot(di, hdir), 0.0);
        const double r = 1.5 + 3.5 * e.u();
        DebrisParticle& p = e.put(centre + (r * di + 0.5 * up) * pw,
                                  ((6 + 10 * e.u()) * std::sqrt(s) * di + 1.5 * e.u() * up + 0.2 * f * vh) * sI, 5);
        p.life = static_cast<float>((4 + 4 * e.u()) * sI);
        p.size0 = static_cast<float>((1.5 + e.u()) * sI);
        p.size1 = static_cast<float>((4.5 + 4 * e.u()) * sI);
        p.temp = 0, p.drag = static_cast<float>((1.4 + 0.8 * e.u()) / sI), p.buoy = 0.25f, p.alpha = 0.06f + 0.07f * e.uf();
    }
    const V3 cw = centre - up * dot(centre, up);
    c.foam.push_back({c.clock, f3(cw), static_cast<float>((3.5 * s + 5) * pw), 0.9f, 150, e.uf()});
    c.foam.push_back({c.clock + 0.2, f3(cw + ((4 * s + 6) * pw) * hdir), static_cast<float>((2 * s + 4) * pw), 0.7f, 110, e.uf()});
    c.splash_sounds.push_back(static_cast<float>(std::min(s * std::min(sI, 2.0), 2.0)));
}

void land_blast(Emit& e, V3 centre, double s) {
    Crash& c = e.c;
    const V3 up = c.up;
    const double I = c.intensity, pw = std::pow(I, 0.9), sI = std::sqrt(I), cs = std::cbrt(s);
    {
        DebrisParticle& p = e.put(centre + 2 * pw * up, {}, 4);
        p.life = static_cast<float>(0.22 * sI);
        p.size0 = static_cast<float>(10 * s * pw);
        p.size1 = static_cast<float>(30 * s * pw);
        p.temp = 0, p.drag = 0, p.buoy = 0, p.seed = 0, p.alpha = static_cast<float>(1.6 * s);
    }
    if (c.domain.state != FireDomain::Heights::absent && (!c.big || contains(c.domain, centre, 8 * pw))) {
        const V3 impact = v3(c.impact_dir);
        const V3 w = c.big ? impact - up * dot(impact, up) : impact;
        const V3 hw = unit_or_zero(w - up * dot(w, up));
        const int n = c.big ? 34 : 20;
        for (int i = 0; i < n; ++i) {
            const double push = c.big ? 0.08 + 0.12 * e.u() : 0.3 + 0.3 * e.u();
            const V3 D1 = e.dir(), D2 = e.dir();
            TimedFireSource t;
            t.start = c.clock + (0.012 * i + 0.06 * e.u()) * sI;
            t.end = t.start + (0.1 + 0.1 * e.u()) * sI;
            const V3 p = centre + (up * (1 + 5 * e.u()) + hw * (13 * e.u()) + D1 * (2 + 5 * e.u())) * (cs * pw);
            const V3 v = push * w + (up * (3 + 8 * e.u()) + D2 * (8 * e.u())) * sI;
            t.source.p = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>((2.6 + 2.2 * e.u()) * cs * pw)};
            t.source.v = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>((8 + 8 * e.u()) * std::sqrt(s) * sI)};
            t.source.k = {static_cast<float>(80 / sI), static_cast<float>(9 / sI), 0, 1.5f};
            t.source.m = {12, 30, 0, static_cast<float>((8 + 9 * e.u()) * std::sqrt(s) / sI)};
            t.source.n = 0.8f;
            c.timed_sources.push_back(t);
        }
        // Dust thrown out along the ground in fourteen spokes.
        for (int i = 0; i < 14; ++i) {
            const V3 ra = level_direction(up, two_pi * i / 14 + 0.4 * e.u() - 0.2);
            TimedFireSource t;
            t.start = c.clock + 0.05 * e.u();
            t.end = t.start + 0.3 * sI;
            const V3 p = centre - 2.0 * up + ra * ((2.5 + 2.5 * e.u()) * s * pw);
            const V3 v = ((1 + 3 * e.u()) * up + ((16 + 12 * e.u()) * s) * ra) * sI;
            t.source.p = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>((2.5 + 1.5 * e.u()) * pw)};
            t.source.v = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(3 * sI)};
            t.source.k = {0, 0, static_cast<float>(6 / sI), 0};
            t.source.m = {14, 0, 0, 0};
            c.timed_sources.push_back(t);
        }
    }
    const int fireball = count_of(s * 84 * sI, 320);
    for (int i = 0; i < fireball; ++i) {
        const V3 B = e.ball();
        DebrisParticle& p = e.put(centre + (3.2 * s * pw) * B, (((4 + 5 * e.u()) * s) * up + (27 * s) * B) * sI, 0);
        p.life = static_cast<float>((3.4 + 2.2 * e.u()) * sI);
        p.size0 = static_cast<float>((2.8 + 1.4 * e.u()) * s * pw);
        p.size1 = static_cast<float>((10 + 4.5 * e.u()) * s * pw);
        p.temp = 2.3f + 0.8f * e.uf();
        p.drag = static_cast<float>((1.9 + 0.5 * e.u()) / sI);
        p.buoy = 7 + 3 * e.uf();
        p.alpha = 0.75f + 0.2f * e.uf();
    }
    const int sparks = count_of(s * 34 * sI);
    for (int i = 0; i < sparks; ++i) {
        DebrisParticle& p = e.put(centre, normalize(e.dir() + 0.8 * up) * ((15 + 45 * e.u()) * std::sqrt(s) * sI), 1);
        p.life = static_cast<float>((0.6 + 1.4 * e.u()) * sI);
        p.size0 = static_cast<float>((0.05 + 0.07 * e.u()) * sI);
        p.size1 = 0.03f;
        p.temp = 0, p.drag = 0.3f + 0.6f * e.uf(), p.buoy = 0, p.alpha = 0.5f + 0.5f * e.uf();
    }
    c.since_blast = 0;
    c.light_strength = static_cast<float>(std::min(sI, 2.5) * s);
    c.light_pos = f3(centre);
    c.blast_sounds.push_back(static_cast<float>(c.big ? std::min(1.5 * s, 2.2) : s));
}

void fires(Emit& e, double dt) {
    Crash& c = e.c;
    const V3 up = c.up;
    const bool grid = c.grid_running && c.domain.state != FireDomain::Heights::absent;
    for (CrashFire& f : c.fires) {
        f.remaining -= static_cast<float>(dt);
        if (!(f.remaining > 0)) continue;
        const double k = std::min(f.remaining / 6.0, 1.0);
        const V3 at = v3(f.pos);
        if (!grid || !contains(c.domain, at, 2)) {
            f.acc += static_cast<float>(16 * k * dt);
            while (f.acc >= 1) {
                f.acc -= 1;
                const V3 D = e.dir(), D2 = e.dir();
                DebrisParticle& p = e.put(at + (D - up * dot(D, up)) * (1.4 * f.strength) + 0.3 * up, (1 + 3 * e.u()) * up + 0.8 * D2, 0);
                p.size0 = (0.5f + 0.5f * e.uf()) * f.strength;
                if (e.u() < 0.6) {
                    p.life = 0.7f + 0.7f * e.uf();
                    p.size1 = (1.8f + 1.4f * e.uf()) * f.strength;
                    p.temp = 1.4f + 0.7f * e.uf();
                    p.buoy = 8;
                    p.alpha = 0.9f;
                } else {
                    p.life = 4 + 5 * e.uf();
                    p.size1 = (5 + 5 * e.uf()) * f.strength;
                    p.temp = 0.45f;
                    p.buoy = 4.5f;
                    p.alpha = 0.5f;
                }
                p.drag = 0.9f;
            }
        } else {
            FireSource s;
            const V3 p = at + 0.6 * up, v = 1.5 * up;
            s.p = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 2.2f * f.strength + 1.2f};
            s.v = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 0.6f};
            s.k = {static_cast<float>(3 * k * (0.75 + 0.5 * e.u())), static_cast<float>(0.45 * k), 0, 1.35f};
            s.m = {2, 6, 1, 0};
            c.sources.push_back(s);
        }
    }
    std::erase_if(c.fires, [](const CrashFire& f) { return f.remaining <= 0; });
}

void smoke(Emit& e, double dt) {
    Crash& c = e.c;
    const V3 up = c.up;
    const bool grid = c.grid_running && c.domain.state != FireDomain::Heights::absent;
    if (!grid && !c.on_water && c.clock < 75) {
        c.smoke_acc += static_cast<float>(std::sqrt(c.scale) * std::pow(1 - c.clock / 75, 0.6) * 11 * dt);
        while (c.smoke_acc >= 1) {
            c.smoke_acc -= 1;
            const V3 D1 = e.dir(), D2 = e.dir();
            DebrisParticle& p = e.put(up + (3.0 * c.scale) * D1, 1.5 * D2 + (3 + 6 * e.u()) * up, 0);
            p.life = 12 + 12 * e.uf();
            p.size0 = 2 + 2 * e.uf();
            p.size1 = std::sqrt(c.scale) * (18 + 16 * e.uf());
            p.temp = 0.5f + 0.6f * e.uf();
            p.drag = 0.55f, p.buoy = 6, p.alpha = 0.62f;
        }
    }
    if (c.soot_exit.present) {
        const double I = c.intensity, rate = c.soot_exit.rate;
        const double q = std::clamp(rate, 12.0, 40 * std::sqrt(I));
        c.smoke_acc += static_cast<float>(q * dt);
        const double R = std::clamp(2 * std::sqrt(std::max(rate, 0.0)), 3.0, 12 * I);
        while (c.smoke_acc >= 1) {
            c.smoke_acc -= 1;
            const V3 D = e.dir(), D2 = e.dir();
            const V3 at = v3(c.soot_exit.centre) + (D - up * dot(D, up)) * (std::sqrt(e.u()) * R);
            DebrisParticle& p = e.put(at, ((0.7 + 0.4 * e.u()) * std::clamp(static_cast<double>(c.soot_exit.rise), 2.0, 12.0)) * up + D2, 8);
            p.life = 14 + 12 * e.uf();
            p.size0 = static_cast<float>((4 + 2.5 * e.u()) * std::sqrt(I));
            p.size1 = static_cast<float>((18 + 14 * e.u()) * std::sqrt(c.scale) * std::sqrt(I));
            p.temp = 0.35f + 0.25f * e.uf();
            p.drag = 0.5f, p.buoy = 4;
            p.alpha = static_cast<float>((0.55 + 0.15 * e.u()) * std::min(rate / q, 1.0));
        }
    }
}
}  // namespace

float fire_loudness(const Crash& c, double distance, double activity) {
    const double k = 1 / (1 + (distance / 250) * (distance / 250));
    double burn = 0;  // nothing burns in the water
    if (!c.on_water) {
        const double t = c.since_blast;
        const auto burning = std::count_if(c.pieces.begin(), c.pieces.end(),
                                           [](const CrashPiece& p) { return p.tag == 1 && !p.sunk && p.fuel > 0; });
        const double fires = std::min(static_cast<double>(c.fires.size()), 12.0);
        const double b = c.light_strength * (9 * std::exp(-t / 0.3) + 5 * std::exp(-t / 1.8)) +
                         (1.3 * static_cast<double>(burning) + 0.5 * fires) * (0.8 + 0.2 * std::sin(23 * c.clock) * std::cos(7.1 * c.clock));
        burn = std::min(b, 12.0) / 12;
    }
    return static_cast<float>(k * (burn + std::min(activity, 1.0)));
}

void emit_particles(Crash& c, double dt, const plane::World& world, std::vector<DebrisParticle>& out) {
    if (!(dt > 0)) return;
    Emit e{c, out};
    c.clock += dt;
    c.since_blast += dt;
    c.sources.clear();
    for (const TimedFireSource& t : c.timed_sources)
        if (t.start <= c.clock && c.clock < t.end) c.sources.push_back(t.source);
    const std::size_t from_timed = c.sources.size();
    std::erase_if(c.timed_sources, [&](const TimedFireSource& t) { return t.end <= c.clock; });
    if (c.delayed_fire && c.clock >= *c.delayed_fire) {
        c.delayed_fire.reset();
        const float k = static_cast<float>(0.3 - c.elevation);
        const F3 up = f3(c.up);
        c.fires.push_back({{up[0] * k, up[1] * k, up[2] * k}, 70, 1.1f * c.scale, 0});
    }
    std::vector<PendingBlast> due;
    std::vector<PendingBlast> later;
    for (const PendingBlast& b : c.pending_blasts) (b.due <= c.clock ? due : later).push_back(b);
    c.pending_blasts = std::move(later);
    for (const PendingBlast& b : due) {
        const V3 centre = blast_centre(c, b);
        if (c.on_water) water_blast(e, centre, b.size);
        else land_blast(e, centre, b.size);
    }
    step_pieces(c, dt, world, out);
    std::erase_if(c.foam, [&](const FoamSpot& f) { return c.clock - f.start >= f.lifetime; });
    fires(e, dt);
    if (c.big) {
        for (std::size_t i = 0; i < c.sources.size(); ++i) c.sources[i].k[1] *= i < from_timed ? 0.5f : 0.35f;
    }
    smoke(e, dt);
}

}  // namespace vz::crash
