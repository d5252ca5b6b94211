#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include "core/files.h"
#include "core/log.h"
#include "gui/gui.h"
#include "gui/image.h"

namespace vz::render {

Renderer::Renderer() = default;

Renderer::~Renderer() {
    gui_painter.reset();  // its GL objects need the context
    if (gl_context != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context));
}

bool is_integrated_adapter(std::string_view name) {
    std::string n(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* k : {"llvmpipe", "softpipe", "swrast", "software", "intel", "uhd graphics",
                          "iris", "apu", "vega 8", "radeon graphics", "mali", "adreno"})
        if (n.find(k) != std::string::npos) return true;
    return false;
}

std::expected<std::unique_ptr<Renderer>, std::string> setup(SDL_Window* window, std::uint32_t samples,
                                                            bool, bool vsync) {
    auto log = log::get("verozeraz::render");
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (ctx == nullptr)
        return std::unexpected(fmt::format("no graphics adapter can draw to this window ({})", SDL_GetError()));
    auto r = std::make_unique<Renderer>();
    r->window = window;
    r->gl_context = ctx;
    if (epoxy_gl_version() < 45) {
        return std::unexpected(fmt::format("no graphics adapter can draw to this window (OpenGL {}.{} < 4.5)",
                                           epoxy_gl_version() / 10, epoxy_gl_version() % 10));
    }
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    r->adapter_name = name ? name : "";
    r->integrated_gpu = is_integrated_adapter(r->adapter_name);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &r->max_texture_side);
    r->samples = samples;
    r->vsync = vsync;
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync) log->info("vertical sync unavailable: {}", SDL_GetError());
    log->info("adapter: {} (OpenGL {}.{}{})", r->adapter_name, epoxy_gl_version() / 10, epoxy_gl_version() % 10,
              r->integrated_gpu ? ", integrated" : "");
    resize(*r);
    return r;
}

std::expected<void, std::string> attach_gui(Renderer& r) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    auto painter = gui::Painter::create();
    if (!painter) return std::unexpected(painter.error());
    r.gui_painter = std::make_unique<gui::Painter>(std::move(*painter));
    return {};
}

void resize(Renderer& r) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(r.window, &w, &h);
    r.width = static_cast<std::uint32_t>(std::max(w, 0));
    r.height = static_cast<std::uint32_t>(std::max(h, 0));
    auto side = [&](std::uint32_t v) {
        double s = std::round(static_cast<double>(v) * r.render_scale);
        return static_cast<std::uint32_t>(std::clamp(s, 1.0, static_cast<double>(std::max(r.max_texture_side, 1))));
    };
    r.render_width = side(r.width);
    r.render_height = side(r.height);
}

namespace {

void save_capture(Renderer& r, const std::filesystem::path& path) {
    auto log = log::get("verozeraz::render");
    gui::Image img;
    img.width = static_cast<int>(r.width);
    img.height = static_cast<int>(r.height);
    img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // GL rows run bottom-up; pictures top-down.
    std::size_t row = static_cast<std::size_t>(img.width) * 4;
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(img.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         img.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         img.rgba.begin() + static_cast<std::ptrdiff_t>((img.height - 1 - y) * row));
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    auto png = gui::encode_png_rgba(img);
    if (!png) {
        log->warn("screenshot failed: {}", png.error());
        return;
    }
    std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    auto tmp = path;
    tmp += ".tmp";
    if (auto w = files::write_replace(path, tmp, bytes); !w) {
        log->warn("screenshot failed: {}", w.error());
        return;
    }
    log->info("saved screenshot {}", path.string());
}

}  // namespace

void render_frame(Renderer& r, const FrameInputs& in) {
    SDL_GL_MakeCurrent(r.window, static_cast<SDL_GLContext>(r.gl_context));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<GLsizei>(r.width), static_cast<GLsizei>(r.height));
    // Deep space until the sky and the world are drawn here.
    glClearColor(0.004f, 0.006f, 0.016f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (in.gui != nullptr && r.gui_painter) r.gui_painter->draw(in.gui, static_cast<int>(r.width), static_cast<int>(r.height));
    if (in.capture_path) save_capture(r, *in.capture_path);
    SDL_GL_SwapWindow(r.window);
}

}  // namespace vz::render
