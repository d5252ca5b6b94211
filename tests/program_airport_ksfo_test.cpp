// `--airport KSFO --runway 28L` started offline over KSFO's hand-drawn map tiles: where the
// program puts the aircraft, checked against the layout built here from the same tiles.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airport_map_tiles.h"
#include "airports/layout.h"
#include "core/geo.h"
#include "mcp_fakes.h"
#include "process.h"
#include "program_fixture.h"

using vz::V3;
using vz::airports::LocalPoint;
using vz::test::spawn;
namespace airports = vz::airports;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"}};
}  // namespace

// `--airport KSFO --runway 28L` from the offline map: the aircraft stands 25 m in from the
// runway's end on its centre line, facing along it, on the layout's ground; with `--approach`
// it is on the 3 degree path 7 km before the threshold, on the extended centre line (held
// there while the test asks).
TEST(ProgramAirportKsfo, On28LsThresholdOrOnItsFinal) {
    vz::test::Ksfo k;
    ASSERT_TRUE(k.layout && k.r28l);
    const auto& r = *k.r28l;
    const vz::test::OnThreshold on(r);
    const double course = std::fmod(std::atan2(on.u.x, on.u.y) * 180 / std::numbers::pi + 360, 360);
    constexpr double ft = 0.3048;
    struct Case {
        bool approach;
        const char* logged;
    };
    for (const Case c : {Case{false, "placed on runway 28L of KSFO"}, Case{true, "placed on final approach to runway 28L of KSFO"}}) {
        SCOPED_TRACE(c.logged);
        const std::uint16_t port = vz::test::free_port();
        std::vector<std::string> args{"--headless", "--no-menu", "--offline", "--width", "160", "--height", "90",
                                      "--graphics", "low", "--weather", "clear", "--aircraft", "c172", "--airport",
                                      "KSFO", "--runway", "28L", "--hold", "200", "--mcp-port", std::to_string(port)};
        if (c.approach) args.push_back("--approach");
        auto child = spawn(k.home.root(), args, headless_env);
        ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, c.logged)) << child.stderr_text();
        vz::test::LineClient client(port);
        ASSERT_TRUE(client.connected());
        const auto s = vz::test::aircraft_state(client);
        ASSERT_TRUE(s.is_object()) << child.stderr_text();
        const V3 p = vz::geo::ecef_deg(s["position"]["latitude_deg"].get<double>(), s["position"]["longitude_deg"].get<double>());
        const LocalPoint at = airports::to_local(*k.layout, p);
        const LocalPoint from_t = at - on.T;
        const float along = airports::dot(from_t, on.u), aside = from_t.x * on.u.y - from_t.y * on.u.x;
        const double height = s["position"]["altitude_msl_ft"].get<double>() * ft;
        EXPECT_NEAR(aside, 0, 1.5) << "on the centre line";
        EXPECT_NEAR(std::remainder(s["attitude"]["heading_deg"].get<double>() - course, 360.0), 0, 3) << s.dump();
        if (!c.approach) {
            EXPECT_EQ(s["on_ground"], true) << s.dump();
            EXPECT_NEAR(airports::dot(at - on.at, on.u), 0, 1.5);
            EXPECT_NEAR(height, airports::layout_height_at(*k.layout, at.x, at.y), 2.0) << s.dump();
        } else {
            EXPECT_EQ(s["on_ground"], false) << s.dump();
            EXPECT_NEAR(along, -7000, 30);
            // Aimed at the runway's aiming point, 400 m past the threshold of a long runway.
            const double path = (7000 + 400) * std::tan(3 * std::numbers::pi / 180);
            EXPECT_NEAR(height - airports::layout_height_at(*k.layout, on.T.x, on.T.y), path, 15) << s.dump();
        }
        kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(vz::test::report_deadline), 0);
    }
}

