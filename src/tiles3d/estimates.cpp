// The vertical datum that seats the tiles on our terrain, measured from the samples taken at
// upload and then held steady, and the sun under which the photographs were taken.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "tiles3d/tileset.h"

namespace vz::tiles3d {

void estimate_datum(PhotorealTileset& s, double now, double dt) {
    std::vector<float> fine, all;
    for (const DatumSample& d : s.datum_samples) {
        if (!(length(d.position - s.zone_centre) < 30000)) continue;
        all.push_back(d.offset);
        if (d.geometric_error <= 40) fine.push_back(d.offset);
    }
    bool precise = false;
    std::vector<float>* values = nullptr;
    if (fine.size() >= 120) {
        values = &fine;
        precise = true;
    } else if (all.size() >= 60) {
        values = &all;
    } else {
        return;
    }
    std::vector<float>& v = *values;
    std::sort(v.begin(), v.end());
    const float median = v[v.size() / 2];
    std::array<int, 400> c{};
    for (float x : v) {
        if (!(x >= median)) continue;
        const double b = std::floor(static_cast<double>(x) + 200.0);
        if (b >= 0 && b < 400) ++c[static_cast<std::size_t>(b)];
    }
    auto count = [&](int k) { return k < 0 || k >= 400 ? 0 : c[static_cast<std::size_t>(k)]; };
    int best = 0, best_score = -1;
    for (int k = 0; k < 400; ++k) {
        const int score = count(k - 2) + 2 * count(k - 1) + 3 * count(k) + 2 * count(k + 1) + count(k + 2);
        if (score >= best_score) best_score = score, best = k;
    }
    const double mode = best - 199.5;
    double sum = 0;
    std::size_t n = 0;
    for (float x : v)
        if (std::fabs(x - mode) <= 2) sum += x, ++n;
    if (n == 0) return;
    const double m = sum / static_cast<double>(n);

    double stable = 0;
    if (precise) {
        if (s.datum_candidate && std::fabs(m - *s.datum_candidate) <= 3) {
            stable = now - s.candidate_since;
        } else {
            s.datum_candidate = m;
            s.candidate_since = now;
        }
    } else {
        s.datum_candidate.reset();
        s.candidate_since = now;
    }
    if (s.datum_lock && std::fabs(m - *s.datum_lock) > 4) {
        if (stable >= 20) s.datum_lock = s.datum = m;
        return;
    }
    if (s.datum && std::fabs(m - *s.datum) < 40) {
        if (s.datum_lock || !precise) {
            *s.datum += (m - *s.datum) * std::min(0.5 * dt, 1.0);
        } else {
            s.datum = m;
            if (stable >= 3) s.datum_lock = m;
        }
    } else {
        s.datum = m;
        if (!s.datum_lock && precise && stable >= 3) s.datum_lock = m;
    }
}

void estimate_sun(PhotorealTileset& s, double dt) {
    float sx = 0, sy = 0, sz = 0, area = 0;
    for (std::uint32_t id : s.draw_list) {
        const PhotoNode& n = s.nodes[id];
        if (n.state != NodeState::Loaded || !n.loaded) continue;
        sx += n.loaded->sun_hint[0];
        sy += n.loaded->sun_hint[1];
        sz += n.loaded->sun_hint[2];
        area += n.loaded->sun_hint[3];
    }
    if (!(area > 0)) return;
    const V3 v = V3{sx, sy, sz} / static_cast<double>(area);
    const double walls = length(v);
    const V3 up = s.zone_centre / length(s.zone_centre);
    const V3 h = v - up * dot(v, up);
    const double hl = length(h);
    V3 dir{};
    if (hl != 0) {
        dir = h / hl;
        if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) dir = {};
    }
    const double k = std::min(0.5 * dt, 1.0);
    if (s.photo_sun.x == 0 && s.photo_sun.y == 0 && s.photo_sun.z == 0) {
        s.photo_sun = dir;
    } else {
        s.photo_sun = normalize(s.photo_sun + (dir - s.photo_sun) * k);
    }
    s.photo_sun_sure += k * (std::clamp((walls - 0.02) / 0.03, 0.0, 1.0) - s.photo_sun_sure);
    auto log = log::get("verozeraz::tiles3d");
    if (s.frame % 1800 == 0 && log->should_log(spdlog::level::debug)) {
        V3 east{-up.y, up.x, 0};
        east = length2(east) < 1e-12 ? V3{0, 1, 0} : normalize(east);
        const V3 north = cross(up, east);
        double az = std::fmod(std::atan2(dot(s.photo_sun, east), dot(s.photo_sun, north)) * 180.0 / 3.14159265358979323846, 360.0);
        if (az < 0) az += 360.0;
        log->debug("3D tiles: photographed sun from azimuth {:.0f} deg (walls {:.3f}, sure {:.2f})", az, walls,
                   s.photo_sun_sure);
    }
}

}  // namespace vz::tiles3d
