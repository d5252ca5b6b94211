/*
 * Answers each question about airports by narrowing the database to a few candidates and then
 * measuring or scoring them. Position queries share one path: cells_around turns a circle into
 * grid keys, within_radius reads those cells and keeps the airports inside, and airport_at and
 * match_runway_line pick the best from that list. Text queries fold the input's case first, so
 * they depend on codes being stored in upper case. Results refer to airports by index into
 * db.airports, so they hold only as long as that list is unchanged.
 */
#include "airports/lookup.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>

#include "core/num.h"
#include "core/utf8.h"

namespace vz::airports {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

struct LowerRow {
    std::uint32_t from, to;
};
// lower_utf8 searches these rows by halving, so they must stay in ascending order of from; a row
// out of place could be missed.
constexpr LowerRow lower_rows[] = {
#include "airports/lower_table.inc"
};

void put_utf8(std::string& out, std::uint32_t cp) { utf8::append(out, static_cast<char32_t>(cp)); }

// Distances are divided by this, so a bigger airport wins from farther away: a Large one at 2600 m
// scores 1000, the same as a Small one at 1000 m.
double size_factor(AirportSize s) {
    switch (s) {
        case AirportSize::Medium: return 1.6;
        case AirportSize::Large: return 2.6;
        default: return 1.0;
    }
}

// Stable sort on distance; the inputs carry no NaN (finite coordinates), so < is total.
template <class T, class F>
void sort_by_distance(std::vector<T>& v, F dist) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return dist(a) < dist(b); });
}

// Angle between a runway's direction and a line's, either way along it: 0..90.
float heading_gap(float h, float line_heading_deg) {
    // fmod keeps the sign of its first argument, hence the correction below. For h = 10 and a line
    // of 350, -340 becomes -160, then 20, and the gap is 20 degrees.
    float d = std::fmod(h - line_heading_deg, 180.0f);
    if (d < 0) d += 180.0f;
    return std::min(d, 180.0f - d);
}

}  // namespace

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

LocalFrame local_frame(const Vec3& p) {
    geo::LocalFrame f = geo::local_frame(to_v3(p));
    return {to_array(f.up), to_array(f.east), to_array(f.north)};
}

double bearing_deg(const LocalFrame& f, const Vec3& d) {
    return geo::bearing_deg({to_v3(f.up), to_v3(f.east), to_v3(f.north)}, to_v3(d));
}

double clamp_radius(double radius_m) {
    // Written as a negated test because a NaN fails every comparison; radius_m <= 0 would let it
    // through.
    if (!(radius_m > 0)) return 0;
    return std::min(radius_m, 2.0 * earth_radius_m);
}

std::vector<CellKey> cells_around(double lat, double lon, double radius_m) {
    std::vector<CellKey> keys;
    // Without a usable position there are no cells, so within_radius and the queries built on it
    // find nothing.
    if (!std::isfinite(lat) || !std::isfinite(lon)) return keys;
    radius_m = clamp_radius(radius_m);
    // The floor of 0.05 keeps the division for m finite at the poles, where the cosine goes to
    // zero.
    double c = std::fmax(std::cos(lat * deg), 0.05);
    std::int32_t n = num::sat_cast<std::int32_t>(std::ceil(radius_m / 111000.0));
    std::int32_t m = num::sat_cast<std::int32_t>(std::ceil(radius_m / (c * 111000.0)));
    // The span in degrees above underestimates near the poles (a circle around a point at
    // 89.9 degrees reaches every longitude) and for very large radii; widen it to the
    // circle's true extent so that no airport inside is missed.
    double rho = 2.0 * std::asin(std::min(radius_m / (2.0 * earth_radius_m), 1.0));
    // rho is the circle's angular radius, from chord = 2 R sin(angle / 2), since within_radius
    // measures straight lines and not arcs. At the largest clamped radius it is 180 degrees.
    n = std::max(n, num::sat_cast<std::int32_t>(std::ceil(rho / deg)));
    double cos_lat = std::cos(lat * deg);
    // The sine of the widest longitude difference on the circle. A value of 1 or more means the
    // circle reaches a pole and so every longitude: 20 km around latitude 89.9 gives about 1.8.
    // The 2.0 forces that same branch when the cosine is not positive.
    double s = cos_lat > 0 ? std::sin(std::min(rho, std::numbers::pi / 2)) / cos_lat : 2.0;
    if (rho >= std::numbers::pi / 2 || s >= 1.0)
        m = 180;
    else
        m = std::max(m, num::sat_cast<std::int32_t>(std::ceil(std::asin(s) / deg)));
    // Past 181 rows or 180 columns every cell is already covered: the walk stays bounded.
    n = std::min(n, 181);
    m = std::min(m, 180);
    std::int32_t base_lat = num::sat_cast<std::int32_t>(std::floor(lat));
    std::int32_t base_lon = num::sat_cast<std::int32_t>(std::floor(lon));
    // The walk takes one extra column on each side, 2 * m + 3 in all. With m = 178 that is 359
    // different longitudes; with m = 179 it is 361, so one would come round twice and the bitset
    // has to filter it.
    bool wraps = 2 * m + 3 > 360;
    keys.reserve(static_cast<std::size_t>(2 * n + 3) * static_cast<std::size_t>(std::min(2 * m + 3, 360)));
    for (std::int32_t a = -(n + 1); a <= n + 1; ++a) {
        std::int32_t la = base_lat + a;
        // Row 90 is kept because a latitude of exactly 90 floors to it.
        if (la < -90 || la > 90) continue;  // no airport lies beyond the poles
        std::bitset<360> seen;
        for (std::int32_t b = -(m + 1); b <= m + 1; ++b) {
            // The remainder of a negative number is negative in C++, so 360 is added and the
            // remainder taken again. Base 179 with b = 2 gives 361, then 1, which is stored as
            // longitude -179.
            std::int32_t lo = ((base_lon + 180 + b) % 360 + 360) % 360;
            if (wraps) {
                if (seen[static_cast<std::size_t>(lo)]) continue;
                seen.set(static_cast<std::size_t>(lo));
            }
            keys.push_back({static_cast<std::int16_t>(la), static_cast<std::int16_t>(lo - 180)});
        }
    }
    return keys;
}

std::optional<std::uint32_t> find_by_code(const AirportDb& db, std::string_view code) {
    std::string_view t = num::trim_ascii(code);
    if (t.empty()) return std::nullopt;
    std::string key = ascii_upper(t);
    // Identifiers are tried before IATA codes, so a code present in both maps resolves to the
    // identifier's airport.
    if (auto it = db.by_ident.find(key); it != db.by_ident.end()) return it->second;
    if (auto it = db.by_iata.find(key); it != db.by_iata.end()) return it->second;
    return std::nullopt;
}

std::optional<std::uint32_t> find_by_code(std::span<const Airport> airports, std::string_view code) {
    std::string_view t = num::trim_ascii(code);
    if (t.empty()) return std::nullopt;
    std::string key = ascii_upper(t);
    // Two separate passes keep the precedence of the indexed overload: an identifier late in the
    // list still beats an IATA match near its start. Within a pass the first entry wins.
    for (std::size_t i = 0; i < airports.size(); ++i)
        if (airports[i].ident == key) return static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < airports.size(); ++i)
        if (airports[i].iata == key) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

std::vector<std::pair<std::uint32_t, double>> within_radius(const AirportDb& db, double lat, double lon,
                                                            double radius_m) {
    std::vector<std::pair<std::uint32_t, double>> rows;
    radius_m = clamp_radius(radius_m);
    Vec3 p = ecef(lat, lon);
    for (CellKey k : cells_around(lat, lon, radius_m)) {
        auto it = db.cells.find(k);
        if (it == db.cells.end()) continue;
        for (std::uint32_t i : it->second) {
            // Dropping indices past the end here lets airport_at and match_runway_line subscript
            // db.airports without a check of their own.
            if (i >= db.airports.size()) continue;
            const Airport& a = db.airports[i];
            double d = length(sub(ecef(a.lat, a.lon), p));
            // A NaN distance fails this test too, so none reaches the sort.
            if (d <= radius_m) rows.emplace_back(i, d);
        }
    }
    sort_by_distance(rows, [](const auto& r) { return r.second; });
    // unique removes only neighbouring repeats, so it has to follow the sort.
    rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               rows.end());
    return rows;
}

// Takes the largest of three estimates, capped at 9000 m. A Medium airport whose farthest runway
// end is 1600 m away and whose longest runway is 3000 m has 2500, 2600 and 2250, so 2600. Runway
// ends without a position add nothing to the first, which leaves the length and the size to
// decide.
double area_radius(const Airport& a) {
    double far = 0, longest = 0;
    for (const Runway& r : a.runways) {
        for (const auto& e : {r.low_end, r.high_end})
            if (e) far = std::max(far, distance_m(a.lat, a.lon, e->lat, e->lon));
        longest = std::max(longest, static_cast<double>(r.length_m));
    }
    double size_min = a.size == AirportSize::Large ? 4200.0 : a.size == AirportSize::Medium ? 2600.0 : 1500.0;
    return std::min(std::max({far + 900.0, size_min, 0.75 * longest}), 9000.0);
}

std::optional<std::uint32_t> airport_at(const AirportDb& db, double lat, double lon) {
    std::optional<std::uint32_t> best;
    double best_score = 0;
    for (auto [i, d] : within_radius(db, lat, lon, 9000.0)) {
        const Airport& a = db.airports[i];
        if (!(d < area_radius(a) + 400.0)) continue;
        // A Large airport at 3000 m scores about 1154 and beats a Small one at 1400 m. On equal
        // scores the nearer stays, as rows come nearest first and the comparison is strict.
        double score = d / size_factor(a.size);
        if (!best || score < best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

std::string lower_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 4);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
            ++p;
            continue;
        }
        auto at = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(s.data()));
        std::size_t bad = 0;
        // A byte that starts no valid sequence is copied alone and the scan resumes at the next
        // one, so damaged text can't swallow the valid characters after it.
        if (utf8::sequence(s, at, bad) == 0) {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        auto [cp, len] = utf8::decode(s, at);
        int n = static_cast<int>(len) - 1;
        // Handled apart from the table because one code point becomes two, while a row holds a
        // single replacement.
        if (cp == 0x130) {
            out += "i\xCC\x87";  // capital I with dot lower-cases to i and a combining dot
        } else {
            // lower_bound gives the first row not below cp, which may belong to another character,
            // so equality is checked; a character without a row is copied unchanged.
            auto it = std::lower_bound(std::begin(lower_rows), std::end(lower_rows), cp,
                                       [](const LowerRow& r, std::uint32_t v) { return r.from < v; });
            if (it != std::end(lower_rows) && it->from == cp)
                put_utf8(out, it->to);
            else
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n + 1));
        }
        p += n + 1;
    }
    return out;
}

std::vector<std::uint32_t> search(const AirportDb& db, std::string_view query) {
    std::string q = lower_utf8(num::trim_ascii(query));
    // The size is in bytes, so a single accented letter of two bytes passes, but like any two-byte
    // query it can then match only a whole code.
    if (q.size() < 2) return {};
    std::string Q = ascii_upper(q);
    struct Hit {
        int score;
        std::uint32_t index;
    };
    std::vector<Hit> hits;
    for (std::uint32_t i = 0; i < db.airports.size(); ++i) {
        const Airport& a = db.airports[i];
        int cls;
        if (a.ident == Q || a.iata == Q) {
            cls = 0;
        } else if (q.size() == 2) {
            continue;
        } else if (a.ident.starts_with(Q) || a.iata.starts_with(Q)) {
            cls = 10;
        } else {
            // Lower-casing is the costly part of the loop, so it waits until the code tests have
            // failed, and the name is converted only when the city doesn't match.
            std::string city = lower_utf8(a.city);
            if (city.starts_with(q)) {
                cls = 20;
            } else if (city.find(q) != std::string::npos || lower_utf8(a.name).find(q) != std::string::npos) {
                cls = 30;
            } else {
                continue;
            }
        }
        // Lower is better. One step of size is worth 3 and scheduled service 1, so within a class
        // of match service only separates airports of equal size.
        int score = cls + 6 - 3 * static_cast<int>(a.size) - (a.scheduled ? 1 : 0);
        hits.push_back({score, i});
    }
    // Falling back to the index leaves no ties, so the unstable sort still gives a repeatable
    // order.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.score != b.score ? a.score < b.score : a.index < b.index; });
    std::vector<std::uint32_t> out;
    for (std::size_t k = 0; k < hits.size() && k < 5; ++k) out.push_back(hits[k].index);
    return out;
}

std::string normalize_runway_ident(std::string_view text) {
    std::string s = ascii_upper(num::trim_ascii(text));
    // Drops the padding zero so that "09L" and "9L" compare equal. A lone "0" stays, since a digit
    // must follow.
    if (s.size() >= 2 && s[0] == '0' && s[1] >= '0' && s[1] <= '9') s.erase(0, 1);
    return s;
}

std::optional<float> runway_heading_from_ident(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    auto v = num::parse_u64(text.substr(0, n));
    // "27L" gives 270 and "36" gives 360; heading_gap works modulo 180, so 360 needs no folding to
    // 0.
    if (!v || *v < 1 || *v > 36) return std::nullopt;
    return static_cast<float>(*v * 10);
}

RunwayMatch match_runway_line(const AirportDb& db, double lat, double lon, float line_heading_deg,
                              std::string_view ref) {
    std::vector<std::string> names;
    {
        std::size_t start = 0;
        // k runs up to and including ref.size() so that the last piece is flushed as well.
        // "09L/27R" yields "9L" and "27R"; adjoining separators yield empty pieces, which are
        // dropped.
        for (std::size_t k = 0; k <= ref.size(); ++k) {
            if (k == ref.size() || ref[k] == '/' || ref[k] == '-' || ref[k] == ' ') {
                std::string piece = normalize_runway_ident(ref.substr(start, k - start));
                if (!piece.empty()) names.push_back(std::move(piece));
                start = k + 1;
            }
        }
    }
    auto has = [&](const std::string& id) { return std::find(names.begin(), names.end(), id) != names.end(); };

    Vec3 p = ecef(lat, lon);
    const Runway* best = nullptr;
    std::uint32_t best_airport = 0;
    double best_score = 0;
    for (auto [i, dist] : within_radius(db, lat, lon, 9000.0)) {
        const Airport& a = db.airports[i];
        for (const Runway& r : a.runways) {
            // Both ends must appear in ref, as one ident alone could fit runways at several
            // airports.
            bool named = !names.empty() && has(normalize_runway_ident(r.low_ident)) &&
                         has(normalize_runway_ident(r.high_ident));
            // Starts at 4000 or more, so a runway with no further evidence fails the limit of 4000
            // below.
            double score = dist / size_factor(a.size) + 4000.0;
            if (r.low_end && r.high_end) {
                Vec3 A = ecef(r.low_end->lat, r.low_end->lon);
                Vec3 B = ecef(r.high_end->lat, r.high_end->lon);
                Vec3 ab = sub(B, A);
                // Projects the point onto the runway and clamps to its ends. The minimum divisor
                // of 1.0 avoids dividing by zero when both ends coincide.
                double t = std::clamp(dot(sub(p, A), ab) / std::max(dot(ab, ab), 1.0), 0.0, 1.0);
                double off = length(sub(add(A, scale(ab, t)), p));
                float h = static_cast<float>(bearing_deg(local_frame(A), ab));
                // A geometric fit replaces the score with the offset, under 160, and so beats any
                // match by heading alone, which scores at least 2500.
                if (off < 160.0 && heading_gap(h, line_heading_deg) < 9.0f) score = off;
            } else if (auto h = runway_heading_from_ident(r.low_ident)) {
                // The tolerance is wide because an ident gives its direction only in tens of
                // degrees.
                if (heading_gap(*h, line_heading_deg) < 28.0f) score -= 1500.0;
            }
            // A name outweighs the rest only nearby: a named runway without a fit at a Small
            // airport 3000 m away scores 1000 and loses to an unnamed fit 50 m off the line.
            if (named) score -= 6000.0;
            if ((!best || score < best_score) && (named || score < 4000.0)) {
                best = &r;
                best_airport = i;
                best_score = score;
            }
        }
    }
    RunwayMatch m;
    if (best) {
        m.low_ident = best->low_ident;
        m.high_ident = best->high_ident;
        m.airport = best_airport;
        m.low_displaced_m = best->low_displaced_m;
        m.high_displaced_m = best->high_displaced_m;
        m.width_m = best->width_m;
        m.paved = best->paved;
        m.concrete = best->concrete;
        m.lighted = best->lighted;
        m.matched = true;
        return m;
    }
    // With no runway found, only the surface, width and lighting are estimated from the airport's
    // size; matched stays false and airport stays empty, even when airport_at finds one.
    auto at = airport_at(db, lat, lon);
    AirportSize s = at ? db.airports[*at].size : AirportSize::Small;
    m.width_m = s == AirportSize::Large ? 45.0f : s == AirportSize::Medium ? 30.0f : 18.0f;
    m.paved = true;
    m.lighted = at && s != AirportSize::Small;
    return m;
}

}  // namespace vz::airports
