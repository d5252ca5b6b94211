// The weather close up and the lights in the running program, from low-preset 320 x 180 shots:
// a lightning bolt lighting the cloud at the strike's moment, and at night the aircraft's own
// lights and an airport's runway lights.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "frame_runner.h"
#include "mcp_fakes.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "weather/weather.h"
#include "worldbox.h"

using vz::sources::RgbaImage;

namespace {

const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                                                {"LANG", "-"},  {"LC_ALL", "-"}, {"QUORL_NO_PAD", "1"},
                                                {"LP_NUM_THREADS", "2"}};

// From 600 m over the sea, looking north a little down past the aircraft.
std::vector<std::string> sea_view(std::vector<std::string> more) {
    std::vector<std::string> a = {"--headless", "--no-menu", "--offline", "--no-mcp", "--width", "320", "--height", "180",
                                  "--graphics", "low", "--no-hud", "--lat", "45", "--lon", "0", "--alt", "600",
                                  "--heading", "0", "--day", "170", "--time", "15", "--cam", "25,0.05,40"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// One run of the program taking a shot at each of `times`; the pictures in that order.
std::vector<RgbaImage> shots(const vz::test::TempHome& home, std::vector<std::string> args, std::vector<double> times,
                             std::string* log = nullptr) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < times.size(); ++i) {
        paths.push_back(home.root() / ("shot" + std::to_string(i) + ".png"));
        args.insert(args.end(), {"--shot", paths.back().string() + "@" + std::to_string(times[i])});
    }
    auto child = vz::test::spawn(home.root(), args, env);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    if (log) *log = child.stderr_text();
    std::vector<RgbaImage> out;
    for (const auto& p : paths) out.push_back(vz::test::read_picture(p));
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

// Pixels in rows [y0, y1) for which `pick` holds.
int count(const RgbaImage& im, std::uint32_t y0, std::uint32_t y1, const std::function<bool(std::uint32_t, std::uint32_t)>& pick) {
    int n = 0;
    for (std::uint32_t y = y0; y < y1 && y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) n += pick(x, y);
    return n;
}
double mean_luma(const RgbaImage& im, std::uint32_t y0, std::uint32_t y1) {
    double s = 0;
    int n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x, ++n) s += at(im, x, y).luma();
    return n > 0 ? s / n : 0;
}

}  // namespace

// A ground strike 3 km ahead at 0.3 s: a shot before it and one at its strokes (the cloud is in
// the picture from the first frames).
// Offline, with nothing downloaded, the ground is the bare sea-level sphere, which has no depth
// in the scene: the clouds' march went on through it, and the rain shafts of a storm cell 12 km
// off, met below the sea, stood as bright columns on it around the camera. Looking down from the
// chase view over the aircraft at rest on the sea at noon, the sea is plain.
TEST(ProgramWeatherFx, NoStormShaftShowsThroughTheBareSea) {
    vz::test::TempHome home;
    const auto pictures = shots(home,
                                {"--headless", "--no-menu", "--offline", "--no-mcp", "--mute", "--width", "320", "--height", "180",
                                 "--graphics", "low", "--no-hud", "--lat", "38", "--lon", "25.5", "--agl", "0", "--time", "12",
                                 "--cold", "--cam", "150,1.2,60"},
                                {2});
    ASSERT_EQ(pictures.size(), 1u);
    const RgbaImage& im = pictures[0];
    ASSERT_GT(im.width, 0u) << "no picture";
    std::vector<double> lumas;
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) lumas.push_back(at(im, x, y).luma());
    std::nth_element(lumas.begin(), lumas.begin() + lumas.size() / 2, lumas.end());
    const double sea = lumas[lumas.size() / 2];
    // What stands out of the sea, the aircraft in the middle left out.
    const int bright = count(im, 0, im.height, [&](std::uint32_t x, std::uint32_t y) {
        const bool aircraft = x > 130 && x < 190 && y > 60 && y < 115;
        return !aircraft && at(im, x, y).luma() > sea + 40;
    });
    EXPECT_LT(bright, static_cast<int>(im.width * im.height / 100)) << bright << " pixels over the sea's " << sea;
}

TEST(ProgramWeatherFx, LightningShowsInThePicture) {
    vz::test::TempHome home;
    vz::test::quiet_settings(home);
    std::string log;
    const std::vector<RgbaImage> images =
        shots(home, sea_view({"--clouds", "0.6", "--storms", "0", "--strike", "cg,3,0@0.3"}), {0.2, 0.35}, &log);
    for (const RgbaImage& im : images) ASSERT_EQ(im.width, 320u) << log;

    // The strike (left of the middle, the view turned 25 degrees off north): a glaring channel
    // where the picture before had none, and the cloud beside it lit.
    const RgbaImage& before = images[0];
    const RgbaImage& flash = images[1];
    auto glaring = [](const RgbaImage& im) {
        return count(im, 0, 180, [&](std::uint32_t x, std::uint32_t y) {
            Px p = at(im, x, y);
            return p.r > 235 && p.g > 235 && p.b > 235;
        });
    };
    EXPECT_GT(glaring(flash), glaring(before) + 200) << glaring(flash) << " vs " << glaring(before);
    auto cloud_beside = [](const RgbaImage& im) {
        double s = 0;
        int n = 0;
        for (std::uint32_t y = 0; y < 70; ++y)
            for (std::uint32_t x = 110; x < 200; ++x)
                if (Px p = at(im, x, y); std::min({p.r, p.g, p.b}) <= 235) {
                    s += p.luma();
                    ++n;
                }
        return n > 0 ? s / n : 0.0;
    };
    EXPECT_GT(cloud_beside(flash), cloud_beside(before) + 2.5) << cloud_beside(flash) << " vs " << cloud_beside(before);
}

// Night at the airport: the aircraft's lamps glow round it, its green navigation light among
// them, and the runway's red lights lie along the ground off to the side. The copilot's
// screenshot is taken once the scenery in view, the airfield with its lights among it, has come.
TEST(ProgramWeatherFx, LightsShowInThePictureAtNight) {
    std::optional<std::filesystem::path> box_dir = vz::test::Worldbox::folder();
    if (!box_dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::test::TempHome home;
    vz::test::Worldbox box(*box_dir, home.root() / "requests.log");
    vz::test::quiet_settings(home, box.base());
    const std::uint16_t port = vz::test::free_port();
    ASSERT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--mcp-port", std::to_string(port), "--no-menu", "--width", "320", "--height",
                                  "180", "--graphics", "low", "--no-hud", "--weather", "clear", "--time", "1", "--aircraft",
                                  "c172", "--airport", "EDBN", "--runway", "27", "--imagery", box.imagery_template(),
                                  "--max-zoom", "14", "--cam", "20,0.06,25"},
                                 env);
    // The town and the airfield come from the region's server: on a slow machine minutes.
    ASSERT_TRUE(child.wait_for_log(2 * vz::test::report_deadline, vz::test::scenery_arrived)) << child.stderr_text();
    ASSERT_NE(child.stderr_text().find("airfield EDBN ready"), std::string::npos) << child.stderr_text();
    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    // The green lamp is an aviation green, a blue-green: at night its halo comes out as green as
    // it is blue, well clear of red. The white strobe beside it on the wing tip outshines it
    // while it flashes (85 ms in every 1.3 s), so a shot that falls in a flash is taken again.
    auto green_in = [](const RgbaImage& im) {
        return count(im, 70, 126, [&](std::uint32_t x, std::uint32_t y) {
            Px p = at(im, x, y);
            return p.g > 100 && p.g > 1.3 * p.r;
        });
    };
    RgbaImage night = vz::test::copilot_screenshot(client);
    int green = green_in(night);
    for (int again = 0; again < 3 && green == 0 && night.width == 320u; ++again) {
        night = vz::test::copilot_screenshot(client);
        green = green_in(night);
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
    ASSERT_EQ(night.width, 320u) << child.stderr_text();
    EXPECT_LT(mean_luma(night, 0, 180), 90.0);
    const int glowing = count(night, 76, 126, [&](std::uint32_t x, std::uint32_t y) { return at(night, x, y).luma() > 160; });
    const int runway_red = count(night, 70, 126, [&](std::uint32_t x, std::uint32_t y) {
        Px p = at(night, x, y);
        return x < 100 && p.r > 120 && p.r > 2.5 * p.g;
    });
    EXPECT_GT(glowing, 20);
    EXPECT_GT(green, 0);
    EXPECT_GT(runway_red, 10);
}

// The air the aircraft flies in (what a shot logs beside its picture): in a strong gusty wind
// 600 m over the sea the turbulence is several m/s. No picture is needed, so the program's own
// frames run without a renderer.
TEST(WeatherFxFrames, AStrongGustyWindOverTheSeaIsTurbulent) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--lat", "45", "--lon", "0", "--alt", "600", "--heading", "0",
                                      "--day", "170", "--time", "15", "--weather", "windy", "--wind", "40,270"}});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying; }, 30)) << r.log_text();
    r.run_for(0.3);
    const vz::weather::AircraftAir& air = vz::weather::air_at_aircraft(r.s().weather);
    EXPECT_GT(air.sigma_w, 2.5);
}

// From the light single's cockpit, held still over the sea and looking out of the left side
// window, inside the raining deck's grey: in rain the glass carries beads and running drops that
// lens the view behind it, so the picture through the window is broken up into spots. The bare
// glass to hold it against is shot in the same rain under the same deck (and so in the same
// shade), its wetness set to none at the start.
TEST(ProgramWeatherFx, RainLeavesDropsOnTheGlassInTheCockpitView) {
    auto cockpit = [](std::vector<std::string> more) {
        std::vector<std::string> a = {"--headless", "--no-menu", "--offline", "--no-mcp", "--width", "320", "--height", "180",
                                      "--graphics", "low", "--no-hud", "--aircraft", "c172", "--lat", "45", "--lon", "0",
                                      "--alt", "600", "--heading", "0", "--day", "170", "--time", "13", "--cockpit",
                                      "--speed", "0", "--hold", "600", "--cam", "-75,0.05,1", "--weather", "overcast",
                                      "--rain", "1"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // One run after the other: side by side they cost more than in turn on a small machine.
    // The glass is wet and its drops are on it from the first frame on; the shot is on the
    // shots' clock's first frame.
    vz::test::TempHome bare_home, wet_home;
    vz::test::quiet_settings(bare_home);
    vz::test::quiet_settings(wet_home);
    auto run = [](const vz::test::TempHome& home, std::vector<std::string> a) {
        a.insert(a.end(), {"--shot", (home.root() / "shot.png").string() + "@0"});
        auto child = vz::test::spawn(home.root(), a, vz::test::home_env(home, env));
        EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
        return child;
    };
    auto bare_child = run(bare_home, cockpit({"--wet", "0"}));
    auto wet_child = run(wet_home, cockpit({}));
    const std::string bare_log = bare_child.stderr_text(), wet_log = wet_child.stderr_text();
    const RgbaImage bare = vz::test::read_picture(bare_home.root() / "shot.png");
    const RgbaImage wet = vz::test::read_picture(wet_home.root() / "shot.png");
    ASSERT_EQ(bare.width, 320u) << bare_log;
    ASSERT_EQ(wet.width, 320u) << wet_log;
    // Both in the full rain; only the one glass wet.
    EXPECT_NE(bare_log.find("rain 1.00"), std::string::npos) << bare_log;
    EXPECT_NE(wet_log.find("rain 1.00"), std::string::npos) << wet_log;
    EXPECT_NE(wet_log.find("wet 0.9"), std::string::npos) << wet_log;
    // A shot logs the air it was taken in beside the rain.
    EXPECT_TRUE(std::regex_search(wet_log, std::regex("  sigma [0-9.]+ draft -?[0-9.]+"))) << wet_log;

    // The window right of its post, clear of its frame and above the attribution lines.
    constexpr std::uint32_t y0 = 76, y1 = 125, x0 = 168;
    auto window_luma = [&](const RgbaImage& im) {
        double s = 0;
        int n = 0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < im.width; ++x, ++n) s += at(im, x, y).luma();
        return s / n;
    };
    // Lit alike: the drops are all that tells the shots apart.
    const double bare_luma = window_luma(bare), wet_luma = window_luma(wet);
    EXPECT_NEAR(wet_luma, bare_luma, 0.04 * bare_luma);
    // Spots: pixels that stand out from their neighbours two pixels to either side by 3 % of
    // the window's brightness, in the dim grey under the deck as in a bright sky.
    auto window_spots = [&](const RgbaImage& im) {
        const double step = 0.03 * window_luma(im);
        return count(im, y0, y1, [&](std::uint32_t x, std::uint32_t y) {
            if (x < x0 || x + 2 >= im.width) return false;
            const double c = at(im, x, y).luma();
            return std::abs(c - 0.5 * (at(im, x - 2, y).luma() + at(im, x + 2, y).luma())) > step;
        });
    };
    const int bare_spots = window_spots(bare), wet_spots = window_spots(wet);
    EXPECT_GT(wet_spots, bare_spots + 120) << wet_spots << " vs " << bare_spots;
}
