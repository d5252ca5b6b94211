/*
 * Turns a frame read back from the GPU into an image file. The pixels go one way: row_pitch gives
 * the size of the read-back rows, unpad_to_rgb packs them into RGB, encode picks an encoder by the
 * extension, and save hands the finished bytes to the file writer. The encoders rely on the size
 * check in encode, which stands before them. No state is kept between calls, and a failed encoding
 * comes back as an error text.
 */
#include "render/screenshot.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <spng.h>
#include <turbojpeg.h>

#include "core/files.h"

namespace vz::render::screenshot {

// 64 pixels of 4 bytes fill 256 bytes, so the width is rounded up to whole blocks of 64: a width
// of 100 gives 2 blocks, 512 bytes for 400 bytes of pixels.
std::uint32_t row_pitch(std::uint32_t width) { return (width + 63) / 64 * 256; }

std::vector<std::uint8_t> unpad_to_rgb(std::span<const std::uint8_t> padded, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t pitch) {
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        // `padded` must reach to the last pixel of the last row, as nothing here tests it. The
        // offsets are widened to size_t before they are multiplied, so a large image does not wrap
        // at 32 bits.
        const std::uint8_t* src = padded.data() + std::size_t{y} * pitch;
        std::uint8_t* dst = rgb.data() + std::size_t{y} * width * 3;
        for (std::uint32_t x = 0; x < width; ++x) {
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return rgb;
}

namespace {

std::expected<std::vector<std::uint8_t>, std::string> png(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                                          std::uint32_t h) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) return std::unexpected(std::string("out of memory"));
    // The encoder keeps its output in memory of its own, which spng_get_png_buffer hands over
    // below.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG says the pixels are laid out as the header describes, here 8-bit RGB.
    // Finalizing writes the closing chunk, without which the file would be incomplete.
    int err = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (err != 0) {
        spng_ctx_free(ctx);
        return std::unexpected(fmt::format("PNG encoding failed: {}", spng_strerror(err)));
    }
    std::size_t len = 0;
    void* buf = spng_get_png_buffer(ctx, &len, &err);
    // The buffer belongs to the caller once fetched, so it outlives the context and is released
    // with free.
    spng_ctx_free(ctx);
    if (buf == nullptr) return std::unexpected(fmt::format("PNG encoding failed: {}", spng_strerror(err)));
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    free(buf);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                                           std::uint32_t h) {
    tjhandle tj = tjInitCompress();
    if (tj == nullptr) return std::unexpected(std::string("JPEG encoder unavailable"));
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    // The pitch of 0 means tightly packed rows. With `buf` null the library allocates the output
    // itself, so tjFree must release it on both paths.
    int r = tjCompress2(tj, rgb.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &buf, &len, TJSAMP_420,
                        90, 0);
    // The text is copied before tjDestroy, since it lives in the handle.
    std::string err = r != 0 ? tjGetErrorStr2(tj) : "";
    tjDestroy(tj);
    if (r != 0) {
        tjFree(buf);
        return std::unexpected(fmt::format("JPEG encoding failed: {}", err));
    }
    std::vector<std::uint8_t> out(buf, buf + len);
    tjFree(buf);
    return out;
}

// Appends the low `n` bytes of `x`, lowest first: 54 in 4 bytes gives 54, 0, 0, 0. `n` may be at
// most 4, the width of `x`.
void le(std::vector<std::uint8_t>& v, std::uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

std::vector<std::uint8_t> bmp(std::span<const std::uint8_t> rgb, std::uint32_t w, std::uint32_t h) {
    // BMP rows are padded to 4 bytes: 5 pixels take 15 bytes and a stride of 16. Two such rows
    // after the 54 bytes of headers make a file of 86.
    std::uint32_t stride = (w * 3 + 3) / 4 * 4;
    std::uint32_t size = 54 + stride * h;
    std::vector<std::uint8_t> v;
    v.reserve(size);
    v.push_back('B');
    v.push_back('M');
    le(v, size, 4);
    le(v, 0, 4);
    le(v, 54, 4);
    le(v, 40, 4);
    le(v, w, 4);
    // A positive height declares the rows as stored from the bottom up, so it must agree with the
    // loop below.
    le(v, h, 4);
    le(v, 1, 2);
    le(v, 24, 2);
    le(v, 0, 4);
    le(v, stride * h, 4);
    le(v, 2835, 4);
    le(v, 2835, 4);
    le(v, 0, 4);
    le(v, 0, 4);
    for (std::uint32_t y = h; y-- > 0;) {  // bottom row first
        const std::uint8_t* row = rgb.data() + std::size_t{y} * w * 3;
        for (std::uint32_t x = 0; x < w; ++x) {
            // BMP keeps a pixel as blue, green, red.
            v.push_back(row[x * 3 + 2]);
            v.push_back(row[x * 3 + 1]);
            v.push_back(row[x * 3]);
        }
        for (std::uint32_t p = w * 3; p < stride; ++p) v.push_back(0);
    }
    return v;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                             std::uint32_t height) {
    if (rgb.size() != std::size_t{width} * height * 3 || width == 0 || height == 0)
        return std::unexpected(fmt::format("image of {} x {} with {} bytes", width, height, rgb.size()));
    std::string ext = path.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") return png(rgb, width, height);
    if (ext == ".jpg" || ext == ".jpeg") return jpeg(rgb, width, height);
    if (ext == ".bmp") return bmp(rgb, width, height);
    if (ext.empty()) return std::unexpected(fmt::format("{}: the image format could not be told from the path", path.string()));
    return std::unexpected(fmt::format("{}: no encoder for the image format \"{}\"", path.string(), ext.substr(1)));
}

std::expected<void, std::string> save(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                                      std::uint32_t width, std::uint32_t height) {
    // Encoding comes before the file is touched, so a bad size or extension leaves an existing
    // picture as it was.
    auto bytes = encode(path, rgb, width, height);
    if (!bytes) return std::unexpected(bytes.error());
    auto tmp = path;
    tmp += ".tmp";
    return files::write_replace(path, tmp,
                                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace vz::render::screenshot
