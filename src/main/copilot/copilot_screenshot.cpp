/*
 * Carries one screenshot request over several frames. begin_screenshot checks the arguments, sets
 * the camera and HUD, queues a PNG path and parks a ScreenshotRequest in AppState.
 * screenshot_upkeep must run after frames are drawn: it undoes the view changes and looks for the
 * file on disk. Once the file exists, a detached thread scales it, encodes it as JPEG and sends
 * the reply, touching only the request it owns. A new request is refused while one is parked.
 */
#include "main/copilot/copilot_screenshot.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <turbojpeg.h>

#include "copilot/args.h"
#include "copilot/results.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/log.h"
#include "core/num.h"
#include "core/paths.h"
#include "gui/image.h"
#include "main/app.h"

namespace vz::main {

namespace {

// Counted from the moment the capture is queued; it matters only on a pass that finds no file.
constexpr auto capture_wait = std::chrono::seconds(8);

// Without a roaming folder the captures go straight into the system's temp folder, among other
// programs' files, so pruning has to pick by name.
std::filesystem::path screenshot_folder() {
    auto base = paths::roaming_app();
    std::filesystem::path dir = base ? *base / "screenshots" : std::filesystem::temp_directory_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // a failure shows as a capture that never appears
    return dir;
}

// Box-averages when reducing, samples the nearest pixel when enlarging; RGB out.
std::vector<std::uint8_t> scaled_rgb(const gui::Image& img, int w, int h) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    double sx = static_cast<double>(img.width) / w, sy = static_cast<double>(img.height) / h;
    for (int y = 0; y < h; ++y) {
        // Output row y averages source rows y0 up to, not including, y1. Reducing 3 rows to 2
        // gives sy = 1.5: row 0 takes rows 0 and 1, row 1 takes rows 1 and 2. The y0 + 1 floor
        // keeps the span from being empty, so n is never 0 in the division below; the cap at the
        // height stops reads past the last row.
        int y0 = std::min(static_cast<int>(y * sy), img.height - 1);
        int y1 = std::max(y0 + 1, std::min(static_cast<int>(std::ceil((y + 1) * sy)), img.height));
        for (int x = 0; x < w; ++x) {
            int x0 = std::min(static_cast<int>(x * sx), img.width - 1);
            int x1 = std::max(x0 + 1, std::min(static_cast<int>(std::ceil((x + 1) * sx)), img.width));
            std::uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                    const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(yy) * img.width + xx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    ++n;
                }
            // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> jpeg_75(const std::vector<std::uint8_t>& rgb, int w, int h) {
    tjhandle tj = tjInitCompress();
    if (tj == nullptr) return std::unexpected(std::string("no JPEG encoder"));
    // With a null buffer and no flags the library allocates the output itself, so it has to be
    // released with tjFree on both paths.
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    // Quality 75 scales the standard tables by (entry x 50 + 50) / 100; no chroma subsampling.
    int r = tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &buf, &len, TJSAMP_444, 75, 0);
    // Copied before tjDestroy, since the message text belongs to the handle.
    std::string err = r != 0 ? tjGetErrorStr2(tj) : "";
    tjDestroy(tj);
    if (r != 0) {
        tjFree(buf);
        return std::unexpected(err);
    }
    std::vector<std::uint8_t> out(buf, buf + len);
    tjFree(buf);
    return out;
}

}  // namespace

std::pair<int, int> fit_screenshot(int width, int height) {
    // The smaller ratio wins, so both sides fit: 1920x1080 gives 0.833 and 1600x900. Small
    // pictures are enlarged, 800x600 to 1600x1200. The floor of 1 saves very thin ones: 4000x1
    // would round to a height of 0. Both inputs must be positive.
    double r = std::min(1600.0 / width, 1600.0 / height);
    return {std::max(1, static_cast<int>(std::round(width * r))), std::max(1, static_cast<int>(std::round(height * r)))};
}

mcp::ToolResult screenshot_answer(const ScreenshotRequest& r) {
    auto bytes = files::read_all(r.path);
    if (!bytes) return copilot::error_result(fmt::format("reading {}: {}", r.path.string(), "the file cannot be read"));
    auto img = gui::decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!img) return copilot::error_result(fmt::format("reading {}: {}", r.path.string(), img.error()));
    auto [w, h] = fit_screenshot(img->width, img->height);
    auto jpeg = jpeg_75(scaled_rgb(*img, w, h), w, h);
    if (!jpeg) return copilot::error_result(fmt::format("encoding the screenshot: {}", jpeg.error()));
    nlohmann::json image = {{"type", "image"}, {"data", base64::encode(*jpeg)}, {"mimeType", "image/jpeg"}};
    nlohmann::json text = {{"type", "text"},
                           {"text", fmt::format("Screenshot ({}, HUD {}) saved to {}; {}x{} JPEG returned.", r.view,
                                                r.hud ? "on" : "off", r.path.string(), w, h)}};
    return nlohmann::json{{"content", nlohmann::json::array({std::move(image), std::move(text)})}, {"isError", false}};
}

void begin_screenshot(AppState& s, mcp::ReplySender reply, const nlohmann::json& arguments) {
    // Usable only until the reply is moved into the request below; the refusals therefore all come
    // first.
    auto answer_now = [&](std::string text) { reply.send(copilot::error_result(std::move(text)), std::chrono::seconds(0)); };
    // A second request would save the first one's temporary camera and HUD as the state to
    // restore.
    if (!s.screenshot_requests.empty()) {
        answer_now("A screenshot is already being captured; try again in a moment.");
        return;
    }
    auto args = copilot::decode_screenshot(arguments);
    if (!args) {
        answer_now("invalid arguments: " + args.error());
        return;
    }
    std::string view = num::lower_ascii(args->view.value_or("current"));
    if (view != "current" && view != "cockpit" && view != "chase") {
        answer_now("view must be current, cockpit or chase");
        return;
    }
    ScreenshotRequest r;
    r.reply = std::move(reply);
    r.view = view;
    if (view != "current") {
        std::uint8_t want = view == "cockpit" ? 1 : 0;
        // Nothing is saved when the camera already shows the wanted view, so no restore and no
        // second jump follow.
        if (s.camera != want) {
            r.restore_camera = true;
            r.previous_camera = s.camera;
            s.camera = want;
            s.render_frame.camera_jumped = true;
        }
    }
    r.hud = args->hud.value_or(true);
    if (s.hud != r.hud) {
        r.previous_hud = s.hud ? 1 : 0;
        s.hud = r.hud;
    }
    const std::filesystem::path folder = screenshot_folder();
    // One fewer than the limit, leaving room for the capture about to be written.
    prune_screenshots(folder, kept_screenshots - 1);
    // The sequence number keeps two names apart even if the frame counter is the same.
    r.path = folder / fmt::format("mcp-{}-{}.png", s.frame_counter, s.screenshot_sequence);
    s.screenshot_sequence += 1;
    s.screenshot_queue.push_front(r.path);
    r.deadline = std::chrono::steady_clock::now() + capture_wait;
    s.screenshot_requests.push_back(std::move(r));
}

void prune_screenshots(const std::filesystem::path& folder, std::size_t keep) {
    struct Shot {
        std::filesystem::file_time_type when;
        std::filesystem::path path;
    };
    std::vector<Shot> shots;
    std::error_code ec;
    // The error_code overloads end the loop on a missing or unreadable folder instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("mcp-") || !name.ends_with(".png")) continue;
        std::error_code t;
        auto when = std::filesystem::last_write_time(it->path(), t);
        // A file whose time can't be read counts as the oldest and is removed first.
        shots.push_back({t ? std::filesystem::file_time_type::min() : when, it->path()});
    }
    if (shots.size() <= keep) return;
    // Newest first, with the path settling equal times, so everything from index `keep` on goes:
    // 12 files with keep 9 lose the last 3.
    std::sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    for (std::size_t i = keep; i < shots.size(); ++i) std::filesystem::remove(shots[i].path, ec);
}

void screenshot_upkeep(AppState& s) {
    // Moved aside because the loop puts requests that are still waiting back into the same vector.
    auto waiting = std::move(s.screenshot_requests);
    s.screenshot_requests.clear();
    for (ScreenshotRequest& r : waiting) {
        if (r.restore_camera) {
            s.camera = r.previous_camera;
            s.render_frame.camera_jumped = true;
        }
        if (r.previous_hud != 2) s.hud = r.previous_hud == 1;
        std::error_code ec;
        // The file's existence is the signal that the capture was made. It is tested before the
        // deadline, so a late file is still answered.
        if (std::filesystem::exists(r.path, ec)) {
            // Decoding and encoding stay off the calling thread. The request moves into the
            // lambda, which keeps the reply alive after this function returns. The catch is needed
            // because an exception leaving a thread ends the process.
            std::thread([r = std::move(r)]() mutable {
                try {
                    r.reply.send(screenshot_answer(r), std::chrono::seconds(0));
                } catch (const std::exception& e) {
                    log::get("verozeraz::copilot")->error("screenshot: {}", e.what());
                }
            }).detach();
        } else if (std::chrono::steady_clock::now() > r.deadline) {
            r.reply.send(copilot::error_result(fmt::format("the screenshot could not be saved to {}", r.path.string())),
                         std::chrono::seconds(0));
        } else {
            s.screenshot_requests.push_back(std::move(r));
        }
    }
}

}  // namespace vz::main
