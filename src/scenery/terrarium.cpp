// The terrarium decode and the grid sample on their own, so that the fuzz target needs only
// the PNG decoder.
#include <algorithm>
#include <cmath>

#include <spng.h>

#include <fmt/format.h>

#include "scenery/elevation.h"

namespace vz::sources {

namespace {
// NaN goes to 0 like a coordinate below the grid.
double clamp_coord(double v, double hi) { return v > 0 ? std::min(v, hi) : 0.0; }
}  // namespace

std::expected<ElevationGrid, std::string> decode_terrarium(std::string_view png) {
    if (png.size() > max_terrarium_bytes)
        return std::unexpected(fmt::format("terrarium tile of {} bytes refused", png.size()));
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return std::unexpected(std::string("png: no decoder"));
    struct Guard { spng_ctx* c; ~Guard() { spng_ctx_free(c); } } guard{ctx};
    spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
    // Ancillary chunks are not needed; bound what the decoder may buffer for them.
    spng_set_chunk_limits(ctx, 1u << 20, 1u << 20);
    if (int rc = spng_set_png_buffer(ctx, png.data(), png.size()))
        return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx, &ihdr)) return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    // Only square tiles are read, so every sample index stays inside the grid.
    if (ihdr.width != ihdr.height || ihdr.width == 0 || ihdr.width > max_terrarium_side)
        return std::unexpected(fmt::format("terrarium tile of {}x{} refused", ihdr.width, ihdr.height));
    const std::uint32_t w = ihdr.width;
    ElevationGrid g;
    g.size = w;
    g.border = 0;
    g.samples.resize(static_cast<std::size_t>(w) * w);
    if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        // Rare for tiles: the whole image at once.
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * w * 4);
        if (int rc = spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0))
            return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
        for (std::size_t i = 0; i < g.samples.size(); ++i)
            g.samples[i] = terrarium_height(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
        return g;
    }
    // Row by row into the heights: no whole-image buffer besides the grid itself.
    if (int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE))
        return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (std::uint32_t j = 0; j < w; ++j) {
        int rc = spng_decode_row(ctx, row.data(), row.size());
        // The last row reports the end of the image.
        if (rc != 0 && !(rc == SPNG_EOI && j + 1 == w))
            return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
        float* out = g.samples.data() + static_cast<std::size_t>(j) * w;
        for (std::uint32_t i = 0; i < w; ++i) out[i] = terrarium_height(row[4 * i], row[4 * i + 1], row[4 * i + 2]);
    }
    return g;
}

float sample_elevation(const ElevationGrid& g, double fx, double fy) {
    const std::int64_t e = g.side();
    if (e <= 0 || g.samples.size() < static_cast<std::size_t>(e * e)) return 0.0f;
    const double hi = static_cast<double>(e - 1);
    double X = clamp_coord(g.border + g.size * fx - 0.5, hi);
    double Y = clamp_coord(g.border + g.size * fy - 0.5, hi);
    std::int64_t i = static_cast<std::int64_t>(std::floor(X)), j = static_cast<std::int64_t>(std::floor(Y));
    std::int64_t i1 = std::min(i + 1, e - 1), j1 = std::min(j + 1, e - 1);
    float ax = static_cast<float>(X - static_cast<double>(i)), ay = static_cast<float>(Y - static_cast<double>(j));
    auto v = [&](std::int64_t a, std::int64_t b) { return g.samples[static_cast<std::size_t>(b * e + a)]; };
    return (1 - ay) * (v(i, j) * (1 - ax) + v(i1, j) * ax) + ay * (v(i, j1) * (1 - ax) + v(i1, j1) * ax);
}

}  // namespace vz::sources
