/*
 * Turns the bytes of a downloaded image into tightly packed RGBA pixels. decode_image picks the
 * decoder from the leading bytes; both decoders read the header, pass its size through check_size,
 * allocate the pixels and only then decode. Failures come back as text, prefixed with the format
 * where a library call failed.
 */
#include "scenery/image.h"

#include <fmt/format.h>
#include <spng.h>
#include <turbojpeg.h>

namespace vz::sources {

namespace {

std::expected<void, std::string> check_size(std::uint32_t w, std::uint32_t h) {
    // At the limit of 8192 by 8192 the pixels take 268,435,456 bytes, which bounds what a header
    // can make the decoders allocate.
    if (w == 0 || h == 0 || w > max_image_side || h > max_image_side)
        return std::unexpected(fmt::format("image size {}x{} refused", w, h));
    return {};
}

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return std::unexpected(std::string("png: no decoder"));
    struct Guard { spng_ctx* c; ~Guard() { spng_ctx_free(c); } } guard{ctx};
    // Chunks with a wrong checksum, critical or ancillary, are used instead of failing the image.
    spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx, &ihdr)) return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    if (auto ok = check_size(ihdr.width, ihdr.height); !ok) return std::unexpected(ok.error());
    std::size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size))
        return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    RgbaImage img{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
    // The flag applies a tRNS chunk, so transparency stored outside the pixels reaches the alpha
    // byte.
    if (int rc = spng_decode_image(ctx, img.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return std::unexpected(fmt::format("png: {}", spng_strerror(rc)));
    return img;
}

std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return std::unexpected(std::string("jpeg: no decoder"));
    struct Guard { tjhandle h; ~Guard() { tjDestroy(h); } } guard{tj};
    int w = 0, h = 0, sub = 0, cs = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, src, static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0)
        return std::unexpected(fmt::format("jpeg: {}", tjGetErrorStr2(tj)));
    // The sizes are signed here; they must be positive before the casts below.
    if (w <= 0 || h <= 0) return std::unexpected(std::string("jpeg: no size"));
    if (auto ok = check_size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)); !ok)
        return std::unexpected(ok.error());
    RgbaImage img{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // Pitch 0 means rows of w * 4 bytes without padding, matching the buffer; alpha is filled with
    // 255.
    if (tjDecompress2(tj, src, static_cast<unsigned long>(bytes.size()), img.pixels.data(), w, 0, h, TJPF_RGBA,
                      TJFLAG_ACCURATEDCT) != 0)
        return std::unexpected(fmt::format("jpeg: {}", tjGetErrorStr2(tj)));
    return img;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image(std::string_view b) {
    // Plain char may be signed, and 0x89 would then compare as -119. The index is unchecked, so
    // each test looks at the length first.
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() >= 8 && u(0) == 0x89 && b.substr(1, 3) == "PNG") return decode_png(b);
    if (b.size() >= 3 && u(0) == 0xFF && u(1) == 0xD8 && u(2) == 0xFF) return decode_jpeg(b);
    return std::unexpected(std::string("image format not recognised"));
}

}  // namespace vz::sources
