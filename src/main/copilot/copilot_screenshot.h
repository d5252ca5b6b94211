#pragma once
// The copilot's screenshot: a capture of the next drawn frame, answered as a JPEG by a short
// background thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "mcp/tool_call.h"

namespace vz::main {

struct AppState;

struct ScreenshotRequest {
    mcp::ReplySender reply;
    std::filesystem::path path;
    std::string view;
    std::chrono::steady_clock::time_point deadline;
    bool restore_camera = false;
    std::uint8_t previous_camera = 0;
    bool hud = true;
    std::uint8_t previous_hud = 2;  // 0 off, 1 on, 2 nothing to put back
};

// From the pump: checks the arguments, sets the camera and the HUD, queues the capture.
void begin_screenshot(AppState& s, mcp::ReplySender reply, const nlohmann::json& arguments);
// After each drawn frame: puts the camera and the HUD back, hands a captured file to its
// encoder thread, or gives up on a request past its deadline.
void screenshot_upkeep(AppState& s);
// The answer for a captured file: the JPEG (at most 1600 pixels a side) and its text.
mcp::ToolResult screenshot_answer(const ScreenshotRequest& r);
// The captures kept: the answer names its file for the assistant to open, so the last few stay;
// older ones go, or any local program could fill the disk by asking for pictures.
inline constexpr std::size_t kept_screenshots = 10;
// Removes all but the `keep` newest "mcp-*.png" files of the folder; nothing else is touched.
void prune_screenshots(const std::filesystem::path& folder, std::size_t keep);
// The size that fits a 1600 x 1600 box, keeping the aspect ratio.
std::pair<int, int> fit_screenshot(int width, int height);

}  // namespace vz::main
