#include "mcp/rpc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <map>
#include <optional>
#include <thread>

#include "core/json_read.h"
#include "core/log.h"
#include "copilot/results.h"
#include "mcp/tools.h"

#ifndef VZ_VERSION
#define VZ_VERSION "0.0.0"
#endif

namespace vz::mcp::rpc {

using nlohmann::json;

namespace {

auto logger() { return log::get("verozeraz::mcp"); }

// Protocol revisions this server speaks, newest first; a client asking for another gets the newest.
constexpr std::array<std::string_view, 3> protocol_versions{"2025-06-18", "2025-03-26", "2024-11-05"};

std::string error_line(const json& id, int code, std::string_view message, std::string_view data = {}) {
    json e = {{"code", code}, {"message", message}};
    if (!data.empty()) e["data"] = data;
    // The reader's words may quote bytes of the line that are not UTF-8.
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{}}})", id.dump(), e.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string result_line(const json& id, const json& result) {
    // The result is written as it is (a ToolResult unchanged); bytes that are not UTF-8 are
    // replaced rather than failing the whole answer.
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})", id.dump(),
                       result.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool valid_id(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

json initialize_result(const json& params) {
    std::string_view version = protocol_versions.front();
    if (params.is_object()) {
        auto it = params.find("protocolVersion");
        if (it != params.end() && it->is_string()) {
            const auto& asked = it->get_ref<const std::string&>();
            for (std::string_view v : protocol_versions)
                if (asked == v) version = v;
        }
    }
    return {
        {"protocolVersion", version},
        {"capabilities", {{"tools", {{"listChanged", false}}}}},
        {"serverInfo", {{"name", "verozeraz"}, {"version", VZ_VERSION}}},
        {"instructions",
         "Tools of the verozeraz flight simulator. get_aircraft_state tells whether a flight runs "
         "(sim.mode fly) or the start menu is shown (menu); place_aircraft starts or moves a flight."},
    };
}

}  // namespace

bool refuse_prefix(std::string_view s) {
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c != '{';
    }
    return false;
}

LineOutcome handle_line(std::string_view line, const CallFn& call) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return {};
    if (refuse_prefix(line)) return {.reply = {}, .close = true};
    auto parsed = json_read::parse(line);
    // The reader's reason goes with it: a number beyond a double's range is named by its member.
    if (!parsed) return {error_line(nullptr, -32700, "Parse error", parsed.error().message), true};
    if (!parsed->is_object()) return {error_line(nullptr, -32700, "Parse error"), true};
    json& msg = *parsed;

    auto id_it = msg.find("id");
    bool notification = id_it == msg.end();
    json id = notification ? json(nullptr) : *id_it;
    if (!notification && !valid_id(id)) return {error_line(nullptr, -32600, "Invalid Request"), false};
    auto ver = msg.find("jsonrpc");
    auto method_it = msg.find("method");
    if (ver == msg.end() || *ver != "2.0" || method_it == msg.end() || !method_it->is_string())
        return {notification ? std::string() : error_line(id, -32600, "Invalid Request"), false};
    const std::string& method = method_it->get_ref<const std::string&>();
    json params = msg.contains("params") ? msg["params"] : json(nullptr);
    if (!params.is_null() && !params.is_object() && !params.is_array())
        return {notification ? std::string() : error_line(id, -32600, "Invalid Request"), false};

    // Notifications ("notifications/initialized", cancellations) are never answered.
    if (notification) return {};

    if (method == "initialize") return {result_line(id, initialize_result(params)), false};
    if (method == "ping") return {result_line(id, json::object()), false, true};
    if (method == "tools/list") return {result_line(id, tools_list_result()), false};
    if (method == "tools/call") {
        if (!params.is_object()) return {error_line(id, -32602, "Invalid params: params must be an object"), false};
        auto name = params.find("name");
        if (name == params.end() || !name->is_string())
            return {error_line(id, -32602, "Invalid params: name must be a string"), false};
        json args = json::object();
        if (auto a = params.find("arguments"); a != params.end() && !a->is_null()) args = std::move(*a);
        auto result = call(name->get<std::string>(), std::move(args));
        if (!result) return {error_line(id, -32603, result.error()), false};
        return {result_line(id, *result), false};
    }
    return {error_line(id, -32601, "Method not found"), false};
}

// --- Sockets ---

using Clock = std::chrono::steady_clock;

struct Connection {
    int fd = -1;
    Clock::time_point opened;
    // The last answer to a request other than a ping: blank lines and notifications, which
    // nothing answers, and pings, which ask for nothing, keep no place.
    std::optional<Clock::time_point> last_work;
    bool busy = false;     // a request of it is being served
    bool evicted = false;  // shut down to make room for a new client
};

struct Shared {
    Options options;
    int listen_fd = -1;
    std::uint16_t port = 0;
    CallSender calls;
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{true};
    mutable std::mutex mutex;
    std::map<std::uint64_t, Connection> connections;  // open connections, shut down on stop
    std::uint64_t next_id = 0;
    std::jthread listener;
};

namespace {

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One tools/call: queue it for the main thread, then wait for the answer.
std::expected<ToolResult, std::string> forward(Shared& sh, CallSender& calls, std::string name, json args) {
    // The start runs on the main thread, and its first frames compile for tens of seconds on a
    // loaded software renderer: a call is told so at once rather than waiting out its limit.
    if (!sh.serving.load())
        return std::unexpected(std::string(
            "the simulator is still starting: it serves tool calls once its first frame is on the screen; the call was "
            "not carried out, ask again in a moment"));
    auto [reply_tx, reply_rx] = Channel<ToolResult>::make(1);
    ToolCall call{std::move(reply_tx), std::move(name), std::move(args)};
    switch (calls.send(std::move(call), sh.options.enqueue_limit)) {
        case Channel<ToolCall>::Status::Ok: break;
        case Channel<ToolCall>::Status::Timeout:
            return std::unexpected(fmt::format(
                "the simulator is busy: the call was not taken within {} ms and was not carried out; ask again in a moment",
                sh.options.enqueue_limit.count()));
        default: return std::unexpected(std::string("the simulator is not serving tool calls"));
    }
    if (sh.options.on_call) sh.options.on_call();
    auto deadline = std::chrono::steady_clock::now() + sh.options.reply_limit;
    while (!sh.stopping.load()) {
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        ToolResult result;
        auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100));
        auto st = reply_rx.recv_for(result, slice);
        if (st == Channel<ToolResult>::Status::Ok) return result;
        if (st == Channel<ToolResult>::Status::Disconnected)
            return std::unexpected(std::string("the simulator dropped the call"));
    }
    // Giving up drops the reply receiver: the main thread still carries the call out and throws
    // its answer away. So the answer says the call is under way, never that it failed.
    if (sh.stopping.load()) return std::unexpected(std::string("the simulator is closing"));
    return copilot::text_result(fmt::format(
        "under way: the simulator has not finished this call within {} ms (its frames are slow now). The call stays "
        "queued and will be carried out, but its answer will not come here: read its effect (get_aircraft_state, "
        "get_environment) before asking for it again.",
        sh.options.reply_limit.count()));
}

void serve_connection(Shared& sh, std::uint64_t id, int fd, CallSender& calls) {
    CallFn call = [&](std::string name, json args) { return forward(sh, calls, std::move(name), std::move(args)); };
    std::string pending;
    std::size_t scanned = 0;  // bytes of `pending` known to hold no newline
    std::vector<char> buf(64 * 1024);
    Clock::time_point last_answered = Clock::now(), line_started{};
    auto mark = [&](auto&& change) {
        std::lock_guard l(sh.mutex);
        if (auto it = sh.connections.find(id); it != sh.connections.end()) change(it->second);
    };
    while (!sh.stopping.load()) {
        // A connection that holds a place without finishing its lines gives it up.
        const auto now = Clock::now();
        if (!pending.empty() && now - line_started > sh.options.line_limit) {
            logger()->info("closed a tool-server connection whose line did not end within {} ms",
                           sh.options.line_limit.count());
            return;
        }
        if (pending.empty() && now - last_answered > sh.options.idle_limit) {
            logger()->info("closed a tool-server connection idle for {} ms", sh.options.idle_limit.count());
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (pending.empty()) line_started = Clock::now();
        pending.append(buf.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = pending.find('\n', std::max(start, scanned));
            if (nl == std::string::npos) break;
            line_started = Clock::now();
            const std::string_view line = std::string_view(pending).substr(start, nl - start);
            const bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
            if (!blank) mark([](Connection& c) { c.busy = true; });
            LineOutcome out = handle_line(line, call);
            if (!out.reply.empty()) {
                out.reply.push_back('\n');
                if (!send_all(fd, out.reply)) return;
                last_answered = Clock::now();
                if (!out.ping) mark([&](Connection& c) { c.last_work = last_answered; });
            }
            if (!blank) mark([](Connection& c) { c.busy = false; });
            if (out.close) {
                if (out.reply.empty()) logger()->info("closed a tool-server connection whose line is not a JSON object");
                return;
            }
            start = nl + 1;
        }
        pending.erase(0, start);
        scanned = pending.size();
        // Refuse at once what cannot become a JSON object (an HTTP request, say) and lines that
        // grow past the cap, without waiting for their end.
        if (refuse_prefix(pending)) {
            logger()->info("closed a tool-server connection whose line is not a JSON object");
            return;
        }
        if (pending.size() > sh.options.max_line) {
            logger()->warn("closed a tool-server connection: a line longer than {} bytes", sh.options.max_line);
            return;
        }
    }
}

void connection_thread(std::shared_ptr<Shared> sh, std::uint64_t id, int fd, CallSender calls) {
    name_thread("mcp-conn");
    try {
        serve_connection(*sh, id, fd, calls);
    } catch (const std::exception& e) {
        logger()->error("tool-server connection: {}", e.what());
    } catch (...) {
        logger()->error("tool-server connection: unknown error");
    }
    {
        std::lock_guard l(sh->mutex);
        sh->connections.erase(id);
        ::close(fd);
    }
}

// How long a new client waits for a place when every one is taken before it is refused.
constexpr auto room_wait = std::chrono::milliseconds(500);

// Whether the client of `fd` has closed it and left nothing more to read: its thread has yet to
// see the end and let its place go.
bool peer_gone(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// With every place taken: the connection to give up for a new client, one whose client has
// already gone, else the oldest of those that asked for nothing but pings (eight clients that
// only pinged held every place), else the one whose last request is the oldest (a client that
// came after a burst was refused until the burst's answers were 15 s old); none when every
// connection is being served. Called under the lock.
std::optional<std::uint64_t> place_to_free(const Shared& sh) {
    std::optional<std::uint64_t> pinging, idle;
    for (const auto& [id, c] : sh.connections) {
        if (c.evicted || c.busy) continue;
        if (peer_gone(c.fd)) return id;
        if (!c.last_work) {
            if (!pinging || c.opened < sh.connections.at(*pinging).opened) pinging = id;
        } else if (!idle || *c.last_work < *sh.connections.at(*idle).last_work) {
            idle = id;
        }
    }
    return pinging ? pinging : idle;
}

int open_count(const Shared& sh) {
    int n = 0;
    for (const auto& [id, c] : sh.connections) n += c.evicted ? 0 : 1;
    return n;
}

std::string os_error(std::string_view call) { return fmt::format("{}: {}", call, std::strerror(errno)); }

}  // namespace

void accept_loop(std::shared_ptr<Shared> sh) {
    name_thread("mcp-rpc");
    try {
        while (!sh->stopping.load()) {
            int fd = ::accept4(sh->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (sh->stopping.load()) break;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                logger()->error("tool server stopped accepting: {}", os_error("accept"));
                break;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const auto send_ms = sh->options.send_limit.count();
            timeval send_limit{static_cast<time_t>(send_ms / 1000), static_cast<suseconds_t>(send_ms % 1000 * 1000)};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
            std::uint64_t id = 0;
            {
                std::unique_lock l(sh->mutex);
                if (sh->stopping.load()) {
                    ::close(fd);
                    continue;
                }
                if (open_count(*sh) >= sh->options.max_connections) {
                    auto freed = place_to_free(*sh);
                    // A client answered a moment ago may have closed while its thread still
                    // finishes the answer, or before the close has come through: on a loaded
                    // machine the place frees within moments, and the new client waits for it.
                    const auto until = Clock::now() + room_wait;
                    while (!freed && !sh->stopping.load() && Clock::now() < until) {
                        l.unlock();
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        l.lock();
                        if (open_count(*sh) < sh->options.max_connections) break;
                        freed = place_to_free(*sh);
                    }
                    if (sh->stopping.load()) {
                        ::close(fd);
                        continue;
                    }
                    if (!freed && open_count(*sh) >= sh->options.max_connections) {
                        ::close(fd);
                        logger()->warn("refused a tool-server connection: {} are open already", sh->options.max_connections);
                        continue;
                    }
                    if (freed) {
                        Connection& c = sh->connections.at(*freed);
                        const bool gone = peer_gone(c.fd);
                        c.evicted = true;
                        ::shutdown(c.fd, SHUT_RDWR);  // its thread ends and closes it
                        if (!gone)
                            logger()->info("closed a tool-server connection that {} to make room for a new one",
                                           c.last_work ? "asked for nothing for the longest" : "asked for nothing but pings");
                    }
                }
                id = sh->next_id++;
                sh->connections.emplace(id, Connection{fd, Clock::now(), std::nullopt, false, false});
            }
            try {
                std::thread(connection_thread, sh, id, fd, CallSender(sh->calls)).detach();
            } catch (const std::system_error& e) {
                logger()->error("tool-server connection thread: {}", e.what());
                std::lock_guard l(sh->mutex);
                sh->connections.erase(id);
                ::close(fd);
            }
        }
    } catch (const std::exception& e) {
        logger()->error("tool-server listener: {}", e.what());
    } catch (...) {
        logger()->error("tool-server listener: unknown error");
    }
}

std::expected<Started, std::string> start(std::uint16_t port, Options options) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(os_error("socket"));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other interface
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        std::string e = os_error(errno == EADDRINUSE || errno == EACCES ? "bind" : "listen");
        ::close(fd);
        return std::unexpected(e);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    auto [tx, rx] = Channel<ToolCall>::make(options.call_capacity);
    auto sh = std::make_shared<Shared>();
    sh->serving = options.serving;
    sh->options = std::move(options);
    sh->listen_fd = fd;
    sh->port = ntohs(addr.sin_port);
    sh->calls = std::move(tx);
    try {
        sh->listener = std::jthread(accept_loop, sh);
    } catch (const std::system_error&) {
        ::close(fd);
        return std::unexpected(std::string("failed to spawn thread"));
    }
    Started s;
    s.calls = std::move(rx);
    s.port = sh->port;
    s.server = std::make_shared<Server>(std::move(sh));
    return s;
}

Server::Server(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
Server::~Server() { stop(); }

std::uint16_t Server::port() const { return shared_->port; }

int Server::open_connections() const {
    std::lock_guard l(shared_->mutex);
    // One closed to make room is no longer open, though its thread may not have ended yet.
    return open_count(*shared_);
}

void Server::start_serving() { shared_->serving = true; }

void Server::stop() {
    if (shared_->stopping.exchange(true)) return;
    ::shutdown(shared_->listen_fd, SHUT_RDWR);  // wakes accept()
    {
        std::lock_guard l(shared_->mutex);
        for (const auto& [id, c] : shared_->connections) ::shutdown(c.fd, SHUT_RDWR);
    }
    if (shared_->listener.joinable()) shared_->listener.join();
    ::close(shared_->listen_fd);
    shared_->listen_fd = -1;
    // The connection threads hold their own clones; this one goes so that the main thread sees
    // every sender gone once they have ended.
    shared_->calls.reset();
}

}  // namespace vz::mcp::rpc
