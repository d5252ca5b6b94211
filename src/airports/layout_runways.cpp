// Runways rebuilt from the map's centre-line pieces: pieces of one runway are joined into one
// straight runway, fitted, matched to the database runway and named.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"

namespace vz::airports {

namespace {
float chord(const RunwayLine& l) { return len(l.points.back() - l.points.front()); }

LocalPoint unit_or_zero(LocalPoint v) {
    float inv = 1.0f / len(v);
    if (!(std::isfinite(inv) && inv > 0)) return {0, 0};
    return v * inv;
}

std::vector<std::string> split_ref(std::string_view ref) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= ref.size()) {
        std::size_t slash = ref.find('/', start);
        std::string_view piece = ref.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
        if (!piece.empty()) out.push_back(ascii_upper(piece));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

float angle_diff(float x, float h) {
    float d = std::fmod(x - h, 360.0f);
    if (d < 0) d += 360.0f;
    return std::min(d, 360.0f - d);
}

std::string ident_from_heading(double h) {
    long k = std::lround(h / 10.0) % 36;
    if (k == 0) k = 36;
    return fmt::format("{:02}", k);
}
}  // namespace

bool longer_chord_first(const RunwayLine& a, const RunwayLine& b) { return chord(a) > chord(b); }

std::vector<LayoutRunway> reconstruct_runways(const LayoutContext& c, std::vector<RunwayLine> lines) {
    std::erase_if(lines, [](const RunwayLine& l) { return l.points.size() < 2; });
    std::stable_sort(lines.begin(), lines.end(), longer_chord_first);
    std::vector<bool> taken(lines.size(), false);
    std::vector<LayoutRunway> out;

    for (std::size_t s = 0; s < lines.size(); ++s) {
        if (taken[s]) continue;
        taken[s] = true;
        const RunwayLine& seed = lines[s];
        const LocalPoint A = seed.points.front(), B = seed.points.back();
        const LocalPoint d = unit_or_zero(B - A);
        const LocalPoint n{d.y, -d.x};
        float t_min = 0, t_max = len(B - A);
        double sum = 0;
        std::size_t count = 0;
        for (bool joined = true; joined;) {
            joined = false;
            for (std::size_t j = 0; j < lines.size(); ++j) {
                if (taken[j]) continue;
                const RunwayLine& o = lines[j];
                if (!seed.ref.empty() && !o.ref.empty() && seed.ref != o.ref) continue;
                LocalPoint dj = unit_or_zero(o.points.back() - o.points.front());
                if (!(std::abs(dot(d, dj)) >= 0.997f)) continue;
                float side = 0, lo = INFINITY, hi = -INFINITY;
                for (const auto& p : o.points) {
                    side = std::max(side, std::abs(dot(n, p - A)));
                    float t = dot(d, p - A);
                    lo = std::min(lo, t);
                    hi = std::max(hi, t);
                }
                if (!(side <= 14.0f) || !(lo <= t_max + 60.0f) || !(hi >= t_min - 60.0f)) continue;
                taken[j] = true;
                joined = true;
                t_min = std::min(t_min, lo);
                t_max = std::max(t_max, hi);
                for (const auto& p : o.points) sum += dot(n, p - A);
                count += o.points.size();
            }
        }
        const float m = count > 0 ? static_cast<float>(sum / static_cast<double>(count + 2)) : 0.0f;
        const LocalPoint E0 = A + d * t_min + n * m, E1 = A + d * t_max + n * m;
        const float L = len(E1 - E0);
        if (!(L >= 150.0f)) continue;

        LocalPoint mid = (E0 + E1) * 0.5f;
        auto [lat, lon] = local_to_lat_lon(c.frame, mid);
        double h = std::fmod(std::atan2(static_cast<double>(d.x), static_cast<double>(d.y)) * 180.0 / geo::pi, 360.0);
        if (h < 0) h += 360.0;
        RunwayMatch match = match_runway_line(c.db, lat, lon, static_cast<float>(h), seed.ref);

        LayoutRunway r;
        auto pieces = split_ref(seed.ref);
        if (pieces.size() == 2) {
            r.ident_a = pieces[0];
            r.ident_b = pieces[1];
        } else {
            r.ident_a = match.low_ident;
            r.ident_b = match.high_ident;
        }
        auto ha = runway_heading_from_ident(r.ident_a), hb = runway_heading_from_ident(r.ident_b);
        r.end_a = E0;
        r.end_b = E1;
        if (ha && hb) {
            if (angle_diff(*hb, static_cast<float>(h)) < angle_diff(*ha, static_cast<float>(h))) std::swap(r.ident_a, r.ident_b);
        } else if (r.ident_a.empty() || r.ident_b.empty()) {
            r.ident_a = ident_from_heading(h);
            r.ident_b = ident_from_heading(h + 180.0);
        } else if (d.y < 0) {
            std::swap(r.end_a, r.end_b);
        }
        r.direction = unit_or_zero(r.end_b - r.end_a);
        r.length = L;

        if (match.matched) {
            bool same = normalize_runway_ident(match.low_ident) == normalize_runway_ident(r.ident_a);
            r.displaced_a = same ? match.low_displaced_m : match.high_displaced_m;
            r.displaced_b = same ? match.high_displaced_m : match.low_displaced_m;
        }
        r.displaced_a = std::clamp(r.displaced_a, 0.0f, 0.3f * L);
        r.displaced_b = std::clamp(r.displaced_b, 0.0f, 0.3f * L);
        r.width = match.width_m;
        r.paved = match.paved;
        r.concrete = match.concrete;
        r.lighted = match.lighted || c.airport.size == AirportSize::Large;
        if (r.paved) {
            bool long_one = (c.airport.size == AirportSize::Large && L >= 1500.0f) ||
                            (c.airport.size == AirportSize::Medium && L >= 1800.0f);
            r.marking_class = long_one ? 2 : (c.airport.size == AirportSize::Small && L < 1000.0f) ? 0 : 1;
        }
        out.push_back(std::move(r));
    }
    std::stable_sort(out.begin(), out.end(), [](const LayoutRunway& a, const LayoutRunway& b) {
        if (a.paved != b.paved) return a.paved;
        return a.length > b.length;
    });
    if (out.size() > 12) out.resize(12);
    return out;
}

}  // namespace vz::airports
