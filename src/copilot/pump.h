#pragma once
// The main thread's end of the tool server: the pump drains the waiting tool calls, the
// executor decodes each call's arguments, applies the flight guards and runs the tool against
// the application through a ToolContext, and the answer goes back on the call's reply channel.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "copilot/args.h"
#include "copilot/blocks.h"
#include "copilot/place.h"
#include "copilot/results.h"
#include "mcp/rpc.h"
#include "mcp/tool_call.h"

namespace vz::copilot {

// The index of a tool in the order the tool server lists them.
enum class ToolKind : std::uint8_t {
    get_aircraft_state = 0,
    get_navigation = 1,
    get_environment = 2,
    get_traffic = 3,
    get_airport_info = 4,
    set_aircraft_config = 5,
    set_engine = 6,
    set_radios = 7,
    set_environment = 8,
    place_aircraft = 9,
    take_screenshot = 10,
};

// The kind of a tool name, compared byte for byte.
std::optional<ToolKind> tool_kind(std::string_view name);

using Outcome = std::expected<nlohmann::json, std::string>;

inline constexpr std::string_view no_flight_text =
    "No flight is running. Start a flight, or use place_aircraft with an airport code.";
inline constexpr std::string_view wrecked_text =
    "The aircraft is wrecked. Respawn it or use place_aircraft before making changes.";

// What the tools read and change of the running application. The application implements it
// over its state; the tools whose work lives elsewhere have overridable handlers that answer
// that the tool is not available.
class ToolContext {
public:
    virtual ~ToolContext() = default;
    virtual bool flight_running() const = 0;
    virtual bool wrecked() const = 0;
    virtual AircraftStateInputs aircraft_state_inputs() = 0;
    virtual PlaceHost& placement() = 0;

    virtual Outcome get_navigation(const NavigationArgs&);
    virtual Outcome get_environment();
    virtual Outcome get_traffic(const TrafficArgs&);
    virtual Outcome get_airport_info(const AirportArgs&);
    virtual Outcome set_aircraft_config(const AircraftConfigArgs&);
    virtual Outcome set_engine(const EngineArgs&);
    virtual Outcome set_radios(const RadiosArgs&);
    virtual Outcome set_environment(const EnvironmentArgs&);
    // Either answers at once (an error) or keeps the reply sender to answer after a frame is drawn.
    virtual void begin_screenshot(mcp::ReplySender reply, const nlohmann::json& arguments);
};

// Runs one tool other than take_screenshot (which the pump defers; passing it is a
// programming error).
Outcome execute_tool(ToolContext& ctx, ToolKind kind, const nlohmann::json& arguments);

// The tool server as the application holds it: the receiving end of the ToolCall channel (absent
// when the server was not started) and the server, which stops when the link is dropped.
struct ServerLink {
    std::optional<mcp::CallReceiver> calls;
    std::shared_ptr<mcp::rpc::Server> server;

    ServerLink() = default;
    explicit ServerLink(mcp::rpc::Started started)
        : calls(std::move(started.calls)), server(std::move(started.server)) {}
};

// One pass: takes every waiting call without blocking and answers each in order. Writes
// nothing to the log; an answer whose receiver has gone is dropped.
void pump(ServerLink& link, ToolContext& ctx);

}  // namespace vz::copilot
