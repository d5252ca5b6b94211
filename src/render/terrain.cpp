/*
 * Works out on the CPU how each terrain tile is to be drawn, then uploads and draws the tiles into
 * the G-buffer, the top-down masks and the sun cascades. `terrain_camera` places the camera in the
 * Mercator square, and `tile_uniform` turns that into the per-tile data the shaders read.
 * `upload_terrain_frame` must run before the draws: it picks each tile's grid step and writes its
 * uniform slot. The draw functions find both by position in the list, so they need the same lists
 * in the same order. The index lists, the block ranges and the error measure all rest on one
 * vertex layout and one way of splitting cells.
 */
#include "render/terrain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "render/scene.h"
#include "render/shaders.h"
#include "scenery/terrain_tile.h"
#include "core/geo.h"

namespace vz::render {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double mean_radius = geo::earth_radius;
constexpr double circumference = 40030228.88407185;
constexpr double pole_width = 800604.577681437;  // the circumference at the 0.02 floor
// Radians, about 85.05 degrees: the latitude where the Mercator square ends.
constexpr double lat_limit = 1.4844;
constexpr double tess_k = 0.06;
constexpr std::int64_t cover_half = 32;
constexpr std::int64_t z14 = 16384;
}  // namespace

// `fx` and `fy` run from 0 to 1 across the Mercator square, from longitude -180 degrees eastward
// and from the north edge southward. `d` is the signed height over the ground and `h` the same cut
// off at 0, so a camera under the ground still counts as near in `tess_block`.
TerrainCamera terrain_camera(V3 camera, double ground) {
    TerrainCamera c;
    double r = length(camera);
    double lat = r > 0 ? std::asin(std::clamp(camera.z / r, -1.0, 1.0)) : 0.0;
    double lon = std::atan2(camera.y, camera.x);
    c.d = r - mean_radius - ground;
    c.h = std::max(c.d, 0.0);
    double phi = std::clamp(lat, -lat_limit, lat_limit);
    c.fy = (1 - std::asinh(std::tan(phi)) / pi) / 2;
    // Longitude pi gives exactly 1, which wraps to 0, so that the tile column stays under 16384.
    c.fx = std::fmod((lon + pi) / (2 * pi), 1.0);
    if (c.fx < 0) c.fx += 1;
    auto tx = static_cast<std::int64_t>(std::floor(c.fx * z14));
    auto ty = static_cast<std::int64_t>(std::floor(c.fy * z14));
    tx = std::clamp<std::int64_t>(tx, 0, z14 - 1);
    c.cx = tx - cover_half;
    c.cy = ty > z14 - 1 ? z14 - 1 - cover_half : ty - cover_half;
    c.tx = static_cast<std::uint32_t>(tx);
    c.ty = static_cast<std::uint32_t>(std::clamp<std::int64_t>(ty, 0, z14 - 1));
    // `cx` and `cy` may be negative near the west and north edges, which `tile_uniform` needs as
    // it is. The packed copy is cut to 0..16383, so that each fits its 14 bits and the row does
    // not run into the column.
    auto px = static_cast<std::uint32_t>(std::clamp<std::int64_t>(c.cx, 0, z14 - 1));
    auto py = static_cast<std::uint32_t>(std::clamp<std::int64_t>(c.cy, 0, z14 - 1));
    c.packed = px | py << 14;
    return c;
}

double terrain_cell_size(std::uint8_t z, std::uint32_t y) {
    double n = std::ldexp(1.0, z);
    double v = (y + 0.5) / n;
    double w = pole_width;
    if (v > 1e-9 && v < 0.999999999) {
        // The inverse of the asinh(tan) step in `terrain_camera`.
        double phi = std::atan(std::sinh((1 - 2 * v) * pi));
        w = circumference * std::max(std::cos(phi), 0.02);
    }
    return w / n / terrain_cells;
}

// The rectangle of cells around the camera to be drawn as fine patches: first column, first row,
// width and height, or all zero when none is in reach. The reach is a fixed multiple of the cell
// size, 1.5 + 1 / 0.06 or about 18.2 cells, so larger tiles refine from farther off.
std::array<float, 4> tess_block(TileId id, const TerrainCamera& c) {
    double s = terrain_cell_size(id.z, id.y);
    double reach = 1.5 * s + s / tess_k;
    if (c.d >= reach) return {};
    // The reach is a sphere around the camera, and this is the radius of its cut with the ground,
    // in cells. With the camera on the ground at cell 32, t is 18.17 and the block runs from 13 to
    // 51. The early return above keeps the root's argument positive.
    double t = std::sqrt(reach * reach - c.h * c.h) / s;
    double n = std::ldexp(1.0, id.z);
    double ex = (n * c.fx - id.x) * terrain_cells, ey = (n * c.fy - id.y) * terrain_cells;
    auto bound = [](double v) { return std::clamp(v, 0.0, static_cast<double>(terrain_cells)); };
    double x0 = bound(std::floor(ex - t)), x1 = bound(std::ceil(ex + t));
    double y0 = bound(std::floor(ey - t)), y1 = bound(std::ceil(ey + t));
    // A tile the circle misses has both bounds pressed to the same edge, which leaves no width or
    // height.
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return {};
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
}

TileUniform tile_uniform(TileId id, V3 centre, V3 camera, const TerrainCamera& c) {
    TileUniform u;
    // The difference is taken before narrowing to float: both points are a planet's radius from
    // the origin, and floats of that size would lose the detail of a near tile.
    V3 o = centre - camera;
    u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z),
                static_cast<float>(terrain_cell_size(id.z, id.y))};
    // Zoom 14 tiles per tile of this zoom: 4 at zoom 12, 0.25 at zoom 16. It gives the tile's
    // corner in cells of the light cover, counted from the cover's own corner.
    double scale = id.z <= 14 ? std::ldexp(1.0, 14 - id.z) : std::ldexp(1.0, -(id.z - 14));
    // The packed corner travels as raw bits in a float slot. It has up to 28 bits, so a numeric
    // conversion would round it; the shader has to take the bits back unchanged.
    u.info = {static_cast<float>(id.z), static_cast<float>(scale * id.x - static_cast<double>(c.cx)),
              static_cast<float>(scale * id.y - static_cast<double>(c.cy)), std::bit_cast<float>(c.packed)};
    u.tess = tess_block(id, c);
    return u;
}

// One byte per zoom 14 tile around (tx, ty), which lands at row and column `cover_half`. Tiles
// outside the square are dropped, and of two on the same cell the later one counts.
std::vector<std::uint8_t> light_cover(std::span<const CoverTile> tiles, std::uint32_t tx, std::uint32_t ty) {
    constexpr int n = static_cast<int>(cover_side);
    tx = std::min<std::uint32_t>(tx, z14 - 1);
    ty = std::min<std::uint32_t>(ty, z14 - 1);
    std::vector<float> v(cover_bytes, 0.0f);
    for (const CoverTile& t : tiles) {
        std::int64_t col = static_cast<std::int64_t>(t.x) - tx + cover_half;
        std::int64_t row = static_cast<std::int64_t>(t.y) - ty + cover_half;
        if (col >= 0 && col < n && row >= 0 && row < n)
            v[static_cast<std::size_t>(row * n + col)] = std::clamp(t.fade, 0.0f, 1.0f);
    }
    // Soft erosion against the values as placed, so that built-up areas fade out at their edges.
    std::array<float, 81> limit{};
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            // The cap a dark neighbour sets by its distance: 0 at one cell, 0.5 at two, 1 from
            // three on. A full cell beside an empty one therefore goes to 0, and one two cells off
            // is held to 0.5, stored as 127.
            double r = std::sqrt(dx * dx + dy * dy);
            double t = std::clamp((r - 1) * 0.5, 0.0, 1.0);
            limit[static_cast<std::size_t>((dy + 4) * 9 + dx + 4)] = static_cast<float>(t * t * (3 - 2 * t));
        }
    std::vector<std::uint8_t> out(cover_bytes, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float e = v[static_cast<std::size_t>(y * n + x)];
            if (!(e > 0)) continue;
            float val = e;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    int qx = x + dx, qy = y + dy;
                    // Beyond the square counts as dark, so the cover fades out at its own rim too.
                    // The values come from `v` and not from `out`, otherwise the erosion would
                    // feed on itself in scan order.
                    float nb = qx >= 0 && qx < n && qy >= 0 && qy < n ? v[static_cast<std::size_t>(qy * n + qx)] : 0.0f;
                    if (nb < e) val = std::min(val, nb + limit[static_cast<std::size_t>((dy + 4) * 9 + dx + 4)]);
                }
            out[static_cast<std::size_t>(y * n + x)] =
                static_cast<std::uint8_t>(std::clamp(val * 255.0f, 0.0f, 255.0f));
        }
    return out;
}

// Triangles of a tile that uses every `step`-th vertex: the grid row by row, then the north,
// south, west and east skirts. `block_ranges` computes its offsets from exactly this order. The
// result is empty for a step that does not divide the tile's blocks into whole cells.
std::vector<std::uint16_t> tile_indices(std::uint32_t step) {
    std::vector<std::uint16_t> i;
    if (step == 0 || terrain_cells % (step * terrain_blocks) != 0) return i;
    const std::uint32_t cells = terrain_cells / step;
    i.reserve(terrain_tile_indices / (step * step) + 24 * cells);
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        i.push_back(static_cast<std::uint16_t>(a));
        i.push_back(static_cast<std::uint16_t>(b));
        i.push_back(static_cast<std::uint16_t>(c));
    };
    // Grid vertex (row, column) and the skirt vertex under edge vertex k, in coarse steps.
    const std::uint32_t s = step, w = terrain_side * step;
    for (std::uint32_t r = 0; r < cells; ++r)
        for (std::uint32_t c = 0; c < cells; ++c) {
            // With step 2, w is 130, so cell (1, 1) starts at vertex 132, which is row 2, column 2
            // of the 65-wide grid.
            std::uint32_t nw = w * r + s * c, sw = nw + w, ne = nw + s, se = nw + w + s;
            tri(nw, sw, ne);
            tri(ne, sw, se);
        }
    // Skirt vertices follow the 4225 grid vertices, 65 to an edge, at 4225, 4290, 4355 and 4420.
    // The corner order differs from edge to edge so that every skirt is counter-clockwise seen
    // from outside, as the grid is seen from above; another order would have culling drop the
    // wrong side.
    for (std::uint32_t j = 0; j < cells; ++j) {
        const std::uint32_t k = j * s;
        tri(k, k + s, 4225 + k);
        tri(k + s, 4225 + k + s, 4225 + k);
    }
    for (std::uint32_t j = 0; j < cells; ++j) {
        const std::uint32_t k = j * s;
        tri(4160 + k, 4290 + k, 4160 + k + s);
        tri(4160 + k + s, 4290 + k, 4290 + k + s);
    }
    for (std::uint32_t j = 0; j < cells; ++j) {
        const std::uint32_t k = j * s;
        tri(65 * k, 4355 + k, 65 * (k + s));
        tri(65 * (k + s), 4355 + k, 4355 + k + s);
    }
    for (std::uint32_t j = 0; j < cells; ++j) {
        const std::uint32_t k = j * s;
        tri(64 + 65 * k, 64 + 65 * (k + s), 4420 + k);
        tri(64 + 65 * (k + s), 4420 + k + s, 4420 + k);
    }
    return i;
}

// The largest distance between a vertex of the full grid and the surface the coarser grid puts in
// its place. Too few vertices, an unfit step or a position that is not finite give infinity, which
// `terrain_step` can never accept, so such a tile keeps its full grid.
float coarse_grid_error(std::span<const sources::TerrainVertex> vertices, std::uint32_t step) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (vertices.size() < terrain_side * terrain_side || step == 0 || terrain_cells % step != 0) return inf;
    auto at = [&](std::uint32_t r, std::uint32_t c) {
        const auto& p = vertices[r * terrain_side + c].pos;
        return V3{p[0], p[1], p[2]};
    };
    double worst = 0;
    for (std::uint32_t r = 0; r < terrain_side; ++r)
        for (std::uint32_t c = 0; c < terrain_side; ++c) {
            // The coarse cell the vertex lies in, and where in it (u across, v down).
            const std::uint32_t r0 = std::min(r / step * step, terrain_cells - step), c0 = std::min(c / step * step, terrain_cells - step);
            const double u = static_cast<double>(c - c0) / step, v = static_cast<double>(r - r0) / step;
            const V3 nw = at(r0, c0), ne = at(r0, c0 + step), sw = at(r0 + step, c0), se = at(r0 + step, c0 + step);
            // The cell's two triangles meet on its north-east to south-west diagonal.
            const V3 q = u + v <= 1 ? nw + (ne - nw) * u + (sw - nw) * v : se + (sw - se) * (1 - u) + (ne - se) * (1 - v);
            const double e = length(at(r, c) - q);
            if (!std::isfinite(e)) return inf;
            worst = std::max(worst, e);
        }
    return static_cast<float>(worst);
}

// Tries the coarse steps from the last to the first and takes the first whose error stays within
// the limit on screen. An error of 3 m seen with a focal length of 1000 pixels from 6000 m covers
// 0.5 pixel. The comparisons are negated so that a NaN distance or focal length falls back to the
// full grid.
std::uint32_t terrain_step(const TerrainDraw& d, float focal_px) {
    const float distance = d.nearest;
    if (!d.tile || !(focal_px > 0) || !(distance >= coarse_from_m)) return 1;
    for (std::size_t k = coarse_steps.size(); k-- > 0;)
        if (d.tile->coarse_error[k] * focal_px <= max_coarse_error_px * distance) return coarse_steps[k];
    return 1;
}

std::vector<std::uint16_t> patch_indices() {
    std::vector<std::uint16_t> i;
    i.reserve(tess_patch_indices);
    const std::uint32_t n = tess_patch_side;
    for (std::uint32_t b = 0; b + 1 < n; ++b)
        for (std::uint32_t a = 0; a + 1 < n; ++a) {
            std::uint32_t nw = n * b + a, sw = nw + n, ne = nw + 1, se = nw + n + 1;
            for (std::uint32_t v : {nw, sw, ne, ne, sw, se}) i.push_back(static_cast<std::uint16_t>(v));
        }
    return i;
}

// Corners 0 and 1 are the north pair, 2 and 3 the south pair, which gives the same diagonal and
// winding as `tile_indices`.
std::array<std::uint16_t, 6> cell_indices() { return {0, 2, 1, 1, 2, 3}; }

// --- GPU side ---

namespace {

gpu::Buffer index_buffer(std::string_view label, std::span<const std::uint16_t> idx) {
    return gpu::make_buffer(label, idx.size_bytes(),
                            std::span(reinterpret_cast<const std::uint8_t*>(idx.data()), idx.size_bytes()));
}

gpu::BindEntry tex_entry(std::uint32_t binding, GLuint object, GLuint sampler) {
    gpu::BindEntry e;
    e.binding = binding;
    e.object = object;
    e.sampler = sampler;
    return e;
}

// `first` counts indices, while the draw call wants a byte offset into the element buffer, hence
// the multiplication.
void draw_u16(GLuint vao, GLuint index_buffer, std::uint32_t first, std::uint32_t count, std::uint32_t instances) {
    glVertexArrayElementBuffer(vao, index_buffer);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint16_t)),
                            static_cast<GLsizei>(instances));
    gpu::pace_draws(std::uint64_t{count} / 3 * instances);
}

// Whether a tile is drawn as cells and patches instead of its plain grid. The cell draw spans the
// whole tile, so a tile with a missing quadrant cannot use it. The upload and both loops of
// `draw_terrain` ask here and so agree on each tile.
bool has_block(const TerrainPass& t, const TerrainDraw& d) {
    return !t.lite && d.quadrants == all_quadrants && d.u.tess[2] >= 1 && d.u.tess[3] >= 1;
}

// Spreads 4 quadrant bits over a 4 x 4 mask of blocks, where bit by * 4 + bx is one block. 0x33 is
// the north-west 2 x 2 group; quadrant 3 shifts it by 10 to 0xCC00, the south-east one.
std::uint16_t quadrant_blocks(std::uint8_t quadrants) {
    std::uint16_t m = 0;
    for (std::uint32_t q = 0; q < 4; ++q)
        if (quadrants >> q & 1u) m |= static_cast<std::uint16_t>(0x33u << ((q & 1u) * 2 + (q >> 1) * 8));
    return m;
}

}  // namespace

std::uint16_t gbuffer_blocks(const TerrainDraw& d) { return quadrant_blocks(d.quadrants) & d.blocks; }

// Turns a block mask into runs of the index list from `tile_indices`. At step 1 a grid row has 384
// indices and a block 96 of them, so mask 0x33 gives 32 runs of 192 for rows 0 to 31, then skirt
// runs for the north and west edges.
BlockRanges block_ranges(std::uint16_t blocks, bool all_skirts, std::uint32_t step) {
    BlockRanges out;
    if (step == 0 || terrain_cells % (step * terrain_blocks) != 0) return out;
    const std::uint32_t cells = terrain_cells / step, row = cells * 6, block = row / terrain_blocks;
    const std::uint32_t block_rows = cells / terrain_blocks, grid = cells * row;
    constexpr std::uint32_t nb = terrain_blocks;
    auto add = [&](std::uint32_t first, std::uint32_t count) {
        // A run that starts where the last one ended is joined to it, so a full mask collapses
        // into a single run. `BlockRanges::most` has to hold the worst case: two separate runs in
        // each of 64 rows, and up to two more for each skirt.
        if (out.n > 0 && out.first[out.n - 1] + out.count[out.n - 1] == first) {
            out.count[out.n - 1] += count;
            return;
        }
        out.first[out.n] = first;
        out.count[out.n++] = count;
    };
    auto has = [&](std::uint32_t bx, std::uint32_t by) { return (blocks >> (by * nb + bx) & 1u) != 0; };
    for (std::uint32_t r = 0; r < cells; ++r)
        for (std::uint32_t b = 0; b < nb; ++b)
            if (has(b, r / block_rows)) add(r * row + b * block, block);
    // North, south, west and east edges, each a stretch of 6 indices per cell along it.
    const std::uint32_t edge = row, stretch = edge / nb;
    // The four skirts lie one after another in the list, so one run takes them all.
    if (all_skirts) {
        add(grid, 4 * edge);
        return out;
    }
    for (std::uint32_t k = 0; k < nb; ++k)
        if (has(k, 0)) add(grid + k * stretch, stretch);
    for (std::uint32_t k = 0; k < nb; ++k)
        if (has(k, nb - 1)) add(grid + edge + k * stretch, stretch);
    for (std::uint32_t k = 0; k < nb; ++k)
        if (has(0, k)) add(grid + 2 * edge + k * stretch, stretch);
    for (std::uint32_t k = 0; k < nb; ++k)
        if (has(nb - 1, k)) add(grid + 3 * edge + k * stretch, stretch);
    return out;
}

namespace {

void draw_blocks(GLuint vao, GLuint index_buffer, std::uint16_t blocks, bool all_skirts, std::uint32_t step = 1) {
    const BlockRanges r = block_ranges(blocks, all_skirts, step);
    if (r.n == 0) return;
    std::array<GLsizei, BlockRanges::most> counts{};
    std::array<const void*, BlockRanges::most> firsts{};
    for (std::size_t i = 0; i < r.n; ++i) {
        counts[i] = static_cast<GLsizei>(r.count[i]);
        firsts[i] = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r.first[i]) * sizeof(std::uint16_t));
    }
    glVertexArrayElementBuffer(vao, index_buffer);
    glBindVertexArray(vao);
    glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_SHORT, firsts.data(), static_cast<GLsizei>(r.n));
    std::uint64_t indices = 0;
    for (std::size_t i = 0; i < r.n; ++i) indices += r.count[i];
    gpu::pace_draws(indices / 3);
}

// One tile through the vertex-buffer pipeline in use: whole, in some blocks, or only its
// skirts when its grid is drawn as cells and patches. The G-buffer's `in_view` draw leaves out
// the skirts under blocks it does not draw; the masks and cascades keep all four.
void draw_plain(const TerrainPass& t, const TerrainDraw& d, bool skirts_only, bool in_view, std::uint32_t step = 1) {
    // The skirts-only case ignores both blocks and step. It draws from the full index list, which
    // fits because the upload gives step 1 to tiles drawn as cells and patches. A step above 1
    // other than 2 selects the list made for 4.
    const std::uint16_t blocks = in_view ? gbuffer_blocks(d) : quadrant_blocks(d.quadrants);
    if (skirts_only) draw_u16(t.layout.get(), t.tile_idx.id(), terrain_grid_indices,
                              terrain_tile_indices - terrain_grid_indices, 1);
    else if (step > 1) draw_blocks(t.layout.get(), t.coarse_idx[step == 2 ? 0 : 1].id(), blocks, !in_view, step);
    else if (blocks != all_blocks) draw_blocks(t.layout.get(), t.tile_idx.id(), blocks, !in_view);
    else draw_u16(t.layout.get(), t.tile_idx.id(), 0, terrain_tile_indices, 1);
}

// The steps cover the main draws of the last upload; an index past them gets the full grid.
std::uint32_t step_of(const TerrainPass& t, std::size_t i) { return i < t.steps.size() ? t.steps[i] : 1; }

// Group 1 of draw i: the tile's textures and storage, and its uniform slot; its vertex buffer.
void bind_tile(const TerrainPass& t, const TerrainDraw& d, std::size_t i) {
    // Slot i holds this tile's uniform because the upload wrote it there. A tile that is skipped
    // must therefore still use up its index.
    gpu::bind(d.tile->group);
    gpu::bind_uniform(1, 0, t.tiles.id(), i * tile_stride, sizeof(TileUniform));
    glVertexArrayVertexBuffer(t.layout.get(), 0, d.tile->vertices.id(), 0, sizeof(sources::TerrainVertex));
}

}  // namespace

// Uses the same ranges as the in-view draw, so the count includes the skirts under drawn blocks
// and no others.
std::uint32_t gbuffer_triangles(const TerrainDraw& d, std::uint32_t step) {
    const BlockRanges r = block_ranges(gbuffer_blocks(d), false, step);
    std::uint32_t indices = 0;
    for (std::size_t i = 0; i < r.n; ++i) indices += r.count[i];
    return indices / 3;
}

std::expected<void, std::string> make_terrain(TerrainPass& t, std::uint32_t samples, gpu::GLuint_t imagery_sampler,
                                              gpu::GLuint_t clamp_sampler, bool lite) {
    auto module_text = shaders::module_text("terrain");
    if (!module_text) return std::unexpected(module_text.error());
    std::string text = std::move(*module_text);
    // The #line directive restarts the numbering, so shader messages still point at lines of the
    // module text. The day variant is built from the text after this step and carries both defines
    // in a lite build.
    if (lite) text = "#define VZ_TERRAIN_LITE 1\n#line 1\n" + text;
    t.lite = lite;
    const std::string day = "#define VZ_PLAIN_DAY 1\n#line 1\n" + text;
    struct Spec {
        gpu::Pipeline* out;
        const char* label;
        const char* vs;
        const char* fs;
        const std::string* module = nullptr;
    };
    const Spec specs[] = {
        {&t.plain, "terrain", "vs", "fs"},
        {&t.plain_day, "terrain day", "vs", "fs", &day},
        {&t.cells, "terrain cells", "vs_cells", "fs"},
        {&t.tess, "terrain tess", "vs_tess", "fs"},
        {&t.shadow, "terrain shadow", "vs_shadow", ""},
        {&t.water_top, "water top", "vs_top", "fs_top"},
        {&t.shore_cover, "shore cover", "vs_top", "fs_cover"},
    };
    for (const Spec& s : specs) {
        auto prog = scene_program(s.label, s.module ? *s.module : text, s.vs, s.fs, samples);
        if (!prog) return std::unexpected(prog.error());
        gpu::Pipeline& p = *s.out;
        p.label = s.label;
        p.program = std::move(*prog);
        p.depth_write = true;
        if (s.out == &t.water_top || s.out == &t.shore_cover) {
            // One mask target, no depth: green (water height) or red (ground drawn) only.
            p.depth_write = false;
            p.depth = gpu::DepthTest::None;
        } else if (s.fs[0] == '\0') {
            // The cascades keep the smallest depth and the G-buffer below the greatest, so the two
            // run in opposite directions. The bias moves the stored depth off the surface to keep
            // it from shadowing itself.
            p.depth = gpu::DepthTest::LessEqual;
            p.bias_constant = 2;
            p.bias_slope = 2;
            p.color_writes = false;
            // The sun cascades take the faces turned from the sun alone. The ground is a height
            // field: a ray from the sun enters it through a face turned to the sun and, where it
            // comes out again to reach ground beyond (a ridge over a valley), through one turned
            // away, which then lies between the sun and all the ridge shades. What stands on or
            // over the ground lies before the ray's entry, so the faces turned to the sun shade
            // nothing but the ground just under them, which the bias keeps lit; without them
            // every lookup comes out as before, and the flat or sunlit ground, most of each map,
            // costs no fragments. (Back as this pass winds them: the faces toward the sky.)
            p.cull = gpu::Cull::Back;
        } else {
            p.depth = gpu::DepthTest::Greater;
        }
    }
    // Location, number of floats and byte offset, adding up to 40 bytes. They must follow the
    // layout of `sources::TerrainVertex`, whose size `bind_tile` uses as the stride.
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 1, 12}, {2, 3, 16}, {3, 1, 28}, {4, 2, 32}};
    t.layout = gpu::make_vertex_layout("TerrainVertex", attrs);
    // The cells and patches have no vertex attributes; the tile's vertices are bound as storage
    // for them instead.
    t.no_vertices = gpu::make_vertex_layout("no vertices", {});
    auto ti = tile_indices();
    auto t2 = tile_indices(2), t4 = tile_indices(4);
    auto pi_ = patch_indices();
    auto ci = cell_indices();
    t.tile_idx = index_buffer("tile idx", ti);
    t.coarse_idx[0] = index_buffer("tile idx 2", t2);
    t.coarse_idx[1] = index_buffer("tile idx 4", t4);
    t.tess_idx = index_buffer("tess idx", pi_);
    t.cell_idx = index_buffer("cell idx", ci);
    t.tiles = gpu::make_buffer("tiles", max_terrain_draws * tile_stride);
    t.cover = gpu::make_texture({"light cover", gpu::Dim::D2, gpu::Format::R8, cover_side, cover_side, 1, 1, 1});
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    // No lights show until the first cover is uploaded.
    glClearTexImage(t.cover.id(), 0, GL_RED, GL_UNSIGNED_BYTE, zero);
    t.s_imagery = imagery_sampler;
    t.s_clamp = clamp_sampler;
    t.staging.assign(max_terrain_draws * tile_stride, 0);
    return {};
}

// Builds all a tile needs for drawing, or returns an error naming the part that failed.
// `make_terrain` must have run, because the bind group takes the ids of its samplers and of the
// cover texture; a new cover texture would leave existing tiles bound to the old one.
std::expected<std::shared_ptr<const TerrainTileGpu>, std::string> make_terrain_tile(const TerrainPass& t,
                                                                                    const sources::TerrainTile& tile,
                                                                                    std::int32_t max_side) {
    // The index lists are fixed and shared by all tiles, so a shorter vertex list would be read
    // past its end.
    if (tile.vertices.size() != terrain_vertex_count)
        return std::unexpected(fmt::format("{} vertices, not {}", tile.vertices.size(), terrain_vertex_count));
    auto spans = [](const sources::MipChain& c) {
        std::vector<std::span<const std::uint8_t>> s;
        for (const auto& l : c) s.emplace_back(l);
        return s;
    };
    auto g = std::make_shared<TerrainTileGpu>();
    auto img = spans(tile.imagery), mask = spans(tile.mask), lights = spans(tile.lights);
    auto a = gpu::texture_with_data("imagery", tile.imagery_size, gpu::Format::Rgba8Srgb, img, max_side);
    if (!a) return std::unexpected("imagery: " + a.error());
    auto b = gpu::texture_with_data("mask", sources::mask_side, gpu::Format::Rgba8, mask, max_side);
    if (!b) return std::unexpected("mask: " + b.error());
    auto c = gpu::texture_with_data("lights", sources::mask_side, gpu::Format::R8, lights, max_side);
    if (!c) return std::unexpected("lights: " + c.error());
    g->imagery = std::move(*a);
    g->mask = std::move(*b);
    g->lights = std::move(*c);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(tile.vertices.data());
    // Measured once here, while the vertices are at hand, so that `terrain_step` only has to
    // compare numbers each frame.
    for (std::size_t k = 0; k < coarse_steps.size(); ++k) g->coarse_error[k] = coarse_grid_error(tile.vertices, coarse_steps[k]);
    g->vertices = gpu::make_buffer("terrain vertices", tile.vertices.size() * sizeof(sources::TerrainVertex),
                                   std::span(bytes, tile.vertices.size() * sizeof(sources::TerrainVertex)));
    // The same buffer serves as vertex input for the plain grid and as storage for the cells and
    // patches.
    gpu::BindEntry tv;
    tv.kind = gpu::BindEntry::Kind::Storage;
    tv.binding = 3;
    tv.object = g->vertices.id();
    g->group = gpu::BindGroup{"tile", 1,
                              {tex_entry(1, g->imagery.id(), t.s_imagery), tex_entry(2, g->mask.id(), t.s_clamp), tv,
                               tex_entry(4, g->lights.id(), t.s_clamp), tex_entry(5, t.cover.id(), 0)}};
    return std::shared_ptr<const TerrainTileGpu>(std::move(g));
}

// The main draws get their slots first and the far ones take what is left, up to
// `max_terrain_draws` in all. A cover of another size, such as an empty one, leaves the last cover
// in place.
void upload_terrain_frame(TerrainPass& t, std::span<const TerrainDraw> draws, std::span<const TerrainDraw> far,
                          std::span<const std::uint8_t> cover, float focal_px) {
    if (cover.size() == cover_bytes) {
        // The unpack state is global and may hold other values from earlier uploads. Rows here are
        // tightly packed single bytes, which the default alignment of 4 would misread for a width
        // that is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(t.cover.id(), 0, 0, 0, cover_side, cover_side, GL_RED, GL_UNSIGNED_BYTE, cover.data());
    }
    std::size_t main = std::min(draws.size(), max_terrain_draws);
    std::size_t n = main + std::min(far.size(), max_terrain_draws - main);
    t.steps.resize(main);
    // Patches are cut from the full grid, so a tile that has them keeps step 1 whatever its
    // distance.
    for (std::size_t i = 0; i < main; ++i) t.steps[i] = static_cast<std::uint8_t>(has_block(t, draws[i]) ? 1 : terrain_step(draws[i], focal_px));
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        TileUniform u = i < main ? draws[i].u : far[i - main].u;
        // A coarse grid's vertices lie step cells apart, and filter the waves for that.
        if (i < main) u.offset[3] *= static_cast<float>(t.steps[i]);
        std::memcpy(t.staging.data() + i * tile_stride, &u, sizeof(TileUniform));
    }
    (void)gpu::write_buffer(t.tiles, 0, std::span(t.staging.data(), (n - 1) * tile_stride + sizeof(TileUniform)));
}

// True when none of the tested effects is active, so that the shorter day shader can stand in for
// the full one. An effect that the day shader leaves out needs its test here, or it would vanish
// by day. `crater` is read with the indices of `scorch` and must be at least as long.
bool plain_day(const Globals& g) {
    // The tests of common.glsl and terrain.glsl, each written as the shader's own, negated.
    if (g.glow_n[3] > 0.0f && g.glow_c[3] > 0.0f) return false;
    if (g.nimbo[0][3] > 0.0f || g.stormfx[0] > 0.0f || g.stormfx[2] > 0.0f) return false;
    if (g.vol_u[3] > 0.0f) return false;
    if (g.light_pos[3] != 0.0f) return false;
    for (std::size_t i = 0; i < g.scorch.size(); ++i)
        if (g.scorch[i][3] > 0.0f || g.crater[i][3] > 0.0f) return false;
    return !(g.photo[2] > 0.5f);
}

// Tells whether the sun stands high enough over every point of a tile for its lights to be off. In
// doubt it answers false, which costs time but changes no picture.
bool lights_out(const Globals& g, const TerrainDraw& d) {
    // The ground's lights show where the sun's sine over the local horizon is under 0.1. A
    // point within distance D of the camera, both at least r from the planet's centre, has its
    // vertical at most 2 asin(D / 2r) from the camera's.
    const V3 planet{g.planet[0], g.planet[1], g.planet[2]}, sun{g.sun_dir[0], g.sun_dir[1], g.sun_dir[2]};
    const double rc = length(planet), sl = length(sun);
    if (!(rc > 0) || !(sl > 0) || !(g.planet[3] > 0)) return false;
    const double r = g.planet[3] - 12000.0;
    // The angle between the camera's vertical and the sun; `planet` points from the camera to the
    // planet's centre, hence the minus sign.
    const double a0 = std::acos(std::clamp(-dot(planet, sun) / (rc * sl), -1.0, 1.0));
    // A tile's own extent when its sphere is not given, and room for its mountains.
    const V3 o{d.u.offset[0], d.u.offset[1], d.u.offset[2]};
    // Half the diagonal of a square is 0.71 of its side, which 0.75 rounds up.
    const double span = std::max(static_cast<double>(d.radius), 0.75 * terrain_cells * d.u.offset[3]);
    const double reach = length(o) + span + 10000.0;
    if (!std::isfinite(reach)) return false;
    const double tilt = 2 * std::asin(std::min(reach / (2 * r), 1.0));
    // The worst point has its vertical tilted straight away from the sun. With a reach of 100 km
    // and r near 6359 km the tilt is 0.9 degrees, so a sun 30 degrees up gives cos 60.9 = 0.486
    // and passes. The cap at pi keeps the cosine falling, and 0.101 leaves a little room over the
    // shader's 0.1.
    return sl * std::cos(std::min(a0 + tilt, pi)) >= 0.101;
}

// Goes through the list twice: first the plain grids, with just the skirts for tiles that have a
// patch block, then the surfaces of those tiles. Without `day` the full shader is used throughout.
void draw_terrain(const TerrainPass& t, std::span<const TerrainDraw> draws, const Globals* day) {
    std::size_t n = std::min(draws.size(), max_terrain_draws);
    if (n == 0) return;
    const bool plain = day && plain_day(*day);
    const gpu::Pipeline* in_use = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const TerrainDraw& d = draws[i];
        if (!d.tile || (!has_block(t, d) && gbuffer_blocks(d) == 0)) continue;
        const gpu::Pipeline* p = plain && lights_out(*day, d) ? &t.plain_day : &t.plain;
        // The program is switched only when it changes from one tile to the next.
        if (p != in_use) gpu::use(*p);
        in_use = p;
        bind_tile(t, d, i);
        draw_plain(t, d, has_block(t, d), true, step_of(t, i));
    }
    // The tiles under the camera: their plain cells as quads, the block around the camera as patches.
    for (std::size_t i = 0; i < n; ++i) {
        const TerrainDraw& d = draws[i];
        if (!d.tile || !has_block(t, d)) continue;
        bind_tile(t, d, i);
        gpu::use(t.cells);
        draw_u16(t.no_vertices.get(), t.cell_idx.id(), 0, 6, terrain_cells * terrain_cells);
        gpu::use(t.tess);
        // The block's sides are whole numbers stored as floats, so the casts are exact; each cell
        // gets one instance of the patch.
        auto cells = static_cast<std::uint32_t>(d.u.tess[2]) * static_cast<std::uint32_t>(d.u.tess[3]);
        draw_u16(t.no_vertices.get(), t.tess_idx.id(), 0, tess_patch_indices, cells);
    }
    glBindVertexArray(0);
}

// Draws main and far tiles into one channel of a mask and returns how many were drawn. An empty
// `keep` lets every tile through. These draws use the full grid and all four skirts, with no step
// passed on.
std::size_t draw_terrain_top(const TerrainPass& t, std::span<const TerrainDraw> draws, std::span<const TerrainDraw> far,
                             TopMask which, const std::function<bool(const TerrainDraw&)>& keep) {
    std::size_t main = std::min(draws.size(), max_terrain_draws);
    std::size_t n = main + std::min(far.size(), max_terrain_draws - main);
    if (n == 0) return 0;
    gpu::use(which == TopMask::ShoreCover ? t.shore_cover : t.water_top);
    // The water's height fills the green of a mask that other passes share; the water's red is 0.
    const bool green = which == TopMask::WaterTop;
    glColorMaski(0, green ? GL_FALSE : GL_TRUE, green ? GL_TRUE : GL_FALSE, GL_FALSE, GL_FALSE);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TerrainDraw& d = i < main ? draws[i] : far[i - main];
        if (!d.tile || (keep && !keep(d))) continue;
        bind_tile(t, d, i);
        draw_plain(t, d, false, false);
        drawn += 1;
    }
    glBindVertexArray(0);
    // The colour mask is global state; left narrowed, it would cut channels from whatever is drawn
    // next.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return drawn;
}

// Tests a tile's bounding sphere against the sides of a cascade. The matrix is read column by
// column and must take camera-relative positions, as `offset` is one. With a scale of 0.001, a
// radius of 500 m and a centre at 1600 m, 1.6 exceeds 1 + 0.5 and the tile is out. Depth is not
// tested, so a tile far along the sun's direction still casts, and one without a radius is kept.
bool reaches_cascade(const TerrainDraw& d, const Mat4& m) {
    if (!(d.radius > 0)) return true;
    // Clip x and y of an orthographic matrix are linear in the position; a sphere of radius r
    // spans r times the length of the matrix row on each.
    for (int row = 0; row < 2; ++row) {
        double c = m[static_cast<std::size_t>(12 + row)], len = 0;
        for (int k = 0; k < 3; ++k) {
            double a = m[static_cast<std::size_t>(k * 4 + row)];
            c += a * d.u.offset[static_cast<std::size_t>(k)];
            len += a * a;
        }
        if (std::abs(c) > 1.0 + d.radius * std::sqrt(len)) return false;
    }
    return true;
}

// Uses the steps chosen for the main view, so that a coarse tile casts its shadow from the same
// grid that is seen. Tiles with a patch block cast from their full plain grid.
void draw_terrain_shadow(const TerrainPass& t, std::span<const TerrainDraw> draws, const Mat4& cascade) {
    std::size_t n = std::min(draws.size(), max_terrain_draws);
    if (n == 0) return;
    gpu::use(t.shadow);
    for (std::size_t i = 0; i < n; ++i) {
        const TerrainDraw& d = draws[i];
        if (!d.tile || !reaches_cascade(d, cascade)) continue;
        bind_tile(t, d, i);
        draw_plain(t, d, false, false, step_of(t, i));
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
