#pragma once
// The GPU renderer: the GL 4.5 core context of the main window and what it draws each frame.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct ImDrawData;

namespace vz::gui { class Painter; }

namespace vz::render {

struct Renderer {
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;  // SDL_GLContext
    bool integrated_gpu = false;
    std::string adapter_name;    // GL_RENDERER
    std::uint32_t width = 0, height = 0;          // surface (drawable) size, pixels
    std::uint32_t render_width = 0, render_height = 0;
    float render_scale = 1.0f;
    std::int32_t max_texture_side = 0;
    std::uint32_t samples = 4;
    bool vsync = true;
    std::unique_ptr<gui::Painter> gui_painter;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
};

// Creates the GL context for the window and the renderer's resources. Its errors are the
// texts the start passes on ("no graphics adapter can draw to this window" ...).
std::expected<std::unique_ptr<Renderer>, std::string> setup(SDL_Window* window, std::uint32_t samples,
                                                            bool unused, bool vsync);

// Makes the painter of the current GUI context's draw lists.
std::expected<void, std::string> attach_gui(Renderer& r);

// Takes the window's new drawable size and recreates the size-dependent targets.
void resize(Renderer& r);

struct FrameInputs {
    ImDrawData* gui = nullptr;      // the GUI's draw lists, drawn over the frame
    float gui_scale = 1.0f;
    std::optional<std::filesystem::path> capture_path;  // save the finished frame here (PNG)
};

void render_frame(Renderer& r, const FrameInputs& in);

// Whether a GL_RENDERER string names an integrated or software adapter.
bool is_integrated_adapter(std::string_view gl_renderer);

}  // namespace vz::render
