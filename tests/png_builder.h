/*
 * Builds a PNG in memory as a byte string. A single colour is first spread over all pixels; the
 * rows are then packed, deflated and wrapped in chunks that carry their length and checksum. A
 * claimed size reaches only the header, while the pixel data keep their real size, so a reader can
 * be given a file whose two parts disagree.
 */
#pragma once
// Small PNG files for the tests: RGBA8 pixels, optionally with a header that claims another size.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vz::test {

inline void png_be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// The length counts the data alone, but the checksum covers the type as well.
inline void png_chunk(std::string& png, const char* type, const std::string& data) {
    png_be32(png, static_cast<std::uint32_t>(data.size()));
    std::string td = std::string(type, 4) + data;
    png += td;
    png_be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()),
                                                   static_cast<uInt>(td.size()))));
}
// `rgba` holds w * h * 4 bytes; the header says claim_w x claim_h when given.
inline std::string encode_png(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba,
                              std::uint32_t claim_w = 0, std::uint32_t claim_h = 0) {
    std::string raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Each row starts with its filter type, 0 for none, so a 4 x 4 image packs to 4 * 17 = 68
        // bytes.
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<std::size_t>(y) * w * 4, w * 4);
    }
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    // compress has replaced the capacity in n with the size it used.
    z.resize(n);
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    png_be32(ihdr, claim_w ? claim_w : w);
    png_be32(ihdr, claim_h ? claim_h : h);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", "");
    return out;
}
// A PNG of one colour.
inline std::string png(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba, std::uint32_t claim_w = 0) {
    std::string px;
    for (std::uint32_t i = 0; i < w * h; ++i) px.append(reinterpret_cast<const char*>(rgba.data()), 4);
    return encode_png(w, h, std::span(reinterpret_cast<const std::uint8_t*>(px.data()), px.size()), claim_w);
}

}  // namespace vz::test
