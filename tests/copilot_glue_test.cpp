// The copilot's tools over the running state, asked through the tool-call channel as the tool
// server asks them.
#include <cmath>

#include <gtest/gtest.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "input_fixture.h"
#include "main/scene/cockpit_gauges.h"
#include "main/screens/flight_panel.h"
#include "panel/instrument_panel.h"
#include "panel/ui.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "world/world.h"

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
    f.s.menu.cold_start = true;  // the start menu's box, which --cold ticks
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
    // No layout to be had: on a runway of the airport database.
    EXPECT_LT(geo::great_circle_m(state["position"]["latitude_deg"].get<double>(), state["position"]["longitude_deg"].get<double>(),
                                  lhr.lat, lhr.lon),
              3000);
    EXPECT_TRUE(f.a().on_ground);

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

TEST(CopilotGlue, AirportInfoByCodeFromTheDatabase) {
    Flight f("c172");
    main::recreate_aircraft_at(f.s, 10 * geo::deg, 20 * geo::deg, 1000, 0, 60);
    for (const char* code : {"KSFO", " lfpg ", "LTFM"}) {
        SCOPED_TRACE(code);
        Answer a = ask(f.s, "get_airport_info", {{"code", code}});
        ASSERT_FALSE(a.error) << a.text;
        const json o = a.value();
        const airports::Airport& ap = airports::db().airports[*airports::find_by_code(airports::db(), code)];
        EXPECT_EQ(o["icao"], ap.ident);
        EXPECT_EQ(o["source"], "database");
        EXPECT_EQ(o["kind"], "large");
        for (const char* key : {"iata", "name", "city", "country", "elevation_ft", "longest_runway_m", "any_paved_runway"})
            EXPECT_TRUE(o.contains(key)) << key;
        // Far from the aircraft: no distance, no guidance.
        EXPECT_FALSE(o.contains("distance_nm"));
        EXPECT_FALSE(o.contains("approach"));
        ASSERT_EQ(o["runways"].size(), ap.runways.size());
        const json& r = o["runways"][0];
        EXPECT_EQ(r["ident"], ap.runways[0].low_ident + "/" + ap.runways[0].high_ident);
        EXPECT_NEAR(r["length_m"].get<double>(), ap.runways[0].length_m, 1e-3);
        for (const char* key : {"width_m", "paved", "concrete", "lighted", "displaced_threshold_m"})
            EXPECT_TRUE(r.contains(key)) << key;
        // Its ILS, each within 25 km of the field and named for one of its runway ends.
        ASSERT_FALSE(o["ils"].empty());
        for (const json& i : o["ils"]) {
            EXPECT_EQ(i["kind"], "ILS");
            EXPECT_EQ(i["name"], ap.ident);
            EXPECT_LT(i["distance_to_airport_nm"].get<double>(), 25000 / 1852.0);
        }
    }
    // Unknown codes: the error quotes the code as sent, with suggestions where the search has some.
    Answer none = ask(f.s, "get_airport_info", {{"code", "QXQXQX"}});
    EXPECT_TRUE(none.error);
    EXPECT_EQ(none.text, "no airport matches QXQXQX");
    Answer some = ask(f.s, "get_airport_info", {{"code", "Heathrow"}});
    EXPECT_TRUE(some.error);
    EXPECT_EQ(some.text.rfind("no airport matches Heathrow; try one of: ", 0), 0u) << some.text;
    EXPECT_NE(some.text.find("EGLL / LHR"), std::string::npos) << some.text;
}

TEST(CopilotGlue, AirportInfoWithoutACodeNamesTheNearestAirport) {
    Flight f("c172");
    const airports::Airport& sfo = airports::db().airports[*airports::find_by_code(airports::db(), "KSFO")];
    // Just north of the field, no layout loaded: the nearest airport, due south.
    main::recreate_aircraft_at(f.s, (sfo.lat + 0.05) * geo::deg, sfo.lon * geo::deg, 1000, 0, 60);
    Answer a = ask(f.s, "get_airport_info");
    ASSERT_FALSE(a.error) << a.text;
    json o = a.value();
    EXPECT_EQ(o["source"], "database");
    EXPECT_NEAR(o["bearing_deg"].get<double>(), 180, 3);
    EXPECT_LT(o["distance_nm"].get<double>(), 50000 / 1852.0);
    EXPECT_EQ(o["note"], "the airfield layout is not loaded; start at the airport or fly closer for approach guidance");
    EXPECT_FALSE(o.contains("approach"));
    // Over the open ocean nothing is near.
    main::recreate_aircraft_at(f.s, -40 * geo::deg, -130 * geo::deg, 1000, 0, 60);
    a = ask(f.s, "get_airport_info");
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.text, "no airport within 50 km, and no airfield is loaded here");
}

TEST(CopilotGlue, AirportInfoGuidesFromTheLoadedLayout) {
    Flight f("c172");
    const std::uint32_t index = *airports::find_by_code(airports::db(), "KSFO");
    const airports::Airport& sfo = airports::db().airports[index];
    // A made layout on KSFO's frame: two parallel runways, the northern one 500 m longer to the
    // east, a hold line south of the southern one; level ground 4 m up.
    auto frame = airports::layout_frame(sfo.lat, sfo.lon);
    airports::AirportLayout l;
    l.airport = index;
    l.origin = l.anchor = frame.origin;
    l.east = frame.east;
    l.north = frame.north;
    l.up = frame.up;
    l.grid_origin = {-20000, -20000};
    l.cell_size = 40000;
    l.heights.assign(4, 4.0f);
    l.radius = 3000;
    auto runway = [](airports::LocalPoint a, airports::LocalPoint b, const char* ia, const char* ib) {
        airports::LayoutRunway r;
        r.end_a = a;
        r.end_b = b;
        r.length = airports::len(b - a);
        r.direction = (b - a) * (1 / r.length);
        r.width = 45;
        r.paved = r.lighted = true;
        r.marking_class = 2;
        r.ident_a = ia;
        r.ident_b = ib;
        return r;
    };
    l.runways = {runway({-1500, 0}, {1500, 0}, "09R", "27L"), runway({-1500, 1000}, {2000, 1000}, "09L", "27R")};
    airports::HoldLine hold;
    hold.position = {0, -100};
    hold.direction = {0, 1};
    hold.runway = 0;
    l.hold_lines = {hold};
    f.s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    auto& slot = f.s.world->airfields[index];
    slot.state = world::SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = std::make_shared<const airports::AirportLayout>(l);
    f.s.weather.wind_from = 280;
    f.s.weather.wind_speed = 10;

    const airports::LayoutFrame lf{l.origin, l.east, l.north, l.up};
    auto place = [&](airports::LocalPoint p, double height, double heading_deg, bool on_ground = false) {
        auto [lat, lon] = airports::local_to_lat_lon(lf, p);
        main::recreate_aircraft_at(f.s, lat * geo::deg, lon * geo::deg, height, heading_deg * geo::deg, 60);
        f.a().on_ground = on_ground;
        Answer a = ask(f.s, "get_airport_info");
        EXPECT_FALSE(a.error) << a.text;
        return a.error ? json() : a.value();
    };

    // 10 km before the southern runway's western threshold, 200 m right of its centreline, on
    // the 3 degree path to its aiming point 400 m in.
    const double glide = 4 + std::tan(3 * geo::deg) * (10000 + 400);
    json o = place({11500, 200}, glide, 270);
    EXPECT_EQ(o["source"], "loaded");
    EXPECT_EQ(o["icao"], "KSFO");
    ASSERT_EQ(o["runways"].size(), 2u);
    EXPECT_EQ(o["runways"][1]["ident"], json({"09L", "27R"}));
    EXPECT_EQ(o["runways"][1]["class"], 2);
    EXPECT_NEAR(o["wind"]["speed_kt"].get<double>(), 19.4384, 1e-9);
    // Into the wind on the longer runway.
    EXPECT_EQ(o["active_runway"]["ident"], "27R");
    EXPECT_NEAR(o["active_runway"]["heading_deg"].get<double>(), 270, 0.01);
    auto [tlat, tlon] = airports::local_to_lat_lon(lf, {2000, 1000});
    EXPECT_NEAR(o["active_runway"]["threshold"][0].get<double>(), tlat, 1e-7);
    EXPECT_NEAR(o["active_runway"]["threshold"][1].get<double>(), tlon, 1e-7);
    for (const json& i : o["ils"]) EXPECT_LT(i["distance_nm"].get<double>(), 25000 / 1852.0);
    json g = o["approach"];
    ASSERT_TRUE(g.is_object()) << o.dump();
    EXPECT_EQ(g["on_ground"], false);
    EXPECT_EQ(g["runway"], "27L");
    EXPECT_NEAR(g["distance_nm"].get<double>(), 10000 / 1852.0, 0.01);
    EXPECT_NEAR(g["centerline_offset_m"].get<double>(), 200, 0.5);
    EXPECT_EQ(g["centerline_offset_side"], "right");
    EXPECT_EQ(g["on_centerline"], false);
    EXPECT_NEAR(g["height_above_threshold_ft"].get<double>(), (glide - 4) * 3.28084, 0.5);
    EXPECT_NEAR(g["glide_path_deviation_deg"].get<double>(), 0, 0.01);
    EXPECT_EQ(g["on_glidepath"], true);

    // Midway between the two runways: equally far off both, the nearer threshold (27R's) wins.
    EXPECT_EQ(place({11500, 500}, glide, 270)["approach"]["runway"], "27R");
    // 100 m past the threshold, still in the air: still guided, no distance to go.
    g = place({1400, 0}, 40, 270)["approach"];
    EXPECT_EQ(g["runway"], "27L");
    EXPECT_EQ(g["distance_nm"], 0.0);
    EXPECT_EQ(g["centerline_offset_side"], "on_centerline");
    // Heading 60 degrees off every landing direction: no guidance.
    EXPECT_TRUE(place({11500, 200}, glide, 330)["approach"].is_null());

    // On the ground facing west on the southern runway: named by its western end, the length
    // to go measured back to end A.
    g = place({500, 0}, 4, 270, true)["approach"];
    EXPECT_EQ(g, json({{"on_ground", true}, {"runway", "27L"}, {"runway_remaining_m", g["runway_remaining_m"]}}));
    EXPECT_NEAR(g["runway_remaining_m"].get<double>(), 2000, 0.5);
    // 2.9 m over the ground with the flag clear counts as on the ground: at the hold line.
    g = place({5, -100}, 4 + 2.9, 90)["approach"];
    EXPECT_EQ(g, json({{"on_ground", true}, {"holding_point", true}, {"runway", "09R/27L"}}));
    g = place({600, -600}, 4, 90, true)["approach"];
    EXPECT_EQ(g, json({{"on_ground", true}}));
}

namespace {

// The dial angle (degrees clockwise from up, 0..360) of the nth needle drawn on the dial
// centred at c: each needle is a marking-white triangle drawn just before its hub, a disc of
// the hub colour on that centre; its tip is the triangle's vertex farthest from the centre.
std::optional<double> needle_angle(const ImDrawList& dl, ImVec2 c, float R, int nth = 0) {
    auto rgb = [](ImU32 col) { return col & 0x00ffffffu; };
    const ImU32 white = rgb(IM_COL32(236, 238, 240, 255)), hub = rgb(IM_COL32(40, 40, 44, 255));
    auto dist = [&](const ImDrawVert& v) { return std::hypot(v.pos.x - c.x, v.pos.y - c.y); };
    auto is_hub = [&](const ImDrawVert& v) { return rgb(v.col) == hub && dist(v) < 0.1f * R; };
    const ImVector<ImDrawVert>& vtx = dl.VtxBuffer;
    int h = 0;
    for (int run = 0;; ++run) {
        while (h < vtx.Size && !is_hub(vtx[h])) ++h;
        if (h == vtx.Size) return std::nullopt;
        if (run == nth) break;
        while (h < vtx.Size && is_hub(vtx[h])) ++h;
    }
    // A filled triangle is three vertices, six with its anti-aliased fringe.
    const int corners = (dl.Flags & ImDrawListFlags_AntiAliasedFill) != 0 ? 6 : 3;
    float far = -1;
    std::optional<double> angle;
    for (int i = h - 1; i >= std::max(h - corners, 0); --i) {
        if (rgb(vtx[i].col) != white) return std::nullopt;
        if (const float d = dist(vtx[i]); d > far) {
            far = d;
            double a = std::atan2(vtx[i].pos.x - c.x, c.y - vtx[i].pos.y) * 180 / 3.14159265358979;
            angle = a < 0 ? a + 360 : a;
        }
    }
    return angle;
}

}  // namespace

// A placement through the copilot reads on the instruments: the readings the 3D cockpit's
// draws carry, and the panel window's airspeed and altimeter needles and its heading and
// altitude readouts drawn from the same values.
TEST(CopilotGlue, APlacementReadsOnTheCockpitsNeedlesAndReadouts) {
    test::TempHome home;
    test::GuiScreen screen;
    Flight f("c172");
    Answer a = ask(f.s, "place_aircraft",
                   {{"latitude_deg", 45}, {"longitude_deg", 7}, {"altitude_msl_ft", 1200}, {"speed_kt", 100}, {"heading_deg", 250}});
    ASSERT_FALSE(a.error) << a.text;
    const main::CockpitGauges g = main::instruments(f.s, main::altimeter_reading(f.s).height_above_ground_m);
    // Indicated airspeed is the true speed less the thinner air's share: under 2 % at 1200 ft.
    EXPECT_LT(g[0][0], 100);
    EXPECT_GT(g[0][0], 97);
    EXPECT_NEAR(g[0][1], 1200, 1) << "altitude, no altimeter setting of its own";
    EXPECT_NEAR(g[0][3], 250, 0.1) << "heading";
    EXPECT_NEAR(g[1][0], 0, 3) << "pitch";
    EXPECT_NEAR(g[1][1], 0, 0.1) << "bank";

    // The panel window's round gauges, painted in a rectangle whose cells are 236 wide: the
    // airspeed dial's centre is that of the first cell, the altimeter's of the third.
    std::vector<std::string> texts;
    panel::set_drawn_sink(&texts);
    ImGui::NewFrame();
    ImGui::Begin("##round");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const panel::PanelSnapshot snapshot = main::panel_snapshot(f.s);
    panel::draw_round_gauges(dl, ImVec2(0, 100), ImVec2(1200, 700), snapshot);
    ImGui::End();
    ImGui::Render();
    panel::set_drawn_sink(nullptr);
    const float s = 236, R = 0.44f * s;
    const ImVec2 airspeed(10 + 0.5f * s, 100 + 0.5f * s), altimeter(10 + 2.5f * s, 100 + 0.5f * s);
    const double top = panel::airspeed_scale_top(snapshot.vne);
    const auto speed_needle = needle_angle(*dl, airspeed, R);
    ASSERT_TRUE(speed_needle) << "no airspeed needle";
    EXPECT_NEAR(*speed_needle, 12 + 330 * g[0][0] / top, 0.5) << "the airspeed needle stands at the reading";
    // The altimeter's pointers in their order: ten thousands, thousands, hundreds.
    for (int k = 0; k < 3; ++k) {
        const auto needle = needle_angle(*dl, altimeter, R, k);
        ASSERT_TRUE(needle) << "no altimeter pointer " << k;
        EXPECT_NEAR(*needle, std::fmod(360 * g[0][1] / std::pow(10.0, 5 - k), 360), 1) << "altimeter pointer " << k;
    }
    auto drew = [&](std::string_view t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(drew("250°")) << "the heading indicator's readout";
    EXPECT_TRUE(drew(fmt::format("{:>5.0f}", g[0][1]))) << "the altimeter's readout";
}
