// The copilot's tools over the running state, asked through the tool-call channel as the tool
// server asks them.
#include <gtest/gtest.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "input_fixture.h"

using namespace vz;
using nlohmann::json;
using test::Flight;

namespace {

struct Answer {
    bool error = true;
    std::string text;
    json value() const { return json::parse(text); }
};

// One call through the channel and one pump pass of the real glue.
Answer ask(main::AppState& s, std::string tool, json args = json::object()) {
    auto [tx, rx] = Channel<mcp::ToolCall>::make(256);
    s.tool_server.calls.emplace(std::move(rx));
    auto [reply_tx, reply_rx] = Channel<mcp::ToolResult>::make(1);
    tx.send(mcp::ToolCall{std::move(reply_tx), std::move(tool), std::move(args)}, std::chrono::seconds(1));
    main::pump_tool_calls(s);
    s.tool_server.calls.reset();
    mcp::ToolResult r;
    if (reply_rx.try_recv(r) != Channel<mcp::ToolResult>::Status::Ok) return {true, "<no answer>"};
    return {r["isError"].get<bool>(), r["content"][0]["text"].get<std::string>()};
}

}  // namespace

TEST(CopilotGlue, EngineBlockOfTheFlownType) {
    {
        Flight f("c172");
        Answer a = ask(f.s, "get_aircraft_state");
        ASSERT_FALSE(a.error) << a.text;
        json e = a.value()["engine"];
        const aircraft::Spec& sp = *f.a().spec;
        EXPECT_NEAR(e["mass_kg"].get<double>(),
                    sp.reference_mass + f.a().fuel - 0.5 * sp.fuel_capacity + f.a().payload - sp.reference_payload, 1e-6);
        EXPECT_GT(e["mass_kg"].get<double>(), 600);
        EXPECT_FALSE(e.contains("rocket"));
        EXPECT_EQ(e["thrust_n"], 0);
        EXPECT_EQ(a.value()["configuration"]["spoilers"], 0);
    }
    {
        Flight f("starship");
        f.a().engine_output = 0.8;
        Answer a = ask(f.s, "set_engine", {{"action", "ignition_on"}});
        ASSERT_FALSE(a.error) << a.text;
        json e = a.value()["engine"];
        const aircraft::RocketData& rk = *f.a().spec->rocket();
        ASSERT_TRUE(e.contains("rocket")) << e.dump();
        EXPECT_EQ(e["rocket"]["stage"], 0);
        EXPECT_EQ(e["rocket"]["stage_engines_total"], rk.stages[0].engine_count);
        EXPECT_EQ(e["rocket"]["engine_group"], rk.stages[0].engine_groups[0].name);
        EXPECT_NEAR(e["thrust_n"].get<double>(), 0.8 * rk.stages[0].max_thrust, 1e-3);
        EXPECT_NEAR(e["mass_kg"].get<double>(), plane::rocket::stack_properties(f.a().fuel, 0, rk).mass, 1e-6);
        EXPECT_GT(e["mass_kg"].get<double>(), rk.stages[1].dry_mass);
    }
    {
        // The airliner's drag device is its spoilers.
        Flight f("747");
        f.a().drag_device = 0.5;
        Answer a = ask(f.s, "set_aircraft_config", {{"parking_brake", false}});
        ASSERT_FALSE(a.error) << a.text;
        EXPECT_EQ(a.value()["configuration"]["spoilers"], 0.5);
    }
}

TEST(CopilotGlue, GroundPlacementIsAFreshStart) {
    Flight f("c172");
    f.s.config.fuel = 0.5;
    f.s.config.cold = true;
    f.s.autopilot.engaged = true;
    Answer a = ask(f.s, "place_aircraft", {{"latitude_deg", 45}, {"longitude_deg", 7}, {"heading_deg", 90}, {"on_ground", true}});
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_EQ(a.value()["on_ground"], true);
    EXPECT_FALSE(f.s.autopilot.engaged);
    EXPECT_EQ(f.s.autopilot.heading_bug, 90);
    EXPECT_DOUBLE_EQ(f.a().fuel, 0.5 * f.a().spec->fuel_capacity);
    EXPECT_FALSE(f.a().engine_running);
    EXPECT_FALSE(f.a().master_switch);
}

TEST(CopilotGlue, AirportPlacementFromTheStartScreenEndsFlying) {
    Flight f("c172");
    f.s.flying = false;
    Answer a = ask(f.s, "place_aircraft", {{"airport", "egll"}});
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_EQ(a.value()["status"], "loading");
    EXPECT_EQ(ask(f.s, "get_aircraft_state").value()["sim"]["airport_loading"], true);
    main::serve_airport_requests(f.s);
    json state = ask(f.s, "get_aircraft_state").value();
    EXPECT_EQ(state["sim"]["airport_loading"], false);
    EXPECT_EQ(state["sim"]["mode"], "fly");
    const airports::Airport& lhr = airports::db().airports[*airports::find_by_code(airports::db(), "EGLL")];
    EXPECT_NEAR(state["position"]["latitude_deg"].get<double>(), lhr.lat, 1e-6);

    // A position placement cancels an airport placement under way.
    ask(f.s, "place_aircraft", {{"airport", "KSFO"}});
    ask(f.s, "place_aircraft", {{"latitude_deg", 10}, {"longitude_deg", 20}});
    main::serve_airport_requests(f.s);
    EXPECT_EQ(ask(f.s, "get_aircraft_state").value()["sim"]["airport_loading"], false);
    EXPECT_NEAR(geo::lat_lon_h(f.a().position).lat / geo::deg, 10, 1e-6);
}

TEST(CopilotGlue, NavigationListsTheNearestAirportsAndStations) {
    Flight f("c172");
    const airports::Airport& sfo = airports::db().airports[*airports::find_by_code(airports::db(), "KSFO")];
    main::recreate_aircraft_at(f.s, sfo.lat * geo::deg, (sfo.lon + 0.05) * geo::deg, 1000, 0, 60);
    Answer a = ask(f.s, "get_navigation", {{"radius_nm", 30}, {"limit", 50}});
    ASSERT_FALSE(a.error) << a.text;
    json n = a.value();
    json first;
    for (const json& entry : n["nearest_airports"])
        if (entry["icao"] == "KSFO") first = entry;
    ASSERT_TRUE(first.is_object()) << n["nearest_airports"].dump();
    EXPECT_EQ(first["icao"], "KSFO");
    EXPECT_EQ(first["iata"], "SFO");
    EXPECT_EQ(first["kind"], "large");
    EXPECT_EQ(first["any_paved_runway"], true);
    EXPECT_GT(first["longest_runway_m"].get<double>(), 3000);
    EXPECT_NEAR(first["bearing_deg"].get<double>(), 270, 1);  // the aircraft is just east of it
    EXPECT_NEAR(first["distance_nm"].get<double>(), 0.05 * 60 * std::cos(sfo.lat * geo::deg), 0.1);
    n = ask(f.s, "get_navigation", {{"radius_nm", 30}, {"limit", 3}}).value();
    for (const char* list : {"nearest_airports", "nearest_vors", "nearest_ils"}) {
        ASSERT_FALSE(n[list].empty()) << list;
        EXPECT_LE(n[list].size(), 3u);
        for (std::size_t i = 1; i < n[list].size(); ++i)
            EXPECT_LE(n[list][i - 1]["distance_nm"].get<double>(), n[list][i]["distance_nm"].get<double>()) << list;
    }
    EXPECT_TRUE(n["nearest_ndbs"].is_array());
    EXPECT_EQ(n["nearest_ils"][0]["kind"], "ILS");
    EXPECT_NEAR(n["position"]["altitude_msl_ft"].get<double>(), 1000 * 3.28084, 1e-6);
    EXPECT_TRUE(n["radios"].contains("qnh_hpa"));

    // Over the open ocean the lists are empty; the limit is held within 1..50.
    main::recreate_aircraft_at(f.s, -40 * geo::deg, -120 * geo::deg, 1000, 0, 60);
    n = ask(f.s, "get_navigation", json::object()).value();
    EXPECT_TRUE(n["nearest_airports"].empty());
    EXPECT_TRUE(n["nearest_vors"].empty());
    EXPECT_TRUE(n.contains("position"));
    main::recreate_aircraft_at(f.s, sfo.lat * geo::deg, sfo.lon * geo::deg, 1000, 0, 60);
    EXPECT_EQ(ask(f.s, "get_navigation", {{"limit", 0}, {"radius_nm", 500}}).value()["nearest_airports"].size(), 1u);
    EXPECT_EQ(ask(f.s, "get_navigation", {{"limit", 500}, {"radius_nm", 500}}).value()["nearest_airports"].size(), 50u);
}

TEST(CopilotGlue, AnswerWithInvalidTextIsReplacedNotAFailure) {
    Flight f("c172");
    // A station name from outside data that is not UTF-8.
    nav::Navaid bad = nav::navaids().front();
    bad.name = "Bad \xff name";
    f.s.radios.nav1 = bad;
    Answer a = ask(f.s, "get_aircraft_state");
    EXPECT_FALSE(a.error) << a.text;
    EXPECT_EQ(a.value()["radios"]["nav1"]["name"], "Bad \xef\xbf\xbd name");
}
