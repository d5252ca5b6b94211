#include "scenery/elevation.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "scenery/body_check.h"
#include "scenery/sources.h"

namespace vz::sources {

namespace {
auto logger() { return log::get("verozeraz::sources"); }

std::string elevation_path(TileId t) { return fmt::format("elev/{}/{}/{}.png", t.z, t.x, t.y); }
}  // namespace

bool elevation_absent(const Sources& s, TileId t) { return s.client && s.client->is_missing(elevation_path(t)); }

std::string terrarium_url(std::string_view base, TileId t) {
    return fmt::format("{}/elevation-tiles-prod/terrarium/{}/{}/{}.png", base, t.z, t.x, t.y);
}

std::optional<TileId> neighbour(TileId t, int dx, int dy) {
    const std::int64_t n = std::int64_t{1} << t.z;
    std::int64_t y = static_cast<std::int64_t>(t.y) + dy;
    if (y < 0 || y >= n) return std::nullopt;
    std::int64_t x = (static_cast<std::int64_t>(t.x) + dx) % n;
    if (x < 0) x += n;
    return TileId{t.z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

namespace {
// The tile's own bordered grid when it is cached and its tile proper is as decoded.
std::shared_ptr<const ElevationGrid> decoded_inside_grid(Sources& s, TileId t) {
    auto grid = s.elevation_grids.get(t);
    if (!grid || !*grid || (*grid)->levelled) return nullptr;
    return std::move(*grid);
}
}  // namespace

std::expected<std::shared_ptr<const ElevationGrid>, std::string> fetch_elevation(Sources& s, TileId t) {
    if (auto hit = s.terrarium_tiles.get(t)) return std::move(*hit);
    if (auto grid = decoded_inside_grid(s, t)) return grid;
    std::string rel = elevation_path(t);
    // A tile that failed or did not decode fails again at once until its wait is over.
    FetchTurn turn(s.elevation_failures, t, retry::now(s.clock));
    if (turn.refused()) return std::unexpected(*turn.refused());
    // The turn before this one may have brought it.
    if (auto hit = s.terrarium_tiles.get(t)) return std::move(*hit);
    if (auto grid = decoded_inside_grid(s, t)) return grid;
    std::expected<ElevationGrid, std::string> grid = std::unexpected(std::string("no body"));
    auto body = net::download_cached(*s.client, rel, terrarium_url(s.elevation_base_url, t),
                                     decoded_into(grid, decode_terrarium));
    if (!body && body.error().detail != net::refused_body) {
        if (!s.client->offline && !s.client->is_missing(rel)) turn.failed(body.error().message);
        return std::unexpected(body.error().message);
    }
    if (!grid) {
        // Told once for a run of failures; a service that sent bad bytes may send good ones later.
        if (turn.failed(grid.error())) logger()->warn("elevation {}: {}", rel, grid.error());
        return std::unexpected(std::move(grid.error()));
    }
    turn.succeeded();
    auto shared = std::make_shared<const ElevationGrid>(std::move(*grid));
    s.terrarium_tiles.insert(t, shared);
    return shared;
}

ElevationGrid border_fill(const ElevationGrid& c, const std::shared_ptr<const ElevationGrid> (&slots)[9]) {
    const std::int64_t w = c.size;
    const std::int64_t e = w + 2;
    ElevationGrid g;
    g.size = c.size;
    g.border = 1;
    g.samples.resize(static_cast<std::size_t>(e * e));
    auto floor_div = [w](std::int64_t v) { return v < 0 ? -1 : v / w; };
    auto at = [](const ElevationGrid& g, std::int64_t x, std::int64_t y) {
        return g.row(static_cast<std::uint32_t>(y))[x];
    };
    for (std::int64_t r = 0; r < e; ++r) {
        std::int64_t sy = r - 1, ty = floor_div(sy), ly = sy - ty * w;
        for (std::int64_t col = 0; col < e; ++col) {
            std::int64_t sx = col - 1, tx = floor_div(sx), lx = sx - tx * w;
            float v;
            if (tx == 0 && ty == 0) {
                v = at(c, lx, ly);
            } else if (auto& nb = slots[(ty + 1) * 3 + (tx + 1)]) {
                v = at(*nb, lx, ly);
            } else {
                std::int64_t cx = std::clamp<std::int64_t>(sx, 0, w - 1), cy = std::clamp<std::int64_t>(sy, 0, w - 1);
                v = at(c, cx, cy);
            }
            g.samples[static_cast<std::size_t>(r * e + col)] = v;
        }
    }
    return g;
}

std::expected<std::shared_ptr<const ElevationGrid>, std::string> elevation_tile(Sources& s, TileId t) {
    if (auto hit = s.elevation_grids.get(t)) return std::move(*hit);
    auto centre = fetch_elevation(s, t);
    if (!centre) return std::unexpected(std::move(centre.error()));
    const ElevationGrid& c = **centre;
    std::shared_ptr<const ElevationGrid> grid;
    if (t.z == tiles::building_zoom && airfield_check(s, t)) {
        grid = std::make_shared<const ElevationGrid>(level_airfields(s, t, c));
    } else {
        std::shared_ptr<const ElevationGrid> slots[9];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                auto key = neighbour(t, dx, dy);
                if (!key) continue;
                auto nb = fetch_elevation(s, *key);
                // A missing or mismatched neighbour is no error: its edge repeats the centre's.
                if (nb && (*nb)->size == c.size && (*nb)->whole()) slots[(dy + 1) * 3 + (dx + 1)] = std::move(*nb);
            }
        grid = std::make_shared<const ElevationGrid>(border_fill(c, slots));
    }
    s.elevation_grids.insert(t, grid);
    // The grid's tile proper now answers for the decoded tile while the grid stays cached.
    if (!grid->levelled) s.terrarium_tiles.erase(t);
    return grid;
}

}  // namespace vz::sources
