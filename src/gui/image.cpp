/*
 * Converts between PNG bytes and 8-bit RGBA pixels through libspng, and hands out the icon linked
 * into the program. Each conversion makes its own codec context, so calls share no state, and a
 * libspng error code comes back as text in the std::expected. Decoding runs from chunk limits to
 * header, size check and pixels, in that order, so that the pixel buffer is allocated only once
 * the declared size has been accepted.
 */
#include "gui/image.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <spng.h>

// The array is declared without a bound, so its length has to come from the separate size symbol.
extern "C" const unsigned char vz_window_icon_png[];
extern "C" const unsigned long long vz_window_icon_png_size;

namespace vz::gui {

namespace {

// Frees the context on each way out of a function, the early error returns included.
struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Ancillary chunks of a hostile file must not make us allocate without bound.
constexpr std::size_t kChunkLimit = 16u << 20;
// The limit above bounds a single chunk, this one what libspng keeps of them all together.
constexpr std::size_t kChunkCacheLimit = 64u << 20;

}  // namespace

std::expected<std::pair<int, int>, std::string> png_size(std::span<const std::uint8_t> png) {
    if (png.empty()) return std::unexpected(std::string("PNG: no data"));
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return std::unexpected(std::string("PNG: out of memory"));
    if (int e = spng_set_png_buffer(ctx.get(), png.data(), png.size()); e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0)
        return std::unexpected(fmt::format("PNG header: {}", spng_strerror(e)));
    return std::pair{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

std::expected<Image, std::string> decode_png_rgba(std::span<const std::uint8_t> png, int max_side) {
    if (png.empty()) return std::unexpected(std::string("PNG: no data"));
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return std::unexpected(std::string("PNG: out of memory"));
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit);
    if (int e = spng_set_png_buffer(ctx.get(), png.data(), png.size()); e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));

    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0)
        return std::unexpected(fmt::format("PNG header: {}", spng_strerror(e)));
    // A max_side of zero or less counts as 1; without that, a negative value would turn into a
    // huge unsigned limit.
    const auto limit = static_cast<std::uint32_t>(std::max(max_side, 1));
    if (ihdr.width == 0 || ihdr.height == 0 || ihdr.width > limit || ihdr.height > limit)
        return std::unexpected(fmt::format("PNG: {} x {} pixels is beyond the {} x {} limit", ihdr.width,
                                           ihdr.height, limit, limit));

    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));
    // The first factor is widened before multiplying, so the product is not computed in 32 bits.
    // At the default limit, 16384 x 16384 x 4 is exactly 1 GiB.
    if (size != static_cast<std::size_t>(ihdr.width) * ihdr.height * 4)
        return std::unexpected(std::string("PNG: unexpected decoded size"));

    Image img;
    img.width = static_cast<int>(ihdr.width);
    img.height = static_cast<int>(ihdr.height);
    img.rgba.resize(size);
    // SPNG_DECODE_TRNS carries transparency given in a tRNS chunk into the alpha bytes; without it
    // such pixels would come out opaque.
    if (int e = spng_decode_image(ctx.get(), img.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));
    return img;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        return std::unexpected(fmt::format("PNG: cannot encode {} x {} pixels", image.width, image.height));
    // The pixel vector must match the dimensions exactly: 64 x 64 needs 16384 bytes, and one more
    // or less is refused before the encoder sees it.
    const std::size_t expect = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (image.rgba.size() != expect)
        return std::unexpected(
            fmt::format("PNG: {} bytes of pixels for {} x {} (want {})", image.rgba.size(), image.width, image.height, expect));

    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return std::unexpected(std::string("PNG: out of memory"));
    // Has to be set before encoding: it makes libspng write to a memory buffer of its own, which
    // is collected below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int e = spng_set_ihdr(ctx.get(), &ihdr); e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes. Finalizing writes
    // the closing chunk, and the buffer can't be fetched before that.
    if (int e = spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        e != 0)
        return std::unexpected(fmt::format("PNG: {}", spng_strerror(e)));

    std::size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
    if (buf == nullptr) return std::unexpected(fmt::format("PNG: {}", spng_strerror(err)));
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    std::vector<std::uint8_t> out(bytes, bytes + len);
    std::free(buf);  // spng hands over a malloc'd buffer
    return out;
}

// The span views static data, so it stays valid for the whole run and the caller frees nothing.
std::span<const std::uint8_t> window_icon_png() {
    return {vz_window_icon_png, static_cast<std::size_t>(vz_window_icon_png_size)};
}

}  // namespace vz::gui
