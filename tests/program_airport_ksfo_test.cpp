// `--airport KSFO --runway 28L` started offline over KSFO's hand-drawn map tiles: where the
// program puts the aircraft, checked against the layout built here from the same tiles.
// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airport_map_tiles.h"
#include "airports/layout.h"
#include "core/geo.h"
#include "frame_runner.h"
#include "program_fixture.h"

using vz::V3;
using vz::airports::LocalPoint;
using vz::test::FrameRunner;
namespace airports = vz::airports;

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
        std::vector<std::string> args{"--no-menu", "--offline", "--graphics", "low", "--weather", "clear", "--aircraft",
                                      "c172", "--airport", "KSFO", "--runway", "28L", "--hold", "200"};
        if (c.approach) args.push_back("--approach");
        FrameRunner r({.args = args, .width = 160, .height = 90, .log_filter = "warn,verozeraz=info",
                       .prepare = [&](const vz::test::TempHome& h) {
                           std::filesystem::create_directories(h.local());
                           std::filesystem::copy(k.home.local(), h.local(),
                                                 std::filesystem::copy_options::recursive |
                                                     std::filesystem::copy_options::overwrite_existing);
                       }});
        ASSERT_TRUE(r.started()) << r.failure();
        ASSERT_TRUE(r.wait_for([&] { return r.log_text().find(c.logged) != std::string::npos; }, 120)) << r.log_text();
        const auto answer = r.call_tool("get_aircraft_state");
        ASSERT_TRUE(answer);
        const auto s = FrameRunner::answer_json(*answer);
        ASSERT_TRUE(s.is_object()) << answer->dump();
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
    }
}

