// The cabins seen by the running program: for each type with a cabin, a cockpit-view picture
// at noon shows the panel where the cabin puts it and the sky through the windows, the
// airspeed needle stands elsewhere at another speed, and the type's view-blocked test agrees
// with the picture on which directions leave the cabin; the light single's course needle
// follows NAV 1 as the copilot tunes it and turns the course.
#include <signal.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "aircraft/aircraft.h"
#include "aircraft/dr400/cabin.h"
#include "cabin_view.h"
#include "gui/image.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;
using vz::airframe::Vec3;
using vz::sources::RgbaImage;

namespace {
constexpr int shot_w = 320, shot_h = 180;

// Where each type's cabin shows what (body frame), and sight lines in the picture's frame
// with whether the cabin blocks them.
struct Sight {
    const char* what;
    Vec3 dir;
    bool blocked;
};
struct CabinType {
    const char* alias;
    Vec3 eye, panel, sky, airspeed;
    std::vector<Sight> sights;
};

// On the shots' clock's first frame: the light singles' cabins, glass all round, keep the
// exposure they start with, and the needle stands at the speed given from the first frame on.
vz::gui::Image cockpit_shot(const char* alias, const char* speed) {
    TempHome home;
    quiet_settings(home);
    const auto shot = home.root() / "cockpit.png";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", "320", "--height", "180", "--graphics", "low",
                        "--no-taa", "--aircraft", alias, "--cockpit", "--weather", "clear", "--time", "12", "--day", "172", "--alt",
                        "1500", "--speed", speed, "--shot", shot.string() + "@0"},
                       offscreen_env);
    EXPECT_EQ(child.wait(report_deadline), 0) << child.stderr_text();
    std::ifstream f(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = vz::gui::decode_png_rgba(bytes);
    EXPECT_TRUE(img) << img.error();
    return img ? std::move(*img) : vz::gui::Image{};
}

Vec3 unit(float x, float y, float z) { return vz::airframe::normalized(Vec3{x, y, z}); }

// Each type a test of its own: two programs each, which on a loaded machine take minutes.
const CabinType cabin_types[] = {
    {"c172",
     vz::aircraft::c172::cabin::pilot_eye,
     {-0.27f, 0.148f, -1.3f},  // the dark top of the panel over the attitude indicator
     {-0.27f, 0.55f, -1.6f},   // just above straight ahead, over the cowling
     {-0.365f, 0.09f, -1.31f},
     {{"ahead through the windshield", unit(0, 0.09f, -1), false}, {"down at the panel", unit(0, -0.5f, -1), true}}},
    {"dr400",
     vz::aircraft::dr400::cabin::pilot_eye,
     {0, 0.03f, -0.531f},  // the plate between the flight and the engine instruments
     vz::aircraft::dr400::cabin::pilot_eye + unit(0, 0.08f, -1),
     {-0.44f, 0.035f, -0.54f},
     {{"ahead through the windscreen", unit(0, 0.08f, -1), false},
      {"left and up through the canopy's side", unit(-0.8f, 0.3f, -1), false},
      {"right and up through the windscreen", unit(0.7f, 0.15f, -1), false},
      {"down at the panel", unit(0, -0.35f, -1), true},
      {"low to the right, into the panel's end", unit(0.8f, -0.4f, -1), true}}},
};

}  // namespace

class CabinProgramShot : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CabinProgramShot, CockpitShotShowsThePanelTheSkyAndTheAirspeed) {
    {
        const CabinType& type = cabin_types[GetParam()];
        const vz::aircraft::Spec* spec = vz::aircraft::find_spec(type.alias);
        ASSERT_TRUE(spec && spec->view_blocked && spec->eye_point);
        // One program after the other: two at once cost more than twice one.
        const vz::gui::Image slow = cockpit_shot(type.alias, "60"), fast = cockpit_shot(type.alias, "110");
        ASSERT_EQ(slow.width, shot_w);
        ASSERT_EQ(fast.width, shot_w);
        auto at = [&](Vec3 p) { return cabin_pixel(p, shot_w, shot_h, 0, 58, type.eye); };
        for (const vz::gui::Image* picture : {&slow, &fast}) {
            const auto& px = picture->rgba;
            const Rgb panel = mean_around(px, shot_w, shot_h, at(type.panel), 1);
            const Rgb sky = mean_around(px, shot_w, shot_h, at(type.sky), 2);
            const std::string seen = fmt::format(" (panel {:.0f} {:.0f} {:.0f}, sky {:.0f} {:.0f} {:.0f})", panel.r, panel.g, panel.b, sky.r,
                                                 sky.g, sky.b);
            // The panel's plastic mirrors a little of the sky, but stays far darker than it.
            EXPECT_LT(panel.sum(), 0.6 * sky.sum()) << "no dark panel under the daylit windows" << seen;
            EXPECT_GT(sky.b, sky.r + 10) << "the windows do not show the sky" << seen;
            // The type's sight-line test says what the picture shows: sky where a line leaves.
            for (const Sight& s : type.sights) {
                const std::array<float, 3> eye{(*spec->eye_point)[0], (*spec->eye_point)[1], (*spec->eye_point)[2]};
                EXPECT_EQ(spec->view_blocked(eye, {s.dir.x, s.dir.y, s.dir.z}), s.blocked) << s.what;
                const Rgb c = mean_around(px, shot_w, shot_h, at(type.eye + s.dir), 1);
                const bool sky_seen = c.b > c.r + 10 && c.sum() > 0.6 * sky.sum();
                EXPECT_EQ(sky_seen, !s.blocked) << s.what << fmt::format(" ({:.0f} {:.0f} {:.0f})", c.r, c.g, c.b);
            }
        }
        // The airspeed needle turns with the speed.
        EXPECT_GT(changed_around(slow.rgba, fast.rgba, shot_w, shot_h, at(type.airspeed), 6), 4) << "airspeed needle";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CabinProgramShot, ::testing::Range<std::size_t>(0, std::size(cabin_types)),
                         [](const ::testing::TestParamInfo<std::size_t>& i) { return std::string(cabin_types[i.param].alias); });

namespace {

// A tool's answer: the result's text parsed as JSON (null when there is none).
nlohmann::json tool_result(const std::string& reply) {
    auto r = nlohmann::json::parse(reply, nullptr, false);
    if (r.is_discarded() || !r.contains("result")) return nullptr;
    return nlohmann::json::parse(r["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
}

}  // namespace

// Near a VOR, tuned through the copilot: with the course set to the station the light single's
// course needle stands in the middle of its face; with the course turned the needle stands out
// by as much as the receiver's reading says, in the picture of the running program.
TEST(CabinProgram, TheCourseNeedleFollowsNav1) {
    namespace cabin = vz::aircraft::c172::cabin;
    // The upper course-deviation face: 0.04 m in radius, its face 1.31 m ahead of the seat.
    const Vec3 centre{-0.075f, 0.09f, -1.31f};
    constexpr float radius = 0.04f;
    // The face in the middle of the picture, above the credit line along its foot.
    constexpr int w = 320, h = 180;
    constexpr double fov = 30;
    const Look look = look_at(cabin::pilot_eye, centre);
    const Vec3 eye = head_eye(cabin::pilot_eye, look);
    TempHome home;
    quiet_settings(home);
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    Child child = spawn(home.root(),
                        {"--headless", "--no-menu", "--offline", "--no-hud", "--width", std::to_string(w), "--height", std::to_string(h),
                         "--graphics", "low", "--no-taa", "--aircraft", "c172", "--cockpit", "--weather", "clear", "--time", "12",
                         "--day", "172", "--lat", "50.80", "--lon", "4.30", "--alt", "1500", "--hold", "600", "--fov",
                         fmt::format("{}", fov), "--mcp-port", std::to_string(port),
                         // A shot never reached: its look is put in place while it waits, and the
                         // copilot's screenshots take it.
                         "--shot", fmt::format("{}@600@{},{},5", (home.root() / "unused.png").string(), look.yaw * 180 / 3.14159265358979,
                                               look.pitch)},
                        offscreen_env);
    ASSERT_TRUE(child.wait_for_log(report_deadline, "listening on 127.0.0.1:" + std::to_string(port))) << child.stderr_text();
    LineClient client(port);
    ASSERT_TRUE(client.connected());

    // The needle, a bar across the face from top to bottom: the column of the face's middle half
    // in height with the most light, refined by its two neighbours, in face radii from the centre.
    const Pixel c = look_pixel(centre, eye, look, w, h, fov);
    const Pixel e = look_pixel(centre + Vec3{radius, 0, 0}, eye, look, w, h, fov);
    const double r_px = e.x - c.x;
    ASSERT_GT(r_px, 12) << "the face is too small in the picture";
    auto needle = [&](const RgbaImage& p) {
        const int reach = static_cast<int>(0.6 * r_px), rows = static_cast<int>(0.5 * r_px);
        std::vector<double> light;
        for (int x = c.x - reach; x <= c.x + reach; ++x) {
            double sum = 0;
            for (int y = c.y - rows; y <= c.y + rows; ++y) {
                const std::size_t i = (static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)) * 4;
                sum += static_cast<double>(p.pixels[i]) + p.pixels[i + 1] + p.pixels[i + 2];
            }
            light.push_back(sum);
        }
        const auto top = std::max_element(light.begin() + 1, light.end() - 1);
        const double lo = std::min(top[-1], top[1]), a = top[-1] - lo, b = top[0] - lo, d = top[1] - lo;
        const double x = static_cast<double>(top - light.begin() - reach) + (d - a) / (a + b + d);
        return (x + 0.5) / r_px;
    };

    const nlohmann::json tuned = tool_result(client.call_tool("set_radios", R"({"nav1":"BUB"})"));
    ASSERT_TRUE(tuned.is_object() && tuned.value("ok", false)) << tuned.dump();
    const double course = tuned["radios"]["obs_deg"].get<double>(), on = tuned["radios"]["nav1"]["reading"]["cdi"].get<double>();
    const RgbaImage on_course = copilot_screenshot(client);
    const nlohmann::json turned = tool_result(client.call_tool("set_radios", fmt::format(R"({{"obs_deg":{}}})", course + 6)));
    ASSERT_TRUE(turned.is_object() && turned.value("ok", false)) << turned.dump();
    const double off = turned["radios"]["nav1"]["reading"]["cdi"].get<double>();
    const RgbaImage off_course = copilot_screenshot(client);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(report_deadline), 0) << child.stderr_text();
    ASSERT_EQ(on_course.width, static_cast<std::uint32_t>(w));
    ASSERT_EQ(off_course.width, static_cast<std::uint32_t>(w));
    // Full scale, a reading of 1, puts the needle half a radius out.
    EXPECT_LT(std::fabs(on), 0.1) << tuned.dump();
    EXPECT_GT(std::fabs(off), 0.4) << turned.dump();
    const double tolerance = 1.5 / r_px;  // a pixel and a half
    EXPECT_NEAR(needle(on_course), 0.5 * std::clamp(on, -1.0, 1.0), tolerance) << "on course";
    EXPECT_NEAR(needle(off_course), 0.5 * std::clamp(off, -1.0, 1.0), tolerance) << "the course turned 6 degrees";
}
