// The copilot's screenshot: arguments, the camera and HUD for the capture and back, the
// deadline, and the JPEG answer of a captured file.
#include <gtest/gtest.h>

#include <thread>

#include "core/base64.h"
#include "core/channel.h"
#include "input_fixture.h"
#include "main/copilot/copilot_screenshot.h"
#include "render/screenshot.h"
#include "test_env.h"

using namespace vz;
using namespace std::chrono_literals;

namespace {

struct Reply {
    mcp::ReplySender sender;
    mcp::ReplyReceiver receiver;
    Reply() {
        auto [s, r] = Channel<mcp::ToolResult>::make(1);
        sender = std::move(s);
        receiver = std::move(r);
    }
    std::string error_text() {
        auto v = receiver.try_recv();
        if (!v || !(*v)["isError"].get<bool>()) return "";
        return (*v)["content"][0]["text"];
    }
};

}  // namespace

TEST(CopilotScreenshot, FitsA1600Box) {
    struct Case {
        int w, h, fw, fh;
    };
    for (Case c : {Case{1920, 1080, 1600, 900}, Case{1600, 900, 1600, 900}, Case{800, 600, 1600, 1200}, Case{1, 5000, 1, 1600}}) {
        auto [w, h] = main::fit_screenshot(c.w, c.h);
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
    }
}

TEST(CopilotScreenshot, ArgumentsCameraAndHudAndTheDeadline) {
    test::TempHome home;
    test::Flight f;
    f.s.camera = 0;
    f.s.hud = true;
    {
        Reply r;
        main::begin_screenshot(f.s, r.sender, {{"view", "tower"}});
        EXPECT_EQ(r.error_text(), "view must be current, cockpit or chase");
        EXPECT_EQ(f.s.camera, 0);
        EXPECT_TRUE(f.s.screenshot_requests.empty());
    }
    Reply first;
    main::begin_screenshot(f.s, first.sender, {{"view", "COCKPIT"}, {"hud", false}});
    ASSERT_EQ(f.s.screenshot_requests.size(), 1u);
    EXPECT_EQ(f.s.camera, 1);
    EXPECT_FALSE(f.s.hud);
    ASSERT_FALSE(f.s.screenshot_queue.empty());
    EXPECT_EQ(f.s.screenshot_queue.front(), f.s.screenshot_requests[0].path);
    EXPECT_EQ(f.s.screenshot_requests[0].path.filename(), "mcp-0-0.png");
    {
        Reply busy;  // even with bad arguments
        main::begin_screenshot(f.s, busy.sender, {{"view", 3}});
        EXPECT_EQ(busy.error_text(), "A screenshot is already being captured; try again in a moment.");
    }
    // No frame has been drawn: after the frame step the camera and HUD are back, the request waits.
    main::screenshot_upkeep(f.s);
    EXPECT_EQ(f.s.camera, 0);
    EXPECT_TRUE(f.s.hud);
    ASSERT_EQ(f.s.screenshot_requests.size(), 1u);
    f.s.screenshot_requests[0].deadline = std::chrono::steady_clock::now() - 1s;
    std::string path = f.s.screenshot_requests[0].path.string();
    main::screenshot_upkeep(f.s);
    EXPECT_TRUE(f.s.screenshot_requests.empty());
    EXPECT_EQ(first.error_text(), "the screenshot could not be saved to " + path);
    // The next request gets the next sequence number.
    Reply second;
    main::begin_screenshot(f.s, second.sender, nlohmann::json::object());
    EXPECT_EQ(f.s.screenshot_requests[0].path.filename(), "mcp-0-1.png");
}

TEST(CopilotScreenshot, CapturedFileIsAnsweredAsAJpeg) {
    test::TempHome home;
    test::Flight f;
    Reply reply;
    main::begin_screenshot(f.s, reply.sender, {{"view", "chase"}});
    ASSERT_EQ(f.s.screenshot_requests.size(), 1u);
    std::filesystem::path path = f.s.screenshot_requests[0].path;
    // The renderer's capture of a 320 x 180 frame: a left half red, a right half blue.
    std::vector<std::uint8_t> rgb(320 * 180 * 3);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = &rgb[(y * 320 + x) * 3];
            p[0] = x < 160 ? 220 : 10;
            p[2] = x < 160 ? 10 : 220;
        }
    ASSERT_TRUE(render::screenshot::save(path, rgb, 320, 180));
    main::screenshot_upkeep(f.s);
    EXPECT_TRUE(f.s.screenshot_requests.empty());
    std::optional<mcp::ToolResult> answer;
    for (int i = 0; i < 500 && !answer; ++i) {
        answer = reply.receiver.try_recv();
        if (!answer) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["isError"], false);
    const auto& image = (*answer)["content"][0];
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["mimeType"], "image/jpeg");
    EXPECT_EQ(image["data"].get<std::string>().rfind("/9j/", 0), 0u);  // a JPEG's first bytes
    EXPECT_EQ((*answer)["content"][1]["text"],
              "Screenshot (chase, HUD on) saved to " + path.string() + "; 1600x900 JPEG returned.");
    // A file that is not a picture is reported.
    main::ScreenshotRequest bad;
    bad.path = home.root() / "not.png";
    std::ofstream(bad.path) << "not a png";
    mcp::ToolResult r = main::screenshot_answer(bad);
    EXPECT_EQ(r["isError"], true);
    EXPECT_EQ(r["content"][0]["text"].get<std::string>().rfind("reading " + bad.path.string() + ": ", 0), 0u);
}

// Captures were kept forever, so any local program asking for pictures could fill the disk:
// the last few stay (the answer names the file), older ones go, and nothing else is touched.
TEST(CopilotScreenshot, OnlyTheLastFewCapturesAreKept) {
    test::TempHome home;
    test::Flight f;
    const auto folder = home.roaming() / "screenshots";
    const auto mine = home.write(folder / "holiday.png", "x");
    const auto start = std::filesystem::file_time_type::clock::now() - 1h;
    std::vector<std::filesystem::path> made;
    for (int i = 0; i < 25; ++i) {
        Reply r;
        main::begin_screenshot(f.s, r.sender, nlohmann::json::object());
        ASSERT_EQ(f.s.screenshot_requests.size(), 1u);
        made.push_back(f.s.screenshot_requests[0].path);
        home.write(made.back(), "png");  // the renderer's capture
        std::filesystem::last_write_time(made.back(), start + i * 1s);
        f.s.screenshot_requests.clear();
    }
    std::size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left += e.path().filename().string().starts_with("mcp-");
    EXPECT_EQ(left, main::kept_screenshots);
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(std::filesystem::exists(made[i]), i + main::kept_screenshots >= made.size()) << made[i];
    EXPECT_TRUE(std::filesystem::exists(mine));
}

TEST(CopilotScreenshot, Base64WithPadding) {
    for (auto [in, out] : {std::pair{"", ""}, std::pair{"f", "Zg=="}, std::pair{"fo", "Zm8="}, std::pair{"foo", "Zm9v"},
                           std::pair{"foobar", "Zm9vYmFy"}, std::pair{"\xff\xfe", "//4="}}) {
        std::string_view s(in);
        EXPECT_EQ(base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())), out) << in;
    }
}
