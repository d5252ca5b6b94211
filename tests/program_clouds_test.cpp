// The clouds in the running program: low-preset 320 x 180 shots of one view (south, into a
// low winter noon sun, from 600 m) under an open sky, an overcast, broken cumulus, a storm
// cell and a squall line, and the open sky closing over once the copilot raises the cover.
#include <signal.h>

#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/files.h"
#include "mcp_fakes.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"

using namespace std::chrono_literals;
using vz::sources::RgbaImage;

namespace {

const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                                                {"LANG", "-"},  {"LC_ALL", "-"}, {"QUORL_NO_PAD", "1"}};

std::vector<std::string> view_args(std::vector<std::string> weather) {
    std::vector<std::string> a = {"--headless", "--no-menu", "--offline", "--width", "320", "--height", "180",
                                  "--graphics", "low", "--no-hud", "--lat", "45", "--lon", "0", "--alt", "600",
                                  "--heading", "180", "--day", "355", "--time", "12", "--cam", "25,0.05,40"};
    a.insert(a.end(), weather.begin(), weather.end());
    return a;
}

// Scripted shots of the view, one under each weather, their programs run one after the other
// (side by side they cost more than in turn on a small machine). The shot is on the clock's first
// frame: the clouds, the storm's tower and the squall's shelf are in the picture then and hardly
// change over the next seconds, so later frames would only cost time.
template <std::size_t N>
std::array<RgbaImage, N> shots_of(const std::array<std::vector<std::string>, N>& weathers) {
    std::array<RgbaImage, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        vz::test::TempHome home;
        auto args = view_args(weathers[i]);
        args.insert(args.end(), {"--no-mcp", "--shot", (home.root() / "clouds.png").string() + "@0"});
        auto child = vz::test::spawn(home.root(), args, vz::test::home_env(home, env));
        EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
        out[i] = vz::test::read_picture(home.root() / "clouds.png");
    }
    return out;
}

struct Px {
    double r, g, b;
    double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};
Px at(const RgbaImage& im, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &im.pixels[(std::size_t{y} * im.width + x) * 4];
    return {double(p[0]), double(p[1]), double(p[2])};
}

// Probes of the sky, of the band around the horizon (clear of the aircraft in the middle) and
// of the sea, above and below the map credit's lines (rows 126 to 166).
using Probe = std::function<void(std::uint32_t, std::uint32_t)>;
void sky_probes(const Probe& f) {
    for (std::uint32_t y = 2; y < 66; y += 6)
        for (std::uint32_t x = 4; x < 320; x += 8) f(x, y);
}
void horizon_probes(const Probe& f) {
    for (std::uint32_t y = 72; y < 110; y += 4)
        for (std::uint32_t x = 4; x < 320; x += 6)
            if (x < 135 || x > 190) f(x, y);
}
// The horizon band split where the squall line placed ahead stands in the view (columns 112 to
// 180) and well clear of it on either side.
void under_line_probes(const Probe& f) {
    horizon_probes([&](std::uint32_t x, std::uint32_t y) {
        if (x >= 112 && x <= 180) f(x, y);
    });
}
void beside_line_probes(const Probe& f) {
    horizon_probes([&](std::uint32_t x, std::uint32_t y) {
        if (x < 40 || x > 230) f(x, y);
    });
}
void ground_probes(const Probe& f) {
    for (std::uint32_t y : {112u, 116u, 120u, 124u, 170u, 174u, 178u})
        for (std::uint32_t x = 4; x < 320; x += 6) f(x, y);
}

// Mean (blue - red) of the sky probes: large for a clear sky, near 0 for a grey one.
double blueness(const RgbaImage& im) {
    double s = 0;
    int n = 0;
    sky_probes([&](std::uint32_t x, std::uint32_t y) {
        Px p = at(im, x, y);
        s += p.b - p.r;
        ++n;
    });
    return s / std::max(n, 1);
}
// The brightest pixel of the sky: where the sun's disc is in an open sky.
std::pair<std::uint32_t, std::uint32_t> brightest(const RgbaImage& im) {
    std::pair<std::uint32_t, std::uint32_t> best{0, 0};
    double b = -1;
    for (std::uint32_t y = 0; y < 66; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x)
            if (double l = at(im, x, y).luma(); l > b) {
                b = l;
                best = {x, y};
            }
    return best;
}
// How far a pixel stands out of the ring 12 pixels around it: a disc does, a glow does not.
double standout(const RgbaImage& im, std::pair<std::uint32_t, std::uint32_t> c) {
    double ring = 0;
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        int x = static_cast<int>(c.first + 12 * std::cos(k * 0.785398)), y = static_cast<int>(c.second + 12 * std::sin(k * 0.785398));
        if (x < 0 || y < 0 || x >= 320 || y >= 180) continue;
        ring += at(im, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)).luma();
        ++n;
    }
    return at(im, c.first, c.second).luma() - ring / std::max(n, 1);
}
// Share of the probes that differ from the reference by more than `by` in luma, darker (-1),
// brighter (+1) or either way (0).
double share_changed(const RgbaImage& a, const RgbaImage& ref, void (*probes)(const Probe&), double by, int sign) {
    int n = 0, k = 0;
    probes([&](std::uint32_t x, std::uint32_t y) {
        double d = at(a, x, y).luma() - at(ref, x, y).luma();
        ++n;
        k += sign < 0 ? d < -by : sign > 0 ? d > by : std::abs(d) > by;
    });
    return n > 0 ? double(k) / n : 0;
}

// Share of the probes whose tint (blue - red) moved by more than `by`: a blue sky turned grey.
double share_recoloured(const RgbaImage& a, const RgbaImage& ref, void (*probes)(const Probe&), double by) {
    int n = 0, k = 0;
    probes([&](std::uint32_t x, std::uint32_t y) {
        Px p = at(a, x, y), q = at(ref, x, y);
        ++n;
        k += std::abs((p.b - p.r) - (q.b - q.r)) > by;
    });
    return n > 0 ? double(k) / n : 0;
}

std::string call(vz::test::LineClient& client, const std::string& tool, const std::string& args) {
    return client.call_tool(tool, args);
}
}  // namespace

TEST(ProgramClouds, TheCopilotsCoverClosesTheOpenSky) {
    // An open sky through the copilot, then the cover raised to nearly closed.
    vz::test::TempHome home;
    std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto args = view_args({"--clouds", "0", "--storms", "0"});
    args.insert(args.end(), {"--mcp-port", std::to_string(port)});
    auto child = vz::test::spawn(home.root(), args, env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "listening on 127.0.0.1:" + std::to_string(port)))
        << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    RgbaImage open = vz::test::copilot_screenshot(client);
    std::string set = call(client, "set_environment", R"({"clouds":0.95})");
    EXPECT_EQ(set.find("\"isError\":true"), std::string::npos) << set;
    RgbaImage closing = vz::test::copilot_screenshot(client);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
    ASSERT_EQ(open.width, 320u);
    ASSERT_EQ(closing.width, 320u);

    // The open sky is blue with the sun's disc in it; the copilot's cover greys the same sky.
    const auto sun = brightest(open);
    const double blue = blueness(open);
    EXPECT_GT(standout(open, sun), 12.0) << sun.first << "," << sun.second;
    EXPECT_GT(blue, 25.0);
    EXPECT_GT(share_recoloured(closing, open, sky_probes, 20), 0.5);
    EXPECT_LT(blueness(closing), blue * 0.6);
}

// Each weather beside a scripted shot of the open sky at the same moment of its flight (a
// copilot's picture is taken whenever its call comes, which on a loaded machine is later).
TEST(ProgramClouds, TheSkyShowsEachWeather) {
    const char* what[] = {"open", "overcast", "cumulus", "storm", "squall"};
    const std::array<RgbaImage, 5> images = shots_of<5>({{
        {"--clouds", "0", "--storms", "0"},
        {"--weather", "overcast"},
        {"--clouds", "0.4", "--storms", "0"},
        {"--clouds", "0.2", "--storms", "0", "--storm-at", "15,180,8,severe"},
        {"--clouds", "0.2", "--storms", "0", "--squall-at", "20,200,10"},
    }});
    for (std::size_t i = 0; i < images.size(); ++i) ASSERT_EQ(images[i].width, 320u) << what[i];
    const RgbaImage& clear = images[0];
    const RgbaImage& overcast = images[1];
    const RgbaImage& cumulus = images[2];
    const RgbaImage& storm = images[3];
    const RgbaImage& squall = images[4];

    // The open sky is blue with the sun's disc in it; the overcast hides the disc and greys it.
    const auto sun = brightest(clear);
    EXPECT_GT(standout(clear, sun), 12.0) << sun.first << "," << sun.second;
    EXPECT_GT(blueness(clear), 25.0);
    EXPECT_LT(standout(overcast, sun), 6.0);
    EXPECT_LT(blueness(overcast), blueness(clear) * 0.4);

    // Broken cumulus: part of the sky, not all of it, is cloud, some of it brighter than the
    // open sky there (sunlit) and some darker (shaded bases); their shadows darken patches of
    // the sea.
    double cu_bright = share_changed(cumulus, clear, sky_probes, 15, 1);
    double cu_dark = share_changed(cumulus, clear, horizon_probes, 15, -1);
    EXPECT_GT(cu_bright, 0.05);
    EXPECT_LT(cu_bright, 0.9);
    EXPECT_GT(cu_dark, 0.05);
    EXPECT_GT(share_changed(cumulus, clear, ground_probes, 8, -1), 0.03);

    // The storm ahead: its tower darkens the sky towards the sun, its rain shaft and its base
    // the horizon beneath it, and the sea under its shade is darker.
    EXPECT_GT(share_changed(storm, clear, sky_probes, 15, -1), 0.1);
    EXPECT_GT(share_changed(storm, clear, horizon_probes, 30, -1), 0.25);
    EXPECT_GT(share_changed(storm, clear, ground_probes, 15, -1), 0.3);

    // A short squall line ahead, a little right of the sun: its shelf and rain curtain darken
    // the horizon where the line stands, and only there. (At the full-day exposure of 0.5 the
    // horizon sits lower on the tone curve, where the haze the line stirs up beside it already
    // moves a probe by 30: the line itself moves them by more.)
    EXPECT_GT(share_changed(squall, clear, under_line_probes, 35, -1), 0.4);
    EXPECT_LT(share_changed(squall, clear, beside_line_probes, 35, -1), 0.1);
}
