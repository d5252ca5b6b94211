#pragma once
// The tool server: JSON-RPC 2.0 over TCP on 127.0.0.1, one JSON object per line each way, one
// thread per connection. "tools/call" requests go to the main thread over a bounded channel of
// ToolCalls; everything else is answered on the connection thread.
//
// A web page in a browser on this computer can reach a loopback port, so a connection is closed
// without an answer as soon as a line does not begin like a JSON object (an HTTP request line or
// header, say), and lines and connections are capped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mcp/tool_call.h"

namespace vz::mcp::rpc {

inline constexpr std::uint16_t default_port = 42761;
inline constexpr std::size_t call_capacity = 256;

struct Options {
    std::size_t max_line = 16u << 20;         // bytes of one request line, newline excluded
    int max_connections = 8;                  // open at once; more are closed on accept
    // A line must be whole this long after its first byte, and a connection that is answered
    // nothing for idle_limit is closed (blank lines and notifications get no answer). When every
    // place is taken, a new client still gets one at once: one whose client has closed it goes,
    // else the oldest of those that never asked for anything but pings (or nothing), else the
    // one whose last request other than a ping is the oldest; one being served stays.
    std::chrono::milliseconds line_limit{15000};
    std::chrono::milliseconds idle_limit{600000};
    std::chrono::milliseconds send_limit{10000};  // a client that reads nothing for this long goes
    std::chrono::milliseconds enqueue_limit{2000};
    // A call not answered in this time is answered as under way: the simulator still carries it
    // out (nothing takes a queued call back), and the answer says so rather than that it failed.
    std::chrono::milliseconds reply_limit{30000};
    // False: the server listens and answers at once, but a tool call is answered "still starting"
    // until Server::start_serving (the simulator serves calls once its first frame is shown).
    bool serving = true;
    std::size_t call_capacity = rpc::call_capacity;
    // Called on the connection thread after a call was queued, so that a waiting event loop
    // wakes up and serves it (it must be thread-safe and must not block).
    std::function<void()> on_call;
};

struct Shared;

// The running server. Dropping it closes the listener and every connection and joins the
// listener thread; connection threads notice within a moment and end.
class Server {
public:
    explicit Server(std::shared_ptr<Shared> shared);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    std::uint16_t port() const;
    int open_connections() const;
    // From now on tool calls go to the main thread.
    void start_serving();
    void stop();

private:
    std::shared_ptr<Shared> shared_;
};

struct Started {
    CallReceiver calls;               // the main thread's end: copilot::pump drains it
    std::shared_ptr<Server> server;
    std::uint16_t port = 0;           // the bound port (useful when 0 asked for any port)
};

// Binds 127.0.0.1:port, makes the bounded ToolCall channel and starts the listener thread
// "mcp-rpc". The error is the failing system call and its reason ("bind: Address already in use").
std::expected<Started, std::string> start(std::uint16_t port, Options options = {});

// The listener thread's body: accepts connections until the server stops.
void accept_loop(std::shared_ptr<Shared> shared);

// --- The protocol, without sockets (the connection thread and the tests use it) ---

// What to do with one received line.
struct LineOutcome {
    std::string reply;   // the response line without its newline; empty: nothing to send
    bool close = false;  // close the connection after sending the reply
    bool ping = false;   // the reply answers a ping: it keeps a connection open but asks nothing
};

// True when the text, once leading white space is skipped, cannot start a JSON object; an
// empty or all-blank prefix is not refused (more bytes may follow).
bool refuse_prefix(std::string_view line_start);

// Handles one complete line. `call` carries a tools/call to the main thread and returns its
// ToolResult, or a text saying why there is none (then a JSON-RPC internal error is answered).
using CallFn = std::function<std::expected<ToolResult, std::string>(std::string name, nlohmann::json arguments)>;
LineOutcome handle_line(std::string_view line, const CallFn& call);

}  // namespace vz::mcp::rpc
