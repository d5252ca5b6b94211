#pragma once
// The start-screen title: the font found at set-up and the coverage mask drawn with it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::render::logo {

// The bytes of the first candidate font that is a .ttf or .otf and can be read whole:
// fc-match's "sans:weight=bold" answer, then the fixed paths.
std::optional<std::string> find_title_font();
// Candidate paths in order (the fc-match answer first when it exists and is valid UTF-8).
std::vector<std::string> font_candidates();

// Whether the bytes start as a font we can use: TrueType 0x00010000, "OTTO", "true", or a
// collection "ttcf" that declares at least one face.
bool font_parses(std::string_view bytes);

// Draws UTF-8 text into a width x height mask (row 0 at the top), centred horizontally, the
// capitals `cap_px` high with their top at `top_px`; each byte keeps the larger coverage.
// Does nothing when the font does not parse.
void draw_logo_text(std::string_view font, std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                    std::string_view text, float cap_px, float top_px);

// The whole title mask for a window size and scale factor.
std::vector<std::uint8_t> title_mask(const std::optional<std::string>& font, std::uint32_t width,
                                     std::uint32_t height, float scale);

// The box a mask's ink covers (pixels: left and top inclusive, right and bottom exclusive); none
// for a mask with no ink.
struct InkBox {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<InkBox> ink_box(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height);

}  // namespace vz::render::logo
