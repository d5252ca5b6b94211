// The tool server over a real loopback socket: the protocol, its errors, the refusals that
// keep web pages out, the caps, and the bounded hand-over to the main thread.
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "copilot/pump.h"
#include "mcp/rpc.h"
#include "mcp_fakes.h"

namespace vz {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using test::LineClient;

// A running server and, when asked, a "main thread" that pumps its calls.
class McpServer : public ::testing::Test {
protected:
    void start(mcp::rpc::Options opt = {}, bool pumping = true) {
        opt.on_call = [this] { wakes.fetch_add(1); };
        auto s = mcp::rpc::start(0, std::move(opt));
        ASSERT_TRUE(s) << s.error();
        port = s->port;
        link = copilot::ServerLink(std::move(*s));
        if (pumping) start_pump();
    }
    void start_pump() {
        pump_thread = std::jthread([this](std::stop_token st) {
            while (!st.stop_requested()) {
                copilot::pump(link, ctx);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    void TearDown() override {
        if (pump_thread.joinable()) {
            pump_thread.request_stop();
            pump_thread.join();
        }
        link = {};
    }
    json request(LineClient& c, const json& msg) {
        EXPECT_TRUE(c.send_line(msg.dump()));
        auto line = c.read_line();
        if (!line) return json("<nothing>");
        return json::parse(*line);
    }
    static json call(int id, std::string_view name, json args = nullptr) {
        json params = {{"name", name}};
        if (!args.is_null()) params["arguments"] = std::move(args);
        return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", std::move(params)}};
    }

    std::uint16_t port = 0;
    copilot::ServerLink link;
    test::FakeContext ctx;  // touched by the pump thread only while it runs
    std::jthread pump_thread;
    std::atomic<int> wakes{0};
};

TEST_F(McpServer, InitializeListAndCall) {
    start();
    LineClient c(port);
    ASSERT_TRUE(c.connected());
    json init = request(c, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                            {"params", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                        {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}});
    EXPECT_EQ(init["id"], 1);
    EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(init["result"]["serverInfo"]["name"], "verozeraz");
    EXPECT_TRUE(init["result"]["capabilities"]["tools"].is_object());

    // The notification gets no answer: the next line read belongs to the ping.
    ASSERT_TRUE(c.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    json ping = request(c, {{"jsonrpc", "2.0"}, {"id", "p"}, {"method", "ping"}});
    EXPECT_EQ(ping["id"], "p");
    EXPECT_EQ(ping["result"], json::object());

    json list = request(c, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}});
    const json& tools = list["result"]["tools"];
    ASSERT_EQ(tools.size(), 11u);
    EXPECT_EQ(tools[0]["name"], "get_aircraft_state");
    EXPECT_EQ(tools[9]["name"], "place_aircraft");
    EXPECT_EQ(tools[10]["name"], "take_screenshot");
    for (const json& t : tools) {
        EXPECT_FALSE(t["description"].get<std::string>().empty());
        EXPECT_EQ(t["inputSchema"]["type"], "object");
    }
    EXPECT_EQ(tools[9]["inputSchema"]["properties"]["latitude_deg"]["type"], "number");
    EXPECT_EQ(tools[6]["inputSchema"]["required"], json::array({"action"}));

    json state = request(c, call(3, "get_aircraft_state"));
    EXPECT_EQ(state["id"], 3);
    EXPECT_EQ(state["result"]["isError"], false);
    json answer = json::parse(state["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(answer["sim"]["mode"], "menu");

    json placed = request(c, call(4, "place_aircraft", {{"latitude_deg", 50.9}, {"longitude_deg", 4.5}, {"altitude_msl_ft", 3000}}));
    json p = json::parse(placed["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(p["status"], "placed");
    EXPECT_NEAR(p["altitude_msl_ft"].get<double>(), 3000, 1e-6);
    json after = request(c, call(5, "get_aircraft_state", json::object()));
    EXPECT_EQ(json::parse(after["result"]["content"][0]["text"].get<std::string>())["sim"]["mode"], "fly");

    json unknown = request(c, call(6, "fly_to_moon"));
    EXPECT_EQ(unknown["result"]["isError"], true);
    EXPECT_EQ(unknown["result"]["content"][0]["text"], "unknown tool: fly_to_moon");
    json bad = request(c, call(7, "get_navigation", {{"radius", 3}}));
    EXPECT_EQ(bad["result"]["content"][0]["text"],
              "invalid arguments: unknown field `radius`, expected `radius_nm` or `limit`");
    EXPECT_GE(wakes.load(), 5);
}

TEST_F(McpServer, ErrorCodesKeepTheConnection) {
    start();
    LineClient c(port);
    struct Case {
        const char* line;
        int code;
        json id;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", -32601, 1},
        {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", -32600, 2},
        {R"({"jsonrpc":"2.0","id":3})", -32600, 3},
        {R"({"jsonrpc":"2.0","id":[4],"method":"ping"})", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":5,"method":"ping","params":"x"})", -32600, 5},
        {R"({"jsonrpc":"2.0","id":6,"method":"tools/call"})", -32602, 6},
        {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{}}})", -32602, 7},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":5}})", -32602, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        ASSERT_TRUE(c.send_line(k.line));
        auto line = c.read_line();
        ASSERT_TRUE(line);
        json r = json::parse(*line);
        EXPECT_EQ(r["jsonrpc"], "2.0");
        EXPECT_EQ(r["error"]["code"], k.code);
        EXPECT_EQ(r["id"], k.id);
    }
    // Blank lines and CRLF endings are fine.
    ASSERT_TRUE(c.send_raw("\r\n\n{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}\r\n"));
    auto pong = c.read_line();
    ASSERT_TRUE(pong);
    EXPECT_EQ(json::parse(*pong)["id"], 9);
    // A broken object is a parse error, and the connection ends.
    ASSERT_TRUE(c.send_line(R"({"jsonrpc":"2.0","id":10,)"));
    auto err = c.read_line();
    ASSERT_TRUE(err);
    EXPECT_EQ(json::parse(*err)["error"]["code"], -32700);
    EXPECT_TRUE(json::parse(*err)["id"].is_null());
    EXPECT_TRUE(c.closed_by_peer());
}

// Numbers no flight is carried at: a height of 1e308 ft is refused by the tool with its range and
// nothing changes; a number beyond a double's range (1e999) is no JSON number, and the parse error
// says which member held it.
TEST_F(McpServer, NumbersBeyondAnyFlightAreRefusedByName) {
    start();
    LineClient c(port);
    json placed = request(c, call(1, "place_aircraft", {{"latitude_deg", 48}, {"longitude_deg", 2}, {"altitude_msl_ft", 1e308}}));
    EXPECT_EQ(placed["result"]["isError"], true);
    EXPECT_EQ(placed["result"]["content"][0]["text"], "altitude_msl_ft must be from -1500 to 3300000 ft");
    json state = request(c, call(2, "get_aircraft_state"));
    EXPECT_EQ(json::parse(state["result"]["content"][0]["text"].get<std::string>())["sim"]["mode"], "menu");
    EXPECT_TRUE(ctx.place.actions.empty());

    ASSERT_TRUE(c.send_line(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"place_aircraft",)"
                            R"("arguments":{"latitude_deg":48,"longitude_deg":2,"altitude_msl_ft":1e999}}})"));
    auto line = c.read_line();
    ASSERT_TRUE(line);
    const json err = json::parse(*line);
    EXPECT_EQ(err["error"]["code"], -32700);
    const std::string why = err["error"]["data"].get<std::string>();
    EXPECT_NE(why.find("number overflow parsing '1e999' for member \"altitude_msl_ft\""), std::string::npos) << why;
    EXPECT_TRUE(ctx.place.actions.empty());
}

TEST_F(McpServer, LinesThatAreNotJsonObjectsCloseWithoutAnswer) {
    start();
    const char* lines[] = {"POST / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "Host: 127.0.0.1:42761\n",
                           "OPTIONS * HTTP/1.1\r\n", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n", "42\n",
                           "POST"};  // refused before its line ends
    for (const char* l : lines) {
        SCOPED_TRACE(l);
        LineClient c(port);
        ASSERT_TRUE(c.send_raw(l));
        std::string got;
        EXPECT_TRUE(c.closed_by_peer(5000ms, &got));
        EXPECT_EQ(got, "");
    }
    // After an answered request, a later HTTP-looking line still closes the connection.
    LineClient c(port);
    EXPECT_EQ(request(c, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}})["id"], 1);
    ASSERT_TRUE(c.send_raw("GET /x HTTP/1.1\r\n"));
    EXPECT_TRUE(c.closed_by_peer());
    // And the server goes on serving.
    LineClient d(port);
    EXPECT_EQ(request(d, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}})["id"], 2);
}

TEST_F(McpServer, OverlongLineCloses) {
    start();
    LineClient c(port);
    std::string big = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
    big.append(20u << 20, 'x');
    big += "\"}}\n";
    c.send_raw(big);  // may fail part way once the server has closed
    std::string got;
    EXPECT_TRUE(c.closed_by_peer(10000ms, &got));
    EXPECT_EQ(got, "");
    LineClient d(port);
    EXPECT_EQ(request(d, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}})["id"], 2);
}

TEST_F(McpServer, LongLineBelowTheCapIsServed) {
    mcp::rpc::Options o;
    o.max_line = 1u << 20;
    start(o);
    LineClient c(port);
    std::string pad(900 * 1024, 'y');
    json r = request(c, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}, {"params", {{"pad", pad}}}});
    EXPECT_EQ(r["id"], 1);
}

// At most so many connections are open at once: while every one of them is being served a new
// client is closed; once one is not, the new client takes its place.
TEST_F(McpServer, ConnectionCap) {
    mcp::rpc::Options o;
    o.max_connections = 2;
    start(o, /*pumping=*/false);
    LineClient a(port), b(port);
    ASSERT_TRUE(a.send_line(call(1, "get_aircraft_state").dump()));
    ASSERT_TRUE(b.send_line(call(2, "get_aircraft_state").dump()));
    while (wakes.load() < 2) std::this_thread::sleep_for(1ms);
    LineClient c(port);
    EXPECT_TRUE(c.closed_by_peer());
    EXPECT_LE(link.server->open_connections(), 2);
    start_pump();
    for (LineClient* cl : {&a, &b}) EXPECT_TRUE(cl->read_line());
    LineClient d(port);
    EXPECT_EQ(request(d, {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}})["id"], 3);
    EXPECT_LE(link.server->open_connections(), 2);
}

// Eight connections that never finish a line once locked the copilot out for as long as they
// stayed: a new client takes the place of the oldest of them, and a line left unfinished or a
// connection left silent is closed in time.
TEST_F(McpServer, ConnectionsThatHoldAPlaceGiveItUp) {
    mcp::rpc::Options o;
    o.line_limit = 1500ms;
    o.idle_limit = 3000ms;
    start(o);
    std::vector<std::unique_ptr<LineClient>> hogs;
    for (int i = 0; i < 8; ++i) {
        hogs.push_back(std::make_unique<LineClient>(port));
        ASSERT_TRUE(hogs.back()->send_raw("{\"jsonrpc\": \"2.0\", "));
    }
    while (link.server->open_connections() < 8) std::this_thread::sleep_for(1ms);
    int served = 0;
    for (int i = 0; i < 15; ++i) {
        LineClient c(port);
        const json r = request(c, {{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}});
        served += r.is_object() && r.value("id", -1) == i ? 1 : 0;
    }
    EXPECT_EQ(served, 15);
    // The one that made room went at once, the others when their lines ran out of time.
    int closed = 0;
    for (auto& h : hogs) closed += h->closed_by_peer(3000ms) ? 1 : 0;
    EXPECT_EQ(closed, 8);

    // Alone, a line that does not end is closed after the line limit, a silent connection after
    // the idle limit, and one that keeps sending lines stays.
    LineClient half(port), silent(port), talker(port);
    ASSERT_TRUE(half.send_raw("{\"id\": "));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(half.closed_by_peer(5000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1400ms);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(request(talker, {{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}})["id"], i);
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(silent.closed_by_peer(100ms));  // silent for more than three seconds by now
    EXPECT_FALSE(talker.closed_by_peer(100ms));
}

// Clients that were answered and have closed their connections leave their places to the next
// ones at once, before the server's own side of each has seen the close: on a loaded machine a
// client that came right after eight others was refused while their places were still counted.
TEST_F(McpServer, PlacesOfClientsThatHaveGoneAreFreeForTheNext) {
    start();
    int served = 0, asked = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<LineClient>> clients;
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<LineClient>(port));
            const json r = request(*clients.back(), {{"jsonrpc", "2.0"}, {"id", ++asked}, {"method", "ping"}});
            served += r.is_object() && r.value("id", -1) == asked ? 1 : 0;
        }
        clients.clear();
    }
    EXPECT_EQ(served, asked);
}

// Eight connections that kept sending blank lines (or notifications, which nothing answers)
// once locked the copilot out of every place: only an answer keeps a place, and a new client
// takes the place of one that was never answered.
TEST_F(McpServer, LinesThatGetNoAnswerKeepNoPlace) {
    start();
    std::atomic<int> open{0};
    std::vector<std::jthread> hogs;
    for (int i = 0; i < 8; ++i)
        hogs.emplace_back([&, i](std::stop_token stop) {
            LineClient h(port);
            ++open;
            const std::string line = i % 2 ? "\r\n" : R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
            while (!stop.stop_requested() && h.send_raw(line)) std::this_thread::sleep_for(50ms);
        });
    while (open.load() < 8 || link.server->open_connections() < 8) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);  // each has sent its lines a few times
    int served = 0;
    for (int i = 0; i < 12; ++i) {
        LineClient c(port);
        const json r = request(c, {{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}});
        served += r.is_object() && r.value("id", -1) == i ? 1 : 0;
    }
    EXPECT_EQ(served, 12);
    for (auto& h : hogs) h.request_stop();
}

// Eight clients that only pinged held every place, and after a burst of calls a new client was
// refused until the burst's answers were 15 s old: a new client takes the place of the one that
// asked for nothing but pings the longest, else of the one idle the longest, at once.
TEST_F(McpServer, PingsAndPastCallsKeepNoPlaceFromANewClient) {
    start();
    std::atomic<int> pinged{0};
    std::vector<std::jthread> pingers;
    for (int i = 0; i < 8; ++i)
        pingers.emplace_back([&, i](std::stop_token stop) {
            LineClient h(port);
            for (int n = 0; !stop.stop_requested(); ++n) {
                if (!h.send_line(json{{"jsonrpc", "2.0"}, {"id", n}, {"method", "ping"}}.dump()) || !h.read_line()) return;
                if (n == 0) ++pinged;
            }
        });
    while (pinged.load() < 8) std::this_thread::sleep_for(1ms);
    int served = 0;
    for (int i = 0; i < 12; ++i) {
        LineClient c(port);
        const json r = request(c, call(i, "get_aircraft_state"));
        served += r.is_object() && r.value("id", -1) == i && r.contains("result") ? 1 : 0;
    }
    EXPECT_EQ(served, 12);
    for (auto& p : pingers) p.request_stop();
    pingers.clear();
    while (link.server->open_connections() > 0) std::this_thread::sleep_for(1ms);

    // A burst of eight callers that stay open: the next clients are served at once, each taking
    // the place of the caller idle the longest, and the callers after it keep theirs.
    std::vector<std::unique_ptr<LineClient>> burst;
    for (int i = 0; i < 8; ++i) {
        burst.push_back(std::make_unique<LineClient>(port));
        ASSERT_EQ(request(*burst.back(), call(100 + i, "get_aircraft_state"))["id"], 100 + i);
    }
    std::vector<std::unique_ptr<LineClient>> later;
    for (int i = 0; i < 3; ++i) {
        later.push_back(std::make_unique<LineClient>(port));
        EXPECT_EQ(request(*later.back(), call(200 + i, "get_aircraft_state"))["id"], 200 + i);
        EXPECT_TRUE(burst[static_cast<std::size_t>(i)]->closed_by_peer(5000ms));
    }
    EXPECT_EQ(request(*burst[3], call(300, "get_aircraft_state"))["id"], 300);
}

TEST_F(McpServer, BoundedHandOverAndTimeLimits) {
    mcp::rpc::Options o;
    o.call_capacity = 2;
    o.enqueue_limit = 200ms;
    o.reply_limit = 400ms;
    start(o, /*pumping=*/false);
    // Two calls fill the channel; nobody serves them, so they time out waiting for the answer.
    LineClient a(port), b(port), c(port);
    auto setter = [](int id, double lat) {
        return call(id, "place_aircraft", {{"latitude_deg", lat}, {"longitude_deg", 1}}).dump();
    };
    ASSERT_TRUE(a.send_line(setter(1, 10)));
    while (wakes.load() < 1) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(b.send_line(setter(2, 20)));
    while (wakes.load() < 2) std::this_thread::sleep_for(1ms);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.send_line(call(3, "get_aircraft_state").dump()));
    auto busy = c.read_line();
    ASSERT_TRUE(busy);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 190ms);
    EXPECT_EQ(json::parse(*busy)["error"]["code"], -32603);
    EXPECT_NE(json::parse(*busy)["error"]["message"].get<std::string>().find("was not carried out"), std::string::npos);
    // Their callers were told that the simulator was slow to answer, not that the calls failed:
    // nothing takes a queued call back, and both are carried out once the simulator gets to them.
    for (LineClient* cl : {&a, &b}) {
        auto late = cl->read_line();
        ASSERT_TRUE(late);
        const json answer = json::parse(*late);
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        EXPECT_EQ(answer["result"]["isError"], false);
        EXPECT_TRUE(answer["result"]["content"][0]["text"].get<std::string>().starts_with(
            "under way: the simulator has not finished this call within 400 ms"));
    }
    EXPECT_TRUE(ctx.place.actions.empty());
    // Served afterwards: the setters still run though nobody waits for them, and a new call
    // is answered normally.
    start_pump();
    json r = request(a, call(4, "get_aircraft_state"));
    ASSERT_TRUE(r.contains("result")) << r.dump();
    json s = json::parse(r["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(s["sim"]["mode"], "fly");
    EXPECT_NEAR(s["position"]["latitude_deg"].get<double>(), 20, 1e-9);  // the second setter ran last
}

// The simulator listens from early in its start: until its first frame is shown a tool call is
// answered at once that it is still starting (and nothing is done), and the rest of the protocol
// is answered as ever; the connections were refused till then.
TEST_F(McpServer, ACallBeforeTheSimulatorServesIsToldItIsStarting) {
    mcp::rpc::Options o;
    o.serving = false;
    start(o);
    LineClient c(port);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(request(c, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}})["result"], json::object());
    EXPECT_EQ(request(c, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}})["result"]["tools"].size(), 11u);
    const json early = request(c, call(3, "place_aircraft", {{"latitude_deg", 10}, {"longitude_deg", 20}}));
    EXPECT_EQ(early["id"], 3);
    EXPECT_EQ(early["error"]["code"], -32603);
    EXPECT_TRUE(early["error"]["message"].get<std::string>().starts_with("the simulator is still starting"));
    EXPECT_EQ(wakes.load(), 0);  // nothing went to the main thread
    link.server->start_serving();
    const json placed = request(c, call(4, "place_aircraft", {{"latitude_deg", 10}, {"longitude_deg", 20}}));
    EXPECT_EQ(json::parse(placed["result"]["content"][0]["text"].get<std::string>())["status"], "placed");
    EXPECT_EQ(ctx.place.actions, (std::vector<std::string>{"cancel", "recreate", "running", "clear_pause"}));
}

TEST(McpRpc, BindsLoopbackOnlyAndReportsAPortInUse) {
    auto s = mcp::rpc::start(0);
    ASSERT_TRUE(s) << s.error();
    // The kernel's table of listening sockets names the address: 127.0.0.1 and nothing else.
    std::ifstream tcp("/proc/net/tcp");
    std::string line, local;
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", s->port);
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        std::string sl, loc, rem, st;
        in >> sl >> loc >> rem >> st;
        if (st == "0A" && loc.size() > 5 && loc.substr(loc.size() - 5) == want) local = loc;
    }
    EXPECT_EQ(local.substr(0, 8), "0100007F");

    auto again = mcp::rpc::start(s->port);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "bind: Address already in use");
}

TEST(McpRpc, StoppingTheServerEndsItsConnections) {
    auto s = mcp::rpc::start(0);
    ASSERT_TRUE(s);
    LineClient c(s->port);
    ASSERT_TRUE(c.send_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
    ASSERT_TRUE(c.read_line());
    s->server->stop();
    EXPECT_TRUE(c.closed_by_peer());
    LineClient d(s->port);
    EXPECT_FALSE(d.connected());
}

TEST(McpRpc, RefusePrefix) {
    EXPECT_FALSE(mcp::rpc::refuse_prefix(""));
    EXPECT_FALSE(mcp::rpc::refuse_prefix("  \t"));
    EXPECT_FALSE(mcp::rpc::refuse_prefix(" {"));
    EXPECT_TRUE(mcp::rpc::refuse_prefix("G"));
    EXPECT_TRUE(mcp::rpc::refuse_prefix(" ["));
}

TEST(McpRpc, DeepNestingIsRefusedBeforeParsing) {
    std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)";
    for (int i = 0; i < 100000; ++i) deep += "[";
    auto out = mcp::rpc::handle_line(deep, [](std::string, json) -> std::expected<mcp::ToolResult, std::string> {
        return std::unexpected(std::string("unused"));
    });
    EXPECT_TRUE(out.close);
    EXPECT_EQ(json::parse(out.reply)["error"]["code"], -32700);
}

}  // namespace
}  // namespace vz
