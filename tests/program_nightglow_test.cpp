// The running program at night: over a town the sky glow map is made from the carried
// night-light raster and the picture is brighter and warmer than the same night over the open
// sea; the shore field is built as the flight starts.
#include <array>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/files.h"
#include "process.h"
#include "test_env.h"
#include "scenery/image.h"

using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}};

struct Shot {
    vz::sources::RgbaImage image;
    std::string log;
};

// A 320 x 180 low-preset shot, offline (no ground tiles, so the picture below the horizon is
// the sea-level sphere wherever the flight is), at local midnight.
Shot night_shot(const char* lat, const char* lon, const char* utc_hours) {
    vz::test::TempHome home;
    auto shot = home.root() / "night.png";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--no-menu", "--offline", "--width", "320", "--height", "180",
                        "--graphics", "low", "--weather", "clear", "--time", utc_hours, "--lat", lat, "--lon", lon,
                        "--alt", "1500", "--heading", "90", "--no-hud", "--shot", shot.string() + "@1"},
                       headless_env);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    Shot s;
    s.log = child.stderr_text();
    if (auto bytes = vz::files::read_all(shot))
        if (auto img = vz::sources::decode_image(*bytes)) s.image = *img;
    return s;
}

std::array<double, 3> mean_rgb(const vz::sources::RgbaImage& im) {
    std::array<double, 3> m{};
    for (std::size_t i = 0; i + 3 < im.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) m[static_cast<std::size_t>(c)] += im.pixels[i + static_cast<std::size_t>(c)];
    for (double& v : m) v /= static_cast<double>(im.pixels.size() / 4);
    return m;
}
}  // namespace

TEST(ProgramNightGlow, TheSkyOverATownGlowsWarmerThanOverTheOpenSea) {
    // Neubrandenburg and the middle of the North Atlantic, each near its local midnight.
    auto town = night_shot("53.557", "13.261", "23.1");
    auto sea = night_shot("30.0", "-40.0", "2.7");
    ASSERT_EQ(town.image.width, 320u) << town.log;
    ASSERT_EQ(sea.image.width, 320u) << sea.log;
    EXPECT_NE(town.log.find("sky glow map made around 53.56, 13.26"), std::string::npos) << town.log;
    EXPECT_NE(town.log.find("shore field made"), std::string::npos) << town.log;
    auto t = mean_rgb(town.image), s = mean_rgb(sea.image);
    const double lt = 0.2126 * t[0] + 0.7152 * t[1] + 0.0722 * t[2], ls = 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
    EXPECT_GT(lt, ls + 3) << "town " << lt << ", sea " << ls;
    EXPECT_GT(t[0] - t[2], s[0] - s[2]) << "the towns' light is orange";
}
