#pragma once
// The renderer's GLSL modules, held in the program, and how a module's text is put together:
// the shared library, one newline, then the (filled) pass text; or a pass text alone.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::render::shaders {

// The insertion point of a template (its first line).
inline constexpr std::string_view insert_marker = "//@insert";

std::string_view common();     // common.glsl: the shared library
std::string_view text(std::string_view file);  // "hash.glsl", "lut.glsl", "sky.glsl", ... ; empty if unknown

// library + "\n" + text, nothing between or after.
std::string with_library(std::string_view library, std::string_view text);
// The template with `insert` put at its insertion point (the template unchanged if it has none).
std::string fill(std::string_view tmpl, std::string_view insert);
// A compute module made once at start-up that stands without the library: its width SIDE,
// the shared hash, then the file's text.
std::string compute_text(std::string_view file, std::uint32_t side);
// The cockpit string table, then the lettering that reads it: what the aircraft module takes
// at its insertion point, before the screens that print with it.
std::string lettering_text();

struct Module {
    std::string_view label;
    std::string text;  // the complete module text
    bool library = true;
};
// The modules the renderer compiles, in set-up order.
std::vector<Module> modules();
// The complete text of the module with that label, or why there is none.
std::expected<std::string, std::string> module_text(std::string_view label);

enum class EntryKind : std::uint8_t {
    Color,     // fragment: vec4 entry(vec2 uv) -> colour attachment 0
    Depth,     // fragment: float entry() -> depth
    VertexFull,// vertex: void entry()
    Vertex,    // vertex: void entry() that reads vertex attributes
    Fragment,  // fragment: void entry() that writes its own outputs (or only discards)
    Compute,   // compute: void entry(); VZ_CS_<entry> is defined for its work-group size
};
// Whether the G-buffer's programs keep the near bound (common.glsl): on a software rasteriser,
// which shades a multisampled fragment before it tests its depth. Set before the programs are made.
void keep_near_bound(bool on);
// Whether a module's own text (past the library's) looks up the sun's shadows: its stages are
// built with the programs' switch set by the graphics setting's shadows.
bool takes_sun_shadows(std::string_view module_text);
// The text of one stage of a module: the GLSL version line and the stage's defines ahead of
// the module (line numbers kept), the programs' switch where the module takes the sun's
// shadows, and a main() that calls the entry point.
std::string stage_source(std::string_view module_text, std::string_view entry, EntryKind kind, std::uint32_t samples);
// The vertex stage of a full-screen triangle at `depth`: the draws that test a pass's pixel
// classes, each at its class's depth.
std::string full_screen_at_depth(float depth, std::uint32_t samples);

}  // namespace vz::render::shaders
