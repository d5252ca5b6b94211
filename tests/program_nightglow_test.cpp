// The running program at night: the flight makes its sky glow map around the camera from the
// carried night-light raster, and builds its shore field as it starts.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/files.h"
#include "process.h"
#include "program_fixture.h"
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

// A small low-preset shot as soon as the scenery in view has come (the glow map made on its
// thread among it), offline (no ground tiles, so the picture below the horizon is the sea-level
// sphere wherever the flight is), at local midnight. The program ends with its last shot: a
// second one half a second later on the shots' clock, ten frames at least (the clock steps at
// most 50 ms a frame), keeps it flying until the shore field, built over the flight's first ten
// frames, is made.
Shot night_shot(const char* lat, const char* lon, const char* utc_hours) {
    vz::test::TempHome home;
    auto shot = home.root() / "night.png";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--no-menu", "--offline", "--width", "160", "--height", "90",
                        "--graphics", "low", "--weather", "clear", "--time", utc_hours, "--lat", lat, "--lon", lon,
                        "--alt", "1500", "--heading", "90", "--no-hud", "--shot", shot.string() + "@0", "--shot",
                        (home.root() / "later.png").string() + "@0.5"},
                       headless_env);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    Shot s;
    s.log = child.stderr_text();
    if (auto bytes = vz::files::read_all(shot))
        if (auto img = vz::sources::decode_image(*bytes)) s.image = *img;
    return s;
}

}  // namespace

TEST(ProgramNightGlow, AFlightAtNightMakesItsGlowMapAndItsShoreField) {
    auto town = night_shot("53.557", "13.261", "23.1");  // Neubrandenburg near local midnight
    ASSERT_EQ(town.image.width, 160u) << town.log;
    EXPECT_NE(town.log.find("sky glow map made around 53.56, 13.26"), std::string::npos) << town.log;
    EXPECT_NE(town.log.find("shore field made"), std::string::npos) << town.log;
    EXPECT_TRUE(vz::test::shots_timed_from_arrival(town.log)) << town.log;
}
