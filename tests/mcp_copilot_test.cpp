// The copilot's main-thread side: results, the argument decoder and guards, the pump, the
// answer blocks and the placement tool.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "copilot/pump.h"
#include "mcp_fakes.h"

namespace vz {
namespace {

using nlohmann::json;
using copilot::ToolKind;
using test::FakeContext;

// The wire text is compared byte for byte, so key order matters: the json library's default object
// sorts its keys, which puts "content" before "isError" and "text" before "type". An error result
// has the same shape as a good one and differs only in the flag, even when its text is empty.
TEST(CopilotResults, ShapeAndEscaping) {
    EXPECT_EQ(copilot::text_result("ok").dump(), R"({"content":[{"text":"ok","type":"text"}],"isError":false})");
    EXPECT_EQ(copilot::error_result("").dump(), R"({"content":[{"text":"","type":"text"}],"isError":true})");
    json r = copilot::error_result_str("a \"q\" \\ \n ü");
    std::string wire = r.dump(-1, ' ', false);
    EXPECT_EQ(wire, "{\"content\":[{\"text\":\"a \\\"q\\\" \\\\ \\n ü\",\"type\":\"text\"}],\"isError\":true}");
    EXPECT_EQ(json::parse(wire)["content"][0]["text"], "a \"q\" \\ \n ü");
}

// One row of the decoder table. The args are JSON text, parsed inside the loop, and the error is
// the whole message, not a part of it.
struct ArgCase {
    const char* tool;
    const char* args;
    const char* error;  // nullptr: decodes
};

// The messages are compared in full because a caller reads them to correct its call. Arrays are
// read by position and must have as many elements as the tool has fields; objects are read by name
// and an unknown name is refused. A null stands for a field left out where the field is optional,
// but `action` must be a string, so null fails there. The number's written form counts too: 3.0 is
// refused for a usize, while the integer 1 is taken for an f64 such as `throttle`.
TEST(CopilotArgs, DecoderMessages) {
    const ArgCase cases[] = {
        {"set_engine", "[]", "invalid length 0, expected struct EngineArgs with 1 element"},
        {"set_engine", "{}", "missing field `action`"},
        {"set_engine", R"({"action":null})", "invalid type: null, expected a string"},
        {"set_engine", R"({"action":5})", "invalid type: integer `5`, expected a string"},
        {"get_navigation", "[20]", "invalid length 1, expected struct NavigationArgs with 2 elements"},
        {"get_navigation", "[1,2,3]", "invalid length 3, expected fewer elements in array"},
        {"get_navigation", R"({"radius":1})", "unknown field `radius`, expected `radius_nm` or `limit`"},
        {"get_navigation", R"({"limit":-1})", "invalid value: integer `-1`, expected usize"},
        {"get_navigation", R"({"limit":2.5})", "invalid type: floating point `2.5`, expected usize"},
        {"get_navigation", R"({"limit":3.0})", "invalid type: floating point `3.0`, expected usize"},
        {"get_navigation", R"({"radius_nm":"20"})", "invalid type: string \"20\", expected f64"},
        {"get_navigation", R"({"radius_nm":true})", "invalid type: boolean `true`, expected f64"},
        {"get_navigation", R"({"radius_nm":[1]})", "invalid type: sequence, expected f64"},
        {"get_navigation", R"({"radius_nm":{}})", "invalid type: map, expected f64"},
        {"get_navigation", "\"x\"", "invalid type: string \"x\", expected struct NavigationArgs"},
        {"get_navigation", "null", "invalid type: null, expected struct NavigationArgs"},
        {"get_navigation", "7", "invalid type: integer `7`, expected struct NavigationArgs"},
        {"get_airport_info", R"({"x":1})", "unknown field `x`, expected `code`"},
        {"set_aircraft_config", R"({"bogus":1})",
         "unknown field `bogus`, expected one of `throttle`, `flaps_notch`, `flaps_delta`, `gear_down`, "
         "`speedbrake`, `parking_brake`, `mixture`, `trim_deg`"},
        {"set_aircraft_config", R"({"flaps_notch":3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {"set_aircraft_config", R"({"flaps_delta":-3000000000})", "invalid value: integer `-3000000000`, expected i32"},
        {"set_aircraft_config", R"({"gear_down":1})", "invalid type: integer `1`, expected a boolean"},
        {"set_radios", R"({"nav1":114.6})", "invalid type: floating point `114.6`, expected a string"},
        {"place_aircraft", R"({"latitude_deg":"north"})", "invalid type: string \"north\", expected f64"},
        // Accepted forms.
        {"get_navigation", "[null,null]", nullptr},
        {"get_navigation", R"({"radius_nm":20,"limit":null})", nullptr},
        {"set_aircraft_config", R"({"flaps_notch":-2,"throttle":1})", nullptr},
        {"set_radios", R"({"altimeter_hpa":"qnh"})", nullptr},
        {"set_environment", "{}", nullptr},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const auto& tools = mcp::tools();
        auto it = std::find_if(tools.begin(), tools.end(), [&](const auto& t) { return t.name == c.tool; });
        // This has to be an ASSERT: a tool name missing from the table would leave the iterator at
        // the end, and the decode call below dereferences it.
        ASSERT_NE(it, tools.end());
        auto d = copilot::decode_fields(json::parse(c.args), *it);
        if (c.error) {
            ASSERT_FALSE(d.has_value());
            EXPECT_EQ(d.error(), c.error);
        } else {
            // The streamed error is evaluated only when the check fails, that is, when the result
            // does hold an error.
            EXPECT_TRUE(d.has_value()) << d.error();
        }
    }
    // The line reader refuses a number beyond a double's range; one made in the program that is
    // not finite is refused by name all the same.
    const auto& place = *std::find_if(mcp::tools().begin(), mcp::tools().end(), [](const auto& t) { return t.name == "place_aircraft"; });
    // JSON text cannot spell a NaN, so the object is built in code. The integer latitude beside it
    // is acceptable as an f64, which leaves the altitude as the one field to be named in the
    // message.
    auto nan = copilot::decode_fields(json{{"latitude_deg", 1}, {"altitude_msl_ft", std::numeric_limits<double>::quiet_NaN()}}, place);
    ASSERT_FALSE(nan);
    EXPECT_EQ(nan.error(), "invalid value: floating point `nan` for `altitude_msl_ft`, expected a finite f64");
}

// The position in an array follows the field order of the tool, radius_nm first and limit second,
// so [20, 3] must decode to the same values as the named form. Reordering the fields would
// silently change the meaning of array calls.
TEST(CopilotArgs, ArrayAndObjectFormsAgree) {
    auto a = copilot::decode_navigation(json::parse("[20, 3]"));
    auto o = copilot::decode_navigation(json::parse(R"({"radius_nm": 20, "limit": 3})"));
    ASSERT_TRUE(a && o);
    EXPECT_EQ(a->radius_nm, 20.0);
    EXPECT_EQ(a->limit, 3u);
    EXPECT_EQ(o->radius_nm, a->radius_nm);
    EXPECT_EQ(o->limit, a->limit);
    auto n = copilot::decode_navigation(json::parse("[null, null]"));
    ASSERT_TRUE(n);
    // A null element holds its position without giving a value: both fields read as absent, just
    // as if the object form had left them out.
    EXPECT_FALSE(n->radius_nm || n->limit);
    auto p = copilot::decode_place(json::parse(R"({"airport":"EGLL","latitude_deg":1,"on_ground":false})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->airport, "EGLL");
    EXPECT_EQ(p->latitude_deg, 1.0);
    EXPECT_EQ(p->on_ground, false);
    EXPECT_FALSE(p->longitude_deg);
}

// The order of checks is visible from the same tool in the same state. With no flight, set_radios
// with an empty object reaches the flight guard, while set_radios with a wrong type is stopped
// earlier by the decoder. execute_tool puts "invalid arguments: " before the decoder's own
// message.
TEST(CopilotExecutor, GuardsComeAfterDecodingAndOnlyForSetters) {
    FakeContext ctx;  // start menu: no flight
    auto radios = copilot::execute_tool(ctx, ToolKind::set_radios, json::object());
    ASSERT_FALSE(radios);
    EXPECT_EQ(radios.error(), "No flight is running. Start a flight, or use place_aircraft with an airport code.");
    auto bad = copilot::execute_tool(ctx, ToolKind::set_radios, json::parse(R"({"adf": 377})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid arguments: invalid type: integer `377`, expected a string");
    auto engine = copilot::execute_tool(ctx, ToolKind::set_engine, json::array());
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), "invalid arguments: invalid length 0, expected struct EngineArgs with 1 element");

    // A flight must be running here, otherwise the setters would answer with the menu message and
    // the wreck guard would not be reached.
    ctx.place.running = true;
    ctx.wreck = true;
    for (ToolKind k : {ToolKind::set_aircraft_config, ToolKind::set_engine, ToolKind::set_radios}) {
        // set_engine has a required field and needs a valid action to get past decoding; the other
        // two accept an empty object. Without this choice the engine round would end in an
        // argument error instead of the wreck message.
        json args = k == ToolKind::set_engine ? json{{"action", "start"}} : json::object();
        auto r = copilot::execute_tool(ctx, k, args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "The aircraft is wrecked. Respawn it or use place_aircraft before making changes.");
    }
    // No guard on placement: it is the way out of a wreck and out of the menu.
    ctx.place.running = false;
    // At this point the wreck flag is still set and the flight is off, so both conditions that
    // stop the setters hold at once and placement has to succeed in spite of them.
    auto placed = copilot::execute_tool(ctx, ToolKind::place_aircraft,
                                        json::parse(R"({"latitude_deg": 10, "longitude_deg": 20, "altitude_msl_ft": 3000})"));
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ((*placed)["status"], "placed");
    EXPECT_EQ((*placed)["was_in_menu"], true);
    EXPECT_TRUE(ctx.place.running);
    // Whatever comes with get_aircraft_state is not looked at.
    auto state = copilot::execute_tool(ctx, ToolKind::get_aircraft_state, json::parse(R"({"nonsense": [1, 2]})"));
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["sim"]["mode"], "fly");
    // A screenshot has no immediate result to return, so it cannot go through this function. The
    // pump must hand it to begin_screenshot first; reaching this call with it is a programming
    // error and throws instead of answering.
    EXPECT_THROW(copilot::execute_tool(ctx, ToolKind::take_screenshot, json::object()), std::logic_error);
}

// Queues a call as a connection thread would; the receiver gets the answer.
mcp::ReplyReceiver queue(mcp::CallSender& tx, std::string name, json args = json::object()) {
    // Each call has its own reply channel with room for one answer. The tests run the pump and
    // read the reply on the same thread, so the answer must be able to wait in the channel until
    // answer_text takes it out.
    auto [reply_tx, reply_rx] = Channel<mcp::ToolResult>::make(1);
    // The check is an EXPECT because an ASSERT returns without a value and would not compile in a
    // function that returns the receiver.
    EXPECT_EQ(tx.send(mcp::ToolCall{std::move(reply_tx), std::move(name), std::move(args)}, std::chrono::seconds(1)),
              Channel<mcp::ToolCall>::Status::Ok);
    return std::move(reply_rx);
}

// Takes the answer without waiting, so a call that has not been served yet gives the marker text
// at once. In that case is_error keeps its old value; a test that wants to see the flag change
// must first set it to the opposite.
std::string answer_text(mcp::ReplyReceiver& rx, bool* is_error = nullptr) {
    mcp::ToolResult r;
    if (rx.try_recv(r) != Channel<mcp::ToolResult>::Status::Ok) return "<no answer>";
    if (is_error) *is_error = r["isError"].get<bool>();
    return r["content"][0]["text"].get<std::string>();
}

// The link's receiver is optional and empty until a server is attached. The pump must then return
// without touching the context, which the read counter shows.
TEST(CopilotPump, WithoutServerDoesNothing) {
    copilot::ServerLink link;
    FakeContext ctx;
    copilot::pump(link, ctx);
    EXPECT_EQ(ctx.state_reads, 0);
}

// One pass has to answer all four calls, the refused ones included, so an error in one does not
// hold up the next. Tool names are matched exactly: a capital letter or a trailing space makes an
// unknown tool. The state read counter ends at 1, since neither the unknown names nor the refused
// placement may read the aircraft state.
TEST(CopilotPump, AnswersEveryWaitingCallInOrder) {
    auto [tx, rx] = Channel<mcp::ToolCall>::make(256);
    copilot::ServerLink link;
    link.calls = std::move(rx);
    FakeContext ctx;
    auto a = queue(tx, "get_aircraft_state");
    auto b = queue(tx, "Get_aircraft_state");
    auto c = queue(tx, "get_aircraft_state ");
    auto d = queue(tx, "place_aircraft", json::parse(R"({"latitude_deg": 1})"));
    copilot::pump(link, ctx);
    bool err = true;
    std::string text = answer_text(a, &err);
    EXPECT_FALSE(err);
    // Pretty JSON, two spaces a level, keys in byte order.
    EXPECT_NE(text.find("{\n  \"aircraft\""), std::string::npos) << text;
    // The mode is still "menu": the only placement in this pass gives a latitude without a
    // longitude and is refused, so no flight is started.
    EXPECT_EQ(json::parse(text)["sim"]["mode"], "menu");
    EXPECT_EQ(answer_text(b, &err), "unknown tool: Get_aircraft_state");
    EXPECT_TRUE(err);
    EXPECT_EQ(answer_text(c), "unknown tool: get_aircraft_state ");
    EXPECT_EQ(answer_text(d, &err), "give either airport, or both latitude_deg and longitude_deg");
    EXPECT_TRUE(err);
    EXPECT_EQ(ctx.state_reads, 1);

    // A call queued after the pass waits for the next one.
    auto e = queue(tx, "get_aircraft_state");
    // Queuing alone runs nothing; a tool is carried out only inside a pump call, on the thread
    // that calls it.
    EXPECT_EQ(answer_text(e), "<no answer>");
    copilot::pump(link, ctx);
    EXPECT_NE(answer_text(e), "<no answer>");
}

TEST(CopilotPump, CallerThatGaveUpStillHasItsToolRun) {
    auto [tx, rx] = Channel<mcp::ToolCall>::make(256);
    copilot::ServerLink link;
    link.calls = std::move(rx);
    FakeContext ctx;
    {
        // The receiver is destroyed at the closing brace, before the pump runs, so the answer to
        // this placement has nowhere to go. The placement must still take effect, and the failed
        // delivery must not keep the pump from the next call.
        auto gone = queue(tx, "place_aircraft", json::parse(R"({"latitude_deg": 5, "longitude_deg": 6})"));
    }  // the connection stopped waiting
    auto next = queue(tx, "get_aircraft_state");
    copilot::pump(link, ctx);
    EXPECT_TRUE(ctx.place.running);
    // The "fly" mode also proves the order: the state was read after the earlier placement in the
    // same pass had started the flight.
    EXPECT_EQ(json::parse(answer_text(next))["sim"]["mode"], "fly");
    // Every sender gone: later passes find nothing and keep the receiver.
    tx.reset();
    copilot::pump(link, ctx);
    EXPECT_TRUE(link.calls.has_value());
}

TEST(CopilotPump, ScreenshotGoesToItsOwnPath) {
    auto [tx, rx] = Channel<mcp::ToolCall>::make(256);
    copilot::ServerLink link;
    link.calls = std::move(rx);
    // Overrides the screenshot hook to keep the reply sender instead of answering. Ownership moves
    // here, so the pump can no longer reply to the call; the answer comes when the kept sender is
    // used, long after the pass has ended.
    struct Shots : FakeContext {
        std::vector<mcp::ReplySender> kept;
        void begin_screenshot(mcp::ReplySender reply, const json&) override { kept.push_back(std::move(reply)); }
    } ctx;
    auto r = queue(tx, "take_screenshot");
    copilot::pump(link, ctx);
    ASSERT_EQ(ctx.kept.size(), 1u);
    EXPECT_EQ(answer_text(r), "<no answer>");  // answered later, by whoever keeps the sender
    ctx.kept[0].send(copilot::text_result("later"));
    EXPECT_EQ(answer_text(r), "later");
}

// --- Answer blocks ---

TEST(CopilotBlocks, Configuration) {
    copilot::ConfigInputs c;
    c.flap_position = 0.5;
    c.pitch_trim_rad = 0.1;
    // The limits belong to the end positions: 0.999 is already "down" and 0.001 still "up", and a
    // value between them, such as 0.5, is "transit". The last row leaves the gear at 0.5 for the
    // checks that follow.
    struct {
        double gear;
        const char* text;
    } gears[] = {{0.9995, "down"}, {0.999, "down"}, {0.0005, "up"}, {0.001, "up"}, {0.5, "transit"}};
    for (auto g : gears) {
        c.gear_position = g.gear;
        EXPECT_EQ(copilot::configuration_block(c)["gear"], g.text) << g.gear;
    }
    EXPECT_EQ(copilot::configuration_block(c)["flaps_deg"], 0.0);  // no detents
    c.flap_detents_deg = {0, 10, 20, 30};
    json o = copilot::configuration_block(c);
    // Half travel over the detents 0, 10, 20, 30 falls midway between 10 and 20, giving 15
    // degrees. The trim below is 0.1 rad times 180/pi, or about 5.73 degrees.
    EXPECT_DOUBLE_EQ(o["flaps_deg"].get<double>(), 15.0);
    EXPECT_DOUBLE_EQ(o["trim_deg"].get<double>(), 5.729577951308232);
    c.throttle = std::nan("");
    // The block itself must store a null. A NaN kept as a json number would only become null when
    // written out, and is_null would be false here.
    EXPECT_TRUE(copilot::configuration_block(c)["throttle"].is_null());
    // The count covers the block's whole set of keys, so adding or removing one needs a change
    // here as well.
    EXPECT_EQ(o.size(), 14u);
}

TEST(CopilotBlocks, Engine) {
    copilot::EngineInputs e;
    e.fuel_kg = 100;
    e.fuel_capacity_kg = 200;
    e.reference_mass_kg = 1000;
    e.payload_kg = 150;
    e.reference_payload_kg = 100;
    e.shaft_speed = 2 * 3.141592653589793 * 40;  // 2400 rpm
    json o = copilot::engine_block(e);
    // With no fuel flow there is no finite endurance, so the field is null instead of the result
    // of a division by zero. Once the flow is 0.01 kg/s, 100 kg lasts 10000 s, which is about
    // 166.7 minutes.
    EXPECT_TRUE(o["endurance_min"].is_null());
    EXPECT_EQ(o["thrust_n"], 0.0);
    EXPECT_FALSE(o.contains("rocket"));
    // The sum comes to 1050 kg: the first two hundreds cancel, and the payload of 150 lies 50
    // above its reference of 100.
    EXPECT_DOUBLE_EQ(o["mass_kg"].get<double>(), 1000 + 100 - 100 + 150 - 100);
    EXPECT_DOUBLE_EQ(o["fuel_fraction"].get<double>(), 0.5);
    EXPECT_NEAR(o["rpm"].get<double>(), 2400.0, 1e-9);
    e.fuel_flow_kg_s = 0.01;
    EXPECT_DOUBLE_EQ(copilot::engine_block(e)["endurance_min"].get<double>(), 100 / 0.01 / 60);

    e.rocket = true;
    e.power = 0.5;
    e.stage = 0;
    // For a rocket the stage's own figures replace the aeroplane's. The 100 kg of fuel is measured
    // against the stage's 1000, giving 0.1 where the tank capacity gave 0.5. Half power of 8e6 N
    // gives 4e6 N, and the mass is the stack mass as given, not a sum of parts.
    e.stages[0] = {1000, 8e6, 33, {{"all", 33}, {"inner", 13}, {"centre", 3}}};
    e.engine_group = 0;
    e.staging_timer = 2;  // hot staging: the last group whatever is selected
    e.rocket_stack_mass_kg = 5e6;
    o = copilot::engine_block(e);
    EXPECT_EQ(o["rocket"]["engine_group"], "centre");
    EXPECT_EQ(o["rocket"]["group_engines_lit"], 3);
    EXPECT_EQ(o["rocket"]["stage_engines_total"], 33);
    EXPECT_DOUBLE_EQ(o["thrust_n"].get<double>(), 4e6);
    EXPECT_DOUBLE_EQ(o["fuel_fraction"].get<double>(), 0.1);
    EXPECT_DOUBLE_EQ(o["mass_kg"].get<double>(), 5e6);
    // The timer has to be cleared first. While it runs the last group is reported whatever the
    // index, so the "centre" below would say nothing about how an index of 9 is limited.
    e.staging_timer = 0;
    e.engine_group = 9;  // limited to the last group
    EXPECT_EQ(copilot::engine_block(e)["rocket"]["engine_group"], "centre");
    e.engine_group = 1;
    EXPECT_EQ(copilot::engine_block(e)["rocket"]["engine_group"], "inner");
}

// A quaternion whose body axes point as heading, pitch and roll say at a place.
copilot::Quat attitude_at(const copilot::Vec3& p, double h_deg, double p_deg, double r_deg) {
    auto hz = copilot::horizon_at(p);
    double h = h_deg * M_PI / 180, pt = p_deg * M_PI / 180, r = r_deg * M_PI / 180;
    auto comb = [](double a, const copilot::Vec3& u, double b, const copilot::Vec3& v) {
        return copilot::Vec3{a * u[0] + b * v[0], a * u[1] + b * v[1], a * u[2] + b * v[2]};
    };
    copilot::Vec3 level = comb(std::cos(h), hz.north, std::sin(h), hz.east);
    copilot::Vec3 fwd = comb(std::cos(pt), level, std::sin(pt), hz.up);
    // The level forward direction turned a quarter to the right: at heading 0 it is east, at
    // heading 90 it is south. Pitch does not move it, so it can be crossed with the pitched nose
    // to get the up direction before roll.
    copilot::Vec3 right0 = comb(-std::sin(h), hz.north, std::cos(h), hz.east);
    copilot::Vec3 up0{right0[1] * fwd[2] - right0[2] * fwd[1], right0[2] * fwd[0] - right0[0] * fwd[2],
                      right0[0] * fwd[1] - right0[1] * fwd[0]};
    copilot::Vec3 right = comb(std::cos(r), right0, -std::sin(r), up0);
    copilot::Vec3 up = comb(std::sin(r), right0, std::cos(r), up0);
    // The body's z axis points out of the tail. With x to the right and y up this makes a
    // right-handed set, which the matrix needs in order to be a rotation.
    copilot::Vec3 back{-fwd[0], -fwd[1], -fwd[2]};
    // Columns: images of body x, y, z.
    double m[3][3] = {{right[0], up[0], back[0]}, {right[1], up[1], back[1]}, {right[2], up[2], back[2]}};
    // The diagonal gives the size of each component. Rounding can push a sum that should be 0
    // slightly below it, and the max keeps the square root from returning NaN.
    double w = std::sqrt(std::max(0.0, 1 + m[0][0] + m[1][1] + m[2][2])) / 2;
    double x = std::sqrt(std::max(0.0, 1 + m[0][0] - m[1][1] - m[2][2])) / 2;
    double y = std::sqrt(std::max(0.0, 1 - m[0][0] + m[1][1] - m[2][2])) / 2;
    double z = std::sqrt(std::max(0.0, 1 - m[0][0] - m[1][1] + m[2][2])) / 2;
    // The square roots lose the signs, so they are taken from the off-diagonal differences. This
    // works with w kept non-negative, which is no restriction because a quaternion and its
    // negative are the same rotation.
    x = std::copysign(x, m[2][1] - m[1][2]);
    y = std::copysign(y, m[0][2] - m[2][0]);
    z = std::copysign(z, m[1][0] - m[0][1]);
    return {x, y, z, w};
}

TEST(CopilotBlocks, LocalAttitude) {
    copilot::Vec3 p0{copilot::earth_radius_m, 0, 0};
    // Identity at latitude 0, longitude 0: nose along -z (south), right wing up.
    auto a = copilot::local_attitude(p0, {0, 0, 0, 1});
    EXPECT_NEAR(a.heading_deg, 180, 1e-9);
    EXPECT_NEAR(a.pitch_deg, 0, 1e-9);
    EXPECT_NEAR(a.roll_deg, -90, 1e-9);

    copilot::Vec3 p = test::FakePlace::at(40 * M_PI / 180, 20 * M_PI / 180, copilot::earth_radius_m + 1000);
    // The rows put headings on both sides of north and use both signs of pitch and roll, so a
    // swapped sign or a heading that fails to wrap into 0 to 360 shows up.
    for (auto [h, pt, r] : {std::tuple{123.0, 10.0, -20.0}, {350.0, -5.0, 30.0}, {5.0, 45.0, 0.0}}) {
        auto got = copilot::local_attitude(p, attitude_at(p, h, pt, r));
        EXPECT_NEAR(got.heading_deg, h, 1e-7);
        EXPECT_NEAR(got.pitch_deg, pt, 1e-7);
        EXPECT_NEAR(got.roll_deg, r, 1e-7);
    }
    // Over the pole east is +y; nose straight down is pitch -90.
    copilot::Vec3 pole{0, 0, copilot::earth_radius_m};
    auto hz = copilot::horizon_at(pole);
    // At the pole every direction is south and east has no natural meaning, so horizon_at must
    // pick a fixed one. It is the east of longitude 0, and the comparison is exact.
    EXPECT_EQ(hz.east, (copilot::Vec3{0, 1, 0}));
    auto down = copilot::local_attitude(pole, {0, 0, 0, 1});  // body -z = Earth -z: straight down
    EXPECT_NEAR(down.pitch_deg, -90, 1e-9);
}

TEST(CopilotBlocks, GroundHeightSources) {
    copilot::GroundSources src;
    double lat = 0.5, lon = 0.2;
    copilot::Vec3 p = test::FakePlace::at(lat, lon, copilot::earth_radius_m);
    double beyond = 0;
    // The lambda holds `beyond` by reference, so the later assignments move the airfield's edge
    // without installing a new source. The same holds for `photo` in the photoreal source further
    // down.
    src.nearest_airfield = [&](const copilot::Vec3&, double margin) -> std::optional<copilot::GroundSources::Airfield> {
        EXPECT_EQ(margin, 6000.0);
        // An airfield whose edge is `beyond` metres short of the point.
        copilot::Vec3 o = test::FakePlace::at(lat + 3000.0 / copilot::earth_radius_m, lon, copilot::earth_radius_m);
        // The straight distance from the airfield's centre to the point. Taking `beyond` off it
        // for the radius leaves the point exactly that many metres outside the edge.
        double d = std::hypot(p[0] - o[0], std::hypot(p[1] - o[1], p[2] - o[2]));
        return copilot::GroundSources::Airfield{o, d - beyond, [](double, double) { return 40.0; }};
    };
    src.terrain = [](double, double) { return copilot::GroundSources::Terrain{12.0, true}; };
    beyond = 400;
    auto g = copilot::ground_height_at(src, lat, lon);
    EXPECT_TRUE(g.known);
    EXPECT_EQ(g.height_m, 40.0);
    EXPECT_EQ(g.surface, copilot::Surface::Land);
    // At 400 m past the edge the airfield's 40 m was still used; at 600 m it no longer applies and
    // the terrain answers with 12 m of water. The limit lies between these two distances.
    beyond = 600;
    g = copilot::ground_height_at(src, lat, lon);
    EXPECT_EQ(g.height_m, 12.0);
    EXPECT_EQ(g.surface, copilot::Surface::Water);
    // Photoreal 1 m above the water: water, at the higher height; 2 m above: land.
    src.photoreal = true;
    double photo = 13.0;
    // The terrain height must be passed on as the hint, so the terrain has to be asked before the
    // photoreal surface.
    src.photoreal_height = [&](double, double, std::optional<double> hint) -> std::optional<double> {
        EXPECT_EQ(hint, 12.0);
        return photo;
    };
    g = copilot::ground_height_at(src, lat, lon);
    EXPECT_EQ(g.surface, copilot::Surface::Water);
    EXPECT_EQ(g.height_m, 13.0);
    photo = 14.0;
    EXPECT_EQ(copilot::ground_height_at(src, lat, lon).surface, copilot::Surface::Land);
    // Both remaining sources now have nothing, and the airfield is still 600 m away, so the height
    // is reported as unknown with no surface. The photoreal source is replaced as well, because
    // the old one insists on a hint of 12.
    src.terrain = [](double, double) { return std::nullopt; };
    src.photoreal_height = [](double, double, std::optional<double>) { return std::nullopt; };
    g = copilot::ground_height_at(src, lat, lon);
    EXPECT_FALSE(g.known);
    EXPECT_EQ(g.surface, copilot::Surface::None);
}

TEST(CopilotBlocks, AircraftStateFollowsTheInputs) {
    copilot::AircraftStateInputs in;
    in.flying = true;
    in.airport_loading = true;
    // At latitude and longitude 0 the Earth axes line up with the local ones: x is up and y is
    // east. That lets the velocity below be written directly as climb and eastward speed.
    in.position = test::FakePlace::at(0, 0, copilot::earth_radius_m + 1500 / copilot::m_to_ft);
    in.attitude = attitude_at(in.position, 90, 0, 0);
    in.velocity = {2.54, 55.0, 0};  // climbing 500 ft/min eastwards at 55 m/s
    in.true_airspeed_mps = 55;
    in.ground = {true, 100, copilot::Surface::Land};
    json s = copilot::aircraft_state(in);
    EXPECT_EQ(s["sim"]["mode"], "fly");
    EXPECT_EQ(s["sim"]["airport_loading"], true);
    EXPECT_NEAR(s["position"]["altitude_msl_ft"].get<double>(), 1500, 1e-6);
    EXPECT_NEAR(s["position"]["height_above_ground_ft"].get<double>(), 1500 - 100 * copilot::m_to_ft, 1e-6);
    EXPECT_NEAR(s["attitude"]["heading_deg"].get<double>(), 90, 1e-7);
    // Ground speed is the horizontal part alone, 55 m/s; the climb of 2.54 m/s must not be mixed
    // in.
    EXPECT_NEAR(s["speed"]["ground_speed_kt"].get<double>(), 55 * copilot::mps_to_kt, 1e-9);
    EXPECT_NEAR(s["speed"]["vertical_speed_fpm"].get<double>(), 2.54 * copilot::m_to_ft * 60, 1e-9);
    EXPECT_NEAR(s["speed"]["track_deg"].get<double>(), 90, 1e-9);
    EXPECT_TRUE(s.contains("configuration") && s.contains("engine") && s.contains("radios"));
    in.flying = false;
    in.ground.known = false;
    s = copilot::aircraft_state(in);
    EXPECT_EQ(s["sim"]["mode"], "menu");
    // Without a known ground the height is null, so a reader cannot mistake it for a height
    // measured from sea level.
    EXPECT_TRUE(s["position"]["height_above_ground_ft"].is_null());
}

// --- Placement ---

using test::FakePlace;

// A text that does not decode is reported here, and empty arguments are returned so that the
// helper can finish; the calling test goes on and makes its own checks.
copilot::PlaceArgs place_args(const char* text) {
    auto a = copilot::decode_place(json::parse(text));
    EXPECT_TRUE(a) << a.error();
    return a.value_or(copilot::PlaceArgs{});
}

TEST(CopilotPlace, AirportMode) {
    FakePlace h;
    h.paused_key = true;
    h.airports = {{7, "EGLL", "LHR", "Heathrow"}, {9, "LFPG", "", "Charles de Gaulle"}};
    // The request gives both an airport and a position, and the airport must win. The code matches
    // by its second identifier, yet the answer shows both, and the host is asked for the airport
    // by its index, 7.
    auto r = copilot::place_aircraft(h, place_args(R"({"airport":"LHR","runway":"27L","latitude_deg":5,"longitude_deg":5})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["status"], "loading");
    EXPECT_EQ((*r)["airport"], "EGLL / LHR");
    EXPECT_EQ((*r)["name"], "Heathrow");
    EXPECT_EQ((*r)["note"], "the airport layout is loading; poll get_aircraft_state until sim.airport_loading is false and mode is fly");
    EXPECT_EQ(h.actions, (std::vector<std::string>{"prepare 7", "clear_pause"}));
    EXPECT_EQ(h.last_runway, "27L");
    EXPECT_FALSE(h.last_approach);
    EXPECT_FALSE(h.running);  // the frame step sets it when the layout is in

    FakePlace none;
    auto e = copilot::place_aircraft(none, place_args(R"({"airport":""})"));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "no airport matches ");
    // The second hit has the same text for both identifiers and must be listed once, as EGKK. The
    // code is echoed with its spaces, as the caller sent it.
    none.search_hits = {{1, "EGLL", "LHR", "Heathrow"}, {2, "EGKK", "EGKK", "Gatwick"}};
    e = copilot::place_aircraft(none, place_args(R"({"airport":" lond "})"));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "no airport matches  lond ; try one of: EGLL / LHR, EGKK");
    EXPECT_TRUE(none.actions.empty());
}

TEST(CopilotPlace, PositionMode) {
    struct Case {
        const char* args;
        double lat, lon, alt_ft, heading, speed_kt;
    };
    const double cruise_kt = 50 * copilot::mps_to_kt;
    // The fake's ground is 100 ft. Latitude 95 and longitude 200 are held to 90 and 180, and a
    // height of -100 ft counts as 0, giving 100 ft. With no height the aircraft goes 2000 ft above
    // the ground, hence 2100, and altitude_msl_ft wins when both heights come. Headings wrap, 370
    // to 10 and -10 to 350, while speeds are held between 30 and 1200 kt. Left out, heading and
    // speed come from the host: 77 degrees and its cruise speed.
    const Case cases[] = {
        {R"({"latitude_deg":95,"longitude_deg":200,"altitude_msl_ft":1000})", 90, 180, 1000, 77, cruise_kt},
        {R"({"latitude_deg":1,"longitude_deg":2,"height_above_ground_ft":-100})", 1, 2, 100, 77, cruise_kt},
        {R"({"latitude_deg":1,"longitude_deg":2})", 1, 2, 2100.0, 77, cruise_kt},
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":500,"height_above_ground_ft":9000})", 1, 2, 500, 77, cruise_kt},
        {R"({"latitude_deg":1,"longitude_deg":2,"heading_deg":370,"speed_kt":5})", 1, 2, 2100.0, 10, 30},
        {R"({"latitude_deg":1,"longitude_deg":2,"heading_deg":-10,"speed_kt":5000,"on_ground":false})", 1, 2, 2100.0, 350, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        FakePlace h;
        h.ground = {true, 100 / copilot::m_to_ft, copilot::Surface::Land};  // 100 ft
        auto r = copilot::place_aircraft(h, place_args(c.args));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["status"], "placed");
        EXPECT_EQ((*r)["was_in_menu"], true);
        EXPECT_EQ((*r)["on_ground"], false);
        EXPECT_NEAR((*r)["latitude_deg"].get<double>(), c.lat, 1e-9);
        // The sign is dropped because 180 and -180 name the same meridian.
        EXPECT_NEAR(std::abs((*r)["longitude_deg"].get<double>()), c.lon, 1e-9);
        EXPECT_NEAR((*r)["altitude_msl_ft"].get<double>(), c.alt_ft, 1e-6);
        EXPECT_NEAR(h.last_heading_rad * 180 / M_PI, c.heading, 1e-9);
        EXPECT_NEAR(h.last_speed_mps * copilot::mps_to_kt, c.speed_kt, 1e-9);
        // The order is part of the contract: a pending airport placement is cancelled before the
        // aircraft is moved, and the flight is marked running and unpaused only after the aircraft
        // is in its new place.
        EXPECT_EQ(h.actions, (std::vector<std::string>{"cancel", "recreate", "running", "clear_pause"}));
    }
    // No ground known and no altitude: 2,000 ft above the sphere.
    FakePlace air;
    auto r = copilot::place_aircraft(air, place_args(R"({"latitude_deg":1,"longitude_deg":2})"));
    ASSERT_TRUE(r);
    EXPECT_NEAR((*r)["altitude_msl_ft"].get<double>(), 2000, 1e-6);
}

TEST(CopilotPlace, OnGroundAndRefusals) {
    FakePlace h;
    h.running = true;
    h.pause_menu = true;
    h.ground = {true, 250, copilot::Surface::Land};
    // On the ground the requested altitude is checked but not used: the answer is the ground's 250
    // m, about 820 ft, and not 10000 ft.
    auto r = copilot::place_aircraft(h, place_args(R"({"latitude_deg":1,"longitude_deg":2,"on_ground":true,"altitude_msl_ft":10000})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["on_ground"], true);
    EXPECT_EQ((*r)["was_in_menu"], false);
    // The answer describes the state before the call, so the pause has to be read before it is
    // cleared; the last check of this block shows the menu closed.
    EXPECT_EQ((*r)["was_paused"], true);
    EXPECT_EQ(h.last_ground_m, 250);
    EXPECT_NEAR((*r)["altitude_msl_ft"].get<double>(), 250 * copilot::m_to_ft, 1e-6);
    EXPECT_FALSE(h.pause_menu);

    // Refusals change nothing, not even a placement under way.
    for (const char* args : {R"({"latitude_deg":1})", R"({"latitude_deg":1,"longitude_deg":2,"on_ground":true})"}) {
        SCOPED_TRACE(args);
        FakePlace g;
        g.paused_key = true;
        auto e = copilot::place_aircraft(g, place_args(args));
        ASSERT_FALSE(e);
        EXPECT_TRUE(g.actions.empty());
        EXPECT_TRUE(g.paused_key);
    }
    FakePlace g;
    EXPECT_EQ(copilot::place_aircraft(g, place_args(R"({"latitude_deg":1,"longitude_deg":2,"on_ground":true})")).error(),
              "the ground is not loaded at that spot; place at an airport or in the air instead");
}

// A height no flight is carried at (1e308 ft was answered "placed" and ended the program a
// second later) is refused with its range, and nothing changes; the edges of the range place.
TEST(CopilotPlace, HeightsBeyondAnyFlightAreRefusedWithTheirRange) {
    const std::string msl = "altitude_msl_ft must be from -1500 to 3300000 ft",
                      agl = "height_above_ground_ft must be at most 3300000 ft (a height below 0 counts as 0)";
    struct Case {
        const char* args;
        std::string error;
    };
    // The range is checked on every height given with a position, even one that would not be used:
    // -1600 is refused although on_ground takes the ground's height, and 4e6 above ground is
    // refused although the sea-level altitude of 1000 would win.
    const Case cases[] = {
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":1e308})", msl},
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":-1e308})", msl},
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":3300001})", msl},
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":-1600,"on_ground":true})", msl},
        {R"({"latitude_deg":1,"longitude_deg":2,"height_above_ground_ft":1e308})", agl},
        {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":1000,"height_above_ground_ft":4e6})", agl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        FakePlace h;
        // The ground is known here, so the on_ground row cannot be refused for missing ground and
        // must fail on its altitude.
        h.ground = {true, 100, copilot::Surface::Land};
        h.paused_key = true;
        auto r = copilot::place_aircraft(h, place_args(c.args));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(h.actions.empty());
        EXPECT_TRUE(h.paused_key);
    }
    // Both ends of the sea-level range are included. The height above ground has no lower limit,
    // since anything below 0 counts as 0, so -1e308 is accepted.
    for (const char* ok : {R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":3300000})",
                           R"({"latitude_deg":1,"longitude_deg":2,"altitude_msl_ft":-1500})",
                           R"({"latitude_deg":1,"longitude_deg":2,"height_above_ground_ft":-1e308})",
                           R"({"airport":"KSFO","altitude_msl_ft":1e308})"}) {  // the airport's mode reads no height
        SCOPED_TRACE(ok);
        FakePlace h;
        h.airports = {{1, "KSFO", "SFO", "San Francisco"}};
        auto r = copilot::place_aircraft(h, place_args(ok));
        EXPECT_TRUE(r) << r.error();
    }
}

}  // namespace
}  // namespace vz
