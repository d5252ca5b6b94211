// The build of one airport's layout: the tiles around it, the map features that belong to it,
// the ground grid, and the cache every thread gets its layouts from.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/log.h"
#include "roads/clip.h"
#include "scenery/elevation.h"
#include "scenery/features.h"
#include "scenery/sources.h"

namespace vz::airports {

namespace {
constexpr double earth_r = geo::earth_radius;
using geo::pi;
constexpr std::uint32_t z14 = 16384;
constexpr std::size_t cache_limit = 24;  // cleared whole when more are held
// More points than any real runway, taxiway or apron outline has: a feature past this is
// damaged or hostile map data, and walking it would stall the loading thread.
constexpr std::size_t max_feature_points = 20000;

std::uint32_t clamp_index(double v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(v, static_cast<double>(z14 - 1)));
}
std::uint32_t tile_row(double lat) {
    lat = std::clamp(lat, -1.4844, 1.4844);
    return clamp_index(std::floor((1 - std::asinh(std::tan(lat)) / pi) / 2 * z14));
}
double lon_fraction(double lon) {
    double f = std::fmod((lon + pi) / (2 * pi), 1.0);
    return f < 0 ? f + 1 : f;
}

bool belongs(const LayoutContext& c, LocalPoint p) {
    auto [lat, lon] = local_to_lat_lon(c.frame, p);
    auto at = airport_at(c.db, lat, lon);
    return at && *at == c.index;
}

float path_length(const std::vector<LocalPoint>& pts) {
    float s = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) s += len(pts[i] - pts[i - 1]);
    return s;
}
}  // namespace

std::vector<std::array<std::uint32_t, 2>> layout_tile_list(double lat_deg, double lon_deg, double r) {
    const double phi = lat_deg * geo::deg, lambda = lon_deg * geo::deg;
    const double a = r / earth_r, b = a / std::max(std::cos(phi), 0.05);
    const std::uint32_t north = tile_row(phi + a), south = tile_row(phi - a);
    const std::uint32_t west = clamp_index(std::floor(lon_fraction(lambda - b) * z14));
    const std::uint32_t east = clamp_index(std::floor(lon_fraction(lambda + b) * z14));
    std::vector<std::array<std::uint32_t, 2>> tiles;
    for (std::uint32_t x = west;; x = (x + 1) % z14) {
        for (std::uint32_t y = north; y <= south; ++y) tiles.push_back({x, y});
        if (x == east || tiles.size() >= 401) break;
    }
    return tiles;
}

LayoutContext layout_context(const AirportDb& db, std::uint32_t index) {
    const Airport& a = db.airports.at(index);
    static constexpr float widths[3] = {10.0f, 18.0f, 23.0f};
    return LayoutContext{db, index, a, layout_frame(a.lat, a.lon), area_radius(a),
                         widths[static_cast<int>(a.size)]};
}

std::optional<std::vector<std::array<float, 2>>> clip_ring_to_tile(std::span<const std::array<float, 2>> ring,
                                                                    float extent) {
    std::vector<std::array<float, 2>> cur(ring.begin(), ring.end());
    // Keep the side where sign * (coordinate - edge) >= 0.
    const struct { int axis; float edge; float sign; } planes[4] = {
        {0, 0.0f, 1.0f}, {0, extent, -1.0f}, {1, 0.0f, 1.0f}, {1, extent, -1.0f}};
    for (const auto& pl : planes) {
        if (cur.size() < 3) return std::nullopt;
        std::vector<std::array<float, 2>> out;
        out.reserve(cur.size() + 4);
        for (std::size_t i = 0; i < cur.size(); ++i) {
            const auto& p = cur[i];
            const auto& q = cur[(i + 1) % cur.size()];
            float dp = pl.sign * (p[pl.axis] - pl.edge), dq = pl.sign * (q[pl.axis] - pl.edge);
            bool pin = dp >= 0, qin = dq >= 0;
            if (pin) out.push_back(p);
            if (pin != qin) {
                float t = dp / (dp - dq);
                std::array<float, 2> m{p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t};
                m[pl.axis] = pl.edge;
                out.push_back(m);
            }
        }
        cur = std::move(out);
    }
    if (cur.size() < 3) return std::nullopt;
    return cur;
}

void classify_tile(const LayoutContext& c, const sources::TileFeatures& f, std::uint32_t tx, std::uint32_t ty,
                   LayoutWork& w) {
    const float E = f.extent;
    const float limit = static_cast<float>(c.area_r + 600.0), building_limit = static_cast<float>(c.area_r + 800.0);
    auto local = [&](float px, float py) { return tile_point_to_local(c.frame, px, py, E, tx, ty, 14); };

    std::size_t refused = 0, largest = 0;
    auto too_big = [&](std::size_t n) {
        if (n <= max_feature_points) return false;
        ++refused;
        largest = std::max(largest, n);
        return true;
    };
    for (const auto& line : f.aeroway_lines) {
        if (too_big(line.points.size())) continue;
        for (const auto& piece : roads::clip_polyline(line.points, E)) {
            std::vector<LocalPoint> pts;
            pts.reserve(piece.size());
            for (const auto& p : piece) pts.push_back(local(p.x, p.y));
            if (pts.size() < 2 || !(path_length(pts) >= 2.0f)) continue;
            LocalPoint mid = (pts.front() + pts.back()) * 0.5f;
            if (!(len(mid) <= limit) || !belongs(c, mid)) continue;
            if (line.runway) w.runway_lines.push_back(RunwayLine{std::move(pts), line.ref});
            else w.taxiways.push_back(TaxiwayLine{std::move(pts), c.taxi_width});
        }
    }

    for (const auto& area : f.aeroway_areas) {
        std::size_t points = 0;
        for (const auto& ring : area.rings) points += ring.size();
        if (too_big(points)) continue;
        std::vector<std::vector<LocalPoint>> rings;
        for (const auto& ring : area.rings) {
            std::vector<std::array<float, 2>> in;
            in.reserve(ring.size());
            for (const auto& p : ring) in.push_back({p.x, p.y});
            auto clipped = clip_ring_to_tile(in, E);
            if (!clipped) continue;
            std::vector<LocalPoint> pts;
            pts.reserve(clipped->size());
            for (const auto& p : *clipped) pts.push_back(local(p[0], p[1]));
            rings.push_back(std::move(pts));
        }
        if (rings.empty()) continue;
        LocalPoint centre{};
        for (const auto& p : rings[0]) centre = centre + p;
        centre = centre * (1.0f / static_cast<float>(rings[0].size()));
        if (!(len(centre) <= limit) || !belongs(c, centre)) continue;
        if (area.kind == 4) {
            float far = 0;
            for (const auto& p : rings[0]) far = std::max(far, len(p - centre));
            bool near_kept = std::any_of(w.helipads.begin(), w.helipads.end(),
                                         [&](const Helipad& h) { return len(h.position - centre) < 10.0f; });
            if (far > 4.0f && far < 40.0f && !near_kept) w.helipads.push_back(Helipad{centre, far});
        } else if (area.kind == 1 || area.kind == 3) {
            w.paved_areas.push_back(PavedArea{std::move(rings)});
        }
    }

    if (refused > 0)
        log::get("verozeraz::airports")
            ->warn("airport {}: {} aeroway features of tile 14/{}/{} left out (up to {} points, at most {} taken)",
                   c.airport.ident, refused, tx, ty, largest, max_feature_points);

    for (const auto& b : f.buildings) {
        if (b.render_min_height > 2.0f || b.rings.empty()) continue;
        BuildingOutline o;
        for (const auto& p : b.rings[0])
            if (p.x > -64 && p.y > -64 && p.x < E + 64 && p.y < E + 64) o.points.push_back(local(p.x, p.y));
        if (o.points.size() < 3 || !(len(o.points[0]) <= building_limit)) continue;
        o.min_x = o.max_x = o.points[0].x;
        o.min_y = o.max_y = o.points[0].y;
        for (const auto& p : o.points) {
            o.min_x = std::min(o.min_x, p.x);
            o.max_x = std::max(o.max_x, p.x);
            o.min_y = std::min(o.min_y, p.y);
            o.max_y = std::max(o.max_y, p.y);
        }
        w.buildings.push_back(std::move(o));
    }

    for (const auto& g : f.gates) {
        if (!(g.point.x >= 0 && g.point.y >= 0 && g.point.x < E && g.point.y < E)) continue;
        LocalPoint p = local(g.point.x, g.point.y);
        if (!(len(p) <= limit) || !belongs(c, p)) continue;
        if (std::any_of(w.gates.begin(), w.gates.end(), [&](const Gate& k) { return len(k.position - p) < 6.0f; }))
            continue;
        w.gates.push_back(Gate{p, g.ref});
    }
}

void build_height_grid(const LayoutContext& c, AirportLayout& l, const ElevationSource& elevation) {
    constexpr float big = std::numeric_limits<float>::max();
    float min_x = big, min_y = big, max_x = -big, max_y = -big;
    auto widen = [&](LocalPoint p, float m) {
        min_x = std::min(min_x, p.x - m);
        min_y = std::min(min_y, p.y - m);
        max_x = std::max(max_x, p.x + m);
        max_y = std::max(max_y, p.y + m);
    };
    for (const auto& r : l.runways) {
        widen(r.end_a, 1100);
        widen(r.end_b, 1100);
    }
    for (const auto& t : l.taxiways)
        for (const auto& p : t.points) widen(p, 80);
    for (const auto& a : l.paved_areas)
        for (const auto& p : a.rings[0]) widen(p, 80);
    if (max_x < min_x) min_x = min_y = -300, max_x = max_y = 300;

    const float w = max_x - min_x, h = max_y - min_y;
    const float s = std::max(w, h) > 6000.0f ? 12.0f : 8.0f;
    l.cell_size = s;
    l.grid_cols = static_cast<std::uint64_t>(std::ceil(w / s)) + 2;
    l.grid_rows = static_cast<std::uint64_t>(std::ceil(h / s)) + 2;
    l.grid_origin = {min_x, min_y};
    l.heights.assign(l.grid_cols * l.grid_rows, c.airport.elevation_m);

    std::unordered_map<std::uint32_t, std::shared_ptr<const sources::ElevationGrid>> tiles;
    std::uint32_t last_key = UINT32_MAX;
    const sources::ElevationGrid* last = nullptr;
    for (std::uint64_t j = 0; j < l.grid_rows; ++j)
        for (std::uint64_t i = 0; i < l.grid_cols; ++i) {
            float x = min_x + static_cast<float>(i) * s, y = min_y + static_cast<float>(j) * s;
            V3 q = c.frame.origin + c.frame.east * static_cast<double>(x) + c.frame.north * static_cast<double>(y);
            double lat = std::asin(std::clamp(q.z / length(q), -1.0, 1.0)), lon = std::atan2(q.y, q.x);
            double fx = lon_fraction(lon) * z14;
            double lat_c = std::clamp(lat, -1.4844, 1.4844);
            double fy = (1 - std::asinh(std::tan(lat_c)) / pi) / 2 * z14;
            std::uint32_t tx = clamp_index(std::floor(fx)), ty = clamp_index(std::floor(fy));
            std::uint32_t key = tx << 14 | ty;
            if (key != last_key) {
                auto it = tiles.find(key);
                if (it == tiles.end()) it = tiles.emplace(key, elevation ? elevation(tx, ty) : nullptr).first;
                last_key = key;
                last = it->second.get();
            }
            if (last) l.heights[j * l.grid_cols + i] = sources::sample_elevation(*last, fx - tx, fy - ty);
        }

    if (l.runways.empty()) {
        l.ref_height = layout_height_at(l, 0, 0);
    } else {
        float sum = 0;
        for (const auto& r : l.runways) {
            LocalPoint m = (r.end_a + r.end_b) * 0.5f;
            sum += layout_height_at(l, m.x, m.y);
        }
        l.ref_height = sum / static_cast<float>(l.runways.size());
    }
    l.anchor = l.origin * ((earth_r + l.ref_height) / length(l.origin));
    l.radius = std::max(len({min_x, min_y}), len({max_x, max_y}));
}

AirportLayout finish_layout(const LayoutContext& c, LayoutWork w, const ElevationSource& elevation) {
    AirportLayout l;
    l.airport = c.index;
    l.origin = c.frame.origin;
    l.east = c.frame.east;
    l.north = c.frame.north;
    l.up = c.frame.up;
    l.runways = reconstruct_runways(c, std::move(w.runway_lines));
    l.taxiways = std::move(w.taxiways);
    l.paved_areas = std::move(w.paved_areas);
    l.gates = std::move(w.gates);
    l.helipads = std::move(w.helipads);
    build_height_grid(c, l, elevation);
    l.taxi_graph = build_taxi_graph(l.taxiways, l.runways);
    l.hold_lines = place_hold_lines(l.taxi_graph, l.runways, c.taxi_width);
    l.stands = find_stands(c.airport, l, w.buildings);
    return l;
}

std::expected<AirportLayout, std::string> build_layout(sources::Sources& s, std::uint32_t index) {
    const AirportDb& db = airports::db();
    LayoutContext c = layout_context(db, index);
    auto fail = [&] { return std::unexpected(fmt::format("no map tiles for {}", c.airport.ident)); };
    auto tiles = layout_tile_list(c.airport.lat, c.airport.lon, c.area_r);
    if (tiles.empty()) return fail();
    LayoutWork w;
    std::size_t loaded = 0;
    for (auto [x, y] : tiles) {
        auto f = sources::tile_features(s, TileId{14, x, y});
        if (!f) continue;
        ++loaded;
        classify_tile(c, **f, x, y, w);
    }
    if (loaded == 0) return fail();
    return finish_layout(c, std::move(w), [&s](std::uint32_t x, std::uint32_t y) {
        auto g = sources::elevation_tile(s, TileId{14, x, y});
        return g ? *g : nullptr;
    });
}

std::expected<std::shared_ptr<const AirportLayout>, std::string> layout_cached_with(
    sources::Sources& s, std::uint32_t index, const std::function<std::expected<AirportLayout, std::string>()>& build) {
    {
        std::lock_guard lock(s.airport_layouts_mutex);
        auto it = s.airport_layouts.find(index);
        if (it != s.airport_layouts.end()) return it->second;
    }
    auto built = build();
    if (!built) return std::unexpected(std::move(built.error()));
    auto shared = std::make_shared<const AirportLayout>(std::move(*built));
    std::lock_guard lock(s.airport_layouts_mutex);
    if (s.airport_layouts.size() > cache_limit) s.airport_layouts.clear();
    s.airport_layouts[index] = shared;
    return shared;
}

std::expected<std::shared_ptr<const AirportLayout>, std::string> layout_cached(sources::Sources& s,
                                                                                std::uint32_t index) {
    return layout_cached_with(s, index, [&] { return build_layout(s, index); });
}

}  // namespace vz::airports
