// Our own glue between SDL2 windows, Dear ImGui and OpenGL 4.5: input in, draw lists out.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

struct ImGuiContext;
struct ImDrawData;
struct ImFont;
struct ImFontAtlas;

namespace vz::gui {

// A new GUI context, made current: no imgui.ini, SDL scancodes as key indices, the
// user-interface fonts installed, sizes scaled by pixels_per_point.
ImGuiContext* create_context(float pixels_per_point);

// The computer's own fonts for the GUI: a monospace, a sans-serif and a symbol face, each
// family's keys in the order its glyphs are tried.
struct FontSet {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> fonts;  // key, file bytes
    std::vector<std::string> proportional, monospace;
};
// The font matcher's answer for a pattern (its file path), none when it cannot run.
using FontMatcher = std::function<std::optional<std::string>(std::string_view pattern)>;
using FontReader = std::function<std::optional<std::vector<unsigned char>>(const std::string& path)>;
// Asks the matcher, then the fixed fallback files; a family without a font is logged.
FontSet find_system_fonts(const FontMatcher& matcher, const FontReader& read);
// Runs "fc-match -f %{file} PATTERN".
std::optional<std::string> run_font_matcher(std::string_view pattern);
std::optional<std::vector<unsigned char>> read_font_file(const std::string& path);

// Replaces the context's fonts: the embedded DejaVu Sans (default) and DejaVu Sans Mono, 16 px
// x scale, rasterised by FreeType, each followed by the computer's fonts for the glyphs they
// lack. A GL painter of the context must then call rebuild_fonts().
void install_fonts(ImGuiContext* ctx, float pixels_per_point);

// The monospace face of the context (the current one when null); the default font when the
// context has no second face.
ImFont* mono_font(ImGuiContext* ctx = nullptr);

// Feeds one window event to the context's input; true when the GUI consumed it.
bool process_event(ImGuiContext* ctx, const SDL_Event& event);

// A text field has the keyboard.
bool wants_keyboard(ImGuiContext* ctx);
void drop_keyboard_focus(ImGuiContext* ctx);

// Makes ctx current, sets display size, scale and time step from the window, and starts a frame.
// Without a window the display is `width` x `height` points at scale 1.
// Without a window the screen is `width` x `height` points of `drawable_width` x `drawable_height`
// pixels (the same by default).
void new_frame(ImGuiContext* ctx, SDL_Window* window, float dt, int width = 0, int height = 0, int drawable_width = -1,
               int drawable_height = -1);

// Draws ImGui's lists with OpenGL 4.5 core. Create and use it with a GL context current.
class Painter {
public:
    // Uses the current ImGui context's font atlas.
    static std::expected<Painter, std::string> create();

    Painter(Painter&& other) noexcept;
    Painter& operator=(Painter&& other) noexcept;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    // Draws into the bound draw framebuffer of fb_width x fb_height pixels. Leaves blending and
    // the scissor test off, no program and no vertex array bound.
    void draw(ImDrawData* data, int fb_width, int fb_height);

    // Uploads the atlas again after its fonts changed.
    void rebuild_fonts();

private:
    Painter() = default;
    void release() noexcept;
    void upload_fonts();
    void setup_state(int fb_width, int fb_height, const ImDrawData* data);

    ImFontAtlas* atlas_ = nullptr;
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    unsigned font_texture_ = 0;
};

}  // namespace vz::gui
