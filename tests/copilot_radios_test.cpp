// The copilot's radios tool and block over the embedded navaid and airport tables, and the
// autopilot following a tuned station.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "main/frame/autopilot_command.h"
#include "main/copilot/copilot_tools.h"

using namespace vz;
using copilot::RadiosArgs;

namespace {

// Flying near Brussels, where the tables hold the BUB VOR and the ILS of EBBR.
struct Brussels : test::Flight {
    Brussels() : Flight("c172", std::nullopt) {
        main::StartConfig c;
        c.aircraft = "c172";
        c.lat = 50.80;
        c.lon = 4.30;
        c.alt = 1000;
        main::start_aircraft(s, c);
    }
    nlohmann::json set(RadiosArgs a) {
        auto r = main::set_radios(s, a);
        if (!r) return nlohmann::json{{"error", r.error()}};
        return *r;
    }
};

RadiosArgs nav1(std::string text) {
    RadiosArgs a;
    a.nav1 = std::move(text);
    return a;
}

}  // namespace

TEST(CopilotRadios, Nav1ByIdentFrequencyOrRunway) {
    for (const char* text : {"BUB", "bub", "114.6", "114.60", "114.600001"}) {
        Brussels f;
        nlohmann::json r = f.set(nav1(text));
        ASSERT_EQ(r["ok"], true) << text << " " << r.dump();
        EXPECT_EQ(r["notes"][0], "NAV1 tuned to BUB Brussels; OBS set to the station") << text;
        EXPECT_EQ(r["radios"]["nav1"]["frequency"], "114.60");
        EXPECT_TRUE(f.s.nav_display_on);
        // The OBS points at the station, rounded to the degree.
        double b = r["radios"]["nav1"]["bearing_deg"].get<double>();
        EXPECT_NEAR(f.s.radios.obs, std::round(b), 1.0);
    }
    Brussels f;
    nlohmann::json r = f.set(nav1("ebbr 25l"));
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["notes"][0], "NAV1 tuned to EBBR 25L; OBS set to the station");
    EXPECT_EQ(r["radios"]["nav1"]["frequency"], "ILS");
    EXPECT_EQ(r["radios"]["nav1"]["reading"]["to_from"], "ILS");
    EXPECT_DOUBLE_EQ(f.s.radios.obs, f.s.radios.nav1->course_deg);
}

TEST(CopilotRadios, ErrorsNameTheNearbyStations) {
    Brussels f;
    nlohmann::json r = f.set(nav1("107.95"));
    std::string e = r["error"];
    EXPECT_EQ(e.rfind("no NAV1 station matches 107.95; nearby VORs: ", 0), 0u) << e;
    EXPECT_NE(e.find("BUB Brussels"), std::string::npos) << e;
    EXPECT_EQ(f.set({})["error"], "nothing to set: give nav1, adf, obs_deg or altimeter_hpa");
    // A bad altimeter value is refused after the tuning of the same call.
    RadiosArgs a = nav1("BUB");
    a.altimeter_hpa = "abc";
    EXPECT_EQ(f.set(a)["error"], "altimeter_hpa must be a number or the string \"qnh\"");
    EXPECT_TRUE(f.s.radios.nav1);
}

TEST(CopilotRadios, ObsAndAltimeter) {
    Brussels f;
    struct Case {
        nlohmann::json altimeter;
        std::optional<double> setting;
        const char* note;
    };
    for (const Case& c : {Case{1050.4, 1050.4, "altimeter set to 1050 hPa"}, Case{700, 850, "altimeter set to 850 hPa"},
                          Case{2000, 1100, "altimeter set to 1100 hPa"}, Case{"QNH", std::nullopt, "altimeter set to the QNH"}}) {
        RadiosArgs a;
        a.altimeter_hpa = c.altimeter;
        nlohmann::json r = f.set(a);
        EXPECT_EQ(r["notes"], nlohmann::json({c.note})) << c.altimeter;
        EXPECT_EQ(f.s.radios.altimeter_setting, c.setting);
    }
    for (nlohmann::json bad : {nlohmann::json(" qnh"), nlohmann::json(true)}) {
        RadiosArgs a;
        a.altimeter_hpa = bad;
        EXPECT_TRUE(f.set(a).contains("error")) << bad;
    }
    RadiosArgs obs = nav1("BUB");
    obs.obs_deg = -10;
    f.set(obs);
    EXPECT_DOUBLE_EQ(f.s.radios.obs, 350);  // wins over the tuning's course
    RadiosArgs full;
    full.obs_deg = 720;
    f.set(full);
    EXPECT_DOUBLE_EQ(f.s.radios.obs, 0);
    // Nothing tuned: the block says so.
    Brussels g;
    nlohmann::json b = main::radios_block(g.s);
    EXPECT_TRUE(b["nav1"].is_null());
    EXPECT_TRUE(b["adf"].is_null());
    EXPECT_EQ(b["altimeter_follows_qnh"], true);
}

TEST(CopilotRadios, AutopilotFollowsTheTunedVor) {
    Brussels f;
    f.set(nav1("BUB"));
    f.tap(SDL_SCANCODE_F5);  // autopilot on
    ASSERT_TRUE(f.s.autopilot.engaged);
    main::autopilot_command(f.s, 2, 0);  // NAV: arms on the tuned station
    EXPECT_TRUE(f.s.autopilot.nav_armed) << f.s.message.text;
    EXPECT_NE(f.s.message.text, "Tune a VOR or an ILS on NAV 1 first (Tab, Radio).");
}
