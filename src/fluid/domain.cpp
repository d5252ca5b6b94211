// The fire grid's CPU side: the box's containment test and columns, the frame the renderer
// runs, and what the totals read back from the GPU give the crash site.
#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "fluid/fire.h"
#include "plane/world.h"
#include "core/ring.h"

namespace vz::fluid {

namespace {

using crash::FireDomain;

struct BoxPoint {
    double x = 0, y = 0, z = 0;
};
// A planet-frame point in box metres.
BoxPoint in_box(const FireDomain& d, V3 p) {
    // The corner is subtracted in double while both points are still planet-sized, so callers
    // narrow only small box offsets to float.
    const V3 q = p - d.corner;
    return {dot(q, d.east), dot(q, d.north), dot(q, d.up)};
}
Vec4 v4(V3 v, double w) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}
// Directions are only rotated onto the box axes; the corner must not be subtracted as it is for
// points in in_box.
V3 along_box(const FireDomain& d, V3 v) { return {dot(v, d.east), dot(v, d.north), dot(v, d.up)}; }

bool present(const FireDomain& d) { return d.state != FireDomain::Heights::absent; }

// The clamp happens in double before the cast, since converting a double outside the int range is
// undefined.
int clamp_index(double v, int lo, int hi) { return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))); }

}  // namespace

// The tests are strict, and r insets the sides and the top but not the floor. With 1 m cells and r
// = 2, x and y must lie between 2 and 94 and z between 0 and 126.
bool contains(const FireDomain& d, std::array<float, 3> p, float r) {
    if (!present(d)) return false;
    const BoxPoint b = in_box(d, d.site + V3{p[0], p[1], p[2]});
    const float x = static_cast<float>(b.x), y = static_cast<float>(b.y), z = static_cast<float>(b.z);
    const float h = static_cast<float>(d.cell);
    const float w = 96 * h, top = 128 * h;
    return r < x && x < w - r && r < y && y < w - r && 0 < z && z < top - r;
}

V3 box_centre(const FireDomain& d) {
    const float h = static_cast<float>(d.cell);
    const double a = 48.0f * h, b = 64.0f * h;
    return d.corner + d.east * a + d.north * a + d.up * b;
}

Columns update_domain(const FireDomain& d, const plane::World& world, std::span<const float> heights,
                      double floor_elevation, std::span<const Footprint> buildings) {
    Columns out;
    // Slot 0 is the solid height, and slots 1 and 2 are the bottom and top of a deck. The deck
    // starts as an inverted span, so the first min and max below take over its values and a column
    // without a deck stays recognisable.
    out.obstacles.assign(columns, Vec4{0, 1e9f, -1e9f, 0});
    out.trees.assign(columns, Vec4{0, 0, 0, 0});
    for (std::size_t i = 0; i < columns && i < heights.size(); ++i) out.obstacles[i][0] = heights[i];
    const double h = d.cell;
    const V3 centre = box_centre(d);
    // Measured across the floor, the box's corners lie 48·√2, about 67.9 cells, from its centre,
    // so 72 cells reaches past them.
    const double reach = 72 * h;

    std::vector<std::array<double, 2>> ring;
    for (const Footprint& f : buildings) {
        if (f.ring.size() < 3) continue;
        ring.clear();
        double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
        for (const V3& p : f.ring) {
            const BoxPoint b = in_box(d, p);
            ring.push_back({b.x / h, b.y / h});
            x0 = std::min(x0, b.x / h), x1 = std::max(x1, b.x / h);
            y0 = std::min(y0, b.y / h), y1 = std::max(y1, b.y / h);
        }
        // The ring's bounds become a half-open range of columns clipped to the grid. A ring
        // spanning 10.2 to 12.6 visits columns 10, 11 and 12; one wholly off the grid gets equal
        // ends and visits none.
        const int cx0 = clamp_index(std::floor(x0), 0, 96), cx1 = clamp_index(std::ceil(x1), 0, 96);
        const int cy0 = clamp_index(std::floor(y0), 0, 96), cy1 = clamp_index(std::ceil(y1), 0, 96);
        for (int y = cy0; y < cy1; ++y)
            for (int x = cx0; x < cx1; ++x) {
                if (!inside_ring(ring, x + 0.5, y + 0.5)) continue;
                Vec4& o = out.obstacles[static_cast<std::size_t>(y) * FNX + static_cast<std::size_t>(x)];
                // Several decks over one column merge into a single span from the lowest base to
                // the highest top. Other buildings raise the solid height and never lower the
                // ground already there.
                if (f.deck) {
                    o[1] = std::min(o[1], static_cast<float>(f.base - floor_elevation));
                    o[2] = std::max(o[2], static_cast<float>(f.top - floor_elevation));
                } else {
                    o[0] = std::max(o[0], static_cast<float>(f.top - floor_elevation));
                }
            }
    }

    std::vector<plane::TreeHit> trees;
    world.trees_within(centre, reach, trees);
    for (const plane::TreeHit& t : trees) {
        const BoxPoint b = in_box(d, t.base);
        const double r = b.y / h, q = b.x / h;
        // A column centre can be up to about 0.71 cells from the trunk, so the 0.7 minimum lets
        // nearly every narrow tree mark at least one column. A 0.5 m crown on 2 m cells would
        // otherwise span only 0.25 cells.
        const double R = std::max(t.crown_radius / h, 0.7);
        const double base = length(t.base) - earth_radius - floor_elevation;
        const float bottom = static_cast<float>(base + t.trunk_top), top = static_cast<float>(base + t.crown_top);
        const int r0 = clamp_index(std::floor(r - R), 0, 96), r1 = clamp_index(std::ceil(r + R), 0, 96);
        const int q0 = clamp_index(std::floor(q - R), 0, 96), q1 = clamp_index(std::ceil(q + R), 0, 96);
        for (int row = r0; row < r1; ++row)
            for (int col = q0; col < q1; ++col) {
                const double dr = row + 0.5 - r, dc = col + 0.5 - q;
                const double d2 = dr * dr + dc * dc;
                if (!(d2 < R * R)) continue;
                // Density falls from 1 at the trunk to 0 at the crown's edge; halfway out it is 1
                // - 0.25 = 0.75.
                const float density = static_cast<float>(1 - d2 / (R * R));
                Vec4& c = out.trees[static_cast<std::size_t>(row) * FNX + static_cast<std::size_t>(col)];
                // Zero density marks a column no tree has touched yet. It is overwritten rather
                // than merged, because a min against the initial 0 would pull the crown's bottom
                // down to the floor.
                if (c[2] <= 0) {
                    c = {bottom, top, density, 0};
                } else {
                    c[0] = std::min(c[0], bottom);
                    c[1] = std::max(c[1], top);
                    c[2] = std::max(c[2], density);
                }
            }
    }
    return out;
}

void fill_soot_exit(crash::Crash& c, const std::optional<FireStats>& stats) {
    crash::SootExit& e = c.soot_exit;
    e.rise = 5.0f;
    const FireDomain& d = c.domain;
    // The negated comparison also turns a NaN flux into "no exit".
    if (!present(d) || !stats || !(stats->soot_flux > 0.001f)) {
        e.present = 0;
        return;
    }
    std::array<float, 3> f = stats->exit_centre;
    // An exit centre near a side is pushed just past it, where contains is false: 0.05 becomes
    // -0.01 and 0.95 becomes 1.01. Height gets this only at the top, so an exit low in the box
    // keeps its height.
    for (int a = 0; a < 2; ++a) {
        if (f[a] < 0.08f) f[a] = -0.01f;
        else if (f[a] > 0.92f) f[a] = 1.01f;
    }
    if (f[2] > 0.92f) f[2] = 1.01f;
    const double h = d.cell;
    const V3 at = d.corner + d.east * (96 * h * f[0]) + d.north * (96 * h * f[1]) + d.up * (128 * h * f[2]) - d.site;
    e.present = 1;
    e.centre = crash::f3(at);
    e.rate = stats->soot_flux * 1.8f / 110.0f;
}

std::size_t absorb_particles(crash::Crash& c, std::vector<crash::DebrisParticle>& fresh, double dt) {
    if (!(dt > 0) || !present(c.domain) || !c.grid_running) return 0;
    std::vector<crash::DebrisParticle> taken, kept;
    for (const crash::DebrisParticle& p : fresh) {
        // Only the whole part of kind selects the particle type; its fraction is ignored here.
        const float k = std::trunc(p.kind);
        const bool gas = k == 0 || k == 2 || k == 7;
        const V3 rel = V3{p.position[0], p.position[1], p.position[2]} - c.site;
        if (gas && contains(c.domain, crash::f3(rel), 2.0f)) taken.push_back(p);
        else kept.push_back(p);
    }
    // Nothing was taken, so fresh is left as it was and the division into strides below never sees
    // an empty list.
    if (taken.empty()) return 0;
    fresh = std::move(kept);
    const double n = static_cast<double>(taken.size());
    const double t = std::max(n / 48, 1.0);
    // Rounding the stride up keeps this call to at most 48 sources. For 100 particles t is about
    // 2.08 and the stride 3, which gives 34 sources; up to 48 particles each become one.
    const auto every = static_cast<std::size_t>(std::ceil(t));
    for (std::size_t i = 0; i < taken.size(); i += every) {
        const crash::DebrisParticle& p = taken[i];
        const V3 rel = V3{p.position[0], p.position[1], p.position[2]} - c.site;
        crash::FireSource s;
        const float radius = std::clamp(0.55f * p.size1, 1.5f, 7.0f);
        s.p = {static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z), radius};
        s.v = {p.vel[0], p.vel[1], p.vel[2], 1};
        s.m = {2.5f, 4.0f, 0, 0};
        s.n = 0;
        // Dividing by dt turns a particle's one-off amount into a rate, which is why dt must be
        // positive on entry. With alpha 0.5, radius 3, t = 1 and dt = 0.02, J is 0.2 / 0.02 = 10.
        const float J = static_cast<float>(1.2 * p.alpha / radius * t / dt);
        if (std::trunc(p.kind) == 0) s.k = {0, 0.5f * J, 0, std::min(p.temp, 1.2f)};
        else s.k = {0, 0, J, 0};
        // These go after the sources already listed, and build_frame takes only the first
        // max_sources, so they are the first to be dropped when the list is too long.
        c.sources.push_back(s);
    }
    return taken.size();
}

bool grid_runs(const crash::Crash& c, const std::optional<FireStats>& stats) {
    if (!present(c.domain)) return false;
    // Every condition must hold before the grid stops. Until totals have been read back it keeps
    // running, and any waiting source keeps it going or restarts it.
    const bool out = c.sources.empty() && c.clock > 8 && stats && stats->light < 1.0f && stats->soot_total < 2.0f;
    return !out;
}

Heights column_heights(const FireDomain& d, const plane::World& world, double floor_elevation) {
    Heights out;
    // Columns for which no height is found keep the site's ground height.
    out.values.assign(columns, d.ground);
    out.complete = true;
    const double h = d.cell;
    const bool photo = world.has_photoreal();
    for (std::uint32_t y = 0; y < FNY; ++y)
        for (std::uint32_t x = 0; x < FNX; ++x) {
            const V3 p = d.corner + d.east * ((x + 0.5) * h) + d.north * ((y + 0.5) * h) + d.up * static_cast<double>(d.ground);
            const geo::LatLonH at = geo::lat_lon_h(p);
            std::optional<double> height;
            if (auto t = world.terrain_height(at.lat, at.lon)) {
                height = t->height;
                if (photo) {
                    if (auto ph = world.photoreal_height(at.lat, at.lon, true, t->height)) {
                        // Over water the photoreal surface may raise the height but not sink it
                        // below the terrain's: with terrain at 100, 98.5 gives 100 and 103 stays
                        // 103.
                        height = t->water && *ph < t->height + 1.5 ? std::max(*ph, t->height) : *ph;
                    }
                }
            } else if (photo) {
                height = world.photoreal_height(at.lat, at.lon, false, 0);
            }
            // One column without a height is enough to clear complete. build_frame then uses these
            // values once without caching them and samples again at the next refresh.
            if (height) out.values[y * FNX + x] = static_cast<float>(*height - floor_elevation);
            else out.complete = false;
        }
    return out;
}

FireFrame build_frame(crash::Crash& c, const plane::World& world, const FrameContext& in, const BuildingsNear& buildings) {
    FireDomain& d = c.domain;
    FireFrame f;
    const double dt = in.dt;
    // A positive step gets one substep up to 0.05 s and two beyond that. The count is capped, so a
    // 0.2 s frame runs two substeps of 0.1 s; a zero step runs none.
    f.substeps = dt > 0 ? static_cast<std::uint32_t>(std::min(std::ceil(20 * dt), 2.0)) : 0;
    d.sim_time += static_cast<float>(dt);
    d.refresh -= static_cast<float>(dt);
    const double h = d.cell;
    const double s = d.grid_scale;

    // Columns are rebuilt when the one-second countdown runs out or a clear is pending; on other
    // frames obstacles and trees stay empty. This must come before the clear flag is reset at the
    // end.
    if (d.refresh <= 0 || d.clear) {
        d.refresh = 1.0f;
        const double floor_elevation = length(d.corner) - earth_radius;
        std::vector<float> heights;
        // Only the ground is cached. Buildings and trees are gathered anew at each refresh, so
        // changes to them still show.
        if (d.state == FireDomain::Heights::cached) {
            heights = d.heights;
        } else {
            Heights q = column_heights(d, world, floor_elevation);
            heights = std::move(q.values);
            if (q.complete) {
                d.heights = heights;
                d.state = FireDomain::Heights::cached;
            }
        }
        std::vector<Footprint> near;
        if (buildings) near = buildings(d);
        Columns cols = update_domain(d, world, heights, floor_elevation, near);
        f.obstacles = std::move(cols.obstacles);
        f.trees = std::move(cols.trees);
    }

    const std::size_t n = std::min<std::size_t>(c.sources.size(), max_sources);
    for (std::size_t i = 0; i < n; ++i) {
        const crash::FireSource& q = c.sources[i];
        const BoxPoint b = in_box(d, d.site + V3{q.p[0], q.p[1], q.p[2]});
        const V3 v = along_box(d, V3{q.v[0], q.v[1], q.v[2]});
        Src src;
        // The radius is at least 1.3 cells. No point is farther than about 0.87 cells from its
        // nearest cell centre, so even a tiny source inside the box covers one.
        src.p = {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z),
                 static_cast<float>(std::max(static_cast<double>(q.p[3]), 1.3 * h))};
        src.v = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), q.v[3]};
        src.k = q.k;
        src.m = q.m;
        // The seed is the fractional part of a mix of the position, so a source that stays put
        // keeps its seed. At x = 10, y = 20 the mix is 7.19 and the seed 0.19; floor keeps it from
        // going negative.
        const float seed = 0.137f * src.p[0] + 0.291f * src.p[1];
        src.n = {q.n, seed - std::floor(seed), 0, 0};
        f.sources.push_back(src);
    }

    // Each block holds 128 bits, one for each possible source, so max_sources cannot grow without
    // widening the bins. Source 37 is bit 5 of word 1.
    f.bins.assign(blocks, {0, 0, 0, 0});
    const double bs = 8 * h;
    for (std::size_t k = 0; k < f.sources.size(); ++k) {
        const Src& q = f.sources[k];
        const double r = q.p[3];
        int lo[3], hi[3];
        const int top[3] = {static_cast<int>(blocks_x) - 1, static_cast<int>(blocks_y) - 1, static_cast<int>(blocks_z) - 1};
        bool empty = false;
        // The source's bounding cube is turned into a range of blocks. With 16 m blocks, a centre
        // at 20 and radius 6 cover 14 to 26, blocks 0 and 1. A source wholly outside on one axis
        // ends up with lo above hi and is skipped.
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::max(static_cast<int>(std::floor((q.p[a] - r) / bs)), 0);
            hi[a] = std::min(static_cast<int>(std::floor((q.p[a] + r) / bs)), top[a]);
            if (lo[a] > hi[a]) empty = true;
        }
        if (empty) continue;
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    f.bins[static_cast<std::size_t>((z * static_cast<int>(blocks_y) + y) * static_cast<int>(blocks_x) + x)][k / 32] |=
                        1u << (k % 32);
    }

    FU& u = f.u;
    u.a = {f.substeps > 0 ? static_cast<float>(dt / f.substeps) : 0.0f, static_cast<float>(h), d.sim_time,
           static_cast<float>(f.sources.size())};
    const V3 up_site = normalize(d.site);
    // At a pole the horizontal part of up vanishes and could not be normalised, so a fixed axis
    // stands in for east.
    const V3 east_site = std::abs(up_site.x) + std::abs(up_site.y) < 1e-9 ? V3{0, 1, 0} : normalize(V3{-up_site.y, up_site.x, 0});
    const V3 north_site = cross(up_site, east_site);
    // The half turn changes where the wind comes from into where it goes: from 270 degrees, the
    // west, it becomes 450, which points east.
    const double to = (in.wind_from_deg + 180.0) * geo::deg;
    const V3 wind = along_box(d, in.wind_speed * (std::sin(to) * east_site + std::cos(to) * north_site));
    u.wind = v4(wind, 3.5);
    // Cooling and soot yield fall with the square root of the grid scale; at scale 4 they are 0.25
    // and 0.4.
    const double rs = std::sqrt(s);
    u.k1 = {10.0f, static_cast<float>(0.5 / rs), 0.1f, 0.7f};
    u.k2 = {static_cast<float>(0.8 / rs), 1.55f, 0.35f, 0.012f};
    u.k3 = {0.06f, 0.5f, 2.5f, 0.06f};
    u.sun = v4(along_box(d, in.sun), 1.7);
    u.ext = {1.8f, 0.9f, 0.1f, 0.035f};
    // The difference is taken in double, so the float uniform holds a camera-relative offset and
    // not a planet-sized position.
    u.org = v4(d.corner - in.camera, 1);
    u.ax_e = v4(d.east, d.ground);
    u.ax_n = v4(d.north, 1);
    u.ax_u = v4(d.up, 1);
    u.k4 = {25.0f, 0.2f, 1.2f, 1.0f};
    const BoxPoint site = in_box(d, d.site);
    // The coarse volume is 40 cells of 8·s across, 320·s in all, so stepping back 160·s centres it
    // on the site. Its bottom starts three cells below the site, less the domain's elevation.
    u.coarse = {static_cast<float>(site.x - 160 * s), static_cast<float>(site.y - 160 * s),
                static_cast<float>(site.z - 24 * s - d.elevation), static_cast<float>(8 * s)};
    f.clear = d.clear;
    d.clear = false;
    return f;
}

std::optional<FireLight> fire_light(const crash::Crash& c, const std::optional<FireStats>& stats, V3 camera) {
    const FireDomain& d = c.domain;
    const double I = c.intensity;
    if (!present(d) || !stats || !(25 * I >= 3)) return std::nullopt;
    const double h = d.cell;
    const auto& q = stats->light_centre;
    const V3 at = d.corner + d.east * (96 * h * q[0]) + d.north * (96 * h * q[1]) + d.up * (128 * h * q[2]) - camera;
    const double e = stats->light;
    // The radius grows with the cube root of the light: 1000 gives 0.75·10 = 7.5, unless the
    // intensity caps it lower, as 0.2 does at 5.
    const double radius = std::min(25 * I, std::max(3.0, 0.75 * std::cbrt(std::max(e, 0.0))));
    // The fire's share levels off at 2.5 once the light reaches 300. The blast flash is added on
    // top and is down to about 2% one second later.
    const double strength = std::min(e / 300, 1.0) * 2.5 + 6 * c.light_strength * std::exp(-4 * c.since_blast);
    FireLight l;
    l.pos = v4(at, radius);
    l.colour = {static_cast<float>(strength), static_cast<float>(strength * 0.48), static_cast<float>(strength * 0.17), 0};
    return l;
}

}  // namespace vz::fluid
