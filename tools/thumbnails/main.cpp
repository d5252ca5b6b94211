// make_thumbnails OUT_DIR: the 680 x 392 pictures of the nine built-in types that the aircraft
// choice shows, <first alias>.png. Each is the type's own built model in its paint, drawn by the
// program's renderer at noon in clear air, seen from ahead and to the left a little above (the
// rocket from its side, standing), framed by the model's box. Without a display: SDL_VIDEODRIVER=offscreen.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <SDL.h>

#include "aircraft/aircraft.h"
#include "gui/image.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "plane/state.h"
#include "render/render.h"
#include "render/scene.h"
#include "settings.h"

namespace {

using namespace vz;

constexpr int kW = 680, kH = 392;

// The camera in the body frame: from ahead and left of the box's centre, far enough that the
// box's largest half extent fills most of the picture's height.
render::CameraView framing(const plane::AircraftState& a, const airframe::AircraftModel& model, bool standing) {
    airframe::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const airframe::ModelPart& p : model.parts) {
        if (p.apart) continue;
        for (const airframe::ModelVertex& v : p.mesh.vertices) {
            lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y), std::min(lo.z, v.pos.z)};
            hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y), std::max(hi.z, v.pos.z)};
        }
    }
    plane::V3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    double r = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) / 2.0;
    render::CameraView cam;
    const double fov = cam.fov_y;
    const double dist = (standing ? 1.15 : 0.85) * r / std::tan(fov / 2);
    // Ahead-left (the nose is -z, left is -x), 14 degrees above; the rocket from its left side,
    // standing nose up.
    const double yaw = standing ? 1.75 : 2.35, pitch = standing ? 0.1 : 0.245;
    plane::V3 dir = plane::normalize(plane::V3{-std::sin(yaw), 0, std::cos(yaw)} * std::cos(pitch) + plane::V3{0, std::sin(pitch), 0});
    plane::V3 eye_body = c + dir * dist;
    plane::V3 eye = a.position + plane::rotate(a.attitude, eye_body);
    plane::V3 f = plane::normalize(plane::rotate(a.attitude, c - eye_body));
    plane::V3 up = plane::rotate(a.attitude, standing ? plane::V3{0, 0, -1} : plane::V3{0, 1, 0});
    cam.position = {eye.x, eye.y, eye.z};
    cam.forward = {f.x, f.y, f.z};
    cam.up = {up.x, up.y, up.z};
    return cam;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_thumbnails OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("thumbnails", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 1;
    }
    auto made = render::setup(window, 4, false, false);
    if (!made) {
        std::fprintf(stderr, "no renderer: %s\n", made.error().c_str());
        return 1;
    }
    std::unique_ptr<render::Renderer> renderer = std::move(*made);
    int written = 0;
    const std::size_t builtins = 9;
    auto specs = aircraft::all_specs();
    for (std::size_t i = 0; i < std::min(builtins, specs.size()); ++i) {
        const aircraft::Spec& spec = *specs[i];
        main::AppState s;
        s.flying = true;
        s.time_of_day = 12.5;
        s.day_of_year = 170;
        settings::apply_preset(s.graphics, settings::GraphicsLevel::High);
        s.graphics.taa = false;
        s.flight.spec = &spec;
        s.flight.aircraft = plane::new_aircraft_state(spec, 0.761, 0.0244, 1500, 0, 0);
        auto model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(spec));
        s.render_frame.flight_camera = framing(*s.flight.aircraft, *model, spec.id == 5);
        s.flight.model = model;
        s.renderer = std::move(renderer);
        // Frames until the paint pictures are on (a worker makes them), then one more.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        do {
            main::render_handoff(s, nullptr);
        } while (render::scene_of(*s.renderer).paint_pending && std::chrono::steady_clock::now() < deadline);
        main::render_handoff(s, nullptr);
        auto px = render::read_final_image(*s.renderer);
        renderer = std::move(s.renderer);
        gui::Image img{kW, kH, std::move(px)};
        for (std::size_t k = 3; k < img.rgba.size(); k += 4) img.rgba[k] = 255;
        auto png = gui::encode_png_rgba(img);
        if (!png) {
            std::fprintf(stderr, "%s: %s\n", spec.name.c_str(), png.error().c_str());
            return 1;
        }
        std::filesystem::path file = out / (spec.aliases.front() + ".png");
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        if (!f) {
            std::fprintf(stderr, "%s: cannot write\n", file.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", file.c_str(), png->size());
        ++written;
    }
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return written == static_cast<int>(builtins) ? 0 : 1;
}
