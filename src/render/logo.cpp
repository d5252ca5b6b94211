/*
 * Finds a bold font and draws the two title lines into an 8-bit coverage mask. find_title_font
 * reads the first usable candidate, and title_mask passes its bytes to draw_logo_text once per
 * line. That function lays the glyphs out in font units, scales them so that a capital has the
 * wanted height, and lets FreeType send spans of coverage to put_spans. ink_box then measures what
 * a mask holds.
 */
#include "render/logo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "core/files.h"
#include "core/utf8.h"

namespace vz::render::logo {

namespace {

std::string trim(std::string s) {
    auto ws = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!s.empty() && ws(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && ws(s[b])) ++b;
    return s.substr(b);
}

bool font_ext(const std::string& p) {
    auto dot = p.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e = p.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == "ttf" || e == "otf";
}

// Big-endian, as font headers are stored. The caller must make sure that four bytes exist from
// `at` on.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Decodes UTF-8 to code points (bad bytes become U+FFFD).
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length, and 0 marks a byte that cannot start a
        // character. For C3 A9, C3 >> 5 is 6, so n is 2 and the result is (3 << 6) | 0x29 = 0xE9.
        // A sequence cut off by the end of the text yields U+FFFD for its lead byte, and decoding
        // resumes one byte on.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Borrowed view of the caller's mask, handed to put_spans through FreeType's user pointer.
struct SpanTarget {
    std::uint8_t* mask;
    std::uint32_t width, height;
};

void put_spans(int y, int count, const FT_Span* spans, void* user) {
    auto* t = static_cast<SpanTarget*>(user);
    // Raster rows count upward from the mask's bottom edge.
    long row = static_cast<long>(t->height) - 1 - y;
    if (row < 0 || row >= static_cast<long>(t->height)) return;
    for (int i = 0; i < count; ++i) {
        // Clamping both ends keeps the write inside the row even when a span begins left of the
        // mask or runs past its right edge.
        long x0 = std::max<long>(spans[i].x, 0);
        long x1 = std::min<long>(static_cast<long>(spans[i].x) + spans[i].len, t->width);
        for (long x = x0; x < x1; ++x) {
            std::uint8_t& m = t->mask[static_cast<std::size_t>(row) * t->width + static_cast<std::size_t>(x)];
            // Taking the larger value stops a faint edge of one glyph from wiping out a neighbour
            // it overlaps.
            m = std::max<std::uint8_t>(m, spans[i].coverage);
        }
    }
}

}  // namespace

std::vector<std::string> font_candidates() {
    std::vector<std::string> c;
    // When fc-match cannot be run or prints nothing, the list consists of the fixed paths. No path
    // is tested for existence here; find_title_font does that by reading.
    if (FILE* p = popen("fc-match -f '%{file}' 'sans:weight=bold' 2>/dev/null", "r")) {
        std::string out;
        char buf[512];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        if (utf8::valid(out)) {
            out = trim(out);
            if (!out.empty()) c.push_back(out);
        }
    }
    for (const char* f : {"/usr/share/fonts/google-noto/NotoSans-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf", "C:/Windows/Fonts/segoeuib.ttf"})
        c.emplace_back(f);
    return c;
}

std::optional<std::string> find_title_font() {
    for (const std::string& p : font_candidates()) {
        // fc-match may answer with a font of another type, such as a .ttc collection; it is passed
        // over for the next candidate.
        if (!font_ext(p)) continue;
        if (auto bytes = files::read_all(p)) return bytes;
    }
    return std::nullopt;
}

bool font_parses(std::string_view b) {
    // The collection test reads bytes 8 to 11, hence the minimum of 12. Only the signature is
    // looked at, so FreeType can still refuse the font later.
    if (b.size() < 12) return false;
    std::uint32_t tag = be32(b, 0);
    if (tag == 0x00010000u || b.substr(0, 4) == "OTTO" || b.substr(0, 4) == "true") return true;
    if (b.substr(0, 4) == "ttcf") return be32(b, 8) >= 1;
    return false;
}

void draw_logo_text(std::string_view font, std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                    std::string_view text, float cap_px, float top_px) {
    if (!font_parses(font) || width == 0 || height == 0 || mask.size() < std::size_t{width} * height) return;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    FT_Face face = nullptr;
    // FreeType does not copy the bytes, so `font` must stay alive until FT_Done_Face. Index 0
    // takes the first face of a collection.
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()), 0,
                           &face) != 0) {
        FT_Done_FreeType(lib);
        return;
    }
    // Without scaling or hinting, outlines, advances and kerning stay in font units, and the one
    // factor k converts them all to pixels.
    const FT_Int32 load = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    double cap = 0;
    if (FT_Load_Char(face, 'H', load) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        face->glyph->outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        cap = static_cast<double>(box.yMax - box.yMin);
    } else {
        // With no usable 'H' outline, the capital height is estimated from the font's line
        // extents; the floor of 1 below prevents a division by zero.
        cap = 0.7 * static_cast<double>(face->ascender - face->descender);
    }
    cap = std::max(cap, 1.0);
    const double k = cap_px / cap;
    const double spacing = 0.32 * cap_px;

    auto cps = decode(text);
    std::vector<FT_UInt> glyphs;
    std::vector<double> pens;
    double pen = 0;
    // First pass: pen positions alone, because the text can be centred only once its full width is
    // known. Kerning moves the pen before the glyph's position is stored, and the advance plus
    // letter spacing moves it afterwards.
    for (std::size_t i = 0; i < cps.size(); ++i) {
        FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(cps[i]));
        if (i > 0 && FT_HAS_KERNING(face)) {
            FT_Vector kv{};
            if (FT_Get_Kerning(face, glyphs.back(), g, FT_KERNING_UNSCALED, &kv) == 0) pen += k * static_cast<double>(kv.x);
        }
        glyphs.push_back(g);
        pens.push_back(pen);
        double adv = 0;
        if (FT_Load_Glyph(face, g, load) == 0) adv = static_cast<double>(face->glyph->advance.x);
        pen += k * adv + spacing;
    }
    // The spacing added after the last glyph is taken off again, or the text would sit half a
    // spacing too far left.
    const double x0 = (static_cast<double>(width) - (pen - spacing)) / 2.0;
    const double baseline = top_px + cap_px;

    SpanTarget target{mask.data(), width, height};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Loading again is needed even for a repeated letter, since the loop below overwrites the
        // slot's points with raster positions.
        if (FT_Load_Glyph(face, glyphs[i], load) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
        FT_Outline& o = slot->outline;
        // Font units, y up -> 26.6 raster units whose rows count up from the mask's bottom.
        for (int p = 0; p < o.n_points; ++p) {
            double x = x0 + pens[i] + k * static_cast<double>(o.points[p].x);
            // With height 120, top_px 30 and cap_px 30 the baseline is 60, so a capital's top lies
            // at 120 - 60 + 30 = 90 from the bottom. Its highest pixel row is y = 89, which
            // put_spans stores in row 30.
            double y = static_cast<double>(height) - baseline + k * static_cast<double>(o.points[p].y);
            o.points[p].x = static_cast<FT_Pos>(std::lround(x * 64.0));
            o.points[p].y = static_cast<FT_Pos>(std::lround(y * 64.0));
        }
        FT_Raster_Params params{};
        // Direct mode calls put_spans instead of filling a bitmap, and the clip box, in whole
        // pixels, bounds what it is sent.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = put_spans;
        params.user = &target;
        params.clip_box = {0, 0, static_cast<FT_Pos>(width), static_cast<FT_Pos>(height)};
        FT_Outline_Render(lib, &o, &params);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

std::vector<std::uint8_t> title_mask(const std::optional<std::string>& font, std::uint32_t width,
                                     std::uint32_t height, float scale) {
    std::vector<std::uint8_t> mask(std::size_t{width} * height, 0);
    if (font && font_parses(*font)) {
        // At scale 1 the first line covers rows 30 to 60 and the second starts at 74. Without a
        // usable font the mask stays all zero.
        draw_logo_text(*font, mask, width, height, "QUORL FLIGHT", 30.0f * scale, 30.0f * scale);
        draw_logo_text(*font, mask, width, height, "ORBELIK VARSEK", 12.0f * scale, 74.0f * scale);
    }
    return mask;
}

std::optional<InkBox> ink_box(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height) {
    if (mask.size() < std::size_t{width} * height) return std::nullopt;
    // Starts inside out, so the first inked pixel sets all four sides: a lone pixel at (3, 5)
    // gives left 3, right 4, top 5, bottom 6. With no ink, right stays 0 and the test below
    // returns none.
    InkBox b{width, height, 0, 0};
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = mask.data() + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x)
            if (row[x] != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y + 1);
            }
    }
    if (b.right <= b.left) return std::nullopt;
    return b;
}

}  // namespace vz::render::logo
